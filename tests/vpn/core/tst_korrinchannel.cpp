#include "configtext.h"
#include "corechannelcase.h"
#include "coresocket.h"
#include "logcapture.h"
#include "taskrunner.h"
#include "testmain.h"

#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace tst_korrinchannel_ns {

using namespace std::chrono_literals;

namespace {

QString carried(const QByteArray &json)
{
    return QString::fromLatin1(json.toBase64());
}

// Calls one of the nine methods by name; its answer as JSON (none is null).
QCoro::Task<Json> callMethod(KorrinChannel *channel, QString method)
{
    auto text = [](const std::optional<QString> &t) { return t ? Json(t->toStdString()) : Json(); };
    if (method == QLatin1String("checkKorrinPermission"))
        co_return Json(co_await channel->checkKorrinPermission());
    if (method == QLatin1String("requestKorrinPermission"))
        co_return Json(co_await channel->requestKorrinPermission());
    if (method == QLatin1String("isUACEnabled"))
        co_return Json(co_await channel->isUACEnabled());
    if (method == QLatin1String("startKorrin"))
        co_return Json(co_await channel->startKorrin(carried("{\"outbounds\":[]}")));
    if (method == QLatin1String("stopKorrin"))
        co_return Json(co_await channel->stopKorrin());
    if (method == QLatin1String("getKorrinStatus"))
        co_return Json((co_await channel->getKorrinStatus()).toStdString());
    if (method == QLatin1String("getLogFilePath"))
        co_return text(co_await channel->getLogFilePath());
    if (method == QLatin1String("getRuleSetDir"))
        co_return text(co_await channel->getRuleSetDir());
    if (method == QLatin1String("selectOutbound"))
        co_return Json(co_await channel->selectOutbound(QStringLiteral("DomesticSplit"), QStringLiteral("Proxy")));
    co_return Json("unknown method");
}

} // namespace

class TestKorrinChannel : public QObject, public CoreChannelCase
{
    Q_OBJECT

    QList<std::chrono::milliseconds> listenTimes() const
    {
        QList<std::chrono::milliseconds> times;
        for (const auto &call : m_core->calls()) {
            if (call.method == QLatin1String("listen"))
                times << call.at;
        }
        return times;
    }

private slots:
    void init() { setUpChannelCase(); }
    void cleanup() { tearDownChannelCase(); }

    // Every method, against a core that answers, answers with nothing,
    // answers an error, answers a value of the wrong type, has no handler,
    // or is not there at all: the answer, or the method's fixed fallback.
    void answersAndFallbacks_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QByteArray>("script"); // empty: no core listens
        QTest::addColumn<QByteArray>("expected");

        struct Method
        {
            const char *name;
            const char *answer;    // a scripted answer
            const char *wrongType; // an answer of another type
            const char *fallback;
        };
        const Method methods[] = {
            {"checkKorrinPermission", "true", "\"true\"", "false"},
            {"requestKorrinPermission", "true", "1", "false"},
            {"isUACEnabled", "false", "\"false\"", "true"},
            {"startKorrin", "true", "\"yes\"", "false"},
            {"stopKorrin", "true", "{}", "false"},
            {"getKorrinStatus", "\"PAUSED\"", "7", "\"STOPPED\""},
            {"getLogFilePath", "\"/var/log/korrin/core.log\"", "[\"/var/log\"]", "null"},
            {"getRuleSetDir", "\"/var/lib/korrin/rules\"", "false", "null"},
            {"selectOutbound", "true", "\"true\"", "false"},
        };
        for (const Method &m : methods) {
            auto row = [&](const char *kind, const QByteArray &script, const char *expected) {
                QTest::addRow("%s: %s", m.name, kind) << QString::fromLatin1(m.name) << script << QByteArray(expected);
            };
            const QByteArray scripted = QByteArray("{\"methods\":{\"") + m.name + "\":";
            row("an answer", scripted + "{\"value\":" + m.answer + "}}}", m.answer);
            row("answered with nothing", scripted + "{\"value\":null}}}", m.fallback);
            row("an error", scripted + "{\"error\":{\"code\":\"failed\",\"message\":\"no\"}}}}", m.fallback);
            row("a value of the wrong type", scripted + "{\"value\":" + m.wrongType + "}}}", m.fallback);
            row("no handler", scripted + "{\"error\":{\"code\":\"not_implemented\"}}}}", m.fallback);
            row("the connection drops", scripted + "{\"drop\":true}}}", m.fallback);
            row("no core at all", QByteArray(), m.fallback);
        }
    }

    void answersAndFallbacks()
    {
        QFETCH(QString, method);
        QFETCH(QByteArray, script);
        QFETCH(QByteArray, expected);
        if (!script.isEmpty())
            QVERIFY(listen(script));
        makeChannel();
        const std::optional<Json> got = run(callMethod(m_channel.get(), method));
        QVERIFY(got);
        QCOMPARE(QString::fromStdString(got->dump()), QString::fromStdString(Json::parse(expected.toStdString()).dump()));
    }

    // A call that is never answered fails after the time limit; the
    // permission request may wait far longer for the user.
    void unansweredCallsEnd()
    {
        QVERIFY(listen(R"({"methods":{"stopKorrin":{"hang":true},"requestKorrinPermission":{"hang":true}}})"));
        makeChannel();
        TaskWatch<bool> stop(m_channel->stopKorrin());
        TaskWatch<bool> request(m_channel->requestKorrinPermission());
        QVERIFY(settle([&] { return m_core->calls().size() == 3; })); // listen and the two calls
        m_clock->advance(KorrinChannel::kCallTimeLimit - 1ms);
        settleQuiet(10ms);
        QVERIFY(!stop.done());
        m_clock->advance(1ms);
        QVERIFY(settle([&] { return stop.done(); }));
        QCOMPARE(stop.value(), false);
        QVERIFY(!request.done());
        m_clock->advance(KorrinChannel::kPermissionRequestTimeLimit);
        QVERIFY(settle([&] { return request.done(); }));
        QCOMPARE(request.value(), false);
    }

    // The configuration goes to the core as its JSON text; one that does not
    // decode sends nothing at all.
    void startSendsTheJsonText()
    {
        QVERIFY(listen("{}"));
        makeChannel();
        QVERIFY(waitListening());
        const QByteArray json = "{\"outbounds\":[{\"type\":\"direct\",\"tag\":\"direct-out\",\"n\":1.0}]}";
        QCOMPARE(run(m_channel->startKorrin(carried(json))), true);
        QCOMPARE(m_core->lastConfig(), QString::fromUtf8(json));

        m_core->clearCalls();
        QCOMPARE(run(m_channel->startKorrin(QStringLiteral("not base64"))), false);
        QCOMPARE(run(m_channel->startKorrin(carried("{\"a\":\"\xc3\x28\"}"))), false);
        QCOMPARE(run(m_channel->startKorrin(QString())), false);
        QCOMPARE(run(m_channel->getKorrinStatus()), QStringLiteral("STARTING"));
        QCOMPARE(m_core->calledMethods(), QStringList{"getKorrinStatus"});
    }

    // A document is encoded once, here, as it stands: member order and the
    // kind of every number (30 and 30.0) kept. Anything but an object sends
    // nothing.
    void startSendsTheDocument()
    {
        QVERIFY(listen("{}"));
        makeChannel();
        QVERIFY(waitListening());
        const QByteArray json = "{\"z\":1,\"outbounds\":[{\"type\":\"direct\",\"tag\":\"direct-out\",\"n\":30.0,\"m\":30}],"
                                "\"a\":\"\xc3\xa9\"}";
        const std::optional<Json> document = ConfigText::parseDocument(json);
        QVERIFY(document);
        QCOMPARE(run(m_channel->startKorrin(*document)), true);
        QCOMPARE(m_core->lastConfig(), QString::fromUtf8(json));

        m_core->clearCalls();
        QCOMPARE(run(m_channel->startKorrin(Json())), false);
        QCOMPARE(run(m_channel->startKorrin(Json::array({1}))), false);
        QVERIFY(m_core->calledMethods().isEmpty());
    }

    // Only well-formed status events reach the stream, in order; everything
    // else on the status channel (other types, malformed events, errors) is
    // dropped and the stream goes on.
    void statusStreamCarriesStatusTextsOnly()
    {
        QVERIFY(listen("{}"));
        makeChannel();
        QSignalSpy statuses(m_channel.get(), &KorrinChannel::statusReceived);
        QVERIFY(waitListening());

        for (const char *event : {R"(42)", R"("STARTED")", R"({"type":7,"data":"STARTED"})", R"({"data":"STARTED"})",
                                  R"({"type":"status"})", R"({"type":"status","data":5})",
                                  R"({"type":"traffic","data":"STARTED"})", R"({"type":"status","data":"STARTING"})"})
            m_core->sendEvent(Json::parse(event));
        m_core->sendStreamError(QStringLiteral("failed"), QStringLiteral("core busy"));
        m_core->setStatus(QStringLiteral("STARTED"));
        m_core->setStatus(QStringLiteral("PAUSED"));
        QVERIFY(settle([&] { return statuses.size() == 3; }));
        QCOMPARE(statuses.at(0).first().toString(), QStringLiteral("STARTING"));
        QCOMPARE(statuses.at(1).first().toString(), QStringLiteral("STARTED"));
        QCOMPARE(statuses.at(2).first().toString(), QStringLiteral("PAUSED"));
        QCOMPARE(m_channel->listenRequests(), 1); // an error is no reason to listen again
        QVERIFY(m_channel->isListening());
    }

    // A core without a status handler: ten more tries, each 300 ms after the
    // refusal before it; the eleventh refusal ends it.
    void missingHandlerIsTriedTenTimesMore()
    {
        QVERIFY(listen(R"({"listen":{"error":{"code":"not_implemented"}}})"));
        makeChannel();
        advance(10s);
        const QList<std::chrono::milliseconds> times = listenTimes();
        QCOMPARE(times.size(), 11);
        for (int i = 1; i < times.size(); ++i)
            QCOMPARE(times.at(i) - times.at(i - 1), 300ms);
        QCOMPARE(m_channel->listenRequests(), 11);
        // Even a call that reaches the core does not make it try again.
        QCOMPARE(run(m_channel->getKorrinStatus()), QStringLiteral("STOPPED"));
        advance(1s);
        QCOMPARE(listenTimes().size(), 11);
    }

    void listensOnceTheHandlerIsThere()
    {
        QVERIFY(listen(R"({"listen":[{"error":{"code":"not_implemented"}},{"error":{"code":"not_implemented"}},null]})"));
        makeChannel();
        QSignalSpy statuses(m_channel.get(), &KorrinChannel::statusReceived);
        advance(1s);
        QCOMPARE(listenTimes().size(), 3);
        QVERIFY(waitListening());
        m_core->setStatus(QStringLiteral("STARTED"));
        QVERIFY(settle([&] { return statuses.size() == 1; }));
    }

    // A stream the core ended stays ended; the next call that reaches the
    // core listens again.
    void endedStreamResumesWithTheNextCall()
    {
        QVERIFY(listen("{}"));
        makeChannel();
        QSignalSpy statuses(m_channel.get(), &KorrinChannel::statusReceived);
        QSignalSpy lost(m_channel.get(), &KorrinChannel::coreLost);
        QSignalSpy returned(m_channel.get(), &KorrinChannel::coreReturned);
        QVERIFY(waitListening());
        m_core->endStream();
        QVERIFY(settle([&] { return !m_channel->isListening(); }));
        QCOMPARE(lost.size(), 1); // what it said last may no longer hold
        advance(2s);
        QCOMPARE(m_channel->listenRequests(), 1);
        QCOMPARE(run(m_channel->checkKorrinPermission()), true);
        QVERIFY(waitListening());
        QCOMPARE(m_channel->listenRequests(), 2);
        QCOMPARE(returned.size(), 1);
        m_core->setStatus(QStringLiteral("STARTED"));
        QVERIFY(settle([&] { return statuses.size() == 1; }));
    }

    // The core drops the connection: the calls waiting on it get their
    // fallbacks, the loss is told, and the channel listens again 300 ms
    // later, every time: the count of tries starts again after each success.
    void droppedConnectionIsResumed()
    {
        QVERIFY(listen(R"({"methods":{"stopKorrin":{"hang":true}}})"));
        makeChannel();
        QSignalSpy statuses(m_channel.get(), &KorrinChannel::statusReceived);
        QVERIFY(waitListening());
        TaskWatch<bool> stop(m_channel->stopKorrin());
        QVERIFY(settle([&] { return m_core->calls().size() == 2; }));
        m_core->disconnectClients();
        QVERIFY(settle([&] { return stop.done(); }));
        QCOMPARE(stop.value(), false);
        advance(300ms);
        QVERIFY(waitListening());
        const QList<std::chrono::milliseconds> times = listenTimes();
        QCOMPARE(times.size(), 2);
        QCOMPARE(times.at(1) - times.at(0), 300ms);
        m_core->setStatus(QStringLiteral("STOPPED"));
        QVERIFY(settle([&] { return statuses.size() == 1; }));

        QSignalSpy lost(m_channel.get(), &KorrinChannel::coreLost);
        QSignalSpy returned(m_channel.get(), &KorrinChannel::coreReturned);
        for (int drop = 1; drop <= KorrinChannel::kMaxResubscriptions + 2; ++drop) {
            m_core->disconnectClients();
            QVERIFY(settle([&] { return lost.size() == drop; }));
            advance(300ms);
            QVERIFY2(waitListening(), qPrintable(QStringLiteral("drop %1").arg(drop)));
            QCOMPARE(returned.size(), drop);
        }
    }

    // The pace of the tries to reach a core that does not answer.
    void reconnectPace()
    {
        const int expected[] = {300, 600, 1200, 2400, 4800, 5000, 5000};
        for (int attempt = 1; attempt <= 7; ++attempt)
            QCOMPARE(KorrinChannel::reconnectDelay(attempt), std::chrono::milliseconds(expected[attempt - 1]));
        QCOMPARE(KorrinChannel::reconnectDelay(1000), KorrinChannel::kMaxReconnectDelay);
    }

    // The core goes away (it is a process of its own) and comes back on
    // the same socket later: the channel keeps trying at its pace without
    // any call, listens again as soon as it answers, and says so.
    void coreThatEndsAndComesBack()
    {
        QVERIFY(listen("{}"));
        makeChannel();
        QSignalSpy lost(m_channel.get(), &KorrinChannel::coreLost);
        QSignalSpy returned(m_channel.get(), &KorrinChannel::coreReturned);
        QSignalSpy statuses(m_channel.get(), &KorrinChannel::statusReceived);
        QVERIFY(waitListening());
        QVERIFY(m_channel->isCoreReachable());

        m_core->close();
        m_core->disconnectClients();
        QVERIFY(settle([&] { return lost.size() == 1; }));
        advance(31s); // 0.3 + 0.6 + 1.2 + 2.4 + 4.8 + 5 + 5 + 5 + 5 s: nine tries
        QCOMPARE(m_channel->listenRequests(), 1 + 9);
        QVERIFY(!m_channel->isCoreReachable());
        QCOMPARE(returned.size(), 0);

        m_core = std::make_unique<CoreStandIn>();
        QVERIFY(listen("{}"));
        advance(KorrinChannel::kMaxReconnectDelay);
        QVERIFY(waitListening());
        QCOMPARE(returned.size(), 1);
        QVERIFY(m_channel->isCoreReachable());
        m_core->setStatus(QStringLiteral("STARTED"));
        QVERIFY(settle([&] { return statuses.size() == 1; }));
    }

    // A frame the core begins and never ends would hold every answer behind
    // it: the connection is dropped when it does not complete within the
    // call limit, and the channel reaches the core afresh.
    void halfAFrameDropsTheConnection()
    {
        QVERIFY(CoreSocket::prepareDirectory(socketPath()));
        QLocalServer server;
        server.setSocketOptions(QLocalServer::UserAccessOption);
        QVERIFY(server.listen(socketPath()));
        QList<QLocalSocket *> clients;
        connect(&server, &QLocalServer::newConnection, this, [&] {
            QLocalSocket *client = server.nextPendingConnection();
            clients << client;
            auto decoder = std::make_shared<CoreWire::FrameDecoder>();
            connect(client, &QLocalSocket::readyRead, client, [client, decoder] {
                decoder->feed(client->readAll());
                while (auto call = decoder->next()) {
                    // The listen call is taken; every later answer stops halfway.
                    if (call->method == QLatin1String("listen")) {
                        client->write(CoreWire::encode(CoreWire::Message::result(call->id, Json(true))));
                        continue;
                    }
                    const QByteArray frame = CoreWire::encode(CoreWire::Message::result(call->id, Json("STARTED")));
                    client->write(frame.left(frame.size() - 3));
                }
            });
        });
        makeChannel();
        QSignalSpy lost(m_channel.get(), &KorrinChannel::coreLost);
        QVERIFY(settle([&] { return m_channel->isListening(); }));
        TaskWatch<QString> status(m_channel->getKorrinStatus());
        QVERIFY(settle([&] { return !clients.isEmpty() && clients.first()->bytesToWrite() == 0; }));
        settleQuiet(20ms);
        m_clock->advance(KorrinChannel::kCallTimeLimit - 1ms);
        settleQuiet(20ms);
        QCOMPARE(lost.size(), 0);
        m_clock->advance(1ms);
        QVERIFY(settle([&] { return lost.size() == 1 && status.done(); }));
        QCOMPARE(status.value(), QStringLiteral("STOPPED"));
        advance(300ms);
        QVERIFY(settle([&] { return clients.size() == 2 && m_channel->isListening(); }));
    }

    // The core comes up after the client: the tries go on at their pace,
    // and a call that reaches the core meanwhile listens at once.
    void coreThatComesLater()
    {
        makeChannel();
        QSignalSpy returned(m_channel.get(), &KorrinChannel::coreReturned);
        advance(5s);
        QCOMPARE(m_channel->listenRequests(), 5); // at 0, 0.3, 0.9, 2.1 and 4.5 s
        QVERIFY(!m_channel->isListening());
        QCOMPARE(run(m_channel->isUACEnabled()), true); // still no core
        QVERIFY(!m_channel->isCoreReachable());

        QVERIFY(listen("{}"));
        QCOMPARE(run(m_channel->isUACEnabled()), false);
        QVERIFY(m_channel->isCoreReachable());
        QVERIFY(waitListening());
        QCOMPARE(returned.size(), 1);
        QSignalSpy statuses(m_channel.get(), &KorrinChannel::statusReceived);
        m_core->setStatus(QStringLiteral("STARTED"));
        QVERIFY(settle([&] { return statuses.size() == 1; }));
    }

    // A socket in a place others can change is not used: the core counts as
    // absent, and the reason is said once.
    void socketInAnOpenPlaceIsNotUsed()
    {
        QVERIFY(listen("{}"));
        const QString dir = QFileInfo(socketPath()).absolutePath();
        QVERIFY(QFile::setPermissions(dir, QFile::permissions(dir) | QFile::ReadOther | QFile::ExeOther | QFile::WriteOther));
        LogCapture log;
        makeChannel();
        QCOMPARE(run(m_channel->isUACEnabled()), true);
        QCOMPARE(run(m_channel->checkKorrinPermission()), false);
        QVERIFY(m_core->calls().isEmpty());
        QCOMPARE(log.lines(QStringLiteral("lumvaren.vpn")).size(), 1);
        QVERIFY2(log.lines(QStringLiteral("lumvaren.vpn")).first().contains(QLatin1String("open to other users")),
                 qPrintable(log.all().join(u'\n')));
    }

    // After dispose the stream is closed for good: told once, nothing after.
    void disposeClosesTheStream()
    {
        QVERIFY(listen("{}"));
        makeChannel();
        QSignalSpy statuses(m_channel.get(), &KorrinChannel::statusReceived);
        QSignalSpy closed(m_channel.get(), &KorrinChannel::statusStreamClosed);
        QVERIFY(waitListening());
        m_core->setStatus(QStringLiteral("STARTING"));
        m_channel->dispose(); // the event above is still on its way
        m_channel->dispose();
        m_core->setStatus(QStringLiteral("STARTED"));
        QCOMPARE(run(m_channel->getKorrinStatus()), QStringLiteral("STARTED"));
        settleQuiet(20ms);
        QCOMPARE(closed.size(), 1);
        QCOMPARE(statuses.size(), 0);
    }
};

} // namespace tst_korrinchannel_ns

LUMVAREN_TEST_GUILESS_MAIN(tst_korrinchannel_ns::TestKorrinChannel)
#include "tst_korrinchannel.moc"
