/*
 * Turns a notice's UTC time into local text: textOf() parses the model's value and adds the
 * current language and clock preference, text() converts to local time and joins the date with
 * timeOfDay(). An absent or invalid time ends as an empty string.
 */
#include "noticetime.h"

#include "applocalizations.h"
#include "datehelpers.h"

#include <QLocale>
#include <QTime>
#include <QTimeZone>
#include <QVariant>

namespace NoticeTime {

namespace {

std::optional<bool> &use24Override()
{
    static std::optional<bool> value;
    return value;
}

// A tag such as "pt-BR" becomes "pt_BR"; an empty one means the application's default locale.
QLocale localeOf(const QString &tag)
{
    return tag.isEmpty() ? QLocale() : QLocale(QString(tag).replace(QLatin1Char('-'), QLatin1Char('_')));
}

} // namespace

bool systemUses24Hour()
{
    if (use24Override())
        return *use24Override();
    // An AM/PM marker in the system's short format means 12-hour: "h:mm AP" contains an A and
    // gives false, "HH:mm" gives true.
    const QString format = QLocale::system().timeFormat(QLocale::ShortFormat);
    return !format.contains(QLatin1Char('a'), Qt::CaseInsensitive);
}

void setUse24HourForTests(std::optional<bool> use24Hour)
{
    use24Override() = use24Hour;
}

// 15:05 reads "15:05" or, in 12-hour form, "3:05" with the locale's afternoon marker.
QString timeOfDay(int hour, int minute, const QString &languageTag, bool use24Hour)
{
    const QLocale locale = localeOf(languageTag);
    const QTime t(hour, minute);
    if (use24Hour)
        return locale.toString(t, QStringLiteral("HH:mm"));
    return locale.toString(t, QStringLiteral("h:mm AP"));
}

QString text(const std::optional<UtcTime> &createdAt, const QString &languageTag, bool use24Hour)
{
    if (!createdAt)
        return {};
    const QDateTime local = createdAt->toDateTime().toLocalTime();
    if (!local.isValid())
        return {};
    const QLocale locale = localeOf(languageTag);
    return locale.toString(local.date(), QLocale::ShortFormat) + QStringLiteral(" · ")
        + timeOfDay(local.time().hour(), local.time().minute(), languageTag, use24Hour);
}

QString textOf(const QVariant &createdAt)
{
    if (!createdAt.isValid() || createdAt.isNull())
        return {};
    const std::optional<UtcTime> t = DateHelpers::parseIso8601(createdAt.toString());
    return text(t, AppLocalizations::instance()->localeName(), systemUses24Hour());
}

} // namespace NoticeTime
