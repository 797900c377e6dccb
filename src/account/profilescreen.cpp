#include "profilescreen.h"

#include "accountenvironment.h"
#include "apiprovider.h"
#include "clienterror.h"
#include "logcategories.h"

ProfileScreen::ProfileScreen(QObject *parent) : QObject(parent), m_env(AccountEnvironment::app())
{
    if (m_env.api)
        connect(m_env.api->account(), &AccountState::changed, this, &ProfileScreen::accountChanged);
}

bool ProfileScreen::isRegistered() const
{
    return m_env.api && m_env.api->account()->isAuthenticated() && !m_env.api->account()->isGuest();
}

QString ProfileScreen::displayName() const
{
    return m_env.api && m_env.api->account()->isAuthenticated() ? m_env.api->account()->displayName() : QString();
}

bool ProfileScreen::isLoading() const
{
    return m_loggingOut;
}

void ProfileScreen::logout()
{
    if (!m_env.api || m_loggingOut)
        return;
    m_loggingOut = true;
    emit accountChanged();
    [](QPointer<ProfileScreen> self, QPointer<ApiProvider> api) -> QCoro::Task<> {
        auto out = api->logout(false);
        co_await std::move(out);
        if (!self)
            co_return;
        self->m_loggingOut = false;
        emit self->accountChanged();
    }(this, m_env.api);
}

void ProfileScreen::openLogin()
{
    m_env.pushPage(QStringLiteral("/login"));
}

QCoro::Task<std::optional<QString>> ProfileScreen::loadLegalDocument(ApiProvider *api, LegalDocumentDialog::Kind kind)
{
    QPointer<ApiProvider> guarded(api);
    if (!guarded)
        co_return std::nullopt;
    try {
        const Json loaded = co_await guarded->loadLegalDocuments();
        const Json documents = LegalDocumentDialog::completeDocuments(loaded);
        if (documents.empty())
            co_return std::nullopt;
        const char *key = kind == LegalDocumentDialog::Kind::userAgreement ? "user_agreement" : "privacy_policy";
        co_return JsonRead::stringIfString(documents.front(), key);
    } catch (const std::exception &e) {
        qCWarning(lcAccount).noquote() << "[Profile] Legal documents not loaded:" << ClientError::describe(e);
    }
    co_return std::nullopt;
}

QCoro::Task<> ProfileScreen::openDocument(QObject *context, ApiProvider *api, LegalDocumentDialog::Kind kind)
{
    QPointer<QObject> guardedContext(context);
    const std::optional<QString> text = co_await loadLegalDocument(api, kind);
    // A page that went meanwhile opens nothing.
    if (context && !guardedContext)
        co_return;
    LegalDocumentDialog::instance()->showDocument(kind, guardedContext, text);
}

QCoro::Task<> ProfileScreen::openUserAgreement(QObject *context, ApiProvider *api)
{
    return openDocument(context, api, LegalDocumentDialog::Kind::userAgreement);
}

QCoro::Task<> ProfileScreen::openPrivacyPolicy(QObject *context, ApiProvider *api)
{
    return openDocument(context, api, LegalDocumentDialog::Kind::privacyPolicy);
}

void ProfileScreen::openUserAgreement()
{
    openUserAgreement(m_view, AccountEnvironment::app().api);
}

void ProfileScreen::openPrivacyPolicy()
{
    openPrivacyPolicy(m_view, AccountEnvironment::app().api);
}
