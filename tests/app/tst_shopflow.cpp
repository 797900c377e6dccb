// The whole app in this process against the two local peers: the Shop tab
// shows the shop, every control of it is reached by Tab with its focus
// ring, Escape closes its sheet and dialog, a guest is asked to register
// before paying, a signed-in user buys a plan through the payment step
// (scripted here: the payment sheet is its own piece), and the page keeps
// its plans when the backend goes away.
#include "apiprovider.h"
#include "applocalizations.h"
#include "approot.h"
#include "paymentopener.h"
#include "shopenvironment.h"
#include "wholeappcase.h"

#include <QCoro/QCoroTask>

namespace ShopFlowTest {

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
                button = c ? findIn(c, QStringLiteral("product-card-button")) : nullptr;
                return button != nullptr;
            }, 20000))
            return false;
        button->forceActiveFocus();
        QTest::keyClick(window(), Qt::Key_Space);
        return QTest::qWaitFor([&] { return find("plan-purchase-sheet") != nullptr; }, 5000);
    }

private slots:
    void initTestCase() { QVERIFY(startPeers()); }
    void cleanupTestCase() { stopApp(); }

    void shopTabByKeyboardThenAPurchase()
    {
        QVERIFY(startApp());
        AppLocalizations::instance()->useLanguage(QStringLiteral("en"));
        // The payment step is scripted; everything else is the app's own.
        ShopEnvironment shop = ShopEnvironment::app();
        shop.payments = payments;
        ShopEnvironment::setApp(shop);
        window()->requestActivate();
        QTRY_COMPARE_WITH_TIMEOUT(AppRouter::instance()->path(), QStringLiteral("/dashboard"), 30000);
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

        // The backend goes away: a refresh keeps the plans on show.
        m_peers->stopBackend();
        QVERIFY(tabTo("shop-refresh", 60));
        QTest::keyClick(window(), Qt::Key_Space);
        QTest::qWait(1500);
        QVERIFY(find("shop-product-prod-quarter") != nullptr);
        shoot(QStringLiteral("shopflow-backend-down"));
    }
};

QTEST_MAIN(TestShopFlow)
#include "tst_shopflow.moc"
