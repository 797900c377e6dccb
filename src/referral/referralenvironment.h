#pragma once

#include "apiprovider.h"
#include "screenenvironment.h"
#include "settingsprovider.h"

// The referral and wallet screens' environment. The application installs its own with
// setApp(); every screen made afterwards starts with a copy, which tests
// replace.
struct ReferralEnvironment : ScreenEnvironment
{
    static void setApp(ReferralEnvironment environment);
    static ReferralEnvironment app();
};
