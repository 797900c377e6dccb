#pragma once

#include <QString>

#include <exception>
#include <stdexcept>

// The errors of the transport and of reading answers. Their text form begins
// with the kind ("SocketException: ...", "TimeoutException: ...",
// "FormatException: ...", "TypeError: ...", or "Exception: ..." for the
// rest) because user messages are chosen from that text (see describeError).
// kindName() is the one place these names are spelled.
class ClientError : public std::runtime_error
{
public:
    enum class Kind { Socket, Timeout, Format, Type, Other };

    ClientError(Kind kind, const QString &message);

    Kind kind() const { return m_kind; }
    QString message() const { return m_message; }
    QString toString() const;

    static QString kindName(Kind kind);
    // The text form of an error of `kind`: its name, a colon, a blank, the message.
    static QString textOf(Kind kind, const QString &message);

    // The text of any caught exception, for logs and failed results: a
    // ClientError's text form, another exception's what(). A pointer that
    // holds no std::exception gives "Exception: unknown error".
    static QString describe(const std::exception &error);
    static QString describe(std::exception_ptr error);

private:
    Kind m_kind;
    QString m_message;
};
