/*
 * Checks addresses against one fixed rule and passes those that meet it to QDesktopServices. The
 * default canOpen() and the system opener's open() share isOpenable(), so they accept the same
 * addresses.
 */
#include "urlopener.h"

#include <QDesktopServices>

namespace UrlOpenerParts {

class SystemUrlOpener final : public UrlOpener
{
public:
    // The check comes first, so a refused address does not reach the desktop.
    bool open(const QUrl &url) override { return isOpenable(url) && QDesktopServices::openUrl(url); }
};

} // namespace UrlOpenerParts

bool UrlOpener::isOpenable(const QUrl &url)
{
    // QUrl keeps the scheme in lower case, so HTTPS matches as well. An address with a user name
    // or password before the host is refused.
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty() && url.userInfo().isEmpty();
}

bool UrlOpener::canOpen(const QUrl &url) const
{
    return isOpenable(url);
}

std::shared_ptr<UrlOpener> UrlOpener::system()
{
    static const std::shared_ptr<UrlOpener> opener = std::make_shared<UrlOpenerParts::SystemUrlOpener>();
    return opener;
}
