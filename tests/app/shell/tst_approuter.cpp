// The route table and its guard: where each location ends, which page it
// builds with which flags, and how the root stack and the shell change.
#include "approuter.h"
#include "providerlookup.h"
#include "testmain.h"

#include <QColor>

#include <QTest>

namespace tst_approuter_ns {

// Drives the router with plain QObject fakes in place of the app's state holders and reads the
// outcome from its location, stack and shell page. A fake exposes its members through the
// meta-object, so the router and the lookups can find them by name without knowing the class.
// Locations go in through go or push, pass the guard, and come out as map entries with a page
// name, params, a transition and a key. The tests build their own router, so no stack carries over
// from one to the next.
class FakeApiProvider : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap user MEMBER user)
    Q_PROPERTY(bool isAuthenticated MEMBER isAuthenticated)
public:
    // Stays empty even in the signed-in rows, so the guard must let a user through on
    // isAuthenticated alone.
    QVariantMap user;
    bool isAuthenticated = false;
};

// Answers isAuthenticated but not user: not an account state holder.
class NotAnApiProvider : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isAuthenticated MEMBER isAuthenticated)
public:
    // True on purpose: when the guard turns this object away, the missing user property is the
    // only possible cause.
    bool isAuthenticated = true;
};

// Answers the five members the connection state holder has.
class FakeKorrinProvider : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString status MEMBER status)
    Q_PROPERTY(QColor statusColor MEMBER statusColor)
    Q_PROPERTY(QStringList logs MEMBER logs)
public:
    QString status = QStringLiteral("STOPPED");
    QColor statusColor;
    QStringList logs;
    // Empty bodies are enough, because the lookups are asked only whether an object has these
    // members.
    Q_INVOKABLE void toggle() {}
    Q_INVOKABLE void clearLogs() {}
};

class FakeSettingsProvider : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString themeMode MEMBER themeMode)
    Q_PROPERTY(bool isDarkMode MEMBER isDarkMode)
public:
    QString themeMode;
    bool isDarkMode = false;
    Q_INVOKABLE void toggleTheme() {}
    Q_INVOKABLE void setLanguage(const QString &) {}
};

class TestAppRouter : public QObject
{
    Q_OBJECT

private slots:
    void guardAndRoutes_data()
    {
        // States 0, 1 and 3 must all end like signed out; only 2 opens a guarded page.
        QTest::addColumn<int>("account"); // 0 none reachable, 1 signed out, 2 signed in, 3 not a holder
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("endsOn");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QVariantMap>("params");

        const QVariantMap none;
        QTest::newRow("wallet without account state") << 0 << "/wallet" << "/login" << "LoginPage" << none;
        QTest::newRow("wallet signed out") << 1 << "/wallet" << "/login" << "LoginPage" << none;
        QTest::newRow("wallet signed in") << 2 << "/wallet" << "/wallet" << "WalletPage" << none;
        QTest::newRow("wallet, holder without user") << 3 << "/wallet" << "/login" << "LoginPage" << none;
        // The redirect drops the query: /user?tab=1 ends on plain /login, not on /login?tab=1.
        QTest::newRow("user deep link signed out") << 1 << "/user?tab=1" << "/login" << "LoginPage" << none;
        for (const char *p : {"/order", "/device", "/referral", "/notices", "/support", "/user"})
            QTest::addRow("%s signed out", p) << 1 << p << "/login" << "LoginPage" << none;
        QTest::newRow("landing") << 0 << "/" << "/" << "LandingPage" << none;
        QTest::newRow("login") << 0 << "/login" << "/login" << "LoginPage" << none;
        // This path has no page of its own and lands on the dashboard tab, even with no account.
        QTest::newRow("about") << 0 << "/about" << "/dashboard" << "DashboardPage" << none;
        QTest::newRow("shop") << 0 << "/shop" << "/shop" << "ShopPage" << none;
        QTest::newRow("guide flag") << 0 << "/profile?showLoginGuide=true" << "/profile?showLoginGuide=true"
                                    << "ProfilePage" << QVariantMap{{"showLoginGuide", true}};
        // Only the exact lower-case value sets the flag. TRUE still opens the profile and stays in
        // the location, but the param is false rather than absent.
        QTest::newRow("guide flag in capitals") << 0 << "/profile?showLoginGuide=TRUE"
                                                << "/profile?showLoginGuide=TRUE" << "ProfilePage"
                                                << QVariantMap{{"showLoginGuide", false}};
        // The flag is present even without a query, since the whole params map is compared and an
        // empty one would fail.
        QTest::newRow("register plain") << 0 << "/register" << "/register" << "RegisterPage"
                                        << QVariantMap{{"fromPurchase", false}};
        QTest::newRow("register from purchase") << 0 << "/register?from=purchase" << "/register?from=purchase"
                                                << "RegisterPage" << QVariantMap{{"fromPurchase", true}};
        QTest::newRow("register from elsewhere") << 0 << "/register?from=Purchase" << "/register?from=Purchase"
                                                 << "RegisterPage" << QVariantMap{{"fromPurchase", false}};
    }

    void guardAndRoutes()
    {
        QFETCH(int, account);
        QFETCH(QString, location);
        QFETCH(QString, endsOn);
        QFETCH(QString, page);
        QFETCH(QVariantMap, params);

        AppRouter router(nullptr);
        FakeApiProvider provider;
        NotAnApiProvider impostor;
        provider.isAuthenticated = account == 2;
        if (account == 1 || account == 2)
            router.setAccountState(&provider);
        else if (account == 3)
            router.setAccountState(&impostor);

        // A redirect by the guard still counts as success, so this holds for the blocked rows too;
        // false is left for unknown paths.
        QCOMPARE(router.go(location), true);
        QCOMPARE(router.location(), endsOn);
        const QVariantMap shown = router.stack().constLast().toMap();
        // The three tab pages sit inside the shell. The root stack then shows only AppShell on
        // top, and the page with its params has to be read from shellPage. For /shop the stack
        // names AppShell and the shell page names ShopPage.
        const bool tab = page == u"DashboardPage" || page == u"ShopPage" || page == u"ProfilePage";
        const QVariantMap entry = tab ? router.shellPage() : shown;
        if (tab)
            QCOMPARE(shown.value("page").toString(), QStringLiteral("AppShell"));
        QCOMPARE(entry.value("page").toString(), page);
        QCOMPARE(entry.value("params").toMap(), params);
        // A blocked page is never built: nothing on the stack names it.
        for (const QVariant &e : router.stack())
            QVERIFY(e.toMap().value("page").toString() != u"WalletPage" || account == 2);
    }

    // A session restored from storage counts until it is checked again, and
    // pushes from screens pass the same guard.
    void pushesPassTheGuard()
    {
        AppRouter router(nullptr);
        FakeApiProvider provider;
        router.setAccountState(&provider);
        router.go("/dashboard");
        // The push succeeds but puts the login page on top of the shell instead of the notices,
        // hence two entries, and the pop afterwards uncovers the dashboard again.
        QVERIFY(router.push("/notices"));
        QCOMPARE(router.location(), QStringLiteral("/login"));
        QCOMPARE(router.stack().size(), 2);
        QVERIFY(router.pop());

        // A plain member write that sends no signal, so the router has to read the property afresh
        // at the next push. A value remembered from the first push would lead to /login again.
        provider.isAuthenticated = true;
        QVERIFY(router.push("/notices"));
        QCOMPARE(router.stack().size(), 2);
        QCOMPARE(router.stack().constLast().toMap().value("transition").toString(), QStringLiteral("slide"));
        QVERIFY(router.pop());
        QCOMPARE(router.location(), QStringLiteral("/dashboard"));
        // The last entry cannot be popped: with only the shell left, pop returns false.
        QVERIFY(!router.pop());
    }

    // Between the tabs the shell entry stays (no transition); a top-level page
    // replaces the whole stack on go.
    void tabsKeepTheShell()
    {
        AppRouter router(nullptr);
        router.go("/dashboard");
        // The key identifies a stack entry. If it is unchanged after the move to /shop, the shell
        // was kept and not built a second time.
        const int shellKey = router.stack().constFirst().toMap().value("key").toInt();
        QCOMPARE(router.currentTab(), 0);
        router.go("/shop");
        QCOMPARE(router.stack().size(), 1);
        QCOMPARE(router.stack().constFirst().toMap().value("key").toInt(), shellKey);
        QCOMPARE(router.currentTab(), 1);
        QCOMPARE(router.shellPage().value("transition").toString(), QStringLiteral("none"));
        router.go("/profile?showLoginGuide=true");
        QCOMPARE(router.currentTab(), 2);
        router.go("/login");
        QCOMPARE(router.stack().size(), 1);
        QCOMPARE(router.stack().constFirst().toMap().value("transition").toString(), QStringLiteral("fade"));
        // Once a top-level page has replaced the shell, no tab page may linger here.
        QVERIFY(router.shellPage().isEmpty());
    }

    // Paths below a tab belong to that tab, as /shop/plans gives 1. Paths outside the tabs, such
    // as /wallet and /, fall back to 0, the same index as the dashboard.
    void tabForPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("tab");
        QTest::newRow("dashboard") << "/dashboard" << 0;
        QTest::newRow("shop") << "/shop" << 1;
        QTest::newRow("below shop") << "/shop/plans" << 1;
        QTest::newRow("profile") << "/profile" << 2;
        QTest::newRow("wallet") << "/wallet" << 0;
        QTest::newRow("landing") << "/" << 0;
    }
    void tabForPath()
    {
        QFETCH(QString, path);
        QFETCH(int, tab);
        QCOMPARE(AppRouter::tabForPath(path), tab);
    }

    // Each lookup takes only the holder that answers its kind's members.
    void providerLookups()
    {
        FakeApiProvider api;
        FakeKorrinProvider korrin;
        FakeSettingsProvider settings;
        // Each of the three lookups meets its own holder, two foreign ones and a null pointer.
        // Null equals none of the fakes' addresses, so all three must answer false for it.
        const QList<QObject *> all{&api, &korrin, &settings, nullptr};
        for (QObject *o : all) {
            QCOMPARE(ProviderLookup::looksLikeApiProvider(o), o == &api);
            QCOMPARE(ProviderLookup::looksLikeKorrinProvider(o), o == &korrin);
            QCOMPARE(ProviderLookup::looksLikeSettingsProvider(o), o == &settings);
        }
    }

    // An unknown path makes go return false, yet the stack still changes and shows the error page
    // on top. The account is signed in here so that a redirect to login cannot hide that result.
    void unknownPathShowsTheErrorPage()
    {
        AppRouter router(nullptr);
        FakeApiProvider provider;
        provider.isAuthenticated = true;
        router.setAccountState(&provider);
        QVERIFY(!router.go("/nowhere"));
        QCOMPARE(router.stack().constLast().toMap().value("page").toString(), QStringLiteral("RouteErrorPage"));
    }
};

} // namespace tst_approuter_ns

LUMVAREN_TEST_GUILESS_MAIN(tst_approuter_ns::TestAppRouter)
#include "tst_approuter.moc"
