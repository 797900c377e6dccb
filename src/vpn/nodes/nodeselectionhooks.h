#pragma once

#include "probegraph.h"
#include "taskpool.h"
#include "utctime.h"

#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

// The application's lifecycle as node selection sees it.
enum class NodeAppState { Resumed, Inactive, Hidden, Paused, Detached };

// What node selection needs of the platform, fixed when it is made: the
// probe pool, the probe, the clock, connectivity, the application's
// lifecycle and the stored breaker. Tests give their own.
struct NodeSelectionHooks
{
    std::function<KeyedTaskPool &()> taskPool;
    // Probes one node; the pool's abort signal is passed on.
    std::function<QCoro::Task<ProbeResult>(ProbeNode, AbortSignalPtr)> probe;
    std::function<UtcTime()> clock;
    // The current connection kinds ("wifi", "ethernet", "mobile", "vpn",
    // "other", ...), or absent when they cannot be read.
    std::function<QCoro::Task<std::optional<QStringList>>()> checkConnectivity;
    // Subscribes to changed lists of kinds (a list equal to the one
    // before it is not delivered); gives the way to unsubscribe.
    std::function<std::function<void()>(std::function<void(const QStringList &)>)> connectivityChanges;
    // Connects the application's lifecycle notifications to the given
    // callback; gives the way to disconnect.
    std::function<std::function<void()>(std::function<void(NodeAppState)>)> observeLifecycle;
    std::function<std::optional<qint64>()> readBreakerUntil;
    std::function<void(qint64)> writeBreakerUntil;

    // The production hooks: the shared probe pool, the node prober, the
    // process clock, the network interfaces, the application object and
    // the preferences.
    static NodeSelectionHooks production();
};
