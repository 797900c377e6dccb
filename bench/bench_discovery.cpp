// How long endpoint discovery takes against the local backend on loopback,
// on the real clock, with fresh connections for each run as a new start has:
// the persisted endpoint answering at once (cached first); every public
// source and every candidate refused (the run ends FAILED as fast as it
// can); and every source swallowing its connection (bounded by the 10 s
// read limit).
#include "appsettings.h"
#include "backendpeer.h"
#include "networkmanager.h"
#include "pooledhttpclient.h"
#include "preferences.h"
#include "storagekeys.h"
#include "testhosts.h"
#include "testpaths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>

#include <benchmark/benchmark.h>

namespace {

BackendPeer *g_peer = nullptr;
MemoryPreferences *g_prefs = nullptr;

QStringList allPublicHosts()
{
    return QStringList{TestHosts::traceHost(), TestHosts::signpostHost(), TestHosts::rawContentHost(), TestHosts::cdnHost()}
           + TestHosts::mirrorHosts();
}

// One discovery run as a fresh start makes it.
void runDiscovery(benchmark::State &state, const char *closing)
{
    NetworkManager &nm = NetworkManager::instance();
    nm.resetForTests();
    PooledHttpClient::resetShared();
    QEventLoop loop;
    bool done = false;
    [](NetworkManager &m, bool *d, QEventLoop *l) -> QCoro::Task<> {
        co_await m.initialize();
        co_await m.discover();
        *d = true;
        l->quit();
    }(nm, &done, &loop);
    if (!done)
        loop.exec();
    const QStringList lines = nm.logLines();
    bool closed = false;
    for (const QString &line : lines)
        closed = closed || line.endsWith(QLatin1String(closing));
    if (!closed)
        state.SkipWithError("the run did not end as expected");
}

void BM_CachedFirst(benchmark::State &state)
{
    g_prefs->setString(StorageKeys::apiEndpointEncoded(), TestHosts::seedOf(QStringLiteral("seed-0001")));
    for (auto _ : state) {
        // A refresh that ran an hour ago is not due: nothing is scheduled.
        g_prefs->setInt(StorageKeys::seedPoolRefreshedAt(),
                        QDateTime::currentMSecsSinceEpoch() - 3600000);
        runDiscovery(state, "(Cached endpoint first) ==========");
    }
    g_prefs->remove(StorageKeys::apiEndpointEncoded());
}
BENCHMARK(BM_CachedFirst)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AllSourcesRefused(benchmark::State &state)
{
    for (const QString &host : allPublicHosts())
        g_peer->setHostRule(host, PeerHostRule::Refuse);
    for (const QString &label : TestHosts::fallbackLabels())
        g_peer->setHostRule(TestHosts::seedHost(label), PeerHostRule::Refuse);
    for (auto _ : state)
        runDiscovery(state, "(FAILED) - Reason: DiscoveryFailure(reason: DiscoveryFailureReason.cloudflareBlocked, "
                            "detail: Cloudflare CDN unreachable) ==========");
}
BENCHMARK(BM_AllSourcesRefused)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AllSourcesHang(benchmark::State &state)
{
    for (const QString &host : allPublicHosts())
        g_peer->setHostRule(host, PeerHostRule::BlackHole);
    for (const QString &label : TestHosts::fallbackLabels())
        g_peer->setHostRule(TestHosts::seedHost(label), PeerHostRule::BlackHole);
    for (auto _ : state)
        runDiscovery(state, "(FAILED) - Reason: DiscoveryFailure(reason: DiscoveryFailureReason.cloudflareBlocked, "
                            "detail: Cloudflare CDN unreachable) ==========");
}
BENCHMARK(BM_AllSourcesHang)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qputenv("QT_LOGGING_RULES", "*.info=false");
    g_peer = new BackendPeer;
    if (!g_peer->startForTests() || !g_peer->loadScenario(QStringLiteral(LUMVAREN_PEER_SCENARIOS "/discovery-sources.json")))
        qFatal("peer: %s", qPrintable(g_peer->errorString()));
    AppSettings settings;
    const QVariantMap discovery = TestHosts::discoverySettings();
    for (auto it = discovery.cbegin(); it != discovery.cend(); ++it)
        settings.set(it.key(), it.value());
    settings.set(AppSettings::ExtraCaFile, TestPaths::caFile());
    settings.set(AppSettings::Proxy, QStringLiteral("127.0.0.1:%1").arg(g_peer->proxyPort()));
    AppSettings::setInstance(settings);
    g_prefs = new MemoryPreferences;
    Preferences::setInstance(g_prefs);
    // Every run counts as a later start: no initial-endpoint bypass.
    g_prefs->setInt(StorageKeys::appOpenCount(), 100);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Preferences::setInstance(nullptr);
    delete g_peer;
    return 0;
}
