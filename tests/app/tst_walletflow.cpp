// The whole app in this process against the two local peers, by keyboard
// alone: the wallet reached from the profile tab, every control of the page
// reached by Tab with its focus ring, a transaction's details closed with
// Escape, and a withdrawal of the available balance, which the backend
// records (without bank details) and the page shows lowered.
#include "apiprovider.h"
#include "applocalizations.h"
#include "approot.h"
#include "approuter.h"
#include "testmain.h"
#include "wholeappcase.h"

#include <QQuickItem>
#include <QTest>

namespace tst_walletflow_ns {

namespace {

// The backend peer's first account: A$620.00 available and A$80.00 clearing.
constexpr const char *kEmail = "ann@mail.lumvaren.test";
constexpr const char *kPassword = "SECRET-password-1";

QCoro::Task<> signIn(ApiProvider *api)
{
    auto login = api->login(QString::fromLatin1(kEmail), QString::fromLatin1(kPassword));
    co_await std::move(login);
}

} // namespace

class TestWalletFlow : public QObject, protected WholeAppCase
{
    Q_OBJECT

    ApiProvider *api() const { return AppRoot::instance()->apiProvider(); }
    void settled()
    {
        QQuickItem *navigator = find("root-navigator");
        QVERIFY(navigator);
        QTRY_VERIFY_WITH_TIMEOUT(!navigator->property("busy").toBool(), 10000);
    }
    void type(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(window(), c.toLatin1());
    }
    void fill(const char *field, const QString &text)
    {
        QVERIFY2(tabTo(field, 60), field);
        type(text);
    }
    QList<Json> withdrawals() const
    {
        QList<Json> out;
        for (const Json &r : m_peers->recordedRequests()) {
            if (r.value("method", std::string()) == "PUT" && r.value("path", std::string()) == "/v1/wallet")
                out << r;
        }
        return out;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(startPeers());
        QVERIFY(startAppOnTheDashboard());
        signIn(api());
        QTRY_VERIFY_WITH_TIMEOUT(api()->account()->isAuthenticated() && !api()->account()->isGuest(), 20000);
        settled();
    }
    void cleanupTestCase() { stopApp(); }

    void walletByKeyboard()
    {
        QVERIFY(tabTo("app-shell-tab-profile", 60));
        QTest::keyClick(window(), Qt::Key_Space);
        QTRY_COMPARE_WITH_TIMEOUT(AppRouter::instance()->path(), QStringLiteral("/profile"), 10000);
        settled();
        QVERIFY(tabTo("profile-wallet-entry", 60));
        QTest::keyClick(window(), Qt::Key_Space);
        QTRY_COMPARE_WITH_TIMEOUT(AppRouter::instance()->path(), QStringLiteral("/wallet"), 10000);
        settled();
        QTRY_COMPARE_WITH_TIMEOUT(textOf("wallet-balance"), QStringLiteral("A$700.00"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(find("wallet-transaction-0"), 10000);

        // Every control by Tab, each with its ring.
        for (const char *name : {"wallet-back", "wallet-refresh", "wallet-breakdown", "wallet-withdraw", "wallet-filter-all",
                                 "wallet-filter-credit", "wallet-filter-debit", "wallet-transaction-0"}) {
            QVERIFY2(tabTo(name, 60), name);
            QVERIFY2(showsFocusRing(find(name)), name);
        }
        // A transaction's details, closed with Escape.
        QTest::keyClick(window(), Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(find("wallet-details"), 10000);
        QTest::keyClick(window(), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!find("wallet-details"), 10000);
        shoot(QStringLiteral("wallet-flow-page"));

        // The withdrawal sheet, filled and sent by keyboard.
        QVERIFY(tabTo("wallet-withdraw", 60));
        QTest::keyClick(window(), Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(find("withdrawal-sheet"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(find("withdrawal-field-name"), 10000);
        fill("withdrawal-field-name", QStringLiteral("SECRET-1 Ann"));
        fill("withdrawal-field-account1", QStringLiteral("062000"));
        fill("withdrawal-field-account2", QStringLiteral("12345678"));
        fill("withdrawal-field-address", QStringLiteral("SECRET-1 George St"));
        fill("withdrawal-field-city", QStringLiteral("Sydney"));
        fill("withdrawal-field-postal", QStringLiteral("NSW"));
        fill("withdrawal-field-postcode", QStringLiteral("2000"));
        QVERIFY(find("withdrawal-notice"));
        shoot(QStringLiteral("wallet-flow-withdrawal"));
        QVERIFY(tabTo("withdrawal-submit", 60));
        QVERIFY(showsFocusRing(find("withdrawal-submit")));
        QTest::keyClick(window(), Qt::Key_Space);

        QTRY_VERIFY_WITH_TIMEOUT(!find("withdrawal-sheet"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(m_messages.contains(AppLocalizations::instance()->withdrawalRequestSubmitted()), 10000);
        // What was available is gone at the backend and on the page; what
        // clears stays.
        QTRY_COMPARE_WITH_TIMEOUT(textOf("wallet-balance"), QStringLiteral("A$80.00"), 20000);
        QCOMPARE(api()->wallet()->availableBalance(), 0);
        const QList<Json> sent = withdrawals();
        QCOMPARE(sent.size(), 1);
        const QString record = JsonText::toQString(sent.first());
        QVERIFY2(!record.contains(QLatin1String("SECRET-")), qPrintable(record));
        QVERIFY(record.contains(QLatin1String("target_currency")));
    }
};

} // namespace tst_walletflow_ns

LUMVAREN_TEST_MAIN(tst_walletflow_ns::TestWalletFlow)
#include "tst_walletflow.moc"
