// Test helpers for the shop's membership and bonus sections in Qt Quick: a
// real ApiProvider over the local backend, on a fake clock that only the
// tests move, with the signed-in account's membership and bonuses set at the
// backend. Screenshots go to the folder in LUMVAREN_SHOT_DIR (the build
// folder by default).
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
#include "datehelpers.h"
#include "networkmanager.h"
#include "peercase.h"
#include "pooledhttpclient.h"
#include "preferences.h"
#include "recordjson.h"
#include "settingsprovider.h"
#include "pagetestsetup.h"
#include "shotsupport.h"
#include "taskrunner.h"

#include <QDir>
#include <QGuiApplication>
#include <QJSValue>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QQmlContext>
#include <QQmlEngine>

#include <vector>

using namespace std::chrono_literals;

namespace {

class TestShop : public QObject
{
    Q_OBJECT
    Q_PROPERTY(ApiProvider *api READ api NOTIFY apiChanged)
    Q_PROPERTY(QString screenshotDir READ screenshotDir CONSTANT)
public:
    PeerCase peers;
    QTemporaryDir dir;
    std::unique_ptr<SettingsPreferences> prefs;
    MemoryCredentialStore creds;
    CredentialConfigKeyStore keyStore;
    std::unique_ptr<ApiClient> client;
    std::unique_ptr<ApiService> service;
    std::unique_ptr<SettingsProvider> settings;
    std::unique_ptr<ApiProvider> provider;
    std::vector<std::unique_ptr<TaskWatch<>>> held; // loads the backend leaves unanswered
    BackendData *data = nullptr;
    QString accountId;

    // The last run's objects stay alive at exit as well (see start()).
    ~TestShop() override { abandonRun(); }

    ApiProvider *api() const { return provider.get(); }
    QString screenshotDir() const
    {
        const QString dir = qEnvironmentVariable("LUMVAREN_SHOT_DIR");
        return dir.isEmpty() ? QStringLiteral(LUMVAREN_SCREENSHOT_DIR) : dir;
    }

    // A fresh backend and a fresh, signed-out provider that found its endpoint.
    Q_INVOKABLE bool start()
    {
        answerHeld();
        abandonRun();
        emit apiChanged();
        accountId.clear();
        if (!peers.peer()) {
            if (!peers.start({{QString::fromLatin1(AppSettings::EndpointOverride), QStringLiteral("https://api.lumvaren.test/v1")}}))
                return false;
        }
        data = peers.freshData();
        CredentialStore::setInstance(&creds);
        NetworkManager::instance().resetForTests();
        PooledHttpClient::resetShared();
        prefs = std::make_unique<SettingsPreferences>(dir.filePath(QStringLiteral("prefs-%1.ini").arg(++m_runs)));
        Preferences::setInstance(prefs.get());
        client = std::make_unique<ApiClient>(NetworkManager::instance());
        service = std::make_unique<ApiService>(*client);
        FakeClock &clock = peers.clock();
        TaskWatch<> init(service->initStorage());
        if (!runToCompletion(clock, init, drive()))
            return false;
        settings = std::make_unique<SettingsProvider>(*prefs, *client, &keyStore);
        TaskWatch<> loaded(settings->waitLoaded());
        if (!runToCompletion(clock, loaded, drive()))
            return false;
        provider = std::make_unique<ApiProvider>(*service);
        provider->attachSettings(settings.get());
        TaskWatch<> startup(service->ensureStartup());
        if (!runToCompletion(clock, startup, drive()))
            return false;
        emit apiChanged();
        return true;
    }
    // Signs in with the e-mail account and loads its data.
    Q_INVOKABLE bool signIn()
    {
        if (!provider)
            return false;
        auto out = runToCompletion(peers.clock(),
                                   provider->login(QString::fromLatin1(BackendData::kEmail), QString::fromLatin1(BackendData::kPassword)),
                                   drive());
        accountId = data->accountByEmail(QString::fromLatin1(BackendData::kEmail))->id;
        return out && *out && idle();
    }
    // The account's membership at the backend (a JSON object; times as
    // offsets from now in seconds under "expires_in" and "updated_ago", or
    // as given), then a membership refresh.
    Q_INVOKABLE bool setMembership(const QString &json)
    {
        if (!provider || accountId.isEmpty())
            return false;
        Json m = Json::parse(json.toStdString());
        const UtcTime now = DateHelpers::nowUtc();
        if (m.contains("expires_in")) {
            m["expired_at"] = RecordJson::formatTime(now + std::chrono::seconds(m["expires_in"].get<qint64>())).toStdString();
            m.erase("expires_in");
        }
        if (m.contains("updated_ago")) {
            m["updated_at"] = RecordJson::formatTime(now - std::chrono::seconds(m["updated_ago"].get<qint64>())).toStdString();
            m.erase("updated_ago");
        }
        data->setMembership(accountId, m);
        TaskWatch<> watch(provider->membership()->refreshMembership());
        return runToCompletion(peers.clock(), watch, drive());
    }
    // A membership refresh that the backend answers only a minute later (or
    // at the next start): the provider shows its loading state meanwhile.
    Q_INVOKABLE void holdMembership()
    {
        peers.peer()->setFault(QStringLiteral("GET /member"), slowAnswer());
        held.push_back(std::make_unique<TaskWatch<>>(provider->membership()->refreshMembership()));
    }
    // No membership held (as after a server answer without one).
    Q_INVOKABLE void clearMembership()
    {
        provider->membership()->clearMembershipState(false);
        provider->membership()->notify();
    }
    // The same for the bonus list.
    Q_INVOKABLE void holdBonuses()
    {
        peers.peer()->setFault(QStringLiteral("GET /bonus"), slowAnswer());
        peers.peer()->setFault(QStringLiteral("POST /public/bonus"), slowAnswer());
        held.push_back(std::make_unique<TaskWatch<>>(provider->shop()->loadBonuses()));
    }
    // The bonus list at the backend (the account's when signed in, the public
    // one otherwise), then a bonus load.
    Q_INVOKABLE bool setBonuses(const QString &json)
    {
        if (!provider)
            return false;
        const Json list = Json::parse(json.toStdString());
        if (BackendData::Account *a = data->findAccount(accountId))
            a->bonuses = list;
        data->setPublicBonuses(list);
        TaskWatch<> watch(provider->shop()->loadBonuses());
        return runToCompletion(peers.clock(), watch, drive());
    }
    // The products and bonuses afresh from the backend.
    Q_INVOKABLE bool refreshShop()
    {
        if (!provider)
            return false;
        TaskWatch<> watch(provider->shop()->refreshShop(true));
        return runToCompletion(peers.clock(), watch, drive()) && idle();
    }
    // The next claims are refused with this envelope code.
    Q_INVOKABLE void refuseClaims()
    {
        PeerFault fault;
        fault.code = 400;
        fault.message = QStringLiteral("Bonus not available");
        peers.peer()->setFault(QStringLiteral("POST /bonus"), fault);
    }
    // Moves the fake clock until `condition` (a function) answers true,
    // holding it while requests are on their way.
    Q_INVOKABLE bool driveUntil(QJSValue condition)
    {
        return driveFakeClock(peers.clock(), [&condition] { return condition.call().toBool(); }, drive());
    }
    // Lets every request on its way finish.
    Q_INVOKABLE bool idle()
    {
        return driveFakeClock(peers.clock(), [] { return PooledHttpClient::inFlightEverywhere() == 0; }, drive());
    }
    Q_INVOKABLE void advance(int ms) { peers.clock().advance(std::chrono::milliseconds(ms)); }
    Q_INVOKABLE int count(const QString &key) const { return peers.peer() ? peers.peer()->count(key) : 0; }
    // The body of the last request with this key, as text.
    Q_INVOKABLE QString lastBody(const QString &key) const
    {
        if (!peers.peer())
            return QString();
        const QList<PeerRequest> all = peers.peer()->requests();
        for (auto it = all.crbegin(); it != all.crend(); ++it) {
            if (it->routeKey() == key)
                return QString::fromUtf8(it->body);
        }
        return QString();
    }
    // The window of `item` to a PNG under the screenshot folder.
    Q_INVOKABLE bool shoot(QQuickItem *item, const QString &name)
    {
        return Shots::save(item, screenshotDir(), name);
    }

signals:
    void apiChanged();

private:
    // The last run's objects are left alive, not destroyed: its delayed
    // loads, retries and follow-up requests may still be on their way, and
    // they end against live objects. The next run talks only to its own.
    // The answers held back for the last run's loading state are given now:
    // a request of it still on its way would hold the next run's drives on
    // the fake clock until their real-time bound.
    void answerHeld()
    {
        if (held.empty())
            return;
        peers.clock().advance(std::chrono::milliseconds(*slowAnswer().delayMs));
        settle([] { return PooledHttpClient::inFlightEverywhere() == 0; });
    }
    void abandonRun()
    {
        for (auto &watch : held)
            (void)watch.release();
        held.clear();
        if (provider)
            provider->dispose();
        (void)provider.release();
        (void)settings.release();
        (void)service.release();
        (void)client.release();
        (void)prefs.release();
    }
    // Holds the fake clock while requests are on their way, except answers
    // the backend delays on purpose; made afresh for each drive.
    DriveOptions drive() const { return peers.driveOptions(2ms); }
    static PeerFault slowAnswer()
    {
        PeerFault fault;
        fault.delayMs = 60000;
        return fault;
    }
    int m_runs = 0;
};

} // namespace

void lumvarenQmlTestSetup(QQmlEngine *engine)
{
    Q_UNUSED(engine)
    if (!preparePageTests())
        return;
    static TestShop instance;
    qmlRegisterSingletonInstance("Lumvaren.Test", 1, 0, "TestShop", &instance);
}

#include "sectionsqmlsetup.moc"
