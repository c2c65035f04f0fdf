// The history window with a large history, each figure beside its yardstick from the same run:
// filling the window against the store's own read of the same records, painting with 100,000
// records against painting with 10, and the heap that the store and the window keep per record.
#include "history/CDlgRecHistory.h"
#include "history/CRecordStore.h"
#include "history/CTreeCtrlBT.h"
#include "tests/history/RecordFileMaker.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <memory>
#include <vector>

using namespace ovento;
using Clock = std::chrono::steady_clock;

namespace {

// The large history's size, and the number of timed rounds whose median is reported.
constexpr int kRecords = 100000;
constexpr int kRounds = 5;

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    // Needs a non-empty vector; with kRounds = 5 index 2 is the true median, and with an even
    // count it takes the upper middle.
    return values[values.size() / 2];
}

double MillisecondsOf(const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::size_t HeapInUse()
{
    // Returning free memory first makes uordblks, the bytes in allocated blocks, a steadier
    // reading.
    malloc_trim(0);
    return mallinfo2().uordblks;
}

QString WriteRecordFile(const QTemporaryDir& folder, int count)
{
    // The count is part of the name, so the 100,000- and 10-record files sit side by side in the
    // folder.
    const QString path = folder.filePath(QStringLiteral("record%1.xml").arg(count));
    QFile file(path);
    // If the open fails, nothing is written but the path is still returned.
    if (file.open(QIODevice::WriteOnly))
        file.write(test::MakeRecordFile(count));
    return path;
}

std::vector<RecordInfo> ReadAll(CRecordStore& store)
{
    std::vector<RecordInfo> records;
    const std::int32_t count = store.GetCount();
    // A negative count reserves nothing, and the loop below then runs no times.
    records.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (std::int32_t i = 0; i < count; ++i) {
        RecordInfo info;
        // Records that fail to read are dropped, so the vector can be shorter than the count.
        if (store.ReadRecord(i, info))
            records.push_back(std::move(info));
    }
    return records;
}

// What start-up does with the history: the window made, every record added, the counts, and
// the first paint of the tree (which lays out the expanded rows).
std::unique_ptr<CDlgRecHistory> FillWindow(const std::vector<RecordInfo>& records)
{
    auto window = std::make_unique<CDlgRecHistory>(nullptr);
    for (const RecordInfo& record : records)
        window->AddRecordToTree(record);
    window->UpdateCounts();
    // grab paints the viewport offscreen, which forces the layout the first paint does.
    window->Tree()->viewport()->grab();
    return window;
}

double PaintMilliseconds(CDlgRecHistory& window)
{
    return MillisecondsOf([&] {
               // The average of 50 grabs, so one timing is not too short to measure.
               for (int i = 0; i < 50; ++i)
                   window.Tree()->viewport()->grab();
           }) /
           50;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir folder;
    const QString path = WriteRecordFile(folder, kRecords);

    std::vector<double> reads;
    std::vector<double> fills;
    for (int round = 0; round < kRounds; ++round) {
        // A new store each round, so every read starts from an unopened store.
        auto store = std::make_unique<CRecordStore>();
        std::vector<RecordInfo> records;
        reads.push_back(MillisecondsOf([&] {
            store->Open(path);
            records = ReadAll(*store);
        }));
        std::unique_ptr<CDlgRecHistory> window;
        // The window and store are destroyed at the end of the round, outside both timings.
        fills.push_back(MillisecondsOf([&] { window = FillWindow(records); }));
    }
    const double read = Median(reads);
    const double fill = Median(fills);
    std::printf("records %d: store read %.1f ms, window fill %.1f ms, fill / read x%.2f "
                "(target <= x10)\n",
                kRecords, read, fill, fill / read);

    // The baseline is taken before the shared store opens the file.
    const std::size_t before = HeapInUse();
    CRecordStore* store = CRecordStore::GetInstance();
    store->Open(path);
    std::unique_ptr<CDlgRecHistory> large;
    {
        // The records vector lives only in this block, so its heap is freed before withBoth, which
        // leaves what the store and the window keep.
        const std::vector<RecordInfo> records = ReadAll(*store);
        store->ReleaseDocument();
        large = FillWindow(records);
    }
    const std::size_t withBoth = HeapInUse();
    CRecordStore::DestroyInstance();
    // With the store gone, the growth over the baseline is the window's own share.
    const std::size_t windowOnly = HeapInUse();
    std::printf("heap per record: store and window %.0f bytes (target <= 600), window %.0f "
                "bytes (window target <= 1024)\n",
                double(withBoth - before) / kRecords, double(windowOnly - before) / kRecords);

    const QString smallPath = WriteRecordFile(folder, 10);
    CRecordStore smallStore;
    smallStore.Open(smallPath);
    const std::unique_ptr<CDlgRecHistory> small = FillWindow(ReadAll(smallStore));
    // The same size makes both paint the same area, so only the record count differs.
    large->resize(small->size());
    large->show();
    small->show();
    QApplication::processEvents();
    // Alternating the two in every round keeps a busy machine from favouring either.
    std::vector<double> larges, smalls, ratios;
    // Each ratio pairs two paints from the same round, and its median is reported.
    for (int round = 0; round < 15; ++round) {
        larges.push_back(PaintMilliseconds(*large));
        smalls.push_back(PaintMilliseconds(*small));
        ratios.push_back(larges.back() / smalls.back());
    }
    std::printf("paint: %d records %.3f ms, 10 records %.3f ms, ratio x%.2f (median of rounds; "
                "target <= x1.5)\n",
                kRecords, Median(larges), Median(smalls), Median(ratios));
    return 0;
}
