#include "sessionlog.h"

Q_LOGGING_CATEGORY(lcSession, "lumvaren.session")

void logSessionInfo(const QString &line)
{
    qCInfo(lcSession).noquote() << line;
}

void logSessionWarning(const QString &line)
{
    qCWarning(lcSession).noquote() << line;
}
