/*
 * Forwards navigation requests to the router callbacks a screen holds; with a callback unset, the
 * request does nothing or answers false.
 */
#include "screenenvironment.h"

#include "apiprovider.h"
#include "settingsprovider.h"

void ScreenEnvironment::goTo(const QString &path) const
{
    if (go)
        go(path);
}

void ScreenEnvironment::pushPage(const QString &path) const
{
    if (push)
        push(path);
}

bool ScreenEnvironment::popWith(const QVariant &result) const
{
    return pop && pop(result);
}

bool ScreenEnvironment::canPopPage() const
{
    return canPop && canPop();
}
