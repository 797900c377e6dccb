// The request pipeline against a bare QNetworkAccessManager GET to the same
// local backend over verified TLS, and an answer served from the response
// cache. Goals: the pipeline within 10 % of the bare request, in wall and CPU
// time, both warm; a cache hit under 50 microseconds.
// BM_PipelineOverBare is the goal's figure: after an untimed warm-up request
// of each (the trust set, the proxy's CONNECT and the TLS handshake are paid
// there), the two loops take turns, round after round, and the ratio of each
// round is reported as a median with its spread. BM_BareGet and
// BM_PipelineGet, warmed the same way, report each loop on its own, with
// repetitions (median, min and max). Also the process's peak memory while a 50 MB answer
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

#include <algorithm>
#include <cstdio>
#include <ctime>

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

// One bare GET of /ping with the pipeline's TLS configuration and headers.
void bareGet(QNetworkAccessManager &nam)
{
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

bool pipelineGet(ApiClient &client)
{
    auto r = runToEnd(client.request<Json>(QStringLiteral("/ping")));
    return r.code == 0;
}

QNetworkAccessManager *bareClient()
{
    auto *nam = new QNetworkAccessManager;
    nam->setProxy(lumvarenProxy());
    return nam;
}

ApiClient *pipelineClient()
{
    auto *client = new ApiClient(NetworkManager::instance());
    client->setToken(QStringLiteral("token"));
    return client;
}

void BM_BareGet(benchmark::State &state)
{
    std::unique_ptr<QNetworkAccessManager> nam(bareClient());
    bareGet(*nam); // warm-up, untimed
    for (auto _ : state)
        bareGet(*nam);
}

void BM_PipelineGet(benchmark::State &state)
{
    std::unique_ptr<ApiClient> client(pipelineClient());
    if (!pipelineGet(*client)) { // warm-up, untimed
        state.SkipWithError("request failed");
        return;
    }
    for (auto _ : state) {
        if (!pipelineGet(*client))
            state.SkipWithError("request failed");
    }
}

double minOf(const std::vector<double> &v)
{
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

double maxOf(const std::vector<double> &v)
{
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

double medianOf(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

BENCHMARK(BM_BareGet)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(9)
    ->ComputeStatistics("min", minOf)->ComputeStatistics("max", maxOf);
BENCHMARK(BM_PipelineGet)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(9)
    ->ComputeStatistics("min", minOf)->ComputeStatistics("max", maxOf);

double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

double wallSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

struct Cost
{
    double wall = 0; // per request, seconds
    double cpu = 0;  // per request, seconds of the whole process (the backend included)
};

template<typename F>
Cost timed(int requests, F &&one)
{
    const double w0 = wallSeconds(), c0 = processCpuSeconds();
    for (int i = 0; i < requests; ++i)
        one();
    return {(wallSeconds() - w0) / requests, (processCpuSeconds() - c0) / requests};
}

// The goal's figure: the pipeline over the bare request, both warm, the two
// loops in turns (which one goes first alternates), one ratio per round.
// LUMVAREN_BENCH_ROUNDS (11) rounds of LUMVAREN_BENCH_REQUESTS (200) each.
void BM_PipelineOverBare(benchmark::State &state)
{
    const auto setting = [](const char *name, int fallback) {
        bool ok = false;
        const int value = qEnvironmentVariableIntValue(name, &ok);
        return ok && value > 0 ? value : fallback;
    };
    const int rounds = setting("LUMVAREN_BENCH_ROUNDS", 11);
    const int requests = setting("LUMVAREN_BENCH_REQUESTS", 200);
    std::unique_ptr<QNetworkAccessManager> nam(bareClient());
    std::unique_ptr<ApiClient> client(pipelineClient());
    bareGet(*nam); // warm-up of each, untimed
    bool failed = !pipelineGet(*client);
    std::vector<double> bareWall, pipeWall, wallRatio, cpuRatio;
    for (auto _ : state) {
        for (int round = 0; round < rounds && !failed; ++round) {
            Cost bare, pipe;
            const auto runBare = [&] { bare = timed(requests, [&] { bareGet(*nam); }); };
            const auto runPipe = [&] { pipe = timed(requests, [&] { failed = !pipelineGet(*client) || failed; }); };
            if (round % 2) {
                runPipe();
                runBare();
            } else {
                runBare();
                runPipe();
            }
            bareWall.push_back(bare.wall * 1e6);
            pipeWall.push_back(pipe.wall * 1e6);
            wallRatio.push_back(pipe.wall / bare.wall);
            cpuRatio.push_back(pipe.cpu / bare.cpu);
        }
    }
    if (failed) {
        state.SkipWithError("request failed");
        return;
    }
    state.counters["bare_us"] = medianOf(bareWall);
    state.counters["pipeline_us"] = medianOf(pipeWall);
    state.counters["wall_ratio"] = medianOf(wallRatio);
    state.counters["wall_ratio_min"] = minOf(wallRatio);
    state.counters["wall_ratio_max"] = maxOf(wallRatio);
    state.counters["cpu_ratio"] = medianOf(cpuRatio);
    state.counters["cpu_ratio_min"] = minOf(cpuRatio);
    state.counters["cpu_ratio_max"] = maxOf(cpuRatio);
    std::fprintf(stderr,
                 "pipeline over bare, %d rounds of %d requests: wall %.3f (%.3f-%.3f), CPU %.3f (%.3f-%.3f); "
                 "bare %.0f us, pipeline %.0f us (medians)\n",
                 rounds, requests, medianOf(wallRatio), minOf(wallRatio), maxOf(wallRatio), medianOf(cpuRatio),
                 minOf(cpuRatio), maxOf(cpuRatio), medianOf(bareWall), medianOf(pipeWall));
}
BENCHMARK(BM_PipelineOverBare)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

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
