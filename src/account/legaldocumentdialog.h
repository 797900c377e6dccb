#pragma once

#include "json.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQmlComponent;

// Shows the user agreement or the privacy policy in a sheet, and tells which
// legal document maps are complete enough to be shown. A missing or blank
// text never leaves the sheet empty: the unavailable text stands in.
class LegalDocumentDialog : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    enum class Kind { userAgreement, privacyPolicy };

    explicit LegalDocumentDialog(QObject *parent) : QObject(parent) {}
    static LegalDocumentDialog *instance();
    static LegalDocumentDialog *create(QQmlEngine *, QJSEngine *) { return instance(); }

    // The complete document maps of `value` in order (a malformed element
    // is skipped).
    static Json completeDocuments(const Json &value);
    Q_INVOKABLE QVariantList completeDocuments(const QVariant &value) const;
    // The text trimmed, or the unavailable text for none or blanks.
    Q_INVOKABLE static QString displayText(const QString &text);
    static QString displayText(const std::optional<QString> &text);
    static QString titleOf(Kind kind);

    // Opens the document's sheet over the window of `context`; the sheet, or
    // null when the context is in no window.
    QObject *showDocument(Kind kind, QObject *context, const std::optional<QString> &text);
    Q_INVOKABLE QObject *showUserAgreement(QObject *context, const QString &text);
    Q_INVOKABLE QObject *showPrivacyPolicy(QObject *context, const QString &text);

    // What the last sheet showed (title and text), for the record.
    QString lastTitle() const { return m_lastTitle; }
    QString lastText() const { return m_lastText; }

signals:
    void documentShown(const QString &title, const QString &text);

private:
    QQmlComponent *component(QQmlEngine *engine, const QString &url);

    QHash<QPair<QQmlEngine *, QString>, QPointer<QQmlComponent>> m_components;
    QString m_lastTitle;
    QString m_lastText;
};
