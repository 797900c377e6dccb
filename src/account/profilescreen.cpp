#include "profilescreen.h"

#include "accountenvironment.h"
#include "apiprovider.h"
#include "clienterror.h"
#include "logcategories.h"

ProfileScreen::ProfileScreen(QObject *parent) : QObject(parent) {}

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
