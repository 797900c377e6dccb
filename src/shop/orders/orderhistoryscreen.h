#pragma once

#include "ordercardmodel.h"
#include "shopenvironment.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>

// The order history page: the number of orders and what was paid for them,
// the status filter with its counts, the cards of the filtered orders, an
// order's details and the cancellation of a pending one. The orders come
// from ApiProvider; the list area shows an error only when this page's own
// load failed, not for an error another page left in the provider.
class OrderHistoryScreen : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// The page item the messages belong to.
    Q_PROPERTY(QObject *view MEMBER m_view NOTIFY viewChanged)
    Q_PROPERTY(bool hasApi READ hasApi NOTIFY changed)
    /// The cards of the filtered orders.
    Q_PROPERTY(OrderCardModel *cards READ cards CONSTANT)
    /// A load runs (the header's spinner).
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    /// What the list area shows: "loading", "error", "empty" or "list".
    Q_PROPERTY(QString listState READ listState NOTIFY changed)
    /// Why this page's last load failed ("" when it did not).
    Q_PROPERTY(QString loadError READ loadError NOTIFY changed)
    /// All orders, whatever the filter.
    Q_PROPERTY(int orderCount READ orderCount NOTIFY changed)
    /// What the completed orders cost, "A$59.97".
    Q_PROPERTY(QString totalText READ totalText NOTIFY changed)
    /// "all", "completed" or "pending".
    Q_PROPERTY(QString filter READ filter NOTIFY changed)
    /// The orders whose status is exactly "completed" / "pending".
    Q_PROPERTY(int completedCount READ completedCount NOTIFY changed)
    Q_PROPERTY(int pendingCount READ pendingCount NOTIFY changed)
    /// The line under the empty list's title: a hint for "all", else the
    /// filter's "No … orders found".
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
public:
    explicit OrderHistoryScreen(QObject *parent = nullptr);

    void setEnvironment(ShopEnvironment environment);

    bool hasApi() const { return bool(m_env.api); }
    OrderCardModel *cards() const { return m_cards; }
    bool isLoading() const;
    QString listState() const;
    QString loadError() const { return m_loadError.value_or(QString()); }
    int orderCount() const { return m_orderCount; }
    QString totalText() const;
    QString filter() const;
    int completedCount() const { return m_completedCount; }
    int pendingCount() const { return m_pendingCount; }
    QString emptyText() const;

    // Reloads the orders for a signed-in user; nothing otherwise.
    QCoro::Task<> refresh();
    // Loads the orders again after a failed load.
    QCoro::Task<> retry();
    // Asks the backend to cancel the order and tells how it went.
    QCoro::Task<> cancelOrder(QString orderId);

    Q_INVOKABLE void startRefresh() { refresh(); }
    Q_INVOKABLE void startRetry() { retry(); }
    // The detail sheet is closed by then.
    Q_INVOKABLE void cancel(const QString &orderId) { cancelOrder(orderId); }
    Q_INVOKABLE void setFilter(const QString &filter);
    // Leaves the page.
    Q_INVOKABLE void back();

    // What the detail sheet of the card at `row` shows (OrderCardModel).
    Q_INVOKABLE QVariantMap details(int row) const { return m_cards->detailsAt(row); }
    Q_INVOKABLE static double cardProgress(int index, double listProgress);

signals:
    void viewChanged();
    void changed();
    // A refresh ended (also one that had nothing to do).
    void refreshFinished();
    // A cancellation ended; the message is shown by then.
    void cancelFinished(bool cancelled);

private:
    void connectProviders();
    void ordersChanged();
    void productsChanged();
    QCoro::Task<> load();

    QPointer<QObject> m_view;
    ShopEnvironment m_env;
    QList<QMetaObject::Connection> m_connections;
    OrderCardModel *m_cards = nullptr;
    bool m_loading = false;
    std::optional<QString> m_loadError;
    int m_orderCount = 0;
    int m_completedCount = 0;
    int m_pendingCount = 0;
    double m_totalCents = 0;
};
