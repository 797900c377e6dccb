#pragma once

#include "supportenvironment.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

// The notices page: the provider's notices with their unread count, one or
// all marked read, reloads (the first one silent) and, for administrators,
// the publication of a notice to every user. The page keeps no list of its
// own; it follows the provider.
class NoticesScreen : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// The page item the messages belong to.
    Q_PROPERTY(QObject *view MEMBER m_view NOTIFY viewChanged)
    Q_PROPERTY(bool hasApi READ hasApi NOTIFY changed)
    /// The provider's notice rows (id, title, content, created_at, is_read...).
    Q_PROPERTY(QObject *notices READ notices NOTIFY changed)
    Q_PROPERTY(int noticeCount READ noticeCount NOTIFY changed)
    Q_PROPERTY(int unreadCount READ unreadCount NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    /// Shows the compose button; the backend still decides.
    Q_PROPERTY(bool isAdmin READ isAdmin NOTIFY changed)
public:
    explicit NoticesScreen(QObject *parent = nullptr);

    void setEnvironment(SupportEnvironment environment);

    bool hasApi() const { return bool(m_env.api); }
    QObject *notices() const;
    int noticeCount() const;
    int unreadCount() const;
    bool loading() const;
    bool isAdmin() const;

    QCoro::Task<> loadNotices(bool showError);
    QCoro::Task<> markRead(QString noticeId);
    QCoro::Task<> markAllRead();
    QCoro::Task<> publish(QString title, QString content);

    Q_INVOKABLE void firstLoad() { loadNotices(false); }
    Q_INVOKABLE void refresh() { loadNotices(true); }
    Q_INVOKABLE void tapNotice(const QString &noticeId);
    Q_INVOKABLE void markAll() { markAllRead(); }
    Q_INVOKABLE void publishDraft(const QString &title, const QString &content) { publish(title, content); }
    Q_INVOKABLE void back() { m_env.popWith(QVariant()); }

    // The form's rules: the message to show under the field, or nothing.
    Q_INVOKABLE static QString titleError(const QString &title);
    Q_INVOKABLE static QString contentError(const QString &content);
    // "date · time", or nothing when the time is unknown.
    Q_INVOKABLE static QString timeText(const QVariant &createdAt);

signals:
    void viewChanged();
    void changed();

private:
    void connectProviders();

    QPointer<QObject> m_view;
    SupportEnvironment m_env;
    QList<QMetaObject::Connection> m_connections;
};
