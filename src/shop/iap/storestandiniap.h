#pragma once

#include "appleiapservice.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

class PooledHttpClient;

// A purchase service that buys from a store stand-in: POST "/v1/purchases"
// with {"product_id": ...} on its https host; 200 with {"verification": text}
// is a finished purchase, any other answer a cancelled or failed one. The
// verification text is never logged.
class StoreStandInIap final : public QObject, public AppleIapService
{
    Q_OBJECT
public:
    explicit StoreStandInIap(const QString &host, QObject *parent = nullptr);

    QCoro::Task<bool> initialize() override;
    QCoro::Task<std::optional<QString>> purchase(QString productId) override;

private:
    QUrl m_endpoint;
    QPointer<PooledHttpClient> m_client;
};
