/*
 * Turns a ticket's raw status, time texts and field lengths into labels, colours, icon names and
 * counters. The three status functions share statusOf, so they agree on which texts mean the same
 * status. Both time functions go through readTime and ageText, with the current time passed in by
 * the caller, which makes their results depend on the arguments, the language and, for dates, the
 * local time zone.
 */
#include "ticketformat.h"

#include "applocalizations.h"
#include "datehelpers.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace TicketFormat {

namespace {

// Other takes any text that statusOf does not know. The switches name it instead of using a
// default, so a compiler can warn when a new value is left out.
enum class Status { Open, Responded, Pending, Closed, Other };

Status statusOf(const QString &status)
{
    const QString s = status.toLower();
    if (s == u"open")
        return Status::Open;
    if (s == u"admin_responded")
        return Status::Responded;
    if (s == u"user_responded")
        return Status::Pending;
    if (s == u"closed")
        return Status::Closed;
    return Status::Other;
}

// "Just now" under a minute (and for a time ahead), else the largest whole
// unit of days, hours, minutes.
QString ageText(std::chrono::microseconds age)
{
    using namespace std::chrono;
    // Each unit is the whole age, not a remainder: 50 hours give 2 days, 50 hrs and 3000 mins, and
    // the first positive one wins. A negative age passes both tests and ends as "just now".
    const qint64 days = duration_cast<hours>(age).count() / 24;
    const qint64 hrs = duration_cast<hours>(age).count();
    const qint64 mins = duration_cast<minutes>(age).count();
    AppLocalizations *l = AppLocalizations::instance();
    if (days > 0)
        return l->daysAgo(days);
    if (hrs > 0)
        return l->hoursAgo(hrs);
    if (mins < 1)
        return l->justNow();
    return l->minutesAgo(mins);
}

// An empty text counts as the present moment; none means the text could not be read as a time.
std::optional<UtcTime> readTime(const QString &text, UtcTime now)
{
    if (text.isEmpty())
        return now;
    return DateHelpers::tryParseServerTime(text);
}

} // namespace

QString statusLabel(const QString &status)
{
    AppLocalizations *l = AppLocalizations::instance();
    switch (statusOf(status)) {
    case Status::Open:
        return l->statusOpen();
    case Status::Responded:
        return l->statusResponded();
    case Status::Pending:
        return l->statusPending();
    case Status::Closed:
        return l->statusClosed();
    case Status::Other:
        break;
    }
    return status.toUpper();
}

QColor statusColor(const QString &status)
{
    switch (statusOf(status)) {
    case Status::Open:
        return QColor(0x4C, 0xAF, 0x50);
    case Status::Responded:
        return QColor(0x21, 0x96, 0xF3);
    case Status::Pending:
        return QColor(0xFF, 0x98, 0x00);
    case Status::Closed:
        return QColor(0xE5, 0x39, 0x35);
    case Status::Other:
        break;
    }
    return QColor(0x9E, 0x9E, 0x9E);
}

QString statusIcon(const QString &status)
{
    switch (statusOf(status)) {
    case Status::Open:
        return QStringLiteral("circleDot");
    case Status::Responded:
        return QStringLiteral("headset");
    case Status::Pending:
        return QStringLiteral("hourglass");
    case Status::Closed:
        return QStringLiteral("close");
    case Status::Other:
        break;
    }
    return QStringLiteral("question");
}

QString stripDeviceFooter(const QString &text)
{
    // \z: the very end of the text, not before a final line break.
    static const QRegularExpression footer(QStringLiteral("\\n\\n---\\nDevice: [^\\n]*\\z"));
    QString out = text;
    const QRegularExpressionMatch m = footer.match(out);
    if (m.hasMatch())
        out.remove(m.capturedStart(), m.capturedLength());
    return out;
}

QString ticketDateText(const std::optional<QString> &text, UtcTime now)
{
    if (!text)
        return QString();
    const std::optional<UtcTime> t = readTime(*text, now);
    if (!t)
        return *text;
    const std::chrono::microseconds age = now - *t;
    // Whole days are compared, so 191 hours (7 days 23 hours) still show an age and 192 hours show
    // the date.
    if (std::chrono::duration_cast<std::chrono::hours>(age).count() / 24 <= 7)
        return ageText(age);
    const QDate d = t->toDateTime().toLocalTime().date();
    return QStringLiteral("%1/%2/%3").arg(d.day()).arg(d.month()).arg(d.year());
}

QString messageTimeText(const std::optional<QString> &text, UtcTime now)
{
    if (!text)
        return QString();
    // Seven or more fraction digits are cut to six, whole microseconds: ".1234567" becomes
    // ".123456". If parsing still fails, the uncut text is returned.
    static const QRegularExpression longFraction(QStringLiteral("\\.(\\d{6})\\d+"));
    QString cut = *text;
    cut.replace(longFraction, QStringLiteral(".\\1"));
    const std::optional<UtcTime> t = readTime(cut, now);
    if (!t)
        return *text;
    return ageText(now - *t);
}

int limitOf(Field field)
{
    switch (field) {
    case Field::Subject:
        return 100;
    case Field::Message:
        return 1000;
    case Field::Reply:
        break;
    }
    return 500;
}

Counter charCounter(Field field, int length)
{
    const int limit = limitOf(field);
    // Goes negative past the limit, which lands in the last level of each case below.
    const int left = limit - length;
    Counter c;
    c.text = QString::number(length) + u'/' + QString::number(limit);
    switch (field) {
    case Field::Subject:
        // Muted up to 80 characters, orange from 81; this field has no red level.
        c.level = left >= 20 ? CounterLevel::Muted : CounterLevel::Orange;
        break;
    case Field::Message:
        // Muted up to 900 characters, orange from 901 to 950, red from 951.
        c.level = left >= 100 ? CounterLevel::Muted : left >= 50 ? CounterLevel::Orange : CounterLevel::Red;
        break;
    case Field::Reply:
        // Hidden while the field is empty; muted up to 450 characters, orange up to 480, then red.
        c.visible = length > 0;
        c.level = left >= 50 ? CounterLevel::Muted : left >= 20 ? CounterLevel::Orange : CounterLevel::Red;
        break;
    }
    return c;
}

} // namespace TicketFormat
