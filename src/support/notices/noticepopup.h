#pragma once

#include "supportenvironment.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The notice popup as the application shows it: opens when NoticeCentre asks
// for a popup, with the newest unseen notice and the line of further unread
// ones, and tells the centre when it closes. "View all" leads to "/notices".
class NoticePopup : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool open READ isOpen NOTIFY changed)
    /// The notices shown (maps of id, title, content, created_at).
    Q_PROPERTY(QVariantList notices READ notices NOTIFY changed)
    Q_PROPERTY(int moreUnreadCount READ moreUnreadCount NOTIFY changed)
public:
    explicit NoticePopup(QObject *parent = nullptr);
    ~NoticePopup() override;

    void setEnvironment(SupportEnvironment environment) { m_env = std::move(environment); }

    bool isOpen() const { return m_open; }
    QVariantList notices() const { return m_notices; }
    int moreUnreadCount() const { return m_moreUnreadCount; }

    // Closes the popup, then opens the notices page.
    Q_INVOKABLE void viewAll();
    // The cross, the close button, Escape or a tap outside.
    Q_INVOKABLE void close();

signals:
    void changed();

private:
    void show(const QVariantList &notices, int moreUnreadCount);

    SupportEnvironment m_env;
    bool m_open = false;
    QVariantList m_notices;
    int m_moreUnreadCount = 0;
};
