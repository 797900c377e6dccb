/*
 * Runs credential reads, writes and removals as QtKeychain jobs and turns each result into an
 * Answer that a coroutine can await. The keychain methods build a job for their service and key
 * and hand it to runJob, which starts it, waits on a latch opened by the job's end or by a time
 * limit, and returns what was recorded. The memory store gives the same kinds of answer from a
 * hash, without waiting. instance() picks the store installed through setInstance, or else one
 * keychain store built on first need.
 */
#include "credentialstore.h"

#include "async.h"
#include "clock.h"

#include <qt6keychain/keychain.h>

#include <memory>

namespace {

CredentialStore *g_installedStore = nullptr;

// Shared by the waiting coroutine and the callback on the job, so the callback of a job that ends
// after the time limit still finds a live latch.
struct JobWait
{
    Latch latch;
    CredentialStore::Answer answer;
};

CredentialStore::Answer answerOf(QKeychain::Job *job)
{
    CredentialStore::Answer a;
    switch (job->error()) {
    case QKeychain::NoError:
        a.outcome = CredentialStore::Outcome::Done;
        // Write and delete jobs also end up here; the cast gives null for them and value stays
        // absent.
        if (auto *reader = qobject_cast<QKeychain::ReadPasswordJob *>(job))
            a.value = reader->textData();
        break;
    case QKeychain::EntryNotFound:
        a.outcome = CredentialStore::Outcome::NotFound;
        break;
    default:
        a.outcome = CredentialStore::Outcome::Unavailable;
        a.detail = job->errorString();
        if (a.detail.isEmpty())
            a.detail = QStringLiteral("credential store error %1").arg(int(job->error()));
        break;
    }
    return a;
}

// Starts the job and waits for its end, at most the store's time limit. The
// job deletes itself when it ends, also after the limit passed.
QCoro::Task<CredentialStore::Answer> runJob(QKeychain::Job *job)
{
    auto wait = std::make_shared<JobWait>();
    // Connected before start(), so that a job ending inside start() is noticed. Whichever of job
    // and timer opens the latch first decides the answer; the later one returns at the check.
    QObject::connect(job, &QKeychain::Job::finished, &wait->latch, [wait](QKeychain::Job *j) {
        if (wait->latch.isOpen())
            return;
        wait->answer = answerOf(j);
        wait->latch.open();
    });
    job->start();
    if (!wait->latch.isOpen()) {
        Timer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &Timer::timeout, &wait->latch, [wait] {
            if (wait->latch.isOpen())
                return;
            wait->answer.outcome = CredentialStore::Outcome::Unavailable;
            wait->answer.detail = QStringLiteral("the credential store did not answer within %1 s")
                                      .arg(KeychainCredentialStore::kTimeLimit.count());
            wait->latch.open();
        });
        limit.start(KeychainCredentialStore::kTimeLimit);
        co_await wait->latch.wait();
    }
    CredentialStore::Answer out = wait->answer;
    co_return out;
}

} // namespace

CredentialStore &CredentialStore::instance()
{
    if (g_installedStore)
        return *g_installedStore;
    static KeychainCredentialStore platform;
    return platform;
}

void CredentialStore::setInstance(CredentialStore *store)
{
    // instance() hands out this plain pointer until it is replaced, so a store must be uninstalled
    // before it is destroyed.
    g_installedStore = store;
}

KeychainCredentialStore::KeychainCredentialStore(QString service) : m_service(std::move(service)) {}

QCoro::Task<CredentialStore::Answer> KeychainCredentialStore::read(const QString &key)
{
    // Not a coroutine itself: the key is handed to the job before runJob can suspend, so the
    // caller's string need not outlive this call.
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    return runJob(job);
}

QCoro::Task<CredentialStore::Answer> KeychainCredentialStore::write(const QString &key, const QString &value)
{
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setTextData(value);
    return runJob(job);
}

QCoro::Task<CredentialStore::Answer> KeychainCredentialStore::remove(const QString &key)
{
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    return runJob(job);
}

QCoro::Task<CredentialStore::Answer> MemoryCredentialStore::read(const QString &key)
{
    // Counted before the reachability check, so refused reads count too; write counts just the
    // accepted ones.
    ++m_reads;
    if (!m_reachable)
        co_return Answer{Outcome::Unavailable, std::nullopt, QStringLiteral("no credential store in this test")};
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        co_return Answer{Outcome::NotFound, std::nullopt, {}};
    co_return Answer{Outcome::Done, *it, {}};
}

QCoro::Task<CredentialStore::Answer> MemoryCredentialStore::write(const QString &key, const QString &value)
{
    if (!m_reachable)
        co_return Answer{Outcome::Unavailable, std::nullopt, QStringLiteral("no credential store in this test")};
    ++m_writes;
    m_values.insert(key, value);
    co_return Answer{Outcome::Done, std::nullopt, {}};
}

QCoro::Task<CredentialStore::Answer> MemoryCredentialStore::remove(const QString &key)
{
    if (!m_reachable)
        co_return Answer{Outcome::Unavailable, std::nullopt, QStringLiteral("no credential store in this test")};
    const bool had = m_values.remove(key) > 0;
    co_return Answer{had ? Outcome::Done : Outcome::NotFound, std::nullopt, {}};
}

std::optional<QString> MemoryCredentialStore::peek(const QString &key) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        return std::nullopt;
    return *it;
}
