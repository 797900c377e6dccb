#pragma once

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>

class DesktopShareService;
class QQmlEngine;
class QJSEngine;

// Where the window hears of sharing: a share sheet to open for a bonus (the
// shop's share bonus card, through the application's hook), and the desktop
// share service whose panel the window hosts. One for the process.
class ReferralSharing : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    /// The share service whose panel the window shows; none in most tests.
    Q_PROPERTY(DesktopShareService *shareService READ shareService NOTIFY shareServiceChanged)
public:
    explicit ReferralSharing(QObject *parent) : QObject(parent) {}
    static ReferralSharing *instance();
    static ReferralSharing *create(QQmlEngine *, QJSEngine *) { return instance(); }

    DesktopShareService *shareService() const { return m_service.data(); }
    void setShareService(DesktopShareService *service);

    // Opens the referral share sheet for `bonus` over the window.
    Q_INVOKABLE void openShareSheet(const QVariantMap &bonus);

signals:
    void shareServiceChanged();
    void shareSheetRequested(const QVariantMap &bonus);

private:
    QPointer<DesktopShareService> m_service;
};
