#pragma once

#include "apiresponse.h"
#include "async.h"
#include "bootstrapprefetch.h"
#include "networkmanager.h"
#include "pendingrequest.h"
#include "prefetchhost.h"
#include "requestoptions.h"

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

// The one object every backend call goes through: it builds the URL from the
// current endpoint, adds the fixed headers, sends over the pooled client with
// a limit per attempt, retries, shares cacheable answers, and turns every
// failure of the transport or the body into an answer with a code of its own
// (401, 408, -1, 500). Success is decided by the answer's code alone. Its
// bootstrap prefetch fills it through its PrefetchHost side.
class ApiClient final : private PrefetchHost
{
public:
    static constexpr std::chrono::seconds kDefaultTimeout{30};
    static constexpr std::chrono::seconds kQuickTimeout{8};
    static constexpr std::chrono::seconds kCacheLifetime{30};
    static constexpr std::chrono::seconds kJoinTimeout{34};
    static constexpr std::chrono::seconds kBootstrapWait{60};
    static constexpr std::chrono::seconds kMinFreshResend{2};
    // The largest answer body read, with room above the largest real answers
    // (a few MiB); a longer one is an invalid response and is never held
    // whole.
    static constexpr qint64 kMaxAnswerBytes = 8 * 1024 * 1024;
    // The wait before retry n + 1 (n from 0) is n + 1 times this.
    static constexpr std::chrono::seconds kRetryBackoffStep{2};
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
    const std::optional<QString> &token() const override { return m_token; }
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
    void clearPending() override;
    void beginBootstrapWindow();
    void releaseBootstrapWaiters();
    void endBootstrapWindow();
    QCoro::Task<> waitForBootstrap();
    // Stores a body the bootstrap fetched, as an entry completed at birth.
    void storeCompleted(const QString &key, const Json &body) override;

    // The bootstrap prefetch: one POST "/bootstrap" whose sections become
    // cache entries; what it does not serve is fetched by separate
    // background calls. With `verifyKey` the key answer is checked too.
    QCoro::Task<BootstrapResult> bootstrap(bool verifyKey) { return m_bootstrap.run(verifyKey); }
    // Starts a background call for each key that is not served yet.
    void prefetch(const QStringList &keys, const std::optional<QString> &token) { m_bootstrap.prefetch(keys, token); }
    // Endpoints whose bootstrap exchange failed in this process.
    bool isNoBootstrapHost(const QString &endpoint) const { return m_bootstrap.isNoBootstrapHost(endpoint); }

    bool isBootstrapWindowOpen() const { return m_windowOpen; }
    qint64 cacheGeneration() const override { return m_cacheGeneration; }
    const QHash<QString, QString> &abandoned() const { return m_abandoned; }
    bool hasPending(const QString &key) const { return m_pending.contains(key); }

    // Tests: back to a fresh process's state.
    void resetForTests();

private:
    // The prefetch's calls and its look into the cache.
    QCoro::Task<ApiResponse<Json>> requestJson(QString path, QString method, RequestOptions options) override;
    bool hasCached(const QString &key) override { return lookupCached(key) != nullptr; }

    struct Attempt;
    // The steps of one attempt, in order. A step that ends the call gives
    // its answer; the URL and the request interceptors may raise.
    std::optional<ApiResponse<std::any>> refuseWithoutToken(const Attempt &a);
    QCoro::Task<std::optional<ApiResponse<std::any>>> answerFromCache(Attempt &a);
    void buildUrl(Attempt &a);
    void buildHeaders(Attempt &a) const;
    void runRequestInterceptors(Attempt &a);
    void openCacheEntry(Attempt &a);
    void setLimits(Attempt &a);
    QCoro::Task<> send(Attempt &a);
    // The answer of an exchange the server answered, or nothing with
    // `failure` set to what the call ends with.
    std::optional<ApiResponse<std::any>> readAnswer(const Attempt &a, ApiResponse<std::any> &failure);
    QCoro::Task<ApiResponse<std::any>> answerFailedExchange(const Attempt &a);

    QCoro::Task<ApiResponse<std::any>> retryLater(Attempt a);
    QCoro::Task<ApiResponse<std::any>> finalFailure(const Attempt &a, ApiResponse<std::any> answer,
                                                    std::optional<DiscoveryFailureReason> reason,
                                                    std::optional<QString> detail);
    void removeIfStored(const std::shared_ptr<PendingRequest> &entry);
    // What a call still under way answers once its client is gone: it goes
    // no further, and touches nothing of the client.
    static ApiResponse<std::any> clientClosed();

    NetworkManager &m_network;
    // Expires with the client: a call resumed after that (a retry's wait,
    // an answer, the trust read) checks it before anything else.
    std::shared_ptr<const char> m_life = std::make_shared<const char>('\0');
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
    BootstrapPrefetch m_bootstrap{*this, m_network};
};
