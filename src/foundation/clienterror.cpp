#include "clienterror.h"

ClientError::ClientError(Kind kind, const QString &message)
    : std::runtime_error(textOf(kind, message).toStdString())
    , m_kind(kind)
    , m_message(message)
{
}

QString ClientError::kindName(Kind kind)
{
    switch (kind) {
    case Kind::Socket:
        return QStringLiteral("SocketException");
    case Kind::Timeout:
        return QStringLiteral("TimeoutException");
    case Kind::Format:
        return QStringLiteral("FormatException");
    case Kind::Type:
        return QStringLiteral("TypeError");
    case Kind::Other:
        break;
    }
    return QStringLiteral("Exception");
}

QString ClientError::textOf(Kind kind, const QString &message)
{
    return kindName(kind) + QStringLiteral(": ") + message;
}

QString ClientError::toString() const
{
    return QString::fromUtf8(what());
}
