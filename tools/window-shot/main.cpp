// window-shot about|history OUT.png: shows a window as the program shows it and writes its
// picture, for the README's screenshots (scripts/screenshots.sh runs it on its private X
// server, at each scale factor). The history window holds a few sample recordings of today,
// yesterday and last week, some not yet played.
#include "app/CAboutDlg.h"
#include "history/CDlgRecHistory.h"
#include "res/Resources.h"

#include <QApplication>
#include <QDateTime>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

ovento::RecordInfo SampleRecording(const char* partner, qint64 secondsAgo, int duration,
                                   bool played)
{
    ovento::RecordInfo record;
    record.nType = 1;
    record.bNew = !played;
    record.nDuration = duration;
    record.strName = QString::fromUtf8(partner);
    const qint64 start = QDateTime::currentSecsSinceEpoch() - secondsAgo;
    record.strTime = QString::number(start);
    record.strFile = QStringLiteral("/tmp/%1.mp3").arg(record.strName);
    return record;
}

std::unique_ptr<QWidget> HistoryWindow()
{
    auto history = std::make_unique<ovento::CDlgRecHistory>(nullptr);
    const qint64 hour = 3600;
    history->AddRecordToTree(SampleRecording("marta.lind", 8 * 24 * hour, 1260, true));
    history->AddRecordToTree(SampleRecording("echo123", 26 * hour, 95, true));
    history->AddRecordToTree(SampleRecording("jonas.berg", 25 * hour, 610, false));
    history->AddRecordToTree(SampleRecording("marta.lind", 3 * hour, 2420, false));
    history->AddRecordToTree(SampleRecording("sam.okafor", 600, 312, false));
    // Two partners of one conference call: the longest names a row shows.
    history->AddRecordToTree(SampleRecording("Alice Liddell | Bob Builder", 300, 1805, false));
    history->UpdateCounts();
    return history;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ovento::Resources::UseProgramFont();
    const bool about = argc == 3 && std::strcmp(argv[1], "about") == 0;
    const bool history = argc == 3 && std::strcmp(argv[1], "history") == 0;
    if (!about && !history) {
        std::fprintf(stderr, "usage: window-shot about|history OUT.png\n");
        return 2;
    }
    std::unique_ptr<QWidget> window;
    if (about)
        window = std::make_unique<ovento::CAboutDlg>(nullptr);
    else
        window = HistoryWindow();
    window->show();
    // Once the window has been laid out and painted on screen.
    QTimer::singleShot(500, window.get(), [&] {
        const bool written = window->grab().save(QString::fromLocal8Bit(argv[2]));
        app.exit(written ? 0 : 1);
    });
    return app.exec();
}
