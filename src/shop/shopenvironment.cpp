/*
 * Holds one process-wide environment, default-constructed on first use; setApp() replaces it and
 * app() returns a copy.
 */
#include "shopenvironment.h"

namespace {

ShopEnvironment &appShopEnvironment()
{
    static ShopEnvironment environment;
    return environment;
}

} // namespace

void ShopEnvironment::setApp(ShopEnvironment environment)
{
    appShopEnvironment() = std::move(environment);
}

ShopEnvironment ShopEnvironment::app()
{
    return appShopEnvironment();
}
