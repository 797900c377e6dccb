#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

// The platform's in-app purchase service: buys a store product and hands
// back the purchase's verification text, which the backend checks. This
// build runs where no such service exists: its service refuses every call.
// An installation that names a store stand-in (test installations) gets a
// service that buys from it instead, so every step of a store payment runs.
class AppleIapService
{
public:
    virtual ~AppleIapService() = default;

    // True when the purchase service is ready.
    virtual QCoro::Task<bool> initialize() = 0;
    // The verification text of a finished purchase of `productId`; nothing
    // when it was cancelled or failed.
    virtual QCoro::Task<std::optional<QString>> purchase(QString productId) = 0;

    // The process-wide service, made on first use from the installation's
    // settings.
    static AppleIapService *instance();
    // Replaces it (tests); nullptr goes back to the settings' choice. The
    // caller keeps ownership.
    static void setInstance(AppleIapService *service);
    // A service that buys from the store stand-in at `host`.
    static std::unique_ptr<AppleIapService> storeStandIn(const QString &host);
};

// This build's service: no platform purchase service to talk to.
class UnavailableAppleIap final : public AppleIapService
{
public:
    QCoro::Task<bool> initialize() override;
    QCoro::Task<std::optional<QString>> purchase(QString productId) override;
};
