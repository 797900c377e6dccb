// The devices and orders slice against the local backend on the fake clock:
// the device list with its limit and this device marked, the held or stored
// list standing in for a failed answer and the failure's own code when there
// is neither, removal (never this device), the stored copy of devices (and
// none of orders), and order cancellation with the status filter.
#include "providerrig.h"

#include "orderapi.h"
#include "shopdata.h"
#include "storagekeys.h"
#include "testmain.h"

#include <QSettings>
#include <QSignalSpy>

namespace tst_devicesordersstate_ns {

namespace {

// Two machines of one account. Tests that sign in from both use the second last, which makes it
// "this device" and the other one removable.
constexpr const char *kOtherSerial = "OTHER-SERIAL-1";
constexpr const char *kThisSerial = "THIS-SERIAL-2";

DeviceMap deviceNamed(const char *serial, const char *name)
{
    return {{QStringLiteral("name"), QString::fromLatin1(name)},
            {QStringLiteral("serial"), QString::fromLatin1(serial)},
            {QStringLiteral("system"), QStringLiteral("windows 24H2")}};
}

// Builds a scripted answer for one route. Code 0 with data stands for a successful answer of the
// test's choosing, any other code for a failure; without data the field stays unset.
PeerFault envelope(qint64 code, const QString &message, std::optional<Json> data = std::nullopt)
{
    PeerFault f;
    f.code = code;
    f.message = message;
    f.data = std::move(data);
    return f;
}

// Keeps the order of the list, so comparing the result checks the sequence of devices as well as
// which ones are there.
QStringList serialsOf(const Json &devices)
{
    QStringList out;
    for (const Json &d : devices)
        out << JsonRead::text(d, "serial");
    return out;
}

} // namespace

// The tests work at two levels. Calls on the service return a ResultMap with code, message and
// data; calls on the state fill its models and leave loading flag and error text on the provider's
// account slice. The peer scripts answers and records requests, which lets a test prove that
// something was not sent.
class TestDevicesOrdersState : public ProviderRig
{
    Q_OBJECT

    DevicesOrdersState *state() const { return provider->devicesOrders(); }

    // Ann signs in from another machine first, then from this one: the
    // backend lists both devices, this one second.
    void signInFromTwoDevices()
    {
        run(service->ensureStartup());
        // The device info has to be set before the login it belongs to, since the backend lists
        // the devices that signed in. Setting it again below makes the second machine the current
        // one.
        service->setDeviceInfo(deviceNamed(kOtherSerial, "Laptop"));
        // A failing QCOMPARE returns from this helper alone, so the calling test would run on and
        // fail at its own checks.
        QCOMPARE(run(service->login(QString::fromLatin1(BackendData::kEmail), QString::fromLatin1(BackendData::kPassword))).code, 0);
        service->setDeviceInfo(deviceNamed(kThisSerial, "Desktop"));
        signIn();
    }

    // The raw stored text, or nullopt when the key has no value, so a test can tell an untouched
    // copy from a rewritten one.
    std::optional<QString> storedDevices() const { return prefs->getString(StorageKeys::userDevices()); }

    // Orders through an OrderApi of its own rather than through the state, so tests call
    // loadOrders() before looking at the order models. A failed order gives an empty id.
    QString placeOrder()
    {
        OrderApi orders(*client);
        const ApiResponse<Order> r = run(orders.createOrder(QStringLiteral("prod-month"), 1));
        return r.data ? r.data->id : QString();
    }

private slots:
    void loadMarksThisDeviceAndTakesTheLimit()
    {
        signInFromTwoDevices();
        QCOMPARE(state()->deviceLimit(), 10); // nothing named yet
        QSignalSpy changed(state(), &DevicesOrdersState::changed);
        run(state()->loadDevices());

        QCOMPARE(serialsOf(state()->devices()), (QStringList{kOtherSerial, kThisSerial}));
        QCOMPARE(state()->deviceModel()->count(), 2);
        // The backend's order is kept, so the other machine is at index 0 and this one at index 1;
        // exactly one of them carries the mark.
        QVERIFY(!JsonRead::isTrue(state()->devices()[0], "is_current"));
        QVERIFY(JsonRead::isTrue(state()->devices()[1], "is_current"));
        QCOMPARE(state()->deviceLimit(), BackendData::kDeviceLimit);
        // At least one signal is required, not an exact number, so a load may announce its steps
        // separately.
        QVERIFY(changed.count() >= 1);
        QVERIFY(!provider->account()->isLoading());
        QVERIFY(provider->account()->lastErrorText().isEmpty());

        const ResultMap current = run(service->getCurrentDevice());
        QCOMPARE(current.code, 0);
        QCOMPARE(JsonRead::text(*current.data, "serial"), QString::fromLatin1(kThisSerial));
    }

    void deviceLimitReading_data()
    {
        // Kept as JSON text so that the rows can tell the number 5 from the string "5". A positive
        // value is cut to its whole part, 7.9 to 7; zero, negatives and unreadable text leave 10.
        QTest::addColumn<QString>("sent"); // as JSON
        QTest::addColumn<int>("limit");
        QTest::newRow("number") << "7" << 7;
        QTest::newRow("fraction dropped") << "7.9" << 7;
        QTest::newRow("numeric text") << "\"5\"" << 5;
        QTest::newRow("zero keeps the default") << "0" << 10;
        QTest::newRow("negative keeps the default") << "-2" << 10;
        QTest::newRow("other text keeps the default") << "\"many\"" << 10;
    }

    void deviceLimitReading()
    {
        QFETCH(QString, sent);
        QFETCH(int, limit);
        signIn();
        const Json value = *JsonText::parse(sent.toUtf8());
        // The answer succeeds with an empty device list, so the limit has to be read even when
        // there are no devices.
        peer->setFault(QStringLiteral("POST /device"),
                       envelope(0, QStringLiteral("ok"), Json{{"devices", Json::array()}, {"device_limit", value}}));
        run(state()->loadDevices());
        QCOMPARE(state()->deviceLimit(), limit);
    }

    void rateLimitWithAHeldListAnswersIt()
    {
        signInFromTwoDevices();
        run(state()->loadDevices());
        peer->setFault(QStringLiteral("POST /device"), envelope(429, QStringLiteral("Too many requests")));

        const ResultMap r = run(service->getDevices());
        // The result carries the failure code and usable data together, so a caller must not take
        // a non-zero code to mean that there is no list.
        QCOMPARE(r.code, 429);
        QCOMPARE(r.message, QStringLiteral("Rate limit exceeded. Using cached data."));
        QVERIFY(r.fromCache.value_or(false));
        // The cache mark is given twice, as a field of the result and as a key inside its data.
        QVERIFY(JsonRead::isTrue(*r.data, "fromCache"));
        QCOMPARE(serialsOf(r.dataValue("devices")), (QStringList{kOtherSerial, kThisSerial}));
        // The limit comes from the earlier load too, as the 429 answer brought no data.
        COMPARE_JSON(r.dataValue("device_limit"), BackendData::kDeviceLimit);

        // The provider keeps the list and says why it did not refresh.
        run(state()->loadDevices());
        QCOMPARE(state()->deviceModel()->count(), 2);
        QCOMPARE(provider->account()->lastErrorText(), QStringLiteral("Rate limit exceeded. Using cached data."));
    }

    void failedLoadWithNothingHeld_data()
    {
        QTest::addColumn<PeerFault>("fault");
        QTest::addColumn<qint64>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("server failure") << envelope(500, QStringLiteral("Database unavailable")) << qint64(500)
                                        << QStringLiteral("Database unavailable");
        QTest::newRow("refusal") << envelope(403, QStringLiteral("Device list disabled")) << qint64(403)
                                 << QStringLiteral("Device list disabled");
        // With no list to fall back on, a rate limit is an ordinary failure: the server's own
        // words come through, not the sentence about cached data.
        QTest::newRow("rate limit") << envelope(429, QStringLiteral("Too many requests")) << qint64(429)
                                    << QStringLiteral("Too many requests");
        // An empty message is replaced by a fixed text, so the user still gets a reason.
        QTest::newRow("no message") << envelope(502, QString()) << qint64(502) << QStringLiteral("Failed to load devices");
    }

    void failedLoadWithNothingHeld()
    {
        QFETCH(PeerFault, fault);
        QFETCH(qint64, code);
        QFETCH(QString, message);
        signIn();
        peer->setFault(QStringLiteral("POST /device"), fault);

        // Nothing held, nothing stored: the failure, not "No devices found".
        const ResultMap r = run(service->getDevices());
        QCOMPARE(r.code, code);
        QCOMPARE(r.message, message);
        QVERIFY(!r.data);

        // A stored list stands in when nothing is held.
        const Json stored = Json::array({Json{{"id", "dev-9"}, {"serial", "STORED-1"}}});
        // Written straight to the preferences, as an earlier run would have left it, while the
        // fault stays in place.
        run(service->preferences()->setString(StorageKeys::userDevices(), JsonText::toQString(stored)));
        const ResultMap fromStore = run(service->getDevices());
        // Unlike a held list, which keeps the 429, a stored list answers with code 0 whatever the
        // fault was. The message and fromCache are what tell it from a fresh answer.
        QCOMPARE(fromStore.code, 0);
        QCOMPARE(fromStore.message, QStringLiteral("Devices retrieved from cache"));
        QVERIFY(fromStore.fromCache.value_or(false));
        QCOMPARE(serialsOf(fromStore.dataValue("devices")), QStringList{QStringLiteral("STORED-1")});
    }

    void providerShowsTheFailure()
    {
        signIn();
        peer->setFault(QStringLiteral("POST /device"), envelope(500, QStringLiteral("Database unavailable")));
        run(state()->loadDevices());
        QCOMPARE(state()->deviceModel()->count(), 0);
        // The loading flag has to drop on failure as well, or the account would look busy for
        // good.
        QVERIFY(!provider->account()->isLoading());
        // The runner's sentence for a server error.
        QCOMPARE(provider->account()->lastErrorText(), QStringLiteral("Database unavailable"));
    }

    void devicesAreStoredWhenThereAreSomeOrdersNever()
    {
        signInFromTwoDevices();
        run(state()->loadDevices());
        const std::optional<QString> stored = storedDevices();
        QVERIFY(stored);
        // The stored text is the bare device array, without the limit or any wrapper around it.
        QCOMPARE(serialsOf(*JsonText::parse(stored->toUtf8())), (QStringList{kOtherSerial, kThisSerial}));

        // An empty answer is shown but does not replace the stored list.
        peer->setFault(QStringLiteral("POST /device"), envelope(0, QStringLiteral("ok"), Json{{"devices", Json::array()}}));
        run(state()->loadDevices());
        QCOMPARE(state()->deviceModel()->count(), 0);
        // Compared as text with the copy taken before the empty answer, so even a rewrite with
        // other content would show.
        QCOMPARE(storedDevices(), stored);

        placeOrder();
        run(state()->loadOrders());
        QCOMPARE(state()->orderModel()->count(), 1);

        start(); // the next run
        // The devices are back without a loadDevices() call, so they come from the stored copy;
        // the orders stay empty until they are loaded again.
        QCOMPARE(serialsOf(state()->devices()), (QStringList{kOtherSerial, kThisSerial}));
        QCOMPARE(state()->orderModel()->count(), 0);
        // Looks through the settings file itself, so an order list saved under some unexpected key
        // is caught as well, and the failure prints that key.
        for (const QString &key : QSettings(dir->filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat).allKeys())
            QVERIFY2(!key.contains(QLatin1String("order")), qPrintable(key));
    }

    void thisDeviceIsNeverRemoved_data()
    {
        // removeDevice() takes an id or a serial, so the current device has to be recognised by
        // both.
        QTest::addColumn<bool>("byId");
        QTest::newRow("by id") << true;
        QTest::newRow("by serial") << false;
    }

    void thisDeviceIsNeverRemoved()
    {
        QFETCH(bool, byId);
        signInFromTwoDevices();
        run(state()->loadDevices());
        const Json &self = state()->devices()[1];
        const QString name = JsonRead::text(self, byId ? "id" : "serial");

        const ResultMap r = run(service->removeDevice(name));
        // The service refuses by itself: the DELETE count below stays at zero, so the 400 does not
        // come from the backend.
        QCOMPARE(r.code, 400);
        QCOMPARE(r.message, QStringLiteral("The current device cannot be removed"));
        QVERIFY(!run(state()->removeDevice(name)));
        QCOMPARE(provider->account()->lastErrorText(), QStringLiteral("The current device cannot be removed"));
        QCOMPARE(sentUnder(QStringLiteral("DELETE"), QStringLiteral("/device/")), 0);
        QCOMPARE(state()->deviceModel()->count(), 2);
    }

    void removingAnotherDeviceReloads()
    {
        signInFromTwoDevices();
        run(state()->loadDevices());
        // Drops the requests of sign-in and first load, so the counts below belong to the removal
        // alone.
        peer->clearRecord();

        QVERIFY(run(state()->removeDevice(QString::fromLatin1(kOtherSerial))));
        QCOMPARE(sentUnder(QStringLiteral("DELETE"), QStringLiteral("/device/")), 1);
        // The DELETE comes first and ends in the serial; the one POST that follows is the reload
        // that shortens the list.
        QCOMPARE(peer->requests().first().path, QStringLiteral("/v1/device/") + QString::fromLatin1(kOtherSerial));
        QCOMPARE(sent(QStringLiteral("POST /device")), 1);
        QCOMPARE(serialsOf(state()->devices()), QStringList{kThisSerial});

        // A device the backend does not know: its words become the error.
        QVERIFY(!run(state()->removeDevice(QStringLiteral("NO-SUCH-SERIAL"))));
        QCOMPARE(provider->account()->lastErrorText(), QStringLiteral("Device not found"));
        // A refused removal leaves the list as it was.
        QCOMPARE(state()->deviceModel()->count(), 1);
    }

    void cancelMarksCancelledThenReloads()
    {
        signIn();
        const QString first = placeOrder();
        // The second order stays pending, so that the filters further down have one order on each
        // side.
        const QString second = placeOrder();
        run(state()->loadOrders());
        QCOMPARE(state()->orderModel()->count(), 2);
        peer->clearRecord();

        // The service's own mark comes first, before the reload's list.
        QStringList announced;
        connect(service.get(), &ApiService::orderEvent, this, [&](const Json &orders) {
            // The event carries the whole order list, so the status of the cancelled order is
            // picked out each time.
            for (const Json &o : orders) {
                if (JsonRead::text(o, "id") == first)
                    announced << JsonRead::text(o, "status");
            }
        });
        QVERIFY(run(state()->cancelOrder(first)));
        // One entry is from the service marking its own list, the other from the reloaded list.
        // Without the early mark there would be one entry, and with a mark that failed to reach
        // the backend the second would read "pending".
        QCOMPARE(announced, (QStringList{QStringLiteral("cancelled"), QStringLiteral("cancelled")}));
        QCOMPARE(sentUnder(QStringLiteral("DELETE"), QStringLiteral("/order/")), 1);
        QCOMPARE(sent(QStringLiteral("GET /order")), 1);

        // A refusal leaves the server's words as the error.
        QVERIFY(!run(state()->cancelOrder(first)));
        QCOMPARE(provider->account()->lastErrorText(), QStringLiteral("Only pending orders can be cancelled"));

        state()->setOrderFilter(QStringLiteral("pending"));
        // Of the two orders one is pending and one cancelled, so either filter leaves a single row
        // and "all" brings back both.
        QCOMPARE(state()->filteredOrderModel()->count(), 1);
        QCOMPARE(JsonRead::text(state()->filteredOrders()[0], "id"), second);
        state()->setOrderFilter(QStringLiteral("cancelled"));
        QCOMPARE(JsonRead::text(state()->filteredOrders()[0], "id"), first);
        state()->setOrderFilter(QStringLiteral("all"));
        QCOMPARE(state()->filteredOrderModel()->count(), 2);

        // Sign-out empties both lists and the filter goes back to "all".
        state()->setOrderFilter(QStringLiteral("pending"));
        run(provider->logout(true));
        QCOMPARE(state()->orderModel()->count(), 0);
        QCOMPARE(state()->filteredOrderModel()->count(), 0);
        QCOMPARE(state()->orderFilter(), QStringLiteral("all"));
        // The limit taken from the backend is dropped as well, so the next account starts from the
        // default.
        QCOMPARE(state()->deviceLimit(), 10);
    }
};

} // namespace tst_devicesordersstate_ns

LUMVAREN_TEST_MAIN(tst_devicesordersstate_ns::TestDevicesOrdersState)
#include "tst_devicesordersstate.moc"
// The shared header's moc output, built here once for tst_supportstate and tst_noticecentre too (a
// program of its own builds it by itself).
#include "moc_providerrig.cpp"
