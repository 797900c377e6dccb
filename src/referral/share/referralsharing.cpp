/*
 * Relays share sheet requests and the current share service through one process-wide object,
 * created on first use.
 */
#include "referralsharing.h"

#include "desktopshareservice.h"

#include <QQmlEngine>

ReferralSharing *ReferralSharing::instance()
{
    static ReferralSharing *sharing = [] {
        auto *s = new ReferralSharing(nullptr);
        // C++ ownership stops the QML engine from garbage-collecting an object that the static
        // pointer still refers to.
        QQmlEngine::setObjectOwnership(s, QQmlEngine::CppOwnership);
        return s;
    }();
    return sharing;
}

void ReferralSharing::setShareService(DesktopShareService *service)
{
    if (service == m_service)
        return;
    m_service = service;
    emit shareServiceChanged();
}

void ReferralSharing::openShareSheet(const QVariantMap &bonus)
{
    emit shareSheetRequested(bonus);
}

#include "moc_referralsharing.cpp"
