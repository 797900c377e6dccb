// The whole app in this process against the two local peers: the referral
// page reached from the profile tab by keyboard, each of its tabs opened by
// keyboard and by mouse, every control of the overview reached by Tab with
// its focus ring, the code and a link copied to the clipboard, Escape
// leaving the page. The backend's record shows the overview's one code
// request.
#include "apiprovider.h"
#include "applocalizations.h"
#include "approot.h"
#include "approuter.h"
#include "wholeappcase.h"

#include <QClipboard>
#include <QGuiApplication>

class TestReferralFlow : public QObject, public WholeAppCase
{
    Q_OBJECT

    ApiProvider *api() const { return AppRoot::instance()->apiProvider(); }

    void settled()
    {
        QQuickItem *navigator = find("root-navigator");
        QVERIFY(navigator);
        QTRY_VERIFY_WITH_TIMEOUT(!navigator->property("busy").toBool(), 10000);
    }
    int requests(const char *method, const char *path) const
    {
        int n = 0;
        for (const Json &r : m_peers->recordedRequests())
            n += r.value("method", std::string()) == method && r.value("path", std::string()) == path ? 1 : 0;
        return n;
    }
    void click(QQuickItem *item)
    {
        QVERIFY(item);
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }
    int currentTab() const
    {
        QQuickItem *page = find("page-referral");
        QObject *screen = page ? page->property("screen").value<QObject *>() : nullptr;
        return screen ? screen->property("currentTab").toInt() : -1;
    }

private slots:
    void initTestCase() { QVERIFY(startPeers()); }
    void cleanupTestCase() { stopApp(); }

    void referralFromTheProfileTab()
    {
        QVERIFY(startApp());
        AppLocalizations::instance()->useLanguage(QStringLiteral("en"));
        window()->requestActivate();
        QTRY_COMPARE_WITH_TIMEOUT(AppRouter::instance()->path(), QStringLiteral("/dashboard"), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(api()->account()->isAuthenticated(), 20000);
        settled();

        QVERIFY(tabTo("app-shell-tab-profile"));
        QTest::keyClick(window(), Qt::Key_Space);
        QTRY_COMPARE_WITH_TIMEOUT(AppRouter::instance()->path(), QStringLiteral("/profile"), 10000);
        settled();
        const int codeRequests = requests("GET", "/v1/affiliate");
        QVERIFY(tabTo("profile-referral-entry", 60));
        QTest::keyClick(window(), Qt::Key_Space);
        QTRY_COMPARE_WITH_TIMEOUT(AppRouter::instance()->path(), QStringLiteral("/referral"), 10000);
        settled();

        // The overview loads the code once, after its first frame.
        QTRY_VERIFY_WITH_TIMEOUT(find("referral-link-site"), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(requests("GET", "/v1/affiliate"), codeRequests + 1, 10000);
        const QString code = textOf("referral-code");
        QVERIFY(!code.isEmpty() && code != QStringLiteral("..."));

        // Every control of the header, the tab bar and the code card by Tab, each with its ring.
        for (const char *name : {"referral-back", "referral-refresh", "referral-tab-overview", "referral-tab-rewards",
                                 "referral-tab-network", "referral-tab-earnings", "referral-copy-code", "referral-link-copy"}) {
            QVERIFY2(tabTo(name, 40), name);
            QVERIFY2(showsFocusRing(find(name)), name);
        }

        // Copy by keyboard: the link of the focused (first) row, the short link.
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(window(), Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::clipboard()->text().endsWith(QStringLiteral("/13011903/") + code), 5000);
        QVERIFY(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("https://")));
        // And the code by mouse.
        click(find("referral-copy-code"));
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text(), code, 5000);

        // Each tab by keyboard, then by mouse.
        const char *tabs[] = {"referral-tab-overview", "referral-tab-rewards", "referral-tab-network", "referral-tab-earnings"};
        for (int i = 3; i >= 0; --i) {
            QVERIFY(tabTo(tabs[i], 40));
            QTest::keyClick(window(), Qt::Key_Space);
            QTRY_COMPARE_WITH_TIMEOUT(currentTab(), i, 5000);
        }
        for (int i = 0; i < 4; ++i) {
            click(find(tabs[i]));
            QTRY_COMPARE_WITH_TIMEOUT(currentTab(), i, 5000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(find("earnings-stats"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(requests("POST", "/v1/commission") >= 1, 10000);
        // The swipe has come to rest on the last tab.
        QObject *list = find("referral-swipe")->property("contentItem").value<QObject *>();
        QVERIFY(list);
        QTRY_COMPARE_WITH_TIMEOUT(list->property("contentX").toReal(), 3 * list->property("width").toReal(), 5000);
        shoot(QStringLiteral("referral-earnings-running"));

        // Escape leaves the page.
        QTest::keyClick(window(), Qt::Key_Escape);
        QTRY_COMPARE_WITH_TIMEOUT(AppRouter::instance()->path(), QStringLiteral("/profile"), 10000);
    }
};

QTEST_MAIN(TestReferralFlow)
#include "tst_referralflow.moc"
