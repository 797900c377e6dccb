#pragma once

#include "discoverytypes.h"
#include "json.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

struct StateContext;

// The signed-in account as the screens read it: the general loading flag and
// the last error of an account operation, and what the current user map says
// (the map ApiService holds: one owner, so the two never disagree), with the
// balance the service announces.
class AccountState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The account state belongs to ApiProvider")
    /// An account operation runs (sign-in, registration, reset, deletion).
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    /// The last account operation's error text; empty when there is none.
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY changed)
    /// A token and a user map are held.
    Q_PROPERTY(bool isAuthenticated READ isAuthenticated NOTIFY changed)
    /// The current user is a guest account.
    Q_PROPERTY(bool isGuest READ isGuest NOTIFY changed)
    /// The name to greet the user by ("User" without one).
    Q_PROPERTY(QString displayName READ displayName NOTIFY changed)
    /// The account balance in whole units.
    Q_PROPERTY(qint64 balance READ balance NOTIFY changed)
public:
    explicit AccountState(StateContext &context, QObject *parent = nullptr);

    bool isLoading() const { return m_isLoading; }
    // Sets the general loading flag; a start clears the last error.
    void setLoading(bool loading);
    // Sets the general loading flag alone; the last error stays.
    void setLoadingKeepingError(bool loading);
    const std::optional<QString> &lastError() const { return m_lastError; }
    QString lastErrorText() const { return m_lastError.value_or(QString()); }
    // Sets the error text without telling the listeners.
    void setLastError(std::optional<QString> error) { m_lastError = std::move(error); }

    // The service's current user map (the one shared map).
    const std::optional<Json> &user() const;
    bool isAuthenticated() const;
    bool hasRestoredSession() const;
    bool isApiUnavailable() const;
    // Why the backend cannot be reached, while its last attempt failed
    // (discovery, or a request that ended in network errors) and no
    // discovery is under way; absent otherwise.
    std::optional<DiscoveryFailureReason> backendFailure() const;
    bool isGuest() const;
    bool isAdmin() const;
    bool isUsernameAccount() const;
    std::optional<QString> username() const;
    std::optional<QString> email() const;
    // The e-mail address the user map holds, for a user-name account too.
    std::optional<QString> mailAddress() const;
    QString displayName() const;
    QString userUuid() const;
    std::optional<QString> registrationDate() const;
    std::optional<QString> token() const;

    qint64 balance() const { return m_balance; }
    void setBalance(qint64 balance) { m_balance = balance; }

    // Back to the signed-out values (without telling the listeners).
    void reset();
    void notify() { emit changed(); }

signals:
    // Any of the above changed.
    void changed();

private:
    StateContext &m_context;
    bool m_isLoading = false;
    std::optional<QString> m_lastError;
    qint64 m_balance = 0;
};
