// The profile page, the rating sheet, the devices page and the account page
// over ApiProvider against the local backend on the fake clock: what they
// show for each kind of account, what they send and where they lead.
#include "accountscreen.h"
#include "apiclient.h"
#include "apiprovider.h"
#include "apiservice.h"
#include "applocalizations.h"
#include "appsettings.h"
#include "backenddata.h"
#include "codeinputboxes.h"
#include "configvault.h"
#include "credentialstore.h"
#include "devicesscreen.h"
#include "korrinmessenger.h"
#include "networkmanager.h"
#include "peercase.h"
#include "peerfault.h"
#include "pooledhttpclient.h"
#include "preferences.h"
#include "profilescreen.h"
#include "ratingdialog.h"
#include "settingsprovider.h"
#include "sliceprovidercase.h"
#include "taskrunner.h"
#include "testmain.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace tst_profilescreens_ns {

using namespace std::chrono_literals;

namespace {

const DriveOptions kProfileDrive = SliceProviderCase::kDrive;
// Two serials let one account appear on two devices: this one and another that can be removed.
constexpr const char *kOtherSerial = "OTHER-SERIAL-1";
constexpr const char *kThisSerial = "THIS-SERIAL-2";

// Short form for a refusal that the backend reports by code and message in its answer.
PeerFault envelope(qint64 code, const QString &message) { return envelopeFault(code, message); }

} // namespace

// The screens are checked from outside: `moves` holds where they led, the peer holds what they
// sent, and `data` is the backend's own state, used to prove that an account or a device is really
// gone. The peer serves the whole class, while init() renews the rest for each test.
class TestProfileScreens : public QObject, protected SliceProviderCase
{
    Q_OBJECT

    QObject messageArea;
    // One string per navigation, such as "go /profile". Comparing the whole list also proves that
    // no other navigation took place.
    QStringList moves;

    AccountEnvironment environment()
    {
        AccountEnvironment env;
        env.api = provider.get();
        env.settings = settings.get();
        env.go = [this](const QString &p) { moves << QStringLiteral("go ") + p; };
        env.push = [this](const QString &p) { moves << QStringLiteral("push ") + p; };
        // The result handed to `pop` is ignored, since no test here looks at it.
        env.pop = [this](const QVariant &) {
            moves << QStringLiteral("pop");
            return true;
        };
        env.canPop = [] { return true; };
        return env;
    }
    void drive(const std::function<bool()> &done) { QVERIFY(driveFakeClock(*clock, done, kProfileDrive)); }
    QString message() const { return KorrinMessenger::instance()->message(); }
    AppLocalizations &t() const { return *AppLocalizations::instance(); }
    // Counts by the start of the path, so the ending matters: `/v1/device/` matches requests about
    // one device, while `/v1/device` also matches those for the collection.
    int sent(const QString &method, const QString &path) const
    {
        int n = 0;
        // The comparison is evaluated before the addition and counts as 1 or 0.
        for (const PeerRequest &r : peer->requests())
            n += r.method == method && r.path.startsWith(path);
        return n;
    }
    // The path must be equal here, not just begin alike. The newest match wins, and a missing or
    // unreadable body gives a null Json.
    Json lastBody(const QString &path) const
    {
        const QList<PeerRequest> requests = peer->requests();
        for (auto it = requests.crbegin(); it != requests.crend(); ++it) {
            if (it->path == path)
                return JsonText::parse(it->body).value_or(Json());
        }
        return Json();
    }

    // The startup is driven first because the sign-in needs an endpoint. Calling this again in the
    // same test is fine, as the tests that change accounts do.
    void signInEmail()
    {
        run(service->ensureStartup());
        QVERIFY(run(provider->login(QString::fromLatin1(BackendData::kEmail), QString::fromLatin1(BackendData::kPassword))));
    }
    void signInUsername()
    {
        run(service->ensureStartup());
        QVERIFY(run(provider->login(QString::fromLatin1(BackendData::kUsername), QString::fromLatin1(BackendData::kPassword))));
    }
    // A guest counts as signed in too, so the last check makes sure that the session is really a
    // guest's.
    void signInGuest()
    {
        run(service->ensureStartup());
        QVERIFY(run(provider->bootstrapGuest()));
        QVERIFY(provider->account()->isGuest());
    }
    // Passed to the service before a sign-in, so that the backend lists the session under this
    // name and serial.
    DeviceMap deviceNamed(const char *serial, const char *name)
    {
        return {{QStringLiteral("name"), QString::fromLatin1(name)},
                {QStringLiteral("serial"), QString::fromLatin1(serial)},
                {QStringLiteral("system"), QStringLiteral("windows 24H2")}};
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(startPeer(), qPrintable(peers.errorString()));
        AppLocalizations::instance()->useLanguage(QStringLiteral("en"));
        KorrinMessenger::instance()->attachHost(&messageArea);
    }
    void cleanupTestCase()
    {
        KorrinMessenger::instance()->detachHost(&messageArea);
        endAll();
    }
    // The run is started last, on the new clock, data, directory and credentials. `moves` and the
    // messenger are emptied so that results of the previous test cannot satisfy a check.
    void init()
    {
        clock = std::make_unique<FakeClock>();
        data = peers.freshData();
        dir = std::make_unique<QTemporaryDir>();
        creds = std::make_unique<MemoryCredentialStore>();
        CredentialStore::setInstance(creds.get());
        moves.clear();
        KorrinMessenger::instance()->hide();
        newRun(false);
    }
    void cleanup()
    {
        // The peer outlives the test, so a fault left in place would hit the next one.
        peer->clearFaults();
        end();
    }

    // ---- profile -------------------------------------------------------------

    void derivedTexts_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        // Selects the function under test in derivedTexts(), so that five small conversions share
        // one table.
        QTest::addColumn<QString>("kind");
        QTest::newRow("id of five groups") << "p1-q2-r3-s4-t5" << "p1-****-t5" << "uid";
        // The mask ends with the fifth group even when a sixth follows; it does not simply take
        // the last one.
        QTest::newRow("id of six groups") << "p1-q2-r3-s4-t5-u6" << "p1-****-t5" << "uid";
        // Four groups are too few for the mask, so the id is shown whole.
        QTest::newRow("id of four groups") << "p1-q2-r3-s4" << "p1-q2-r3-s4" << "uid";
        QTest::newRow("id without dash") << "abcdef" << "abcdef" << "uid";
        QTest::newRow("trial") << R"({"status":"trial"})" << "Trial" << "membership";
        QTest::newRow("active") << R"({"status":"active"})" << "Member" << "membership";
        QTest::newRow("other status") << R"({"status":"cancelled"})" << "Expired" << "membership";
        QTest::newRow("no status") << R"({})" << "Expired" << "membership";
        // An empty input stands for a missing value. The result is the same as for a membership
        // without a status.
        QTest::newRow("no membership") << "" << "Expired" << "membership";
        QTest::newRow("date-time") << "2025-03-04T05:06:07Z" << "2025-03-04" << "date";
        // Without a date a fixed one is shown instead of an empty text.
        QTest::newRow("no date") << "" << "2024-01-01" << "date";
        QTest::newRow("serial of 8") << "ABCDEFGH" << "ABCDEFGH" << "serial";
        // The first four and the last four characters remain. With nine, just the E is hidden;
        // with eight there would be nothing to hide, so that serial stays as it is.
        QTest::newRow("serial of 9") << "ABCDEFGHI" << "ABCD••••FGHI" << "serial";
        QTest::newRow("Windows") << "Windows" << "Windows/desktop" << "platform";
        // The system is recognized without regard to case and with more words after it, while the
        // label keeps the text as it came. Label and icon are joined with a slash to fit one
        // column.
        QTest::newRow("windows and a product") << "windows 11 Pro" << "windows 11 Pro/desktop" << "platform";
        QTest::newRow("mac") << "mac" << "macOS/device" << "platform";
        QTest::newRow("Linux") << "Linux" << "Linux/desktop" << "platform";
    }
    void derivedTexts()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QFETCH(QString, kind);
        // Kinds are compared in turn, and whatever is not named here is taken as a platform, so a
        // new kind needs its branch before the last one.
        if (kind == u"uid")
            QCOMPARE(ProfileScreen::maskUserId(input), expected);
        else if (kind == u"membership")
            QCOMPARE(ProfileScreen::membershipLabelOf(input.isEmpty() ? std::nullopt : JsonText::parse(input.toUtf8())), expected);
        else if (kind == u"date")
            QCOMPARE(ProfileScreen::registrationDateOf(input.isEmpty() ? std::nullopt : std::optional<QString>(input)), expected);
        else if (kind == u"serial")
            QCOMPARE(DevicesScreen::maskSerial(input), expected);
        else
            QCOMPARE(DevicesScreen::platformLabel(input) + u'/' + DevicesScreen::platformIcon(input), expected);
    }

    void theThreeStatesOfTheProfile()
    {
        // The same screen object is used for all the sessions below, which shows that it follows
        // the account without being built again.
        ProfileScreen screen;
        screen.setEnvironment(environment());
        run(service->ensureStartup());
        QVERIFY(!screen.isSignedIn());
        // Nobody is signed in yet, so the name is empty and not the guest's.
        QCOMPARE(screen.displayName(), QString());

        signInGuest();
        QVERIFY(screen.isSignedIn());
        QVERIFY(screen.isGuest());
        QCOMPARE(screen.displayName(), t().guest());
        QCOMPARE(screen.identifier(), t().guestAccountNotice());
        run(provider->logout(true));

        signInUsername();
        QVERIFY(screen.isRegistered());
        QVERIFY(screen.isUsernameAccount());
        QCOMPARE(screen.identifier(), QString::fromLatin1(BackendData::kUsername));
        run(provider->logout(false));

        signInEmail();
        QVERIFY(!screen.isUsernameAccount());
        QCOMPARE(screen.identifier(), QString::fromLatin1(BackendData::kEmail));
        // The date alone, in the form 2025-03-04, without the time.
        QCOMPARE(screen.registrationDate().size(), 10);
        // The id shows masked and is copied whole.
        const QString id = provider->account()->userUuid();
        // Four dashes mean five groups, the least that gets masked. With fewer, the masked id
        // would equal the full one and the comparison below would fail.
        QVERIFY(id.count(u'-') >= 4);
        QCOMPARE(screen.maskedUserId(), ProfileScreen::maskUserId(id));
        QVERIFY(screen.maskedUserId() != id);
        screen.copyUserId();
        QCOMPARE(QGuiApplication::clipboard()->text(), id);
        QCOMPARE(message(), t().uidCopied());
    }

    void signOutForgetsAGuestOnlyHere()
    {
        signInGuest();
        ProfileScreen screen;
        screen.setEnvironment(environment());
        // Forgets the requests of the sign-in, so that the counts cover the sign-out alone.
        peer->clearRecord();
        run(screen.confirmLogout());
        QVERIFY(!provider->account()->isAuthenticated());
        // For a guest the sign-out stays on this side: the backend is not asked to remove the
        // device. The email account further down sends exactly one such request.
        QCOMPARE(sent(QStringLiteral("DELETE"), QStringLiteral("/v1/device/")), 0);
        QCOMPARE(moves, QStringList{QStringLiteral("go /profile")});
        QCOMPARE(message(), t().loggedOutSuccessfully());

        signInEmail();
        peer->clearRecord();
        run(screen.confirmLogout());
        QVERIFY(!provider->account()->isAuthenticated());
        QCOMPARE(sent(QStringLiteral("DELETE"), QStringLiteral("/v1/device/")), 1);
    }

    void fiveTapsWithinTwoSecondsUnlockTheServiceLogs()
    {
        ProfileScreen screen;
        screen.setEnvironment(environment());
        // A pause over 2 s before the fifth tap starts the count afresh.
        for (int i = 0; i < 4; ++i) {
            // The first four taps come 1999 ms apart, which keeps the count running.
            screen.toggleAbout();
            clock->advance(1999ms);
        }
        // Adds to the 1999 ms already passed since the fourth tap, making 2001 ms, just over the
        // limit. The fifth tap then counts as the first of a new series.
        clock->advance(2ms);
        screen.toggleAbout();
        QVERIFY(!settings->showServiceLogs());
        QVERIFY(message() != t().developerModeActivated());
        // Four more taps complete the five. They span 7996 ms in total, so the two seconds apply
        // to the gap between neighbouring taps and not to the whole series.
        for (int i = 0; i < 4; ++i) {
            clock->advance(1999ms);
            screen.toggleAbout();
        }
        QVERIFY(settings->showServiceLogs());
        QCOMPARE(message(), t().developerModeActivated());
        // Each tap also flips the about card: nine taps leave it open.
        QCOMPARE(screen.expandedSection(), QStringLiteral("about"));
        // Further taps in the same run show the message again.
        KorrinMessenger::instance()->hide();
        // The tenth tap closes the card again. The message had been hidden before it, so its text
        // can only come from this tap.
        screen.toggleAbout();
        QCOMPARE(message(), t().developerModeActivated());
        QCOMPARE(screen.expandedSection(), QString());
    }

    void themeAndLanguageApplyAtOnce()
    {
        ProfileScreen screen;
        screen.setEnvironment(environment());
        QSignalSpy settingsChanged(&screen, &ProfileScreen::settingsChanged);
        // The starting theme is read instead of assumed; the two toggles must lead away from it
        // and back.
        const bool dark = screen.isDark();
        screen.toggleTheme();
        QCOMPARE(screen.isDark(), !dark);
        screen.toggleTheme();
        QCOMPARE(screen.isDark(), dark);

        screen.selectLanguage(QStringLiteral("zh_SG"));
        QCOMPARE(settings->localeTag(), QStringLiteral("zh_SG"));
        QCOMPARE(screen.currentLanguage(), QStringLiteral("zh_SG"));
        QCOMPARE(screen.languageName(), QStringLiteral("简体中文(新加坡)"));
        screen.selectLanguage(QStringLiteral("fr"));
        QCOMPARE(screen.languageName(), QStringLiteral("Français"));
        // Following the system is stored as an empty tag, not as the word itself.
        screen.selectLanguage(QStringLiteral("system"));
        QCOMPARE(settings->localeTag(), QString());
        // Two theme changes and three language choices make five. More signals are allowed, fewer
        // are not.
        QVERIFY(settingsChanged.count() >= 5);
        QCOMPARE(ProfileScreen::languageOptions().size(), 28);
    }

    void refreshLeavesTheTicketCacheWhenTheLoadFails()
    {
        signInEmail();
        ProfileScreen screen;
        screen.setEnvironment(environment());
        // A list that is easy to tell from the server's, so that the cache shows which of the two
        // it holds.
        const Json cached = Json::array({Json{{"id", 7}, {"subject", "Old"}}});
        settings->saveSupportTicketsCache(cached);
        peer->setFault(QStringLiteral("GET /ticket"), envelope(503, QStringLiteral("Ticket store unavailable")));
        run(screen.refresh());
        QVERIFY(!screen.isRefreshing());
        // One request: the refusal is not followed by another attempt within the same refresh.
        QCOMPARE(sent(QStringLiteral("GET"), QStringLiteral("/v1/ticket")), 1);
        QCOMPARE(settings->cachedSupportTickets(), std::optional<Json>(cached));

        // A list the server gives replaces it.
        peer->clearFaults();
        run(screen.refresh());
        QVERIFY(settings->cachedSupportTickets());
        // An empty list is still an answer, so it replaces the old ticket. A failed load, in
        // contrast, tells nothing about the tickets and leaves them.
        QCOMPARE(settings->cachedSupportTickets()->size(), 0u);
    }

    void refreshWhileSignedOutLeavesTheTicketsAlone()
    {
        run(service->ensureStartup());
        ProfileScreen screen;
        screen.setEnvironment(environment());
        // Startup may have sent requests of its own, so the record is emptied before the refresh.
        peer->clearRecord();
        run(screen.refresh());
        QCOMPARE(sent(QStringLiteral("GET"), QStringLiteral("/v1/ticket")), 0);
        QCOMPARE(sent(QStringLiteral("POST"), QStringLiteral("/v1/device")), 0);
    }

    // ---- rating ----------------------------------------------------------------

    void aRatingOfThreeIsSentAndClosesTheSheet()
    {
        signInEmail();
        RatingDialog dialog;
        dialog.setEnvironment(environment());
        QSignalSpy closed(&dialog, &RatingDialog::closeRequested);
        run(dialog.loadPreviousRating());
        QVERIFY(!dialog.loading());
        // Zero stands for no earlier rating, and nothing is preselected.
        QCOMPARE(dialog.stars(), 0);

        run(dialog.submitRating(3));
        QCOMPARE(lastBody(QStringLiteral("/v1/review"))["stars"].get<int>(), 3);
        QCOMPARE(closed.count(), 1);
        QCOMPARE(message(), t().thanksForRating());

        // The next sheet shows it preselected.
        RatingDialog again;
        again.setEnvironment(environment());
        // A new sheet object knows nothing of the first, so the three stars must come from what
        // was saved by the submission.
        run(again.loadPreviousRating());
        QCOMPARE(again.stars(), 3);
    }

    void aFailedRatingKeepsTheSheet()
    {
        signInEmail();
        RatingDialog dialog;
        dialog.setEnvironment(environment());
        QSignalSpy closed(&dialog, &RatingDialog::closeRequested);
        peer->setFault(QStringLiteral("POST /review"), envelope(500, QStringLiteral("Review store down")));
        run(dialog.submitRating(4));
        QCOMPARE(closed.count(), 0);
        // The chosen stars stay and the busy state ends, so the user can send the same rating
        // again.
        QCOMPARE(dialog.stars(), 4);
        QVERIFY(!dialog.submitting());
        QCOMPARE(message(), t().ratingSubmitFailed());
    }

    // ---- devices ---------------------------------------------------------------

    void devicesListAndRemoval()
    {
        run(service->ensureStartup());
        // The device details must be set before the sign-in that is to appear under them. The
        // first sign-in goes through the service as the laptop, the second through the provider as
        // this desktop.
        service->setDeviceInfo(deviceNamed(kOtherSerial, "Laptop"));
        QCOMPARE(run(service->login(QString::fromLatin1(BackendData::kEmail), QString::fromLatin1(BackendData::kPassword))).code, 0);
        service->setDeviceInfo(deviceNamed(kThisSerial, "Desktop"));
        signInEmail();
        DevicesScreen screen;
        screen.setEnvironment(environment());
        run(screen.refresh());
        QCOMPARE(screen.deviceCount(), 2);
        // The limit comes from the backend's constant, so the text follows it if it changes.
        QCOMPARE(screen.usage(), QStringLiteral("2 / %1").arg(BackendData::kDeviceLimit));

        // This device is never removed from here: nothing is sent.
        auto *model = provider->devicesOrders()->deviceModel();
        // The rows are told apart by their flag and not by position, so the test does not rely on
        // the order of the list.
        QVariantMap current, other;
        for (int i = 0; i < model->count(); ++i) {
            const QVariantMap row = model->get(i);
            (row.value(QStringLiteral("is_current")).toBool() ? current : other) = row;
        }
        QCOMPARE(current.value(QStringLiteral("serial")).toString(), QString::fromLatin1(kThisSerial));
        peer->clearRecord();
        // The refusal happens before any request, so the record must stay without a deletion.
        run(screen.removeDevice(current));
        QCOMPARE(sent(QStringLiteral("DELETE"), QStringLiteral("/v1/device/")), 0);

        // A device without a serial is refused with the fixed text.
        run(screen.removeDevice(QVariantMap{{QStringLiteral("name"), QStringLiteral("x")}}));
        QCOMPARE(message(), QStringLiteral("Device ID not found"));

        // Another device goes, and the backend forgets it.
        run(screen.removeDevice(other));
        QCOMPARE(sent(QStringLiteral("DELETE"), QStringLiteral("/v1/device/")), 1);
        QCOMPARE(message(), t().deviceRemovedSuccessfully());
        // The list has already shrunk when the removal ends; the test does not refresh it.
        QCOMPARE(screen.deviceCount(), 1);
        QCOMPARE(screen.usage(), QStringLiteral("1 / %1").arg(BackendData::kDeviceLimit));

        // The whole serial is copied.
        screen.copySerial(QString::fromLatin1(kThisSerial));
        QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromLatin1(kThisSerial));
    }

    // The account page's membership word: a running trial is neither an
    // active membership nor an expired one.
    void accountMembershipWord_data()
    {
        // Days are counted from the fake clock's present, and a negative number puts the end in
        // the past. The two trial rows differ in nothing else, so the date decides whether a trial
        // is running.
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("endsInDays");
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("trial");
        QTest::newRow("active") << "active" << 30 << true << false;
        QTest::newRow("trial running") << "trial" << 3 << false << true;
        QTest::newRow("trial ended") << "trial" << -1 << false << false;
        QTest::newRow("expired") << "expired" << -1 << false << false;
    }
    void accountMembershipWord()
    {
        QFETCH(QString, status);
        QFETCH(int, endsInDays);
        QFETCH(bool, active);
        QFETCH(bool, trial);
        signInEmail();
        // Taken from the fake clock, because the app judges the end date by that clock and not by
        // the machine's.
        const QDateTime now = clock->wallNow().toDateTime();
        const Json membership = {{"status", status.toStdString()},
                                 {"expired_at", now.addDays(endsInDays).toString(Qt::ISODate).toStdString()},
                                 {"created_at", now.toString(Qt::ISODate).toStdString()},
                                 {"updated_at", now.toString(Qt::ISODate).toStdString()},
                                 {"paid", status == u"active"}};
        // Changes the backend behind the client's back. The refresh on the next line is needed, as
        // the client still holds the membership from the sign-in.
        data->setMembership(data->accountByEmail(QString::fromLatin1(BackendData::kEmail))->id, membership);
        run(provider->membership()->refreshMembership());
        AccountScreen screen;
        screen.setEnvironment(environment());
        QCOMPARE(screen.isMembershipActive(), active);
        QCOMPARE(screen.isTrialRunning(), trial);
    }

    // ---- account deletion ------------------------------------------------------

    void aUserNameAccountGoesInOneStep()
    {
        signInUsername();
        AccountScreen screen;
        screen.setEnvironment(environment());
        run(screen.startDeletion());
        QVERIFY(screen.deletionShown());
        // An empty password sends nothing.
        peer->clearRecord();
        // The empty password is caught by the page itself, so not a single request goes out.
        run(screen.continueDeletion());
        QCOMPARE(message(), t().enterPasswordToConfirm());
        QCOMPARE(peer->requests().size(), 0);

        // Read after the sign-in and before the deletion, so the difference of one is the deleted
        // account.
        const int accounts = data->accountCount();
        screen.setPassword(QString::fromLatin1(BackendData::kPassword));
        run(screen.continueDeletion());
        QCOMPARE(data->accountCount(), accounts - 1);
        QVERIFY(!screen.codeStep());
        QCOMPARE(message(), t().accountDeletedSuccessfully());
        // The account is gone but the page stays for a moment, with the message on it. Advancing
        // the clock by the delay is what brings the navigation.
        QVERIFY(!moves.contains(QStringLiteral("go /profile")));
        clock->advance(AccountScreen::kLeaveDelay);
        QCOMPARE(moves, QStringList{QStringLiteral("go /profile")});
    }

    void anEmailAccountGoesWithTheMailedCode()
    {
        signInEmail();
        AccountScreen screen;
        screen.setEnvironment(environment());
        CodeInputBoxes boxes;
        screen.setCodeInput(&boxes);
        run(screen.startDeletion());
        screen.setPassword(QString::fromLatin1(BackendData::kPassword));
        run(screen.continueDeletion());
        QVERIFY(screen.codeStep());
        QCOMPARE(screen.resendSeconds(), 0);
        const QString code = data->codeSentTo(QString::fromLatin1(BackendData::kEmail)).value_or(QString());
        QCOMPARE(code.size(), 6);

        // Five digits are refused here; nothing is sent.
        peer->clearRecord();
        // Five digits do not complete the boxes, so the confirmation is called by hand, as the
        // button would do.
        boxes.input(0, code.left(5));
        run(screen.confirmDeletion());
        QCOMPARE(screen.codeError(), t().enterVerificationCode());
        QCOMPARE(peer->requests().size(), 0);

        // A wrong code marks the boxes and keeps the account.
        const int accounts = data->accountCount();
        boxes.clear();
        // Chosen to differ from the mailed code even when that is 000000.
        const QString wrong = code == u"000000" ? QStringLiteral("111111") : QStringLiteral("000000");
        boxes.input(0, wrong);
        // Waits for this exact text. The attempt before set a different error, so waiting for any
        // error at all could end before the server has answered.
        drive([&screen] { return screen.codeError() == AppLocalizations::instance()->invalidVerificationCode(); });
        QCOMPARE(data->accountCount(), accounts);
        QVERIFY(moves.isEmpty());

        // Back keeps the password; the right code deletes the account.
        screen.back();
        QVERIFY(!screen.codeStep());
        QCOMPARE(screen.password(), QString::fromLatin1(BackendData::kPassword));
        // Continuing asks for the code again, so it is read anew from the backend below; the
        // earlier one may no longer be the valid one.
        run(screen.continueDeletion());
        const QString fresh = data->codeSentTo(QString::fromLatin1(BackendData::kEmail)).value_or(QString());
        // Six digits in box 0 replace the wrong ones and submit by themselves, so the test waits
        // for the navigation.
        boxes.input(0, fresh);
        drive([this] { return !moves.isEmpty(); });
        QCOMPARE(data->accountCount(), accounts - 1);
        QCOMPARE(moves, QStringList{QStringLiteral("go /profile")});
        QVERIFY(!provider->account()->isAuthenticated());
    }

    void aGuestIsOnlyForgottenHere()
    {
        signInGuest();
        AccountScreen screen;
        screen.setEnvironment(environment());
        const int accounts = data->accountCount();
        peer->clearRecord();
        // One call does the whole job: a guest has no password to ask for and no code to wait for.
        run(screen.startDeletion());
        QVERIFY(!provider->account()->isAuthenticated());
        QCOMPARE(sent(QStringLiteral("POST"), QStringLiteral("/v1/auth/delete")), 0);
        QCOMPARE(sent(QStringLiteral("DELETE"), QStringLiteral("/v1/device/")), 0);
        // The backend keeps the guest's account; what ends is the session on this side.
        QCOMPARE(data->accountCount(), accounts);
        QCOMPARE(moves, QStringList{QStringLiteral("go /profile")});
    }

    void aLostSessionLeadsToTheSignInInvitation()
    {
        signInEmail();
        AccountScreen screen;
        screen.setEnvironment(environment());
        // The session ends while the page is open, without a call to the page. It has to notice
        // the change by itself and leave, and the address it goes to asks for the sign-in guide.
        run(provider->logout(true));
        drive([this] { return !moves.isEmpty(); });
        QCOMPARE(moves, QStringList{QStringLiteral("go /profile?showLoginGuide=true")});
    }
};

} // namespace tst_profilescreens_ns

LUMVAREN_TEST_MAIN(tst_profilescreens_ns::TestProfileScreens)
#include "tst_profilescreens.moc"
