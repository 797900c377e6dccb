// The request pipeline against a bare QNetworkAccessManager GET to the same
// local backend over verified TLS, and an answer served from the response
// cache. Goals: the pipeline within 10 % of the bare request; a cache hit
// under 50 microseconds. Also the process's peak memory while a 50 MB answer
// is turned down, above what the local backend (in this process) needs to
// send it, beside a client that reads the body whole.
#include "apiclient.h"
#include "appsettings.h"
#include "backendpeer.h"
#include "networkmanager.h"
#include "pooledhttpclient.h"
#include "preferences.h"
#include "testpaths.h"
#include "tls.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

BackendPeer *g_peer = nullptr;

QString base()
{
    return QStringLiteral("https://api.lumvaren.test/v1");
}

template<typename T>
T runToEnd(QCoro::Task<T> task)
{
    std::optional<T> out;
    QEventLoop loop;
    [](QCoro::Task<T> t, std::optional<T> *o, QEventLoop *l) -> QCoro::Task<> {
        *o = co_await std::move(t);
        l->quit();
    }(std::move(task), &out, &loop);
    if (!out)
        loop.exec();
    return std::move(*out);
}

void BM_BareGet(benchmark::State &state)
{
    QNetworkAccessManager nam;
    nam.setProxy(lumvarenProxy());
    for (auto _ : state) {
        QNetworkRequest r{QUrl(base() + QStringLiteral("/ping"))};
        r.setSslConfiguration(lumvarenSslConfiguration());
        r.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        r.setRawHeader("Content-Type", "application/json");
        r.setRawHeader("Accept", "application/json");
        QNetworkReply *reply = nam.get(r);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const QByteArray body = reply->readAll();
        const auto json = JsonText::parse(body);
        benchmark::DoNotOptimize(json);
        reply->deleteLater();
    }
}
BENCHMARK(BM_BareGet)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PipelineGet(benchmark::State &state)
{
    ApiClient client(NetworkManager::instance());
    client.setToken(QStringLiteral("token"));
    for (auto _ : state) {
        auto r = runToEnd(client.request<Json>(QStringLiteral("/ping")));
        if (r.code != 0)
            state.SkipWithError("request failed");
    }
}
BENCHMARK(BM_PipelineGet)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_CacheHit(benchmark::State &state)
{
    ApiClient client(NetworkManager::instance());
    client.beginBootstrapWindow();
    client.releaseBootstrapWaiters();
    client.storeCompleted(QStringLiteral("GET /public/server"),
                          Json{{"code", 0}, {"message", "ok"}, {"data", Json::array({Json{{"id", 1}}})}});
    for (auto _ : state) {
        auto r = runToEnd(client.request<Json>(QStringLiteral("/public/server")));
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_CacheHit)->Unit(benchmark::kMicrosecond);

long peakRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A bare GET of the answer: its body dropped as it comes, or read whole.
void bareOversizedGet(bool readWhole)
{
    QNetworkAccessManager nam;
    nam.setProxy(lumvarenProxy());
    QNetworkRequest r{QUrl(base() + QStringLiteral("/ping"))};
    r.setSslConfiguration(lumvarenSslConfiguration());
    r.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    QNetworkReply *reply = nam.get(r);
    if (!readWhole)
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply] { reply->skip(reply->bytesAvailable()); });
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    benchmark::DoNotOptimize(reply->readAll());
    delete reply;
}

void BM_OversizedAnswer(benchmark::State &state)
{
    PeerFault big;
    big.rawBody = QByteArray(R"({"code":0,"message":")") + QByteArray(50 * 1024 * 1024, 'x') + QByteArray(R"("})");
    big.contentType = QByteArrayLiteral("application/json");
    big.chunkBytes = 64 * 1024;
    g_peer->setFault(QStringLiteral("GET /ping"), big);
    big.rawBody.reset();
    // The backend's own share of the peak first, with a client that keeps
    // nothing; then the pipeline, then a client that reads the body whole.
    bareOversizedGet(false);
    const long backendPeak = peakRssKiB();
    ApiClient client(NetworkManager::instance());
    RequestOptions o;
    o.retry = false;
    for (auto _ : state) {
        auto r = runToEnd(client.request<Json>(QStringLiteral("/ping"), {}, QStringLiteral("GET"), o));
        if (r.code != 500)
            state.SkipWithError("the oversized answer was not turned down");
    }
    const long pipelinePeak = peakRssKiB();
    bareOversizedGet(true);
    state.counters["pipeline_over_backend_MiB"] = static_cast<double>(pipelinePeak - backendPeak) / 1024.0;
    state.counters["read_whole_over_backend_MiB"] = static_cast<double>(peakRssKiB() - backendPeak) / 1024.0;
    g_peer->clearFaults();
}
BENCHMARK(BM_OversizedAnswer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qputenv("QT_LOGGING_RULES", "*.info=false");
    g_peer = new BackendPeer;
    if (!g_peer->startForTests())
        qFatal("peer: %s", qPrintable(g_peer->errorString()));
    AppSettings settings;
    settings.set(AppSettings::ExtraCaFile, TestPaths::caFile());
    settings.set(AppSettings::Proxy, QStringLiteral("127.0.0.1:%1").arg(g_peer->proxyPort()));
    AppSettings::setInstance(settings);
    static MemoryPreferences prefs;
    Preferences::setInstance(&prefs);
    NetworkManager::instance().setEndpoint(base());

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete g_peer;
    return 0;
}
