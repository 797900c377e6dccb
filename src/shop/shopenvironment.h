#pragma once

#include "apiprovider.h"
#include "screenenvironment.h"
#include "settingsprovider.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

class PaymentOpener;

// The shop (plans, checkout, payment, orders) screens' environment. The application installs its own with
// setApp(); every screen made afterwards starts with a copy, which tests
// replace.
struct ShopEnvironment : ScreenEnvironment
{
    // Puts a page on top and resumes once it has been left again
    // ("/register?from=purchase" from the purchase flow).
    std::function<QCoro::Task<>(QString)> pushAndWait;
    // Opens the referral share sheet for a bonus (the share bonus card).
    std::function<void(const QVariantMap &)> openReferralShare;
    // The router whose `location` property (with its notify signal
    // locationChanged()) drives the shop's route hook; none in most tests.
    QPointer<QObject> router;
    // The payment step; the shop's own sheet opener when unset.
    std::shared_ptr<PaymentOpener> payments;

    static void setApp(ShopEnvironment environment);
    static ShopEnvironment app();
};
