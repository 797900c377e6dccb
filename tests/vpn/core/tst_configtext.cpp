/*
 * Checks the codec that carries a JSON configuration as base64 text. One test sends a rich
 * document through encode() and decode() and compares bytes. The other is a table: each row builds
 * a carried text, and strictDecoding() compares the error that decode() reports. The helpers build
 * those texts, from plain base64 to very deep or very wide JSON.
 */
#include "configtext.h"
#include "testmain.h"

#include <QTest>

#include <optional>

namespace tst_configtext_ns {

using ConfigText::Error;

namespace {

QString b64(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

// A failed decode gives a marker text, so the comparison fails with something readable and no
// empty optional is read.
QByteArray jsonOf(const QString &carried)
{
    return ConfigText::toJsonText(carried).value_or(QByteArray("<undecodable>"));
}

// The outer object counts as one level, so nested(3) is {"a":[[]]}. Depth must be at least 2: at 1
// the member would have no value.
QByteArray nested(int depth)
{
    return QByteArray("{\"a\":") + QByteArray(depth - 1, '[') + QByteArray(depth - 1, ']') + '}';
}

QByteArray wide(int members)
{
    QByteArray text = "{";
    // The comma goes before each member but the first: wide(2) is {"m0":0,"m1":1}.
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
    // Guards the sample itself: had parsing sorted the members or shortened 443.0, the comparisons
    // below would prove nothing.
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
    // Each half is valid in its own alphabet; only the mix is wrong.
    QTest::newRow("alphabets mixed") << QStringLiteral("Pj8+Pj8-") << int(Error::Base64);
    QTest::newRow("padding missing") << b64(R"({"a":1})").remove(u'=') << int(Error::Base64);
    // Position 8 lies between two whole groups of four characters, so only the line break can be
    // at fault.
    QTest::newRow("line break") << b64(object).insert(8, u'\n') << int(Error::Base64);
    QTest::newRow("padding in the middle") << QStringLiteral("QQ==QQ==") << int(Error::Base64);
    // "QQ==" is the exact form of the byte "A". "R" leaves the unused low bits at 0001 where they
    // must be zero.
    QTest::newRow("stray bits after the last byte") << QStringLiteral("QR==") << int(Error::Base64);
    QTest::newRow("not base64 at all") << QStringLiteral("{\"a\":1}") << int(Error::Base64);
    // No characters are valid base64 for no bytes, so the fault appears only at the JSON step.
    QTest::newRow("empty") << QString() << int(Error::NotJson);
    QTest::newRow("malformed UTF-8") << b64("{\"a\":\"\xc3\x28\"}") << int(Error::Utf8);
    QTest::newRow("overlong UTF-8") << b64("{\"a\":\"\xc0\xaf\"}") << int(Error::Utf8);
    QTest::newRow("UTF-16 surrogate") << b64("{\"a\":\"\xed\xa0\x80\"}") << int(Error::Utf8);
    // The object is complete, yet the error is Utf8: the bytes are judged before the JSON is.
    QTest::newRow("cut-off character") << b64("{\"a\":1}\xe6\x9d") << int(Error::Utf8);
    QTest::newRow("not JSON") << b64("{\"a\":}") << int(Error::NotJson);
    QTest::newRow("a list") << b64("[{\"a\":1}]") << int(Error::NotObject);
    // One object and 63 lists, the deepest document accepted.
    QTest::newRow("64 levels") << b64(nested(64)) << int(Error::None);
    QTest::newRow("65 levels") << b64(nested(65)) << int(Error::TooDeep);
    QTest::newRow("a wide object") << b64(wide(20000)) << int(Error::None);
    QTest::newRow("something after the document") << b64("{\"a\":1} {}") << int(Error::NotJson);
    // The escaped quote must not end the text, or the brace after it would be counted too.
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
    // A document comes back exactly when there is no error.
    QCOMPARE(document.has_value(), error == int(Error::None));
}

} // namespace tst_configtext_ns

LUMVAREN_TEST_GUILESS_MAIN(tst_configtext_ns::TestConfigText)
#include "tst_configtext.moc"
