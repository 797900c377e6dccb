#pragma once

#include "async.h"
#include "nodeselectionhooks.h"
#include "json.h"
#include "probegraph.h"
#include "reorderplan.h"
#include "taskpool.h"
#include "utctime.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

// Keeps fresh reachability verdicts for the nodes of the stored VPN
// configuration while the tunnel is down, and uses them just before a start:
// the urltest groups get the nodes that answered recently and fast first and
// the ones that failed last. It watches every start it reordered; when
// reordered starts keep failing it switches itself off for 24 hours (the
// breaker, kept in the preferences).
//
// What it reads of the app comes in through bindings; what it needs of the
// platform (probe pool, probe, clock, connectivity, the stored breaker)
// through hooks fixed when it is made. Everything runs on the UI thread.
class KorrinChannel;
class KorrinProvider;

class NodeSelection : public QObject
{
    Q_OBJECT

public:
    using Duration = std::chrono::milliseconds;

    struct Settings
    {
        // A stored verdict counts for planning while at most this old; half
        // of it is the probe cooldown after the app is resumed.
        Duration probeFreshness{900000};
        // A node probed this recently (same network) is not probed again.
        Duration probeCooldown{60000};
        Duration triggerDebounce{1500};
        // The longest a start waits for verdicts.
        Duration preStartWait{500};
        Duration recentProbeWindow{5000};
        Duration reorderWindow{60000};
        Duration levelResetAfter{1800000};
        Duration retryAfterFailedStart{120000};
        Duration breakerDuration{std::chrono::hours(24)};
    };

    using AppState = NodeAppState;
    using Hooks = NodeSelectionHooks;

    // What node selection reads from the app.
    struct Bindings
    {
        std::function<QString()> status;  // the tunnel status text (TunnelStatus texts)
        std::function<bool()> isBusy;     // a start or stop is under way
        std::function<QString()> encodedConfig; // the stored configuration text
        std::function<std::optional<QString>()> selectedZone;
        std::function<QCoro::Task<>()> settingsLoaded;
        std::function<bool(const QString &)> isCountryBlocked;
        std::function<QCoro::Task<QString>()> queryCoreStatus;
        // Connects the tunnel's and the settings' change notifications to
        // onTunnelChanged and onConfigChanged; the connections end at the
        // next bind.
        std::function<QList<QMetaObject::Connection>(NodeSelection *)> listen;
    };

    explicit NodeSelection(Hooks hooks, QObject *parent = nullptr);
    NodeSelection(Hooks hooks, Settings settings, QObject *parent = nullptr);
    ~NodeSelection() override;

    // The process-wide object, made on first use with the production hooks.
    static NodeSelection &instance();

    // Bindings that read the tunnel from `provider`, hear its changes and ask
    // `channel` for the core's status. The settings readers (stored
    // configuration, zone, loaded, blocked countries) are the caller's; a
    // caller that adds listeners wraps `listen`.
    static Bindings tunnelBindings(KorrinProvider *provider, KorrinChannel *channel);

    // Attaches to the app (detaching from the previous bindings first),
    // reads the stored breaker and, once the settings have loaded, runs the
    // "app-open" selection.
    void bind(Bindings bindings);
    void detach();
    bool isAttached() const { return m_bindings.has_value(); }

    // Starts a selection run unless one is pending; then that run is
    // returned and these arguments are dropped.
    QCoro::Task<> trigger(const QString &reason, std::optional<Duration> cooldown = std::nullopt);
    // Runs `reason` after the debounce delay; a later call within it wins.
    void debounceTrigger(const QString &reason);

    bool isTunnelDown() const;
    bool isBreakerOpen() const;
    bool isEnabled() const { return isAttached() && !isBreakerOpen(); }
    int currentLevel();
    ProbeVerdicts freshProbeResults() const;
    // A two-letter group whose country the membership blocks.
    bool isCountryLocked(const QString &groupTag) const;

    // The node reorder of a start, on the configuration document. Never
    // fails: any error is logged with the reason "error" and the document
    // comes back unchanged.
    QCoro::Task<Json> prepareConfigSafe(Json document, std::optional<QString> entry);
    // Makes this object the node-selection step of every start preparation.
    void attachToStartPreparation();
    // The reorder and its decision; may throw (prepareConfigSafe catches).
    // A document that is no object is "unparseable".
    QCoro::Task<Json> prepareConfigForStart(Json document, std::optional<QString> entry);
    // Probes `candidates` of `document` with priority and returns when enough
    // verdicts are in, when nothing is left to wait for, or after the
    // pre-start wait.
    QCoro::Task<> probeBeforeStart(Json document, std::vector<ProbeNode> candidates);

    // A node probe as the pool runs it: results of runs that took longer
    // than the pool's limit count as aborted.
    QCoro::Task<ProbeResult> probeNodeTimed(ProbeNode node, AbortSignalPtr abort);

    // Called after each stored (or dropped-as-aborted) probe answer.
    quint64 addResultListener(std::function<void()> listener);
    void removeResultListener(quint64 id);

    // Listeners.
    void onTunnelChanged();
    void onConfigChanged();
    void onConnectivityChanged(const QStringList &kinds);
    void onAppLifecycle(AppState state);

    // State, for the application and for tests.
    int level() const { return m_level; }
    int hardFailures() const { return m_hardFailures; }
    int softFailures() const { return m_softFailures; }
    std::optional<UtcTime> breakerUntil() const { return m_breakerUntil; }
    quint64 networkGeneration() const { return m_networkGeneration; }
    int probesInFlight() const { return m_probesInFlight; }
    int recordCount() const { return static_cast<int>(m_probeRecords.size()); }
    bool isWindowOpen() const { return m_windowOpen; }
    bool isVpnPresent() const { return m_vpnPresent; }
    const Settings &settings() const { return m_settings; }

    static bool isVpnOrOther(const QString &kind);

signals:
    // A probe verdict was stored.
    void recordsChanged();

private:
    struct SelectionArgs
    {
        QString reason;
        // The document of a start; the stored configuration without one.
        std::optional<Json> document;
        std::vector<ProbeNode> candidates;
        std::optional<Duration> cooldown;
    };

    struct PlannedProbe
    {
        ProbeNode node;
        bool priority;
    };

    QCoro::Task<> runSingle(SelectionArgs args);
    QCoro::Task<std::optional<ProbeResult>> submitProbe(const ProbeNode &node, const CancelTokenPtr &token, bool priority);
    static QCoro::Task<> openWhenIdle(QPointer<NodeSelection> self, QCoro::Task<> run, std::shared_ptr<Latch> latch);
    QCoro::Task<bool> runSelectionSafe(SelectionArgs args);
    QCoro::Task<> runSelection(SelectionArgs args);
    QCoro::Task<> probeAndStore(quint64 bindingsId, ProbeNode node, CancelTokenPtr token, quint64 generation,
                                bool priority);
    void storeProbeResult(quint64 bindingsId, const ProbeNode &node, const std::optional<ProbeResult> &answer,
                          const CancelTokenPtr &token, quint64 generation);
    void notifyResultListeners();
    void pruneRecentRecords();
    void cancelJob();
    QCoro::Task<> loadBreakerAndStart(quint64 bindingsId);
    void openReorderWindow();
    bool reorderWindowOpen();
    void onStarted();
    void onReorderedStartFailed();
    void log(const QString &message) const;
    UtcTime now() const;
    bool isTunnelDown(const Bindings &bindings) const;
    // Whether a record stored at `storedAt` is younger than `limit` (a
    // record from the future, after the clock went back, is not).
    bool isWithin(UtcTime storedAt, Duration limit, bool inclusive) const;

    Hooks m_hooks;
    Settings m_settings;

    std::optional<Bindings> m_bindings;
    quint64 m_bindingsId = 0;
    QList<QMetaObject::Connection> m_listening;
    std::function<void()> m_connectivityUnsubscribe;
    std::function<void()> m_lifecycleUnsubscribe;
    std::optional<QSet<QString>> m_lastKinds;
    bool m_vpnPresent = false;
    bool m_inBackground = false;
    bool m_statusSeen = false;
    std::optional<bool> m_coreConfirmedDown;
    QString m_lastStatus;
    QHash<QString, ProbeRecord> m_probeRecords;
    quint64 m_networkGeneration = 0;
    CancelTokenPtr m_jobToken;
    int m_probesInFlight = 0;
    Async::SingleFlight<bool> m_runningSelection;
    Timer *m_debounceTimer = nullptr;
    QString m_debounceReason;
    std::optional<QString> m_lastConfigText;
    std::vector<std::pair<quint64, std::function<void()>>> m_resultListeners;
    quint64 m_nextListenerId = 1;

    bool m_wasDown = true;
    std::optional<UtcTime> m_downSince;
    int m_level = 0;
    std::optional<UtcTime> m_preparedAt;
    bool m_preparedReordered = false;
    bool m_preparedRetryBlocked = false;
    bool m_preparedWhileDown = true;
    int m_preparedLevel = 0;
    bool m_windowOpen = false;
    std::optional<UtcTime> m_windowOpenedAt;
    std::optional<UtcTime> m_silentDownAt;
    bool m_windowReordered = false;
    bool m_windowStartingSeen = false;
    int m_windowLevel = 0;
    std::optional<UtcTime> m_failedReorderedStartAt;
    int m_hardFailures = 0;
    int m_softFailures = 0;
    std::optional<UtcTime> m_breakerUntil;
};
