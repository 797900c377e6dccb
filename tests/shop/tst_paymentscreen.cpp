// The payment sheet's flow against the local backend on the fake clock:
// paying by balance, by card through the processor's stand-in, through the
// store's stand-in and by a scanned payment page, the status polling and its
// time-out, Cancel and Try Again, the rejected method, subscriptions, promo
// codes, and the texts and tiles the views show.
#include "appleiapservice.h"
#include "applocalizations.h"
#include "backenddata.h"
#include "logcapture.h"
#include "processordata.h"
#include "storedata.h"
#include "testhosts.h"
#include "paymentmethodlistmodel.h"
#include "paymentscreen.h"
#include "paymenttexts.h"
#include "peerclient.h"
#include "qrcodeitem.h"
#include "shopdata.h"
#include "sliceprovidercase.h"
#include "testmain.h"

#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

namespace tst_paymentscreen_ns {

using namespace std::chrono_literals;

namespace {

const QString kProduct = QStringLiteral("monthly");

// Leaves every other field of the fault at its default, so the scripted answer differs from a
// plain one only in its body. Refusals with a status go through envelopeFault instead.
PeerFault answerWith(const Json &data)
{
    PeerFault f;
    f.data = data;
    return f;
}

} // namespace

// Each test runs against a freshly begun backend with a signed-in account. open() builds the sheet
// and starts it, the drive helpers move the fake clock until a condition holds, and the test then
// compares the sheet's state and its recorded signals with the requests the peer received. Times
// are therefore exact fake milliseconds, not real waiting.
class TestPaymentScreen : public QObject, protected SliceProviderCase
{
    Q_OBJECT

    // What one sheet did: the results it closed with (a map or undefined),
    // the rejected-method dialogs, the in-app error messages.
    struct Sheet
    {
        // Owned here, together with the record its signals write to, so that dropping the Sheet
        // ends both.
        std::unique_ptr<PaymentScreen> screen;
        QList<QVariant> closes;
        // Filled in the same handler as closes, so index i of one belongs to index i of the other.
        QList<qint64> closedAtMs;
        // Counted apart from closes because a rejected method ends the sheet without a close
        // result; closed() accepts either ending.
        int rejected = 0;
        QStringList notices;
        // Repeats in a row are stored once, since viewChanged also fires for changes that leave
        // the label as it was. A countdown thus gives one entry per second shown.
        QStringList labels; // primary labels as they changed
        // Pages handed to the environment's opener. Nothing is really opened; the opener records
        // the address and reports success.
        QList<QUrl> opened;
    };
    // The sheet of the running test. open() replaces it and cleanup() drops it, so references got
    // from screen() must not be kept beyond either.
    std::unique_ptr<Sheet> sheet;

    // The clock waits for every request on its way (held answers aside);
    // the polling's 1 s ticks need no longer real quiet than that.
    DriveOptions drive() const { return peers.driveOptions(2ms); }
    // A step that goes on to the backend once another host answered (the
    // processor, the store): the hand-over between the two requests is
    // quiet for longer than 2 ms, and the clock must not move meanwhile.
    void driveAcrossHosts(const std::function<bool()> &done)
    {
        // With 2 ms of quiet the gap between the two hosts would look like idleness, and the clock
        // could jump ahead to a polling tick or a time-out. The longer real wait is paid only by
        // the flows that need it.
        QVERIFY2(driveFakeClock(*clock, done, peers.driveOptions(100ms)),
                 qPrintable(QStringLiteral("state %1: %2").arg(int(screen().state())).arg(screen().errorText())));
    }
    // The same texts the sheet takes its labels from. initTestCase() sets the language before Qt
    // Test calls any _data function, so the tables can use them too.
    AppLocalizations &t() const { return *AppLocalizations::instance(); }
    // Fake time, so differences between two readings are exact and do not depend on the machine's
    // speed.
    qint64 nowMs() const { return clock->monotonicNow().count(); }

    // Returns as soon as the condition holds, at once if it already does. A wait that fails marks
    // the test as failed, but QVERIFY2 leaves only this helper, so the caller's next lines still
    // run. The message carries the sheet's state and error text, or nothing when no sheet is open
    // yet.
    void driveUntil(const std::function<bool()> &done)
    {
        QVERIFY2(driveFakeClock(*clock, done, drive()),
                 sheet ? qPrintable(QStringLiteral("state %1: %2").arg(int(screen().state())).arg(screen().errorText())) : "");
    }
    // For calling a coroutine of the sheet directly instead of pressing a button. The watch takes
    // the task over and the clock is driven until it has finished.
    void runTask(QCoro::Task<> task)
    {
        TaskWatch<> watch(std::move(task));
        QVERIFY(runToCompletion(*clock, watch, drive()));
    }

    // Reads the first product of the backend's own data, so the tests need no fixed id. The data
    // is either the list itself or an object holding it under "products"; the list must have at
    // least one entry.
    QString productId() const
    {
        const Json &products = data->productData();
        const Json &list = products.is_array() ? products : products["products"];
        return QString::fromStdString(list.at(0).value("id", std::string()));
    }
    // Taken from the same entry as productId(), so id and price belong together. The amount is in
    // cents: the tiles show 1000 as A$10.00.
    qint64 productPrice() const
    {
        const Json &products = data->productData();
        const Json &list = products.is_array() ? products : products["products"];
        return list.at(0).value("price", qint64(0));
    }

    // Gives the backend's live account, not a copy: a balance written here is what the backend
    // charges, and one read after a payment is what is left. Neither lookup is checked, so the
    // test account must exist.
    BackendData::Account *buyer()
    {
        return data->findAccount(data->accountByEmail(QString::fromLatin1(BackendData::kEmail))->id);
    }

    // A sheet for one period of the first product, opened (its order on the
    // way), optionally a mobile platform whose opener records.
    Sheet &open(bool subscription = false, bool mobile = false)
    {
        // Replaces the sheet of an earlier call, with its whole record.
        sheet = std::make_unique<Sheet>();
        sheet->screen = std::make_unique<PaymentScreen>();
        PaymentScreen &s = *sheet->screen;
        PaymentEnvironment env;
        // The sheet gets plain pointers, and the fixture keeps ownership. That is why cleanup()
        // has to drop the sheet before end().
        env.api = provider.get();
        env.client = client.get();
        // Decides whether a payment page is drawn as a code or opened in a browser.
        env.isMobilePlatform = [mobile] { return mobile; };
        // Returning true tells the sheet that the page was opened, so it goes on as it would on a
        // real phone.
        env.openUrl = [this](const QUrl &url) {
            sheet->opened.append(url);
            return true;
        };
        // Everything set from here on has to be in place before start(), which sends the order at
        // once.
        s.setEnvironment(env);
        s.setProduct({{QStringLiteral("id"), productId()}, {QStringLiteral("name"), QStringLiteral("Monthly")}});
        s.setAmount(double(productPrice()));
        // A snapshot: a test that wants another balance must change the account before open(), or
        // call setWalletBalance() itself afterwards.
        s.setWalletBalance(double(buyer()->balance));
        s.setIsSubscription(subscription);
        if (subscription)
            s.setPlanName(QStringLiteral("Monthly"));
        // The handlers keep the plain pointer of this very Sheet. They cannot outlive it, because
        // their connections end with the screen that the Sheet owns.
        Sheet *record = sheet.get();
        connect(&s, &PaymentScreen::closeRequested, this, [this, record](const QVariant &r) {
            record->closes.append(r);
            record->closedAtMs.append(nowMs());
        });
        // Only counted; the dialog itself belongs to whoever shows the sheet.
        connect(&s, &PaymentScreen::methodRejected, this, [record] { ++record->rejected; });
        connect(&s, &PaymentScreen::errorNotice, this, [record](const QString &m) { record->notices.append(m); });
        // The signal carries no value, so the label is read back from the screen and stored only
        // if it differs from the last one.
        connect(&s, &PaymentScreen::viewChanged, this, [record] {
            const QString label = record->screen->primaryLabel();
            if (record->labels.isEmpty() || record->labels.last() != label)
                record->labels.append(label);
        });
        // From here the order is on its way and the state is Processing until its answer has been
        // read. Nothing has been driven yet when open() returns, so a test can still act in
        // between.
        s.start();
        return *sheet;
    }

    PaymentScreen &screen() { return *sheet->screen; }
    // True for both endings, a close with a result and a rejected method. Tests that care which
    // one it was look at closes and rejected afterwards.
    bool closed() const { return !sheet->closes.isEmpty() || sheet->rejected > 0; }

    // The common way into a payment: open, wait for the order, pick the method, press the primary
    // button. It returns right after the press, with the payment's requests still to be driven.
    void openAndChoose(const QString &method, bool mobile = false)
    {
        open(false, mobile);
        // Waits for any state but Processing rather than for SelectMethod, so a failed order shows
        // up in the next comparison instead of as a wait that never ends.
        driveUntil([this] { return screen().state() != PaymentScreen::Processing; });
        QCOMPARE(screen().state(), PaymentScreen::SelectMethod);
        screen().selectMethod(method);
        QCOMPARE(screen().selectedMethod(), method);
        screen().pressPrimary();
    }

    // The phone that scanned the code opens the payment page.
    void fetchPayPage(const QString &url)
    {
        // A client of its own, so the visit shares no token or state with the sheet, which learns
        // of the payment only by asking the backend.
        PeerClient phone(*peer);
        // The lambda captures nothing: a coroutine keeps its parameters in its own frame, while
        // captures would stay in the lambda object. The client goes in by reference and outlives
        // the call, because runToCompletion() returns only after the task has ended or was given
        // up.
        const auto answer = runToCompletion(*clock, [](PeerClient &p, QString u) -> QCoro::Task<PeerAnswer> {
            QNetworkReply *reply = p.get(u);
            co_await qCoro(reply, &QNetworkReply::finished);
            co_return PeerClient::collect(reply);
        }(phone, url), drive());
        // Empty if the task did not finish, so it has to be checked before the status is read.
        QVERIFY(answer);
        QCOMPARE(answer->status, 200);
    }

    // The key is method and path, as in "POST /order". Requests answered by a scripted fault count
    // too.
    int requests(const QString &key) const { return peer->count(key); }
    // Separates the traffic to the processor or the store from that to the backend, in the order
    // it arrived.
    QList<PeerRequest> requestsTo(const QString &host) const
    {
        QList<PeerRequest> out;
        for (const PeerRequest &r : peer->requests()) {
            if (r.host == host)
                out.append(r);
        }
        return out;
    }
    // The loop does not stop at the first match, so the latest request wins. With no match, or a
    // body that does not parse, the result is a null value, on which value() must not be called.
    Json lastBody(const QString &key) const
    {
        Json body;
        for (const PeerRequest &r : peer->requests()) {
            if (r.routeKey() == key)
                body = JsonText::parse(r.body).value_or(Json());
        }
        return body;
    }

    // The card form as typed, on a day in March 2025.
    void typeCard(const QString &number, const QString &expiry, const QString &cvc)
    {
        // The edits go through the form's own methods, as typing would, so its formatting and
        // checks take part.
        CardForm *form = screen().cardForm();
        // Expiry dates are judged against this day. With the real date the fixed cards of these
        // tests would expire one day and the tests with them.
        form->setToday([] { return QDate(2025, 3, 14); });
        form->editNumber(number, true);
        form->editExpiry(expiry, true);
        form->editCvc(cvc);
    }
    // A promo code typed and applied; the check's answer is awaited.
    void applyPromo(const QString &typed)
    {
        // Edits and presses in one step. A code refused for its form starts no check, so the wait
        // below is over at once.
        screen().editPromo(typed);
        screen().pressApplyPromo();
        driveUntil([this] { return !screen().isApplyingPromo(); });
    }
    // Also false when the balance has no tile at all, so a test that expects false should make
    // sure the method is offered.
    bool balanceTileEnabled()
    {
        for (const PaymentMethodListModel::Tile &tile : screen().methods()->tiles()) {
            if (tile.id == QLatin1String("balance"))
                return tile.enabled;
        }
        return false;
    }

private slots:
    // The peer is started once for all tests; what a single test changes is set up again in
    // init(). The language is fixed because the tests compare with English texts such as A$
    // amounts.
    void initTestCase()
    {
        QVERIFY2(startPeer(), qPrintable(peers.errorString()));
        AppLocalizations::instance()->useLanguage(QStringLiteral("en"));
    }
    void cleanupTestCase() { endAll(); }

    // Runs before every test and every data row. Clearing the record last keeps the sign-in's
    // requests out of the counts. The fresh start is also what makes the first order "ord-1" and
    // the first payment 1, which many tests rely on.
    void init()
    {
        begin();
        signIn();
        peer->clearRecord();
    }
    // The sheet goes first: it holds plain pointers to the provider and the client and may still
    // have timers on the fake clock.
    void cleanup()
    {
        sheet.reset();
        end();
    }

    // ---- paying ---------------------------------------------------------------

    void balancePaysAtOnceAndClosesASecondLater()
    {
        // Has to be set before the order is made, because the sheet takes its methods from the
        // order's answer.
        data->shop()->setOfferedMethods({QStringLiteral("balance"), QStringLiteral("card")});
        // Exactly the price, the smallest balance that is enough; the payment must leave 0. Set
        // before opening, since open() copies the balance into the sheet.
        buyer()->balance = productPrice();
        openAndChoose(QStringLiteral("balance"));
        driveUntil([this] { return screen().state() == PaymentScreen::Success; });
        const qint64 succeededAt = nowMs();
        // Success is shown first and the close follows on its own timer, which the 1000 ms below
        // measure on the fake clock.
        QVERIFY(sheet->closes.isEmpty());
        driveUntil([this] { return closed(); });
        QCOMPARE(sheet->closedAtMs.value(0) - succeededAt, 1000);
        const QVariantMap result = sheet->closes.value(0).toMap();
        QCOMPARE(result.value(QStringLiteral("success")), QVariant(true));
        QCOMPARE(result.value(QStringLiteral("order_id")).toString(), QStringLiteral("ord-1"));
        QCOMPARE(result.value(QStringLiteral("payment_id")).toLongLong(), 1);
        QCOMPARE(result.value(QStringLiteral("payment_method")).toString(), QStringLiteral("balance"));
        // No promo code was applied, so there is nothing to credit back.
        QCOMPARE(result.value(QStringLiteral("cashback_credited")), QVariant(false));
        QCOMPARE(buyer()->balance, 0);
        // A paid order must not be cancelled when the sheet closes.
        QCOMPARE(requests(QStringLiteral("DELETE /order/ord-1")), 0);
    }

    void scannedPageIsPaidAtTheNextCheck()
    {
        openAndChoose(QString::fromLatin1(ShopData::kRedirectMethod));
        driveUntil([this] { return screen().state() != PaymentScreen::Processing; });
        QCOMPARE(screen().state(), PaymentScreen::QrCode);
        const QString page = ShopData::payPageUrl(1);
        // The page's address must reach the view unchanged, as the code is drawn from it.
        QCOMPARE(screen().redirectUrl(), page);
        // A size of 0 would mean that the address could not be encoded and there is no code to
        // scan.
        QVERIFY(QrCodeItem::encode(page).size > 0);
        QCOMPARE(screen().primaryLabel(), t().pleaseWaitSeconds(15));
        const qint64 pollingFrom = nowMs();
        // Pays 5 s into the 15 s interval, so the payment lies between two checks and the sheet
        // can notice it only at the next one.
        driveUntil([&] { return nowMs() >= pollingFrom + 5000; });
        fetchPayPage(page);
        driveUntil([this] { return closed(); });
        // The countdown ran 15 … 1, then the check succeeded on the first try.
        QStringList expected;
        // Fifteen labels, from 15 down to 1. There is none for 0, because at that point the check
        // is made.
        for (int s = 15; s >= 1; --s)
            expected << t().pleaseWaitSeconds(s);
        // Labels from before the polling come first in the record, so the comparison starts where
        // the countdown does. A skipped or repeated second would shift the slice and fail.
        const qsizetype first = sheet->labels.indexOf(expected.first());
        QCOMPARE(sheet->labels.mid(first, expected.size()), expected);
        // One check finds the payment done and one confirmation closes the order. More would mean
        // that the page was asked before the countdown ended or again after success.
        QCOMPARE(requests(QStringLiteral("PUT /confirm/payment/1")), 1);
        QCOMPARE(requests(QStringLiteral("PUT /confirm/order/ord-1")), 1);
        QCOMPARE(sheet->closes.size(), 1);
        QVERIFY(sheet->opened.isEmpty()); // a desktop draws the code, never opens a browser
    }

    void mobileOpensHttpsPagesAndPollsUnderneath()
    {
        // Same method as on the desktop; only the platform flag differs.
        openAndChoose(QString::fromLatin1(ShopData::kRedirectMethod), true);
        driveUntil([this] { return screen().state() != PaymentScreen::Processing; });
        QCOMPARE(screen().state(), PaymentScreen::Redirecting);
        QCOMPARE(sheet->opened, QList<QUrl>{QUrl(ShopData::payPageUrl(1))});
        // The browser gives the sheet no answer, so the polling has to run while the page is open.
        QVERIFY(screen().isPolling());
    }

    void slowOverlappingChecksConfirmAndCloseOnce()
    {
        openAndChoose(QString::fromLatin1(ShopData::kRedirectMethod));
        driveUntil([this] { return screen().state() == PaymentScreen::QrCode; });
        fetchPayPage(ShopData::payPageUrl(1));
        // The check's answer takes 20 s, longer than the interval.
        PeerFault slow;
        // The check leaves at 15 s and is answered at about 35 s, so the tick at 30 s falls into
        // the wait. It must not send a second request, or two answers could each confirm the order
        // and close the sheet.
        slow.delayMs = 20'000;
        peer->setFault(QStringLiteral("PUT /confirm/payment/1"), slow);
        driveUntil([this] { return closed(); });
        QCOMPARE(requests(QStringLiteral("PUT /confirm/payment/1")), 1);
        QCOMPARE(requests(QStringLiteral("PUT /confirm/order/ord-1")), 1);
        // Runs out whatever is still scheduled. A second close on a late timer would show only
        // after this, not at the first close.
        driveUntil([&] { return clock->pendingTimers() == 0; });
        QCOMPARE(sheet->closes.size(), 1);
    }

    // One row per answer the status check can give. "completed" and "succeeded" both mean paid,
    // "failed" and "cancelled" both end as declined, and "pending" goes on until the time-out.
    void statusChecks_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("confirmRefused");
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<QString>("error");
        QTest::newRow("completed is success") << "completed" << false << true << QString();
        QTest::newRow("succeeded") << "succeeded" << false << true << QString();
        QTest::newRow("failed") << "failed" << false << false << t().paymentWasDeclined();
        QTest::newRow("cancelled") << "cancelled" << false << false << t().paymentWasDeclined();
        QTest::newRow("pending to the end") << "pending" << false << false << t().paymentVerificationTimeout();
        // The money has arrived but the order cannot be confirmed: this must not look like a
        // declined payment, so it is retried and ends in the time-out text.
        QTest::newRow("paid, confirmation refused") << "succeeded" << true << false << t().paymentVerificationTimeout();
    }

    void statusChecks()
    {
        QFETCH(QString, status);
        QFETCH(bool, confirmRefused);
        QFETCH(bool, succeeds);
        QFETCH(QString, error);
        // Stays in force for the whole test, so every check gets the same status.
        peer->setFault(QStringLiteral("PUT /confirm/payment/1"), answerWith(Json{{"status", status.toStdString()}}));
        if (confirmRefused)
            peer->setFault(QStringLiteral("PUT /confirm/order/ord-1"), envelopeFault(409, QStringLiteral("Order not paid")));
        openAndChoose(QString::fromLatin1(ShopData::kRedirectMethod));
        driveUntil([this] { return screen().state() == PaymentScreen::QrCode; });
        const qint64 from = nowMs();
        // Waits for either end, so a row that ends the wrong way fails in the comparisons below
        // and not in the wait.
        driveUntil([this] { return screen().state() == PaymentScreen::Success || screen().state() == PaymentScreen::Error; });
        // The first check is due at 15 s and its answer decides; the clock may
        // have moved on a step while that answer was being read.
        const auto atFirstCheck = [&] { return nowMs() - from >= 15'000 && nowMs() - from < 30'000; };
        if (succeeds) {
            // The lower bound proves that nothing was decided before the first check, the upper
            // one that no second check was needed.
            QVERIFY2(atFirstCheck(), qPrintable(QString::number(nowMs() - from)));
            QCOMPARE(requests(QStringLiteral("PUT /confirm/order/ord-1")), 1);
            driveUntil([this] { return closed(); });
            QCOMPARE(sheet->closes.value(0).toMap().value(QStringLiteral("success")), QVariant(true));
            return;
        }
        QCOMPARE(screen().errorText(), error);
        // Once the error is shown no tick may follow, or a late answer could change the state
        // under the user.
        QVERIFY(!screen().isPolling());
        if (error == t().paymentVerificationTimeout()) {
            // The polling gives up after 15 minutes, 900 s. The upper bound allows for less than
            // one further interval of 15 s.
            QVERIFY2(nowMs() - from >= 900'000 && nowMs() - from < 915'000, qPrintable(QString::number(nowMs() - from)));
            // Paid but refused: the payment is asked once, the order's
            // confirmation at every check.
            QCOMPARE(requests(QStringLiteral("PUT /confirm/payment/1")), confirmRefused ? 1 : 59);
            // Checks fall at 15 s, 30 s and so on up to 885 s, and 885 / 15 = 59. At 900 s the
            // time-out comes instead of a 60th check.
            QCOMPARE(requests(QStringLiteral("PUT /confirm/order/ord-1")), confirmRefused ? 59 : 0);
        } else {
            QVERIFY2(atFirstCheck(), qPrintable(QString::number(nowMs() - from)));
        }
        // An error leaves the sheet open, so the user can try again or cancel.
        QVERIFY(sheet->closes.isEmpty());
    }

    // ---- Cancel and Try Again ----------------------------------------------------------

    void cancelWhileTheOrderIsCreatedCancelsTheNewOrder()
    {
        PeerFault slow;
        // Long enough for the press below to come before the order's id is known.
        slow.delayMs = 3000;
        peer->setFault(QStringLiteral("POST /order"), slow);
        open();
        QCOMPARE(screen().state(), PaymentScreen::Processing);
        screen().pressCancel();
        // The cancel cannot be carried out yet, as there is no id to delete. It is remembered, and
        // the button is locked so that it cannot be asked for twice.
        QVERIFY(screen().isBusy());
        QVERIFY(!screen().cancelEnabled());
        driveUntil([this] { return closed(); });
        // Sent once the late answer has brought the id. Without it the backend would keep a
        // pending order that no sheet knows of.
        QCOMPARE(requests(QStringLiteral("DELETE /order/ord-1")), 1);
        // An undefined result is how the sheet tells its owner that nothing was bought.
        QCOMPARE(sheet->closes, QList<QVariant>{QVariant()});
    }

    // The page may be paid in the seconds before Cancel, when no check has seen it yet. Cancel
    // therefore asks for the payment's status first and, finding it paid, finishes as a success
    // with the usual result.
    void cancelAfterThePageWasPaidSucceedsInstead()
    {
        openAndChoose(QString::fromLatin1(ShopData::kRedirectMethod));
        driveUntil([this] { return screen().state() == PaymentScreen::QrCode; });
        fetchPayPage(ShopData::payPageUrl(1));
        screen().pressCancel();
        driveUntil([this] { return closed(); });
        QCOMPARE(requests(QStringLiteral("DELETE /order/ord-1")), 0);
        QCOMPARE(sheet->closes.value(0).toMap().value(QStringLiteral("order_id")).toString(), QStringLiteral("ord-1"));
    }

    void cancelNeverDeletesAPaidOrder()
    {
        // The payment itself goes through; only the order's confirmation is refused, however often
        // it is asked.
        peer->setFault(QStringLiteral("PUT /confirm/order/ord-1"), envelopeFault(409, QStringLiteral("Order not paid")));
        openAndChoose(QString::fromLatin1(ShopData::kRedirectMethod));
        driveUntil([this] { return screen().state() == PaymentScreen::QrCode; });
        fetchPayPage(ShopData::payPageUrl(1));
        screen().pressCancel();
        // Waits for the end of the cancel, not for a close, because this sheet has to stay open.
        driveUntil([this] { return !screen().isBusy(); });
        QCOMPARE(screen().state(), PaymentScreen::Error);
        QCOMPARE(screen().errorText(), t().paymentVerificationTimeout());
        // Try Again confirms again instead of starting over. (How many
        // confirmations came before depends on whether a status check fell
        // between the page's payment and the press.)
        const int confirms = requests(QStringLiteral("PUT /confirm/order/ord-1"));
        QVERIFY(confirms >= 1);
        // In the Error state the primary button is Try Again. What it does depends on whether the
        // payment is known to have arrived; compare the test with the refused payment, where it
        // starts a new order.
        screen().pressPrimary();
        QCOMPARE(screen().state(), PaymentScreen::Processing);
        driveUntil([this] { return screen().state() == PaymentScreen::Error; });
        QCOMPARE(requests(QStringLiteral("PUT /confirm/order/ord-1")), confirms + 1);
        // Still the first order: a second one would ask the user to pay again for something
        // already paid.
        QCOMPARE(requests(QStringLiteral("POST /order")), 1);
        // From the error the user can leave. The sheet closes with no result, but the paid order
        // still must not be deleted.
        screen().pressCancel();
        driveUntil([this] { return closed(); });
        QCOMPARE(requests(QStringLiteral("DELETE /order/ord-1")), 0);
        QCOMPARE(sheet->closes, QList<QVariant>{QVariant()});
    }

    void twoRefusedCancelsShowTheErrorThenClose()
    {
        // The refusal stays in place, so both presses below meet it.
        peer->setFault(QStringLiteral("DELETE /order/ord-1"), envelopeFault(500, QStringLiteral("Internal error")));
        open();
        driveUntil([this] { return screen().state() == PaymentScreen::SelectMethod; });
        screen().pressCancel();
        driveUntil([this] { return !screen().isBusy(); });
        // A first refusal keeps the sheet open and says so twice, in the sheet and as a notice,
        // while the button turns from Cancel into Close.
        QCOMPARE(screen().state(), PaymentScreen::Error);
        QCOMPARE(screen().errorText(), t().cancelPendingOrderFailed());
        QCOMPARE(sheet->notices, QStringList{t().cancelPendingOrderFailed()});
        QCOMPARE(screen().cancelLabel(), t().close());
        QVERIFY(sheet->closes.isEmpty());
        // The second press tries the DELETE once more and then closes whatever the answer, so a
        // failing backend cannot keep the user in the sheet.
        screen().pressCancel();
        driveUntil([this] { return closed(); });
        QCOMPARE(requests(QStringLiteral("DELETE /order/ord-1")), 2);
        QCOMPARE(screen().orderId(), QStringLiteral("ord-1")); // still pending on the server
    }

    void tryAgainCancelsAndStartsAFreshOrder()
    {
        // Refused before any money moved, so the order is worthless and can be thrown away.
        peer->setFault(QStringLiteral("POST /payment"), envelopeFault(400, QStringLiteral("BadRequest: Insufficient wallet balance")));
        openAndChoose(QString::fromLatin1(ShopData::kRedirectMethod));
        driveUntil([this] { return screen().state() == PaymentScreen::Error; });
        QCOMPARE(screen().errorText(), t().insufficientBalance());
        QCOMPARE(screen().primaryLabel(), t().tryAgain());
        screen().pressPrimary();
        driveUntil([this] { return screen().state() == PaymentScreen::SelectMethod; });
        // The old order is cancelled before the new one is made; the count of two orders and the
        // id "ord-2" show that the first is not used again.
        QCOMPARE(requests(QStringLiteral("DELETE /order/ord-1")), 1);
        QCOMPARE(requests(QStringLiteral("POST /order")), 2);
        QCOMPARE(screen().orderId(), QStringLiteral("ord-2"));
        // The choice and the error belong to the old order. With both cleared the primary button
        // stays disabled until a method is picked again.
        QCOMPARE(screen().selectedMethod(), QString());
        QCOMPARE(screen().errorMessage(), std::nullopt);
        QVERIFY(!screen().primaryEnabled());
    }

    void rejectedMethodCancelsTheOrderAndCloses()
    {
        // Recognised by its text as an error of the method, see methodValidationErrors(). That
        // turns the refusal into the dialog instead of the sheet's error view.
        peer->setFault(QStringLiteral("POST /payment"), envelopeFault(400, QStringLiteral("Invalid payment_method: zip")));
        openAndChoose(QString::fromLatin1(ShopData::kRedirectMethod));
        driveUntil([this] { return closed(); });
        QCOMPARE(sheet->rejected, 1);
        // Only the rejected signal may fire. A close result as well would make the owner handle
        // the same ending twice.
        QVERIFY(sheet->closes.isEmpty());
        QCOMPARE(requests(QStringLiteral("DELETE /order/ord-1")), 1);
    }

    // ---- what the backend hands over ------------------------------------------------

    void refusedAnswersShowTheirText_data()
    {
        // Each row names the request that is answered badly, the answer, and the text shown. An
        // empty text stands for any of the connection texts, since which one appears depends on
        // how the transport reports the failure.
        QTest::addColumn<QString>("key");
        QTest::addColumn<PeerFault>("fault");
        QTest::addColumn<QString>("shown");
        // A payment page must come over https. This one is refused before it is drawn, opened or
        // polled.
        QTest::newRow("http payment page")
            << "POST /payment"
            << answerWith(Json{{"id", 1}, {"status", "pending"}, {"redirect_url", "http://pay.lumvaren.test/checkout/1"}})
            << t().paymentNotCompleted();
        QTest::newRow("order key not base64") << "POST /order"
                                              << answerWith(Json{{"id", "ord-9"}, {"payment_methods", Json::array({"alipay"})},
                                                                 {"pk", "%%%"}})
                                              << t().paymentNotCompleted();
        // The bytes FF FE encode to "//4=", which is proper base64, so this row gets past the
        // decoding that stops "%%%" and fails at the UTF-8 check behind it.
        QTest::newRow("order key not utf-8") << "POST /order"
                                             << answerWith(Json{{"id", "ord-9"}, {"payment_methods", Json::array({"alipay"})},
                                                                {"pk", QByteArray("\xff\xfe").toBase64().toStdString()}})
                                             << t().paymentNotCompleted();
        QTest::newRow("backend gone while ordering") << "POST /order" << PeerFault::reset() << QString();
    }

    void refusedAnswersShowTheirText()
    {
        QFETCH(QString, key);
        QFETCH(PeerFault, fault);
        QFETCH(QString, shown);
        peer->setFault(key, fault);
        // A bad answer to the payment shows only after a method was chosen, while a bad order
        // already fails in open().
        if (key == QLatin1String("POST /payment"))
            openAndChoose(QString::fromLatin1(ShopData::kRedirectMethod));
        else
            open();
        driveUntil([this] { return screen().state() == PaymentScreen::Error; });
        if (shown.isEmpty()) // a transport failure: one of the connection texts
            QVERIFY2(screen().errorText() != t().paymentNotCompleted() && !screen().errorText().isEmpty(),
                     qPrintable(screen().errorText()));
        else
            QCOMPARE(screen().errorText(), shown);
        // A refused answer must leave nothing running: no polling for a payment that cannot be
        // made, and no page in the browser.
        QVERIFY(!screen().isPolling());
        QVERIFY(sheet->opened.isEmpty());
    }

    void orderIdsGoIntoThePathAsOneSegment()
    {
        // An id with a slash in it; put into the path as it stands, it would become two segments
        // and name another resource.
        peer->setFault(QStringLiteral("POST /order"),
                       answerWith(Json{{"id", "a/b"}, {"payment_methods", Json::array({"alipay"})}}));
        open();
        driveUntil([this] { return screen().state() == PaymentScreen::SelectMethod; });
        QCOMPARE(screen().orderId(), QStringLiteral("a/b"));
        screen().pressCancel();
        driveUntil([this] { return !screen().isBusy(); }); // the backend knows no such order
        const QList<PeerRequest> sent = peer->requests();
        // Found by method, not by route key, so that the raw path can be compared: "a/b" has to
        // arrive as "a%2Fb".
        const auto del = std::find_if(sent.cbegin(), sent.cend(), [](const PeerRequest &r) { return r.method == QLatin1String("DELETE"); });
        QVERIFY(del != sent.cend());
        QCOMPARE(del->path, QStringLiteral("/v1/order/a%2Fb"));
    }

    void subscriptionRefreshesTheMembershipAfterwards()
    {
        // The subscription answers with an intent to authorize, not with a payment. Its id, pi_1,
        // is the one the status check below asks for.
        peer->setFault(QStringLiteral("POST /subscribe/confirm"),
                       answerWith(Json{{"status", "requires_action"}, {"payment_intent_id", "pi_1"},
                                       {"redirect_url", "lumvaren-pay://authorize/pi_1"}}));
        peer->setFault(QStringLiteral("GET /subscribe/status/pi_1"), answerWith(Json{{"status", "completed"}}));
        open(true);
        driveUntil([this] { return screen().state() == PaymentScreen::SelectMethod; });
        // A subscription offers the card and nothing else, whatever a single purchase would list.
        QCOMPARE(screen().paymentMethods(), QStringList{QStringLiteral("card")});
        QCOMPARE(screen().publishableKey(), std::optional<QString>(QStringLiteral("pk_test_lumvaren")));
        screen().selectMethod(QStringLiteral("card"));
        // Goes in with a ready token, past the card form and the processor, because this test is
        // about what follows the payment.
        runTask(screen().createPayment(QStringLiteral("tok_visa")));
        QCOMPARE(screen().state(), PaymentScreen::QrCode); // an app link is only drawn
        driveUntil([this] { return screen().state() == PaymentScreen::Success; });
        const qint64 at = nowMs();
        // Drops the requests made so far, so the record holds only what comes after the success.
        peer->clearRecord();
        QList<qint64> memberReads;
        // Declared after the list it fills, so it is destroyed first and the connection is gone
        // before the list is.
        QObject listening; // the connection ends with the test
        connect(peer, &BackendPeer::requestReceived, &listening, [&](const PeerRequest &r) {
            if (r.routeKey() == QLatin1String("GET /member"))
                memberReads.append(nowMs() - at);
        });
        // Waits for the three reads and then for an empty clock, so a fourth read would still be
        // noticed.
        driveUntil([&] { return memberReads.size() >= 3 && clock->pendingTimers() == 0; });
        // Counted from the success: 3 s, 6 s and 10 s. The reads are spread out and must go on
        // although the sheet has already asked to be closed.
        QCOMPARE(memberReads, (QList<qint64>{3000, 6000, 10000}));
        // The whole map is compared, so an order or payment id appearing in a subscription's
        // result would fail here.
        QCOMPARE(sheet->closes.value(0).toMap(),
                 (QVariantMap{{QStringLiteral("success"), true}, {QStringLiteral("subscription"), true},
                              {QStringLiteral("subscription_id"), QStringLiteral("sub_1")}}));
    }

    // ---- card ----------------------------------------------------------------

    // Pay Now: the four fields go to the processor with the order's key, its
    // token to the payment; once the sheet is gone no log line or preference
    // holds the card, the key or the token, and the form is empty.
    void cardPaysWithTheProcessorsToken()
    {
        // Opened before the sheet, so it holds the log lines of the whole flow, from the order to
        // the close.
        LogCapture log;
        openAndChoose(QStringLiteral("card"));
        QCOMPARE(screen().state(), PaymentScreen::CardInput);
        // Choosing the card only shows the form; the button stays disabled until the fields are
        // complete.
        QVERIFY(!screen().primaryEnabled());
        typeCard(QStringLiteral("4242424242424242"), QStringLiteral("1234"), QStringLiteral("123"));
        QVERIFY(screen().primaryEnabled());
        screen().pressPrimary();
        // The token comes from the processor and the payment then goes to the backend, so the
        // clock has to hold still between the two hosts.
        driveAcrossHosts([this] { return closed(); });
        QCOMPARE(sheet->closes.value(0).toMap().value(QStringLiteral("payment_method")).toString(), QStringLiteral("card"));

        // Asked of the processor, not of the screen, so that the comparison proves the order's key
        // was decoded correctly.
        const QString key = data->processor()->publishableKey();
        const QList<PeerRequest> sent = requestsTo(TestHosts::cardProcessorHost());
        QCOMPARE(sent.size(), 1);
        // Form encoded, where %5B and %5D are the square brackets. The typed "1234" is sent as
        // month 12 and year 2034, and the number goes without the spaces the field shows.
        QCOMPARE(sent[0].body, QByteArray("card%5Bnumber%5D=4242424242424242&card%5Bexp_month%5D=12"
                                          "&card%5Bexp_year%5D=2034&card%5Bcvc%5D=123"));
        QCOMPARE(sent[0].header(QStringLiteral("Authorization")), QStringLiteral("Bearer ") + key);
        const Json payment = lastBody(QStringLiteral("POST /payment"));
        const QString token = QString::fromStdString(payment.value("token", std::string()));
        // The token sent to the backend must be one that the processor gave out for this key, not
        // the card's data or a made-up value.
        QVERIFY(data->processor()->issued(token, key));
        QCOMPARE(payment.value("method", std::string()), std::string("card"));

        // Clears the form and the key while the object still lives, so that the next lines can
        // look at both.
        screen().dispose();
        QCOMPARE(screen().cardForm()->number(), QString());
        QCOMPARE(screen().cardForm()->cvc(), QString());
        QVERIFY(!screen().publishableKey());
        // The preferences as the process sees them, written or not.
        const QSettings stored(dir->filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat);
        // Log and preferences are joined into one text, so each secret has to be searched for only
        // once.
        QString kept = log.all().join(u'\n');
        for (const QString &name : stored.allKeys())
            kept += name + u'=' + stored.value(name).toString() + u'\n';
        // Without any stored entry the search below would prove nothing about the preferences.
        QVERIFY(!stored.allKeys().isEmpty());
        // The number is searched for in two forms, as typed and in the groups of four that the
        // field shows.
        for (const QString &secret : {QStringLiteral("4242424242424242"), QStringLiteral("4242 4242"), key, token,
                                      QStringLiteral("SECRET-")})
            QVERIFY2(!kept.contains(secret), qPrintable(secret));
    }

    void cardFailures_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("toProcessor");
        // The processor's own message is shown for a decline, unlike the other rows, which use the
        // app's texts.
        QTest::newRow("declined") << "" << ProcessorData::kDeclineNumber << ProcessorData::kDeclineMessage << 1;
        QTest::newRow("200 without an id") << "no id" << "4242424242424242" << t().failedProcessCard() << 1;
        // No key means no request to the processor at all, hence the 0.
        QTest::newRow("order without a key") << "no key" << "4242424242424242" << t().paymentConfigurationError() << 0;
    }

    // A token failure stops before the payment, with its own text; the card
    // stays typed for Try Again.
    void cardFailures()
    {
        QFETCH(QString, fault);
        QFETCH(QString, number);
        QFETCH(QString, shown);
        QFETCH(int, toProcessor);
        // Set in both directions, so a row does not depend on what the one before it left behind.
        data->processor()->setAnswerWithoutId(fault == u"no id");
        if (fault == u"no key") {
            // Scripts the whole order because the backend would add the key; "pk" is the field
            // left out.
            peer->setFault(QStringLiteral("POST /order"),
                           answerWith(Json{{"id", "ord-1"}, {"product_id", productId().toStdString()}, {"amount", 1},
                                           {"status", "pending"}, {"payment_methods", {"card"}}}));
        }
        openAndChoose(QStringLiteral("card"));
        typeCard(number, QStringLiteral("04/34"), QStringLiteral("123"));
        screen().pressPrimary();
        // The plain wait is enough here: after the processor's answer no further request follows.
        driveUntil([this] { return screen().state() == PaymentScreen::Error; });
        QCOMPARE(screen().errorText(), shown);
        QCOMPARE(requestsTo(TestHosts::cardProcessorHost()).size(), toProcessor);
        QCOMPARE(requests(QStringLiteral("POST /payment")), 0);
        // 16 digits and the 3 spaces between the groups of four: the card is still there,
        // formatted.
        QCOMPARE(screen().cardForm()->number().size(), 19);
    }

    // ---- promo codes ----------------------------------------------------------------

    void promoInput_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<bool>("wellFormed");
        // Ten characters typed, eight kept. Cutting to eight before dropping the others would
        // leave only AB12CD, so the filter has to come first.
        QTest::newRow("blank and dash dropped") << "ab-12 cd34" << "AB12CD34" << true;
        QTest::newRow("9th character") << "AB12CD345" << "AB12CD34" << true;
        // Codes have eight characters. A shorter one is accepted only if it is the configured
        // code, which is why the next row, as long but different, is not well formed.
        QTest::newRow("configured 7") << "welcome" << "WELCOME" << true;
        QTest::newRow("another 7") << "WELCOMX" << "WELCOMX" << false;
        // The letter is dropped, not turned into an A. Seven characters remain, one too few.
        QTest::newRow("letters beyond A-Z") << "ÄB12CD34" << "B12CD34" << false;
    }

    void promoInput()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(bool, wellFormed);
        QCOMPARE(PaymentScreen::filterPromoInput(typed), kept);
        // Judges the filtered text, as the sheet does, and gets the configured code passed in, so
        // no settings are needed.
        QCOMPARE(PaymentScreen::promoCodeWellFormed(kept, QStringLiteral("WELCOME")), wellFormed);
    }

    void promoChecks_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("discount"); // -1: the answer has none; -2: the code is unknown
        QTest::addColumn<int>("status");   // a scripted failure of the check, or 0
        QTest::addColumn<QString>("applied");
        QTest::addColumn<QString>("credited");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("checks");
        // 50 % off is shown as applied, and the same figure as the part credited back.
        QTest::newRow("50 %") << "HALF2025" << 50 << 0 << t().promoApplied(QStringLiteral("HALF2025"), 50)
                              << t().percentCreditedBack(50) << "" << 1;
        // A code can be valid without a discount: it shows as applied with 0 and promises no
        // credit. A missing discount, in the next row, is shown the same way.
        QTest::newRow("0 %") << "ZERO2025" << 0 << 0 << t().promoApplied(QStringLiteral("ZERO2025"), 0) << "" << "" << 1;
        QTest::newRow("no discount") << "NONE2025" << -1 << 0 << t().promoApplied(QStringLiteral("NONE2025"), 0) << ""
                                     << "" << 1;
        // With nothing left to pay there is nothing to credit back either.
        QTest::newRow("100 %") << "FREE2025" << 100 << 0 << t().promoApplied(QStringLiteral("FREE2025"), 100) << "" << ""
                               << 1;
        QTest::newRow("configured 7") << "WELCOME" << 20 << 0 << t().promoApplied(QStringLiteral("WELCOME"), 20)
                                      << t().percentCreditedBack(20) << "" << 1;
        // Refused in the sheet for its form, so the backend is not asked, although it would know
        // the code.
        QTest::newRow("unconfigured 7") << "WELCOMX" << 20 << 0 << "" << "" << t().promoCodeFormatRule() << 0;
        QTest::newRow("404") << "NOPE2025" << -2 << 0 << "" << "" << t().promoCodeInvalid() << 1;
        QTest::newRow("500") << "HALF2025" << 50 << 500 << "" << "" << t().paymentNotCompleted() << 1;
    }

    void promoChecks()
    {
        QFETCH(QString, code);
        QFETCH(int, discount);
        QFETCH(int, status);
        QFETCH(QString, applied);
        QFETCH(QString, credited);
        QFETCH(QString, error);
        QFETCH(int, checks);
        // -1 registers the code without a discount; -2 registers nothing, so the backend answers
        // that it does not know it.
        if (discount >= -1)
            data->shop()->setPromo(code, discount >= 0 ? std::optional<qint64>(discount) : std::nullopt);
        if (status) {
            peer->setFault(QStringLiteral("POST /promo"), envelopeFault(status, QStringLiteral("Server error")));
        }
        open();
        driveUntil([this] { return screen().state() == PaymentScreen::SelectMethod; });
        QVERIFY(screen().showPromoBox());
        applyPromo(code);
        QCOMPARE(requests(QStringLiteral("POST /promo")), checks);
        QCOMPARE(screen().promoAppliedText(), applied);
        QCOMPARE(screen().promoCreditedText(), credited);
        QCOMPARE(screen().promoErrorText(), error);
        // The field keeps its text after a refusal.
        QCOMPARE(screen().promoText(), code);
    }

    // A discount moves the balance tile: 500 covers 1000 at 50 %, and no
    // longer once the code is removed.
    void discountMovesTheBalanceTile()
    {
        // Without the balance among the offered methods there would be no tile to watch.
        data->shop()->setOfferedMethods({QStringLiteral("balance"), QStringLiteral("card")});
        data->shop()->setPromo(QStringLiteral("HALF2025"), 50);
        open();
        // Overrides what open() set, while the order is still on its way, to get round figures:
        // 500 is too little for 1000.
        screen().setAmount(1000);
        screen().setWalletBalance(500);
        driveUntil([this] { return screen().state() == PaymentScreen::SelectMethod; });
        QVERIFY(!balanceTileEnabled());
        // Typed in lower case with a dash; it is filtered to HALF2025 before it is checked and
        // stored.
        applyPromo(QStringLiteral("half-2025"));
        // Now 500 is due, exactly the balance, so the tile becomes usable without a new order.
        QCOMPARE(screen().appliedPromoCode(), std::optional<QString>(QStringLiteral("HALF2025")));
        QVERIFY(balanceTileEnabled());
        // Removing the code has to bring back the full amount and also empty the field and its
        // message.
        screen().removePromoCode();
        QVERIFY(!balanceTileEnabled());
        QCOMPARE(screen().promoText(), QString());
        QCOMPARE(screen().promoAppliedText(), QString());
    }

    // Enter while the check runs starts none of its own.
    void oneCheckAtATime()
    {
        PeerFault slow;
        // Keeps the first check open while the next lines try to start others.
        slow.delayMs = 3000;
        peer->setFault(QStringLiteral("POST /promo"), slow);
        open();
        driveUntil([this] { return screen().state() == PaymentScreen::SelectMethod; });
        screen().editPromo(QStringLiteral("SAVE1000"));
        screen().pressApplyPromo();
        QVERIFY(screen().isApplyingPromo());
        // Both ways in are tried, the button and the method itself, so the guard has to hold for
        // either.
        screen().pressApplyPromo();
        screen().applyPromoCode();
        driveUntil([this] { return !screen().isApplyingPromo(); });
        // The code is not registered, but its result does not matter here, only that one request
        // was made.
        QCOMPARE(requests(QStringLiteral("POST /promo")), 1);
    }

    // The check goes out on the client as the order left it; unlike the
    // other steps it does not prepare it again: a client that lost its token
    // since stays without one, and the check fails without a request.
    void checkDoesNotPrepareTheClient()
    {
        data->shop()->setPromo(QStringLiteral("HALF2025"), 50);
        open();
        driveUntil([this] { return screen().state() == PaymentScreen::SelectMethod; });
        // Taken away after the order, which had been sent with it.
        client->setToken(std::nullopt);
        applyPromo(QStringLiteral("HALF2025"));
        QCOMPARE(requests(QStringLiteral("POST /promo")), 0);
        QVERIFY(!screen().promoErrorText().isEmpty());
        QVERIFY(!screen().appliedPromoCode());
        // The check must not have signed the client in again behind the user's back.
        QVERIFY(!client->token());
    }

    // A fully discounted order pays by card without the card form or a token.
    void fullDiscountPaysByCardWithoutAToken()
    {
        data->shop()->setPromo(QStringLiteral("FREE2025"), 100);
        open();
        driveUntil([this] { return screen().state() == PaymentScreen::SelectMethod; });
        applyPromo(QStringLiteral("FREE2025"));
        screen().selectMethod(QStringLiteral("card"));
        // The amount is 0, so the press pays at once instead of leading to the card form.
        screen().pressPrimary();
        driveUntil([this] { return closed(); });
        QVERIFY(requestsTo(TestHosts::cardProcessorHost()).isEmpty());
        const Json payment = lastBody(QStringLiteral("POST /payment"));
        // The field must be missing, not empty. The backend learns why nothing is due from the
        // promo code sent along.
        QVERIFY(!payment.contains("token"));
        QCOMPARE(payment.value("promo_code", std::string()), std::string("FREE2025"));
        QCOMPARE(sheet->closes.value(0).toMap().value(QStringLiteral("cashback_credited")), QVariant(false));
    }

    // ---- the store ----------------------------------------------------------------

    void storePurchase_data()
    {
        // "setup" names the one thing a row changes, and the test turns it into switches.
        // "storeCalls" tells failures before the store from those after it.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("error"); // empty: the purchase succeeds
        QTest::addColumn<int>("storeCalls");
        QTest::newRow("verified") << "" << "" << 1;
        QTest::newRow("cancelled") << "cancel" << t().purchaseCancelledOrFailed() << 1;
        QTest::newRow("no store id") << "no sku" << t().productNotAvailableApplePay() << 0;
        // The store sold it but the backend has not verified it yet. Its status is added to the
        // text, which is the reason for the ": pending".
        QTest::newRow("pending") << "pending" << (t().paymentVerificationFailed() + QStringLiteral(": pending")) << 1;
        QTest::newRow("this build") << "unavailable" << t().applePurchaseUnavailable() << 0;
    }

    void storePurchase()
    {
        QFETCH(QString, setup);
        QFETCH(QString, error);
        QFETCH(int, storeCalls);
        LogCapture log;
        // Must outlive its use as the service. It is declared before the guard, so the guard runs
        // first and takes the pointer back before the object is destroyed, even when a check fails
        // and returns early.
        UnavailableAppleIap unavailable;
        if (setup == u"unavailable")
            AppleIapService::setInstance(&unavailable);
        const auto restore = qScopeGuard([] { AppleIapService::setInstance(nullptr); });
        // Both switches are set for each row, to false where the row does not ask for them.
        data->store()->setCancelling(setup == u"cancel");
        data->shop()->setStorePaymentsPending(setup == u"pending");
        data->shop()->setOfferedMethods({QStringLiteral("apple"), QStringLiteral("card")});
        open();
        // Starts from the product open() has set and adds the store's id, so the other fields stay
        // as they are.
        QVariantMap product = screen().product();
        if (setup != u"no sku")
            product.insert(QStringLiteral("apple_sku"), QStringLiteral("com.tessary.lumvaren.year"));
        screen().setProduct(product);
        driveUntil([this] { return screen().state() == PaymentScreen::SelectMethod; });
        screen().selectMethod(QStringLiteral("apple"));
        screen().pressPrimary();
        // The store answers first and the backend verifies after it, so the clock must wait
        // between the hosts. The rows end either closed or in an error.
        driveAcrossHosts([this] { return closed() || screen().state() == PaymentScreen::Error; });
        QCOMPARE(requestsTo(TestHosts::storeHost()).size(), storeCalls);
        if (!error.isEmpty()) {
            QCOMPARE(screen().errorText(), error);
            // Only the pending row got a purchase to hand to the backend; the others stop before a
            // payment is made.
            QCOMPARE(requests(QStringLiteral("POST /payment")), setup == u"pending" ? 1 : 0);
            if (setup == u"unavailable")
                QVERIFY(log.contains(QStringLiteral("[AppleIAP] Not an Apple platform")));
            return;
        }
        const Json payment = lastBody(QStringLiteral("POST /payment"));
        QCOMPARE(payment.value("method", std::string()), std::string("apple"));
        // The token must be one that the store really gave out in this run.
        QVERIFY(data->store()->issued(QString::fromStdString(payment.value("token", std::string()))));
        QCOMPARE(requests(QStringLiteral("PUT /confirm/order/ord-1")), 1);
        QCOMPARE(sheet->closes.value(0).toMap().value(QStringLiteral("payment_method")).toString(), QStringLiteral("apple"));
        for (const QString &line : log.all())
            QVERIFY2(!line.contains(QLatin1String("SECRET-")), qPrintable(line));
    }

    void noSecretInThePaymentLines()
    {
        LogCapture log;
        openAndChoose(QString::fromLatin1(ShopData::kRedirectMethod));
        driveUntil([this] { return screen().state() == PaymentScreen::QrCode; });
        fetchPayPage(ShopData::payPageUrl(1));
        driveUntil([this] { return closed(); });
        const QStringList lines = log.lines(QStringLiteral("lumvaren.shop.payment"));
        // A lower bound on the lines: if the category were silent, the loop below would pass
        // without having looked at anything.
        QVERIFY(lines.size() >= 6);
        // An empty string is contained in every line, so the fallback for a missing token is a
        // word.
        const QString token = provider->account()->token().value_or(QStringLiteral("missing"));
        for (const QString &line : lines) {
            // The prefix makes the payment's lines easy to pick out of a full log, so each line
            // has to carry it.
            QVERIFY2(line.startsWith(QLatin1String("[Payment] ")), qPrintable(line));
            QVERIFY2(!line.contains(token) && !line.contains(QLatin1String("SECRET-")), qPrintable(line));
            QVERIFY2(!line.contains(QLatin1String("pk_test")), qPrintable(line));
        }
    }

    // ---- texts and tiles ----------------------------------------------------------

    void errorTexts_data()
    {
        // The message decides most texts and the status only some, so the rows pair both on
        // purpose.
        QTest::addColumn<qint64>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("insufficient") << qint64(400) << "BadRequest: Insufficient wallet balance" << t().insufficientBalance();
        // The message names both a promo and the wallet. It must get the text about the
        // combination, not the general one for an invalid promo in the next row.
        QTest::newRow("promo with wallet") << qint64(400) << "Promo code not valid for wallet payments" << t().promoNotWithBalance();
        QTest::newRow("promo") << qint64(400) << "promo expired" << t().promoCodeInvalid();
        // The same words as in the first row, but under 401 they are not looked at and the general
        // text is shown.
        QTest::newRow("401 has no specific text") << qint64(401) << "Insufficient wallet balance" << t().paymentNotCompleted();
        QTest::newRow("429 connection timeout") << qint64(429) << "Connection timeout" << t().requestTimedOut();
        // The tag in front of the message must not hide the word behind it.
        QTest::newRow("tag then timeout") << qint64(500) << "InternalServerError timeout" << t().requestTimedOut();
        QTest::newRow("server may be") << qint64(503) << "Server may be unavailable" << t().serverMayBeUnavailable();
        QTest::newRow("server error") << qint64(500) << "Server error" << t().paymentNotCompleted();
        QTest::newRow("invalid response") << qint64(400) << "Invalid response format" << t().invalidServerResponse();
        QTest::newRow("exception: refused") << qint64(-9) << "SocketException: Connection refused" << t().unableToConnectServer();
        QTest::newRow("exception: format") << qint64(-9) << "FormatException: Unexpected character" << t().paymentNotCompleted();
        // A negative code: a refused promo check of that status.
        QTest::newRow("promo 404 plain") << qint64(-404) << "Not found" << t().promoCodeInvalid();
        QTest::newRow("promo 400 balance") << qint64(-400) << "Promo not with wallet balance" << t().promoNotWithBalance();
        // For a promo check a 404 alone means an invalid code, but a 500 says nothing about the
        // code and gets the general text.
        QTest::newRow("promo 500 plain") << qint64(-500) << "Server error" << t().paymentNotCompleted();
    }

    // One table serves three functions, chosen by the code. -9 has to be tested first, as it is
    // negative too; any other negative value is turned back, so -404 is passed on as 404.
    void errorTexts()
    {
        QFETCH(qint64, code);
        QFETCH(QString, message);
        QFETCH(QString, shown);
        // -9 marks a thrown error's text, a negative status a refused promo check.
        if (code == -9)
            QCOMPARE(PaymentTexts::exceptionText(message), shown);
        else if (code < 0)
            QCOMPARE(PaymentTexts::promoFailureText(-code, message), shown);
        else
            QCOMPARE(PaymentTexts::errorText(code, message), shown);
    }

    void methodValidationErrors()
    {
        // Two different wordings count as an error of the method, while a lack of balance does
        // not: there the user can go on with another method in the same sheet.
        QVERIFY(PaymentTexts::isMethodValidationError(QStringLiteral("payment method min amount not met")));
        QVERIFY(PaymentTexts::isMethodValidationError(QStringLiteral("Invalid payment_method: zip")));
        QVERIFY(!PaymentTexts::isMethodValidationError(QStringLiteral("Insufficient wallet balance")));
    }

    void tiles()
    {
        PaymentMethodListModel model;
        // Five methods go in and three come out: "apple" and "x" get no tile here, and the others
        // keep the order given.
        model.update({QStringLiteral("apple"), QStringLiteral("card"), QStringLiteral("balance"), QStringLiteral("klarna"),
                      QStringLiteral("x")},
                     1000, 1000, std::nullopt, QStringLiteral("card"));
        QStringList ids;
        for (const auto &tile : model.tiles())
            ids << tile.id;
        QCOMPARE(ids, (QStringList{QStringLiteral("card"), QStringLiteral("balance"), QStringLiteral("klarna")}));
        // The balance of 1000 cents is shown as an amount with two decimals.
        QCOMPARE(model.tiles().at(1).subtitle, t().available() + QStringLiteral(": A$10.00"));
        QCOMPARE(model.data(model.index(0), PaymentMethodListModel::SelectedRole), QVariant(true));
        // The update replaces the whole list, so the balance is now at index 0. One cent too
        // little, 999 for 1000, disables the tile and changes its subtitle into the reason.
        model.update({QStringLiteral("balance")}, 1000, 999, std::nullopt, QString());
        QVERIFY(!model.tiles().at(0).enabled);
        QCOMPARE(model.tiles().at(0).subtitle, t().insufficientBalance());
    }

    void balanceCoversTheDiscountedAmountInCents_data()
    {
        QTest::addColumn<qint64>("balance");
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<int>("discount");
        QTest::addColumn<bool>("usable");
        QTest::newRow("999 for 1000") << qint64(999) << qint64(1000) << 0 << false;
        QTest::newRow("1000 for 1000") << qint64(1000) << qint64(1000) << 0 << true;
        // 70 % off leaves exactly 300, so 300 must be enough and 299 in the next row must not.
        // Computed in floating point, 1000 * (1 - 0.7) comes out slightly above 300 and would
        // refuse the exact balance.
        QTest::newRow("300 for 1000 at 70 %") << qint64(300) << qint64(1000) << 70 << true;
        QTest::newRow("299 for 1000 at 70 %") << qint64(299) << qint64(1000) << 70 << false;
        // Nothing is due at 100 %, so even an empty balance covers it.
        QTest::newRow("none for a free order") << qint64(0) << qint64(999) << 100 << true;
    }

    void balanceCoversTheDiscountedAmountInCents()
    {
        QFETCH(qint64, balance);
        QFETCH(qint64, amount);
        QFETCH(int, discount);
        QFETCH(bool, usable);
        // A 0 in the table is passed as no discount at all, the way the sheet has it without a
        // code.
        QCOMPARE(PaymentMethodListModel::balanceUsable(balance, amount, discount ? std::optional<int>(discount) : std::nullopt),
                 usable);
    }

    void cashbackOnlyForPartialDiscounts()
    {
        // The rule needs a code and a discount from 1 to 99. The calls below test both edges, 0
        // and 1 as well as 99 and 100, and then a discount without a code.
        const std::optional<QString> code = QStringLiteral("SAVE0001");
        QVERIFY(!PaymentScreen::cashbackCredited(code, 0));
        QVERIFY(PaymentScreen::cashbackCredited(code, 1));
        QVERIFY(PaymentScreen::cashbackCredited(code, 99));
        QVERIFY(!PaymentScreen::cashbackCredited(code, 100));
        QVERIFY(!PaymentScreen::cashbackCredited(std::nullopt, 50));
    }

    void publishableKeys()
    {
        // Encodes a key the way the order carries it.
        const auto b64 = [](const char *s) { return QString::fromLatin1(QByteArray(s).toBase64()); };
        QCOMPARE(PaymentScreen::decodePublishableKey(b64("pk_live_1")), std::optional<QString>(QStringLiteral("pk_live_1")));
        // A key that comes without the "pk_" in front gets it added, while the one above, which
        // has it, stays as it is.
        QCOMPARE(PaymentScreen::decodePublishableKey(b64("test_2")), std::optional<QString>(QStringLiteral("pk_test_2")));
        QCOMPARE(PaymentScreen::decodePublishableKey(QStringLiteral("%%%")), std::nullopt);
        // Proper base64 again, but C3 opens a two-byte UTF-8 character and 28 cannot continue it,
        // so there is no key rather than a garbled one.
        QCOMPARE(PaymentScreen::decodePublishableKey(b64("\xc3\x28")), std::nullopt);
    }
};

} // namespace tst_paymentscreen_ns

// The class with Q_OBJECT is declared in a .cpp file, so the moc output has to be included after
// it; without that its meta-object, through which Qt Test finds the slots, would be missing at
// link time.
LUMVAREN_TEST_MAIN(tst_paymentscreen_ns::TestPaymentScreen)
#include "tst_paymentscreen.moc"
