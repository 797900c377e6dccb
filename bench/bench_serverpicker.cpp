// The server picker: building its entries for 250 countries and 5,000
// servers (grouping, names, collation), the sheet's view drawn for the first
// time over them, and a sweep's latency results reaching their badges.
// Target on this machine: each well within one frame at 60 Hz (16 ms).
#include "countrynames.h"
#include "countrynametable.h"
#include "serverpicker.h"
#include "serverpickersource.h"

#include "appicons.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>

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

// The picker's view made over the entries and drawn once: the rows a sheet
// shows, laid out and rendered (the window's first frame, read back).
void BM_DrawPicker(benchmark::State &state)
{
    BenchSource source;
    source.list = serverList();
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Lumvaren/Dashboard/qml/ServerPickerView.qml")));
    if (component.isError()) {
        state.SkipWithError(component.errorString().toUtf8().constData());
        return;
    }
    QQuickWindow window;
    window.resize(600, 560);
    window.show();
    for (auto _ : state) {
        ServerPicker picker(&source);
        picker.setProber([](auto, auto, auto) {});
        picker.setLocaleTag(QStringLiteral("de"));
        QObject *made = component.createWithInitialProperties({{QStringLiteral("picker"), QVariant::fromValue(&picker)}});
        auto *view = qobject_cast<QQuickItem *>(made);
        if (!view) {
            state.SkipWithError("the view was not made");
            delete made;
            return;
        }
        view->setSize(QSizeF(600, 560));
        view->setParentItem(window.contentItem());
        benchmark::DoNotOptimize(window.grabWindow());
        state.PauseTiming();
        delete view;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DrawPicker)->Unit(benchmark::kMillisecond);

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
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    AppIcons::loadFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
