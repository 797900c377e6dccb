/*
 * Hooks Qt's message handler for the lifetime of one object and stores each message behind its
 * category, then forwards it. The handler is a plain function, so it reaches the object and the
 * previous handler through two globals, which leaves room for one capture at a time.
 */
#include "logcapture.h"

#include <QtGlobal>

namespace {
LogCapture *g_capture = nullptr;
QtMessageHandler g_previous = nullptr;
} // namespace

void logCaptureHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (g_capture)
        g_capture->m_all << QString::fromUtf8(context.category ? context.category : "default")
                                + QStringLiteral(": ") + message;
    if (g_previous)
        g_previous(type, context, message);
}

LogCapture::LogCapture()
{
    g_capture = this;
    g_previous = qInstallMessageHandler(logCaptureHandler);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(g_previous);
    g_capture = nullptr;
}

QStringList LogCapture::lines(const QString &category) const
{
    QStringList out;
    const QString prefix = category + QStringLiteral(": ");
    for (const QString &line : m_all) {
        // The separator is part of the prefix, so asking for "net" does not return lines of
        // "net.http".
        if (line.startsWith(prefix))
            out << line.mid(prefix.size());
    }
    return out;
}

bool LogCapture::contains(const QString &text) const
{
    for (const QString &line : m_all) {
        if (line.contains(text))
            return true;
    }
    return false;
}
