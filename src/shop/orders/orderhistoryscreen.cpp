/*
 * Joins the provider's orders, products and filter into the counts, the paid total and the card
 * model of the order history. Changes arrive through the connections made in connectProviders(),
 * and new orders or products lead to ordersChanged(), which recounts everything and refills the
 * cards. The filter is kept by the provider: setFilter() only writes it there, and the handler of
 * the provider's changed signal passes it on to the cards. Loading and cancelling are coroutines,
 * which check after each wait whether the screen still exists.
 */
#include "orderhistoryscreen.h"

#include "accountstate.h"
#include "apiprovider.h"
#include "applocalizations.h"
#include "devicesordersstate.h"
#include "haptics.h"
#include "jsonlistmodel.h"
#include "korrinmessenger.h"
#include "orderpresentation.h"
#include "shopstate.h"

OrderHistoryScreen::OrderHistoryScreen(QObject *parent)
    : QObject(parent), m_env(ShopEnvironment::app()), m_cards(new OrderCardModel(this))
{
    connectProviders();
}

void OrderHistoryScreen::setEnvironment(ShopEnvironment environment)
{
    m_env = std::move(environment);
    connectProviders();
    emit changed();
}

void OrderHistoryScreen::connectProviders()
{
    // setEnvironment() has already replaced m_env by now, so the former provider can't be reached
    // through it. The stored handles are enough to drop its signals, and without this step each
    // new environment would add to the old connections.
    for (const QMetaObject::Connection &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    if (ApiProvider *api = m_env.api) {
        DevicesOrdersState *orders = api->devicesOrders();
        m_connections << connect(api->account(), &AccountState::changed, this, &OrderHistoryScreen::changed)
                      << connect(orders, &DevicesOrdersState::changed, this, [this] {
                             // This signal may come for other reasons than the filter, and the
                             // model returns at once when the filter is the same.
                             m_cards->setFilter(filter());
                             emit changed();
                         })
                      << connect(orders->orderModel(), &QAbstractItemModel::modelReset, this,
                                 &OrderHistoryScreen::ordersChanged)
                      << connect(api->shop()->productModel(), &QAbstractItemModel::modelReset, this,
                                 &OrderHistoryScreen::productsChanged);
    }
    // Called without a provider too, so that the counts, the total and the cards of the former one
    // are cleared.
    ordersChanged();
}

void OrderHistoryScreen::ordersChanged()
{
    const Json empty = Json::array();
    const Json &orders = m_env.api ? m_env.api->devicesOrders()->orders() : empty;
    const Json &products = m_env.api ? m_env.api->shop()->products() : empty;
    // The figures are counted afresh from the whole list each time, so no earlier value may carry
    // over.
    m_orderCount = int(orders.size());
    m_completedCount = 0;
    m_pendingCount = 0;
    m_totalCents = 0;
    for (const Json &o : orders) {
        // The chips count exact statuses, as the filter matches them.
        const QString status = JsonRead::text(o, "status");
        if (status == u"completed")
            ++m_completedCount;
        else if (status == u"pending")
            ++m_pendingCount;
        // Only what was paid adds to the total.
        if (OrderPresentation::isPaid(o))
            m_totalCents += OrderPresentation::lineTotal(o, products);
    }
    // setOrders() builds the rows with the filter the model had so far, and the next call rebuilds
    // them only if the provider's filter differs.
    m_cards->setOrders(orders, products);
    m_cards->setFilter(filter());
    emit changed();
}

void OrderHistoryScreen::productsChanged()
{
    // Names and prices come from the products: everything is made again.
    ordersChanged();
}

bool OrderHistoryScreen::isLoading() const
{
    return m_loading || (m_env.api && m_env.api->account()->isLoading());
}

QString OrderHistoryScreen::listState() const
{
    if (!m_env.api)
        return QStringLiteral("empty");
    // The order of these checks decides what wins. A reload with 5 orders already there keeps the
    // list on screen, since the spinner needs an empty list, but if that load fails the error
    // replaces the list even though the orders are still held.
    if (isLoading() && m_orderCount == 0)
        return QStringLiteral("loading");
    if (m_loadError)
        return QStringLiteral("error");
    const QString f = filter();
    // The three known filters use the counts from ordersChanged(), any other status the number of
    // cards. With 4 orders and none pending, the filter "pending" gives "empty".
    const int shown = f == u"all" ? m_orderCount : f == u"completed" ? m_completedCount
                                                 : f == u"pending"   ? m_pendingCount
                                                                     : m_cards->count();
    return shown == 0 ? QStringLiteral("empty") : QStringLiteral("list");
}

QString OrderHistoryScreen::totalText() const
{
    return OrderPresentation::formatPriceAud(m_totalCents);
}

QString OrderHistoryScreen::filter() const
{
    return m_env.api ? m_env.api->devicesOrders()->orderFilter() : QStringLiteral("all");
}

QString OrderHistoryScreen::emptyText() const
{
    AppLocalizations *l10n = AppLocalizations::instance();
    const QString f = filter();
    if (f == u"all")
        return l10n->noOrdersYetHint();
    return l10n->noStatusOrdersFound(OrderPresentation::statusLabel(f));
}

void OrderHistoryScreen::setFilter(const QString &filter)
{
    Haptics::instance()->tap();
    if (m_env.api)
        m_env.api->devicesOrders()->setOrderFilter(filter);
}

void OrderHistoryScreen::back()
{
    Haptics::instance()->tap();
    m_env.popWith(QVariant());
}

double OrderHistoryScreen::cardProgress(int index, double listProgress)
{
    return OrderPresentation::cardEntranceProgress(index, listProgress);
}

QCoro::Task<> OrderHistoryScreen::refresh()
{
    // The wait may outlast the screen, so the signal goes through the guarded pointer. It is also
    // sent when nobody is signed in or the load failed, so a caller waiting for the end is always
    // released while the screen lives.
    QPointer<OrderHistoryScreen> self(this);
    if (m_env.api && m_env.api->account()->isAuthenticated()) {
        auto run = load();
        co_await std::move(run);
    }
    if (self)
        emit self->refreshFinished();
}

QCoro::Task<> OrderHistoryScreen::retry()
{
    auto run = load();
    co_await std::move(run);
}

QCoro::Task<> OrderHistoryScreen::load()
{
    QPointer<OrderHistoryScreen> self(this);
    // The provider is held apart from m_env, which may be replaced during the wait, so the error
    // read afterwards comes from the one that did the loading.
    QPointer<ApiProvider> api(m_env.api);
    if (!api)
        co_return;
    // The flag is set and the old error dropped before the signal, so listState() no longer
    // answers "error" while the new load runs.
    m_loading = true;
    m_loadError.reset();
    emit changed();
    auto loadOrders = api->devicesOrders()->loadOrders();
    co_await std::move(loadOrders);
    // No member may be touched before this check, because the screen can be destroyed while the
    // load is suspended.
    if (!self)
        co_return;
    m_loading = false;
    // The load clears the provider's error when it starts, so an error now is
    // this load's own.
    if (api)
        m_loadError = api->account()->lastError();
    else
        m_loadError.reset();
    emit changed();
}

// The id is taken by value because a coroutine keeps its own copy across the wait, while a
// reference could dangle.
QCoro::Task<> OrderHistoryScreen::cancelOrder(QString orderId)
{
    QPointer<OrderHistoryScreen> self(this);
    QPointer<ApiProvider> api(m_env.api);
    if (!api)
        co_return;
    auto cancel = api->devicesOrders()->cancelOrder(orderId);
    const bool cancelled = co_await std::move(cancel);
    if (!self)
        co_return;
    AppLocalizations *l10n = AppLocalizations::instance();
    if (cancelled) {
        KorrinMessenger::instance()->showSuccess(l10n->orderCancelledSuccessfully(), m_view);
    } else {
        // The provider's own text is preferred. The general message steps in when that text is
        // empty or the provider has gone in the meantime.
        const QString error = api ? api->account()->lastErrorText() : QString();
        KorrinMessenger::instance()->showError(error.isEmpty() ? l10n->somethingWentWrong() : error, m_view);
    }
    // Sent for success and failure alike, after the message is shown, but not when there was no
    // provider to begin with.
    emit cancelFinished(cancelled);
}

#include "moc_orderhistoryscreen.cpp"
