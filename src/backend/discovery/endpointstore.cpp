/*
 * Builds, checks and keeps the API base URL, either from the override in the settings or from a
 * seed, whose decoded label becomes one part of the host name. Between runs only the seed is
 * stored, and the endpoint is built and checked again on each read. The preferences are opened by
 * the first call that goes through prefs(); persistedEndpoint does not open them, so something
 * else must have done so before. The endpoints without a bootstrap route live in one JSON object
 * that is read whole and written back whole on a change.
 */
#include "endpointstore.h"

#include "appsettings.h"
#include "clock.h"
#include "json.h"
#include "preferences.h"
#include "storagekeys.h"

#include <QUrl>

namespace {

// The label of a seed: strict base64 (with padding) of UTF-8 text.
std::optional<QString> decodeSeed(const QString &seed)
{
    if (seed.isEmpty())
        return std::nullopt;
    // Characters outside the base64 alphabet fail the decoding, but missing padding does not,
    // hence the length check. "YWI=" gives "ab", while "YWI" has length 3 and is refused.
    const auto decoded = QByteArray::fromBase64Encoding(seed.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || seed.size() % 4 != 0)
        return std::nullopt;
    // fromUtf8 reports no error: it puts a replacement character where bytes are malformed.
    // Encoding the text again then yields other bytes, which the comparison catches.
    QString label = QString::fromUtf8(*decoded);
    if (label.toUtf8() != *decoded) // not valid UTF-8
        return std::nullopt;
    return label;
}

qint64 storeWallMs()
{
    return Clock::instance().wallNow().millisecondsSinceEpoch();
}

qint64 noBootstrapSpanMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(EndpointStore::kNoBootstrapMemory).count();
}

} // namespace

EndpointStore::EndpointStore(LogSink log)
    : m_log(std::move(log))
{
}

Preferences &EndpointStore::prefs()
{
    if (!m_prefs)
        m_prefs = &Preferences::instance();
    return *m_prefs;
}

bool EndpointStore::setEndpoint(const std::optional<QString> &endpoint)
{
    if (m_endpoint == endpoint)
        return false;
    m_endpoint = endpoint;
    return true;
}

bool EndpointStore::hasOverride() const
{
    // Also true for text that validateOverride refuses, so a caller can tell a refused override
    // from an absent one.
    return !AppSettings::instance().string(AppSettings::EndpointOverride).trimmed().isEmpty();
}

std::optional<QString> EndpointStore::validateOverride()
{
    const QString text = AppSettings::instance().string(AppSettings::EndpointOverride).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty() || url.hasQuery() || url.hasFragment()
        || !url.userInfo().isEmpty()) {
        m_log(QStringLiteral("Rejected malformed Lumvaren API endpoint"));
        return std::nullopt;
    }
    // QUrl lower-cases the scheme, so "HTTPS" passes as well. The result below is still built from
    // the text as it was typed.
    if (url.scheme() != QLatin1String("https")) {
        m_log(QStringLiteral("Rejected insecure Lumvaren API endpoint; HTTPS is required outside local debug development"));
        return std::nullopt;
    }
    QString out = text;
    // The slash has to go before the suffix is tested: a text ending in "/v1/" becomes "/v1" and
    // is left alone, where the other order would give "/v1//v1".
    if (out.endsWith(QLatin1Char('/')))
        out.chop(1);
    if (!out.endsWith(QLatin1String("/v1")))
        out += QLatin1String("/v1");
    return out;
}

const QRegularExpression &EndpointStore::seedLabelPattern()
{
    // Anchored at the very end: "$" would also match before a final line feed.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9-]{1,63}")));
    return pattern;
}

bool EndpointStore::isValidSeed(const QString &seed)
{
    const auto label = decodeSeed(seed);
    return label && seedLabelPattern().match(*label).hasMatch();
}

std::optional<QString> EndpointStore::endpointForSeed(const QString &seed)
{
    // Only a label that matches the pattern forms an endpoint: a crafted seed
    // must not be able to move the host. The URL is built from parts, never
    // by joining text.
    const auto label = decodeSeed(seed);
    if (!label || !seedLabelPattern().match(*label).hasMatch())
        return std::nullopt;
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QStringLiteral("api.") + *label + QLatin1Char('.') + AppSettings::instance().string(AppSettings::SeedTld),
                QUrl::StrictMode);
    url.setPath(QStringLiteral("/v1"));
    // A host that setHost refuses leaves the URL invalid, so an unusable SeedTld setting gives no
    // endpoint rather than a broken one.
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url.toString();
}

std::optional<QString> EndpointStore::persistedEndpoint() const
{
    // A const read that will not open the preferences: until prefs() has run the answer is none,
    // even if a seed is stored.
    if (!m_prefs)
        return std::nullopt;
    const QString seed = m_prefs->getString(StorageKeys::apiEndpointEncoded()).value_or(QString());
    if (seed.isEmpty())
        return std::nullopt;
    return endpointForSeed(seed);
}

void EndpointStore::persistSeed(const QString &seed)
{
    // The seed is stored unchecked; endpointForSeed judges it when it is read back.
    prefs().setString(StorageKeys::apiEndpointEncoded(), seed);
}

void EndpointStore::forgetPersistedSeed()
{
    prefs().remove(StorageKeys::apiEndpointEncoded());
}

void EndpointStore::countAppOpen()
{
    prefs().setInt(StorageKeys::appOpenCount(), appOpenCount() + 1);
}

qint64 EndpointStore::appOpenCount() const
{
    // Being const, this cannot set m_prefs as prefs() does, so it borrows the process's
    // preferences for this one read. A count never stored reads as 0.
    Preferences &store = m_prefs ? *m_prefs : Preferences::instance();
    return store.getInt(StorageKeys::appOpenCount()).value_or(0);
}

QHash<QString, qint64> EndpointStore::loadNoBootstrapMemory()
{
    QHash<QString, qint64> memory;
    const std::optional<QString> text = prefs().getString(StorageKeys::bootstrapUnsupported());
    if (!text || text->isEmpty())
        return memory;
    // Text that does not parse, or is not an object, counts as an empty memory, and entries that
    // are not integers are skipped. The next write then replaces the stored text.
    const std::optional<Json> json = JsonText::parse(text->toUtf8());
    if (!json || !json->is_object())
        return memory;
    for (auto it = json->begin(); it != json->end(); ++it) {
        if (it.value().is_number_integer())
            memory.insert(QString::fromStdString(it.key()), it.value().get<qint64>());
    }
    return memory;
}

bool EndpointStore::hasNoBootstrapRoute(const QString &endpoint)
{
    const QHash<QString, qint64> memory = loadNoBootstrapMemory();
    const auto it = memory.constFind(endpoint);
    if (it == memory.cend())
        return false;
    const qint64 now = storeWallMs();
    // An entry is written to end 24 h ahead, that is 86,400,000 ms, so one that ends 90,000,000 ms
    // from now cannot fit the present clock, as after the clock was set back. It is dropped, or it
    // would hold for longer than the span.
    if (*it - now > noBootstrapSpanMs()) {
        m_log(QStringLiteral("[Bootstrap] Dropping a \"no bootstrap\" memory that ends implausibly far in the future"));
        forgetNoBootstrapRoute(endpoint);
        return false;
    }
    // An entry that ends exactly now has ended. It stays stored until rememberNoBootstrapRoute
    // next prunes the memory.
    return *it > now;
}

void EndpointStore::rememberNoBootstrapRoute(const QString &endpoint)
{
    QHash<QString, qint64> memory = loadNoBootstrapMemory();
    const qint64 now = storeWallMs();
    for (auto it = memory.begin(); it != memory.end();) {
        // Ended entries and those too far ahead are pruned before the new one goes in, so the
        // stored object does not grow with old endpoints. erase returns the next entry, which is
        // why the loop header does not advance.
        const bool valid = it.value() > now && it.value() - now <= noBootstrapSpanMs();
        it = valid ? std::next(it) : memory.erase(it);
    }
    memory.insert(endpoint, now + noBootstrapSpanMs());
    Json object = Json::object();
    for (auto it = memory.cbegin(); it != memory.cend(); ++it)
        object[it.key().toStdString()] = it.value();
    if (m_prefs)
        m_prefs->setString(StorageKeys::bootstrapUnsupported(), JsonText::toQString(object));
    // arg binds to the last literal only, so a "%1" within the endpoint is not replaced.
    m_log(QStringLiteral("[Bootstrap] ") + endpoint + QStringLiteral(" has no bootstrap route - remembered for %1 h")
              .arg(std::chrono::duration_cast<std::chrono::hours>(kNoBootstrapMemory).count()));
}

void EndpointStore::forgetNoBootstrapRoute(const QString &endpoint)
{
    // A standard exception from reading or writing ends here, so forgetting can fail without
    // disturbing the caller. When the last entry goes, the key itself is removed instead of
    // storing an empty object.
    try {
        QHash<QString, qint64> memory = loadNoBootstrapMemory();
        memory.remove(endpoint);
        if (memory.isEmpty()) {
            prefs().remove(StorageKeys::bootstrapUnsupported());
            return;
        }
        Json object = Json::object();
        for (auto it = memory.cbegin(); it != memory.cend(); ++it)
            object[it.key().toStdString()] = it.value();
        prefs().setString(StorageKeys::bootstrapUnsupported(), JsonText::toQString(object));
    } catch (const std::exception &) {
    }
}

void EndpointStore::reset()
{
    // Only the pointer is dropped: the preferences belong to Preferences::instance, and their
    // stored values remain. The next prefs() call fetches them again.
    m_prefs = nullptr;
    m_endpoint.reset();
}
