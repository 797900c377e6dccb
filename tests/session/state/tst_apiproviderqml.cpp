// What QML reads of the session state: the typed slices behind ApiProvider's
// properties, their properties and list models, and their invokables.
#include "apiclient.h"
#include "apiprovider.h"
#include "apiservice.h"
#include "networkmanager.h"
#include "testmain.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QTest>

namespace tst_apiproviderqml_ns {

// Both tests build their own client, service, provider and engine as locals. C++ destroys these in
// reverse order, so the engine goes before the provider that its context points to, and the
// provider before its service.
class TestApiProviderQml : public QObject
{
    Q_OBJECT

private slots:
    void slicesReadFromQml()
    {
        ApiClient client(NetworkManager::instance());
        ApiService service(client);
        ApiProvider provider(service);
        QQmlEngine engine;
        engine.rootContext()->setContextProperty(QStringLiteral("provider"), &provider);
        // Evaluates in the root context with no scope object, so scripts reach the state through
        // the name "provider". A script error is only logged here; the test fails later, when the
        // value or its effect is compared.
        const auto eval = [&](const QString &text) {
            QQmlExpression expression(engine.rootContext(), nullptr, text);
            const QVariant value = expression.evaluate();
            if (expression.hasError())
                qWarning().noquote() << expression.error().toString();
            return value;
        };

        // join() turns the values into one string, so a single comparison covers them all. An
        // undefined value joins as empty text: without zoneLabel the result would read
        // "false,false,User,true,,0,0,false".
        QCOMPARE(eval(QStringLiteral("[provider.account.isAuthenticated, provider.account.isGuest, "
                                     "provider.account.displayName, provider.membership.isExpired, "
                                     "provider.servers.zoneLabel, provider.servers.servers.count, "
                                     "provider.shop.products.count, provider.shop.isLoadingBonuses].join()")),
                 QVariant(QStringLiteral("false,false,User,true,All,0,0,false")));
        QCOMPARE(eval(QStringLiteral("provider.membership.isCountryBlocked('DE')")), QVariant(false));

        // An invokable of a slice changes what its properties say.
        eval(QStringLiteral("provider.servers.setZoneLabel('JP')"));
        // Checked through the C++ getter and then through the QML property, so both must read the
        // same value.
        QCOMPARE(provider.servers()->zoneLabel(), QStringLiteral("JP"));
        QCOMPARE(eval(QStringLiteral("provider.servers.zoneLabel")), QVariant(QStringLiteral("JP")));
    }

    void devicesOrdersAndSupportFromQml()
    {
        ApiClient client(NetworkManager::instance());
        ApiService service(client);
        ApiProvider provider(service);
        QQmlEngine engine;
        engine.rootContext()->setContextProperty(QStringLiteral("provider"), &provider);
        const auto eval = [&](const QString &text) {
            QQmlExpression expression(engine.rootContext(), nullptr, text);
            const QVariant value = expression.evaluate();
            if (expression.hasError())
                qWarning().noquote() << expression.error().toString();
            return value;
        };

        // Before any answer the lists are empty, the device limit is its default of 10 and the
        // filter is "all".
        QCOMPARE(eval(QStringLiteral("[provider.devicesOrders.devices.count, provider.devicesOrders.deviceLimit, "
                                     "provider.devicesOrders.orders.count, provider.devicesOrders.filteredOrders.count, "
                                     "provider.devicesOrders.orderFilter, provider.support.notices.count, "
                                     "provider.support.unreadNoticeCount, provider.support.isLoadingNotices, "
                                     "provider.support.isAdmin].join()")),
                 QVariant(QStringLiteral("0,10,0,0,all,0,0,false,false")));

        // The history's filter is set from QML.
        service.orderEvent(Json::array({Json{{"id", "o-1"}, {"status", "pending"}},
                                        Json{{"id", "o-2"}, {"status", "completed"}}}));
        // The orders came in by raising the service's signal directly, so no sign-in or request is
        // needed. The assignment goes through the property's write side.
        eval(QStringLiteral("provider.devicesOrders.orderFilter = 'completed'"));
        QCOMPARE(provider.devicesOrders()->orderFilter(), QStringLiteral("completed"));
        // o-2 is second in the full list but row 0 here, because o-1 is pending and filtered out.
        QCOMPARE(eval(QStringLiteral("provider.devicesOrders.filteredOrders.get(0).id")), QVariant(QStringLiteral("o-2")));
        // The filter narrows its own model and leaves the full list at two.
        QCOMPARE(eval(QStringLiteral("provider.devicesOrders.orders.count")), QVariant(2));
    }
};

} // namespace tst_apiproviderqml_ns

LUMVAREN_TEST_GUILESS_MAIN(tst_apiproviderqml_ns::TestApiProviderQml)
#include "tst_apiproviderqml.moc"
