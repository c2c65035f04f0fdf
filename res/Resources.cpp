/*
 * Serves the program's bitmaps, icon, cursor and a few strings by numeric id, rendering SVG files
 * from Qt resources into pixmaps at the screen's whole-number scale. kPictures maps each bitmap id
 * to its SVG and logical size. Bitmap finds the entry, renders it and, for the background skin,
 * paints the program icon onto it; StatusIcon cuts one square out of the rendered strip. Nothing
 * is cached, so each call renders anew.
 */
#include "Resources.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>

namespace ovento {
namespace {

// One bitmap: its id, the resource file stem used as ":/pictures/<source>.svg", and its size in
// logical pixels.
struct Picture
{
    int id;
    const char* source;
    int width;
    int height;
};

// Searched linearly by id; an id missing from the table makes Bitmap return an empty pixmap.
constexpr Picture kPictures[] = {
    {Resources::IDB_BACKGROUND, "129-skin", 398, 98},
    {Resources::IDB_HIDE_NORMAL, "130-hide-normal", 16, 16},
    {Resources::IDB_HIDE_HOVER, "131-hide-hover", 16, 16},
    {Resources::IDB_HIDE_PRESSED, "132-hide-pressed", 16, 16},
    {Resources::IDB_START_NORMAL, "133-record-normal", 32, 32},
    {Resources::IDB_START_HOVER, "134-record-hover", 32, 32},
    {Resources::IDB_START_PRESSED, "135-record-pressed", 32, 32},
    {Resources::IDB_STOP_NORMAL, "136-stop-normal", 32, 32},
    {Resources::IDB_STOP_HOVER, "137-stop-hover", 32, 32},
    {Resources::IDB_STOP_PRESSED, "138-stop-pressed", 32, 32},
    {Resources::IDB_PAUSE_NORMAL, "139-pause-normal", 32, 32},
    {Resources::IDB_PAUSE_HOVER, "140-pause-hover", 32, 32},
    {Resources::IDB_PAUSE_PRESSED, "141-pause-pressed", 32, 32},
    {Resources::IDB_MICROPHONE, "1007-microphone", 12, 12},
    {Resources::IDB_REMOTE, "1008-remote", 10, 10},
    {Resources::IDB_STATUS_STRIP, "1010-status-strip", 96, 16},
    {Resources::IDB_BUTTON1010_NORMAL, "1011-web-normal", 32, 32},
    {Resources::IDB_HISTORY_NORMAL, "1012-history-normal", 32, 32},
    {Resources::IDB_OPTIONS_NORMAL, "1013-options-normal", 32, 32},
    {Resources::IDB_HELP_NORMAL, "1014-help-normal", 32, 32},
    {Resources::IDB_TREE_COLLAPSED, "1016-tree-collapsed", 16, 16},
    {Resources::IDB_TREE_EXPANDED, "1017-tree-expanded", 16, 16},
    {Resources::IDB_PLAY, "1029-play", 24, 24},
    {Resources::IDB_PLAYER_PAUSE, "1030-pause", 24, 24},
    {Resources::IDB_PLAYER_STOP, "1031-stop", 24, 24},
    {Resources::IDB_SPEAKER, "1032-speaker", 16, 16},
    {Resources::IDB_CALL_TYPES, "1033-call-types", 96, 16},
    {Resources::IDB_ROW_ACTIONS, "1034-row-actions", 56, 14},
    {Resources::IDB_SUMMARY, "1035-summary", 16, 16},
    {Resources::IDB_HISTORY_HEADER, "1056-history-header", 398, 98},
    {Resources::IDB_HISTORY_HOVER, "1060-history-hover", 32, 32},
    {Resources::IDB_HELP_HOVER, "1061-help-hover", 32, 32},
    {Resources::IDB_OPTIONS_HOVER, "1062-options-hover", 32, 32},
    {Resources::IDB_BUTTON1010_HOVER, "1063-web-hover", 32, 32},
};

const QString kAppIcon = QStringLiteral(":/icons/ovento-recorder.svg");
const QString kHandCursor = QStringLiteral(":/pictures/139-hand-cursor.svg");
constexpr int kTitleIconSize = 16;
constexpr QPoint kTitleIconOrigin(2, 2);
constexpr int kCursorSize = 32;
constexpr QPoint kCursorHotSpot(11, 2);
constexpr int kStatusIconSize = 16;

// Whole device pixels per logical pixel, so a picture on a x2 screen is drawn at twice its
// size rather than scaled up afterwards.
int ScreenScale()
{
    // ceil rounds any fractional ratio up, so 1.25 gives 2 and 1.0 gives 1, and pictures are never
    // rendered below the screen's density; max keeps the scale at least 1.
    return std::max(1, int(std::ceil(qGuiApp->devicePixelRatio())));
}

QPixmap Render(const QString& source, QSize size, int scale)
{
    // The image is size × scale device pixels (16×16 at scale 2 is 32×32), and tagging it with the
    // ratio keeps its logical size at 16×16 for layout. The transparent fill is needed because a
    // new QImage holds undefined data that the SVG's empty areas would show.
    QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QSvgRenderer(source).render(&painter);
    painter.end();
    image.setDevicePixelRatio(scale);
    return QPixmap::fromImage(image);
}

const Picture* FindPicture(int id)
{
    for (const Picture& picture : kPictures) {
        if (picture.id == id)
            return &picture;
    }
    return nullptr;
}

// The skin carries the program icon at the left of its title band.
void DrawTitleIcon(QPixmap& skin)
{
    QPainter painter(&skin);
    // The pixmap's device ratio makes the painter work in logical pixels, so the 16-pixel icon at
    // (2, 2) lands on the same spot at any scale.
    QSvgRenderer(kAppIcon).render(&painter,
                                  QRectF(kTitleIconOrigin, QSizeF(kTitleIconSize, kTitleIconSize)));
}

} // namespace

void Resources::UseProgramFont()
{
    QFont font = QGuiApplication::font();
    font.setFamilies({kFontFamily});
    QGuiApplication::setFont(font);
}

QString Resources::String(int id)
{
    // Only these two ids have text; any other id gives an empty string.
    switch (id) {
    case IDS_ABOUTBOX:
        return QStringLiteral("&About Ovento Recorder...");
    case IDS_SOCKETS_INIT_FAILED:
        return QStringLiteral("Windows sockets initialization failed.");
    default:
        return {};
    }
}

QPixmap Resources::Bitmap(int id)
{
    const Picture* picture = FindPicture(id);
    if (!picture)
        return {};
    QPixmap pixmap = Render(QStringLiteral(":/pictures/%1.svg").arg(QLatin1String(picture->source)),
                            QSize(picture->width, picture->height), ScreenScale());
    if (id == IDB_BACKGROUND)
        DrawTitleIcon(pixmap);
    return pixmap;
}

QIcon Resources::Icon(int id)
{
    // Only the main frame id has an icon, just as only the hand id has a cursor; other ids give
    // empty values.
    if (id != IDR_MAINFRAME)
        return {};
    QIcon icon;
    // Each size is rendered exactly at scale 1, so QIcon can pick the nearest ready size instead
    // of scaling a single picture.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(Render(kAppIcon, QSize(size, size), 1));
    return icon;
}

QCursor Resources::Cursor(int id)
{
    if (id != IDC_HAND)
        return {};
    return QCursor(Render(kHandCursor, QSize(kCursorSize, kCursorSize), ScreenScale()),
                   kCursorHotSpot.x(), kCursorHotSpot.y());
}

QPixmap Resources::StatusIcon(int index)
{
    const QPixmap strip = Bitmap(IDB_STATUS_STRIP);
    // The strip's device ratio gives back the scale it was rendered at, so the slicing works in
    // device pixels: at scale 2 the 96-pixel strip is 192 wide, holds 192 / 32 = 6 icons, and icon
    // 3 starts at x = 96.
    const int scale = int(strip.devicePixelRatio());
    const int icons = strip.width() / (kStatusIconSize * scale);
    // An index outside the strip falls back to the first icon instead of copying past its edge.
    const int slot = (index >= 0 && index < icons) ? index : 0;
    QPixmap icon = strip.copy(slot * kStatusIconSize * scale, 0, kStatusIconSize * scale,
                              kStatusIconSize * scale);
    // Setting the ratio on the copy makes the icon lay out 16 logical pixels wide.
    icon.setDevicePixelRatio(scale);
    return icon;
}

} // namespace ovento
