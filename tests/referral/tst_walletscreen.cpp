// The wallet screen over ApiProvider against the local backend on the fake
// clock: the balance and its breakdown, the withdraw button's checks, and
// the withdrawal request with its answers (accepted, refused, no answer,
// accepted after the sheet closed), with no bank detail in any log line.
#include "applocalizations.h"
#include "guardedcall.h"
#include "korrinmessenger.h"
#include "logcapture.h"
#include "peerfault.h"
#include "peerpaths.h"
#include "referraldata.h"
#include "sliceprovidercase.h"
#include "testmain.h"
#include "walletscreen.h"

#include <QTest>

namespace tst_walletscreen_ns {

using namespace std::chrono_literals;

// Drives WalletScreen through a real provider against the local backend, and checks what the
// screen shows, what the backend received and what was logged. Each test gets fresh backend data,
// clock and credentials from init, then usually calls openScreen to sign in and load the wallet,
// and openForm to reach the withdrawal sheet. Rules and faults are set on the backend side, mostly
// before the step that meets them. Messages are read back from the shared KorrinMessenger, which
// outlives a single test and is therefore cleared between them.
class TestWalletScreen : public QObject, protected SliceProviderCase
{
    Q_OBJECT

    QObject messageArea;
    QObject page;
    // Navigation calls made by the screen, in order; filled by the pop function in environment().
    QStringList moves;
    // Holds borrowed pointers to the provider, settings and client, so cleanup must drop it before
    // the run ends.
    std::unique_ptr<WalletScreen> screen;

    // The pointers are borrowed, so it must be called while a run is up; both callers do so after
    // ensureStartup.
    ReferralEnvironment environment()
    {
        ReferralEnvironment env;
        env.api = provider.get();
        env.settings = settings.get();
        env.client = client.get();
        env.pop = [this](const QVariant &) {
            moves << QStringLiteral("pop");
            return true;
        };
        env.canPop = [] { return true; };
        return env;
    }
    QString message() const { return KorrinMessenger::instance()->message(); }
    QString text(const char *key) const { return AppLocalizations::instance()->textOf(QLatin1String(key)); }
    // The user-name account: it starts with an empty wallet.
    const BackendData::Account *user() const
    {
        for (const BackendData::Account &a : data->accounts())
            if (a.username == QString::fromLatin1(BackendData::kUsername))
                return &a;
        return nullptr;
    }
    QString accountId() const { return user()->id; }
    // The backend's own figure, used to check that a withdrawal took effect there and not just on
    // the screen.
    qint64 peerBalance() const { return user()->balance; }
    void setRule(const std::function<void(Json &)> &change)
    {
        // Works on a copy and hands just the "rule" object to the change, then stores the whole
        // document again, so its other parts stay as they were. Tests call this before openScreen,
        // so the client loads the changed rule.
        Json d = data->ruleData();
        change(d["rule"]);
        data->setRuleData(d);
    }
    // Signed in with `available` cents to withdraw and `clearing` held.
    void openScreen(qint64 available, qint64 clearing = 0)
    {
        run(service->ensureStartup());
        QVERIFY(run(provider->login(QString::fromLatin1(BackendData::kUsername), QString::fromLatin1(BackendData::kPassword))));
        // The credit comes before the reload below, so the first wallet read has it. It is skipped
        // for an empty wallet because even a credit of zero adds a transaction, which
        // filterAndDetails relies on.
        if (available || clearing)
            data->referral()->credit(accountId(), available, clearing);
        screen = std::make_unique<WalletScreen>();
        screen->setProperty("view", QVariant::fromValue<QObject *>(&page));
        screen->setEnvironment(environment());
        run(screen->reload());
    }
    WithdrawalForm *openForm()
    {
        // A null form means that the screen refused to open the sheet; the reason is then found in
        // message().
        run(screen->openWithdrawal());
        return screen->withdrawalForm();
    }
    // A complete JPY entry whose bank details are all "SECRET-" values.
    static void fillJpy(WithdrawalForm *form)
    {
        form->selectCurrency(QStringLiteral("JPY"));
        // The stray blanks are there to be trimmed. QVariantMap walks its keys in sorted order
        // (account1 first, postal last), so the order of the keys in the request has to come from
        // the form and not from the order of entry.
        const QVariantMap entries{{"name", " SECRET-1 Name "}, {"account1", " 0005"}, {"account2", "123 "},
                                  {"account3", " 1234567 "}, {"address", "SECRET-1 Street"}, {"city", "SECRET-1 City"},
                                  {"postal", "SECRET-1"}};
        for (auto it = entries.cbegin(); it != entries.cend(); ++it)
            form->setValue(it.key(), it.value().toString());
    }
    void supportJpy()
    {
        // Replaces the whole currency list, so other currencies are gone for that test.
        setRule([](Json &r) { r["supported_currencies"] = Json::array({"AUD", "JPY"}); });
    }
    int requests(const char *method, const char *path) const
    {
        // Counts over the peer's request log, which already holds the reads made by openScreen;
        // tests therefore take a count before a step and compare afterwards.
        int n = 0;
        for (const PeerRequest &r : peer->requests())
            n += r.method == QLatin1String(method) && PeerPaths::stripBase(r.path) == QLatin1String(path);
        return n;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(startPeer(), qPrintable(peers.errorString()));
        // Several tests compare with English literals such as "Minimum withdrawal balance:
        // A$500.00", so the language must be fixed.
        AppLocalizations::instance()->useLanguage(QStringLiteral("en"));
        KorrinMessenger::instance()->attachHost(&messageArea);
        // Sends errors raised in guarded calls to the messenger, where message() can read them. It
        // is global, so cleanupTestCase takes it off again.
        Guarded::setErrorPresenter([](QObject *p, const QString &m) { KorrinMessenger::instance()->showError(m, p); });
    }
    void cleanupTestCase()
    {
        Guarded::setErrorPresenter({});
        KorrinMessenger::instance()->detachHost(&messageArea);
        endAll();
    }
    void init()
    {
        // Runs before every test and every data row, so a balance credited in one row never adds
        // to the next.
        clock = std::make_unique<FakeClock>();
        data = peers.freshData();
        dir = std::make_unique<QTemporaryDir>();
        creds = std::make_unique<MemoryCredentialStore>();
        // The instance is a bare pointer to a store owned here. Making the new store destroyed the
        // previous one, so the pointer must be renewed before newRun can use credentials.
        CredentialStore::setInstance(creds.get());
        moves.clear();
        // The messenger is shared by all tests; a message left from the last one could satisfy a
        // comparison in the next.
        KorrinMessenger::instance()->hide();
        newRun(false);
    }
    void cleanup()
    {
        // First the screen, then the run it borrows from. Faults are cleared because the peer is
        // started once for the whole class and would carry them into the next test.
        screen.reset();
        peer->clearFaults();
        end();
    }

    void balanceAndBreakdown_data()
    {
        QTest::addColumn<qint64>("clearing");
        QTest::newRow("nothing clearing") << qint64(0);
        QTest::newRow("one cent clearing") << qint64(1);
    }
    void balanceAndBreakdown()
    {
        QFETCH(qint64, clearing);
        openScreen(70000, clearing);
        QCOMPARE(screen->showBreakdown(), clearing > 0);
        // The balance is the sum of both parts: 70000 + 1 cents gives A$700.01, while the
        // available text leaves the held cent out.
        QCOMPARE(screen->balanceText(), clearing ? QStringLiteral("A$700.01") : QStringLiteral("A$700.00"));
        QCOMPARE(screen->availableText(), QStringLiteral("A$700.00"));
        QCOMPARE(screen->walletId(), QStringLiteral("w-") + accountId());
        QCOMPARE(screen->currencyCode(), QStringLiteral("AUD"));
        // One credit call makes one transaction, even when it carries both an available and a
        // clearing amount.
        QCOMPARE(screen->transactions()->count(), 1);
    }

    void withdrawGate_data()
    {
        QTest::addColumn<qint64>("available");
        QTest::addColumn<qint64>("minimum"); // 0: the rule has none
        QTest::addColumn<QString>("refusal"); // empty: the sheet opens
        // With no minimum in the rule the client falls back to 50000 cents, so 49999 is refused
        // and 50000 in the next row is enough.
        QTest::newRow("one cent short") << qint64(49999) << qint64(0) << "Minimum withdrawal balance: A$500.00";
        QTest::newRow("exactly the minimum") << qint64(50000) << qint64(0) << "";
        // 99999 would pass the fallback of 50000, so this refusal shows that the rule's own
        // minimum wins.
        QTest::newRow("a higher minimum") << qint64(99999) << qint64(100000) << "Minimum withdrawal balance: A$1000.00";
    }
    void withdrawGate()
    {
        QFETCH(qint64, available);
        QFETCH(qint64, minimum);
        QFETCH(QString, refusal);
        // The key is erased rather than set to zero, as the fallback is meant for a rule without
        // it.
        setRule([minimum](Json &r) {
            if (minimum)
                r["min_withdraw_config"] = minimum;
            else
                r.erase("min_withdraw_config");
        });
        openScreen(available);
        WithdrawalForm *form = openForm();
        QCOMPARE(form != nullptr, refusal.isEmpty());
        if (form) {
            QCOMPARE(form->selectedCode(), QStringLiteral("AUD"));
            QCOMPARE(form->availableBalance(), available);
        } else {
            QCOMPARE(message(), refusal);
        }
    }

    void withdrawNeedsSession()
    {
        // Startup without a login, so there is no session. openScreen cannot be used here because
        // it signs in.
        run(service->ensureStartup());
        screen = std::make_unique<WalletScreen>();
        screen->setEnvironment(environment());
        QVERIFY(!openForm());
        QCOMPARE(message(), text("loginToContinue"));
    }

    void rulesStillEmptyAfterOneLoad()
    {
        // Set before startup, so every attempt to load the rule fails, including the early ones.
        peer->setFault(QStringLiteral("GET /public/rule"), envelopeFault(500, QStringLiteral("rule unavailable")));
        // 60000 is above the fallback minimum, so the balance cannot be the cause of the refusal.
        openScreen(60000);
        QVERIFY(provider->referral()->payoutConfig().empty());
        const int before = requests("GET", "/public/rule");
        QVERIFY(!openForm());
        QCOMPARE(message(), text("withdrawalFeeUnavailable"));
        // Opening the sheet with no rule loaded tries once more to fetch it, and gives up after
        // that one request.
        QCOMPARE(requests("GET", "/public/rule") - before, 1);
    }

    void acceptedWithdrawal()
    {
        supportJpy();
        openScreen(60000);
        LogCapture logs;
        WithdrawalForm *form = openForm();
        QVERIFY(form);
        fillJpy(form);
        const int walletReads = requests("GET", "/wallet");
        run(form->submit());
        // The wallet is read again after the request is accepted; the fake clock has to be moved
        // until that new balance shows.
        driveFakeClock(*clock, [this] { return screen->availableText() == u"A$0.00"; }, kDrive);

        // Six keys in order, trimmed, the JPY fields joined.
        const PeerRequest put = [this] {
            for (const PeerRequest &r : peer->requests())
                if (r.method == u"PUT")
                    return r;
            return PeerRequest();
        }();
        // Compared as text, so the order of keys counts too. " 0005", "123 " and " 1234567 "
        // become "0005 123 1234567" with the leading zeros kept, and the postal field is sent as
        // "post". No amount is sent: the whole balance is withdrawn.
        QCOMPARE(QString::fromUtf8(put.body),
                 QStringLiteral(R"({"name":"SECRET-1 Name","account":"0005 123 1234567","address":"SECRET-1 Street",)"
                                R"("city":"SECRET-1 City","post":"SECRET-1","target_currency":"JPY"})"));
        QVERIFY(!screen->withdrawalForm());
        QCOMPARE(message(), text("withdrawalRequestSubmitted"));
        QVERIFY(requests("GET", "/wallet") > walletReads);
        QCOMPARE(peerBalance(), 0);
        QCOMPARE(screen->availableText(), QStringLiteral("A$0.00"));
        // The request record keeps no bank detail.
        QVERIFY(!JsonText::toQString(put.toRecordJson()).contains(QLatin1String("SECRET-")));
        QVERIFY2(!logs.contains(QStringLiteral("SECRET-")), qPrintable(logs.all().join(QLatin1Char('\n'))));
    }

    void refusedWithdrawalKeepsTheForm()
    {
        openScreen(60000);
        LogCapture logs;
        peer->setFault(QStringLiteral("PUT /wallet"), envelopeFault(400, QStringLiteral("<b>X</b>")));
        WithdrawalForm *form = openForm();
        form->selectCurrency(QStringLiteral("CNY"));
        form->setValue(QStringLiteral("name"), QStringLiteral("SECRET-2"));
        form->setValue(QStringLiteral("account1"), QStringLiteral("SECRET-2@alipay.test"));
        run(form->submit());
        // The backend's message must come through character for character, markup included.
        QCOMPARE(message(), QStringLiteral("<b>X</b>"));
        // The same form object stays open with its entries, so the user can correct them and send
        // again.
        QCOMPARE(screen->withdrawalForm(), form);
        QCOMPARE(form->value(QStringLiteral("account1")), QStringLiteral("SECRET-2@alipay.test"));
        QVERIFY(!form->isSubmitting());
        QVERIFY2(!logs.contains(QStringLiteral("SECRET-")), qPrintable(logs.all().join(QLatin1Char('\n'))));
    }

    void unansweredWithdrawalTimesOut()
    {
        openScreen(60000);
        LogCapture logs;
        peer->setFault(QStringLiteral("PUT /wallet"), PeerFault::hanging());
        WithdrawalForm *form = openForm();
        form->selectCurrency(QStringLiteral("CNY"));
        form->setValue(QStringLiteral("name"), QStringLiteral("SECRET-3"));
        form->setValue(QStringLiteral("account1"), QStringLiteral("SECRET-3@alipay.test"));
        // Started without waiting: the peer never answers, and the task ends only when the clock
        // is advanced below.
        TaskWatch<> sending(form->submit());
        // Waits until the request has reached the peer, so the time advanced below passes while it
        // is pending.
        QTRY_COMPARE(peer->count(QStringLiteral("PUT /wallet")), 1);
        QVERIFY(form->isSubmitting());
        clock->advance(30s);
        QTRY_VERIFY(sending.done());
        QCOMPARE(message(), QString::fromLatin1(Guarded::kTimedOut));
        QCOMPARE(screen->withdrawalForm(), form);
        QVERIFY(!form->isSubmitting());
        // Still one request after the timeout. A withdrawal without an answer may have been
        // carried out, so it must not be repeated on its own.
        QCOMPARE(peer->count(QStringLiteral("PUT /wallet")), 1);
        QVERIFY2(!logs.contains(QStringLiteral("SECRET-")), qPrintable(logs.all().join(QLatin1Char('\n'))));
    }

    void acceptedAfterTheSheetClosed()
    {
        openScreen(60000);
        WithdrawalForm *form = openForm();
        // No currency is chosen, so these are the fields of the preselected AUD.
        form->setValue(QStringLiteral("name"), QStringLiteral("Ann"));
        form->setValue(QStringLiteral("account1"), QStringLiteral("062000"));
        form->setValue(QStringLiteral("account2"), QStringLiteral("12345678"));
        form->setValue(QStringLiteral("address"), QStringLiteral("1 George St"));
        form->setValue(QStringLiteral("city"), QStringLiteral("Sydney"));
        form->setValue(QStringLiteral("postal"), QStringLiteral("NSW"));
        form->setValue(QStringLiteral("postcode"), QStringLiteral("2000"));
        const int walletReads = requests("GET", "/wallet");
        TaskWatch<> sending(form->submit());
        screen->closeWithdrawal(); // the user closed the sheet meanwhile
        QVERIFY(!screen->withdrawalForm());
        // Waits for both the request and the wallet read that follows it. The outcome must reach
        // the messenger and the balance even though the form is gone.
        QVERIFY(driveFakeClock(*clock, [&] { return sending.done() && screen->availableText() == u"A$0.00"; }, kDrive));
        QCOMPARE(message(), text("withdrawalRequestSubmitted"));
        QVERIFY(requests("GET", "/wallet") > walletReads);
    }

    void filterAndDetails()
    {
        openScreen(60000);
        // A credit of zero leaves the balance alone but adds a second transaction to list.
        data->referral()->credit(accountId(), 0, 0);
        run(screen->reload());
        QCOMPARE(screen->transactions()->count(), 2);
        screen->selectFilter(QStringLiteral("debit"));
        QCOMPARE(screen->transactions()->count(), 0);
        screen->selectFilter(QStringLiteral("credit"));
        QCOMPARE(screen->filter(), QStringLiteral("credit"));
        screen->showDetails(0);
        QCOMPARE(screen->details().value(QStringLiteral("status")).toString(), QStringLiteral("completed"));
        screen->closeDetails();
        QVERIFY(screen->details().isEmpty());
        screen->goBack();
        // goBack must go through the environment's pop, exactly once.
        QCOMPARE(moves, QStringList{QStringLiteral("pop")});
    }
};

} // namespace tst_walletscreen_ns

// The macro stands outside the namespace, so the class name has to be qualified.
LUMVAREN_TEST_MAIN(tst_walletscreen_ns::TestWalletScreen)
#include "tst_walletscreen.moc"
