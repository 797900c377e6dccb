// The whole app in this process against the two local peers, by keyboard
// alone: the order history reached from the profile tab, a pending order
// cancelled from its detail sheet (the backend's record shows the DELETE),
// the focus ring on every control, Escape closing the sheet, and the page's
// failure state once the backend is gone.
#include "apiprovider.h"
#include "applocalizations.h"
#include "approot.h"
#include "testmain.h"
#include "wholeappcase.h"

namespace tst_orderflow_ns {

class TestOrderFlow : public QObject, protected WholeAppCase
{
    Q_OBJECT

    void settled()
    {
        QQuickItem *navigator = find("root-navigator");
        QVERIFY(navigator);
        QTRY_VERIFY_WITH_TIMEOUT(!navigator->property("busy").toBool(), 10000);
    }
    int deletes(const QString &path) const
    {
        int n = 0;
        for (const Json &r : m_peers->recordedRequests())
            n += r.value("method", std::string()) == "DELETE" && QString::fromStdString(r.value("path", std::string())) == path;
        return n;
    }
    // Tab to `name`; its focus ring shows.
    void tabToWithRing(const char *name)
    {
        QTRY_VERIFY_WITH_TIMEOUT(find(name) != nullptr, 20000);
        QVERIFY2(tabTo(name, 60), name);
        QVERIFY2(showsFocusRing(find(name)), name);
        const QString cut = ringCutBy(find(name));
        QVERIFY2(cut.isEmpty(), qPrintable(QStringLiteral("%1: its ring is cut by %2").arg(name, cut)));
    }

private slots:
    void initTestCase() { QVERIFY(startPeers()); }
    void cleanupTestCase() { stopApp(); }

    void cancelAPendingOrderByKeyboard()
    {
        QVERIFY(startAppOnTheDashboard());
        settled();

        const QString orderId = QCoro::waitFor(createPendingOrder());
        QVERIFY(!orderId.isEmpty());

        // Profile tab, then its orders entry.
        QVERIFY(tabTo("app-shell-tab-profile", 60));
        QTest::keyClick(window(), Qt::Key_Space);
        QTRY_COMPARE_WITH_TIMEOUT(AppRouter::instance()->path(), QStringLiteral("/profile"), 10000);
        settled();
        QVERIFY(tabTo("profile-orders-entry", 60));
        QTest::keyClick(window(), Qt::Key_Space);
        QTRY_COMPARE_WITH_TIMEOUT(AppRouter::instance()->path(), QStringLiteral("/order"), 10000);
        settled();
        QTRY_VERIFY_WITH_TIMEOUT(find("orders-card-0") != nullptr, 20000);
        QCOMPARE(find("orders-card-0")->property("statusLabel").toString(), AppLocalizations::instance()->pending());

        // Every control of the page by Tab, each with its ring.
        for (const char *name : {"orders-back", "orders-refresh", "orders-filter-all", "orders-filter-completed",
                                 "orders-filter-pending", "orders-card-0"})
            tabToWithRing(name);

        // The card opens its sheet; Cancel Order goes first, then the message.
        QTest::keyClick(window(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(find("orders-cancel") != nullptr, 10000);
        tabToWithRing("orders-cancel");
        QTest::keyClick(window(), Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(find("orders-details") == nullptr, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(m_messages.contains(AppLocalizations::instance()->orderCancelledSuccessfully()), 20000);
        QCOMPARE(deletes(QStringLiteral("/v1/order/") + orderId), 1);
        QTRY_COMPARE_WITH_TIMEOUT(find("orders-card-0")->property("statusLabel").toString(),
                                  AppLocalizations::instance()->cancelled(), 10000);
        shoot(QStringLiteral("orders-after-cancel"));

        // A cancelled order's sheet only closes, and Escape closes it.
        QVERIFY(tabTo("orders-card-0", 60));
        QTest::keyClick(window(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(find("orders-close") != nullptr, 10000);
        QVERIFY(find("orders-cancel") == nullptr);
        QTest::keyClick(window(), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(find("orders-close") == nullptr, 5000);

        // The backend gone: the refresh ends in the error state with its text.
        m_peers->stopBackend();
        QVERIFY(tabTo("orders-refresh", 60));
        QTest::keyClick(window(), Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(find("orders-error") != nullptr, 90000);
        QVERIFY(!textOf("orders-error-text").isEmpty());
        QVERIFY(find("orders-retry") != nullptr);
        shoot(QStringLiteral("orders-backend-down"));
    }
};

} // namespace tst_orderflow_ns

LUMVAREN_TEST_MAIN(tst_orderflow_ns::TestOrderFlow)
#include "tst_orderflow.moc"
