/*
 * Gives callers and QML one object for the whole of discovery. The work is forwarded to the
 * endpoint store, the seed pool, the sources and the discovery run, while the state that is
 * observed (status, flags, last failure and log) is kept here. State changes pass through the
 * setters, which store first and then signal, so a handler reads the new value. At start
 * initialize opens the preferences and initEndpoint picks an endpoint from the override or the
 * persisted seed; discover and its relatives run later on request.
 */
#include "networkmanager.h"

#include "clock.h"
#include "discovery.h"
#include "discoverysources.h"
#include "endpointstore.h"
#include "logcategories.h"
#include "networklogmodel.h"
#include "preferences.h"
#include "seedpool.h"

#include <QDateTime>

// Members are initialised in the order the class declares them, whatever this list says. The
// declaration must therefore keep the store, the pool and the sources ahead of m_discovery, which
// takes references to them, and m_log ahead of anything that may log while it is built. m_log is a
// child of the manager and is deleted with it.
NetworkManager::NetworkManager()
    : m_log(new NetworkLogModel(this))
    , m_store(std::make_unique<EndpointStore>([this](const QString &message) { log(message); }))
    , m_seedPool(std::make_unique<SeedPool>(host(), *m_store))
    , m_sources(std::make_unique<DiscoverySources>(host()))
    , m_discovery(std::make_unique<Discovery>(host(), *m_store, *m_seedPool, *m_sources))
{
}

// Defaulted here because the included headers make the parts' types complete, which a unique_ptr
// needs to delete what it owns.
NetworkManager::~NetworkManager() = default;

NetworkManager &NetworkManager::instance()
{
    // Made on the first call and not deleted at exit, so the reference stays valid while other
    // statics are destroyed.
    static NetworkManager *manager = new NetworkManager();
    return *manager;
}

NetworkManager *NetworkManager::create(QQmlEngine *, QJSEngine *)
{
    NetworkManager *m = &instance();
    // The QML engine would otherwise take ownership of what this factory returns and could delete
    // the instance that C++ code still uses.
    QJSEngine::setObjectOwnership(m, QJSEngine::CppOwnership);
    return m;
}

Preferences *NetworkManager::preferences() const
{
    return m_store->preferences();
}

QCoro::Task<> NetworkManager::initialize()
{
    // Must come before initEndpoint: persistedEndpoint reads only preferences that are already
    // open, so the stored seed would go unseen.
    m_store->prefs();
    initEndpoint();
    co_return;
}

bool NetworkManager::hasEndpointOverride() const
{
    return m_store->hasOverride();
}

std::optional<QString> NetworkManager::validateEndpointOverride()
{
    return m_store->validateOverride();
}

void NetworkManager::initEndpoint()
{
    // A valid override wins over the persisted seed. The endpoint is set before the status is
    // published, so a listener that reacts to "connected" already finds the address.
    if (const auto override = validateEndpointOverride()) {
        setEndpoint(*override);
        setUnavailable(false);
        publishStatus(NetworkStatus::connected);
        return;
    }
    // An override is present but was refused. The persisted seed is deliberately not tried: the
    // manager goes offline without an endpoint instead of using a backend other than the
    // configured one.
    if (hasEndpointOverride()) {
        setEndpoint(std::nullopt);
        setUnavailable(true);
        publishStatus(NetworkStatus::offline);
        return;
    }
    // Without a usable seed nothing is published, and endpoint, flag and status stay as they were.
    // With one, "connected" is published without probing the endpoint first.
    const std::optional<QString> persisted = m_store->persistedEndpoint();
    if (!persisted)
        return;
    setEndpoint(*persisted);
    publishStatus(NetworkStatus::connected);
}

const QRegularExpression &NetworkManager::seedLabelPattern()
{
    return EndpointStore::seedLabelPattern();
}

bool NetworkManager::isValidSeed(const QString &seed)
{
    return EndpointStore::isValidSeed(seed);
}

std::optional<QString> NetworkManager::endpointForSeed(const QString &seed)
{
    return EndpointStore::endpointForSeed(seed);
}

QCoro::Task<> NetworkManager::saveEndpoint(const QString &seed, const QString &endpoint)
{
    // Only the seed outlives the run, and the next start rebuilds the endpoint from it. The two
    // arguments must belong together, which is not checked here.
    m_store->persistSeed(seed);
    setEndpoint(endpoint);
    co_return;
}

QString NetworkManager::logLine(const QString &message)
{
    const UtcTime now = Clock::instance().wallNow();
    const qint64 micros = now.microsecondsSinceEpoch();
    // The date format stops at milliseconds, so the remaining microseconds are appended by hand.
    // For micros ending in 123456 the stamp ends in ".123" and extra is 456, giving ".123456"; an
    // extra of 7 is padded to "007", and 0 adds nothing.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(micros / 1000, Qt::UTC).toLocalTime();
    QString stamp = local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    // The remainder of a negative number is negative in C++; adding 1000 and taking it again keeps
    // extra within 0 to 999.
    const int extra = static_cast<int>(((micros % 1000) + 1000) % 1000);
    if (extra != 0)
        stamp += QStringLiteral("%1").arg(extra, 3, 10, QLatin1Char('0'));
    return QLatin1Char('[') + stamp + QStringLiteral("] ") + message;
}

void NetworkManager::log(const QString &message)
{
    // The model gets the stamped line, while the logging category gets the bare message, unquoted.
    m_log->append(logLine(message), kLogLimit);
    qCInfo(lcNetworkManager).noquote() << message;
}

void NetworkManager::clearLog()
{
    m_log->clear();
}

QStringList NetworkManager::logLines() const
{
    return m_log->lines();
}

QAbstractListModel *NetworkManager::logModel() const
{
    return m_log;
}

void NetworkManager::recordFailure(DiscoveryFailureReason reason, const std::optional<QString> &detail)
{
    // Records the failure and logs it, but leaves the endpoint, the status and the unavailable
    // flag to the caller.
    setLastFailure(DiscoveryFailure{reason, detail});
    log(QStringLiteral("API call failure recorded: ") + ::toString(reason) + QStringLiteral(" - ")
        + detail.value_or(QStringLiteral("null")));
}

const std::optional<QString> &NetworkManager::endpoint() const
{
    return m_store->endpoint();
}

void NetworkManager::setEndpoint(const std::optional<QString> &endpoint)
{
    // The store says whether the value differs, so setting the same endpoint twice signals once.
    if (m_store->setEndpoint(endpoint))
        emit endpointChanged();
}

void NetworkManager::setDiscovering(bool on)
{
    if (m_discovering == on)
        return;
    m_discovering = on;
    emit discoveringChanged();
}

void NetworkManager::setUnavailable(bool on)
{
    if (m_unavailable == on)
        return;
    m_unavailable = on;
    emit unavailableChanged();
}

void NetworkManager::setLastFailure(const std::optional<DiscoveryFailure> &failure)
{
    // DiscoveryFailure has no comparison of its own, so its fields are compared. They are reached
    // only when both sides hold a value, which keeps the -> on m_lastFailure valid. The same
    // reason with another detail counts as a change.
    const bool changed = m_lastFailure.has_value() != failure.has_value()
                         || (failure && (m_lastFailure->reason != failure->reason || m_lastFailure->detail != failure->detail));
    m_lastFailure = failure;
    if (changed)
        emit lastFailureChanged();
}

QString NetworkManager::statusName() const
{
    // Before the first publish there is no status, and the name is empty rather than "offline".
    // The names here carry no "NetworkStatus." prefix, unlike those of the free toString.
    if (!m_status)
        return QString();
    switch (*m_status) {
    case NetworkStatus::connected:
        return QStringLiteral("connected");
    case NetworkStatus::discovering:
        return QStringLiteral("discovering");
    case NetworkStatus::offline:
        break;
    }
    return QStringLiteral("offline");
}

void NetworkManager::publishStatus(NetworkStatus status)
{
    // An unset status differs from every value, so the first publish signals a change, even for
    // offline. statusEvent goes out on each publish, repeats included; statusChanged only when the
    // value differs.
    const bool changed = m_status != status;
    m_status = status;
    emit statusEvent(status);
    if (changed)
        emit statusChanged();
}

// ---- Discovery ----

QCoro::Task<> NetworkManager::discover(EndpointProbe probe)
{
    // No coroutine of its own: the caller awaits the task that Discovery returns, and the probe is
    // handed over by move.
    return m_discovery->discover(std::move(probe));
}

QCoro::Task<bool> NetworkManager::tryCachedFirst(EndpointProbe probe)
{
    return m_discovery->tryCachedFirst(std::move(probe));
}

void NetworkManager::countAppOpen()
{
    m_store->countAppOpen();
}

qint64 NetworkManager::appOpenCount() const
{
    return m_store->appOpenCount();
}

bool NetworkManager::isEarlyOpen() const
{
    // The comparison is strict: a count equal to kBypassThreshold is no longer early.
    return appOpenCount() < Discovery::kBypassThreshold;
}

QCoro::Task<> NetworkManager::discoverFromSeedList()
{
    return m_discovery->discoverFromSeedList();
}

void NetworkManager::scheduleSeedPoolRefresh()
{
    m_discovery->scheduleSeedPoolRefresh();
}

QCoro::Task<> NetworkManager::refreshSeedPool()
{
    return m_discovery->refreshSeedPool();
}

bool NetworkManager::isRefreshScheduled() const
{
    return m_discovery->isRefreshScheduled();
}

int NetworkManager::runCount() const
{
    return m_discovery->runCount();
}

// ---- Seed pool ----

bool NetworkManager::looksLikeSeedPool(const QString &text)
{
    return SeedPool::looksLikeSeedPool(text);
}

std::optional<QString> NetworkManager::normalizeSeedPool(const QString &text)
{
    return SeedPool::normalizeSeedPool(text);
}

QList<SeedEndpoint> NetworkManager::decodeSeeds(const QStringList &seeds)
{
    return m_seedPool->decodeSeeds(seeds);
}

QStringList NetworkManager::fallbackSeeds()
{
    return SeedPool::fallbackSeeds();
}

QList<SeedEndpoint> NetworkManager::fallbackSeedEndpoints()
{
    return m_seedPool->fallbackSeedEndpoints();
}

QCoro::Task<bool> NetworkManager::probeEndpoint(QString endpoint)
{
    return m_seedPool->probeEndpoint(std::move(endpoint));
}

bool NetworkManager::isValidKeyResponse(int status, const Json *body)
{
    return SeedPool::isValidKeyResponse(status, body);
}

QCoro::Task<std::optional<SeedEndpoint>> NetworkManager::verifyCandidates(QList<SeedEndpoint> candidates)
{
    return m_seedPool->verifyCandidates(std::move(candidates));
}

QCoro::Task<> NetworkManager::preVerifyFallbacks()
{
    return m_seedPool->preVerifyFallbacks();
}

std::optional<SeedEndpoint> NetworkManager::preVerifiedFallback() const
{
    return m_seedPool->preVerifiedFallback();
}

const QHash<QString, bool> &NetworkManager::preVerified() const
{
    return m_seedPool->preVerified();
}

QCoro::Task<std::optional<SeedEndpoint>> NetworkManager::verifyPersistedPool()
{
    // The pool holds no reference to the sources, so the list body last kept there is passed in
    // here. It is none when no list has been kept.
    return m_seedPool->verifyPersistedPool(m_sources->seedListBody());
}

QCoro::Task<bool> NetworkManager::persistSeedPool(std::optional<QString> body, bool trusted, bool stampRefresh)
{
    return m_seedPool->persistSeedPool(std::move(body), trusted, stampRefresh);
}

// ---- Discovery sources ----

QCoro::Task<std::optional<QString>> NetworkManager::detectNetworkType()
{
    return m_sources->detectNetworkType();
}

QCoro::Task<bool> NetworkManager::checkNetworkPermission()
{
    return m_sources->checkNetworkPermission();
}

QCoro::Task<std::optional<QString>> NetworkManager::traceCdn()
{
    return m_sources->traceCdn();
}

QString NetworkManager::maskIp(const QString &address)
{
    return DiscoverySources::maskIp(address);
}

QCoro::Task<std::optional<QString>> NetworkManager::resolveSignpost()
{
    return m_sources->resolveSignpost();
}

void NetworkManager::parseRepositoryUrl(const QString &url)
{
    m_sources->parseRepositoryUrl(url);
}

QCoro::Task<std::optional<QString>> NetworkManager::fetchSeedList()
{
    // The task yields only the winner's label. The list and its trust flag are read afterwards
    // through seedListBody and seedListTrusted.
    return m_sources->fetchSeedList();
}

QString NetworkManager::rawUrl() const
{
    return m_sources->rawUrl();
}

QString NetworkManager::shortenerName()
{
    return DiscoverySources::shortenerName();
}

const std::optional<QString> &NetworkManager::repoOrg() const
{
    // This and the getters below return references into m_sources, so what they show can change
    // with a later parse, fetch or reset. Copy the value to keep it across a co_await.
    return m_sources->repoOrg();
}

const std::optional<QString> &NetworkManager::repoName() const
{
    return m_sources->repoName();
}

const std::optional<QString> &NetworkManager::repoBranch() const
{
    return m_sources->repoBranch();
}

const std::optional<QString> &NetworkManager::repoFile() const
{
    return m_sources->repoFile();
}

const std::optional<QString> &NetworkManager::signpostUrl() const
{
    return m_sources->signpostUrl();
}

const std::optional<QString> &NetworkManager::seedListBody() const
{
    return m_sources->seedListBody();
}

bool NetworkManager::seedListTrusted() const
{
    return m_sources->seedListTrusted();
}

// ---- Endpoints without a bootstrap route ----

bool NetworkManager::hasNoBootstrapRoute(const QString &endpoint)
{
    // More than a query: an entry that ends too far ahead is removed from the preferences on the
    // way, hence no const.
    return m_store->hasNoBootstrapRoute(endpoint);
}

void NetworkManager::rememberNoBootstrapRoute(const QString &endpoint)
{
    m_store->rememberNoBootstrapRoute(endpoint);
}

void NetworkManager::forgetNoBootstrapRoute(const QString &endpoint)
{
    m_store->forgetNoBootstrapRoute(endpoint);
}

QHash<QString, qint64> NetworkManager::loadNoBootstrapMemory()
{
    // Returns the entries as stored, including those that have already ended; hasNoBootstrapRoute
    // is what weighs them against the clock.
    return m_store->loadNoBootstrapMemory();
}

void NetworkManager::resetForTests()
{
    // Has to precede the store's reset, which clears the endpoint silently: afterwards none would
    // be compared with none and endpointChanged would not be sent.
    setEndpoint(std::nullopt);
    m_store->reset();
    // Cleared without a signal. The next publishStatus then counts as a change whatever it
    // publishes.
    m_status.reset();
    setDiscovering(false);
    setUnavailable(false);
    setLastFailure(std::nullopt);
    m_log->clear();
    m_sources->reset();
    m_seedPool->resetPreVerification();
    m_discovery->reset();
}

#include "moc_networkmanager.cpp"
