#pragma once

#include "paymentopener.h"

#include <QObject>
#include <QPointer>

// The application's payment step: the payment sheet
// (qrc:/Lumvaren/Shop/qml/PaymentSheet.qml) in an app modal sheet over the
// page, which neither a tap outside nor a drag closes. Its content closes it
// with sheet.pop(resultMap); anything that is not a map reads as no result.
class QmlPaymentOpener : public PaymentOpener
{
public:
    static constexpr const char *kSheetUrl = "qrc:/Lumvaren/Shop/qml/PaymentSheet.qml";

    // The sheet opens over `context` (the shop page).
    explicit QmlPaymentOpener(QObject *context) : m_context(context) {}
    void setContext(QObject *context) { m_context = context; }

    QCoro::Task<std::optional<QVariantMap>> open(PaymentRequest request) override;

private:
    QPointer<QObject> m_context;
};
