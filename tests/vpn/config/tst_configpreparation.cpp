#include "appsettings.h"
#include "confighelper.h"
#include "configtext.h"
#include "corestandin.h"
#include "korrinchannel.h"
#include "logcapture.h"
#include "peercase.h"
#include "preferences.h"
#include "rulesetdirectory.h"
#include "rulesethelper.h"
#include "rulesettesthelpers.h"
#include "startpreparation.h"
#include "storagekeys.h"
#include "taskrunner.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <stdexcept>

namespace tst_configpreparation_ns {

using namespace std::chrono_literals;
using namespace RuleSetTest;

namespace {

QString carried(const QByteArray &json)
{
    return QString::fromLatin1(json.toBase64());
}

// Null when the text does not decode, which the is_object() check or a comparison of the dump
// ("null") then catches.
Json decoded(const QString &text)
{
    return ConfigText::decode(text).value_or(Json());
}

// The object of `outbounds` with this tag.
Json outbound(const Json &document, const char *tag)
{
    // The first match wins. A tag that is not found gives a null, and value() on a null throws, so
    // a missing outbound fails the test instead of reading as an empty default.
    for (const Json &o : document.at("outbounds")) {
        if (o.value("tag", "") == tag)
            return o;
    }
    return Json();
}

QCoro::Task<Json> throwingNodeStep(Json, std::optional<QString>)
{
    throw std::runtime_error("probe graph broke");
    // Not reached, but needed: a co_return in the body makes this a coroutine. The exception is
    // then kept in the task and raised where the task is awaited, not at the plain call.
    co_return Json();
}

// The line logged when no node step is attached, which is the state cleanup() restores after each
// test.
const char *kNotAttached = "NodeSelection: connect: reordered=false reason=not-attached stage=0 promoted=0 "
                           "failed-last=0 nodes=0";

} // namespace

class TestConfigPreparation : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> home;
    std::unique_ptr<FakeClock> clock;
    std::unique_ptr<CoreStandIn> core;
    // Owned here as a plain pointer: made in init(), deleted in cleanup() once Preferences has let
    // go of it.
    MemoryPreferences *prefs = nullptr;
    PeerCase m_peers;
    // Borrowed from m_peers and null until initTestCase() has started the peers.
    BackendPeer *peer = nullptr;

    QString rulesDir() const { return home->filePath(QStringLiteral("rules")); }

    // Moves the fake clock until the task ends, serving the peers meanwhile. An empty result means
    // the task did not end.
    template<typename T>
    std::optional<T> run(QCoro::Task<T> task)
    {
        return runToCompletion(*clock, std::move(task), m_peers.driveOptions());
    }

    void useScenario(const char *text)
    {
        QString why;
        const std::optional<CoreScenario> scenario = CoreScenario::fromText(sq(text), &why);
        // A failed check returns from this helper only. The test is marked as failed, but its body
        // runs on with the scenario set before.
        QVERIFY2(scenario, qPrintable(why));
        core->setScenario(*scenario);
    }

    // A preparation that hangs yields a marker text, which then fails the comparison in the
    // caller.
    QString prepare(const QString &text, bool global = false, std::optional<QString> zone = std::nullopt)
    {
        return run(ConfigHelper::prepareConfig(text, global, zone)).value_or(QStringLiteral("(did not end)"));
    }

private slots:
    void initTestCase()
    {
        // The process-wide core channel talks to the stand-in, and the
        // process-wide pooled clients reach the local backend.
        home = std::make_unique<QTemporaryDir>();
        QVERIFY2(m_peers.start({
            {QString::fromLatin1(AppSettings::CoreSocket), home->filePath(QStringLiteral("run/core.sock"))},
        }), qPrintable(m_peers.errorString()));
        peer = m_peers.peer();
        core = std::make_unique<CoreStandIn>();
        core->setRuleSetDir(rulesDir());
        QString why;
        QVERIFY2(core->listen(home->filePath(QStringLiteral("run/core.sock")), &why), qPrintable(why));
        QVERIFY(QFileInfo(rulesDir()).isDir());
    }

    void cleanupTestCase()
    {
        core.reset();
    }

    void init()
    {
        clock = std::make_unique<FakeClock>();
        prefs = new MemoryPreferences;
        Preferences::setInstance(prefs);
        // The core is shared by the whole class, so the plain scenario is set again here;
        // otherwise the null folder of noRuleSetFolder() would carry over into later tests.
        useScenario("{}");
        RuleSetDirectory::reset();
        // Drops the rule-set map of the configuration prepared last. refreshRuleSets() relies on
        // starting without one.
        ConfigHelper::resetRuleSetState();
        // Requests are counted per test, so those of earlier tests must be gone.
        peer->clearRecord();
    }

    void cleanup()
    {
        // Takes off the throwing step that one data row attaches, which would otherwise run in the
        // rows and tests that follow.
        StartPreparation::detachNodeSelection();
        // The global pointer is cleared before the object is deleted, so nothing can reach the
        // preferences after they are gone.
        Preferences::setInstance(nullptr);
        delete prefs;
        prefs = nullptr;
        clock.reset();
        const QDir rules(rulesDir());
        // The folder lives as long as the class. A sites.srs left behind could hide that a test
        // had to get the file by itself.
        for (const QString &name : rules.entryList(QDir::Files))
            QFile::remove(rules.filePath(name));
    }

    // The whole road: the small configuration as the backend delivers it is
    // prepared with the app's own seeds and the rule-set folder the core
    // names, and the core starts with it, finding every local rule set.
    void coreStartsWithThePreparedConfiguration()
    {
        const QByteArray delivered = readAll(QStringLiteral(LUMVAREN_VPN_FIXTURES "/config-small.json"));
        QVERIFY(!delivered.isEmpty());
        // The core's own copy of the rule set the configuration names as local.
        QVERIFY(writeAll(rulesDir() + "/ads.srs", QByteArray("SRS\x01" "ads", 7)));

        LogCapture log;
        const QString prepared = prepare(carried(delivered));
        const Json document = decoded(prepared);
        QVERIFY(document.is_object());
        QCOMPARE(outbound(document, "Proxy").value("default", ""), "auto");
        // prepare() was called without global routing, hence direct-out and not Proxy.
        QCOMPARE(outbound(document, "DomesticSplit").value("default", ""), "direct-out");
        QCOMPARE(QString::fromStdString(document.at("route").at("rule_set").dump()),
                 QString::fromUtf8(sq("[{'tag':'sites','type':'local','path':'rules/sites.srs'},"
                                      "{'tag':'ads','type':'local','path':'rules/ads.srs'}]")));
        // The file in the core's folder is the copy built into the app, byte for byte.
        QCOMPARE(readAll(rulesDir() + "/sites.srs"), readAll(":/assets/rules/sites.srs"));
        QVERIFY(log.contains(QString::fromLatin1(kNotAttached)));
        RuleSetUrlMap urls;
        // Rewriting an entry to a local path drops its address, so the map from file name to
        // address is kept apart, both stored and in memory. Only sites.srs is in it: ads.srs was
        // local from the start.
        urls.set("sites.srs", "https://rules.example/v1/sites.srs");
        QVERIFY(RuleSetHelper::loadRuleSetUrls() == urls);
        QVERIFY(ConfigHelper::ruleSetUrls() == urls);
        QVERIFY(!log.contains(QStringLiteral("SECRET-1")));

        // Every local rule set names a file of the core's folder.
        const QDir coreHome = QFileInfo(rulesDir()).dir();
        for (const Json &entry : document.at("route").at("rule_set")) {
            const QString path = QString::fromStdString(entry.at("path").get<std::string>());
            QVERIFY2(path.startsWith(QLatin1String("rules/")), qPrintable(path));
            QVERIFY2(RuleSetHelper::hasValidRuleSetFile(coreHome.filePath(path)), qPrintable(path));
        }

        const std::optional<bool> accepted = run(KorrinChannel::instance()->startKorrin(prepared));
        QVERIFY(accepted.value_or(false));
        // An accepted start is only the answer to the call; the core reaches STARTED later, so the
        // clock is driven until it does.
        QVERIFY(driveFakeClock(*clock, [&] { return core->status() == QLatin1String("STARTED"); },
                               m_peers.driveOptions()));
        // The core receives plain JSON text, not the base64 form that prepareConfig() returns.
        QCOMPARE(core->lastConfig().value_or(QString()), QString::fromUtf8(*ConfigText::toJsonText(prepared)));
    }

    // A step that cannot work hands on its input; the later steps still run.
    void stepsHandOnTheirInput_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("throwingNodeStep");
        QTest::addColumn<QString>("expected"); // "input", or the JSON the result must decode to
        QTest::addColumn<QString>("logLine");
        const QByteArray remote = "{'tag':'sites','type':'remote','url':'https://r.example/sites.srs'}";
        // What the remote entry above becomes: the last part of the address, sites.srs, names the
        // file under rules/, and the address itself goes.
        const QByteArray local = "{'tag':'sites','type':'local','path':'rules/sites.srs'}";
        QTest::newRow("not base64") << "%%not base64%%" << false << "input"
                                    << "ConfigHelper: local rule-set rewrite skipped: ";
        QTest::newRow("a JSON list") << carried("[1, 2]") << false << "input"
                                     << "ConfigHelper: local rule-set rewrite skipped: ";
        // Outbounds of the wrong type stop the selector defaults but not the rule-set step, whose
        // rewrite still appears in the result.
        QTest::newRow("outbounds not an array")
            << carried(sq("{'outbounds': {'tag': 'Proxy'}, 'route': {'rule_set': [" + remote + "]}}")) << false
            << QString::fromUtf8(sq("{'outbounds':{'tag':'Proxy'},'route':{'rule_set':[" + local + "]}}"))
            << kNotAttached;
        // The throwing step leaves no mark on the result: the zone DE is still made the default,
        // and the rule set is still rewritten.
        QTest::newRow("node step throws")
            << carried(sq("{'outbounds': [{'tag': 'Proxy', 'type': 'selector', 'outbounds': ['auto', 'DE']}],"
                          " 'route': {'rule_set': [" + remote + "]}}"))
            << true
            << QString::fromUtf8(sq("{'outbounds':[{'tag':'Proxy','type':'selector','outbounds':['auto','DE'],"
                                    "'default':'DE'}],'route':{'rule_set':[" + local + "]}}"))
            << "NodeSelection: connect: reordered=false reason=error stage=0 promoted=0 failed-last=0 nodes=0";
    }

    void stepsHandOnTheirInput()
    {
        QFETCH(QString, input);
        QFETCH(bool, throwingNodeStep);
        QFETCH(QString, expected);
        QFETCH(QString, logLine);
        // A file for the set is already in place, so the rewrite does not depend on a download.
        // The length is 7: "SRS", the byte 1 and "old".
        QVERIFY(writeAll(rulesDir() + "/sites.srs", QByteArray("SRS\x01old", 7)));
        if (throwingNodeStep)
            StartPreparation::attachNodeSelection(&tst_configpreparation_ns::throwingNodeStep);
        LogCapture log;
        // Each row runs with global routing and the zone DE; only the last has a selector with
        // that member.
        const QString prepared = prepare(input, true, QStringLiteral("DE"));
        if (expected == QLatin1String("input"))
            QCOMPARE(prepared, input);
        else
            QCOMPARE(QString::fromStdString(decoded(prepared).dump()), expected);
        QVERIFY2(log.contains(logLine), qPrintable(log.all().join('\n')));
    }

    // Without a rule-set folder from the core nothing is rewritten.
    void noRuleSetFolder()
    {
        useScenario("{'methods': {'getRuleSetDir': {'value': null}}}");
        // The file is there on purpose: with it present, the missing folder name is what keeps the
        // entry remote.
        QVERIFY(writeAll(rulesDir() + "/sites.srs", QByteArray("SRS\x01old", 7)));
        const QByteArray json = sq("{'route':{'rule_set':[{'type':'remote','url':'https://r.example/sites.srs'}]}}");
        QCOMPARE(QString::fromStdString(decoded(prepare(carried(json))).dump()), QString::fromUtf8(json));
    }

    // The refresh uses the map of the configuration prepared last, else the
    // stored one (without keeping it), and runs once at a time.
    void refreshRuleSets()
    {
        QVERIFY(QDir().mkpath(rulesDir()));
        peer->route(QStringLiteral("rules.lumvaren.test"), QStringLiteral("GET"), QStringLiteral("/sets/stored.srs"),
                    PeerFault::fromJson(Json::parse(sq("{'body': 'SRS\\u0001stored'}").toStdString())));
        // The delay runs on the fake clock and holds this download open long enough for a second
        // refresh to be tried. The escape in the body arrives as the byte 1.
        peer->route(QStringLiteral("rules.lumvaren.test"), QStringLiteral("GET"), QStringLiteral("/sets/slow.srs"),
                    PeerFault::fromJson(Json::parse(sq("{'body': 'SRS\\u0001slow', 'delay_ms': 5000}").toStdString())));

        QCOMPARE(run(ConfigHelper::refreshRuleSets()), 0); // no map at all

        prefs->setString(StorageKeys::ruleSetUrlsJson(),
                         QString::fromUtf8(sq("{'stored.srs': 'https://rules.lumvaren.test/sets/stored.srs'}")));
        // The result counts the files brought in: one address in the stored map, one file.
        QCOMPARE(run(ConfigHelper::refreshRuleSets()), 1);
        QCOMPARE(readAll(rulesDir() + "/stored.srs"), QByteArray("SRS\x01stored", 10));
        // The stored map was used for this run but not taken over as the map of a prepared
        // configuration.
        QVERIFY(ConfigHelper::ruleSetUrls().isEmpty());

        // The prepared configuration's map wins; a second refresh while one
        // runs does nothing.
        prefs->remove(StorageKeys::ruleSetLastRefreshMs());
        const QByteArray json = sq("{'route':{'rule_set':[{'type':'remote','url':'https://rules.lumvaren.test/sets/slow.srs'}]}}");
        prepare(carried(json));
        TaskWatch<int> first(ConfigHelper::refreshRuleSets());
        QVERIFY(!first.done());
        // Returns at once with nothing done while the first refresh waits for its slow answer; the
        // first one then ends with its own count of 1.
        QCOMPARE(run(ConfigHelper::refreshRuleSets()), 0);
        QVERIFY(runToCompletion(*clock, first, m_peers.driveOptions()));
        QCOMPARE(first.value().value_or(-1), 1);
        QCOMPARE(readAll(rulesDir() + "/slow.srs"), QByteArray("SRS\x01slow", 8));
        // One request for stored.srs and one for slow.srs. A refresh that did not hold back would
        // have made a third.
        QCOMPARE(peer->requests().size(), 2);
    }
};

} // namespace tst_configpreparation_ns

LUMVAREN_TEST_GUILESS_MAIN(tst_configpreparation_ns::TestConfigPreparation)
#include "tst_configpreparation.moc"
