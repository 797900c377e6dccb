/*
 * Loads the server rows, hands them to the prober and folds each result into a progress record
 * that observers read after progressChanged. Each run that has rows gets its own token, and a
 * result counts only while its token is the current, uncancelled one; that is how a newer run
 * shuts out the results of an older one.
 */
#include "latencytest.h"

#include <QPointer>

ServerLatencyTest::ServerLatencyTest(RowsLoader loadServers, QObject *parent)
    : QObject(parent)
    , m_loadServers(std::move(loadServers))
    , m_zoneDomain(NodeProber::zoneDomain())
{
}

ServerLatencyTest::~ServerLatencyTest()
{
    cancel();
}

NodeProber::ServerRow ServerLatencyTest::rowFromMap(const QVariantMap &row)
{
    return {row.value(QStringLiteral("country")).toString(), row.value(QStringLiteral("zone")).toString(),
            row.value(QStringLiteral("addr")).toString()};
}

QCoro::Task<> ServerLatencyTest::run(bool force)
{
    if (m_ran && !force)
        co_return;
    m_ran = true;
    // The object may be destroyed while the load is awaited, so the loader is copied to a local
    // and `self` is checked before a member is touched again.
    QPointer<ServerLatencyTest> self(this);
    const RowsLoader load = m_loadServers;
    std::optional<QList<NodeProber::ServerRow>> rows;
    if (load)
        rows = co_await load();
    if (!self || !rows || rows->isEmpty())
        co_return;

    m_progress = LatencyTestProgress{static_cast<int>(rows->size()), 0, std::nullopt};
    emit progressChanged();
    if (m_token)
        m_token->cancel();
    const CancelTokenPtr token = CancelToken::create();
    m_token = token;
    // Runs on its own; results arrive as they come.
    NodeProber::probeServers(*rows, token, [self, token](int, std::optional<int> latency) {
        if (self)
            self->onResult(token, latency);
    }, m_zoneDomain, m_port);
}

QCoro::Task<> ServerLatencyTest::refresh()
{
    m_progress.reset();
    m_ran = false;
    emit progressChanged();
    co_await run(true);
}

void ServerLatencyTest::cancel()
{
    if (m_token)
        m_token->cancel();
}

void ServerLatencyTest::onResult(const CancelTokenPtr &token, std::optional<int> latency)
{
    if (token != m_token || token->isCancelled() || !m_progress)
        return;
    m_progress->done += 1;
    // With a best of 80, a result of 95 leaves it and 60 replaces it; an absent latency raises
    // `done` alone.
    if (latency && (!m_progress->best || *m_progress->best > *latency))
        m_progress->best = latency;
    emit progressChanged();
}

#include "moc_latencytest.cpp"
