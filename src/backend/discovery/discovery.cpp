/*
 * Finds a backend endpoint that answers and records the outcome in the host. A run tries a
 * configured override, the endpoint at hand, the initial endpoint on early starts, then the public
 * sources, the compiled-in fallbacks and the persisted seed pool. discover() leads the run; a
 * stage that succeeds ends it through settleConnected(), while a failed one mostly hands on to the
 * next. The host's discovering flag keeps runs apart and also holds off the background refresh of
 * the seed pool, which is scheduled once the endpoint at hand has answered.
 */
#include "discovery.h"

#include "appsettings.h"
#include "async.h"
#include "clienterror.h"
#include "clock.h"
#include "discoveryhost.h"
#include "discoverysources.h"
#include "endpointstore.h"
#include "pooledhttpclient.h"
#include "preferences.h"
#include "seedpool.h"
#include "storagekeys.h"
#include "tls.h"

namespace discovery_detail {

// Reported as skipped together when the endpoint at hand answers, so that whoever follows the
// steps sees an outcome for each; a step type added to runSteps() belongs here too.
constexpr DiscoveryStepType kAllSteps[] = {DiscoveryStepType::detectingNetwork, DiscoveryStepType::checkingPermission,
                                           DiscoveryStepType::testingCloudflare, DiscoveryStepType::testingBitly,
                                           DiscoveryStepType::testingGithub};


// The answer of the first attempt on the endpoint at hand.
struct CachedFirst
{
    // Opened after `answered` has its final value; discover() waits for it before reading the
    // result.
    Latch done;
    bool answered = false;
};

} // namespace discovery_detail

using namespace discovery_detail;

// Keeps references only, so the four objects must outlive this one and the coroutines it has
// started.
Discovery::Discovery(DiscoveryHost &host, EndpointStore &store, SeedPool &pool, DiscoverySources &sources)
    : m_host(host)
    , m_store(store)
    , m_pool(pool)
    , m_sources(sources)
{
}

void Discovery::log(const QString &message)
{
    m_host.log(message);
}

void Discovery::stepProgress(DiscoveryStepType step, const QString &detail)
{
    m_host.publishProgress(DiscoveryProgress{step, detail});
}

// The endpoint has to be set before this is called. The status goes out last, so whoever reacts to
// it finds the availability and the failure already settled.
void Discovery::settleConnected()
{
    m_host.setUnavailable(false);
    m_host.setLastFailure(std::nullopt);
    m_host.publishStatus(NetworkStatus::connected);
}

// A given `probe` is used only for the endpoint at hand, in tryCachedFirst(); the other stages ask
// through the pool's own probe.
QCoro::Task<> Discovery::discover(EndpointProbe probe)
{
    // One run at a time; a caller that finds one running gets nothing.
    if (m_host.isDiscovering()) {
        log(QStringLiteral("Discovery already in progress, skipping"));
        co_return;
    }

    m_host.clearLog();
    log(QStringLiteral("========== Starting Endpoint Discovery =========="));
    // Set before the first co_await, so that a call arriving while this one is suspended is turned
    // away above. Each return below has to reset it, or no later run could start.
    m_host.setDiscovering(true);
    ++m_runCount;
    // Pooled connections of an earlier run may belong to a network that is gone; the first run has
    // none to drop.
    if (m_runCount > 1) {
        log(QStringLiteral("Re-run of discovery in a live process - dropping pooled connections"));
        PooledHttpClient::resetShared();
    }
    m_pool.resetPreVerification();
    m_host.setLastFailure(std::nullopt);
    m_host.publishStatus(NetworkStatus::discovering);
    // Every step's time limit is for the network: the TLS trust, read once
    // per process on a worker thread, is ready before the first
    // one starts.
    co_await lumvarenTrustReady();

    // The installation's endpoint override decides alone.
    if (const std::optional<QString> override = m_host.validateEndpointOverride()) {
        log(QStringLiteral("Using explicitly configured Lumvaren API endpoint"));
        // The override is final either way: if it does not answer, the run ends offline without
        // trying a cached, listed or fallback endpoint.
        const bool verified = co_await m_pool.probeEndpoint(*override);
        if (verified) {
            m_host.setEndpoint(*override);
            settleConnected();
        } else {
            m_host.setEndpoint(std::nullopt);
            m_host.setUnavailable(true);
            m_host.setLastFailure(DiscoveryFailure{DiscoveryFailureReason::serverUnreachable,
                                                   QStringLiteral("Configured Lumvaren API endpoint is unreachable")});
            m_host.publishStatus(NetworkStatus::offline);
        }
        m_host.setDiscovering(false);
        co_return;
    }
    // Reached when an override is configured but did not pass validation. The run ends here rather
    // than quietly going to an endpoint the installation did not name.
    if (m_host.hasEndpointOverride()) {
        m_host.setEndpoint(std::nullopt);
        m_host.setUnavailable(true);
        m_host.setLastFailure(DiscoveryFailure{DiscoveryFailureReason::serverUnreachable,
                                               QStringLiteral("Configured Lumvaren API endpoint is invalid or insecure")});
        m_host.publishStatus(NetworkStatus::offline);
        m_host.setDiscovering(false);
        co_return;
    }

    // The endpoint at hand is asked first, while the start is counted.
    std::shared_ptr<CachedFirst> cached;
    if (m_host.endpoint()) {
        cached = std::make_shared<CachedFirst>();
        // A QCoro task runs at once up to its first suspension, so the request can be under way
        // while the start is counted below. The state is passed as parameters because the lambda
        // object is gone after this statement, and `cached` is shared since both coroutines use
        // it.
        [](Discovery *self, EndpointProbe p, std::shared_ptr<CachedFirst> c) -> QCoro::Task<> {
            c->answered = co_await self->tryCachedFirst(std::move(p));
            c->done.open();
        }(this, probe, cached);
    }

    // Counts starts of the program, not runs: a later run in the same process finds the flag set
    // and leaves the count as it is.
    if (!m_appOpenCounted) {
        m_appOpenCounted = true;
        m_store.countAppOpen();
    }
    const qint64 count = m_store.appOpenCount();
    log(QStringLiteral("App open count: %1 (bypass threshold: %2)").arg(count).arg(kBypassThreshold));

    if (cached) {
        // The first attempt has fully ended after this wait, so it cannot change the host's
        // endpoint or failure while a later stage works. On success tryCachedFirst() has already
        // published the connected state.
        co_await cached->done.wait();
        if (cached->answered) {
            m_host.setDiscovering(false);
            log(QStringLiteral("========== Discovery Complete (Cached endpoint first) =========="));
            co_return;
        }
    }

    // The first starts go to the maker's primary host without reading any
    // public source.
    if (count < kBypassThreshold) {
        const QString initial = AppSettings::instance().string(AppSettings::InitialEndpoint).trimmed();
        log(QStringLiteral("Bypassing endpoint discovery for first-time user experience"));
        log(QStringLiteral("Using initial endpoint: ") + initial);
        if (co_await m_pool.probeEndpoint(initial)) {
            // `cached` is set only if there was an endpoint at hand, and by now that one has
            // failed. As the initial endpoint answers over the same network, the trouble lies with
            // the cached one, so its persisted seed is given up.
            if (cached) {
                log(QStringLiteral("Cached endpoint failed its probe and the initial endpoint verified - forgetting the persisted endpoint"));
                m_store.forgetPersistedSeed();
            }
            m_host.setEndpoint(initial);
            settleConnected();
            m_host.setDiscovering(false);
            log(QStringLiteral("========== Discovery Bypassed (Initial Endpoint Verified) =========="));
            co_return;
        }
        log(QStringLiteral("Initial endpoint verification FAILED, falling through to full discovery"));
    }

    // The slow timer of tryCachedFirst() may have started this already. Otherwise it starts now
    // and works beside the public sources, so that discoverFromSeedList() can use its outcome.
    if (!m_pool.isPreVerificationStarted())
        m_pool.startPreVerification();

    try {
        co_await runSteps();
    } catch (const std::exception &e) {
        const QString text = ClientError::describe(e);
        log(QStringLiteral("ERROR - Discovery failed with exception: ") + text);
        // An endpoint that is still set stays in use, and the run then ends as connected in spite
        // of the error. Without one it ends offline, and a reason recorded by an earlier step is
        // kept over the bare exception text.
        const bool none = !m_host.endpoint();
        m_host.setUnavailable(none);
        if (none && !m_host.lastFailure())
            m_host.setLastFailure(DiscoveryFailure{DiscoveryFailureReason::unknown, text});
        m_host.publishStatus(none ? NetworkStatus::offline : NetworkStatus::connected);
    }
    m_host.setDiscovering(false);
    log(QStringLiteral("========== Discovery Process Ended =========="));
}

// Only a missing network ends the pipeline early. A failure in steps 3 to 5 is noted and the run
// goes on, since the endpoint at hand, a fallback or the persisted pool may still answer.
QCoro::Task<> Discovery::runSteps()
{
    DiscoverySources &publicSources = m_sources;
    // Step 1: a network at all.
    stepProgress(DiscoveryStepType::detectingNetwork, QStringLiteral("started"));
    log(QStringLiteral("[Step 1/7] Detecting network connection type..."));
    const std::optional<QString> networkType = co_await publicSources.detectNetworkType();
    if (!networkType) {
        log(QStringLiteral("[Step 1/7] FAILED - No network connection detected"));
        stepProgress(DiscoveryStepType::detectingNetwork, QStringLiteral("failed"));
        m_host.setUnavailable(true);
        m_host.setLastFailure(DiscoveryFailure{DiscoveryFailureReason::noNetwork, std::nullopt});
        m_host.publishStatus(NetworkStatus::offline);
        co_return;
    }
    log(QStringLiteral("[Step 1/7] SUCCESS - Network type: ") + *networkType);
    stepProgress(DiscoveryStepType::detectingNetwork, QStringLiteral("done"));

    // Step 2: the permission (always granted on the desktop).
    stepProgress(DiscoveryStepType::checkingPermission, QStringLiteral("started"));
    log(QStringLiteral("[Step 2/7] Checking network permission..."));
    co_await publicSources.checkNetworkPermission();
    log(QStringLiteral("[Step 2/7] SUCCESS - Permission granted"));
    stepProgress(DiscoveryStepType::checkingPermission, QStringLiteral("done"));

    // Step 3: the CDN's trace page.
    stepProgress(DiscoveryStepType::testingCloudflare, QStringLiteral("started"));
    log(QStringLiteral("[Step 3/7] Testing Cloudflare CDN connectivity..."));
    log(QStringLiteral("[Step 3/7] URL: ") + AppSettings::instance().string(AppSettings::TracePageUrl));
    // The location matters only for the log, the progress and the failure reason; no later step
    // needs it to go on.
    const std::optional<QString> location = co_await publicSources.traceCdn();
    if (location)
        log(QStringLiteral("[Step 3/7] SUCCESS - Location: ") + *location);
    else
        log(QStringLiteral("[Step 3/7] FAILED - Could not reach Cloudflare"));
    stepProgress(DiscoveryStepType::testingCloudflare, location ? QStringLiteral("done") : QStringLiteral("failed"));

    // Step 4: the signpost and the coordinates it names.
    const QString shortener = DiscoverySources::shortenerName();
    stepProgress(DiscoveryStepType::testingBitly, QStringLiteral("started"));
    log(QStringLiteral("[Step 4/7] Testing ") + shortener + QStringLiteral(" and getting redirect URL..."));
    log(QStringLiteral("[Step 4/7] URL: ") + AppSettings::instance().string(AppSettings::SignpostUrl));
    // Comes before the fetch of the seed list, here as in refreshSeedPool(), because the
    // repository coordinates are taken from this redirect.
    const std::optional<QString> redirect = co_await publicSources.resolveSignpost();
    if (redirect) {
        log(QStringLiteral("[Step 4/7] SUCCESS - Redirect URL: ") + *redirect);
        log(QStringLiteral("[Step 4/7] Parsed - Org: %1, Repo: %2, Branch: %3, File: %4")
                .arg(publicSources.repoOrg().value_or(QStringLiteral("null")),
                     publicSources.repoName().value_or(QStringLiteral("null")),
                     publicSources.repoBranch().value_or(QStringLiteral("null")),
                     publicSources.repoFile().value_or(QStringLiteral("null"))));
    } else {
        log(QStringLiteral("[Step 4/7] FAILED - Could not get redirect from ") + shortener);
    }
    stepProgress(DiscoveryStepType::testingBitly, redirect ? QStringLiteral("done") : QStringLiteral("failed"));

    // Step 5: the seed list.
    stepProgress(DiscoveryStepType::testingGithub, QStringLiteral("started"));
    log(QStringLiteral("[Step 5/7] Testing GitHub content access..."));
    const std::optional<QString> source = co_await publicSources.fetchSeedList();
    if (source) {
        const QString body = publicSources.seedListBody().value_or(QString());
        log(QStringLiteral("[Step 5/7] SUCCESS - Content fetched via: ") + *source);
        log(QStringLiteral("[Step 5/7] Content length: %1 bytes").arg(body.size()));
        log(QStringLiteral("[Step 5/7] Content: ") + body);
        // Done before any seed is probed, so that keeping the list does not depend on this run
        // finding an endpoint. The trust flag goes along because a third-party mirror's list is
        // not meant to be kept.
        co_await m_pool.persistSeedPool(publicSources.seedListBody(), publicSources.seedListTrusted(), true);
    } else {
        log(QStringLiteral("[Step 5/7] FAILED - Could not fetch from any GitHub source"));
    }
    stepProgress(DiscoveryStepType::testingGithub, source ? QStringLiteral("done") : QStringLiteral("failed"));

    // The reason a failing run ends with: the most upstream source that failed.
    if (!location)
        m_host.setLastFailure(DiscoveryFailure{DiscoveryFailureReason::cloudflareBlocked, QStringLiteral("Cloudflare CDN unreachable")});
    else if (!redirect)
        m_host.setLastFailure(DiscoveryFailure{DiscoveryFailureReason::bitlyBlocked, shortener + QStringLiteral(" unreachable")});
    else if (!source)
        m_host.setLastFailure(DiscoveryFailure{DiscoveryFailureReason::githubBlocked, QStringLiteral("GitHub/CDN unreachable")});

    // Step 6: the endpoint at hand, which the first attempt could not confirm.
    if (m_host.endpoint()) {
        const QString endpoint = *m_host.endpoint();
        log(QStringLiteral("[Step 6/7] Verifying cached endpoint: ") + endpoint);
        // This is the second question to the same endpoint. It goes through the pool's probe even
        // if tryCachedFirst() used the caller's, so a host that was slow or failed only the
        // caller's stricter check can still be used.
        if (!co_await m_pool.probeEndpoint(endpoint)) {
            log(QStringLiteral("[Step 6/7] Cached endpoint FAILED verification - dropping it and re-discovering"));
            // Both traces have to go: the endpoint in the host, so that this run moves on to the
            // seed list, and the persisted seed, so that later starts do not return to it.
            m_host.setEndpoint(std::nullopt);
            m_store.forgetPersistedSeed();
        }
    }
    if (m_host.endpoint()) {
        log(QStringLiteral("[Step 6/7] Using cached endpoint: ") + *m_host.endpoint());
        log(QStringLiteral("[Step 7/7] SUCCESS - Cached endpoint verified"));
        settleConnected();
        log(QStringLiteral("========== Discovery Complete (Cached) =========="));
        co_return;
    }
    log(QStringLiteral("[Step 6/7] Discovering API endpoint..."));
    co_await discoverFromSeedList();
}

// Tries three supplies in turn: the fetched list, the compiled-in fallbacks and the persisted
// pool. `failure` only carries the reason the first one failed into the log; the reason shown at
// the end is the host's last failure.
QCoro::Task<> Discovery::discoverFromSeedList()
{
    // The seed list of this run (or the last one fetched in this process).
    QString failure;
    try {
        const QString body = m_sources.seedListBody().value_or(QString());
        if (body.isEmpty()) {
            log(QStringLiteral("[Step 6/7] No content from GitHub, trying fallback..."));
            failure = QStringLiteral("No content from GitHub");
        } else {
            QStringList candidates;
            const QStringList lines = body.split(QLatin1Char('\n'));
            for (const QString &line : lines) {
                // Trimming also takes off the carriage return of a list with CRLF line ends, and
                // blank lines are dropped: "a\r\n\r\nb\n" gives the candidates b, a.
                const QString seed = line.trimmed();
                if (!seed.isEmpty())
                    candidates.prepend(seed); // the last line is tried first
            }
            if (candidates.isEmpty()) {
                log(QStringLiteral("[Step 6/7] FAILED - No seeds in GitHub content"));
                failure = QStringLiteral("No seeds in GitHub content");
            } else {
                log(QStringLiteral("[Step 6/7] %1 candidate seed(s) from GitHub content").arg(candidates.size()));
                log(QStringLiteral("[Step 7/7] Verifying %1 candidate(s) concurrently...").arg(candidates.size()));
                // Read together with the list and before the await, so that the flag belongs to
                // these candidates even if the sources are fetched anew in the meantime.
                const bool trusted = m_sources.seedListTrusted();
                const std::optional<SeedEndpoint> winner = co_await m_pool.verifyCandidates(m_pool.decodeSeeds(candidates));
                if (!winner) {
                    log(QStringLiteral("[Step 7/7] FAILED - No listed endpoint verified"));
                    failure = QStringLiteral("Endpoint verification failed");
                } else {
                    log(QStringLiteral("[Step 7/7] SUCCESS - Endpoint verified"));
                    if (trusted) {
                        co_await m_host.saveEndpoint(winner->seed, winner->endpoint);
                        log(QStringLiteral("[Step 7/7] Endpoint saved to cache"));
                    } else {
                        // A third party's list may serve this run, but never
                        // becomes the endpoint later starts go to first.
                        m_host.setEndpoint(winner->endpoint);
                        log(QStringLiteral("[Step 7/7] Endpoint from a third-party mirror - used for this run only"));
                    }
                    settleConnected();
                    log(QStringLiteral("========== Discovery Complete (Primary) =========="));
                    co_return;
                }
            }
        }
    } catch (const std::exception &e) {
        // An exception costs only the listed seeds: it becomes the logged reason, and the
        // fallbacks below are still tried.
        failure = ClientError::describe(e);
    }

    // The compiled-in fallbacks, usually probed in the background already.
    log(QStringLiteral("[Step 6/7] Primary endpoint failed: ") + failure);
    log(QStringLiteral("[Step 6/7] Trying compiled-in fallback endpoints..."));
    log(QStringLiteral("[Step 6/7] Fallback seeds (priority order): ") + SeedPool::fallbackSeeds().join(QStringLiteral(", ")));
    // discover() made sure that this was started before the steps ran, so often little of the wait
    // is left.
    co_await m_pool.awaitPreVerification();
    std::optional<SeedEndpoint> fallback = m_pool.preVerifiedFallback();
    if (fallback) {
        log(QStringLiteral("[Step 6/7] Using pre-verified fallback ") + fallback->seed
            + QStringLiteral(" (no additional network call)"));
    } else {
        log(QStringLiteral("[Step 6/7] No pre-verified fallback, verifying the list again..."));
        // The earlier round may have run while the network was still slow or coming up, so the
        // same list gets one more try before the persisted pool is asked.
        fallback = co_await m_pool.verifyCandidates(m_pool.fallbackSeedEndpoints());
    }
    if (fallback) {
        co_await m_host.saveEndpoint(fallback->seed, fallback->endpoint);
        log(QStringLiteral("[Step 7/7] SUCCESS - Fallback endpoint ") + fallback->seed + QStringLiteral(" saved to cache"));
        settleConnected();
        log(QStringLiteral("========== Discovery Complete (Fallback) =========="));
        co_return;
    }
    log(QStringLiteral("[Step 7/7] FAILED - No fallback endpoint verified"));

    // The persisted pool, when no seed list came in this process.
    const std::optional<SeedEndpoint> pooled = co_await m_pool.verifyPersistedPool(m_sources.seedListBody());
    if (pooled) {
        co_await m_host.saveEndpoint(pooled->seed, pooled->endpoint);
        log(QStringLiteral("[Step 7/7] SUCCESS - Persisted-pool endpoint ") + pooled->seed + QStringLiteral(" saved to cache"));
        settleConnected();
        log(QStringLiteral("========== Discovery Complete (Persisted pool) =========="));
        co_return;
    }
    log(QStringLiteral("[Step 6/7] FAILED - All endpoints failed"));
    log(QStringLiteral("[Step 7/7] FAILED - No valid endpoint found"));
    m_host.setUnavailable(true);
    // runSteps() has already noted a blocked source if there was one: with both the trace page and
    // the seed list failing, the reason is cloudflareBlocked. serverUnreachable is left for a run
    // whose sources all answered. Either way a reason is set, which the log line below
    // dereferences.
    if (!m_host.lastFailure())
        m_host.setLastFailure(DiscoveryFailure{DiscoveryFailureReason::serverUnreachable, QStringLiteral("API server verification failed")});
    m_host.publishStatus(NetworkStatus::offline);
    log(QStringLiteral("========== Discovery Complete (FAILED) - Reason: ") + m_host.lastFailure()->toString()
        + QStringLiteral(" =========="));
}

// Settles the run itself on success. An exception from the probe counts as no answer and must not
// leave this method, because discover() waits on a latch that is opened only after a normal
// return.
QCoro::Task<bool> Discovery::tryCachedFirst(EndpointProbe probe)
{
    const QString endpoint = m_host.endpoint().value_or(QString());
    log(QStringLiteral("[Cached-first] Asking the cached endpoint before any signpost: ") + endpoint);
    // Lives in the coroutine frame and is stopped when the probe ends, so an answer within
    // kCachedFirstSlow starts no probing of the fallbacks. A slower one lets that work begin
    // early, in case the endpoint fails in the end.
    Timer slow;
    slow.setSingleShot(true);
    QObject::connect(&slow, &Timer::timeout, &m_host.timerOwner(), [this] {
        if (m_pool.isPreVerificationStarted())
            return;
        log(QStringLiteral("[Cached-first] Cached endpoint is slow, pre-verifying the fallback list in parallel"));
        m_pool.startPreVerification();
    });
    slow.start(kCachedFirstSlow);

    bool answered = false;
    std::optional<QString> error;
    try {
        answered = probe ? co_await probe(endpoint) : co_await m_pool.probeEndpoint(endpoint);
    } catch (const std::exception &e) {
        error = ClientError::describe(e);
    }
    slow.stop();
    if (error)
        log(QStringLiteral("[Cached-first] Probe error: ") + *error);
    if (!answered) {
        log(QStringLiteral("[Cached-first] Cached endpoint did not answer - running the full discovery pipeline"));
        // The probe may have recorded a failure of its own. Left in place, it would be reported as
        // the reason for the whole run, since the later stages keep a reason they find.
        m_host.setLastFailure(std::nullopt);
        co_return false;
    }
    log(QStringLiteral("[Cached-first] SUCCESS - cached endpoint answered the start-up request"));
    for (DiscoveryStepType step : kAllSteps)
        stepProgress(step, QStringLiteral("skipped"));
    settleConnected();
    // Needed only on this path, as a full run fetches the seed list itself.
    scheduleSeedPoolRefresh();
    co_return true;
}

// A timer that is still pending stands for a refresh already planned, so repeated successes do not
// stack up more of them.
void Discovery::scheduleSeedPoolRefresh()
{
    if (m_refreshTimer)
        return;
    const qint64 stamp = m_store.prefs().getInt(StorageKeys::seedPoolRefreshedAt()).value_or(0);
    const qint64 since = Clock::instance().wallNow().millisecondsSinceEpoch() - stamp;
    const qint64 interval = std::chrono::duration_cast<std::chrono::milliseconds>(kRefreshInterval).count();
    // A missing stamp reads as 0 and makes the refresh due, and so does a stamp in the future, as
    // after the clock was set back; otherwise the refresh could stay away for as long as the clock
    // lags. A stamp three hours old gives 10800000 ms, logged as 3.0 h.
    if (stamp > 0 && since >= 0 && since < interval) {
        log(QStringLiteral("[Seed pool] Last refresh %1 h ago - not due").arg(static_cast<double>(since) / 3600000.0, 0, 'f', 1));
        return;
    }
    m_refreshTimer = new Timer(&m_host.timerOwner());
    m_refreshTimer->setSingleShot(true);
    QObject::connect(m_refreshTimer, &Timer::timeout, &m_host.timerOwner(), [this] {
        // deleteLater(), because this runs inside the timer's own signal, where deleting the
        // sender at once would pull it away under the emission. Clearing the pointer lets the next
        // refresh be scheduled.
        m_refreshTimer->deleteLater();
        m_refreshTimer = nullptr;
        refreshSeedPool();
    });
    m_refreshTimer->start(kRefreshDelay);
}

// Started from a timer with nobody awaiting it, so errors end in the log. It gives way to a
// discovery run, which uses the same sources.
QCoro::Task<> Discovery::refreshSeedPool()
{
    if (m_host.isDiscovering())
        co_return;
    try {
        // Stamped before the fetch, so an attempt that fails counts as well and is not repeated
        // until the interval has passed.
        m_store.prefs().setInt(StorageKeys::seedPoolRefreshedAt(), Clock::instance().wallNow().millisecondsSinceEpoch());
        log(QStringLiteral("[Seed pool] Background refresh (at most once per 24 h)..."));
        co_await m_sources.resolveSignpost();
        // Asked again because a run may have begun during the await; fetching now would replace
        // the list in the sources that the run works with.
        if (m_host.isDiscovering())
            co_return;
        const std::optional<QString> source = co_await m_sources.fetchSeedList();
        if (!source) {
            log(QStringLiteral("[Seed pool] No source answered - keeping the previous copy"));
        } else if (co_await m_pool.persistSeedPool(m_sources.seedListBody(), m_sources.seedListTrusted())) {
            log(QStringLiteral("[Seed pool] Refreshed via [") + *source + QLatin1Char(']'));
        } else {
            log(QStringLiteral("[Seed pool] Fetched via [") + *source
                + QStringLiteral("] - not persisted (third-party mirror, or no valid seed)"));
        }
    } catch (const std::exception &e) {
        log(QStringLiteral("[Seed pool] Background refresh error: ") + ClientError::describe(e));
    }
}

// Makes the next run count as the first of a process: the start is counted again and pooled
// connections are kept. A refresh still waiting for its timer is dropped, but one already under
// way goes on.
void Discovery::reset()
{
    m_appOpenCounted = false;
    m_runCount = 0;
    delete m_refreshTimer;
    m_refreshTimer = nullptr;
}
