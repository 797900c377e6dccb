// The whole app in this process against the two local peers, by keyboard
// alone: the popup of the new notices on the first start (once), the bell on
// the dashboard with its count leading to the notices page, a notice marked
// read from the keyboard with the focus ring on its card, and the bell's
// count following.
#include "apiprovider.h"
#include "approuter.h"
#include "applocalizations.h"
#include "testmain.h"
#include "wholeappcase.h"

#include <QTest>

namespace tst_noticesflow_ns {

class TestNoticesFlow : public QObject, protected WholeAppCase
{
    Q_OBJECT

    void settled()
    {
        QQuickItem *navigator = find("root-navigator");
        QVERIFY(navigator);
        QTRY_VERIFY_WITH_TIMEOUT(!navigator->property("busy").toBool(), 10000);
    }
    int badge() const { return textOf("notice-unread-badge-text").toInt(); }

private slots:
    void initTestCase()
    {
        m_closeNoticePopups = false; // the popup is what this test looks at
        QVERIFY(startPeers());
    }
    void cleanupTestCase() { stopApp(); }

    void popupBellAndPageByKeyboard()
    {
        QVERIFY(startApp());
        AppLocalizations::instance()->useLanguage(QStringLiteral("en"));
        window()->requestActivate();
        QTRY_COMPARE_WITH_TIMEOUT(AppRouter::instance()->path(), QStringLiteral("/dashboard"), 30000);
        settled();

        // The two notices every account has: the popup shows the newest with
        // one more waiting, and holds the keyboard; Escape closes it.
        QTRY_VERIFY_WITH_TIMEOUT(find("notice-popup-close-button") != nullptr, 20000);
        QCOMPARE(textOf("notice-popup-more-unread"), QStringLiteral("1 more unread in your inbox"));
        QVERIFY(find("notice-popup-item-a b/c"));
        shoot(QStringLiteral("notices-popup"));
        QTRY_VERIFY_WITH_TIMEOUT(holds(find("notice-popup-dialog"), focused()) || find("notice-popup-close-button")->hasActiveFocus(), 5000);
        QTest::keyClick(window(), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(find("notice-popup-close-button") == nullptr, 5000);

        // The dashboard's bell counts both; by keyboard to the notices page.
        QTRY_COMPARE_WITH_TIMEOUT(badge(), 2, 10000);
        QVERIFY(tabTo("notice-bell-button"));
        QVERIFY(showsFocusRing(find("notice-bell-button")));
        QTest::keyClick(window(), Qt::Key_Space);
        QTRY_COMPARE_WITH_TIMEOUT(AppRouter::instance()->path(), QStringLiteral("/notices"), 10000);
        settled();
        // The popup does not come again for notices it showed.
        QVERIFY(find("notice-popup-dialog") == nullptr);

        // A card marked read from the keyboard.
        QTRY_VERIFY_WITH_TIMEOUT(find("notice-unread-n-1") != nullptr, 10000);
        QVERIFY(tabTo("notice-card-n-1"));
        QVERIFY(showsFocusRing(find("notice-card-n-1")));
        QTest::keyClick(window(), Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(find("notice-unread-n-1") == nullptr, 10000);
        shoot(QStringLiteral("notices-page"));

        // Back to the dashboard, whose bell now counts one.
        QVERIFY(tabTo("notice-back-button"));
        QTest::keyClick(window(), Qt::Key_Space);
        QTRY_COMPARE_WITH_TIMEOUT(AppRouter::instance()->path(), QStringLiteral("/dashboard"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(badge(), 1, 10000);
        QVERIFY(find("notice-popup-dialog") == nullptr);
    }
};

} // namespace tst_noticesflow_ns

LUMVAREN_TEST_MAIN(tst_noticesflow_ns::TestNoticesFlow)
#include "tst_noticesflow.moc"
