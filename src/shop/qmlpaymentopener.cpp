/*
 * Shows the payment sheet over the page and turns its end into a value for the awaiting caller.
 * open() builds the QML component, shows it, then suspends on a catcher connected to the popup's
 * finished and destroyed signals. A sheet that can't be shown and one that ends without a map both
 * give nullopt.
 */
#include "qmlpaymentopener.h"

#include "async.h"
#include "logcategories.h"
#include "paymentsheetresult.h"
#include "sheets.h"

#include <QQmlComponent>
#include <QJSValue>
#include <QQmlEngine>

#include <memory>

namespace QmlPaymentOpenerParts {

void logWarning(const QString &text)
{
    qCWarning(lcShop).noquote() << text;
}

} // namespace QmlPaymentOpenerParts

QCoro::Task<std::optional<QVariantMap>> QmlPaymentOpener::open(PaymentRequest request)
{
    QQmlEngine *engine = m_context ? qmlEngine(m_context) : nullptr;
    if (!engine) {
        QmlPaymentOpenerParts::logWarning(QStringLiteral("[Shop] no page to open the payment sheet over"));
        co_return std::nullopt;
    }
    auto *component = new QQmlComponent(engine, QUrl(QString::fromLatin1(kSheetUrl)), QQmlComponent::PreferSynchronous);
    if (!component->isReady()) {
        QmlPaymentOpenerParts::logWarning(QStringLiteral("[Shop] payment sheet: ") + component->errorString());
        component->deleteLater();
        co_return std::nullopt;
    }
    QObject *popup = Sheets::instance()->showAppModalSheet(
        component, m_context,
        {{QStringLiteral("isDismissible"), false},
         {QStringLiteral("enableDrag"), false},
         {QStringLiteral("contentProperties"), request.toProperties()}});
    if (!popup) {
        component->deleteLater();
        co_return std::nullopt;
    }
    // From here the popup owns the component and frees it; the earlier exits have to delete it
    // themselves.
    component->setParent(popup);
    auto catcher = std::make_shared<PaymentSheetResult>();
    QObject::connect(popup, SIGNAL(finished(QVariant)), catcher.get(), SLOT(take(QVariant)));
    // Covers a popup destroyed without finished(), which would otherwise leave the caller
    // suspended.
    QObject::connect(popup, SIGNAL(destroyed()), catcher.get(), SLOT(gone()));
    co_await catcher->done.wait();
    QVariant value = catcher->value;
    // A JavaScript object can arrive wrapped in a QJSValue, which would fail the map test below.
    if (value.canConvert<QJSValue>())
        value = value.value<QJSValue>().toVariant();
    if (value.typeId() != QMetaType::QVariantMap)
        co_return std::nullopt;
    co_return value.toMap();
}

#include "moc_paymentsheetresult.cpp"
