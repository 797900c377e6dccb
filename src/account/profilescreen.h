#pragma once

#include "accountenvironment.h"
#include "legaldocumentdialog.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>

class ApiProvider;

// The profile page's account entries: who is signed in, sign-in and
// sign-out, and the legal documents, which the registration page's consent
// links open as well: the current documents are synchronised (the cached
// ones stand in when the server cannot be reached) and the chosen text opens
// in its sheet, or the unavailable text when there is none.
class ProfileScreen : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// The page item the sheets open over.
    Q_PROPERTY(QObject *view MEMBER m_view NOTIFY viewChanged)
    /// A signed-in account that is not a guest's.
    Q_PROPERTY(bool isRegistered READ isRegistered NOTIFY accountChanged)
    Q_PROPERTY(QString displayName READ displayName NOTIFY accountChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY accountChanged)
public:
    explicit ProfileScreen(QObject *parent = nullptr);

    bool isRegistered() const;
    QString displayName() const;
    bool isLoading() const;
    // Signs out (the server forgets this device first).
    Q_INVOKABLE void logout();
    Q_INVOKABLE void openLogin();

    // The text of `kind` in the first complete document, or none.
    static QCoro::Task<std::optional<QString>> loadLegalDocument(ApiProvider *api, LegalDocumentDialog::Kind kind);
    static QCoro::Task<> openDocument(QObject *context, ApiProvider *api, LegalDocumentDialog::Kind kind);
    static QCoro::Task<> openUserAgreement(QObject *context, ApiProvider *api);
    static QCoro::Task<> openPrivacyPolicy(QObject *context, ApiProvider *api);

    // The same over the application's ApiProvider, for the page.
    Q_INVOKABLE void openUserAgreement();
    Q_INVOKABLE void openPrivacyPolicy();

signals:
    void viewChanged();
    void accountChanged();

private:
    QPointer<QObject> m_view;
    AccountEnvironment m_env;
    bool m_loggingOut = false;
};
