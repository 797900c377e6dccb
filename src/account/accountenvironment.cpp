/*
 * Keeps one process-wide environment, created on first use; setApp() replaces it and app() returns
 * a copy.
 */
#include "accountenvironment.h"

namespace {

AccountEnvironment &appEnvironment()
{
    static AccountEnvironment environment;
    return environment;
}

} // namespace

void AccountEnvironment::setApp(AccountEnvironment environment)
{
    appEnvironment() = std::move(environment);
}

AccountEnvironment AccountEnvironment::app()
{
    return appEnvironment();
}
