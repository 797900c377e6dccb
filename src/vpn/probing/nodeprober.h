#pragma once

#include "async.h"
#include "pending.h"
#include "raceoutcome.h"
#include "serverrow.h"
#include "probegraph.h"
#include "taskpool.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace NodeProber {

// Waits for the first of: `work` gives a value, `work` fails ("error"),
// `timeout` passes ("timeout"; none means no limit), `abort` settles
// ("aborted"). A value that arrives after the race was decided goes to
// `onLate` (its exceptions swallowed). Timers run on the process clock.
template<typename T>
QCoro::Task<RaceOutcome<T>> raceWithTimeout(std::shared_ptr<Pending<T>> work,
                                            std::optional<std::chrono::milliseconds> timeout,
                                            std::shared_ptr<Pending<bool>> abort,
                                            std::function<void(const T &)> onLate = {})
{
    struct State
    {
        Latch decided;
        RaceOutcome<T> outcome;
        Timer timer;
        bool decide(RaceOutcome<T> o)
        {
            if (decided.isOpen())
                return false;
            outcome = std::move(o);
            timer.stop();
            decided.open();
            return true;
        }
    };
    auto state = std::make_shared<State>();
    const std::weak_ptr<State> weak = state;
    work->onSettled([weak, onLate](const std::optional<T> &value) {
        const auto s = weak.lock();
        const bool decided = s && s->decided.isOpen();
        if (value && (decided || !s)) {
            if (onLate) {
                try {
                    onLate(*value);
                } catch (...) {
                }
            }
            return;
        }
        if (s)
            s->decide(value ? RaceOutcome<T>{std::nullopt, value} : RaceOutcome<T>{QStringLiteral("error"), std::nullopt});
    });
    if (abort) {
        abort->onSettled([weak](const std::optional<bool> &) {
            if (const auto s = weak.lock())
                s->decide({QStringLiteral("aborted"), std::nullopt});
        });
    }
    if (timeout && !state->decided.isOpen()) {
        state->timer.setSingleShot(true);
        QObject::connect(&state->timer, &Timer::timeout, &state->timer, [weak] {
            if (const auto s = weak.lock())
                s->decide({QStringLiteral("timeout"), std::nullopt});
        });
        state->timer.start(*timeout);
    }
    co_await state->decided.wait();
    RaceOutcome<T> outcome = state->outcome;
    co_return outcome;
}

inline constexpr std::chrono::milliseconds kTcpTimeout{3000};
inline constexpr std::chrono::milliseconds kTlsTimeout{4000};
inline constexpr std::chrono::milliseconds kServerTimeout{4000};
inline constexpr quint16 kServerPort = 443;

// The shared probe pool (six runs, 12 s each).
KeyedTaskPool &pool();

// Probes one node: a TCP connection to server:port (3 s once name
// resolution is done), then, when `sni` is given, a verified TLS handshake
// with that server name and the ALPN protocols (4 s). Never fails: every
// failure is a reason in the result. Leaves no connection open, also when
// `abort` fires midway.
QCoro::Task<ProbeResult> probeNode(QString server, int port, AbortSignalPtr abort, QStringList alpn,
                                   std::optional<QString> sni);

// Where a row is probed: the zone in lower case under `zoneDomain` when the
// row has a zone, else its address; empty when it has neither.
QString probeHostFor(const ServerRow &row, const QString &zoneDomain);
// The installation's zone domain.
QString zoneDomain();

// Rows taken country by country in turn (countries in order of their first
// row, rows of a country in list order). Gives indexes into `rows`.
QList<int> interleaveByCountry(const QList<ServerRow> &rows);

// The TCP connection time to host:port (name resolution included), or none:
// 4 s once the name is resolved; nothing is sent and the connection is
// dropped at once.
QCoro::Task<std::optional<int>> measureServerLatency(QString host, AbortSignalPtr abort,
                                                     quint16 port = kServerPort);
// The same through the shared pool under "tcp|host|port", at ordinary
// priority; none at once for an empty host.
QCoro::Task<std::optional<int>> probeServer(QString host, CancelTokenPtr token, quint16 port = kServerPort);

// Probes every row in interleaved order without waiting for one before the
// next (the pool runs six at a time; rows with the same host share one
// probe) and reports each as (row index, latency or none) while the token is
// not cancelled. Ends when every row has been handled.
QCoro::Task<> probeServers(QList<ServerRow> rows, CancelTokenPtr token,
                           std::function<void(int row, std::optional<int> latencyMs)> onResult,
                           QString zoneDomain, quint16 port = kServerPort);

} // namespace NodeProber
