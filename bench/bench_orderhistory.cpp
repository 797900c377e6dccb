// The order history page: from making the page to its first frame with 20
// and with 2,000 orders, and a filter switch with 2,000 (the model and the
// cards the list then makes). Target: the long history within 1.5 times the
// short one, the switch within one frame at 60 Hz (16 ms). Run offscreen:
//   QT_QPA_PLATFORM=offscreen build/bench/bench_orderhistory
#include "apiclient.h"
#include "apiprovider.h"
#include "apiservice.h"
#include "appicons.h"
#include "applocalizations.h"
#include "devicesordersstate.h"
#include "networkmanager.h"
#include "orderhistoryscreen.h"
#include "shopenvironment.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

Json benchOrders(int n)
{
    const char *statuses[] = {"completed", "pending", "cancelled", "refunded"};
    Json list = Json::array();
    for (int i = 0; i < n; ++i) {
        Json o = Json::object();
        o["id"] = "ORD-" + std::to_string(100000 + i);
        o["product_id"] = i % 2 ? "p-month" : "p-year";
        o["amount"] = 1 + i % 3;
        o["status"] = statuses[i % 4];
        o["payment_methods"] = Json::array({"card"});
        o["created_at"] = "2025-12-01T10:00:00.000Z";
        list.push_back(o);
    }
    return list;
}

// The app's state holders without a session: the page shows what they hold
// and loads nothing (no products: names and totals read empty).
struct Stage
{
    ApiClient client{NetworkManager::instance()};
    ApiService service{client};
    ApiProvider provider{service};
    QQmlEngine engine;
    QQmlComponent component{&engine};

    explicit Stage(int orders)
    {
        provider.devicesOrders()->setOrders(benchOrders(orders));
        ShopEnvironment env;
        env.api = &provider;
        ShopEnvironment::setApp(env);
        engine.addImportPath(QStringLiteral("qrc:/"));
        component.loadUrl(QUrl(QStringLiteral("qrc:/Lumvaren/Shop/qml/OrderHistoryPage.qml")));
        if (component.isError())
            qFatal("%s", qPrintable(component.errorString()));
    }
};

// Makes the page in a shown window and waits for its first frame; the
// window and the page are the caller's.
QQuickItem *showPage(Stage &stage, QQuickWindow &window)
{
    auto *page = qobject_cast<QQuickItem *>(stage.component.create());
    page->setParentItem(window.contentItem());
    page->setSize(QSizeF(window.width(), window.height()));
    QEventLoop loop;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    window.show();
    window.update();
    loop.exec();
    return page;
}

void BM_FirstFrame(benchmark::State &state)
{
    Stage stage(int(state.range(0)));
    for (auto _ : state) {
        QQuickWindow window;
        window.resize(960, 860);
        QElapsedTimer t;
        t.start();
        QQuickItem *page = showPage(stage, window);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        delete page;
    }
}
BENCHMARK(BM_FirstFrame)->Arg(20)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_FilterSwitch(benchmark::State &state)
{
    Stage stage(2000);
    QQuickWindow window;
    window.resize(960, 860);
    QQuickItem *page = showPage(stage, window);
    auto *list = page->findChild<QQuickItem *>(QStringLiteral("orders-list"));
    const QString filters[] = {QStringLiteral("pending"), QStringLiteral("completed"), QStringLiteral("all")};
    int next = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        stage.provider.devicesOrders()->setOrderFilter(filters[next++ % 3]);
        QMetaObject::invokeMethod(list, "forceLayout");
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    delete page;
}
// The page's state object alone: the orders read, counted and totalled.
void BM_ScreenState(benchmark::State &state)
{
    Stage stage(int(state.range(0)));
    for (auto _ : state) {
        OrderHistoryScreen screen;
        benchmark::DoNotOptimize(screen.cards()->count());
    }
}
BENCHMARK(BM_ScreenState)->Arg(20)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterSwitch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    AppIcons::loadFonts();
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    AppLocalizations::instance()->useLanguage(QStringLiteral("en"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
