#pragma once

#include "discoverytypes.h"

#include <QCoro/QCoroTask>

#include <chrono>

class DiscoveryHost;
class DiscoverySources;
class EndpointStore;
class SeedPool;
class Timer;

// One discovery run: the endpoint at hand first, the initial endpoint during
// the first starts, then seven logged steps that read the public sources and
// verify the candidates of the seed list, the compiled-in fallbacks and the
// persisted seed pool; and the background refresh of that pool. It works
// with the manager's other parts; its outcome is the host's state, and it
// logs through the host.
class Discovery
{
public:
    // The first starts go to the initial endpoint while the count of counted
    // starts stays below this.
    static constexpr int kBypassThreshold = 20;
    // How long the endpoint at hand may take before the fallbacks are
    // pre-verified beside it.
    static constexpr std::chrono::milliseconds kCachedFirstSlow{1500};
    static constexpr std::chrono::seconds kRefreshDelay{10};
    static constexpr std::chrono::hours kRefreshInterval{24};

    Discovery(DiscoveryHost &host, EndpointStore &store, SeedPool &pool, DiscoverySources &sources);

    // One run. `probe` checks the endpoint at hand before anything else
    // (default: the seed pool's probe).
    QCoro::Task<> discover(EndpointProbe probe = {});
    // Asks the endpoint at hand; true when it answered.
    QCoro::Task<bool> tryCachedFirst(EndpointProbe probe);
    // Steps 6 and 7 on the fetched seed list, then the fallbacks, then the
    // persisted pool.
    QCoro::Task<> discoverFromSeedList();
    // The background refresh of the seed pool, at most once per 24 h.
    void scheduleSeedPoolRefresh();
    QCoro::Task<> refreshSeedPool();
    bool isRefreshScheduled() const { return m_refreshTimer != nullptr; }
    int runCount() const { return m_runCount; }

    // Tests: no run counted, no refresh scheduled.
    void reset();

private:
    void log(const QString &message);
    // Sets the state a run ends with: endpoint kept, flags and status.
    void settleConnected();
    QCoro::Task<> runSteps();
    void stepProgress(DiscoveryStepType step, const QString &detail);

    DiscoveryHost &m_host;
    EndpointStore &m_store;
    SeedPool &m_pool;
    DiscoverySources &m_sources;
    bool m_appOpenCounted = false;
    int m_runCount = 0;
    Timer *m_refreshTimer = nullptr;
};
