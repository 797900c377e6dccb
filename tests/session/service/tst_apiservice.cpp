// ApiService's session against the local backend over verified TLS: the
// session kept across a restart (settings file and credential store, never
// the token in the file), the start-up sequence, the session check against
// the sign-in counter, the sign-out revoke and its 5 s limit on the fake
// clock, the membership and the authenticated-data load, and no secret in
// any log line.
#include "apiservicerig.h"
#include "testmain.h"

namespace tst_apiservice_ns {

// Drives ApiService through sign-in, restart, start-up, session check, sign-out and the loads that
// need a session, and compares its results with what reached the local backend, the settings file
// and the credential store. Each test begins with the rig's freshly started service; calling
// startService again stands for a new process over the same file and store, and replaces the
// service and client objects. Plain flows run to their end through runOnRealClock. Timed ones
// create a DrainedClock, start the call in a TaskWatch and then move the clock, so the clock is
// declared before the watches and outlives them.
class TestApiService : public ApiServiceRig
{
    Q_OBJECT

private slots:
    // ---- the session across a restart -------------------------------------

    void sessionSurvivesARestart()
    {
        const ResultMap r = runOnRealClock(service->login(email(), password()));
        QCOMPARE(r.code, 0);
        QCOMPARE(r.message, QStringLiteral("Login successful"));
        // Copied out now, because the restart below destroys the service and client that hold it.
        const QString token = QString::fromStdString(r.dataValue("token").get<std::string>());
        QVERIFY(token.startsWith(QLatin1String("SECRET-token-")));
        COMPARE_JSON(r.dataValue("user")["email"], BackendData::kEmail);
        QCOMPARE(client->token(), token);
        const QString deviceId = service->currentDeviceId().value();

        // Nothing but the settings file and the credential store carries over, so whatever the new
        // service knows was read from those two.
        startService();
        QVERIFY(service->isAuthenticated());
        QVERIFY(service->restoredFromStorage());
        QCOMPARE(service->token(), token);
        QCOMPARE(client->token(), token);
        QCOMPARE(service->currentDeviceId(), deviceId);
        COMPARE_JSON((*service->currentUser())["role"], "user"); // every member the server sent
        QVERIFY(storedInFile(StorageKeys::currentUser()));
        QVERIFY(storedInFile(StorageKeys::authTokenTimestamp()));
        QVERIFY(!storedInFile(StorageKeys::authToken()));
        // The raw bytes are searched as well as the key, so a token saved under another key or
        // inside the user's JSON would be found too.
        QVERIFY(!TestPaths::readFile(iniPath).contains(token.toUtf8()));
        QVERIFY(!TestPaths::readFile(iniPath).contains("SECRET-"));
        QCOMPARE(creds->peek(StorageKeys::authToken()), token);

        // Shows that the restored token is still accepted by the server and not merely present.
        const ResultMap check = runOnRealClock(service->refreshSession(true));
        QCOMPARE(check.message, QStringLiteral("Authentication valid"));
        COMPARE_JSON(check.dataValue("authenticated"), true);
    }

    void corruptStoredUserRestoresNothing_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("user");
        // The user is valid here; an empty token alone must be enough to restore nothing.
        QTest::newRow("empty token") << "" << R"({"id":"1"})";
        // This parses as JSON but is no object, while the next row does not parse at all.
        QTest::newRow("user is a list") << "SECRET-token-9" << "[]";
        QTest::newRow("user is no JSON") << "SECRET-token-9" << "{";
    }

    void corruptStoredUserRestoresNothing()
    {
        QFETCH(QString, token);
        QFETCH(QString, user);
        creds->put(StorageKeys::authToken(), token);
        // startService replaces prefs with a new object over the same file, so this value is read
        // back from disk, not from memory.
        prefs->setString(StorageKeys::currentUser(), user);
        startService();
        QVERIFY(!service->currentUser());
        QVERIFY(!service->restoredFromStorage());
        QVERIFY(storedInFile(StorageKeys::currentUser())); // left until a sign-in or sign-out
    }

    // ---- the start-up sequence ----------------------------------------------

    void startupSequence()
    {
        // Signing in and restarting gives the start-up a restored session to check.
        signInAnn();
        startService();
        StartupTrace::begin();
        // Drops the sign-in's own requests, which include a POST /user, so that the counts below
        // belong to the start-up alone.
        peer->clearRecord();
        DrainedClock drained;
        FakeClock &clock = drained.clock;
        TaskWatch<> run(service->ensureStartup());
        QVERIFY(runToCompletion(clock, run, withPeer()));

        // The marks, in order, after the one of the process start.
        QStringList marks;
        // A trace line ends with its time in ms, two spaces and the label. Only the end is matched
        // because the time varies; a mark written twice would show up twice in the list and fail
        // the comparison.
        for (const QString &line : log->lines(QStringLiteral("StartupTrace"))) {
            for (const char *label : {"start-up sequence begin", "endpoint settled", "session refreshed"}) {
                if (line.endsWith(QLatin1String("ms  ") + QLatin1String(label)))
                    marks << QString::fromLatin1(label);
            }
        }
        QCOMPARE(marks, (QStringList{QStringLiteral("start-up sequence begin"), QStringLiteral("endpoint settled"),
                                     QStringLiteral("session refreshed")}));
        // One exchange: the bootstrap carried the session check's answer.
        QCOMPARE(sent(QStringLiteral("POST /bootstrap")), 1);
        QCOMPARE(sent(QStringLiteral("POST /user")), 0);
        QVERIFY(service->isAuthenticated());
        QVERIFY(!client->isBootstrapWindowOpen());
        QVERIFY(service->lastStartupAt());
    }

    void startupRunsOnceAndRests()
    {
        DrainedClock drained;
        FakeClock &clock = drained.clock;
        TaskWatch<> first(service->ensureStartup());
        // Asked while the first run is on its way, the second call joins it: both finish after a
        // single bootstrap.
        TaskWatch<> second(service->ensureStartup());
        QVERIFY(service->isStartupRunning());
        QVERIFY(driveFakeClock(clock, [&] { return first.done() && second.done(); }, withPeer()));
        QCOMPARE(sent(QStringLiteral("POST /bootstrap")), 1);

        // 10 s later: done at once, nothing sent; forced: a run.
        clock.advance(10s);
        // Done without the clock being driven, so the call was answered on the spot.
        TaskWatch<> rested(service->ensureStartup());
        QVERIFY(rested.done());
        QVERIFY(!service->isStartupRunning());
        QCOMPARE(sent(QStringLiteral("POST /bootstrap")), 1);
        TaskWatch<> forced(service->ensureStartup(true));
        QVERIFY(runToCompletion(clock, forced, withPeer()));
        QCOMPARE(sent(QStringLiteral("POST /bootstrap")), 2);

        // After the rest: a run again.
        clock.advance(31s);
        TaskWatch<> later(service->ensureStartup());
        QVERIFY(runToCompletion(clock, later, withPeer()));
        QCOMPARE(sent(QStringLiteral("POST /bootstrap")), 3);
    }

    void startupThatFindsNoBackend()
    {
        // The refusal is set on the host the rig's endpoint setting names, so the sequence cannot
        // get past finding its endpoint.
        peer->setHostRule(QStringLiteral("api.lumvaren.test"), PeerHostRule::Refuse);
        StartupTrace::begin();
        DrainedClock drained;
        FakeClock &clock = drained.clock;
        TaskWatch<> run(service->ensureStartup());
        QVERIFY(runToCompletion(clock, run, withPeer()));
        // Serving again comes before the checks, since a failing one leaves the function at once;
        // the second run below also needs the host.
        peer->setHostRule(QStringLiteral("api.lumvaren.test"), PeerHostRule::Serve);
        QVERIFY(StartupTrace::elapsedOf(QStringLiteral("start-up sequence begin")));
        QVERIFY(!StartupTrace::elapsedOf(QStringLiteral("endpoint settled")));
        QVERIFY(!StartupTrace::elapsedOf(QStringLiteral("session refreshed")));
        // A failed run leaves no start-up time, so no rest begins and the next call needs no
        // force.
        QVERIFY(!service->lastStartupAt());
        QVERIFY(!client->isBootstrapWindowOpen());
        QCOMPARE(sent(QStringLiteral("POST /user")), 0);
        // The next call runs the whole sequence again.
        TaskWatch<> again(service->ensureStartup());
        // Still running right after the call, unlike a call during the rest, which is done at
        // once.
        QVERIFY(service->isStartupRunning());
        QVERIFY(runToCompletion(clock, again, withPeer()));
    }

    // ---- the session check ------------------------------------------------

    void restoredSessionCheckedByTheServer_data()
    {
        QTest::addColumn<int>("userCode");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("valid") << 0 << "Authentication valid" << true;
        // A server error says nothing about the token, so the session stays and the answer is
        // marked as cached.
        QTest::newRow("server error keeps it") << 500 << "Using cached authentication" << true;
        QTest::newRow("rejected drops token and user") << 401 << "Not authenticated" << false;
    }

    void restoredSessionCheckedByTheServer()
    {
        QFETCH(int, userCode);
        QFETCH(QString, message);
        QFETCH(bool, signedIn);
        signInAnn();
        startService();
        QVERIFY(service->restoredFromStorage());
        // Set only after the sign-in, which asks for POST /user itself and would otherwise meet
        // the fault.
        if (userCode != 0)
            peer->setFault(QStringLiteral("POST /user"), answer(userCode, QStringLiteral("nope")));
        QStringList announced;
        // Connected after the restart, because startService builds a new service and a connection
        // to the old one would be gone.
        connect(service.get(), &ApiService::userEvent, this, [&](const Json &u) { announced.append(JsonText::toQString(u)); });

        const ResultMap r = runOnRealClock(service->checkAuth(true));
        // The code is 0 even when the server rejects the token; callers must look at
        // "authenticated" to learn the outcome.
        QCOMPARE(r.code, 0);
        QCOMPARE(r.message, message);
        COMPARE_JSON(r.dataValue("authenticated"), signedIn);
        // The service, the client, the credential store and the settings file must agree. A token
        // left in any one of them after a 401 would outlive the session it belonged to.
        QCOMPARE(service->isAuthenticated(), signedIn);
        QCOMPARE(service->token().has_value(), signedIn);
        QCOMPARE(client->token().has_value(), signedIn);
        QCOMPARE(creds->peek(StorageKeys::authToken()).has_value(), signedIn);
        QCOMPARE(storedInFile(StorageKeys::currentUser()), signedIn);
        QCOMPARE(service->restoredFromStorage(), signedIn);
        if (userCode == 500)
            COMPARE_JSON(r.dataValue("cached"), true);
        if (userCode == 401) {
            // One event with a null user tells listeners that the session ended.
            QCOMPARE(announced, QStringList{QStringLiteral("null")});
            peer->clearFaults();
            // Nothing is left that blocks the guest account.
            QCOMPARE(runOnRealClock(service->registerGuest()).message, QStringLiteral("Guest account created"));
        }
    }

    void checkThatRaisesKeepsTheSession_data()
    {
        QTest::addColumn<QString>("endpoint");
        // The empty string stands for no endpoint at all and is turned into an empty optional
        // below.
        QTest::newRow("no endpoint") << QString();
        // The space in the host makes the address malformed, so the check fails before any server
        // can judge the token.
        QTest::newRow("malformed endpoint (\"Invalid URL\")") << "https://bad host/v1";
    }

    void checkThatRaisesKeepsTheSession()
    {
        // Only the server's 401 ends a session, never words in an error.
        QFETCH(QString, endpoint);
        signInAnn();
        startService();
        // Must follow startService, which resets the network manager and would undo the setting;
        // the next test's start resets it in the same way.
        NetworkManager::instance().setEndpoint(endpoint.isEmpty() ? std::nullopt : std::optional<QString>(endpoint));
        const ResultMap r = runOnRealClock(service->checkAuth(true));
        QCOMPARE(r.code, 0);
        QCOMPARE(r.message, QStringLiteral("Using cached authentication"));
        COMPARE_JSON(r.dataValue("cached"), true);
        QVERIFY(service->isAuthenticated());
        QVERIFY(service->restoredFromStorage());
        // The stored token has to survive as well, or the next restart would come up signed out.
        QVERIFY(creds->peek(StorageKeys::authToken()));
    }

    void checkWithoutTokenUsesTheCachedUser()
    {
        // Written while the service is already running, so the check must read the stored user
        // when it is called, not rely on what start-up found.
        prefs->setString(StorageKeys::currentUser(), QStringLiteral(R"({"id":"7","email":"x@y.test"})"));
        ResultMap r = runOnRealClock(service->checkAuth(true));
        QCOMPARE(r.message, QStringLiteral("User data cached but not authenticated"));
        COMPARE_JSON(r.dataValue("authenticated"), false);
        COMPARE_JSON(r.dataValue("user")["id"], "7");

        prefs->setString(StorageKeys::currentUser(), QStringLiteral("not json"));
        r = runOnRealClock(service->checkAuth(true));
        QCOMPARE(r.message, QStringLiteral("Not authenticated"));
        // Unlike start-up, which leaves an unreadable user in the file, the check removes it.
        QVERIFY(!storedInFile(StorageKeys::currentUser()));
        // With no token there is nothing to ask the server, so neither check sends a profile
        // request.
        QCOMPARE(sent(QStringLiteral("POST /user")), 0);
    }

    void checkDuringSignInGivesWay()
    {
        // The sign-in answer comes late: a check meanwhile sends nothing.
        DrainedClock drained;
        FakeClock &clock = drained.clock;
        // The answer is held for 300 ms of fake time, so the sign-in cannot finish before the
        // advance below.
        peer->setFault(QStringLiteral("POST /auth/login"), late(300));
        TaskWatch<ResultMap> login(service->login(email(), password()));
        // The count goes up within the call itself, before the request has been seen by the
        // backend, so there is no gap in which a check could slip through.
        QCOMPARE(service->authFlowCount(), 1);
        QVERIFY(settle([&] { return sent(QStringLiteral("POST /auth/login")) == 1; }));
        const ResultMap check = runOnRealClock(service->checkAuth(true));
        QCOMPARE(check.message, QStringLiteral("Auth flow in progress"));
        COMPARE_JSON(check.dataValue("authenticated"), false);
        clock.advance(300ms);
        QVERIFY(settle([&] { return login.done(); }));
        QCOMPARE(login.value()->message, QStringLiteral("Login successful"));
        // Back to zero, otherwise later checks would go on giving way to a sign-in that has ended.
        QCOMPARE(service->authFlowCount(), 0);
        QCOMPARE(sent(QStringLiteral("POST /user")), 1); // the sign-in's own
    }

    void signInDuringCheckWins()
    {
        signInAnn();
        startService();
        const QString restored = service->token().value();
        // The check's profile answer comes late; a sign-in as another user
        // completes meanwhile.
        DrainedClock drained;
        FakeClock &clock = drained.clock;
        // The fault applies once, so it is used up by the check's request; the second user's
        // sign-in gets its own profile answer without delay.
        peer->setFault(QStringLiteral("POST /user"), late(400));
        TaskWatch<ResultMap> check(service->checkAuth(true));
        // The check's request must have arrived before the second sign-in starts, or that sign-in
        // would take the delayed answer.
        QVERIFY(settle([&] { return sent(QStringLiteral("POST /user")) == 1; }));
        // The spaces around the name are deliberate: the signed-in username is expected to be
        // plain "bob".
        const ResultMap login = runOnRealClock(service->login(QStringLiteral("  bob "), password()));
        QCOMPARE(login.message, QStringLiteral("Login successful"));
        QVERIFY(!check.done());
        clock.advance(400ms);
        QVERIFY(settle([&] { return check.done(); }));
        // The late answer belongs to the first user's token, so the check discards it and reports
        // the session that is there now, which is why "authenticated" is true.
        QCOMPARE(check.value()->message, QStringLiteral("Session changed during auth check"));
        COMPARE_JSON(check.value()->dataValue("authenticated"), true);
        QVERIFY(service->token() != restored);
        COMPARE_JSON((*service->currentUser())["username"], "bob");
        // Memory and credential store must both hold the second user's token; a restart would
        // otherwise bring back the wrong session.
        QCOMPARE(creds->peek(StorageKeys::authToken()), service->token());
    }


    // ---- sign-out -------------------------------------------------------------

    void signOut_data()
    {
        QTest::addColumn<PeerResponse>("revoke");
        QTest::addColumn<QString>("message");
        QTest::newRow("revoked") << PeerResponse::envelope(0, QStringLiteral("ok")) << "Logout successful";
        QTest::newRow("refused with a message")
            << PeerResponse::envelope(3, QStringLiteral("Device is busy")) << "Logged out locally; Device is busy";
        // A message made only of spaces counts as none, so the general wording is used.
        QTest::newRow("refused without a message")
            << PeerResponse::envelope(3, QStringLiteral("  ")) << "Logged out locally; server session could not be revoked";
        // The capital "S" after the semicolon is part of this case: a timeout and a refusal
        // without a message differ in that letter, and the comparison is exact.
        QTest::newRow("no answer within 5 s")
            << PeerResponse::hang() << "Logged out locally; Server session could not be revoked";
    }

    void signOut()
    {
        QFETCH(PeerResponse, revoke);
        QFETCH(QString, message);
        signInAnn();
        const QString token = service->token().value();
        // The route handler reads this member when a request comes in, so setting it now decides
        // how the coming DELETE is answered.
        deviceAnswer = revoke;
        QStringList users, devices, orders;
        connect(service.get(), &ApiService::userEvent, this, [&](const Json &u) { users.append(JsonText::toQString(u)); });
        connect(service.get(), &ApiService::deviceEvent, this, [&](const Json &d) { devices.append(JsonText::toQString(d)); });
        connect(service.get(), &ApiService::orderEvent, this, [&](const Json &o) { orders.append(JsonText::toQString(o)); });

        // Created after the sign-in, so the clock's monotonic time measures the sign-out alone.
        DrainedClock drained;
        FakeClock &clock = drained.clock;
        TaskWatch<ResultMap> out(service->logout());
        QVERIFY(runToCompletion(clock, out, withPeer()));
        QCOMPARE(out.value()->code, 0);
        QCOMPARE(out.value()->message, message);
        QVERIFY(!out.value()->data);
        const bool hung = revoke.action == PeerResponse::Action::Hang;
        // Only the hanging revoke uses up the limit, ending between 5 s and 6 s; the answered ones
        // finish before 5 s.
        QCOMPARE(clock.monotonicNow() >= 5s, hung);
        QCOMPARE(clock.monotonicNow() < 6s, true);
        // The log line is for a revoke that got no answer; a refusal is reported in the result's
        // message alone.
        QCOMPARE(log->contains(QStringLiteral("[ApiService] Remote logout cleanup failed")), hung);

        // The device is revoked by its serial, with the session's token.
        const QList<PeerRequest> seen = peer->requests();
        const auto revokeCall = std::find_if(seen.begin(), seen.end(),
                                             [](const PeerRequest &p) { return p.method == QLatin1String("DELETE"); });
        QVERIFY(revokeCall != seen.end());
        // The rig's device map holds the serial with a space on each side, so this also checks
        // that it is trimmed before it goes into the path.
        QCOMPARE(revokeCall->path, QStringLiteral("/v1/device/") + QLatin1String(kSerial));
        // Compared with the copy taken before the sign-out, because the service has forgotten its
        // token by now while the revoke still had to carry it.
        QCOMPARE(revokeCall->header(QStringLiteral("Authorization")), QStringLiteral("Bearer ") + token);

        // Signed out locally in every case.
        QVERIFY(!service->token() && !service->currentUser() && !service->currentDeviceId());
        QVERIFY(!client->token());
        QVERIFY(!creds->peek(StorageKeys::authToken()));
        for (const QString &key : {StorageKeys::currentUser(), StorageKeys::currentDeviceId(),
                                   StorageKeys::authTokenTimestamp()})
            QVERIFY2(!storedInFile(key), qPrintable(key));
        // Listeners get exactly one event of each kind: null for the user, an empty list for
        // devices and orders.
        QCOMPARE(users, QStringList{QStringLiteral("null")});
        QCOMPARE(devices, QStringList{QStringLiteral("[]")});
        QCOMPARE(orders, QStringList{QStringLiteral("[]")});
    }

    void signOutWithoutSerialRevokesNothing()
    {
        signInAnn();
        // Replaces the rig's device information after the sign-in. Without a serial there is no
        // device to name in the path, so no DELETE is sent and the sign-out still counts as a full
        // success.
        service->setDeviceInfo(DeviceMap{{QStringLiteral("name"), QStringLiteral("Windows 11 Pro")}});
        const ResultMap r = runOnRealClock(service->logout());
        QCOMPARE(r.message, QStringLiteral("Logout successful"));
        QCOMPARE(revokes(), 0);
        QVERIFY(!service->isAuthenticated());
    }

    // ---- membership and bonuses -------------------------------------------

    void membership()
    {
        ResultMap r = runOnRealClock(service->getMembership());
        QCOMPARE(r.code, 401);
        QCOMPARE(r.message, QStringLiteral("Authentication required"));
        signInAnn();
        r = runOnRealClock(service->getMembership());
        QCOMPARE(r.code, 0);
        QCOMPARE(r.message, QStringLiteral("Membership info retrieved"));
        QVERIFY(r.dataValue("status").is_string());

        PeerFault empty;
        // The body reports success but has no data member; that is treated as a failure with code
        // 500, not as an empty membership.
        empty.rawBody = R"({"code":0,"message":"ok"})";
        peer->setFault(QStringLiteral("GET /member"), empty);
        r = runOnRealClock(service->getMembership());
        QCOMPARE(r.code, 500);
        QCOMPARE(r.message, QStringLiteral("Failed to get membership info"));
        QVERIFY(!r.data);
    }

    // A provider's call through the guard: the membership answer comes after
    // 29 s (in time) or 31 s (too late; the loading flag is down at 30 s).
    void guardedMembership_data()
    {
        QTest::addColumn<int>("answerAfterMs");
        QTest::addColumn<bool>("success");
        // The two rows lie one second either side of the guard's 30 s limit.
        QTest::newRow("29 s") << 29000 << true;
        QTest::newRow("31 s") << 31000 << false;
    }

    void guardedMembership()
    {
        QFETCH(int, answerAfterMs);
        QFETCH(bool, success);
        signInAnn();
        DrainedClock drained;
        FakeClock &clock = drained.clock;
        peer->setFault(QStringLiteral("GET /member"), late(answerAfterMs));
        QList<QPair<bool, qint64>> loading;
        // The callback notes each change of the loading flag with the fake time at which it came,
        // so the list shows order, count and moment together.
        TaskWatch<ServiceResult<ResultMap>> watch(runGuardedWithLoading<ResultMap>(
            [this] { return service->getMembership(); }, nullptr,
            [&](bool on) { loading.append({on, qint64(clock.monotonicNow().count())}); }, false));
        QVERIFY(runToCompletion(clock, watch, withPeer()));
        QCOMPARE(watch.value()->isSuccess(), success);
        // In time, the flag drops with the answer at 29000 ms; too late, it drops at 30000 ms, a
        // second before the answer at 31000 ms.
        const qint64 lowered = success ? answerAfterMs : 30000;
        QCOMPARE(loading, (QList<QPair<bool, qint64>>{{true, 0}, {false, lowered}}));
        if (success) {
            QCOMPARE(watch.value()->data()->message, QStringLiteral("Membership info retrieved"));
        } else {
            QCOMPARE(watch.value()->error(), QStringLiteral("Request timed out. Please try again."));
            // The call runs on; when its answer comes nothing changes.
            QVERIFY(driveFakeClock(clock, [&] { return clock.monotonicNow() >= 32s; }, withPeer()));
            // The clock has passed 31 s, so the late answer has had its chance: a third entry
            // would mean that it touched the flag again.
            QCOMPARE(loading.size(), 2);
            QVERIFY(!watch.value()->isSuccess());
        }
    }

    void authenticatedData()
    {
        QCOMPARE(runOnRealClock(service->loadAuthenticatedData()).code, 401);
        signInAnn();
        ResultMap r = runOnRealClock(service->loadAuthenticatedData());
        QCOMPARE(r.message, QStringLiteral("Authenticated data loaded"));
        QVERIFY(service->authDataLoaded());
        QCOMPARE(service->membershipResult()->message.isEmpty(), false);
        QVERIFY((*service->bonusStatus())["data"]["bonuses"].is_array());
        QVERIFY(storedInFile(StorageKeys::userBonusStatus()));

        // Cleared so that an empty record proves the second load came from the cache alone.
        peer->clearRecord();
        r = runOnRealClock(service->loadAuthenticatedData());
        QCOMPARE(r.message, QStringLiteral("Using cached auth data"));
        QVERIFY(peer->requests().isEmpty());

        // A new session loads again.
        runOnRealClock(service->logout());
        // The flag must fall with the session, or the next user would be given the previous one's
        // data as cached.
        QVERIFY(!service->authDataLoaded());
        signInAnn();
        // Drops the requests of the sign-out and the new sign-in, leaving those of the load to be
        // counted.
        peer->clearRecord();
        QCOMPARE(runOnRealClock(service->loadAuthenticatedData()).message, QStringLiteral("Authenticated data loaded"));
        QCOMPARE(sent(QStringLiteral("GET /member")), 1);
        QCOMPARE(sent(QStringLiteral("GET /bonus")), 1);
    }

    void secondLoadWaitsForTheFirst()
    {
        signInAnn();
        DrainedClock drained;
        FakeClock &clock = drained.clock;
        // Holding back the membership answer keeps the first load open while the second is asked
        // for.
        peer->setFault(QStringLiteral("GET /member"), late(200));
        TaskWatch<ResultMap> first(service->loadAuthenticatedData());
        TaskWatch<ResultMap> second(service->loadAuthenticatedData());
        QVERIFY(settle([&] { return sent(QStringLiteral("GET /member")) == 1; }));
        // The second call does not return early: it waits for the first and only then says
        // "Already loading", without data, so its caller can read the results from the service.
        QVERIFY(!second.done());
        QVERIFY(driveFakeClock(clock, [&] { return first.done() && second.done(); }, withPeer()));
        QCOMPARE(first.value()->message, QStringLiteral("Authenticated data loaded"));
        QCOMPARE(second.value()->message, QStringLiteral("Already loading"));
        QVERIFY(!second.value()->data);
        QCOMPARE(sent(QStringLiteral("GET /member")), 1);
        // The flag has to be down once both are finished, or later loads would find one still
        // running.
        QVERIFY(!service->authDataLoading());
    }

    void authenticatedDataThatLoadsNothing()
    {
        signInAnn();
        // Both requests fail with different messages, which shows that the membership's code and
        // text are the ones reported.
        peer->setFault(QStringLiteral("GET /member"), answer(503, QStringLiteral("Member service down")));
        peer->setFault(QStringLiteral("GET /bonus"), answer(503, QStringLiteral("Bonus service down")));
        ResultMap r = runOnRealClock(service->loadAuthenticatedData());
        QCOMPARE(r.code, 503);
        QCOMPARE(r.message, QStringLiteral("Member service down"));
        QVERIFY(!service->authDataLoaded());

        // Rate limited with something cached: the cache comes back.
        peer->clearFaults();
        // This load fills the cache that the rate-limited one below falls back on.
        QCOMPARE(runOnRealClock(service->loadAuthenticatedData()).code, 0);
        DrainedClock drained(UtcTime::fromUtcFields(2030, 1, 1)); // well past the five minutes
        FakeClock &clock = drained.clock;
        // Only the bonus request is limited, yet the whole load reports 429.
        peer->setFault(QStringLiteral("GET /bonus"), answer(429, QStringLiteral("Slow down")));
        TaskWatch<ResultMap> watch(service->loadAuthenticatedData());
        QVERIFY(runToCompletion(clock, watch, withPeer()));
        QCOMPARE(watch.value()->code, 429);
        QCOMPARE(watch.value()->message, QStringLiteral("Rate limit exceeded. Using cached data."));
        // The data is still handed over with the 429, so a caller that stops at the code would
        // miss it.
        COMPARE_JSON(watch.value()->dataValue("membership")["code"], 0);
    }

    void storedDevicesAndBonusStatusAreRestored()
    {
        // The first id is a number and the second a string. The current device id is stored as the
        // text "42", so the match below has to compare ids as text.
        prefs->setString(StorageKeys::userDevices(),
                         QStringLiteral(R"([{"id":42,"name":"pc"},{"id":"dev-2","name":"laptop"}])"));
        prefs->setString(StorageKeys::currentDeviceId(), QStringLiteral("42"));
        prefs->setString(StorageKeys::userBonusStatus(),
                         QStringLiteral(R"({"code":0,"message":"ok","data":{"bonuses":[]}})"));
        // The values above were written after the rig's own start, so another start is needed to
        // load them.
        startService();
        QCOMPARE(service->devices().size(), 2u);
        // Must come before the checks that follow: is_current is not in the stored list and has to
        // be worked out from the stored current id.
        service->ensureInitialized();
        COMPARE_JSON(service->devices()[0]["is_current"], true);
        COMPARE_JSON(service->devices()[1]["is_current"], false);
        COMPARE_JSON((*service->bonusStatus())["message"], "ok");
    }
};

} // namespace tst_apiservice_ns

LUMVAREN_TEST_GUILESS_MAIN(tst_apiservice_ns::TestApiService)
#include "tst_apiservice.moc"
// The shared header's moc output, built here once for tst_apiservicesignin too (a
// program of its own builds it by itself).
#include "moc_apiservicerig.cpp"
