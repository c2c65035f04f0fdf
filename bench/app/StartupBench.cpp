// Start-up to the main window's first paint with a history of 100,000 records, beside the same
// start-up with no history, alternating the two in one run; the ratio is the figure.
#include "app/CKelvaroDlg.h"
#include "history/CDlgRecHistory.h"
#include "history/CRecordStore.h"
#include "platform/MessageBox.h"
#include "tests/history/RecordFileMaker.h"
#include "tests/support/TempHome.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <malloc.h>
#include <vector>

using namespace ovento;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRecords = 100000;
constexpr int kRounds = 7;

// Event filter that stores the time of the first Paint event only; later paints leave seen and at
// unchanged.
class FirstPaint : public QObject
{
public:
    bool seen = false;
    Clock::time_point at;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !seen) {
            seen = true;
            at = Clock::now();
        }
        // Returning false lets every event, the first paint included, reach the dialog as usual.
        return false;
    }
};

struct StartUp
{
    double toFirstPaint = 0; // ms
    double toFilled = 0;     // ms, until the history window holds every record
    std::size_t heap = 0;    // bytes in use once filled
};

std::size_t HeapInUse()
{
    // uordblks is glibc's total of allocated bytes still in use; the trim before it releases free
    // memory.
    malloc_trim(0);
    return mallinfo2().uordblks;
}

StartUp MeasureStartUp(int records)
{
    test::TempHome home;
    QDir().mkpath(home.dataHome() + QStringLiteral("/Ovento"));
    // With records 0 no file is written, which gives the empty-history start-up; a file that
    // cannot be opened also leaves the history empty.
    if (records > 0) {
        QFile file(home.dataHome() + QStringLiteral("/Ovento/record.xml"));
        if (file.open(QIODevice::WriteOnly))
            file.write(test::MakeRecordFile(records));
    }
    StartUp result;
    // The clock starts before the dialog is constructed, so both figures include construction and
    // OnInitDialog.
    const auto start = Clock::now();
    {
        CKelvaroDlg dialog;
        FirstPaint paint;
        dialog.installEventFilter(&paint);
        dialog.OnInitDialog();
        dialog.show();
        // Spins the event loop in slices of at most 5 ms until the first paint has been seen and
        // the history holds records entries.
        while (!paint.seen || dialog.History()->GetTotalCount() < records)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        const auto filled = Clock::now();
        result.toFirstPaint = std::chrono::duration<double, std::milli>(paint.at - start).count();
        result.toFilled = std::chrono::duration<double, std::milli>(filled - start).count();
        result.heap = HeapInUse();
        dialog.DestroyWindow();
    }
    return result;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    // Takes the middle element after sorting; with kRounds 7 that is the fourth smallest, and for
    // an even count it would be the upper of the two middle values.
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetMessageBoxHandler([](const QString&, const QString&) {}); // busy ports do not matter here
    std::vector<double> emptyPaint, fullPaint, fullFilled, perRecord;
    for (int round = 0; round < kRounds; ++round) {
        // Round 0 measures the empty history first, so over 7 rounds the empty start-up goes first
        // four times and the full one three times.
        const bool emptyFirst = round % 2 == 0;
        const StartUp a = MeasureStartUp(emptyFirst ? 0 : kRecords);
        const StartUp b = MeasureStartUp(emptyFirst ? kRecords : 0);
        const StartUp& empty = emptyFirst ? a : b;
        const StartUp& full = emptyFirst ? b : a;
        emptyPaint.push_back(empty.toFirstPaint);
        fullPaint.push_back(full.toFirstPaint);
        fullFilled.push_back(full.toFilled);
        // The heap difference is spread over kRecords; each heap figure is taken while its dialog
        // is still alive.
        perRecord.push_back((double(full.heap) - double(empty.heap)) / kRecords);
    }
    std::printf("start-up to first paint: empty history %.1f ms, %d records %.1f ms, "
                "ratio x%.2f (target <= x2); history filled after %.1f ms\n",
                Median(emptyPaint), kRecords, Median(fullPaint),
                Median(fullPaint) / Median(emptyPaint), Median(fullFilled));
    std::printf("heap once filled, beyond the empty history's: %.0f bytes per record\n",
                Median(perRecord));
    return 0;
}
