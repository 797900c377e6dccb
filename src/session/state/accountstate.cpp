/*
 * Answers the screens' questions about the account by reading the service's user map afresh at
 * each call, so nothing has to be copied when the user changes. Only the loading flag, the last
 * error and the balance are held here; the balance is seeded at construction and later set from
 * outside. The setters for balance and error and reset() are silent, so their caller must call
 * notify().
 */
#include "accountstate.h"

#include "apiclient.h"
#include "apiservice.h"
#include "statecontext.h"

using JsonRead::stringIfString;

AccountState::AccountState(StateContext &context, QObject *parent) : QObject(parent), m_context(context)
{
    // The dereference relies on isAuthenticated() being true only while a user map is held.
    if (context.service.isAuthenticated())
        m_balance = JsonRead::wholeOrZero(*context.service.currentUser(), "balance");
}

void AccountState::setLoading(bool loading)
{
    m_isLoading = loading;
    if (loading)
        m_lastError.reset();
    notify();
}

void AccountState::setLoadingKeepingError(bool loading)
{
    m_isLoading = loading;
    notify();
}

void AccountState::reset()
{
    m_balance = 0;
    m_lastError.reset();
    m_isLoading = false;
}

const std::optional<Json> &AccountState::user() const
{
    return m_context.service.currentUser();
}

bool AccountState::isAuthenticated() const
{
    return m_context.service.isAuthenticated();
}

bool AccountState::hasRestoredSession() const
{
    return m_context.service.restoredFromStorage() && m_context.service.isAuthenticated();
}

bool AccountState::isApiUnavailable() const
{
    return m_context.service.client().isEndpointUnavailable();
}

std::optional<DiscoveryFailureReason> AccountState::backendFailure() const
{
    const NetworkManager &network = m_context.service.client().network();
    // A failure recorded earlier is withheld while a new discovery runs, since that may still
    // succeed.
    if (network.isDiscovering() || !network.lastFailure())
        return std::nullopt;
    return network.lastFailure()->reason;
}

bool AccountState::isGuest() const
{
    return user() && JsonRead::text(*user(), "status") == QLatin1String("guest");
}

bool AccountState::isAdmin() const
{
    return user() && JsonRead::text(*user(), "role") == QLatin1String("admin");
}

bool AccountState::isUsernameAccount() const
{
    const auto name = username();
    return name && !name->isEmpty();
}

std::optional<QString> AccountState::username() const
{
    return user() ? stringIfString(*user(), "username") : std::nullopt;
}

std::optional<QString> AccountState::email() const
{
    // A user-name account reports no address here even when its map holds one; mailAddress() gives
    // it regardless.
    if (isUsernameAccount())
        return std::nullopt;
    return mailAddress();
}

std::optional<QString> AccountState::mailAddress() const
{
    return user() ? stringIfString(*user(), "email") : std::nullopt;
}

QString AccountState::displayName() const
{
    if (!user())
        return QStringLiteral("User");
    if (const auto name = stringIfString(*user(), "name"))
        return *name;
    if (const auto name = username())
        return *name;
    // Without a name or user name, the part before the "@" greets the user: with "@" at index 3,
    // the first three characters. An address without "@" is used whole.
    if (const auto mail = stringIfString(*user(), "email")) {
        const qsizetype at = mail->indexOf(QLatin1Char('@'));
        return at < 0 ? *mail : mail->left(at);
    }
    return QStringLiteral("User");
}

QString AccountState::userUuid() const
{
    if (!user())
        return QString();
    if (const auto uuid = stringIfString(*user(), "uuid"))
        return *uuid;
    return JsonRead::text(*user(), "id");
}

std::optional<QString> AccountState::registrationDate() const
{
    if (!user())
        return std::nullopt;
    // "registration_date" wins when both keys hold strings; "created_at" is the fallback.
    if (const auto d = stringIfString(*user(), "registration_date"))
        return d;
    return stringIfString(*user(), "created_at");
}

std::optional<QString> AccountState::token() const
{
    return m_context.service.token();
}


#include "moc_accountstate.cpp"
