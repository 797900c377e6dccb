#include "paymentenvironment.h"

#include "apiclient.h"
#include "shopenvironment.h"

#include <QDesktopServices>

PaymentEnvironment PaymentEnvironment::app()
{
    PaymentEnvironment env;
    env.api = ShopEnvironment::app().api;
    env.client = &ApiClient::instance();
    env.isMobilePlatform = [] { return false; }; // a desktop client
    env.openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    return env;
}
