#pragma once

#include "json.h"

#include <QByteArray>
#include <QFile>
#include <QString>

// Small helpers of the rule-set and preparation tests.
namespace RuleSetTest {

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// JSON written with single quotes, so that the tests read without escapes
// (and moc, which stumbles over raw strings, reads the file).
inline QByteArray sq(const char *text)
{
    return QByteArray(text).replace('\'', '"');
}

inline QByteArray sq(const QByteArray &text)
{
    return QByteArray(text).replace('\'', '"');
}

inline Json parsed(const QByteArray &text)
{
    return Json::parse(text.toStdString());
}

} // namespace RuleSetTest
