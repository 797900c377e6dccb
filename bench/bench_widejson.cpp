// Wide JSON objects from outside. The guard builds objects in time linear in
// their size: an 8 MiB object of some 700,000 members (the largest frame the
// core channel takes) parses in about a third of a second, as fast as an
// array of the same size, where the library's own ordered builder would
// need about a quarter of an hour (80,000 members take it over ten
// seconds). The library parser runs here at small widths only, to show its
// growth.
#include "corewire.h"
#include "framedecoder.h"
#include "jsonguard.h"

#include <QtEndian>

#include <benchmark/benchmark.h>

namespace {

constexpr qsizetype kEightMiB = 8 * 1024 * 1024;

// {"m0":0,"m1":0,...}, `members` of them, or as many as fit in `bytes`.
QByteArray wideObject(qsizetype members, qsizetype bytes = -1)
{
    QByteArray out("{");
    for (qsizetype i = 0; members < 0 || i < members; ++i) {
        const QByteArray member = (i ? ",\"m" : "\"m") + QByteArray::number(i) + "\":0";
        if (bytes >= 0 && out.size() + member.size() + 1 > bytes)
            break;
        out += member;
    }
    return out + '}';
}

void BM_GuardWideObject8MiB(benchmark::State &state)
{
    const QByteArray text = wideObject(-1, kEightMiB);
    for (auto _ : state) {
        auto doc = JsonGuard::parse(text, 64);
        if (!doc || doc->size() < 500000)
            state.SkipWithError("the wide object did not parse");
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
    state.counters["members"] = static_cast<double>(JsonGuard::parse(text, 64)->size());
}
BENCHMARK(BM_GuardWideObject8MiB)->Unit(benchmark::kMillisecond);

// The same size as a flat array, for comparison: a wide object costs what
// any document of its size costs.
void BM_GuardLongArray8MiB(benchmark::State &state)
{
    QByteArray text("[");
    while (text.size() + 2 < kEightMiB)
        text += text.size() > 1 ? ",0" : "0";
    text += ']';
    for (auto _ : state)
        benchmark::DoNotOptimize(JsonGuard::parse(text, 64));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}
BENCHMARK(BM_GuardLongArray8MiB)->Unit(benchmark::kMillisecond);

// A whole core frame of 8 MiB whose arguments are one wide object.
void BM_FrameWithWideArguments(benchmark::State &state)
{
    const QByteArray head = R"({"kind":"call","id":1,"channel":"com.tessary.lumvaren/core","method":"startKorrin","args":)";
    const QByteArray body = head + wideObject(-1, kEightMiB - head.size() - 1) + '}';
    QByteArray frame(CoreWire::HeaderBytes, Qt::Uninitialized);
    qToBigEndian(static_cast<quint32>(body.size()), frame.data());
    frame += body;
    for (auto _ : state) {
        CoreWire::FrameDecoder decoder;
        decoder.feed(frame);
        if (!decoder.hasNext())
            state.SkipWithError(qPrintable(decoder.error()));
        benchmark::DoNotOptimize(decoder.next());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * frame.size());
}
BENCHMARK(BM_FrameWithWideArguments)->Unit(benchmark::kMillisecond);

void BM_GuardWideObject(benchmark::State &state)
{
    const QByteArray text = wideObject(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(JsonGuard::parse(text, 64));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_GuardWideObject)->Arg(5000)->Arg(20000)->Arg(80000)->Unit(benchmark::kMillisecond)->Complexity();

// The library's ordered builder, for comparison: four times the width costs
// sixteen times the time.
void BM_LibraryWideObject(benchmark::State &state)
{
    const QByteArray text = wideObject(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(nlohmann::ordered_json::parse(text.constData(), text.constData() + text.size()));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LibraryWideObject)->Arg(5000)->Arg(20000)->Arg(80000)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace

BENCHMARK_MAIN();
