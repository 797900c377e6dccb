// The start-up prefetch: the answers of every cacheable call in one POST
// "/bootstrap", the separate background calls for what it did not serve, the
// key check that tells the endpoint is the client's backend, and the memory of
// endpoints that have no bootstrap route.
#include "apiclient.h"

#include "clock.h"
#include "networkmanager.h"
#include "preferences.h"

#include <QLoggingCategory>

using namespace std::chrono_literals;

namespace bootstrap_detail {

// Also the limit of each call that prefetch() starts, and of the separate key check when the
// exchange did get a status.
constexpr auto kBootstrapTimeout = 8s;
// Shorter, because the key check it limits follows an exchange that got no status; the two limits
// then add up to 12 s.
constexpr auto kKeyCheckAfterFailure = 4s;
// Compared as a whole with the keys of cacheSections(), which have the form "METHOD path", so both
// must be spelled alike.
constexpr const char *kKeyRoute = "GET /ed25519.pub";

// The expiry times made from this are kept in the preferences across starts, so they need wall
// time; a monotonic reading would mean nothing to the next process.
qint64 wallMs()
{
    return Clock::instance().wallNow().millisecondsSinceEpoch();
}

qint64 memorySpanMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(NetworkManager::kNoBootstrapMemory).count();
}

// Only an integer counts as the success code: "0" sent as text, or 0.0, gives false, as does a
// missing code.
bool isZeroCode(const Json &body)
{
    const auto code = body.find("code");
    return code != body.end() && code->is_number_integer() && code->get<qint64>() == 0;
}

// bootstrap() judges the key answer itself, so the lists it hands to prefetch() go through here
// when they may hold that route; otherwise the key would be fetched once more.
QStringList withoutKeyRoute(const QStringList &keys)
{
    QStringList out = keys;
    out.removeAll(QString::fromLatin1(kKeyRoute));
    return out;
}

} // namespace bootstrap_detail

using namespace bootstrap_detail;

// ---------------------------------------------------------------------------
// ApiClient

QCoro::Task<> ApiClient::initialize()
{
    co_await m_network.initialize();
    co_await m_network.discover();
}

QCoro::Task<> ApiClient::discoverWithProbe(EndpointProbe probe)
{
    co_await m_network.discover(std::move(probe));
}

// The second bootstrap covers a run that settled on an endpoint the probe did not see or did not
// verify. It fills the cache from there, but the result stays false because the key was not
// checked.
QCoro::Task<bool> ApiClient::discoverWithBootstrap()
{
    // Shared, because the probe is handed over as a std::function and each copy of it has to write
    // the same flag.
    auto verified = std::make_shared<bool>(false);
    // The argument is left unused since bootstrap() reads the current endpoint itself. As a
    // coroutine lambda with captures, this needs the std::function that holds it to stay alive
    // until the probe has ended.
    EndpointProbe probe = [this, verified](QString) -> QCoro::Task<bool> {
        const BootstrapResult result = co_await bootstrap(true);
        *verified = result.verified;
        co_return result.verified;
    };
    co_await m_network.discover(std::move(probe));
    if (!*verified && hasEndpoint() && !m_network.isUnavailable())
        co_await bootstrap(false);
    co_return *verified;
}

// Works in three stages: the combined exchange, then a separate key request if the key is still
// unproven, then the decision whether the cache entries may stay. Without an endpoint it returns
// unverified and leaves the cache alone.
QCoro::Task<BootstrapResult> ApiClient::bootstrap(bool verifyKey)
{
    BootstrapResult result;
    if (!m_network.endpoint())
        co_return result;
    // Copied, since the current endpoint can change during the awaits below, while both
    // no-bootstrap memories must name the host that was asked.
    const QString endpoint = *m_network.endpoint();

    // The keys asked for, in section order.
    QStringList keys;
    // Runs parallel to `keys`: sectionNames[i] is the section that answers keys[i], so both lists
    // must be appended to together.
    QStringList sectionNames;
    for (const auto &[key, section] : cacheSections()) {
        if (isUserScoped(key) && !m_token)
            continue;
        if (key == QLatin1String(kKeyRoute) && !verifyKey)
            continue;
        keys << key;
        sectionNames << section;
    }
    result.verified = !verifyKey;

    bool served = false;
    bool exchangeFailed = false;
    bool noRoute = false;
    // Two memories are asked: the stored one for hosts without the route and the one of this
    // process for hosts whose exchange failed. A skipped exchange leaves exchangeFailed false, so
    // the key check below gets the longer limit.
    const bool skip = m_network.hasNoBootstrapRoute(endpoint) || m_noBootstrapHosts.contains(endpoint);
    if (!skip) {
        // Generation and token are noted before the await, to tell afterwards whether the session
        // changed while the request was under way.
        const qint64 generation = m_cacheGeneration;
        const std::optional<QString> token = m_token;
        Json body = Json::object();
        body["sections"] = Json::array();
        for (const QString &name : std::as_const(sectionNames))
            body["sections"].push_back(name.toStdString());
        body["product"] = Json::object();

        RequestOptions o;
        o.sendTokenIfAvailable = true;
        o.body = body;
        o.background = true;
        o.timeout = kBootstrapTimeout;
        o.maxRetries = 0;
        o.reportFailures = false;
        o.capture = std::make_shared<ResponseCapture>();
        try {
            co_await request<Json>(QStringLiteral("/bootstrap"), {}, QStringLiteral("POST"), o);
        } catch (const std::exception &) {
            // No endpoint or no URL: the capture stays empty, as for a
            // failed exchange.
        }
        const ResponseCapture &capture = *o.capture;
        // No status means that no answer came at all. The host is skipped for this process only,
        // as a broken connection does not prove that the route is missing.
        if (!capture.status) {
            exchangeFailed = true;
            m_noBootstrapHosts.insert(endpoint);
        } else {
            const int status = *capture.status;
            // Points into the captured body, which `o.capture` keeps alive to the end of this
            // block.
            const Json *sections = nullptr;
            bool zero = false;
            if (status == 200 && capture.body && capture.body->is_object() && isZeroCode(*capture.body)) {
                zero = true;
                const auto data = capture.body->find("data");
                if (data != capture.body->end() && data->is_object()) {
                    const auto s = data->find("sections");
                    if (s != data->end() && s->is_object())
                        sections = &*s;
                }
            }
            if (sections) {
                served = true;
                QStringList missing;
                // User-scoped sections are stored only for the session that asked for them. After
                // a sign-out during the exchange they count as missing, and prefetch() then passes
                // over them because the token differs.
                const bool sameUser = generation == m_cacheGeneration && token == m_token;
                for (qsizetype i = 0; i < keys.size(); ++i) {
                    const auto section = sections->find(sectionNames[i].toStdString());
                    bool stored = false;
                    if (section != sections->end() && section->is_object()) {
                        const auto st = section->find("status");
                        const auto b = section->find("body");
                        const bool ok = st != section->end() && st->is_number_integer() && st->get<int>() == 200
                                        && b != section->end() && b->is_object();
                        if (ok && (!isUserScoped(keys[i]) || sameUser)) {
                            storeCompleted(keys[i], Json(*b));
                            stored = true;
                        }
                    }
                    if (!stored)
                        missing << keys[i];
                }
                // Only the gaps are fetched singly: if one of five sections came with status 500,
                // four are stored and one call goes out.
                prefetch(withoutKeyRoute(missing), token);
                if (verifyKey) {
                    const auto section = sections->find("ed25519_pub");
                    bool ok = false;
                    if (section != sections->end() && section->is_object()) {
                        const auto st = section->find("status");
                        const auto b = section->find("body");
                        if (st != section->end() && st->is_number_integer() && b != section->end())
                            ok = NetworkManager::isValidKeyResponse(st->get<int>(), &*b);
                    }
                    result.verified = ok;
                }
            } else if (zero || status == 404 || status == 405 || status == 501) {
                // Code 0 without a sections object counts as a missing route, like 404, 405 and
                // 501. Other statuses, such as 503, leave this false, so the next bootstrap tries
                // the exchange again.
                noRoute = true;
            }
        }
    }

    // Also reached after a served exchange whose key section was absent or not valid; then the key
    // alone is asked for again.
    if (verifyKey && !result.verified) {
        // The key answer decides; the separate calls start beside it unless
        // the endpoint did not answer at all.
        if (!served && !exchangeFailed)
            prefetch(withoutKeyRoute(keys), m_token);
        RequestOptions o;
        o.background = true;
        o.timeout = exchangeFailed ? std::chrono::milliseconds(kKeyCheckAfterFailure)
                                   : std::chrono::milliseconds(kBootstrapTimeout);
        o.maxRetries = 0;
        o.reportFailures = false;
        o.capture = std::make_shared<ResponseCapture>();
        try {
            co_await request<Json>(QStringLiteral("/ed25519.pub"), {}, QStringLiteral("GET"), o);
        } catch (const std::exception &) {
        }
        const ResponseCapture &capture = *o.capture;
        result.verified = capture.status && capture.body && NetworkManager::isValidKeyResponse(*capture.status, &*capture.body);
        // After a failed exchange the separate calls were held back; they start now that the key
        // shows the host to be reachable.
        if (result.verified && exchangeFailed)
            prefetch(withoutKeyRoute(keys), m_token);
    } else if (!served) {
        // The keys need no filter here: without `verifyKey` the key route was not gathered, and
        // with it a verified key implies that the exchange was served.
        prefetch(keys, m_token);
    }

    // Entries from an unverified host must not answer later calls, so those stored or started
    // above are dropped too. The missing route is remembered only for a verified host, since a 404
    // from some other server says nothing about the backend.
    if (!result.verified)
        clearPending();
    else if (noRoute)
        m_network.rememberNoBootstrapRoute(endpoint);
    co_return result;
}

void ApiClient::prefetch(const QStringList &keys, const std::optional<QString> &token)
{
    for (const QString &key : keys) {
        // `token` is the one the keys were gathered under; a user-scoped key is passed over once
        // nobody is signed in or the token has changed.
        if (isUserScoped(key) && (!m_token || m_token != token))
            continue;
        if (lookupCached(key))
            continue;
        // The first blank parts method and path: "GET /ed25519.pub" gives "GET" and
        // "/ed25519.pub".
        const qsizetype blank = key.indexOf(QLatin1Char(' '));
        const QString method = key.left(blank);
        const QString path = key.mid(blank + 1);
        RequestOptions o;
        o.requiresAuth = isUserScoped(key);
        if (key == QLatin1String("POST /public/product"))
            o.body = Json::object();
        o.timeout = kBootstrapTimeout;
        o.maxRetries = 0;
        o.background = true;
        o.reportFailures = false;
        // Runs on its own; being a background call it makes its cache entry
        // at once, so later foreground calls join it.
        [](ApiClient *client, QString p, QString m, RequestOptions options) -> QCoro::Task<> {
            // All that is used here is a parameter, copied into the coroutine frame; a capture
            // would die with the temporary lambda while the call is still running. Nobody awaits
            // the task, so a failure ends here.
            try {
                co_await client->request<Json>(std::move(p), {}, std::move(m), std::move(options));
            } catch (const std::exception &) {
            }
        }(this, path, method, o);
    }
}

// ---------------------------------------------------------------------------
// NetworkManager: endpoints without a bootstrap route

QHash<QString, qint64> NetworkManager::loadNoBootstrapMemory()
{
    // The values are expiry times in wall-clock milliseconds. Text that does not parse and entries
    // of another type count as not remembered, which costs no more than another exchange.
    QHash<QString, qint64> memory;
    const std::optional<QString> text = prefs().getString(QString::fromLatin1(kBootstrapUnsupportedKey));
    if (!text || text->isEmpty())
        return memory;
    const std::optional<Json> json = JsonText::parse(text->toUtf8());
    if (!json || !json->is_object())
        return memory;
    for (auto it = json->begin(); it != json->end(); ++it) {
        if (it.value().is_number_integer())
            memory.insert(QString::fromStdString(it.key()), it.value().get<qint64>());
    }
    return memory;
}

bool NetworkManager::hasNoBootstrapRoute(const QString &endpoint)
{
    const QHash<QString, qint64> memory = loadNoBootstrapMemory();
    const auto it = memory.constFind(endpoint);
    if (it == memory.cend())
        return false;
    const qint64 now = wallMs();
    // An expiry is written as now plus the span, so more than the span can remain only if the
    // clock was set back since or the value was changed; without this test the host would be
    // skipped for too long.
    if (*it - now > memorySpanMs()) {
        log(QStringLiteral("[Bootstrap] Dropping a \"no bootstrap\" memory that ends implausibly far in the future"));
        forgetNoBootstrapRoute(endpoint);
        return false;
    }
    // An expired entry reads as false but stays stored until rememberNoBootstrapRoute() next
    // prunes the list.
    return *it > now;
}

void NetworkManager::rememberNoBootstrapRoute(const QString &endpoint)
{
    QHash<QString, qint64> memory = loadNoBootstrapMemory();
    const qint64 now = wallMs();
    // Drops expired and implausible entries of every host, so the stored list does not grow
    // without end; erase() returns the next iterator, hence no increment in that case. The insert
    // below restarts the span for this endpoint.
    for (auto it = memory.begin(); it != memory.end();) {
        const bool valid = it.value() > now && it.value() - now <= memorySpanMs();
        it = valid ? std::next(it) : memory.erase(it);
    }
    memory.insert(endpoint, now + memorySpanMs());
    Json object = Json::object();
    for (auto it = memory.cbegin(); it != memory.cend(); ++it)
        object[it.key().toStdString()] = it.value();
    if (m_prefs)
        m_prefs->setString(QString::fromLatin1(kBootstrapUnsupportedKey), JsonText::toQString(object));
    log(QStringLiteral("[Bootstrap] ") + endpoint + QStringLiteral(" has no bootstrap route - remembered for %1 h")
            .arg(std::chrono::duration_cast<std::chrono::hours>(kNoBootstrapMemory).count()));
}

// A storage error is swallowed, as forgetting is a side task of hasNoBootstrapRoute(), which still
// has to answer; the entry is then met again at the next lookup.
void NetworkManager::forgetNoBootstrapRoute(const QString &endpoint)
{
    try {
        QHash<QString, qint64> memory = loadNoBootstrapMemory();
        memory.remove(endpoint);
        if (memory.isEmpty()) {
            prefs().remove(QString::fromLatin1(kBootstrapUnsupportedKey));
            return;
        }
        Json object = Json::object();
        for (auto it = memory.cbegin(); it != memory.cend(); ++it)
            object[it.key().toStdString()] = it.value();
        prefs().setString(QString::fromLatin1(kBootstrapUnsupportedKey), JsonText::toQString(object));
    } catch (const std::exception &) {
    }
}
