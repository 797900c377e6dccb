// Reading answers: envelope parsing with the depth guard, list conversion and
// server times. Target on the 2-core CI machine: a 200-element bonus list
// answer parses and converts in well under 1 ms.
#include "apiresponse.h"
#include "bonus.h"
#include "datehelpers.h"

#include <benchmark/benchmark.h>

namespace {

QByteArray bonusListAnswer(int n)
{
    QByteArray out = R"({"code":0,"message":"ok","data":[)";
    for (int i = 0; i < n; ++i) {
        if (i)
            out += ',';
        out += R"({"name":"bonus-)" + QByteArray::number(i) + R"(","days":7,"available":true,"reason":"r"})";
    }
    return out + "]}";
}

void BM_BonusListAnswer(benchmark::State &state)
{
    const QByteArray text = bonusListAnswer(static_cast<int>(state.range(0)));
    const auto convert = parseListResponse<Bonus>(QString(), &Bonus::fromJson);
    for (auto _ : state) {
        const auto body = JsonText::parse(text);
        auto r = ApiResponse<QList<Bonus>>::fromJson(*body, convert);
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}
BENCHMARK(BM_BonusListAnswer)->Arg(10)->Arg(200);

void BM_ServerTime(benchmark::State &state)
{
    const QString text = QStringLiteral("2026-03-14T10:00:00.123456+02:00");
    for (auto _ : state)
        benchmark::DoNotOptimize(DateHelpers::tryParseServerTime(text));
}
BENCHMARK(BM_ServerTime);

} // namespace

BENCHMARK_MAIN();
