/*
 * Declares the adapter that lets the dashboard drive a KorrinProvider through the DashboardTunnel
 * interface.
 */
#pragma once

#include "dashboardtunnel.h"
#include "korrinprovider.h"

#include <QPointer>

// The tunnel as the dashboard sees it, over the application's KorrinProvider.
class KorrinTunnel final : public DashboardTunnel
{
    Q_OBJECT
public:
    // `provider` may be null and isn't owned; `parent` is the usual QObject owner of the adapter
    // itself.
    explicit KorrinTunnel(KorrinProvider *provider, QObject *parent = nullptr);

    KorrinProvider *provider() const { return m_provider; }
    QString status() const override;
    bool isBusy() const override;
    bool canToggle() const override;
    QString actionText() const override;
    QString stateText() const override;
    ServiceLog *logModel() const override;
    bool serviceReachable() const override;
    bool serviceLost() const override;
    QCoro::Task<> toggle(QObject *context, Json config) override;
    QCoro::Task<bool> applyRouteMode(bool global) override;
    void clearLogs() override;
    QString exportServiceLogs() const override;

private:
    // Becomes null by itself when the provider is destroyed, which is why the methods test it on
    // each call.
    QPointer<KorrinProvider> m_provider;
};
