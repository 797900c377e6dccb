#include "appleiapservice.h"

#include "appsettings.h"
#include "logcategories.h"

namespace {

AppleIapService *&replacement()
{
    static AppleIapService *service = nullptr;
    return service;
}

} // namespace

AppleIapService *AppleIapService::instance()
{
    if (AppleIapService *service = replacement())
        return service;
    static const std::unique_ptr<AppleIapService> fromSettings = []() -> std::unique_ptr<AppleIapService> {
        const QString standIn = AppSettings::instance().string(QString::fromLatin1(AppSettings::StoreStandIn));
        if (!standIn.isEmpty())
            return storeStandIn(standIn);
        return std::make_unique<UnavailableAppleIap>();
    }();
    return fromSettings.get();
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
