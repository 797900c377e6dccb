#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <optional>

class Timer;

// The state behind one notice bell in a page header. It reads the unread
// count from the provider of NoticeCentre, refreshes it once when it comes
// up (unthrottled), then every 300 s and on each return of the application
// through the centre's shared throttle, and asks the centre for a popup
// check when the count rose or the list grew while signed in. Dies with its
// header; nothing runs for it afterwards.
class NoticeBell : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
public:
    explicit NoticeBell(QObject *parent = nullptr);
    ~NoticeBell() override;

    bool signedIn() const { return m_signedIn; }
    int count() const { return m_count; }

    void classBegin() override {}
    void componentComplete() override;

signals:
    void changed();

private:
    void connectProvider();
    void rebuild();
    void initialRefresh();
    void checkForPopup(int count, int noticeCount);

    Timer *m_refreshTimer = nullptr;
    QList<QMetaObject::Connection> m_connections;
    bool m_signedIn = false;
    int m_count = 0;
    std::optional<int> m_lastCount;
    std::optional<int> m_lastNoticeCount;
};
