/*
 * Fetches the legal documents and falls back on the cached ones. loadLegalDocuments shares one
 * synchronise run among its callers and signals once the run has returned; synchronise reads the
 * cache, asks the service, filters both through completeDocuments and leaves the outcome in
 * m_documents.
 */
#include "legalstate.h"

#include "apiservice.h"
#include "clienterror.h"
#include "sessionlog.h"
#include "settingsprovider.h"
#include "statecontext.h"

#include <QPointer>

namespace {

bool nonBlankText(const Json &document, const char *key)
{
    // Needs an object: find by key is only meaningful there, which is why isComplete tests
    // is_object first.
    const auto it = document.find(key);
    return it != document.end() && it->is_string() && !QString::fromStdString(it->get<std::string>()).trimmed().isEmpty();
}

} // namespace

LegalState::LegalState(StateContext &context, QObject *parent) : QObject(parent), m_context(context) {}

bool LegalState::isComplete(const Json &document)
{
    return document.is_object() && nonBlankText(document, "user_agreement") && nonBlankText(document, "privacy_policy");
}

Json LegalState::completeDocuments(const Json &value)
{
    Json out = Json::array();
    if (!value.is_array())
        return out;
    for (const Json &element : value) {
        if (isComplete(element))
            out.push_back(element);
    }
    return out;
}

QVariantList LegalState::documentsVariant() const
{
    return jsonToVariant(m_documents).toList();
}

QCoro::Task<Json> LegalState::loadLegalDocuments()
{
    QPointer<LegalState> self(this);
    const Json result = co_await m_sync.run([this] { return synchronise(); });
    if (self)
        notify();
    co_return result;
}

QCoro::Task<Json> LegalState::synchronise()
{
    QPointer<LegalState> self(this);
    SettingsProvider *settings = m_context.settings;
    const Json cached = completeDocuments(settings ? settings->loadCachedLegalDocuments().value_or(Json()) : Json());
    // Listeners hear of the start here, with m_documents still holding the earlier list;
    // loadLegalDocuments announces the new one.
    notify();
    Json result = cached;
    try {
        const ResultMap r = co_await m_context.service.getLegalDocuments();
        if (!self)
            co_return cached;
        const Json fetched = completeDocuments(r.data && r.data->is_object() ? r.dataValue("legals") : Json());
        // Thrown only to reach the catch below, so a refused or empty answer takes the same way to
        // the cached list as a transport error and never overwrites the cache.
        if (r.code != 0 || fetched.empty())
            throw ClientError(ClientError::Kind::Format,
                              r.message.isEmpty() ? QStringLiteral("Invalid legal response") : r.message);
        if (SettingsProvider *s = m_context.settings)
            s->saveLegalDocuments(fetched);
        result = fetched;
    } catch (const std::exception &e) {
        logSessionWarning(QStringLiteral("Failed to sync legal documents: ") + ClientError::describe(e));
        result = cached;
    }
    // The request may also have thrown after this object was destroyed, and the catch does not
    // check for that, so the members need this second test.
    if (!self)
        co_return result;
    m_documents = result;
    // A copy: handing back the member itself would let the task move it out.
    co_return Json(m_documents);
}

#include "moc_legalstate.cpp"
