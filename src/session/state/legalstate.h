#pragma once

#include "async.h"
#include "json.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

struct StateContext;

// The user agreement and the privacy policy: the server's current documents
// when it answers with a complete one, else the ones cached in the settings.
// Only complete documents (both texts non-blank) are handed out or cached.
// Callers arriving while a synchronisation runs share it. Sign-out keeps
// them: the documents belong to nobody in particular.
class LegalState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The legal documents state belongs to ApiProvider")
    /// The documents of the last synchronisation, as maps.
    Q_PROPERTY(QVariantList documents READ documentsVariant NOTIFY changed)
    /// A synchronisation runs.
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
public:
    explicit LegalState(StateContext &context, QObject *parent = nullptr);

    // The complete documents, after asking the server once per run of
    // callers. Never fails for a server or cache problem: the cached list
    // (maybe empty) stands in, and a log line says why.
    QCoro::Task<Json> loadLegalDocuments();
    const Json &documents() const { return m_documents; }
    QVariantList documentsVariant() const;
    bool isLoading() const { return m_sync.isRunning(); }

    // The complete document maps of `value`, in order: anything but a list
    // gives none; elements that are not maps, and incomplete maps, are
    // skipped.
    static Json completeDocuments(const Json &value);
    static bool isComplete(const Json &document);

    void notify() { emit changed(); }

signals:
    void changed();

private:
    QCoro::Task<Json> synchronise();

    StateContext &m_context;
    Json m_documents = Json::array();
    Async::SingleFlight<Json> m_sync;
};
