#include "confighelper.h"
#include "configtext.h"
#include "logcapture.h"

#include <QTest>

#include <optional>

using ConfigText::Error;

namespace {

QString b64(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

QByteArray jsonOf(const QString &carried)
{
    return ConfigText::toJsonText(carried).value_or(QByteArray("<undecodable>"));
}

QByteArray nested(int depth)
{
    return QByteArray("{\"a\":") + QByteArray(depth - 1, '[') + QByteArray(depth - 1, ']') + '}';
}

QByteArray wide(int members)
{
    QByteArray text = "{";
    for (int i = 0; i < members; ++i)
        text += (i ? ",\"m" : "\"m") + QByteArray::number(i) + "\":" + QByteArray::number(i);
    return text + '}';
}

} // namespace

// Declared apart from the definitions below: moc does not read raw string
// literals, so they stay out of the class.
class TestConfigText : public QObject
{
    Q_OBJECT

private slots:
    void roundTripKeepsEveryByte();
    void strictDecoding_data();
    void strictDecoding();
    void selectorDefaults_data();
    void selectorDefaults();
    void selectorDefaultsFallbacks();
};

// What comes back is what went in, byte for byte: member order (z before
// a), integers and reals (443 and 443.0), big and negative numbers,
// escapes and text in any script.
void TestConfigText::roundTripKeepsEveryByte()
{
    const QByteArray json =
        R"({"z":1,"a":{"server_port":443,"weight":443.0,"ratio":-0.5,"tiny":1e-07,"huge":1e+300,)"
        R"("max":18446744073709551615,"min":-9223372036854775808},"list":[true,false,null,[],{}],)"
        R"("text":"caf\u00e9 \u6771\u4eac","esc":"a\"b\\c\nd\te\u0001","k\u00e9y":"")"
        "}";
    // The client writes text as UTF-8 and escapes only what JSON demands.
    const QByteArray compact = QByteArray::fromStdString(Json::parse(json.toStdString()).dump());
    QVERIFY(compact.contains("443.0") && compact.contains("\"z\":1,\"a\":"));

    const std::optional<Json> document = ConfigText::decode(b64(compact));
    QVERIFY(document);
    QCOMPARE(ConfigText::encode(*document), b64(compact));
    QCOMPARE(ConfigText::compactJson(*document), compact);
    QVERIFY(document->at("a").at("weight").is_number_float());
    QVERIFY(document->at("a").at("server_port").is_number_integer());

    // A document in another layout comes back compact, in the same order.
    const QByteArray pretty = QByteArray::fromStdString(Json::parse(compact.toStdString()).dump(2));
    QCOMPARE(jsonOf(ConfigText::encode(*ConfigText::decode(b64(pretty)))), compact);
}

void TestConfigText::strictDecoding_data()
{
    QTest::addColumn<QString>("carried");
    QTest::addColumn<int>("error");

    const QByteArray object = R"({"outbounds":[]})";
    QTest::newRow("standard alphabet") << b64(object) << int(Error::None);
    // ">?>" encodes to "Pj8+" and "Pj8-" in the two alphabets.
    QTest::newRow("URL-safe alphabet") << b64(R"({"k":">?>"})").replace(u'+', u'-').replace(u'/', u'_')
                                       << int(Error::None);
    QTest::newRow("alphabets mixed") << QStringLiteral("Pj8+Pj8-") << int(Error::Base64);
    QTest::newRow("padding missing") << b64(R"({"a":1})").remove(u'=') << int(Error::Base64);
    QTest::newRow("line break") << b64(object).insert(8, u'\n') << int(Error::Base64);
    QTest::newRow("padding in the middle") << QStringLiteral("QQ==QQ==") << int(Error::Base64);
    QTest::newRow("stray bits after the last byte") << QStringLiteral("QR==") << int(Error::Base64);
    QTest::newRow("not base64 at all") << QStringLiteral("{\"a\":1}") << int(Error::Base64);
    QTest::newRow("empty") << QString() << int(Error::NotJson);
    QTest::newRow("malformed UTF-8") << b64("{\"a\":\"\xc3\x28\"}") << int(Error::Utf8);
    QTest::newRow("overlong UTF-8") << b64("{\"a\":\"\xc0\xaf\"}") << int(Error::Utf8);
    QTest::newRow("UTF-16 surrogate") << b64("{\"a\":\"\xed\xa0\x80\"}") << int(Error::Utf8);
    QTest::newRow("cut-off character") << b64("{\"a\":1}\xe6\x9d") << int(Error::Utf8);
    QTest::newRow("not JSON") << b64("{\"a\":}") << int(Error::NotJson);
    QTest::newRow("a list") << b64("[{\"a\":1}]") << int(Error::NotObject);
    QTest::newRow("64 levels") << b64(nested(64)) << int(Error::None);
    QTest::newRow("65 levels") << b64(nested(65)) << int(Error::TooDeep);
    QTest::newRow("a wide object") << b64(wide(20000)) << int(Error::None);
    QTest::newRow("something after the document") << b64("{\"a\":1} {}") << int(Error::NotJson);
    QTest::newRow("brackets in a text do not count")
        << b64(QByteArray("{\"a\":\"") + QByteArray(100, '[') + "\\\"}\"}") << int(Error::None);
}

void TestConfigText::strictDecoding()
{
    QFETCH(QString, carried);
    QFETCH(int, error);
    Error got = Error::None;
    const std::optional<Json> document = ConfigText::decode(carried, &got);
    QCOMPARE(int(got), error);
    QCOMPARE(document.has_value(), error == int(Error::None));
}

void TestConfigText::selectorDefaults_data()
{
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<bool>("global");
    QTest::addColumn<QString>("zone"); // "<none>": no zone chosen
    QTest::addColumn<QByteArray>("expected"); // compact JSON, or "input": the input text unchanged

    const QByteArray groups =
        R"({"outbounds":[{"type":"selector","tag":"Proxy","outbounds":["auto","US","JP"],"default":"auto"},)"
        R"({"type":"selector","tag":"DomesticSplit","outbounds":["Proxy","direct-out"],"default":"Proxy"},)"
        R"({"type":"direct","tag":"direct-out"}]})";
    auto expect = [&](const char *proxy, const char *split) {
        return QByteArray(groups).replace("\"default\":\"auto\"", QByteArray("\"default\":\"") + proxy + '"')
            .replace("\"default\":\"Proxy\"", QByteArray("\"default\":\"") + split + '"');
    };
    const QString none = QStringLiteral("<none>");
    QTest::newRow("no zone: auto, smart routing") << groups << false << none << expect("auto", "direct-out");
    QTest::newRow("empty zone: auto") << groups << false << QString() << expect("auto", "direct-out");
    QTest::newRow("a member zone, global routing") << groups << true << QStringLiteral("US") << expect("US", "Proxy");
    QTest::newRow("a member in other letter case") << groups << false << QStringLiteral("jp") << expect("JP", "direct-out");
    QTest::newRow("a zone that is no member: auto") << groups << false << QStringLiteral("DE") << expect("auto", "direct-out");
    QTest::newRow("Proxy of another type keeps its default")
        << QByteArray(R"({"outbounds":[{"type":"urltest","tag":"Proxy","outbounds":["US"],"default":"US"}]})") << true
        << QStringLiteral("JP")
        << QByteArray(R"({"outbounds":[{"type":"urltest","tag":"Proxy","outbounds":["US"],"default":"US"}]})");
    QTest::newRow("two Proxy selectors both get it")
        << QByteArray(R"({"outbounds":[{"type":"selector","tag":"Proxy","outbounds":["US"]},{"type":"selector","tag":"Proxy","outbounds":["US"]}]})")
        << false << QStringLiteral("US")
        << QByteArray(R"({"outbounds":[{"type":"selector","tag":"Proxy","outbounds":["US"],"default":"US"},{"type":"selector","tag":"Proxy","outbounds":["US"],"default":"US"}]})");
    QTest::newRow("a default added goes last")
        << QByteArray(R"({"outbounds":[{"tag":"DomesticSplit","outbounds":["Proxy","direct-out"],"type":"selector"}]})")
        << true << none
        << QByteArray(R"({"outbounds":[{"tag":"DomesticSplit","outbounds":["Proxy","direct-out"],"type":"selector","default":"Proxy"}]})");
    QTest::newRow("no groups: the same, written compact")
        << QByteArray("{ \"outbounds\" : [ {\"type\":\"direct\", \"tag\":\"direct-out\"} ],\n \"n\": 1.0 }") << false << none
        << QByteArray(R"({"outbounds":[{"type":"direct","tag":"direct-out"}],"n":1.0})");
    QTest::newRow("no outbounds: written compact")
        << QByteArray("{ \"route\": {} }") << false << none << QByteArray(R"({"route":{}})");
    QTest::newRow("outbounds with a bare text: input unchanged")
        << QByteArray("{ \"outbounds\": [\"Proxy\", {\"type\":\"selector\",\"tag\":\"Proxy\"}] }") << false << none
        << QByteArray("input");
    QTest::newRow("outbounds not a list: input unchanged")
        << QByteArray("{ \"outbounds\": {\"Proxy\":1} }") << false << none << QByteArray("input");
}

void TestConfigText::selectorDefaults()
{
    QFETCH(QByteArray, config);
    QFETCH(bool, global);
    QFETCH(QString, zone);
    QFETCH(QByteArray, expected);
    const QString input = b64(config);
    const QString output = ConfigHelper::applySelectorDefaults(
        input, global, zone == QLatin1String("<none>") ? std::nullopt : std::optional<QString>(zone));
    if (expected == "input")
        QCOMPARE(output, input);
    else
        QCOMPARE(jsonOf(output), expected);
}

// A zone that is no member falls back to auto and says so; a text that
// does not decode comes back as it was.
void TestConfigText::selectorDefaultsFallbacks()
{
    LogCapture log;
    const QString input = b64(R"({"outbounds":[{"type":"selector","tag":"Proxy","outbounds":["auto","US"]}]})");
    QCOMPARE(jsonOf(ConfigHelper::applySelectorDefaults(input, false, QStringLiteral("Atlantis"))),
             QByteArray(R"({"outbounds":[{"type":"selector","tag":"Proxy","outbounds":["auto","US"],"default":"auto"}]})"));
    QCOMPARE(log.lines(QStringLiteral("lumvaren.vpn")),
             QStringList{QStringLiteral("ConfigHelper: zone \"Atlantis\" is not a member of Proxy; using auto")});
    log.clear();
    QCOMPARE(ConfigHelper::applySelectorDefaults(input, false, QStringLiteral("US")).isEmpty(), false);
    QVERIFY(log.all().isEmpty());

    for (const QString &bad : {QStringLiteral("not base64!"), b64("\xff\xfe"), b64("[1]"), QString()})
        QCOMPARE(ConfigHelper::applySelectorDefaults(bad, true, QStringLiteral("US")), bad);
}

QTEST_GUILESS_MAIN(TestConfigText)
#include "tst_configtext.moc"
