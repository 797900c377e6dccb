#pragma once

#include "accountenvironment.h"
#include "resendcountdown.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <chrono>

class CodeInputBoxes;
class Timer;

// The state of the registration page: a user-name account registered in one
// request, or an e-mail account registered once the e-mailed code has been
// typed in the code step; an optional referral code in both. Opened from a
// purchase, a registration returns to the caller with true (back: false)
// instead of going to the dashboard. The view binds the fields and calls
// the operations; all account work goes through ApiProvider.
class RegisterScreen : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool fromPurchase MEMBER m_fromPurchase NOTIFY viewChanged)
    /// "username" or "email".
    Q_PROPERTY(QString signupMode READ signupMode WRITE setSignupMode NOTIFY viewChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY formChanged)
    /// Only ASCII letters and digits stay, at most 20.
    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY formChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY formChanged)
    Q_PROPERTY(QString confirmPassword READ confirmPassword WRITE setConfirmPassword NOTIFY formChanged)
    /// Upper-cased; letters, digits and hyphens, at most 32.
    Q_PROPERTY(QString referralCode READ referralCode WRITE setReferralCode NOTIFY formChanged)
    Q_PROPERTY(bool firstConsentChecked MEMBER m_firstConsent NOTIFY formChanged)
    Q_PROPERTY(bool legalConsentChecked MEMBER m_legalConsent NOTIFY formChanged)
    Q_PROPERTY(bool hidePassword MEMBER m_hidePassword NOTIFY formChanged)
    Q_PROPERTY(bool hideConfirmPassword MEMBER m_hideConfirmPassword NOTIFY formChanged)
    Q_PROPERTY(QString usernameError READ usernameError NOTIFY formChanged)
    Q_PROPERTY(QString emailError READ emailError NOTIFY formChanged)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY formChanged)
    Q_PROPERTY(QString confirmError READ confirmError NOTIFY formChanged)
    Q_PROPERTY(bool showCodeStep READ showCodeStep NOTIFY viewChanged)
    Q_PROPERTY(QString codeError READ codeError NOTIFY viewChanged)
    /// Seconds until another code may be asked for; 0 allows it.
    Q_PROPERTY(int resendCountdown READ resendCountdown NOTIFY viewChanged)
    /// The days of the referral bonus, or 0 when none is known (no hint).
    Q_PROPERTY(int referralBonusDays READ referralBonusDays NOTIFY bonusesChanged)
    Q_PROPERTY(bool hasApi READ hasApi CONSTANT)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY loadingChanged)
    Q_PROPERTY(CodeInputBoxes *codeInput READ codeInput WRITE setCodeInput NOTIFY viewChanged)
    Q_PROPERTY(QObject *view READ view WRITE setView NOTIFY viewChanged)
public:
    static constexpr std::chrono::milliseconds kLeaveDelay{500};
    static constexpr std::chrono::milliseconds kFocusDelay{300};
    static constexpr int kResendSeconds = 60;

    explicit RegisterScreen(QObject *parent = nullptr);
    ~RegisterScreen() override;

    void setEnvironment(AccountEnvironment environment);

    QString signupMode() const { return m_emailMode ? QStringLiteral("email") : QStringLiteral("username"); }
    void setSignupMode(const QString &mode);
    bool isEmailMode() const { return m_emailMode; }
    QString email() const { return m_email; }
    void setEmail(const QString &v);
    QString username() const { return m_username; }
    void setUsername(const QString &v);
    QString password() const { return m_password; }
    void setPassword(const QString &v);
    QString confirmPassword() const { return m_confirmPassword; }
    void setConfirmPassword(const QString &v);
    QString referralCode() const { return m_referral; }
    void setReferralCode(const QString &v);
    void setFromPurchase(bool v) { m_fromPurchase = v; }
    void setConsents(bool first, bool legal);
    QString usernameError() const { return m_usernameError; }
    QString emailError() const { return m_emailError; }
    QString passwordError() const { return m_passwordError; }
    QString confirmError() const { return m_confirmError; }
    bool showCodeStep() const { return m_showCodeStep; }
    QString codeError() const { return m_codeError; }
    int resendCountdown() const { return m_resend->seconds(); }
    int referralBonusDays() const;
    bool hasApi() const { return m_env.api; }
    bool isLoading() const;
    CodeInputBoxes *codeInput() const { return m_codeInput; }
    void setCodeInput(CodeInputBoxes *boxes);
    QObject *view() const { return m_view; }
    void setView(QObject *view);

    // ---- operations ------------------------------------------------------------
    // The submit button (tap guard "register_continue_button"): registers a
    // user-name account, or asks for the e-mailed code.
    Q_INVOKABLE void pressSubmit();
    bool validateForm();
    QCoro::Task<> registerUsername();
    QCoro::Task<> requestEmailCode();
    // The verify button (tap guard "verify_code_button"), or the sixth digit.
    Q_INVOKABLE void pressVerify();
    QCoro::Task<> verifyCode();
    // The resend link (tap guard "resend_code_button", 1 s).
    Q_INVOKABLE void pressResend();
    QCoro::Task<> resendCode();
    void startResendCountdown();
    Q_INVOKABLE void onBack();
    // The "already have an account" link: back to the page below.
    Q_INVOKABLE void openLogin();
    // The consent links: the documents' sheets.
    Q_INVOKABLE void openUserAgreement();
    Q_INVOKABLE void openPrivacyPolicy();
    Q_INVOKABLE void dispose();

signals:
    void formChanged();
    void viewChanged();
    void loadingChanged();
    void bonusesChanged();

private:
    void showError(const QString &message);
    void finishRegistration();
    QCoro::Task<> verifyAndRegister();
    void setCodeError(const QString &error);

    AccountEnvironment m_env;
    bool m_fromPurchase = false;
    bool m_emailMode = false;
    QString m_email, m_username, m_password, m_confirmPassword, m_referral;
    QString m_usernameError, m_emailError, m_passwordError, m_confirmError;
    bool m_firstConsent = true;
    bool m_legalConsent = true;
    bool m_hidePassword = true;
    bool m_hideConfirmPassword = true;
    bool m_showCodeStep = false;
    QString m_codeError;
    ResendCountdown *m_resend = nullptr;
    bool m_disposed = false;
    QPointer<CodeInputBoxes> m_codeInput;
    QPointer<QObject> m_view;
    QMetaObject::Connection m_loadingConnection;
    QMetaObject::Connection m_bonusConnection;
};
