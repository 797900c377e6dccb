// The whole app in this process against the two local peers: the Shop tab
// shows the shop, every control of it is reached by Tab with its focus
// ring, Escape closes its sheet and dialog, a guest is asked to register
// before paying, a signed-in user buys a plan through the payment step
// (scripted here: the payment sheet is its own piece), and the page keeps
// its plans when the backend goes away. The membership card and the bonus
// cards show beside the plans; bonuses are claimed by mouse, by keyboard and
// through the share sheet; and a plan is paid for through the real payment
// sheet with the scan-to-pay method, the phone's visit to the payment page
// played by a request of our own, and by card with a promo code, typed by
// keyboard alone, through the card processor's stand-in.
#include "apiprovider.h"
#include "applocalizations.h"
#include "appsettings.h"
#include "approot.h"
#include "paymentopener.h"
#include "shopenvironment.h"
#include "testmain.h"
#include "tls.h"
#include "wholeappcase.h"

#include <QCoro/QCoroTask>
#include <QClipboard>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QGuiApplication>

namespace tst_shopflow_ns {

namespace ShopFlowTest {

// Three bonuses ready to claim, and every claim granted, so that one claim
// by mouse, one by keyboard and one through the share sheet each go through.
constexpr const char *kBonusScenario = R"({
  "faults": {
    "GET /bonus": {"code": 0, "message": "ok", "data": [
      {"name": "welcome_bonus", "days": 3, "available": true, "claimed": false},
      {"name": "double_points", "days": 7, "available": true, "claimed": false},
      {"name": "share_bonus", "days": 2, "available": true, "claimed": false}]},
    "POST /bonus": {"status": 200, "code": 0, "message": "Bonus claimed",
                    "data": {"name": "welcome_bonus", "days": 3, "available": false, "claimed": true}}
  }
})";

// Pays at once; counts the payment steps.
class ScriptedPayments : public PaymentOpener
{
public:
    int opened = 0;
    QCoro::Task<std::optional<QVariantMap>> open(PaymentRequest request) override
    {
        Q_UNUSED(request)
        ++opened;
        co_return QVariantMap{{QStringLiteral("success"), true},
                              {QStringLiteral("order_id"), QStringLiteral("order-1")},
                              {QStringLiteral("payment_method"), QStringLiteral("balance")},
                              {QStringLiteral("cashback_credited"), false}};
    }
};

QCoro::Task<> signInTask(ApiProvider *api, bool *done)
{
    // One of the backend peer's two accounts.
    co_await api->login(QStringLiteral("ann@mail.lumvaren.test"), QStringLiteral("SECRET-password-1"));
    *done = true;
}

} // namespace ShopFlowTest

class TestShopFlow : public QObject, protected WholeAppCase
{
    Q_OBJECT

    std::shared_ptr<ShopFlowTest::ScriptedPayments> payments = std::make_shared<ShopFlowTest::ScriptedPayments>();
    ApiProvider *api() const { return AppRoot::instance()->apiProvider(); }

    // The card's button by keyboard: the checkout sheet opens.
    bool openCheckout(const char *card)
    {
        QQuickItem *button = nullptr;
        if (!QTest::qWaitFor([&] {
                QQuickItem *c = find(card);
                button = c ? visibleItemNamed(c, QStringLiteral("product-card-button")) : nullptr;
                return button != nullptr;
            }, 20000))
            return false;
        button->forceActiveFocus();
        QTest::keyClick(window(), Qt::Key_Space);
        return QTest::qWaitFor([&] { return find("plan-purchase-sheet") != nullptr; }, 5000);
    }

    // The app once per process; each row starts from the dashboard, so the
    // Shop tab builds its page (and its screen's environment) anew.
    bool m_started = false;
    bool appAtDashboard()
    {
        if (!m_started) {
            if (!startApp())
                return false;
            m_started = true;
            AppLocalizations::instance()->useLanguage(QStringLiteral("en"));
            window()->requestActivate();
        } else {
            // Not before the landing page has led there itself.
            AppRouter::instance()->go(QStringLiteral("/dashboard"));
        }
        return QTest::qWaitFor([] { return AppRouter::instance()->path() == QLatin1String("/dashboard"); }, 30000);
    }

    // POST /bonus requests in the backend's record that claim `name`.
    int bonusClaims(const std::string &name) const
    {
        const QList<Json> requests = m_peers->recordedRequests();
        return int(std::count_if(requests.cbegin(), requests.cend(), [&](const Json &r) {
            if (r.value("method", std::string()) != "POST" || r.value("path", std::string()) != "/v1/bonus")
                return false;
            const Json body = recordedBody(r);
            return body.is_object() && body.value("name", std::string()) == name;
        }));
    }

    // Index in the record of the first request matching, from `from` on; -1 if none.
    int recordIndex(const std::string &method, const std::string &pathPart, int from = 0) const
    {
        const QList<Json> requests = m_peers->recordedRequests();
        for (int i = std::max(from, 0); i < requests.size(); ++i) {
            const Json &r = requests.at(i);
            if (r.value("method", std::string()) == method
                && r.value("path", std::string()).find(pathPart) != std::string::npos)
                return i;
        }
        return -1;
    }

    // A real click in the middle of `item`.
    void click(QQuickItem *item)
    {
        const QPoint at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, at);
    }

    // The Shop tab with its plans, wide enough for the side column.
    bool openShop()
    {
        window()->resize(1440, 1000);
        AppRouter::instance()->go(QStringLiteral("/shop"));
        if (!QTest::qWaitFor([&] { return find("shop-product-prod-month") != nullptr; }, 30000))
            return false;
        // The bonus frame starts folded: its header opens it.
        if (!find("shop-bonus-welcome_bonus") && tabTo("shop-bonus-section-header", 60))
            QTest::keyClick(window(), Qt::Key_Space);
        return true;
    }

    // The phone's visit to the payment page the QR code leads to, through
    // the backend's proxy and trusting the test CA. The HTTP status, or 0.
    int visitPayPage(const QString &url)
    {
        QNetworkAccessManager phone;
        phone.setProxy(lumvarenProxy(m_peers->settings()));
        QNetworkRequest request{QUrl(url)};
        request.setSslConfiguration(lumvarenSslConfiguration(m_peers->settings()));
        QNetworkReply *reply = phone.get(request);
        if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 20000))
            return 0;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
        return status;
    }

private slots:
    void initTestCase()
    {
        QFile scenario(m_dir.filePath(QStringLiteral("bonuses.json")));
        QVERIFY(scenario.open(QIODevice::WriteOnly));
        scenario.write(ShopFlowTest::kBonusScenario);
        scenario.close();
        PeerProcesses::Options options;
        options.backendScenarios << scenario.fileName();
        // The wallet can pay: new orders offer the balance, and every
        // account holds 50.00.
        options.backendArguments << QStringLiteral("--payment-methods") << QStringLiteral("card,alipay,balance")
                                 << QStringLiteral("--opening-balance") << QStringLiteral("5000");
        QVERIFY(startPeers(options));
    }
    void cleanupTestCase() { stopApp(); }

    void membershipAndBonusesShowAndClaimByMouseAndKeyboard()
    {
        QVERIFY(appAtDashboard());
        QTRY_VERIFY_WITH_TIMEOUT(api()->account()->isGuest(), 20000);
        QVERIFY(openShop());

        // The sections are the real ones, not empty slots.
        QTRY_VERIFY_WITH_TIMEOUT(find("shop-membership-card") != nullptr, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(find("shop-bonus-welcome_bonus") != nullptr, 20000);
        QVERIFY(find("shop-bonus-double_points"));
        QTRY_VERIFY_WITH_TIMEOUT(find("shop-bonus-welcome_bonus")->isEnabled(), 10000);
        shoot(QStringLiteral("shopflow-sections"));

        // By mouse.
        click(find("shop-bonus-welcome_bonus"));
        QTRY_COMPARE_WITH_TIMEOUT(bonusClaims("welcome_bonus"), 1, 20000);
        // The claim reloads the bonuses, and the section holds no cards while
        // they load: Tab waits until the claim is over, its message shown.
        QTRY_VERIFY_WITH_TIMEOUT(m_messages.contains(AppLocalizations::instance()->bonusClaimed()), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(find("shop-bonus-double_points") && find("shop-bonus-double_points")->isEnabled(),
                                 20000);
        // By keyboard: Tab reaches the card with its ring, Return claims.
        QVERIFY(tabTo("shop-bonus-double_points", 80));
        QVERIFY(showsFocusRing(focused()));
        QTest::keyClick(window(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(bonusClaims("double_points"), 1, 20000);
        // (The message list keeps a repeated message once.)
        QTRY_VERIFY_WITH_TIMEOUT(m_messages.contains(AppLocalizations::instance()->bonusClaimed()), 20000);
        QVERIFY(!m_messages.contains(AppLocalizations::instance()->claimBonusFailed()));
        // Each once: no second request from one tap.
        QCOMPARE(bonusClaims("welcome_bonus"), 1);
        QCOMPARE(bonusClaims("share_bonus"), 0);
    }

    void shareBonusClaimsThroughTheShareSheet()
    {
        QVERIFY(appAtDashboard());
        QVERIFY(openShop());
        QTRY_VERIFY_WITH_TIMEOUT(find("shop-bonus-share_bonus") != nullptr
                                     && find("shop-bonus-share_bonus")->isEnabled(), 20000);
        // The card opens its detail sheet, whose button the share sheet.
        QVERIFY(tabTo("shop-bonus-share_bonus", 80));
        QVERIFY(showsFocusRing(focused()));
        QTest::keyClick(window(), Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(find("shop-bonus-detail-share") != nullptr, 10000);
        find("shop-bonus-detail-share")->forceActiveFocus();
        QTest::keyClick(window(), Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(find("referral-share-button") != nullptr, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(find("shop-bonus-detail-share") == nullptr, 10000);
        shoot(QStringLiteral("shopflow-share-sheet"));
        // Share with the first option (the system's): the app's share panel
        // shows the message; Copy shares it, which claims the bonus.
        find("referral-share-button")->forceActiveFocus();
        QTest::keyClick(window(), Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(find("share-panel-copy") != nullptr, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(find("referral-share-sheet") == nullptr, 10000);
        QVERIFY(!find("share-panel-save")); // a text: nothing to save
        shoot(QStringLiteral("shopflow-share-panel"));
        find("share-panel-copy")->forceActiveFocus();
        QTest::keyClick(window(), Qt::Key_Space);
        QTRY_COMPARE_WITH_TIMEOUT(bonusClaims("share_bonus"), 1, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(find("share-panel") == nullptr, 10000);
        QVERIFY(QGuiApplication::clipboard()->text().contains(QStringLiteral("/r/")));
        QTRY_VERIFY_WITH_TIMEOUT(m_messages.contains(AppLocalizations::instance()->bonusClaimed()), 20000);
        QCOMPARE(bonusClaims("share_bonus"), 1);
    }

    void shopTabByKeyboardThenAPurchase()
    {
        // The payment step is scripted; everything else is the app's own.
        ShopEnvironment shop = ShopEnvironment::app();
        shop.payments = payments;
        ShopEnvironment::setApp(shop);
        QVERIFY(appAtDashboard());
        QTRY_VERIFY_WITH_TIMEOUT(api()->account()->isGuest(), 20000);

        AppRouter::instance()->go(QStringLiteral("/shop"));
        // The shop itself, not the shell's placeholder.
        QTRY_VERIFY_WITH_TIMEOUT(find("shop-header") != nullptr, 10000);
        QVERIFY(!find("page-title"));
        QTRY_VERIFY_WITH_TIMEOUT(find("shop-product-prod-month") != nullptr, 20000);

        // Tab reaches the header's controls, the section headers and the
        // cards' buttons, each with its ring.
        for (const char *name : {"shop-refresh", "shop-product-section-header"}) {
            QVERIFY2(tabTo(name, 60), name);
            QVERIFY2(showsFocusRing(focused()), name);
        }
        QVERIFY(tabTo("product-card-button", 60));
        QVERIFY(showsFocusRing(focused()));
        shoot(QStringLiteral("shopflow-guest"));

        // Escape closes the checkout sheet.
        QVERIFY(openCheckout("shop-product-prod-month"));
        QTest::qWait(300);
        QTest::keyClick(window(), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(find("plan-purchase-sheet") == nullptr, 5000);

        // A guest is asked first; Escape declines, and no payment opens.
        QTest::qWait(1100); // past the purchase tap guard
        QVERIFY(openCheckout("shop-product-prod-month"));
        QTest::qWait(300);
        QVERIFY(tabTo("plan-sheet-buy", 40));
        QTest::keyClick(window(), Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(find("shop-register-prompt-continue") != nullptr, 5000);
        shoot(QStringLiteral("shopflow-register-prompt"));
        QTest::keyClick(window(), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(find("shop-register-prompt-continue") == nullptr, 5000);
        QCOMPARE(payments->opened, 0);
        QCOMPARE(AppRouter::instance()->path(), QStringLiteral("/shop"));

        // Signed in, the purchase goes through the payment step.
        bool signedIn = false;
        ShopFlowTest::signInTask(api(), &signedIn);
        QTRY_VERIFY_WITH_TIMEOUT(signedIn, 20000);
        QVERIFY(api()->account()->isAuthenticated() && !api()->account()->isGuest());
        AppRouter::instance()->go(QStringLiteral("/shop"));
        QTest::qWait(1100);
        QVERIFY(openCheckout("shop-product-prod-quarter"));
        QTest::qWait(300);
        QVERIFY(tabTo("plan-sheet-buy", 40));
        QTest::keyClick(window(), Qt::Key_Space);
        QTRY_COMPARE_WITH_TIMEOUT(payments->opened, 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(m_messages.contains(QStringLiteral("Purchase successful")), 20000);
        QVERIFY(!m_messages.contains(QStringLiteral("Purchase failed")));
    }

    void aPlanPaidByScanToPayThroughThePaymentSheet()
    {
        // The app's own payment sheet, not the scripted step above.
        ShopEnvironment shop = ShopEnvironment::app();
        shop.payments.reset();
        ShopEnvironment::setApp(shop);
        QVERIFY(appAtDashboard());
        if (!api()->account()->isAuthenticated() || api()->account()->isGuest()) {
            bool signedIn = false;
            ShopFlowTest::signInTask(api(), &signedIn);
            QTRY_VERIFY_WITH_TIMEOUT(signedIn, 20000);
        }
        m_messages.clear();
        QVERIFY(openShop());
        QTest::qWait(1100); // past the purchase tap guard
        QVERIFY(openCheckout("shop-product-prod-month"));
        QTest::qWait(300);
        QVERIFY(tabTo("plan-sheet-buy", 40));
        QTest::keyClick(window(), Qt::Key_Space);

        // The sheet offers the order's methods; scan-to-pay draws the code.
        QTRY_VERIFY_WITH_TIMEOUT(find("payment-method-alipay") != nullptr, 20000);
        QVERIFY(tabTo("payment-method-alipay", 40));
        QVERIFY(showsFocusRing(focused()));
        QTest::keyClick(window(), Qt::Key_Space);
        QVERIFY(tabTo("payment-primary", 40));
        QTest::keyClick(window(), Qt::Key_Space);
        QQuickItem *qr = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((qr = find("payment-qr")) && qr->isVisible()
                                     && qr->property("text").toString().startsWith(QLatin1String("https://pay.lumvaren.test/checkout/")),
                                 20000);
        shoot(QStringLiteral("shopflow-scan-to-pay"));
        QCOMPARE(recordIndex("PUT", "/v1/confirm/order/"), -1);

        QCOMPARE(visitPayPage(qr->property("text").toString()), 200);
        // The next status check finds the payment made; the order is confirmed,
        // the sheet closes and the membership is read again.
        QTRY_VERIFY_WITH_TIMEOUT(m_messages.contains(QStringLiteral("Purchase successful")), 60000);
        QVERIFY(!m_messages.contains(QStringLiteral("Purchase failed")));
        const int confirmed = recordIndex("PUT", "/v1/confirm/order/");
        QVERIFY(confirmed >= 0);
        QVERIFY(recordIndex("GET", "/v1/member", confirmed) > confirmed);
        QTRY_VERIFY_WITH_TIMEOUT(find("payment-sheet") == nullptr, 10000);
    }

    void typeKeys(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(window(), c.toLatin1());
    }

    // By keyboard alone: the card tile, a promo code typed as it comes to
    // mind, Continue, the card's three fields, and Return pays.
    void aPlanPaidByCardWithAPromoCodeByKeyboard()
    {
        ShopEnvironment shop = ShopEnvironment::app();
        shop.payments.reset();
        ShopEnvironment::setApp(shop);
        QVERIFY(appAtDashboard());
        if (!api()->account()->isAuthenticated() || api()->account()->isGuest()) {
            bool signedIn = false;
            ShopFlowTest::signInTask(api(), &signedIn);
            QTRY_VERIFY_WITH_TIMEOUT(signedIn, 20000);
        }
        m_messages.clear();
        QVERIFY(openShop());
        QTest::qWait(1100); // past the purchase tap guard
        QVERIFY(openCheckout("shop-product-prod-month"));
        QTest::qWait(300);
        QVERIFY(tabTo("plan-sheet-buy", 40));
        QTest::keyClick(window(), Qt::Key_Space);

        QTRY_VERIFY_WITH_TIMEOUT(find("payment-method-card") != nullptr, 20000);
        QVERIFY(tabTo("payment-method-card", 40));
        QTest::keyClick(window(), Qt::Key_Space);
        QVERIFY(tabTo("promo-field", 40));
        QVERIFY(showsFocusRing(focused()) || focused()->hasActiveFocus());
        typeKeys(QStringLiteral("spring-25"));
        QCOMPARE(focused()->property("text").toString(), QStringLiteral("SPRING25"));
        QTest::keyClick(window(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(find("promo-applied") != nullptr, 20000);
        shoot(QStringLiteral("shopflow-promo-applied"));
        QVERIFY(tabTo("payment-primary", 40));
        QTest::keyClick(window(), Qt::Key_Space);

        QTRY_VERIFY_WITH_TIMEOUT(focused() && focused()->objectName() == QLatin1String("card-number"), 20000);
        typeKeys(QStringLiteral("4242424242424242"));
        QTRY_COMPARE_WITH_TIMEOUT(focused()->objectName(), QStringLiteral("card-expiry"), 5000);
        typeKeys(QStringLiteral("1234"));
        QTRY_COMPARE_WITH_TIMEOUT(focused()->objectName(), QStringLiteral("card-cvc"), 5000);
        typeKeys(QStringLiteral("123"));
        shoot(QStringLiteral("shopflow-card-typed"));
        QTest::keyClick(window(), Qt::Key_Return);

        QTRY_VERIFY_WITH_TIMEOUT(m_messages.contains(QStringLiteral("Purchase successful")), 30000);
        QVERIFY(!m_messages.contains(QStringLiteral("Purchase failed")));
        const int token = recordIndex("POST", "/v1/tokens");
        QVERIFY(token >= 0);
        QVERIFY(recordIndex("POST", "/v1/payment", token) > token);
        QTRY_VERIFY_WITH_TIMEOUT(find("payment-sheet") == nullptr, 10000);
    }

    void aGuestRegistersAndPaysWithTheBalance()
    {
        ShopEnvironment shop = ShopEnvironment::app();
        shop.payments.reset();
        ShopEnvironment::setApp(shop);
        QVERIFY(appAtDashboard());
        // A guest again, as on a first start.
        if (!api()->account()->isGuest()) {
            bool done = false;
            [](ApiProvider *api, bool *done) -> QCoro::Task<> {
                co_await api->logout();
                co_await api->bootstrapGuest();
                *done = true;
            }(api(), &done);
            QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(api()->account()->isGuest(), 20000);
        const QString expiryBefore = api()->membership()->expiredAtText();
        const int mark = int(m_peers->recordedRequests().size());
        m_messages.clear();

        QVERIFY(openShop());
        QTest::qWait(1100); // past the purchase tap guard
        QVERIFY(openCheckout("shop-product-prod-month"));
        QTest::qWait(300);
        QVERIFY(tabTo("plan-sheet-buy", 40));
        QTest::keyClick(window(), Qt::Key_Space);

        // The guest agrees to register; the registration page comes up.
        QTRY_VERIFY_WITH_TIMEOUT(find("shop-register-prompt-continue") != nullptr, 5000);
        QVERIFY(tabTo("shop-register-prompt-continue", 10));
        QTest::keyClick(window(), Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(find("register-username-input") && find("register-username-input")->hasActiveFocus(), 10000);
        const QString name = QStringLiteral("buyer2026");
        const QString password = QStringLiteral("SECRET-buyer-1");
        type(name);
        QVERIFY(tabTo("register-password-input"));
        type(password);
        QVERIFY(tabTo("register-confirm-password-input"));
        type(password);
        QTest::keyClick(window(), Qt::Key_Return);

        // Registered, the purchase goes on in the payment sheet: the wallet
        // pays at once.
        QTRY_VERIFY_WITH_TIMEOUT(find("payment-method-balance") != nullptr, 20000);
        QVERIFY(api()->account()->isAuthenticated() && !api()->account()->isGuest());
        QVERIFY(tabTo("payment-method-balance", 40));
        QVERIFY(showsFocusRing(focused()));
        QTest::keyClick(window(), Qt::Key_Space);
        QVERIFY(tabTo("payment-primary", 40));
        shoot(QStringLiteral("shopflow-balance"));
        QTest::keyClick(window(), Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(m_messages.contains(QStringLiteral("Purchase successful")), 30000);
        QVERIFY(!m_messages.contains(QStringLiteral("Purchase failed")));
        QTRY_VERIFY_WITH_TIMEOUT(find("payment-sheet") == nullptr, 10000);

        // One registration, one balance payment (settled as it is made),
        // then the membership read again: 30 more days.
        QCOMPARE(registrations(name), 1);
        const int paid = recordIndex("POST", "/v1/payment", recordIndex("POST", "/v1/auth/register", mark));
        QVERIFY(paid > mark);
        QCOMPARE(QString::fromStdString(recordedBody(m_peers->recordedRequests().at(paid)).value("method", std::string())),
                 QStringLiteral("balance"));
        QVERIFY(recordIndex("GET", "/v1/member", paid) > paid);
        const QDateTime before = QDateTime::fromString(expiryBefore, Qt::ISODateWithMs);
        QTRY_VERIFY_WITH_TIMEOUT(before.isValid()
                                     && QDateTime::fromString(api()->membership()->expiredAtText(), Qt::ISODateWithMs)
                                            >= before.addDays(29), 10000);

        // Back on the dashboard, the membership lets the user connect: the
        // orb starts the core instead of sending the user to the shop.
        AppRouter::instance()->go(QStringLiteral("/dashboard"));
        QTRY_COMPARE_WITH_TIMEOUT(AppRouter::instance()->path(), QStringLiteral("/dashboard"), 10000);
        QVERIFY(pressOrbByKeyboard());
        QTRY_VERIFY_WITH_TIMEOUT(coreMethods().contains(QStringLiteral("startKorrin")), 20000);
        QCOMPARE(AppRouter::instance()->path(), QStringLiteral("/dashboard"));
    }

    void aSlowAnswerLeavesThePlansInUse()
    {
        QVERIFY(appAtDashboard());
        QVERIFY(openShop());
        QTRY_VERIFY_WITH_TIMEOUT(find("shop-product-prod-quarter") != nullptr, 20000);

        // The refresh's bonus list comes fifteen seconds late (the plans come
        // from the client's cache): while it waits, the plans stay on show
        // and the checkout opens.
        QString why;
        QVERIFY2(m_peers->applyBackendScenario(R"({"faults": {"GET /bonus": {"delay_ms": 15000, "times": 1}}})", &why),
                 qPrintable(why));
        const int mark = int(m_peers->recordedRequests().size());
        QVERIFY(tabTo("shop-refresh", 60));
        QTest::keyClick(window(), Qt::Key_Space);
        QVERIFY(find("shop-product-prod-quarter") != nullptr);
        QVERIFY(!find("shop-products-loading") || !find("shop-products-loading")->isVisible());
        QTest::qWait(1100); // past the purchase tap guard
        QVERIFY(openCheckout("shop-product-prod-quarter"));
        shoot(QStringLiteral("shopflow-slow-answer"));
        QTest::keyClick(window(), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(find("plan-purchase-sheet") == nullptr, 5000);
        // The late answer comes (the record keeps a request once answered),
        // and the plans are still there.
        QTRY_VERIFY_WITH_TIMEOUT(recordIndex("GET", "/v1/bonus", mark) >= 0, 40000);
        QVERIFY(find("shop-product-prod-quarter") != nullptr);
    }

    void plansStayWhenTheBackendGoesAway()
    {
        QVERIFY(appAtDashboard());
        QVERIFY(openShop());
        QTRY_VERIFY_WITH_TIMEOUT(find("shop-product-prod-quarter") != nullptr, 20000);

        // The backend goes away: a refresh keeps the plans on show.
        m_peers->stopBackend();
        QVERIFY(tabTo("shop-refresh", 60));
        QTest::keyClick(window(), Qt::Key_Space);
        QTest::qWait(1500);
        QVERIFY(find("shop-product-prod-quarter") != nullptr);
        shoot(QStringLiteral("shopflow-backend-down"));
        // Once the refresh gives up, the membership card is back from what
        // the app holds, and the plans are still there.
        QTRY_VERIFY_WITH_TIMEOUT(find("shop-membership-card") && find("shop-membership-card")->isVisible()
                                     && !(find("shop-membership-loading") && find("shop-membership-loading")->isVisible()),
                                 90000);
        QVERIFY(find("shop-product-prod-quarter") != nullptr);
        shoot(QStringLiteral("shopflow-backend-down-settled"));
    }
};

} // namespace tst_shopflow_ns

LUMVAREN_TEST_MAIN(tst_shopflow_ns::TestShopFlow)
#include "tst_shopflow.moc"
