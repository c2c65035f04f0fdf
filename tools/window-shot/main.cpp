// window-shot about|history|history-keyboard OUT.png: shows a window as the program shows it and
// writes its picture, for the README's screenshots (scripts/screenshots.sh runs it on its private
// X server, at each scale factor). The history window holds a few sample recordings of today,
// yesterday and last week, some not yet played; in history-keyboard the list has the keyboard
// focus on the "Yesterday" group, as Tab and the arrows leave it.
#include "app/CAboutDlg.h"
#include "history/CDlgRecHistory.h"
#include "history/CHistoryModel.h"
#include "history/CTreeCtrlBT.h"
#include "res/Resources.h"

#include <QApplication>
#include <QDateTime>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

ovento::RecordInfo SampleRecording(const char* partner, qint64 secondsAgo, int duration,
                                   bool played, int type = 1)
{
    ovento::RecordInfo record;
    record.nType = type;
    record.bNew = !played;
    record.nDuration = duration;
    record.strName = QString::fromUtf8(partner);
    const qint64 start = QDateTime::currentSecsSinceEpoch() - secondsAgo;
    record.strTime = QString::number(start);
    record.strFile = QStringLiteral("/tmp/%1.mp3").arg(record.strName);
    return record;
}

std::unique_ptr<ovento::CDlgRecHistory> HistoryWindow()
{
    auto history = std::make_unique<ovento::CDlgRecHistory>(nullptr);
    const qint64 hour = 3600;
    history->AddRecordToTree(SampleRecording("marta.lind", 8 * 24 * hour, 1260, true));
    history->AddRecordToTree(SampleRecording("echo123", 26 * hour, 95, true, 2));
    history->AddRecordToTree(SampleRecording("jonas.berg", 25 * hour, 610, false));
    // Calls made in other programs: their direction is not known.
    history->AddRecordToTree(SampleRecording("Talkie", 24 * hour + 900, 730, true, 3));
    history->AddRecordToTree(SampleRecording("Talkie", 2 * hour, 415, false, 3));
    history->AddRecordToTree(SampleRecording("marta.lind", 3 * hour, 2420, false));
    history->AddRecordToTree(SampleRecording("sam.okafor", 600, 312, false));
    // Two partners of one conference call: the longest names a row shows.
    history->AddRecordToTree(SampleRecording("Alice Liddell | Bob Builder", 300, 1805, false));
    history->UpdateCounts();
    return history;
}

// The window comes up active with the list focused and the last group current.
void FocusLastGroup(ovento::CDlgRecHistory& history)
{
    history.activateWindow();
    ovento::CTreeCtrlBT* tree = history.Tree();
    const ovento::CHistoryModel* model = history.Model();
    tree->setFocus(Qt::TabFocusReason);
    tree->setCurrentIndex(model->index(model->GroupCount() - 1, 0, model->SummaryIndex()));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ovento::Resources::UseProgramFont();
    const bool about = argc == 3 && std::strcmp(argv[1], "about") == 0;
    const bool history = argc == 3 && std::strcmp(argv[1], "history") == 0;
    const bool keyboard = argc == 3 && std::strcmp(argv[1], "history-keyboard") == 0;
    if (!about && !history && !keyboard) {
        std::fprintf(stderr, "usage: window-shot about|history|history-keyboard OUT.png\n");
        return 2;
    }
    std::unique_ptr<QWidget> window;
    if (about) {
        window = std::make_unique<ovento::CAboutDlg>(nullptr);
        window->show();
    } else {
        auto shown = HistoryWindow();
        shown->show();
        if (keyboard)
            FocusLastGroup(*shown);
        window = std::move(shown);
    }
    // Once the window has been laid out and painted on screen.
    QTimer::singleShot(500, window.get(), [&] {
        const bool written = window->grab().save(QString::fromLocal8Bit(argv[2]));
        app.exit(written ? 0 : 1);
    });
    return app.exec();
}
