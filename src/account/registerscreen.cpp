/*
 * Drives account registration in two variants: a user name registers with one request, while an
 * e-mail address first asks for a code and then registers with it. The press methods filter taps
 * and start a coroutine, which awaits ApiProvider and ends in finishRegistration, the code step or
 * an error. After a wait the coroutines test both a QPointer and m_disposed, since the page may be
 * destroyed or only shut down. The form fields stay filled during the code step, because resending
 * and verifying send the address and password again.
 */
#include "registerscreen.h"

#include "accountforms.h"
#include "apiprovider.h"
#include "applocalizations.h"
#include "clock.h"
#include "codeinputboxes.h"
#include "haptics.h"
#include "korrinmessenger.h"
#include "profilescreen.h"
#include "tapguard.h"

#include <cmath>

namespace {

AppLocalizations &registerTexts()
{
    return *AppLocalizations::instance();
}

// Turns an empty field into no value, so an unused referral code is passed as absent and not as an
// empty text.
std::optional<QString> textOrNone(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

RegisterScreen::RegisterScreen(QObject *parent) : QObject(parent), m_resend(new ResendCountdown(this))
{
    // Each tick is forwarded as viewChanged, so what the page shows of the countdown is read
    // again.
    connect(m_resend, &ResendCountdown::ticked, this, &RegisterScreen::viewChanged);
    setEnvironment(AccountEnvironment::app());
}

RegisterScreen::~RegisterScreen()
{
    dispose();
}

void RegisterScreen::setEnvironment(AccountEnvironment environment)
{
    // On the first call the handles are still empty, and disconnecting an empty handle merely
    // returns false. Later calls detach the old provider, whose changes would otherwise still be
    // announced here.
    QObject::disconnect(m_loadingConnection);
    QObject::disconnect(m_bonusConnection);
    m_env = std::move(environment);
    if (m_env.api) {
        m_loadingConnection =
            connect(m_env.api->account(), &AccountState::changed, this, &RegisterScreen::loadingChanged);
        m_bonusConnection = connect(m_env.api->shop(), &ShopState::changed, this, &RegisterScreen::bonusesChanged);
    }
    emit loadingChanged();
    emit bonusesChanged();
}

// Takes effect once: the destructor calls it again, and a page that was shut down earlier passes
// straight through. m_disposed is the flag that resumed coroutines and delayed timers test before
// they act.
void RegisterScreen::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    m_resend->stop();
    QObject::disconnect(m_loadingConnection);
    QObject::disconnect(m_bonusConnection);
    // Null for signal and slot removes all connections from the boxes to this object, including
    // the lambdas in setCodeInput, which were connected with this as their context.
    if (m_codeInput)
        disconnect(m_codeInput, nullptr, this, nullptr);
}

bool RegisterScreen::isLoading() const
{
    return m_env.api && m_env.api->account()->isLoading();
}

int RegisterScreen::referralBonusDays() const
{
    if (!m_env.api)
        return 0;
    // The first bonus named refer_bonus decides. If its days are missing or not a number the
    // result is 0, and later entries are not searched. Fractions are rounded to the nearest whole
    // day, so 7.5 gives 8.
    for (const Json &bonus : m_env.api->shop()->bonuses()) {
        if (!bonus.is_object() || JsonRead::stringIfString(bonus, "name").value_or(QString()) != u"refer_bonus")
            continue;
        const auto days = bonus.find("days");
        if (days == bonus.end() || !days->is_number())
            return 0;
        return static_cast<int>(std::lround(days->get<double>()));
    }
    return 0;
}

// ---- fields --------------------------------------------------------------------

void RegisterScreen::setSignupMode(const QString &mode)
{
    // Any text other than "email" selects the user name variant. Choosing the current mode again
    // returns early, without haptics or a signal.
    const bool email = mode == u"email";
    if (email == m_emailMode)
        return;
    Haptics::instance()->tap();
    m_emailMode = email;
    emit viewChanged();
}

void RegisterScreen::setEmail(const QString &v)
{
    if (m_email != v) {
        m_email = v;
        emit formChanged();
    }
}

void RegisterScreen::setUsername(const QString &v)
{
    const QString kept = AccountForms::filterUsername(v);
    // Always told: the field shows the kept text even when it did not change.
    m_username = kept;
    emit formChanged();
}

void RegisterScreen::setPassword(const QString &v)
{
    if (m_password != v) {
        m_password = v;
        emit formChanged();
    }
}

void RegisterScreen::setConfirmPassword(const QString &v)
{
    if (m_confirmPassword != v) {
        m_confirmPassword = v;
        emit formChanged();
    }
}

void RegisterScreen::setReferralCode(const QString &v)
{
    // Announced even when the filter leaves the stored code unchanged: after a rejected character
    // the field still shows it and has to be set back to the kept text.
    m_referral = AccountForms::filterReferral(v);
    emit formChanged();
}

void RegisterScreen::setConsents(bool first, bool legal)
{
    m_firstConsent = first;
    m_legalConsent = legal;
    emit formChanged();
}

void RegisterScreen::setCodeInput(CodeInputBoxes *boxes)
{
    if (m_codeInput == boxes)
        return;
    // The old boxes are detached first, otherwise a completed code in them could still start a
    // verification here.
    if (m_codeInput)
        disconnect(m_codeInput, nullptr, this, nullptr);
    m_codeInput = boxes;
    if (boxes) {
        // Typing clears an error left from the last attempt. The test for an existing error avoids
        // a viewChanged on each digit.
        connect(boxes, &CodeInputBoxes::codeChanged, this, [this] {
            if (!m_codeError.isEmpty())
                setCodeError(QString());
        });
        // The sixth digit registers at once, without the tap guard.
        connect(boxes, &CodeInputBoxes::completed, this, [this] {
            if (!m_disposed)
                verifyCode();
        });
    }
    emit viewChanged();
}

void RegisterScreen::setView(QObject *view)
{
    if (m_view != view) {
        m_view = view;
        emit viewChanged();
    }
}

void RegisterScreen::setCodeError(const QString &error)
{
    m_codeError = error;
    emit viewChanged();
}

void RegisterScreen::showError(const QString &message)
{
    KorrinMessenger::instance()->showError(message, m_view);
}

// ---- validation ----------------------------------------------------------------

bool RegisterScreen::validateForm()
{
    // Both name errors are cleared because only the active mode is checked below. A user name
    // error left from before a mode switch would otherwise block the e-mail form.
    m_usernameError.clear();
    m_emailError.clear();
    if (m_emailMode) {
        if (m_email.isEmpty() || !AccountForms::isEmailAddress(m_email))
            m_emailError = registerTexts().enterValidEmailShort();
    } else {
        const QString name = m_username.trimmed();
        if (name.isEmpty())
            m_usernameError = registerTexts().enterUsernamePrompt();
        else if (!AccountForms::isValidUsername(name))
            m_usernameError = registerTexts().usernameRule();
    }
    m_passwordError = m_password.size() < AccountForms::kMinPasswordLength
                          ? registerTexts().passwordTooShort(AccountForms::kMinPasswordLength)
                          : QString();
    // The empty test matters when both password fields are blank, since they would then be equal.
    m_confirmError = m_confirmPassword.isEmpty() || m_confirmPassword != m_password ? registerTexts().passwordsMismatch()
                                                                                    : QString();
    // The field errors are published together, so the user sees them in one go. The consents are
    // looked at only once the fields pass, and the first one missing is reported as a message.
    emit formChanged();
    if (!m_usernameError.isEmpty() || !m_emailError.isEmpty() || !m_passwordError.isEmpty()
        || !m_confirmError.isEmpty())
        return false;
    if (!m_firstConsent) {
        showError(registerTexts().confirmAgeRequired());
        return false;
    }
    if (!m_legalConsent) {
        showError(registerTexts().acceptTermsRequired());
        return false;
    }
    return true;
}

// ---- registration --------------------------------------------------------------

void RegisterScreen::pressSubmit()
{
    if (!m_emailMode && isLoading())
        return;
    // A press ignored because of loading has already returned, so it does not reach the tap guard.
    if (!TapGuard::instance()->allow(QStringLiteral("register_continue_button"), TapGuard::kDefaultInterval))
        return;
    if (m_emailMode)
        requestEmailCode();
    else
        registerUsername();
}

// Common end of the registration paths. The success message stays up for kLeaveDelay before the
// page is left, and m_disposed is tested again because the page may be shut down in that time. A
// page opened from a purchase pops with true, where onBack pops with false; without a page to pop,
// or in the other cases, the dashboard opens.
void RegisterScreen::finishRegistration()
{
    KorrinMessenger::instance()->showSuccess(registerTexts().registrationSuccessful(), m_view);
    Timer::singleShot(kLeaveDelay, this, [this] {
        if (m_disposed)
            return;
        if (m_fromPurchase && m_env.canPopPage())
            m_env.popWith(true);
        else
            m_env.goTo(QStringLiteral("/dashboard"));
    });
}

QCoro::Task<> RegisterScreen::registerUsername()
{
    if (!validateForm())
        co_return;
    QPointer<ApiProvider> api = m_env.api;
    if (!api) {
        showError(registerTexts().serviceUnavailable());
        co_return;
    }
    QPointer<RegisterScreen> self(this);
    // This variant has neither address nor code, so the first and fourth arguments are empty and
    // the user name travels last. It is trimmed just as validateForm trimmed it before judging it.
    const bool ok = co_await api->registerAccount(std::nullopt, m_password, textOrNone(m_referral.trimmed()),
                                                  std::nullopt, m_username.trimmed());
    // The order of the two tests matters: m_disposed is a member and may be read only once self
    // has shown that the page still exists.
    if (!self || m_disposed)
        co_return;
    if (ok) {
        finishRegistration();
        co_return;
    }
    const QString error = api ? api->account()->lastErrorText() : QString();
    // The error is recognised by its wording, lower-cased first, so "Already Taken" matches too
    // and gets the localised text. Other errors are shown as they came, or as a general failure if
    // there is no text.
    if (error.toLower().contains(QLatin1String("already taken")))
        showError(registerTexts().usernameTaken());
    else
        showError(error.isEmpty() ? registerTexts().registrationFailed() : error);
}

QCoro::Task<> RegisterScreen::requestEmailCode()
{
    if (!validateForm())
        co_return;
    QPointer<ApiProvider> api = m_env.api;
    if (!api) {
        showError(registerTexts().serviceUnavailable());
        co_return;
    }
    QPointer<RegisterScreen> self(this);
    // The password goes along with the address already at this point, and both remain in the form
    // for the later registration call.
    const bool ok = co_await api->requestRegistrationCode(m_email.trimmed(), m_password);
    if (!self || m_disposed)
        co_return;
    if (!ok) {
        const QString error = api ? api->account()->lastErrorText() : QString();
        showError(error.isEmpty() ? registerTexts().registrationFailed() : error);
        co_return;
    }
    // A server that registered the account at once left nothing to verify.
    if (api && api->registeredWithoutCode()) {
        finishRegistration();
        co_return;
    }
    // The code step opens only after the request succeeded. An error from an earlier visit to this
    // step is cleared before the page is told to redraw.
    m_showCodeStep = true;
    m_codeError.clear();
    emit viewChanged();
    // The focus waits for kFocusDelay, after viewChanged has announced the step. m_codeInput is
    // read when the timer fires, so boxes handed to setCodeInput in the meantime are the ones
    // focused.
    Timer::singleShot(kFocusDelay, this, [this] {
        if (!m_disposed && m_codeInput)
            m_codeInput->focusFirst();
    });
}

void RegisterScreen::pressVerify()
{
    if (isLoading())
        return;
    if (TapGuard::instance()->allow(QStringLiteral("verify_code_button"), TapGuard::kDefaultInterval))
        verifyCode();
}

QCoro::Task<> RegisterScreen::verifyCode()
{
    // Both the button and the last digit lead here. The button can be pressed with the code
    // incomplete, hence the length test; if no boxes are set the code counts as empty and gives
    // the same error.
    const QString code = m_codeInput ? m_codeInput->code() : QString();
    if (code.size() != AccountForms::kCodeLength) {
        setCodeError(registerTexts().enterVerificationCode());
        co_return;
    }
    co_await verifyAndRegister();
}

QCoro::Task<> RegisterScreen::verifyAndRegister()
{
    QPointer<ApiProvider> api = m_env.api;
    if (!api) {
        showError(registerTexts().serviceUnavailable());
        co_return;
    }
    // The code is read before the wait, so edits made while the request runs do not affect it.
    const QString code = m_codeInput ? m_codeInput->code() : QString();
    QPointer<RegisterScreen> self(this);
    const bool ok = co_await api->registerAccount(m_email.trimmed(), m_password, textOrNone(m_referral.trimmed()), code);
    if (!self || m_disposed)
        co_return;
    if (ok) {
        finishRegistration();
        co_return;
    }
    const QString error = api ? api->account()->lastErrorText() : QString();
    const QString lower = error.toLower();
    // Either word is enough: "Invalid code" and "Verification failed" both count as a wrong code.
    // It is reported at the boxes, where the next edit clears it, and as a message. Other errors
    // leave the boxes unmarked.
    if (lower.contains(QLatin1String("verification")) || lower.contains(QLatin1String("invalid"))) {
        setCodeError(registerTexts().invalidVerificationCode());
        showError(registerTexts().invalidVerificationCode());
        co_return;
    }
    showError(error.isEmpty() ? registerTexts().registrationFailed() : error);
}

void RegisterScreen::pressResend()
{
    // While the countdown runs a press is ignored. Before it starts, that is until a resend has
    // succeeded, the slow tap interval is what holds back repeated presses.
    if (m_resend->running())
        return;
    if (TapGuard::instance()->allow(QStringLiteral("resend_code_button"), TapGuard::kSlowInterval))
        resendCode();
}

QCoro::Task<> RegisterScreen::resendCode()
{
    Haptics::instance()->tap();
    QPointer<ApiProvider> api = m_env.api;
    if (!api)
        co_return;
    QPointer<RegisterScreen> self(this);
    // Resending is the same request as the first one. The countdown starts only on success, so
    // after a failure the user does not have to wait for it before trying again.
    const bool ok = co_await api->requestRegistrationCode(m_email.trimmed(), m_password);
    if (!self || m_disposed)
        co_return;
    if (ok) {
        startResendCountdown();
        KorrinMessenger::instance()->showInfo(registerTexts().verificationCodeSent(), KorrinMessenger::kInfoDuration, {},
                                              m_view);
        co_return;
    }
    const QString error = api ? api->account()->lastErrorText() : QString();
    showError(error.isEmpty() ? registerTexts().registrationFailed() : error);
}

void RegisterScreen::startResendCountdown()
{
    m_resend->start(kResendSeconds);
    // Announced at once, without waiting for the first tick.
    emit viewChanged();
}

// ---- navigation ----------------------------------------------------------------

void RegisterScreen::onBack()
{
    Haptics::instance()->tap();
    // Back leaves the code step first and returns to the form, whose fields are kept; only a
    // further press leaves the page. The error is cleared before the boxes, so a codeChanged
    // caused by emptying them finds nothing to remove.
    if (m_showCodeStep) {
        m_showCodeStep = false;
        m_codeError.clear();
        if (m_codeInput)
            m_codeInput->clear();
        emit viewChanged();
        return;
    }
    if (m_fromPurchase && m_env.canPopPage()) {
        m_env.popWith(false);
        return;
    }
    m_env.goTo(QStringLiteral("/profile"));
}

void RegisterScreen::openLogin()
{
    Haptics::instance()->tap();
    // Pops with an empty QVariant, so the page below can tell this from the true of a finished
    // registration and the false of onBack. If there is no page to pop, only the haptic tap
    // happens.
    if (m_env.canPopPage())
        m_env.popWith(QVariant());
}

void RegisterScreen::openUserAgreement()
{
    Haptics::instance()->tap();
    // Uses the static version, which guards m_view itself: if that view goes while the text loads,
    // no dialog opens.
    ProfileScreen::openUserAgreement(m_view, m_env.api);
}

void RegisterScreen::openPrivacyPolicy()
{
    Haptics::instance()->tap();
    ProfileScreen::openPrivacyPolicy(m_view, m_env.api);
}

#include "moc_registerscreen.cpp"
