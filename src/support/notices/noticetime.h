#pragma once

#include "utctime.h"

#include <QString>

#include <optional>

// How a notice's time reads: the local date in the UI language, " · " and
// the local time of day, in 24-hour form when the system prefers it. A
// notice without a known time has no text.
namespace NoticeTime {

QString text(const std::optional<UtcTime> &createdAt, const QString &languageTag, bool use24Hour);
// The same from the list model's created_at (ISO text or nothing), in the
// current UI language and the system's clock preference.
QString textOf(const QVariant &createdAt);
QString timeOfDay(int hour, int minute, const QString &languageTag, bool use24Hour);
// The system's 24-hour clock preference; a test may set it.
bool systemUses24Hour();
void setUse24HourForTests(std::optional<bool> use24Hour);

} // namespace NoticeTime
