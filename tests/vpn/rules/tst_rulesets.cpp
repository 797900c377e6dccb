/*
 * Follows remote rule sets from the URLs in a JSON document to checked files in a local folder:
 * naming the file, copying a seed, rewriting the entry, storing the URL map and downloading with
 * entity tags. Downloads go to a local test backend that is started once for the class, and its
 * routes are shared by the tests. The temporary folders, the in-memory preferences and the fake
 * clock are built anew before each test and torn down after it. Several tests list the folder at
 * the end, so a temporary file left behind fails them as well as wrong content.
 */
#include "appsettings.h"
#include "fakeclock.h"
#include "logcapture.h"
#include "peercase.h"
#include "preferences.h"
#include "rulesetdownload.h"
#include "rulesethelper.h"
#include "storagekeys.h"
#include "rulesettesthelpers.h"
#include "taskrunner.h"
#include "testmain.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace tst_rulesets_ns {

using namespace std::chrono_literals;
using namespace RuleSetTest;

namespace {

// Three letters, one byte of value 1 and three more letters make the 7 bytes. It passes as a rule
// set and differs from the bodies served here, so the tests can tell a kept copy from a replaced
// one.
const QByteArray kOldCopy("SRS\x01old", 7);

// The argument is taken by value, so the coroutine owns it however late it is run.
QCoro::Task<std::optional<QString>> fixedDirectory(std::optional<QString> directory)
{
    co_return directory;
}

// An answer of the local backend: `body` with the entity tag `tag` (quoted).
QByteArray tagged(const char *body, const char *tag)
{
    // The quotes belong to the entity tag: tagged(body, "v2") sends "v2" with its quotes, and that
    // is also the form expected in the preferences. The body is read as a C string, so it cannot
    // contain a zero byte.
    const Json answer{{"body", body}, {"headers", {{"ETag", std::string("\"") + tag + "\""}}}};
    return QByteArray::fromStdString(answer.dump());
}

// Documents are compared in their text form, so a failed comparison shows both of them in readable
// form.
QString compact(const Json &value)
{
    return QString::fromStdString(value.dump());
}

} // namespace

// The backend lives as long as the test object; the members below it are valid only between init()
// and cleanup().
class TestRuleSets : public QObject
{
    Q_OBJECT

    PeerCase m_peers;
    // Borrowed from m_peers in initTestCase() and not deleted here.
    BackendPeer *peer = nullptr;
    // Owned by this class although it is also registered as the global instance: created in
    // init(), deleted in cleanup().
    MemoryPreferences *prefs = nullptr;
    // Holds the rules and seeds folders; destroying it removes them with their files.
    std::unique_ptr<QTemporaryDir> home;
    std::unique_ptr<FakeClock> clock;

    QString rulesDir() const { return home->filePath(QStringLiteral("rules")); }
    QString seedsDir() const { return home->filePath(QStringLiteral("seeds")); }
    QString rulePath(const QString &name) const { return rulesDir() + QLatin1Char('/') + name; }

    // The lambda keeps its own copy and makes a new task on each call, since a coroutine can be
    // run only once. An empty optional plays the part of a core that names no folder.
    void useDirectory(std::optional<QString> directory)
    {
        RuleSetHelper::setDirectorySource([directory] { return fixedDirectory(directory); });
    }

    // An empty result means that the run did not complete; otherwise the number is the count of
    // files written. The extra options let the backend work while the fake clock is driven.
    std::optional<int> download(const RuleSetUrlMap &urls)
    {
        return runToCompletion(*clock, RuleSetDownload::run(urls), m_peers.driveOptions());
    }

    // An empty result means that the rewrite did not complete, so callers check for it before they
    // compare the document.
    std::optional<Json> rewrite(const Json &document)
    {
        return runToCompletion(*clock, RuleSetHelper::rewriteRuleSets(document));
    }

private slots:
    // These routes are registered once and have to outlast the resets in init(), because the
    // redirect rows of download() depend on them. The route for /sets/x.srs on the rules host is
    // set by the tests themselves.
    void initTestCase()
    {
        QVERIFY2(m_peers.start(), qPrintable(m_peers.errorString()));
        peer = m_peers.peer();

        const QString rules = QStringLiteral("rules.lumvaren.test");
        const QString mirror = QStringLiteral("mirror.lumvaren.test");
        const QString get = QStringLiteral("GET");
        // Body and tag differ from those the rules host serves, so a test can tell that the
        // redirect was followed to its target.
        PeerFault mirrored = PeerFault::fromJson(Json::parse(tagged("SRS\x01mirror", "v3").toStdString()));
        peer->route(mirror, get, QStringLiteral("/sets/x.srs"), mirrored);
        peer->route(rules, get, QStringLiteral("/sets/moved.srs"),
                    PeerFault::fromJson(parsed(sq("{'location': 'https://mirror.lumvaren.test/sets/x.srs'}"))));
        // The target is the same file as above but over plain http, so only the scheme can be the
        // reason for not following it.
        peer->route(rules, get, QStringLiteral("/sets/moved-plain.srs"),
                    PeerFault::fromJson(parsed(sq("{'location': 'http://mirror.lumvaren.test/sets/x.srs'}"))));
        // A relative location that points back to itself, so only a limit on redirects ends the
        // run.
        peer->route(rules, get, QStringLiteral("/sets/loop.srs"),
                    PeerFault::fromJson(parsed(sq("{'status': 307, 'location': '/sets/loop.srs'}"))));
        // The connection itself fails, so requests to this host do not appear in the backend's
        // record.
        peer->setHostRule(QStringLiteral("down.lumvaren.test"), PeerHostRule::Refuse);
    }

    // Qt Test calls this before each data row too, so no row sees the files, tags or stamps of
    // another.
    void init()
    {
        home = std::make_unique<QTemporaryDir>();
        // Seeds get a folder of their own, so a seeded file can appear under rules only if the
        // code copied it.
        QVERIFY(QDir(home->path()).mkpath(QStringLiteral("rules")));
        QVERIFY(QDir(home->path()).mkpath(QStringLiteral("seeds")));
        prefs = new MemoryPreferences;
        Preferences::setInstance(prefs);
        clock = std::make_unique<FakeClock>();
        useDirectory(rulesDir());
        RuleSetHelper::setSeedRoot(seedsDir());
        // The tests compare exact request counts, so requests of earlier rows must be gone from
        // the record.
        peer->clearRecord();
        peer->clearFaults();
    }

    // Undoes the process-wide settings of init() before the objects behind them go away.
    void cleanup()
    {
        RuleSetHelper::setDirectorySource({});
        RuleSetHelper::setSeedRoot(QString());
        // Unregistered before the delete below, so the global instance does not point at freed
        // memory.
        Preferences::setInstance(nullptr);
        delete prefs;
        prefs = nullptr;
        clock.reset();
        home.reset();
    }

    // An empty name in a row means that the URL gives no usable file name.
    void fileNames_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "https://r.example/v1/geo-cn.srs" << "geo-cn.srs";
        // Query and fragment are dropped before the last path segment is taken; dots and
        // underscores inside the name are allowed.
        QTest::newRow("query and fragment") << "https://r.example/geo_cn.v2.srs?ref=main#x" << "geo_cn.v2.srs";
        // The name is judged after percent-decoding: %2D becomes a dash and passes. The rows
        // further down rely on the same decoding to be refused.
        QTest::newRow("encoded letters") << "https://r.example/geo%2Dcn.srs" << "geo-cn.srs";
        QTest::newRow("relative") << "sets/ads.srs" << "ads.srs";
        // The stem may have 96 characters, 100 with the suffix; the next row has one more and is
        // refused.
        QTest::newRow("longest") << "https://r.example/" + QString(96, u'a') + ".srs" << QString(96, u'a') + ".srs";
        QTest::newRow("too long") << "https://r.example/" + QString(97, u'a') + ".srs" << "";
        // The last segment is empty here; the code does not fall back to geo.srs before the slash.
        QTest::newRow("trailing slash") << "https://r.example/sets/geo.srs/" << "";
        QTest::newRow("no path") << "https://r.example" << "";
        QTest::newRow("other suffix") << "https://r.example/geo.json" << "";
        // The suffix is compared with case.
        QTest::newRow("upper-case suffix") << "https://r.example/geo.SRS" << "";
        QTest::newRow("suffix only") << "https://r.example/.srs" << "";
        // Two dots in a row are refused even in the middle of a name, where they would not lead
        // out of the folder.
        QTest::newRow("dot dot") << "https://r.example/a..b.srs" << "";
        // The first character is held to a stricter rule: dot and dash are fine later in a name
        // but not at its start.
        QTest::newRow("leading dot") << "https://r.example/.hidden.srs" << "";
        QTest::newRow("leading dash") << "https://r.example/-x.srs" << "";
        // Decoded, the last segment reads ../../etc.srs. It is refused as a whole and not
        // shortened to etc.srs.
        QTest::newRow("encoded slash") << "https://r.example/sets/..%2F..%2Fetc.srs" << "";
        QTest::newRow("encoded slash alone") << "https://r.example/a%2Fb.srs" << "";
        QTest::newRow("encoded backslash") << "https://r.example/a%5Cb.srs" << "";
        QTest::newRow("encoded NUL") << "https://r.example/a%00.srs" << "";
        // A colon is refused both as it stands and encoded, as the next row shows.
        QTest::newRow("colon") << "https://r.example/c:a.srs" << "";
        QTest::newRow("encoded colon") << "https://r.example/c%3Aa.srs" << "";
        QTest::newRow("space") << "https://r.example/a%20b.srs" << "";
        // %C3%A9 is a single accented letter in UTF-8, so a letter outside ASCII is refused even
        // though it is valid text.
        QTest::newRow("non-ASCII") << "https://r.example/%C3%A9.srs" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("not a URL") << "https://r.example/a b[.srs" << "";
    }

    void fileNames()
    {
        QFETCH(QString, url);
        QFETCH(QString, name);
        const std::optional<QString> got = RuleSetHelper::ruleSetFileName(Json{{"url", url.toStdString()}});
        // A refused URL gives an empty optional, which value_or turns into the empty name of the
        // table.
        QCOMPARE(got.value_or(QString()), name);
        // A path is built only for accepted names, since a refused one has no file.
        if (!name.isEmpty())
            QCOMPARE(RuleSetHelper::localFilePath(QStringLiteral("/srv/rules"), name), "/srv/rules/" + name);
    }

    void ruleSetFileCheck()
    {
        // Four bytes are the minimum: the three letters and one more.
        QVERIFY(RuleSetHelper::isRuleSetFile(QByteArray("SRS\x01", 4)));
        QVERIFY(!RuleSetHelper::isRuleSetFile(QByteArray("SRS")));
        QVERIFY(!RuleSetHelper::isRuleSetFile(QByteArray("SRX\x01")));
        // The length is given because the literal holds a zero byte, at which a plain C string
        // would end. Zero is accepted as the fourth byte just as 1 is above.
        QVERIFY(writeAll(rulePath("four.srs"), QByteArray("SRS\x00", 4)));
        QVERIFY(writeAll(rulePath("three.srs"), "SRS"));
        QVERIFY(RuleSetHelper::hasValidRuleSetFile(rulePath("four.srs")));
        QVERIFY(!RuleSetHelper::hasValidRuleSetFile(rulePath("three.srs")));
        QVERIFY(!RuleSetHelper::hasValidRuleSetFile(rulePath("missing.srs")));
        QVERIFY(!RuleSetHelper::hasValidRuleSetFile(rulesDir())); // a folder
    }

    // Remote entries with a valid copy become local ones in place; everything
    // else is left exactly as delivered.
    void rewriteToLocalCopies()
    {
        // sites has a copy already, seeded exists only as a seed, and the seed of empty-seed has
        // no content. Together with missing, which has neither, these are the cases a remote entry
        // can meet.
        QVERIFY(writeAll(rulePath("sites.srs"), kOldCopy));
        QVERIFY(writeAll(seedsDir() + "/seeded.srs", "SRS\x02seed"));
        QVERIFY(writeAll(seedsDir() + "/empty-seed.srs", ""));
        const Json document = parsed(sq("{"
            "'log': {'level': 'warn'},"
            "'route': {'final': 'Proxy', 'rule_set': ["
            "{'tag': 'sites', 'type': 'remote', 'format': 'binary', 'url': 'https://r.example/v1/sites.srs',"
            "'download_detour': 'Proxy', 'update_interval': '1d', 'extra': [1, 2.0]},"
            "{'tag': 'seeded', 'type': 'remote', 'url': 'https://r.example/seeded.srs'},"
            "{'tag': 'missing', 'type': 'remote', 'url': 'https://r.example/missing.srs', 'download_detour': 'Proxy'},"
            "{'tag': 'empty', 'type': 'remote', 'url': 'https://r.example/empty-seed.srs'},"
            "{'tag': 'bad', 'type': 'remote', 'url': 'https://r.example/..%2Fsites.srs'},"
            "{'tag': 'ads', 'type': 'local', 'path': 'rules/ads.srs', 'url': 'https://r.example/ads.srs'},"
            "{'tag': 'inline', 'type': 'inline', 'rules': []},"
            "'not an object'"
            "]},"
            "'after': true}"));

        const std::optional<Json> out = rewrite(document);
        QVERIFY(out);
        // Starts from the whole input and replaces two entries, so the comparison also catches a
        // change to the other entries, to the string in the array or to the keys around it.
        Json expected = document;
        // The entry keeps its tag, its format and the unknown extra field. The url,
        // download_detour and update_interval go, and path is relative to the folder above rules,
        // not absolute.
        expected["route"]["rule_set"][0] = parsed(
            sq("{'tag': 'sites', 'type': 'local', 'format': 'binary', 'extra': [1, 2.0], 'path': 'rules/sites.srs'}"));
        expected["route"]["rule_set"][1] = parsed(sq("{'tag': 'seeded', 'type': 'local', 'path': 'rules/seeded.srs'}"));
        QCOMPARE(compact(*out), compact(expected));

        QCOMPARE(readAll(rulePath("sites.srs")), kOldCopy);
        QCOMPARE(readAll(rulePath("seeded.srs")), QByteArray("SRS\x02seed"));
        // A seed that is not a rule set is not copied, which is why the entry named empty stays
        // remote.
        QVERIFY(!QFile::exists(rulePath("empty-seed.srs")));
        // The exact listing also shows that the copying left no temporary file.
        QCOMPARE(QDir(rulesDir()).entryList(QDir::Files), QStringList({"seeded.srs", "sites.srs"}));

        // The URL map takes every entry with a usable name, local ones too.
        const RuleSetUrlMap urls = RuleSetHelper::collectRuleSetUrls(document);
        // Five of the eight entries appear. The bad one has no usable name, the inline one has no
        // url, and the last is not an object.
        QCOMPARE(compact(urls.toJson()), compact(parsed(sq("{'sites.srs': 'https://r.example/v1/sites.srs',"
            "'seeded.srs': 'https://r.example/seeded.srs', 'missing.srs': 'https://r.example/missing.srs',"
            "'empty-seed.srs': 'https://r.example/empty-seed.srs', 'ads.srs': 'https://r.example/ads.srs'}"))));
    }

    // The expected result in each row is the input itself, not a failure.
    void rewriteLeavesDocumentsWithoutWork_data()
    {
        QTest::addColumn<bool>("haveDirectory");
        QTest::addColumn<QByteArray>("document");
        // The test puts a valid sites.srs in place, so in the first row only the missing folder
        // keeps this entry from being rewritten.
        const QByteArray remote = sq("{'route': {'rule_set': [{'type': 'remote', 'url': 'https://r.example/sites.srs'}]}}");
        QTest::newRow("no rule-set folder") << false << remote;
        QTest::newRow("empty rule_set") << true << sq("{'route': {'rule_set': []}}");
        QTest::newRow("rule_set not an array") << true << sq("{'route': {'rule_set': {'x': 1}}}");
        QTest::newRow("route not an object") << true << sq("{'route': [1]}");
        QTest::newRow("no usable name") << true
                                        << sq("{'route': {'rule_set': [{'type': 'remote', 'url': 'https://r.example/x.json'}]}}");
    }

    void rewriteLeavesDocumentsWithoutWork()
    {
        QFETCH(bool, haveDirectory);
        QFETCH(QByteArray, document);
        QVERIFY(writeAll(rulePath("sites.srs"), kOldCopy));
        if (!haveDirectory)
            useDirectory(std::nullopt);
        // Parsed once and used both as input and as expectation.
        const Json input = Json::parse(document.toStdString());
        const std::optional<Json> out = rewrite(input);
        QVERIFY(out);
        QCOMPARE(compact(*out), compact(input));
    }

    // Four names take four ways: kept.srs has a valid copy and stays, broken.srs exists but fails
    // the check and is replaced by its seed, absent.srs has no seed, and the last name is not a
    // plain file name. The last two leave nothing behind.
    void seedingSkipsValidCopiesAndLeavesNoTemporaryFile()
    {
        QVERIFY(writeAll(rulePath("kept.srs"), kOldCopy));
        QVERIFY(writeAll(rulePath("broken.srs"), "XYZ-not-a-rule-set"));
        QVERIFY(writeAll(seedsDir() + "/kept.srs", "SRS\x01seed"));
        QVERIFY(writeAll(seedsDir() + "/broken.srs", "SRS\x01seed"));
        const QStringList names{"kept.srs", "broken.srs", "absent.srs", "../kept.srs"};
        TaskWatch<> seeding(RuleSetHelper::prepareRuleSetsOnce(rulesDir(), names));
        QVERIFY(runToCompletion(*clock, seeding));
        QCOMPARE(readAll(rulePath("kept.srs")), kOldCopy);
        QCOMPARE(readAll(rulePath("broken.srs")), QByteArray("SRS\x01seed"));
        QCOMPARE(QDir(rulesDir()).entryList(QDir::Files), QStringList({"broken.srs", "kept.srs"}));
    }

    // What ships in the app: every embedded seed is a rule set under a usable
    // name.
    void embeddedSeeds()
    {
        // Takes back the test folder set in init(), so seedRoot() below names the seeds built into
        // the program.
        RuleSetHelper::setSeedRoot(QString());
        QDirIterator it(RuleSetHelper::seedRoot(), QDir::Files);
        QStringList names;
        while (it.hasNext()) {
            it.next();
            names.append(it.fileName());
            QVERIFY2(RuleSetHelper::isValidFileName(it.fileName()), qPrintable(it.fileName()));
            QVERIFY2(RuleSetHelper::hasValidRuleSetFile(it.filePath()), qPrintable(it.fileName()));
        }
        // The checks in the loop would also pass if the folder were empty, so one known seed has
        // to be among the names.
        QVERIFY(names.contains("sites.srs"));
    }

    // Setting b.srs again replaces its URL but keeps its place: the first entry is still b.srs,
    // now with the /2/ address.
    void storedUrlMap()
    {
        RuleSetUrlMap urls;
        urls.set("b.srs", "https://r.example/1/b.srs");
        urls.set("a.srs", "https://r.example/a.srs");
        urls.set("b.srs", "https://r.example/2/b.srs");
        RuleSetHelper::saveRuleSetUrls(urls);
        QCOMPARE(RuleSetHelper::loadRuleSetUrls(), urls);
        QCOMPARE(urls.entries().first(), RuleSetUrlMap::Entry("b.srs", "https://r.example/2/b.srs"));

        RuleSetHelper::saveRuleSetUrls(RuleSetUrlMap());
        QCOMPARE(RuleSetHelper::loadRuleSetUrls(), urls); // an empty map is not stored

        // Names are checked again on the way back in.
        prefs->setString(StorageKeys::ruleSetUrlsJson(), QString::fromUtf8(sq("{'../up.srs': 'https://r.example/x.srs',"
            "'ok.srs': 'https://r.example/ok.srs', 'num.srs': 5, 'empty.srs': '', 'a/b.srs': 'https://r.example/b.srs'}")));
        // Only ok.srs is left: two names contain a slash, one value is a number and one URL is
        // empty. A bad entry is dropped by itself and does not cost the others.
        RuleSetUrlMap expected;
        expected.set("ok.srs", "https://r.example/ok.srs");
        QCOMPARE(RuleSetHelper::loadRuleSetUrls(), expected);

        // Broken JSON, JSON that is not an object and an empty text are read as an empty map;
        // nothing is thrown at the caller.
        for (const char *garbage : std::initializer_list<const char *>{"not json", "[1, 2]", "\"text\"", ""}) {
            prefs->setString(StorageKeys::ruleSetUrlsJson(), QString::fromUtf8(garbage));
            QVERIFY2(RuleSetHelper::loadRuleSetUrls().isEmpty(), garbage);
        }
    }

    // The last three columns are what can be seen from outside: whether the time of the run was
    // stored, which tag the requests carried (empty for none) and how many requests reached the
    // backend.
    void download_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("haveCopy");
        QTest::addColumn<QString>("storedTag");
        QTest::addColumn<QByteArray>("wantContent");
        QTest::addColumn<QString>("wantTag");
        QTest::addColumn<bool>("wantStamp");
        QTest::addColumn<QString>("wantSentTag");
        QTest::addColumn<int>("wantRequests");

        const QString x = "https://rules.lumvaren.test/sets/x.srs";
        const QByteArray fresh = tagged("SRS\x01new", "v2");
        const QByteArray newBody("SRS\x01new", 7);
        // clang-format off
        QTest::newRow("200 writes file and tag") << x << fresh << false << "" << newBody << "\"v2\"" << true << "" << 1;
        // The stored tag is sent, but the server answers with a new body, so content and tag
        // change together.
        QTest::newRow("200 replaces the copy") << x << fresh << true << "\"v1\"" << newBody << "\"v2\"" << true << "\"v1\"" << 1;
        // Nothing is written, yet the run is stamped, because the server did answer.
        QTest::newRow("304 keeps both") << x << sq("{'status': 304}") << true << "\"v1\"" << kOldCopy << "\"v1\"" << true << "\"v1\"" << 1;
        // A tag without its file must not be sent: an answer of 304 would leave no file at all.
        // The answer carries no tag, so the stale one is removed.
        QTest::newRow("tag not sent without a copy") << x << sq("{'body': 'SRS\\u0001new'}") << false << "\"v1\"" << newBody << "" << true << "" << 1;
        // A status of 200 is not enough. The body does not begin like a rule set, so copy and tag
        // both stay, while the answer still counts for the stamp.
        QTest::newRow("foreign body") << x << sq("{'body': '<html>SRS</html>'}") << true << "\"v1\"" << kOldCopy << "\"v1\"" << true << "\"v1\"" << 1;
        // Three bytes are one short of the minimum, although the letters are right.
        QTest::newRow("short body") << x << sq("{'body': 'SRS'}") << true << "\"v1\"" << kOldCopy << "\"v1\"" << true << "\"v1\"" << 1;
        QTest::newRow("chunked foreign body") << x << sq("{'body': 'SRXabcdefgh', 'chunked': 2}") << true << "" << kOldCopy << "" << true << "" << 1;
        // An error status changes neither file nor tag, but it is an answer and sets the stamp.
        QTest::newRow("404") << x << sq("{'status': 404, 'body': 'gone'}") << true << "\"v1\"" << kOldCopy << "\"v1\"" << true << "\"v1\"" << 1;
        // The six bytes that arrive begin like a valid rule set, so the check of the beginning
        // alone would let them through. The broken transfer keeps the old copy and sets no stamp.
        QTest::newRow("cut-off body") << x << sq("{'body': 'SRS\\u0001 a longer body', 'truncate_at': 6}") << true << "\"v1\"" << kOldCopy << "\"v1\"" << false << "\"v1\"" << 1;
        QTest::newRow("no answer in time") << x << sq("{'hang': true}") << true << "" << kOldCopy << "" << false << "" << 1;
        // The 40 bytes would take about 400 s at 2 bytes every 20 s. The run gives up before that
        // and treats it like no answer: no write and no stamp.
        QTest::newRow("body too slow") << x << sq("{'body': 'SRS\\u0001 a body that trickles in for minutes', 'drip': {'bytes': 2, 'every_ms': 20000}}") << true << "" << kOldCopy << "" << false << "" << 1;
        // No answer means no stamp, so a later run on the same day is not held back.
        QTest::newRow("refused connection") << "https://down.lumvaren.test/sets/x.srs" << QByteArray("{}") << true << "" << kOldCopy << "" << false << "" << 0;
        // The route would serve a good new body; the URL is passed over for its scheme before a
        // request is made.
        QTest::newRow("http skipped") << "http://rules.lumvaren.test/sets/x.srs" << fresh << true << "" << kOldCopy << "" << false << "" << 0;
        // One request goes to each host, both with the stored tag. The tag kept afterwards is v3,
        // from the answer that delivered the file.
        QTest::newRow("redirect to https") << "https://rules.lumvaren.test/sets/moved.srs" << QByteArray("{}") << true << "\"v1\"" << QByteArray("SRS\x01mirror", 10) << "\"v3\"" << true << "\"v1\"" << 2;
        // The redirect is not followed, so the count stays at 1. The redirect itself is an answer
        // and sets the stamp.
        QTest::newRow("redirect to http") << "https://rules.lumvaren.test/sets/moved-plain.srs" << QByteArray("{}") << true << "" << kOldCopy << "" << true << "" << 1;
        // Four requests are the first one and three followed redirects; then the run gives up on
        // this file.
        QTest::newRow("redirect loop") << "https://rules.lumvaren.test/sets/loop.srs" << QByteArray("{}") << true << "" << kOldCopy << "" << true << "" << 4;
        // The old tag described the replaced content. Keeping it could bring a 304 for a file that
        // is no longer there.
        QTest::newRow("no tag removes the stored one") << x << sq("{'body': 'SRS\\u0001new'}") << true << "\"v1\"" << newBody << "" << true << "\"v1\"" << 1;
        // The tag has 300 letters and its quotes. The file is still taken, and the old tag goes
        // because it no longer fits the content.
        QTest::newRow("overlong tag not kept") << x << tagged("SRS\x01new", std::string(300, 'e').c_str()) << true << "\"v1\"" << newBody << "" << true << "\"v1\"" << 1;
        // A line break cannot stand in a header value, so the request goes out without a tag; the
        // new tag then replaces the unusable one.
        QTest::newRow("stored tag not sendable") << x << fresh << true << "bad\ntag" << newBody << "\"v2\"" << true << "" << 1;
        // clang-format on
    }

    void download()
    {
        QFETCH(QString, url);
        QFETCH(QByteArray, answer);
        QFETCH(bool, haveCopy);
        QFETCH(QString, storedTag);
        QFETCH(QByteArray, wantContent);
        QFETCH(QString, wantTag);
        QFETCH(bool, wantStamp);
        QFETCH(QString, wantSentTag);
        QFETCH(int, wantRequests);

        // Rows with another path or host keep this route unused and meet the fixed routes of
        // initTestCase().
        peer->route(QStringLiteral("rules.lumvaren.test"), QStringLiteral("GET"), QStringLiteral("/sets/x.srs"),
                    PeerFault::fromJson(Json::parse(answer.toStdString())));
        if (haveCopy)
            QVERIFY(writeAll(rulePath("x.srs"), kOldCopy));
        const QString tagKey = StorageKeys::ruleSetEtag(QStringLiteral("x.srs"));
        // Left unset for an empty value, so these rows start with no stored tag at all.
        if (!storedTag.isEmpty())
            prefs->setString(tagKey, storedTag);

        RuleSetUrlMap urls;
        urls.set("x.srs", url);
        const std::optional<int> written = download(urls);
        QVERIFY(written);
        // The number written follows from the content: 0 if the old copy is expected to be there
        // still, otherwise 1.
        QCOMPARE(*written, wantContent == kOldCopy ? 0 : 1);
        QCOMPARE(readAll(rulePath("x.srs")), wantContent);
        QCOMPARE(prefs->getString(tagKey).value_or(QString()), wantTag);
        const std::optional<qint64> stamp = prefs->getInt(StorageKeys::ruleSetLastRefreshMs());
        QCOMPARE(stamp.has_value(), wantStamp);
        // The stamp is the wall time of the fake clock at the end of the run, so it can be
        // compared exactly.
        if (wantStamp)
            QCOMPARE(*stamp, clock->wallNow().millisecondsSinceEpoch());

        const QList<PeerRequest> requests = peer->requests();
        QCOMPARE(requests.size(), wantRequests);
        QCOMPARE(peer->plainHttpRequests(), QStringList()); // never tried over http
        for (const PeerRequest &request : requests) {
            // Checked for each request, so the second one of a followed redirect must carry the
            // same tag as the first.
            QCOMPARE(request.header("if-none-match"), wantSentTag);
            // These two headers must not be sent to rule-set hosts, neither directly nor after a
            // redirect.
            QCOMPARE(request.header("Authorization"), QString());
            QCOMPARE(request.header("X-Platform"), QString());
        }
        // One file and nothing else: a download that was cut off or refused must not leave its
        // partial file.
        QCOMPARE(QDir(rulesDir()).entryList(QDir::Files), wantContent.isEmpty() ? QStringList() : QStringList("x.srs"));
    }

    // Several ETag headers leave the stored tag alone: none of them is the
    // one tag of the file.
    void severalEntityTags()
    {
        // Answered by a function, because the headers object of a JSON answer cannot hold the same
        // name twice.
        peer->route(QStringLiteral("rules.lumvaren.test"), QStringLiteral("GET"), QStringLiteral("/sets/two.srs"),
                    [](const PeerRequest &) {
                        PeerResponse r = PeerResponse::raw(200, QByteArray("SRS\x01new", 7));
                        r.headers = {{"ETag", "\"a\""}, {"ETag", "\"b\""}};
                        return r;
                    });
        prefs->setString(QStringLiteral("ruleset_etag_two.srs"), QStringLiteral("\"v1\""));
        RuleSetUrlMap urls;
        urls.set("two.srs", "https://rules.lumvaren.test/sets/two.srs");
        // The body is still taken; only the handling of the tag differs from an ordinary answer.
        QCOMPARE(download(urls), 1);
        QCOMPARE(readAll(rulePath("two.srs")), QByteArray("SRS\x01new", 7));
        QCOMPARE(prefs->getString(QStringLiteral("ruleset_etag_two.srs")).value_or(QString()), QStringLiteral("\"v1\""));
    }

    void oversizedBody_data()
    {
        QTest::addColumn<bool>("chunked");
        QTest::newRow("declared length") << false;
        QTest::newRow("streamed") << true;
    }

    void oversizedBody()
    {
        QFETCH(bool, chunked);
        // The beginning is valid and the total is 4 bytes above the limit, so size is the only
        // reason to refuse it.
        QByteArray body = QByteArray("SRS\x01", 4) + QByteArray(RuleSetHelper::kMaxBodyBytes, 'x');
        peer->route(QStringLiteral("rules.lumvaren.test"), QStringLiteral("GET"), QStringLiteral("/sets/big.srs"),
                    [body, chunked](const PeerRequest &) {
                        PeerResponse r = PeerResponse::raw(200, body, "application/octet-stream");
                        // Sent in chunks of 1 MiB, the body announces no length in advance, so the
                        // limit has to hold while the data arrives. In the other row the declared
                        // length already gives it away.
                        if (chunked)
                            r.chunkBytes = 1 << 20;
                        return r;
                    });
        QVERIFY(writeAll(rulePath("big.srs"), kOldCopy));
        RuleSetUrlMap urls;
        urls.set("big.srs", "https://rules.lumvaren.test/sets/big.srs");
        QCOMPARE(download(urls), 0);
        QCOMPARE(readAll(rulePath("big.srs")), kOldCopy);
        // Data received before the limit was reached must not stay behind in a second file.
        QCOMPARE(QDir(rulesDir()).entryList(QDir::Files), QStringList("big.srs"));
    }

    // One run a day on the wall clock; a stamp in the future does not block.
    void dailyGate_data()
    {
        // Negative hours put the stamp ahead of now, as after a clock that was set back.
        QTest::addColumn<qint64>("hoursAgo");
        QTest::addColumn<bool>("runs");
        QTest::newRow("23 h") << qint64(23) << false;
        QTest::newRow("25 h") << qint64(25) << true;
        QTest::newRow("future stamp") << qint64(-2) << true;
    }

    void dailyGate()
    {
        QFETCH(qint64, hoursAgo);
        QFETCH(bool, runs);
        peer->route(QStringLiteral("rules.lumvaren.test"), QStringLiteral("GET"), QStringLiteral("/sets/x.srs"),
                    PeerFault::fromJson(parsed(sq("{'body': 'SRS\\u0001new'}"))));
        const qint64 now = clock->wallNow().millisecondsSinceEpoch();
        // 23 hours give 82800000 ms before now; -2 gives a stamp two hours ahead.
        const qint64 last = now - hoursAgo * 3600 * 1000;
        prefs->setInt(StorageKeys::ruleSetLastRefreshMs(), last);
        RuleSetUrlMap urls;
        urls.set("x.srs", "https://rules.lumvaren.test/sets/x.srs");
        QCOMPARE(download(urls), runs ? 1 : 0);
        QCOMPARE(peer->requests().size(), runs ? 1 : 0);
        // A run that is held back must leave the stamp alone. If it renewed it, frequent calls
        // would push the next download off without end.
        QCOMPARE(*prefs->getInt(StorageKeys::ruleSetLastRefreshMs()), runs ? clock->wallNow().millisecondsSinceEpoch() : last);
    }

    // Entries go one after another; a failing one does not stop the others,
    // and one answered request is enough for the stamp.
    void runGoesOnPastFailures()
    {
        peer->route(QStringLiteral("rules.lumvaren.test"), QStringLiteral("GET"), QStringLiteral("/sets/x.srs"),
                    PeerFault::fromJson(parsed(sq("{'body': 'SRS\\u0001new'}"))));
        // The first entry is refused by its host, the second has a scheme that is not https, and
        // the third has a working URL under a bad name. Only the fourth is written, which shows
        // that the three before it did not end the run.
        RuleSetUrlMap urls;
        urls.set("a.srs", "https://down.lumvaren.test/sets/a.srs");
        urls.set("b.srs", "ftp://rules.lumvaren.test/sets/b.srs");
        urls.set("../c.srs", "https://rules.lumvaren.test/sets/x.srs");
        urls.set("x.srs", "https://rules.lumvaren.test/sets/x.srs");
        QCOMPARE(download(urls), 1);
        QCOMPARE(QDir(rulesDir()).entryList(QDir::Files), QStringList("x.srs"));
        // The name ../c.srs, joined to the rules folder, would land here, one level up.
        QVERIFY(QDir(home->path()).entryList({"c.srs"}, QDir::Files).isEmpty());
        QVERIFY(prefs->getInt(StorageKeys::ruleSetLastRefreshMs()).has_value());
    }

    // Without a folder there is nowhere to write, so no request is made. No stamp is set either,
    // so the daily limit does not hold back the next run once a folder is known.
    void noFolderNoDownload()
    {
        useDirectory(std::nullopt);
        RuleSetUrlMap urls;
        urls.set("x.srs", "https://rules.lumvaren.test/sets/x.srs");
        QCOMPARE(download(urls), 0);
        QVERIFY(peer->requests().isEmpty());
        QVERIFY(!prefs->contains(StorageKeys::ruleSetLastRefreshMs()));
    }
};

} // namespace tst_rulesets_ns

// The moc output is included after this line because the class with Q_OBJECT is declared in a
// source file and not in a header.
LUMVAREN_TEST_GUILESS_MAIN(tst_rulesets_ns::TestRuleSets)
#include "tst_rulesets.moc"
