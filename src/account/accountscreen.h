#pragma once

#include "accountenvironment.h"
#include "codeinputboxes.h"
#include "resendcountdown.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <chrono>

class Timer;


// The account page: the signed-in account's card and its deletion. A
// user-name account goes in one step with its password; an account with an
// e-mail address needs the code the backend mails; a guest account is only
// forgotten on this device, after the user confirmed the warning. A page
// without a session leads back to the profile's sign-in invitation.
class AccountScreen : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// The page item the messages belong to.
    Q_PROPERTY(QObject *view MEMBER m_view NOTIFY viewChanged)
    Q_PROPERTY(bool hasApi READ hasApi CONSTANT)
    Q_PROPERTY(bool isSignedIn READ isSignedIn NOTIFY changed)
    Q_PROPERTY(bool isGuest READ isGuest NOTIFY changed)
    Q_PROPERTY(bool isUsernameAccount READ isUsernameAccount NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString identifier READ identifier NOTIFY changed)
    Q_PROPERTY(QString email READ email NOTIFY changed)
    Q_PROPERTY(QString userId READ userId NOTIFY changed)
    Q_PROPERTY(QString maskedUserId READ maskedUserId NOTIFY changed)
    /// The registration day, or "-".
    Q_PROPERTY(QString registrationDate READ registrationDate NOTIFY changed)
    Q_PROPERTY(QString referralCode READ referralCode NOTIFY changed)
    Q_PROPERTY(bool isMembershipActive READ isMembershipActive NOTIFY changed)
    /// A trial that has not ended yet (it is not an active membership, nor an expired one).
    Q_PROPERTY(bool isTrialRunning READ isTrialRunning NOTIFY changed)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    /// The deletion flow replaces the card.
    Q_PROPERTY(bool deletionShown READ deletionShown NOTIFY changed)
    Q_PROPERTY(bool codeStep READ codeStep NOTIFY changed)
    Q_PROPERTY(QString codeError READ codeError NOTIFY changed)
    Q_PROPERTY(int resendSeconds READ resendSeconds NOTIFY changed)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
    Q_PROPERTY(CodeInputBoxes *codeInput READ codeInput WRITE setCodeInput NOTIFY changed)
public:
    static constexpr std::chrono::milliseconds kLeaveDelay{500};
    static constexpr int kResendSeconds = 60;

    explicit AccountScreen(QObject *parent = nullptr);
    ~AccountScreen() override;

    void setEnvironment(AccountEnvironment environment);

    bool hasApi() const { return bool(m_env.api); }
    bool isSignedIn() const;
    bool isGuest() const;
    bool isUsernameAccount() const;
    QString name() const;
    QString identifier() const;
    QString email() const;
    QString userId() const;
    QString maskedUserId() const;
    QString registrationDate() const;
    QString referralCode() const;
    bool isMembershipActive() const;
    bool isTrialRunning() const;
    bool isLoading() const;
    bool deletionShown() const { return m_deletionShown; }
    bool codeStep() const { return m_codeStep; }
    QString codeError() const { return m_codeError; }
    int resendSeconds() const { return m_resend->seconds(); }
    QString password() const { return m_password; }
    void setPassword(const QString &password);
    CodeInputBoxes *codeInput() const { return m_codeInput; }
    void setCodeInput(CodeInputBoxes *boxes);

    // The danger button: the password step, or for a guest the local
    // sign-out (the page asks first).
    QCoro::Task<> startDeletion();
    QCoro::Task<> continueDeletion();
    QCoro::Task<> confirmDeletion();
    QCoro::Task<> resendDeleteCode();
    Q_INVOKABLE void pressDelete() { startDeletion(); }
    Q_INVOKABLE void pressContinue();
    Q_INVOKABLE void pressVerify();
    Q_INVOKABLE void pressResend() { resendDeleteCode(); }
    // Back on the code step returns to the password step (the password
    // stays); back or cancel on the password step leaves the flow.
    Q_INVOKABLE void back();
    Q_INVOKABLE void leave();
    Q_INVOKABLE void copyUserId();
    Q_INVOKABLE void copyReferralCode();

signals:
    void viewChanged();
    void changed();

private:
    void connectProviders();
    void setCodeError(const QString &error);
    void startCountdown();
    void deleted();

    QPointer<QObject> m_view;
    AccountEnvironment m_env;
    QList<QMetaObject::Connection> m_connections;
    QPointer<CodeInputBoxes> m_codeInput;
    ResendCountdown *m_resend = nullptr;
    bool m_deletionShown = false;
    bool m_codeStep = false;
    bool m_leaving = false;
    QString m_codeError;
    QString m_password;
};
