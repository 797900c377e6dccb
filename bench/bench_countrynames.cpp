// Country names as the server picker uses them: it sorts its zones with a
// comparison that names both zones each time, so a name costs a few hash
// lookups. Target on the 2-core CI machine: sorting 250 zones by their Thai
// names in well under 5 ms; reading a table on first use well under 1 ms.
#include "countrynames.h"
#include "countrynametable.h"

#include <QFile>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

QStringList zones()
{
    QStringList out;
    for (const l10n::RegionName &region : l10n::CountryNameTable::instance(QStringLiteral("en"))->regions()) {
        if (CountryNames::isKnownCode(region.code))
            out << (out.size() % 2 ? region.code.toLower() : region.name); // codes and English names
    }
    return out;
}

void BM_SortZonesByLocalizedName(benchmark::State &state)
{
    const QStringList all = zones();
    for (auto _ : state) {
        QStringList list = all;
        std::sort(list.begin(), list.end(), [](const QString &a, const QString &b) {
            return CountryNames::localizedName(a, u"th") < CountryNames::localizedName(b, u"th");
        });
        benchmark::DoNotOptimize(list);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * all.size());
}
BENCHMARK(BM_SortZonesByLocalizedName);

void BM_FlagEmoji(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(CountryNames::flagEmoji(u" United States "));
}
BENCHMARK(BM_FlagEmoji);

void BM_ReadTable(benchmark::State &state)
{
    QFile file(QStringLiteral(":/Lumvaren/L10n/regions/th.tsv"));
    file.open(QIODevice::ReadOnly);
    const QByteArray text = file.readAll();
    for (auto _ : state)
        benchmark::DoNotOptimize(l10n::CountryNameTable::fromText(QStringLiteral("th"), text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}
BENCHMARK(BM_ReadTable);

} // namespace

BENCHMARK_MAIN();
