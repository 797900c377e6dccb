#pragma once

#include "utctime.h"

#include <QColor>
#include <QString>

#include <optional>

// How the support screens word and colour a ticket: its status chip, its
// age, a message's age, the opening message without the device footer, and
// the character counters of the three text fields.
namespace TicketFormat {

// The label of a status (compared lower-cased): OPEN, RESPONDED, PENDING,
// CLOSED in the current language; any other status in capital letters.
QString statusLabel(const QString &status);
QColor statusColor(const QString &status);
// The AppIcons name of the status's icon.
QString statusIcon(const QString &status);

// Removes the footer the app appends to a ticket's first message
// ("\n\n---\nDevice: ..."), only when it ends the text.
QString stripDeviceFooter(const QString &text);

// A ticket's age up to 7 days ("3h ago", "Just now" for less than a minute
// and for a time in the future), then its local date ("5/3/2024"); "" for
// none; the text itself when it is no time.
QString ticketDateText(const std::optional<QString> &text, UtcTime now);
// A message's age in days, hours or minutes at any distance; "" for none;
// the text itself when it is no time.
QString messageTimeText(const std::optional<QString> &text, UtcTime now);

// The three counted fields and their limits.
enum class Field { Subject, Message, Reply };
enum class CounterLevel { Muted, Orange, Red };
struct Counter
{
    bool visible = true;
    QString text;        // "37/100"
    CounterLevel level = CounterLevel::Muted;
};
int limitOf(Field field);
Counter charCounter(Field field, int length);

} // namespace TicketFormat
