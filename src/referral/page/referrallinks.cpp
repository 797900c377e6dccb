/*
 * Turns a referral code, the web site's address and a list of short domains into links and a share
 * text. The string rules come first and keep no state; a short domain has to pass the DNS name
 * check before a link is built on it. The provider overloads feed those rules from the app's
 * current state. The two coroutines load that state beforehand and hold the provider through a
 * QPointer, since it may be destroyed while they wait.
 */
#include "referrallinks.h"

#include "accountstate.h"
#include "apiprovider.h"
#include "applocalizations.h"
#include "appsettings.h"
#include "json.h"
#include "referralstate.h"

#include <QPointer>
#include <QRegularExpression>
#include <QUrl>

namespace ReferralLinkRules {

namespace {

// Characters a path segment may carry as they are besides the unreserved
// ones; "/", "?", "#", "%" and blanks are always encoded.
const QByteArray kSegmentKeeps = QByteArrayLiteral("!$&'()*+,;=:@");

QString encodedSegment(const QString &segment)
{
    // The encoded form is pure ASCII, so Latin-1 loses nothing. A code "a/b" becomes "a%2Fb" and
    // stays one segment.
    return QString::fromLatin1(QUrl::toPercentEncoding(segment, kSegmentKeeps));
}

bool isDnsLabel(QStringView label)
{
    // The emptiness test comes first because front() and back() need a character.
    if (label.isEmpty() || label.size() > 63 || label.front() == u'-' || label.back() == u'-')
        return false;
    // Upper case is refused, so callers have to lower the text beforehand.
    for (const QChar c : label) {
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-';
        if (!ok)
            return false;
    }
    return true;
}

// At least two labels, each a DNS label, and a top-level label that is not
// all digits (so an IPv4 address is no name).
bool isDnsName(const QString &host)
{
    if (host.size() > 253)
        return false;
    // Empty parts are kept by the split, so a doubled or trailing dot yields an empty label and
    // fails the check below.
    const QList<QStringView> labels = QStringView(host).split(u'.');
    if (labels.size() < 2)
        return false;
    for (const QStringView label : labels) {
        if (!isDnsLabel(label))
            return false;
    }
    bool digitsOnly = true;
    for (const QChar c : labels.constLast())
        digitsOnly = digitsOnly && c.isDigit();
    return !digitsOnly;
}

// The trimmed text of an entry; anything that is not a string, including a missing "domain", gives
// an empty text.
QString entryText(const QVariant &entry)
{
    const QVariant value = entry.typeId() == QMetaType::QVariantMap ? entry.toMap().value(QStringLiteral("domain")) : entry;
    return value.typeId() == QMetaType::QString ? value.toString().trimmed() : QString();
}

} // namespace

bool isValidReferralCode(const QString &code)
{
    const QString trimmed = code.trimmed();
    return !trimmed.isEmpty() && trimmed != kPlaceholderCode;
}

QString normalizeReferralCode(const QString &code)
{
    const QString trimmed = code.trimmed();
    return trimmed == kPlaceholderCode ? QString() : trimmed;
}

QString buildReferralLink(const QString &code, const QString &websiteAddress)
{
    const QUrl site(websiteAddress.trimmed());
    QStringList segments;
    // Decoded first and encoded again, so an existing "%20" does not turn into "%2520". Empty
    // parts are skipped, so slashes at the end or in a row add no blank segment.
    for (const QString &segment : site.path(QUrl::FullyDecoded).split(u'/', Qt::SkipEmptyParts))
        segments << encodedSegment(segment);
    // The path "/app/" and the code "AB 1" give "/app/r/AB%201".
    if (isValidReferralCode(code))
        segments << QStringLiteral("r") << encodedSegment(code.trimmed());

    QString out = site.scheme() + QStringLiteral("://");
    const QString userInfo = site.userInfo(QUrl::FullyEncoded);
    if (!userInfo.isEmpty())
        out += userInfo + u'@';
    out += site.host(QUrl::FullyEncoded);
    // QUrl reports -1 when the address names no port.
    if (site.port() != -1)
        out += u':' + QString::number(site.port());
    if (!segments.isEmpty())
        out += u'/' + segments.join(u'/');
    const QString query = site.query(QUrl::FullyEncoded);
    if (!query.isEmpty())
        out += u'?' + query;
    return out;
}

QString buildReferralLink(const QString &code)
{
    return buildReferralLink(code, AppSettings::instance().websiteAddress());
}

QString shortDomainHost(const QString &entry)
{
    static const QRegularExpression scheme(QStringLiteral("^https?://"));
    static const QRegularExpression tail(QStringLiteral("[/?#].*$"));
    QString host = entry.trimmed().toLower();
    // The scheme goes before the tail: the tail pattern would otherwise match at the scheme's own
    // slashes and leave just "https:". Lowering the text first lets the pattern match an
    // upper-case scheme.
    host.remove(scheme);
    host.remove(tail);
    return isDnsName(host) ? host : QString();
}

QString buildDomainReferralLink(const QString &code, const QString &domain)
{
    const QString host = shortDomainHost(domain);
    if (host.isEmpty() || !isValidReferralCode(code))
        return {};
    // Uses the cleaned host, not the entry's text, so the entry's own path or query does not reach
    // the link.
    return QStringLiteral("https://") + host + u'/' + kShortLinkSegment.toString() + u'/' + encodedSegment(code.trimmed());
}

QString firstReferralDomain(const QVariantList &entries)
{
    for (const QVariant &entry : entries) {
        const QString text = entryText(entry);
        // Returns the entry's text rather than its host; the link builder cleans it again.
        if (!text.isEmpty() && !shortDomainHost(text).isEmpty())
            return text;
    }
    return {};
}

QString firstReferralDomain(const QStringList &entries)
{
    QVariantList list;
    for (const QString &entry : entries)
        list << entry;
    return firstReferralDomain(list);
}

ReferralLinks buildReferralLinks(const QStringList &shortDomains, const QString &code, const QString &websiteAddress)
{
    const QString domain = firstReferralDomain(shortDomains);
    // The placeholder code gives an empty code, no domain link and the bare site.
    return ReferralLinks{normalizeReferralCode(code),
                         domain.isEmpty() ? QString() : buildDomainReferralLink(code, domain),
                         buildReferralLink(code, websiteAddress)};
}

ReferralLinks buildReferralLinks(const ApiProvider *api, const QString &code)
{
    const QStringList domains = api ? api->referral()->referralShortDomains() : QStringList();
    return buildReferralLinks(domains, code, AppSettings::instance().websiteAddress());
}

// `code` is taken by value: the coroutine's frame keeps its own copy while the caller may be long
// gone.
QCoro::Task<ReferralLinks> loadReferralLinks(ApiProvider *api, QString code)
{
    QPointer<ApiProvider> guard(api);
    if (guard) {
        auto domains = guard->referral()->loadReferralShortDomains();
        co_await std::move(domains);
    }
    // The guard is null if the provider went away during the wait; the links are then built
    // without short domains.
    co_return buildReferralLinks(guard.data(), code);
}

QCoro::Task<QString> resolveReferralCode(ApiProvider *api)
{
    QPointer<ApiProvider> guard(api);
    if (!guard)
        co_return QString();
    auto load = guard->referral()->loadReferralCode();
    co_await std::move(load);
    // Checked again because the provider may have been destroyed during the load.
    if (!guard)
        co_return QString();
    if (const QString code = normalizeReferralCode(guard->referral()->referralCode()); !code.isEmpty())
        co_return code;
    if (const std::optional<Json> &user = guard->account()->user(); user && user->is_object()) {
        // Tried in this order; an empty or placeholder "code" moves on to the next key.
        for (const char *key : {"code", "referral_code"}) {
            const Json *value = JsonRead::member(*user, key);
            const QString code = value ? normalizeReferralCode(JsonRead::textForm(*value)) : QString();
            if (!code.isEmpty())
                co_return code;
        }
    }
    co_return QString();
}

QString referralShareMessage(const AppLocalizations &l10n, const ReferralLinks &links)
{
    if (!links.domainLink.isEmpty())
        return l10n.shareMessageDownload(links.code, links.domainLink, links.siteLink);
    return l10n.shareMessageWebsite(links.code, links.siteLink);
}

} // namespace ReferralLinkRules
