#include "applocalizations.h"
#include "providerserverpickersource.h"
#include "serverpicker.h"
#include "serversstate.h"
#include "sliceprovidercase.h"
#include "testmain.h"

#include <QTest>

namespace tst_serverpickerpeer_ns {

// The server picker over the application's ApiProvider, with the list the
// local backend serves.
class TestServerPickerPeer : public QObject, public SliceProviderCase
{
    Q_OBJECT

    static Json server(const char *zone, const char *country)
    {
        static int id = 0;
        Json s = Json{{"id", ++id}, {"zone", zone}, {"addr", std::string(zone) + ".nodes.lumvaren.test"},
                      {"city", "City"}, {"status", "active"}, {"premium", false}};
        if (country)
            s["country"] = country;
        return s;
    }

private slots:
    void initTestCase() { QVERIFY2(startPeer(), qPrintable(peers.errorString())); }
    void cleanupTestCase() { endAll(); }
    void init()
    {
        begin();
        data->setServerData(Json{{"servers", Json::array({server("jp-1", "JP"), server("de-1", "DE"),
                                                          server("xx-1", nullptr), server("jp-2", "JP"),
                                                          server("us-1", "US"), server("jp-3", "JP"),
                                                          server("at-1", "AT")})}});
        newRun(); // the start-up reads happen with this list
    }
    void cleanup() { end(); }

    void entriesFromTheBackendList_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("de") << "de" << QStringList{"DE", "JP", "AT", "US"};
        QTest::newRow("ja") << "ja" << QStringList{"US", "AT", "DE", "JP"};
    }
    void entriesFromTheBackendList()
    {
        QFETCH(QString, tag);
        QFETCH(QStringList, order);
        ProviderServerPickerSource source(provider.get());
        ServerPicker picker(&source);
        picker.setProber([](auto, auto, auto) {});
        picker.setLocaleTag(tag);
        QCOMPARE(picker.rowCount(), 1); // nothing loaded yet: the automatic entry
        run(provider->servers()->loadServers());
        QCOMPARE(picker.countryCodes(), order);
        const int jp = order.indexOf(QStringLiteral("JP")) + 1;
        // Three servers and the default offset.
        QCOMPARE(picker.data(picker.index(jp), ServerPicker::ServerCountRole).toLongLong(), 53);
        QVERIFY(picker.data(picker.index(0), ServerPicker::SelectedRole).toBool());
    }

    void countTextInEnglish()
    {
        ProviderServerPickerSource source(provider.get());
        run(provider->servers()->loadServers());
        ServerPicker picker(&source);
        picker.setProber([](auto, auto, auto) {});
        picker.setLocaleTag(QStringLiteral("en"));
        AppLocalizations::instance()->useLanguage(QStringLiteral("en"));
        const int jp = picker.countryCodes().indexOf(QStringLiteral("JP")) + 1;
        QCOMPARE(picker.data(picker.index(jp), ServerPicker::SubtitleRole).toString(),
                 QStringLiteral("53 servers available"));

        // A pick goes to the session layer and into the settings.
        picker.pick(jp);
        QCOMPARE(provider->servers()->zoneLabel(), QStringLiteral("JP"));
        QVERIFY(!provider->servers()->isAutoZone());
        QCOMPARE(settings->selectedZone(), std::optional<QString>(QStringLiteral("JP")));
    }
};

} // namespace tst_serverpickerpeer_ns

LUMVAREN_TEST_MAIN(tst_serverpickerpeer_ns::TestServerPickerPeer)
#include "tst_serverpickerpeer.moc"
