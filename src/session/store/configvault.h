#pragma once

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

// Where the key that seals the stored VPN configuration is kept: the
// platform's credential store. Reads and writes answer; nothing is thrown.
class ConfigKeyStore
{
public:
    struct ReadAnswer
    {
        bool reachable = true;
        std::optional<QByteArray> key; // absent: the store holds none
    };

    virtual ~ConfigKeyStore() = default;
    virtual QCoro::Task<ReadAnswer> readKey() = 0;
    // False when the store could not be reached or refused.
    virtual QCoro::Task<bool> writeKey(QByteArray key) = 0;
};

// A key store in memory (tests, and a machine without a credential store
// when one is asked to pretend otherwise).
class MemoryConfigKeyStore final : public ConfigKeyStore
{
public:
    QCoro::Task<ReadAnswer> readKey() override;
    QCoro::Task<bool> writeKey(QByteArray key) override;

    void setReachable(bool reachable) { m_reachable = reachable; }
    const std::optional<QByteArray> &key() const { return m_key; }

private:
    bool m_reachable = true;
    std::optional<QByteArray> m_key;
};

class CredentialStore;

// The key kept in the platform's credential store (base64 text under
// "vpn_config_key").
class CredentialConfigKeyStore final : public ConfigKeyStore
{
public:
    static constexpr const char *kKeyName = "vpn_config_key";

    // Over CredentialStore::instance() at the time of each call, or `store`.
    explicit CredentialConfigKeyStore(CredentialStore *store = nullptr) : m_store(store) {}
    QCoro::Task<ReadAnswer> readKey() override;
    QCoro::Task<bool> writeKey(QByteArray key) override;

private:
    CredentialStore &store() const;
    CredentialStore *m_store;
};

// Seals the VPN configuration for the preferences with AES-256-GCM: the
// stored text is "lvseal1:" followed by base64 of nonce, ciphertext and tag.
namespace ConfigSeal {

inline constexpr int kKeyBytes = 32;

// A fresh random key (absent when the random source fails).
std::optional<QByteArray> newKey();
// The sealed text, bound to `label` (the preference key it is stored under).
std::optional<QString> seal(const QByteArray &key, const QString &plain, const QString &label);
// The plain text, or absent when the text is not sealed with this key and
// label, or was changed.
std::optional<QString> open(const QByteArray &key, const QString &sealed, const QString &label);

} // namespace ConfigSeal
