#pragma once

#include "apiprovider.h"
#include "screenenvironment.h"
#include "settingsprovider.h"

// The account screens' environment. The application installs its own with
// setApp(); every screen made afterwards starts with a copy, which tests
// replace.
struct AccountEnvironment : ScreenEnvironment
{
    static void setApp(AccountEnvironment environment);
    static AccountEnvironment app();
};
