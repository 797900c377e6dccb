#include "accountenvironment.h"

#include "apiprovider.h"
#include "settingsprovider.h"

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

void AccountEnvironment::goTo(const QString &path) const
{
    if (go)
        go(path);
}

void AccountEnvironment::pushPage(const QString &path) const
{
    if (push)
        push(path);
}

bool AccountEnvironment::popWith(const QVariant &result) const
{
    return pop && pop(result);
}

bool AccountEnvironment::canPopPage() const
{
    return canPop && canPop();
}
