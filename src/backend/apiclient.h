#pragma once

#include "apiresponse.h"
#include "async.h"
#include "networkmanager.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <any>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class PooledHttpClient;

// One entry of the response cache: the body of a cacheable call, shared by
// every identical call that starts while it is being fetched.
class PendingRequest
{
public:
    PendingRequest(QString key, std::optional<QString> token, std::chrono::milliseconds createdAt)
        : key(std::move(key)), token(std::move(token)), createdAt(createdAt)
    {
    }

    const QString key;
    const std::optional<QString> token;
    const std::chrono::milliseconds createdAt; // monotonic; the start of the call

    // Completes once: with the body, or with nothing when the call was abandoned.
    void complete(std::optional<Json> body);
    bool isCompleted() const { return m_latch.isOpen(); }
    const std::optional<Json> &body() const { return m_body; }
    // Waits for completion at most `limit`; the body, or nothing.
    QCoro::Task<std::optional<Json>> wait(std::chrono::milliseconds limit);

private:
    Latch m_latch;
    std::optional<Json> m_body;
};

// What a caller may learn of the raw exchange (the bootstrap prefetch).
struct ResponseCapture
{
    std::optional<int> status;
    std::optional<Json> body;
};

struct RequestOptions
{
    bool requiresAuth = false;
    bool sendTokenIfAvailable = false;
    std::optional<Json> body;
    QMap<QString, QString> headers;
    bool quick = false;
    std::optional<std::chrono::milliseconds> timeout;
    std::optional<std::chrono::milliseconds> attemptTimeout;
    bool retry = true;
    std::optional<int> maxRetries;
    int attempt = 0;
    bool freshConnectionRetried = false;
    std::shared_ptr<PendingRequest> pending;
    std::shared_ptr<ResponseCapture> capture;
    bool background = false;
    bool reportFailures = true;
};

// What the bootstrap prefetch found out about the endpoint.
struct BootstrapResult
{
    bool verified = false; // the key answer had the expected shape
};

// The one object every backend call goes through: it builds the URL from the
// current endpoint, adds the fixed headers, sends over the pooled client with
// a limit per attempt, retries, shares cacheable answers, and turns every
// failure of the transport or the body into an answer with a code of its own
// (401, 408, -1, 500). Success is decided by the answer's code alone.
class ApiClient
{
public:
    static constexpr std::chrono::seconds kDefaultTimeout{30};
    static constexpr std::chrono::seconds kQuickTimeout{8};
    static constexpr std::chrono::seconds kCacheLifetime{30};
    static constexpr std::chrono::seconds kJoinTimeout{34};
    static constexpr std::chrono::seconds kBootstrapWait{60};
    static constexpr std::chrono::seconds kMinFreshResend{2};
    static constexpr const char *kNotInitialized =
        "Lumvaren client not initialized. Call initialize() first and ensure it completes successfully.";

    using AnyConverter = std::function<std::any(const Json &)>;
    using RequestInterceptor = std::function<QVariantMap(const QString &method, const QString &path,
                                                         const std::optional<Json> &body,
                                                         const QMap<QString, QString> &headers)>;
    using ResponseInterceptor = std::function<ApiResponse<std::any>(ApiResponse<std::any>)>;

    static ApiClient &instance();

    explicit ApiClient(NetworkManager &network = NetworkManager::instance());

    // One call. `convert` reads the answer's data; without one the data is
    // kept as JSON. Raises only for a missing endpoint, a malformed URL or an
    // interceptor's error.
    template<typename T = Json>
    QCoro::Task<ApiResponse<T>> request(QString path, std::function<T(const Json &)> convert = {},
                                        QString method = QStringLiteral("GET"), RequestOptions options = {})
    {
        AnyConverter erased;
        if (convert)
            erased = [convert = std::move(convert)](const Json &data) { return std::any(convert(data)); };
        else if constexpr (std::is_same_v<T, Json>)
            erased = [](const Json &data) { return std::any(data); };
        ApiResponse<std::any> r = co_await requestAny(std::move(path), std::move(erased), std::move(method),
                                                      std::move(options));
        ApiResponse<T> out(r.code, std::move(r.message));
        if (r.data)
            out.data = std::any_cast<T>(std::move(*r.data));
        co_return out;
    }

    QCoro::Task<ApiResponse<std::any>> requestAny(QString path, AnyConverter convert, QString method,
                                                  RequestOptions options);

    // Session and headers.
    void setToken(const std::optional<QString> &token);
    const std::optional<QString> &token() const { return m_token; }
    void setRoomId(const std::optional<QString> &accessValue) { m_roomId = accessValue; }
    void setRouteModeGlobal(bool global) { m_routeModeGlobal = global; }
    bool routeModeGlobal() const { return m_routeModeGlobal; }
    void setOnUnauthorized(std::function<void()> handler) { m_onUnauthorized = std::move(handler); }
    void addRequestInterceptor(RequestInterceptor fn) { m_requestInterceptors.append(std::move(fn)); }
    void addResponseInterceptor(ResponseInterceptor fn) { m_responseInterceptors.append(std::move(fn)); }

    // The endpoint.
    QString baseUrl() const; // raises when there is none
    bool hasEndpoint() const { return m_network.endpoint().has_value(); }
    bool isEndpointUnavailable() const { return m_network.isUnavailable() || !hasEndpoint(); }
    bool isDiscovering() const { return m_network.isDiscovering(); }
    const std::optional<DiscoveryFailure> &lastFailure() const { return m_network.lastFailure(); }
    void clearLastFailure() { m_network.setLastFailure(std::nullopt); }
    void reportFailure(DiscoveryFailureReason reason, const std::optional<QString> &detail)
    {
        m_network.recordFailure(reason, detail);
    }
    QCoro::Task<> awaitNetworkManagerInit() { return m_network.initialize(); }
    // The network manager's initialisation, then a discovery run.
    QCoro::Task<> initialize();
    QCoro::Task<> discoverWithProbe(EndpointProbe probe);
    // A discovery run whose probe of the endpoint at hand is the bootstrap
    // with the key check, then the bootstrap without the check when an
    // endpoint is usable and the probe did not verify it. True when a
    // bootstrap verified the endpoint.
    QCoro::Task<bool> discoverWithBootstrap();
    NetworkManager &network() const { return m_network; }

    // The answer built from a decoded body: the envelope through the
    // converter, the response interceptors and the expired-session check.
    ApiResponse<std::any> completeResponse(const Json &body, const AnyConverter &convert, const QString &method,
                                           const QString &path);
    void handleUnauthorized(const ApiResponse<std::any> &response, const QString &method, const QString &path);

    // The response cache, in-flight joining and the bootstrap window.
    static std::optional<QString> cacheKeyFor(const QString &method, const QString &path,
                                              const std::optional<Json> &body);
    static bool isUserScoped(const QString &key);
    // The bootstrap section of each cacheable key, in section order.
    static const QList<QPair<QString, QString>> &cacheSections();
    std::shared_ptr<PendingRequest> lookupCached(const QString &key);
    void dropUserScopedOnWrite(const QString &method);
    void invalidateUserCache();
    void abandonPending(const std::shared_ptr<PendingRequest> &entry);
    void clearPending();
    void beginBootstrapWindow();
    void releaseBootstrapWaiters();
    void endBootstrapWindow();
    QCoro::Task<> waitForBootstrap();
    // Stores a body the bootstrap fetched, as an entry completed at birth.
    void storeCompleted(const QString &key, const Json &body);

    // The bootstrap prefetch: one POST "/bootstrap" whose sections become
    // cache entries; what it does not serve is fetched by separate
    // background calls. With `verifyKey` the key answer is checked too.
    QCoro::Task<BootstrapResult> bootstrap(bool verifyKey);
    // Starts a background call for each key that is not served yet.
    void prefetch(const QStringList &keys, const std::optional<QString> &token);
    // Endpoints whose bootstrap exchange failed in this process.
    bool isNoBootstrapHost(const QString &endpoint) const { return m_noBootstrapHosts.contains(endpoint); }

    bool isBootstrapWindowOpen() const { return m_windowOpen; }
    qint64 cacheGeneration() const { return m_cacheGeneration; }
    const QHash<QString, QString> &abandoned() const { return m_abandoned; }
    bool hasPending(const QString &key) const { return m_pending.contains(key); }

    // Tests: back to a fresh process's state.
    void resetForTests();

private:
    struct Attempt;
    QCoro::Task<ApiResponse<std::any>> retryLater(Attempt a);
    QCoro::Task<ApiResponse<std::any>> finalFailure(const Attempt &a, ApiResponse<std::any> answer,
                                                    std::optional<DiscoveryFailureReason> reason,
                                                    std::optional<QString> detail);
    void removeIfStored(const std::shared_ptr<PendingRequest> &entry);

    NetworkManager &m_network;
    std::optional<QString> m_token;
    std::optional<QString> m_roomId;
    bool m_routeModeGlobal = false;
    std::function<void()> m_onUnauthorized;
    QList<RequestInterceptor> m_requestInterceptors;
    QList<ResponseInterceptor> m_responseInterceptors;

    QHash<QString, std::shared_ptr<PendingRequest>> m_pending;
    QHash<QString, QString> m_abandoned;
    bool m_windowOpen = false;
    std::shared_ptr<Latch> m_bootstrapDone;
    std::optional<std::chrono::milliseconds> m_bootstrapDeadline; // monotonic
    qint64 m_cacheGeneration = 0;
    QSet<QString> m_noBootstrapHosts;
};
