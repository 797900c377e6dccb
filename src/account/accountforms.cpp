/*
 * Tests and filters the text of the account forms. The tests only answer yes or no, while the two
 * filters share keep() and return a cleaned text.
 */
#include "accountforms.h"

#include <QRegularExpression>

namespace AccountForms {

bool isEmailLike(const QString &text)
{
    return text.contains(QLatin1Char('@'));
}

bool isValidUsername(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9]{8,20}$"));
    return pattern.match(text).hasMatch();
}

bool isEmailAddress(const QString &text)
{
    // \w is ASCII here (no Unicode option); top-level domains may be long.
    static const QRegularExpression pattern(QStringLiteral("^[\\w.+\\-]+@([\\w\\-]+\\.)+[\\w\\-]{2,}$"));
    return pattern.match(text).hasMatch();
}

namespace {

// The limit counts kept characters, not those read: "a-b-c1" without hyphens and with a limit of 3
// gives "abc".
QString keep(const QString &text, bool hyphens, int limit)
{
    QString out;
    for (const QChar c : text) {
        if (out.size() >= limit)
            break;
        const char16_t u = c.unicode();
        const bool ok = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')
                        || (hyphens && u == u'-');
        if (ok)
            out.append(c);
    }
    return out;
}

} // namespace

QString filterUsername(const QString &text)
{
    return keep(text, false, kUsernameMaxLength);
}

QString filterReferral(const QString &text)
{
    // Upper-casing comes last and cannot exceed the limit, as only ASCII is left by then.
    return keep(text, true, kReferralMaxLength).toUpper();
}

} // namespace AccountForms
