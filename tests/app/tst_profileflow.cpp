// The whole app in this process against the two local peers: the Profile tab
// reached by keyboard, each of its entries opening its page by keyboard and
// by mouse and Escape coming back; a language chosen in the sheet relabels
// the tab shell and the dashboard at once; a guest deleting the account is
// only signed out, with no request to the backend.
#include "apiprovider.h"
#include "applocalizations.h"
#include "approot.h"
#include "settingsprovider.h"
#include "testmain.h"
#include "wholeappcase.h"

namespace tst_profileflow_ns {

// The slots share one running app and run in the order written. Each one starts and ends at
// /profile, so a new slot must leave the app there too. The deletion test stays last because it
// ends the guest session that initTestCase waited for.
class TestProfileFlow : public QObject, public WholeAppCase
{
    Q_OBJECT

    // Every visible text under `item`.
    static void collectTexts(QQuickItem *item, QStringList *texts)
    {
        // A hidden item cuts off its whole subtree, and a null item, as when find() has no match,
        // yields an empty list instead of a crash.
        if (!item || !item->isVisible())
            return;
        // An item without a text property gives an invalid QVariant here, so the walk works on
        // every kind of item.
        const QVariant text = item->property("text");
        if (text.isValid() && !text.toString().isEmpty())
            *texts << text.toString();
        const QList<QQuickItem *> children = item->childItems();
        for (QQuickItem *child : children)
            collectTexts(child, texts);
    }
    QStringList textsIn(const char *name) const
    {
        QStringList texts;
        collectTexts(find(name), &texts);
        return texts;
    }
    // The path alone does not prove that the page is ready: the navigator must also have stopped
    // being busy. A missing navigator counts as not settled, so this can be polled at any moment.
    bool settledAt(const QString &path) const
    {
        QQuickItem *navigator = find("root-navigator");
        return AppRouter::instance()->path() == path && navigator && !navigator->property("busy").toBool();
    }
    void clickOn(const char *name)
    {
        QQuickItem *item = find(name);
        QVERIFY2(item, name);
        // The click goes to the item's centre in scene coordinates. An untransformed 200 by 40
        // item whose corner is at (10, 100) is clicked at (110, 120).
        const QPoint at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        QTest::mouseClick(window(), Qt::LeftButton, {}, at);
    }
    // Waiting for the navigator to rest keeps the caller's next key or click from landing in the
    // middle of the page change.
    void backToProfile()
    {
        QTest::keyClick(window(), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(settledAt(QStringLiteral("/profile")), 10000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(startPeers());
        QVERIFY(startApp());
        window()->resize(960, 860);
        QTRY_COMPARE_WITH_TIMEOUT(AppRouter::instance()->path(), QStringLiteral("/dashboard"), 30000);
        // Being on the dashboard does not show that the guest account exists yet, so it is awaited
        // separately. guestDeletionOnlySignsOut depends on it.
        QTRY_VERIFY_WITH_TIMEOUT(AppRoot::instance()->apiProvider()->account()->isGuest(), 20000);
        QVERIFY(tabTo("app-shell-tab-profile"));
        QVERIFY(showsFocusRing(find("app-shell-tab-profile")));
        QTest::keyClick(window(), Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(settledAt(QStringLiteral("/profile")), 10000);
    }
    void cleanupTestCase() { stopApp(); }

    void entriesOpenTheirPages_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QString>("path");
        // The entry is wrapped in QByteArray to match its column and later gives the const char *
        // that tabTo and find take. The plain path literal is stored as a QString by Qt Test
        // itself.
        QTest::newRow("wallet") << QByteArray("profile-wallet-entry") << "/wallet";
        QTest::newRow("orders") << QByteArray("profile-orders-entry") << "/order";
        QTest::newRow("devices") << QByteArray("profile-devices-entry") << "/device";
        QTest::newRow("referral") << QByteArray("profile-referral-entry") << "/referral";
        QTest::newRow("support") << QByteArray("profile-support-entry") << "/support";
        QTest::newRow("account") << QByteArray("profile-account-button") << "/user";
    }
    // Runs once per row and visits the page twice. Each visit ends back on the profile page, which
    // is where the next visit or row begins.
    void entriesOpenTheirPages()
    {
        QFETCH(QByteArray, entry);
        QFETCH(QString, path);
        // By keyboard.
        QVERIFY2(tabTo(entry.constData(), 60), entry.constData());
        QVERIFY(showsFocusRing(find(entry.constData())));
        QTest::keyClick(window(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(settledAt(path), 10000);
        backToProfile();
        // By mouse.
        clickOn(entry.constData());
        QTRY_VERIFY_WITH_TIMEOUT(settledAt(path), 10000);
        backToProfile();
    }

    void languageSheetRelabelsTheShellAndTheDashboard()
    {
        // The baseline: without it, the later check that "Profile" is gone could pass on a shell
        // that had not shown it at all.
        QVERIFY(textsIn("app-shell").contains(QStringLiteral("Profile")));
        QVERIFY(tabTo("profile-language-button", 60));
        QTest::keyClick(window(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(find("profile-language-de") != nullptr, 10000);
        clickOn("profile-language-de");
        // The list compares whole strings, so a tab still reading "Profile" does not count as
        // "Profil".
        QTRY_VERIFY_WITH_TIMEOUT(textsIn("app-shell").contains(QStringLiteral("Profil")), 10000);
        // Checked without a wait: once the German label shows, no English one may be left beside
        // it.
        QVERIFY(!textsIn("app-shell").contains(QStringLiteral("Profile")));
        shoot(QStringLiteral("profileflow-german"));
        // The sheet may have closed itself after the choice or may still be open; both are
        // accepted.
        if (find("profile-language-close")) {
            clickOn("profile-language-close");
            QTRY_VERIFY_WITH_TIMEOUT(!find("profile-language-sheet"), 10000);
        }

        QVERIFY(tabTo("app-shell-tab-dashboard", 60));
        QTest::keyClick(window(), Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(settledAt(QStringLiteral("/dashboard")), 10000);
        const QString disconnected = AppLocalizations::instance()->textOf(QStringLiteral("disconnected"));
        // If the lookup still gave the English word, the wait below would pass on a dashboard that
        // had not been translated.
        QVERIFY(disconnected != QStringLiteral("Disconnected"));
        QTRY_VERIFY_WITH_TIMEOUT(textsIn("page-dashboard").contains(disconnected), 10000);
        shoot(QStringLiteral("profileflow-german-dashboard"));

        // Back to English for the rest.
        AppRoot::instance()->settingsProvider()->setLanguage(QStringLiteral("en"));
        // The language was set on the provider this time, not in the sheet, and the shell has to
        // follow that as well.
        QTRY_VERIFY_WITH_TIMEOUT(textsIn("app-shell").contains(QStringLiteral("Profile")), 10000);
        QVERIFY(tabTo("app-shell-tab-profile", 60));
        QTest::keyClick(window(), Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(settledAt(QStringLiteral("/profile")), 10000);
    }

    void guestDeletionOnlySignsOut()
    {
        QVERIFY(tabTo("profile-account-button", 60));
        QTest::keyClick(window(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(settledAt(QStringLiteral("/user")), 10000);
        // Counted after the account page has opened and before the delete button is pressed. With
        // 12 requests by now and 14 at the end, the loop below looks at entries 12 and 13 only.
        const qsizetype before = m_peers->recordedRequests().size();
        QVERIFY(tabTo("account-delete", 60));
        QTest::keyClick(window(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(find("account-guest-confirm") != nullptr, 10000);
        shoot(QStringLiteral("profileflow-guest-warning"));
        QVERIFY(tabTo("account-guest-confirm", 10));
        QTest::keyClick(window(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(settledAt(QStringLiteral("/profile")), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!AppRoot::instance()->apiProvider()->account()->isAuthenticated(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(find("profile-sign-in") != nullptr, 10000);
        // Read only after the sign-out shows in both the account and the page, so that requests
        // made on the way are in the record.
        const QList<Json> requests = m_peers->recordedRequests();
        for (qsizetype i = before; i < requests.size(); ++i) {
            const std::string method = requests[i].value("method", std::string());
            const std::string path = requests[i].value("path", std::string());
            // The method and the path are both tested, so a POST to a path containing "delete"
            // fails as well as a DELETE.
            QVERIFY2(method != "DELETE" && path.find("delete") == std::string::npos, path.c_str());
        }
    }
};

} // namespace tst_profileflow_ns

LUMVAREN_TEST_MAIN(tst_profileflow_ns::TestProfileFlow)
#include "tst_profileflow.moc"
