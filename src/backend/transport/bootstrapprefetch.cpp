/*
 * Fills the client's cache with one POST that asks for many sections, fetches what that did not
 * serve by separate background calls, and settles whether the endpoint counts as verified. run()
 * picks the sections by session and key check, judges the captured status and body rather than the
 * returned answer, stores the good sections and hands the rest to prefetch(). When the key is to
 * be checked and the sections did not prove it, a second call asks for the key alone. An endpoint
 * left unverified has the client's pending entries cleared at the end.
 */
#include "bootstrapprefetch.h"

#include "cachekeys.h"
#include "json.h"
#include "networkmanager.h"
#include "prefetchhost.h"

namespace bootstrapprefetch_detail {

constexpr const char *kKeyRoute = "GET /ed25519.pub";

// Stricter than ApiResponse::fromJson, which reads a missing code as 0: here the code must be
// present and an integer, so an unrelated JSON object does not pass for a bootstrap answer.
bool isZeroCode(const Json &body)
{
    const Json *code = JsonRead::find(body, "code");
    return code && code->is_number_integer() && code->get<qint64>() == 0;
}

// run() asks for the key itself and waits for that answer, so the background calls leave it out.
QStringList withoutKeyRoute(const QStringList &keys)
{
    QStringList out = keys;
    out.removeAll(QString::fromLatin1(kKeyRoute));
    return out;
}

// The status and body of a bootstrap section, each nullptr when missing.
struct SectionAnswer
{
    const Json *status = nullptr;
    const Json *body = nullptr;
};

SectionAnswer sectionAnswer(const Json &sections, const std::string &name)
{
    const Json *section = JsonRead::find(sections, name);
    if (!section || !section->is_object())
        return {};
    // Both pointers reach into `sections`, so they hold only as long as the captured body does.
    return {JsonRead::find(*section, "status"), JsonRead::find(*section, "body")};
}

} // namespace bootstrapprefetch_detail

using namespace bootstrapprefetch_detail;

BootstrapPrefetch::BootstrapPrefetch(PrefetchHost &client, NetworkManager &network)
    : m_client(client)
    , m_network(network)
{
}

QCoro::Task<BootstrapResult> BootstrapPrefetch::run(bool verifyKey)
{
    BootstrapResult result;
    if (!m_network.endpoint())
        co_return result;
    // A copy, because the network manager's endpoint may change during the waits below, and the
    // marks set later belong to the endpoint this run began with.
    const QString endpoint = *m_network.endpoint();

    // The keys asked for, in section order.
    QStringList keys;
    QStringList sectionNames;
    for (const auto &[key, section] : CacheKeys::sections()) {
        if (CacheKeys::isUserScoped(key) && !m_client.token())
            continue;
        if (key == QLatin1String(kKeyRoute) && !verifyKey)
            continue;
        keys << key;
        sectionNames << section;
    }
    // Without the key check the result is verified from the start, which bypasses the separate key
    // call and the clearing at the end.
    result.verified = !verifyKey;

    bool served = false;
    bool exchangeFailed = false;
    bool noRoute = false;
    const bool skip = m_network.hasNoBootstrapRoute(endpoint) || m_noBootstrapHosts.contains(endpoint);
    if (!skip) {
        // Generation and token are noted before the wait, to tell afterwards whether the session
        // changed meanwhile.
        const qint64 generation = m_client.cacheGeneration();
        const std::optional<QString> token = m_client.token();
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
        // The options are passed by value; the shared pointer lets this function read what the
        // call recorded in its copy.
        o.capture = std::make_shared<ResponseCapture>();
        try {
            co_await m_client.requestJson(QStringLiteral("/bootstrap"), QStringLiteral("POST"), o);
        } catch (const std::exception &) {
            // No endpoint or no URL: the capture stays empty, as for a
            // failed exchange.
        }
        const ResponseCapture &capture = *o.capture;
        if (!capture.status) {
            exchangeFailed = true;
            // No status means no answer came, so later runs of this object go straight to the
            // separate calls for this endpoint.
            m_noBootstrapHosts.insert(endpoint);
        } else {
            const int status = *capture.status;
            const Json *sections = nullptr;
            bool zero = false;
            if (status == 200 && capture.body && capture.body->is_object() && isZeroCode(*capture.body)) {
                zero = true;
                const Json *data = JsonRead::find(*capture.body, "data");
                if (data && data->is_object()) {
                    const Json *s = JsonRead::find(*data, "sections");
                    if (s && s->is_object())
                        sections = s;
                }
            }
            if (sections) {
                served = true;
                QStringList missing;
                const bool sameUser = generation == m_client.cacheGeneration() && token == m_client.token();
                for (qsizetype i = 0; i < keys.size(); ++i) {
                    const SectionAnswer answer = sectionAnswer(*sections, sectionNames[i].toStdString());
                    bool stored = false;
                    const bool ok = answer.status && answer.status->is_number_integer() && answer.status->get<int>() == 200
                                    && answer.body && answer.body->is_object();
                    // Public sections are stored even after a session change; user-scoped ones
                    // only if it is still the same user, or one user's data would be served to
                    // another.
                    if (ok && (!CacheKeys::isUserScoped(keys[i]) || sameUser)) {
                        m_client.storeCompleted(keys[i], Json(*answer.body));
                        stored = true;
                    }
                    if (!stored)
                        missing << keys[i];
                }
                // The earlier token goes along, so after a change of token prefetch() skips the
                // user-scoped keys; if only the generation moved, they are fetched anew.
                prefetch(withoutKeyRoute(missing), token);
                if (verifyKey) {
                    const SectionAnswer key = sectionAnswer(*sections, "ed25519_pub");
                    result.verified = key.status && key.status->is_number_integer() && key.body
                                      && NetworkManager::isValidKeyResponse(key.status->get<int>(), key.body);
                }
            } else if (zero || status == 404 || status == 405 || status == 501) {
                // A 200 with code 0 but no sections object counts like a 404. A 500 leaves no
                // mark, so the next run tries the POST again.
                noRoute = true;
            }
        }
    }

    if (verifyKey && !result.verified) {
        // The key answer decides; the separate calls start beside it unless
        // the endpoint did not answer at all.
        if (!served && !exchangeFailed)
            prefetch(withoutKeyRoute(keys), m_client.token());
        RequestOptions o;
        o.background = true;
        o.timeout = exchangeFailed ? std::chrono::milliseconds(kKeyCheckAfterFailure)
                                   : std::chrono::milliseconds(kBootstrapTimeout);
        o.maxRetries = 0;
        o.reportFailures = false;
        o.capture = std::make_shared<ResponseCapture>();
        try {
            co_await m_client.requestJson(QStringLiteral("/ed25519.pub"), QStringLiteral("GET"), o);
        } catch (const std::exception &) {
        }
        const ResponseCapture &capture = *o.capture;
        result.verified =
            capture.status && capture.body && NetworkManager::isValidKeyResponse(*capture.status, &*capture.body);
        // After a failed exchange the separate calls were held back; they start only once the key
        // answer shows that the endpoint works.
        if (result.verified && exchangeFailed)
            prefetch(withoutKeyRoute(keys), m_client.token());
    } else if (!served) {
        // Reached only without the key check, since a key verified by now came from served
        // sections; `keys` therefore holds no key route.
        prefetch(keys, m_client.token());
    }

    // Sections were stored before the key was settled, so a failed check must drop them. A missing
    // route is remembered only for a result that counts as verified.
    if (!result.verified)
        m_client.clearPending();
    else if (noRoute)
        m_network.rememberNoBootstrapRoute(endpoint);
    co_return result;
}

void BootstrapPrefetch::prefetch(const QStringList &keys, const std::optional<QString> &token)
{
    for (const QString &key : keys) {
        if (CacheKeys::isUserScoped(key) && (!m_client.token() || m_client.token() != token))
            continue;
        // Skips keys already stored or under way, so repeated prefetches do not send the same call
        // twice.
        if (m_client.hasCached(key))
            continue;
        // A key is method, blank, path: "GET /ed25519.pub" splits at index 3 into "GET" and
        // "/ed25519.pub".
        const qsizetype blank = key.indexOf(QLatin1Char(' '));
        const QString method = key.left(blank);
        const QString path = key.mid(blank + 1);
        RequestOptions o;
        o.requiresAuth = CacheKeys::isUserScoped(key);
        if (key == QLatin1String("POST /public/product"))
            o.body = Json::object();
        o.timeout = kBootstrapTimeout;
        o.maxRetries = 0;
        o.background = true;
        o.reportFailures = false;
        // Runs on its own; being a background call it makes its cache entry
        // at once, so later foreground calls join it.
        [](PrefetchHost *client, QString p, QString m, RequestOptions options) -> QCoro::Task<> {
            // Nothing awaits this task, so an error ends here. The path, method and options are
            // parameters by value because the call outlives the loop pass that started it.
            try {
                co_await client->requestJson(std::move(p), std::move(m), std::move(options));
            } catch (const std::exception &) {
            }
        }(&m_client, path, method, o);
    }
}
