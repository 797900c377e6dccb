/*
 * Keeps one process-wide environment, built on first use; setApp() replaces it whole, and copies
 * handed out by app() earlier stay unchanged.
 */
#include "referralenvironment.h"

namespace {

ReferralEnvironment &appReferralEnvironment()
{
    static ReferralEnvironment environment;
    return environment;
}

} // namespace

void ReferralEnvironment::setApp(ReferralEnvironment environment)
{
    appReferralEnvironment() = std::move(environment);
}

ReferralEnvironment ReferralEnvironment::app()
{
    return appReferralEnvironment();
}
