#pragma once

#include "latencytestprogress.h"
#include "nodeprober.h"
#include "taskpool.h"

#include <QObject>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

// The dashboard's latency test of the server list: one test per dashboard
// state unless forced, its progress record and the token that withdraws it.
// Results of a superseded or withdrawn test are not counted.
class ServerLatencyTest : public QObject
{
    Q_OBJECT
    /// A test has produced a progress record.
    Q_PROPERTY(bool hasProgress READ hasProgress NOTIFY progressChanged)
    /// Servers in the current test.
    Q_PROPERTY(int total READ total NOTIFY progressChanged)
    /// Results received so far, failures included.
    Q_PROPERTY(int done READ done NOTIFY progressChanged)
    /// The smallest latency received so far in milliseconds, or -1.
    Q_PROPERTY(int best READ best NOTIFY progressChanged)

public:
    // Loads the server list and gives a fixed copy of it, or absent when the
    // screen is gone or nothing can give the list.
    using RowsLoader = std::function<QCoro::Task<std::optional<QList<NodeProber::ServerRow>>>()>;

    explicit ServerLatencyTest(RowsLoader loadServers, QObject *parent = nullptr);
    ~ServerLatencyTest() override;

    bool hasProgress() const { return m_progress.has_value(); }
    int total() const { return m_progress ? m_progress->total : 0; }
    int done() const { return m_progress ? m_progress->done : 0; }
    int best() const { return m_progress && m_progress->best ? *m_progress->best : -1; }
    std::optional<LatencyTestProgress> progress() const { return m_progress; }
    bool ran() const { return m_ran; }

    // Where the rows are probed (tests point these at loopback).
    void setZoneDomain(const QString &domain) { m_zoneDomain = domain; }
    void setPort(quint16 port) { m_port = port; }

    // Starts a test unless one ran already and `force` is false. Returns
    // once the probes are submitted; it does not wait for them.
    QCoro::Task<> run(bool force = false);
    // The refresh action: forgets the progress and runs a forced test.
    QCoro::Task<> refresh();
    // Withdraws the running test (the screen goes away).
    void cancel();

    static NodeProber::ServerRow rowFromMap(const QVariantMap &row);

signals:
    void progressChanged();

private:
    void onResult(const CancelTokenPtr &token, std::optional<int> latency);

    RowsLoader m_loadServers;
    QString m_zoneDomain;
    quint16 m_port = NodeProber::kServerPort;
    bool m_ran = false;
    std::optional<LatencyTestProgress> m_progress;
    CancelTokenPtr m_token;
};
