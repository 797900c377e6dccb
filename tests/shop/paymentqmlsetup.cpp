// Test helpers for the payment sheet in Qt Quick: a signed-in ApiProvider
// over the local backend on a fake clock that only the tests move, and
// payment flows driven to a chosen step for the sheet to show. Screenshots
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
#include "paymentscreen.h"
#include "peercase.h"
#include "pooledhttpclient.h"
#include "preferences.h"
#include "settingsprovider.h"
#include "shopdata.h"
#include "cardform.h"
#include "pagetestsetup.h"
#include "shotsupport.h"
#include "taskrunner.h"

#include <QDir>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QQmlContext>
#include <QQmlEngine>

using namespace std::chrono_literals;

namespace {

class TestPayment : public QObject
{
    Q_OBJECT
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
    std::vector<std::shared_ptr<void>> retiredState;
    std::vector<std::unique_ptr<PaymentScreen>> screens;
    std::vector<std::unique_ptr<PaymentScreen>> retired;
    BackendData *data = nullptr;

    QString screenshotDir() const
    {
        const QString dir = qEnvironmentVariable("LUMVAREN_SHOT_DIR");
        return dir.isEmpty() ? QStringLiteral(LUMVAREN_SCREENSHOT_DIR) : dir;
    }
    DriveOptions drive() const { return peers.driveOptions(2ms); }

    // A fresh backend and a signed-in account whose orders offer `methods`.
    Q_INVOKABLE bool start(const QStringList &methods)
    {
        // Sheets of the test before may still be on their way out: their
        // flows stop, and stay until the end.
        for (const auto &s : screens)
            s->dispose();
        std::move(screens.begin(), screens.end(), std::back_inserter(retired));
        screens.clear();
        // The last run's objects are kept, not destroyed: a page destroyed
        // later, or an answer still on its way, may reach them.
        retiredState.emplace_back(std::move(provider));
        retiredState.emplace_back(std::move(settings));
        retiredState.emplace_back(std::move(service));
        retiredState.emplace_back(std::move(client));
        retiredState.emplace_back(std::move(prefs)); // the settings above still write to it
        if (!peers.peer()) {
            if (!peers.start({{QString::fromLatin1(AppSettings::EndpointOverride), QStringLiteral("https://api.lumvaren.test/v1")}}))
                return false;
        }
        data = peers.freshData();
        data->shop()->setOfferedMethods(methods);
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
        auto in = runToCompletion(clock, provider->login(QString::fromLatin1(BackendData::kEmail),
                                                          QString::fromLatin1(BackendData::kPassword)), drive());
        return in && *in;
    }

    // A promo code the backend accepts, with its discount in percent.
    Q_INVOKABLE void setPromo(const QString &code, int discount) { data->shop()->setPromo(code, discount); }

    // A payment of 12.34 with a wallet of 5.00, driven to `step`:
    // "select", "processing", "card", "card-visa", "card-amex", "qr",
    // "qr-wechat", "redirecting", "polling", "success", "error", "rejected"
    // (the sheet about to close with the method refused), "promo-applied"
    // (50 %), "promo-full" (100 %), "promo-refused", "promo-format". Null
    // when it did not get there.
    Q_INVOKABLE PaymentScreen *screenAt(const QString &step)
    {
        auto owned = std::make_unique<PaymentScreen>();
        PaymentScreen *s = owned.get();
        QQmlEngine::setObjectOwnership(s, QQmlEngine::CppOwnership);
        screens.push_back(std::move(owned));
        PaymentEnvironment env;
        env.api = provider.get();
        env.client = client.get();
        env.isMobilePlatform = [step] { return step == u"redirecting"; };
        env.openUrl = [](const QUrl &) { return true; };
        s->setEnvironment(env);
        s->setProduct({{QStringLiteral("id"), firstProductId()}});
        s->setAmount(1234);
        s->setWalletBalance(step == u"success" ? 100000 : 500);
        BackendData::Account *buyer = data->findAccount(data->accountByEmail(QString::fromLatin1(BackendData::kEmail))->id);
        buyer->balance = step == u"success" ? 100000 : 500;
        BackendPeer *peer = peers.peer();
        peer->clearFaults();
        if (step == u"processing") {
            peer->setFault(QStringLiteral("POST /order"), PeerFault::hanging());
            s->start();
            return s;
        }
        if (step == u"polling") {
            PeerFault noPage;
            noPage.data = Json{{"id", 1}, {"status", "pending"}};
            peer->setFault(QStringLiteral("POST /payment"), noPage);
        }
        if (step == u"error") {
            PeerFault refused;
            refused.code = 400;
            refused.message = QStringLiteral("BadRequest: Insufficient wallet balance");
            peer->setFault(QStringLiteral("POST /payment"), refused);
        }
        if (step == u"rejected") {
            PeerFault refused;
            refused.code = 400;
            refused.message = QStringLiteral("Invalid payment_method: alipay");
            peer->setFault(QStringLiteral("POST /payment"), refused);
        }
        s->start();
        if (!until([s] { return s->state() == PaymentScreen::SelectMethod || s->state() == PaymentScreen::Error; }))
            return nullptr;
        if (step == u"select")
            return s;
        if (step.startsWith(u"promo-")) {
            data->shop()->setPromo(QStringLiteral("HALF2025"), 50);
            data->shop()->setPromo(QStringLiteral("FREE2025"), 100);
            const QString code = step == u"promo-applied" ? QStringLiteral("half-2025")
                                 : step == u"promo-full"  ? QStringLiteral("FREE2025")
                                 : step == u"promo-refused" ? QStringLiteral("NOPE2025")
                                                            : QStringLiteral("NOPE25");
            s->editPromo(code);
            s->pressApplyPromo();
            return until([s] { return !s->isApplyingPromo(); }) ? s : nullptr;
        }
        const QString method = step.startsWith(u"card") ? QStringLiteral("card")
                               : step == u"success" ? QStringLiteral("balance")
                               : step == u"qr-wechat" ? QStringLiteral("wechat_pay")
                                                      : QStringLiteral("alipay");
        s->selectMethod(method);
        if (step == u"rejected")
            return s; // the sheet presses Continue itself
        s->pressPrimary();
        const bool reached = until([s] {
            return s->state() != PaymentScreen::Processing && s->state() != PaymentScreen::SelectMethod;
        });
        if (reached && step == u"card-visa") {
            s->cardForm()->editNumber(QStringLiteral("4242424242424242"));
            s->cardForm()->editExpiry(QStringLiteral("1234"));
            s->cardForm()->editCvc(QStringLiteral("123"));
        }
        if (reached && step == u"card-amex") {
            s->cardForm()->editNumber(QStringLiteral("378282246310005"));
            s->cardForm()->editExpiry(QStringLiteral("0430"));
        }
        return reached ? s : nullptr;
    }
    // Moves the clock in steps of 100 ms until the flow reached `state`.
    Q_INVOKABLE bool driveTo(PaymentScreen *screen, int state)
    {
        return until([screen, state] { return screen && int(screen->state()) == state; });
    }

    Q_INVOKABLE void advance(int ms) { peers.clock().advance(std::chrono::milliseconds(ms)); }
    // Moves the clock as the work on its way needs, until `key` was asked
    // `times` times.
    Q_INVOKABLE bool waitForRequests(const QString &key, int times)
    {
        return until([&] { return peers.peer()->count(key) >= times; });
    }
    Q_INVOKABLE int count(const QString &key) const { return peers.peer() ? peers.peer()->count(key) : 0; }
    Q_INVOKABLE bool shoot(QQuickItem *item, const QString &name)
    {
        return Shots::save(item, screenshotDir(), name);
    }

private:
    bool until(const std::function<bool()> &done)
    {
        DriveOptions options = drive();
        options.fakeLimit = 60s;
        return driveFakeClock(peers.clock(), done, options);
    }
    QString firstProductId() const
    {
        const Json &products = data->productData();
        const Json &list = products.is_array() ? products : products["products"];
        return QString::fromStdString(list.at(0).value("id", std::string()));
    }
    int m_runs = 0;
};

} // namespace

void lumvarenQmlTestSetup(QQmlEngine *engine)
{
    Q_UNUSED(engine)
    if (!preparePageTests())
        return;
    static TestPayment instance;
    qmlRegisterSingletonInstance("Lumvaren.Test", 1, 0, "TestPayment", &instance);
}

#include "paymentqmlsetup.moc"
