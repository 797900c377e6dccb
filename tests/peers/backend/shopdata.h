#pragma once

#include "backenddata.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

// The local backend's shop: orders of the catalogue's products, their
// payments (a card with a token and the wallet balance pay at once; other
// methods wait on a payment page until it is fetched, as by the phone that
// scanned its QR code, or the test settles them), card subscriptions of the
// rule's plans, and promo codes. Orders carry the card processor's key
// ("pk", Base64); a card payment takes only a token the processor's stand-in
// issued for that key, a store payment only a verification text the store's
// stand-in issued. A paid order extends the buyer's membership by the
// product's period and earns commissions up the referral chain.
class ShopData : public QObject
{
    Q_OBJECT
public:
    ShopData(BackendData &data, BackendPeer *peer);

    // The promo code the shop knows from the start, and its discount in percent.
    static constexpr const char *kPromoCode = "SAVE10";
    static constexpr qint64 kPromoDiscount = 10;
    // A code of the form the client accepts (8 of A-Z and 0-9), for runs of
    // the whole app.
    static constexpr const char *kSeasonPromoCode = "SPRING25";
    static constexpr qint64 kSeasonPromoDiscount = 25;
    // The in-app purchase method: its token is a verification text the
    // store stand-in issued.
    static constexpr const char *kStoreMethod = "apple";
    // A payment method that pays at once when it comes with a token, and one
    // that goes through a redirect.
    static constexpr const char *kCardMethod = "card";
    static constexpr const char *kRedirectMethod = "alipay";
    static constexpr const char *kBalanceMethod = "balance";
    // The payment pages of redirect methods: "https://<host>/checkout/<payment id>".
    // A GET there pays the payment.
    static constexpr const char *kPayPageHost = "pay.lumvaren.test";

    // The methods new orders offer (card and alipay unless set).
    void setOfferedMethods(const QStringList &methods) { m_offered = methods; }
    // A promo code the check accepts and payments honour, with its discount
    // in percent; none answers the check without a "discount".
    void setPromo(const QString &code, std::optional<qint64> discount) { m_promos.insert(code, discount); }
    // Store payments stay "pending" (their verification has not finished),
    // or go through again.
    void setStorePaymentsPending(bool on) { m_storePending = on; }
    // The payment page of a payment.
    static QString payPageUrl(qint64 paymentId);

    // The account's orders as the routes serve them.
    QList<Json> ordersOf(const QString &accountId) const { return m_orders.value(accountId); }
    // Replaces the account's orders with these maps, as they are.
    void setOrders(const QString &accountId, QList<Json> orders) { m_orders[accountId] = std::move(orders); }
    // The user paid at the redirect: the payment and its order complete.
    bool settlePayment(qint64 paymentId);

private:
    struct Payment
    {
        qint64 id = 0;
        QString accountId;
        QString orderId;
        QString status;
        qint64 discount = 0; // percent
    };
    struct Subscription
    {
        QString id;
        QString intentId;
        QString accountId;
        QString status;
    };

    Json *order(const QString &accountId, const QString &orderId);
    const Json *product(const QString &productId) const;
    void complete(Payment &payment);

    PeerResponse createOrder(const PeerRequest &request);
    PeerResponse cancelOrder(const PeerRequest &request);
    PeerResponse confirmOrder(const PeerRequest &request);
    PeerResponse createPayment(const PeerRequest &request);
    PeerResponse confirmPayment(const PeerRequest &request);
    PeerResponse createSubscription(const PeerRequest &request);
    PeerResponse confirmSubscription(const PeerRequest &request);
    PeerResponse subscriptionStatus(const PeerRequest &request);
    PeerResponse checkPromo(const PeerRequest &request);
    PeerResponse payPage(const PeerRequest &request);
    // The price of `units` of the order's product after `discount` percent, in cents.
    qint64 priceOf(const Json &order, qint64 discount) const;

    BackendData &m_data;
    QHash<QString, QList<Json>> m_orders; // by account
    QList<Payment> m_payments;
    QList<Subscription> m_subscriptions;
    int m_nextOrder = 1;
    qint64 m_nextPayment = 1;
    int m_nextSubscription = 1;
    QHash<QString, std::optional<qint64>> m_promos{{QString::fromLatin1(kPromoCode), kPromoDiscount},
                                                    {QString::fromLatin1(kSeasonPromoCode), kSeasonPromoDiscount}};
    bool m_storePending = false;
    QStringList m_offered{QString::fromLatin1(kCardMethod), QString::fromLatin1(kRedirectMethod)};
};
