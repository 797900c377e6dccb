/*
 * Checks the wire format between client and core: a four-byte big-endian length followed by one
 * JSON object. Messages are encoded, fed to a FrameDecoder in various pieces, drained and encoded
 * again, so that byte equality stands in for comparing every field. Other tests hand-build frames
 * that must be refused and check the reason, the messages still delivered and the empty buffer. A
 * failed decoder stays failed, so each case starts with a new one.
 */
#include "corewire.h"
#include "framedecoder.h"
#include "testmain.h"

#include <QTest>
#include <QtEndian>

namespace tst_corewire_ns {

using CoreWire::FrameDecoder;
using CoreWire::Message;

namespace {

// The declared length is separate from the body so that a header can lie: with body "{}" an honest
// header is 00 00 00 02, while a test may declare far more.
QByteArray frameOf(const QByteArray &body, quint32 declared)
{
    QByteArray frame(4, Qt::Uninitialized);
    qToBigEndian(declared, frame.data());
    return frame + body;
}

QByteArray frameOf(const QByteArray &body)
{
    return frameOf(body, static_cast<quint32>(body.size()));
}

// nested(3) gives [[[]]], which is three levels deep.
QByteArray nested(int depth)
{
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

// Takes messages until next() has none left. An empty list can mean either an incomplete frame or
// a failure, so callers look at failed() separately.
QList<Message> drain(FrameDecoder &decoder)
{
    QList<Message> out;
    while (auto m = decoder.next())
        out << *m;
    return out;
}

} // namespace

class TestCoreWire : public QObject
{
    Q_OBJECT
private slots:
    void messagesSurviveTheWire_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("call") << QByteArray(R"({"kind":"call","id":7,"channel":"com.tessary.lumvaren/core","method":"selectOutbound","args":{"groupTag":"DomesticSplit","outboundTag":"Proxy"}})");
        // Id 0 is a valid id, and empty args are still written out as {}.
        QTest::newRow("call without args") << QByteArray(R"({"kind":"call","id":0,"channel":"com.tessary.lumvaren/core","method":"stopKorrin","args":{}})");
        // This id is 2^64 - 1, the largest an unsigned 64-bit number holds. Passing it through a
        // signed integer or a double would change it.
        QTest::newRow("result null") << QByteArray(R"({"kind":"result","id":18446744073709551615,"value":null})");
        QTest::newRow("result text") << QByteArray(R"({"kind":"result","id":3,"value":"Zürich ✓"})");
        // Writing 30 instead of 30.0 would turn a floating-point value into an integer for the
        // reader.
        QTest::newRow("result float keeps .0") << QByteArray(R"({"kind":"result","id":3,"value":30.0})");
        QTest::newRow("error") << QByteArray(R"({"kind":"error","id":4,"code":"not_implemented","message":"no handler"})");
        QTest::newRow("status event") << QByteArray(R"({"kind":"event","channel":"com.tessary.lumvaren/status","value":{"type":"status","data":"STARTED"}})");
        QTest::newRow("stream error") << QByteArray(R"({"kind":"stream_error","channel":"com.tessary.lumvaren/status","code":"failed","message":"core busy"})");
        QTest::newRow("stream end") << QByteArray(R"({"kind":"stream_end","channel":"com.tessary.lumvaren/status"})");
    }

    void messagesSurviveTheWire()
    {
        QFETCH(QByteArray, json);
        const auto message = Message::fromJson(Json::parse(json.toStdString()));
        QVERIFY(message);
        const QByteArray frame = CoreWire::encode(*message);
        // The length covers the body only, not the four header bytes.
        QCOMPARE(qFromBigEndian<quint32>(frame.constData()), quint32(frame.size() - 4));
        QCOMPARE(frame.mid(4), json); // members in the same order, numbers as written

        FrameDecoder decoder;
        decoder.feed(frame);
        const QList<Message> out = drain(decoder);
        QCOMPARE(out.size(), 1);
        QCOMPARE(CoreWire::encode(out.first()), frame);
        QVERIFY(!decoder.failed());
    }

    void decoderTakesAnyChunking_data()
    {
        QTest::addColumn<int>("chunk");
        // Sizes 1 to 3 split every header, the others let frame borders fall at varying places
        // within a chunk, and 100000 delivers the whole stream in one feed.
        for (int chunk : {1, 2, 3, 5, 7, 64, 100000})
            QTest::addRow("%d-byte chunks", chunk) << chunk;
    }

    void decoderTakesAnyChunking()
    {
        QFETCH(int, chunk);
        const QList<Message> sent{
            Message::call(1, QString::fromLatin1(CoreWire::CallChannel), QStringLiteral("startKorrin"),
                          Json{{"config", "{\"outbounds\":[\"€ split across chunks\"]}"}}),
            Message::result(1, true),
            Message::statusEvent(QStringLiteral("STARTING")),
            Message::error(2, QStringLiteral("failed"), QStringLiteral("ünïcode")),
        };
        QByteArray stream;
        for (const Message &m : sent)
            stream += CoreWire::encode(m);

        FrameDecoder decoder;
        QList<Message> got;
        for (qsizetype pos = 0; pos < stream.size(); pos += chunk) {
            // mid() stops at the end of the stream, so the last chunk may be shorter.
            decoder.feed(stream.mid(pos, chunk));
            // Draining after each feed mixes taking messages with partly received frames, and the
            // order of sending must still hold.
            got += drain(decoder);
        }
        QVERIFY2(!decoder.failed(), qPrintable(decoder.error()));
        QCOMPARE(got.size(), sent.size());
        for (int i = 0; i < sent.size(); ++i)
            QCOMPARE(CoreWire::encode(got.at(i)), CoreWire::encode(sent.at(i)));
        // Anything left here would mean that a frame's end was misjudged.
        QCOMPARE(decoder.buffered(), 0);
    }

    // Each bad frame sits between two good ones: the first still comes out,
    // nothing after the bad one does, and the reason is given.
    void badFramesStopTheDecoder_data()
    {
        QTest::addColumn<QByteArray>("bad");
        QTest::addColumn<QString>("reason");
        // The closing brace is left off on purpose: the "args" row appends one more member and
        // then closes the object.
        const QByteArray call = R"({"kind":"call","id":1,"channel":"c","method":"m")";
        // Only two body bytes follow, so the decoder must judge by the declared length rather than
        // by what has arrived.
        QTest::newRow("declared over the limit") << frameOf("{}", quint32(CoreWire::MaxFrameBytes + 1)) << QStringLiteral("over the limit");
        QTest::newRow("declared 4 GiB") << frameOf("", 0xffffffffu) << QStringLiteral("over the limit");
        QTest::newRow("empty body") << frameOf("") << QStringLiteral("not JSON");
        QTest::newRow("broken JSON") << frameOf(R"({"kind":"result","id":1)") << QStringLiteral("not JSON");
        QTest::newRow("trailing garbage") << frameOf(R"({"kind":"result","id":1} x)") << QStringLiteral("not JSON");
        // The length counts the NUL and the text after it. A parser that treats the body as a C
        // string would stop at the NUL and wrongly accept the message.
        QTest::newRow("NUL then garbage") << frameOf(QByteArray(R"({"kind":"result","id":1})") + '\0' + "junk")
                                          << QStringLiteral("not JSON");
        // The bytes 0xff and 0xfe never occur in UTF-8. Reading is strict about this, while
        // encoding replaces such bytes.
        QTest::newRow("invalid UTF-8") << frameOf("{\"kind\":\"result\",\"id\":1,\"value\":\"\xff\xfe\"}") << QStringLiteral("not JSON");
        QTest::newRow("array") << frameOf("[1,2]") << QStringLiteral("not a JSON object");
        QTest::newRow("text") << frameOf("\"call\"") << QStringLiteral("not a JSON object");
        // The message object adds a level of its own, so the total is MaxDepth + 1.
        QTest::newRow("too deep") << frameOf("{\"kind\":\"result\",\"id\":1,\"value\":" + nested(CoreWire::MaxDepth) + "}") << QStringLiteral("nested deeper");
        // The brackets are never closed, yet the expected reason is depth and not broken JSON: the
        // limit must be applied before a full parse, which could recurse once per bracket.
        QTest::newRow("very deep, unbalanced") << frameOf(QByteArray(1000000, '[')) << QStringLiteral("nested deeper");
        QTest::newRow("no kind") << frameOf(R"({"id":1})") << QStringLiteral("kind");
        QTest::newRow("unknown kind") << frameOf(R"({"kind":"ping","id":1})") << QStringLiteral("unknown kind");
        QTest::newRow("call without id") << frameOf(R"({"kind":"call","channel":"c","method":"m"})") << QStringLiteral("id");
        QTest::newRow("negative id") << frameOf(R"({"kind":"result","id":-1})") << QStringLiteral("id");
        QTest::newRow("fractional id") << frameOf(R"({"kind":"result","id":1.5})") << QStringLiteral("id");
        QTest::newRow("call without method") << frameOf(R"({"kind":"call","id":1,"channel":"c"})") << QStringLiteral("method");
        QTest::newRow("args not an object") << frameOf(call + R"(,"args":["x"]})") << QStringLiteral("args");
        QTest::newRow("error without code") << frameOf(R"({"kind":"error","id":1,"message":"m"})") << QStringLiteral("code");
        QTest::newRow("event without channel") << frameOf(R"({"kind":"event","value":1})") << QStringLiteral("channel");
        QTest::newRow("stream error without code") << frameOf(R"({"kind":"stream_error","channel":"c","message":"m"})") << QStringLiteral("code");
        QTest::newRow("stream error, message a number") << frameOf(R"({"kind":"stream_error","channel":"c","code":"failed","message":3})") << QStringLiteral("message");
        QTest::newRow("stream end without channel") << frameOf(R"({"kind":"stream_end"})") << QStringLiteral("channel");
    }

    void badFramesStopTheDecoder()
    {
        QFETCH(QByteArray, bad);
        QFETCH(QString, reason);
        const QByteArray good = CoreWire::encode(Message::result(9, "ok"));
        FrameDecoder decoder;
        decoder.feed(good + bad + good);
        // The failure shows before next() has been called, so feed() itself does the decoding and
        // queues the finished messages.
        QVERIFY(decoder.failed());
        QVERIFY2(decoder.error().contains(reason), qPrintable(decoder.error()));
        // The good message ahead of the bad frame stays available after the failure.
        const QList<Message> out = drain(decoder);
        QCOMPARE(out.size(), 1);
        QCOMPARE(out.first().id, 9u);
        QCOMPARE(decoder.buffered(), 0); // nothing held after the failure
        // With length-prefixed frames there is no marker from which to pick up the stream again,
        // so even a valid frame is ignored from here on.
        decoder.feed(good);
        QVERIFY(!decoder.hasNext());
    }

    // The size check happens on the header alone: the decoder neither waits
    // for nor keeps a body it would refuse.
    void oversizeIsRefusedBeforeItsBody()
    {
        FrameDecoder decoder(1024);
        QByteArray header(4, Qt::Uninitialized);
        qToBigEndian(quint32(1025), header.data());
        // Three of the four header bytes do not yet give a length, so there is nothing to refuse.
        // The fourth completes 1025, one over the limit, and the failure comes at once.
        decoder.feed(header.left(3));
        QVERIFY(!decoder.failed());
        decoder.feed(header.mid(3));
        QVERIFY(decoder.failed());
        QCOMPARE(decoder.buffered(), 0);

        FrameDecoder exact(1024);
        // The fixed text is 35 bytes, 33 before the filler and 2 after it, so 989 filler bytes
        // make exactly 1024. The limit is inclusive.
        const QByteArray body = "{\"kind\":\"result\",\"id\":1,\"value\":\"" + QByteArray(1024 - 35, 'x') + "\"}";
        QCOMPARE(body.size(), 1024);
        exact.feed(frameOf(body));
        QVERIFY2(!exact.failed(), qPrintable(exact.error()));
        QVERIFY(exact.hasNext());
    }

    void depthLimitCountsOnlyStructure_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("accepted");
        // The message object itself is one level.
        QTest::newRow("at the limit") << nested(CoreWire::MaxDepth - 1) << true;
        QTest::newRow("one over") << nested(CoreWire::MaxDepth) << false;
        // Brackets within a text are data and must not count as levels.
        QTest::newRow("brackets inside a text") << QByteArray("\"" + QByteArray(500, '[') + "\"") << true;
        // The value starts with an escaped quote. A scan that took it for the end of the text
        // would count the hundred brackets as structure.
        QTest::newRow("escaped quote before brackets") << QByteArray("\"\\\"" + QByteArray(100, '[') + "\"") << true;
        // The value holds 5001 empty arrays, yet the depth never exceeds three: message object,
        // outer array, inner array. The count must go down again at each closing bracket.
        QTest::newRow("wide, not deep") << QByteArray("[" + QByteArray("[],").repeated(5000) + "[]]") << true;
    }

    void depthLimitCountsOnlyStructure()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, accepted);
        FrameDecoder decoder;
        // The value is wrapped in a complete message, so depth is the only ground for refusal.
        decoder.feed(frameOf(R"({"kind":"result","id":1,"value":)" + value + "}"));
        QCOMPARE(!decoder.failed(), accepted);
    }

    void encodingNeverThrows()
    {
        // Bytes that are not UTF-8 (a value from a careless writer) are
        // replaced rather than thrown on, and the frame stays valid.
        const QByteArray frame = CoreWire::encode(Message::result(1, Json(std::string("a\xff" "b"))));
        QVERIFY(!frame.isEmpty());
        FrameDecoder decoder;
        decoder.feed(frame);
        const auto message = decoder.next();
        QVERIFY(message);
        // The single bad byte becomes one U+FFFD and its neighbours survive. The input literal is
        // written in two parts because "\xffb" would be read as one longer hex escape.
        QCOMPARE(QString::fromStdString(message->value.get<std::string>()), QStringLiteral("a\uFFFDb"));

        // A body over the limit is not encoded at all.
        const std::string huge(CoreWire::MaxFrameBytes, 'x');
        // The text alone fills the limit, so the JSON around it pushes the body over. An empty
        // array is how encode reports this, and callers must check for it before sending.
        QVERIFY(CoreWire::encode(Message::result(1, huge)).isEmpty());
    }
};

} // namespace tst_corewire_ns

LUMVAREN_TEST_GUILESS_MAIN(tst_corewire_ns::TestCoreWire)
#include "tst_corewire.moc"
