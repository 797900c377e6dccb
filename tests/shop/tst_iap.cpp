// The in-app purchase services: this build's, which refuses with its log
// lines, and the store stand-in's, against the store on the local backend.
#include "appleiapservice.h"
#include "logcapture.h"
#include "peercase.h"
#include "testhosts.h"
#include "storedata.h"
#include "storestandiniap.h"
#include "testmain.h"

#include <QTest>

namespace tst_iap_ns {

class TestIap : public QObject
{
    Q_OBJECT

    PeerCase peers;
    BackendData *data = nullptr;

    template<typename T>
    T run(QCoro::Task<T> task)
    {
        auto out = runToCompletion(peers.clock(), std::move(task), peers.driveOptions());
        if (!out)
            qFatal("the task did not end");
        return *out;
    }
    int storeRequests() const
    {
        int n = 0;
        for (const PeerRequest &r : peers.peer()->requests())
            n += r.host == TestHosts::storeHost() ? 1 : 0;
        return n;
    }

private slots:
    void initTestCase() { QVERIFY2(peers.start(), qPrintable(peers.errorString())); }
    void cleanupTestCase() { peers.stop(); }
    void init() { data = peers.freshData(); }

    void thisBuildRefuses()
    {
        LogCapture log;
        UnavailableAppleIap service;
        QVERIFY(!run(service.initialize()));
        QVERIFY(log.contains(QStringLiteral("[AppleIAP] Not an Apple platform")));
        QVERIFY(!run(service.purchase(QStringLiteral("com.tessary.lumvaren.year"))));
        QVERIFY(log.contains(QStringLiteral("[AppleIAP] Not Apple platform, cannot purchase")));
        // A test installation names the store stand-in: the process's
        // service buys from it.
        QVERIFY(dynamic_cast<StoreStandInIap *>(AppleIapService::instance()));
    }

    void standInBuysKnownProducts()
    {
        LogCapture log;
        StoreStandInIap service(TestHosts::storeHost());
        QVERIFY(run(service.initialize()));
        const std::optional<QString> text = run(service.purchase(QStringLiteral("com.tessary.lumvaren.year")));
        QVERIFY(text);
        QVERIFY(data->store()->issued(*text));
        QVERIFY(!log.all().join(u'\n').contains(*text));
        // A product the store does not sell, and a purchase the user cancels.
        QVERIFY(!run(service.purchase(QStringLiteral("com.tessary.lumvaren.none"))));
        data->store()->setCancelling(true);
        QVERIFY(!run(service.purchase(QStringLiteral("com.tessary.lumvaren.year"))));
        QCOMPARE(storeRequests(), 3);
    }

    void standInOnlyOverHttps()
    {
        StoreStandInIap service(QStringLiteral("http://") + TestHosts::storeHost());
        QVERIFY(!run(service.initialize()));
        QVERIFY(!run(service.purchase(QStringLiteral("com.tessary.lumvaren.year"))));
        QCOMPARE(storeRequests(), 0);
    }
};

} // namespace tst_iap_ns

LUMVAREN_TEST_MAIN(tst_iap_ns::TestIap)
#include "tst_iap.moc"
