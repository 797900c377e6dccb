// Test helpers for the account pages in Qt Quick: a real ApiProvider over
// the local backend, on a fake clock that only the tests move, and the
// router's moves recorded instead of made. Screenshots go to the folder in
// LUMVAREN_SHOT_DIR (the build folder by default).
#include "accountenvironment.h"
#include "apiclient.h"
#include "apiprovider.h"
#include "apiservice.h"
#include "appicons.h"
#include "applocalizations.h"
#include "appsettings.h"
#include "apptheme.h"
#include "backenddata.h"
#include "configvault.h"
#include "credentialstore.h"
#include "korrinmessenger.h"
#include "networkmanager.h"
#include "peercase.h"
#include "pooledhttpclient.h"
#include "preferences.h"
#include "settingsprovider.h"
#include "pagetestsetup.h"
#include "shotsupport.h"
#include "taskrunner.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QQmlContext>
#include <QQmlEngine>

using namespace std::chrono_literals;

namespace {

// Used by each runToCompletion() call below. `holdClock` reports true while PooledHttpClient
// counts a request in flight, the moments when fake time should wait for a real answer.
const DriveOptions kDrive{.realQuiet = 2ms, .holdClock = [] { return PooledHttpClient::inFlightEverywhere() > 0; }};

// The singleton through which QML tests drive the account pages. start() builds preferences,
// client, service, settings and provider on top of the local backend, then hands them to the pages
// through AccountEnvironment; the other invokables act on that state or read it. start() can be
// called again for a fresh run on the same backend. Navigation callbacks end in record(), which
// QML sees as lastNavigation.
class TestAccount : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString lastNavigation READ lastNavigation NOTIFY navigated)
    Q_PROPERTY(QString screenshotDir READ screenshotDir CONSTANT)
public:
    // Declaration order matters here: members are destroyed in reverse, so the provider goes
    // before the service, the service before the client, and the backend last.
    PeerCase peers;
    QTemporaryDir dir;
    std::unique_ptr<SettingsPreferences> prefs;
    MemoryCredentialStore creds;
    CredentialConfigKeyStore keyStore;
    std::unique_ptr<ApiClient> client;
    std::unique_ptr<ApiService> service;
    std::unique_ptr<SettingsProvider> settings;
    std::unique_ptr<ApiProvider> provider;
    // Owners of earlier runs' objects. A shared_ptr<void> made from a unique_ptr still runs the
    // right deleter, so one list can hold different types. Each start() adds five entries, empty
    // ones on the first run.
    std::vector<std::shared_ptr<void>> retiredState;
    QStringList moves;
    // Set by start() from `peers` and not deleted here; null before the first run.
    BackendData *data = nullptr;

    QString lastNavigation() const { return moves.isEmpty() ? QString() : moves.constLast(); }
    QString screenshotDir() const
    {
        const QString dir = qEnvironmentVariable("LUMVAREN_SHOT_DIR");
        return dir.isEmpty() ? QStringLiteral(LUMVAREN_SCREENSHOT_DIR) : dir;
    }

    // A fresh backend and a fresh account state that found its endpoint.
    Q_INVOKABLE bool start()
    {
        // The last run's objects are kept, not destroyed: a page destroyed
        // later, or an answer still on its way, may reach them.
        retiredState.emplace_back(std::move(provider));
        retiredState.emplace_back(std::move(settings));
        retiredState.emplace_back(std::move(service));
        retiredState.emplace_back(std::move(client));
        retiredState.emplace_back(std::move(prefs)); // the settings above still write to it
        moves.clear();
        // The backend is started once and serves later runs too; only its data is renewed below.
        // If start() returns false before the provider is rebuilt, `provider` stays null and
        // signIn(), signedIn() and userUuid() fall back to their null checks.
        if (!peers.peer()) {
            if (!peers.start({{QString::fromLatin1(AppSettings::EndpointOverride), QStringLiteral("https://api.lumvaren.test/v1")},
                              {QString::fromLatin1(AppSettings::SupportEmail), QStringLiteral("help@lumvaren.test")}}))
                return false;
        }
        data = peers.freshData();
        CredentialStore::setInstance(&creds);
        // Process-wide network state would otherwise carry over from the previous run, so it is
        // reset before the new client is built on it.
        NetworkManager::instance().resetForTests();
        PooledHttpClient::resetShared();
        // Each run gets its own file (prefs-1.ini, then prefs-2.ini), so retired settings that
        // still write cannot change the new run's preferences.
        prefs = std::make_unique<SettingsPreferences>(dir.filePath(QStringLiteral("prefs-%1.ini").arg(++m_runs)));
        Preferences::setInstance(prefs.get());
        client = std::make_unique<ApiClient>(NetworkManager::instance());
        service = std::make_unique<ApiService>(*client);
        FakeClock &clock = peers.clock();
        // Each stage is driven to its end before the next one starts: storage, then settings, then
        // startup. A stage that does not complete makes start() return false.
        TaskWatch<> init(service->initStorage());
        if (!runToCompletion(clock, init, kDrive))
            return false;
        settings = std::make_unique<SettingsProvider>(*prefs, *client, &keyStore);
        TaskWatch<> loaded(settings->waitLoaded());
        if (!runToCompletion(clock, loaded, kDrive))
            return false;
        provider = std::make_unique<ApiProvider>(*service);
        // The provider exists and knows the settings before startup runs below.
        provider->attachSettings(settings.get());
        TaskWatch<> startup(service->ensureStartup());
        if (!runToCompletion(clock, startup, kDrive))
            return false;
        // The environment is given plain pointers; the members, and later retiredState, keep the
        // objects alive for pages that still use them.
        AccountEnvironment env;
        env.api = provider.get();
        env.settings = settings.get();
        // Moves are recorded as a verb and its argument: a page that goes to "/login" leaves "go
        // /login" in lastNavigation.
        env.go = [this](const QString &p) { record(QStringLiteral("go ") + p); };
        env.push = [this](const QString &p) { record(QStringLiteral("push ") + p); };
        env.pop = [this](const QVariant &r) {
            record(QStringLiteral("pop ") + r.toString());
            // Nothing is really popped. Reporting success here, and true from canPop, lets a page
            // follow its ordinary way back.
            return true;
        };
        env.canPop = [] { return true; };
        AccountEnvironment::setApp(env);
        // As the application does: the chosen theme and language apply at once.
        QObject::connect(settings.get(), &SettingsProvider::changed, settings.get(), [s = settings.get(), applied = QString()]() mutable {
            AppTheme::instance()->setDark(s->isDarkMode());
            // `changed` covers more than the language, so the tag is compared with the last one
            // applied. `applied` lives in the lambda and starts empty: an empty tag at first does
            // nothing, "de" loads "de", and a return to the empty tag then loads "en".
            if (applied != s->localeTag()) {
                applied = s->localeTag();
                AppLocalizations::instance()->useLanguage(applied.isEmpty() ? QStringLiteral("en") : applied);
            }
        });
        return true;
    }
    // Signs in: "email", "username" or "guest".
    Q_INVOKABLE bool signIn(const QString &kind)
    {
        // Null until start() has got as far as building the provider.
        if (!provider)
            return false;
        if (kind == u"guest") {
            auto out = runToCompletion(peers.clock(), provider->bootstrapGuest(), kDrive);
            // Success needs both a finished task and a true answer from it.
            return out && *out;
        }
        // Any kind other than "guest" and "username" signs in by email.
        const QString who = kind == u"username" ? QString::fromLatin1(BackendData::kUsername) : QString::fromLatin1(BackendData::kEmail);
        auto out = runToCompletion(peers.clock(), provider->login(who, QString::fromLatin1(BackendData::kPassword)), kDrive);
        return out && *out;
    }
    Q_INVOKABLE QString clipboardText() const { return QGuiApplication::clipboard()->text(); }
    Q_INVOKABLE QString userUuid() const { return provider ? provider->account()->userUuid() : QString(); }
    Q_INVOKABLE bool serviceLogsShown() const { return settings && settings->showServiceLogs(); }
    // No account state at all (the pages without a backend).
    Q_INVOKABLE void startWithoutApi()
    {
        moves.clear();
        // `api` and `settings` keep their defaults, as do the push and pop callbacks. Objects from
        // an earlier start() stay in place, so signedIn() and userUuid() still answer from them.
        AccountEnvironment env;
        env.go = [this](const QString &p) { record(QStringLiteral("go ") + p); };
        AccountEnvironment::setApp(env);
    }

    Q_INVOKABLE void advance(int ms) { peers.clock().advance(std::chrono::milliseconds(ms)); }
    Q_INVOKABLE QString codeSentTo(const QString &email) const
    {
        // Empty both before the first start() and when the backend has no code for the address.
        return data ? data->codeSentTo(email).value_or(QString()) : QString();
    }
    Q_INVOKABLE void setClipboard(const QString &text) { QGuiApplication::clipboard()->setText(text); }
    Q_INVOKABLE bool signedIn() const { return provider && provider->account()->isAuthenticated(); }
    Q_INVOKABLE int count(const QString &key) const { return peers.peer() ? peers.peer()->count(key) : 0; }
    // The window of `item` to a PNG under the screenshot folder.
    Q_INVOKABLE bool shoot(QQuickItem *item, const QString &name)
    {
        return Shots::save(item, screenshotDir(), name);
    }

signals:
    void navigated();

private:
    void record(const QString &move)
    {
        // Appended before the signal, so that a binding on lastNavigation reads the new move.
        moves << move;
        emit navigated();
    }
    int m_runs = 0;
};

} // namespace

void lumvarenQmlTestSetup(QQmlEngine *engine)
{
    Q_UNUSED(engine)
    if (!preparePageTests())
        return;
    // Static because the registration keeps a pointer to it and the object must outlive the
    // engine. It is built only once preparePageTests() has succeeded; otherwise the Lumvaren.Test
    // singleton is not registered.
    static TestAccount instance;
    qmlRegisterSingletonInstance("Lumvaren.Test", 1, 0, "TestAccount", &instance);
}

#include "accountqmlsetup.moc"
