#pragma once

#include "credentialstore.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class Preferences;

// The session's view of the platform preferences: keys are passed whole (see
// StorageKeys), reads answer at once, writes complete when stored. The one
// secret among the session keys, the token, is kept in the credential store
// instead, with a copy in memory that reads answer from; a token an earlier
// installation left in the preferences moves to the credential store when the
// wrapper opens. Preferences that keep nothing of a session (no user, device
// or token time) open without asking the credential store. Without a
// reachable credential store the token lives in memory for the run only: it
// is never written to the preferences, and a warning says so once.
class PreferencesStore
{
public:
    // Opens the wrapper over `prefs` (which it does not own and never
    // closes); completes once the token has been read from `credentials`,
    // when the preferences keep a session it may belong to.
    static QCoro::Task<std::unique_ptr<PreferencesStore>> open(Preferences &prefs, CredentialStore &credentials);

    std::optional<QString> getString(const QString &key) const;
    std::optional<qint64> getInt(const QString &key) const;
    QCoro::Task<> setString(const QString &key, const QString &value);
    QCoro::Task<> setInt(const QString &key, qint64 value);
    QCoro::Task<> remove(const QString &key);

    // Whether the credential store answered the last time it was asked.
    bool credentialStoreReachable() const { return m_storeReachable; }
    Preferences &preferences() const { return m_prefs; }

private:
    PreferencesStore(Preferences &prefs, CredentialStore &credentials);
    QCoro::Task<> loadToken();
    // Whether the preferences keep anything that goes with a stored token.
    bool mayHoldToken() const;
    // Notes the store's answer; the first unreachable answer is logged.
    void noteStore(const CredentialStore::Answer &answer, const char *operation);
    void dropTokenFromPreferences();
    static void logTokenMoved();

    Preferences &m_prefs;
    CredentialStore &m_credentials;
    std::optional<QString> m_token;
    bool m_storeReachable = true;
    bool m_warned = false;
    // Lives as long as the wrapper: a credential store that answers after
    // the wrapper went (its run ended) finds nothing to write to.
    std::shared_ptr<const char> m_life = std::make_shared<const char>('\0');
};
