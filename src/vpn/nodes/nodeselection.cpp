/*
 * Probes the configured nodes while the tunnel is down and uses the fresh verdicts to reorder a
 * document's URL-test members just before a start. Tunnel, network, configuration and app-state
 * changes can lead to trigger(), which admits one run at a time; a run submits probes whose
 * answers land in m_probeRecords, and prepareConfigForStart() plans from them. onTunnelChanged()
 * then follows the start through a window, raising a level on success and opening a breaker after
 * repeated failures. bind() must come first: without bindings a run ends at once and a document
 * passes through unchanged.
 */
#include "nodeselection.h"

#include "clienterror.h"
#include "korrinchannel.h"
#include "korrinprovider.h"
#include "logcategories.h"
#include "nodeprober.h"
#include "startpreparation.h"
#include "tunnelstatus.h"
#include "urltestreorder.h"

#include <QDateTime>
#include <QPointer>
#include <QTimeZone>


using namespace std::chrono_literals;

namespace {

bool isStopLike(const QString &status)
{
    return isTunnelStopLike(tunnelStatusFromText(status));
}

QCoro::Task<ProbeResult> abortedProbe()
{
    co_return ProbeResult::aborted();
}

} // namespace

NodeSelection::NodeSelection(Hooks hooks, QObject *parent) : NodeSelection(std::move(hooks), Settings(), parent) {}

NodeSelection::NodeSelection(Hooks hooks, Settings settings, QObject *parent)
    : QObject(parent)
    , m_hooks(std::move(hooks))
    , m_settings(settings)
{
    m_debounceTimer = new Timer(this);
    m_debounceTimer->setSingleShot(true);
    connect(m_debounceTimer, &Timer::timeout, this, [this] { trigger(m_debounceReason); });
}

NodeSelection::~NodeSelection()
{
    detach();
}

NodeSelection &NodeSelection::instance()
{
    // Held by pointer and not deleted, so the object is not torn down among other statics at exit.
    static NodeSelection *selection = new NodeSelection(Hooks::production());
    return *selection;
}

// Both objects are held by QPointer, so the readers stay callable after either is gone: the status
// then reads as empty and busy as false.
NodeSelection::Bindings NodeSelection::tunnelBindings(KorrinProvider *provider, KorrinChannel *channel)
{
    Bindings b;
    const QPointer<KorrinProvider> tunnel(provider);
    const QPointer<KorrinChannel> core(channel);
    b.status = [tunnel] { return tunnel ? tunnel->status() : QString(); };
    b.isBusy = [tunnel] { return tunnel && tunnel->isBusy(); };
    // A coroutine lambda keeps its captures in the function object, not in the coroutine frame, so
    // the caller has to hold that object until the task ends; runSelection() does so with a local
    // copy.
    b.queryCoreStatus = [core]() -> QCoro::Task<QString> {
        KorrinChannel *c = core ? core.data() : KorrinChannel::instance();
        co_return co_await c->getKorrinStatus();
    };
    b.listen = [tunnel](NodeSelection *selection) {
        QList<QMetaObject::Connection> connections;
        if (tunnel)
            connections << connect(tunnel.data(), &KorrinProvider::changed, selection, &NodeSelection::onTunnelChanged);
        return connections;
    };
    return b;
}

UtcTime NodeSelection::now() const
{
    return m_hooks.clock ? m_hooks.clock() : Clock::instance().wallNow();
}

void NodeSelection::log(const QString &message) const
{
    qCInfo(lcVpn).noquote() << QStringLiteral("NodeSelection: ") + message;
}

bool NodeSelection::isVpnOrOther(const QString &kind)
{
    return kind == u"vpn" || kind == u"other";
}

// A negative age, as after the wall clock was set back, counts as outside the limit. With a limit
// of 60 s, an age of exactly 60 s passes only when `inclusive` is set.
bool NodeSelection::isWithin(UtcTime storedAt, Duration limit, bool inclusive) const
{
    const auto age = now() - storedAt;
    if (age.count() < 0)
        return false;
    return inclusive ? age <= limit : age < limit;
}

// ---- binding -------------------------------------------------------------

void NodeSelection::bind(Bindings bindings)
{
    // The old subscriptions and job end before the new bindings take their place. Probe records,
    // level and breaker are not reset here, so they carry over to the new binding.
    detach();
    m_bindings = std::move(bindings);
    // Coroutines begun under earlier bindings compare this number after a wait and drop out when
    // it has moved on.
    const quint64 id = ++m_bindingsId;
    // Seeded from the present state, so the first notice is judged against this tunnel and not the
    // previous one.
    m_wasDown = isTunnelDown();
    m_downSince.reset();
    m_lastStatus = m_bindings->status ? m_bindings->status() : QString();
    m_statusSeen = false;
    m_coreConfirmedDown.reset();
    m_inBackground = false;
    if (m_bindings->listen)
        m_listening = m_bindings->listen(this);
    if (m_hooks.connectivityChanges) {
        try {
            QPointer<NodeSelection> self(this);
            m_connectivityUnsubscribe = m_hooks.connectivityChanges([self](const QStringList &kinds) {
                if (self)
                    self->onConnectivityChanged(kinds);
            });
        } catch (...) {
            m_connectivityUnsubscribe = {};
        }
    }
    if (m_hooks.observeLifecycle) {
        QPointer<NodeSelection> self(this);
        m_lifecycleUnsubscribe = m_hooks.observeLifecycle([self](AppState state) {
            if (self)
                self->onAppLifecycle(state);
        });
    }
    loadBreakerAndStart(id);
}

// Leaves m_bindingsId as it is, so a resumed coroutine must test m_bindings as well as the number.
// A second call finds nothing left to undo.
void NodeSelection::detach()
{
    for (const auto &c : std::as_const(m_listening))
        disconnect(c);
    m_listening.clear();
    m_bindings.reset();
    if (m_connectivityUnsubscribe) {
        m_connectivityUnsubscribe();
        m_connectivityUnsubscribe = {};
    }
    if (m_lifecycleUnsubscribe) {
        m_lifecycleUnsubscribe();
        m_lifecycleUnsubscribe = {};
    }
    if (m_debounceTimer)
        m_debounceTimer->stop();
    cancelJob();
}

QCoro::Task<> NodeSelection::loadBreakerAndStart(quint64 bindingsId)
{
    QPointer<NodeSelection> self(this);
    if (m_hooks.readBreakerUntil) {
        try {
            if (const std::optional<qint64> ms = m_hooks.readBreakerUntil()) {
                // Dates outside what the time type holds are ignored.
                constexpr qint64 kLimit = qint64(100000) * 365 * 24 * 3600 * 1000;
                if (*ms > -kLimit && *ms < kLimit)
                    m_breakerUntil = UtcTime::fromMilliseconds(*ms);
            }
        } catch (...) {
        }
    }
    if (m_bindings && m_bindings->settingsLoaded) {
        // Copied because m_bindings may be reset during the wait, while the called coroutine may
        // still use captures kept in the function object.
        const auto loaded = m_bindings->settingsLoaded;
        try {
            co_await loaded();
        } catch (...) {
        }
    }
    // The wait may outlast this binding; a later bind() makes its own call, so this one must not
    // start a run for it.
    if (self && m_bindingsId == bindingsId && m_bindings)
        co_await trigger(QStringLiteral("app-open"));
}

// ---- tunnel state --------------------------------------------------------

bool NodeSelection::isTunnelDown(const Bindings &b) const
{
    // Without a status reader the state is unknown and counts as not down, which keeps runs from
    // starting. A stopped tunnel that is busy does not count as down either.
    if (!b.status)
        return false;
    return isStopLike(b.status()) && !(b.isBusy && b.isBusy());
}

bool NodeSelection::isTunnelDown() const
{
    return m_bindings && isTunnelDown(*m_bindings);
}

bool NodeSelection::isBreakerOpen() const
{
    return m_breakerUntil && now() < *m_breakerUntil;
}

int NodeSelection::currentLevel()
{
    // The level falls back to 0 once the tunnel has been down for levelResetAfter. Clearing
    // m_downSince makes this happen once for each recorded stop.
    if (isTunnelDown() && m_downSince && now() - *m_downSince >= m_settings.levelResetAfter) {
        m_level = 0;
        m_downSince.reset();
    }
    return m_level;
}

ProbeVerdicts NodeSelection::freshProbeResults() const
{
    ProbeVerdicts out;
    for (auto it = m_probeRecords.cbegin(); it != m_probeRecords.cend(); ++it) {
        // A verdict counts for the network generation it was stored under and up to an age of
        // exactly probeFreshness. Older records stay in the table but are left out here.
        if (it->generation == m_networkGeneration && isWithin(it->storedAt, m_settings.probeFreshness, true))
            out.insert(it.key(), it->verdict);
    }
    return out;
}

bool NodeSelection::isCountryLocked(const QString &groupTag) const
{
    if (!m_bindings || !m_bindings->isCountryBlocked)
        return false;
    return ::isCountryLocked(groupTag, m_bindings->isCountryBlocked);
}

// The steps depend on their order: open the window, note Starting, handle Started, then handle a
// stop. A start may read stopped, stopped and busy (the window opens), starting (the seen flag is
// set), started (the level is raised); falling from starting back to stopped counts as a failed
// start.
void NodeSelection::onTunnelChanged()
{
    if (!m_bindings)
        return;
    const QString status = m_bindings->status ? m_bindings->status() : QString();
    const bool busy = m_bindings->isBusy && m_bindings->isBusy();
    const bool stopLike = isStopLike(status);
    const bool down = stopLike && !busy;

    // From now on the status reader decides, and runSelection() no longer asks the core.
    m_statusSeen = true;
    const bool changed = status != m_lastStatus;
    m_lastStatus = status;

    if (m_wasDown && !down) {
        cancelJob();
        m_debounceTimer->stop();
        if (stopLike && busy) {
            openReorderWindow();
        } else {
            // Records stored in the last moments may have been measured while the tunnel was
            // coming up, so they go. A window kept over a silent stop closes too if that stop lies
            // further back than recentProbeWindow.
            pruneRecentRecords();
            if (m_windowOpen && m_silentDownAt && now() - *m_silentDownAt > m_settings.recentProbeWindow)
                m_windowOpen = false;
        }
        m_silentDownAt.reset();
    }
    const TunnelStatus reported = tunnelStatusFromText(status);
    if (reorderWindowOpen() && reported == TunnelStatus::Starting)
        m_windowStartingSeen = true;
    if (reported == TunnelStatus::Started)
        onStarted();
    if (!m_wasDown && down) {
        m_downSince = now();
        // A changed status means the start ended in a stop. If only the busy flag went, as from
        // stopped and busy to stopped, the window is kept and the moment noted, since the start
        // may still follow.
        if (changed) {
            onReorderedStartFailed();
            // A preparation made while down belonged to the start that just ended. One made while
            // the tunnel was up is kept, so the start after this stop can use it.
            if (m_preparedWhileDown)
                m_preparedAt.reset();
        } else if (m_windowOpen) {
            m_silentDownAt = now();
        }
        debounceTrigger(QStringLiteral("tunnel-down"));
    }
    m_wasDown = down;
}

void NodeSelection::onConfigChanged()
{
    if (!m_bindings || !m_bindings->encodedConfig)
        return;
    const QString text = m_bindings->encodedConfig();
    // m_lastConfigText is what the latest run to read the configuration saw, so a notice with the
    // same text starts nothing.
    if (!text.isEmpty() && text != m_lastConfigText)
        trigger(QStringLiteral("config-changed"));
}

// The kinds are split: vpn and other set m_vpnPresent, the rest identify the network. From {wifi}
// to {wifi, vpn} the set stays {wifi} and the generation holds; from {wifi} to {mobile} the
// generation rises and the records are cleared.
void NodeSelection::onConnectivityChanged(const QStringList &kinds)
{
    const bool vpnNow = std::any_of(kinds.begin(), kinds.end(), isVpnOrOther);
    if (vpnNow != m_vpnPresent) {
        m_vpnPresent = vpnNow;
        if (m_bindings && isTunnelDown()) {
            if (vpnNow) {
                // Probes would now run with a VPN link present, so the job ends and the newest
                // records are dropped as doubtful.
                cancelJob();
                pruneRecentRecords();
            } else {
                debounceTrigger(QStringLiteral("vpn-gone"));
            }
        }
    }
    QSet<QString> set;
    for (const QString &k : kinds) {
        if (!isVpnOrOther(k))
            set.insert(k);
    }
    const std::optional<QSet<QString>> previous = m_lastKinds;
    m_lastKinds = set;
    // The first report only sets the baseline; treating it as a change would discard verdicts
    // already gathered.
    if (!previous || *previous == set)
        return;
    // Raising the number makes a late answer from the old network fail the generation test in
    // storeProbeResult().
    ++m_networkGeneration;
    m_probeRecords.clear();
    cancelJob();
    debounceTrigger(QStringLiteral("network-changed"));
}

void NodeSelection::onAppLifecycle(AppState state)
{
    if (state == AppState::Hidden || state == AppState::Paused) {
        m_inBackground = true;
        cancelJob();
        m_debounceTimer->stop();
    } else if (state == AppState::Resumed && m_inBackground) {
        // Cleared before the trigger, because runSelection() ends at once while it is set.
        m_inBackground = false;
        // Half the freshness serves as the cooldown, to renew records before they expire: with a
        // freshness of 10 minutes, a record aged 6 minutes is probed again and one aged 4 is kept.
        trigger(QStringLiteral("app-resumed"),
                std::chrono::duration_cast<Duration>(m_settings.probeFreshness / 2));
    }
}

// ---- reorder window and breaker ------------------------------------------

void NodeSelection::openReorderWindow()
{
    if (!m_preparedAt)
        return;
    const UtcTime preparedAt = *m_preparedAt;
    // Cleared even when the preparation turns out too old, so one preparation serves at most one
    // start.
    m_preparedAt.reset();
    if (now() - preparedAt > m_settings.reorderWindow)
        return;
    m_windowOpen = true;
    m_silentDownAt.reset();
    m_windowOpenedAt = now();
    m_windowReordered = m_preparedReordered;
    m_windowLevel = m_preparedLevel;
    m_windowStartingSeen = false;
    // The earlier failure has now cost one start its reordering. Clearing it lets the next
    // preparation reorder again, even within retryAfterFailedStart.
    if (m_preparedRetryBlocked)
        m_failedReorderedStartAt.reset();
}

bool NodeSelection::reorderWindowOpen()
{
    if (!m_windowOpen)
        return false;
    // Asking closes an expired window. Once Starting was seen there is no time limit, so a slow
    // start is still judged by its outcome.
    if (!m_windowStartingSeen && m_windowOpenedAt && now() - *m_windowOpenedAt > m_settings.reorderWindow)
        m_windowOpen = false;
    return m_windowOpen;
}

void NodeSelection::onStarted()
{
    if (!reorderWindowOpen())
        return;
    m_windowOpen = false;
    if (m_windowReordered) {
        // One step above the level the document was prepared with, never lowering m_level and
        // capped at 2: prepared at 0 with m_level 0 gives 1, prepared at 2 stays 2.
        m_level = std::min(2, std::max(m_level, m_windowLevel + 1));
        m_hardFailures = 0;
        m_softFailures = 0;
    } else {
        // A start that was prepared but not reordered goes straight to the top level and leaves
        // the failure counts alone.
        m_level = 2;
    }
}

void NodeSelection::onReorderedStartFailed()
{
    if (!reorderWindowOpen())
        return;
    m_windowOpen = false;
    if (!m_windowReordered)
        return;
    m_failedReorderedStartAt = now();
    // A failure is hard if the start had reached Starting and soft if it fell back before that.
    if (m_windowStartingSeen)
        ++m_hardFailures;
    else
        ++m_softFailures;
    log(QStringLiteral("reordered start did not come up (hard=%1 soft=%2)").arg(m_hardFailures).arg(m_softFailures));
    // The two counts are not added up: one hard and two soft failures leave the breaker closed,
    // while a second hard or a third soft one opens it.
    if (m_hardFailures >= 2 || m_softFailures >= 3) {
        const UtcTime until = now() + std::chrono::duration_cast<UtcTime::Duration>(m_settings.breakerDuration);
        m_breakerUntil = until;
        m_hardFailures = 0;
        m_softFailures = 0;
        log(QStringLiteral("breaker open: node selection off until ")
            + until.toDateTime().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
        // If writing fails, the breaker still holds through m_breakerUntil for the life of this
        // object.
        if (m_hooks.writeBreakerUntil) {
            try {
                m_hooks.writeBreakerUntil(until.millisecondsSinceEpoch());
            } catch (...) {
            }
        }
    }
}

// ---- selection runs ------------------------------------------------------

QCoro::Task<> NodeSelection::trigger(const QString &reason, std::optional<Duration> cooldown)
{
    return runSingle(SelectionArgs{reason, std::nullopt, {}, cooldown});
}

void NodeSelection::debounceTrigger(const QString &reason)
{
    // Each call restarts the wait and the last reason wins: network-changed followed by
    // tunnel-down within the delay gives one run, logged as tunnel-down.
    m_debounceTimer->stop();
    m_debounceReason = reason;
    m_debounceTimer->start(m_settings.triggerDebounce);
}

QCoro::Task<> NodeSelection::runSingle(SelectionArgs args)
{
    // Called at once when no run is pending; else `args` are dropped.
    std::function<QCoro::Task<bool>()> start = [this, &args] { return runSelectionSafe(std::move(args)); };
    co_await m_runningSelection.run(start);
}

// Callers such as onConfigChanged() do not await the run, so a fault is logged here instead of
// being lost with the task.
QCoro::Task<bool> NodeSelection::runSelectionSafe(SelectionArgs args)
{
    try {
        co_await runSelection(std::move(args));
    } catch (const std::exception &e) {
        log(QStringLiteral("selection run failed: ") + ClientError::describe(e));
    } catch (...) {
        log(QStringLiteral("selection run failed"));
    }
    co_return true;
}

QCoro::Task<> NodeSelection::runSelection(SelectionArgs args)
{
    QPointer<NodeSelection> self(this);
    if (!m_bindings || !isEnabled() || !isTunnelDown() || m_inBackground)
        co_return;
    const quint64 bindingsId = m_bindingsId;

    if (!m_statusSeen) {
        if (!m_coreConfirmedDown) {
            // Set before the query, so that a query that throws leaves the answer at false. Later
            // runs then end early until a tunnel notice arrives or bind() resets it.
            m_coreConfirmedDown = false;
            QString answer = tunnelStatusText(TunnelStatus::Stopped);
            if (m_bindings->queryCoreStatus) {
                const auto query = m_bindings->queryCoreStatus;
                answer = co_await query();
            }
            if (!self || m_bindingsId != bindingsId || !m_bindings)
                co_return;
            m_coreConfirmedDown = isStopLike(answer);
            // A notice may have arrived during the query. The status reader then decides alone;
            // otherwise the core's answer must be stop-like too.
            if (!isTunnelDown() || (!*m_coreConfirmedDown && !m_statusSeen))
                co_return;
        } else if (!*m_coreConfirmedDown && !m_statusSeen) {
            co_return;
        }
    }

    std::optional<ProbeGraph> graph;
    if (args.document) {
        graph = tryBuildProbeGraph(*args.document);
    } else {
        const QString text = m_bindings->encodedConfig ? m_bindings->encodedConfig() : QString();
        m_lastConfigText = text;
        if (text.isEmpty())
            co_return;
        graph = buildProbeGraphFromEncoded(text);
    }
    if (!graph || graph->nodes().empty())
        co_return;

    // Taken before the wait, so a network change during the connectivity check is noticed below
    // and ends the run.
    const quint64 generation = m_networkGeneration;
    std::optional<QStringList> kinds;
    if (m_hooks.checkConnectivity) {
        const auto check = m_hooks.checkConnectivity;
        try {
            kinds = co_await check();
        } catch (...) {
            kinds.reset();
        }
    }
    // Unknown kinds end the run just as a vpn or other link does, so without a checkConnectivity
    // hook nothing is probed.
    if (!self || !kinds || std::any_of(kinds->begin(), kinds->end(), isVpnOrOther))
        co_return;
    if (m_bindingsId != bindingsId || !m_bindings || !isTunnelDown() || m_inBackground || m_vpnPresent
        || generation != m_networkGeneration)
        co_return;

    // Runs share this token until cancelJob() drops it, so one cancel reaches the probes of
    // several runs.
    if (!m_jobToken)
        m_jobToken = CancelToken::create();
    const CancelTokenPtr token = m_jobToken;
    const UtcTime runNow = now();

    // Each node once (by probe key): the start's candidates, the chosen
    // entry's nodes, then every node.
    std::vector<PlannedProbe> list;
    QSet<QString> keys;
    std::vector<std::pair<const ProbeNode *, bool>> order;
    for (const ProbeNode &n : args.candidates)
        order.emplace_back(&n, true);
    std::optional<QString> zone = m_bindings->selectedZone ? m_bindings->selectedZone() : std::nullopt;
    const QString entry = zone && !zone->isEmpty() ? *zone : QStringLiteral("auto");
    for (const ProbeNode *n : expandEntry(*graph, entry))
        order.emplace_back(n, true);
    for (const ProbeNode &n : graph->nodes())
        order.emplace_back(&n, false);
    // The first mention of a key wins, and with it the priority. Candidate A, entry nodes A and B
    // and graph nodes A, B and C give A and B with priority and C without.
    for (const auto &[node, priority] : order) {
        const QString key = node->probeKey();
        if (keys.contains(key))
            continue;
        keys.insert(key);
        list.push_back({*node, priority});
    }

    const Duration cooldown = args.cooldown.value_or(m_settings.probeCooldown);
    int submitted = 0;
    for (const PlannedProbe &p : list) {
        const auto record = m_probeRecords.constFind(p.node.probeKey());
        if (record != m_probeRecords.constEnd() && record->generation == generation) {
            // A record dated after runNow, as when the clock was set back, does not hold off a new
            // probe.
            const auto age = runNow - record->storedAt;
            if (age.count() >= 0 && age < cooldown)
                continue;
        }
        // Counted before the call, because the coroutine starts running at once and lowers the
        // count when its answer is in. The call is not awaited, so the run ends while probes are
        // still out.
        ++m_probesInFlight;
        ++submitted;
        probeAndStore(bindingsId, p.node, token, generation, p.priority);
    }
    if (submitted > 0)
        log(QStringLiteral("probing %1/%2 nodes (%3)").arg(submitted).arg(list.size()).arg(args.reason));
}

QCoro::Task<> NodeSelection::probeAndStore(quint64 bindingsId, ProbeNode node, CancelTokenPtr token,
                                           quint64 generation, bool priority)
{
    QPointer<NodeSelection> self(this);
    const std::optional<ProbeResult> answer = co_await submitProbe(node, token, priority);
    if (!self)
        co_return;
    --m_probesInFlight;
    storeProbeResult(bindingsId, node, answer, token, generation);
}

QCoro::Task<std::optional<ProbeResult>> NodeSelection::submitProbe(const ProbeNode &node, const CancelTokenPtr &token,
                                                                   bool priority)
{
    // The ALPN list is part of the key, so nodes that differ only there do not share a task: h2
    // and http/1.1 give a key ending in "|h2,http/1.1|true".
    const QString key = QStringLiteral("node|") + node.probeKey() + u'|' + node.alpn.join(u',') + QStringLiteral("|true");
    KeyedTaskPool &pool = m_hooks.taskPool ? m_hooks.taskPool() : NodeProber::pool();
    QPointer<NodeSelection> self(this);
    return pool.submit<ProbeResult>(key, [self, node](AbortSignalPtr signal) {
        return self ? self->probeNodeTimed(node, std::move(signal)) : abortedProbe();
    }, token, priority);
}

QCoro::Task<ProbeResult> NodeSelection::probeNodeTimed(ProbeNode node, AbortSignalPtr abort)
{
    const UtcTime wallStart = now();
    const auto monoStart = Clock::instance().monotonicNow();
    const auto probe = m_hooks.probe;
    ProbeResult result = probe ? co_await probe(node, std::move(abort)) : ProbeResult::tcpError();
    const auto limit = KeyedTaskPool::kSharedTimeLimit;
    // Both clocks are checked, since the monotonic one may stand still while the system sleeps. A
    // probe that overran on either is reported as aborted and leaves no verdict.
    if (Clock::instance().monotonicNow() - monoStart > limit || now() - wallStart > limit)
        co_return ProbeResult::aborted();
    co_return result;
}

void NodeSelection::storeProbeResult(quint64 bindingsId, const ProbeNode &node, const std::optional<ProbeResult> &answer,
                                     const CancelTokenPtr &token, quint64 generation)
{
    // An absent or aborted answer stores nothing but still wakes the listeners. A real answer that
    // no longer fits the job, network, binding or tunnel state is dropped without waking them.
    if (answer && !answer->isAborted()) {
        if (token->isCancelled() || m_networkGeneration != generation || !m_bindings || m_bindingsId != bindingsId
            || !isTunnelDown())
            return;
        // A result that yields no verdict is recorded as failed.
        const ProbeVerdict verdict = ProbeVerdict::fromResult(*answer).value_or(ProbeVerdict::failed());
        m_probeRecords.insert(node.probeKey(), ProbeRecord{verdict, now(), generation});
        emit recordsChanged();
    }
    notifyResultListeners();
}

quint64 NodeSelection::addResultListener(std::function<void()> listener)
{
    const quint64 id = m_nextListenerId++;
    m_resultListeners.emplace_back(id, std::move(listener));
    return id;
}

void NodeSelection::removeResultListener(quint64 id)
{
    std::erase_if(m_resultListeners, [id](const auto &l) { return l.first == id; });
}

void NodeSelection::notifyResultListeners()
{
    // Iterates over a copy, because a listener may add or remove listeners while it runs.
    const auto listeners = m_resultListeners;
    for (const auto &l : listeners)
        l.second();
}

void NodeSelection::pruneRecentRecords()
{
    const UtcTime cutoff = now() - std::chrono::duration_cast<UtcTime::Duration>(m_settings.recentProbeWindow);
    m_probeRecords.removeIf([cutoff](const QHash<QString, ProbeRecord>::iterator &it) {
        // Removes the newest records, not the oldest: with a window of 5 s, a record 3 s old goes
        // and one 10 s old stays.
        return it->storedAt > cutoff;
    });
}

void NodeSelection::cancelJob()
{
    if (m_jobToken) {
        const CancelTokenPtr token = m_jobToken;
        // Let go before cancelling, so code run by cancel() finds no current job and cannot cancel
        // the same token again.
        m_jobToken.reset();
        token->cancel();
    }
}

// ---- the start -------------------------------------------------------------

void NodeSelection::attachToStartPreparation()
{
    const QPointer<NodeSelection> self(this);
    StartPreparation::attachNodeSelection([self](Json document, std::optional<QString> entry) -> QCoro::Task<Json> {
        if (!self) {
            logConnectAttempt(false, QStringLiteral("not-attached"), 0, 0);
            // The document is passed as a parameter so that it lives in the coroutine frame, which
            // outlasts this temporary lambda.
            return [](Json unchanged) -> QCoro::Task<Json> { co_return unchanged; }(std::move(document));
        }
        return self->prepareConfigSafe(std::move(document), entry);
    });
}

QCoro::Task<Json> NodeSelection::prepareConfigSafe(Json document, std::optional<QString> entry)
{
    QPointer<NodeSelection> self(this);
    bool failed = false;
    Json result;
    try {
        // Works on a copy, so that after a fault the untouched document can be returned and the
        // start goes ahead with it.
        result = co_await prepareConfigForStart(document, entry);
    } catch (...) {
        failed = true;
    }
    if (failed) {
        if (self)
            logConnectAttempt(false, QStringLiteral("error"), 0, 0);
        co_return document;
    }
    co_return result;
}

QCoro::Task<Json> NodeSelection::prepareConfigForStart(Json document, std::optional<QString> entry)
{
    QPointer<NodeSelection> self(this);
    if (!m_bindings || isBreakerOpen()) {
        logConnectAttempt(false, isBreakerOpen() ? QStringLiteral("breaker-open") : QStringLiteral("not-attached"), 0, 0);
        co_return document;
    }
    if (!document.is_object()) {
        logConnectAttempt(false, QStringLiteral("unparseable"), 0, 0);
        co_return document;
    }
    const std::optional<ProbeGraph> graph = buildProbeGraph(document); // an ALPN fault throws: "error"
    if (!graph || graph->nodes().empty()) {
        logConnectAttempt(false, QStringLiteral("no-nodes"), 0, 0);
        co_return document;
    }

    const int level = currentLevel();
    const int nodes = static_cast<int>(graph->nodes().size());
    // Noted before the refusals below, so a start left in its old order is followed through a
    // window as well. The pre-start wait also counts towards the age that openReorderWindow()
    // checks.
    m_preparedAt = now();
    m_preparedReordered = false;
    m_preparedRetryBlocked = false;
    m_preparedWhileDown = isTunnelDown();
    m_preparedLevel = level;

    if (m_failedReorderedStartAt) {
        // After a reordered start that failed, the next one within this time keeps the original
        // order. A failure exactly retryAfterFailedStart ago still blocks.
        if (now() - *m_failedReorderedStartAt <= m_settings.retryAfterFailedStart) {
            m_preparedRetryBlocked = true;
            logConnectAttempt(false, QStringLiteral("retry-after-failed-start"), level, nodes);
            co_return document;
        }
        m_failedReorderedStartAt.reset();
    }
    if (m_vpnPresent && isTunnelDown()) {
        logConnectAttempt(false, QStringLiteral("vpn-in-path"), level, nodes);
        co_return document;
    }

    const QString entryTag = entry && !entry->isEmpty() ? *entry : QStringLiteral("auto");
    const auto blocked = m_bindings->isCountryBlocked;
    // Captures its own copy of the reader, because m_bindings may be replaced during the pre-start
    // wait.
    const std::function<bool(const QString &)> lockedGroup = [blocked](const QString &tag) {
        return ::isCountryLocked(tag, blocked);
    };
    ReorderPlan plan = planReorder(entryTag, lockedGroup, level, *graph, freshProbeResults());

    // Only a lack of reachable nodes is worth a wait, as new verdicts can change that outcome. The
    // second plan uses the same level and whatever verdicts are fresh by then.
    if (!plan.ok && plan.code == u"nothing-reachable" && isTunnelDown()) {
        std::vector<ProbeNode> candidates;
        for (const ProbeNode *n : expandEntry(*graph, entryTag, lockedGroup))
            candidates.push_back(*n);
        co_await probeBeforeStart(document, std::move(candidates));
        if (!self)
            co_return document;
        plan = planReorder(entryTag, lockedGroup, level, *graph, freshProbeResults());
    }
    if (!plan.ok) {
        logConnectAttempt(false, plan.code, level, nodes);
        co_return document;
    }

    UrlTestReorder reordered = reorderUrlTestMembers(document, plan, &*graph);
    if (reordered.outcome == UrlTestReorder::Outcome::Declined) {
        logConnectAttempt(false, QStringLiteral("filter-declined"), level, nodes);
        co_return document;
    }
    if (reordered.outcome == UrlTestReorder::Outcome::Unchanged) {
        logConnectAttempt(false, QStringLiteral("order-unchanged"), level, nodes);
        co_return document;
    }
    m_preparedReordered = true;
    logConnectAttempt(true, QStringLiteral("ok"), level, nodes, static_cast<int>(plan.promoted.size()),
                      static_cast<int>(plan.failedLast.size()));
    co_return std::move(reordered.document);
}

QCoro::Task<> NodeSelection::probeBeforeStart(Json document, std::vector<ProbeNode> candidates)
{
    if (candidates.empty())
        co_return;
    QPointer<NodeSelection> self(this);
    auto done = std::make_shared<Latch>();
    // Has no parent and lives in the coroutine frame, so the wait ends at preStartWait even if the
    // selection is destroyed meanwhile.
    Timer timer;
    timer.setSingleShot(true);
    connect(&timer, &Timer::timeout, done.get(), &Latch::open);
    timer.start(m_settings.preStartWait);

    // Three good nodes are enough, or all of them when there are fewer. With five candidates the
    // wait ends at the third good verdict; with two, one good and one failed also end it, since
    // both have verdicts.
    const size_t need = std::min<size_t>(3, candidates.size());
    QStringList keys;
    for (const ProbeNode &n : candidates)
        keys << n.probeKey();
    const std::function<void()> check = [self, done, keys, need] {
        if (!self || done->isOpen())
            return;
        const ProbeVerdicts fresh = self->freshProbeResults();
        size_t withVerdict = 0;
        size_t ok = 0;
        for (const QString &k : keys) {
            const auto it = fresh.constFind(k);
            if (it == fresh.constEnd())
                continue;
            ++withVerdict;
            if (it->ok)
                ++ok;
        }
        if (ok >= need || withVerdict == size_t(keys.size()))
            done->open();
    };
    // Registered before the run starts, so an answer that comes in at once is not missed.
    const quint64 listener = addResultListener(check);

    // The run ends once it has submitted its probes; with none in flight
    // then there is nothing to wait for.
    openWhenIdle(self, runSingle(SelectionArgs{QStringLiteral("connect"), std::move(document), std::move(candidates), std::nullopt}),
                 done);

    co_await done->wait();
    timer.stop();
    // The latch may have been opened by the timer or an idle run, so the listener is still
    // registered and has to be taken out here.
    if (self)
        self->removeResultListener(listener);
}

QCoro::Task<> NodeSelection::openWhenIdle(QPointer<NodeSelection> self, QCoro::Task<> run, std::shared_ptr<Latch> latch)
{
    co_await std::move(run);
    // Covers a run that ended early or skipped every node through the cooldown: no answer would
    // come, and the start would otherwise wait for the full timeout.
    if (self && self->probesInFlight() == 0)
        latch->open();
}


#include "moc_nodeselection.cpp"
