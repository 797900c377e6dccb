// The resources of orders, payments, subscriptions, promo codes, notices,
// tickets, devices, the rating, commissions, the affiliate code and the
// wallet against the local backend over verified TLS: the exact paths and
// bodies they send, calls that need the session and ids that cannot be a
// path segment sent nowhere, the backend's state across calls (an order
// listed, paid and cancelled; a ticket answered; a withdrawal lowering the
// balance), failures that keep the server's code and message, writes that
// are never sent twice, and bank details that stay out of the log.
#include "affiliateapi.h"
#include "apiclientcase.h"
#include "authapi.h"
#include "backenddata.h"
#include "commissionapi.h"
#include "deviceapi.h"
#include "fakeclock.h"
#include "logcapture.h"
#include "memberapi.h"
#include "noticesapi.h"
#include "notice.h"
#include "orderapi.h"
#include "paymentapi.h"
#include "processordata.h"
#include "promoapi.h"
#include "recordjson.h"
#include "referraldata.h"
#include "resourcecalls.h"
#include "reviewapi.h"
#include "shopdata.h"
#include "subscribeapi.h"
#include "supportdata.h"
#include "taskrunner.h"
#include "testmain.h"
#include "ticketapi.h"
#include "walletapi.h"

#include <QTest>

namespace tst_userresources_ns {

using namespace std::chrono_literals;

// Both sides are turned into JSON text, so a plain literal can be given as the expected value and
// a failure prints readable text. The type still counts, since the number 10 and the text "10"
// differ by their quotes. It is a macro because QCOMPARE leaves the function it stands in, which
// has to be the test itself.
#define COMPARE_JSON(actual, expected) QCOMPARE(JsonText::toQString(actual), JsonText::toQString(Json(expected)))

namespace {

// What a call ended with.
struct Outcome
{
    // Holds just what all response types have in common, so calls with different data types fit
    // into one table.
    qint64 code = 0;
    QString message;
    bool hasData = false;
};

// Runs the task to its end before returning. In the table below the API object is a temporary that
// lives until the end of the full expression, so it is still there while the task runs.
template<typename T>
Outcome outcomeOf(QCoro::Task<ApiResponse<T>> task)
{
    const ApiResponse<T> r = runOnRealClock(std::move(task));
    return {r.code, r.message, r.data.has_value()};
}

using Call = std::function<Outcome(ApiClient &)>;

// The name, account and address carry the SECRET marker that the log test searches for; the city
// and the currency do not. The post code is left empty to show that an empty member is still sent.
// The expected withdrawal body repeats these values as text.
WithdrawalAccount bankDetails()
{
    WithdrawalAccount a;
    a.name = QStringLiteral("SECRET-holder");
    a.account = QStringLiteral("SECRET-account-0042");
    a.address = QStringLiteral("SECRET-street 1");
    a.city = QStringLiteral("Sydney");
    a.post = QStringLiteral("");
    a.targetCurrency = QStringLiteral("AUD");
    return a;
}

// Every operation, by name, with fixed arguments.
const QHash<QString, Call> &calls()
{
    // Built on first use and returned by reference, so begin and end iterators belong to the same
    // table. The names are the keys that the data rows use; a misspelled one yields an empty
    // function, which throws when called. Each entry must need a session, because
    // withoutSessionNothingIsSent runs through the whole table.
    static const QHash<QString, Call> all = {
        {"getOrders", [](ApiClient &c) { return outcomeOf(OrderApi(c).getOrders()); }},
        {"createOrder", [](ApiClient &c) { return outcomeOf(OrderApi(c).createOrder("prod-month", 2)); }},
        {"cancelOrder", [](ApiClient &c) { return outcomeOf(OrderApi(c).cancelOrder("ord-1")); }},
        {"confirmOrder", [](ApiClient &c) { return outcomeOf(OrderApi(c).confirmOrder("ord-1")); }},
        {"createPayment bare",
         [](ApiClient &c) { return outcomeOf(PaymentApi(c).createPayment("alipay", "ord-1", QString(), std::nullopt)); }},
        {"createPayment full",
         [](ApiClient &c) { return outcomeOf(PaymentApi(c).createPayment("card", "ord-1", "SAVE10", "SECRET-card-token")); }},
        {"confirmPayment", [](ApiClient &c) { return outcomeOf(PaymentApi(c).confirmPayment(7)); }},
        {"createSubscription", [](ApiClient &c) { return outcomeOf(SubscribeApi(c).createSubscription("Monthly")); }},
        {"confirmSubscription",
         [](ApiClient &c) { return outcomeOf(SubscribeApi(c).confirmSubscription("card", "pi_1", "sub_1", std::nullopt)); }},
        {"getStatus", [](ApiClient &c) { return outcomeOf(SubscribeApi(c).getStatus("pi_1")); }},
        {"checkPromo", [](ApiClient &c) { return outcomeOf(PromoApi(c).checkPromo("SAVE10")); }},
        {"getNotices", [](ApiClient &c) { return outcomeOf(NoticesApi(c).getNotices()); }},
        {"getUnreadCount", [](ApiClient &c) { return outcomeOf(NoticesApi(c).getUnreadCount()); }},
        {"markRead", [](ApiClient &c) { return outcomeOf(NoticesApi(c).markRead("a b/c")); }},
        {"markAllRead", [](ApiClient &c) { return outcomeOf(NoticesApi(c).markAllRead()); }},
        {"publishNotice", [](ApiClient &c) { return outcomeOf(NoticesApi(c).publishNotice("Title", "Content")); }},
        {"getTickets", [](ApiClient &c) { return outcomeOf(TicketApi(c).getTickets()); }},
        {"createTicket", [](ApiClient &c) { return outcomeOf(TicketApi(c).createTicket("Slow", "Tokyo is slow")); }},
        {"replyTicket", [](ApiClient &c) { return outcomeOf(TicketApi(c).replyTicket(42, "Still slow")); }},
        {"getDevices", [](ApiClient &c) { return outcomeOf(DeviceApi(c).getDevices()); }},
        {"removeDevice", [](ApiClient &c) { return outcomeOf(DeviceApi(c).removeDevice("4C4C 4544")); }},
        {"getReview", [](ApiClient &c) { return outcomeOf(ReviewApi(c).getReview()); }},
        {"submitReview", [](ApiClient &c) { return outcomeOf(ReviewApi(c).submitReview(4)); }},
        {"getStats", [](ApiClient &c) { return outcomeOf(CommissionApi(c).getStats()); }},
        {"getHistory", [](ApiClient &c) { return outcomeOf(CommissionApi(c).getHistory()); }},
        {"getAffiliate", [](ApiClient &c) { return outcomeOf(AffiliateApi(c).getAffiliate()); }},
        {"getDownline", [](ApiClient &c) { return outcomeOf(AffiliateApi(c).getDownline()); }},
        {"getDownline 2", [](ApiClient &c) { return outcomeOf(AffiliateApi(c).getDownline(2)); }},
        {"getWallet", [](ApiClient &c) { return outcomeOf(WalletApi(c).getWallet()); }},
        {"getTransactions", [](ApiClient &c) { return outcomeOf(WalletApi(c).getTransactions()); }},
        {"submitWithdrawal", [](ApiClient &c) { return outcomeOf(WalletApi(c).submitWithdrawal(bankDetails())); }},
    };
    return all;
}

// Sets code, message and data together, so the test knows exactly which words came from the server
// and can tell them from the client's own.
PeerFault withAnswer(qint64 code, const QString &message, const Json &data)
{
    PeerFault f;
    f.code = code;
    f.message = message;
    f.data = data;
    return f;
}

} // namespace

// Most tests here run a chain of calls against the state the backend keeps, so later steps depend
// on earlier ones in the same function. The peer lives for the whole run, while init and cleanup
// swap the data and the client around each function and row, which keeps ids, counts and balances
// predictable.
class TestUserResources : public QObject, public ApiClientCase
{
    Q_OBJECT

    BackendData *data = nullptr;

    // Signs in without device details, gives the client the token and then clears the peer's
    // record, so the request counts in the tests start after the login. A second call replaces the
    // token and thereby switches the account.
    QString signIn(const char *email = BackendData::kEmail)
    {
        const auto r = runOnRealClock(AuthApi(*client).login(std::nullopt, QString::fromLatin1(BackendData::kPassword),
                                                             QString::fromLatin1(email), std::nullopt));
        client->setToken(r.data.value().token);
        peer->clearRecord();
        return r.data->token;
    }
    // Looks the id up in the backend's own data and dereferences the result at once, so it must
    // not be used after the default account has been removed.
    QString accountId() const { return data->accountByEmail(QString::fromLatin1(BackendData::kEmail))->id; }

private slots:
    void initTestCase() { QVERIFY2(startPeer(), qPrintable(m_peers.errorString())); }
    void cleanupTestCase() { endPeer(); }

    void init()
    {
        // Runs before the client is made and again for each data row. The pointer from the
        // previous test must not be kept, as the backend data is replaced here.
        data = m_peers.freshData();
        makeClient();
    }

    void cleanup() { dropClient(); }

    // ---- what goes on the wire -------------------------------------------------

    void pathsAndBodies_data()
    {
        // The call column is a key of calls(), the request column is the method and the full path
        // with the /v1 prefix, and the body is compared as exact text.
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("request"); // method and path as sent
        QTest::addColumn<QString>("body");    // "" for none
        QTest::newRow("getOrders") << "getOrders" << "GET /v1/order" << "";
        QTest::newRow("createOrder") << "createOrder" << "POST /v1/order" << R"({"product_id":"prod-month","amount":2})";
        QTest::newRow("cancelOrder") << "cancelOrder" << "DELETE /v1/order/ord-1" << "";
        QTest::newRow("confirmOrder") << "confirmOrder" << "PUT /v1/confirm/order/ord-1" << "";
        // A token that is not given and a promo code that is empty are both left out. The next row
        // has both and shows their order in the body: id, method, token, promo_code, which is not
        // the order of the arguments.
        QTest::newRow("createPayment: no token, empty promo code")
            << "createPayment bare" << "POST /v1/payment" << R"({"id":"ord-1","method":"alipay"})";
        QTest::newRow("createPayment: token and promo code")
            << "createPayment full" << "POST /v1/payment"
            << R"({"id":"ord-1","method":"card","token":"SECRET-card-token","promo_code":"SAVE10"})";
        QTest::newRow("confirmPayment") << "confirmPayment" << "PUT /v1/confirm/payment/7" << "";
        QTest::newRow("createSubscription") << "createSubscription" << "POST /v1/subscribe" << R"({"plan_name":"Monthly"})";
        // The arguments are method, payment intent and subscription, while the body starts with
        // the subscription. The missing token is left out here too.
        QTest::newRow("confirmSubscription") << "confirmSubscription" << "POST /v1/subscribe/confirm"
                                             << R"({"subscription_id":"sub_1","payment_intent_id":"pi_1","method":"card"})";
        QTest::newRow("getStatus") << "getStatus" << "GET /v1/subscribe/status/pi_1" << "";
        QTest::newRow("checkPromo") << "checkPromo" << "POST /v1/promo" << R"({"code":"SAVE10"})";
        QTest::newRow("getNotices") << "getNotices" << "GET /v1/notices" << "";
        QTest::newRow("getUnreadCount") << "getUnreadCount" << "GET /v1/notices/unread-count" << "";
        // The blank and the slash in "a b/c" become %20 and %2F, so the id stays one segment
        // between "notices" and "read".
        QTest::newRow("markRead: one segment, an empty object")
            << "markRead" << "POST /v1/notices/a%20b%2Fc/read" << "{}";
        // Marking as read sends an empty object, unlike confirmOrder and confirmPayment, which
        // send no body at all.
        QTest::newRow("markAllRead: an empty object") << "markAllRead" << "POST /v1/notices/read-all" << "{}";
        QTest::newRow("publishNotice") << "publishNotice" << "POST /v1/admin/notices" << R"({"title":"Title","content":"Content"})";
        QTest::newRow("getTickets") << "getTickets" << "GET /v1/ticket" << "";
        QTest::newRow("createTicket") << "createTicket" << "POST /v1/ticket" << R"({"subject":"Slow","content":"Tokyo is slow"})";
        QTest::newRow("replyTicket") << "replyTicket" << "PUT /v1/ticket/42" << R"({"response":"Still slow"})";
        QTest::newRow("getDevices: a POST without body") << "getDevices" << "POST /v1/device" << "";
        QTest::newRow("removeDevice") << "removeDevice" << "DELETE /v1/device/4C4C%204544" << "";
        QTest::newRow("getReview") << "getReview" << "GET /v1/review" << "";
        QTest::newRow("submitReview") << "submitReview" << "POST /v1/review" << R"({"stars":4})";
        QTest::newRow("getStats") << "getStats" << "GET /v1/commission" << "";
        // The history shares its path with the statistics, and the method alone tells them apart:
        // GET for the totals, POST without a body for the list. The wallet and its transactions
        // are split in the same way.
        QTest::newRow("getHistory") << "getHistory" << "POST /v1/commission" << "";
        QTest::newRow("getAffiliate") << "getAffiliate" << "GET /v1/affiliate" << "";
        // Without a depth the member is left out and an empty object remains; no default depth is
        // filled in by the client.
        QTest::newRow("getDownline: no depth, an empty object") << "getDownline" << "POST /v1/affiliate" << "{}";
        QTest::newRow("getDownline: depth") << "getDownline 2" << "POST /v1/affiliate" << R"({"depth":2})";
        QTest::newRow("getWallet") << "getWallet" << "GET /v1/wallet" << "";
        QTest::newRow("getTransactions") << "getTransactions" << "POST /v1/wallet" << "";
        QTest::newRow("submitWithdrawal: every member, empty ones too")
            << "submitWithdrawal" << "PUT /v1/wallet"
            << R"({"name":"SECRET-holder","account":"SECRET-account-0042","address":"SECRET-street 1","city":"Sydney","post":"","target_currency":"AUD"})";
    }
    void pathsAndBodies()
    {
        QFETCH(QString, call);
        QFETCH(QString, request);
        QFETCH(QString, body);
        // signIn clears the record, which is why exactly one request may be found below.
        const QString token = signIn();
        // The outcome is dropped on purpose. Ids such as ord-1 need not exist in the backend,
        // because this test looks only at what was sent.
        calls().value(call)(*client);
        const QList<PeerRequest> seen = peer->requests();
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].method + QLatin1Char(' ') + seen[0].path, request);
        QCOMPARE(QString::fromUtf8(seen[0].body), body);
        QCOMPARE(seen[0].header(QStringLiteral("Authorization")), QStringLiteral("Bearer ") + token);
    }

    void withoutSessionNothingIsSent()
    {
        for (auto it = calls().cbegin(); it != calls().cend(); ++it) {
            // The client is fresh from init and holds no token, so each call must end locally. The
            // request count after the loop proves it for all of them together.
            const Outcome o = it.value()(*client);
            QVERIFY2(o.code == 401 && o.message == QLatin1String("Authentication required") && !o.hasData,
                     qPrintable(it.key()));
        }
        QCOMPARE(peer->requests().size(), 0);
    }

    // Ids that no encoding makes a segment of their own are refused here.
    void unsafeIdsAreNotSent()
    {
        // Signed in first, so that the refusal below can only come from the id and not from a
        // missing session.
        signIn();
        for (const QString &bad : {QString(), QStringLiteral("."), QStringLiteral("..")}) {
            // These are the calls in the table that put a text id into the path. replyTicket and
            // confirmPayment take numbers, which cannot form such a segment.
            const QList<Outcome> outcomes{
                outcomeOf(NoticesApi(*client).markRead(bad)),     outcomeOf(OrderApi(*client).cancelOrder(bad)),
                outcomeOf(OrderApi(*client).confirmOrder(bad)),   outcomeOf(SubscribeApi(*client).getStatus(bad)),
                outcomeOf(DeviceApi(*client).removeDevice(bad)),
            };
            for (const Outcome &o : outcomes) {
                // The refusal is reported as an ordinary outcome with its own code and message.
                // The ClientError that ApiPath::join throws for such an id does not reach the
                // caller.
                QCOMPARE(o.code, ResourceCalls::kRefusedSegmentCode);
                QCOMPARE(o.message, QString::fromLatin1(ResourceCalls::kRefusedSegmentMessage));
            }
        }
        QCOMPARE(peer->requests().size(), 0);
    }

    // ---- the backend's state across calls ---------------------------------------

    void ordersArePaidAndCancelled()
    {
        signIn();
        OrderApi orders(*client);
        PaymentApi payments(*client);
        // One function follows several orders, because the checks build on each other: the first
        // is paid by redirect, the second is cancelled, the third is paid by card.
        const auto created = runOnRealClock(orders.createOrder(QStringLiteral("prod-month"), 1));
        QCOMPARE(created.code, 0);
        QCOMPARE(created.data->status, QStringLiteral("pending"));
        QCOMPARE(created.data->paymentMethods, (QStringList{QStringLiteral("card"), QStringLiteral("alipay")}));
        const QString id = created.data->id;

        // A redirect payment stays pending until the user pays there.
        const auto redirect = runOnRealClock(payments.createPayment(QStringLiteral("alipay"), id, QStringLiteral("SAVE10"), std::nullopt));
        QCOMPARE(redirect.code, 0);
        COMPARE_JSON(redirect.data->at("status"), "pending");
        // The SAVE10 code given with the payment yields a discount of 10, the same number that
        // checkPromo reports for it at the end.
        COMPARE_JSON(redirect.data->at("promo_discount"), 10);
        QVERIFY(redirect.data->at("redirect_url").get<std::string>().starts_with("https://"));
        const qint64 paymentId = redirect.data->at("id").get<qint64>();
        // Confirming only asks for the state and does not force it: the answer is still pending
        // here and turns to completed after settlePayment, which plays the part of the user
        // paying.
        COMPARE_JSON(runOnRealClock(payments.confirmPayment(paymentId)).data->at("status"), "pending");
        QVERIFY(data->shop()->settlePayment(paymentId));
        COMPARE_JSON(runOnRealClock(payments.confirmPayment(paymentId)).data->at("status"), "completed");
        QCOMPARE(runOnRealClock(orders.confirmOrder(id)).data->status, QStringLiteral("completed"));
        // Paying the order has changed the membership on the backend as well, and the client finds
        // out by asking again.
        QCOMPARE(runOnRealClock(MemberApi(*client).getMembership()).data->status, QStringLiteral("active"));

        // A paid order cannot be cancelled; a pending one can, and the
        // answer's data is not read.
        auto cancel = runOnRealClock(orders.cancelOrder(id));
        QCOMPARE(cancel.code, 400);
        QCOMPARE(cancel.message, QStringLiteral("Only pending orders can be cancelled"));
        const QString second = runOnRealClock(orders.createOrder(QStringLiteral("prod-year"), 1)).data->id;
        // The second order is still pending, so it can be cancelled. The answer has code 0 but no
        // data, so a caller has to go by the code.
        cancel = runOnRealClock(orders.cancelOrder(second));
        QCOMPARE(cancel.code, 0);
        QVERIFY(!cancel.data);
        // A cancelled order stays in the list. The entries come in the order of creation: the paid
        // one first, the cancelled one second.
        const auto listed = runOnRealClock(orders.getOrders());
        QCOMPARE(listed.data->size(), 2);
        QCOMPARE(listed.data->at(0).status, QStringLiteral("completed"));
        QCOMPARE(listed.data->at(1).status, QStringLiteral("cancelled"));

        // A card payment needs a token the processor issued for the order's
        // key; with it the order is paid at once.
        const QString third = runOnRealClock(orders.createOrder(QStringLiteral("prod-month"), 1)).data->id;
        // Three attempts on the same order: without a token 400, with an invented one 402, and
        // with an issued one completed. The failed attempts leave the order open for payment.
        QCOMPARE(runOnRealClock(payments.createPayment(QStringLiteral("card"), third, QString(), std::nullopt)).code, 400);
        QCOMPARE(runOnRealClock(payments.createPayment(QStringLiteral("card"), third, QString(), QStringLiteral("tok_SECRET-made-up")))
                     .code,
                 402);
        const auto card = runOnRealClock(payments.createPayment(QStringLiteral("card"), third, QString(), data->processor()->issueToken()));
        COMPARE_JSON(card.data->at("status"), "completed");
        // An empty promo code is no error and gives a discount of 0, while checking an unknown
        // code ends in 404.
        COMPARE_JSON(card.data->at("promo_discount"), 0);
        const auto bad = runOnRealClock(PromoApi(*client).checkPromo(QStringLiteral("NOPE")));
        QCOMPARE(bad.code, 404);
        QCOMPARE(bad.message, QStringLiteral("Invalid promo code"));
        COMPARE_JSON(runOnRealClock(PromoApi(*client).checkPromo(QStringLiteral("SAVE10"))).data->at("discount"), 10);
    }

    // A store payment takes only a verification text the store's stand-in
    // issued.
    void storePaymentNeedsAnIssuedText()
    {
        signIn();
        // The method has to be offered before the order is created, so that the refusals below
        // concern the verification text and not the payment method.
        data->shop()->setOfferedMethods({QStringLiteral("apple")});
        const QString id = runOnRealClock(OrderApi(*client).createOrder(QStringLiteral("prod-year"), 1)).data->id;
        PaymentApi payments(*client);
        // A missing text and an invented one must be refused alike, with the same code and
        // message.
        for (const std::optional<QString> &text : {std::optional<QString>(), std::optional<QString>(QStringLiteral("store-receipt-SECRET-made-up"))}) {
            const auto refused = runOnRealClock(payments.createPayment(QStringLiteral("apple"), id, QString(), text));
            QCOMPARE(refused.code, 400);
            QCOMPARE(refused.message, QStringLiteral("Purchase verification failed"));
        }
    }

    void subscriptionIsConfirmed()
    {
        signIn();
        SubscribeApi subscribe(*client);
        const auto created = runOnRealClock(subscribe.createSubscription(QStringLiteral("Monthly")));
        QCOMPARE(created.code, 0);
        // The two ids are taken from the raw JSON of the answer because the following calls need
        // them: the confirmation takes both, the status query just the intent.
        const QString sub = QString::fromStdString(created.data->at("subscription_id").get<std::string>());
        const QString intent = QString::fromStdString(created.data->at("payment_intent_id").get<std::string>());
        QVERIFY(created.data->contains("pk"));
        // An unknown plan is refused, and the subscription created before it can still be
        // confirmed afterwards.
        QCOMPARE(runOnRealClock(subscribe.createSubscription(QStringLiteral("Weekly"))).code, 400);
        const auto confirmed =
            runOnRealClock(subscribe.confirmSubscription(QStringLiteral("card"), intent, sub, QStringLiteral("SECRET-t")));
        COMPARE_JSON(confirmed.data->at("status"), "succeeded");
        // The status is asked separately to show that the confirmation was stored and not merely
        // echoed. An unknown intent gives 404.
        COMPARE_JSON(runOnRealClock(subscribe.getStatus(intent)).data->at("status"), "succeeded");
        QCOMPARE(runOnRealClock(subscribe.getStatus(QStringLiteral("pi_404"))).code, 404);
    }

    // Notices: read marks per account, zone-less times read as UTC, and only
    // an administrator publishes; anyone else gets the backend's refusal.
    void noticesAndTheAdminRoute()
    {
        signIn();
        NoticesApi notices(*client);
        auto all = runOnRealClock(notices.getNotices());
        COMPARE_JSON(all.data->at("unread_count"), 2);
        // The notices arrive as raw JSON and are read one by one with Notice::fromJson, which is
        // where the time without a zone is taken as UTC.
        const Notice first = Notice::fromJson(all.data->at("notices")[0]);
        QCOMPARE(RecordJson::formatTime(first.createdAt.value_or(UtcTime())), QStringLiteral("2025-06-01T08:00:00.000Z"));
        QVERIFY(!first.isRead);

        const auto read = runOnRealClock(notices.markRead(QString::fromLatin1(SupportData::kOddIdNotice)));
        QCOMPARE(read.code, 0);
        // Counts trace the marks: two unread at first, one after this call, still one after the
        // unknown id is refused with 404, and none after markAllRead.
        COMPARE_JSON(read.data->at("unread_count"), 1);
        QCOMPARE(runOnRealClock(notices.markRead(QStringLiteral("n-404"))).code, 404);
        COMPARE_JSON(runOnRealClock(notices.getUnreadCount()).data->at("unread_count"), 1);
        QCOMPARE(runOnRealClock(notices.markAllRead()).code, 0);
        // The earlier answer is a snapshot, so the list has to be fetched again to see the new
        // marks.
        all = runOnRealClock(notices.getNotices());
        COMPARE_JSON(all.data->at("unread_count"), 0);
        QVERIFY(Notice::fromJson(all.data->at("notices")[1]).isRead);

        auto published = runOnRealClock(notices.publishNotice(QStringLiteral("Hello"), QStringLiteral("To all")));
        QCOMPARE(published.code, 403);
        QCOMPARE(published.message, QStringLiteral("Admin access required"));
        QVERIFY(!published.data);
        // The refusal must also have no effect: the backend still holds two notices after the 403.
        QCOMPARE(data->support()->noticeCount(), 2);
        // The role changes on the backend alone. The client keeps its token and does not sign in
        // again, yet the next publish is accepted, so the new role applies to the running session.
        data->setRole(accountId(), QStringLiteral("admin"));
        published = runOnRealClock(notices.publishNotice(QStringLiteral("Hello"), QStringLiteral("To all")));
        QCOMPARE(published.code, 0);
        QCOMPARE(data->support()->noticeCount(), 3);
        // All notices were read before, so the one just published makes the count 1, for its own
        // author too.
        COMPARE_JSON(runOnRealClock(notices.getUnreadCount()).data->at("unread_count"), 1);
    }

    // A ticket gets replies both ways; the backend's message times carry nine
    // fraction digits and no zone, and read as UTC cut to six.
    void ticketConversation()
    {
        // The last argument is in microseconds, so the clock stands at a quarter of a second past
        // 09:15:30. This fraction makes the difference between the two time formats below visible.
        FakeClock clock(UtcTime::fromUtcFields(2026, 3, 1, 9, 15, 30, 250000));
        signIn();
        TicketApi tickets(*client);
        const auto created = runOnRealClock(tickets.createTicket(QStringLiteral("Slow"), QStringLiteral("Tokyo is slow")));
        QCOMPARE(created.code, 0);
        QCOMPARE(created.data->status, QStringLiteral("open"));
        QVERIFY(created.data->responses.isEmpty());
        // The creation time has lost the quarter second, while the message time in the reply below
        // keeps it as .250.
        QCOMPARE(RecordJson::formatTime(created.data->createdAt), QStringLiteral("2026-03-01T09:15:30.000Z"));

        auto replied = runOnRealClock(tickets.replyTicket(created.data->id, QStringLiteral("Still slow")));
        QCOMPARE(replied.code, 0);
        QCOMPARE(replied.data->responses.size(), 1);
        QCOMPARE(RecordJson::formatTime(replied.data->responses[0].time), QStringLiteral("2026-03-01T09:15:30.250Z"));
        // Plays the support side directly in the backend data, since the client has no call for
        // it. The list then shows the status admin_responded and two messages, the user's first.
        QVERIFY(data->support()->answerTicket(accountId(), created.data->id, QStringLiteral("We moved you to Osaka")));

        // The list sends the messages as the JSON text of a list.
        const auto listed = runOnRealClock(tickets.getTickets());
        // Takes the backend's raw answer to the listing just made, before the ticket changes
        // again. It shows that the messages travel as text within the JSON, so the filled list
        // below proves that the client decoded it.
        const std::optional<PeerResponse> sent = peer->answerAsRouted(peer->requests().last());
        QVERIFY(JsonText::parse(sent.value().body).value()["data"]["tickets"][0]["responses"].is_string());
        QCOMPARE(listed.data->size(), 1);
        const SupportTicket &t = listed.data->at(0);
        QCOMPARE(t.status, QStringLiteral("admin_responded"));
        QCOMPARE(t.responses.size(), 2);
        QCOMPARE(t.responses[1].from, QStringLiteral("support"));
        QCOMPARE(t.responses[1].txt, QStringLiteral("We moved you to Osaka"));

        // A closed ticket refuses a reply with 400 and an unknown number with 404, so the two
        // cases stay distinguishable for the caller.
        data->support()->closeTicket(accountId(), created.data->id);
        replied = runOnRealClock(tickets.replyTicket(created.data->id, QStringLiteral("Thanks")));
        QCOMPARE(replied.code, 400);
        QCOMPARE(replied.message, QStringLiteral("Ticket is closed"));
        QCOMPARE(runOnRealClock(tickets.replyTicket(999, QStringLiteral("?"))).code, 404);
    }

    void devicesAndRating()
    {
        signIn();
        // A second sign-in from another device.
        runOnRealClock(AuthApi(*client).login(
            DeviceMap{{QStringLiteral("name"), QStringLiteral("Laptop")}, {QStringLiteral("serial"), QStringLiteral("SER-2")},
                      {QStringLiteral("system"), QStringLiteral("windows 11")}},
            QString::fromLatin1(BackendData::kPassword), QString::fromLatin1(BackendData::kEmail), std::nullopt));
        DeviceApi devices(*client);
        auto list = runOnRealClock(devices.getDevices());
        QCOMPARE(list.code, 0);
        QCOMPARE(list.data->devices.size(), 2);
        // The expected value is wrapped in an optional, so a missing limit shows up as a failed
        // comparison and not as an exception.
        QCOMPARE(list.data->deviceLimit, std::optional<qint64>(BackendData::kDeviceLimit));
        QCOMPARE(list.data->devices[1].serial, QStringLiteral("SER-2"));
        // Removal succeeds without data. The list then shrinks from two devices to one, and
        // removing the same serial again gives 404, so a repeated removal is not silently
        // accepted.
        const auto removed = runOnRealClock(devices.removeDevice(QStringLiteral("SER-2")));
        QCOMPARE(removed.code, 0);
        QVERIFY(!removed.data);
        QCOMPARE(runOnRealClock(devices.getDevices()).data->devices.size(), 1);
        QCOMPARE(runOnRealClock(devices.removeDevice(QStringLiteral("SER-2"))).code, 404);

        ReviewApi review(*client);
        auto r = runOnRealClock(review.getReview());
        QCOMPARE(r.code, 0);
        // An account without a rating gets a success with empty stars, not an error.
        QVERIFY(!r.data->stars);
        // The client sends the 6 and leaves the range check to the backend, which answers 400. The
        // 4 is accepted and found again when the rating is read anew.
        QCOMPARE(runOnRealClock(review.submitReview(6)).code, 400);
        r = runOnRealClock(review.submitReview(4));
        QCOMPARE(r.data->stars, std::optional<qint64>(4));
        QVERIFY(r.data->createdAt);
        QCOMPARE(runOnRealClock(review.getReview()).data->stars, std::optional<qint64>(4));
    }

    // A purchase by a referred account earns commissions up the chain; the
    // wallet holds them as clearing; a withdrawal pays out what is available
    // and lowers the balance.
    void referralsAndWallet()
    {
        AuthApi auth(*client);
        // The new account names REF1 as its referrer, which is the code of the default account, as
        // getAffiliate shows further down. A user-name account needs no verification code, so one
        // call is enough.
        const auto second = runOnRealClock(auth.registerAccount(std::nullopt, std::nullopt, QStringLiteral("carol"),
                                                                 QStringLiteral("SECRET-pw-2"), std::nullopt, QStringLiteral("REF1")));
        QCOMPARE(second.code, 0);
        // From here the calls act for the new account, which makes the purchase. The signIn below
        // switches to the referrer, and the statistics and the wallet that follow are the
        // referrer's.
        client->setToken(second.data->token);
        const QString order = runOnRealClock(OrderApi(*client).createOrder(QStringLiteral("prod-year"), 1)).data->id;
        QCOMPARE(runOnRealClock(PaymentApi(*client).createPayment(QStringLiteral("card"), order, QString(), data->processor()->issueToken()))
                     .code,
                 0);

        signIn();
        const auto stats = runOnRealClock(CommissionApi(*client).getStats());
        QCOMPARE(stats.code, 0);
        // The exact share is 1599.8, and the fraction is cut off, not rounded up.
        QCOMPARE(stats.data->totalEarned, 1599); // 20 % of 7999
        // All three levels are listed, also those that earned nothing. The extra parentheses keep
        // the commas in the braces from splitting the macro's arguments.
        QCOMPARE(stats.data->byDistance, (QMap<qint64, qint64>{{1, 1599}, {2, 0}, {3, 0}}));
        const auto history = runOnRealClock(CommissionApi(*client).getHistory());
        QCOMPARE(history.data->total, 1);
        QCOMPARE(history.data->commissions[0].distance, 1);
        const auto code = runOnRealClock(AffiliateApi(*client).getAffiliate());
        QCOMPARE(code.data->code, QStringLiteral("REF1"));
        QCOMPARE(code.data->totalCount, 1);
        const auto downline = runOnRealClock(AffiliateApi(*client).getDownline(2));
        // The depth of 2 gives two lists, one for each level. The first holds the buyer with the
        // commission earned from that purchase; the second has nobody in it.
        QCOMPARE(downline.data->downline.size(), 2);
        QCOMPARE(downline.data->downline[0].size(), 1);
        QCOMPARE(downline.data->downline[0][0].commission, 1599);
        QVERIFY(downline.data->downline[1].isEmpty()); // sent as null

        WalletApi wallet(*client);
        auto balance = runOnRealClock(wallet.getWallet());
        // The account starts with 70000, of which 8000 is held. The commission raises both to
        // 71599 and 9599, so the available amount is 71599 - 9599 = 62000 and has not grown by the
        // purchase.
        QCOMPARE(balance.data->balance, 70000 + 1599);
        QCOMPARE(balance.data->heldBalance, 8000 + 1599);
        QCOMPARE(balance.data->availableBalance, 62000);
        QVERIFY(balance.data->nextAvailableAt);

        WithdrawalAccount account = bankDetails();
        account.targetCurrency = QStringLiteral("XYZ");
        // The refused currency must leave the balance alone, which the full 62000 paid out by the
        // next call confirms.
        QCOMPARE(runOnRealClock(wallet.submitWithdrawal(account)).message, QStringLiteral("Unsupported currency"));
        const auto paid = runOnRealClock(wallet.submitWithdrawal(bankDetails()));
        QCOMPARE(paid.code, 0);
        // The request names no amount. The backend pays out everything that is available.
        COMPARE_JSON(paid.data->at("amount"), 62000);
        balance = runOnRealClock(wallet.getWallet());
        // 71599 - 62000 = 9599, which is exactly the held part, so nothing is available and the
        // second withdrawal is refused.
        QCOMPARE(balance.data->balance, 9599);
        QCOMPARE(balance.data->availableBalance, 0);
        const auto again = runOnRealClock(wallet.submitWithdrawal(bankDetails()));
        QCOMPARE(again.code, 400);
        QCOMPARE(again.message, QStringLiteral("Insufficient balance"));
        const auto transactions = runOnRealClock(wallet.getTransactions());
        QCOMPARE(transactions.data->balance, 9599);
        // The newest entry comes first, and money going out is written as a negative amount.
        COMPARE_JSON(transactions.data->transactions.first().at("type"), "withdrawal");
        COMPARE_JSON(transactions.data->transactions.first().at("amount"), -62000);
    }

    // ---- failures ------------------------------------------------------------

    // A failure keeps the server's code and message and its data is not read;
    // a success whose data does not read is the client's 500.
    void failuresKeepTheServersWords_data()
    {
        // The code column is what the server sends, expectedCode is what the caller gets. The two
        // differ in the rows where a success cannot be read.
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("call");
        QTest::addColumn<qint64>("code");
        QTest::addColumn<QString>("data");
        QTest::addColumn<qint64>("expectedCode");
        QTest::addColumn<QString>("message"); // a prefix
        // This row and the next send the same empty object. With the failure code 1001 it is not
        // read and the server's code stays; with code 0 the missing balance turns it into the
        // client's 500.
        QTest::newRow("wallet failure with an empty object") << "GET /wallet" << "getWallet" << qint64(1001) << "{}"
                                                             << qint64(1001) << "X";
        QTest::newRow("wallet success without balance") << "GET /wallet" << "getWallet" << qint64(0) << "{}" << qint64(500)
                                                        << "Unexpected error: ";
        // Everything but created_at is there, and the message names the missing member. With the
        // code 429 in the row after it, the same gap goes unnoticed.
        QTest::newRow("affiliate without created_at")
            << "GET /affiliate" << "getAffiliate" << qint64(0)
            << R"({"id":1,"code":"R","tier":1,"total_count":0,"total_commission":0,"status":"active"})" << qint64(500)
            << "Unexpected error: Exception: API missing required field: created_at";
        QTest::newRow("affiliate failure without created_at")
            << "GET /affiliate" << "getAffiliate" << qint64(429) << R"({"id":1})" << qint64(429) << "X";
        QTest::newRow("notices data a list") << "GET /notices" << "getNotices" << qint64(0) << "[]" << qint64(500)
                                             << "Unexpected error: TypeError: ";
        // The levels are JSON keys and therefore text, so each must be converted to a number. The
        // key "x" cannot be, which counts as a format error and not as a type error.
        QTest::newRow("commission level not a number") << "GET /commission" << "getStats" << qint64(0)
                                                       << R"({"by_distance":{"x":1}})" << qint64(500)
                                                       << "Invalid response format from server";
        // The messages are text that does not parse as a list. The ticket is still delivered with
        // code 0, so damaged messages do not hide the ticket itself.
        QTest::newRow("ticket with undecodable messages still arrives")
            << "POST /ticket" << "createTicket" << qint64(0) << "{\"id\":3,\"responses\":\"[{\"}" << qint64(0) << "X";
        QTest::newRow("cancel ignores the data") << "DELETE /order/ord-1" << "cancelOrder" << qint64(0) << R"([1,"x"])"
                                                 << qint64(0) << "X";
    }
    void failuresKeepTheServersWords()
    {
        QFETCH(QString, route);
        QFETCH(QString, call);
        QFETCH(qint64, code);
        QFETCH(QString, data);
        QFETCH(qint64, expectedCode);
        QFETCH(QString, message);
        signIn();
        // The server's message is the bare letter X in every row, so a longer message can only
        // have been made by the client. The name data means the fetched column here, not the
        // member.
        peer->setFault(route, withAnswer(code, QStringLiteral("X"), Json::parse(data.toStdString())));
        const Outcome o = calls().value(call)(*client);
        QCOMPARE(o.code, expectedCode);
        QVERIFY2(o.message.startsWith(message), qPrintable(o.message));
        // Data is expected for each success except a cancelled order, whose answer is not read
        // even when it carries some.
        QCOMPARE(o.hasData, expectedCode == 0 && call != QLatin1String("cancelOrder"));
    }

    // Writes that may have reached the server are answered, never sent again;
    // a read is retried.
    void writesAreSentOnce()
    {
        FakeClock clock;
        signIn();
        const QStringList writes{QStringLiteral("POST /order"), QStringLiteral("POST /payment"), QStringLiteral("PUT /wallet"),
                                 QStringLiteral("POST /subscribe"), QStringLiteral("PUT /ticket/42")};
        // The read gets the same hanging fault as the writes, so the different outcome comes from
        // how the client treats the two kinds of call.
        for (const QString &route : writes + QStringList{QStringLiteral("GET /wallet")})
            peer->setFault(route, PeerFault::hanging());
        // launchTask starts a call without waiting for it, so all six are under way together and a
        // single step of the clock ends their waiting.
        auto order = launchTask(OrderApi(*client).createOrder(QStringLiteral("prod-month"), 1));
        auto payment = launchTask(PaymentApi(*client).createPayment(QStringLiteral("alipay"), QStringLiteral("ord-1"), QString(), std::nullopt));
        auto withdrawal = launchTask(WalletApi(*client).submitWithdrawal(bankDetails()));
        auto subscription = launchTask(SubscribeApi(*client).createSubscription(QStringLiteral("Monthly")));
        auto reply = launchTask(TicketApi(*client).replyTicket(42, QStringLiteral("again?")));
        auto balance = launchTask(WalletApi(*client).getWallet());
        // The clock may move only when each request has reached the peer; otherwise a call could
        // time out before it was sent and the counts would prove nothing.
        for (const QString &route : writes + QStringList{QStringLiteral("GET /wallet")})
            QTRY_COMPARE(peer->count(route), 1);

        clock.advance(30s);
        // The read is left out of this wait because it is not finished after its first time limit;
        // it goes on to a retry.
        QTRY_VERIFY(order->has_value() && payment->has_value() && withdrawal->has_value() && subscription->has_value()
                    && reply->has_value());
        for (const qint64 code : {(*order)->code, (*payment)->code, (*withdrawal)->code, (*subscription)->code, (*reply)->code})
            QCOMPARE(code, 408);
        // The two seconds cover the pause before the retry, and the wallet is asked a second time.
        // This shows that retries do work in this setup, so the unchanged counts of the writes
        // mean something.
        clock.advance(2s);
        QTRY_COMPARE(peer->count(QStringLiteral("GET /wallet")), 2);
        // Five more minutes give a late retry every chance to appear before the writes are counted
        // for the last time.
        clock.advance(300s);
        settle();
        for (const QString &route : writes)
            QCOMPARE(peer->count(route), 1);
        // (How the read ends is the retries' affair; it must end before the
        // client goes.)
        QTRY_VERIFY(balance->has_value());
    }

    // Bank details of a withdrawal stay out of the log, also when it fails.
    void bankDetailsStayOutOfTheLog()
    {
        // Set up before the sign-in so that the capture covers the whole exchange.
        LogCapture logs;
        signIn();
        WalletApi wallet(*client);
        // Three endings of the same call are logged in turn: a success, an answer that is not
        // JSON, and a refusal by the server. Each takes a different way through the client, and
        // each could have written the request out.
        QCOMPARE(runOnRealClock(wallet.submitWithdrawal(bankDetails())).code, 0);
        PeerFault broken;
        broken.rawBody = QByteArray("not json");
        peer->setFault(QStringLiteral("PUT /wallet"), broken);
        QCOMPARE(runOnRealClock(wallet.submitWithdrawal(bankDetails())).code, 500);
        peer->setFault(QStringLiteral("PUT /wallet"), withAnswer(400, QStringLiteral("Rejected"), Json::object()));
        QCOMPARE(runOnRealClock(wallet.submitWithdrawal(bankDetails())).message, QStringLiteral("Rejected"));
        // Adds a card token to the search. How the payment ends does not matter, so its result is
        // dropped.
        runOnRealClock(PaymentApi(*client).createPayment(QStringLiteral("card"), QStringLiteral("ord-9"), QString(),
                                                         QStringLiteral("SECRET-card-token")));
        // Makes sure the capture received the failure; a log that stayed empty would pass the
        // search without proving anything.
        QVERIFY(logs.contains(QStringLiteral("PUT /wallet failed with 500")));
        // Finds only values that contain the marker, so a new confidential field in bankDetails()
        // needs the word SECRET in it to be covered.
        for (const QString &line : logs.all())
            QVERIFY2(!line.contains(QLatin1String("SECRET")), qPrintable(line));
    }
};

} // namespace tst_userresources_ns

// The class name is qualified because the macro stands outside the namespace. The moc include must
// stay below the class, since the generated code refers to it.
LUMVAREN_TEST_GUILESS_MAIN(tst_userresources_ns::TestUserResources)
#include "tst_userresources.moc"
