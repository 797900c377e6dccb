/*
 * Restores stored settings and cached backend answers into memory in two stages, then keeps
 * memory, the single changed() signal and the preferences in step. Construction starts load(): the
 * plain items are read first, without waiting, then the sealed configuration, whose key may need a
 * wait on the credential store. The coroutines share m_encodedConfig and m_configKey with the
 * ordinary setters, so after each wait for the key they check that the object still exists and
 * look at the current members again. waitLoaded() is the way to be sure that both stages are over.
 */
#include "clienterror.h"
#include "settingsprovider.h"

#include "apiclient.h"
#include "clock.h"
#include "configvault.h"
#include "datehelpers.h"
#include "preferences.h"
#include "sessionlog.h"
#include "storagekeys.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QLocale>
#include <QPalette>

#include <cstring>

namespace {


// The words written here are the ones loadPlain() searches for. It has no branch for "system",
// because System is already its starting value.
QString themeText(SettingsProvider::ThemeMode mode)
{
    switch (mode) {
    case SettingsProvider::ThemeMode::Light:
        return QStringLiteral("light");
    case SettingsProvider::ThemeMode::Dark:
        return QStringLiteral("dark");
    case SettingsProvider::ThemeMode::System:
        break;
    }
    return QStringLiteral("system");
}

// Both texts must be strings with something other than white space: {"user_agreement": "  ",
// "privacy_policy": "x"} is incomplete. The caller must pass an object.
bool legalDocumentComplete(const Json &doc)
{
    auto filled = [&doc](const char *name) {
        const auto it = doc.find(name);
        return it != doc.end() && it->is_string()
               && !QString::fromStdString(it->get<std::string>()).trimmed().isEmpty();
    };
    return filled("user_agreement") && filled("privacy_policy");
}

// A string comes back without JSON quotes, null as an empty QString, and other values as their
// JSON text, so the number 42 gives "42". This lets ids, hashes and times be read whether they
// were sent as strings or numbers.
QString jsonAsText(const Json &v)
{
    if (v.is_string())
        return QString::fromStdString(v.get<std::string>());
    if (v.is_null())
        return QString();
    return JsonText::toQString(v);
}

} // namespace

// Recurses through objects and arrays, so the whole tree is copied and later changes to the Json
// do not show in the result. Signed and unsigned integers keep separate 64-bit types: a parsed 5
// becomes a quint64 and -5 a qint64, with no detour through double that would lose digits above
// 2^53.
QVariant jsonToVariant(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::object: {
        QVariantMap map;
        for (auto it = value.begin(); it != value.end(); ++it)
            map.insert(QString::fromStdString(it.key()), jsonToVariant(it.value()));
        return map;
    }
    case Json::value_t::array: {
        QVariantList list;
        list.reserve(static_cast<qsizetype>(value.size()));
        for (const Json &e : value)
            list.append(jsonToVariant(e));
        return list;
    }
    case Json::value_t::string:
        return QString::fromStdString(value.get<std::string>());
    case Json::value_t::boolean:
        return value.get<bool>();
    case Json::value_t::number_integer:
        return QVariant::fromValue(value.get<qint64>());
    case Json::value_t::number_unsigned:
        return QVariant::fromValue(value.get<quint64>());
    case Json::value_t::number_float:
        return value.get<double>();
    // JSON null ends here and becomes an invalid QVariant. As an object member it still keeps its
    // key in the map.
    default:
        return QVariant();
    }
}

SettingsProvider::SettingsProvider(QObject *parent)
    : QObject(parent)
    , m_prefs(Preferences::instance())
    , m_client(ApiClient::instance())
    , m_ownKeyStore(std::make_unique<CredentialConfigKeyStore>())
    , m_tapTimer(new Timer(this))
{
    // Set in the body because m_keyStore is declared before m_ownKeyStore: an initializer for it
    // would run before the owner holds anything. It must also come before start(), since loading
    // may ask for the key straight away.
    m_keyStore = m_ownKeyStore.get();
    start();
}

SettingsProvider::SettingsProvider(Preferences &prefs, ApiClient &client, ConfigKeyStore *keyStore, QObject *parent)
    : QObject(parent)
    , m_prefs(prefs)
    , m_client(client)
    , m_keyStore(keyStore)
    , m_tapTimer(new Timer(this))
{
    start();
}

// Shared end of both constructors. The timer must be set up and the members filled before load()
// is called, because that coroutine runs at once up to its first real wait.
void SettingsProvider::start()
{
    m_tapTimer->setSingleShot(true);
    m_tapTimer->setInterval(kTapWindow);
    connect(m_tapTimer, &Timer::timeout, this, [this] { m_tapCount = 0; });
    // The task is not kept; the coroutine runs on by itself. With no stored configuration it
    // finishes inside the constructor, so loaded() is emitted before anyone can connect. Callers
    // should use waitLoaded() or isLoaded() rather than rely on the signal alone.
    load();
}

// Defined here because the header only forward-declares ConfigKeyStore, and the unique_ptr needs
// the complete type to delete it.
SettingsProvider::~SettingsProvider() = default;

QString SettingsProvider::key(const char *name)
{
    return StorageKeys::prefixed(name);
}

QCoro::Task<> SettingsProvider::waitLoaded()
{
    co_await m_loadedLatch.wait();
}

QCoro::Task<> SettingsProvider::load()
{
    // The object may be destroyed while loadConfig() waits. The QPointer then turns null, and the
    // code after the wait must not touch any member.
    QPointer<SettingsProvider> self(this);
    try {
        loadPlain();
        co_await loadConfig();
    } catch (const std::exception &e) {
        logSessionWarning(QStringLiteral("[Settings] Loading the settings failed: ") + ClientError::describe(e));
    }
    // Reached after a failure too, so that waiters are released and the application goes on with
    // whatever was read. The latch opens before the signal, so a slot of loaded() already sees
    // isLoaded() as true.
    if (self) {
        m_loadedLatch.open();
        emit loaded();
    }
}

// Fills the members directly instead of calling the setters, which would write the values back and
// emit changed() for each one. A missing or unusable entry leaves its default, and one changed()
// at the end covers them all.
void SettingsProvider::loadPlain()
{
    // Theme: only a stored preference counts.
    m_hasThemePreference = readBool(StorageKeys::hasThemePreference()).value_or(false);
    m_themeMode = ThemeMode::System;
    // The stored theme text is looked at only when the flag is set, so setThemeMode() has to write
    // both entries. The search uses contains(), so a longer text that includes "dark" also selects
    // Dark.
    if (m_hasThemePreference) {
        const QString text = m_prefs.getString(StorageKeys::themeMode()).value_or(QString());
        if (text.contains(QLatin1String("light")))
            m_themeMode = ThemeMode::Light;
        else if (text.contains(QLatin1String("dark")))
            m_themeMode = ThemeMode::Dark;
    }
    if (const auto lang = m_prefs.getString(StorageKeys::appLanguage()); lang && !lang->isEmpty())
        m_locale = parseLocale(*lang);
    m_appVersion = QCoreApplication::applicationVersion();
    m_showServiceLogs = readBool(StorageKeys::showServiceLogs()).value_or(false);
    m_routeModeGlobal = readBool(StorageKeys::routeModeGlobal()).value_or(false);
    // The client must be told here: setRouteModeGlobal() returns early when the value equals the
    // one held, so a later call with the restored value would not reach it.
    m_client.setRouteModeGlobal(m_routeModeGlobal);
    // The time is restored before the configuration itself. Until loadConfig() fills in the text,
    // isEncodedConfigStale() answers true because of the missing text, whatever this time says.
    if (const auto ms = m_prefs.getInt(StorageKeys::encodedConfigSavedAt()))
        m_encodedConfigSavedAt = UtcTime::fromMilliseconds(*ms);
    // The second argument states the shape expected: true for an array, false for an object. A
    // stored text of the other shape is ignored and the item stays absent.
    m_serverList = readJson(StorageKeys::serverList(), true);
    m_selectedZone = m_prefs.getString(StorageKeys::selectedZone());
    m_membershipExpiredAt = m_prefs.getString(StorageKeys::membershipExpiredAt());
    m_cachedMembership = readJson(StorageKeys::cachedMembership(), false);
    m_cachedProducts = readJson(StorageKeys::cachedProducts(), true);
    m_cachedBonuses = readJson(StorageKeys::cachedBonuses(), true);
    m_cachedReferralRules = readJson(StorageKeys::cachedReferralRules(), false);
    m_cachedDownlineData = readJson(StorageKeys::cachedDownlineData(), false);
    m_cachedCommissionStats = readJson(StorageKeys::cachedCommissionStats(), false);
    m_cachedCommissionHistory = readJson(StorageKeys::cachedCommissionHistory(), true);
    m_cachedReferralStats = readJson(StorageKeys::cachedReferralStats(), false);
    m_cachedSupportTickets = readJson(StorageKeys::cachedSupportTickets(), true);
    m_ticketLastSeen.clear();
    if (const auto seen = readJson(StorageKeys::supportTicketLastSeen(), false)) {
        for (auto it = seen->begin(); it != seen->end(); ++it)
            m_ticketLastSeen.insert(QString::fromStdString(it.key()), jsonAsText(it.value()));
    }
    emit changed();
}

// Opens the stored text with the key and keeps the result in memory. On failure the stored text is
// left where it is, and the next persistConfig() replaces or removes it.
QCoro::Task<> SettingsProvider::loadConfig()
{
    const auto sealed = m_prefs.getString(StorageKeys::encodedConfig());
    if (!sealed || sealed->isEmpty())
        co_return;
    QPointer<SettingsProvider> self(this);
    const std::optional<QByteArray> secret = co_await configKey();
    if (!self || m_encodedConfig)
        co_return; // gone, or a newer configuration was saved meanwhile
    std::optional<QString> plain;
    // The preference key passed here is the same one persistConfig() gives to seal(). Keep the two
    // calls in step.
    if (secret)
        plain = ConfigSeal::open(*secret, *sealed, StorageKeys::encodedConfig());
    if (!plain) {
        logSessionWarning(QStringLiteral("[Settings] The stored configuration could not be opened; it is fetched anew"));
        co_return;
    }
    m_encodedConfig = std::move(plain);
    emit changed();
}

// Answers from m_configKey once a key has been obtained. A failure is not remembered, so with a
// store present the next call tries again, and m_configPersists follows the latest outcome.
QCoro::Task<std::optional<QByteArray>> SettingsProvider::configKey()
{
    if (m_configKey) {
        std::optional<QByteArray> held = m_configKey; // a copy: the member must stay
        co_return held;
    }
    if (!m_keyStore) {
        m_configPersists = false;
        co_return std::nullopt;
    }
    QPointer<SettingsProvider> self(this);
    ConfigKeyStore *store = m_keyStore;
    // Loading and saving can both want the key before it is known. They go through one shared
    // flight, because two separate runs could each make a key and the second write would replace
    // the first. KeyReader carries only the store pointer, so the read itself uses no member of
    // this object.
    std::optional<QByteArray> found = co_await m_keyFlight.run(KeyReader{store});
    if (!self)
        co_return std::nullopt;
    if (found)
        m_configKey = found;
    else
        logSessionWarning(QStringLiteral("[Settings] No credential store: the VPN configuration is kept in memory only"));
    m_configPersists = found.has_value();
    co_return found;
}

// Returns a key only if the store holds it. An unreachable store ends the attempt before a new key
// is made, so a key that may already be there is not overwritten.
QCoro::Task<std::optional<QByteArray>> SettingsProvider::readOrMakeKey(ConfigKeyStore *store)
{
    const ConfigKeyStore::ReadAnswer read = co_await store->readKey();
    if (!read.reachable)
        co_return std::nullopt;
    // A stored key of the wrong length counts as none and is replaced below. A configuration
    // sealed with an earlier key then fails to open, which loadConfig() handles by leaving it to
    // be fetched again.
    if (read.key && read.key->size() == ConfigSeal::kKeyBytes)
        co_return read.key;
    std::optional<QByteArray> fresh = ConfigSeal::newKey();
    if (!fresh)
        co_return std::nullopt;
    const bool written = co_await store->writeKey(*fresh);
    // A key that could not be stored is dropped. Text sealed with it could not be opened in the
    // next run.
    if (!written)
        co_return std::nullopt;
    co_return fresh;
}

// Takes no text argument on purpose: it reads m_encodedConfig after the wait. If A is saved, then
// B while the key is still being read, both calls write B. Every path that cannot seal removes the
// stored entry, so an older configuration does not come back at the next start.
QCoro::Task<> SettingsProvider::persistConfig()
{
    QPointer<SettingsProvider> self(this);
    const std::optional<QByteArray> secret = co_await configKey();
    if (!self)
        co_return;
    // Whatever is held now is what the preferences get: a later save or a
    // clear that ran while the key was read wins.
    if (!m_encodedConfig || m_encodedConfig->isEmpty()) {
        m_prefs.remove(StorageKeys::encodedConfig());
        co_return;
    }
    if (!secret) {
        m_prefs.remove(StorageKeys::encodedConfig()); // never in clear
        co_return;
    }
    const auto sealed = ConfigSeal::seal(*secret, *m_encodedConfig, StorageKeys::encodedConfig());
    if (!sealed) {
        m_prefs.remove(StorageKeys::encodedConfig());
        logSessionWarning(QStringLiteral("[Settings] Sealing the VPN configuration failed; it is kept in memory only"));
        co_return;
    }
    m_prefs.setString(StorageKeys::encodedConfig(), *sealed);
}

// Accepts the words as well as 1 and 0, because the setters here store flags as integers. Absent
// and unreadable values both give nullopt, and the caller picks the default.
std::optional<bool> SettingsProvider::readBool(const QString &fullKey) const
{
    const auto text = m_prefs.getString(fullKey);
    if (!text)
        return std::nullopt;
    const QString t = text->trimmed().toLower();
    if (t == QLatin1String("true") || t == QLatin1String("1"))
        return true;
    if (t == QLatin1String("false") || t == QLatin1String("0"))
        return false;
    return std::nullopt;
}

std::optional<Json> SettingsProvider::readJson(const QString &storageKey, bool array) const
{
    const auto text = m_prefs.getString(storageKey);
    if (!text || text->isEmpty())
        return std::nullopt;
    auto doc = JsonText::parse(text->toUtf8());
    if (!doc || (array ? !doc->is_array() : !doc->is_object())) {
        // The log names the item without the common prefix.
        qCWarning(lcSession).noquote() << "[Settings] Ignoring a malformed cache:"
                                       << storageKey.mid(qsizetype(std::strlen(StorageKeys::kPrefix)));
        return std::nullopt;
    }
    return doc;
}

// ---- readers ---------------------------------------------------------------

bool SettingsProvider::isDarkMode() const
{
    switch (m_themeMode) {
    case ThemeMode::Dark:
        return true;
    case ThemeMode::Light:
        return false;
    case ThemeMode::System:
        break;
    }
    // Only a QGuiApplication has a palette; under a plain QCoreApplication the answer is false.
    // The theme counts as dark when the window is darker than its text: lightness 30 under text of
    // 240 is dark, 240 under 20 is not.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        const QPalette palette = QGuiApplication::palette();
        return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
    }
    return false;
}

QString SettingsProvider::localeTag() const
{
    if (!m_locale)
        return QString();
    return m_locale->region.isEmpty() ? m_locale->language : m_locale->language + QLatin1Char('_') + m_locale->region;
}

QString SettingsProvider::currentLocaleTag() const
{
    QLocale loc = QLocale::system();
    bool hasRegion = true;
    if (m_locale) {
        // QLocale fills in a likely territory when only a language is given. The flag keeps that
        // guess out of the tag, so a chosen "pt" stays "pt" and "pt_BR" stays "pt_BR". With no
        // choice made, the system's territory is included.
        hasRegion = !m_locale->region.isEmpty();
        loc = QLocale(hasRegion ? m_locale->language + QLatin1Char('_') + m_locale->region : m_locale->language);
    }
    QString tag = QLocale::languageToCode(loc.language());
    if (hasRegion && loc.territory() != QLocale::AnyTerritory)
        tag += QLatin1Char('_') + QLocale::territoryToCode(loc.territory());
    return tag;
}

// Splits at underscores: "pt_BR" gives language "pt" and region "BR", while "de" leaves the region
// empty.
SettingsProvider::LocaleChoice SettingsProvider::parseLocale(const QString &tag)
{
    const QStringList parts = tag.split(QLatin1Char('_'));
    LocaleChoice c;
    c.language = parts.value(0);
    if (parts.size() >= 2)
        c.region = parts.at(1);
    return c;
}

QString SettingsProvider::versionLabel() const
{
    return m_appVersion.isEmpty() ? QString() : QStringLiteral("v") + m_appVersion;
}

// Held in memory only; it is not written to the preferences.
void SettingsProvider::setDeviceInfo(const std::optional<DeviceMap> &info)
{
    m_deviceInfo = info;
    emit changed();
}

bool SettingsProvider::isEncodedConfigStale() const
{
    if (!m_encodedConfig || m_encodedConfig->isEmpty() || !m_encodedConfigSavedAt)
        return true;
    // Wall-clock time is needed because the saved-at time outlives the process.
    const auto age = Clock::instance().wallNow() - *m_encodedConfigSavedAt;
    return age > std::chrono::duration_cast<UtcTime::Duration>(kConfigFresh);
}

bool SettingsProvider::isCachedMembershipExpired() const
{
    // Backend times without a zone are UTC, like every other server time.
    if (!m_membershipExpiredAt || m_membershipExpiredAt->isEmpty())
        return true;
    return DateHelpers::isExpiredAt(*m_membershipExpiredAt);
}

// Reads the preferences on every call, as no member holds these documents. An array whose elements
// were all skipped comes back empty, which differs from nullopt for nothing stored or not a JSON
// list.
std::optional<Json> SettingsProvider::loadCachedLegalDocuments() const
{
    const auto text = m_prefs.getString(StorageKeys::legalDocuments());
    if (!text || text->isEmpty())
        return std::nullopt;
    const auto doc = JsonText::parse(text->toUtf8());
    if (!doc) {
        qCWarning(lcSession).noquote() << "Failed to load legal documents: the stored text is not JSON";
        return std::nullopt;
    }
    if (!doc->is_array())
        return std::nullopt;
    // A damaged element costs only itself: the other documents still serve.
    Json documents = Json::array();
    for (const Json &e : *doc) {
        if (e.is_object())
            documents.push_back(e);
        else
            qCWarning(lcSession).noquote() << "Skipping a stored legal document: not an object";
    }
    return documents;
}

QVariant SettingsProvider::serverListVariant() const
{
    return m_serverList ? jsonToVariant(*m_serverList) : QVariant();
}

QVariant SettingsProvider::cachedProductsVariant() const
{
    return m_cachedProducts ? jsonToVariant(*m_cachedProducts) : QVariant();
}

QVariant SettingsProvider::cachedBonusesVariant() const
{
    return m_cachedBonuses ? jsonToVariant(*m_cachedBonuses) : QVariant();
}

QVariant SettingsProvider::cachedMembershipVariant() const
{
    return m_cachedMembership ? jsonToVariant(*m_cachedMembership) : QVariant();
}

// ---- writers ---------------------------------------------------------------

void SettingsProvider::saveJson(std::optional<Json> &item, const Json &value, const QString &storageKey)
{
    item = value;
    emit changed();
    m_prefs.setString(storageKey, JsonText::toQString(value));
}

void SettingsProvider::clearJson(std::optional<Json> &item, const QString &storageKey)
{
    item.reset();
    emit changed();
    m_prefs.remove(storageKey);
}

void SettingsProvider::removeKey(const QString &storageKey)
{
    m_prefs.remove(storageKey);
}

// The shape passed to each of these wrappers must match what loadPlain() asks for. An object saved
// as the server list would be ignored at the next start.
void SettingsProvider::saveServerListCache(const Json &list) { saveJson(m_serverList, list, StorageKeys::serverList()); }
void SettingsProvider::saveProductsCache(const Json &list) { saveJson(m_cachedProducts, list, StorageKeys::cachedProducts()); }
void SettingsProvider::saveBonusesCache(const Json &list) { saveJson(m_cachedBonuses, list, StorageKeys::cachedBonuses()); }
void SettingsProvider::saveReferralRulesCache(const Json &object)
{
    saveJson(m_cachedReferralRules, object, StorageKeys::cachedReferralRules());
}
void SettingsProvider::saveDownlineCache(const Json &object) { saveJson(m_cachedDownlineData, object, StorageKeys::cachedDownlineData()); }
void SettingsProvider::saveCommissionStatsCache(const Json &object)
{
    saveJson(m_cachedCommissionStats, object, StorageKeys::cachedCommissionStats());
}
void SettingsProvider::saveCommissionHistoryCache(const Json &list)
{
    saveJson(m_cachedCommissionHistory, list, StorageKeys::cachedCommissionHistory());
}
void SettingsProvider::saveReferralStatsCache(const Json &object)
{
    saveJson(m_cachedReferralStats, object, StorageKeys::cachedReferralStats());
}
void SettingsProvider::saveSupportTicketsCache(const Json &list)
{
    saveJson(m_cachedSupportTickets, list, StorageKeys::cachedSupportTickets());
}

void SettingsProvider::setSelectedZone(const std::optional<QString> &zone)
{
    m_selectedZone = zone;
    emit changed();
    if (zone)
        m_prefs.setString(StorageKeys::selectedZone(), *zone);
    else
        m_prefs.remove(StorageKeys::selectedZone());
}

// Keeps the expiry as a separate item beside the membership. If the answer has no usable
// expired_at (absent, null or empty), the expiry already held stays.
void SettingsProvider::saveMembershipCache(const Json &membership)
{
    m_cachedMembership = membership;
    if (membership.is_object()) {
        const auto it = membership.find("expired_at");
        if (it != membership.end() && !it->is_null()) {
            const QString text = jsonAsText(*it);
            if (!text.isEmpty())
                m_membershipExpiredAt = text;
        }
    }
    emit changed();
    m_prefs.setString(StorageKeys::cachedMembership(), JsonText::toQString(membership));
    if (m_membershipExpiredAt && !m_membershipExpiredAt->isEmpty())
        m_prefs.setString(StorageKeys::membershipExpiredAt(), *m_membershipExpiredAt);
}

void SettingsProvider::clearMembershipCache()
{
    m_cachedMembership.reset();
    m_membershipExpiredAt.reset();
    emit changed();
    removeKey(StorageKeys::cachedMembership());
    removeKey(StorageKeys::membershipExpiredAt());
}

QCoro::Task<> SettingsProvider::saveEncodedConfig(QString text)
{
    // Saving the same text again does not renew its age: saved Monday 10:00 and again Tuesday
    // 09:00, it still turns stale after Tuesday 10:00. The comparison must come before the members
    // are overwritten.
    const bool same = m_encodedConfig && *m_encodedConfig == text && m_encodedConfigSavedAt;
    if (!same)
        m_encodedConfigSavedAt = Clock::instance().wallNow();
    m_encodedConfig = text;
    emit changed();
    if (!same)
        m_prefs.setInt(StorageKeys::encodedConfigSavedAt(), m_encodedConfigSavedAt->millisecondsSinceEpoch());
    // Runs for an unchanged text too, which gives a configuration that could not be sealed earlier
    // another chance to be stored.
    co_await persistConfig();
}

// Choosing the mode already in use does nothing, so the preference flag is set only by an actual
// change.
void SettingsProvider::setThemeMode(ThemeMode mode)
{
    if (mode == m_themeMode)
        return;
    m_themeMode = mode;
    m_hasThemePreference = true;
    emit changed();
    m_prefs.setString(StorageKeys::themeMode(), themeText(mode));
    m_prefs.setInt(StorageKeys::hasThemePreference(), 1);
}

// Only Dark leads to Light. System goes to Dark, whatever the system palette looks like.
void SettingsProvider::toggleTheme()
{
    setThemeMode(m_themeMode == ThemeMode::Dark ? ThemeMode::Light : ThemeMode::Dark);
}

void SettingsProvider::setLanguage(const QString &tag)
{
    // The explicit optional type selects the other overload; passing the QString on would call
    // this function again without end.
    setLanguage(tag.isEmpty() ? std::nullopt : std::optional<QString>(tag));
}

void SettingsProvider::setLanguage(const std::optional<QString> &tag)
{
    if (tag)
        m_prefs.setString(StorageKeys::appLanguage(), *tag);
    else
        m_prefs.remove(StorageKeys::appLanguage());
    m_locale = tag ? std::optional<LocaleChoice>(parseLocale(*tag)) : std::nullopt;
    emit changed();
}

void SettingsProvider::setRouteModeGlobal(bool global)
{
    if (global == m_routeModeGlobal)
        return;
    m_routeModeGlobal = global;
    // The client is switched before changed() is emitted, so a slot that uses it finds the new
    // mode in place.
    m_client.setRouteModeGlobal(global);
    emit changed();
    m_prefs.setInt(StorageKeys::routeModeGlobal(), global ? 1 : 0);
}

// The seen time of a ticket only moves forward. With 10:00 stored, 09:30 or 10:00 is ignored and
// 10:05 replaces it. A time that cannot be parsed is refused, while a stored one that cannot be
// parsed gives way to the new one.
void SettingsProvider::markTicketSeen(const QString &ticketId, const QString &time)
{
    if (ticketId.isEmpty() || time.isEmpty())
        return;
    const auto when = DateHelpers::tryParseServerTime(time);
    if (!when)
        return;
    const auto it = m_ticketLastSeen.constFind(ticketId);
    if (it != m_ticketLastSeen.constEnd()) {
        const auto stored = DateHelpers::tryParseServerTime(*it);
        if (stored && !(*when > *stored))
            return;
    }
    QHash<QString, QString> copy = m_ticketLastSeen;
    copy.insert(ticketId, time);
    m_ticketLastSeen = std::move(copy);
    emit changed();
    // All tickets share one preference entry, so the whole map is written out again for each
    // update.
    Json doc = Json::object();
    for (auto i = m_ticketLastSeen.constBegin(); i != m_ticketLastSeen.constEnd(); ++i)
        doc[i.key().toStdString()] = i.value().toStdString();
    m_prefs.setString(StorageKeys::supportTicketLastSeen(), JsonText::toQString(doc));
}

void SettingsProvider::registerServiceLogTap()
{
    if (m_showServiceLogs)
        return;
    // Each tap restarts the window, so the limit applies to the gap between taps, not to the whole
    // series. Taps at 0, 1.5, 3, 4.5 and 6 seconds unlock the logs, while a pause longer than 2
    // seconds starts the count again.
    m_tapTimer->stop();
    m_tapTimer->start();
    ++m_tapCount;
    if (m_tapCount >= kTapsToUnlock) {
        m_showServiceLogs = true;
        m_tapTimer->stop();
        m_prefs.setInt(StorageKeys::showServiceLogs(), 1);
    }
    emit changed();
}

// Stores all documents or none: every check comes before the first write, so a refused list leaves
// the earlier copy, its hash and its time untouched. Reading is more lenient and only skips
// damaged elements.
bool SettingsProvider::saveLegalDocuments(const Json &documents)
{
    if (!documents.is_array()) {
        qCWarning(lcSession).noquote() << "Failed to save legal documents: not a list";
        return false;
    }
    for (const Json &doc : documents) {
        if (!doc.is_object()) {
            qCWarning(lcSession).noquote() << "Failed to save legal documents: an element is not an object";
            return false;
        }
    }
    // An empty list is refused as incomplete. The front() calls below depend on this.
    bool complete = !documents.empty();
    for (const Json &doc : documents)
        complete = complete && legalDocumentComplete(doc);
    if (!complete) {
        qCWarning(lcSession).noquote() << "Refusing to cache incomplete legal documents";
        return false;
    }
    m_prefs.setString(StorageKeys::legalDocuments(), JsonText::toQString(documents));
    const auto hashIt = documents.front().find("hash");
    const QString hash = hashIt != documents.front().end() ? jsonAsText(*hashIt).trimmed() : QString();
    if (!hash.isEmpty())
        m_prefs.setString(StorageKeys::legalDocumentsHash(), hash);
    else
        removeKey(StorageKeys::legalDocumentsHash());
    m_prefs.setInt(StorageKeys::legalDocumentsSyncedAt(), Clock::instance().wallNow().millisecondsSinceEpoch());
    return true;
}

// Theme, language and route mode are kept, and so is the sealing key in memory, which the next
// save uses again. changed() is emitted several times on the way, so a slot run early still sees
// items cleared further down, such as the server list.
void SettingsProvider::clearUserData()
{
    // Emptied before anything else so that a persistConfig() still waiting for its key finds no
    // text when it resumes, and removes the entry instead of writing the old configuration back.
    m_encodedConfig.reset();
    m_encodedConfigSavedAt.reset();
    emit changed();
    removeKey(StorageKeys::encodedConfig());
    removeKey(StorageKeys::encodedConfigSavedAt());
    clearJson(m_serverList, StorageKeys::serverList());
    setSelectedZone(std::nullopt);
    clearMembershipCache();
    clearJson(m_cachedProducts, StorageKeys::cachedProducts());
    clearJson(m_cachedBonuses, StorageKeys::cachedBonuses());
    removeKey(StorageKeys::legalDocuments());
    removeKey(StorageKeys::legalDocumentsHash());
    removeKey(StorageKeys::legalDocumentsSyncedAt());
    removeKey(StorageKeys::userBonusStatus());
    emit changed();
    clearJson(m_cachedReferralRules, StorageKeys::cachedReferralRules());
    clearJson(m_cachedSupportTickets, StorageKeys::cachedSupportTickets());
    clearJson(m_cachedDownlineData, StorageKeys::cachedDownlineData());
    clearJson(m_cachedCommissionStats, StorageKeys::cachedCommissionStats());
    clearJson(m_cachedCommissionHistory, StorageKeys::cachedCommissionHistory());
    clearJson(m_cachedReferralStats, StorageKeys::cachedReferralStats());
    removeKey(StorageKeys::ticketLastSeenAt());
    emit changed();
    m_showServiceLogs = false;
    m_tapCount = 0;
    // The unlocking count and its timer are reset along with the switch, so the full number of
    // taps is needed again.
    m_tapTimer->stop();
    removeKey(StorageKeys::hasPurchasedProduct());
    removeKey(StorageKeys::showServiceLogs());
    emit changed();
}

#include "moc_settingsprovider.cpp"
