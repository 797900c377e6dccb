#pragma once

#include "async.h"

#include <QObject>
#include <QVariant>

// Catches the payment sheet's `finished` value for the opener that waits on
// it; `done` opens then, or when the sheet goes away without one.
class PaymentSheetResult : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    Latch done;
    QVariant value;

public slots:
    void take(const QVariant &result)
    {
        value = result;
        done.open();
    }
    void gone() { done.open(); }
};
