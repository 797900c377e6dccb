#pragma once

#include "accountenvironment.h"
#include "json.h"
#include "legaldocumentdialog.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>

class ApiProvider;

// The profile tab: who is signed in (a guest too) or the invitation to sign
// in, the shortcuts, the theme and language preferences, the help and app
// entries and sign-out. Everything shown is read afresh from ApiProvider and
// SettingsProvider; the screen itself keeps only the open about card. The
// legal documents' entries serve the registration page's consent links too:
// the current documents are synchronised (the cached ones stand in when the
// server cannot be reached) and the chosen text opens in its sheet.
class ProfileScreen : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// The page item the sheets open over.
    Q_PROPERTY(QObject *view MEMBER m_view NOTIFY viewChanged)
    /// An ApiProvider is there; without one the page shows only the unavailable text.
    Q_PROPERTY(bool hasApi READ hasApi CONSTANT)
    /// Signed in, a guest included.
    Q_PROPERTY(bool isSignedIn READ isSignedIn NOTIFY accountChanged)
    Q_PROPERTY(bool isGuest READ isGuest NOTIFY accountChanged)
    /// A signed-in account that is not a guest's.
    Q_PROPERTY(bool isRegistered READ isRegistered NOTIFY accountChanged)
    /// The account card's title: the guest title or the display name.
    Q_PROPERTY(QString displayName READ displayName NOTIFY accountChanged)
    Q_PROPERTY(bool isUsernameAccount READ isUsernameAccount NOTIFY accountChanged)
    /// The identifier line's value: the guest text, the user name or the e-mail address.
    Q_PROPERTY(QString identifier READ identifier NOTIFY accountChanged)
    Q_PROPERTY(QString userId READ userId NOTIFY accountChanged)
    Q_PROPERTY(QString maskedUserId READ maskedUserId NOTIFY accountChanged)
    /// "Member", "Trial" or "Expired" (the same words in every language).
    Q_PROPERTY(QString membershipLabel READ membershipLabel NOTIFY accountChanged)
    Q_PROPERTY(bool isMembershipLoading READ isMembershipLoading NOTIFY accountChanged)
    /// The first ten characters of the registration time.
    Q_PROPERTY(QString registrationDate READ registrationDate NOTIFY accountChanged)
    Q_PROPERTY(int deviceCount READ deviceCount NOTIFY accountChanged)
    Q_PROPERTY(QString referralCode READ referralCode NOTIFY accountChanged)
    Q_PROPERTY(bool isDark READ isDark NOTIFY settingsChanged)
    /// The language's own name, or empty when the system language is followed.
    Q_PROPERTY(QString languageName READ languageName NOTIFY settingsChanged)
    /// The marked option of the language sheet: a code, "system", or empty for none.
    Q_PROPERTY(QString currentLanguage READ currentLanguage NOTIFY settingsChanged)
    Q_PROPERTY(QString appVersion READ appVersion NOTIFY settingsChanged)
    Q_PROPERTY(bool hasUnreadSupportReplies READ hasUnreadSupportReplies NOTIFY settingsChanged)
    Q_PROPERTY(QString expandedSection READ expandedSection NOTIFY expandedSectionChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY accountChanged)
    Q_PROPERTY(bool isRefreshing READ isRefreshing NOTIFY accountChanged)
public:
    explicit ProfileScreen(QObject *parent = nullptr);

    void setEnvironment(AccountEnvironment environment);

    bool hasApi() const { return bool(m_env.api); }
    bool isSignedIn() const;
    bool isGuest() const;
    bool isRegistered() const;
    QString displayName() const;
    bool isUsernameAccount() const;
    QString identifier() const;
    QString userId() const;
    QString maskedUserId() const { return maskUserId(userId()); }
    QString membershipLabel() const;
    bool isMembershipLoading() const;
    QString registrationDate() const;
    int deviceCount() const;
    QString referralCode() const;
    bool isDark() const;
    QString languageName() const;
    QString currentLanguage() const;
    QString appVersion() const;
    bool hasUnreadSupportReplies() const;
    QString expandedSection() const { return m_expandedSection; }
    bool isLoading() const { return m_loggingOut; }
    bool isRefreshing() const { return m_refreshing; }

    // p1-q2-r3-s4-t5 reads p1-****-t5; an id of fewer than five parts stays whole.
    static QString maskUserId(const QString &id);
    // The badge's word for a membership map (none: expired).
    static QString membershipLabelOf(const std::optional<Json> &membership);
    static QString registrationDateOf(const std::optional<QString> &date);
    // Code and own name of each language the app speaks, in the sheet's order.
    static const QList<QPair<QString, QString>> &languageNames();
    Q_INVOKABLE static QVariantList languageOptions();

    // Signs out: a guest is only forgotten here, any other account also
    // releases this device on the server.
    Q_INVOKABLE void logout();
    QCoro::Task<> confirmLogout();
    Q_INVOKABLE void openLogin();
    Q_INVOKABLE void openRoute(const QString &path);
    Q_INVOKABLE void openSupport();
    Q_INVOKABLE void openWebsite();
    Q_INVOKABLE void copyUserId();
    Q_INVOKABLE void toggleAbout();
    Q_INVOKABLE void toggleTheme();
    // "system" follows the platform language.
    Q_INVOKABLE void selectLanguage(const QString &code);
    Q_INVOKABLE void startRefresh();
    // The auth check, then the account's data, then the configuration; then
    // the support tickets' cache (a failed load leaves the cache as it was).
    QCoro::Task<> refresh();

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
    void settingsChanged();
    void expandedSectionChanged();

private:
    void connectProviders();

    QPointer<QObject> m_view;
    AccountEnvironment m_env;
    QList<QMetaObject::Connection> m_connections;
    QString m_expandedSection;
    bool m_loggingOut = false;
    bool m_refreshing = false;
};
