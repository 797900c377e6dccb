#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The share addresses of the platforms a referral can be sent to, and the
// names the shared files take.
namespace SocialShare {

struct Platform
{
    const char *id;
    const char *name;
    const char *errorName;
    // The address with "{message}", "{url}" and "{title}" in its query.
    const char *addressTemplate;
};

// "twitter", "whatsapp", "telegram", "wechat", "facebook", "reddit".
std::optional<Platform> platform(const QString &id);
// The platform's address with each placeholder replaced by its text,
// percent-encoded as a URI component (UTF-8; a blank becomes %20).
QUrl address(const Platform &platform, const QString &message, const QString &url, const QString &title);
// "Join Lumvaren with my referral code!"
QString referralShareTitle();

// The code as it may stand in a file name: letters, digits, "_" and "-".
QString fileSafeCode(const QString &code);
// "lumvaren_referral_<code>.png", the shared poster's file name.
QString posterFileName(const QString &code);
// "lumvaren_referral_<code>_<ms since the epoch>", a saved poster's name.
QString galleryName(const QString &code, qint64 msSinceEpoch);

} // namespace SocialShare
