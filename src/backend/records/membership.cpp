/*
 * Turns the membership reply into a record, writes it back, and derives expiry, time left and the
 * remaining share of a period. Reading keeps the times as texts, so a malformed time does not fail
 * fromJson; it takes effect later, when a getter parses it. timeLeft and isActiveTrial both rely
 * on isExpired, and the derived answers depend on the clock at the moment of the call.
 */
#include "membership.h"

#include "datehelpers.h"
#include "recordjson.h"

#include <algorithm>

using namespace RecordJson;

namespace {

constexpr qint64 kDayUs = 86'400'000'000LL;
constexpr qint64 kHourUs = 3'600'000'000LL;
constexpr qint64 kMinuteUs = 60'000'000LL;

} // namespace

Membership Membership::fromJson(const Json &json)
{
    JsonRead::requireObject(json, QStringLiteral("Membership"));
    Membership m;
    m.id = text(json, "id");
    m.status = JsonRead::string(json, "status", QStringLiteral("inactive"));
    m.expiredAt = text(json, "expired_at");
    m.updatedAt = text(json, "updated_at");
    m.paid = JsonRead::optBool(json, "paid").value_or(false);
    const Json *usageAt = JsonRead::find(json, "usage");
    // A missing usage, or one that is no object, leaves the defaults: zero bytes, both flags
    // false, no countries.
    if (usageAt && usageAt->is_object()) {
        const Json &usage = *usageAt;
        m.monthBytes = optWholeNumber(usage, "month_bytes").value_or(0);
        m.capBytes = optWholeNumber(usage, "cap_bytes").value_or(0);
        m.showWarning = JsonRead::optBool(usage, "show_warning").value_or(false);
        m.overQuota = JsonRead::optBool(usage, "over_quota").value_or(false);
        m.allowedCountries = textList(usage, "allowed_countries");
        m.resetsAt = text(usage, "resets_at");
    }
    return m;
}

Json Membership::toJson() const
{
    Json usage = Json::object();
    usage["month_bytes"] = monthBytes;
    usage["cap_bytes"] = capBytes;
    usage["show_warning"] = showWarning;
    usage["over_quota"] = overQuota;
    usage["allowed_countries"] = textArray(allowedCountries);
    usage["resets_at"] = utf8(resetsAt);
    Json out = Json::object();
    out["id"] = utf8(id);
    out["status"] = utf8(status);
    out["expired_at"] = utf8(expiredAt);
    out["updated_at"] = utf8(updatedAt);
    out["paid"] = paid;
    out["usage"] = std::move(usage);
    return out;
}

UtcTime Membership::expiresAt() const
{
    return DateHelpers::tryParseServerTime(expiredAt).value_or(UtcTime());
}

bool Membership::isExpired() const
{
    return DateHelpers::isExpiredAt(expiredAt);
}

bool Membership::isActiveTrial() const
{
    return status == QLatin1String("trial") && !isExpired();
}

Membership::TimeLeft Membership::timeLeft() const
{
    // This has to come first: an unreadable end becomes the epoch in expiresAt, and the
    // subtraction below would then give large negative counts.
    if (isExpired())
        return {};
    const qint64 left = (expiresAt() - DateHelpers::nowUtc()).count();
    // Integer division drops the remainder, so 90 minutes left (5,400,000,000 µs) give 0 days, 1
    // hour and 90 minutes.
    return {left / kDayUs, left / kHourUs, left / kMinuteUs};
}

double Membership::remainingFraction(const QString &start, const QString &end)
{
    if (start.isEmpty() || end.isEmpty())
        return 0;
    const auto s = DateHelpers::tryParseServerTime(start);
    const auto e = DateHelpers::tryParseServerTime(end);
    if (!s || !e)
        return 0;
    const UtcTime now = DateHelpers::nowUtc();
    if (now >= *e)
        return 0;
    if (now <= *s)
        return 1;
    const qint64 periodMs = (*e - *s).count() / 1000;
    const qint64 elapsedMs = (now - *s).count() / 1000;
    // A start and end less than a millisecond apart pass the checks above but give a period of 0
    // ms, which must not reach the division.
    if (periodMs <= 0)
        return 0;
    // Ten days into a 30-day period this is 1 - 10/30, about 0.67.
    return std::clamp(1.0 - static_cast<double>(elapsedMs) / static_cast<double>(periodMs), 0.0, 1.0);
}

QString formatMembershipDate(const UtcTime &time)
{
    const CivilDate date = civilDate(time);
    return QStringLiteral("%1/%2/%3").arg(date.day).arg(date.month).arg(date.year);
}
