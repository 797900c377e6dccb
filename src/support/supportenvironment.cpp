/*
 * Holds one environment for the whole process, default-constructed on first use, and hands out
 * copies of it.
 */
#include "supportenvironment.h"

namespace {

SupportEnvironment &appSupportEnvironment()
{
    static SupportEnvironment environment;
    return environment;
}

} // namespace

void SupportEnvironment::setApp(SupportEnvironment environment)
{
    appSupportEnvironment() = std::move(environment);
}

SupportEnvironment SupportEnvironment::app()
{
    return appSupportEnvironment();
}
