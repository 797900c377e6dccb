#pragma once

#include "accountenvironment.h"
#include "discoveryfailuremessages.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <chrono>

class CodeInputBoxes;

// The state of the sign-in page: the sign-in form, and the password reset
// panel on the same page (step 0: e-mail and new password; step 1: the
// e-mailed code). The view binds the fields and calls the operations; all
// account work goes through ApiProvider. Field errors appear only after the
// button of their form was pressed. Results that arrive after dispose() are
// dropped.
class LoginScreen : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString identifier READ identifier WRITE setIdentifier NOTIFY formChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY formChanged)
    Q_PROPERTY(QString resetEmail READ resetEmail WRITE setResetEmail NOTIFY formChanged)
    Q_PROPERTY(QString newPassword READ newPassword WRITE setNewPassword NOTIFY formChanged)
    Q_PROPERTY(QString confirmPassword READ confirmPassword WRITE setConfirmPassword NOTIFY formChanged)
    Q_PROPERTY(bool hidePassword MEMBER m_hidePassword NOTIFY formChanged)
    Q_PROPERTY(bool hideNewPassword MEMBER m_hideNewPassword NOTIFY formChanged)
    Q_PROPERTY(bool hideConfirmPassword MEMBER m_hideConfirmPassword NOTIFY formChanged)
    /// The field errors of the last press ("" for none).
    Q_PROPERTY(QString identifierError READ identifierError NOTIFY formChanged)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY formChanged)
    Q_PROPERTY(QString resetEmailError READ resetEmailError NOTIFY formChanged)
    /// The reset panel is shown (else the sign-in form), and its step.
    Q_PROPERTY(bool isResetMode READ isResetMode NOTIFY viewChanged)
    Q_PROPERTY(int resetStep READ resetStep NOTIFY viewChanged)
    /// An ApiProvider is there (the action buttons show).
    Q_PROPERTY(bool hasApi READ hasApi CONSTANT)
    /// An account operation runs: the buttons show their spinner.
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY loadingChanged)
    /// The code boxes of step 1 (set by the view).
    Q_PROPERTY(CodeInputBoxes *codeInput READ codeInput WRITE setCodeInput NOTIFY viewChanged)
    /// The page item: messages show over its window while it exists.
    Q_PROPERTY(QObject *view READ view WRITE setView NOTIFY viewChanged)
public:
    static constexpr std::chrono::milliseconds kLeaveDelay{500};

    explicit LoginScreen(QObject *parent = nullptr);
    ~LoginScreen() override;

    void setEnvironment(AccountEnvironment environment);
    const AccountEnvironment &environment() const { return m_env; }

    QString identifier() const { return m_identifier; }
    void setIdentifier(const QString &v) { setText(m_identifier, v); }
    QString password() const { return m_password; }
    void setPassword(const QString &v) { setText(m_password, v); }
    QString resetEmail() const { return m_resetEmail; }
    void setResetEmail(const QString &v) { setText(m_resetEmail, v); }
    QString newPassword() const { return m_newPassword; }
    void setNewPassword(const QString &v) { setText(m_newPassword, v); }
    QString confirmPassword() const { return m_confirmPassword; }
    void setConfirmPassword(const QString &v) { setText(m_confirmPassword, v); }
    QString identifierError() const { return m_identifierError; }
    QString passwordError() const { return m_passwordError; }
    QString resetEmailError() const { return m_resetEmailError; }
    bool isResetMode() const { return m_isResetMode; }
    int resetStep() const { return m_resetStep; }
    bool hasApi() const { return m_env.api; }
    bool isLoading() const;
    CodeInputBoxes *codeInput() const { return m_codeInput; }
    void setCodeInput(CodeInputBoxes *boxes);
    QObject *view() const { return m_view; }
    void setView(QObject *view);

    // The field rules (the error text, or "" when the value passes).
    static QString validateIdentifier(const QString &value);
    static QString validatePassword(const QString &value);
    static QString validateResetEmail(const QString &value);
    // The six discovery failure texts with the support address.
    static DiscoveryFailureMessages failureMessages();

    // ---- operations ------------------------------------------------------------
    // The sign-in button (tap guard "login_button").
    Q_INVOKABLE void pressLogin();
    QCoro::Task<> submitLogin();
    Q_INVOKABLE void openResetPassword();
    // The reset panel's button (tap guard "reset_password_button").
    Q_INVOKABLE void pressResetAction();
    QCoro::Task<> sendResetCode();
    // The button in step 1, or the sixth digit.
    Q_INVOKABLE void confirmReset();
    QCoro::Task<> confirmPasswordReset();
    Q_INVOKABLE void onBack();
    Q_INVOKABLE void openRegister();
    // The page goes: nothing is touched afterwards.
    Q_INVOKABLE void dispose();
    bool isDisposed() const { return m_disposed; }

signals:
    void formChanged();
    void viewChanged();
    void loadingChanged();

private:
    void setText(QString &field, const QString &value);
    void showError(const QString &message);
    void showSuccess(const QString &message);
    void closeResetPanel();

    AccountEnvironment m_env;
    QString m_identifier, m_password, m_resetEmail, m_newPassword, m_confirmPassword;
    QString m_identifierError, m_passwordError, m_resetEmailError;
    bool m_hidePassword = true;
    bool m_hideNewPassword = true;
    bool m_hideConfirmPassword = true;
    bool m_isResetMode = false;
    int m_resetStep = 0;
    bool m_disposed = false;
    QPointer<CodeInputBoxes> m_codeInput;
    QPointer<QObject> m_view;
    QMetaObject::Connection m_loadingConnection;
};
