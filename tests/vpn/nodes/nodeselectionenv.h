/*
 * Lets a test steer a NodeSelection by setting plain fields and read back probe calls, counters
 * and log lines. Constructing SelectionEnv installs the preferences and builds the selection from
 * hooks(); bind() is a separate, later step that connects it to the tunnel and settings fakes.
 * prepare() then runs a start preparation to its end, and makeSelection() replaces the object
 * while preferences and scripts stay.
 */
#pragma once

// A node selection wired to fakes: a tunnel and settings that notify, a
// scripted probe, connectivity lists, the fake clock, a pool of its own and
// preferences in memory.

#include "configtext.h"
#include "configvalidator.h"
#include "fakeclock.h"
#include "logcapture.h"
#include "nodeselection.h"
#include "preferences.h"
#include "storagekeys.h"
#include "taskrunner.h"

#include <QObject>

class FakeTunnel : public QObject
{
    Q_OBJECT
public:
    QString status = QStringLiteral("STOPPED");
    bool busy = false;
    // Both fields are stored before the signal, so a slot reads a matching pair. Writing a field
    // directly changes it without telling anyone.
    void set(const QString &s, bool b)
    {
        status = s;
        busy = b;
        emit changed();
    }
signals:
    void changed();
};

class FakeSettings : public QObject
{
    Q_OBJECT
public:
    QString config;
    // There is no setter for the zone, so a change is noticed only when it is next read.
    std::optional<QString> zone;
    Latch loaded;
    void setConfig(const QString &c)
    {
        config = c;
        emit changed();
    }
signals:
    void changed();
};

// What the fake probe answers, by server; unknown servers answer 20 ms.
struct ProbeScript
{
    // Keyed by server, while calls lists tags: "n1.example" here, "n1" there.
    QHash<QString, ProbeResult> results;
    QStringList calls; // node tags, in the order probed
    bool hold = false; // answers wait for `release`
    Latch release;
    std::optional<std::chrono::milliseconds> takes; // on the fake clock
};

// The script and the node are taken by value, so they live in the coroutine's frame and stay valid
// while it is suspended.
inline QCoro::Task<ProbeResult> scriptedProbe(std::shared_ptr<ProbeScript> script, ProbeNode node)
{
    // Recorded before any waiting, so a probe that is held already counts as called.
    script->calls << node.tag;
    if (script->hold)
        co_await script->release.wait();
    if (script->takes)
        co_await Async::delay(*script->takes);
    // Looked up after the waits, so a test may still change the answer while the probe is held.
    co_return script->results.value(node.server, ProbeResult{20, std::nullopt, std::nullopt});
}

inline ProbeResult okIn(int ms)
{
    return ProbeResult{ms, std::nullopt, std::nullopt};
}

inline ProbeResult refused()
{
    return ProbeResult::tcpError();
}

// Four nodes in two country groups under "auto".
inline Json testConfig()
{
    return Json::parse(R"({"log":{"level":"warn"},"outbounds":[
      {"type":"selector","tag":"Proxy","outbounds":["auto","US","DE"],"default":"auto"},
      {"type":"urltest","tag":"auto","outbounds":["US","DE"]},
      {"type":"urltest","tag":"US","outbounds":["n1","n2"]},
      {"type":"urltest","tag":"DE","outbounds":["n3","n4"]},
      {"type":"trojan","tag":"n1","server":"n1.example","server_port":443,"password":"SECRET-1"},
      {"type":"trojan","tag":"n2","server":"n2.example","server_port":443,"password":"SECRET-1"},
      {"type":"trojan","tag":"n3","server":"n3.example","server_port":443,"password":"SECRET-1"},
      {"type":"trojan","tag":"n4","server":"n4.example","server_port":443,"password":"SECRET-1"},
      {"type":"direct","tag":"direct-out"}],"route":{"final":"Proxy"}})");
}

// An undecodable text and an unknown group both give an empty list, so a test cannot tell them
// apart by the result.
inline QStringList membersIn(const QString &configText, const QString &group)
{
    QStringList out;
    const auto doc = ConfigText::decode(configText);
    if (!doc)
        return out;
    for (const Json &o : (*doc)["outbounds"]) {
        // The default "" covers outbounds without a tag.
        if (o.value("tag", "") == group.toStdString()) {
            for (const Json &m : o["outbounds"])
                out << QString::fromStdString(m.get<std::string>());
        }
    }
    return out;
}

struct SelectionEnv
{
    FakeClock clock;
    // Kept across makeSelection(), so a new selection finds the values an earlier one wrote.
    MemoryPreferences prefs;
    KeyedTaskPool pool{6, std::chrono::seconds(12)};
    FakeTunnel tunnel;
    FakeSettings settings;
    std::shared_ptr<ProbeScript> probes = std::make_shared<ProbeScript>();
    // No value means that connectivity is unknown, which differs from an empty list.
    std::optional<QStringList> kinds = QStringList{QStringLiteral("wifi")};
    // Empty until the selection subscribes and again after it unsubscribes; calling it then would
    // throw std::bad_function_call.
    std::function<void(const QStringList &)> connectivity;
    QString coreAnswer = QStringLiteral("STOPPED");
    int coreQueries = 0;
    QStringList blocked;
    std::unique_ptr<NodeSelection> selection;
    LogCapture logs;

    // Passing false leaves the latch closed, so a test can examine what happens before the
    // settings arrive and open it later.
    explicit SelectionEnv(bool settingsLoaded = true)
    {
        Preferences::setInstance(&prefs);
        settings.config = ConfigText::encode(testConfig());
        if (settingsLoaded)
            settings.loaded.open();
        // With these answers "US" has one working node at 50 ms and "DE" is fastest through n3 at
        // 10 ms.
        probes->results.insert(QStringLiteral("n1.example"), refused());
        probes->results.insert(QStringLiteral("n2.example"), okIn(50));
        probes->results.insert(QStringLiteral("n3.example"), okIn(10));
        probes->results.insert(QStringLiteral("n4.example"), okIn(60));
        makeSelection();
    }

    ~SelectionEnv()
    {
        // The selection goes first, then events still queued are drained while the fakes exist,
        // and only then are the preferences withdrawn.
        selection.reset();
        drainEvents();
        Preferences::setInstance(nullptr);
    }

    NodeSelection::Hooks hooks()
    {
        NodeSelection::Hooks h;
        h.taskPool = [this]() -> KeyedTaskPool & { return pool; };
        // Captured as a shared pointer, so a probe task still running keeps the script alive.
        const auto script = probes;
        h.probe = [script](ProbeNode node, AbortSignalPtr) { return scriptedProbe(script, std::move(node)); };
        h.clock = [] { return Clock::instance().wallNow(); };
        h.checkConnectivity = [this]() -> QCoro::Task<std::optional<QStringList>> {
            std::optional<QStringList> current = kinds; // co_return of a member would move it
            co_return current;
        };
        h.connectivityChanges = [this](std::function<void(const QStringList &)> cb) -> std::function<void()> {
            connectivity = std::move(cb);
            // The returned function is the unsubscription.
            return [this] { connectivity = {}; };
        };
        h.readBreakerUntil = [] { return Preferences::instance().getInt(StorageKeys::nodeSelectionBreakerUntilMs()); };
        h.writeBreakerUntil = [](qint64 ms) { Preferences::instance().setInt(StorageKeys::nodeSelectionBreakerUntilMs(), ms); };
        return h;
    }

    // A fresh object, as after a restart of the app.
    void makeSelection() { makeSelection(hooks()); }
    void makeSelection(NodeSelection::Hooks h)
    {
        // The old object must be gone before the new one is built. Otherwise an unsubscription by
        // the old one could clear the callback the new one had just registered.
        selection.reset();
        selection = std::make_unique<NodeSelection>(std::move(h));
    }

    // The lambdas read the fields when called, so values changed after bind() take effect.
    NodeSelection::Bindings bindings()
    {
        NodeSelection::Bindings b;
        b.status = [this] { return tunnel.status; };
        b.isBusy = [this] { return tunnel.busy; };
        b.encodedConfig = [this] { return settings.config; };
        b.selectedZone = [this] { return settings.zone; };
        b.settingsLoaded = [this]() -> QCoro::Task<> { co_await settings.loaded.wait(); };
        b.isCountryBlocked = [this](const QString &c) { return blocked.contains(c); };
        b.queryCoreStatus = [this]() -> QCoro::Task<QString> {
            ++coreQueries;
            QString answer = coreAnswer;
            co_return answer;
        };
        b.listen = [this](NodeSelection *ns) {
            // The selection is the receiver, so Qt cuts these connections when it is destroyed.
            return QList<QMetaObject::Connection>{
                QObject::connect(&tunnel, &FakeTunnel::changed, ns, &NodeSelection::onTunnelChanged),
                QObject::connect(&settings, &FakeSettings::changed, ns, &NodeSelection::onConfigChanged)};
        };
        return b;
    }

    void bind()
    {
        selection->bind(bindings());
        drainEvents();
    }

    void advance(std::chrono::milliseconds by) { clock.advance(by); }

    // The start preparation, run to its end on the fake clock.
    QString prepare(const std::optional<QString> &entry = std::nullopt, const QString &text = QString())
    {
        // Only a null text selects the settings' configuration; an empty but non-null one is used
        // as given.
        const QString carried = text.isNull() ? settings.config : text;
        // The document as the preparation carries it: none for a text that
        // does not decode.
        const std::optional<Json> document = ConfigText::decode(carried);
        TaskWatch<Json> watch(selection->prepareConfigSafe(document.value_or(Json()), entry));
        // A preparation that does not end is only warned about here; prepare() then returns a null
        // string, which the test has to check.
        if (!runToCompletion(clock, watch, {std::chrono::seconds(5)}))
            qWarning("the preparation did not end");
        const std::optional<Json> prepared = watch.value();
        if (!prepared)
            return QString();
        // An unchanged document comes back as the text it came in.
        if (!prepared->is_object() || (document && ConfigValidator::sameCompactText(*prepared, *document)))
            return carried;
        return ConfigText::encode(*prepared);
    }

    // The last "connect: " line without its prefix.
    QString lastConnectLine() const
    {
        const QStringList lines = logs.lines(QStringLiteral("lumvaren.vpn"));
        // Searched from the end, so earlier attempts in the same log do not matter; with no such
        // line the result is empty.
        for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
            if (it->startsWith(QStringLiteral("NodeSelection: connect: ")))
                return it->mid(int(strlen("NodeSelection: connect: ")));
        }
        return {};
    }

    QStringList nodeLines() const { return logs.lines(QStringLiteral("lumvaren.vpn")); }
};
