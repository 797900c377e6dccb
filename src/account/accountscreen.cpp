/*
 * Gives the page the signed-in account's data and runs its deletion in coroutines. The getters ask
 * the providers in m_env on each call, and changed() makes QML read them again. The flow opens
 * with m_deletionShown and, for e-mail accounts, goes on to m_codeStep; the password is kept
 * meanwhile, because the code request, a resend and the final call all send it. m_leaving is
 * raised before a call that can end the session, so that the session handler does not navigate as
 * well. After a co_await the page is reached through a QPointer, since it may be gone.
 */
#include "accountscreen.h"

#include "apiprovider.h"
#include "applocalizations.h"
#include "clock.h"
#include "codeinputboxes.h"
#include "haptics.h"
#include "korrinmessenger.h"
#include "profilescreen.h"
#include "tapguard.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace std::chrono_literals;

AccountScreen::AccountScreen(QObject *parent) : QObject(parent), m_resend(new ResendCountdown(this))
{
    connect(m_resend, &ResendCountdown::ticked, this, &AccountScreen::changed);
    setEnvironment(AccountEnvironment::app());
}

AccountScreen::~AccountScreen()
{
    // The countdown is a child and is deleted only in ~QObject, after this class's members; it is
    // stopped while the page is still whole.
    m_resend->stop();
}

void AccountScreen::setEnvironment(AccountEnvironment environment)
{
    m_env = std::move(environment);
    connectProviders();
    emit changed();
}

void AccountScreen::connectProviders()
{
    // Only the provider connections are listed here, so the countdown and the code boxes stay
    // connected when the environment changes.
    for (const QMetaObject::Connection &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    ApiProvider *api = m_env.api;
    if (!api)
        return;
    const auto onChange = [this] {
        emit changed();
        // A session that went while the page is open (not by this page's own
        // deletion) leads to the sign-in invitation.
        if (!isSignedIn() && !m_leaving) {
            // Raised here too, so that further changes without a session do not queue a second
            // jump.
            m_leaving = true;
            QPointer<AccountScreen> self(this);
            // Leaves by a zero timer rather than from within the account's changed() signal.
            Timer::singleShot(0ms, this, [self] {
                if (self)
                    self->m_env.goTo(QStringLiteral("/profile?showLoginGuide=true"));
            });
        }
    };
    m_connections << connect(api->account(), &AccountState::changed, this, onChange)
                  << connect(api->membership(), &MembershipState::changed, this, &AccountScreen::changed)
                  << connect(api->referral(), &ReferralState::changed, this, &AccountScreen::changed);
}

bool AccountScreen::isSignedIn() const
{
    return m_env.api && m_env.api->account()->isAuthenticated();
}

bool AccountScreen::isGuest() const
{
    // Built on isSignedIn(), which also covers a missing provider, so the account is not touched
    // without one.
    return isSignedIn() && m_env.api->account()->isGuest();
}

bool AccountScreen::isUsernameAccount() const
{
    return isSignedIn() && m_env.api->account()->isUsernameAccount();
}

QString AccountScreen::name() const
{
    if (!isSignedIn())
        return QString();
    return isGuest() ? AppLocalizations::instance()->guest() : m_env.api->account()->displayName();
}

QString AccountScreen::identifier() const
{
    if (!isSignedIn())
        return QString();
    if (isGuest())
        return AppLocalizations::instance()->guestAccountNotice();
    const AccountState *account = m_env.api->account();
    return (account->isUsernameAccount() ? account->username() : account->email()).value_or(QString());
}

QString AccountScreen::email() const
{
    return isSignedIn() ? m_env.api->account()->email().value_or(QString()) : QString();
}

QString AccountScreen::userId() const
{
    return isSignedIn() ? m_env.api->account()->userUuid() : QString();
}

QString AccountScreen::maskedUserId() const
{
    return ProfileScreen::maskUserId(userId());
}

QString AccountScreen::registrationDate() const
{
    const std::optional<QString> date = isSignedIn() ? m_env.api->account()->registrationDate() : std::nullopt;
    // Cuts the text to ten characters, the length of a yyyy-MM-dd day; a missing or empty date
    // becomes "-".
    return date && !date->isEmpty() ? date->left(10) : QStringLiteral("-");
}

QString AccountScreen::referralCode() const
{
    return m_env.api ? m_env.api->referral()->referralCode() : QString();
}

bool AccountScreen::isMembershipActive() const
{
    // The label is compared as fixed text, so a change to the labels of membershipLabelOf() must
    // be followed here and in isTrialRunning().
    return m_env.api && ProfileScreen::membershipLabelOf(m_env.api->membership()->membership()) == u"Member";
}

bool AccountScreen::isTrialRunning() const
{
    return m_env.api && ProfileScreen::membershipLabelOf(m_env.api->membership()->membership()) == u"Trial"
           && !m_env.api->membership()->isExpired();
}

bool AccountScreen::isLoading() const
{
    return m_env.api && m_env.api->account()->isLoading();
}

void AccountScreen::setPassword(const QString &password)
{
    if (m_password == password)
        return;
    m_password = password;
    emit changed();
}

void AccountScreen::setCodeInput(CodeInputBoxes *boxes)
{
    if (m_codeInput == boxes)
        return;
    // Boxes that are replaced must no longer clear errors or confirm a deletion on this page.
    if (m_codeInput)
        disconnect(m_codeInput, nullptr, this, nullptr);
    m_codeInput = boxes;
    if (boxes) {
        connect(boxes, &CodeInputBoxes::codeChanged, this, [this] {
            // A new digit takes back the error of the last try; the test saves a changed() for
            // each digit when there is none.
            if (!m_codeError.isEmpty())
                setCodeError(QString());
        });
        // The sixth box confirms at once, without the tap guard.
        connect(boxes, &CodeInputBoxes::completed, this, [this] { confirmDeletion(); });
    }
    emit changed();
}

void AccountScreen::setCodeError(const QString &error)
{
    m_codeError = error;
    emit changed();
}

QCoro::Task<> AccountScreen::startDeletion()
{
    Haptics::instance()->tap();
    QPointer<AccountScreen> self(this);
    QPointer<ApiProvider> api(m_env.api);
    if (!api)
        co_return;
    if (isGuest()) {
        // A guest account is only forgotten here; the server keeps it.
        m_leaving = true;
        // With m_leaving set, a session that ends during the logout does not lead to the sign-in
        // invitation; the page goes to the plain profile below.
        auto out = api->logout(true);
        co_await std::move(out);
        if (self)
            self->m_env.goTo(QStringLiteral("/profile"));
        co_return;
    }
    // Only opens the password step; nothing is asked of the backend before continueDeletion().
    m_deletionShown = true;
    emit changed();
}

void AccountScreen::pressContinue()
{
    if (TapGuard::instance()->allow(QStringLiteral("delete_account_continue"), TapGuard::kDefaultInterval))
        continueDeletion();
}

void AccountScreen::pressVerify()
{
    if (TapGuard::instance()->allow(QStringLiteral("delete_account_verify"), TapGuard::kDefaultInterval))
        confirmDeletion();
}

void AccountScreen::deleted()
{
    KorrinMessenger::instance()->showSuccess(AppLocalizations::instance()->accountDeletedSuccessfully(), m_view);
    QPointer<AccountScreen> self(this);
    // Leaves kLeaveDelay, half a second, after the message. The page can be closed in that time,
    // hence the guarded pointer. m_leaving is still set from the caller, so the lost session
    // starts no jump of its own.
    Timer::singleShot(kLeaveDelay, this, [self] {
        if (self)
            self->m_env.goTo(QStringLiteral("/profile"));
    });
}

QCoro::Task<> AccountScreen::continueDeletion()
{
    AppLocalizations &t = *AppLocalizations::instance();
    if (m_password.isEmpty()) {
        KorrinMessenger::instance()->showError(t.enterPasswordToConfirm(), m_view);
        co_return;
    }
    QPointer<AccountScreen> self(this);
    QPointer<ApiProvider> api(m_env.api);
    if (!api)
        co_return;
    if (isUsernameAccount()) {
        // Raised before the call, as the session can go while the answer is still awaited.
        m_leaving = true;
        auto removal = api->deleteUsernameAccount(m_password);
        const bool removed = co_await std::move(removal);
        if (!self)
            co_return;
        if (removed) {
            self->deleted();
            co_return;
        }
        // The deletion failed, so a session lost from now on has to lead to the invitation again.
        self->m_leaving = false;
        // The provider is tested again because it may have been destroyed during the wait.
        const QString error = api ? api->account()->lastErrorText() : QString();
        KorrinMessenger::instance()->showError(error.isEmpty() ? t.accountDeletionFailed() : error, self->m_view);
        co_return;
    }
    // This only asks for the code and deletes nothing, so m_leaving stays down and a session lost
    // meanwhile still leads away. On failure the page stays on the password step.
    auto request = api->requestAccountDeletionCode(m_password);
    const ApiProvider::CodeRequest sent = co_await std::move(request);
    if (!self)
        co_return;
    if (!sent.success) {
        KorrinMessenger::instance()->showError(sent.message.isEmpty() ? t.accountDeletionFailed() : sent.message,
                                               self->m_view);
        co_return;
    }
    self->m_codeStep = true;
    self->m_codeError.clear();
    emit self->changed();
    // The focus is set 300 ms after the step changed. m_codeInput is read when the timer fires, so
    // boxes set in the meantime are found and boxes that are gone are skipped.
    Timer::singleShot(300ms, self, [self] {
        if (self && self->m_codeInput)
            self->m_codeInput->focusFirst();
    });
}

QCoro::Task<> AccountScreen::confirmDeletion()
{
    AppLocalizations &t = *AppLocalizations::instance();
    const QString code = m_codeInput ? m_codeInput->code() : QString();
    // Without boxes the code is empty and is refused here like an incomplete one, before the
    // backend is asked.
    if (code.size() != 6) {
        setCodeError(t.enterVerificationCode());
        co_return;
    }
    QPointer<AccountScreen> self(this);
    QPointer<ApiProvider> api(m_env.api);
    if (!api)
        co_return;
    // Raised before the request and lowered again only on failure, as in continueDeletion().
    m_leaving = true;
    auto removal = api->deleteAccount(code, m_password);
    const bool removed = co_await std::move(removal);
    if (!self)
        co_return;
    if (removed) {
        self->deleted();
        co_return;
    }
    self->m_leaving = false;
    const QString error = api ? api->account()->lastErrorText() : QString();
    const QString lower = error.toLower();
    // The error text is searched in lower case, and one of the three words is enough: "Invalid
    // code" marks the boxes and shows the message, other errors show the message only.
    if (lower.contains(u"verification") || lower.contains(u"invalid") || lower.contains(u"code"))
        self->setCodeError(t.invalidVerificationCode());
    KorrinMessenger::instance()->showError(error.isEmpty() ? t.accountDeletionFailed() : error, self->m_view);
}

QCoro::Task<> AccountScreen::resendDeleteCode()
{
    // The countdown is tested first, so a press while it runs is not put to the tap guard at all.
    if (m_resend->running() || !TapGuard::instance()->allow(QStringLiteral("resend_delete_code_button"), TapGuard::kSlowInterval))
        co_return;
    Haptics::instance()->tap();
    QPointer<AccountScreen> self(this);
    QPointer<ApiProvider> api(m_env.api);
    if (!api)
        co_return;
    auto request = api->requestAccountDeletionCode(m_password);
    const ApiProvider::CodeRequest sent = co_await std::move(request);
    if (!self)
        co_return;
    AppLocalizations &t = *AppLocalizations::instance();
    if (sent.success) {
        // The countdown starts only once a code was sent; after a failed request the user need not
        // wait out the 60 seconds.
        self->startCountdown();
        KorrinMessenger::instance()->showInfo(t.verificationCodeSent(), KorrinMessenger::kInfoDuration, {}, self->m_view);
        co_return;
    }
    KorrinMessenger::instance()->showError(sent.message.isEmpty() ? t.accountDeletionFailed() : sent.message, self->m_view);
}

void AccountScreen::startCountdown()
{
    m_resend->start(kResendSeconds);
    // Lets the page show the full count at once, without waiting for the first tick.
    emit changed();
}

void AccountScreen::back()
{
    if (m_codeStep) {
        m_codeStep = false;
        // The error goes before the boxes are cleared, so their codeChanged() finds none to take
        // back and causes no extra changed().
        m_codeError.clear();
        if (m_codeInput)
            m_codeInput->clear();
        emit changed();
        return;
    }
    leave();
}

void AccountScreen::leave()
{
    // Goes back one layer at a time: an open flow is closed and its password forgotten, and only
    // from the card is the page itself popped.
    if (m_deletionShown) {
        m_deletionShown = false;
        m_codeStep = false;
        m_password.clear();
        emit changed();
        return;
    }
    m_env.popWith(QVariant());
}

void AccountScreen::copyUserId()
{
    Haptics::instance()->tap();
    // Copies the full id, not the masked one.
    QGuiApplication::clipboard()->setText(userId());
    KorrinMessenger::instance()->showSuccess(AppLocalizations::instance()->uidCopied(), m_view);
}

void AccountScreen::copyReferralCode()
{
    Haptics::instance()->tap();
    QGuiApplication::clipboard()->setText(referralCode());
    KorrinMessenger::instance()->showSuccess(AppLocalizations::instance()->codeCopied(), m_view);
}

#include "moc_accountscreen.cpp"
