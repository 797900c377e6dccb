// The sign-in, password reset and registration screens over ApiProvider
// against the local backend on the fake clock: what they send, what they
// show and where they lead, and the legal documents' sheets.
#include "apiclient.h"
#include "apiprovider.h"
#include "apiservice.h"
#include "applocalizations.h"
#include "appsettings.h"
#include "backenddata.h"
#include "codeinputboxes.h"
#include "configvault.h"
#include "credentialstore.h"
#include "korrinmessenger.h"
#include "legaldocumentdialog.h"
#include "loginscreen.h"
#include "networkmanager.h"
#include "peercase.h"
#include "pooledhttpclient.h"
#include "preferences.h"
#include "profilescreen.h"
#include "registerscreen.h"
#include "settingsprovider.h"
#include "sliceprovidercase.h"
#include "taskrunner.h"
#include "testmain.h"

#include <QTemporaryDir>
#include <QTest>

namespace tst_accountscreens_ns {

using namespace std::chrono_literals;

namespace {

const DriveOptions kPeerDrive = SliceProviderCase::kDrive;
// Given to the backend as its support address in initTestCase() and expected again at the end of
// the network failure text.
const QString kSupport = QStringLiteral("help@lumvaren.test");

} // namespace

// init() gives each test a new clock, backend data, settings directory and credential store, while
// the peer and the singletons live on. A test builds a screen with environment(), drives its tasks
// on the fake clock, then checks three things: the message in KorrinMessenger, the navigation in
// `steps` and the requests the peer recorded.
class TestAccountScreens : public QObject, protected SliceProviderCase
{
    Q_OBJECT

    QObject messageArea;

    // Where the screens led, with the monotonic time of each step.
    struct Step
    {
        QString kind; // "go", "push" or "pop"
        QString target;
        // Read from the fake clock, so a delay can be measured without waiting in real time.
        qint64 atMs;
    };
    QList<Step> steps;
    // The answer that both `canPop` and `pop` give to a screen.
    bool pageBelow = true;

    // The environment holds plain pointers to the current run's provider and settings. Call it
    // after start(), and let the screens end before cleanup() ends the run; screens that are
    // locals of a test do so.
    AccountEnvironment environment()
    {
        AccountEnvironment env;
        env.api = provider.get();
        env.settings = settings.get();
        // The clock is looked up through `this` at the moment of a step, so the time stored is
        // that of the navigation and not that of building the environment.
        const auto now = [this] { return qint64(clock->monotonicNow().count()); };
        env.go = [this, now](const QString &p) { steps.append({QStringLiteral("go"), p, now()}); };
        env.push = [this, now](const QString &p) { steps.append({QStringLiteral("push"), p, now()}); };
        // The result is stored as text, so a screen that returns the boolean true shows up as
        // "true" in `target`.
        env.pop = [this, now](const QVariant &r) {
            steps.append({QStringLiteral("pop"), r.toString(), now()});
            return pageBelow;
        };
        env.canPop = [this] { return pageBelow; };
        return env;
    }

    // Moves the fake clock until `done` holds. Use it for work that a screen starts by itself,
    // such as a delayed navigation or a submission set off by the code boxes, where the test has
    // no task to wait for.
    void drive(const std::function<bool()> &done)
    {
        QVERIFY(driveFakeClock(*clock, done, kPeerDrive));
    }
    // Drives a task without a result to its end. Tasks that return something, such as logout and
    // login, are put in a TaskWatch of their own type so that the value can be read afterwards.
    void run(QCoro::Task<> task)
    {
        TaskWatch<> watch(std::move(task));
        QVERIFY(runToCompletion(*clock, watch, kPeerDrive));
    }
    QString message() const { return KorrinMessenger::instance()->message(); }
    QString messageKind() const { return KorrinMessenger::instance()->kindName(); }
    AppLocalizations &t() const { return *AppLocalizations::instance(); }

    // The last request to `key` as the backend recorded it.
    Json lastBody(const QString &path) const
    {
        // The path must match exactly and include the `/v1` prefix, unlike the keys of setFault()
        // and count(), which are written as `POST /auth/login`.
        const QList<PeerRequest> requests = peer->requests();
        // Walks from the newest request back, so after a repeated call the latest body is
        // returned. No match, or a body that is not JSON, gives a null Json.
        for (auto it = requests.crbegin(); it != requests.crend(); ++it) {
            if (it->path == path)
                return JsonText::parse(it->body).value_or(Json());
        }
        return Json();
    }

    // A run of the app over the test's settings file, not yet started up.
    void start() { newRun(false); }
    // Runs the startup to its end so that the client has a server to talk to. Tests that send
    // requests call it first; the one about a missing endpoint leaves it out on purpose.
    void endpointFound() { run(service->ensureStartup()); }

private slots:
    void initTestCase()
    {
        // One peer serves the whole class, started with the support address among its settings. If
        // it cannot start, the reason is printed with the failure.
        QVERIFY2(startPeer({{QString::fromLatin1(AppSettings::SupportEmail), kSupport}}), qPrintable(peers.errorString()));
        AppLocalizations::instance()->useLanguage(QStringLiteral("en"));
        KorrinMessenger::instance()->attachHost(&messageArea);
    }

    void cleanupTestCase()
    {
        // The host is detached while `messageArea` still exists, since the messenger singleton
        // outlives this object's tests.
        KorrinMessenger::instance()->detachHost(&messageArea);
        endAll();
    }

    // The clock, data, directory and credential store are renewed before start(), which comes last
    // so that the new run begins with them in place. The singleton messenger is hidden too, as it
    // would otherwise carry a message over from the previous test.
    void init()
    {
        clock = std::make_unique<FakeClock>();
        data = peers.freshData();
        dir = std::make_unique<QTemporaryDir>();
        creds = std::make_unique<MemoryCredentialStore>();
        // The singleton gets a plain pointer; `creds` keeps the ownership and must live as long as
        // the run.
        CredentialStore::setInstance(creds.get());
        steps.clear();
        pageBelow = true;
        KorrinMessenger::instance()->hide();
        start();
    }

    void cleanup() { end(); }

    // ---- sign-in -----------------------------------------------------------

    void signInLeavesForTheDashboardAfterHalfASecond()
    {
        endpointFound();
        LoginScreen screen;
        screen.setEnvironment(environment());
        // Two blanks before the address and one after it, to be checked against the body sent
        // below.
        screen.setIdentifier(QStringLiteral("  ") + QString::fromLatin1(BackendData::kEmail) + QStringLiteral(" "));
        screen.setPassword(QString::fromLatin1(BackendData::kPassword));
        const qint64 t0 = clock->monotonicNow().count();
        TaskWatch<> submit(screen.submitLogin());
        QVERIFY(runToCompletion(*clock, submit, kPeerDrive));
        QVERIFY(provider->account()->isAuthenticated());
        QCOMPARE(message(), t().signIn());
        QCOMPARE(messageKind(), QStringLiteral("KorrinMessengerType.success"));
        // The identifier went trimmed.
        QCOMPARE(QString::fromStdString(lastBody(QStringLiteral("/v1/auth/login"))["email"].get<std::string>()),
                 QString::fromLatin1(BackendData::kEmail));
        // Taken when the submission has finished. The list of steps is still empty at this point,
        // so the navigation comes from a delay that outlasts the task.
        const qint64 signedInAt = clock->monotonicNow().count();
        QVERIFY(steps.isEmpty());
        drive([this] { return !steps.isEmpty(); });
        QCOMPARE(steps.size(), 1);
        QCOMPARE(steps[0].kind, QStringLiteral("go"));
        QCOMPARE(steps[0].target, QStringLiteral("/dashboard"));
        // The stricter of the two bounds: the half second counts from the end of the sign-in, not
        // from pressing the button. Both are lower bounds, so a later step would pass as well.
        QVERIFY(steps[0].atMs - signedInAt >= 500);
        QVERIFY(steps[0].atMs - t0 >= 500);
    }

    // The shown texts are literals, which is why the language is set to English in initTestCase().
    void failedSignInShowsTheServersTextOrTheFallback_data()
    {
        QTest::addColumn<QString>("serverMessage");
        QTest::addColumn<QString>("shown");
        QTest::newRow("server's words") << "Invalid credentials" << "Invalid credentials";
        QTest::newRow("no words: the fallback") << "" << "Login failed";
    }

    void failedSignInShowsTheServersTextOrTheFallback()
    {
        QFETCH(QString, serverMessage);
        QFETCH(QString, shown);
        endpointFound();
        // Just the row without words needs a fault: code 403 with an empty message. In the other
        // row the backend itself refuses the wrong password and supplies the text.
        if (serverMessage.isEmpty()) {
            PeerFault mute;
            mute.code = 403;
            mute.message = QString();
            peer->setFault(QStringLiteral("POST /auth/login"), mute);
        }
        LoginScreen screen;
        screen.setEnvironment(environment());
        screen.setIdentifier(QString::fromLatin1(BackendData::kEmail));
        screen.setPassword(QStringLiteral("SECRET-wrong"));
        run(screen.submitLogin());
        QCOMPARE(message(), shown);
        QCOMPARE(messageKind(), QStringLiteral("KorrinMessengerType.error"));
        drive([] { return true; });
        // A refused sign-in must not lead anywhere.
        QVERIFY(steps.isEmpty());
        QCOMPARE(screen.password(), QStringLiteral("SECRET-wrong")); // the form keeps its content
    }

    void fieldErrorsSendNothing()
    {
        // With an endpoint in place, the zero count at the end can be put down to the field checks
        // and not to a missing server.
        endpointFound();
        LoginScreen screen;
        screen.setEnvironment(environment());
        // Seven characters, one short of a user name, and no password is set. Both errors are
        // expected together, so the check does not stop at the first field.
        screen.setIdentifier(QStringLiteral("abcd123"));
        run(screen.submitLogin());
        QCOMPARE(screen.identifierError(), t().loginIdentifierHint());
        QCOMPARE(screen.passwordError(), t().enterYourPassword());
        QCOMPARE(peer->count(QStringLiteral("POST /auth/login")), 0);
    }

    void withoutEndpointTheDiscoveringTextAndADiscovery()
    {
        // The network manager is a singleton, so what earlier tests left in it is cleared first.
        // The next two checks confirm the starting point: no endpoint and no startup in progress.
        NetworkManager::instance().resetForTests();
        QVERIFY(!client->hasEndpoint());
        QVERIFY(!service->isStartupRunning());
        LoginScreen screen;
        screen.setEnvironment(environment());
        screen.setIdentifier(QString::fromLatin1(BackendData::kEmail));
        screen.setPassword(QString::fromLatin1(BackendData::kPassword));
        TaskWatch<> submit(screen.submitLogin());
        // The clock has not been driven yet, so the submission must end at once instead of waiting
        // for the discovery.
        QVERIFY(submit.done());
        QCOMPARE(message(), t().connectingToServer());
        QVERIFY(service->isStartupRunning()); // a forced discovery runs
        // Even after the discovery has run to its end no sign-in is sent: the submission is not
        // kept and repeated, and the user has to press the button again.
        run(service->ensureStartup());
        QCOMPARE(peer->count(QStringLiteral("POST /auth/login")), 0);
    }

    void networkFailureAfterARecordedDiscoveryFailureNamesItsReason()
    {
        endpointFound();
        // Recorded by hand once the endpoint is found, so the screen has both a working address
        // and a known reason to name when the request below is cut off.
        NetworkManager::instance().recordFailure(DiscoveryFailureReason::cloudflareBlocked, std::nullopt);
        peer->setFault(QStringLiteral("POST /auth/login"), PeerFault::reset());
        LoginScreen screen;
        screen.setEnvironment(environment());
        screen.setIdentifier(QString::fromLatin1(BackendData::kEmail));
        screen.setPassword(QString::fromLatin1(BackendData::kPassword));
        run(screen.submitLogin());
        // The text of the reason recorded by then (the failed request may
        // have recorded a newer one), with the support address.
        const auto &failure = NetworkManager::instance().lastFailure();
        // Checked before the reason is read, since there may be no recorded failure.
        QVERIFY(failure);
        QCOMPARE(message(), LoginScreen::failureMessages().forReason(failure->reason));
        QVERIFY(message().endsWith(kSupport));
        // The general text would hide the reason, so it must not appear here.
        QVERIFY(message() != t().loginFailed());
    }

    // ---- password reset ----------------------------------------------------

    void resetToANewPassword()
    {
        endpointFound();
        const QString address = QString::fromLatin1(BackendData::kEmail);
        const QString fresh = QStringLiteral("SECRET-new-pass");
        LoginScreen screen;
        screen.setEnvironment(environment());
        CodeInputBoxes boxes;
        // Links the boxes to the screen, so that filling the last one submits the code without a
        // button.
        screen.setCodeInput(&boxes);
        screen.setIdentifier(address);
        screen.openResetPassword();
        QVERIFY(screen.isResetMode());
        // An address typed in the sign-in form is carried over to the reset form. A user name is
        // not, as the next test shows.
        QCOMPARE(screen.resetEmail(), address);

        // The mismatch is reported before the length.
        screen.setNewPassword(QStringLiteral("short"));
        // Both entries are five characters long and they differ, so either error could apply. The
        // message shows which check comes first, and the step stays at 0.
        screen.setConfirmPassword(QStringLiteral("other"));
        run(screen.sendResetCode());
        QCOMPARE(message(), t().passwordsDoNotMatch());
        QCOMPARE(screen.resetStep(), 0);

        screen.setNewPassword(fresh);
        screen.setConfirmPassword(fresh);
        run(screen.sendResetCode());
        QCOMPARE(screen.resetStep(), 1);
        QCOMPARE(message(), t().verificationCodeSent());
        // The code is read from the backend's record of what it mailed. If nothing was mailed, the
        // empty string fails the size check.
        const QString code = data->codeSentTo(address).value_or(QString());
        QCOMPARE(code.size(), 6);

        // Five digits and the button: the prompt; the sixth digit resets.
        boxes.input(0, code.left(5));
        run(screen.confirmPasswordReset());
        QCOMPARE(message(), t().enterVerificationCode());
        // The single request is the one that asked for the code. The attempt with five digits
        // added none.
        QCOMPARE(peer->count(QStringLiteral("POST /auth/reset")), 1);
        // No confirm call follows: filling box 5 completes the code and starts the reset. The test
        // holds no task for it and therefore waits for the navigation.
        boxes.input(5, code.mid(5));
        drive([this] { return !steps.isEmpty(); });
        QCOMPARE(steps[0].target, QStringLiteral("/dashboard"));
        QCOMPARE(message(), t().passwordResetSuccessfully());
        QVERIFY(provider->account()->isAuthenticated());

        // The new password signs in.
        TaskWatch<ResultMap> out(provider->logout(true));
        // The reset has signed the user in, so the session is closed first. Otherwise the sign-in
        // below would not prove that the new password is accepted.
        QVERIFY(runToCompletion(*clock, out, kPeerDrive));
        QVERIFY(!provider->account()->isAuthenticated());
        TaskWatch<bool> again(provider->login(address, fresh));
        QVERIFY(runToCompletion(*clock, again, kPeerDrive));
        QVERIFY(*again.value());
    }

    void backThroughTheResetPanel()
    {
        LoginScreen screen;
        screen.setEnvironment(environment());
        CodeInputBoxes boxes;
        screen.setCodeInput(&boxes);
        // A user name: the hint, and no address filled in.
        screen.setIdentifier(QStringLiteral("abcd1234"));
        screen.openResetPassword();
        QCOMPARE(message(), t().usernameAccountNoEmailReset());
        QCOMPARE(screen.resetEmail(), QString());
        screen.setResetEmail(QStringLiteral("ann@mail.io"));
        screen.setNewPassword(QStringLiteral("SECRET-12345"));
        // Two digits are enough to show that going back empties the boxes along with the address
        // and the passwords.
        boxes.input(0, QStringLiteral("12"));
        screen.onBack();
        QVERIFY(!screen.isResetMode());
        QCOMPARE(screen.resetEmail(), QString());
        QCOMPARE(screen.newPassword(), QString());
        QCOMPARE(boxes.code(), QString());
        // The first back closed the reset panel and stayed on the screen; this second one leaves
        // it.
        screen.onBack();
        QCOMPARE(steps.constLast().target, QStringLiteral("/profile"));
    }

    // ---- registration ------------------------------------------------------

    void usernameRegistrationWithAReferralCode()
    {
        endpointFound();
        RegisterScreen screen;
        screen.setEnvironment(environment());
        // The underscore and the exclamation mark are dropped on entry, which leaves twelve
        // characters, within the range for a user name.
        screen.setUsername(QStringLiteral("carol_2024!xyz"));
        QCOMPARE(screen.username(), QStringLiteral("carol2024xyz"));
        screen.setPassword(QStringLiteral("SECRET-pw-1"));
        screen.setConfirmPassword(QStringLiteral("SECRET-pw-1"));
        // Seven characters plus 40 make 47. The field keeps the first 32 in upper case: `FRIEND-`
        // and 25 times X.
        screen.setReferralCode(QStringLiteral("friend-") + QString(40, QLatin1Char('x')));
        QCOMPARE(screen.referralCode().size(), 32);
        const QString referral = screen.referralCode();
        QVERIFY(referral.startsWith(QStringLiteral("FRIEND-XXX")));

        // Unticked consents stop it; the first is named first.
        screen.setConsents(false, false);
        run(screen.registerUsername());
        QCOMPARE(message(), t().confirmAgeRequired());
        screen.setConsents(true, true);

        run(screen.registerUsername());
        QCOMPARE(message(), t().registrationSuccessful());
        const Json body = lastBody(QStringLiteral("/v1/auth/register"));
        QCOMPARE(QString::fromStdString(body["username"].get<std::string>()), QStringLiteral("carol2024xyz"));
        QCOMPARE(QString::fromStdString(body["referrer"].get<std::string>()), referral);
        // A user-name account is registered without the field, not with an empty one.
        QVERIFY(!body.contains("email"));
        drive([this] { return !steps.isEmpty(); });
        QCOMPARE(steps[0].target, QStringLiteral("/dashboard"));

        // The same name again: taken.
        RegisterScreen second;
        second.setEnvironment(environment());
        second.setUsername(QStringLiteral("carol2024xyz"));
        second.setPassword(QStringLiteral("SECRET-pw-1"));
        second.setConfirmPassword(QStringLiteral("SECRET-pw-1"));
        // A prepared answer stands for the refusal, so the test does not depend on how the backend
        // treats a duplicate name. The screen shows its own localized text in place of the
        // server's words.
        PeerFault taken;
        taken.code = 409;
        taken.message = QStringLiteral("Username ALREADY TAKEN");
        peer->setFault(QStringLiteral("POST /auth/register"), taken);
        // No consents are set on this second screen, and the request still goes out: a new screen
        // does not hold the registration back for them.
        run(second.registerUsername());
        QCOMPARE(message(), t().usernameTaken());
    }

    void fromAPurchaseItReturnsToTheCaller_data()
    {
        QTest::addColumn<bool>("registers");
        QTest::newRow("registered: true") << true;
        QTest::newRow("back: false") << false;
    }

    void fromAPurchaseItReturnsToTheCaller()
    {
        QFETCH(bool, registers);
        endpointFound();
        RegisterScreen screen;
        screen.setEnvironment(environment());
        screen.setFromPurchase(true);
        if (!registers) {
            // Going back returns at once, so this branch has nothing to drive. Registering leaves
            // after a delay and needs the clock.
            screen.onBack();
        } else {
            screen.setUsername(QStringLiteral("dora12345"));
            screen.setPassword(QStringLiteral("SECRET-pw-1"));
            screen.setConfirmPassword(QStringLiteral("SECRET-pw-1"));
            run(screen.registerUsername());
            drive([this] { return !steps.isEmpty(); });
        }
        QCOMPARE(steps.size(), 1);
        // A caller is waiting for the result, so the screen must pop with it instead of going to
        // the dashboard as in the test above.
        QCOMPARE(steps[0].kind, QStringLiteral("pop"));
        QCOMPARE(steps[0].target, registers ? QStringLiteral("true") : QStringLiteral("false"));
    }

    void emailRegistrationThroughTheCodeStep()
    {
        endpointFound();
        const QString address = QStringLiteral("erin+vpn@mail.lumvaren.test");
        RegisterScreen screen;
        screen.setEnvironment(environment());
        CodeInputBoxes boxes;
        screen.setCodeInput(&boxes);
        screen.setSignupMode(QStringLiteral("email"));
        screen.setEmail(address);
        screen.setPassword(QStringLiteral("SECRET-pw-2"));
        screen.setConfirmPassword(QStringLiteral("SECRET-pw-2"));
        run(screen.requestEmailCode());
        QVERIFY(screen.showCodeStep());
        QCOMPARE(screen.resendCountdown(), 0); // resend available at once
        const QString first = data->codeSentTo(address).value_or(QString());
        QCOMPARE(first.size(), 6);

        // A resend locks the link for 60 s, counted down on the clock.
        run(screen.resendCode());
        // The first request left the counter at 0; it is the resend that starts it. One second and
        // then 59 more bring it from 60 through 59 to 0.
        QCOMPARE(screen.resendCountdown(), 60);
        QCOMPARE(message(), t().verificationCodeSent());
        clock->advance(1s);
        QCOMPARE(screen.resendCountdown(), 59);
        clock->advance(59s);
        QCOMPARE(screen.resendCountdown(), 0);

        // A wrong code keeps the step open with the error under the boxes;
        // typing removes it.
        const QString code = data->codeSentTo(address).value_or(QString());
        // Picks a code that is certain to differ: 000000, or 111111 in the case that the real one
        // is 000000.
        const QString wrong = code == u"000000" ? QStringLiteral("111111") : QStringLiteral("000000");
        boxes.input(0, wrong);
        drive([&screen] { return !screen.codeError().isEmpty(); });
        QCOMPARE(screen.codeError(), t().invalidVerificationCode());
        QVERIFY(screen.showCodeStep());
        // Any edit of the boxes counts as typing here: emptying the last one is enough to remove
        // the error.
        boxes.erase(5);
        QCOMPARE(screen.codeError(), QString());
        // Five wrong digits are still in place. A whole code given to box 0 replaces them and
        // submits itself again.
        boxes.input(0, code);
        drive([this] { return !steps.isEmpty(); });
        QCOMPARE(steps[0].target, QStringLiteral("/dashboard"));
        QCOMPARE(provider->account()->email(), std::optional<QString>(address));
    }

    void anAccountRegisteredAtOnceSkipsTheCodeStep()
    {
        endpointFound();
        const QString address = QStringLiteral("fay@mail.lumvaren.test");
        // The account is put straight into the backend's data, so that the token issued for it
        // below belongs to a real account.
        const QString id = data->addAccount(address, std::nullopt, QStringLiteral("SECRET-pw-3"));
        PeerFault atOnce;
        // Code 0 marks success, so the fault mechanism serves here to replace the usual answer
        // with one that already carries an id and a token.
        atOnce.code = 0;
        atOnce.data = Json{{"id", id.toInt()}, {"token", data->issueToken(id).toStdString()}};
        peer->setFault(QStringLiteral("POST /auth/register"), atOnce);
        RegisterScreen screen;
        screen.setEnvironment(environment());
        screen.setSignupMode(QStringLiteral("email"));
        screen.setEmail(address);
        screen.setPassword(QStringLiteral("SECRET-pw-3"));
        screen.setConfirmPassword(QStringLiteral("SECRET-pw-3"));
        run(screen.requestEmailCode());
        // With a token in the answer there is nothing left to confirm, so the screen signs in
        // directly.
        QVERIFY(!screen.showCodeStep());
        QVERIFY(provider->account()->isAuthenticated());
        drive([this] { return !steps.isEmpty(); });
        QCOMPARE(steps[0].target, QStringLiteral("/dashboard"));
    }

    // ---- legal documents ---------------------------------------------------

    void completeDocumentsSkipWhatIsMalformed()
    {
        QCOMPARE(JsonText::toQString(LegalDocumentDialog::completeDocuments(Json())), JsonText::toQString(Json::array()));
        // Both texts are present, but the object is not inside an array, so nothing is taken from
        // it.
        QCOMPARE(JsonText::toQString(LegalDocumentDialog::completeDocuments(Json{{"user_agreement", "U"}, {"privacy_policy", "P"}})), JsonText::toQString(Json::array()));
        const Json good{{"user_agreement", "U"}, {"privacy_policy", "P"}};
        // Four entries: a number, a blank policy, an agreement that is not text, and a complete
        // pair. An entry counts only when both of its texts are usable, so one remains.
        const Json list = Json::array({7, Json{{"user_agreement", "U"}, {"privacy_policy", "  "}},
                                       Json{{"user_agreement", 3}, {"privacy_policy", "P"}}, good});
        QCOMPARE(JsonText::toQString(LegalDocumentDialog::completeDocuments(list)), JsonText::toQString(Json::array({good})));
        // Blanks and line breaks around the text are removed before it is shown.
        QCOMPARE(LegalDocumentDialog::displayText(QStringLiteral("\n\n  Terms.\n\n")), QStringLiteral("Terms."));
        QCOMPARE(LegalDocumentDialog::displayText(std::optional<QString>()), t().serviceUnavailable());
    }

    void theConsentLinksShowTheServersDocuments()
    {
        endpointFound();
        LegalDocumentDialog *dialog = LegalDocumentDialog::instance();
        // This first opening also leaves the server's documents behind as the earlier answer that
        // the blank policy below falls back on. Swapping the two openings would break the test.
        run(ProfileScreen::openUserAgreement(nullptr, provider.get()));
        QCOMPARE(dialog->lastTitle(), t().termsOfUse());
        QCOMPARE(dialog->lastText(), QStringLiteral("By using Lumvaren you agree to these terms."));
        // A blank policy from the server, nothing cached but the first answer.
        data->setLegalData(Json{{"legals", Json::array({Json{{"user_agreement", "T"}, {"privacy_policy", " "}}})}});
        // The entry is incomplete because of its blank policy, so the text from the first answer
        // is shown instead of an empty sheet.
        run(ProfileScreen::openPrivacyPolicy(nullptr, provider.get()));
        QCOMPARE(dialog->lastTitle(), t().privacyPolicy());
        QCOMPARE(dialog->lastText(), QStringLiteral("Lumvaren keeps no logs of your traffic."));
        // Without any document: the unavailable text.
        LegalDocumentDialog::instance()->showDocument(LegalDocumentDialog::Kind::privacyPolicy, nullptr, std::nullopt);
        QCOMPARE(dialog->lastText(), t().serviceUnavailable());
    }
};

} // namespace tst_accountscreens_ns

LUMVAREN_TEST_MAIN(tst_accountscreens_ns::TestAccountScreens)
#include "tst_accountscreens.moc"
