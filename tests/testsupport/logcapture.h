#pragma once

#include <QString>
#include <QStringList>

// Collects the log lines written while it lives, with their category, and
// still passes them on to the previous handler.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    // Messages of one category, in order.
    QStringList lines(const QString &category) const;
    // Every message, as "<category>: <message>".
    QStringList all() const { return m_all; }
    bool contains(const QString &text) const;
    void clear() { m_all.clear(); }

private:
    friend void logCaptureHandler(QtMsgType, const QMessageLogContext &, const QString &);
    QStringList m_all;
};
