#include "preferencesstore.h"

#include "preferences.h"
#include "sessionlog.h"
#include "storagekeys.h"

PreferencesStore::PreferencesStore(Preferences &prefs, CredentialStore &credentials)
    : m_prefs(prefs), m_credentials(credentials)
{
}

QCoro::Task<std::unique_ptr<PreferencesStore>> PreferencesStore::open(Preferences &prefs,
                                                                       CredentialStore &credentials)
{
    std::unique_ptr<PreferencesStore> store(new PreferencesStore(prefs, credentials));
    co_await store->loadToken();
    co_return store;
}

bool PreferencesStore::mayHoldToken() const
{
    // Every path that stores a token also keeps, in the preferences, the
    // user, the device or the token's time; an earlier installation kept the
    // token itself there.
    return m_prefs.contains(StorageKeys::currentUser()) || m_prefs.contains(StorageKeys::currentDeviceId())
        || m_prefs.contains(StorageKeys::authTokenTimestamp()) || m_prefs.contains(StorageKeys::authToken());
}

QCoro::Task<> PreferencesStore::loadToken()
{
    const QString key = StorageKeys::authToken();
    // Preferences without any of that have no session to restore (a first
    // start, or after signing out): the credential store is not asked, so
    // the first window does not wait for it, nor for a keyring to be
    // unlocked. A token found there anyway would belong to no stored session.
    if (!mayHoldToken())
        co_return;
    const std::weak_ptr<const char> life = m_life;
    const CredentialStore::Answer stored = co_await m_credentials.read(key);
    if (life.expired())
        co_return;
    noteStore(stored, "read");
    // Whatever an earlier installation left in the preferences in clear text
    // leaves them now, whether or not it can move to the credential store.
    const std::optional<QString> legacy = m_prefs.getString(key);
    const bool hadLegacy = m_prefs.contains(key);

    if (stored.outcome == CredentialStore::Outcome::Done && stored.value && !stored.value->isEmpty()) {
        m_token = stored.value;
        if (hadLegacy)
            dropTokenFromPreferences();
        co_return;
    }
    if (legacy && !legacy->isEmpty()) {
        m_token = legacy;
        if (stored.reachable()) {
            const CredentialStore::Answer moved = co_await m_credentials.write(key, *legacy);
            if (life.expired())
                co_return;
            noteStore(moved, "write");
            if (moved.reachable())
                logTokenMoved();
        }
    }
    if (hadLegacy)
        dropTokenFromPreferences();
}

void PreferencesStore::logTokenMoved()
{
    qCInfo(lcSession).noquote() << "[PreferencesStore] Moved the session token from the preferences to the "
                                   "credential store";
}

void PreferencesStore::dropTokenFromPreferences()
{
    m_prefs.remove(StorageKeys::authToken());
}

void PreferencesStore::noteStore(const CredentialStore::Answer &answer, const char *operation)
{
    m_storeReachable = answer.reachable();
    if (m_storeReachable || m_warned)
        return;
    m_warned = true;
    qCWarning(lcSession).noquote() << QStringLiteral(
        "[PreferencesStore] No credential store is reachable (%1 failed: %2). The session token is kept in "
        "memory for this run only and is not saved; sign in again after a restart.")
                                          .arg(QLatin1String(operation), answer.detail);
}

std::optional<QString> PreferencesStore::getString(const QString &key) const
{
    if (StorageKeys::isSecret(key))
        return m_token;
    return m_prefs.getString(key);
}

std::optional<qint64> PreferencesStore::getInt(const QString &key) const
{
    if (StorageKeys::isSecret(key))
        return std::nullopt;
    return m_prefs.getInt(key);
}

QCoro::Task<> PreferencesStore::setString(const QString &key, const QString &value)
{
    if (!StorageKeys::isSecret(key)) {
        m_prefs.setString(key, value);
        co_return;
    }
    m_token = value;
    const QString keyCopy = key;
    const QString valueCopy = value;
    const std::weak_ptr<const char> life = m_life;
    const CredentialStore::Answer written = co_await m_credentials.write(keyCopy, valueCopy);
    if (life.expired())
        co_return;
    noteStore(written, "write");
}

QCoro::Task<> PreferencesStore::setInt(const QString &key, qint64 value)
{
    if (StorageKeys::isSecret(key))
        co_return; // the token is text; nothing else goes under its key
    m_prefs.setInt(key, value);
    co_return;
}

QCoro::Task<> PreferencesStore::remove(const QString &key)
{
    if (!StorageKeys::isSecret(key)) {
        m_prefs.remove(key);
        co_return;
    }
    m_token.reset();
    const QString keyCopy = key;
    if (m_prefs.contains(keyCopy))
        dropTokenFromPreferences();
    const std::weak_ptr<const char> life = m_life;
    const CredentialStore::Answer removed = co_await m_credentials.remove(keyCopy);
    if (life.expired())
        co_return;
    noteStore(removed, "remove");
}
