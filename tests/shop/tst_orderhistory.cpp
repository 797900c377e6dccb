// The order history: how an order's age, name, total and status read, and
// the screen over ApiProvider against the local backend on the fake clock:
// the summary, the filter, the cards, the details, loading errors and the
// cancellation of a pending order.
#include "accountstate.h"
#include "apiprovider.h"
#include "applocalizations.h"
#include "backenddata.h"
#include "devicesordersstate.h"
#include "korrinmessenger.h"
#include "ordercardmodel.h"
#include "orderhistoryscreen.h"
#include "orderpresentation.h"
#include "shopdata.h"
#include "shopstate.h"
#include "sliceprovidercase.h"
#include "testmain.h"

#include <QSignalSpy>
#include <QTest>

namespace tst_orderhistory_ns {

using namespace std::chrono_literals;

namespace {

// Checks how single orders are worded, then runs OrderHistoryScreen over a signed-in provider
// against the local backend. A screen test calls startWith() to sign in, store orders and load the
// products, then openScreen(), which returns once the first load has ended. From there it reads
// the screen's state, its cards and the requests the peer recorded. init() renews the clock, the
// data and the provider for each test and row, while the peer and the messenger live on. An
// order's amount is a quantity, multiplied by its product's price in cents.
Json order(const char *id, const char *productId, Json amount, const char *status,
           std::optional<const char *> createdAt = "2025-12-29T12:00:00Z")
{
    Json o = Json::object();
    o["id"] = id;
    o["product_id"] = productId;
    // A null amount leaves the member out. The parameter is Json and not a number so that a text
    // can be passed too, as addUnreadableMap() does.
    if (!amount.is_null())
        o["amount"] = amount;
    o["status"] = status;
    o["payment_methods"] = Json::array({"card"});
    // Without a time the member is missing, not empty. The "3 days ago" expected below depends on
    // the default time above and on where a new FakeClock starts.
    if (createdAt)
        o["created_at"] = *createdAt;
    return o;
}

// A product at 1999 cents, one without a name on the two-year period, and
// one the orders never name.
Json fixtureProducts()
{
    Json list = Json::array();
    list.push_back(Json{{"id", "p-month"}, {"name", "Monthly"}, {"price", 1999}, {"period", 30}});
    // With no name to go by, the period of 730 days has to yield "2 Year Package"; it is written
    // as a double so that a period in that form is read as well.
    list.push_back(Json{{"id", "p-two"}, {"price", 5000}, {"period", 730.0}});
    // The name "Yearly" is not shown as it stands: the cards read "Annual Package".
    list.push_back(Json{{"id", "p-year"}, {"name", "Yearly"}, {"price", 7999}, {"period", 365}});
    return Json{{"products", list}, {"total", 3}};
}

// One order of each status the backend and the client write, and one of a
// product that is gone.
QList<Json> fixtureOrders()
{
    // "completed" and "complete" are both paid, but they are different words to the filter and the
    // counts. The second has no creation time, and the last order names a product that is not in
    // the shop.
    return {
        order("o-completed", "p-month", 1, "completed"),
        order("o-complete", "p-month", 2, "complete", std::nullopt),
        order("o-pending", "p-two", 1, "pending"),
        order("o-cancelled", "p-year", 1, "cancelled"),
        order("o-refunded", "p-year", 3, "refunded"),
        order("o-gone", "p-vanished", 1, "pending"),
    };
}

// cardAt() fills this by position, and as every field is a QString, a changed order would still
// compile and mix up the texts.
struct CardRow
{
    QString productName, timeText, statusLabel, statusStyle, totalText;
};

} // namespace

// QObject has to be the first base class for moc. The names used without a declaration here, such
// as provider, data, clock and peer, come from SliceProviderCase.
class TestOrderHistory : public QObject, protected SliceProviderCase
{
    Q_OBJECT

    QObject messageArea;
    int pops = 0;

    // The environment gets plain pointers to objects the test case owns, so a screen must be gone
    // before cleanup() ends them; the tests hold theirs in a local variable.
    ShopEnvironment environment()
    {
        ShopEnvironment env;
        env.api = provider.get();
        env.settings = settings.get();
        env.pop = [this](const QVariant &) {
            ++pops;
            return true;
        };
        env.canPop = [] { return true; };
        return env;
    }
    QString accountId() const { return data->accountByEmail(QString::fromLatin1(BackendData::kEmail))->id; }
    // Signed in with the shop's products loaded and `orders` on the backend.
    void startWith(const QList<Json> &orders)
    {
        // Signing in comes first, because the products are then loaded through the signed-in
        // provider.
        signIn();
        data->shop()->setOrders(accountId(), orders);
        run(provider->shop()->loadShop());
        // A failure here leaves just this helper: the calling test is marked as failed but runs
        // on.
        QVERIFY(OrderPresentation::findProductById(provider->shop()->products(), QStringLiteral("p-two")));
    }
    // A map in the provider's list that does not read as an order (the
    // backend's reader refuses a whole list with one, so it comes in as the
    // service announces lists).
    void addUnreadableMap()
    {
        // Works on a copy of the provider's list, so the change shows after it is set again and
        // announced.
        Json orders = provider->devicesOrders()->orders();
        // The amount is the text "2" and not a number, which is what keeps the map from being read
        // as an order.
        orders.push_back(order("o-unreadable", "p-month", "2", "completed"));
        provider->devicesOrders()->setOrders(orders);
        // Setting the list and announcing it are two steps, and the screen follows the
        // announcement.
        provider->devicesOrders()->notify();
    }
    std::unique_ptr<OrderHistoryScreen> openScreen()
    {
        auto screen = std::make_unique<OrderHistoryScreen>();
        // Must come before refresh(), which reaches the backend through this environment.
        screen->setEnvironment(environment());
        // The same object that initTestCase() attaches to the messenger as its host, so this
        // screen's messages have a place to appear.
        screen->setProperty("view", QVariant::fromValue<QObject *>(&messageArea));
        run(screen->refresh());
        return screen;
    }
    static CardRow cardAt(const OrderCardModel &cards, int row)
    {
        const QModelIndex i = cards.index(row);
        return {cards.data(i, OrderCardModel::ProductNameRole).toString(), cards.data(i, OrderCardModel::TimeTextRole).toString(),
                cards.data(i, OrderCardModel::StatusLabelRole).toString(), cards.data(i, OrderCardModel::StatusStyleRole).toString(),
                cards.data(i, OrderCardModel::TotalTextRole).toString()};
    }
    // The row in the list as it is filtered now, or -1 when no card carries the id; a row found
    // earlier can be out of date after a filter change or a reload.
    static int rowOf(const OrderCardModel &cards, const QString &id)
    {
        for (int r = 0; r < cards.count(); ++r) {
            if (cards.data(cards.index(r), OrderCardModel::OrderIdRole).toString() == id)
                return r;
        }
        return -1;
    }
    // Paths in the order they were sent, still percent-encoded and with repeats kept, so that
    // tests can count them.
    QStringList sentPaths(const QString &method) const
    {
        QStringList out;
        for (const PeerRequest &r : peer->requests()) {
            if (r.method == method)
                out << r.path;
        }
        return out;
    }
    AppLocalizations &t() const { return *AppLocalizations::instance(); }
    QString message() const { return KorrinMessenger::instance()->message(); }

private slots:
    void initTestCase()
    {
        QVERIFY2(startPeer(), qPrintable(peers.errorString()));
        AppLocalizations::instance()->useLanguage(QStringLiteral("en"));
        KorrinMessenger::instance()->attachHost(&messageArea);
    }
    void cleanupTestCase()
    {
        // The messenger is a shared instance that outlives this object, so it must let go of
        // messageArea before that member is destroyed.
        KorrinMessenger::instance()->detachHost(&messageArea);
        endAll();
    }
    void init()
    {
        // As begin(), with the fixture's products on the backend before the
        // first start fetches any.
        clock = std::make_unique<FakeClock>();
        data = peers.freshData();
        // Has to stand before newRun(), or the first fetch would bring the backend's default
        // products.
        data->setProductData(fixtureProducts());
        dir = std::make_unique<QTemporaryDir>();
        creds = std::make_unique<MemoryCredentialStore>();
        // Installed before newRun() so that the run finds the store kept in memory; the pointer is
        // borrowed, and creds must stay alive as long as it is in use.
        CredentialStore::setInstance(creds.get());
        newRun();
        pops = 0;
        // A message left by the previous test would otherwise still be readable through message().
        KorrinMessenger::instance()->hide();
    }
    void cleanup()
    {
        // The peer serves every test, so a fault left behind when a test stops half way would hit
        // the next one.
        peer->clearFaults();
        end();
    }

    // ---- how an order reads ---------------------------------------------------

    void relativeTime_data()
    {
        QTest::addColumn<qint64>("elapsedSeconds");
        QTest::addColumn<QString>("text");
        constexpr qint64 m = 60, h = 3600, d = 86400;
        QTest::newRow("30 s") << qint64(30) << "Just now";
        QTest::newRow("59 min") << 59 * m << "59 min ago";
        // Part hours are cut off: 61 minutes count as 1 hour.
        QTest::newRow("61 min") << 61 * m << "1 hours ago";
        QTest::newRow("23 h 59 min") << 23 * h + 59 * m << "23 hours ago";
        // "Yesterday" means 24 up to 48 hours elapsed, whatever the calendar says: 10:00 to 10:00
        // the next day already counts.
        QTest::newRow("24 h") << 24 * h << "Yesterday";
        QTest::newRow("47 h") << 47 * h << "Yesterday";
        QTest::newRow("48 h") << 48 * h << "2 days ago";
        QTest::newRow("6 days 23 h") << 6 * d + 23 * h << "6 days ago";
        // From seven days on, the creation date itself is shown, day first: 1 May 2024.
        QTest::newRow("7 days: the date") << 7 * d << "1/5/2024";
        // A creation time ahead of the clock, as when two clocks differ, must not give a negative
        // count.
        QTest::newRow("5 min ahead") << -5 * m << "Just now";
    }
    void relativeTime()
    {
        QFETCH(qint64, elapsedSeconds);
        QFETCH(QString, text);
        const UtcTime created = UtcTime::fromUtcFields(2024, 5, 1, 10, 0, 0);
        // The creation stays put and now moves, so the row that shows a date has one known answer.
        const UtcTime now = created + std::chrono::seconds(elapsedSeconds);
        QCOMPARE(OrderPresentation::formatRelativeTime(created, now), text);
        // No time gives an empty text, which leaves a card with its bullet alone.
        QCOMPARE(OrderPresentation::formatRelativeTime(std::nullopt, now), QString());
    }

    // Each card eases in over its own stretch of the list's entrance; from
    // the thirteenth on they come together at the end.
    void cardEntrance_data()
    {
        // Each row gives a band and not a value, so the shape of the easing may change as long as
        // it stays inside.
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("listProgress");
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        QTest::newRow("first, at the start") << 0 << 0.0 << 0.0 << 0.0;
        // Half of the first card's stretch of 0.3 has passed, but at least 0.6 of the way must be
        // done: the movement starts fast and slows down.
        QTest::newRow("first, half way") << 0 << 0.15 << 0.6 << 0.95;
        QTest::newRow("first, done") << 0 << 0.3 << 1.0 << 1.0;
        QTest::newRow("second waits its turn") << 1 << 0.08 << 0.0 << 0.0;
        // The second card begins at 0.08 and ends at 0.38, the same stretch of 0.3 as the first.
        QTest::newRow("second, done") << 1 << 0.38 << 1.0 << 1.0;
        QTest::newRow("twelfth to the end") << 11 << 0.94 << 0.3 << 0.99;
        QTest::newRow("thirteenth waits for 0.9") << 12 << 0.9 << 0.0 << 0.0;
        // Compared with the function's own value for index 12, so the row holds whatever the curve
        // is.
        QTest::newRow("fortieth like the thirteenth") << 40 << 0.95 << OrderPresentation::cardEntranceProgress(12, 0.95)
                                                      << OrderPresentation::cardEntranceProgress(12, 0.95);
        QTest::newRow("any card at the end") << 99 << 1.0 << 1.0 << 1.0;
    }
    void cardEntrance()
    {
        QFETCH(int, index);
        QFETCH(double, listProgress);
        QFETCH(double, low);
        QFETCH(double, high);
        const double t = OrderPresentation::cardEntranceProgress(index, listProgress);
        // The small margin is for rows whose two bounds are equal, where rounding, as in 0.38 -
        // 0.08, could miss exactly 1.
        QVERIFY2(t >= low - 1e-9 && t <= high + 1e-9, qPrintable(QString::number(t)));
    }

    void packageNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("semi_annually") << "semi_annually" << "Semi-Annual Package";
        // Years lose their plural s in front of "Package", while the days in the next row keep
        // theirs.
        QTest::newRow("2 Years") << "2 Years" << "2 Year Package";
        QTest::newRow("45 Days") << "45 Days" << "45 Days Package";
        QTest::newRow("45 days, lower case") << "45 days" << "45 days Package";
        // A name that fits no pattern is kept and just gets the word "Package" after it.
        QTest::newRow("unknown") << "VIP" << "VIP Package";
    }
    void packageNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QCOMPARE(OrderPresentation::packageName(name), shown);
    }

    // ---- the screen -------------------------------------------------------------

    // The summary counts every order and totals only the paid ones; the chips
    // count exact statuses; each card reads its status, name and total.
    void summaryChipsAndCards()
    {
        startWith(fixtureOrders());
        auto screen = openScreen();
        // Added after the screen has loaded, because a refresh would replace the list with the
        // backend's and drop the map.
        addUnreadableMap();
        QCOMPARE(screen->listState(), QStringLiteral("list"));
        // Six fixture orders and the unreadable map: the count does not need an order to be
        // readable.
        QCOMPARE(screen->orderCount(), 7);
        // Pending, cancelled and refunded orders stay out of the sum, and the unreadable map adds
        // nothing although its status is "completed".
        QCOMPARE(screen->totalText(), QStringLiteral("A$59.97")); // 1999 × 1 + 1999 × 2
        QCOMPARE(screen->completedCount(), 2); // "completed" twice (one unreadable), not "complete"
        QCOMPARE(screen->pendingCount(), 2);

        const OrderCardModel &cards = *screen->cards();
        QCOMPARE(cards.count(), 6); // the unreadable map draws no card
        QCOMPARE(rowOf(cards, QStringLiteral("o-unreadable")), -1);

        struct Expected
        {
            const char *id, *name, *time, *label, *style, *total;
        };
        // The label takes "complete" and "completed" alike, but the style wants the exact word,
        // hence neutral for the second row. The refunded order shows 3 × 7999 cents, and an order
        // whose product is gone has no name and a total of zero.
        const Expected expected[] = {
            {"o-completed", "Monthly Package", "• 3 days ago", "Completed", "completed", "A$19.99"},
            {"o-complete", "Monthly Package", "• ", "Completed", "neutral", "A$39.98"},
            {"o-pending", "2 Year Package", "• 3 days ago", "Pending", "pending", "A$50.00"},
            {"o-cancelled", "Annual Package", "• 3 days ago", "Cancelled", "neutral", "A$79.99"},
            {"o-refunded", "Annual Package", "• 3 days ago", "Refunded", "neutral", "A$239.97"},
            {"o-gone", "", "• 3 days ago", "Pending", "pending", "A$0.00"},
        };
        // Cards are found by id, so this test does not tie down their order in the list.
        for (const Expected &e : expected) {
            const int row = rowOf(cards, QString::fromLatin1(e.id));
            QVERIFY2(row >= 0, e.id);
            const CardRow card = cardAt(cards, row);
            QCOMPARE(card.productName, QString::fromUtf8(e.name));
            // The bullet is not a Latin-1 character, so this text has to be read as UTF-8.
            QCOMPARE(card.timeText, QString::fromUtf8(e.time));
            QCOMPARE(card.statusLabel, QString::fromLatin1(e.label));
            QCOMPARE(card.statusStyle, QString::fromLatin1(e.style));
            QCOMPARE(card.totalText, QString::fromLatin1(e.total));
        }
    }

    void filterKeepsExactStatuses()
    {
        startWith(fixtureOrders());
        auto screen = openScreen();
        screen->setFilter(QStringLiteral("completed"));
        QCOMPARE(screen->filter(), QStringLiteral("completed"));
        QCOMPARE(screen->cards()->count(), 1); // "complete" is not under the chip
        QCOMPARE(rowOf(*screen->cards(), QStringLiteral("o-completed")), 0);
        screen->setFilter(QStringLiteral("pending"));
        QCOMPARE(screen->cards()->count(), 2);
        // The summary ignores the filter: two cards are shown, six orders are counted.
        QCOMPARE(screen->orderCount(), 6);

        // The pending filter stays set while the backend's list shrinks to one completed order, so
        // the reload leaves nothing under the chip.
        data->shop()->setOrders(accountId(), {order("o-done", "p-month", 1, "completed")});
        run(screen->refresh());
        QCOMPARE(screen->listState(), QStringLiteral("empty"));
        QCOMPARE(screen->emptyText(), QStringLiteral("No Pending orders found"));
        // "empty" speaks of the filtered list; the one order is still counted.
        QCOMPARE(screen->orderCount(), 1);
        // No reload follows: the filter works on the orders already held.
        screen->setFilter(QStringLiteral("all"));
        QCOMPARE(screen->listState(), QStringLiteral("list"));
    }

    // Only exactly "pending" offers the cancellation.
    void detailsOfAnOrder()
    {
        startWith(fixtureOrders());
        auto screen = openScreen();
        // details() takes a row of the shown list, so the row is looked up right before the call.
        const QVariantMap pending = screen->details(rowOf(*screen->cards(), QStringLiteral("o-pending")));
        QCOMPARE(pending.value(QStringLiteral("orderId")).toString(), QStringLiteral("o-pending"));
        QCOMPARE(pending.value(QStringLiteral("productName")).toString(), QStringLiteral("2 Year Package"));
        QCOMPARE(pending.value(QStringLiteral("productId")).toString(), QStringLiteral("p-two"));
        QCOMPARE(pending.value(QStringLiteral("quantity")).toString(), QStringLiteral("1"));
        // The same age as on the card, but without the bullet.
        QCOMPARE(pending.value(QStringLiteral("createdText")).toString(), QStringLiteral("3 days ago"));
        QVERIFY(pending.value(QStringLiteral("canCancel")).toBool());

        const QVariantMap complete = screen->details(rowOf(*screen->cards(), QStringLiteral("o-complete")));
        // With no creation time the key itself is missing, so a reader has to ask for it and not
        // for an empty text.
        QVERIFY(!complete.contains(QStringLiteral("createdText")));
        QCOMPARE(complete.value(QStringLiteral("quantity")).toString(), QStringLiteral("2"));
        QVERIFY(!complete.value(QStringLiteral("canCancel")).toBool());
        const QVariantMap cancelled = screen->details(rowOf(*screen->cards(), QStringLiteral("o-cancelled")));
        QCOMPARE(cancelled.value(QStringLiteral("statusLabel")).toString(), QStringLiteral("Cancelled"));
        QVERIFY(!cancelled.value(QStringLiteral("canCancel")).toBool());
    }

    // The id goes into the path as one segment; the reloaded list shows the
    // order cancelled.
    void cancelPendingOrder()
    {
        QList<Json> orders = fixtureOrders();
        // The slash would split the path and the question mark would start a query if the id went
        // in unencoded.
        orders << order("ord/7?x", "p-month", 1, "pending");
        startWith(orders);
        auto screen = openScreen();
        QSignalSpy finished(screen.get(), &OrderHistoryScreen::cancelFinished);
        // Opening the screen has already fetched the orders, so the reload is measured against
        // this count.
        const int getsBefore = sentPaths(QStringLiteral("GET")).count(QStringLiteral("/v1/order"));
        run(screen->cancelOrder(QStringLiteral("ord/7?x")));
        QCOMPARE(finished.count(), 1);
        QVERIFY(finished.at(0).at(0).toBool());
        // %2F and %3F are the slash and the question mark; one DELETE is expected, with nothing
        // sent twice.
        QCOMPARE(sentPaths(QStringLiteral("DELETE")), QStringList{QStringLiteral("/v1/order/ord%2F7%3Fx")});
        QCOMPARE(message(), t().orderCancelledSuccessfully());
        // Exactly one more fetch: the cancelled state comes from the backend's answer.
        QCOMPARE(sentPaths(QStringLiteral("GET")).count(QStringLiteral("/v1/order")), getsBefore + 1);
        // The reload may have moved the cards, so the row is looked up again.
        const int row = rowOf(*screen->cards(), QStringLiteral("ord/7?x"));
        QCOMPARE(cardAt(*screen->cards(), row).statusLabel, QStringLiteral("Cancelled"));
        QCOMPARE(screen->pendingCount(), 2); // o-pending and o-gone
        // Unchanged, since the order was pending and therefore not part of the total before
        // either.
        QCOMPARE(screen->totalText(), QStringLiteral("A$59.97"));
    }

    // A refusal shows the server's message, else the service's own text; the
    // list stays as it was.
    void cancelRefused_data()
    {
        QTest::addColumn<QString>("serverMessage");
        QTest::addColumn<QString>("shown");
        QTest::newRow("server's message") << "Order is being paid" << "Order is being paid";
        // An empty server message must not end in an empty notice; the service's own text takes
        // its place.
        QTest::newRow("no message") << "" << "Failed to cancel order";
    }
    void cancelRefused()
    {
        QFETCH(QString, serverMessage);
        QFETCH(QString, shown);
        startWith(fixtureOrders());
        auto screen = openScreen();
        // The fault is keyed by the path without /v1, whereas the recorded paths carry it.
        peer->setFault(QStringLiteral("DELETE /order/o-pending"), envelopeFault(409, serverMessage));
        run(screen->cancelOrder(QStringLiteral("o-pending")));
        QCOMPARE(message(), shown);
        QCOMPARE(KorrinMessenger::instance()->kindName(), QStringLiteral("KorrinMessengerType.error"));
        QCOMPARE(screen->listState(), QStringLiteral("list"));
        // The card still says Pending, so a refused cancellation leaves no trace on it.
        QCOMPARE(cardAt(*screen->cards(), rowOf(*screen->cards(), QStringLiteral("o-pending"))).statusLabel,
                 QStringLiteral("Pending"));
    }

    // An error another page left in the provider does not replace the list;
    // this page's failed load does, and its retry loads again.
    void errorStateFollowsThisPagesLoad()
    {
        startWith(fixtureOrders());
        auto screen = openScreen();
        // Written straight into the shared account state, as another page's failed load would
        // leave it; the screen must go by its own load instead.
        provider->account()->setLastError(QStringLiteral("Failed to load wallet data"));
        provider->account()->notify();
        QCOMPARE(screen->listState(), QStringLiteral("list"));

        peer->setFault(QStringLiteral("GET /order"), envelopeFault(503, QStringLiteral("Order store unavailable")));
        run(screen->refresh());
        // The error replaces the list even though orders from the earlier load existed.
        QCOMPARE(screen->listState(), QStringLiteral("error"));
        QCOMPARE(screen->loadError(), QStringLiteral("Order store unavailable"));

        // The fault must go before the retry, or the same refusal would answer it again.
        peer->clearFaults();
        run(screen->retry());
        QCOMPARE(screen->listState(), QStringLiteral("list"));
        // A successful load also clears the old error text.
        QCOMPARE(screen->loadError(), QString());
    }

    // While a load runs with orders shown, the list stays and only the
    // header spins; with none shown the list area spins.
    void loadingStates()
    {
        startWith(fixtureOrders());
        auto screen = openScreen();
        // The task is started but the clock is not driven yet, so the checks up to
        // runToCompletion() see the screen in the middle of its load.
        TaskWatch<> watch(screen->refresh());
        QVERIFY(screen->isLoading());
        QCOMPARE(screen->listState(), QStringLiteral("list"));
        // Empties the list while the load is still open, which changes the state from "list" to
        // "loading" without another request.
        provider->devicesOrders()->setOrders(Json::array());
        provider->devicesOrders()->notify();
        QCOMPARE(screen->listState(), QStringLiteral("loading"));
        QVERIFY(runToCompletion(*clock, watch, kDrive));
        // The answer to the pending load fills the list again.
        QCOMPARE(screen->listState(), QStringLiteral("list"));
        QVERIFY(!screen->isLoading());
    }
};

} // namespace tst_orderhistory_ns

LUMVAREN_TEST_GUILESS_MAIN(tst_orderhistory_ns::TestOrderHistory)
#include "tst_orderhistory.moc"
