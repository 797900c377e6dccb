// The payment sheet's flow against the local backend on the fake clock:
// paying by balance and by a scanned payment page, the status polling and
// its time-out, Cancel and Try Again, the rejected method, subscriptions,
// and the texts and tiles the views show.
#include "applocalizations.h"
#include "backenddata.h"
#include "logcapture.h"
#include "paymentmethodlistmodel.h"
#include "paymentscreen.h"
#include "paymenttexts.h"
#include "peerclient.h"
#include "qrcodeitem.h"
#include "shopdata.h"
#include "sliceprovidercase.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

const QString kProduct = QStringLiteral("monthly");

PeerFault answerWith(const Json &data)
{
    PeerFault f;
    f.data = data;
    return f;
}

} // namespace

class TestPaymentScreen : public QObject, protected SliceProviderCase
{
    Q_OBJECT

    // What one sheet did: the results it closed with (a map or undefined),
    // the rejected-method dialogs, the in-app error messages.
    struct Sheet
    {
        std::unique_ptr<PaymentScreen> screen;
        QList<QVariant> closes;
        QList<qint64> closedAtMs;
        int rejected = 0;
        QStringList notices;
        QStringList labels; // primary labels as they changed
        QList<QUrl> opened;
    };
    std::unique_ptr<Sheet> sheet;

    // The clock waits for every request on its way (held answers aside);
    // the polling's 1 s ticks need no longer real quiet than that.
    DriveOptions drive() const { return peers.driveOptions(2ms); }
    AppLocalizations &t() const { return *AppLocalizations::instance(); }
    qint64 nowMs() const { return clock->monotonicNow().count(); }

    void driveUntil(const std::function<bool()> &done)
    {
        QVERIFY2(driveFakeClock(*clock, done, drive()),
                 sheet ? qPrintable(QStringLiteral("state %1: %2").arg(int(screen().state())).arg(screen().errorText())) : "");
    }
    void runTask(QCoro::Task<> task)
    {
        TaskWatch<> watch(std::move(task));
        QVERIFY(runToCompletion(*clock, watch, drive()));
    }

    QString productId() const
    {
        const Json &products = data->productData();
        const Json &list = products.is_array() ? products : products["products"];
        return QString::fromStdString(list.at(0).value("id", std::string()));
    }
    qint64 productPrice() const
    {
        const Json &products = data->productData();
        const Json &list = products.is_array() ? products : products["products"];
        return list.at(0).value("price", qint64(0));
    }

    BackendData::Account *buyer()
    {
        return data->findAccount(data->accountByEmail(QString::fromLatin1(BackendData::kEmail))->id);
    }

    // A sheet for one period of the first product, opened (its order on the
    // way), optionally a mobile platform whose opener records.
    Sheet &open(bool subscription = false, bool mobile = false)
    {
        sheet = std::make_unique<Sheet>();
        sheet->screen = std::make_unique<PaymentScreen>();
        PaymentScreen &s = *sheet->screen;
        PaymentEnvironment env;
        env.api = provider.get();
        env.client = client.get();
        env.isMobilePlatform = [mobile] { return mobile; };
        env.openUrl = [this](const QUrl &url) {
            sheet->opened.append(url);
            return true;
        };
        s.setEnvironment(env);
        s.setProduct({{QStringLiteral("id"), productId()}, {QStringLiteral("name"), QStringLiteral("Monthly")}});
        s.setAmount(double(productPrice()));
        s.setWalletBalance(double(buyer()->balance));
        s.setIsSubscription(subscription);
        if (subscription)
            s.setPlanName(QStringLiteral("Monthly"));
        Sheet *record = sheet.get();
        connect(&s, &PaymentScreen::closeRequested, this, [this, record](const QVariant &r) {
            record->closes.append(r);
            record->closedAtMs.append(nowMs());
        });
        connect(&s, &PaymentScreen::methodRejected, this, [record] { ++record->rejected; });
        connect(&s, &PaymentScreen::errorNotice, this, [record](const QString &m) { record->notices.append(m); });
        connect(&s, &PaymentScreen::viewChanged, this, [record] {
            const QString label = record->screen->primaryLabel();
            if (record->labels.isEmpty() || record->labels.last() != label)
                record->labels.append(label);
        });
        s.start();
        return *sheet;
    }

    PaymentScreen &screen() { return *sheet->screen; }
    bool closed() const { return !sheet->closes.isEmpty() || sheet->rejected > 0; }

    void openAndChoose(const QString &method, bool mobile = false)
    {
        open(false, mobile);
        driveUntil([this] { return screen().state() != PaymentScreen::Processing; });
        QCOMPARE(screen().state(), PaymentScreen::SelectMethod);
        screen().selectMethod(method);
        QCOMPARE(screen().selectedMethod(), method);
        screen().pressPrimary();
    }

    // The phone that scanned the code opens the payment page.
    void fetchPayPage(const QString &url)
    {
        PeerClient phone(*peer);
        const auto answer = runToCompletion(*clock, [](PeerClient &p, QString u) -> QCoro::Task<PeerAnswer> {
            QNetworkReply *reply = p.get(u);
            co_await qCoro(reply, &QNetworkReply::finished);
            co_return PeerClient::collect(reply);
        }(phone, url), drive());
        QVERIFY(answer);
        QCOMPARE(answer->status, 200);
    }

    int requests(const QString &key) const { return peer->count(key); }

private slots:
    void initTestCase()
    {
        QVERIFY2(startPeer(), qPrintable(peers.errorString()));
        AppLocalizations::instance()->useLanguage(QStringLiteral("en"));
    }
    void cleanupTestCase() { endAll(); }

    void init()
    {
        begin();
        signIn();
        peer->clearRecord();
    }
    void cleanup()
    {
        sheet.reset();
        end();
    }

    // ---- paying ---------------------------------------------------------------

    void balancePaysAtOnceAndClosesASecondLater()
    {
        data->shop()->setOfferedMethods({QStringLiteral("balance"), QStringLiteral("card")});
        buyer()->balance = productPrice();
        openAndChoose(QStringLiteral("balance"));
        driveUntil([this] { return screen().state() == PaymentScreen::Success; });
        const qint64 succeededAt = nowMs();
        QVERIFY(sheet->closes.isEmpty());
        driveUntil([this] { return closed(); });
        QCOMPARE(sheet->closedAtMs.value(0) - succeededAt, 1000);
        const QVariantMap result = sheet->closes.value(0).toMap();
        QCOMPARE(result.value(QStringLiteral("success")), QVariant(true));
        QCOMPARE(result.value(QStringLiteral("order_id")).toString(), QStringLiteral("ord-1"));
        QCOMPARE(result.value(QStringLiteral("payment_id")).toLongLong(), 1);
        QCOMPARE(result.value(QStringLiteral("payment_method")).toString(), QStringLiteral("balance"));
        QCOMPARE(result.value(QStringLiteral("cashback_credited")), QVariant(false));
        QCOMPARE(buyer()->balance, 0);
        QCOMPARE(requests(QStringLiteral("DELETE /order/ord-1")), 0);
    }

    void scannedPageIsPaidAtTheNextCheck()
    {
        openAndChoose(QString::fromLatin1(ShopData::kRedirectMethod));
        driveUntil([this] { return screen().state() != PaymentScreen::Processing; });
        QCOMPARE(screen().state(), PaymentScreen::QrCode);
        const QString page = ShopData::payPageUrl(1);
        QCOMPARE(screen().redirectUrl(), page);
        QVERIFY(QrCodeItem::encode(page).size > 0);
        QCOMPARE(screen().primaryLabel(), t().pleaseWaitSeconds(15));
        const qint64 pollingFrom = nowMs();
        driveUntil([&] { return nowMs() >= pollingFrom + 5000; });
        fetchPayPage(page);
        driveUntil([this] { return closed(); });
        // The countdown ran 15 … 1, then the check succeeded on the first try.
        QStringList expected;
        for (int s = 15; s >= 1; --s)
            expected << t().pleaseWaitSeconds(s);
        const qsizetype first = sheet->labels.indexOf(expected.first());
        QCOMPARE(sheet->labels.mid(first, expected.size()), expected);
        QCOMPARE(requests(QStringLiteral("PUT /confirm/payment/1")), 1);
        QCOMPARE(requests(QStringLiteral("PUT /confirm/order/ord-1")), 1);
        QCOMPARE(sheet->closes.size(), 1);
        QVERIFY(sheet->opened.isEmpty()); // a desktop draws the code, never opens a browser
    }

    void mobileOpensHttpsPagesAndPollsUnderneath()
    {
        openAndChoose(QString::fromLatin1(ShopData::kRedirectMethod), true);
        driveUntil([this] { return screen().state() != PaymentScreen::Processing; });
        QCOMPARE(screen().state(), PaymentScreen::Redirecting);
        QCOMPARE(sheet->opened, QList<QUrl>{QUrl(ShopData::payPageUrl(1))});
        QVERIFY(screen().isPolling());
    }

    void slowOverlappingChecksConfirmAndCloseOnce()
    {
        openAndChoose(QString::fromLatin1(ShopData::kRedirectMethod));
        driveUntil([this] { return screen().state() == PaymentScreen::QrCode; });
        fetchPayPage(ShopData::payPageUrl(1));
        // The check's answer takes 20 s, longer than the interval.
        PeerFault slow;
        slow.delayMs = 20'000;
        peer->setFault(QStringLiteral("PUT /confirm/payment/1"), slow);
        driveUntil([this] { return closed(); });
        QCOMPARE(requests(QStringLiteral("PUT /confirm/payment/1")), 1);
        QCOMPARE(requests(QStringLiteral("PUT /confirm/order/ord-1")), 1);
        driveUntil([&] { return clock->pendingTimers() == 0; });
        QCOMPARE(sheet->closes.size(), 1);
    }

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
        QTest::newRow("paid, confirmation refused") << "succeeded" << true << false << t().paymentVerificationTimeout();
    }

    void statusChecks()
    {
        QFETCH(QString, status);
        QFETCH(bool, confirmRefused);
        QFETCH(bool, succeeds);
        QFETCH(QString, error);
        peer->setFault(QStringLiteral("PUT /confirm/payment/1"), answerWith(Json{{"status", status.toStdString()}}));
        if (confirmRefused)
            peer->setFault(QStringLiteral("PUT /confirm/order/ord-1"), envelopeFault(409, QStringLiteral("Order not paid")));
        openAndChoose(QString::fromLatin1(ShopData::kRedirectMethod));
        driveUntil([this] { return screen().state() == PaymentScreen::QrCode; });
        const qint64 from = nowMs();
        driveUntil([this] { return screen().state() == PaymentScreen::Success || screen().state() == PaymentScreen::Error; });
        // The first check is due at 15 s and its answer decides; the clock may
        // have moved on a step while that answer was being read.
        const auto atFirstCheck = [&] { return nowMs() - from >= 15'000 && nowMs() - from < 30'000; };
        if (succeeds) {
            QVERIFY2(atFirstCheck(), qPrintable(QString::number(nowMs() - from)));
            QCOMPARE(requests(QStringLiteral("PUT /confirm/order/ord-1")), 1);
            driveUntil([this] { return closed(); });
            QCOMPARE(sheet->closes.value(0).toMap().value(QStringLiteral("success")), QVariant(true));
            return;
        }
        QCOMPARE(screen().errorText(), error);
        QVERIFY(!screen().isPolling());
        if (error == t().paymentVerificationTimeout()) {
            QVERIFY2(nowMs() - from >= 900'000 && nowMs() - from < 915'000, qPrintable(QString::number(nowMs() - from)));
            // Paid but refused: the payment is asked once, the order's
            // confirmation at every check.
            QCOMPARE(requests(QStringLiteral("PUT /confirm/payment/1")), confirmRefused ? 1 : 59);
            QCOMPARE(requests(QStringLiteral("PUT /confirm/order/ord-1")), confirmRefused ? 59 : 0);
        } else {
            QVERIFY2(atFirstCheck(), qPrintable(QString::number(nowMs() - from)));
        }
        QVERIFY(sheet->closes.isEmpty());
    }

    // ---- Cancel and Try Again ----------------------------------------------------------

    void cancelWhileTheOrderIsCreatedCancelsTheNewOrder()
    {
        PeerFault slow;
        slow.delayMs = 3000;
        peer->setFault(QStringLiteral("POST /order"), slow);
        open();
        QCOMPARE(screen().state(), PaymentScreen::Processing);
        screen().pressCancel();
        QVERIFY(screen().isBusy());
        QVERIFY(!screen().cancelEnabled());
        driveUntil([this] { return closed(); });
        QCOMPARE(requests(QStringLiteral("DELETE /order/ord-1")), 1);
        QCOMPARE(sheet->closes, QList<QVariant>{QVariant()});
    }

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
        peer->setFault(QStringLiteral("PUT /confirm/order/ord-1"), envelopeFault(409, QStringLiteral("Order not paid")));
        openAndChoose(QString::fromLatin1(ShopData::kRedirectMethod));
        driveUntil([this] { return screen().state() == PaymentScreen::QrCode; });
        fetchPayPage(ShopData::payPageUrl(1));
        screen().pressCancel();
        driveUntil([this] { return !screen().isBusy(); });
        QCOMPARE(screen().state(), PaymentScreen::Error);
        QCOMPARE(screen().errorText(), t().paymentVerificationTimeout());
        // Try Again confirms again instead of starting over. (How many
        // confirmations came before depends on whether a status check fell
        // between the page's payment and the press.)
        const int confirms = requests(QStringLiteral("PUT /confirm/order/ord-1"));
        QVERIFY(confirms >= 1);
        screen().pressPrimary();
        QCOMPARE(screen().state(), PaymentScreen::Processing);
        driveUntil([this] { return screen().state() == PaymentScreen::Error; });
        QCOMPARE(requests(QStringLiteral("PUT /confirm/order/ord-1")), confirms + 1);
        QCOMPARE(requests(QStringLiteral("POST /order")), 1);
        screen().pressCancel();
        driveUntil([this] { return closed(); });
        QCOMPARE(requests(QStringLiteral("DELETE /order/ord-1")), 0);
        QCOMPARE(sheet->closes, QList<QVariant>{QVariant()});
    }

    void twoRefusedCancelsShowTheErrorThenClose()
    {
        peer->setFault(QStringLiteral("DELETE /order/ord-1"), envelopeFault(500, QStringLiteral("Internal error")));
        open();
        driveUntil([this] { return screen().state() == PaymentScreen::SelectMethod; });
        screen().pressCancel();
        driveUntil([this] { return !screen().isBusy(); });
        QCOMPARE(screen().state(), PaymentScreen::Error);
        QCOMPARE(screen().errorText(), t().cancelPendingOrderFailed());
        QCOMPARE(sheet->notices, QStringList{t().cancelPendingOrderFailed()});
        QCOMPARE(screen().cancelLabel(), t().close());
        QVERIFY(sheet->closes.isEmpty());
        screen().pressCancel();
        driveUntil([this] { return closed(); });
        QCOMPARE(requests(QStringLiteral("DELETE /order/ord-1")), 2);
        QCOMPARE(screen().orderId(), QStringLiteral("ord-1")); // still pending on the server
    }

    void tryAgainCancelsAndStartsAFreshOrder()
    {
        peer->setFault(QStringLiteral("POST /payment"), envelopeFault(400, QStringLiteral("BadRequest: Insufficient wallet balance")));
        openAndChoose(QString::fromLatin1(ShopData::kRedirectMethod));
        driveUntil([this] { return screen().state() == PaymentScreen::Error; });
        QCOMPARE(screen().errorText(), t().insufficientBalance());
        QCOMPARE(screen().primaryLabel(), t().tryAgain());
        screen().pressPrimary();
        driveUntil([this] { return screen().state() == PaymentScreen::SelectMethod; });
        QCOMPARE(requests(QStringLiteral("DELETE /order/ord-1")), 1);
        QCOMPARE(requests(QStringLiteral("POST /order")), 2);
        QCOMPARE(screen().orderId(), QStringLiteral("ord-2"));
        QCOMPARE(screen().selectedMethod(), QString());
        QCOMPARE(screen().errorMessage(), std::nullopt);
        QVERIFY(!screen().primaryEnabled());
    }

    void rejectedMethodCancelsTheOrderAndCloses()
    {
        peer->setFault(QStringLiteral("POST /payment"), envelopeFault(400, QStringLiteral("Invalid payment_method: zip")));
        openAndChoose(QString::fromLatin1(ShopData::kRedirectMethod));
        driveUntil([this] { return closed(); });
        QCOMPARE(sheet->rejected, 1);
        QVERIFY(sheet->closes.isEmpty());
        QCOMPARE(requests(QStringLiteral("DELETE /order/ord-1")), 1);
    }

    // ---- what the backend hands over ------------------------------------------------

    void refusedAnswersShowTheirText_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<PeerFault>("fault");
        QTest::addColumn<QString>("shown");
        QTest::newRow("http payment page")
            << "POST /payment"
            << answerWith(Json{{"id", 1}, {"status", "pending"}, {"redirect_url", "http://pay.lumvaren.test/checkout/1"}})
            << t().paymentNotCompleted();
        QTest::newRow("order key not base64") << "POST /order"
                                              << answerWith(Json{{"id", "ord-9"}, {"payment_methods", Json::array({"alipay"})},
                                                                 {"pk", "%%%"}})
                                              << t().paymentNotCompleted();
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
        QVERIFY(!screen().isPolling());
        QVERIFY(sheet->opened.isEmpty());
    }

    void orderIdsGoIntoThePathAsOneSegment()
    {
        peer->setFault(QStringLiteral("POST /order"),
                       answerWith(Json{{"id", "a/b"}, {"payment_methods", Json::array({"alipay"})}}));
        open();
        driveUntil([this] { return screen().state() == PaymentScreen::SelectMethod; });
        QCOMPARE(screen().orderId(), QStringLiteral("a/b"));
        screen().pressCancel();
        driveUntil([this] { return !screen().isBusy(); }); // the backend knows no such order
        const QList<PeerRequest> sent = peer->requests();
        const auto del = std::find_if(sent.cbegin(), sent.cend(), [](const PeerRequest &r) { return r.method == QLatin1String("DELETE"); });
        QVERIFY(del != sent.cend());
        QCOMPARE(del->path, QStringLiteral("/v1/order/a%2Fb"));
    }

    void subscriptionRefreshesTheMembershipAfterwards()
    {
        peer->setFault(QStringLiteral("POST /subscribe/confirm"),
                       answerWith(Json{{"status", "requires_action"}, {"payment_intent_id", "pi_1"},
                                       {"redirect_url", "lumvaren-pay://authorize/pi_1"}}));
        peer->setFault(QStringLiteral("GET /subscribe/status/pi_1"), answerWith(Json{{"status", "completed"}}));
        open(true);
        driveUntil([this] { return screen().state() == PaymentScreen::SelectMethod; });
        QCOMPARE(screen().paymentMethods(), QStringList{QStringLiteral("card")});
        QCOMPARE(screen().publishableKey(), std::optional<QString>(QStringLiteral("pk_test_lumvaren")));
        screen().selectMethod(QStringLiteral("card"));
        runTask(screen().createPayment(QStringLiteral("tok_visa")));
        QCOMPARE(screen().state(), PaymentScreen::QrCode); // an app link is only drawn
        driveUntil([this] { return screen().state() == PaymentScreen::Success; });
        const qint64 at = nowMs();
        peer->clearRecord();
        QList<qint64> memberReads;
        QObject listening; // the connection ends with the test
        connect(peer, &BackendPeer::requestReceived, &listening, [&](const PeerRequest &r) {
            if (r.routeKey() == QLatin1String("GET /member"))
                memberReads.append(nowMs() - at);
        });
        driveUntil([&] { return memberReads.size() >= 3 && clock->pendingTimers() == 0; });
        QCOMPARE(memberReads, (QList<qint64>{3000, 6000, 10000}));
        QCOMPARE(sheet->closes.value(0).toMap(),
                 (QVariantMap{{QStringLiteral("success"), true}, {QStringLiteral("subscription"), true},
                              {QStringLiteral("subscription_id"), QStringLiteral("sub_1")}}));
    }

    void noSecretInThePaymentLines()
    {
        LogCapture log;
        openAndChoose(QString::fromLatin1(ShopData::kRedirectMethod));
        driveUntil([this] { return screen().state() == PaymentScreen::QrCode; });
        fetchPayPage(ShopData::payPageUrl(1));
        driveUntil([this] { return closed(); });
        const QStringList lines = log.lines(QStringLiteral("lumvaren.shop.payment"));
        QVERIFY(lines.size() >= 6);
        const QString token = provider->account()->token().value_or(QStringLiteral("missing"));
        for (const QString &line : lines) {
            QVERIFY2(line.startsWith(QLatin1String("[Payment] ")), qPrintable(line));
            QVERIFY2(!line.contains(token) && !line.contains(QLatin1String("SECRET-")), qPrintable(line));
            QVERIFY2(!line.contains(QLatin1String("pk_test")), qPrintable(line));
        }
    }

    // ---- texts and tiles ----------------------------------------------------------

    void errorTexts_data()
    {
        QTest::addColumn<qint64>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("insufficient") << qint64(400) << "BadRequest: Insufficient wallet balance" << t().insufficientBalance();
        QTest::newRow("promo with wallet") << qint64(400) << "Promo code not valid for wallet payments" << t().promoNotWithBalance();
        QTest::newRow("promo") << qint64(400) << "promo expired" << t().promoCodeInvalid();
        QTest::newRow("401 has no specific text") << qint64(401) << "Insufficient wallet balance" << t().paymentNotCompleted();
        QTest::newRow("429 connection timeout") << qint64(429) << "Connection timeout" << t().requestTimedOut();
        QTest::newRow("tag then timeout") << qint64(500) << "InternalServerError timeout" << t().requestTimedOut();
        QTest::newRow("server may be") << qint64(503) << "Server may be unavailable" << t().serverMayBeUnavailable();
        QTest::newRow("server error") << qint64(500) << "Server error" << t().paymentNotCompleted();
        QTest::newRow("invalid response") << qint64(400) << "Invalid response format" << t().invalidServerResponse();
        QTest::newRow("exception: refused") << qint64(-9) << "SocketException: Connection refused" << t().unableToConnectServer();
        QTest::newRow("exception: format") << qint64(-9) << "FormatException: Unexpected character" << t().paymentNotCompleted();
    }

    void errorTexts()
    {
        QFETCH(qint64, code);
        QFETCH(QString, message);
        QFETCH(QString, shown);
        // -9 marks a thrown error's text.
        QCOMPARE(code == -9 ? PaymentTexts::exceptionText(message) : PaymentTexts::errorText(code, message), shown);
    }

    void methodValidationErrors()
    {
        QVERIFY(PaymentTexts::isMethodValidationError(QStringLiteral("payment method min amount not met")));
        QVERIFY(PaymentTexts::isMethodValidationError(QStringLiteral("Invalid payment_method: zip")));
        QVERIFY(!PaymentTexts::isMethodValidationError(QStringLiteral("Insufficient wallet balance")));
    }

    void tiles()
    {
        PaymentMethodListModel model;
        model.update({QStringLiteral("apple"), QStringLiteral("card"), QStringLiteral("balance"), QStringLiteral("klarna"),
                      QStringLiteral("x")},
                     1000, 1000, std::nullopt, QStringLiteral("card"));
        QStringList ids;
        for (const auto &tile : model.tiles())
            ids << tile.id;
        QCOMPARE(ids, (QStringList{QStringLiteral("card"), QStringLiteral("balance"), QStringLiteral("klarna")}));
        QCOMPARE(model.tiles().at(1).subtitle, t().available() + QStringLiteral(": A$10.00"));
        QCOMPARE(model.data(model.index(0), PaymentMethodListModel::SelectedRole), QVariant(true));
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
        QTest::newRow("300 for 1000 at 70 %") << qint64(300) << qint64(1000) << 70 << true;
        QTest::newRow("299 for 1000 at 70 %") << qint64(299) << qint64(1000) << 70 << false;
        QTest::newRow("none for a free order") << qint64(0) << qint64(999) << 100 << true;
    }

    void balanceCoversTheDiscountedAmountInCents()
    {
        QFETCH(qint64, balance);
        QFETCH(qint64, amount);
        QFETCH(int, discount);
        QFETCH(bool, usable);
        QCOMPARE(PaymentMethodListModel::balanceUsable(balance, amount, discount ? std::optional<int>(discount) : std::nullopt),
                 usable);
    }

    void cashbackOnlyForPartialDiscounts()
    {
        const std::optional<QString> code = QStringLiteral("SAVE0001");
        QVERIFY(!PaymentScreen::cashbackCredited(code, 0));
        QVERIFY(PaymentScreen::cashbackCredited(code, 1));
        QVERIFY(PaymentScreen::cashbackCredited(code, 99));
        QVERIFY(!PaymentScreen::cashbackCredited(code, 100));
        QVERIFY(!PaymentScreen::cashbackCredited(std::nullopt, 50));
    }

    void publishableKeys()
    {
        const auto b64 = [](const char *s) { return QString::fromLatin1(QByteArray(s).toBase64()); };
        QCOMPARE(PaymentScreen::decodePublishableKey(b64("pk_live_1")), std::optional<QString>(QStringLiteral("pk_live_1")));
        QCOMPARE(PaymentScreen::decodePublishableKey(b64("test_2")), std::optional<QString>(QStringLiteral("pk_test_2")));
        QCOMPARE(PaymentScreen::decodePublishableKey(QStringLiteral("%%%")), std::nullopt);
        QCOMPARE(PaymentScreen::decodePublishableKey(b64("\xc3\x28")), std::nullopt);
    }
};

QTEST_MAIN(TestPaymentScreen)
#include "tst_paymentscreen.moc"
