// Reading the probe graph from a configuration's outbounds: which entries are
// nodes, their TLS identity and ALPN list, malformed outbounds, and the walk
// from an entry group to its nodes.
#include "configtext.h"
#include "probegraph.h"
#include "testmain.h"

#include <QTest>

namespace tst_probegraph_ns {

namespace {

Json doc(const char *outbounds)
{
    return Json::parse(std::string(R"({"outbounds":)") + outbounds + "}");
}

// "tag sni=... alpn=a,b" for every node, in order.
QStringList describe(const ProbeGraph &g)
{
    QStringList out;
    for (const ProbeNode &n : g.nodes())
        out << QStringLiteral("%1 %2 sni=%3 alpn=%4 #%5")
                   .arg(n.tag, n.server + u':' + QString::number(n.port), n.sni.value_or(QStringLiteral("-")),
                        n.alpn.join(u','), QString::number(n.index));
    return out;
}

QStringList tags(const std::vector<const ProbeNode *> &nodes)
{
    QStringList out;
    for (const ProbeNode *n : nodes)
        out << n->tag;
    return out;
}

} // namespace

class TestProbeGraph : public QObject
{
    Q_OBJECT
private slots:
    void nodes_data()
    {
        QTest::addColumn<QByteArray>("outbounds");
        QTest::addColumn<QStringList>("nodes");

        QTest::newRow("tls with a server name")
            << QByteArray(R"([{"type":"trojan","tag":"a","server":"h.example","server_port":443,"tls":{"enabled":true,"server_name":"sni.example","alpn":["h2","http/1.1"]}}])")
            << QStringList{"a h.example:443 sni=sni.example alpn=h2,http/1.1 #0"};
        QTest::newRow("tls without a name uses the server")
            << QByteArray(R"([{"type":"vless","tag":"a","server":"h.example","server_port":8443,"tls":{"enabled":true,"alpn":"h2"}}])")
            << QStringList{"a h.example:8443 sni=h.example alpn=h2 #0"};
        QTest::newRow("an address literal without a name is probed over TCP")
            << QByteArray(R"([{"type":"vmess","tag":"v4","server":"10.0.0.7","server_port":443,"tls":{"enabled":true}},
                              {"type":"vmess","tag":"v6","server":"2001:db8::7","server_port":443,"tls":{"enabled":true}},
                              {"type":"vmess","tag":"named","server":"10.0.0.7","server_port":443,"tls":{"enabled":true,"server_name":"n.example"}}])")
            << QStringList{"v4 10.0.0.7:443 sni=- alpn= #0", "v6 2001:db8::7:443 sni=- alpn= #1",
                           "named 10.0.0.7:443 sni=n.example alpn= #2"};
        QTest::newRow("insecure or pinned tls is probed over TCP")
            << QByteArray(R"([{"type":"trojan","tag":"i","server":"h","server_port":1,"tls":{"enabled":true,"insecure":true}},
                              {"type":"trojan","tag":"c","server":"h","server_port":2,"tls":{"enabled":true,"certificate":""}},
                              {"type":"trojan","tag":"p","server":"h","server_port":3,"tls":{"enabled":true,"certificate_path":null}},
                              {"type":"trojan","tag":"k","server":"h","server_port":4,"tls":{"enabled":true,"certificate_public_key_sha256":[]}},
                              {"type":"vless","tag":"r","server":"h","server_port":5,"tls":{"enabled":true,"reality":{"enabled":false}}},
                              {"type":"vless","tag":"e","server":"h","server_port":6,"tls":{"enabled":true,"ech":{}}}])")
            << QStringList{"i h:1 sni=- alpn= #0", "c h:2 sni=- alpn= #1", "p h:3 sni=- alpn= #2",
                           "k h:4 sni=- alpn= #3", "r h:5 sni=- alpn= #4", "e h:6 sni=- alpn= #5"};
        QTest::newRow("tls off or missing: TCP only, ALPN still read")
            << QByteArray(R"([{"type":"http","tag":"off","server":"h","server_port":80,"tls":{"enabled":"true","alpn":"h2"}},
                              {"type":"socks","tag":"none","server":"h","server_port":1080,"tls":{"alpn":""}}])")
            << QStringList{"off h:80 sni=- alpn=h2 #0", "none h:1080 sni=- alpn= #1"};
        QTest::newRow("entries without server or port, or of other types, are not nodes")
            << QByteArray(R"([{"type":"direct","tag":"direct-out"},
                              {"type":"shadowsocks","tag":"noserver","server":"","server_port":8388},
                              {"type":"shadowsocks","tag":"port0","server":"h","server_port":0},
                              {"type":"shadowsocks","tag":"real","server":"h","server_port":443.0},
                              {"type":"shadowsocks","tag":"text","server":"h","server_port":"443"},
                              {"type":"shadowsocks","tag":"big","server":"h","server_port":65536},
                              {"type":"anytls","tag":"ok","server":"h","server_port":443},
                              {"type":"shadowtls","tag":"ok2","server":"h","server_port":65535}])")
            << QStringList{"ok h:443 sni=- alpn= #6", "ok2 h:65535 sni=- alpn= #7"};
        QTest::newRow("malformed: not a list") << QByteArray(R"({"tag":"a"})") << QStringList{"none"};
        QTest::newRow("malformed: an entry not a map") << QByteArray(R"(["a"])") << QStringList{"none"};
        QTest::newRow("malformed: empty tag") << QByteArray(R"([{"type":"direct","tag":""}])") << QStringList{"none"};
        QTest::newRow("malformed: type not text") << QByteArray(R"([{"type":1,"tag":"a"}])") << QStringList{"none"};
        QTest::newRow("malformed: a tag repeated by an entry that is not probed")
            << QByteArray(R"([{"type":"trojan","tag":"a","server":"h","server_port":1},{"type":"direct","tag":"a"}])")
            << QStringList{"none"};
        QTest::newRow("malformed: a group member that is a number")
            << QByteArray(R"([{"type":"urltest","tag":"g","outbounds":["a",1]}])") << QStringList{"none"};
        QTest::newRow("malformed: a group without members list")
            << QByteArray(R"([{"type":"selector","tag":"g"}])") << QStringList{"none"};
        QTest::newRow("a member naming nothing is kept") << QByteArray(R"([{"type":"urltest","tag":"g","outbounds":["ghost"]}])")
                                                          << QStringList{};
    }

    void nodes()
    {
        QFETCH(QByteArray, outbounds);
        QFETCH(QStringList, nodes);
        const auto graph = buildProbeGraph(doc(outbounds.constData()));
        if (nodes == QStringList{"none"}) {
            QVERIFY(!graph);
            return;
        }
        QVERIFY(graph);
        QCOMPARE(describe(*graph), nodes);
    }

    void probeKeysJoinServerPortAndName()
    {
        const auto g = buildProbeGraph(doc(R"([{"type":"trojan","tag":"a","server":"h","server_port":443,"tls":{"enabled":true}},
                                                {"type":"trojan","tag":"b","server":"h","server_port":443,"tls":{"enabled":true,"server_name":"h"}},
                                                {"type":"trojan","tag":"c","server":"h","server_port":443}])"));
        QVERIFY(g);
        QCOMPARE(g->node("a")->probeKey(), QStringLiteral("h|443|h"));
        QCOMPARE(g->node("b")->probeKey(), g->node("a")->probeKey());
        QCOMPARE(g->node("c")->probeKey(), QStringLiteral("h|443|"));
    }

    void aNonTextAlpnItemIsAnError()
    {
        const Json config = doc(R"([{"type":"trojan","tag":"a","server":"h","server_port":443,"tls":{"alpn":["h2",2]}}])");
        QVERIFY_THROWS_EXCEPTION(ProbeGraphError, buildProbeGraph(config));
        QVERIFY(!buildProbeGraphFromEncoded(ConfigText::encode(config)));
    }

    void theCarriedFormDecodesStrictly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("graph");
        QByteArray json = R"({"outbounds":[{"type":"trojan","tag":"a","server":"h","server_port":1}]})";
        while (json.size() % 3 == 0) // so that the text needs padding
            json += ' ';
        QTest::newRow("standard") << QString::fromLatin1(json.toBase64()) << true;
        QTest::newRow("url-safe alphabet") << QString::fromLatin1(QByteArray(R"({"outbounds":[],"x":"??>>"})").toBase64(QByteArray::Base64UrlEncoding)) << true;
        QTest::newRow("unpadded") << QString::fromLatin1(json.toBase64(QByteArray::OmitTrailingEquals)) << false;
        QTest::newRow("line break") << QString::fromLatin1(json.toBase64()).insert(8, u'\n') << false;
        QTest::newRow("not utf-8") << QString::fromLatin1(QByteArray("{\"x\":\"\xff\",\"outbounds\":[]}").toBase64()) << false;
        QTest::newRow("a list") << QString::fromLatin1(QByteArray("[1]").toBase64()) << false;
        QTest::newRow("not json") << QStringLiteral("aGVsbG8=") << false;
        QTest::newRow("outbounds missing") << QString::fromLatin1(QByteArray("{}").toBase64()) << false;
    }

    void theCarriedFormDecodesStrictly()
    {
        QFETCH(QString, text);
        QFETCH(bool, graph);
        QCOMPARE(buildProbeGraphFromEncoded(text).has_value(), graph);
    }

    void expandEntry_data()
    {
        QTest::addColumn<QByteArray>("outbounds");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("skip");
        QTest::addColumn<QStringList>("nodes");

        const QByteArray cyclic = R"([{"type":"urltest","tag":"A","outbounds":["B","p"]},
                                      {"type":"selector","tag":"B","outbounds":["A","p","q"]},
                                      {"type":"trojan","tag":"p","server":"h","server_port":1},
                                      {"type":"trojan","tag":"q","server":"h","server_port":2}])";
        QTest::newRow("cycles end at the second visit") << cyclic << "A" << "" << QStringList{"p", "q"};
        QTest::newRow("a node tag gives nothing") << cyclic << "p" << "" << QStringList{};
        QTest::newRow("an unknown tag gives nothing") << cyclic << "nope" << "" << QStringList{};
        QTest::newRow("a skipped group is not expanded") << cyclic << "A" << "B" << QStringList{"p"};
        QTest::newRow("a skipped entry gives nothing") << cyclic << "A" << "A" << QStringList{};

        const QByteArray nested = R"([{"type":"urltest","tag":"auto","outbounds":["US","ghost","x","DE"]},
                                      {"type":"urltest","tag":"US","outbounds":["u1","u2","x"]},
                                      {"type":"urltest","tag":"DE","outbounds":["d1","u1"]},
                                      {"type":"trojan","tag":"x","server":"h","server_port":9},
                                      {"type":"trojan","tag":"u1","server":"h","server_port":1},
                                      {"type":"trojan","tag":"u2","server":"h","server_port":2},
                                      {"type":"trojan","tag":"d1","server":"h","server_port":3}])";
        QTest::newRow("depth first, each node once") << nested << "auto" << "" << QStringList{"u1", "u2", "x", "d1"};
        QTest::newRow("depth first without a country") << nested << "auto" << "US" << QStringList{"x", "d1", "u1"};
    }

    void expandEntry()
    {
        QFETCH(QByteArray, outbounds);
        QFETCH(QString, entry);
        QFETCH(QString, skip);
        QFETCH(QStringList, nodes);
        const auto graph = buildProbeGraph(doc(outbounds.constData()));
        QVERIFY(graph);
        const auto skipGroup = [skip](const QString &tag) { return tag == skip; };
        QCOMPARE(tags(::expandEntry(*graph, entry, skip.isEmpty() ? std::function<bool(const QString &)>() : skipGroup)), nodes);
    }

    void aLongChainOfGroupsIsWalkedWithoutRecursion()
    {
        // 100,000 nested groups: an explicit stack, not the call stack.
        constexpr int depth = 100000;
        Json outbounds = Json::array();
        for (int i = 0; i < depth; ++i)
            outbounds.push_back({{"type", "selector"}, {"tag", "g" + std::to_string(i)}, {"outbounds", {"g" + std::to_string(i + 1)}}});
        outbounds.push_back({{"type", "selector"}, {"tag", "g" + std::to_string(depth)}, {"outbounds", {"n"}}});
        outbounds.push_back({{"type", "trojan"}, {"tag", "n"}, {"server", "h"}, {"server_port", 1}});
        const auto graph = buildProbeGraph(Json{{"outbounds", outbounds}});
        QVERIFY(graph);
        QCOMPARE(tags(::expandEntry(*graph, QStringLiteral("g0"))), QStringList{"n"});
    }

    void verdicts()
    {
        QCOMPARE(ProbeVerdict::fromResult({12, std::nullopt, std::nullopt}), (ProbeVerdict{true, 12}));
        QCOMPARE(ProbeVerdict::fromResult({12, true, std::nullopt}), (ProbeVerdict{true, 12}));
        QCOMPARE(ProbeVerdict::fromResult({12, false, QStringLiteral("tls_error")}), ProbeVerdict::failed());
        QCOMPARE(ProbeVerdict::fromResult(ProbeResult::tcpError()), ProbeVerdict::failed());
        QVERIFY(!ProbeVerdict::fromResult(ProbeResult::aborted()));
    }
};

} // namespace tst_probegraph_ns

LUMVAREN_TEST_GUILESS_MAIN(tst_probegraph_ns::TestProbeGraph)
#include "tst_probegraph.moc"
