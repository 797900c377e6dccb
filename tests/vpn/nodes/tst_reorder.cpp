// Reorder planning and the configuration guard around the reorder: the
// validation codes in their order, the comparisons, the member reorder with
// its acceptance tests, the plan table, and a property test over generated
// configurations.
#include "configvalidator.h"
#include "testmain.h"
#include "urltestreorder.h"
#include "reorderplan.h"

#include <QRandomGenerator>
#include <QTest>

namespace tst_reorder_ns {

using ConfigValidator::configMapsEquivalent;
using ConfigValidator::outboundsEquivalent;
using ConfigValidator::validateConfig;

namespace {

// Malformed text makes the parser throw, so a typo in a fixture fails the test at once instead of
// yielding an empty document.
Json parse(const QByteArray &json)
{
    return Json::parse(json.toStdString());
}

// Looks the group up by tag and stops at the first match, so with a repeated tag the later
// outbounds are ignored. An unknown tag and a group without members both give an empty list. The
// members must be text, since get<std::string>() throws on anything else.
QStringList membersOf(const Json &config, const QString &tag)
{
    for (const Json &o : config["outbounds"]) {
        if (o.is_object() && o.value("tag", "") == tag.toStdString()) {
            QStringList out;
            for (const Json &m : o["outbounds"])
                out << QString::fromStdString(m.get<std::string>());
            return out;
        }
    }
    return {};
}

// Builds an accepted plan by hand, so the reorder tests can set ranks, failures and locks directly
// without going through planReorder. The order of promoted is the rank: the first entry ranks
// best.
ReorderPlan okPlan(int level, const QStringList &promoted, const QStringList &failedLast = {},
                   const QStringList &locked = {})
{
    ReorderPlan plan;
    plan.ok = true;
    plan.code = QStringLiteral("ok");
    plan.level = level;
    plan.promoted = promoted;
    plan.failedLast = failedLast;
    plan.lockedGroups = locked;
    return plan;
}

// Turns the outcome into text so that data rows can hold it as a string and a failed QCOMPARE
// prints a readable word.
QString outcomeName(UrlTestReorder::Outcome o)
{
    switch (o) {
    case UrlTestReorder::Outcome::Declined:
        return QStringLiteral("declined");
    case UrlTestReorder::Outcome::Unchanged:
        return QStringLiteral("unchanged");
    case UrlTestReorder::Outcome::Reordered:
        return QStringLiteral("reordered");
    }
    // Reached only by a value outside the three enumerators. The empty text matches no expected
    // outcome, so the comparison in the test fails.
    return {};
}

// The planning fixture: "auto" over three country groups and a node of its
// own; the two US nodes share one server, port and name.
const char *kPlanConfig = R"({"outbounds":[
  {"type":"selector","tag":"Proxy","outbounds":["auto","US","DE","JP"]},
  {"type":"urltest","tag":"auto","outbounds":["US","DE","JP","x"]},
  {"type":"urltest","tag":"US","outbounds":["u1","u2","u3"]},
  {"type":"urltest","tag":"DE","outbounds":["d1","d2"]},
  {"type":"urltest","tag":"JP","outbounds":["j1"]},
  {"type":"urltest","tag":"empty","outbounds":["ghost"]},
  {"type":"trojan","tag":"u1","server":"us.example","server_port":443},
  {"type":"trojan","tag":"u2","server":"us.example","server_port":443},
  {"type":"trojan","tag":"u3","server":"us3.example","server_port":443},
  {"type":"trojan","tag":"d1","server":"d1.example","server_port":443},
  {"type":"trojan","tag":"d2","server":"d2.example","server_port":443},
  {"type":"trojan","tag":"j1","server":"j1.example","server_port":443},
  {"type":"trojan","tag":"x","server":"x.example","server_port":443},
  {"type":"trojan","tag":"far","server":"far.example","server_port":443},
  {"type":"direct","tag":"direct-out"}]})";

// "tag=ok40" / "tag=fail" into verdicts by probe key.
ProbeVerdicts verdictsOf(const ProbeGraph &graph, const QStringList &specs)
{
    ProbeVerdicts out;
    for (const QString &s : specs) {
        // The tag is the part before the first "=", the verdict everything after it: "u3=ok80"
        // gives "u3" and "ok80".
        const QString tag = s.section(u'=', 0, 0);
        const QString v = s.section(u'=', 1);
        // A tag the graph does not know ends the whole run. Skipping it would let a row with a
        // misspelt tag test fewer verdicts than it lists.
        const ProbeNode *node = graph.node(tag);
        if (!node)
            qFatal("no node %s", qPrintable(tag));
        // Verdicts are stored under the probe key, not the tag, so one spec speaks for every node
        // with that key. For "ok40", mid(2) drops the "ok" and leaves 40 as the latency; text
        // other than "fail" is taken as a success.
        out.insert(node->probeKey(), v == u"fail" ? ProbeVerdict::failed() : ProbeVerdict{true, v.mid(2).toInt()});
    }
    return out;
}

} // namespace

// QTest runs each private slot as a test, and a slot named X_data first fills the table whose rows
// X fetches. The columns are matched by name and type, so a change to addColumn needs the same
// change in the matching QFETCH.
class TestReorder : public QObject
{
    Q_OBJECT
private slots:
    // Each row lists the full result of validateConfig. The lists are compared whole, so order and
    // repeated codes count as much as the codes themselves.
    void validationCodes_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QStringList>("codes");

        // Here "outbounds" is an object, not an array. Validation ends there: the route's final
        // "x" would otherwise be reported as dangling.
        QTest::newRow("no outbounds array: that code alone")
            << QByteArray(R"({"route":{"final":"x","rules":"bad"},"dns":5,"outbounds":{}})")
            << QStringList{"outbounds-missing"};
        // Text in place of an object defines no tag, so the route's reference to "a" dangles even
        // though "a" stands in the array.
        QTest::newRow("an outbound that is text")
            << QByteArray(R"({"outbounds":["a"],"route":{"final":"a"}})")
            << QStringList{"outbound-malformed", "dangling:route.final->a"};
        // The first "a" is accepted and each later one adds a code, hence two for three outbounds.
        // A tag that is a number makes the outbound malformed. Endpoint tags are not counted as
        // duplicates of outbound tags.
        QTest::newRow("a tag taken three times; an endpoint repeating it adds nothing")
            << QByteArray(R"({"outbounds":[{"tag":"a","type":"direct"},{"tag":"a","type":"direct"},{"tag":"a","type":"direct"},{"tag":1}],
                             "endpoints":[{"tag":"a"}]})")
            << QStringList{"duplicate-tag:a", "duplicate-tag:a", "outbound-malformed"};
        // Endpoint "ep" is a valid target for route.final and may itself detour to outbound "d".
        // Inbound tags are not targets, so a rule that sends traffic to "in" dangles.
        QTest::newRow("an endpoint's tag is known, an inbound's is not")
            << QByteArray(R"({"outbounds":[{"tag":"d","type":"direct"}],"endpoints":[{"tag":"ep","detour":"d"}],
                             "inbounds":[{"tag":"in"}],"route":{"final":"ep","rules":[{"outbound":"in"}]}})")
            << QStringList{"dangling:route.rules.outbound->in"};
        // The repetition is reported once for the group, the missing target once per occurrence,
        // and the repetition comes first.
        QTest::newRow("a member named twice that names nothing")
            << QByteArray(R"({"outbounds":[{"tag":"g","type":"selector","outbounds":["a","a"]}]})")
            << QStringList{"duplicate-member:g", "missing-member:g->a", "missing-member:g->a"};
        // A group with no "outbounds" member at all counts as empty, just like one with an empty
        // array. A default is tested only if it is non-empty text, so "" and 3 pass, and it is
        // tested on a urltest as well as on a selector.
        QTest::newRow("empty groups and defaults")
            << QByteArray(R"({"outbounds":[{"tag":"g","type":"urltest","outbounds":[]},
                             {"tag":"s","type":"selector","outbounds":["g"],"default":""},
                             {"tag":"t","type":"selector","outbounds":["g"],"default":3},
                             {"tag":"u","type":"selector","outbounds":["g"]},
                             {"tag":"w","type":"selector"},
                             {"tag":"v","type":"urltest","outbounds":["g"],"default":"x"}]})")
            << QStringList{"empty-group:g", "empty-group:w", "default-not-a-member:v->x"};
        // Group g is tested like the nodes. An empty detour counts as none, and a detour may point
        // at a group, as k does with g.
        QTest::newRow("a detour is tested on every outbound")
            << QByteArray(R"({"outbounds":[{"tag":"n","type":"trojan","detour":"nowhere"},
                             {"tag":"g","type":"selector","outbounds":["n"],"detour":"gone"},
                             {"tag":"m","type":"trojan","detour":""},{"tag":"k","type":"trojan","detour":"g"}]})")
            << QStringList{"missing-detour:n->nowhere", "missing-detour:g->gone"};
        // The walk goes A, B, A and then A, C, A. Both paths close at A, and each reports its own
        // code.
        QTest::newRow("a loop closes at A once per path")
            << QByteArray(R"({"outbounds":[{"tag":"A","type":"selector","outbounds":["B","C"]},
                             {"tag":"B","type":"urltest","outbounds":["A"]},{"tag":"C","type":"selector","outbounds":["A"]}]})")
            << QStringList{"cycle:A", "cycle:A"};
        QTest::newRow("a group listing itself") << QByteArray(R"({"outbounds":[{"tag":"A","type":"selector","outbounds":["A"]}]})")
                                                << QStringList{"cycle:A"};
        // The path in the code does not grow with the nesting: "nope" sits three levels down and
        // is still reported under dns.rules. It comes before "also" because the first rule is
        // finished, nested rules included, before the second.
        QTest::newRow("a rule nested two deep reports under its outermost array")
            << QByteArray(R"({"outbounds":[{"tag":"d","type":"direct"}],
                             "dns":{"rules":[{"rules":[{"rules":[{"outbound":"nope"}]}],"outbound":"d"},{"outbound":"also"}]}})")
            << QStringList{"dangling:dns.rules.outbound->nope", "dangling:dns.rules.outbound->also"};
        // The document lists its members in a different order from the expected codes, so a
        // validator that followed document order would fail here. The stray 7 stands after group
        // A, yet its code comes first: malformed outbounds are found in an earlier pass than
        // missing members. The 3 among the services is skipped without a code.
        QTest::newRow("passes, then cycles, then references in their fixed order")
            << QByteArray(R"({"ntp":{"detour":"n1"},"services":[{"download_detour":"s1"},3],"inbounds":[{"detour":"i1"}],
                             "dns":{"rules":[{"outbound":"d2"}],"servers":[{"detour":"d1"}]},
                             "route":{"rule_set":[{"detour":"r2","download_detour":"r3"}],"rules":[{"outbound":"r1"}],"final":"r0"},
                             "endpoints":[{"tag":"ep","detour":"e1","download_detour":"e2"}],
                             "outbounds":[{"tag":"A","type":"selector","outbounds":["A","zz"]},7,{"tag":"x","type":"trojan","detour":"ep"}]})")
            << QStringList{"outbound-malformed", "missing-member:A->zz", "cycle:A",
                           "dangling:route.final->r0", "dangling:route.rules.outbound->r1",
                           "dangling:route.rule_set.detour->r2", "dangling:route.rule_set.download_detour->r3",
                           "dangling:dns.servers.detour->d1", "dangling:dns.rules.outbound->d2",
                           "dangling:endpoints.detour->e1", "dangling:endpoints.download_detour->e2",
                           "dangling:inbounds.detour->i1", "dangling:services.download_detour->s1",
                           "dangling:ntp.detour->n1"};
        // Numbers, nulls, empty text and containers of the wrong kind are passed over. An empty
        // outbounds array is valid too, unlike the object in the first row.
        QTest::newRow("values that are no references are never reported")
            << QByteArray(R"({"outbounds":[],"route":{"final":5,"rules":[{"outbound":""},{"outbound":null}],"rule_set":{}},
                             "ntp":[],"dns":{"servers":"x"}})")
            << QStringList{};
    }

    void validationCodes()
    {
        QFETCH(QByteArray, config);
        QFETCH(QStringList, codes);
        QCOMPARE(validateConfig(parse(config)), codes);
    }

    // A member that is not text is no validation code but an exception. The macro also fails if
    // nothing is thrown or if the exception is of another type.
    void aNonTextMemberIsATypeError()
    {
        QVERIFY_THROWS_EXCEPTION(ClientError, validateConfig(parse(R"({"outbounds":[{"tag":"g","type":"urltest","outbounds":["a",2]}]})")));
    }

    void aDeepCopySharesNothingAndKeepsEveryValue()
    {
        // The values are picked for what a careless copy could lose: 1 against 1.0, the largest
        // unsigned 64-bit integer, which no signed one can hold, null, empty containers, and "b"
        // standing before "a".
        const Json source = parse(R"({"b":[1,1.0,-2,18446744073709551615,"x",null,true,{"z":{},"a":[]}],"a":{"k":[[[]]]}})");
        Json copy = ConfigValidator::deepCopy(source);
        QCOMPARE(QString::fromStdString(copy.dump()), QString::fromStdString(source.dump()));
        // Index 7 is the object at the end of array "b". Writing into its inner "z" shows that the
        // copy is separate below the top level as well.
        copy["b"][7]["z"]["new"] = 1;
        QCOMPARE(source["b"][7]["z"].size(), size_t(0));
    }

    void deepRulesAreWalkedWithoutRecursion()
    {
        // The reference sits in the innermost rule, so finding it proves that the walk got to the
        // bottom.
        Json rule = {{"outbound", "deep"}};
        // Each round wraps the rule in one more {"rules":[...]}, which gives 100000 levels; a walk
        // with one stack frame per level could run out of stack. The rule is moved, because
        // copying the chain in every round would cost ever more and would itself recurse.
        for (int i = 0; i < 100000; ++i)
            rule = Json{{"rules", Json::array({std::move(rule)})}};
        Json config = {{"outbounds", Json::array()}, {"route", {{"rules", Json::array({std::move(rule)})}}}};
        // However deep the rule lies, the code still names the outermost array, and the result is
        // a single entry.
        QCOMPARE(validateConfig(config), QStringList{"dangling:route.rules.outbound->deep"});
        QVERIFY(!ConfigValidator::sameCompactText(config, Json::object()));
        // The reorder copies and compares it without recursing either.
        config["outbounds"] = parse(R"([{"type":"urltest","tag":"u","outbounds":["a","b"]},
                                       {"type":"trojan","tag":"a","server":"h","server_port":1},
                                       {"type":"trojan","tag":"b","server":"h","server_port":2}])");
        // The new outbounds replace the empty array while the deep route stays, so the reorder has
        // to carry the whole chain into its result.
        const UrlTestReorder result = reorderUrlTestMembers(config, okPlan(0, {"b"}));
        QCOMPARE(outcomeName(result.outcome), QStringLiteral("reordered"));
        QCOMPARE(membersOf(result.document, QStringLiteral("u")), (QStringList{"b", "a"}));
        // This comparison leaves the outbounds out, so what it confirms is that the deep route
        // came through the copy unchanged.
        QVERIFY(ConfigValidator::configMapsEquivalent(config, result.document));
    }

    // The two flags belong to two separate comparisons. "outbounds" looks at the outbounds alone
    // and forgives only the order of urltest members; "maps" looks at everything except the
    // outbounds. That is why most rows expect different answers from them.
    void equivalence_data()
    {
        QTest::addColumn<QByteArray>("a");
        QTest::addColumn<QByteArray>("b");
        QTest::addColumn<bool>("outbounds");
        QTest::addColumn<bool>("maps");

        QTest::newRow("urltest members in another order")
            << QByteArray(R"({"outbounds":[{"tag":"u","type":"urltest","outbounds":["a","b"]}]})")
            << QByteArray(R"({"outbounds":[{"tag":"u","type":"urltest","outbounds":["b","a"]}]})") << true << true;
        QTest::newRow("selector members in another order")
            << QByteArray(R"({"outbounds":[{"tag":"s","type":"selector","outbounds":["a","b"]}]})")
            << QByteArray(R"({"outbounds":[{"tag":"s","type":"selector","outbounds":["b","a"]}]})") << false << true;
        // Both lists have three entries and the same distinct names, so neither a length check nor
        // a set comparison would tell them apart. The counts of "a" and "b" must match.
        QTest::newRow("urltest members as different multisets")
            << QByteArray(R"({"outbounds":[{"tag":"u","type":"urltest","outbounds":["a","a","b"]}]})")
            << QByteArray(R"({"outbounds":[{"tag":"u","type":"urltest","outbounds":["a","b","b"]}]})") << false << true;
        // The JSON library's own == calls 1 and 1.0 equal. Both comparisons must be stricter,
        // because the two are written differently.
        QTest::newRow("an integer against a real")
            << QByteArray(R"({"outbounds":[{"tag":"n","server_port":1}],"x":1})")
            << QByteArray(R"({"outbounds":[{"tag":"n","server_port":1.0}],"x":1.0})") << false << false;
        // Inside a member the order of the keys counts. The outbounds are the same empty array on
        // both sides, so the first flag stays true.
        QTest::newRow("a nested object with its members in another order")
            << QByteArray(R"({"outbounds":[],"dns":{"a":1,"b":2}})")
            << QByteArray(R"({"outbounds":[],"dns":{"b":2,"a":1}})") << true << false;
        // A member that is present with the value null still differs from one that is absent.
        QTest::newRow("an extra top-level member")
            << QByteArray(R"({"outbounds":[]})") << QByteArray(R"({"outbounds":[],"x":null})") << true << false;
        QTest::newRow("only the outbounds differ")
            << QByteArray(R"({"route":{"final":"a"},"outbounds":[{"tag":"a"}]})")
            << QByteArray(R"({"route":{"final":"a"},"outbounds":[{"tag":"b"}]})") << false << true;
        QTest::newRow("an outbound with an extra member")
            << QByteArray(R"({"outbounds":[{"tag":"a"}]})") << QByteArray(R"({"outbounds":[{"tag":"a","x":1}]})") << false << true;
    }

    void equivalence()
    {
        QFETCH(QByteArray, a);
        QFETCH(QByteArray, b);
        QFETCH(bool, outbounds);
        QFETCH(bool, maps);
        QCOMPARE(outboundsEquivalent(parse(a), parse(b)), outbounds);
        QCOMPARE(configMapsEquivalent(parse(a), parse(b)), maps);
        // Run the other way round as well: a walk over the members of one side only would miss a
        // member that just the other side has, such as "x" in the extra member row.
        QCOMPARE(configMapsEquivalent(parse(b), parse(a)), maps);
    }

    void reorder_data()
    {
        QTest::addColumn<QByteArray>("outbounds");
        QTest::addColumn<ReorderPlan>("plan");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QStringList>("groups"); // "tag:m1,m2" after the reorder

        const QByteArray four = R"([{"type":"urltest","tag":"U","outbounds":["alpha","beta","gamma","delta"]},
            {"type":"trojan","tag":"alpha","server":"a","server_port":1},{"type":"trojan","tag":"beta","server":"b","server_port":1},
            {"type":"trojan","tag":"gamma","server":"c","server_port":1},{"type":"trojan","tag":"delta","server":"d","server_port":1}])";
        // gamma and alpha lead in the order of the plan, not of the list. beta goes to the end,
        // and delta, which the plan does not name, fills the gap between them.
        QTest::newRow("promoted by rank, failed last, the rest in order")
            << four << okPlan(0, {"gamma", "alpha"}, {"beta"}) << "reordered" << QStringList{"U:gamma,alpha,delta,beta"};
        QTest::newRow("a plan that is not ok") << four << ReorderPlan{} << "declined" << QStringList{"U:alpha,beta,gamma,delta"};
        // alpha is already first and delta already last, so the plan is valid but the computed
        // list equals the present one.
        QTest::newRow("nothing moves") << four << okPlan(0, {"alpha"}, {"delta"}) << "unchanged" << QStringList{"U:alpha,beta,gamma,delta"};

        const QByteArray nested = R"([{"type":"urltest","tag":"auto","outbounds":["n1","G","n2","H"]},
            {"type":"urltest","tag":"G","outbounds":["n3","n4"]},{"type":"selector","tag":"H","outbounds":["G"]},
            {"type":"trojan","tag":"n1","server":"h","server_port":1},{"type":"trojan","tag":"n2","server":"h","server_port":2},
            {"type":"trojan","tag":"n3","server":"h","server_port":3},{"type":"trojan","tag":"n4","server":"h","server_port":4}])";
        // G holds n4 and H reaches it through G, so both rank with n4. Their tie keeps the list
        // order, G before H, and both pass n1 and n2. G's own list is reordered as well.
        QTest::newRow("a member group ranks with its best promoted node")
            << nested << okPlan(0, {"n4"}) << "reordered" << QStringList{"auto:G,H,n1,n2", "G:n4,n3"};
        // At level 2 a group does not take the rank of the nodes inside it, so "auto" keeps its
        // order. Nodes named in the plan still move within their own group, as n4 does in G.
        QTest::newRow("no group ranking at level 2")
            << nested << okPlan(2, {"n4"}) << "reordered" << QStringList{"auto:n1,G,n2,H", "G:n4,n3"};
        // G is locked and takes no rank from n4, and so H, which reaches n4 only through G, has
        // none either. The lock does not keep G's own members from being reordered.
        QTest::newRow("a locked group passes on no rank")
            << nested << okPlan(1, {"n4"}, {}, {"G"}) << "reordered" << QStringList{"auto:n1,G,n2,H", "G:n4,n3"};

        // Ranking A visits B first, and B finds only A, which is still being worked out, so B is
        // stored without a rank. A then gets its rank from p. When B's turn comes the stored
        // answer is used and B stays behind x; a fresh start at B would reach p through A and give
        // A,B,x.
        QTest::newRow("a rank worked out on a loop is remembered")
            << QByteArray(R"([{"type":"urltest","tag":"U","outbounds":["x","A","B"]},
                {"type":"selector","tag":"A","outbounds":["B","p"]},{"type":"selector","tag":"B","outbounds":["A"]},
                {"type":"trojan","tag":"x","server":"h","server_port":1},{"type":"trojan","tag":"p","server":"h","server_port":2}])")
            << okPlan(0, {"p"}) << "reordered" << QStringList{"U:A,x,B"};
        QTest::newRow("selector groups are never reordered")
            << QByteArray(R"([{"type":"selector","tag":"S","outbounds":["a","b"]},
                {"type":"trojan","tag":"a","server":"h","server_port":1},{"type":"trojan","tag":"b","server":"h","server_port":2}])")
            << okPlan(0, {"b"}) << "unchanged" << QStringList{"S:a,b"};
        // B is locked, so only C ranks through p and A's list would become C,B. The input's loop
        // is walked A, B, C, B and closes at B; in the copy it would be walked A, C, B, C and
        // close at C. That is a code the input did not have, so the copy is dropped.
        QTest::newRow("a copy with a fault the input did not have is refused")
            << QByteArray(R"([{"type":"urltest","tag":"A","outbounds":["B","C"]},
                {"type":"selector","tag":"B","outbounds":["C"]},{"type":"selector","tag":"C","outbounds":["B","p"]},
                {"type":"trojan","tag":"p","server":"h","server_port":1}])")
            << okPlan(0, {"p"}, {}, {"B"}) << "declined" << QStringList{"A:B,C"};
        // Two outbounds share the tag U, so no probe graph can be built and the reorder declines
        // before it changes anything.
        QTest::newRow("no graph: a repeated tag")
            << QByteArray(R"([{"type":"urltest","tag":"U","outbounds":["a","b"]},{"type":"direct","tag":"U"},
                {"type":"trojan","tag":"a","server":"h","server_port":1},{"type":"trojan","tag":"b","server":"h","server_port":2}])")
            << okPlan(0, {"b"}) << "declined" << QStringList{"U:a,b"};
    }

    void reorder()
    {
        QFETCH(QByteArray, outbounds);
        QFETCH(ReorderPlan, plan);
        QFETCH(QString, outcome);
        QFETCH(QStringList, groups);
        // No outbound in these rows is tagged "direct", so route.final dangles from the start.
        // Rows that expect "reordered" thus also show that faults already in the input do not
        // block a reorder.
        const Json config = parse(R"({"log":{"level":"warn"},"outbounds":)" + outbounds + R"(,"route":{"final":"direct"}})");
        const Json before = config;
        const UrlTestReorder result = reorderUrlTestMembers(config, plan);
        QCOMPARE(outcomeName(result.outcome), outcome);
        QVERIFY(ConfigValidator::sameCompactText(config, before)); // the input is untouched
        // The result document is read only after a real reorder. For the other two outcomes the
        // expected lists describe the input itself.
        const Json &after = result.outcome == UrlTestReorder::Outcome::Reordered ? result.document : config;
        for (const QString &g : groups)
            QCOMPARE(membersOf(after, g.section(u':', 0, 0)).join(u','), g.section(u':', 1));
    }

    // The copy is checked where it was rewritten: with the graph of another
    // document (whose group lists other members) the new list is no
    // reordering of this document's, and the copy is refused.
    void aRewriteThatIsNoReorderingIsRefused()
    {
        const QByteArray nodes = R"({"type":"trojan","tag":"a","server":"h","server_port":1},
            {"type":"trojan","tag":"b","server":"h","server_port":2},{"type":"trojan","tag":"c","server":"h","server_port":3})";
        const Json config = parse(R"({"outbounds":[{"type":"urltest","tag":"U","outbounds":["a","b"]},)" + nodes + "]}");
        const Json other = parse(R"({"outbounds":[{"type":"urltest","tag":"U","outbounds":["a","c"]},)" + nodes + "]}");
        const auto graph = buildProbeGraph(other);
        QVERIFY(graph);
        // The graph lists a and c for U, so the new list would be c,a, while this document has a
        // and b. Written in, it would swap a member instead of moving one.
        QCOMPARE(outcomeName(reorderUrlTestMembers(config, okPlan(0, {"c"}), &*graph).outcome), QStringLiteral("declined"));
        // The control case: the same graph and plan succeed on the document the graph was built
        // from, so the refusal above comes from the mismatch alone.
        QCOMPARE(outcomeName(reorderUrlTestMembers(other, okPlan(0, {"c"}), &*graph).outcome), QStringLiteral("reordered"));
    }

    void plan_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QStringList>("blocked");
        QTest::addColumn<int>("level");
        QTest::addColumn<QStringList>("verdicts");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("promoted");
        QTest::addColumn<QStringList>("failedLast");
        QTest::addColumn<QStringList>("locked");

        QTest::newRow("an entry that is a node") << "u1" << QStringList{} << 0 << QStringList{"u1=ok10"}
                                                 << "entry-not-a-group" << QStringList{} << QStringList{} << QStringList{};
        QTest::newRow("an entry that names nothing") << "zz" << QStringList{} << 0 << QStringList{}
                                                     << "entry-not-a-group" << QStringList{} << QStringList{} << QStringList{};
        // The lock on the entry is decided ahead of its nodes: u1 answers, yet the plan is
        // refused.
        QTest::newRow("a blocked country as entry") << "US" << QStringList{"US"} << 0 << QStringList{"u1=ok10"}
                                                    << "entry-locked" << QStringList{} << QStringList{} << QStringList{};
        // The only member, "ghost", names no outbound, so the group exists but expands to no
        // nodes.
        QTest::newRow("an entry without nodes") << "empty" << QStringList{} << 0 << QStringList{}
                                                << "no-candidates" << QStringList{} << QStringList{} << QStringList{};
        QTest::newRow("no verdict at all") << "auto" << QStringList{} << 0 << QStringList{}
                                           << "nothing-reachable" << QStringList{} << QStringList{} << QStringList{};
        // x answers quickly but is not a member of DE, so it does not count. The refused plan also
        // leaves failedLast empty, although both candidates failed.
        QTest::newRow("only failed candidates") << "DE" << QStringList{} << 1 << QStringList{"d1=fail", "d2=fail", "x=ok5"}
                                                << "nothing-reachable" << QStringList{} << QStringList{} << QStringList{};
        // d1 and j1 tie at 40 and keep configuration order, u3 follows with 80. x with 100 would
        // be fourth and is cut by the limit of three. u1 and u2 have no verdict and appear in
        // neither list.
        QTest::newRow("ok by latency, then unprobed, then failed; three promoted at level 0")
            << "auto" << QStringList{} << 0 << QStringList{"u3=ok80", "d1=ok40", "d2=fail", "j1=ok40", "x=ok100"}
            << "ok" << QStringList{"d1", "j1", "u3"} << QStringList{"d2"} << QStringList{};
        // Only four nodes have answered, so the list ends at four: unprobed nodes are not used to
        // fill it up.
        QTest::newRow("level 1 promotes up to six")
            << "auto" << QStringList{} << 1 << QStringList{"u3=ok80", "d1=ok40", "j1=ok40", "x=ok100"}
            << "ok" << QStringList{"d1", "j1", "u3", "x"} << QStringList{} << QStringList{};
        // d1 answers but is not promoted at this level. "far" belongs to no group here and is
        // listed all the same, since failures are gathered beyond the entry.
        QTest::newRow("level 2 moves failed nodes only, from anywhere in the configuration")
            << "DE" << QStringList{} << 2 << QStringList{"d1=ok40", "far=fail"}
            << "ok" << QStringList{} << QStringList{"far"} << QStringList{};
        QTest::newRow("level 2 with nothing failed")
            << "DE" << QStringList{} << 2 << QStringList{"d1=ok40"}
            << "nothing-to-reorder" << QStringList{} << QStringList{} << QStringList{};
        // u3 and j1 are the fastest, but their countries are blocked, which leaves d2 at 50 as the
        // only answering candidate. Both locked groups are passed on in the plan for the reorder
        // to respect.
        QTest::newRow("a locked country's nodes are no candidates")
            << "auto" << QStringList{"US", "JP"} << 0 << QStringList{"u3=ok1", "j1=ok2", "d2=ok50"}
            << "ok" << QStringList{"d2"} << QStringList{} << QStringList{"US", "JP"};
        // The verdict is given for u2 alone; u1 has the same server and port, gets the same 30 and
        // comes first by configuration order. u3 has another server and stays unprobed.
        QTest::newRow("nodes sharing a probe key share a verdict")
            << "US" << QStringList{} << 0 << QStringList{"u2=ok30"}
            << "ok" << QStringList{"u1", "u2"} << QStringList{} << QStringList{};
    }

    void plan()
    {
        QFETCH(QString, entry);
        QFETCH(QStringList, blocked);
        QFETCH(int, level);
        QFETCH(QStringList, verdicts);
        QFETCH(QString, code);
        QFETCH(QStringList, promoted);
        QFETCH(QStringList, failedLast);
        QFETCH(QStringList, locked);
        const auto graph = buildProbeGraph(Json::parse(kPlanConfig));
        QVERIFY(graph);
        const auto blockedTest = [&blocked](const QString &c) { return blocked.contains(c); };
        // Uses the real isCountryLocked in front of the row's block list, so the two are tested
        // together. A tag such as "auto" has no two-letter form and is not locked.
        const ReorderPlan plan = planReorder(entry, [&](const QString &tag) { return isCountryLocked(tag, blockedTest); },
                                             level, *graph, verdictsOf(*graph, verdicts));
        QCOMPARE(plan.code, code);
        QCOMPARE(plan.ok, code == u"ok");
        // The level is handed back in refused plans too, since this check runs for every row.
        QCOMPARE(plan.level, level);
        QCOMPARE(plan.promoted, promoted);
        QCOMPARE(plan.failedLast, failedLast);
        QCOMPARE(plan.lockedGroups, locked);
    }

    void sortingIsTotalAndLeavesTheInputAlone()
    {
        const auto graph = buildProbeGraph(Json::parse(kPlanConfig));
        const auto nodes = expandEntry(*graph, QStringLiteral("auto"));
        const auto verdicts = verdictsOf(*graph, {"u3=ok80", "d1=ok40", "d2=fail", "x=ok40"});
        // The result is a new list. d1 and x both have 40 and keep their order from the
        // configuration, so the same input gives the same order every time.
        const auto sorted = sortCandidates(nodes, verdicts);
        QStringList tags;
        for (const ProbeNode *n : sorted)
            tags << n->tag;
        // 40 ms (earlier outbound first), 80 ms, unprobed in configuration order, failed.
        QCOMPARE(tags, (QStringList{"d1", "x", "u3", "u1", "u2", "j1", "d2"}));
        // The sorted list starts with d1, so u1 still at the front shows that the input was not
        // sorted in place.
        QCOMPARE(nodes.front()->tag, QStringLiteral("u1"));
    }

    void countryLocks_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<bool>("blockedUs");
        QTest::addColumn<bool>("locked");
        QTest::newRow("upper case") << "US" << true << true;
        // The tag is turned to upper case before the block test is asked, so "us" is locked
        // although the test knows only "US".
        QTest::newRow("lower case asks for US") << "us" << true << true;
        QTest::newRow("not blocked") << "US" << false << false;
        QTest::newRow("three letters") << "USA" << true << false;
        QTest::newRow("not letters") << "U1" << true << false;
        QTest::newRow("non-ASCII letters") << QString::fromUtf8("ÜS") << true << false;
    }

    void countryLocks()
    {
        QFETCH(QString, tag);
        QFETCH(bool, blockedUs);
        QFETCH(bool, locked);
        // Records what the block test is asked, so the test sees not only the answer but also the
        // spelling and the number of questions.
        QStringList asked;
        const bool result = isCountryLocked(tag, [&](const QString &c) {
            asked << c;
            return blockedUs && c == u"US";
        });
        QCOMPARE(result, locked);
        // The block test need not be asked for a tag that is no country code. If it is asked, it
        // must be exactly once and with the upper case tag.
        if (!asked.isEmpty())
            QCOMPARE(asked, QStringList{tag.toUpper()});
    }

    // For generated configurations, verdicts and plans: an accepted reorder
    // differs from its input only in the order of urltest members, adds no
    // fault, and puts promoted nodes before the others and failed ones last.
    void generatedReordersOnlyMoveUrltestMembers()
    {
        // The fixed seed gives the same configurations on every run, so a failure can be repeated.
        // Adding or removing a draw shifts every later one.
        QRandomGenerator rng(20240611);
        int reordered = 0, unchanged = 0, declined = 0;
        for (int round = 0; round < 1500; ++round) {
            const int nodeCount = 1 + rng.bounded(12);
            const int groupCount = 1 + rng.bounded(6);
            QStringList nodes, groups;
            for (int i = 0; i < nodeCount; ++i)
                nodes << QStringLiteral("n%1").arg(i);
            // About a third of the groups get two capital letters, such as "CA" for the first,
            // which the lock test below picks out by the leading C. Each name carries the index i,
            // so no tag repeats and the graph can always be built.
            for (int i = 0; i < groupCount; ++i)
                groups << (rng.bounded(3) == 0 ? QStringLiteral("C%1").arg(QChar(u'A' + i)) : QStringLiteral("g%1").arg(i));
            // "ghost" is defined nowhere, so drawing it makes missing members, dangling detours
            // and bad defaults. Many inputs are therefore faulty before the reorder.
            const QStringList all = nodes + groups + QStringList{"ghost", "direct-out"};
            Json outbounds = Json::array();
            std::vector<Json> entries;
            for (const QString &g : groups) {
                Json members = Json::array();
                // Zero to five members, drawn with repetition and with groups among them, so empty
                // groups, duplicates and loops all come up.
                const int m = rng.bounded(6);
                for (int k = 0; k < m; ++k)
                    members.push_back(all[rng.bounded(int(all.size()))].toStdString());
                Json group = {{"type", rng.bounded(2) ? "urltest" : "selector"}, {"tag", g.toStdString()}, {"outbounds", members}};
                if (rng.bounded(4) == 0)
                    group["default"] = all[rng.bounded(int(all.size()))].toStdString();
                entries.push_back(group);
            }
            for (const QString &n : nodes) {
                // At most five server names for up to twelve nodes, all on one port, so that
                // several nodes often share a server.
                Json node = {{"type", "trojan"}, {"tag", n.toStdString()},
                             {"server", QStringLiteral("s%1").arg(rng.bounded(5)).toStdString()}, {"server_port", 443},
                             {"password", "SECRET-1"}};
                if (rng.bounded(3) == 0)
                    node["detour"] = all[rng.bounded(int(all.size()))].toStdString();
                entries.push_back(node);
            }
            entries.push_back({{"type", "direct"}, {"tag", "direct-out"}});
            // A Fisher-Yates shuffle: entry i-1 is swapped with one at 0 to i-1. It mixes groups
            // and nodes, so a group may stand before or after its members.
            for (size_t i = entries.size(); i > 1; --i)
                std::swap(entries[i - 1], entries[rng.bounded(int(i))]);
            for (Json &e : entries)
                outbounds.push_back(std::move(e));
            // The port is written as 53.0 on purpose: if a copy turned it into the integer 53, the
            // comparison of the dumps below would show it.
            const Json config = {{"outbounds", outbounds},
                                 {"route", {{"final", all[rng.bounded(int(all.size()))].toStdString()},
                                            {"rules", Json::array({{{"outbound", "direct-out"}, {"port", 53.0}}})}}}};

            const auto graph = buildProbeGraph(config);
            QVERIFY(graph);
            ProbeVerdicts verdicts;
            for (const ProbeNode &n : graph->nodes()) {
                // 0 means answered with a latency of 0 to 299, 1 means failed, and 2 leaves the
                // node without a verdict from this draw.
                const int r = rng.bounded(3);
                if (r < 2)
                    verdicts.insert(n.probeKey(), r == 0 ? ProbeVerdict{true, int(rng.bounded(300))} : ProbeVerdict::failed());
            }
            const QString entry = groups[rng.bounded(int(groups.size()))];
            const int level = rng.bounded(3);
            // The lock is drawn anew on each call, so the same group may get different answers.
            // What is checked below must hold whatever locks the plan ends up with.
            const ReorderPlan plan = planReorder(entry, [&](const QString &t) { return t.startsWith(u'C') && rng.bounded(2); },
                                                 level, *graph, verdicts);
            // Taken from the input before the reorder, as the yardstick for the codes of the
            // result.
            const QStringList codesBefore = validateConfig(config);
            const UrlTestReorder result = reorderUrlTestMembers(config, plan);
            if (result.outcome == UrlTestReorder::Outcome::Declined) {
                ++declined;
                continue;
            }
            if (result.outcome == UrlTestReorder::Outcome::Unchanged) {
                ++unchanged;
                continue;
            }
            ++reordered;
            // Only an accepted plan may lead to a reordered document.
            QVERIFY(plan.ok);
            // Put the input's urltest member lists back: the documents are then
            // written identically.
            Json restored = result.document;
            // The lists are matched by index, which works because the outbounds themselves must
            // keep their places; only the members inside a urltest may move.
            for (size_t i = 0; i < restored["outbounds"].size(); ++i) {
                Json &o = restored["outbounds"][i];
                const Json &in = config["outbounds"][i];
                if (o["type"] == "urltest") {
                    QStringList a, b;
                    for (const Json &m : o["outbounds"])
                        a << QString::fromStdString(m.get<std::string>());
                    for (const Json &m : in["outbounds"])
                        b << QString::fromStdString(m.get<std::string>());
                    // Sorted lists are equal only if each name occurs equally often, so a member
                    // that was lost, added or doubled fails here. This has to come before the list
                    // is put back, which would hide it.
                    std::sort(a.begin(), a.end());
                    std::sort(b.begin(), b.end());
                    QCOMPARE(a, b);
                    // Among node members: promoted ones first, failed ones last.
                    int lastClass = 0;
                    for (const Json &m : o["outbounds"]) {
                        const QString tag = QString::fromStdString(m.get<std::string>());
                        // Members without a node in the graph are skipped, groups among them,
                        // since the three classes below apply to nodes alone.
                        if (!graph->node(tag))
                            continue;
                        // The classes are 0 for promoted, 1 for the rest and 2 for failed, and
                        // they may not fall along the list. Classes 0,0,1,2 pass; 0,2,1 fails at
                        // the last member.
                        const int cls = plan.promoted.contains(tag) ? 0 : plan.failedLast.contains(tag) ? 2 : 1;
                        QVERIFY2(cls >= lastClass, qPrintable(QString::fromStdString(o.dump())));
                        lastClass = cls;
                    }
                    o["outbounds"] = in["outbounds"];
                }
            }
            // With the urltest lists put back, the text must match to the last character. This
            // covers selector lists, defaults, detours, the route, key order and the form of
            // numbers in one comparison.
            QCOMPARE(QString::fromStdString(restored.dump()), QString::fromStdString(config.dump()));
            // Compares which codes occur, not how often or in what order, because moving members
            // can change the order in which the validator meets them.
            for (const QString &code : validateConfig(result.document))
                QVERIFY2(codesBefore.contains(code), qPrintable(code));
        }
        qInfo("reordered %d, unchanged %d, declined %d", reordered, unchanged, declined);
        // Guards against an empty success: if nearly all rounds were declined or unchanged, the
        // checks above would hardly run. Changes to the generator must keep enough rounds that end
        // in a real reorder.
        QVERIFY(reordered > 100);
        QVERIFY(unchanged > 0);
    }
};

} // namespace tst_reorder_ns

// The .moc file is included after the class because the class with Q_OBJECT is defined in this
// source file and not in a header.
LUMVAREN_TEST_GUILESS_MAIN(tst_reorder_ns::TestReorder)
#include "tst_reorder.moc"
