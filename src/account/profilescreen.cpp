/*
 * Backs the profile page with values computed on demand from the providers held in m_env, and with
 * the actions its buttons start. Provider change signals are funnelled into two coarse ones,
 * accountChanged and settingsChanged, so a getter needs no cache of its own and bound properties
 * are simply read again. The long actions are coroutines that hold QPointer guards and test them
 * after a wait, because the page or the provider can be destroyed while a request runs. The legal
 * document coroutines are static and receive their context and provider as arguments, so another
 * page can use them without a ProfileScreen.
 */
#include "profilescreen.h"

#include "accountenvironment.h"
#include "apiprovider.h"
#include "applocalizations.h"
#include "appsettings.h"
#include "clienterror.h"
#include "haptics.h"
#include "korrinmessenger.h"
#include "logcategories.h"
#include "ticketunread.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

using namespace std::chrono_literals;

namespace ProfileScreenLog {

// Logged at info level, since a missed refresh only leaves the earlier ticket cache in use.
// noquote() keeps QDebug from putting the text in quotation marks and escaping it.
void ticketCacheSkipped(const QString &error)
{
    qCInfo(lcAccount).noquote() << "Support ticket cache refresh skipped:" << error;
}

} // namespace ProfileScreenLog

ProfileScreen::ProfileScreen(QObject *parent) : QObject(parent), m_env(AccountEnvironment::app())
{
    connectProviders();
}

// The new environment has to be stored first, because connectProviders reads m_env. Both signals
// follow by hand: the values may differ under the new providers although neither provider has
// reported a change.
void ProfileScreen::setEnvironment(AccountEnvironment environment)
{
    m_env = std::move(environment);
    connectProviders();
    emit accountChanged();
    emit settingsChanged();
}

void ProfileScreen::connectProviders()
{
    // Handles from the previous environment are dropped before new ones are made. Otherwise the
    // old providers would go on triggering this page, and a second call with the same providers
    // would announce each change twice.
    for (const QMetaObject::Connection &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    if (ApiProvider *api = m_env.api) {
        // Membership, devices and referral data all feed properties that are notified by
        // accountChanged, so their states are forwarded to that one signal. The device model's
        // reset is forwarded too, next to the changed signal of the state that owns it.
        m_connections << connect(api->account(), &AccountState::changed, this, &ProfileScreen::accountChanged)
                      << connect(api->membership(), &MembershipState::changed, this, &ProfileScreen::accountChanged)
                      << connect(api->devicesOrders(), &DevicesOrdersState::changed, this, &ProfileScreen::accountChanged)
                      << connect(api->devicesOrders()->deviceModel(), &QAbstractItemModel::modelReset, this,
                                 &ProfileScreen::accountChanged)
                      << connect(api->referral(), &ReferralState::changed, this, &ProfileScreen::accountChanged);
    }
    // Wired independently of the API provider, so theme and language changes still reach a page
    // that has no ApiProvider.
    if (SettingsProvider *settings = m_env.settings)
        m_connections << connect(settings, &SettingsProvider::changed, this, &ProfileScreen::settingsChanged);
}

// ---- what the page shows ---------------------------------------------------

bool ProfileScreen::isSignedIn() const
{
    // The null test comes first, so getters that begin with isSignedIn() can use m_env.api without
    // testing it again.
    return m_env.api && m_env.api->account()->isAuthenticated();
}

bool ProfileScreen::isGuest() const
{
    return isSignedIn() && m_env.api->account()->isGuest();
}

bool ProfileScreen::isRegistered() const
{
    // Both tests are needed. Signed out, isGuest() is false, so its negation alone would report a
    // registered account.
    return isSignedIn() && !isGuest();
}

QString ProfileScreen::displayName() const
{
    if (!isSignedIn())
        return QString();
    return isGuest() ? AppLocalizations::instance()->guest() : m_env.api->account()->displayName();
}

bool ProfileScreen::isUsernameAccount() const
{
    return isSignedIn() && m_env.api->account()->isUsernameAccount();
}

// The guest case is settled before the account's own fields are looked at. After that a user name
// account gives its user name and any other account its e-mail address; a missing value becomes an
// empty string.
QString ProfileScreen::identifier() const
{
    if (!isSignedIn())
        return QString();
    if (isGuest())
        return AppLocalizations::instance()->guestAccountNotice();
    const AccountState *account = m_env.api->account();
    return (account->isUsernameAccount() ? account->username() : account->email()).value_or(QString());
}

QString ProfileScreen::userId() const
{
    return isSignedIn() ? m_env.api->account()->userUuid() : QString();
}

// Keeps the first and the fifth hyphen-separated group. An empty id splits into one empty part, so
// it falls under the size test and comes back empty, which is what a signed-out page gets.
QString ProfileScreen::maskUserId(const QString &id)
{
    const QStringList parts = id.split(QLatin1Char('-'));
    if (parts.size() < 5)
        return id;
    return parts[0] + QStringLiteral("-****-") + parts[4];
}

QString ProfileScreen::membershipLabelOf(const std::optional<Json> &membership)
{
    // Expired is the fallback for whatever is not clearly trial or active: no membership, a value
    // that is not an object, or a status that is missing or unknown. The object test has to
    // precede the field lookup.
    if (membership && membership->is_object()) {
        const QString status = JsonRead::stringIfString(*membership, "status").value_or(QString());
        if (status == u"trial")
            return QStringLiteral("Trial");
        if (status == u"active")
            return QStringLiteral("Member");
    }
    return QStringLiteral("Expired");
}

QString ProfileScreen::membershipLabel() const
{
    // Without a provider the same function is asked with no membership, so the fallback word is
    // decided in one place.
    return m_env.api ? membershipLabelOf(m_env.api->membership()->membership()) : membershipLabelOf(std::nullopt);
}

bool ProfileScreen::isMembershipLoading() const
{
    return m_env.api && m_env.api->membership()->isMembershipLoading();
}

QString ProfileScreen::registrationDateOf(const std::optional<QString> &date)
{
    // An ISO 8601 time starts with its date, so cutting at ten characters is enough:
    // 2025-03-09T14:20:00.000Z gives 2025-03-09. No time zone conversion takes place. A missing or
    // empty value takes the placeholder, which reads 2024-01-01; registrationDate() passes none
    // when nobody is signed in.
    const QString text = date && !date->isEmpty() ? *date : QStringLiteral("2024-01-01T00:00:00.000Z");
    return text.left(10);
}

QString ProfileScreen::registrationDate() const
{
    return registrationDateOf(isSignedIn() ? m_env.api->account()->registrationDate() : std::nullopt);
}

int ProfileScreen::deviceCount() const
{
    return m_env.api ? int(m_env.api->devicesOrders()->devices().size()) : 0;
}

QString ProfileScreen::referralCode() const
{
    return m_env.api ? m_env.api->referral()->referralCode() : QString();
}

bool ProfileScreen::isDark() const
{
    return m_env.settings && m_env.settings->isDarkMode();
}

const QList<QPair<QString, QString>> &ProfileScreen::languageNames()
{
    // Built on the first call and returned by reference, so callers iterate without copying. The
    // codes are offered by languageOptions, passed on by selectLanguage and compared with the
    // current tag in languageName, so a new row needs exactly the spelling the settings use, such
    // as zh_SG with an underscore.
    static const QList<QPair<QString, QString>> names = {
        {QStringLiteral("en"), QStringLiteral("English")},
        {QStringLiteral("fil"), QStringLiteral("Filipino")},
        {QStringLiteral("fr"), QStringLiteral("Français")},
        {QStringLiteral("de"), QStringLiteral("Deutsch")},
        {QStringLiteral("id"), QStringLiteral("Bahasa Indonesia")},
        {QStringLiteral("it"), QStringLiteral("Italiano")},
        {QStringLiteral("jv"), QStringLiteral("Basa Jawa")},
        {QStringLiteral("ms"), QStringLiteral("Bahasa Melayu")},
        {QStringLiteral("pt"), QStringLiteral("Português")},
        {QStringLiteral("es"), QStringLiteral("Español")},
        {QStringLiteral("tr"), QStringLiteral("Türkçe")},
        {QStringLiteral("vi"), QStringLiteral("Tiếng Việt")},
        {QStringLiteral("zh"), QStringLiteral("繁體中文")},
        {QStringLiteral("zh_SG"), QStringLiteral("简体中文(新加坡)")},
        {QStringLiteral("bn"), QStringLiteral("বাংলা")},
        {QStringLiteral("my"), QStringLiteral("မြန်မာ")},
        {QStringLiteral("km"), QStringLiteral("ភាសាខ្មែរ")},
        {QStringLiteral("hi"), QStringLiteral("हिन्दी")},
        {QStringLiteral("ja"), QStringLiteral("日本語")},
        {QStringLiteral("ko"), QStringLiteral("한국어")},
        {QStringLiteral("ru"), QStringLiteral("Русский")},
        {QStringLiteral("ta"), QStringLiteral("தமிழ்")},
        {QStringLiteral("te"), QStringLiteral("తెలుగు")},
        {QStringLiteral("th"), QStringLiteral("ไทย")},
        {QStringLiteral("ar"), QStringLiteral("العربية")},
        {QStringLiteral("fa"), QStringLiteral("فارسی")},
        {QStringLiteral("ur"), QStringLiteral("اردو")},
    };
    return names;
}

QVariantList ProfileScreen::languageOptions()
{
    QVariantList options;
    // The first option carries no name, unlike the languages after it, so whoever shows the list
    // has to supply the text for "system".
    options << QVariantMap{{QStringLiteral("code"), QStringLiteral("system")}, {QStringLiteral("name"), QString()}};
    for (const auto &[code, name] : languageNames())
        options << QVariantMap{{QStringLiteral("code"), code}, {QStringLiteral("name"), name}};
    return options;
}

QString ProfileScreen::currentLanguage() const
{
    // Without settings the answer is the code of the first entry in languageOptions, so the sheet
    // still has an option to mark.
    return m_env.settings ? m_env.settings->currentLocaleTag() : QStringLiteral("system");
}

QString ProfileScreen::languageName() const
{
    const QString tag = currentLanguage();
    // The match is exact: zh_SG finds its own row and does not fall back to zh. A tag outside the
    // table, "system" included, runs through the loop and gives an empty name.
    for (const auto &[code, name] : languageNames()) {
        if (code == tag)
            return name;
    }
    return QString();
}

QString ProfileScreen::appVersion() const
{
    return m_env.settings ? m_env.settings->appVersion() : QString();
}

bool ProfileScreen::hasUnreadSupportReplies() const
{
    if (!m_env.settings)
        return false;
    // Judged from what the settings hold, the ticket list that refresh() saves and the last-seen
    // record. ApiProvider is not consulted here.
    return TicketUnread::hasUnreadSupportReplies(m_env.settings->cachedSupportTickets(),
                                                 m_env.settings->supportTicketLastSeen());
}

// ---- actions -----------------------------------------------------------------

void ProfileScreen::logout()
{
    // The returned task is dropped on purpose of having a plain void call for QML. A QCoro task
    // starts at once and its coroutine goes on after the task object is gone.
    confirmLogout();
}

QCoro::Task<> ProfileScreen::confirmLogout()
{
    // m_loggingOut is both the lock against a second sign-out and the value behind isLoading. It
    // is raised before the wait and lowered after it, and accountChanged is emitted both times
    // because isLoading is notified by that signal.
    if (!m_env.api || m_loggingOut)
        co_return;
    QPointer<ProfileScreen> self(this);
    QPointer<ApiProvider> api(m_env.api);
    // A guest account is only forgotten on this device.
    const bool localOnly = api->account()->isGuest();
    m_loggingOut = true;
    emit accountChanged();
    auto out = api->logout(localOnly);
    co_await std::move(out);
    // The page may have been destroyed during the wait, and then the coroutine's this pointer
    // dangles. From here on members are reached through self only.
    if (!self)
        co_return;
    self->m_loggingOut = false;
    emit self->accountChanged();
    KorrinMessenger::instance()->showSuccess(AppLocalizations::instance()->loggedOutSuccessfully(), self->m_view);
    self->m_env.goTo(QStringLiteral("/profile"));
}

void ProfileScreen::openLogin()
{
    Haptics::instance()->tap();
    m_env.pushPage(QStringLiteral("/login"));
}

void ProfileScreen::openRoute(const QString &path)
{
    Haptics::instance()->tap();
    m_env.pushPage(path);
}

// Without a provider an error is shown and the page stays. A signed-in user, guests included, gets
// the support page pushed; anyone else is warned and sent to the profile route with
// showLoginGuide=true.
void ProfileScreen::openSupport()
{
    if (!m_env.api) {
        KorrinMessenger::instance()->showError(AppLocalizations::instance()->serviceUnavailable(), m_view);
        return;
    }
    if (isSignedIn()) {
        m_env.pushPage(QStringLiteral("/support"));
        return;
    }
    KorrinMessenger::instance()->showWarning(AppLocalizations::instance()->loginToContinue(), 2500ms, m_view);
    m_env.goTo(QStringLiteral("/profile?showLoginGuide=true"));
}

void ProfileScreen::openWebsite()
{
    Haptics::instance()->tap();
    const QUrl url(AppSettings::instance().string(QString::fromLatin1(AppSettings::Website)));
    // Only a valid https address reaches the desktop's browser; plain http ends in the notice too.
    // The .invalid top-level domain is reserved and does not resolve, so a placeholder host under
    // it is caught here and not left to fail in the browser.
    if (!url.isValid() || url.scheme() != u"https" || url.host().endsWith(u".example.invalid")) {
        KorrinMessenger::instance()->showInfo(QStringLiteral("Local demo only — no Tessary website is configured."),
                                              KorrinMessenger::kInfoDuration, {}, m_view);
        return;
    }
    QDesktopServices::openUrl(url);
}

void ProfileScreen::copyUserId()
{
    // The full id goes to the clipboard, not the masked form the page can show. Signed out the id
    // is empty, and the clipboard keeps what it had.
    const QString id = userId();
    if (id.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(id);
    Haptics::instance()->tap();
    KorrinMessenger::instance()->showInfo(AppLocalizations::instance()->uidCopied(), 4000ms, {}, m_view);
}

void ProfileScreen::toggleAbout()
{
    Haptics::instance()->tap();
    if (SettingsProvider *settings = m_env.settings) {
        // The tap has to be registered before the count is read. The test is for exactly five, so
        // a count of 4 or 6 shows no message, and showServiceLogs() must be on as well. Opening
        // and closing taps both count.
        settings->registerServiceLogTap();
        if (settings->serviceLogTapCount() == 5 && settings->showServiceLogs()) {
            // The action may be pressed after the page has gone, so it captures a QPointer instead
            // of this and then does nothing.
            QPointer<ProfileScreen> self(this);
            MessengerAction action;
            action.label = AppLocalizations::instance()->goToDashboard();
            action.onPressed = [self] {
                if (self)
                    self->m_env.goTo(QStringLiteral("/dashboard"));
            };
            KorrinMessenger::instance()->showInfo(AppLocalizations::instance()->developerModeActivated(), 3000ms,
                                                  std::move(action), m_view);
        }
    }
    // An empty string means that no section is open, so taps alternate between "about" and empty.
    m_expandedSection = m_expandedSection == u"about" ? QString() : QStringLiteral("about");
    emit expandedSectionChanged();
}

void ProfileScreen::toggleTheme()
{
    Haptics::instance()->tap();
    if (m_env.settings)
        m_env.settings->toggleTheme();
}

void ProfileScreen::selectLanguage(const QString &code)
{
    Haptics::instance()->tap();
    if (!m_env.settings)
        return;
    // "system" becomes an empty optional, so no particular language is fixed. Any other code is
    // passed on as given, without a lookup in languageNames.
    m_env.settings->setLanguage(code == u"system" ? std::optional<QString>() : std::optional<QString>(code));
}

void ProfileScreen::startRefresh()
{
    refresh();
}

QCoro::Task<> ProfileScreen::refresh()
{
    // The loads run one after another, and api is tested again between them because the provider
    // can go during any wait. A page that goes does not stop the chain: the provider's states are
    // still refreshed, and self is needed only for the settings and the closing signal.
    QPointer<ProfileScreen> self(this);
    QPointer<ApiProvider> api(m_env.api);
    if (!api)
        co_return;
    // Raised after the provider test, so a page without a provider does not enter the refreshing
    // state.
    m_refreshing = true;
    emit accountChanged();
    auto check = api->checkAuth(false);
    co_await std::move(check);
    // Membership, devices and referral data belong to an account, so they are skipped when the
    // check leaves nobody signed in. The configuration further down is loaded either way.
    if (api && api->account()->isAuthenticated()) {
        auto membership = api->membership()->refreshMembership();
        co_await std::move(membership);
        if (api) {
            auto devices = api->devicesOrders()->loadDevices();
            co_await std::move(devices);
        }
        if (api) {
            auto code = api->referral()->loadReferralCode();
            co_await std::move(code);
        }
        if (api) {
            auto stats = api->referral()->loadReferralStats();
            co_await std::move(stats);
        }
    }
    if (api) {
        auto config = api->membership()->refreshConfig();
        co_await std::move(config);
    }
    // The support tickets' cache: only a list the server gave replaces it.
    if (api && api->account()->isAuthenticated()) {
        // The sign-in state has just been read again instead of reusing the earlier answer, since
        // several waits lie between the two.
        auto tickets = api->support()->loadTickets();
        const ServiceResult<Json> loaded = co_await std::move(tickets);
        // Success alone is not enough: the data test protects the dereference in the branch below.
        if (!loaded.isSuccess() || !loaded.data()) {
            ProfileScreenLog::ticketCacheSkipped(loaded.error().value_or(QString()));
        } else if (self && self->m_env.settings) {
            // The settings are reached through the page's m_env, which goes with the page. If self
            // is null the loaded list is dropped.
            self->m_env.settings->saveSupportTicketsCache(*loaded.data());
        }
    }
    if (!self)
        co_return;
    self->m_refreshing = false;
    emit self->accountChanged();
}

// ---- legal documents ---------------------------------------------------------

QCoro::Task<std::optional<QString>> ProfileScreen::loadLegalDocument(ApiProvider *api, LegalDocumentDialog::Kind kind)
{
    // No provider, no complete document, a field without text and a std::exception all end in
    // std::nullopt, so openDocument can pass the result on without error handling of its own.
    QPointer<ApiProvider> guarded(api);
    if (!guarded)
        co_return std::nullopt;
    try {
        const Json loaded = co_await guarded->loadLegalDocuments();
        const Json documents = LegalDocumentDialog::completeDocuments(loaded);
        // Keeps front() from being called on an empty list.
        if (documents.empty())
            co_return std::nullopt;
        const char *key = kind == LegalDocumentDialog::Kind::userAgreement ? "user_agreement" : "privacy_policy";
        co_return JsonRead::stringIfString(documents.front(), key);
    } catch (const std::exception &e) {
        qCWarning(lcAccount).noquote() << "[Profile] Legal documents not loaded:" << ClientError::describe(e);
    }
    co_return std::nullopt;
}

QCoro::Task<> ProfileScreen::openDocument(QObject *context, ApiProvider *api, LegalDocumentDialog::Kind kind)
{
    // A null context is allowed and differs from one that was destroyed. The raw pointer is kept
    // only to tell whether a context was given, while the QPointer turns null when that object
    // goes; only the combination of the two stops the dialog.
    QPointer<QObject> guardedContext(context);
    const std::optional<QString> text = co_await loadLegalDocument(api, kind);
    // A page that went meanwhile opens nothing.
    if (context && !guardedContext)
        co_return;
    // Reached without a text as well, so a failed load still opens the dialog, which receives
    // std::nullopt.
    LegalDocumentDialog::instance()->showDocument(kind, guardedContext, text);
}

QCoro::Task<> ProfileScreen::openUserAgreement(QObject *context, ApiProvider *api)
{
    // Hands on the task of openDocument without co_await, so no second coroutine is created.
    return openDocument(context, api, LegalDocumentDialog::Kind::userAgreement);
}

QCoro::Task<> ProfileScreen::openPrivacyPolicy(QObject *context, ApiProvider *api)
{
    return openDocument(context, api, LegalDocumentDialog::Kind::privacyPolicy);
}

void ProfileScreen::openUserAgreement()
{
    // The static coroutine works on the view and provider passed here and does not touch this
    // object, so dropping the task needs no guard for the ProfileScreen itself.
    openUserAgreement(m_view, m_env.api);
}

void ProfileScreen::openPrivacyPolicy()
{
    openPrivacyPolicy(m_view, m_env.api);
}

#include "moc_profilescreen.cpp"
