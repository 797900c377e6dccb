/*
 * Builds the links that open another platform with a referral text filled in, and the file names
 * shared posters take. A caller looks a platform up by id and hands the result to address(), which
 * fills the placeholders of its template with encoded text. Both file names pass the referral code
 * through the same filter, so they keep to the same characters.
 */
#include "socialshare.h"

#include <array>

namespace SocialShare {

namespace {

const std::array<Platform, 6> &platforms()
{
    static const std::array<Platform, 6> table{{
        {"twitter", "X (Twitter)", "X", "https://x.com/intent/tweet?text={message}"},
        {"whatsapp", "WhatsApp", "WhatsApp", "https://wa.me/?text={message}"},
        {"telegram", "Telegram", "Telegram", "https://t.me/share/url?url={url}&text={message}"},
        {"wechat", "WeChat", "WeChat", "weixin://dl/moments?text={message}"},
        {"facebook", "Facebook", "Facebook", "https://www.facebook.com/sharer/sharer.php?u={url}"},
        {"reddit", "Reddit", "Reddit", "https://www.reddit.com/submit?url={url}&title={title}"},
    }};
    return table;
}

// As a URI component: everything but A-Z a-z 0-9 - _ . ! ~ * ' ( ) encoded.
QString component(const QString &text)
{
    // The list adds the marks that Qt would otherwise encode; the output is plain ASCII, so
    // reading it as Latin-1 loses nothing.
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!~*'()")));
}

} // namespace

std::optional<Platform> platform(const QString &id)
{
    for (const Platform &p : platforms()) {
        if (id == QLatin1String(p.id))
            return p;
    }
    return std::nullopt;
}

QUrl address(const Platform &platform, const QString &message, const QString &url, const QString &title)
{
    QString text = QString::fromLatin1(platform.addressTemplate);
    // Encoding turns braces into %7B and %7D, so a message that itself contains "{url}" is not
    // filled by the next replacement. A placeholder the template lacks is skipped: Facebook's link
    // carries only the url.
    text.replace(QLatin1String("{message}"), component(message));
    text.replace(QLatin1String("{url}"), component(url));
    text.replace(QLatin1String("{title}"), component(title));
    return QUrl(text, QUrl::StrictMode);
}

QString referralShareTitle()
{
    return QStringLiteral("Join Lumvaren with my referral code!");
}

QString fileSafeCode(const QString &code)
{
    QString out;
    // Only ASCII letters and digits pass: "AB/é 1" becomes "AB1".
    for (const QChar c : code) {
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-')
            out.append(c);
    }
    return out;
}

QString posterFileName(const QString &code)
{
    return QStringLiteral("lumvaren_referral_") + fileSafeCode(code) + QStringLiteral(".png");
}

QString galleryName(const QString &code, qint64 msSinceEpoch)
{
    return QStringLiteral("lumvaren_referral_") + fileSafeCode(code) + u'_' + QString::number(msSinceEpoch);
}

} // namespace SocialShare
