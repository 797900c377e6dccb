#pragma once

#include "cardbrand.h"

#include <QColor>
#include <QDate>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

// The card form of the payment sheet: the three fields as typed (formatted on
// each edit), the brand read from the number, and whether each field is
// valid. Pay Now waits for all three. The fields move the focus on when full:
// the number at 16 digits, the expiry at MM/YY. clear() forgets everything,
// as the sheet does when it closes; nothing here is ever logged or stored.
class CardForm : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString number READ number NOTIFY changed)
    Q_PROPERTY(QString expiry READ expiry NOTIFY changed)
    Q_PROPERTY(QString cvc READ cvc NOTIFY changed)
    /// "visa", "mastercard", "amex", "discover", "jcb", "unionpay" or "unknown".
    Q_PROPERTY(QString brand READ brandKey NOTIFY changed)
    Q_PROPERTY(QColor brandColor READ brandColor NOTIFY changed)
    Q_PROPERTY(bool cardNumberValid READ cardNumberValid NOTIFY changed)
    Q_PROPERTY(bool expiryValid READ expiryValid NOTIFY changed)
    Q_PROPERTY(bool cvcValid READ cvcValid NOTIFY changed)
    Q_PROPERTY(bool complete READ complete NOTIFY changed)
    /// How many CVC digits the field takes now (4 for American Express).
    Q_PROPERTY(int cvcMaxLength READ cvcMaxLength NOTIFY changed)
public:
    explicit CardForm(QObject *parent = nullptr);

    // The day expiry dates are checked against; the local date by default.
    void setToday(std::function<QDate()> today) { m_today = std::move(today); }

    // An edit of a field: the text the field now holds, and whether it has
    // the keyboard. Each returns the text the field keeps.
    Q_INVOKABLE QString editNumber(const QString &text, bool focused = false);
    Q_INVOKABLE QString editExpiry(const QString &text, bool focused = false);
    Q_INVOKABLE QString editCvc(const QString &text);
    Q_INVOKABLE void clear();

    QString number() const { return m_number; }
    QString expiry() const { return m_expiry; }
    QString cvc() const { return m_cvc; }
    CardBrand::Type cardType() const { return m_type; }
    QString brandKey() const;
    QColor brandColor() const { return CardBrand::color(m_type); }
    bool cardNumberValid() const { return m_numberValid; }
    bool expiryValid() const { return m_expiryValid; }
    bool cvcValid() const { return m_cvcValid; }
    bool complete() const { return m_numberValid && m_expiryValid && m_cvcValid; }
    int cvcMaxLength() const { return CardBrand::cvcLength(m_type); }

    // Whether "MM/YY" is a month that has not passed on `today` (two-digit
    // years, the current month still valid).
    static bool expiryValidOn(const QString &expiry, const QDate &today);

signals:
    void changed();
    void focusExpiryRequested();
    void focusCvcRequested();

private:
    std::function<QDate()> m_today;
    QString m_number;
    QString m_expiry;
    QString m_cvc;
    CardBrand::Type m_type = CardBrand::Type::unknown;
    bool m_numberValid = false;
    bool m_expiryValid = false;
    bool m_cvcValid = false;
};
