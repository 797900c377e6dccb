/*
 * Serves orders, payments, subscriptions and promo codes from memory, through routes that the
 * constructor registers on the peer. Apart from the payment page, a handler first resolves the
 * request's account and answers unauthorized without one. An order has to exist before it can be
 * paid, and "pending" is the state that lets it be paid or cancelled. Payments that go through at
 * once and those settled later both end in complete(), which marks the order, extends the
 * membership and reports the purchase to the referral side.
 */
#include "shopdata.h"

#include "datehelpers.h"
#include "peeranswers.h"
#include "processordata.h"
#include "storedata.h"
#include "recordjson.h"
#include "referraldata.h"

namespace Answers = PeerAnswers;

// The backend data becomes the QObject parent and so owns this object. The route handlers capture
// `this`, so it has to outlive any request the peer still dispatches.
ShopData::ShopData(BackendData &data, BackendPeer *peer)
    : QObject(&data)
    , m_data(data)
{
    const QString get = QStringLiteral("GET");
    const QString post = QStringLiteral("POST");
    const QString put = QStringLiteral("PUT");
    peer->route(get, QStringLiteral("/order"), [this](const PeerRequest &r) {
        const BackendData::Account *a = m_data.accountOf(r);
        if (!a)
            return Answers::unauthorized();
        Json list = Json::array();
        // An account without orders gets a default empty list from value(), so the answer holds an
        // empty array rather than an error.
        for (const Json &o : m_orders.value(a->id))
            list.push_back(o);
        Json out = Json::object();
        out["orders"] = list;
        return Answers::ok(out);
    });
    peer->route(post, QStringLiteral("/order"), [this](const PeerRequest &r) { return createOrder(r); });
    peer->route(QStringLiteral("DELETE"), QStringLiteral("/order/{id}"), [this](const PeerRequest &r) { return cancelOrder(r); });
    peer->route(put, QStringLiteral("/confirm/order/{id}"), [this](const PeerRequest &r) { return confirmOrder(r); });
    peer->route(post, QStringLiteral("/payment"), [this](const PeerRequest &r) { return createPayment(r); });
    peer->route(put, QStringLiteral("/confirm/payment/{id}"), [this](const PeerRequest &r) { return confirmPayment(r); });
    peer->route(post, QStringLiteral("/subscribe"), [this](const PeerRequest &r) { return createSubscription(r); });
    peer->route(post, QStringLiteral("/subscribe/confirm"), [this](const PeerRequest &r) { return confirmSubscription(r); });
    peer->route(get, QStringLiteral("/subscribe/status/{id}"), [this](const PeerRequest &r) { return subscriptionStatus(r); });
    peer->route(post, QStringLiteral("/promo"), [this](const PeerRequest &r) { return checkPromo(r); });
    // This route is bound to the payment page's own host and asks for no account, since whoever
    // opens the link need not be signed in to the app.
    peer->route(QString::fromLatin1(kPayPageHost), get, QStringLiteral("/checkout/{id}"),
                [this](const PeerRequest &r) { return payPage(r); });
}

QString ShopData::payPageUrl(qint64 paymentId)
{
    return QStringLiteral("https://%1/checkout/%2").arg(QString::fromLatin1(kPayPageHost)).arg(paymentId);
}

// Multiplies before dividing, so the result is rounded down just once: a price of 999, one unit
// and 10 percent off gives 999 * 90 / 100 = 899. A missing "amount" counts as one unit, and a
// product no longer in the catalogue prices at 0.
qint64 ShopData::priceOf(const Json &order, qint64 discount) const
{
    const Json *p = product(QString::fromStdString(order.value("product_id", std::string())));
    if (!p)
        return 0;
    return p->value("price", qint64(0)) * order.value("amount", qint64(1)) * (100 - discount) / 100;
}

// The page a payment's QR code leads to: opening it pays.
PeerResponse ShopData::payPage(const PeerRequest &request)
{
    bool numeric = false;
    // Segments count from zero, so in "/checkout/7" the id is segment 1.
    const qint64 id = Answers::segment(request, 1).toLongLong(&numeric);
    if (!numeric)
        return PeerResponse::raw(404, "no such payment\n");
    // Looks for a payment that has already left "pending" before trying to settle, because
    // settlePayment() returns false for those too and a reopened page would otherwise answer 404.
    for (const Payment &p : std::as_const(m_payments)) {
        if (p.id == id && p.status != QLatin1String("pending"))
            return PeerResponse::raw(200, "<html><body>Already paid</body></html>", "text/html");
    }
    if (!settlePayment(id))
        return PeerResponse::raw(404, "no such payment\n");
    return PeerResponse::raw(200, "<html><body>Paid</body></html>", "text/html");
}

// Returns a pointer into the stored list so that callers can change the order in place. It holds
// until that account's list is changed or replaced, so don't keep it across an append or
// setOrders(). An order of another account is not found.
Json *ShopData::order(const QString &accountId, const QString &orderId)
{
    const auto it = m_orders.find(accountId);
    if (it == m_orders.end())
        return nullptr;
    for (Json &o : *it) {
        if (o.value("id", std::string()) == orderId.toStdString())
            return &o;
    }
    return nullptr;
}

const Json *ShopData::product(const QString &productId) const
{
    const Json &data = m_data.productData();
    // The catalogue may be a bare array or an object with the array under "products"; any other
    // shape means that no product is found.
    const Json *list = data.is_array() ? &data : data.is_object() && data.contains("products") ? &data["products"] : nullptr;
    if (!list || !list->is_array())
        return nullptr;
    for (const Json &p : *list) {
        if (p.is_object() && p.value("id", std::string()) == productId.toStdString())
            return &p;
    }
    return nullptr;
}

// Applies a payment's effects in stages. The payment is marked first, so it counts as completed
// even if its order or buyer can't be found; the order is marked next, even if its product is
// gone. Membership and commissions need all of them. It doesn't check for an earlier completion,
// so callers pass a payment that is still pending.
void ShopData::complete(Payment &payment)
{
    payment.status = QStringLiteral("completed");
    Json *o = order(payment.accountId, payment.orderId);
    BackendData::Account *buyer = m_data.findAccount(payment.accountId);
    if (!o || !buyer)
        return;
    (*o)["status"] = "completed";
    (*o)["updated_at"] = Answers::nowText();
    const Json *p = product(QString::fromStdString(o->value("product_id", std::string())));
    if (!p)
        return;
    const qint64 units = o->value("amount", qint64(1));
    const qint64 price = priceOf(*o, payment.discount);
    // The period is in days and may be a fraction: 0.5 with two units gives one day.
    const double days = p->value("period", 0.0) * double(units);
    const auto end = DateHelpers::tryParseServerTime(
        QString::fromStdString(buyer->membership.value("expired_at", std::string())));
    // Time still left is kept by counting from the current end: 10 days left plus a 30-day product
    // ends 40 days from now. An expired, absent or unreadable end counts from now instead.
    const UtcTime from = end && *end > DateHelpers::nowUtc() ? *end : DateHelpers::nowUtc();
    buyer->membership["status"] = "active";
    buyer->membership["paid"] = true;
    buyer->membership["expired_at"] =
        RecordJson::formatTime(from + std::chrono::microseconds(static_cast<qint64>(days * 86'400'000'000.0))).toStdString();
    // Commissions are based on the discounted price, not the catalogue price.
    m_data.referral()->recordPurchase(payment.accountId, price);
}

// Completes a payment once. complete() moves it out of "pending", so a second call with the same
// id returns false and can't extend the membership again. An unknown id also returns false.
bool ShopData::settlePayment(qint64 paymentId)
{
    for (Payment &p : m_payments) {
        if (p.id == paymentId && p.status == QLatin1String("pending")) {
            complete(p);
            return true;
        }
    }
    return false;
}

PeerResponse ShopData::createOrder(const PeerRequest &request)
{
    const BackendData::Account *a = m_data.accountOf(request);
    if (!a)
        return Answers::unauthorized();
    const Json body = Answers::bodyOf(request);
    const auto productId = Answers::givenText(body, "product_id");
    const auto amount = Answers::integer(body, "amount");
    if (!productId || !product(*productId))
        return Answers::refusal(404, QStringLiteral("Product not found"));
    if (!amount || *amount < 1)
        return Answers::refusal(400, QStringLiteral("Invalid amount"));
    Json o = Json::object();
    // The counter is shared by all accounts, so the first order made is "ord-1" and the next is
    // "ord-2", whoever places it.
    o["id"] = QStringLiteral("ord-%1").arg(m_nextOrder++).toStdString();
    o["product_id"] = productId->toStdString();
    o["amount"] = *amount;
    o["status"] = "pending";
    // The offered methods are copied into the order, and createPayment() checks against that copy.
    // A later setOfferedMethods() therefore affects new orders and leaves existing ones as they
    // were.
    Json methods = Json::array();
    for (const QString &m : std::as_const(m_offered))
        methods.push_back(m.toStdString());
    o["payment_methods"] = methods;
    // The key is stored in Base64 with the order; createPayment() decodes it again to check which
    // key a card token was issued for.
    o["pk"] = m_data.processor()->publishableKey().toUtf8().toBase64().toStdString();
    o["created_at"] = Answers::nowText();
    o["updated_at"] = Answers::nowText();
    m_orders[a->id].append(o);
    return Answers::ok(o, QStringLiteral("Order created"));
}

PeerResponse ShopData::cancelOrder(const PeerRequest &request)
{
    const BackendData::Account *a = m_data.accountOf(request);
    if (!a)
        return Answers::unauthorized();
    Json *o = order(a->id, Answers::segment(request, 1));
    if (!o)
        return Answers::refusal(404, QStringLiteral("Order not found"));
    // A completed order has already extended the membership, so it is refused here, as is one
    // cancelled before.
    if (o->value("status", std::string()) != "pending")
        return Answers::refusal(400, QStringLiteral("Only pending orders can be cancelled"));
    (*o)["status"] = "cancelled";
    (*o)["updated_at"] = Answers::nowText();
    return Answers::ok(*o, QStringLiteral("Order cancelled"));
}

// Changes nothing: it answers with the order as it stands. The path has one more part than
// "/order/{id}", which puts the id in segment 2.
PeerResponse ShopData::confirmOrder(const PeerRequest &request)
{
    const BackendData::Account *a = m_data.accountOf(request);
    if (!a)
        return Answers::unauthorized();
    const Json *o = order(a->id, Answers::segment(request, 2));
    if (!o)
        return Answers::refusal(404, QStringLiteral("Order not found"));
    return Answers::ok(*o);
}

// Checks the order, method, promo code, token and balance before it records anything, so a refused
// request leaves no payment behind and takes no money. Then it stores the payment and either
// completes it at once or leaves it pending.
PeerResponse ShopData::createPayment(const PeerRequest &request)
{
    const BackendData::Account *a = m_data.accountOf(request);
    if (!a)
        return Answers::unauthorized();
    const Json body = Answers::bodyOf(request);
    const auto orderId = Answers::givenText(body, "id");
    const auto method = Answers::givenText(body, "method");
    const auto token = Answers::givenText(body, "token");
    const auto promo = Answers::text(body, "promo_code");
    Json *o = orderId ? order(a->id, *orderId) : nullptr;
    if (!o)
        return Answers::refusal(404, QStringLiteral("Order not found"));
    if (o->value("status", std::string()) != "pending")
        return Answers::refusal(400, QStringLiteral("Order is not pending"));
    const Json &methods = (*o)["payment_methods"];
    // An order that carries no list of methods, as one put in by setOrders() may, offers nothing
    // and has each method refused.
    if (!method || std::find(methods.begin(), methods.end(), Json(method->toStdString())) == methods.end())
        return Answers::refusal(400, QStringLiteral("Unsupported payment method"));
    if (promo && !m_promos.contains(*promo))
        return Answers::refusal(400, QStringLiteral("Invalid promo code"));
    // A known code without a discount is accepted but takes nothing off. At 100 percent or more
    // the order is free, which skips the card and store token checks below.
    const qint64 discount = promo ? m_promos.value(*promo).value_or(0) : 0;
    const bool free = discount >= 100;
    const bool card = *method == QLatin1String(kCardMethod);
    const bool store = *method == QLatin1String(kStoreMethod);
    if (card && !free) {
        // Only a token the processor issued for this order's key pays.
        const QString key = QString::fromUtf8(QByteArray::fromBase64(QByteArray::fromStdString(o->value("pk", std::string()))));
        if (!token)
            return Answers::refusal(400, QStringLiteral("Payment token required"));
        if (!m_data.processor()->issued(*token, key))
            return Answers::refusal(402, QStringLiteral("Card token not recognised"));
    }
    if (store && !free && (!token || !m_data.store()->issued(*token)))
        return Answers::refusal(400, QStringLiteral("Purchase verification failed"));
    const bool balance = *method == QLatin1String(kBalanceMethod);
    if (balance) {
        // accountOf() gives a read-only account, so the buyer is looked up again to change the
        // balance. With a price of 2000 and 10 percent off, 1800 must be there and is taken.
        // complete() doesn't charge anything itself, so the deduction has to happen here.
        BackendData::Account *buyer = m_data.findAccount(a->id);
        const qint64 price = priceOf(*o, discount);
        if (!buyer || buyer->balance < price)
            return Answers::refusal(400, QStringLiteral("Insufficient wallet balance"));
        buyer->balance -= price;
    }

    Payment p;
    p.id = m_nextPayment++;
    p.accountId = a->id;
    p.orderId = *orderId;
    p.status = QStringLiteral("pending");
    p.discount = discount;
    m_payments.append(p);
    // A store payment is held when the pending switch is on, unless it is free. A held one stays
    // "pending" until settlePayment() is called for it.
    const bool storeHeld = store && m_storePending && !free;
    const bool atOnce = card || balance || free || (store && !storeHeld);
    // Completes the stored entry rather than the local `p`, which is only a copy by now; a status
    // set on `p` would be lost to later lookups.
    if (atOnce)
        complete(m_payments.last());
    // complete() has just written "completed"; wallet and store payments report "succeeded"
    // instead, so this has to come after it. Card payments keep "completed".
    if (balance || (store && !storeHeld))
        m_payments.last().status = QStringLiteral("succeeded");
    Json out = Json::object();
    out["id"] = p.id;
    out["status"] = m_payments.last().status.toStdString();
    // The page address is given just for payments that wait on it, such as "alipay" without a full
    // discount. A held store payment is also pending but gets null, as it has no page to open.
    out["redirect_url"] = atOnce || store ? Json(nullptr) : Json(payPageUrl(p.id).toStdString());
    out["promo_discount"] = p.discount;
    return Answers::ok(out, QStringLiteral("Payment created"));
}

PeerResponse ShopData::confirmPayment(const PeerRequest &request)
{
    const BackendData::Account *a = m_data.accountOf(request);
    if (!a)
        return Answers::unauthorized();
    bool numeric = false;
    const qint64 id = Answers::segment(request, 2).toLongLong(&numeric);
    // Reports the status without changing it. A payment of another account gets the same 404 as
    // one that doesn't exist.
    for (const Payment &p : std::as_const(m_payments)) {
        if (numeric && p.id == id && p.accountId == a->id) {
            Json out = Json::object();
            out["status"] = p.status.toStdString();
            return Answers::ok(out);
        }
    }
    return Answers::refusal(404, QStringLiteral("Payment not found"));
}

PeerResponse ShopData::createSubscription(const PeerRequest &request)
{
    const BackendData::Account *a = m_data.accountOf(request);
    if (!a)
        return Answers::unauthorized();
    const auto plan = Answers::givenText(Answers::bodyOf(request), "plan_name");
    const Json *rule = m_data.ruleData().contains("rule") ? &m_data.ruleData()["rule"] : nullptr;
    // Each level is tested before it is indexed, so rule data without a "rule" or without price
    // ids leads to "Unknown plan".
    const bool known = plan && rule && rule->contains("subscription_price_ids")
                       && (*rule)["subscription_price_ids"].contains(plan->toStdString());
    if (!known)
        return Answers::refusal(400, QStringLiteral("Unknown plan"));
    Subscription s;
    s.id = QStringLiteral("sub_%1").arg(m_nextSubscription);
    // Both ids take the same number, so the counter moves on only with the second: "sub_1" goes
    // with "pi_1".
    s.intentId = QStringLiteral("pi_%1").arg(m_nextSubscription++);
    s.accountId = a->id;
    s.status = QStringLiteral("requires_payment_method");
    m_subscriptions.append(s);
    Json out = Json::object();
    out["subscription_id"] = s.id.toStdString();
    out["payment_intent_id"] = s.intentId.toStdString();
    out["pk"] = QByteArray("pk_test_lumvaren").toBase64().toStdString(); // Base64, as orders carry it
    out["status"] = s.status.toStdString();
    return Answers::ok(out);
}

PeerResponse ShopData::confirmSubscription(const PeerRequest &request)
{
    const BackendData::Account *a = m_data.accountOf(request);
    if (!a)
        return Answers::unauthorized();
    const Json body = Answers::bodyOf(request);
    const auto id = Answers::givenText(body, "subscription_id");
    const auto intent = Answers::givenText(body, "payment_intent_id");
    const auto method = Answers::givenText(body, "method");
    const auto token = Answers::givenText(body, "token");
    for (Subscription &s : m_subscriptions) {
        // Both ids and the account must match the same subscription. A missing id matches none and
        // ends in the 404 below.
        if (!id || !intent || s.id != *id || s.intentId != *intent || s.accountId != a->id)
            continue;
        if (!method)
            return Answers::refusal(400, QStringLiteral("Payment method required"));
        // A token settles the subscription at once. Without one it needs a further step, and the
        // answer carries an authorize address built from the intent id.
        s.status = token ? QStringLiteral("succeeded") : QStringLiteral("requires_action");
        Json out = Json::object();
        out["status"] = s.status.toStdString();
        out["payment_intent_id"] = s.intentId.toStdString();
        out["redirect_url"] = token ? Json(nullptr)
                                    : Json(QStringLiteral("https://pay.lumvaren.test/authorize/%1").arg(s.intentId).toStdString());
        return Answers::ok(out);
    }
    return Answers::refusal(404, QStringLiteral("Subscription not found"));
}

PeerResponse ShopData::subscriptionStatus(const PeerRequest &request)
{
    const BackendData::Account *a = m_data.accountOf(request);
    if (!a)
        return Answers::unauthorized();
    // The id in this path is the payment intent's, such as "pi_1", not the subscription's "sub_1".
    const QString intent = Answers::segment(request, 2);
    for (const Subscription &s : std::as_const(m_subscriptions)) {
        if (s.intentId == intent && s.accountId == a->id) {
            Json out = Json::object();
            out["status"] = s.status.toStdString();
            return Answers::ok(out);
        }
    }
    return Answers::refusal(404, QStringLiteral("Subscription not found"));
}

PeerResponse ShopData::checkPromo(const PeerRequest &request)
{
    if (!m_data.accountOf(request))
        return Answers::unauthorized();
    const auto code = Answers::givenText(Answers::bodyOf(request), "code");
    if (!code || !m_promos.contains(*code))
        return Answers::refusal(404, QStringLiteral("Invalid promo code"));
    Json out = Json::object();
    out["code"] = code->toStdString();
    // Tests whether a discount is set, not its size, so a discount of 0 is still sent.
    if (const std::optional<qint64> discount = m_promos.value(*code))
        out["discount"] = *discount;
    return Answers::ok(out);
}

#include "moc_shopdata.cpp"
