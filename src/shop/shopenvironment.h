#pragma once

#include "apiprovider.h"
#include "screenenvironment.h"
#include "settingsprovider.h"

// The shop (plans, checkout, payment, orders) screens' environment. The application installs its own with
// setApp(); every screen made afterwards starts with a copy, which tests
// replace.
struct ShopEnvironment : ScreenEnvironment
{
    static void setApp(ShopEnvironment environment);
    static ShopEnvironment app();
};
