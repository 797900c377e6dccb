// The poster's share and save: a tap turns the poster shown 360 wide into
// PNG bytes at three times that size (1080 pixels wide). Goal: within
// 200 ms from the tap to the bytes. Measured: the whole step as the tap runs
// it (lay out, encode the link at level H, paint, PNG), and its parts.
#include "applocalizations.h"
#include "referralposter.h"
#include "referralposteritem.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

namespace {

constexpr qreal kWidth = 360;

ReferralPoster::Content content()
{
    ReferralPoster::Content c;
    c.code = QStringLiteral("REF12345");
    c.link = QStringLiteral("https://go.lumvaren.test/13011903/REF12345");
    c.days = 7;
    c.title = QStringLiteral("Lumvaren");
    c.slogan = QStringLiteral("Privacy behind every connection");
    c.codeLabel = QStringLiteral("Referral Code:");
    c.usingCode = QStringLiteral("Using Code for Extra");
    c.daysFree = QStringLiteral("Days Free");
    return c;
}

void BM_TapToPngBytes(benchmark::State &state)
{
    ReferralPosterItem item;
    item.setWidth(kWidth);
    item.setCode(QStringLiteral("REF12345"));
    item.setLink(QStringLiteral("https://go.lumvaren.test/13011903/REF12345"));
    item.setDays(7);
    for (auto _ : state) {
        QByteArray png = item.renderPng();
        benchmark::DoNotOptimize(png);
        if (png.isEmpty())
            state.SkipWithError("no bytes");
    }
    state.counters["bytes"] = double(item.renderPng().size());
}

void BM_PaintAtThreeTimes(benchmark::State &state)
{
    const ReferralPoster poster(content(), kWidth);
    for (auto _ : state) {
        QImage image = poster.image();
        benchmark::DoNotOptimize(image);
    }
}

void BM_LayoutAndEncode(benchmark::State &state)
{
    for (auto _ : state) {
        ReferralPoster poster(content(), kWidth);
        benchmark::DoNotOptimize(poster);
    }
}

} // namespace

BENCHMARK(BM_TapToPngBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintAtThreeTimes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutAndEncode)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    AppLocalizations::instance()->useLanguage(QStringLiteral("en"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
