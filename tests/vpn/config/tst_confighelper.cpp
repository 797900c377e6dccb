/*
 * Checks two edits to a configuration: choosing the default member of the Proxy and DomesticSplit
 * selectors, and switching the cache file off. The selector tests hand the text over in its
 * carried form, base64 of the JSON, and decode what comes back, while the cache-file tests change
 * a parsed document in place. Each _data slot fills a table, and QTest runs the slot of the same
 * name once per row. Results are compared as compact JSON text, so key order and the spelling of
 * numbers count as part of the result.
 */
#include "confighelper.h"
#include "configtext.h"
#include "logcapture.h"
#include "testmain.h"

#include <QTest>

#include <optional>

namespace tst_confighelper_ns {

namespace {

QString b64(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

// A text that does not decode becomes a marker that is not JSON, so a failed decode shows up as
// itself in the comparison instead of passing for an empty document.
QByteArray jsonOf(const QString &carried)
{
    return ConfigText::toJsonText(carried).value_or(QByteArray("<undecodable>"));
}

} // namespace

// Declared apart from the definitions below: moc does not read raw string
// literals, so they stay out of the class.
class TestConfigHelper : public QObject
{
    Q_OBJECT

private slots:
    void selectorDefaults_data();
    void selectorDefaults();
    void selectorDefaultsFallbacks();
    void cacheFileSwitchedOff_data();
    void cacheFileSwitchedOff();
};

void TestConfigHelper::selectorDefaults_data()
{
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<bool>("global");
    QTest::addColumn<QString>("zone"); // "<none>": no zone chosen
    QTest::addColumn<QByteArray>("expected"); // compact JSON, or "input": the input text unchanged

    const QByteArray groups =
        R"({"outbounds":[{"type":"selector","tag":"Proxy","outbounds":["auto","US","JP"],"default":"auto"},)"
        R"({"type":"selector","tag":"DomesticSplit","outbounds":["Proxy","direct-out"],"default":"Proxy"},)"
        R"({"type":"direct","tag":"direct-out"}]})";
    // Derives the expected text from groups by swapping the two defaults. The order matters: the
    // second replace looks for a default of "Proxy", which at that point only DomesticSplit has,
    // as long as the first argument is not "Proxy" itself. expect("US", "Proxy") thus turns "auto"
    // into "US" and leaves the second default as it was. The copy is needed because replace()
    // edits in place.
    auto expect = [&](const char *proxy, const char *split) {
        return QByteArray(groups).replace("\"default\":\"auto\"", QByteArray("\"default\":\"") + proxy + '"')
            .replace("\"default\":\"Proxy\"", QByteArray("\"default\":\"") + split + '"');
    };
    const QString none = QStringLiteral("<none>");
    QTest::newRow("no zone: auto, smart routing") << groups << false << none << expect("auto", "direct-out");
    QTest::newRow("empty zone: auto") << groups << false << QString() << expect("auto", "direct-out");
    // Global routing sends DomesticSplit to Proxy; without it the default becomes direct-out, as
    // in the rows around this one.
    QTest::newRow("a member zone, global routing") << groups << true << QStringLiteral("US") << expect("US", "Proxy");
    // The default takes the member's own spelling: "jp" is asked for, "JP" is written.
    QTest::newRow("a member in other letter case") << groups << false << QStringLiteral("jp") << expect("JP", "direct-out");
    QTest::newRow("a zone that is no member: auto") << groups << false << QStringLiteral("DE") << expect("auto", "direct-out");
    // The tag alone is not enough, the type has to be selector: neither the zone nor auto replaces
    // the "US" here.
    QTest::newRow("Proxy of another type keeps its default")
        << QByteArray(R"({"outbounds":[{"type":"urltest","tag":"Proxy","outbounds":["US"],"default":"US"}]})") << true
        << QStringLiteral("JP")
        << QByteArray(R"({"outbounds":[{"type":"urltest","tag":"Proxy","outbounds":["US"],"default":"US"}]})");
    QTest::newRow("two Proxy selectors both get it")
        << QByteArray(R"({"outbounds":[{"type":"selector","tag":"Proxy","outbounds":["US"]},{"type":"selector","tag":"Proxy","outbounds":["US"]}]})")
        << false << QStringLiteral("US")
        << QByteArray(R"({"outbounds":[{"type":"selector","tag":"Proxy","outbounds":["US"],"default":"US"},{"type":"selector","tag":"Proxy","outbounds":["US"],"default":"US"}]})");
    // A key that was missing is appended, so "default" comes after "type". An object that sorted
    // its keys would put it first and fail this row.
    QTest::newRow("a default added goes last")
        << QByteArray(R"({"outbounds":[{"tag":"DomesticSplit","outbounds":["Proxy","direct-out"],"type":"selector"}]})")
        << true << none
        << QByteArray(R"({"outbounds":[{"tag":"DomesticSplit","outbounds":["Proxy","direct-out"],"type":"selector","default":"Proxy"}]})");
    // The whitespace goes but the number stays 1.0, not 1: compacting must not rewrite values.
    QTest::newRow("no groups: the same, written compact")
        << QByteArray("{ \"outbounds\" : [ {\"type\":\"direct\", \"tag\":\"direct-out\"} ],\n \"n\": 1.0 }") << false << none
        << QByteArray(R"({"outbounds":[{"type":"direct","tag":"direct-out"}],"n":1.0})");
    QTest::newRow("no outbounds: written compact")
        << QByteArray("{ \"route\": {} }") << false << none << QByteArray(R"({"route":{}})");
    // One entry that is no object stops the whole edit, so the proper selector beside it gets no
    // default either.
    QTest::newRow("outbounds with a bare text: input unchanged")
        << QByteArray("{ \"outbounds\": [\"Proxy\", {\"type\":\"selector\",\"tag\":\"Proxy\"}] }") << false << none
        << QByteArray("input");
    QTest::newRow("outbounds not a list: input unchanged")
        << QByteArray("{ \"outbounds\": {\"Proxy\":1} }") << false << none << QByteArray("input");
}

void TestConfigHelper::selectorDefaults()
{
    QFETCH(QByteArray, config);
    QFETCH(bool, global);
    QFETCH(QString, zone);
    QFETCH(QByteArray, expected);
    const QString input = b64(config);
    // The marker becomes nullopt, which keeps "no zone" apart from the empty zone that has a row
    // of its own.
    const QString output = ConfigHelper::applySelectorDefaults(
        input, global, zone == QLatin1String("<none>") ? std::nullopt : std::optional<QString>(zone));
    // These rows compare the carried text itself, not its JSON. Their configurations contain
    // spaces, so a result that was decoded and written compact again would differ from the input
    // and fail.
    if (expected == "input")
        QCOMPARE(output, input);
    else
        QCOMPARE(jsonOf(output), expected);
}

// A zone that is no member falls back to auto and says so; a text that
// does not decode comes back as it was.
void TestConfigHelper::selectorDefaultsFallbacks()
{
    LogCapture log;
    const QString input = b64(R"({"outbounds":[{"type":"selector","tag":"Proxy","outbounds":["auto","US"]}]})");
    QCOMPARE(jsonOf(ConfigHelper::applySelectorDefaults(input, false, QStringLiteral("Atlantis"))),
             QByteArray(R"({"outbounds":[{"type":"selector","tag":"Proxy","outbounds":["auto","US"],"default":"auto"}]})"));
    QCOMPARE(log.lines(QStringLiteral("lumvaren.vpn")),
             QStringList{QStringLiteral("ConfigHelper: zone \"Atlantis\" is not a member of Proxy; using auto")});
    // Cleared so that the check below sees only the second call: a zone that is a member logs
    // nothing.
    log.clear();
    QCOMPARE(ConfigHelper::applySelectorDefaults(input, false, QStringLiteral("US")).isEmpty(), false);
    QVERIFY(log.all().isEmpty());

    // Four ways not to decode: characters outside base64, bytes that are not UTF-8, JSON whose top
    // level is a list, and no text at all.
    for (const QString &bad : {QStringLiteral("not base64!"), b64("\xff\xfe"), b64("[1]"), QString()})
        QCOMPARE(ConfigHelper::applySelectorDefaults(bad, true, QStringLiteral("US")), bad);
}

// The cache file is switched off where the document has one; a document
// whose `experimental` or `cache_file` is no object is left as it is.
void TestConfigHelper::cacheFileSwitchedOff_data()
{
    QTest::addColumn<QByteArray>("config");
    // The value disableCacheFile returns. It is true also when there was nothing to switch off,
    // and false when a part of the wrong type stood in the way.
    QTest::addColumn<bool>("done");
    QTest::addColumn<QByteArray>("expected"); // compact JSON of the document afterwards

    QTest::newRow("enabled cache file")
        << QByteArray(R"({"experimental":{"cache_file":{"enabled":true,"path":"c.db"}},"n":30})") << true
        << QByteArray(R"({"experimental":{"cache_file":{"enabled":false,"path":"c.db"}},"n":30})");
    QTest::newRow("cache file without the switch: added last")
        << QByteArray(R"({"experimental":{"cache_file":{"path":"c.db"}},"n":30.0})") << true
        << QByteArray(R"({"experimental":{"cache_file":{"path":"c.db","enabled":false}},"n":30.0})");
    // Having no cache file counts as success, and none is created just to be switched off.
    QTest::newRow("no cache file") << QByteArray(R"({"experimental":{"clash_api":{}}})") << true
                                   << QByteArray(R"({"experimental":{"clash_api":{}}})");
    QTest::newRow("no experimental") << QByteArray(R"({"outbounds":[]})") << true << QByteArray(R"({"outbounds":[]})");
    QTest::newRow("experimental not an object") << QByteArray(R"({"experimental":[1]})") << false
                                                << QByteArray(R"({"experimental":[1]})");
    // A null is present but no object, so it is refused, unlike a missing cache_file.
    QTest::newRow("cache file null") << QByteArray(R"({"experimental":{"cache_file":null}})") << false
                                     << QByteArray(R"({"experimental":{"cache_file":null}})");
}

void TestConfigHelper::cacheFileSwitchedOff()
{
    QFETCH(QByteArray, config);
    QFETCH(bool, done);
    QFETCH(QByteArray, expected);
    // The edit works in place, so the document is compared after a refusal as well; that shows a
    // false result left nothing half changed.
    std::optional<Json> document = ConfigText::parseDocument(config);
    QVERIFY(document);
    QCOMPARE(ConfigHelper::disableCacheFile(*document), done);
    QCOMPARE(ConfigText::compactJson(*document), expected);
}

} // namespace tst_confighelper_ns

LUMVAREN_TEST_GUILESS_MAIN(tst_confighelper_ns::TestConfigHelper)
#include "tst_confighelper.moc"
