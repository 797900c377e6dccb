#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QUrlQuery>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

// The program's one path-based router. Every screen is reached by a path:
// go() replaces the location, push() puts a page on top of it, pop() goes
// back. Before each navigation the guard keeps the pages that need an account
// away from users who are not signed in; those navigations end on "/login"
// and the blocked page is never built.
//
// The three main tabs ("/dashboard", "/shop", "/profile") live inside the tab
// shell; switching between them changes `shellPath` while the root stack
// keeps its shell entry. Every other page sits on the root stack.
class AppRouter : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    /// The current location, path and query ("/profile?showLoginGuide=true").
    Q_PROPERTY(QString location READ location NOTIFY locationChanged)
    /// The path of the current location, without query.
    Q_PROPERTY(QString path READ path NOTIFY locationChanged)
    /// The root stack, bottom first: one map per page with "key" (unique),
    /// "name", "path", "page" (the QML type), "transition" ("fade", "slide",
    /// "none") and "params" (the page's flags).
    Q_PROPERTY(QVariantList stack READ stack NOTIFY locationChanged)
    /// The tab page shown inside the shell (as a stack entry), or empty.
    Q_PROPERTY(QVariantMap shellPage READ shellPage NOTIFY locationChanged)
    /// The tab that the current location selects: 0 dashboard, 1 shop, 2 profile.
    Q_PROPERTY(int currentTab READ currentTab NOTIFY locationChanged)

public:
    enum class Transition { none, fade, slide };

    struct Route
    {
        QString path;
        QString name;
        QString page;              // QML type of the page; empty for a redirect
        Transition transition = Transition::none;
        bool inShell = false;      // a tab page inside the tab shell
        QString redirectTo;        // answers every visit with this location
    };

    // What a navigation settled on.
    struct Resolved
    {
        bool found = false;
        QString location;          // after guard and redirects
        QString path;
        QUrlQuery query;
        const Route *route = nullptr;
        QString error;             // why nothing was found
    };

    // Answers whether a signed-in user is present: nullopt when no account
    // state is reachable (the guard then sends the user to "/login").
    using AuthCheck = std::function<std::optional<bool>()>;

    // No default constructor: QML then takes the process-wide router from
    // create() instead of making one of its own.
    explicit AppRouter(QObject *parent);
    static AppRouter *instance();
    static AppRouter *create(QQmlEngine *, QJSEngine *);

    static const QList<Route> &routes();
    static const QStringList &passList();
    static QString transitionName(Transition t);
    // The page's flags from the location's query ("fromPurchase", "showLoginGuide").
    static QVariantMap paramsFor(const Route &route, const QUrlQuery &query);
    // The tab for a location path: "/shop..." 1, "/profile..." 2, else 0.
    static int tabForPath(const QString &path);

    // The account state the guard asks. Without one every guarded page is
    // refused.
    void setAuthCheck(AuthCheck check) { m_authCheck = std::move(check); }
    // QML form: an ApiProvider-like object (it answers `user` and
    // `isAuthenticated`), or null.
    Q_INVOKABLE void setAccountState(QObject *apiProvider);

    // The guard: true to allow the path, false to send the user to "/login".
    bool guardEnter(const QString &path) const;
    // Runs guard and redirects for a location without navigating.
    Resolved resolve(const QString &location) const;

    QString location() const { return m_location; }
    QString path() const;
    QVariantList stack() const { return m_stack; }
    QVariantMap shellPage() const { return m_shellPage; }
    int currentTab() const { return tabForPath(path()); }

    // Replace the location. False when the location leads nowhere (unknown path
    // or too many redirects); the router's error page is shown then.
    Q_INVOKABLE bool go(const QString &location);
    // Put the location's page on top of the current one. A tab path goes to the
    // shell instead (as go()).
    Q_INVOKABLE bool push(const QString &location);
    // Back to the page below; false on the bottom page.
    Q_INVOKABLE bool pop();
    Q_INVOKABLE bool canPop() const { return m_stack.size() > 1; }

    // Resets to the initial location "/" (tests).
    void reset();

    static constexpr int kRedirectLimit = 5;

signals:
    void locationChanged();
    // The last navigation's kind: "go", "push" or "pop", for the view's transitions.
    void navigated(const QString &kind);

private:
    QVariantMap entryFor(const Resolved &r);
    void apply(const Resolved &r, bool pushIt);

    AuthCheck m_authCheck;
    QPointer<QObject> m_accountState;
    QString m_location;
    QVariantList m_stack;
    QVariantMap m_shellPage;
    QString m_errorLocation;
    int m_nextKey = 1;
};
