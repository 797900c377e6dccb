#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <QCoro/QCoroTask>

class ApiProvider;
class AppLocalizations;

// The user's referral links: the permanent link on the product's web site
// and, when the programme names a spare short domain, the same code on it.
struct ReferralLinks
{
    QString code;       // trimmed; empty when there is no usable code
    QString domainLink; // empty without a usable short domain
    QString siteLink;

    // The short link when there is one, else the site link.
    QString preferredLink() const { return domainLink.isEmpty() ? siteLink : domainLink; }
    bool operator==(const ReferralLinks &) const = default;
};

// How codes, short domains and the web site's address become links. Nothing
// here fails: odd input gives an empty link or the bare site.
namespace ReferralLinkRules {

// "..." stands for a code still loading and is never a code.
inline constexpr QStringView kPlaceholderCode = u"...";
// The first path segment of every short link.
inline constexpr QStringView kShortLinkSegment = u"13011903";

bool isValidReferralCode(const QString &code);
// Trimmed, with the placeholder turned into the empty text.
QString normalizeReferralCode(const QString &code);

// The site link for `code` on `websiteAddress`: the address's own non-empty
// path segments, then "r" and the trimmed code (each encoded as a segment),
// and its query; the fragment is dropped. An invalid code gives the site
// address alone.
QString buildReferralLink(const QString &code, const QString &websiteAddress);
// The same on the installation's web site.
QString buildReferralLink(const QString &code);

// The bare host of a short-domain entry: trimmed, lower case, without an
// http(s) scheme and without anything from the first "/", "?" or "#" on.
// Empty unless what is left is a DNS name (user info, a port, an IP address
// or stray characters are refused).
QString shortDomainHost(const QString &entry);
// https://<host>/13011903/<code>, or empty for an unusable domain or code.
QString buildDomainReferralLink(const QString &code, const QString &domain);
// The first entry whose host is usable: a text, or a map's "domain" text.
// Empty when there is none.
QString firstReferralDomain(const QVariantList &entries);
QString firstReferralDomain(const QStringList &entries);

ReferralLinks buildReferralLinks(const QStringList &shortDomains, const QString &code,
                                 const QString &websiteAddress);
// From the provider's short domains (none without a provider).
ReferralLinks buildReferralLinks(const ApiProvider *api, const QString &code);
// Refreshes the short domains first; a failed refresh keeps the ones known.
QCoro::Task<ReferralLinks> loadReferralLinks(ApiProvider *api, QString code);
// The provider's code after a load, else the user's "code", else their
// "referral_code"; the placeholder counts as no code. Empty without any.
QCoro::Task<QString> resolveReferralCode(ApiProvider *api);

// The share text: both links when there is a short link, the site link
// alone otherwise.
QString referralShareMessage(const AppLocalizations &l10n, const ReferralLinks &links);

} // namespace ReferralLinkRules
