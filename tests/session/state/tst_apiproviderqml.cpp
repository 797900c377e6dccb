// What QML reads of the session state: the typed slices behind ApiProvider's
// properties, their properties and list models, and their invokables.
#include "apiclient.h"
#include "apiprovider.h"
#include "apiservice.h"
#include "networkmanager.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QTest>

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
        const auto eval = [&](const QString &text) {
            QQmlExpression expression(engine.rootContext(), nullptr, text);
            const QVariant value = expression.evaluate();
            if (expression.hasError())
                qWarning().noquote() << expression.error().toString();
            return value;
        };

        QCOMPARE(eval(QStringLiteral("[provider.account.isAuthenticated, provider.account.isGuest, "
                                     "provider.account.displayName, provider.membership.isExpired, "
                                     "provider.servers.zoneLabel, provider.servers.servers.count, "
                                     "provider.shop.products.count, provider.shop.isLoadingBonuses].join()")),
                 QVariant(QStringLiteral("false,false,User,true,All,0,0,false")));
        QCOMPARE(eval(QStringLiteral("provider.membership.isCountryBlocked('DE')")), QVariant(false));

        // An invokable of a slice changes what its properties say.
        eval(QStringLiteral("provider.servers.setZoneLabel('JP')"));
        QCOMPARE(provider.servers()->zoneLabel(), QStringLiteral("JP"));
        QCOMPARE(eval(QStringLiteral("provider.servers.zoneLabel")), QVariant(QStringLiteral("JP")));
    }
};

QTEST_GUILESS_MAIN(TestApiProviderQml)
#include "tst_apiproviderqml.moc"
