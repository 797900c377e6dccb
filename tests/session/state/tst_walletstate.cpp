// The wallet slice against the local backend on the fake clock: balances
// and transactions, a failed read that keeps what is shown, and the time
// limit of the whole load.
#include "sliceprovidercase.h"

#include "jsonlistmodel.h"
#include "referraldata.h"
#include "testmain.h"
#include "walletstate.h"

namespace tst_walletstate_ns {

class TestWalletState : public QObject
{
    Q_OBJECT

    SliceProviderCase c;

    WalletState *wallet() const { return c.provider->wallet(); }
    AccountState *account() const { return c.provider->account(); }
    QString accountId() const { return c.data->accountByEmail(QString::fromLatin1(BackendData::kEmail))->id; }

private slots:
    void initTestCase() { QVERIFY2(c.startPeer(), qPrintable(c.peers.errorString())); }
    void cleanupTestCase() { c.endAll(); }
    void init() { c.begin(); }
    void cleanup() { c.end(); }

    void loadsBalancesAndTransactions()
    {
        c.signIn();
        c.run(wallet()->loadWallet());
        // The backend's first account holds 620.00 available and 80.00 clearing.
        QCOMPARE(wallet()->balance(), 70000);
        QCOMPARE(wallet()->clearingBalance(), 8000);
        QCOMPARE(wallet()->availableBalance(), 62000);
        QCOMPARE(wallet()->walletId(), QStringLiteral("w-") + accountId());
        QCOMPARE(wallet()->transactionModel()->count(), 1);
        COMPARE_JSON(wallet()->walletTransactions()[0]["amount"], Json(70000));
        QVERIFY(!account()->isLoading());

        c.run(c.provider->logout(true));
        QCOMPARE(wallet()->balance(), 0);
        QCOMPARE(wallet()->availableBalance(), 0);
        QCOMPARE(wallet()->transactionModel()->count(), 0);
    }

    void failedInfoKeepsBalancesAndTakesTransactions()
    {
        c.signIn();
        c.run(wallet()->loadWallet());
        account()->setLastError(QStringLiteral("earlier"));

        c.data->referral()->credit(accountId(), 500, 0);
        c.peer->setFault(QStringLiteral("GET /wallet"), envelopeFault(500, QStringLiteral("down")));
        c.run(wallet()->loadWallet());
        QCOMPARE(wallet()->balance(), 70000);
        QCOMPARE(wallet()->clearingBalance(), 8000);
        QCOMPARE(wallet()->availableBalance(), 62000);
        QCOMPARE(wallet()->transactionModel()->count(), 2);
        // A failed read is no failure of the load; the last error stays.
        QCOMPARE(account()->lastErrorText(), QStringLiteral("earlier"));
    }

    void timeOutIsReported()
    {
        c.signIn();
        c.peer->setFault(QStringLiteral("GET /wallet"), PeerFault::hanging());
        // The answer held back on purpose does not hold the clock.
        const DriveOptions drive = c.peers.driveOptions(c.kDrive.realQuiet);
        TaskWatch<> load(wallet()->loadWallet());
        QVERIFY(account()->isLoading());
        QVERIFY(driveFakeClock(*c.clock, [&] { return load.done(); }, drive));
        QCOMPARE(account()->lastErrorText(), QString::fromLatin1(WalletState::kLoadFailed));
        QVERIFY(!account()->isLoading());
        QCOMPARE(wallet()->clearingBalance(), 0);
        c.peer->clearFaults();
    }
};

} // namespace tst_walletstate_ns

LUMVAREN_TEST_GUILESS_MAIN(tst_walletstate_ns::TestWalletState)
#include "tst_walletstate.moc"
