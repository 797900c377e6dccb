#pragma once

#include <QAbstractListModel>
#include <QObject>
#include <QRegularExpression>
#include <QStringList>

#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>

class Preferences;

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

    Preferences *m_prefs = nullptr;
    std::optional<QString> m_endpoint;
    std::optional<NetworkStatus> m_status;
    bool m_discovering = false;
    bool m_unavailable = false;
    std::optional<DiscoveryFailure> m_lastFailure;
    NetworkLogModel *m_log = nullptr;
};
