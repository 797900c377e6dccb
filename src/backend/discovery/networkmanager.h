#pragma once

#include "discoveryhost.h"
#include "discoverytypes.h"

#include <QAbstractListModel>
#include <QHash>
#include <QObject>
#include <QRegularExpression>
#include <QStringList>

#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class Discovery;
class DiscoverySources;
class EndpointStore;
class NetworkLogModel;
class Preferences;
class SeedPool;

// The one holder of the backend's address for its callers: the current API
// base URL (ending in "/v1"), availability, the last failure, whether
// discovery runs, and a bounded log. The work is done by its parts: the
// endpoint store (the endpoint, the override, what is persisted), the
// discovery run, the public sources it reads and the seed pool; this class
// keeps the state the screens watch and the log they all write to, and is
// the host its parts report to.
class NetworkManager : public QObject, private DiscoveryHost
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    /// The current API base URL, or "" when none is known.
    Q_PROPERTY(QString endpoint READ endpointText NOTIFY endpointChanged)
    /// The connection state: "connected", "discovering" or "offline" ("" before the first).
    Q_PROPERTY(QString status READ statusName NOTIFY statusChanged)
    /// A discovery run is going on.
    Q_PROPERTY(bool discovering READ isDiscovering NOTIFY discoveringChanged)
    /// The backend counts as unreachable.
    Q_PROPERTY(bool unavailable READ isUnavailable NOTIFY unavailableChanged)
    /// The text form of the last recorded failure, or "".
    Q_PROPERTY(QString lastFailureText READ lastFailureText NOTIFY lastFailureChanged)
    /// The manager's log lines, newest last.
    Q_PROPERTY(QAbstractListModel *log READ logModel CONSTANT)

public:
    static constexpr int kLogLimit = 500;

    static NetworkManager &instance();
    static NetworkManager *create(QQmlEngine *, QJSEngine *);
    ~NetworkManager() override;

    // The parts.
    EndpointStore &endpointStore() { return *m_store; }
    SeedPool &seedPool() { return *m_seedPool; }
    DiscoverySources &sources() { return *m_sources; }
    const DiscoverySources &sources() const { return *m_sources; }
    Discovery &discovery() { return *m_discovery; }

    // Opens the preferences when none are held yet, then initEndpoint().
    QCoro::Task<> initialize();
    void initEndpoint();

    // The installation's endpoint override, normalised, or none.
    std::optional<QString> validateEndpointOverride() override;
    bool hasEndpointOverride() const override;

    static const QRegularExpression &seedLabelPattern();
    static bool isValidSeed(const QString &seed);
    static std::optional<QString> endpointForSeed(const QString &seed);

    // Persists the seed, then makes `endpoint` current.
    QCoro::Task<> saveEndpoint(const QString &seed, const QString &endpoint) override;

    void log(const QString &message) override;
    void clearLog() override;
    // "[2026-01-01 12:00:00.123] message" in local time.
    static QString logLine(const QString &message);
    QStringList logLines() const;
    QAbstractListModel *logModel() const;

    void recordFailure(DiscoveryFailureReason reason, const std::optional<QString> &detail);

    // State; the discovery run and the request pipeline change it.
    const std::optional<QString> &endpoint() const override;
    QString endpointText() const { return endpoint().value_or(QString()); }
    void setEndpoint(const std::optional<QString> &endpoint) override;
    bool isDiscovering() const override { return m_discovering; }
    void setDiscovering(bool on) override;
    bool isUnavailable() const { return m_unavailable; }
    void setUnavailable(bool on) override;
    const std::optional<DiscoveryFailure> &lastFailure() const override { return m_lastFailure; }
    void setLastFailure(const std::optional<DiscoveryFailure> &failure) override;
    QString lastFailureText() const { return m_lastFailure ? m_lastFailure->toString() : QString(); }
    std::optional<NetworkStatus> status() const { return m_status; }
    QString statusName() const;
    // Publishes a state on the status stream.
    void publishStatus(NetworkStatus status) override;
    void publishProgress(const DiscoveryProgress &progress) override { emit progressEvent(progress); }

    Preferences *preferences() const;

    // ---- Discovery ----
    // One discovery run; its outcome is the manager's state. `probe` checks
    // the endpoint at hand before anything else (default: probeEndpoint).
    QCoro::Task<> discover(EndpointProbe probe = {});
    // Asks the endpoint at hand; true when it answered.
    QCoro::Task<bool> tryCachedFirst(EndpointProbe probe);
    void countAppOpen();
    qint64 appOpenCount() const;
    bool isEarlyOpen() const;
    // Steps 6 and 7 on the fetched seed list, then the fallbacks, then the
    // persisted pool.
    QCoro::Task<> discoverFromSeedList();
    // The background refresh of the seed pool, at most once per 24 h.
    void scheduleSeedPoolRefresh();
    QCoro::Task<> refreshSeedPool();
    bool isRefreshScheduled() const;
    int runCount() const;

    // ---- Seed pool, fallbacks, verification ----
    static bool looksLikeSeedPool(const QString &text);
    static std::optional<QString> normalizeSeedPool(const QString &text);
    QList<SeedEndpoint> decodeSeeds(const QStringList &seeds);
    static QStringList fallbackSeeds();
    QList<SeedEndpoint> fallbackSeedEndpoints();
    QCoro::Task<bool> probeEndpoint(QString endpoint);
    // The shape of a key answer: 200, an object, code 0, a message, data
    // with an id and a key. `body` is null when the body was not JSON.
    static bool isValidKeyResponse(int status, const nlohmann::ordered_json *body);
    // The first candidate in list order whose endpoint verified.
    QCoro::Task<std::optional<SeedEndpoint>> verifyCandidates(QList<SeedEndpoint> candidates);
    QCoro::Task<> preVerifyFallbacks();
    std::optional<SeedEndpoint> preVerifiedFallback() const;
    const QHash<QString, bool> &preVerified() const;
    QCoro::Task<std::optional<SeedEndpoint>> verifyPersistedPool();
    QCoro::Task<bool> persistSeedPool(std::optional<QString> body, bool trusted, bool stampRefresh = false);

    // ---- Discovery sources ----
    QCoro::Task<std::optional<QString>> detectNetworkType();
    QCoro::Task<bool> checkNetworkPermission();
    QCoro::Task<std::optional<QString>> traceCdn();
    static QString maskIp(const QString &address);
    QCoro::Task<std::optional<QString>> resolveSignpost();
    void parseRepositoryUrl(const QString &url);
    // The label of the source whose seed list won, or none.
    QCoro::Task<std::optional<QString>> fetchSeedList();
    // The raw URL built from the current coordinates.
    QString rawUrl() const;
    // The name of the link shortener, for log lines.
    static QString shortenerName();

    const std::optional<QString> &repoOrg() const;
    const std::optional<QString> &repoName() const;
    const std::optional<QString> &repoBranch() const;
    const std::optional<QString> &repoFile() const;
    const std::optional<QString> &signpostUrl() const;
    const std::optional<QString> &seedListBody() const;
    bool seedListTrusted() const;

    // ---- Endpoints without a bootstrap route ----
    bool hasNoBootstrapRoute(const QString &endpoint);
    void rememberNoBootstrapRoute(const QString &endpoint);
    void forgetNoBootstrapRoute(const QString &endpoint);
    // Endpoint to the time (ms since the epoch) its memory ends.
    QHash<QString, qint64> loadNoBootstrapMemory();

    // Tests: forget everything, as a fresh process would.
    void resetForTests();

signals:
    void statusEvent(NetworkStatus status);
    void progressEvent(const DiscoveryProgress &progress);
    void endpointChanged();
    void statusChanged();
    void discoveringChanged();
    void unavailableChanged();
    void lastFailureChanged();

private:
    NetworkManager();

    // The manager as its parts see it.
    DiscoveryHost &host() { return *this; }
    // The run's timers live on the manager.
    QObject &timerOwner() override { return *this; }

    std::optional<NetworkStatus> m_status;
    bool m_discovering = false;
    bool m_unavailable = false;
    std::optional<DiscoveryFailure> m_lastFailure;
    NetworkLogModel *m_log = nullptr;

    std::unique_ptr<EndpointStore> m_store;
    std::unique_ptr<SeedPool> m_seedPool;
    std::unique_ptr<DiscoverySources> m_sources;
    std::unique_ptr<Discovery> m_discovery;
};
