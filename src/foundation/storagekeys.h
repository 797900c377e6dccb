#pragma once

#include <QString>
#include <QUrl>

// The names under which the client keeps things between runs. Every item is
// the prefix followed by its name in snake_case; only the route-mode key and
// the rule-set keys go without the prefix. Times are whole milliseconds since
// the epoch (UtcTime::millisecondsSinceEpoch).
namespace StorageKeys {

inline constexpr const char *kPrefix = "tessary.lumvaren.v1.";

inline QString prefixed(const char *item)
{
    return QLatin1String(kPrefix) + QLatin1String(item);
}

// The session (ApiService). The token is a secret: it lives in the credential
// store under this key text, never in the preferences.
inline QString authToken() { return prefixed("auth_token"); }
inline QString authTokenTimestamp() { return prefixed("auth_token_timestamp"); }
inline QString currentUser() { return prefixed("current_user"); }
inline QString currentDeviceId() { return prefixed("current_device_id"); }
inline QString userDevices() { return prefixed("user_devices"); }
inline QString userBonusStatus() { return prefixed("user_bonus_status"); }

// Settings and caches (SettingsProvider).
inline QString encodedConfig() { return prefixed("encoded_config"); }
inline QString encodedConfigSavedAt() { return prefixed("encoded_config_saved_at"); }
inline QString selectedZone() { return prefixed("selected_zone"); }
inline QString serverList() { return prefixed("server_list"); }
inline QString cachedMembership() { return prefixed("cached_membership"); }
inline QString membershipExpiredAt() { return prefixed("membership_expired_at"); }
inline QString cachedProducts() { return prefixed("cached_products"); }
inline QString cachedBonuses() { return prefixed("cached_bonuses"); }
inline QString cachedReferralRules() { return prefixed("cached_referral_rules"); }
inline QString cachedDownlineData() { return prefixed("cached_downline_data"); }
inline QString cachedCommissionStats() { return prefixed("cached_commission_stats"); }
inline QString cachedCommissionHistory() { return prefixed("cached_commission_history"); }
inline QString cachedReferralStats() { return prefixed("cached_referral_stats"); }
inline QString cachedSupportTickets() { return prefixed("cached_support_tickets"); }
inline QString supportTicketLastSeen() { return prefixed("support_ticket_last_seen"); }
inline QString ticketLastSeenAt() { return prefixed("ticket_last_seen_at"); }
inline QString legalDocuments() { return prefixed("legal_documents"); }
inline QString legalDocumentsHash() { return prefixed("legal_documents_hash"); }
inline QString legalDocumentsSyncedAt() { return prefixed("legal_documents_synced_at"); }
inline QString appLanguage() { return prefixed("app_language"); }
inline QString themeMode() { return prefixed("theme_mode"); }
inline QString hasThemePreference() { return prefixed("has_theme_preference"); }
inline QString showServiceLogs() { return prefixed("show_service_logs"); }
inline QString hasPurchasedProduct() { return prefixed("has_purchased_product"); }

// The backend's address (NetworkManager) and the bootstrap memory (ApiClient).
inline QString apiEndpointEncoded() { return prefixed("api_endpoint_encoded"); }
inline QString seedPoolCache() { return prefixed("seed_pool_cache"); }
inline QString seedPoolRefreshedAt() { return prefixed("seed_pool_refreshed_at"); }
inline QString appOpenCount() { return prefixed("app_open_count"); }
inline QString bootstrapUnsupported() { return prefixed("bootstrap_unsupported"); }

// The VPN connection and the notices.
inline QString nodeSelectionBreakerUntilMs() { return prefixed("node_selection_breaker_until_ms"); }
// The notices already shown as popups, per user: the user key is appended
// after a "." (percent-encoded: it comes from the backend); without a known
// user the bare key.
inline QString noticePopupSeenIds(const QString &userKey = QString())
{
    const QString base = prefixed("notice_popup_seen_ids");
    if (userKey.isEmpty())
        return base;
    return base + QLatin1Char('.') + QString::fromLatin1(QUrl::toPercentEncoding(userKey));
}

// Keys without the prefix.
inline QString routeModeGlobal() { return QStringLiteral("route_mode_global"); }
inline QString ruleSetLastRefreshMs() { return QStringLiteral("ruleset_last_refresh_ms"); }
inline QString ruleSetUrlsJson() { return QStringLiteral("ruleset_urls_json"); }
inline QString ruleSetEtag(const QString &ruleSetName) { return QStringLiteral("ruleset_etag_") + ruleSetName; }

// Keys whose values are secrets: the platform preferences refuse to write them.
inline bool isSecret(const QString &key)
{
    return key == authToken();
}

} // namespace StorageKeys
