#include "corestandin.h"
#include "korrinchannel.h"
#include "rulesetdirectory.h"
#include "taskrunner.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

// The core's rule-set folder, asked over the channel of an in-process core
// stand-in.
class TestRuleSetDirectory : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakeClock> m_clock;
    std::unique_ptr<CoreStandIn> m_core;
    std::unique_ptr<KorrinChannel> m_channel;

    QString socketPath() const { return m_dir->filePath(QStringLiteral("run/core.sock")); }

    bool listen(const QByteArray &scenario)
    {
        QString why;
        const auto s = CoreScenario::fromText(scenario, &why);
        if (!s || !m_core->listen(socketPath(), &why)) {
            qWarning() << why;
            return false;
        }
        m_core->setScenario(*s);
        return true;
    }

    // Runs a task that needs socket I/O only.
    template<typename T>
    std::optional<T> run(QCoro::Task<T> task)
    {
        TaskWatch<T> watch(std::move(task));
        if (!settle([&] { return watch.done(); }) || watch.failed())
            return std::nullopt;
        return watch.value();
    }

    bool waitListening()
    {
        return settle([&] { return m_channel->isListening() && m_core->listenerCount() == 1; });
    }

    // Moves the fake clock in steps, letting the socket talk after each.
    void advance(std::chrono::milliseconds by, std::chrono::milliseconds step = 100ms)
    {
        for (auto done = 0ms; done < by; done += step) {
            m_clock->advance(std::min(step, by - done));
            settleQuiet(5ms);
        }
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_clock = std::make_unique<FakeClock>();
        m_core = std::make_unique<CoreStandIn>();
        RuleSetDirectory::reset();
    }

    void cleanup()
    {
        m_channel.reset();
        m_core.reset();
        settle();
        m_clock.reset();
        m_dir.reset();
    }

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
