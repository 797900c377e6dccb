// ApiProvider against the local backend over verified TLS, on the fake clock:
// the configuration's 24 h rule and its sealed copy in the settings file, the
// membership kept through failed refreshes, the over-quota refresh with the
// tunnel up and down, blocked zones, the shop's cache and 5-minute refresh,
// the server list, sign-in without an endpoint, the tunnel stopped before a
// sign-in, and one user map shared with ApiService.
#include "apiclient.h"
#include "apiprovider.h"
#include "apiservice.h"
#include "appsettings.h"
#include "backenddata.h"
#include "configvault.h"
#include "credentialstore.h"
#include "guardedcall.h"
#include "logcapture.h"
#include "networkmanager.h"
#include "peercase.h"
#include "pooledhttpclient.h"
#include "preferences.h"
#include "settingsprovider.h"
#include "sliceprovidercase.h"
#include "taskrunner.h"
#include "testmain.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <vector>

namespace tst_apiprovider_ns {

using namespace std::chrono_literals;

namespace {

// The clock waits for requests on their way, so that a loaded machine
// cannot make the guarded calls' limits pass first.
const DriveOptions kPeerDrive = SliceProviderCase::kDrive;

// A membership answer that is active and paid but over its quota: 120000000000 bytes used against
// a cap of 100000000000, with US and JP left as allowed countries. Tests either store it in the
// backend, so that the next refresh brings it, or hand it straight to applyMembership().
Json overQuotaMembership()
{
    // Both byte counts are far above the 32-bit range, hence the LL suffix.
    Json usage = {{"month_bytes", 120000000000LL}, {"cap_bytes", 100000000000LL}, {"show_warning", true},
                  {"over_quota", true},            {"allowed_countries", Json::array({"US", "JP"})},
                  {"resets_at", "2026-02-01T00:00:00Z"}};
    return Json{{"id", "m-1"},   {"status", "active"}, {"expired_at", "2026-03-01T00:00:00Z"},
                {"paid", true}, {"updated_at", "2026-01-01T00:00:00Z"}, {"usage", usage}};
}

} // namespace

// A tunnel whose status the test sets; a toggle stops it after `stopAfter`
// status checks (never when negative).
class FakeTunnel final : public TunnelLink
{
public:
    // The defaults describe a tunnel that is down. With stopAfter at 0, a tunnel set to STARTED
    // reports STOPPED at the first check after a toggle.
    QString status = QStringLiteral("STOPPED");
    int toggles = 0;
    int stopAfter = 0;
    // Status checks since the last toggle, or since the object was made. It is mutable because the
    // status getters are const and still have to count.
    mutable int checks = 0;

    QString tunnelStatus() const
    {
        // The check is counted before the comparison, so stopAfter = 3 lets three checks after the
        // toggle see the old status and the fourth see STOPPED. Without a toggle the status stays
        // what the test set, however often it is asked.
        ++checks;
        if (toggles > 0 && stopAfter >= 0 && checks > stopAfter)
            const_cast<FakeTunnel *>(this)->status = QStringLiteral("STOPPED");
        return status;
    }
    bool tunnelRunning() const override
    {
        // The status is read once into a local because each read counts as a check. Two calls here
        // would use up stopAfter twice as fast and shift the waits that
        // tunnelStoppedBeforeSignIn() expects.
        const QString s = tunnelStatus();
        return s == QLatin1String("STARTING") || s == QLatin1String("STARTED");
    }
    bool tunnelStarted() const override { return tunnelStatus() == QLatin1String("STARTED"); }
    QCoro::Task<> toggleTunnel() override
    {
        // The toggle leaves the status alone and restarts the count; the change shows in a later
        // tunnelStatus() call. That lets a test model a tunnel that takes a while to go down.
        ++toggles;
        checks = 0;
        co_return;
    }
};

// Qt Test runs init() and cleanup() around every test function, and around every row of a function
// with a _data table. Each therefore starts signed out, with fresh backend data, an empty settings
// file and a stopped tunnel, while the backend itself runs from initTestCase() on. Tests count
// requests by route, and drive the fake clock whenever a task has to wait.
class TestApiProvider : public QObject, protected SliceProviderCase
{
    Q_OBJECT

    FakeTunnel tunnel;

    // A run of the app over the test's settings file, not yet started up.
    void start()
    {
        // newRun() builds a new provider each time, so the tunnel has to be attached again after
        // it. The false leaves the start-up sequence to the test, which some tests need in order
        // to see the state before it.
        newRun(false);
        provider->setTunnel(&tunnel);
    }

    // The start-up sequence (which finds the endpoint) has ended, as the
    // landing screen makes sure in the app before the account is asked for.
    void endpointFound() { run(service->ensureStartup()); }

    // Hides the base class's signIn(), which expects a started-up run. Here init() leaves the
    // start-up undone, so the endpoint has to be found first; a login without one fails at once,
    // as signInWithoutEndpointStartsDiscovery() shows.
    void signIn()
    {
        endpointFound();
        QVERIFY(run(provider->login(QString::fromLatin1(BackendData::kEmail), QString::fromLatin1(BackendData::kPassword))));
    }

    // The balance in the service's user map, or 0 when the entry is missing or is not an integer.
    // A user must be present, since currentUser() is dereferenced unchecked.
    qint64 integerBalance() const
    {
        const Json &user = *service->currentUser();
        return user.contains("balance") && user["balance"].is_number_integer() ? user["balance"].get<qint64>() : 0;
    }
    QString accountId() const { return data->accountByEmail(QString::fromLatin1(BackendData::kEmail))->id; }
    // The text the app should hold for the backend's present configuration: its JSON in Base64. It
    // is worked out anew at each call, so it follows data->setConfig().
    QString peerConfigText() const { return QString::fromLatin1(JsonText::toBytes(data->config()).toBase64()); }

    // An object destroyed with its memory kept, filled with a mark: a write
    // into it after it went shows as a changed byte, and a pointer read from
    // it leads nowhere.
    class MarkedRemains
    {
    public:
        // Takes the object over, runs its destructor by hand and keeps the raw memory. T needs a
        // staticMetaObject for the name, and must be the object's real type, since sizeof(T) sets
        // how many bytes are marked and later checked.
        template<typename T>
        static std::unique_ptr<MarkedRemains> destroy(std::unique_ptr<T> owned)
        {
            T *object = owned.release();
            // The holder takes the memory before the destructor runs. The mark has to come after
            // the destructor, which still needs the members as they were.
            std::unique_ptr<MarkedRemains> kept(new MarkedRemains(object, sizeof(T), T::staticMetaObject.className()));
            object->~T();
            std::memset(kept->m_memory, kMark, kept->m_size);
            return kept;
        }
        // The destructor of the held object has already run, so just the memory is given back; a
        // plain delete would destroy the object a second time.
        ~MarkedRemains() { ::operator delete(m_memory); }
        MarkedRemains(const MarkedRemains &) = delete;
        MarkedRemains &operator=(const MarkedRemains &) = delete;

        // Finds writes that changed a byte, not reads. The result means something because the
        // memory is still owned here: the allocator cannot hand it to a new object, whose ordinary
        // writes would look like a late access.
        bool untouched() const
        {
            const auto *bytes = static_cast<const unsigned char *>(m_memory);
            return std::all_of(bytes, bytes + m_size, [](unsigned char b) { return b == kMark; });
        }
        const char *name() const { return m_name; }

    private:
        static constexpr unsigned char kMark = 0xA5;
        MarkedRemains(void *memory, size_t size, const char *name) : m_memory(memory), m_size(size), m_name(name) {}
        void *m_memory;
        size_t m_size;
        // Points at the class name in the static meta-object, which outlives the destroyed object,
        // so no copy is needed.
        const char *m_name;
    };

private slots:
    // The backend is started once and shared by the whole class. Tests are kept apart by the fresh
    // data set from init() and by end(), which clears the faults.
    void initTestCase()
    {
        QVERIFY2(startPeer(), qPrintable(peers.errorString()));
    }

    void cleanupTestCase() { endAll(); }

    // The order matters: newRun(), called through start(), already runs tasks on the clock, opens
    // a file in the directory and loads settings sealed with a key from the credential store. All
    // of these must be in place before it.
    void init()
    {
        clock = std::make_unique<FakeClock>();
        data = peers.freshData();
        dir = std::make_unique<QTemporaryDir>();
        creds = std::make_unique<MemoryCredentialStore>();
        CredentialStore::setInstance(creds.get());
        // Assigned in place, so the address given to setTunnel() stays the same while status and
        // counters go back to their defaults.
        tunnel = FakeTunnel();
        start();
    }

    // Background work ends before the clock goes.
    void cleanup() { end(); }

    // ---- configuration -----------------------------------------------------

    void configIsReusedFor24HoursAndSealedOnDisk()
    {
        // The test follows one configuration through its ages: fetched, reused at 23 h, replaced
        // at 25 h, kept when a later fetch fails, and read back after a restart.
        signIn();
        const QString first = run(provider->membership()->getConfig()).value_or(QString());
        QCOMPARE(first, peerConfigText());
        // One request in all, counting both the sign-in and the getConfig() call after it.
        QCOMPARE(peer->count(QStringLiteral("POST /member")), 1);

        // The age is judged by the wall clock, so the test sets that instead of advancing the
        // clock. At 23 h the text is still within its 24 h and no request goes out.
        clock->setWall(clock->wallNow() + 23h);
        QCOMPARE(run(provider->membership()->getConfig()), std::optional<QString>(first));
        QCOMPARE(peer->count(QStringLiteral("POST /member")), 1);

        // 25 h: fetched anew, and the new text is kept.
        Json changed = data->config();
        // The backend's configuration has to differ from the first one, or a second fetch could
        // not be told from the cached text.
        changed["log"]["level"] = "warn";
        data->setConfig(changed);
        // 23 h + 2 h makes the first text 25 h old, which is past the limit.
        clock->setWall(clock->wallNow() + 2h);
        const QString second = run(provider->membership()->getConfig()).value_or(QString());
        QCOMPARE(peer->count(QStringLiteral("POST /member")), 2);
        QCOMPARE(second, peerConfigText());
        QVERIFY(second != first);

        // 25 h later the fetch fails: the old text still serves.
        PeerFault down = PeerFault::ofStatus(503);
        peer->setFault(QStringLiteral("POST /member"), down);
        clock->setWall(clock->wallNow() + 25h);
        QCOMPARE(run(provider->membership()->getConfig()), std::optional<QString>(second));
        // A lower bound, because a call answered with 503 may be tried more than once: two
        // requests from before plus at least one failed one.
        QVERIFY(peer->count(QStringLiteral("POST /member")) >= 3);

        // On disk: neither the text nor its JSON nor a credential.
        QFile file(dir->filePath(QStringLiteral("prefs.ini")));
        // The raw bytes of the file are searched, not the values as the settings return them,
        // because the claim is about what someone reading the file would find. The key name must
        // be there, which shows that the entry was written at all.
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray raw = file.readAll();
        QVERIFY(raw.contains("encoded_config"));
        QVERIFY(!raw.contains(second.toLatin1()));
        QVERIFY(!raw.contains("SECRET"));
        QVERIFY(!raw.contains("outbounds"));
        const QString stored = prefs->getString(SettingsProvider::key("encoded_config")).value_or(QString());
        // The stored value must not be plain Base64 of JSON, neither as a whole nor after a prefix
        // that ends in a colon. Without a colon indexOf() gives -1, so mid(0) checks the whole
        // value again.
        QVERIFY(!JsonText::parse(QByteArray::fromBase64(stored.toLatin1())));
        QVERIFY(!JsonText::parse(QByteArray::fromBase64(stored.mid(stored.indexOf(QLatin1Char(':')) + 1).toLatin1())));
        // A restart opens it with the key from the credential store.
        peer->clearFaults();
        // New objects over the same file and the same credential store. The start-up has not run
        // at this point, so the text can come from the sealed copy alone.
        start();
        QCOMPARE(settings->encodedConfig(), std::optional<QString>(second));
    }

    // init() leaves the run signed out, so there is no token. The fetch then ends with no value
    // and without asking the backend.
    void fetchConfigWithoutTokenSendsNothing()
    {
        QCOMPARE(run(provider->membership()->fetchConfig()), std::optional<QString>());
        QCOMPARE(peer->count(QStringLiteral("POST /member")), 0);
    }

    // ---- membership --------------------------------------------------------

    void failedRefreshKeepsMembership_data()
    {
        QTest::addColumn<PeerFault>("fault");
        QTest::addColumn<bool>("kept");
        // Here `code` is the code inside the answer's envelope, unlike PeerFault::ofStatus(),
        // which sets the HTTP status. Trouble on the server's side keeps the membership in either
        // form; the 403 is an answer about the account itself and clears it.
        PeerFault code500;
        code500.code = 500;
        PeerFault rateLimited;
        rateLimited.code = 429;
        PeerFault refused;
        refused.code = 403;
        refused.message = QStringLiteral("No membership for this account");
        QTest::newRow("HTTP 503") << PeerFault::ofStatus(503) << true;
        QTest::newRow("code 500") << code500 << true;
        QTest::newRow("rate limited") << rateLimited << true;
        QTest::newRow("the server's refusal clears it") << refused << false;
    }

    void failedRefreshKeepsMembership()
    {
        QFETCH(PeerFault, fault);
        QFETCH(bool, kept);
        signIn();
        // The membership must be present in memory and in the settings before the fault is set.
        // Otherwise the row that expects it cleared would pass without the refresh doing anything.
        QVERIFY(provider->membership()->membership());
        QVERIFY(settings->cachedMembership());
        QCOMPARE((*service->currentUser())["expired_at"].is_string(), true);
        peer->setFault(QStringLiteral("GET /member"), fault);
        run(provider->membership()->refreshMembership());
        // The copy in memory and the cached one in the settings must agree. Were the cache left
        // behind after a refusal, the next start would bring the membership back.
        QCOMPARE(provider->membership()->membership().has_value(), kept);
        QCOMPARE(settings->cachedMembership().has_value(), kept);
        QVERIFY(!provider->membership()->isMembershipLoading());
        if (!kept) {
            QVERIFY(!provider->membership()->isMembership());
            QVERIFY(provider->membership()->isExpired());
        }
    }

    void overQuotaWhileConnectedSetsThePendingFlag()
    {
        signIn();
        // A baseline, because the sign-in may already have fetched the configuration. What counts
        // is that the number does not grow.
        const int before = peer->count(QStringLiteral("POST /member"));
        data->setMembership(accountId(), overQuotaMembership());
        tunnel.status = QStringLiteral("STARTED");
        // A negative stopAfter keeps the tunnel up through every check until the test itself
        // changes the status.
        tunnel.stopAfter = -1;
        LogCapture log;
        run(provider->membership()->refreshMembership());
        QVERIFY(provider->membership()->isOverQuota());
        QVERIFY(provider->membership()->overQuotaRefreshPending());
        QCOMPARE(peer->count(QStringLiteral("POST /member")), before);
        QVERIFY(log.contains(QStringLiteral("[ApiProvider] over-quota config refresh skipped: tunnel is STARTED")));

        // While connected the stored text serves; once down it is fetched.
        run(provider->membership()->saveConfig(QStringLiteral("c3RvcmVk")));
        // The saved text differs from the backend's, so the result shows which source served it.
        // The pending flag does not force a fetch while the tunnel is up.
        QCOMPARE(run(provider->membership()->getConfig()), std::optional<QString>(QStringLiteral("c3RvcmVk")));
        QCOMPARE(peer->count(QStringLiteral("POST /member")), before);
        tunnel.status = QStringLiteral("STOPPED");
        // The saved text is fresh by the 24 h rule, yet it is fetched anew: the pending flag
        // overrides the age once the tunnel is down. The fetch then clears the flag, so later
        // calls go by age again.
        QCOMPARE(run(provider->membership()->getConfig()), std::optional<QString>(peerConfigText()));
        QVERIFY(!provider->membership()->overQuotaRefreshPending());
    }

    void overQuotaWhileDisconnectedFetchesAtOnce()
    {
        signIn();
        const int before = peer->count(QStringLiteral("POST /member"));
        data->setMembership(accountId(), overQuotaMembership());
        run(provider->membership()->refreshMembership());
        // refreshMembership() may end before the configuration fetch it set off, so the clock is
        // driven until the request shows up at the backend.
        QVERIFY(driveFakeClock(*clock, [&] { return peer->count(QStringLiteral("POST /member")) == before + 1; }, kPeerDrive));
        QVERIFY(!provider->membership()->overQuotaRefreshPending());
        QVERIFY(settle([&] { return settings->encodedConfig() == std::optional<QString>(peerConfigText()); }));
        // Still over quota: no second fetch.
        run(provider->membership()->refreshMembership());
        // A wrongly started second fetch would not show at once. Running the clock until no timer
        // is left gives it time to reach the backend before the count is compared.
        driveFakeClock(*clock, [this] { return clock->pendingTimers() == 0; }, kPeerDrive);
        QCOMPARE(peer->count(QStringLiteral("POST /member")), before + 1);
    }

    void userMapIsShared()
    {
        signIn();
        QVERIFY(provider->account()->user().has_value());
        // Addresses are compared, not contents: provider and service must hold the very same map.
        // Two equal copies would drift apart at the next refresh.
        QCOMPARE(&*provider->account()->user(), &*service->currentUser());
        data->setMembership(accountId(), overQuotaMembership());
        tunnel.status = QStringLiteral("STARTED");
        tunnel.stopAfter = -1;
        run(provider->membership()->refreshMembership());
        // The refresh goes through the provider and the result is read through the service, which
        // shows that the change landed in the shared map.
        QVERIFY((*service->currentUser())["is_membership"] == true);
        QCOMPARE(provider->membership()->expiredAt(), std::optional<QString>(QStringLiteral("2026-03-01T00:00:00Z")));
        // The configuration never enters the user map, which is stored in clear.
        run(provider->membership()->getConfig());
        QVERIFY(!service->currentUser()->contains("encoded_config"));
    }

    // ---- zones, servers and shop -------------------------------------------

    void blockedZoneFallsBackToAutomatic()
    {
        tunnel.status = QStringLiteral("STARTED"); // no configuration fetch
        tunnel.stopAfter = -1;
        // The membership is applied directly, with no sign-in and no request. It allows US and JP,
        // so DE is blocked.
        run(provider->membership()->applyMembership(overQuotaMembership()));
        QVERIFY(provider->membership()->isCountryBlocked(QStringLiteral("DE")));
        // The country code is compared with its case: "us" does not match the allowed "US". An
        // empty code names no country and is not blocked.
        QVERIFY(provider->membership()->isCountryBlocked(QStringLiteral("us")));
        QVERIFY(!provider->membership()->isCountryBlocked(QStringLiteral("US")));
        QVERIFY(!provider->membership()->isCountryBlocked(QString()));
        // The "_Auto" ending is dropped, so "US_Auto" is shown and stored as "US".
        provider->servers()->selectZone(QStringLiteral("US_Auto"));
        QCOMPARE(provider->servers()->zoneLabel(), QStringLiteral("US"));
        QCOMPARE(settings->selectedZone(), std::optional<QString>(QStringLiteral("US")));
        // Choosing a blocked zone does not keep the earlier US choice. The zone goes back to
        // automatic and the stored one is removed, so a restart does not bring it back either.
        provider->servers()->selectZone(QStringLiteral("DE"));
        QVERIFY(provider->servers()->isAutoZone());
        QCOMPARE(provider->servers()->zoneLabel(), QStringLiteral("Auto"));
        QVERIFY(!settings->selectedZone());
        // A theme change keeps a chosen zone and tells the screens.
        provider->servers()->selectZone(QStringLiteral("JP"));
        // Made after the zone was chosen, so that the signal of selectZone() is not counted as the
        // theme change's.
        QSignalSpy changed(provider->servers(), &ServersState::changed);
        settings->toggleTheme();
        QCOMPARE(provider->servers()->zoneLabel(), QStringLiteral("JP"));
        QVERIFY(changed.count() >= 1);
    }

    void serversFromCacheThenServer()
    {
        // A single server that the backend does not have tells the cached list (1 entry) from the
        // fetched one (4 entries).
        settings->saveServerListCache(Json::array({Json{{"id", "cached"}, {"country", "FR"}}}));
        QSignalSpy changed(provider->servers(), &ServersState::changed);
        // The task runs up to its first wait as soon as it is made. The cached list must be in
        // place by then, before the clock has been driven at all.
        TaskWatch<> load(provider->servers()->loadServers());
        QCOMPARE(provider->servers()->servers().size(), 1u); // at once, from the cache
        QVERIFY(runToCompletion(*clock, load, kPeerDrive));
        QCOMPARE(provider->servers()->servers().size(), 4u);
        const Json &la = provider->servers()->servers()[2];
        QVERIFY(la["id"] == "us-los-angeles" && la["name"] == "Los Angeles, US" && la["premium"] == true);
        // The fetched list also replaced the single cached entry in the settings, so the next
        // start shows four servers.
        QCOMPARE(settings->serverList()->size(), 4u);

        // A failed load keeps the list and sets no error.
        peer->setFault(QStringLiteral("GET /public/server"), PeerFault::ofStatus(503));
        run(provider->servers()->loadServers());
        QCOMPARE(provider->servers()->servers().size(), 4u);
        QVERIFY(!provider->account()->lastError());
    }

    void cachedShopShowsAtOnceAndRefreshesEveryFiveMinutes()
    {
        // A period of 730 days, two years of 365, is what lets the cached shop be shown without
        // waiting for the server.
        settings->saveProductsCache(Json::array({Json{{"id", "p-2y"}, {"period", 730.0}}}));
        settings->saveBonusesCache(Json::array({Json{{"name", "welcome_bonus"}}}));
        TaskWatch<> shop(provider->shop()->loadShop());
        QVERIFY(shop.done()); // a two-year product is shown without waiting
        QCOMPARE(provider->shop()->products().size(), 1u);
        // The refresh runs on behind the finished loadShop(). Its time stamp marks its end, and
        // the five minutes are counted from there.
        QVERIFY(driveFakeClock(*clock, [&] { return provider->shop()->lastShopRefreshAt().has_value(); }, kPeerDrive));
        QCOMPARE(peer->count(QStringLiteral("POST /public/product")), 1);
        QCOMPARE(provider->shop()->products().size(), 4u);

        // 4 minutes after the refresh is too soon, so the plain call sends nothing. The call with
        // true goes out regardless and starts a new five-minute span, which the next step then
        // exceeds by a second.
        clock->advance(4min);
        run(provider->shop()->refreshShop());
        QCOMPARE(peer->count(QStringLiteral("POST /public/product")), 1);
        run(provider->shop()->refreshShop(true));
        QCOMPARE(peer->count(QStringLiteral("POST /public/product")), 2);
        clock->advance(5min + 1s);
        run(provider->shop()->refreshShop());
        QCOMPARE(peer->count(QStringLiteral("POST /public/product")), 3);

        // The system clock set back an hour neither holds the next refresh
        // off nor brings it forward.
        clock->setWall(clock->wallNow() - 1h);
        // With the wall clock an hour back, 4 min after the third request is still too early, and
        // 4 min + 1 min + 1 s is late enough. The span is thus measured on monotonic time; by the
        // wall clock the refresh would be held off for about an hour more.
        clock->advance(4min);
        run(provider->shop()->refreshShop());
        QCOMPARE(peer->count(QStringLiteral("POST /public/product")), 3);
        clock->advance(1min + 1s);
        run(provider->shop()->refreshShop());
        QCOMPARE(peer->count(QStringLiteral("POST /public/product")), 4);
    }

    // With nothing cached, loadShop() itself waits for products and bonuses. No background refresh
    // follows, so each route is asked once and lastShopRefreshAt() stays empty, although the
    // products were stored.
    void emptyShopLoadsOnceWithoutRefresh()
    {
        run(provider->shop()->loadShop());
        QCOMPARE(peer->count(QStringLiteral("POST /public/product")), 1);
        QCOMPARE(peer->count(QStringLiteral("POST /public/bonus")), 1);
        QVERIFY(!provider->shop()->lastShopRefreshAt());
        QVERIFY(settings->cachedProducts());
    }

    // ---- sign-in -----------------------------------------------------------

    void signInWithoutEndpointStartsDiscovery()
    {
        // Makes the run forget any endpoint. As init() skipped the start-up, the login below has
        // nowhere to go.
        NetworkManager::instance().resetForTests();
        QVERIFY(!client->hasEndpoint());
        ApiProvider::LoginTexts texts;
        texts.discovering = QStringLiteral("Looking for the service...");
        texts.failures = DiscoveryFailureMessages{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                                  QStringLiteral("d"), QStringLiteral("e"), QStringLiteral("f")};
        TaskWatch<bool> login(provider->login(QString::fromLatin1(BackendData::kEmail),
                                              QString::fromLatin1(BackendData::kPassword), texts));
        // The login ends without the clock being driven: it returns false, leaves the
        // "discovering" text as its error, and the start-up sequence goes on in the background.
        QVERIFY(login.done());
        QCOMPARE(*login.value(), false);
        QCOMPARE(provider->account()->lastError(), texts.discovering);
        QVERIFY(service->isStartupRunning());
        // Waits for the discovery to end. The login must not be sent afterwards on its own, as the
        // last count shows: the user has to try again.
        TaskWatch<> startup(service->ensureStartup());
        QVERIFY(runToCompletion(*clock, startup, kPeerDrive));
        QVERIFY(client->hasEndpoint());
        QCOMPARE(peer->count(QStringLiteral("POST /auth/login")), 0);
    }

    void failureTextPerDiscoveryReason()
    {
        // The fields are filled by position, so a change in their order would put texts under the
        // wrong reasons. The first, fifth and last are checked here; the last also serves when
        // there is no reason.
        DiscoveryFailureMessages m{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                   QStringLiteral("d"), QStringLiteral("e"), QStringLiteral("f")};
        QCOMPARE(m.forReason(DiscoveryFailureReason::noNetwork), QStringLiteral("a"));
        QCOMPARE(m.forReason(DiscoveryFailureReason::serverUnreachable), QStringLiteral("e"));
        QCOMPARE(m.forReason(std::nullopt), QStringLiteral("f"));
    }

    void tunnelStoppedBeforeSignIn_data()
    {
        QTest::addColumn<int>("stopAfter");
        QTest::addColumn<qint64>("waitedMs");
        // The expected times follow from a pause of 200 ms after each check that still finds the
        // tunnel up: none for the first row, 3 x 200 = 600 ms when the fourth check sees it
        // stopped, and 10 x 200 = 2000 ms when the wait is given up.
        QTest::newRow("stops at once") << 0 << qint64(0);
        QTest::newRow("stops at the fourth check") << 3 << qint64(600);
        QTest::newRow("never stops: ten checks") << -1 << qint64(2000);
    }

    void tunnelStoppedBeforeSignIn()
    {
        QFETCH(int, stopAfter);
        QFETCH(qint64, waitedMs);
        tunnel.status = QStringLiteral("STARTED");
        tunnel.stopAfter = stopAfter;
        const auto t0 = clock->monotonicNow();
        TaskWatch<> stop(provider->stopVpnBeforeAuth());
        QVERIFY(runToCompletion(*clock, stop));
        // One toggle even when the tunnel does not stop: a second one could start it again.
        QCOMPARE(tunnel.toggles, 1);
        QCOMPARE(qint64((clock->monotonicNow() - t0).count()), waitedMs);
        // A tunnel that is not up is left alone.
        tunnel = FakeTunnel();
        run(provider->stopVpnBeforeAuth());
        QCOMPARE(tunnel.toggles, 0);
    }

    // A sign-in given up on (its time limit passed, or its objects went while
    // the backend held the answer) may still get that answer later. What is
    // gone by then must not be touched: the memory of the gone objects is
    // kept, filled with a mark, and must still hold it when all has ended.
    void anAbandonedSignInTouchesNothingThatIsGone_data()
    {
        // The delays choose the moment of the break. With 5000 ms the objects go while the
        // sign-in's answer is held. With 20000 and then 15000 ms the whole exchange takes 35 s,
        // and the login's limit passes after the first answer but before the second.
        QTest::addColumn<int>("loginAfterMs");   // when the backend answers the sign-in
        QTest::addColumn<int>("profileAfterMs"); // and then the profile
        QTest::addColumn<bool>("limitFirst");
        QTest::addColumn<bool>("serviceGoes");
        QTest::newRow("the provider goes while the answer is held") << 5000 << 0 << false << false;
        QTest::newRow("the run ends while the answer is held") << 5000 << 0 << false << true;
        QTest::newRow("the time limit passes, then the run ends") << 20000 << 15000 << true << true;
    }

    void anAbandonedSignInTouchesNothingThatIsGone()
    {
        QFETCH(int, loginAfterMs);
        QFETCH(int, profileAfterMs);
        QFETCH(bool, limitFirst);
        QFETCH(bool, serviceGoes);
        endpointFound();
        // Made before the answer is held back, so that it does not hold the clock.
        const DriveOptions drive = peers.driveOptions(kPeerDrive.realQuiet);
        PeerFault late;
        late.delayMs = loginAfterMs;
        peer->setFault(QStringLiteral("POST /auth/login"), late);
        if (profileAfterMs > 0) {
            late.delayMs = profileAfterMs;
            peer->setFault(QStringLiteral("POST /user"), late);
        }
        TaskWatch<bool> login(provider->login(QString::fromLatin1(BackendData::kEmail),
                                              QString::fromLatin1(BackendData::kPassword)));
        // With the limit first, login ends by itself with the time-out text while the profile
        // request is still open. Otherwise the clock is driven just until the backend holds the
        // answer, so that the objects go while login is still waiting.
        if (limitFirst) {
            QVERIFY(runToCompletion(*clock, login, drive));
            QCOMPARE(login.value(), std::optional<bool>(false));
            QCOMPARE(provider->account()->lastErrorText(), QString::fromLatin1(Guarded::kTimedOut));
            QCOMPARE(peer->count(QStringLiteral("POST /user")), 1); // the profile's answer is still held
        } else {
            QVERIFY(driveFakeClock(*clock, [this] { return peer->answersHeld() > 0; }, drive));
            QVERIFY(!login.done());
        }
        QCOMPARE(peer->count(QStringLiteral("POST /auth/login")), 1);

        // The provider goes first because it was built on the service. Moving the pointers out
        // leaves them empty, so dropObjects() in cleanup finds nothing to destroy twice.
        std::vector<std::unique_ptr<MarkedRemains>> remains;
        remains.push_back(MarkedRemains::destroy(std::move(provider)));
        if (serviceGoes) {
            // The same order as dropObjects(): settings and service were built on the client, so
            // the client goes last. The preferences and the credential store stay, and the latter
            // still counts writes.
            settings.reset();
            remains.push_back(MarkedRemains::destroy(std::move(service)));
            client.reset();
        }
        // Counted after the objects went, so whatever they stored before that or while being
        // destroyed is not blamed on the late answer.
        const int writesBefore = creds->writeCount();

        // The backend answers; whatever waited for it ends.
        QVERIFY(driveFakeClock(*clock, [&] {
            return login.done() && clock->pendingTimers() == 0 && PooledHttpClient::inFlightEverywhere() == 0;
        }, drive));
        // Shows that the delayed answers really came due (5 s in the first two rows, 35 s in the
        // third); without it the marks could be intact because nothing had arrived.
        QVERIFY(clock->monotonicNow() >= std::chrono::milliseconds(loginAfterMs + profileAfterMs));
        QCOMPARE(login.value(), std::optional<bool>(false));
        for (const auto &r : remains)
            QVERIFY2(r->untouched(), r->name());
        // Where just the provider went, the service is still alive and may store the session, so
        // the count is compared only for a run that ended.
        if (serviceGoes)
            QCOMPARE(creds->writeCount(), writesBefore); // no session stored for a gone run
    }

    // ---- legal documents ---------------------------------------------------

    void legalDocumentsAreFetchedOnceForCallersThatMeet()
    {
        endpointFound();
        // One second past the cache's life makes the next load go to the backend instead of
        // reusing the answer the start-up fetched.
        clock->advance(ApiClient::kCacheLifetime + 1s); // the prefetch's copy is gone
        const int before = peer->count(QStringLiteral("GET /public/legal"));
        QSignalSpy started(provider->legal(), &LegalState::changed);
        // Both calls are made before the clock is driven, so the second finds the first still on
        // its way and joins it: one change signal, one request and the same list for both.
        TaskWatch<Json> first(provider->loadLegalDocuments());
        TaskWatch<Json> second(provider->loadLegalDocuments());
        QCOMPARE(started.count(), 1); // one synchronisation began
        QVERIFY(provider->legal()->isLoading());
        QVERIFY(runToCompletion(*clock, first, kPeerDrive));
        QVERIFY(runToCompletion(*clock, second, kPeerDrive));
        QCOMPARE(peer->count(QStringLiteral("GET /public/legal")), before + 1);
        QCOMPARE(first.value()->size(), 1u);
        QCOMPARE(JsonText::toQString(*first.value()), JsonText::toQString(*second.value()));
        QCOMPARE(QString::fromStdString((*first.value())[0]["hash"].get<std::string>()), QStringLiteral("legal-2025-06"));
        // Cached, and the state shows the list.
        QCOMPARE(JsonText::toQString(settings->loadCachedLegalDocuments().value_or(Json())), JsonText::toQString(*first.value()));
        QCOMPARE(int(provider->legal()->documents().size()), 1);
        QCOMPARE(provider->legal()->documentsVariant().size(), 1);
        // A later call asks again.
        run(provider->loadLegalDocuments());
        QCOMPARE(peer->count(QStringLiteral("GET /public/legal")), before + 2);
    }

    void legalDocumentsFallBackToTheCache_data()
    {
        // The word picks the branch in the test function that sets up the failure.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("cached");
        for (bool cached : {true, false}) {
            const char *with = cached ? " (cached)" : " (nothing cached)";
            QTest::newRow(qPrintable(QStringLiteral("blank policy") + with)) << "blank" << cached;
            QTest::newRow(qPrintable(QStringLiteral("server down") + with)) << "503" << cached;
            QTest::newRow(qPrintable(QStringLiteral("refused") + with)) << "code" << cached;
        }
    }

    void legalDocumentsFallBackToTheCache()
    {
        QFETCH(QString, answer);
        QFETCH(bool, cached);
        // The hash "old" tells this document from the one the backend would send, so the
        // comparisons show which of the two was returned.
        const Json old = Json::array({Json{{"hash", "old"}, {"user_agreement", "Old terms"}, {"privacy_policy", "Old policy"}}});
        if (cached)
            QVERIFY(settings->saveLegalDocuments(old));
        if (answer == u"blank") {
            // A policy of nothing but white space counts as missing. The whole document is then
            // refused, although its agreement is filled in, and the cached pair stays together.
            Json doc = Json{{"hash", "new"}, {"user_agreement", "New terms"}, {"privacy_policy", " \n\t "}};
            data->setLegalData(Json{{"legals", Json::array({doc})}});
        } else if (answer == u"503") {
            peer->setFault(QStringLiteral("GET /public/legal"), PeerFault::reset());
        } else {
            PeerFault refused;
            refused.code = 403;
            refused.message = QStringLiteral("Not here");
            peer->setFault(QStringLiteral("GET /public/legal"), refused);
        }
        // Past the life of what the start-up's prefetch brought.
        endpointFound();
        clock->advance(ApiClient::kCacheLifetime + 1s);
        // Made after the start-up, so the expected line must come from this load and not from the
        // prefetch.
        LogCapture log;
        const Json got = run(provider->loadLegalDocuments());
        // With nothing cached the caller gets an empty array, not an error.
        QCOMPARE(JsonText::toQString(got), JsonText::toQString(cached ? old : Json::array()));
        QVERIFY(log.contains(QStringLiteral("Failed to sync legal documents: ")));
        // Nothing incomplete was stored; the old cache stays as it was.
        QCOMPARE(settings->loadCachedLegalDocuments().has_value(), cached);
        if (cached)
            QCOMPARE(JsonText::toQString(*settings->loadCachedLegalDocuments()), JsonText::toQString(old));
    }

    void aDamagedCachedElementCostsOnlyItself()
    {
        // The server cannot answer (and the prefetch's copy is past its
        // life): the cache does.
        endpointFound();
        clock->advance(ApiClient::kCacheLifetime + 1s);
        peer->setFault(QStringLiteral("GET /public/legal"), PeerFault::reset());
        const Json good{{"hash", "kept"}, {"user_agreement", "Terms"}, {"privacy_policy", "Policy"}};
        // Three elements: one that is not an object, a whole one, and one whose agreement is a
        // number instead of text. The load must return the middle one and drop the others without
        // giving up the list.
        const Json stored = Json::array({"not a document", good, Json{{"user_agreement", 7}, {"privacy_policy", "P"}}});
        // Written under the settings key directly, without saveLegalDocuments(), so that damaged
        // elements are there for the reading side to sort out.
        prefs->setString(SettingsProvider::key("legal_documents"), JsonText::toQString(stored));
        QCOMPARE(JsonText::toQString(run(provider->loadLegalDocuments())), JsonText::toQString(Json::array({good})));
    }

    // ---- account operations ------------------------------------------------

    void registrationClaimsTheBonuses_data()
    {
        QTest::addColumn<QString>("referrer");
        QTest::addColumn<QStringList>("claimed");
        // The names stand in the order in which the requests must be sent, because the lists are
        // compared element by element: the welcome bonus comes before the referral one.
        QTest::newRow("no referrer") << QString() << QStringList{"welcome_bonus"};
        QTest::newRow("with a referrer") << QStringLiteral("FRIEND-1") << QStringList{"welcome_bonus", "refer_bonus"};
    }

    void registrationClaimsTheBonuses()
    {
        endpointFound();
        QFETCH(QString, referrer);
        QFETCH(QStringList, claimed);
        const QString email = QStringLiteral("new@mail.lumvaren.test");
        const QString password = QStringLiteral("SECRET-new-password");
        // Asking for a code creates no session. The code the backend would have e-mailed is read
        // from its data.
        QVERIFY(run(provider->requestRegistrationCode(email, password)));
        QVERIFY(!provider->account()->isAuthenticated());
        const std::optional<QString> code = data->codeSentTo(email);
        QVERIFY(code);

        // A wrong code is the server's refusal, in the error text.
        QVERIFY(!run(provider->registerAccount(email, password, std::nullopt, QStringLiteral("000000"))));
        QCOMPARE(provider->account()->lastErrorText(), QStringLiteral("Invalid verification code"));
        QVERIFY(!provider->account()->isLoading());

        // No referrer is passed as an absent value, not as an empty string.
        const std::optional<QString> ref = referrer.isEmpty() ? std::nullopt : std::optional(referrer);
        QVERIFY(run(provider->registerAccount(email, password, ref, *code)));
        QVERIFY(provider->account()->isAuthenticated());
        QVERIFY(!provider->account()->lastError());
        // Collects the name from the body of each bonus request. The failed registration before it
        // must have claimed nothing, or its claim would show up here as an extra entry.
        QStringList sent;
        for (const PeerRequest &r : peer->requests()) {
            if (r.routeKey() == QLatin1String("POST /bonus"))
                sent << QString::fromStdString(JsonText::parse(r.body)->value("name", std::string()));
        }
        QCOMPARE(sent, claimed);
    }

    void resetThenDeleteAnEmailAccount()
    {
        endpointFound();
        const QString email = QString::fromLatin1(BackendData::kEmail);
        const QString fresh = QStringLiteral("SECRET-fresh-password");
        // The new password is already given with the code request, and again with the code. The
        // reset then signs the user in, without a separate login.
        const ApiProvider::CodeRequest sent = run(provider->sendPasswordResetCode(email, fresh));
        QVERIFY2(sent.success, qPrintable(sent.message));
        QVERIFY(run(provider->resetPassword(email, *data->codeSentTo(email), fresh)));
        QVERIFY(provider->account()->isAuthenticated());
        QVERIFY(!provider->account()->isLoading());
        QVERIFY(!provider->shop()->products().empty()); // the shop is loaded after a reset

        // A wrong password is refused with the server's words.
        const ApiProvider::CodeRequest refused = run(provider->requestAccountDeletionCode(QStringLiteral("wrong")));
        QVERIFY(!refused.success);
        QCOMPARE(refused.message, QStringLiteral("Invalid credentials"));
        QCOMPARE(provider->account()->lastErrorText(), refused.message);

        QVERIFY(run(provider->requestAccountDeletionCode(fresh)).success);
        // A wrong code deletes nothing and leaves the session as it was, so the user can try again
        // with the right one.
        QVERIFY(!run(provider->deleteAccount(QStringLiteral("000000"), fresh)));
        QVERIFY(provider->account()->isAuthenticated());
        // The right code ends everything at once: the account at the backend, and in the app the
        // user, the membership and the stored configuration.
        QVERIFY(run(provider->deleteAccount(*data->codeSentTo(email), fresh)));
        QVERIFY(!provider->account()->user());
        QVERIFY(!provider->membership()->membership());
        QVERIFY(!data->accountByEmail(email));
        QVERIFY(!settings->encodedConfig());
    }

    void usernameAccountsAreDeletedInOneStep()
    {
        endpointFound();
        QVERIFY(run(provider->login(QString::fromLatin1(BackendData::kUsername), QString::fromLatin1(BackendData::kPassword))));
        QVERIFY(provider->account()->isUsernameAccount());
        QVERIFY(!provider->account()->email());
        // Requests of all routes are counted, so the comparison below proves that both refusals
        // were decided in the app and nothing was sent.
        const int before = peer->requests().size();
        provider->account()->setLoading(true); // clears the error
        provider->account()->setLoading(false);
        const ApiProvider::CodeRequest code = run(provider->requestAccountDeletionCode(QString::fromLatin1(BackendData::kPassword)));
        QVERIFY(!code.success);
        QCOMPARE(code.message, QStringLiteral("This account was registered with a username and is deleted in one step"));
        QVERIFY(!provider->account()->lastError()); // said in the answer only
        // The e-mail deletion is refused with the same words as the code request, but here they do
        // go into the account's error.
        QVERIFY(!run(provider->deleteAccount(QStringLiteral("123456"), QString::fromLatin1(BackendData::kPassword))));
        QCOMPARE(provider->account()->lastErrorText(), code.message);
        QCOMPARE(peer->requests().size(), before);

        QVERIFY(run(provider->deleteUsernameAccount(QString::fromLatin1(BackendData::kPassword))));
        QVERIFY(!provider->account()->isAuthenticated());
        // The data set starts with two accounts, so one is left after the deletion.
        QCOMPARE(data->accountCount(), 1);
        // Signed out, there is no user name to delete.
        QVERIFY(!run(provider->deleteUsernameAccount(QString::fromLatin1(BackendData::kPassword))));
        QCOMPARE(provider->account()->lastErrorText(), QStringLiteral("Username not found"));
    }

    void guestAccountOnFirstRun()
    {
        endpointFound();
        // Not while the tunnel is up: nothing is sent.
        tunnel.status = QStringLiteral("STARTED");
        tunnel.stopAfter = -1;
        // Unlike a sign-in, the silent bootstrap does not stop a running tunnel for its own sake:
        // it gives up, returns false and leaves the toggle count at 0.
        QVERIFY(!run(provider->bootstrapGuest()));
        QCOMPARE(peer->count(QStringLiteral("POST /auth/register")), 0);
        QCOMPARE(tunnel.toggles, 0);

        tunnel = FakeTunnel();
        LogCapture log;
        QVERIFY(run(provider->bootstrapGuest()));
        QVERIFY(log.contains(QStringLiteral("[ApiProvider] Guest account created silently")));
        QVERIFY(provider->account()->isGuest());
        QVERIFY(provider->membership()->membership());
        // The two accounts of the data set plus the new guest.
        QCOMPARE(data->accountCount(), 3);
        // A local copy of the list, which keeps the iterator found below valid while later calls
        // add requests.
        const QList<PeerRequest> sent = peer->requests();
        const auto registration = std::find_if(sent.cbegin(), sent.cend(), [](const PeerRequest &r) {
            return r.routeKey() == QLatin1String("POST /auth/register");
        });
        QVERIFY(registration != sent.cend());
        const QJsonObject body = QJsonDocument::fromJson(registration->body).object();
        // The guest registration must carry a serial; the test asks that it is not empty, whatever
        // its value.
        QVERIFY(!body.value(QStringLiteral("serial")).toString().isEmpty());

        // With a session, the bootstrap stands down.
        QVERIFY(run(provider->bootstrapGuest()));
        QVERIFY(log.contains(QStringLiteral("[ApiProvider] Silent guest bootstrap stood down")));
        QCOMPARE(peer->count(QStringLiteral("POST /auth/register")), 1);
    }

    void restoredSessionAndLifecycle()
    {
        signIn();
        QVERIFY(!provider->account()->hasRestoredSession()); // a fresh sign-in is not a restored one
        // start() leaves out the start-up sequence, so the user, the balance and the membership
        // checked next come from what the last run stored.
        start();                                  // the next start restores it
        QVERIFY(provider->account()->isAuthenticated());
        QVERIFY(provider->account()->hasRestoredSession());
        QCOMPARE(provider->account()->balance(), integerBalance());
        QVERIFY(provider->membership()->membership()); // from the cache, before any request
        QCOMPARE(provider->devicesOrders()->deviceLimit(), 10);

        // After disposal the service's news reach nobody.
        QSignalSpy changed(provider->account(), &AccountState::changed);
        // The logout still runs on the service, which lives on. A disposed provider must no longer
        // pass the change on to its account state, so the spy stays at 0.
        provider->dispose();
        run(service->logout(true));
        QCOMPARE(changed.count(), 0);
    }

    void wrongPasswordLeavesTheServersWords()
    {
        endpointFound();
        // The login itself reports just false. The reason has to be read from the account state,
        // which must also have stopped loading, or the screen would keep waiting.
        QVERIFY(!run(provider->login(QString::fromLatin1(BackendData::kEmail), QStringLiteral("wrong"))));
        QCOMPARE(provider->account()->lastErrorText(), QStringLiteral("Invalid credentials"));
        QVERIFY(!provider->account()->isLoading());
        QVERIFY(!provider->account()->isAuthenticated());
    }

    void aCodeRequestAnsweredWithASessionIsARegistration()
    {
        endpointFound();
        const QString address = QStringLiteral("dora@mail.lumvaren.test");
        // The account must exist at the backend before issueToken() can give it a token, so that
        // the session in the prepared answer belongs to a real account.
        const QString id = data->addAccount(address, std::nullopt, QStringLiteral("SECRET-pw-9"));
        PeerFault atOnce;
        // Code 0 is success. The data holds an id and a token, a session in place of the usual
        // notice that a code was sent, and that is what makes the provider treat the request as a
        // finished registration.
        atOnce.code = 0;
        atOnce.message = QStringLiteral("Registered");
        atOnce.data = Json{{"id", id.toInt()}, {"token", data->issueToken(id).toStdString()}};
        peer->setFault(QStringLiteral("POST /auth/register"), atOnce);
        QVERIFY(run(provider->requestRegistrationCode(address, QStringLiteral("SECRET-pw-9"))));
        QVERIFY(provider->registeredWithoutCode());
        QVERIFY(provider->account()->isAuthenticated());
        QCOMPARE(provider->account()->email(), std::optional<QString>(address));

        // The ordinary answer (a code was e-mailed) is no registration.
        peer->clearFaults();
        QVERIFY(run(provider->requestRegistrationCode(QStringLiteral("eve@mail.lumvaren.test"), QStringLiteral("SECRET-pw-9"))));
        // The flag describes the latest request: it was true after the first one and must be false
        // again now, or the app would skip the code entry for this address.
        QVERIFY(!provider->registeredWithoutCode());
        QVERIFY(data->codeSentTo(QStringLiteral("eve@mail.lumvaren.test")));
    }

    void logoutResetsStateAndClearsUserData()
    {
        signIn();
        // A chosen zone and a stored configuration give the logout something to clear; on a fresh
        // run the checks below would hold without it.
        provider->servers()->selectZone(QStringLiteral("JP"));
        run(provider->membership()->getConfig());
        const ResultMap r = run(provider->logout(true));
        QCOMPARE(r.code, 0);
        QVERIFY(!provider->account()->user());
        QVERIFY(!provider->membership()->membership());
        // The device limit and the count offset go back to their starting values, 10 and 50.
        QCOMPARE(provider->devicesOrders()->deviceLimit(), 10);
        QCOMPARE(provider->servers()->serverCountOffset(), 50);
        QVERIFY(!settings->encodedConfig());
        // The entry must be gone from the preferences as well as from the settings object, or the
        // next start would load it again.
        QVERIFY(!prefs->contains(SettingsProvider::key("encoded_config")));
        QCOMPARE(provider->servers()->zoneLabel(), QStringLiteral("Auto")); // the stored zone went with the user data
    }
};

} // namespace tst_apiprovider_ns

// The class is named with its namespace because this line stands outside it. The include after it
// brings in the meta-object code, which a Q_OBJECT class defined in a .cpp file needs in the same
// source file.
LUMVAREN_TEST_MAIN(tst_apiprovider_ns::TestApiProvider)
#include "tst_apiprovider.moc"
