#pragma once

#include <QHash>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

// The platform's protected per-user credential storage (Windows Credential
// Manager, the Secret Service, the macOS Keychain). Secrets go here and never
// into the preferences. Every operation answers; nothing is thrown.
class CredentialStore
{
public:
    enum class Outcome {
        Done,        // read, written or removed
        NotFound,    // the store answered and holds nothing under the key
        Unavailable, // no store could be reached, or it refused
    };

    struct Answer
    {
        Outcome outcome = Outcome::Done;
        std::optional<QString> value; // what a read found
        QString detail;               // why the store was unavailable; never holds a secret

        bool reachable() const { return outcome != Outcome::Unavailable; }
    };

    virtual ~CredentialStore() = default;

    virtual QCoro::Task<Answer> read(const QString &key) = 0;
    virtual QCoro::Task<Answer> write(const QString &key, const QString &value) = 0;
    // Removing a key that holds nothing is Done (or NotFound), never an error.
    virtual QCoro::Task<Answer> remove(const QString &key) = 0;

    // The platform's store, unless a test installed another.
    static CredentialStore &instance();
    // nullptr restores the platform's store. The caller keeps ownership.
    static void setInstance(CredentialStore *store);
};

// The platform's store through QtKeychain. A store that does not answer
// within the time limit counts as unavailable.
class KeychainCredentialStore final : public CredentialStore
{
public:
    static constexpr const char *kDefaultService = "com.tessary.lumvaren";
    static constexpr std::chrono::seconds kTimeLimit{10};

    explicit KeychainCredentialStore(QString service = QString::fromLatin1(kDefaultService));

    QCoro::Task<Answer> read(const QString &key) override;
    QCoro::Task<Answer> write(const QString &key, const QString &value) override;
    QCoro::Task<Answer> remove(const QString &key) override;

private:
    QString m_service;
};

// A store in memory, for tests: it can be made unreachable, as a machine
// without a keyring is.
class MemoryCredentialStore final : public CredentialStore
{
public:
    QCoro::Task<Answer> read(const QString &key) override;
    QCoro::Task<Answer> write(const QString &key, const QString &value) override;
    QCoro::Task<Answer> remove(const QString &key) override;

    void setReachable(bool reachable) { m_reachable = reachable; }
    bool isReachable() const { return m_reachable; }
    std::optional<QString> peek(const QString &key) const;
    void put(const QString &key, const QString &value) { m_values.insert(key, value); }
    int readCount() const { return m_reads; }
    int writeCount() const { return m_writes; }

private:
    QHash<QString, QString> m_values;
    bool m_reachable = true;
    int m_reads = 0;
    int m_writes = 0;
};
