/*
 * Writes unquoted session lines to the lcSession category as information or warnings.
 */
#include "sessionlog.h"



void logSessionInfo(const QString &line)
{
    qCInfo(lcSession).noquote() << line;
}

void logSessionWarning(const QString &line)
{
    qCWarning(lcSession).noquote() << line;
}
