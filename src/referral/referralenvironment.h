#pragma once

#include "apiprovider.h"
#include "screenenvironment.h"
#include "settingsprovider.h"

class ApiClient;

// The referral and wallet screens' environment. The application installs its own with
// setApp(); every screen made afterwards starts with a copy, which tests
// replace.
struct ReferralEnvironment : ScreenEnvironment
{
    // The client the withdrawal request goes over; none: the process's own.
    ApiClient *client = nullptr;

    static void setApp(ReferralEnvironment environment);
    static ReferralEnvironment app();
};
