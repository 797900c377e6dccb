/*
 * Builds an error's text once, in the constructor, as kind name, colon and message, and stores it
 * as UTF-8 in std::runtime_error. toString() and both describe() overloads read that text back
 * through what().
 */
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

QString ClientError::describe(const std::exception &error)
{
    // A ClientError's what() is its text form.
    return QString::fromUtf8(error.what());
}

QString ClientError::describe(std::exception_ptr error)
{
    // An exception_ptr can only be inspected by rethrowing it. A null pointer, or an exception not
    // derived from std::exception, falls through to the fixed text below.
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return describe(e);
    } catch (...) {
    }
    return textOf(Kind::Other, QStringLiteral("unknown error"));
}
