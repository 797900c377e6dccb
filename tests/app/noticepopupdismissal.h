#pragma once

#include "apiprovider.h"
#include "noticecentre.h"

#include <QMetaObject>
#include <QQuickItem>
#include <QQuickWindow>

// Every account of the local backend has unread notices, so the app opens
// the notice popup over the dashboard soon after it signs in. Whole-app
// tests about something else close it each time it opens, as a user who
// reads notices later does.
inline void closeNoticePopupsAsTheyOpen(QQuickWindow *window)
{
    QObject::connect(NoticeCentre::instance(), &NoticeCentre::popupRequested, window, [window] {
        const QList<QQuickItem *> items = window->contentItem()->findChildren<QQuickItem *>(
            QStringLiteral("notice-popup-close-button"));
        for (QQuickItem *button : items) {
            if (button->isVisible())
                QMetaObject::invokeMethod(button, "clicked");
        }
    }, Qt::QueuedConnection);
}
