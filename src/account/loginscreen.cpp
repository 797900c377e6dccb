/*
 * Runs the sign-in form and the password reset panel as one state object that QML binds to.
 * Presses pass the tap guard, then a coroutine checks the fields, awaits the provider, and shows
 * the outcome as a message or moves to another page. The reset panel is steered by m_isResetMode
 * and m_resetStep: a sent code leads from step 0 to step 1, where the code boxes supply the code.
 * After each wait the coroutines check that the object still exists and is not disposed before
 * touching members. Field changes are signalled by formChanged(), panel changes by viewChanged().
 */
#include "loginscreen.h"

#include "accountforms.h"
#include "apiprovider.h"
#include "applocalizations.h"
#include "appsettings.h"
#include "codeinputboxes.h"
#include "haptics.h"
#include "korrinmessenger.h"
#include "tapguard.h"

#include "clock.h"

namespace {

AppLocalizations &loginTexts()
{
    return *AppLocalizations::instance();
}

} // namespace

LoginScreen::LoginScreen(QObject *parent) : QObject(parent)
{
    setEnvironment(AccountEnvironment::app());
}

LoginScreen::~LoginScreen()
{
    dispose();
}

void LoginScreen::setEnvironment(AccountEnvironment environment)
{
    // The old provider is unlinked before m_env is replaced, or its account changes would still be
    // signalled here.
    QObject::disconnect(m_loadingConnection);
    m_env = std::move(environment);
    if (m_env.api)
        m_loadingConnection = connect(m_env.api->account(), &AccountState::changed, this, &LoginScreen::loadingChanged);
    emit loadingChanged();
}

bool LoginScreen::isLoading() const
{
    return m_env.api && m_env.api->account()->isLoading();
}

void LoginScreen::setText(QString &field, const QString &value)
{
    // An unchanged value emits nothing, which keeps a field bound in both directions from
    // signalling in a circle.
    if (field == value)
        return;
    field = value;
    emit formChanged();
}

void LoginScreen::setCodeInput(CodeInputBoxes *boxes)
{
    if (m_codeInput == boxes)
        return;
    // Boxes that were replaced must no longer start a reset through their completed signal.
    if (m_codeInput)
        disconnect(m_codeInput, nullptr, this, nullptr);
    m_codeInput = boxes;
    // The sixth digit resets at once, without the tap guard.
    if (boxes)
        connect(boxes, &CodeInputBoxes::completed, this, [this] { confirmReset(); });
    emit viewChanged();
}

void LoginScreen::setView(QObject *view)
{
    if (m_view == view)
        return;
    m_view = view;
    emit viewChanged();
}

void LoginScreen::showError(const QString &message)
{
    KorrinMessenger::instance()->showError(message, m_view);
}

void LoginScreen::showSuccess(const QString &message)
{
    KorrinMessenger::instance()->showSuccess(message, m_view);
}

void LoginScreen::dispose()
{
    // Runs once: the view may call it, and the destructor calls it again.
    if (m_disposed)
        return;
    m_disposed = true;
    QObject::disconnect(m_loadingConnection);
    if (m_codeInput)
        disconnect(m_codeInput, nullptr, this, nullptr);
}

// ---- field rules -------------------------------------------------------------

QString LoginScreen::validateIdentifier(const QString &value)
{
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty())
        return loginTexts().enterEmailOrUsername();
    // The look of the text picks the rule: one that resembles an e-mail must be a full address,
    // any other must be a valid username. Failing the chosen rule is an error even if the other
    // would pass.
    const bool valid = AccountForms::isEmailLike(trimmed) ? AccountForms::isEmailAddress(trimmed)
                                                          : AccountForms::isValidUsername(trimmed);
    return valid ? QString() : loginTexts().loginIdentifierHint();
}

QString LoginScreen::validatePassword(const QString &value)
{
    return value.isEmpty() ? loginTexts().enterYourPassword() : QString();
}

QString LoginScreen::validateResetEmail(const QString &value)
{
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty())
        return loginTexts().enterEmailPrompt();
    // A valid username gets its own explanation here, since a reset needs an e-mail address.
    if (!AccountForms::isEmailLike(trimmed) && AccountForms::isValidUsername(trimmed))
        return loginTexts().usernameAccountNoEmailReset();
    // The text as typed: an address with blanks around it is refused.
    return AccountForms::isEmailAddress(value) ? QString() : loginTexts().enterValidEmail();
}

DiscoveryFailureMessages LoginScreen::failureMessages()
{
    const QString support = AppSettings::instance().string(AppSettings::SupportEmail);
    AppLocalizations &t = loginTexts();
    // The texts are matched to the struct's fields by position, so their order must follow its
    // declaration.
    return DiscoveryFailureMessages{
        t.noNetworkConnectionContact(support),  t.networkRestrictedCloudflare(support),
        t.networkRestrictedShortener(support),  t.networkRestrictedCdn(support),
        t.serverUnreachableContact(),           t.connectionFailedUnknown(),
    };
}

// ---- sign-in -------------------------------------------------------------------

void LoginScreen::pressLogin()
{
    if (TapGuard::instance()->allow(QStringLiteral("login_button"), TapGuard::kDefaultInterval))
        submitLogin();
}

QCoro::Task<> LoginScreen::submitLogin()
{
    // Both fields are checked before returning, so two bad fields show their errors after one
    // press.
    m_identifierError = validateIdentifier(m_identifier);
    m_passwordError = validatePassword(m_password);
    emit formChanged();
    if (!m_identifierError.isEmpty() || !m_passwordError.isEmpty())
        co_return;
    QPointer<ApiProvider> api = m_env.api;
    if (!api) {
        showError(loginTexts().serviceUnavailable());
        co_return;
    }
    ApiProvider::LoginTexts passed{loginTexts().loginFailed(), loginTexts().connectingToServer(), failureMessages()};
    QPointer<LoginScreen> self(this);
    // The identifier is trimmed as its check did; the password goes as typed, since blanks may
    // belong to it.
    const bool ok = co_await api->login(m_identifier.trimmed(), m_password, passed);
    // The order matters: m_disposed is a member and may be read just when self shows that the
    // object still exists.
    if (!self || m_disposed)
        co_return;
    if (!ok) {
        // If the provider is gone by now, the error stays empty and the general failure text is
        // used.
        const QString error = api ? api->account()->lastErrorText() : QString();
        showError(error.isEmpty() ? loginTexts().loginFailed() : error);
        co_return;
    }
    showSuccess(loginTexts().signIn());
    // Leaves kLeaveDelay (500 ms) after the success message. The page may be disposed in that
    // time, hence the second check.
    Timer::singleShot(kLeaveDelay, this, [this] {
        if (!m_disposed)
            m_env.goTo(QStringLiteral("/dashboard"));
    });
}

void LoginScreen::openRegister()
{
    Haptics::instance()->tap();
    m_env.pushPage(QStringLiteral("/register"));
}

// ---- password reset ------------------------------------------------------------

void LoginScreen::openResetPassword()
{
    Haptics::instance()->tap();
    const QString trimmed = m_identifier.trimmed();
    // With a valid username in the form, the panel still opens after the notice, but with an empty
    // e-mail field. Other text, even a half-typed address, is carried over trimmed.
    const bool username = !trimmed.isEmpty() && !AccountForms::isEmailLike(trimmed)
                          && AccountForms::isValidUsername(trimmed);
    if (username)
        KorrinMessenger::instance()->showInfo(loginTexts().usernameAccountNoEmailReset(), KorrinMessenger::kInfoDuration, {},
                                              m_view);
    m_isResetMode = true;
    m_resetStep = 0;
    m_resetEmail = username ? QString() : trimmed;
    m_resetEmailError.clear();
    emit formChanged();
    emit viewChanged();
}

void LoginScreen::pressResetAction()
{
    if (isLoading())
        return;
    if (!TapGuard::instance()->allow(QStringLiteral("reset_password_button"), TapGuard::kDefaultInterval))
        return;
    Haptics::instance()->tap();
    // Step 1 confirms with the code; step 0 requests one.
    if (m_resetStep == 1)
        confirmPasswordReset();
    else
        sendResetCode();
}

QCoro::Task<> LoginScreen::sendResetCode()
{
    m_resetEmailError = validateResetEmail(m_resetEmail);
    emit formChanged();
    if (!m_resetEmailError.isEmpty())
        co_return;
    // The checks stop at the first failure: two different passwords that are both too short report
    // the mismatch, not the length. These two errors appear as messages, while the e-mail error
    // belongs to its field.
    if (m_newPassword != m_confirmPassword) {
        showError(loginTexts().passwordsDoNotMatch());
        co_return;
    }
    if (m_newPassword.size() < AccountForms::kMinPasswordLength) {
        showError(loginTexts().passwordMinLength());
        co_return;
    }
    QPointer<ApiProvider> api = m_env.api;
    if (!api) {
        showError(loginTexts().serviceUnavailable());
        co_return;
    }
    QPointer<LoginScreen> self(this);
    const ApiProvider::CodeRequest r = co_await api->sendPasswordResetCode(m_resetEmail.trimmed(), m_newPassword);
    if (!self || m_disposed)
        co_return;
    if (r.success) {
        showSuccess(loginTexts().verificationCodeSent());
        // The step changes and is signalled before the focus is requested, so the view has been
        // told to show the code boxes by then.
        m_resetStep = 1;
        emit viewChanged();
        if (m_codeInput)
            m_codeInput->focusFirst();
        co_return;
    }
    showError(r.message.isEmpty() ? loginTexts().passwordResetFailed() : r.message);
}

void LoginScreen::confirmReset()
{
    if (!m_disposed)
        confirmPasswordReset();
}

QCoro::Task<> LoginScreen::confirmPasswordReset()
{
    // Without boxes the code is empty and fails the length check like a partly filled one.
    const QString code = m_codeInput ? m_codeInput->code() : QString();
    if (code.size() != AccountForms::kCodeLength) {
        showError(loginTexts().enterVerificationCode());
        co_return;
    }
    QPointer<ApiProvider> api = m_env.api;
    if (!api)
        co_return;
    QPointer<LoginScreen> self(this);
    // Sends the e-mail and new password as the fields hold them now, so they must survive the
    // change to step 1.
    const bool ok = co_await api->resetPassword(m_resetEmail.trimmed(), code, m_newPassword);
    if (!self || m_disposed)
        co_return;
    if (ok) {
        showSuccess(loginTexts().passwordResetSuccessfully());
        m_env.goTo(QStringLiteral("/dashboard"));
        co_return;
    }
    const QString error = api ? api->account()->lastErrorText() : QString();
    showError(error.isEmpty() ? loginTexts().passwordResetFailed() : error);
}

// Clears the passwords and the code along with the step, so a reopened panel starts empty. The
// sign-in form's own fields stay.
void LoginScreen::closeResetPanel()
{
    m_isResetMode = false;
    m_resetStep = 0;
    m_resetEmail.clear();
    m_newPassword.clear();
    m_confirmPassword.clear();
    m_resetEmailError.clear();
    if (m_codeInput)
        m_codeInput->clear();
    emit formChanged();
    emit viewChanged();
}

void LoginScreen::onBack()
{
    Haptics::instance()->tap();
    if (!m_isResetMode) {
        m_env.goTo(QStringLiteral("/profile"));
        return;
    }
    // Back undoes one level per press: from step 1 to step 0 with the fields kept, from step 0 to
    // the sign-in form with the panel cleared, and from there to the profile page.
    if (m_resetStep <= 0) {
        closeResetPanel();
        return;
    }
    --m_resetStep;
    emit viewChanged();
}

#include "moc_loginscreen.cpp"
