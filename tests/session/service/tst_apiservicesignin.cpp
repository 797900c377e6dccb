// ApiService's sign-in flows against the local backend over verified TLS:
// sign-in, registration with its codes, the silent guest account, password
// reset and account deletion, with their messages, and no secret in any log
// line.
#include "apiservicerig.h"
#include "testmain.h"

namespace tst_apiservicesignin_ns {

// Runs account calls of `service` against the rig's `peer` and checks the ResultMap together with
// what the call leaves behind: tokens, current user, stored credentials and open auth flows. The
// flows that end signed in make two requests, one to an auth route and then POST /user for the
// profile, so a failure of the second has to undo what the first achieved. A test that needs a
// fault sets it before the call that should meet it. Request bodies are read from the peer's
// record, which is cleared where a test counts requests of a later call only. Codes sent by the
// backend are read back from `data`.
class TestApiServiceSignIn : public ApiServiceRig
{
    Q_OBJECT

private slots:
    // ---- sign-in ------------------------------------------------------------

    void signIn_data()
    {
        // `code` is also the success flag of a row: 0 means signed in, anything else means no
        // session. `sentAs` names the body member that has to carry the identifier.
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("sentAs");
        QTest::newRow("e-mail") << email() << password() << 0 << "Login successful" << "email";
        // The spaces around the name must not matter: " bob " signs in just as "bob" would, and
        // still goes out as a user name.
        QTest::newRow("user name, trimmed") << " bob " << password() << 0 << "Login successful" << "username";
        QTest::newRow("wrong password") << "bob" << "SECRET-wrong" << 401 << "Invalid credentials" << "username";
    }

    void signIn()
    {
        QFETCH(QString, identifier);
        QFETCH(QString, secret);
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(QString, sentAs);
        const ResultMap r = runOnRealClock(service->login(identifier, secret));
        QCOMPARE(r.code, code);
        QCOMPARE(r.message, message);
        // Being signed in has to agree with the result in both directions, while the flow count
        // below returns to 0 on success and on failure alike.
        QCOMPARE(service->isAuthenticated(), code == 0);
        QCOMPARE(service->authFlowCount(), 0);
        // A successful sign-in also sends POST /user, so the login body is the first request, not
        // the last.
        const Json body = *JsonText::parse(peer->requests().first().body);
        QVERIFY(body.contains(sentAs.toStdString()));
        // Together with the check above, the exact size shows that only one kind of identifier is
        // sent: an extra "email" or "username" would make it 6.
        QCOMPARE(body.size(), 5u); // the identifier, the password and the three device members
        // The serial is expected with its outer spaces, so device values go out as they were read,
        // unlike the identifier.
        COMPARE_JSON(body["serial"], " 4C4C4544-0042 ");
        // The device id comes from the profile, `device.id` of the current user; a refused sign-in
        // carries no data at all.
        if (code == 0)
            QCOMPARE(service->currentDeviceId(), QString::fromStdString((*service->currentUser())["device"]["id"].get<std::string>()));
        else
            QVERIFY(!r.data);
    }

    void signInFailures_data()
    {
        // `route` picks the step that fails: POST /auth/login stops the sign-in at once, POST
        // /user lets it pass and fails the profile fetch after it.
        QTest::addColumn<QString>("route");
        QTest::addColumn<PeerFault>("fault");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        // A refusal without text keeps its own code, here 403, and gets the fixed sentence of the
        // step that failed.
        QTest::newRow("refused without message") << "POST /auth/login" << answer(403, QString()) << 403 << "Login failed";
        // The login answer has data, but only an id. Without a token there is no session, so the
        // result is 500.
        PeerFault noToken;
        noToken.data = Json{{"id", 1}};
        QTest::newRow("answer without token") << "POST /auth/login" << noToken << 500 << "Login failed";
        QTest::newRow("profile refused") << "POST /user" << answer(503, QString()) << 503
                                         << "Failed to retrieve user profile";
        // When the server sends a message it wins over the fixed sentence, as "Profile locked"
        // does here.
        QTest::newRow("profile with message") << "POST /user" << answer(409, QStringLiteral("Profile locked")) << 409
                                              << "Profile locked";
        // The envelope reports code 0 and "ok" but has null data. Passing on that 0 would look
        // like a sign-in without a user, so the expected code is 500.
        PeerFault noProfile;
        noProfile.rawBody = R"({"code":0,"message":"ok","data":null})";
        QTest::newRow("profile empty") << "POST /user" << noProfile << 500 << "Failed to retrieve user profile";
    }

    void signInFailures()
    {
        QFETCH(QString, route);
        QFETCH(PeerFault, fault);
        QFETCH(int, code);
        QFETCH(QString, message);
        peer->setFault(route, fault);
        const ResultMap r = runOnRealClock(service->login(email(), password()));
        QCOMPARE(r.code, code);
        QCOMPARE(r.message, message);
        // No half session: neither a token in memory, in the client or in the
        // store, nor a user.
        QVERIFY(!service->token());
        QVERIFY(!client->token());
        QVERIFY(!creds->peek(StorageKeys::authToken()));
        QVERIFY(!service->isAuthenticated());
        QCOMPARE(service->authFlowCount(), 0);
    }

    void failedSignInLeavesNoHalfSession()
    {
        // The guest account gives the failed sign-in a session to lose: afterwards neither the
        // guest nor the new account may remain.
        QCOMPARE(runOnRealClock(service->registerGuest()).code, 0);
        // Connected only after the guest exists, so the guest's own announcement is not in the
        // list.
        QStringList announced;
        connect(service.get(), &ApiService::userEvent, this,
                [&](const Json &u) { announced.append(JsonText::toQString(u)); });
        // Set after the guest registration, which fetches its profile over the same route and
        // would fail too.
        peer->setFault(QStringLiteral("POST /user"), answer(503, QString()));
        QCOMPARE(runOnRealClock(service->login(email(), password())).code, 503);
        QVERIFY(!service->currentUser());
        QVERIFY(!service->token());
        QVERIFY(!creds->peek(StorageKeys::authToken()));
        QVERIFY(!storedInFile(StorageKeys::currentUser()));
        // Exactly one event with a JSON null: listeners hear once that the user is gone and never
        // see the account whose profile failed.
        QCOMPARE(announced, QStringList{QStringLiteral("null")});
    }

    // ---- registration -------------------------------------------------------

    void registrationByEmailWithItsCode()
    {
        const QString address = QStringLiteral("new@mail.lumvaren.test");
        const QString secret = QStringLiteral("SECRET-pw-2");
        // Without a verification code the call only asks for one. Code 0 then means "code sent"
        // and not "signed in", which the missing data and token show.
        ResultMap r = runOnRealClock(service->registerAccount(address, secret, {.referrerCode = QStringLiteral("REF1")}));
        QCOMPARE(r.code, 0);
        QCOMPARE(r.message, QStringLiteral("Verification code sent"));
        QVERIFY(!r.data);
        QVERIFY(!service->token());

        // A wrong code, then the code that was sent.
        r = runOnRealClock(service->registerAccount(address, secret, {.verificationCode = QStringLiteral("SECRET-code-0")}));
        // The wrong code does not spoil the registration: the next call, with the same address and
        // password, still succeeds with the right one.
        QCOMPARE(r.code, 400);
        QCOMPARE(r.message, QStringLiteral("Invalid verification code"));
        r = runOnRealClock(service->registerAccount(address, secret, {.verificationCode = data->codeSentTo(address)}));
        QCOMPARE(r.code, 0);
        QCOMPARE(r.message, QStringLiteral("Registration successful"));
        COMPARE_JSON(r.dataValue("user")["email"], address.toStdString());
        QVERIFY(service->isAuthenticated());
        // The token in memory and the one in the credential store have to be the same after a
        // registration.
        QCOMPARE(creds->peek(StorageKeys::authToken()), service->token());
        QCOMPARE(service->authFlowCount(), 0);
    }

    void verificationAnswerToACallWithACode()
    {
        // The fault has no repeat count and so answers both calls below. Its text mixes upper and
        // lower case and has words around the phrase, and must still be recognised as a request
        // for a code.
        peer->setFault(QStringLiteral("POST /auth/register"),
                       answer(401, QStringLiteral("Email VERIFICATION REQUIRED again")));
        ResultMap r = runOnRealClock(service->registerAccount(QStringLiteral("a@b.test"), QStringLiteral("SECRET-pw-3")));
        QCOMPARE(r.code, 0);
        QCOMPARE(r.message, QStringLiteral("Verification code sent"));
        // The same answer now meets a call that already has a code. It has to come back as the
        // failure it is, 401 with the server's text; otherwise the user would be told that a code
        // was sent after each attempt.
        r = runOnRealClock(service->registerAccount(QStringLiteral("a@b.test"), QStringLiteral("SECRET-pw-3"),
                                         {.verificationCode = QStringLiteral("SECRET-code-5")}));
        QCOMPARE(r.code, 401);
        QCOMPARE(r.message, QStringLiteral("Email VERIFICATION REQUIRED again"));
    }

    void registrationByUserName()
    {
        // With both an address and a user name given, the user name wins: the address is left out
        // of the body and the registration completes in one call, without a code.
        const ResultMap r = runOnRealClock(service->registerAccount(QStringLiteral("ignored@b.test"), QStringLiteral("SECRET-pw-4"),
                                                         {.username = QStringLiteral("carol")}));
        QCOMPARE(r.message, QStringLiteral("Registration successful"));
        const Json body = *JsonText::parse(peer->requests().first().body);
        QVERIFY(!body.contains("email"));
        COMPARE_JSON(body["username"], "carol");
        COMPARE_JSON((*service->currentUser())["username"], "carol");
    }

    void registrationWhoseProfileFails()
    {
        // The registration itself succeeds and only the profile fetch fails, so the token already
        // issued has to be dropped from memory and from the store.
        peer->setFault(QStringLiteral("POST /user"), answer(502, QString()));
        const ResultMap r = runOnRealClock(service->registerAccount(std::nullopt, QStringLiteral("SECRET-pw-5"),
                                                         {.username = QStringLiteral("dave")}));
        QCOMPARE(r.code, 502);
        QCOMPARE(r.message, QStringLiteral("Failed to retrieve user profile"));
        QVERIFY(!service->token());
        QVERIFY(!creds->peek(StorageKeys::authToken()));
    }

    // ---- the silent guest account -------------------------------------------

    void guestAccount()
    {
        ResultMap r = runOnRealClock(service->registerGuest());
        QCOMPARE(r.code, 0);
        QCOMPARE(r.message, QStringLiteral("Guest account created"));
        // `guarded` separates a guest call that did its work from one that stood aside; here the
        // account was created.
        QVERIFY(!r.guarded);
        QVERIFY(service->isAuthenticated());
        QVERIFY(log->contains(QStringLiteral("[ApiService] Guest account created successfully")));
        const Json body = *JsonText::parse(peer->requests().first().body);
        // These are the same three device members a sign-in sends next to its two own; a guest has
        // neither identifier nor password.
        QCOMPARE(body.size(), 3u); // the device members only

        // Clearing the record lets the empty check below speak for the second call alone: it ends
        // without a request because a session exists.
        peer->clearRecord();
        r = runOnRealClock(service->registerGuest());
        QCOMPARE(r.message, QStringLiteral("Session already exists or is being established"));
        QCOMPARE(r.guarded, true);
        QVERIFY(peer->requests().isEmpty());
    }

    void guestStandsAsideForASignIn_data()
    {
        // `slowRoute` is the guest request held back while a sign-in overtakes it; the message
        // shows at which of the two steps the guest noticed.
        QTest::addColumn<QString>("slowRoute");
        QTest::addColumn<QString>("message");
        QTest::newRow("sign-in while registering") << "POST /auth/register"
                                                   << "Session established during guest registration";
        // Here the guest registration has been answered and only its profile is pending when the
        // sign-in takes over.
        QTest::newRow("sign-in while fetching the profile") << "POST /user" << "Session replaced during guest bootstrap";
    }

    void guestStandsAsideForASignIn()
    {
        QFETCH(QString, slowRoute);
        QFETCH(QString, message);
        DrainedClock drained;
        FakeClock &clock = drained.clock;
        // Holds the answer back for 400 ms, which pass when the clock is advanced below.
        peer->setFault(slowRoute, late(400));
        TaskWatch<ResultMap> guest(service->registerGuest());
        // The sign-in may start only once the held request has reached the peer, or the row would
        // not test the step it names.
        QVERIFY(settle([&] { return sent(slowRoute) == 1; }));
        const ResultMap login = runOnRealClock(service->login(email(), password()));
        QCOMPARE(login.message, QStringLiteral("Login successful"));
        // Shows that the sign-in really finished first, with the guest call still waiting.
        QVERIFY(!guest.done());
        clock.advance(400ms);
        QVERIFY(settle([&] { return guest.done(); }));
        QCOMPARE(guest.value()->message, message);
        QCOMPARE(guest.value()->guarded, true);
        // The late guest answer must not overwrite anything: user and stored token still belong to
        // the account that signed in.
        COMPARE_JSON((*service->currentUser())["email"], BackendData::kEmail);
        QCOMPARE(creds->peek(StorageKeys::authToken()), service->token());
    }

    void guestWhoseProfileFails()
    {
        peer->setFault(QStringLiteral("POST /user"), answer(503, QString()));
        const ResultMap r = runOnRealClock(service->registerGuest());
        QCOMPARE(r.code, 503);
        QCOMPARE(r.message, QStringLiteral("Failed to retrieve user profile"));
        QVERIFY(!service->token());
        // Only the fixed start of the line is matched; the text after the colon is left open.
        QVERIFY(log->contains(QStringLiteral("[ApiService] Failed to get profile after guest registration: ")));
    }

    // ---- password reset -------------------------------------------------------

    void passwordReset()
    {
        const QString fresh = QStringLiteral("SECRET-new-pw");
        // The new password goes along with the request for a code already, and again with the code
        // itself.
        ResultMap r = runOnRealClock(service->sendPasswordResetCode(kDevice, email(), fresh));
        QCOMPARE(r.code, 0);
        QCOMPARE(r.message, QStringLiteral("Verification code sent to your email"));
        COMPARE_JSON(r.dataValue("verification_required"), true);

        // A wrong code ends its flow but leaves the sent code usable, as the next reset shows.
        r = runOnRealClock(service->resetPassword(kDevice, email(), fresh, QStringLiteral("SECRET-code-0")));
        QCOMPARE(r.code, 400);
        QCOMPARE(r.message, QStringLiteral("Invalid verification code"));
        QCOMPARE(service->authFlowCount(), 0);

        // The dereference needs a code to have been sent to this address, so the request above has
        // to come first.
        r = runOnRealClock(service->resetPassword(kDevice, email(), fresh, *data->codeSentTo(email())));
        QCOMPARE(r.code, 0);
        QCOMPARE(r.message, QStringLiteral("Password reset successful"));
        // A reset also signs the user in, so token, store and device id are checked as after a
        // login.
        QVERIFY(service->isAuthenticated());
        QCOMPARE(creds->peek(StorageKeys::authToken()), service->token());
        QCOMPARE(service->currentDeviceId(), QString::fromStdString((*service->currentUser())["device"]["id"].get<std::string>()));
        // Signing in with the new password proves that the backend took the change, not just that
        // the client reported it.
        QCOMPARE(runOnRealClock(service->login(email(), fresh)).code, 0);
    }

    void resetCodeAnswers_data()
    {
        QTest::addColumn<PeerFault>("fault");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        // A plain code 0 without text counts as sent as well and gets the usual sentence.
        QTest::newRow("plain success also sends it") << answer(0, QString()) << 0
                                                     << "Verification code sent to your email";
        QTest::newRow("refused, no message") << answer(404, QString()) << 404 << "Failed to send verification code";
        QTest::newRow("refused") << answer(429, QStringLiteral("Too many codes")) << 429 << "Too many codes";
    }

    void resetCodeAnswers()
    {
        QFETCH(PeerFault, fault);
        QFETCH(int, code);
        QFETCH(QString, message);
        peer->setFault(QStringLiteral("POST /auth/reset"), fault);
        const ResultMap r = runOnRealClock(service->sendPasswordResetCode(kDevice, email(), QStringLiteral("SECRET-new-pw")));
        QCOMPARE(r.code, code);
        QCOMPARE(r.message, message);
    }

    // ---- account deletion ---------------------------------------------------

    void deletionByEmailWithItsCode()
    {
        // The session is there so that the sign-out caused by the deletion can be seen.
        signInAnn();
        // The password is checked before a code is given out; a refusal does not block the correct
        // request that follows.
        ResultMap r = runOnRealClock(service->requestAccountDeletionCode(kDevice, email(), QStringLiteral("SECRET-wrong")));
        QCOMPARE(r.code, 401);
        QCOMPARE(r.message, QStringLiteral("Invalid credentials"));
        r = runOnRealClock(service->requestAccountDeletionCode(kDevice, email(), password()));
        QCOMPARE(r.code, 0);
        QCOMPARE(r.message, QStringLiteral("Verification code sent to your email"));
        COMPARE_JSON(r.dataValue("verification_required"), true);

        // Drops the earlier requests, so that what is counted below belongs to the deletion.
        peer->clearRecord();
        r = runOnRealClock(service->deleteAccount(kDevice, email(), password(), *data->codeSentTo(email())));
        QCOMPARE(r.code, 0);
        QCOMPARE(r.message, QStringLiteral("Account deleted successfully"));
        QVERIFY(!data->accountByEmail(email()));
        QVERIFY(!service->isAuthenticated());
        QVERIFY(!creds->peek(StorageKeys::authToken()));
        QCOMPARE(revokes(), 0); // a local sign-out
    }

    void deletionCodeAnsweredPlainly()
    {
        // No session is opened first: the request identifies the account by address and password.
        // A plain success still has to yield `verification_required`, so that the caller asks for
        // the code.
        peer->setFault(QStringLiteral("POST /auth/delete"), answer(0, QString()));
        const ResultMap r = runOnRealClock(service->requestAccountDeletionCode(kDevice, email(), password()));
        QCOMPARE(r.code, 0);
        QCOMPARE(r.message, QStringLiteral("Verification code sent"));
        COMPARE_JSON(r.dataValue("verification_required"), true);
    }

    void deletionByUserName()
    {
        runOnRealClock(service->login(QStringLiteral("bob"), password()));
        ResultMap r = runOnRealClock(service->deleteUsernameAccount(kDevice, QStringLiteral("SECRET-wrong"), QStringLiteral("bob")));
        QCOMPARE(r.code, 401);
        // A refused deletion must not sign the user out.
        QVERIFY(service->isAuthenticated());
        // The last argument limits the fault to one answer, so the final deletion below reaches
        // the backend again.
        peer->setFault(QStringLiteral("POST /auth/delete"), answer(500, QString(), 1));
        r = runOnRealClock(service->deleteUsernameAccount(kDevice, password(), QStringLiteral("nobody")));
        QCOMPARE(r.code, 500);
        QCOMPARE(r.message, QStringLiteral("Account deletion failed"));
        r = runOnRealClock(service->deleteUsernameAccount(kDevice, password(), QStringLiteral("bob")));
        QCOMPARE(r.message, QStringLiteral("Account deleted successfully"));
        QVERIFY(!service->isAuthenticated());
    }
};

} // namespace tst_apiservicesignin_ns

LUMVAREN_TEST_GUILESS_MAIN(tst_apiservicesignin_ns::TestApiServiceSignIn)
#include "tst_apiservicesignin.moc"
