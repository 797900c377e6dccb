// The main-road REST resources against the local backend over verified TLS:
// the exact bodies they send (member order, no null members, the device
// members), which calls carry the token, how answers and faults map to
// codes and messages, the rule and legal-document picks, the registration
// that is never retried, and ids that stay one path segment.
#include "apiclientcase.h"
#include "apipath.h"
#include "appsettings.h"
#include "authapi.h"
#include "backenddata.h"
#include "bonusapi.h"
#include "fakeclock.h"
#include "logcapture.h"
#include "memberapi.h"
#include "networkmanager.h"
#include "peercase.h"
#include "pooledhttpclient.h"
#include "preferences.h"
#include "productapi.h"
#include "publicapi.h"
#include "recordjson.h"
#include "serverapi.h"
#include "taskrunner.h"
#include "testmain.h"
#include "userapi.h"

#include <QTest>

namespace tst_resources_ns {

using namespace std::chrono_literals;

namespace {

// The expected bodies list name, serial and system but no appVersion, so this fourth member shows
// that a device value outside those three is held back from the auth calls.
const DeviceMap kDevice{{QStringLiteral("name"), QStringLiteral("Windows 11 Pro")},
                        {QStringLiteral("serial"), QStringLiteral("4C4C4544-0042")},
                        {QStringLiteral("system"), QStringLiteral("windows 24H2")},
                        {QStringLiteral("appVersion"), QStringLiteral("0.1.0")}};

// The expected bodies below write the address and the password out as text, so a change to either
// backend constant has to be made in those literals too.
QString email()
{
    return QString::fromLatin1(BackendData::kEmail);
}

QString password()
{
    return QString::fromLatin1(BackendData::kPassword);
}

// Leaves the message and the other fields of the fault at their defaults. Without a code the
// client sees a success that carries the given data, which is how the tests here feed odd shapes
// to the readers.
PeerFault withData(const Json &data, std::optional<qint64> code = std::nullopt)
{
    PeerFault f;
    f.data = data;
    f.code = code;
    return f;
}

} // namespace

// Qt's moc needs QObject as the first base. The peer is started once for the whole run, while the
// account data and the client are made anew around each test function and each data row, so a
// token, a claimed bonus or a deleted account does not reach the next test.
class TestResources : public QObject, public ApiClientCase
{
    Q_OBJECT

    BackendData *data = nullptr;

    // The route key is the method and the path without the /v1 prefix that the sent path carries.
    // A request without a body gives an empty string, and a route that was not called gives "<not
    // sent>", so comparing with QString() proves that a call was made and had no body.
    QString lastBody(const QString &routeKey) const
    {
        // The list is held in a local because both reverse iterators must come from the same
        // container. The walk goes from the newest request back, so a repeated call is judged by
        // its latest body.
        const QList<PeerRequest> seen = peer->requests();
        for (auto it = seen.crbegin(); it != seen.crend(); ++it) {
            if (it->routeKey() == routeKey)
                return QString::fromUtf8(it->body);
        }
        return QStringLiteral("<not sent>");
    }
    QString lastAuthorization() const
    {
        // The check for an empty list comes first because last() must not be called on one. A
        // request without the header compares equal to QString(), while no request at all gives a
        // text that matches neither an empty header nor a token.
        return peer->requests().isEmpty() ? QStringLiteral("<not sent>")
                                          : peer->requests().last().header(QStringLiteral("Authorization"));
    }
    // Signs in with the e-mail account and leaves the token in the client, which the calls that
    // need a session depend on. The login itself stays in the peer's record, so a test that counts
    // requests has to clear the record afterwards.
    QString signIn()
    {
        const auto r = runOnRealClock(AuthApi(*client).login(kDevice, password(), email(), std::nullopt));
        // value() throws when the login brought no data, so a failed sign-in stops here; the plain
        // dereference in the next line relies on that.
        client->setToken(r.data.value().token);
        return r.data->token;
    }

private slots:
    // When this check fails, Qt Test runs none of the test functions, so they may rely on a
    // running peer.
    void initTestCase() { QVERIFY2(startPeer(), qPrintable(m_peers.errorString())); }
    void cleanupTestCase() { endPeer(); }

    void init()
    {
        // The pointer is fetched again for each test because the backend data is replaced.
        // tokenCallsWithoutTokenAreNotSent expects a request count of zero without clearing
        // anything, so it depends on this step also leaving it an empty record and a client
        // without a token.
        data = m_peers.freshData();
        makeClient();
    }

    void cleanup() { dropClient(); }

    // ---- bodies -------------------------------------------------------------

    void authenticationBodies()
    {
        AuthApi auth(*client);
        client->setToken(QStringLiteral("SECRET-held-token")); // never sent by these calls

        auto r = runOnRealClock(auth.login(kDevice, password(), email(), std::nullopt));
        // Device members follow the credentials, and the missing user name is left out instead of
        // being sent as null. The text is compared character by character, so a changed member
        // order fails as well.
        QCOMPARE(lastBody(QStringLiteral("POST /auth/login")),
                 QStringLiteral(R"({"email":"ann@mail.lumvaren.test","password":"SECRET-password-1","name":"Windows 11 Pro",)"
                                R"("serial":"4C4C4544-0042","system":"windows 24H2"})"));
        QCOMPARE(lastAuthorization(), QString());
        QCOMPARE(r.code, 0);
        QCOMPARE(r.data->id, QStringLiteral("1")); // a number in the answer
        QVERIFY(r.data->token.startsWith(QLatin1String("SECRET-token-")));

        // With no device at all the three device members are still sent, as empty strings. That
        // differs from the e-mail address, which disappears from the body when it is not given.
        r = runOnRealClock(auth.login(std::nullopt, password(), std::nullopt, QStringLiteral("bob")));
        QCOMPARE(lastBody(QStringLiteral("POST /auth/login")),
                 QStringLiteral(R"({"username":"bob","password":"SECRET-password-1","name":"","serial":"","system":""})"));
        QCOMPARE(r.code, 0);

        // Two kinds of gap in one map: name is present with an invalid QVariant and serial is
        // missing. Both come out as "", and the trailing blank in the system value is kept as it
        // is.
        DeviceMap partial{{QStringLiteral("name"), QVariant()}, {QStringLiteral("system"), QStringLiteral("windows ")}};
        r = runOnRealClock(auth.registerGuest(partial));
        QCOMPARE(lastBody(QStringLiteral("POST /auth/register")), QStringLiteral(R"({"name":"","serial":"","system":"windows "})"));
        QCOMPARE(r.code, 0);
        // The fresh data holds two accounts and the guest registration adds the third. The two
        // logins before it add none.
        QCOMPARE(data->accountCount(), 3);

        // The answer is dropped because only the body matters here. The password sent with the
        // reset is the new one, and the body has no code member because this first step has no
        // code yet.
        runOnRealClock(auth.sendResetCode(kDevice, email(), QStringLiteral("SECRET-new-1")));
        QCOMPARE(lastBody(QStringLiteral("POST /auth/reset")),
                 QStringLiteral(R"({"email":"ann@mail.lumvaren.test","password":"SECRET-new-1","name":"Windows 11 Pro",)"
                                R"("serial":"4C4C4544-0042","system":"windows 24H2"})"));
        // Mind the argument order: this call takes the address before the password, while login
        // and deleteAccount take the password first. These arguments are all text, so a swap may
        // well compile and would show only in the body. The code goes last, after the device
        // members.
        runOnRealClock(auth.confirmDeleteAccount(kDevice, email(), password(), QStringLiteral("SECRET-code-x")));
        QCOMPARE(lastBody(QStringLiteral("POST /auth/delete")),
                 QStringLiteral(R"({"email":"ann@mail.lumvaren.test","password":"SECRET-password-1","name":"Windows 11 Pro",)"
                                R"("serial":"4C4C4544-0042","system":"windows 24H2","code":"SECRET-code-x"})"));
        for (const PeerRequest &seen : peer->requests())
            QCOMPARE(seen.header(QStringLiteral("Authorization")), QString());
    }

    // ---- flows against the in-memory accounts -------------------------------

    void registrationByEmailWithCode()
    {
        AuthApi auth(*client);
        const QString address = QStringLiteral("new@mail.lumvaren.test");
        // Registration by e-mail takes two calls with the same arguments. The first has no code
        // and is answered with 401, which here means that a code was sent; the second repeats the
        // data with that code and creates the account.
        auto r = runOnRealClock(auth.registerAccount(kDevice, address, std::nullopt, QStringLiteral("SECRET-pw-2"), std::nullopt,
                                            QStringLiteral("REF1")));
        QCOMPARE(lastBody(QStringLiteral("POST /auth/register")),
                 QStringLiteral(R"({"email":"new@mail.lumvaren.test","password":"SECRET-pw-2","name":"Windows 11 Pro",)"
                                R"("serial":"4C4C4544-0042","system":"windows 24H2","referrer":"REF1"})"));
        QCOMPARE(r.code, 401);
        QVERIFY(r.message.toLower().contains(QLatin1String("verification required")));
        const auto code = data->codeSentTo(address);
        // Stops the test when no code was recorded for the address, since the next call
        // dereferences the optional.
        QVERIFY(code);

        r = runOnRealClock(auth.registerAccount(kDevice, address, std::nullopt, QStringLiteral("SECRET-pw-2"), *code, std::nullopt));
        QCOMPARE(r.code, 0);
        QVERIFY(!r.data->token.isEmpty());
        QVERIFY(data->accountByEmail(address));

        // The profile keeps every member the server sent.
        client->setToken(r.data->token);
        // The profile is read with the token from the registration itself, which shows that a new
        // account is signed in without a separate login.
        const auto profile = runOnRealClock(UserApi(*client).getProfile());
        QCOMPARE(profile.code, 0);
        const Json stored = profile.data->toJson();
        // Each key doubles as the failure text, so a failed run names the member that was lost
        // between the server's answer and toJson().
        for (const char *key : {"role", "balance", "name", "uuid", "registration_date", "referral_code"})
            QVERIFY2(stored.contains(key), key);
        // The serial in the profile is the one from kDevice, so the device sent at registration
        // was stored with the account.
        QCOMPARE(QString::fromStdString(stored["device"]["serial"].get<std::string>()), QStringLiteral("4C4C4544-0042"));
        QCOMPARE(QString::fromStdString(stored["email"].get<std::string>()), address);
    }

    void registrationByUserName()
    {
        AuthApi auth(*client);
        // Without an e-mail address there is nothing to verify, so one call creates the account.
        // Sending the same call again gives 409, because the name now exists in the backend's
        // state.
        const auto r = runOnRealClock(auth.registerAccount(std::nullopt, std::nullopt, QStringLiteral("carol"),
                                                  QStringLiteral("SECRET-pw-3"), std::nullopt, std::nullopt));
        QCOMPARE(lastBody(QStringLiteral("POST /auth/register")),
                 QStringLiteral(R"({"username":"carol","password":"SECRET-pw-3","name":"","serial":"","system":""})"));
        QCOMPARE(r.code, 0);
        const auto again = runOnRealClock(auth.registerAccount(std::nullopt, std::nullopt, QStringLiteral("carol"),
                                                      QStringLiteral("SECRET-pw-3"), std::nullopt, std::nullopt));
        QCOMPARE(again.code, 409);
        QCOMPARE(again.message, QStringLiteral("Username already taken"));
    }

    void passwordReset()
    {
        AuthApi auth(*client);
        const QString fresh = QStringLiteral("SECRET-new-2");
        auto step = runOnRealClock(auth.sendResetCode(kDevice, email(), fresh));
        QCOMPARE(step.code, 401);
        QVERIFY(step.message.toLower().contains(QLatin1String("verification")));
        // A wrong code is answered with 400 and does not use up the one that was sent: the next
        // call succeeds with that first code, and no new one is requested in between.
        step = runOnRealClock(auth.resetPassword(kDevice, email(), fresh, QStringLiteral("SECRET-wrong")));
        QCOMPARE(step.code, 400);
        step = runOnRealClock(auth.resetPassword(kDevice, email(), fresh, data->codeSentTo(email()).value()));
        QCOMPARE(step.code, 0);
        QVERIFY(step.data->contains("token")); // the object as it came
        // Both directions are checked: the old password must stop working and the new one must
        // start to. A reset that merely added a password would pass the second check alone.
        QCOMPARE(runOnRealClock(auth.login(kDevice, password(), email(), std::nullopt)).code, 401);
        QCOMPARE(runOnRealClock(auth.login(kDevice, fresh, email(), std::nullopt)).code, 0);
    }

    void accountDeletion()
    {
        AuthApi auth(*client);
        // A user-name account goes in one step.
        auto r = runOnRealClock(auth.deleteAccount(kDevice, password(), std::nullopt, QStringLiteral("bob")));
        QCOMPARE(lastBody(QStringLiteral("POST /auth/delete")),
                 QStringLiteral(R"({"username":"bob","password":"SECRET-password-1","name":"Windows 11 Pro",)"
                                R"("serial":"4C4C4544-0042","system":"windows 24H2"})"));
        QCOMPARE(r.code, 0);
        QCOMPARE(runOnRealClock(auth.login(kDevice, password(), std::nullopt, QStringLiteral("bob"))).code, 401);

        // An e-mail account needs the e-mailed code.
        const QString token = signIn();
        // The 401 is the backend asking for the e-mailed code, as with registration, and the
        // account still exists at this point. The confirming call then passes the code, and the
        // lookup in the backend data shows that the account is gone.
        r = runOnRealClock(auth.deleteAccount(kDevice, password(), email(), std::nullopt));
        QCOMPARE(r.code, 401);
        r = runOnRealClock(auth.confirmDeleteAccount(kDevice, email(), password(), data->codeSentTo(email()).value()));
        QCOMPARE(r.code, 0);
        QVERIFY(!data->accountByEmail(email()));
        QCOMPARE(runOnRealClock(UserApi(*client).getProfile()).code, 401); // its session went with it
        QCOMPARE(runOnRealClock(auth.login(kDevice, password(), email(), std::nullopt)).message, QStringLiteral("Invalid credentials"));
    }

    // ---- tokens -------------------------------------------------------------

    void tokenCallsWithoutTokenAreNotSent()
    {
        // Message and code are checked together because the backend uses 401 too, for example to
        // ask for a verification code. The message marks the client's own refusal, and the request
        // count of zero at the end confirms that nothing went out.
        const auto expect401 = [](qint64 code, const QString &message) {
            return code == 401 && message == QLatin1String("Authentication required");
        };
        auto p = runOnRealClock(UserApi(*client).getProfile());
        QVERIFY(expect401(p.code, p.message));
        auto m = runOnRealClock(MemberApi(*client).getMembership());
        QVERIFY(expect401(m.code, m.message));
        auto c = runOnRealClock(MemberApi(*client).fetchConfig());
        QVERIFY(expect401(c.code, c.message));
        auto b = runOnRealClock(BonusApi(*client).getBonuses());
        QVERIFY(expect401(b.code, b.message));
        auto claim = runOnRealClock(BonusApi(*client).claimBonus(QStringLiteral("welcome")));
        QVERIFY(expect401(claim.code, claim.message));
        QCOMPARE(peer->requests().size(), 0);
    }

    void publicCallsNeverSendTheToken()
    {
        const QString token = signIn();
        // Removes the login from the record, so the count of five below covers just the rule, the
        // legal document, the bonuses, the products and the servers.
        peer->clearRecord();
        PublicApi pub(*client);
        QCOMPARE(runOnRealClock(pub.getRule()).code, 0);
        QCOMPARE(runOnRealClock(pub.getLegal()).code, 0);
        QCOMPARE(runOnRealClock(pub.getPublicBonuses()).data->size(), 2);
        QCOMPARE(runOnRealClock(ProductApi(*client).getProducts()).code, 0);
        QCOMPARE(runOnRealClock(ServerApi(*client).getServers()).code, 0);
        QCOMPARE(peer->requests().size(), 5);
        for (const PeerRequest &seen : peer->requests())
            QCOMPARE(seen.header(QStringLiteral("Authorization")), QString());
        // Two POST calls that differ on the wire: the product list sends an empty JSON object, the
        // public bonus list sends no body at all.
        QCOMPARE(lastBody(QStringLiteral("POST /public/product")), QStringLiteral("{}"));
        QCOMPARE(lastBody(QStringLiteral("POST /public/bonus")), QString());
        // The signed-in calls do send it.
        QCOMPARE(runOnRealClock(MemberApi(*client).getMembership()).code, 0);
        // This also gives the checks above their worth: the client still holds the token after the
        // five public calls, so their empty header was not caused by a missing token.
        QCOMPARE(lastAuthorization(), QStringLiteral("Bearer ") + token);
    }

    // ---- membership, configuration, bonuses, catalogue ----------------------

    void membershipAndConfiguration()
    {
        signIn();
        MemberApi member(*client);
        const auto m = runOnRealClock(member.getMembership());
        QCOMPARE(m.code, 0);
        QCOMPARE(m.data->status, QStringLiteral("trial"));
        QVERIFY(m.data->isActiveTrial());
        // The extra parentheses are needed because the preprocessor splits macro arguments at
        // commas inside braces.
        QCOMPARE(m.data->allowedCountries, (QStringList{QStringLiteral("JP"), QStringLiteral("SG")}));

        const auto config = runOnRealClock(member.fetchConfig());
        QCOMPARE(config.code, 0);
        QCOMPARE(lastBody(QStringLiteral("POST /member")), QString()); // a POST without a body
        // The configuration arrives as Base64 text around JSON. Comparing the parsed values, not
        // the text, keeps spacing in the backend's output from mattering.
        QVERIFY(JsonText::parse(QByteArray::fromBase64(config.data->toLatin1())) == data->config());

        // A missing config member is a success with an empty string, so callers cannot take code 0
        // as proof of a configuration. A member of the wrong type, the number 5 below, is a 500
        // instead. The second fault replaces the first on the same route.
        peer->setFault(QStringLiteral("POST /member"), withData(Json::object()));
        const auto none = runOnRealClock(member.fetchConfig());
        QCOMPARE(none.code, 0);
        QCOMPARE(none.data.value(), QString());
        peer->setFault(QStringLiteral("POST /member"), withData(Json{{"config", 5}}));
        const auto wrong = runOnRealClock(member.fetchConfig());
        QCOMPARE(wrong.code, 500);
        QVERIFY(wrong.message.startsWith(QLatin1String("Unexpected error: TypeError: ")));
    }

    void bonuses()
    {
        signIn();
        BonusApi bonus(*client);
        auto list = runOnRealClock(bonus.getBonuses());
        QCOMPARE(list.data->size(), 2);
        QCOMPARE(list.data->at(1).reason.value(), QStringLiteral("Come back tomorrow"));

        auto claimed = runOnRealClock(bonus.claimBonus(QStringLiteral("welcome")));
        QCOMPARE(lastBody(QStringLiteral("POST /bonus")), QStringLiteral(R"({"name":"welcome"})"));
        QCOMPARE(claimed.code, 0);
        QCOMPARE(claimed.data->claimed.value(), true);
        // The second claim fails because the backend remembers the first one. The client passes on
        // the server's code and message unchanged.
        claimed = runOnRealClock(bonus.claimBonus(QStringLiteral("welcome")));
        QCOMPARE(claimed.code, 400);
        QCOMPARE(claimed.message, QStringLiteral("Bonus not available"));

        // Only a bare list holds bonuses.
        peer->setFault(QStringLiteral("GET /bonus"), withData(Json{{"bonuses", Json::array({Json{{"name", "x"}}})}}));
        // The list wrapped in an object is not an error: the call ends with code 0 and no bonuses,
        // although the object does contain one.
        list = runOnRealClock(bonus.getBonuses());
        QCOMPARE(list.code, 0);
        QVERIFY(list.data->isEmpty());
    }

    void catalogue()
    {
        const auto products = runOnRealClock(ProductApi(*client).getProducts());
        QCOMPARE(products.code, 0);
        QCOMPARE(products.data->products.size(), 4);
        QCOMPARE(products.data->products[2].appleSku.value(), QStringLiteral("com.tessary.lumvaren.year"));
        QVERIFY(!products.data->products[3].originalPrice);
        QCOMPARE(products.data->products[0].period, 30.0);

        auto servers = runOnRealClock(ServerApi(*client).getServers());
        QCOMPARE(servers.data->size(), 4);
        QCOMPARE(servers.data->at(2).premium, true);
        // The answer is a list without the surrounding "servers" object, and its one record has
        // nothing but an id. Members that are left out do not make the record unreadable.
        peer->setFault(QStringLiteral("GET /public/server"), withData(Json::array({Json{{"id", 9}}})));
        servers = runOnRealClock(ServerApi(*client).getServers());
        QCOMPARE(servers.data->size(), 1); // a bare list serves too
        QCOMPARE(servers.data->at(0).id, 9);
    }

    // ---- picks ----------------------------------------------------------------

    void rulePick_data()
    {
        // An empty data column means that no fault is set and the backend's own rule is served.
        // The result column is compared in full for a success but as a prefix for a failure.
        QTest::addColumn<QString>("data");
        QTest::addColumn<qint64>("code");
        QTest::addColumn<QString>("result"); // the rule, or the message
        QTest::newRow("the served rule") << "" << qint64(0) << "";
        QTest::newRow("first of a list") << R"({"rules":[{"n":"A"},{"n":"B"}]})" << qint64(0) << R"({"n":"A"})";
        // The single rule is preferred, so R is picked although the list offers A.
        QTest::newRow("single wins over list") << R"({"rules":[{"n":"A"}],"rule":{"n":"R"}})" << qint64(0) << R"({"n":"R"})";
        QTest::newRow("empty list") << R"({"rules":[]})" << qint64(500) << "Unexpected error: Exception: No rule found";
        QTest::newRow("nothing") << R"({})" << qint64(500) << "Unexpected error: Exception: No rule found";
        // A null under "rule" counts as present: the pick does not fall back to A in the list but
        // fails with a type error. An absent key, as in the first list row, does fall back.
        QTest::newRow("null under the key") << R"({"rule":null,"rules":[{"n":"A"}]})" << qint64(500)
                                            << "Unexpected error: TypeError: ";
    }
    void rulePick()
    {
        QFETCH(QString, data);
        QFETCH(qint64, code);
        QFETCH(QString, result);
        // Inside this function data is the fetched column and hides the member of the same name,
        // so the backend data cannot be reached by that name here.
        if (!data.isEmpty())
            peer->setFault(QStringLiteral("GET /public/rule"), withData(Json::parse(data.toStdString())));
        const auto r = runOnRealClock(PublicApi(*client).getRule());
        QCOMPARE(r.code, code);
        if (code != 0) {
            QVERIFY2(r.message.startsWith(result), qPrintable(r.message));
            QVERIFY(!r.data);
        } else if (result.isEmpty()) {
            QCOMPARE(r.data->at("min_withdraw_config").get<int>(), 50000);
        } else {
            QCOMPARE(JsonText::toQString(*r.data), result);
        }
    }

    void legalPick()
    {
        PublicApi pub(*client);
        auto doc = runOnRealClock(pub.getLegal());
        QCOMPARE(doc.code, 0);
        QCOMPARE(doc.data->hash, QStringLiteral("legal-2025-06"));
        QCOMPARE(RecordJson::formatTime(doc.data->createdAt), QStringLiteral("2025-06-01T00:00:00.000Z"));

        // The list comes first in the text and the single document second, yet "first" is picked,
        // so the choice goes by key and not by position.
        peer->setFault(QStringLiteral("GET /public/legal"),
                       withData(Json{{"legals", Json::array({Json{{"hash", "second"}}})}, {"legal", Json{{"hash", "first"}}}}));
        doc = runOnRealClock(pub.getLegal());
        QCOMPARE(doc.data->hash, QStringLiteral("first"));

        // An empty list with no single document leaves nothing to pick, which becomes the client's
        // own 500 and not a success without data.
        peer->setFault(QStringLiteral("GET /public/legal"), withData(Json{{"legals", Json::array()}}));
        doc = runOnRealClock(pub.getLegal());
        QCOMPARE(doc.code, 500);
        QCOMPARE(doc.message, QStringLiteral("Unexpected error: Exception: No legal document found"));
    }

    // ---- how answers map ------------------------------------------------------

    void answerMapping_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("fault"); // a PeerFault in its scenario form
        QTest::addColumn<qint64>("code");
        QTest::addColumn<QString>("message"); // a prefix
        QTest::addColumn<bool>("hasData");
        // One bad record spoils the whole answer: server 1 is readable, but the date of server 2
        // makes the call end without data. Unreadable dates and bodies give the "Invalid response
        // format" message, while a value of the wrong JSON type gives a TypeError message.
        QTest::newRow("server time not a date")
            << "GET /public/server" << R"({"data":{"servers":[{"id":1},{"id":2,"created_at":"yesterday"}]}})" << qint64(500)
            << "Invalid response format from server" << false;
        // The text "7" is not converted to a number, and in the next row 9.5 is not rounded to fit
        // a price. Both end as type errors.
        QTest::newRow("server id as text") << "GET /public/server" << R"({"data":[{"id":"7"}]})" << qint64(500)
                                           << "Unexpected error: TypeError: " << false;
        QTest::newRow("product price real") << "POST /public/product" << R"({"data":[{"price":9.5}]})" << qint64(500)
                                            << "Unexpected error: TypeError: " << false;
        QTest::newRow("profile time not a date") << "POST /user" << R"({"data":{"created_at":"-"}})" << qint64(500)
                                                 << "Invalid response format from server" << false;
        // A status of 5 would be a type error if it were read. The 429 and its message survive
        // because the data of a failure is ignored; the next row shows the same for data that
        // looks like a proper record.
        QTest::newRow("rate limited with data") << "GET /member" << R"({"code":429,"message":"Rate limit exceeded","data":{"status":5}})"
                                                << qint64(429) << "Rate limit exceeded" << false;
        QTest::newRow("failure with a record") << "POST /user" << R"({"code":403,"message":"Banned","data":{"id":"1"}})"
                                               << qint64(403) << "Banned" << false;
        // Code 0 does not guarantee data. Callers have to test for the data as well before they
        // use it.
        QTest::newRow("success without data") << "GET /member" << R"({"data":null})" << qint64(0) << "ok" << false;
        QTest::newRow("membership data a list") << "GET /member" << R"({"data":[]})" << qint64(500)
                                                << "Unexpected error: TypeError: " << false;
        QTest::newRow("body not JSON") << "GET /member" << R"({"raw_body":"<html>"})" << qint64(500)
                                       << "Invalid response format from server" << false;
        // The empty fault changes nothing, so this row is the control: the ordinary answer passes
        // with its data.
        QTest::newRow("plain success") << "GET /member" << "{}" << qint64(0) << "ok" << true;
    }
    void answerMapping()
    {
        QFETCH(QString, route);
        QFETCH(QString, fault);
        QFETCH(qint64, code);
        QFETCH(QString, message);
        QFETCH(bool, hasData);
        // The profile and membership rows need the session, since without a token those calls end
        // in a local 401 before the fault could take effect.
        signIn();
        peer->setFault(route, PeerFault::fromJson(Json::parse(fault.toStdString())));
        qint64 gotCode = 0;
        QString gotMessage;
        bool gotData = false;
        // Each resource returns its own response type, so every branch copies the three common
        // parts into plain variables. The last branch takes all remaining routes as the
        // membership; a row for a new route needs a branch of its own.
        if (route == QLatin1String("GET /public/server")) {
            const auto r = runOnRealClock(ServerApi(*client).getServers());
            std::tie(gotCode, gotMessage, gotData) = std::tuple(r.code, r.message, r.data.has_value());
        } else if (route == QLatin1String("POST /public/product")) {
            const auto r = runOnRealClock(ProductApi(*client).getProducts());
            std::tie(gotCode, gotMessage, gotData) = std::tuple(r.code, r.message, r.data.has_value());
        } else if (route == QLatin1String("POST /user")) {
            const auto r = runOnRealClock(UserApi(*client).getProfile());
            std::tie(gotCode, gotMessage, gotData) = std::tuple(r.code, r.message, r.data.has_value());
        } else {
            const auto r = runOnRealClock(MemberApi(*client).getMembership());
            std::tie(gotCode, gotMessage, gotData) = std::tuple(r.code, r.message, r.data.has_value());
        }
        QCOMPARE(gotCode, code);
        QVERIFY2(gotMessage.startsWith(message), qPrintable(gotMessage));
        QCOMPARE(gotData, hasData);
    }

    // ---- retries and paths ----------------------------------------------------

    // A registration or a sign-in that timed out may have gone through (an
    // account, a device registered at sign-in): neither is sent again.
    void accountCreatingCallsAreNeverRetried()
    {
        // Made before the calls start, so that their time limits run on this clock and the test
        // does not wait in real time.
        FakeClock clock;
        PeerFault hang;
        hang.hang = true;
        peer->setFault(QStringLiteral("POST /auth/register"), hang);
        peer->setFault(QStringLiteral("POST /auth/login"), hang);
        AuthApi auth(*client);
        auto reg = launchTask(auth.registerAccount(kDevice, std::nullopt, QStringLiteral("dave"), QStringLiteral("SECRET-pw-4"),
                                               std::nullopt, std::nullopt));
        auto guest = launchTask(auth.registerGuest(kDevice));
        auto login = launchTask(auth.login(kDevice, password(), email(), std::nullopt));
        // Time may move only after the requests have arrived. Two are expected on the register
        // route, the named account and the guest, and one on the login route.
        QTRY_COMPARE(peer->count(QStringLiteral("POST /auth/register")), 2);
        QTRY_COMPARE(peer->count(QStringLiteral("POST /auth/login")), 1);
        settle();
        // Thirty seconds end all three waiting calls with 408.
        clock.advance(30s);
        QTRY_VERIFY(reg->has_value() && guest->has_value() && login->has_value());
        for (const auto *r : {&*reg, &*guest}) {
            QCOMPARE((*r)->code, 408);
            QCOMPARE((*r)->message, QStringLiteral("Request timeout"));
        }
        QCOMPARE((*login)->code, 408);
        // Leaves another two minutes for a delayed retry to show itself. The counts must still be
        // 2 and 1.
        clock.advance(120s);
        settle();
        QCOMPARE(peer->count(QStringLiteral("POST /auth/register")), 2);
        QCOMPARE(peer->count(QStringLiteral("POST /auth/login")), 1);
    }

    void idsStayOnePathSegment_data()
    {
        // The path column holds the path as sent, still encoded. In "50% off" the percent sign
        // becomes %25 and the blank %20; letters, digits, hyphen, dot, underscore and tilde stay
        // as they are.
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("path");
        QTest::newRow("slash") << "a/b" << "/v1/order/a%2Fb";
        QTest::newRow("dot segments inside") << "../device" << "/v1/order/..%2Fdevice";
        QTest::newRow("query and fragment") << "x?y#z" << "/v1/order/x%3Fy%23z";
        QTest::newRow("percent and blank") << "50% off" << "/v1/order/50%25%20off";
        QTest::newRow("plain id") << "ord_42-A.b~" << "/v1/order/ord_42-A.b~";
    }
    void idsStayOnePathSegment()
    {
        QFETCH(QString, id);
        QFETCH(QString, path);
        // The pattern has one placeholder, so the "one segment" message can come back only if the
        // id was matched as a single segment. An id whose slash was sent raw would miss this
        // route.
        peer->route(QStringLiteral("GET"), QStringLiteral("/order/{id}"), [](const PeerRequest &) {
            return PeerResponse::envelope(0, QStringLiteral("one segment"));
        });
        const auto r = runOnRealClock(client->request<Json>(ApiPath::join(QStringLiteral("/order"), id)));
        QCOMPARE(r.message, QStringLiteral("one segment"));
        QCOMPARE(peer->requests().last().path, path);
    }

    void unsafeSegmentsAreRefused()
    {
        // An empty segment and the two dot segments have special meaning in a path, and
        // percent-encoding leaves dots unchanged, so join() has to throw for them. Reaching QFAIL
        // means that it did not.
        for (const QString &bad : {QString(), QStringLiteral("."), QStringLiteral("..")}) {
            try {
                ApiPath::join(QStringLiteral("/order"), bad);
                QFAIL(qPrintable(QStringLiteral("accepted '%1'").arg(bad)));
            } catch (const ClientError &e) {
                QCOMPARE(e.kind(), ClientError::Kind::Format);
            }
        }
        // Three dots are an ordinary name and pass. The umlaut is encoded from its two UTF-8
        // bytes, C3 and 84.
        QCOMPARE(ApiPath::segment(QStringLiteral("...")), QStringLiteral("..."));
        QCOMPARE(ApiPath::segment(QStringLiteral("Ä")), QStringLiteral("%C3%84"));
    }

    // Passwords, codes and tokens stay out of the log, answers and failures
    // included.
    void secretsStayOutOfTheLog()
    {
        // Capturing starts before the sign-in, so the lines of a successful login are searched
        // too.
        LogCapture logs;
        AuthApi auth(*client);
        signIn();
        runOnRealClock(auth.registerAccount(kDevice, QStringLiteral("x@mail.lumvaren.test"), std::nullopt,
                                   QStringLiteral("SECRET-pw-5"), QStringLiteral("SECRET-code-bad"), std::nullopt));
        runOnRealClock(auth.login(kDevice, QStringLiteral("SECRET-wrong"), email(), std::nullopt));
        runOnRealClock(MemberApi(*client).fetchConfig());
        PeerFault broken;
        // The unreadable body carries the marker itself, so an error line that quoted the body
        // would be caught.
        broken.rawBody = QByteArray("SECRET-config-in-a-broken-body");
        peer->setFault(QStringLiteral("POST /member"), broken);
        QCOMPARE(runOnRealClock(MemberApi(*client).fetchConfig()).code, 500);
        // Proves that failures do reach the captured log. Without this check an empty capture
        // would pass the search below.
        QVERIFY(logs.contains(QStringLiteral("POST /member failed with 500")));
        // The search relies on a convention: the passwords, codes and tokens used here contain the
        // word SECRET. A new secret value without it would go unnoticed.
        for (const QString &line : logs.all())
            QVERIFY2(!line.contains(QLatin1String("SECRET")), qPrintable(line));
    }
};

} // namespace tst_resources_ns

// The class with Q_OBJECT lives in a .cpp file, so the moc output has to be included after it;
// without it the meta-object code is missing at link time.
LUMVAREN_TEST_GUILESS_MAIN(tst_resources_ns::TestResources)
#include "tst_resources.moc"
