// The seed list's sources and its candidates against the local backend: the
// grace for the raw file, failed sources, outside input kept in its place,
// the ordered verification with its key-shaped probe, and what the trace
// page, the signpost and a seed list read as.
#include "discoveryfixture.h"
#include "testmain.h"

namespace tst_seedsources_ns {

// Drives the network manager against a scripted peer on a clock the tests move, then judges it by
// its log, its state, the stored preferences and the requests the peer saw. The tests first
// arrange routes, faults or key answers, then either run a whole discovery or start one step as a
// task and run it to completion, and only then read the results. The later tests feed single
// readers with text instead. Peer, preferences, log and clock are shared through the fixture, so a
// change made midway in a test holds for the steps after it.
class TestSeedSources : public QObject, public DiscoveryFixture
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again before each data row, so a row does
    // not build on the fixture of the row before it.
    void init() { setUpFixture(); }
    // Runs after each row too, even when a check in the test has failed and returned early.
    void cleanup() { tearDownFixture(); }

    // ---- The seed list's sources ---------------------------------------

    // A mirror answers first; the raw file wins when it answers within the
    // 2 s grace and is trusted; later, the mirror wins untrusted and neither
    // the pool nor the endpoint is kept for later starts.
    void graceForTheRawFile_data()
    {
        QTest::addColumn<int>("rawDelayMs");
        QTest::addColumn<QString>("winner");
        QTest::addColumn<bool>("trusted");
        // Qt Test compares the type of a value with the type of its column, so the rows cast to
        // qint64; a plain int would stop the run.
        QTest::addColumn<qint64>("pickedAfterMs");
        QTest::newRow("raw file 1 s later") << 1000 << "raw file via signpost" << true << qint64(1000);
        // The raw file would come at 3000 ms, but the grace ends at 2000 ms, so the pick is
        // expected at 2000 and not at 3000.
        QTest::newRow("raw file 3 s later") << 3000 << "mirror a.mirror-two.sources.test" << false << qint64(2000);
    }

    void graceForTheRawFile()
    {
        QFETCH(int, rawDelayMs);
        QFETCH(QString, winner);
        QFETCH(bool, trusted);
        QFETCH(qint64, pickedAfterMs);
        countedStarts(40);
        // With the CDN and the first two mirrors refused, a.mirror-two.sources.test is the mirror
        // left to answer, which makes the winner's name in the second row predictable.
        refuse({TestHosts::cdnHost(), TestHosts::mirrorHosts().at(0), TestHosts::mirrorHosts().at(1)});
        // The fault sets a delay and nothing else, so the raw file still delivers a usable list;
        // in the first row it has to win with it.
        peer->setFault(QStringLiteral("raw.content.test GET ") + kSignpostTarget, [&] {
            PeerFault f;
            f.delayMs = rawDelayMs;
            return f;
        }());

        // The raw file's late answer, once sent, is waited for: a loaded
        // machine must not let the grace run out while it is on its way.
        QVERIFY(discover());
        // The winner's name is checked twice, at the pick and at the fetched content, so a pick
        // that then used another source's body would fail here.
        QVERIFY(logHasInOrder({QStringLiteral("[Step 5/7] SUCCESS via [") + winner + QLatin1Char(']'),
                               QStringLiteral("[Step 5/7] SUCCESS - Content fetched via: ") + winner,
                               QStringLiteral("========== Discovery Complete (Primary) ==========")}));
        const qint64 started = loggedAt(QStringLiteral("[Step 5/7] Testing GitHub content access..."));
        const qint64 picked = loggedAt(QStringLiteral("[Step 5/7] SUCCESS via ["));
        // The pick must fall in a window of 300 ms from the expected moment. For the late raw file
        // that is 2000 to 2299 ms after the start: earlier means the grace was cut short, and 3000
        // means the client waited for the raw file.
        QVERIFY2(picked - started >= pickedAfterMs && picked - started < pickedAfterMs + 300,
                 qPrintable(QString::number(picked - started)));
        QCOMPARE(nm().seedListTrusted(), trusted);
        QCOMPARE(nm().endpointText(), endpointOf("seed-0001"));
        // Trust decides what outlives the run: the pool and the endpoint are stored after the raw
        // file won and absent after a mirror won, although both runs end on the same endpoint.
        QCOMPARE(stored(StorageKeys::seedPoolCache()).has_value(), trusted);
        QCOMPARE(stored(StorageKeys::apiEndpointEncoded()).has_value(), trusted);
        // The time of the refresh is stored in both rows, whether or not the pool itself was.
        QVERIFY(prefs->getInt(StorageKeys::seedPoolRefreshedAt()).has_value());
        if (!trusted)
            QVERIFY(logHasInOrder({QStringLiteral("[Seed pool] Third-party mirror body - used for this run only"),
                                   QStringLiteral("[Step 7/7] Endpoint from a third-party mirror - used for this run only")}));
    }

    // Sources that fail fast leave no grace wait; a body that is not a seed
    // list, or one far larger than any seed list, counts as a failure.
    void failedSourcesNeedNoGrace()
    {
        countedStarts(40);
        PeerFault huge;
        // A nine-character label makes 12 Base64 characters, 13 with the line break, so 6000
        // copies are 78000 bytes, above the limit of 65536. The lines are valid seeds, so size
        // alone is the reason to reject them.
        huge.rawBody = (seed("seed-0001") + QLatin1Char('\n')).toLatin1().repeated(6000);
        huge.contentType = "text/plain";
        peer->route(TestHosts::cdnHost(), QStringLiteral("GET"), TestHosts::cdnPath(), huge);
        PeerFault page;
        // Sent with status 200, so the source can only fail on its content. The status is not
        // enough to accept a source.
        page.rawBody = "<html>blocked</html>";
        page.contentType = "text/html";
        peer->route(TestHosts::rawContentHost(), QStringLiteral("GET"), kSignpostTarget, page);
        QVERIFY(discover());
        // The raw file's failure has to be logged before the mirror's success: once the trusted
        // source is out, there is nothing left to hold the mirror back for.
        QVERIFY(logHasInOrder({QStringLiteral("[Step 5/7] FAILED [raw file via signpost] - Status: 200 (body is not a seed pool)"),
                               QStringLiteral("[Step 5/7] SUCCESS via [mirror mirror-one.sources.test]")}));
        // Checked apart from the ordered list, because the CDN's failure may be logged before or
        // after the other two lines.
        QVERIFY(logContains(QStringLiteral("[Step 5/7] FAILED [CDN cdn.sources.test] - Error: the answer is larger than 65536 bytes")));
        const qint64 started = loggedAt(QStringLiteral("[Step 5/7] Testing GitHub content access..."));
        // Under 1000 ms is well below the grace of 2000 ms, so a client that still sat out the
        // grace would fail here.
        QVERIFY(loggedAt(QStringLiteral("[Step 5/7] SUCCESS via [")) - started < 1000);
    }

    // A seed whose label would move the host is refused before any URL is
    // formed; a signpost target on another host or over http does not
    // become the trusted raw source.
    void outsideInputStaysInItsPlace_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("rawSource");
        QTest::newRow("raw host, https") << "https://raw.content.test" + kSignpostTarget << "raw file via signpost";
        QTest::newRow("another host") << "https://mirror-one.sources.test/seeds.txt" << "raw file from coordinates";
        QTest::newRow("http") << "http://raw.content.test" + kSignpostTarget << "raw file from coordinates";
        // The host after the @ is the right one, yet the target is refused: user info in the
        // address is enough to lose the trusted role.
        QTest::newRow("user info") << "https://x@raw.content.test" + kSignpostTarget << "raw file from coordinates";
    }

    void outsideInputStaysInItsPlace()
    {
        QFETCH(QString, location);
        QFETCH(QString, rawSource);
        countedStarts(40);
        peer->route(TestHosts::signpostHost(), QStringLiteral("GET"), QStringLiteral("/seeds"),
                    [location](const PeerRequest &) { return PeerResponse::redirect(302, location); });
        // Labels that decode but would lead elsewhere, first in line.
        const QByteArray crafted = QByteArray("other.lumvaren").toBase64() + '\n'
                                   + QByteArray("x@other.lumvaren.test/").toBase64() + '\n'
                                   + QByteArray("other.lumvaren.test#").toBase64();
        seedListEverywhere(seed("seed-0001").toLatin1() + '\n' + crafted + '\n');

        QVERIFY(discover());
        // All four lines count as candidates; the three crafted ones drop out one by one at
        // decoding, hence the same message three times, and discovery still completes with the
        // good seed.
        QVERIFY(logHasInOrder({QStringLiteral("[Step 5/7] Trying [") + rawSource + QStringLiteral("]: https://raw.content.test/"),
                               QStringLiteral("[Step 5/7] SUCCESS via [") + rawSource + QLatin1Char(']'),
                               QStringLiteral("[Step 6/7] 4 candidate seed(s) from GitHub content"),
                               QStringLiteral("[Step 6/7] Skipping undecodable seed"),
                               QStringLiteral("[Step 6/7] Skipping undecodable seed"),
                               QStringLiteral("[Step 6/7] Skipping undecodable seed"),
                               QStringLiteral("========== Discovery Complete (Primary) ==========")}));
        QCOMPARE(nm().endpointText(), endpointOf("seed-0001"));
        QVERIFY(nm().seedListTrusted());
        // The proxy records a target as soon as a CONNECT arrives, even when no server is reached,
        // so this also catches an attempt that failed.
        for (const QString &target : peer->proxiedTargets())
            QVERIFY2(!target.contains(QLatin1String("other")), qPrintable(target));
        QCOMPARE(peer->plainHttpRequests(), QStringList());
        // When the signpost's target is refused, the raw file is asked for exactly once, at the
        // path built from the repository coordinates.
        if (rawSource == QLatin1String("raw file from coordinates"))
            QCOMPARE(peer->count(QStringLiteral("raw.content.test GET ") + TestHosts::rawPath()), 1);
    }

    // ---- Verification --------------------------------------------------

    // The first candidate in list order that verifies wins, once every one
    // before it has failed; answers after the result only log.
    void orderedWinner()
    {
        // The faults come on top of the key answers set below: seed-0004 has a valid key but still
        // gives 503 after 3000 ms, and seed-0005 gives its valid key after 2000 ms.
        arrange(R"({"faults": {
            "api.seed-0004.test GET /ed25519.pub": {"delay_ms": 3000, "status": 503},
            "api.seed-0005.test GET /ed25519.pub": {"delay_ms": 2000}
        }})");
        keyAnswers("seed-0004", true);
        keyAnswers("seed-0005", true);
        keyAnswers("seed-0006", true);
        const QList<SeedEndpoint> candidates = nm().decodeSeeds({seed("seed-0004"), seed("seed-0005"), seed("seed-0006")});
        TaskWatch<std::optional<SeedEndpoint>> verify(nm().verifyCandidates(candidates));
        // seed-0006 verifies at once and seed-0005 at 2000 ms, but neither may win while seed-0004
        // is open. Its failure at 3000 ms settles the result, and seed-0005 is then the first in
        // list order that verified.
        QVERIFY(runToCompletion(*clock, verify, drive()));
        QVERIFY(verify.value() && verify.value()->has_value());
        QCOMPARE((*verify.value())->seed, seed("seed-0005"));
        // The log follows the order of arrival, the reverse of the list. It also shows that the
        // candidates are probed side by side and not one after another.
        QCOMPARE(messages(), (QStringList{QStringLiteral("[Step 7/7] %1 -> verified").arg(seed("seed-0006")),
                                          QStringLiteral("[Step 7/7] %1 -> verified").arg(seed("seed-0005")),
                                          QStringLiteral("[Step 7/7] %1 -> failed").arg(seed("seed-0004"))}));
        QCOMPARE(clock->monotonicNow() >= 3000ms, true);

        keyAnswers("seed-0004", false);
        keyAnswers("seed-0005", false);
        keyAnswers("seed-0006", false);
        // Without the faults there are no delays and no 503, so in the second round the candidates
        // fail on their key answers alone.
        peer->clearFaults();
        TaskWatch<std::optional<SeedEndpoint>> none(nm().verifyCandidates(candidates));
        QVERIFY(runToCompletion(*clock, none, drive()));
        // Two levels of optional: the outer one says that the task finished, the inner one whether
        // it found a seed. The expected outcome is finished with nothing found.
        QVERIFY(none.value() && !none.value()->has_value());
    }

    // The persisted pool is tried from its last line: when every line
    // verifies, the last one wins.
    void persistedPoolLastLineWins()
    {
        keyAnswers("seed-0004", true);
        keyAnswers("seed-0005", true);
        keyAnswers("seed-0006", true);
        // All three lines would verify and none is delayed, so the order in which the pool is read
        // is what decides the winner.
        prefs->setString(StorageKeys::seedPoolCache(),
                         seed("seed-0004") + QLatin1Char('\n') + seed("seed-0005") + QLatin1Char('\n') + seed("seed-0006"));
        TaskWatch<std::optional<SeedEndpoint>> verify(nm().verifyPersistedPool());
        QVERIFY(runToCompletion(*clock, verify, heldDrive()));
        QVERIFY(verify.value() && verify.value()->has_value());
        QCOMPARE((*verify.value())->seed, seed("seed-0006"));
    }

    // The probe asks the key route without the API's headers and accepts
    // only the shape of a key answer.
    void probeAcceptsTheKeyShapeOnly_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("verified");
        // The check is on shape, not on values: an empty message, a numeric id and a key of false
        // all pass, while a missing message or a null key below does not. The QByteArray wrapper
        // is needed because Qt Test stores a bare literal as a QString, which does not fit the
        // column.
        QTest::newRow("key answer") << 200 << QByteArray(R"({"code":0,"message":"","data":{"id":1,"key":false}})") << true;
        // The body is a full key answer, so the status alone rejects it: success codes other than
        // 200 are not taken as equal.
        QTest::newRow("status 203") << 203 << QByteArray(R"({"code":0,"message":"ok","data":{"id":"k","key":"x"}})") << false;
        QTest::newRow("no message") << 200 << QByteArray(R"({"code":0,"data":{"id":"k","key":"x"}})") << false;
        QTest::newRow("null key") << 200 << QByteArray(R"({"code":0,"message":"ok","data":{"id":"k","key":null}})") << false;
        QTest::newRow("code 1") << 200 << QByteArray(R"({"code":1,"message":"ok","data":{"id":"k","key":"x"}})") << false;
        QTest::newRow("data list") << 200 << QByteArray(R"({"code":0,"message":"ok","data":[]})") << false;
        QTest::newRow("not json") << 200 << QByteArray("<html></html>") << false;
        QTest::newRow("redirect") << 302 << QByteArray() << false;
    }

    void probeAcceptsTheKeyShapeOnly()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, verified);
        peer->route(TestHosts::seedHost(QStringLiteral("seed-0003")), QStringLiteral("GET"), QStringLiteral("/ed25519.pub"),
                    [status, body](const PeerRequest &) {
                        PeerResponse r = PeerResponse::raw(status, body, "application/json");
                        // The Location points to a key route on another seed host. Following it
                        // would show up as a second request, which the count below rules out.
                        if (status == 302)
                            r.headers.append(qMakePair(QByteArray("Location"), QByteArray("https://api.seed-0001.test/v1/ed25519.pub")));
                        return r;
                    });
        TaskWatch<bool> probe(nm().probeEndpoint(endpointOf("seed-0003")));
        QVERIFY(runToCompletion(*clock, probe, heldDrive()));
        QCOMPARE(probe.value(), std::optional<bool>(verified));
        QCOMPARE(peer->requests().size(), 1); // a redirect is never followed
        const PeerRequest seen = peer->requests().constFirst();
        // The route is registered as /ed25519.pub while the request carries /v1; the peer matches
        // without the version prefix but records the full path.
        QCOMPARE(seen.path, QStringLiteral("/v1/ed25519.pub"));
        QVERIFY(seen.header(QStringLiteral("X-Platform")).isEmpty());
        QVERIFY(seen.header(QStringLiteral("X-Route-Mode")).isEmpty());
    }

    // ---- Reading what the sources say ----------------------------------

    void seedPoolNormalForm_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("first");
        const auto list = [](int n, int labelLength) {
            // The number is padded with zeros to the label length, which keeps the labels distinct
            // and gives all lines of one list the same length.
            QStringList out;
            for (int i = 0; i < n; ++i)
                out << TestHosts::seedOf(QStringLiteral("%1").arg(i, labelLength, 10, QLatin1Char('0')));
            return out;
        };
        const QStringList hundred = list(100, 9);
        // The last 64 lines are kept, so 100 seeds lose the first 36 and the result starts at
        // index 36. At 12 characters a line they take 831 characters, so here the number of lines
        // is the limit.
        QTest::newRow("100 short seeds") << hundred.join(QLatin1Char('\n')) << 64 << hundred.at(36);
        const QStringList long49 = list(49, 63);
        // Here the size is the limit: a label of 63 characters makes 84 in Base64, so 48 lines
        // with their breaks take 4079 characters and 49 would take 4164. The first line goes,
        // which leaves index 1 at the top. The CR LF breaks must not survive in the result.
        QTest::newRow("seeds of 84 characters") << long49.join(QStringLiteral("\r\n")) << 48 << long49.at(1);
        const QStringList seventyOne = list(71, 9);
        QTest::newRow("71 seeds") << seventyOne.join(QLatin1Char('\n')) << 64 << seventyOne.at(7);
        QTest::newRow("comments between") << "# list\n\n  " + seed("seed-0001") + "  \n// x\n" + seed("seed-0002") + "\n\n" << 2
                                          << seed("seed-0001");
        // "a.b" is valid Base64 once encoded, but its dot would add a level to the host name, so
        // the label is refused and the text counts as no pool.
        QTest::newRow("no valid seed") << "# nothing\nnot base64!\n" + QString::fromLatin1(QByteArray("a.b").toBase64()) << 0
                                       << "";
    }

    void seedPoolNormalForm()
    {
        QFETCH(QString, text);
        QFETCH(int, lines);
        QFETCH(QString, first);
        const std::optional<QString> normal = NetworkManager::normalizeSeedPool(text);
        // The quick check and the normal form have to agree: a text looks like a pool exactly when
        // at least one line survives.
        QCOMPARE(NetworkManager::looksLikeSeedPool(text), lines > 0);
        if (lines == 0) {
            QVERIFY(!normal);
            return;
        }
        QVERIFY(normal);
        const QStringList kept = normal->split(QLatin1Char('\n'));
        QCOMPARE(kept.size(), lines);
        QCOMPARE(kept.constFirst(), first);
        QVERIFY(!normal->endsWith(QLatin1Char('\n')));
    }

    void traceAndSignpostReading()
    {
        // IPv4 keeps its first three parts, IPv6 only its first group, and text that is neither is
        // hidden completely.
        QCOMPARE(NetworkManager::maskIp(QStringLiteral("198.51.100.23")), QStringLiteral("198.51.100.*"));
        QCOMPARE(NetworkManager::maskIp(QStringLiteral("2001:db8::1")), QStringLiteral("2001:*"));
        QCOMPARE(NetworkManager::maskIp(QStringLiteral("localhost")), QStringLiteral("***"));

        const auto trace = [this](const QByteArray &body) {
            PeerFault page;
            page.rawBody = body;
            page.contentType = "text/plain";
            peer->route(TestHosts::traceHost(), QStringLiteral("GET"), QStringLiteral("/cdn-cgi/trace"), page);
            TaskWatch<std::optional<QString>> read(nm().traceCdn());
            runToCompletion(*clock, read, drive());
            // An unfinished task and a task without a result both read as "none".
            return read.value().value_or(std::nullopt).value_or(QStringLiteral("none"));
        };
        // loc without colo is not enough for a place, so the masked address is shown.
        QCOMPARE(trace("ip=198.51.100.23\nloc=DE\n"), QStringLiteral("IP: 198.51.100.*"));
        QCOMPARE(trace("h=x\nts=1\n"), QStringLiteral("OK"));
        // A repeated key takes its last value, so NL replaces DE.
        QCOMPARE(trace("loc=DE\ncolo=FRA\nloc=NL\n"), QStringLiteral("NL (FRA)"));
        // The fault overrides the route that the helper sets again, so the status of 403 wins over
        // a body that would otherwise read as a place.
        arrange(R"({"faults": {"trace.sources.test GET /cdn-cgi/trace": {"status": 403}}})");
        QCOMPARE(trace("loc=DE\ncolo=FRA\n"), QStringLiteral("none"));

        nm().parseRepositoryUrl(QStringLiteral("https://raw.content.test/org/repo/refs/heads/dev/folder/file.txt"));
        QCOMPARE(nm().repoBranch(), std::optional<QString>(QStringLiteral("dev")));
        QCOMPARE(nm().repoFile(), std::optional<QString>(QStringLiteral("folder/file.txt")));
        // A URL on another host is not read as coordinates: the organisation stays "org" and does
        // not become "a".
        nm().parseRepositoryUrl(QStringLiteral("https://elsewhere.test/a/b/c/d"));
        QCOMPARE(nm().repoOrg(), std::optional<QString>(QStringLiteral("org")));
        QVERIFY(logHasInOrder({QStringLiteral("[Step 4/7]   Branch: dev"), QStringLiteral("[Step 4/7]   Org: org")}));

        // A signpost without a location gives nothing and clears the target,
        // so the raw URL is built from the coordinates.
        arrange(R"({"routes": [{"host": "short.sources.test", "path": "/seeds", "status": 200, "body": "no redirect"}]})");
        TaskWatch<std::optional<QString>> signpost(nm().resolveSignpost());
        QVERIFY(runToCompletion(*clock, signpost, drive()));
        QVERIFY(!signpost.value()->has_value());
        // Both the task's result and the stored target have to be empty; a target left from an
        // earlier signpost would otherwise still be used for the raw file.
        QVERIFY(!nm().signpostUrl());
        QVERIFY(logHasInOrder({QStringLiteral("[Step 4/7] Raw redirect URL: null")}));
    }
};

} // namespace tst_seedsources_ns

// The moc include has to follow because the class with Q_OBJECT is defined in this .cpp, so its
// generated code must be compiled where the class is visible.
LUMVAREN_TEST_GUILESS_MAIN(tst_seedsources_ns::TestSeedSources)
#include "tst_seedsources.moc"
