// The server picker: building its entries for 250 countries and 5,000
// servers (grouping, names, collation), and one latency result reaching its
// badge. Target on this machine: each well within one frame at 60 Hz (16 ms).
#include "countrynames.h"
#include "countrynametable.h"
#include "serverpicker.h"
#include "serverpickersource.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

namespace {

class BenchSource final : public ServerPickerSource
{
public:
    Json list = Json::array();
    bool available() const override { return true; }
    Json servers() const override { return list; }
    bool isAutoZone() const override { return true; }
    QString zoneLabel() const override { return QStringLiteral("Auto"); }
    qint64 serverCountOffset() const override { return 50; }
    bool isCountryBlocked(const QString &) const override { return false; }
    void selectZone(const QString &) override {}
    void setZoneLabel(const QString &) override {}
};

// 250 region codes (ISO codes first, then others the tables name), 20 servers each.
Json serverList()
{
    QStringList codes;
    for (const auto &region : l10n::CountryNameTable::instance(QStringLiteral("en"))->regions()) {
        if (region.code.size() == 2)
            codes << region.code;
    }
    codes = codes.mid(0, 250);
    Json out = Json::array();
    for (int i = 0; i < 5000; ++i) {
        Json s = Json::object();
        s["country"] = codes.at(i % codes.size()).toStdString();
        s["zone"] = "z" + std::to_string(i);
        out.push_back(s);
    }
    return out;
}

void BM_OpenPicker(benchmark::State &state)
{
    BenchSource source;
    source.list = serverList();
    for (auto _ : state) {
        ServerPicker picker(&source);
        picker.setProber([](auto, auto, auto) {});
        picker.setLocaleTag(QStringLiteral("de"));
        for (int row = 0; row < 20; ++row) // the rows a sheet shows at once
            benchmark::DoNotOptimize(picker.data(picker.index(row), ServerPicker::SubtitleRole));
        benchmark::DoNotOptimize(picker.rowCount());
    }
}
BENCHMARK(BM_OpenPicker)->Unit(benchmark::kMillisecond);

// A whole sweep's results (5,000) reaching their badges.
void BM_LatencySweep(benchmark::State &state)
{
    BenchSource source;
    source.list = serverList();
    std::function<void(int, std::optional<int>)> report;
    for (auto _ : state) {
        state.PauseTiming();
        ServerPicker fresh(&source);
        fresh.setProber([&report](auto, auto, std::function<void(int, std::optional<int>)> r) { report = std::move(r); });
        fresh.afterFrame();
        state.ResumeTiming();
        for (int i = 0; i < 5000; ++i)
            report(i, 40 + i % 100);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 5000);
}
BENCHMARK(BM_LatencySweep)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
