#include "approot.h"

#include "appicons.h"
#include "applocalizations.h"
#include "approuter.h"

namespace {

// Finds no state holders: the landing screen marks "app", leaves, and the
// account checks stay waiting.
class NoStateHolders final : public LandingChecks
{
public:
    using LandingChecks::LandingChecks;
    bool hasKorrinProvider() const override { return false; }
    QCoro::Task<bool> readKorrinState() override { co_return false; }
    bool hasApiProvider() const override { return false; }
    bool hasRestoredSession() const override { return false; }
    bool isApiUnavailable() const override { return false; }
    bool isAuthenticated() const override { return false; }
    QCoro::Task<bool> runStartup() override { co_return false; }
    QCoro::Task<bool> checkAuthQuick() override { co_return false; }
    QCoro::Task<bool> bootstrapGuestSilently() override { co_return false; }
    QCoro::Task<bool> loadShop() override { co_return false; }
    bool hasProductsAndBonuses() const override { return false; }
    bool hasSettingsProvider() const override { return false; }
    QCoro::Task<bool> settingsLoaded() override { co_return false; }
    bool hasCachedMembership() const override { return false; }
    QString versionLabel() const override { return {}; }
};

} // namespace

AppRoot::AppRoot(QObject *parent) : QObject(parent)
{
    m_placeholder = new NoStateHolders(this);
    m_checks = m_placeholder;
    m_gate = new SessionExpiryGate(this);
    m_gate->goToLogin = [] { AppRouter::instance()->go(QStringLiteral("/login")); };
    SessionExpiryGate::installAsHook(m_gate);

    AppLocalizations *texts = AppLocalizations::instance();
    connect(texts, &AppLocalizations::languageChanged, this, [this] {
        applyCurrencyCodes();
        emit titleChanged();
    });
    applyCurrencyCodes();
}

AppRoot::~AppRoot() = default;

AppRoot *AppRoot::instance()
{
    static AppRoot *root = new AppRoot(nullptr); // lives for the whole process
    return root;
}

AppRoot *AppRoot::create(QQmlEngine *, QJSEngine *)
{
    QQmlEngine::setObjectOwnership(instance(), QQmlEngine::CppOwnership);
    return instance();
}

void AppRoot::setLandingChecks(LandingChecks *checks)
{
    LandingChecks *next = checks ? checks : m_placeholder;
    if (m_checks == next)
        return;
    m_checks = next;
    emit landingChecksChanged();
}

QString AppRoot::title() const
{
    const QString t = AppLocalizations::instance()->appTitle();
    return t.isEmpty() ? QStringLiteral("Lumvaren") : t;
}

void AppRoot::applyCurrencyCodes()
{
    AppLocalizations *texts = AppLocalizations::instance();
    const QString main = texts->australianDollar();
    const QString secondary = texts->usDollar();
    AppIcons::instance()->setCurrencyCodes(main.isEmpty() ? QStringLiteral("AUD") : main,
                                           secondary.isEmpty() ? QStringLiteral("USD") : secondary);
}

void AppRoot::attachNavigator(QQuickItem *navigator)
{
    m_gate->setNavigator(navigator);
}
