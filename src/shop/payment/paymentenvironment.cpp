/*
 * Assembles the payment sheet's live environment from shared objects it does not own; its opener
 * asks canOpen first, so an address the system cannot handle yields false without an attempt.
 */
#include "paymentenvironment.h"

#include "apiclient.h"
#include "shopenvironment.h"
#include "urlopener.h"

PaymentEnvironment PaymentEnvironment::app()
{
    PaymentEnvironment env;
    env.api = ShopEnvironment::app().api;
    env.client = &ApiClient::instance();
    env.isMobilePlatform = [] { return false; }; // a desktop client
    env.openUrl = [](const QUrl &url) {
        const std::shared_ptr<UrlOpener> opener = UrlOpener::system();
        return opener->canOpen(url) && opener->open(url);
    };
    return env;
}
