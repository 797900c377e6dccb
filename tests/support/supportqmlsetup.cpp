// Test helpers for the support page in Qt Quick: a real ApiProvider over the
// local backend, on a fake clock that only the tests move (and only while no
// request is on its way), the backend's support side within reach, and the
// router's moves recorded instead of made.
#include "apiclient.h"
#include "apiprovider.h"
#include "apiservice.h"
#include "appicons.h"
#include "applocalizations.h"
#include "appsettings.h"
#include "apptheme.h"
#include "backenddata.h"
#include "configvault.h"
#include "credentialstore.h"
#include "networkmanager.h"
#include "peercase.h"
#include "peerfault.h"
#include "pooledhttpclient.h"
#include "preferences.h"
#include "settingsprovider.h"
#include "settle.h"
#include "pagetestsetup.h"
#include "shotsupport.h"
#include "supportdata.h"
#include "supportenvironment.h"
#include "taskrunner.h"
#include "ticketunread.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QQmlContext>
#include <QQmlEngine>

using namespace std::chrono_literals;

namespace {

const DriveOptions kSupportDrive{.realQuiet = 2ms,
                                 .holdClock = [] { return PooledHttpClient::inFlightEverywhere() > 0; }};

class TestSupport : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString lastNavigation READ lastNavigation NOTIFY navigated)
public:
    PeerCase peers;
    QTemporaryDir dir;
    std::unique_ptr<SettingsPreferences> prefs;
    MemoryCredentialStore creds;
    CredentialConfigKeyStore keyStore;
    std::unique_ptr<ApiClient> client;
    std::unique_ptr<ApiService> service;
    std::unique_ptr<SettingsProvider> settings;
    std::unique_ptr<ApiProvider> provider;
    std::vector<std::shared_ptr<void>> retiredState;
    QStringList moves;
    BackendData *data = nullptr;

    QString lastNavigation() const { return moves.isEmpty() ? QString() : moves.constLast(); }

    // A fresh backend, signed in with the e-mail account.
    Q_INVOKABLE bool start()
    {
        // What the last run left under way (a retry, a time-out) ends first:
        // none of it may outlive the client it belongs to.
        if (client) {
            FakeClock &clock = peers.clock();
            peers.peer()->clearFaults();
            driveFakeClock(clock, [&clock] { return clock.pendingTimers() == 0 && PooledHttpClient::inFlightEverywhere() == 0; },
                           kSupportDrive);
        }
        // The last run's objects are kept, not destroyed: a page destroyed
        // later, or an answer still on its way, may reach them.
        retiredState.emplace_back(std::move(provider));
        retiredState.emplace_back(std::move(settings));
        retiredState.emplace_back(std::move(service));
        retiredState.emplace_back(std::move(client));
        retiredState.emplace_back(std::move(prefs)); // the settings above still write to it
        moves.clear();
        if (!peers.peer()) {
            if (!peers.start({{QString::fromLatin1(AppSettings::EndpointOverride), QStringLiteral("https://api.lumvaren.test/v1")}}))
                return false;
        }
        data = peers.freshData();
        CredentialStore::setInstance(&creds);
        NetworkManager::instance().resetForTests();
        PooledHttpClient::resetShared();
        prefs = std::make_unique<SettingsPreferences>(dir.filePath(QStringLiteral("prefs-%1.ini").arg(++m_runs)));
        Preferences::setInstance(prefs.get());
        client = std::make_unique<ApiClient>(NetworkManager::instance());
        service = std::make_unique<ApiService>(*client);
        FakeClock &clock = peers.clock();
        clock.setWall(UtcTime::fromUtcFields(2026, 3, 1, 10, 0, 0));
        TaskWatch<> init(service->initStorage());
        if (!runToCompletion(clock, init, kSupportDrive))
            return false;
        settings = std::make_unique<SettingsProvider>(*prefs, *client, &keyStore);
        TaskWatch<> loaded(settings->waitLoaded());
        if (!runToCompletion(clock, loaded, kSupportDrive))
            return false;
        provider = std::make_unique<ApiProvider>(*service);
        provider->attachSettings(settings.get());
        TaskWatch<> startup(service->ensureStartup());
        if (!runToCompletion(clock, startup, kSupportDrive))
            return false;
        auto out = runToCompletion(clock, provider->login(QString::fromLatin1(BackendData::kEmail),
                                                          QString::fromLatin1(BackendData::kPassword)),
                                   kSupportDrive);
        if (!out || !*out)
            return false;
        SupportEnvironment env;
        env.api = provider.get();
        env.settings = settings.get();
        env.pop = [this](const QVariant &) {
            record(QStringLiteral("pop"));
            return true;
        };
        env.canPop = [] { return true; };
        SupportEnvironment::setApp(env);
        return true;
    }

    QString accountId() const { return data->accountByEmail(QString::fromLatin1(BackendData::kEmail))->id; }

    // Ticket #42 answered by support, #7 open with a long subject.
    Q_INVOKABLE void seedTickets()
    {
        data->support()->putTicket(accountId(), *JsonText::parse(QByteArray(R"json({"id":7,
            "subject":"Payment went through twice and the receipt shows a different amount than my bank statement",
            "content":"I was charged twice on 28 February.\n\n---\nDevice: Windows 11 Pro (x64)","status":"open",
            "responses":[],"created_at":"2026-02-28T08:00:00"})json")));
        data->support()->putTicket(accountId(), *JsonText::parse(QByteArray(R"json({"id":42,"subject":"Slow in Tokyo",
            "content":"Every evening the Tokyo servers crawl. <b>Speed</b> drops below 1 Mbit/s.","status":"admin_responded",
            "responses":[{"from":"support","time":"2026-03-01T09:00:00.123456789","txt":"Please try Osaka while we look into it."},
                         {"from":"user","time":"2026-03-01T09:30:00","txt":"Osaka works, thanks."}],
            "created_at":"2026-03-01T08:30:00"})json")));
    }
    Q_INVOKABLE bool answer(int id, const QString &text) { return data->support()->answerTicket(accountId(), id, text); }
    Q_INVOKABLE void closeTicket(int id) { data->support()->closeTicket(accountId(), id); }
    Q_INVOKABLE void hang(const QString &key) { peers.peer()->setFault(key, PeerFault::hanging()); }
    // The route answers with this envelope code and a message of its own.
    Q_INVOKABLE void fail(const QString &key, int code)
    {
        PeerFault fault;
        fault.code = code;
        fault.message = QStringLiteral("Database down");
        peers.peer()->setFault(key, fault);
    }
    Q_INVOKABLE void clearFaults() { peers.peer()->clearFaults(); }
    Q_INVOKABLE int count(const QString &key) const { return peers.peer() ? peers.peer()->count(key) : 0; }
    Q_INVOKABLE bool profileDot() const
    {
        return settings && TicketUnread::hasUnreadSupportReplies(settings->cachedSupportTickets(), settings->supportTicketLastSeen());
    }

    // Lets requests on their way end, then moves the fake clock; requests the
    // peer holds back on purpose do not hold it.
    Q_INVOKABLE void settleRequests()
    {
        settleQuiet(150ms, [this] {
            return PooledHttpClient::inFlightEverywhere() <= (peers.peer() ? peers.peer()->answersHeld() : 0);
        });
    }
    Q_INVOKABLE void advance(int ms)
    {
        settleRequests();
        peers.clock().advance(std::chrono::milliseconds(ms));
        settleRequests();
    }
    Q_INVOKABLE QString screenshotDir() const
    {
        const QString dir = qEnvironmentVariable("LUMVAREN_SHOT_DIR");
        return dir.isEmpty() ? QStringLiteral(LUMVAREN_SCREENSHOT_DIR) : dir;
    }
    Q_INVOKABLE bool shoot(QQuickItem *item, const QString &name)
    {
        return Shots::save(item, screenshotDir(), name);
    }

signals:
    void navigated();

private:
    void record(const QString &move)
    {
        moves << move;
        emit navigated();
    }
    int m_runs = 0;
};

} // namespace

void lumvarenQmlTestSetup(QQmlEngine *engine)
{
    Q_UNUSED(engine)
    if (!preparePageTests())
        return;
    static TestSupport instance;
    qmlRegisterSingletonInstance("Lumvaren.Test", 1, 0, "TestSupport", &instance);
}

#include "supportqmlsetup.moc"
