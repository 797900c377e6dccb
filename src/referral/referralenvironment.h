#pragma once

#include "apiprovider.h"
#include "screenenvironment.h"
#include "settingsprovider.h"

#include <functional>
#include <memory>

class ApiClient;
class GalleryService;
class ShareService;
class UrlOpener;

// The referral and wallet screens' environment. The application installs its own with
// setApp(); every screen made afterwards starts with a copy, which tests
// replace.
struct ReferralEnvironment : ScreenEnvironment
{
    // The client the withdrawal request goes over; none: the process's own.
    ApiClient *client = nullptr;
    // The share sheet, the gallery posters are saved to, and the opener of
    // the chat apps' share addresses; none: that way of sharing fails.
    std::shared_ptr<ShareService> share;
    std::shared_ptr<GalleryService> gallery;
    std::shared_ptr<UrlOpener> opener;
    // Marks that the user shared into another app, so that the shop reloads
    // its bonuses on its next return to the foreground.
    std::function<void()> markShared;

    static void setApp(ReferralEnvironment environment);
    static ReferralEnvironment app();
};
