/*
 * Each edit formats the text, stores it, works out validity anew and emits changed. Focus requests
 * come after that signal, so their handlers find the new values in place. The number also sets the
 * brand, which decides how long the CVC must be.
 */
#include "cardform.h"

#include "cardformatters.h"

CardForm::CardForm(QObject *parent)
    : QObject(parent)
    , m_today([] { return QDate::currentDate(); })
{
}

QString CardForm::editNumber(const QString &text, bool focused)
{
    m_number = CardFormatters::cardNumber(text);
    const QString digits = CardBrand::digitsOf(m_number);
    const CardBrand::Type type = CardBrand::detect(digits);
    // A new brand may ask for another CVC length: the CVC typed so far is
    // judged again rather than staying valid for the old brand.
    if (type != m_type) {
        // A three-digit CVC that was valid for Visa turns invalid here once the number reads as
        // American Express, which asks for four.
        m_type = type;
        m_cvcValid = m_cvc.size() == CardBrand::cvcLength(m_type);
    }
    m_numberValid = digits.size() >= 13 && CardBrand::luhnValid(digits);
    emit changed();
    if (digits.size() >= 16 && focused)
        emit focusExpiryRequested();
    return m_number;
}

QString CardForm::editExpiry(const QString &text, bool focused)
{
    m_expiry = CardFormatters::expiry(text);
    m_expiryValid = expiryValidOn(m_expiry, m_today());
    emit changed();
    // Length alone moves the focus, even for 13/30.
    if (m_expiry.size() == 5 && focused)
        emit focusCvcRequested();
    return m_expiry;
}

QString CardForm::editCvc(const QString &text)
{
    m_cvc = CardFormatters::cvc(text, cvcMaxLength());
    m_cvcValid = m_cvc.size() == CardBrand::cvcLength(m_type);
    emit changed();
    return m_cvc;
}

void CardForm::clear()
{
    m_number.fill(u'\0');
    m_expiry.fill(u'\0');
    m_cvc.fill(u'\0');
    m_number.clear();
    m_expiry.clear();
    m_cvc.clear();
    // The unknown brand puts cvcMaxLength() back to 3.
    m_type = CardBrand::Type::unknown;
    m_numberValid = m_expiryValid = m_cvcValid = false;
    emit changed();
}

QString CardForm::brandKey() const
{
    // sizeof counts the closing null, so 9 characters go and "CardType.visa" leaves "visa".
    return CardBrand::name(m_type).mid(qsizetype(sizeof("CardType.") - 1));
}

bool CardForm::expiryValidOn(const QString &expiry, const QDate &today)
{
    if (expiry.size() != 5 || !expiry.contains(u'/'))
        return false;
    const QStringList parts = expiry.split(u'/');
    if (parts.size() != 2)
        return false;
    const int month = parts[0].toInt();
    const int year = parts[1].toInt();
    const int currentYear = ((today.year() % 100) + 100) % 100;
    if (month < 1 || month > 12 || year < currentYear)
        return false;
    // In June of a year ending in 30, 06/30 and 01/31 pass while 05/30 fails.
    return year != currentYear || month >= today.month();
}

#include "moc_cardform.cpp"
