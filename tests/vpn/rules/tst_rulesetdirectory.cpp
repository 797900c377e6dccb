#include "corechannelcase.h"
#include "rulesetdirectory.h"
#include "taskrunner.h"
#include "testmain.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace tst_rulesetdirectory_ns {

using namespace std::chrono_literals;

// The core's rule-set folder, asked over the channel of an in-process core
// stand-in.
class TestRuleSetDirectory : public QObject, public CoreChannelCase
{
    Q_OBJECT

private slots:
    void init()
    {
        setUpChannelCase();
        RuleSetDirectory::reset();
    }

    void cleanup() { tearDownChannelCase(); }

    // The rule-set folder is asked until the core names one, then never
    // again; an answer of none is asked again next time (a core that starts
    // after the client).
    void ruleSetDirIsAskedUntilNamed()
    {
        QVERIFY(listen(R"({"methods":{"getRuleSetDir":[{"value":null,"delayMs":100},{"value":null,"delayMs":100},
                                                       {"value":null},{"value":"/var/lib/korrin/rules"},
                                                       {"value":"/elsewhere"}]}})"));
        m_channel = std::make_unique<KorrinChannel>(socketPath());
        QVERIFY(waitListening());
        TaskWatch<std::optional<QString>> first(RuleSetDirectory::ask(m_channel.get()));
        TaskWatch<std::optional<QString>> second(RuleSetDirectory::ask(m_channel.get()));
        QVERIFY(settle([&] { return m_core->calledMethods().count(QStringLiteral("getRuleSetDir")) == 2; }));
        advance(100ms);
        QVERIFY(settle([&] { return first.done() && second.done(); }));
        QVERIFY(!first.value()->has_value());
        const auto third = run(RuleSetDirectory::ask(m_channel.get()));
        QVERIFY(third && !third->has_value());
        QCOMPARE(m_core->calledMethods().count(QStringLiteral("getRuleSetDir")), 3);
        for (int i = 0; i < 2; ++i) {
            const auto named = run(RuleSetDirectory::ask(m_channel.get()));
            QVERIFY(named && named->has_value());
            QCOMPARE(**named, QStringLiteral("/var/lib/korrin/rules"));
        }
        QCOMPARE(m_core->calledMethods().count(QStringLiteral("getRuleSetDir")), 4);
    }
};

} // namespace tst_rulesetdirectory_ns

LUMVAREN_TEST_GUILESS_MAIN(tst_rulesetdirectory_ns::TestRuleSetDirectory)
#include "tst_rulesetdirectory.moc"
