/*
 * Turns a legal text into a sheet with a title, an icon and a body, and offers QML a filter for
 * document maps. Both public show methods end in showDocument(), which settles the title and text,
 * announces them, and then opens the sheet with components cached for the context's QML engine.
 * The filter converts QML values to Json, leaves the decision to LegalState, and converts the
 * result back.
 */
#include "legaldocumentdialog.h"

#include "appicons.h"
#include "applocalizations.h"
#include "legalstate.h"
#include "settingsprovider.h"
#include "sheets.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QQmlComponent>

namespace {

// A value from QML in JSON form (null for what JSON cannot hold).
Json jsonFromVariant(const QVariant &value)
{
    // QJsonDocument holds just an object or an array at its top level, so the value travels inside
    // a one-element array: a plain 5 is written as [5], parsed, and taken out again with front().
    const QJsonArray wrapper{QJsonValue::fromVariant(value)};
    const auto parsed = JsonText::parse(QJsonDocument(wrapper).toJson(QJsonDocument::Compact));
    return parsed && parsed->is_array() && !parsed->empty() ? parsed->front() : Json();
}

} // namespace

LegalDocumentDialog *LegalDocumentDialog::instance()
{
    static LegalDocumentDialog *dialog = new LegalDocumentDialog(nullptr); // lives for the whole process
    return dialog;
}

Json LegalDocumentDialog::completeDocuments(const Json &value)
{
    return LegalState::completeDocuments(value);
}

QVariantList LegalDocumentDialog::completeDocuments(const QVariant &value) const
{
    const Json documents = completeDocuments(jsonFromVariant(value));
    QVariantList out;
    for (const Json &d : documents)
        out.append(jsonToVariant(d));
    return out;
}

QString LegalDocumentDialog::displayText(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? AppLocalizations::instance()->serviceUnavailable() : trimmed;
}

QString LegalDocumentDialog::displayText(const std::optional<QString> &text)
{
    // No text becomes an empty one and so takes the same path as blanks.
    return displayText(text.value_or(QString()));
}

QString LegalDocumentDialog::titleOf(Kind kind)
{
    return kind == Kind::userAgreement ? AppLocalizations::instance()->termsOfUse()
                                       : AppLocalizations::instance()->privacyPolicy();
}

QQmlComponent *LegalDocumentDialog::component(QQmlEngine *engine, const QString &url)
{
    const auto key = qMakePair(engine, url);
    // The engine is the component's parent and deletes it at its own end, which nulls this
    // QPointer. A later engine at the same address therefore finds an empty slot and gets a new
    // component, not a dangling one.
    QPointer<QQmlComponent> &slot = m_components[key];
    if (!slot)
        slot = new QQmlComponent(engine, QUrl(url), QQmlComponent::PreferSynchronous, engine);
    return slot;
}

QObject *LegalDocumentDialog::showDocument(Kind kind, QObject *context, const std::optional<QString> &text)
{
    m_lastTitle = titleOf(kind);
    m_lastText = displayText(text);
    // Recorded and announced before the engine is looked up, so lastTitle(), lastText() and the
    // signal also cover a call that returns null and opens no sheet.
    emit documentShown(m_lastTitle, m_lastText);
    QQmlEngine *engine = context ? qmlEngine(context) : nullptr;
    if (!engine)
        return nullptr;
    const QVariant icon = QVariant::fromValue(kind == Kind::userAgreement ? AppIcons::instance()->document()
                                                                          : AppIcons::instance()->privacy());
    return Sheets::instance()->showActionSheet(
        component(engine, QStringLiteral("qrc:/Lumvaren/Ui/qml/SheetScrollBody.qml")), context,
        component(engine, QStringLiteral("qrc:/Lumvaren/Ui/qml/SheetCloseButton.qml")), icon, m_lastTitle,
        {{QStringLiteral("bodyProperties"), QVariantMap{{QStringLiteral("text"), m_lastText}}}});
}

QObject *LegalDocumentDialog::showUserAgreement(QObject *context, const QString &text)
{
    return showDocument(Kind::userAgreement, context, text);
}

QObject *LegalDocumentDialog::showPrivacyPolicy(QObject *context, const QString &text)
{
    return showDocument(Kind::privacyPolicy, context, text);
}

#include "moc_legaldocumentdialog.cpp"
