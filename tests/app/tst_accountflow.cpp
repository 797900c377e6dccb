// The whole app in this process against the two local peers, by keyboard
// alone: from the guest banner's "Create Account Now" to a registered
// account and back to the dashboard, then a sign-out and a sign-in from the
// profile tab. The backend's record shows the account registered once.
#include "apiprovider.h"
#include "applocalizations.h"
#include "approot.h"
#include "approuter.h"
#include "appstart.h"
#include "itemsearch.h"
#include "json.h"
#include "noticepopupdismissal.h"
#include "peerprocesses.h"
#include "testmain.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

namespace tst_accountflow_ns {

// Walks one user through guest, registration, sign-out and sign-in in a single long test, with the
// real window and the local peers. initTestCase starts the peers and sets the environment before
// the app is prepared, since the app runs in this same process. The helpers find visible items by
// name, move the focus with Tab and type, while progress is read from the router's path, the
// account object and the backend's recorded requests. Each step depends on the page and account
// the previous one left behind.
class TestAccountFlow : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<PeerProcesses> peers;
    std::unique_ptr<QQmlApplicationEngine> engine;

    QQuickWindow *window() const
    {
        return engine && !engine->rootObjects().isEmpty() ? qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst())
                                                          : nullptr;
    }    QQuickItem *find(const QString &name) const
    {
        // Null before the window is loaded and while no visible item has the name, so callers can
        // poll it as a page appears.
        QQuickWindow *w = window();
        return w ? visibleItemNamed(w->contentItem(), name) : nullptr;
    }
    // The top page of the navigator once its transition has ended.
    void settled()
    {
        QQuickItem *navigator = find(QStringLiteral("root-navigator"));
        QVERIFY(navigator);
        QTRY_VERIFY_WITH_TIMEOUT(!navigator->property("busy").toBool(), 10000);
    }
    // Tab until `name` has the keyboard focus.
    void tabTo(const QString &name)
    {
        QQuickItem *target = nullptr;
        // A failed check in a helper ends only that helper; the test then carries on with its next
        // statement.
        QTRY_VERIFY_WITH_TIMEOUT((target = find(name)) != nullptr, 20000);
        // The target is looked up once, so the page must not be rebuilt during the presses;
        // settled() beforehand sees to the transition. The bound of 40 ends the loop when Tab
        // never reaches the item.
        for (int presses = 0; !target->hasActiveFocus() && presses < 40; ++presses)
            QTest::keyClick(window(), Qt::Key_Tab);
        QVERIFY2(target->hasActiveFocus(), qPrintable(name));
    }
    // Sends one key press per character through its Latin-1 code, so the text must stay within
    // Latin-1.
    void type(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(window(), c.toLatin1());
    }
    ApiProvider *account() const { return AppRoot::instance()->apiProvider(); }

    // Registrations the backend received for `username` (or of guests).
    int registrations(const QString &username) const
    {
        int n = 0;
        for (const Json &r : peers->recordedRequests()) {
            if (r.value("path", std::string()) != "/v1/auth/register")
                continue;
            // The body is recorded as a string inside the request's own JSON, so it has to be
            // parsed a second time.
            const auto body = JsonText::parse(QByteArray::fromStdString(r.value("body", std::string())));
            // A body without a user name gives an empty name, which is why
            // registrations(QString()) counts the guests.
            const QString name = body ? JsonRead::stringIfString(*body, "username").value_or(QString()) : QString();
            n += name == username ? 1 : 0;
        }
        return n;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        peers = std::make_unique<PeerProcesses>(dir.path());
        QString why;
        QVERIFY2(peers->start({}, &why), qPrintable(why));
        qputenv("LUMVAREN_SETTINGS", peers->settingsFile().toUtf8());
        qputenv("XDG_RUNTIME_DIR", dir.path().toUtf8());
        // The configuration folder lies in the new temporary directory, so the run begins without
        // earlier preferences, as a first start.
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    }

    void cleanupTestCase()
    {
        // The app's work is finished first, then its window goes, and only then the peers it talks
        // to.
        AppStart::finish();
        engine.reset();
        peers.reset();
    }

    void registerSignOutAndSignInByKeyboard()
    {
        AppStart::setUpApplication();
        QVERIFY(AppStart::prepare());
        AppLocalizations::instance()->useLanguage(QStringLiteral("en"));
        engine = std::make_unique<QQmlApplicationEngine>();
        QVERIFY(AppStart::loadWindow(*engine));
        // Set up before the dashboard is reached, so that a notice popup does not hold the focus
        // that the Tab presses need.
        closeNoticePopupsAsTheyOpen(window());
        QVERIFY(window());
        window()->requestActivate();

        // A first start lands on the dashboard with a guest account.
        QTRY_COMPARE_WITH_TIMEOUT(AppRouter::instance()->path(), QStringLiteral("/dashboard"), 30000);
        // Waited for separately, because reaching the dashboard does not by itself prove that the
        // guest account is there.
        QTRY_VERIFY_WITH_TIMEOUT(account()->account()->isGuest(), 20000);
        settled();

        // The banner's button opens the registration page.
        tabTo(QStringLiteral("dashboard-create-account"));
        QTest::keyClick(window(), Qt::Key_Space);
        QTRY_COMPARE_WITH_TIMEOUT(AppRouter::instance()->path(), QStringLiteral("/register"), 10000);
        settled();

        // User name, password, confirmation, then Enter.
        const QString name = QStringLiteral("keyboard2026");
        const QString password = QStringLiteral("SECRET-keys-1");
        // The page puts the focus in its first field by itself, so typing starts without a Tab.
        // The item is checked for null first, as it may not be there yet on early tries.
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("register-username-input"))
                                     && find(QStringLiteral("register-username-input"))->hasActiveFocus(), 10000);
        type(name);
        tabTo(QStringLiteral("register-password-input"));
        type(password);
        tabTo(QStringLiteral("register-confirm-password-input"));
        type(password);
        // Return in the last field submits the form; no button is pressed.
        QTest::keyClick(window(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(AppRouter::instance()->path(), QStringLiteral("/dashboard"), 20000);
        QVERIFY(account()->account()->isAuthenticated());
        QVERIFY(!account()->account()->isGuest());
        QCOMPARE(account()->account()->username(), std::optional<QString>(name));
        // Exactly one: a form submitted twice would be recorded as two requests for this name.
        QCOMPARE(registrations(name), 1);
        settled();

        // Sign out from the profile tab.
        tabTo(QStringLiteral("app-shell-tab-profile"));
        QTest::keyClick(window(), Qt::Key_Space);
        QTRY_COMPARE_WITH_TIMEOUT(AppRouter::instance()->path(), QStringLiteral("/profile"), 10000);
        tabTo(QStringLiteral("profile-logout"));
        QTest::keyClick(window(), Qt::Key_Space);
        // The dialog asks first; its confirm button holds the focus.
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("profile-logout-confirm"))
                                     && find(QStringLiteral("profile-logout-confirm"))->hasActiveFocus(), 10000);
        QTest::keyClick(window(), Qt::Key_Space);
        // The sign-in button is looked for only once the account is really signed out.
        QTRY_VERIFY_WITH_TIMEOUT(!account()->account()->isAuthenticated(), 20000);

        // And in again.
        tabTo(QStringLiteral("profile-sign-in"));
        QTest::keyClick(window(), Qt::Key_Space);
        QTRY_COMPARE_WITH_TIMEOUT(AppRouter::instance()->path(), QStringLiteral("/login"), 10000);
        settled();
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("login-identifier-input"))
                                     && find(QStringLiteral("login-identifier-input"))->hasActiveFocus(), 10000);
        type(name);
        tabTo(QStringLiteral("login-password-input"));
        type(password);
        QTest::keyClick(window(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(AppRouter::instance()->path(), QStringLiteral("/dashboard"), 20000);
        QCOMPARE(account()->account()->username(), std::optional<QString>(name));
        // Still one, so the sign-in used the existing account and did not register the name again.
        QCOMPARE(registrations(name), 1);
    }
};

} // namespace tst_accountflow_ns

LUMVAREN_TEST_MAIN(tst_accountflow_ns::TestAccountFlow)
#include "tst_accountflow.moc"
