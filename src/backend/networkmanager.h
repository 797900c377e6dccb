#pragma once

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

class Latch;
class Preferences;
class Timer;

// The state of the backend connection.
enum class NetworkStatus { connected, discovering, offline };
QString toString(NetworkStatus status); // "NetworkStatus.connected"

// Why the backend cannot be reached. Consumers that keep one message per
// reason select it by this order.
enum class DiscoveryFailureReason { noNetwork, cloudflareBlocked, bitlyBlocked, githubBlocked, serverUnreachable, unknown };
QString toString(DiscoveryFailureReason reason); // "DiscoveryFailureReason.noNetwork"

struct DiscoveryFailure
{
    DiscoveryFailureReason reason = DiscoveryFailureReason::unknown;
    std::optional<QString> detail;

    // "DiscoveryFailure(reason: DiscoveryFailureReason.x, detail: <detail or null>)"
    QString toString() const;
};

enum class DiscoveryStepType { detectingNetwork, checkingPermission, testingCloudflare, testingBitly, testingGithub };
QString toString(DiscoveryStepType step);

struct DiscoveryProgress
{
    DiscoveryStepType step = DiscoveryStepType::detectingNetwork;
    QString detail;
};

// A seed and the endpoint it stands for.
struct SeedEndpoint
{
    QString seed;
    QString endpoint;
};

// Asks whether an endpoint is a live backend.
using EndpointProbe = std::function<QCoro::Task<bool>(QString endpoint)>;

// The manager's own log, newest last, for the screens that show discovery.
class NetworkLogModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS
public:
    enum Role { LineRole = Qt::UserRole + 1 };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    void append(const QString &line, int limit);
    void clear();
    const QStringList &lines() const { return m_lines; }

private:
    QStringList m_lines;
};

// The one holder of the backend's address: the current API base URL (ending
// in "/v1"), availability, the last failure and whether discovery runs. It
// loads the persisted endpoint, validates the installation's endpoint
// override, persists newly chosen endpoints as seeds and keeps a bounded log.
class NetworkManager : public QObject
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
    static constexpr const char *kEndpointKey = "tessary.lumvaren.v1.api_endpoint_encoded";
    static constexpr const char *kAppOpenCountKey = "tessary.lumvaren.v1.app_open_count";
    static constexpr const char *kSeedPoolCacheKey = "tessary.lumvaren.v1.seed_pool_cache";
    static constexpr const char *kSeedPoolRefreshedAtKey = "tessary.lumvaren.v1.seed_pool_refreshed_at";
    static constexpr const char *kBootstrapUnsupportedKey = "tessary.lumvaren.v1.bootstrap_unsupported";

    // Discovery: the first starts go to the initial endpoint while the count
    // of counted starts stays below this.
    static constexpr int kBypassThreshold = 20;
    static constexpr std::chrono::milliseconds kCachedFirstSlow{1500};
    static constexpr std::chrono::seconds kRefreshDelay{10};
    static constexpr std::chrono::hours kRefreshInterval{24};
    static constexpr std::chrono::seconds kSeedListGrace{2};
    // The normal form of a seed list.
    static constexpr int kSeedPoolMaxLines = 64;
    static constexpr int kSeedPoolMaxChars = 4096;
    // How long an endpoint without a bootstrap route is remembered.
    static constexpr std::chrono::hours kNoBootstrapMemory{24};

    static NetworkManager &instance();
    static NetworkManager *create(QQmlEngine *, QJSEngine *);
    ~NetworkManager() override;

    // Opens the preferences when none are held yet, then initEndpoint().
    QCoro::Task<> initialize();
    void initEndpoint();

    // The installation's endpoint override, normalised, or none.
    std::optional<QString> validateEndpointOverride();
    bool hasEndpointOverride() const;

    static const QRegularExpression &seedLabelPattern();
    static bool isValidSeed(const QString &seed);
    static std::optional<QString> endpointForSeed(const QString &seed);

    // Persists the seed, then makes `endpoint` current.
    QCoro::Task<> saveEndpoint(const QString &seed, const QString &endpoint);

    void log(const QString &message);
    void clearLog();
    // "[2026-01-01 12:00:00.123] message" in local time.
    static QString logLine(const QString &message);
    QStringList logLines() const { return m_log->lines(); }
    QAbstractListModel *logModel() const { return m_log; }

    void recordFailure(DiscoveryFailureReason reason, const std::optional<QString> &detail);

    // State; the discovery run and the request pipeline change it.
    const std::optional<QString> &endpoint() const { return m_endpoint; }
    QString endpointText() const { return m_endpoint.value_or(QString()); }
    void setEndpoint(const std::optional<QString> &endpoint);
    bool isDiscovering() const { return m_discovering; }
    void setDiscovering(bool on);
    bool isUnavailable() const { return m_unavailable; }
    void setUnavailable(bool on);
    const std::optional<DiscoveryFailure> &lastFailure() const { return m_lastFailure; }
    void setLastFailure(const std::optional<DiscoveryFailure> &failure);
    QString lastFailureText() const { return m_lastFailure ? m_lastFailure->toString() : QString(); }
    std::optional<NetworkStatus> status() const { return m_status; }
    QString statusName() const;
    // Publishes a state on the status stream.
    void publishStatus(NetworkStatus status);
    void publishProgress(const DiscoveryProgress &progress) { emit progressEvent(progress); }

    Preferences *preferences() const { return m_prefs; }

    // ---- Discovery (discovery.cpp) ----
    // One discovery run; its outcome is the manager's state. `probe` checks
    // the endpoint at hand before anything else (default: probeEndpoint).
    QCoro::Task<> discover(EndpointProbe probe = {});
    // Asks the endpoint at hand; true when it answered.
    QCoro::Task<bool> tryCachedFirst(EndpointProbe probe);
    void countAppOpen();
    qint64 appOpenCount() const;
    bool isEarlyOpen() const { return appOpenCount() < kBypassThreshold; }
    // Steps 6 and 7 on the fetched seed list, then the fallbacks, then the
    // persisted pool.
    QCoro::Task<> discoverFromSeedList();
    // The background refresh of the seed pool, at most once per 24 h.
    void scheduleSeedPoolRefresh();
    QCoro::Task<> refreshSeedPool();
    bool isRefreshScheduled() const { return m_refreshTimer != nullptr; }
    int runCount() const { return m_runCount; }

    // ---- Seed pool, fallbacks, verification (seedpool.cpp) ----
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
    const QHash<QString, bool> &preVerified() const { return m_preVerified; }
    QCoro::Task<std::optional<SeedEndpoint>> verifyPersistedPool();
    QCoro::Task<bool> persistSeedPool(std::optional<QString> body, bool trusted, bool stampRefresh = false);

    // ---- Discovery sources (discoverysources.cpp) ----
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

    const std::optional<QString> &repoOrg() const { return m_repoOrg; }
    const std::optional<QString> &repoName() const { return m_repoName; }
    const std::optional<QString> &repoBranch() const { return m_repoBranch; }
    const std::optional<QString> &repoFile() const { return m_repoFile; }
    const std::optional<QString> &signpostUrl() const { return m_signpostUrl; }
    const std::optional<QString> &seedListBody() const { return m_seedListBody; }
    bool seedListTrusted() const { return m_seedListTrusted; }

    // ---- Endpoints without a bootstrap route (bootstrap.cpp) ----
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
    Preferences &prefs();
    // Sets the state a run ends with: endpoint kept, flags and status.
    void settleConnected();
    QCoro::Task<> runSteps();
    void startPreVerification();
    void stepProgress(DiscoveryStepType step, const QString &detail);

    Preferences *m_prefs = nullptr;
    std::optional<QString> m_endpoint;
    std::optional<NetworkStatus> m_status;
    bool m_discovering = false;
    bool m_unavailable = false;
    std::optional<DiscoveryFailure> m_lastFailure;
    NetworkLogModel *m_log = nullptr;

    bool m_appOpenCounted = false;
    int m_runCount = 0;
    bool m_seedListTrusted = false;
    std::optional<QString> m_repoOrg, m_repoName, m_repoBranch, m_repoFile;
    std::optional<QString> m_signpostUrl;
    std::optional<QString> m_seedListBody;
    QHash<QString, bool> m_preVerified;
    std::shared_ptr<Latch> m_preVerification; // open once the running pre-verification ended
    Timer *m_refreshTimer = nullptr;
};
