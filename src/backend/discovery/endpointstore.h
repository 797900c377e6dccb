#pragma once

#include <QHash>
#include <QRegularExpression>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class Preferences;

// The backend's address and what is kept of it between runs: the current API
// base URL (ending in "/v1"), the installation's endpoint override, the
// persisted seed, the count of counted starts and the endpoints known to have
// no bootstrap route. It reports through the log it is given.
class EndpointStore
{
public:
    using LogSink = std::function<void(const QString &message)>;

    // How long an endpoint without a bootstrap route is remembered.
    static constexpr std::chrono::hours kNoBootstrapMemory{24};

    explicit EndpointStore(LogSink log);

    // The preferences in use; none until they are opened.
    Preferences *preferences() const { return m_prefs; }
    // The preferences in use, opening the process's own when none are held.
    Preferences &prefs();

    // The current endpoint.
    const std::optional<QString> &endpoint() const { return m_endpoint; }
    // True when the endpoint changed.
    bool setEndpoint(const std::optional<QString> &endpoint);

    // The installation's endpoint override, normalised, or none.
    std::optional<QString> validateOverride();
    bool hasOverride() const;

    static const QRegularExpression &seedLabelPattern();
    static bool isValidSeed(const QString &seed);
    static std::optional<QString> endpointForSeed(const QString &seed);

    // The endpoint of the persisted seed; none without open preferences.
    std::optional<QString> persistedEndpoint() const;
    void persistSeed(const QString &seed);
    void forgetPersistedSeed();

    // The counted starts.
    void countAppOpen();
    qint64 appOpenCount() const;

    // Endpoints without a bootstrap route.
    bool hasNoBootstrapRoute(const QString &endpoint);
    void rememberNoBootstrapRoute(const QString &endpoint);
    void forgetNoBootstrapRoute(const QString &endpoint);
    // Endpoint to the time (ms since the epoch) its memory ends.
    QHash<QString, qint64> loadNoBootstrapMemory();

    // Tests: no preferences and no endpoint, as a fresh process.
    void reset();

private:
    LogSink m_log;
    Preferences *m_prefs = nullptr;
    std::optional<QString> m_endpoint;
};
