#pragma once

#include <QPointer>
#include <QUrl>

#include <functional>

class ApiClient;
class ApiProvider;

// What the payment sheet reaches outside itself: the app-wide state (for the
// session token and the membership refresh), the REST client it calls the
// order, payment and subscription resources over, the platform test that
// decides between a browser and a QR code, and the opener of payment pages.
struct PaymentEnvironment
{
    QPointer<ApiProvider> api;
    ApiClient *client = nullptr;
    // True on phones (iOS, Android): https payment pages open in the browser.
    std::function<bool()> isMobilePlatform;
    // Opens an https address outside the app; false when it could not.
    std::function<bool(const QUrl &)> openUrl;

    // The application's: the shop environment's provider, the process-wide
    // client, this desktop platform and the system's URL opener.
    static PaymentEnvironment app();
};
