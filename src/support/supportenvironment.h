#pragma once

#include "apiprovider.h"
#include "screenenvironment.h"
#include "settingsprovider.h"

// The notices and support screens' environment. The application installs its own with
// setApp(); every screen made afterwards starts with a copy, which tests
// replace.
struct SupportEnvironment : ScreenEnvironment
{
    static void setApp(SupportEnvironment environment);
    static SupportEnvironment app();
};
