// The shop screen over ApiProvider against the local backend on the fake
// clock: when it reloads the shop's data, and the purchase from the plan
// sheet's buy button to the messages after the payment step.
#include "applifecyclesource.h"
#include "applocalizations.h"
#include "backenddata.h"
#include "korrinmessenger.h"
#include "paymentopener.h"
#include "shopscreen.h"
#include "sliceprovidercase.h"
#include "tapguard.h"
#include "testmain.h"

#include <QSignalSpy>
#include <QTest>

namespace tst_shopscreen_ns {

using namespace std::chrono_literals;

namespace ShopScreenTest {

// The payment step as the test scripts it: records each request and answers
// with the next scripted result (none once the script has run out).
class ScriptedPayments : public PaymentOpener
{
public:
    QList<PaymentRequest> requests;
    QList<std::optional<QVariantMap>> script;

    QCoro::Task<std::optional<QVariantMap>> open(PaymentRequest request) override
    {
        requests << request;
        co_return script.isEmpty() ? std::nullopt : script.takeFirst();
    }
};

QVariantMap paid(bool cashback = false)
{
    return {{QStringLiteral("success"), true},
            {QStringLiteral("order_id"), QStringLiteral("order-1")},
            {QStringLiteral("payment_id"), 1},
            {QStringLiteral("payment_method"), QStringLiteral("balance")},
            {QStringLiteral("cashback_credited"), cashback}};
}

Json productWithPeriod(const char *id, double period)
{
    return Json{{"id", id}, {"name", id}, {"price", 999}, {"period", period}};
}

} // namespace ShopScreenTest

using namespace ShopScreenTest;

// The tap guard is process-wide and each test starts a new fake clock at 0:
// each test buys products of its own.
class TestShopScreen : public QObject, protected SliceProviderCase
{
    Q_OBJECT

    QObject messageArea;
    AppLifecycleSource lifecycle;
    std::shared_ptr<ScriptedPayments> payments;
    QStringList pushed;
    // What the registration page does while it is open.
    std::function<QCoro::Task<>()> registration;
    std::unique_ptr<ShopScreen> screen;

    ShopEnvironment environment()
    {
        ShopEnvironment env;
        env.api = provider.get();
        env.settings = settings.get();
        env.push = [this](const QString &path) { pushed << path; };
        env.pushAndWait = [this](QString path) -> QCoro::Task<> {
            pushed << path;
            if (registration)
                co_await registration();
        };
        env.payments = payments;
        return env;
    }

    void makeScreen()
    {
        screen = std::make_unique<ShopScreen>();
        screen->setEnvironment(environment());
        screen->setLifecycleSource(&lifecycle);
    }

    // The backend sells `products` from a new run of the app on, over a new
    // preferences file (nothing cached from the default catalogue).
    void restartWithProducts(const Json &products)
    {
        data->setProductData(Json{{"products", products}, {"total", products.size()}});
        dir = std::make_unique<QTemporaryDir>();
        newRun();
    }

    QString message() const { return KorrinMessenger::instance()->message(); }
    std::chrono::milliseconds now() const { return clock->monotonicNow(); }
    // Moves the clock to `at` after `origin` (never backwards).
    void moveTo(std::chrono::milliseconds origin, std::chrono::milliseconds at)
    {
        if (origin + at > now())
            clock->advance(origin + at - now());
    }
    // Routes the peer saw since `from`, in order, among `keys`.
    QStringList routesSince(int from, const QStringList &keys) const
    {
        QStringList out;
        const QList<PeerRequest> requests = peer->requests();
        for (int i = from; i < requests.size(); ++i) {
            if (keys.contains(requests[i].routeKey()))
                out << requests[i].routeKey();
        }
        return out;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(startPeer(), qPrintable(peers.errorString()));
        AppLocalizations::instance()->useLanguage(QStringLiteral("en"));
        KorrinMessenger::instance()->attachHost(&messageArea);
    }

    void cleanupTestCase()
    {
        KorrinMessenger::instance()->detachHost(&messageArea);
        endAll();
    }

    void init()
    {
        begin();
        payments = std::make_shared<ScriptedPayments>();
        pushed.clear();
        registration = nullptr;
        KorrinMessenger::instance()->hide();
        makeScreen();
        screen->setShareRefreshPending(false);
        screen.reset();
    }

    void cleanup()
    {
        screen.reset();
        end();
    }

    // ---- the reload rule -------------------------------------------------------

    void identityKeyTakesIdThenUuidThenEmail_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("expected");
        QTest::newRow("uuid before email") << R"({"uuid":"u-1","email":"a@b"})" << "u-1";
        QTest::newRow("numeric id") << R"({"id":42,"uuid":"u-1"})" << "42";
        QTest::newRow("none of them") << R"({"name":"x"})" << "authenticated";
    }
    void identityKeyTakesIdThenUuidThenEmail()
    {
        QFETCH(QString, user);
        QFETCH(QString, expected);
        QCOMPARE(ShopScreen::identityKey(JsonText::parse(user.toUtf8())), expected);
    }

    void twoYearProductNeedsANumericPeriod()
    {
        QVERIFY(ShopScreen::hasTwoYearProduct(Json::array({productWithPeriod("a", 30), productWithPeriod("b", 730.0)})));
        QVERIFY(!ShopScreen::hasTwoYearProduct(
            Json::array({productWithPeriod("a", 30), productWithPeriod("b", 90), productWithPeriod("c", 365)})));
        QVERIFY(!ShopScreen::hasTwoYearProduct(Json::array({Json{{"id", "t"}, {"period", "730"}}})));
    }

    // Signed out, products with the two-year package and bonuses on show:
    // no call without force reloads, however the calls are spread.
    void signedOutWithFullListsNeverReloads()
    {
        makeScreen();
        run(provider->shop()->loadShop());
        QVERIFY(!provider->shop()->products().empty());
        QVERIFY(!provider->shop()->bonuses().empty());
        QSignalSpy reloads(screen.get(), &ShopScreen::reloadStarted);
        const auto origin = now();
        for (auto at : {0s, 10s, 31s, 400s}) {
            moveTo(origin, at);
            run(screen->reloadIfStale());
        }
        QCOMPARE(reloads.count(), 0);
    }

    // An empty product list: at once, not 10 s later, again after 30 s; a
    // wall clock set back a day on the way changes nothing.
    void emptyListReloadsEveryThirtySeconds()
    {
        restartWithProducts(Json::array());
        makeScreen();
        QSignalSpy reloads(screen.get(), &ShopScreen::reloadStarted);
        const auto origin = now();
        run(screen->reloadIfStale());
        QCOMPARE(reloads.count(), 1);
        moveTo(origin, 10s);
        clock->setWall(clock->wallNow() - std::chrono::hours(24));
        run(screen->reloadIfStale());
        QCOMPARE(reloads.count(), 1);
        moveTo(origin, 31s);
        run(screen->reloadIfStale());
        QCOMPARE(reloads.count(), 2);
    }

    // A sign-in after the shop was shown signed out: the next call reloads
    // inside the window and refreshes the membership once; the next one with
    // the same user does nothing.
    void signInReloadsInsideTheWindow()
    {
        restartWithProducts(Json::array());
        makeScreen();
        QSignalSpy reloads(screen.get(), &ShopScreen::reloadStarted);
        run(screen->reloadIfStale());
        QCOMPARE(reloads.count(), 1);
        data->setProductData(peerProductsWithTwoYear());
        signIn();
        run(provider->shop()->refreshShop(true));
        const int members = count("GET /member");
        clock->advance(5s);
        run(screen->reloadIfStale());
        QCOMPARE(reloads.count(), 2);
        QCOMPARE(count("GET /member"), members + 1);
        QCOMPARE(screen->lastIdentity(), ShopScreen::identityKey(provider->account()->user()));
        run(screen->reloadIfStale());
        QCOMPARE(reloads.count(), 2);
        QCOMPARE(count("GET /member"), members + 1);
        // Pull-to-refresh forces both.
        run(screen->onPullToRefresh());
        QCOMPARE(reloads.count(), 3);
        QCOMPARE(count("GET /member"), members + 2);
    }

    // Without the two-year package every call reloads, but the product list
    // itself is asked for once in five minutes.
    void missingTwoYearReloadsEveryCall()
    {
        restartWithProducts(
            Json::array({productWithPeriod("m", 30), productWithPeriod("q", 90), productWithPeriod("y", 365)}));
        makeScreen();
        run(provider->shop()->loadShop());
        const int before = count("POST /public/product");
        QSignalSpy reloads(screen.get(), &ShopScreen::reloadStarted);
        const auto origin = now();
        for (auto at : {0s, 1s, 2s, 60s, 120s}) {
            moveTo(origin, at);
            run(screen->reloadIfStale());
        }
        QCOMPARE(reloads.count(), 5);
        QCOMPARE(count("POST /public/product") - before, 0);
        moveTo(origin, 301s);
        run(screen->reloadIfStale());
        QCOMPARE(reloads.count(), 6);
        QCOMPARE(count("POST /public/product") - before, 1);
    }

    // After a share into another app, one return to the app raises up to
    // three signals: the first reloads only the bonuses, the others meet
    // full lists.
    void shareThenResumeReloadsOnlyTheBonusesOnce()
    {
        makeScreen();
        run(provider->shop()->loadShop());
        lifecycle.resumed(); // before the first frame: nothing
        QCOMPARE(screen->shareRefreshPending(), false);
        screen->onFirstFrame();
        QVERIFY(driveFakeClock(*clock, [] { return PooledHttpClient::inFlightEverywhere() == 0; }, kDrive));
        // The share sheet's mark, set from outside the shop.
        ShopScreen::markSharedToExternalApp();
        QVERIFY(screen->shareRefreshPending());
        QSignalSpy reloads(screen.get(), &ShopScreen::reloadStarted);
        const int bonuses = count("POST /public/bonus");
        emit lifecycle.resumed();
        emit lifecycle.shown();
        emit lifecycle.resumed();
        QVERIFY(driveFakeClock(*clock, [] { return PooledHttpClient::inFlightEverywhere() == 0; }, kDrive));
        QCOMPARE(count("POST /public/bonus") - bonuses, 1);
        QCOMPARE(reloads.count(), 0);
        QVERIFY(!screen->shareRefreshPending());
    }

    void routeHookReloadsOnEnteringTheShop()
    {
        restartWithProducts(Json::array());
        makeScreen();
        QSignalSpy reloads(screen.get(), &ShopScreen::reloadStarted);
        screen->onRouteChanged(QStringLiteral("/login")); // before the first frame: not recorded
        screen->onFirstFrame();
        QCOMPARE(reloads.count(), 1);
        clock->advance(31s);
        screen->onRouteChanged(QStringLiteral("/shop")); // nothing recorded yet
        screen->onRouteChanged(QStringLiteral("/shop?tab=1"));
        QCOMPARE(reloads.count(), 1);
        screen->onRouteChanged(QStringLiteral("/login"));
        screen->onRouteChanged(QStringLiteral("/shop"));
        QCOMPARE(reloads.count(), 2);
        QVERIFY(driveFakeClock(*clock, [] { return PooledHttpClient::inFlightEverywhere() == 0; }, kDrive));
    }

    // ---- purchase ----------------------------------------------------------------

    void signedOutGetsTheMessageOnly()
    {
        makeScreen();
        QSignalSpy prompts(screen.get(), &ShopScreen::registerPromptRequested);
        QVERIFY(!run(screen->purchaseMembership(productWithPeriod("prod-month", 30), 1)));
        QCOMPARE(message(), AppLocalizations::instance()->loginToPurchase());
        QCOMPARE(prompts.count(), 0);
        QVERIFY(payments->requests.isEmpty());
    }

    void guestWhoDeclinesOrStaysAGuestSeesNoSheet()
    {
        QVERIFY(run(provider->bootstrapGuest()));
        makeScreen();
        connect(screen.get(), &ShopScreen::registerPromptRequested, screen.get(),
                [this] { screen->answerRegisterPrompt(false); }, Qt::QueuedConnection);
        QVERIFY(!run(screen->purchaseMembership(productWithPeriod("guest-month", 30), 1)));
        QVERIFY(pushed.isEmpty());

        // Accepting, then leaving the registration still a guest.
        clock->advance(2s);
        disconnect(screen.get(), &ShopScreen::registerPromptRequested, nullptr, nullptr);
        connect(screen.get(), &ShopScreen::registerPromptRequested, screen.get(),
                [this] { screen->answerRegisterPrompt(true); }, Qt::QueuedConnection);
        QVERIFY(!run(screen->purchaseMembership(productWithPeriod("guest-month", 30), 1)));
        QCOMPARE(pushed, QStringList({"/register?from=purchase"}));
        QVERIFY(payments->requests.isEmpty());
    }

    void secondTapWithinASecondIsIgnored()
    {
        signIn();
        makeScreen();
        KorrinMessenger::instance()->hide(); // the sign-in's own message
        const Json month = productWithPeriod("tap-month", 30);
        QVERIFY(!run(screen->purchaseMembership(month, 1))); // the sheet closed without a result
        clock->advance(900ms);
        QVERIFY(!run(screen->purchaseMembership(month, 1)));
        QCOMPARE(payments->requests.size(), 1);
        QVERIFY(!run(screen->purchaseMembership(productWithPeriod("tap-year", 365), 1))); // another plan
        QCOMPARE(payments->requests.size(), 2);
        clock->advance(200ms);
        QVERIFY(!run(screen->purchaseMembership(month, 1)));
        QCOMPARE(payments->requests.size(), 3);
        QVERIFY2(!KorrinMessenger::instance()->isVisible(), qPrintable(message())); // a closed sheet ends quietly
    }

    void paidPurchaseRefreshesThenGoesToTheWallet()
    {
        // A wallet never read (an account registered on the way to the
        // sheet) is read first: the sheet judges the balance method on it.
        data->setOpeningBalance(4321);
        signIn();
        makeScreen();
        payments->script << paid(true);
        Json quarter{{"id", "prod-quarter"}, {"name", "Quarterly"}, {"price", 2499}, {"displayPrice", 1999}, {"period", 90}};
        const int from = int(peer->requests().size());
        QVERIFY(run(screen->purchaseMembership(quarter, 3)));
        QVERIFY(driveFakeClock(*clock, [] { return PooledHttpClient::inFlightEverywhere() == 0; }, kDrive));

        QCOMPARE(payments->requests.size(), 1);
        const PaymentRequest &request = payments->requests.first();
        QCOMPARE(request.amount, 1999.0 * 3);
        QCOMPARE(request.quantity, 3);
        QVERIFY(!request.isSubscription);
        QCOMPARE(request.product.value(QStringLiteral("quantity")).toInt(), 3);
        QCOMPARE(routesSince(from, {"GET /member", "GET /order", "GET /wallet", "POST /wallet"}),
                 QStringList({"GET /wallet", "POST /wallet", // before the sheet
                              "GET /member", "GET /order", "GET /wallet", "POST /wallet", "GET /member"}));
        QVERIFY(request.walletBalance.value_or(0) >= 4321.0);
        QCOMPARE(message(), QStringLiteral("Purchase successful"));
        QCOMPARE(pushed, QStringList({"/wallet"}));
    }

    void claimAndRenew()
    {
        makeScreen();
        run(provider->shop()->loadShop());
        QSignalSpy sheets(screen.get(), &ShopScreen::planSheetRequested);
        screen->renewMembership();
        QCOMPARE(sheets.count(), 1);
        QCOMPARE(sheets.first().first().toMap().value(QStringLiteral("id")).toString(), QStringLiteral("prod-two-years"));
        screen->renewMembership(); // within 500 ms
        QCOMPARE(sheets.count(), 1);

        // Signed out the claim fails with the catalogue's text.
        QVERIFY(!run(screen->claimBonusTask(QStringLiteral("daily"))));
        QCOMPARE(message(), AppLocalizations::instance()->claimBonusFailed());
    }

private:
    static Json peerProductsWithTwoYear()
    {
        return Json{{"products", Json::array({productWithPeriod("m", 30), productWithPeriod("two", 730)})}, {"total", 2}};
    }
};

} // namespace tst_shopscreen_ns

LUMVAREN_TEST_MAIN(tst_shopscreen_ns::TestShopScreen)
#include "tst_shopscreen.moc"
