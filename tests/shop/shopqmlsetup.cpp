// Test helpers for the shop page in Qt Quick: a real ApiProvider over the
// local backend on a fake clock that only the tests move, the router's
// moves recorded instead of made, and a scripted payment step. Screenshots
// go to the folder in LUMVAREN_SHOT_DIR (the build folder by default).
#include "apiclient.h"
#include "apiprovider.h"
#include "apiservice.h"
#include "appicons.h"
#include "applocalizations.h"
#include "appsettings.h"
#include "backenddata.h"
#include "configvault.h"
#include "credentialstore.h"
#include "networkmanager.h"
#include "paymentopener.h"
#include "peercase.h"
#include "pooledhttpclient.h"
#include "preferences.h"
#include "settingsprovider.h"
#include "shopenvironment.h"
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

namespace ShopQmlTest {

// Shared by every drive in this helper. The predicate reads the in-flight count afresh on each
// call, so fake time stands still while a request is travelling, and timers on that clock can't
// run out before a real answer arrives.
const DriveOptions kDrive{.realQuiet = 2ms, .holdClock = [] { return PooledHttpClient::inFlightEverywhere() > 0; }};

// Answers every payment with the map the test set (none when empty).
class ScriptedPayments : public PaymentOpener
{
public:
    QVariantMap answer;
    int opened = 0;
    PaymentRequest last;

    // Never suspends: the result is settled within the call, from whatever `answer` holds at that
    // moment, so a test sets it before the purchase. The request is taken by value, which gives
    // the coroutine its own copy.
    QCoro::Task<std::optional<QVariantMap>> open(PaymentRequest request) override
    {
        // Counted and stored before the empty check, so a payment that ends without a result still
        // shows in `opened` and `last`.
        ++opened;
        last = request;
        if (answer.isEmpty())
            co_return std::nullopt;
        co_return answer;
    }
};

class TestShop : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString lastNavigation READ lastNavigation NOTIFY navigated)
    Q_PROPERTY(int paymentsOpened READ paymentsOpened NOTIFY navigated)
public:
    // Members are destroyed in reverse order, so the provider goes before the settings and service
    // it uses, and the client before the preferences. Keep the order when adding one.
    PeerCase peers;
    QTemporaryDir dir;
    std::unique_ptr<SettingsPreferences> prefs;
    MemoryCredentialStore creds;
    CredentialConfigKeyStore keyStore;
    std::unique_ptr<ApiClient> client;
    std::unique_ptr<ApiService> service;
    std::unique_ptr<SettingsProvider> settings;
    std::unique_ptr<ApiProvider> provider;
    // A shared_ptr<void> remembers how to delete the real type, so one vector can hold all five
    // kinds. The first run merely adds empty entries.
    std::vector<std::shared_ptr<void>> retiredState;
    std::shared_ptr<ScriptedPayments> payments = std::make_shared<ScriptedPayments>();
    QStringList moves;

    QString lastNavigation() const { return moves.isEmpty() ? QString() : moves.constLast(); }
    int paymentsOpened() const { return payments->opened; }

    Q_INVOKABLE bool start()
    {
        // Cleared first and set again only at the very end, so after a start that fails halfway
        // the page finds an empty environment, not half of one.
        ShopEnvironment::setApp({});
        // The last run's objects are kept, not destroyed: a page destroyed
        // later, or an answer still on its way, may reach them.
        retiredState.emplace_back(std::move(provider));
        retiredState.emplace_back(std::move(settings));
        retiredState.emplace_back(std::move(service));
        retiredState.emplace_back(std::move(client));
        retiredState.emplace_back(std::move(prefs)); // the settings above still write to it
        moves.clear();
        // A new object drops the scripted answer, the count and the last request together.
        payments = std::make_shared<ScriptedPayments>();
        // The peer is started once and serves all later runs; only its data is renewed.
        if (!peers.peer()) {
            if (!peers.start({{QString::fromLatin1(AppSettings::EndpointOverride), QStringLiteral("https://api.lumvaren.test/v1")}}))
                return false;
        }
        peers.freshData();
        CredentialStore::setInstance(&creds);
        NetworkManager::instance().resetForTests();
        PooledHttpClient::resetShared();
        // Each run gets its own file, prefs-1.ini, then prefs-2.ini, so late writes from retired
        // settings don't reach the new run.
        prefs = std::make_unique<SettingsPreferences>(dir.filePath(QStringLiteral("prefs-%1.ini").arg(++m_runs)));
        Preferences::setInstance(prefs.get());
        client = std::make_unique<ApiClient>(NetworkManager::instance());
        service = std::make_unique<ApiService>(*client);
        FakeClock &clock = peers.clock();
        // Each stage is driven to its end before the next object is built on it: storage,
        // settings, provider, startup, then the shop's data.
        TaskWatch<> init(service->initStorage());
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
        TaskWatch<> shop(provider->shop()->loadShop());
        if (!runToCompletion(clock, shop, kDrive))
            return false;
        ShopEnvironment env;
        env.api = provider.get();
        env.settings = settings.get();
        env.go = [this](const QString &p) { record(QStringLiteral("go ") + p); };
        env.push = [this](const QString &p) { record(QStringLiteral("push ") + p); };
        // Recorded like a plain push and finished at once, as if the pushed page had already
        // closed. `this` belongs to the lambda object, not the coroutine frame, so don't suspend
        // before using it.
        env.pushAndWait = [this](QString p) -> QCoro::Task<> {
            record(QStringLiteral("push ") + p);
            co_return;
        };
        env.payments = payments;
        ShopEnvironment::setApp(env);
        return true;
    }
    // "email" or "guest".
    Q_INVOKABLE bool signIn(const QString &kind)
    {
        if (!provider)
            return false;
        // Any kind other than "guest" takes the e-mail login. Both ways need the drive to finish
        // and the call itself to report success.
        if (kind == u"guest") {
            auto out = runToCompletion(peers.clock(), provider->bootstrapGuest(), kDrive);
            return out && *out;
        }
        auto out = runToCompletion(peers.clock(), provider->login(QString::fromLatin1(BackendData::kEmail),
                                                                  QString::fromLatin1(BackendData::kPassword)),
                                   kDrive);
        return out && *out;
    }
    // The payment step answers with a paid result from now on.
    Q_INVOKABLE void payWith(bool cashback)
    {
        // Until this is called, payments end without a result; the next start() forgets it again.
        payments->answer = {{QStringLiteral("success"), true},
                            {QStringLiteral("order_id"), QStringLiteral("order-1")},
                            {QStringLiteral("payment_method"), QStringLiteral("balance")},
                            {QStringLiteral("cashback_credited"), cashback}};
    }
    Q_INVOKABLE int lastQuantity() const { return payments->last.quantity; }
    Q_INVOKABLE void advance(int ms) { peers.clock().advance(std::chrono::milliseconds(ms)); }
    // Lets requests on their way finish, the fake clock held meanwhile.
    Q_INVOKABLE bool settleRequests()
    {
        return driveFakeClock(peers.clock(), [] { return PooledHttpClient::inFlightEverywhere() == 0; }, kDrive);
    }
    Q_INVOKABLE int count(const QString &key) const { return peers.peer() ? peers.peer()->count(key) : 0; }
    Q_INVOKABLE QString screenshotDir() const
    {
        // An unset variable and an empty one both read as an empty string, so either gives the
        // default folder.
        const QString dir = qEnvironmentVariable("LUMVAREN_SHOT_DIR");
        return dir.isEmpty() ? QStringLiteral(LUMVAREN_SCREENSHOT_DIR) : dir;
    }
    Q_INVOKABLE bool shoot(QQuickItem *item, const QString &name)
    {
        return Shots::save(item, screenshotDir(), name);
    }

signals:
    void navigated();

private:
    void record(const QString &move)
    {
        // Appended before the signal, so a handler reading lastNavigation sees the new move.
        moves << move;
        emit navigated();
    }
    int m_runs = 0;
};

} // namespace ShopQmlTest

void lumvarenQmlTestSetup(QQmlEngine *engine)
{
    Q_UNUSED(engine)
    if (!preparePageTests())
        return;
    // Static, because registering the instance does not hand over ownership and QML uses it for as
    // long as the engine runs.
    static ShopQmlTest::TestShop instance;
    qmlRegisterSingletonInstance("Lumvaren.Test", 1, 0, "TestShop", &instance);
}

#include "shopqmlsetup.moc"
