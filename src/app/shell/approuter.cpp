/*
 * Turns location strings into changes of a page stack that the view can read. go() and push()
 * share one path: resolve() loops over the guard, the route table and redirects until it settles,
 * and apply() then writes the stack, the shell page and the location before it signals. pop() only
 * uncovers what is already there and does not resolve again. The guard asks for the account state
 * on each navigation, so a change of that state moves nobody until the next one.
 */
#include "approuter.h"

#include "providerlookup.h"

#include <QDebug>
#include <QUrl>

#include <algorithm>

namespace {

using T = AppRouter::Transition;

// Cuts at the first "?" or "#", whichever comes first: "/shop?x=1#a" gives "/shop". What is left
// empty, as with "?x=1", counts as the root path.
QString pathOf(const QString &location)
{
    QString p = location;
    const auto cut = std::find_if(p.cbegin(), p.cend(), [](QChar c) { return c == u'?' || c == u'#'; });
    p.truncate(cut - p.cbegin());
    if (p.isEmpty())
        p = QStringLiteral("/");
    return p;
}

QUrlQuery queryOf(const QString &location)
{
    const qsizetype q = location.indexOf(u'?');
    if (q < 0)
        return {};
    QString text = location.mid(q + 1);
    const qsizetype hash = text.indexOf(u'#');
    if (hash >= 0)
        text.truncate(hash);
    return QUrlQuery(text);
}

} // namespace

// Resolving "/" works this early, with no account state set, because the pass list lets it
// through. The stack therefore has an entry from the start.
AppRouter::AppRouter(QObject *parent) : QObject(parent)
{
    reset();
}

AppRouter *AppRouter::instance()
{
    static AppRouter *router = new AppRouter(nullptr); // lives for the whole process
    return router;
}

AppRouter *AppRouter::create(QQmlEngine *, QJSEngine *)
{
    // QML must not own the router: an engine that did would delete the object that C++ callers
    // still reach through instance().
    QQmlEngine::setObjectOwnership(instance(), QQmlEngine::CppOwnership);
    return instance();
}

// Resolved::route points into this table, so it has to stay unchanged for the life of the process.
// A new route that works without an account also needs an entry in passList(), and a new tab page
// needs a case in tabForPath().
const QList<AppRouter::Route> &AppRouter::routes()
{
    static const QList<Route> table = {
        {QStringLiteral("/"), QStringLiteral("landing"), QStringLiteral("LandingPage"), T::fade, false, {}},
        {QStringLiteral("/about"), QStringLiteral("about"), {}, T::none, false, QStringLiteral("/dashboard")},
        {QStringLiteral("/login"), QStringLiteral("login"), QStringLiteral("LoginPage"), T::fade, false, {}},
        {QStringLiteral("/register"), QStringLiteral("register"), QStringLiteral("RegisterPage"), T::fade, false, {}},
        {QStringLiteral("/wallet"), QStringLiteral("wallet"), QStringLiteral("WalletPage"), T::slide, false, {}},
        {QStringLiteral("/order"), QStringLiteral("order"), QStringLiteral("OrderHistoryPage"), T::slide, false, {}},
        {QStringLiteral("/device"), QStringLiteral("device"), QStringLiteral("DevicesPage"), T::slide, false, {}},
        {QStringLiteral("/referral"), QStringLiteral("referral"), QStringLiteral("ReferralPage"), T::slide, false, {}},
        {QStringLiteral("/notices"), QStringLiteral("notices"), QStringLiteral("NoticesPage"), T::slide, false, {}},
        {QStringLiteral("/support"), QStringLiteral("support"), QStringLiteral("SupportPage"), T::slide, false, {}},
        {QStringLiteral("/user"), QStringLiteral("user"), QStringLiteral("AccountPage"), T::slide, false, {}},
        {QStringLiteral("/dashboard"), QStringLiteral("dashboard"), QStringLiteral("DashboardPage"), T::none, true, {}},
        {QStringLiteral("/shop"), QStringLiteral("shop"), QStringLiteral("ShopPage"), T::none, true, {}},
        {QStringLiteral("/profile"), QStringLiteral("profile"), QStringLiteral("ProfilePage"), T::none, true, {}},
    };
    return table;
}

// Compared with the whole path, case-sensitively. "/login" has to be here, or the guard would send
// it to itself until the redirect limit. "/about" is here so that its own redirect is reached.
const QStringList &AppRouter::passList()
{
    static const QStringList list = {
        QStringLiteral("/"),         QStringLiteral("/login"), QStringLiteral("/register"), QStringLiteral("/about"),
        QStringLiteral("/dashboard"), QStringLiteral("/shop"), QStringLiteral("/profile"),
    };
    return list;
}

QString AppRouter::transitionName(Transition t)
{
    switch (t) {
    case T::fade:
        return QStringLiteral("fade");
    case T::slide:
        return QStringLiteral("slide");
    case T::none:
        break;
    }
    return QStringLiteral("none");
}

// Only these two routes yield flags; the others get an empty map, whatever their query holds.
QVariantMap AppRouter::paramsFor(const Route &route, const QUrlQuery &query)
{
    QVariantMap params;
    // Flags compare case-sensitively: any other value, or none, is false.
    if (route.name == u"register")
        params.insert(QStringLiteral("fromPurchase"), query.queryItemValue(QStringLiteral("from")) == u"purchase");
    else if (route.name == u"profile")
        params.insert(QStringLiteral("showLoginGuide"),
                      query.queryItemValue(QStringLiteral("showLoginGuide")) == u"true");
    return params;
}

// 0 is also the answer for pages outside the tabs: with "/wallet" pushed over the shop tab the
// result is 0, not 1.
int AppRouter::tabForPath(const QString &path)
{
    if (path.startsWith(u"/shop"))
        return 1;
    if (path.startsWith(u"/profile"))
        return 2;
    return 0;
}

void AppRouter::setAccountState(QObject *apiProvider)
{
    m_accountState = apiProvider;
    if (!apiProvider) {
        m_authCheck = nullptr;
        return;
    }
    QPointer<QObject> guarded(apiProvider);
    // The property is read at each call, not stored, so the guard sees the current sign-in state.
    // The QPointer turns null when the provider is destroyed, which keeps the lambda from reading
    // a dead object.
    m_authCheck = [guarded]() -> std::optional<bool> {
        if (!ProviderLookup::looksLikeApiProvider(guarded.data()))
            return std::nullopt;
        return guarded->property("isAuthenticated").toBool();
    };
}

bool AppRouter::guardEnter(const QString &path) const
{
    if (passList().contains(path))
        return true;
    if (!m_authCheck)
        return false;
    // No answer counts as signed out, so a guarded page stays closed while the state is unknown.
    const std::optional<bool> signedIn = m_authCheck();
    return signedIn.value_or(false);
}

// Signed out, "/wallet" is refused in round 0 and becomes "/login", which is found in round 1; the
// wanted location is not kept. "/about" likewise takes two rounds to reach "/dashboard". The limit
// of 5 allows six rounds, since step starts at 0.
AppRouter::Resolved AppRouter::resolve(const QString &location) const
{
    Resolved r;
    QString next = location.isEmpty() ? QStringLiteral("/") : location;
    for (int step = 0; step <= kRedirectLimit; ++step) {
        const QString p = pathOf(next);
        // The guard runs before every navigation, redirects included.
        if (!guardEnter(p)) {
            next = QStringLiteral("/login");
            continue;
        }
        const Route *route = nullptr;
        for (const Route &candidate : routes()) {
            if (candidate.path == p) {
                route = &candidate;
                break;
            }
        }
        // The guard ran first, so an unknown path gets here only for a signed-in user; others have
        // already been sent to "/login".
        if (!route) {
            r.location = next;
            r.path = p;
            r.error = QStringLiteral("no route for ") + p;
            return r;
        }
        if (!route->redirectTo.isEmpty()) {
            next = route->redirectTo;
            continue;
        }
        r.found = true;
        r.location = next;
        r.path = p;
        r.query = queryOf(next);
        r.route = route;
        return r;
    }
    // Reports the location first asked for, not the last redirect target.
    r.location = location;
    r.path = pathOf(location);
    r.error = QStringLiteral("too many redirects");
    return r;
}

QString AppRouter::path() const
{
    return pathOf(m_location);
}

// Each call uses up a key, so two visits to one location make two distinct entries.
QVariantMap AppRouter::entryFor(const Resolved &r)
{
    QVariantMap e;
    e.insert(QStringLiteral("key"), m_nextKey++);
    e.insert(QStringLiteral("location"), r.location);
    e.insert(QStringLiteral("path"), r.path);
    if (!r.found) {
        e.insert(QStringLiteral("name"), QStringLiteral("error"));
        e.insert(QStringLiteral("page"), QStringLiteral("RouteErrorPage"));
        e.insert(QStringLiteral("transition"), QStringLiteral("fade"));
        e.insert(QStringLiteral("params"), QVariantMap{{QStringLiteral("error"), r.error}});
        return e;
    }
    e.insert(QStringLiteral("name"), r.route->name);
    e.insert(QStringLiteral("page"), r.route->page);
    e.insert(QStringLiteral("transition"), transitionName(r.route->transition));
    e.insert(QStringLiteral("params"), paramsFor(*r.route, r.query));
    return e;
}

void AppRouter::apply(const Resolved &r, bool pushIt)
{
    const bool toShell = r.found && r.route->inShell;
    QVariantMap entry = entryFor(r);
    // A tab page never goes on the stack itself, even for a push: it becomes m_shellPage, and the
    // stack holds just the shell.
    if (toShell) {
        m_shellPage = entry;
        // The shell keeps its place while the tab page inside it changes;
        // pages above it go.
        const bool onlyShell = m_stack.size() == 1
            && m_stack.constFirst().toMap().value(QStringLiteral("name")).toString() == u"shell";
        // From the shell alone, "/dashboard" to "/shop" leaves the stack and the shell's key as
        // they were. From shell plus "/wallet", a new shell with a new key replaces both entries.
        if (!onlyShell) {
            QVariantMap shell;
            shell.insert(QStringLiteral("key"), m_nextKey++);
            shell.insert(QStringLiteral("name"), QStringLiteral("shell"));
            shell.insert(QStringLiteral("page"), QStringLiteral("AppShell"));
            shell.insert(QStringLiteral("path"), r.path);
            shell.insert(QStringLiteral("transition"), QStringLiteral("fade"));
            shell.insert(QStringLiteral("params"), QVariantMap{});
            m_stack = {shell};
        }
    } else if (pushIt) {
        // m_shellPage stays as it is, so that pop() can return to the tab underneath.
        m_stack.append(entry);
    } else {
        // No shell is left on the stack, so its tab page has to go too.
        m_stack = {entry};
        m_shellPage.clear();
    }
    m_location = r.location;
    qInfo().noquote() << "[AppRouter]" << (pushIt ? "push" : "go") << m_location;
    // Location, stack and shell page share this signal, so all three must be final before it is
    // sent.
    emit locationChanged();
    emit navigated(pushIt ? QStringLiteral("push") : QStringLiteral("go"));
}

bool AppRouter::go(const QString &location)
{
    const Resolved r = resolve(location);
    if (!r.found)
        qWarning().noquote() << "[AppRouter]" << r.error;
    // Runs for a failed location too, which puts the error page in place of the whole stack.
    apply(r, false);
    return r.found;
}

bool AppRouter::push(const QString &location)
{
    const Resolved r = resolve(location);
    if (!r.found)
        qWarning().noquote() << "[AppRouter]" << r.error;
    apply(r, true);
    return r.found;
}

bool AppRouter::pop()
{
    // The bottom entry is never removed, so there is a page left to read below.
    if (m_stack.size() <= 1)
        return false;
    m_stack.removeLast();
    const QVariantMap top = m_stack.constLast().toMap();
    // A shell entry has no "location" of its own; the tab page supplies it, query included.
    // Popping "/wallet" can so restore "/profile?showLoginGuide=true".
    m_location = top.value(QStringLiteral("name")).toString() == u"shell"
        ? m_shellPage.value(QStringLiteral("location")).toString()
        : top.value(QStringLiteral("location")).toString();
    emit locationChanged();
    emit navigated(QStringLiteral("pop"));
    return true;
}

void AppRouter::reset()
{
    // m_nextKey and the account check are kept, so later entries still get keys that were not used
    // before.
    m_stack.clear();
    m_shellPage.clear();
    const Resolved r = resolve(QStringLiteral("/"));
    m_location = r.location;
    m_stack = {entryFor(r)};
    emit locationChanged();
}

#include "moc_approuter.cpp"
