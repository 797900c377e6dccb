// Test helpers for the wallet page in Qt Quick: a real ApiProvider over the
// local backend, on a fake clock that only the tests move, the router's
// moves recorded instead of made, and the backend's wallet set by hand.
// Screenshots go to the folder in LUMVAREN_SHOT_DIR (the build folder by
// default).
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
#include "guardedcall.h"
#include "korrinmessenger.h"
#include "logcapture.h"
#include "networkmanager.h"
#include "peercase.h"
#include "peerfault.h"
#include "pooledhttpclient.h"
#include "preferences.h"
#include "referraldata.h"
#include "referralenvironment.h"
#include "settingsprovider.h"
#include "pagetestsetup.h"
#include "shotsupport.h"
#include "taskrunner.h"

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

namespace walletqml {

// The predicate is true as long as a pooled HTTP request is in flight. Each wait in start() uses
// these same options.
const DriveOptions kDrive{.realQuiet = 2ms, .holdClock = [] { return PooledHttpClient::inFlightEverywhere() > 0; }};

// The object that QML tests drive. start() has to come first: it builds the client objects and
// sets data, which the wallet and rule helpers use directly. After that the tests change the
// backend, move the clock and read back what the page did.
class TestWallet : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString lastNavigation READ lastNavigation NOTIFY navigated)
public:
    // Members are destroyed in reverse order, so the provider goes before the settings, service
    // and client it was built on, and the backend goes last.
    PeerCase peers;
    QTemporaryDir dir;
    std::unique_ptr<SettingsPreferences> prefs;
    MemoryCredentialStore creds;
    CredentialConfigKeyStore keyStore;
    std::unique_ptr<ApiClient> client;
    std::unique_ptr<ApiService> service;
    std::unique_ptr<SettingsProvider> settings;
    std::unique_ptr<ApiProvider> provider;
    // A shared_ptr to void remembers how to delete the object it was made from, so one list can
    // hold retired objects of different types.
    std::vector<std::shared_ptr<void>> retiredState;
    std::unique_ptr<LogCapture> logs;
    QStringList moves;
    // Null until start() has run, and replaced on each run.
    BackendData *data = nullptr;

    QString lastNavigation() const { return moves.isEmpty() ? QString() : moves.constLast(); }
    QString screenshotDir() const
    {
        const QString d = qEnvironmentVariable("LUMVAREN_SHOT_DIR");
        return d.isEmpty() ? QStringLiteral(LUMVAREN_SCREENSHOT_DIR) : d;
    }

    // A fresh backend and a signed-in user-name account (an empty wallet).
    Q_INVOKABLE bool start(bool signIn = true, const QString &rule = QString())
    {
        // The last run's objects are kept, not destroyed: a page destroyed
        // later, or an answer still on its way, may reach them.
        retiredState.emplace_back(std::move(provider));
        retiredState.emplace_back(std::move(settings));
        retiredState.emplace_back(std::move(service));
        retiredState.emplace_back(std::move(client));
        retiredState.emplace_back(std::move(prefs)); // the settings above still write to it
        moves.clear();
        // The old capture has to end first. Assigning alone would build the new one while the old
        // one still exists.
        logs.reset();
        logs = std::make_unique<LogCapture>();
        if (!peers.peer()) {
            if (!peers.start({{QString::fromLatin1(AppSettings::EndpointOverride), QStringLiteral("https://api.lumvaren.test/v1")}}))
                return false;
        }
        // The backend is started once and kept for later runs, so faults set by an earlier test
        // would otherwise still apply.
        peers.peer()->clearFaults();
        data = peers.freshData();
        if (!rule.isEmpty())
            setRule(rule);
        CredentialStore::setInstance(&creds);
        // The network manager and the HTTP pool are shared by the whole process, so state from the
        // last run has to go before the new client is built.
        NetworkManager::instance().resetForTests();
        PooledHttpClient::resetShared();
        // Each run gets a file of its own, because the retired settings may still write to the
        // previous one.
        prefs = std::make_unique<SettingsPreferences>(dir.filePath(QStringLiteral("prefs-%1.ini").arg(++m_runs)));
        Preferences::setInstance(prefs.get());
        client = std::make_unique<ApiClient>(NetworkManager::instance());
        service = std::make_unique<ApiService>(*client);
        FakeClock &clock = peers.clock();
        TaskWatch<> init(service->initStorage());
        // The task is driven on the fake clock until it finishes. A false result ends the start
        // here, before later objects are built on unready storage.
        if (!runToCompletion(clock, init, kDrive))
            return false;
        settings = std::make_unique<SettingsProvider>(*prefs, *client, &keyStore);
        TaskWatch<> loaded(settings->waitLoaded());
        if (!runToCompletion(clock, loaded, kDrive))
            return false;
        provider = std::make_unique<ApiProvider>(*service);
        provider->attachSettings(settings.get());
        TaskWatch<> startup(service->ensureStartup());
        if (!runToCompletion(clock, startup, kDrive))
            return false;
        ReferralEnvironment env;
        env.api = provider.get();
        env.settings = settings.get();
        env.client = client.get();
        // The page's navigation ends in record(), so no real router is needed and a test can
        // compare the text, such as push followed by the path.
        env.push = [this](const QString &p) { record(QStringLiteral("push ") + p); };
        env.pop = [this](const QVariant &) {
            record(QStringLiteral("pop"));
            return true;
        };
        env.canPop = [] { return true; };
        ReferralEnvironment::setApp(env);
        // Without a sign-in the start is complete here, with the environment already in place.
        if (!signIn)
            return true;
        auto in = runToCompletion(clock, provider->login(QString::fromLatin1(BackendData::kUsername),
                                                         QString::fromLatin1(BackendData::kPassword)),
                                  kDrive);
        // The first part tells whether the login finished at all, the second whether it succeeded.
        return in && *in;
    }
    // Adds to the signed-in account's wallet at the backend.
    Q_INVOKABLE void credit(double available, double clearing)
    {
        // QML numbers arrive as doubles; a fraction is cut off in the conversion.
        data->referral()->credit(accountId(), qint64(available), qint64(clearing));
    }
    Q_INVOKABLE double peerBalance() const { return double(account()->balance); }
    // Members of the rule replaced by those of a JSON object text; a null
    // member removes one.
    Q_INVOKABLE void setRule(const QString &json)
    {
        Json d = data->ruleData();
        // Text that is not valid JSON acts like an empty object and changes nothing. With
        // {"a":5,"b":null}, a is set to 5 and b is removed.
        const Json change = JsonText::parse(json.toUtf8()).value_or(Json::object());
        for (auto it = change.begin(); it != change.end(); ++it) {
            if (it.value().is_null())
                d["rule"].erase(it.key());
            else
                d["rule"][it.key()] = it.value();
        }
        // The changes were made on a copy, so they take effect only when it is handed back.
        data->setRuleData(d);
    }
    Q_INVOKABLE void refuseWithdrawals(const QString &message)
    {
        PeerFault f;
        f.code = 400;
        f.message = message;
        // The fault stays until clearFaults() or the next start().
        peers.peer()->setFault(QStringLiteral("PUT /wallet"), f);
    }
    Q_INVOKABLE void hangWithdrawals() { peers.peer()->setFault(QStringLiteral("PUT /wallet"), PeerFault::hanging()); }
    Q_INVOKABLE void hangWalletReads() { peers.peer()->setFault(QStringLiteral("GET /wallet"), PeerFault::hanging()); }
    Q_INVOKABLE void clearFaults() { peers.peer()->clearFaults(); }
    Q_INVOKABLE int count(const QString &key) const { return peers.peer() ? peers.peer()->count(key) : 0; }
    // The body of the last PUT "/wallet" as the backend received it.
    Q_INVOKABLE QString lastWithdrawalBody() const
    {
        const QList<PeerRequest> requests = peers.peer()->requests();
        // Searched from the newest request backwards, so the first match is the latest one. An
        // empty text means that none was sent.
        for (auto it = requests.crbegin(); it != requests.crend(); ++it) {
            if (it->method == u"PUT")
                return QString::fromUtf8(it->body);
        }
        return QString();
    }
    Q_INVOKABLE bool logsContain(const QString &text) const { return logs && logs->contains(text); }
    Q_INVOKABLE int inFlight() const { return PooledHttpClient::inFlightEverywhere(); }
    Q_INVOKABLE void advance(int ms) { peers.clock().advance(std::chrono::milliseconds(ms)); }
    Q_INVOKABLE bool shoot(QQuickItem *item, const QString &name)
    {
        return Shots::save(item, screenshotDir(), name);
    }

signals:
    void navigated();

private:
    // Looks the account up afresh on each call, since start() replaces the data. The result is
    // null if the user name is missing, and callers here rely on it being present.
    const BackendData::Account *account() const
    {
        for (const BackendData::Account &a : data->accounts())
            if (a.username == QString::fromLatin1(BackendData::kUsername))
                return &a;
        return nullptr;
    }
    QString accountId() const { return account()->id; }
    void record(const QString &move)
    {
        // The move is stored before the signal, so a handler that reads lastNavigation already
        // gets the new one.
        moves << move;
        emit navigated();
    }
    int m_runs = 0;
};

} // namespace walletqml

void lumvarenQmlTestSetup(QQmlEngine *engine)
{
    Q_UNUSED(engine)
    if (!preparePageTests())
        return;
    Guarded::setErrorPresenter([](QObject *page, const QString &m) { KorrinMessenger::instance()->showError(m, page); });
    // QML does not take ownership of a registered instance, so the object has to outlive the
    // engine. Being static, it lasts until the program ends.
    static walletqml::TestWallet instance;
    qmlRegisterSingletonInstance("Lumvaren.Test", 1, 0, "TestWallet", &instance);
}

#include "walletqmlsetup.moc"
