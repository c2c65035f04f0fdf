#include "controls/CKCBusyProgressCtrl.h"

#include <QApplication>
#include <benchmark/benchmark.h>

using namespace ovento;

namespace {

// One repaint of a meter the size the main window gives it, its position alternating between
// two levels that light different blocks, so every round really paints. Each side's meter gets
// a level every 60 ms while a call is recorded: 33 repaints a second for both together.
void BM_MeterRepaint(benchmark::State& state)
{
    QWidget window;
    window.resize(398, 98);
    auto* meter = new CKCBusyProgressCtrl(1005, &window);
    meter->setGeometry(119, 33, int(state.range(0)), 12);
    meter->SetNumSteps(20);
    meter->SetRange(0, 512);
    window.show();
    QApplication::processEvents();

    int round = 0;
    for (auto _ : state) {
        meter->SetPos((++round & 1) ? 300 : 40);
        meter->repaint();
    }
}

} // namespace

BENCHMARK(BM_MeterRepaint)->Arg(80)->Arg(240)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
