#include "appleiapservice.h"

#include "appsettings.h"
#include "logcategories.h"

#include <QCoreApplication>

#include <utility>

namespace {

AppleIapService *&replacement()
{
    static AppleIapService *service = nullptr;
    return service;
}

// The service the settings name. The store stand-in's network client must
// be gone before the application object is (its thread needs the
// application), so the service goes in the application's own clean-up, not
// among the program's static objects after it.
AppleIapService *g_fromSettings = nullptr;

void dropServiceFromSettings()
{
    delete std::exchange(g_fromSettings, nullptr);
}

} // namespace

AppleIapService *AppleIapService::instance()
{
    if (AppleIapService *service = replacement())
        return service;
    if (!g_fromSettings) {
        const QString standIn = AppSettings::instance().string(QString::fromLatin1(AppSettings::StoreStandIn));
        g_fromSettings = standIn.isEmpty() ? new UnavailableAppleIap : storeStandIn(standIn).release();
        qAddPostRoutine(dropServiceFromSettings);
    }
    return g_fromSettings;
}

void AppleIapService::setInstance(AppleIapService *service)
{
    replacement() = service;
}

QCoro::Task<bool> UnavailableAppleIap::initialize()
{
    qCInfo(lcPayment).noquote() << "[AppleIAP] Not an Apple platform";
    co_return false;
}

QCoro::Task<std::optional<QString>> UnavailableAppleIap::purchase(QString productId)
{
    Q_UNUSED(productId)
    qCInfo(lcPayment).noquote() << "[AppleIAP] Not Apple platform, cannot purchase";
    co_return std::nullopt;
}
