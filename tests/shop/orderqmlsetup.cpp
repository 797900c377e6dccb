// Test helpers for the order history in Qt Quick: a real ApiProvider over
// the local backend on a fake clock that only the tests move, a signed-in
// account whose orders the tests choose, and the router's moves recorded
// instead of made. Screenshots go to LUMVAREN_SHOT_DIR (the build folder by
// default).
#include "apiclient.h"
#include "apiprovider.h"
#include "accountstate.h"
#include "apiservice.h"
#include "appicons.h"
#include "applocalizations.h"
#include "appsettings.h"
#include "apptheme.h"
#include "backenddata.h"
#include "configvault.h"
#include "credentialstore.h"
#include "devicesordersstate.h"
#include "networkmanager.h"
#include "peercase.h"
#include "peerfault.h"
#include "pooledhttpclient.h"
#include "preferences.h"
#include "settingsprovider.h"
#include "shopdata.h"
#include "shopenvironment.h"
#include "shopstate.h"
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

const DriveOptions kOrderDrive{.realQuiet = 2ms, .holdClock = [] { return PooledHttpClient::inFlightEverywhere() > 0; }};

Json orderMap(const char *id, const char *productId, Json amount, const char *status, const char *createdAt)
{
    Json o = Json::object();
    o["id"] = id;
    o["product_id"] = productId;
    o["amount"] = amount;
    o["status"] = status;
    o["payment_methods"] = Json::array({"card"});
    if (createdAt)
        o["created_at"] = createdAt;
    return o;
}

class TestOrders : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString lastNavigation READ lastNavigation NOTIFY navigated)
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
    QStringList moves;
    BackendData *data = nullptr;

    QString lastNavigation() const { return moves.isEmpty() ? QString() : moves.constLast(); }

    // A fresh backend, signed in with the e-mail account, the shop's products
    // loaded, and `fixture` as the account's orders: "mixed" (one of every
    // status, a product that is gone) or "none".
    Q_INVOKABLE bool start(const QString &fixture)
    {
        // The last run's objects are kept, not destroyed: a page destroyed
        // later, or an answer still on its way, may reach them.
        retiredState.emplace_back(std::move(provider));
        retiredState.emplace_back(std::move(settings));
        retiredState.emplace_back(std::move(service));
        retiredState.emplace_back(std::move(client));
        retiredState.emplace_back(std::move(prefs)); // the settings above still write to it
        moves.clear();
        if (!peers.peer()) {
            if (!peers.start({{QString::fromLatin1(AppSettings::EndpointOverride), QStringLiteral("https://api.lumvaren.test/v1")}}))
                return false;
        }
        peers.peer()->clearFaults();
        data = peers.freshData();
        data->setProductData(products());
        CredentialStore::setInstance(&creds);
        NetworkManager::instance().resetForTests();
        PooledHttpClient::resetShared();
        prefs = std::make_unique<SettingsPreferences>(dir.filePath(QStringLiteral("prefs-%1.ini").arg(++m_runs)));
        Preferences::setInstance(prefs.get());
        client = std::make_unique<ApiClient>(NetworkManager::instance());
        service = std::make_unique<ApiService>(*client);
        FakeClock &clock = peers.clock();
        TaskWatch<> init(service->initStorage());
        if (!runToCompletion(clock, init, kOrderDrive))
            return false;
        settings = std::make_unique<SettingsProvider>(*prefs, *client, &keyStore);
        TaskWatch<> loaded(settings->waitLoaded());
        if (!runToCompletion(clock, loaded, kOrderDrive))
            return false;
        provider = std::make_unique<ApiProvider>(*service);
        provider->attachSettings(settings.get());
        TaskWatch<> startup(service->ensureStartup());
        if (!runToCompletion(clock, startup, kOrderDrive))
            return false;
        auto in = runToCompletion(clock, provider->login(QString::fromLatin1(BackendData::kEmail),
                                                         QString::fromLatin1(BackendData::kPassword)),
                                  kOrderDrive);
        if (!in || !*in)
            return false;
        data->shop()->setOrders(accountId(), orders(fixture));
        TaskWatch<> shop(provider->shop()->loadShop());
        if (!runToCompletion(clock, shop, kOrderDrive))
            return false;
        ShopEnvironment env;
        env.api = provider.get();
        env.settings = settings.get();
        env.push = [this](const QString &p) { record(QStringLiteral("push ") + p); };
        env.pop = [this](const QVariant &) {
            record(QStringLiteral("pop"));
            return true;
        };
        env.canPop = [] { return true; };
        ShopEnvironment::setApp(env);
        return true;
    }
    // The page without the account's state.
    Q_INVOKABLE void startWithoutApi() { ShopEnvironment::setApp(ShopEnvironment{}); }

    // Moves the fake clock while requests are answered.
    Q_INVOKABLE void settle(int ms)
    {
        driveFakeClock(peers.clock(), [] { return PooledHttpClient::inFlightEverywhere() == 0; }, kOrderDrive);
        peers.clock().advance(std::chrono::milliseconds(ms));
    }
    // The backend answers the route with this envelope code and message.
    Q_INVOKABLE void refuse(const QString &key, int code, const QString &message)
    {
        PeerFault fault;
        fault.code = code;
        fault.message = message;
        peers.peer()->setFault(key, fault);
    }
    Q_INVOKABLE void clearFaults() { peers.peer()->clearFaults(); }
    // The paths the backend saw with `method`, in order.
    Q_INVOKABLE QStringList paths(const QString &method) const
    {
        QStringList out;
        for (const PeerRequest &r : peers.peer()->requests()) {
            if (r.method == method)
                out << r.path;
        }
        return out;
    }
    // A map in the provider's list that does not read as an order.
    Q_INVOKABLE void addUnreadable()
    {
        Json orders = provider->devicesOrders()->orders();
        orders.push_back(orderMap("ORD-2025-000487", "p-month", "2", "completed", "2025-12-31T18:00:00Z"));
        provider->devicesOrders()->setOrders(orders);
        provider->devicesOrders()->notify();
    }
    // Another page's failure left in the provider.
    Q_INVOKABLE void leaveError(const QString &text)
    {
        provider->account()->setLastError(text);
        provider->account()->notify();
    }
    // The window of `item` to a PNG under the screenshot folder.
    Q_INVOKABLE bool shoot(QQuickItem *item, const QString &name)
    {
        QString folder = qEnvironmentVariable("LUMVAREN_SHOT_DIR");
        if (folder.isEmpty())
            folder = QStringLiteral(LUMVAREN_SCREENSHOT_DIR);
        return Shots::save(item, folder, name);
    }

signals:
    void navigated();

private:
    QString accountId() const { return data->accountByEmail(QString::fromLatin1(BackendData::kEmail))->id; }
    static Json products()
    {
        Json list = Json::array();
        list.push_back(Json{{"id", "p-month"}, {"name", "Monthly"}, {"price", 1999}, {"period", 30}});
        list.push_back(Json{{"id", "p-two"}, {"price", 5000}, {"period", 730}});
        list.push_back(Json{{"id", "p-year"}, {"name", "Yearly"}, {"price", 7999}, {"period", 365}});
        return Json{{"products", list}, {"total", 3}};
    }
    QList<Json> orders(const QString &fixture) const
    {
        if (fixture == u"mixed") {
            return {
                orderMap("ORD-2025-000481", "p-month", 1, "completed", "2025-12-29T12:00:00Z"),
                orderMap("ORD-2025-000482", "p-month", 2, "complete", nullptr),
                orderMap("ORD-2025-000483", "p-two", 1, "pending", "2026-01-01T11:30:00Z"),
                orderMap("ORD-2025-000484", "p-year", 1, "cancelled", "2025-12-20T09:00:00Z"),
                orderMap("ORD-2025-000485", "p-year", 3, "refunded", "2025-11-02T09:00:00Z"),
                orderMap("ORD-2025-000486", "p-vanished", 1, "pending", "2025-12-31T18:00:00Z"),
            };
        }
        return {};
    }
    void record(const QString &move)
    {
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
    static TestOrders instance;
    qmlRegisterSingletonInstance("Lumvaren.Test", 1, 0, "TestOrders", &instance);
}

#include "orderqmlsetup.moc"
