// Loading and saving a settings file of N values, all under one key or each under a key of
// its own: both grow linearly with N (see the reported complexity). The largest files stay
// just under the store's size limit.
#include "platform/CRegistryStore.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <utility>

using namespace ovento;

namespace {

enum Layout
{
    OneKey,
    KeyPerValue
};

QByteArray SettingsText(int values, Layout layout)
{
    QByteArray text = "[software\\Ovento\\config]\n";
    text.reserve(values * 40);
    for (int i = 0; i < values; ++i) {
        if (layout == KeyPerValue)
            text += "[s\\k" + QByteArray::number(i) + "]\nv=dword:1\n";
        else
            text += "v" + QByteArray::number(i) + "=dword:" + QByteArray::number(i) + "\n";
    }
    return text;
}

// The key and name of the file's last value, found only once the whole file was read.
std::pair<QString, QString> LastValue(int values, Layout layout)
{
    const QString key = layout == KeyPerValue ? QStringLiteral("s\\k%1").arg(values - 1)
                                              : QStringLiteral("software\\Ovento\\config");
    return {key,
            layout == KeyPerValue ? QStringLiteral("v") : QStringLiteral("v%1").arg(values - 1)};
}

QString WriteSettings(const QTemporaryDir& dir, int values, Layout layout)
{
    const QString path = dir.filePath(QStringLiteral("registry.conf"));
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(SettingsText(values, layout));
    return path;
}

void BM_Load(benchmark::State& state, Layout layout)
{
    const QTemporaryDir dir;
    const QString path = WriteSettings(dir, int(state.range(0)), layout);
    const auto [key, name] = LastValue(int(state.range(0)), layout);
    for (auto _ : state) {
        CRegistryStore store(path);
        benchmark::DoNotOptimize(store.QueryValue(key, name));
    }
    state.SetComplexityN(state.range(0));
}

// One changed value rewrites the whole file.
void BM_Save(benchmark::State& state, Layout layout)
{
    const QTemporaryDir dir;
    CRegistryStore store(WriteSettings(dir, int(state.range(0)), layout));
    const RegValue value{RegKind::Dword, ToRegDword(7)};
    for (auto _ : state)
        store.SetValue(QStringLiteral("software\\Ovento\\config"), QStringLiteral("amode"), value);
    state.SetComplexityN(state.range(0));
}

void Sizes(benchmark::internal::Benchmark* bench)
{
    bench->RangeMultiplier(2)->Range(2500, 40000);
    bench->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
}

BENCHMARK_CAPTURE(BM_Load, one_key, OneKey)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Load, key_per_value, KeyPerValue)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Save, one_key, OneKey)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Save, key_per_value, KeyPerValue)->Apply(Sizes);

} // namespace

BENCHMARK_MAIN();
