#include "corechannelcase.h"
#include "rulesetdirectory.h"
#include "taskrunner.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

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

    // The rule-set folder is asked until the first answer, then never again,
    // even when that answer was none.
    void ruleSetDirIsAskedOnce()
    {
        QVERIFY(listen(R"({"methods":{"getRuleSetDir":{"value":null,"delayMs":100}}})"));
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
        QCOMPARE(m_core->calledMethods().count(QStringLiteral("getRuleSetDir")), 2);
    }
};

QTEST_GUILESS_MAIN(TestRuleSetDirectory)
#include "tst_rulesetdirectory.moc"
