#pragma once

#include <QString>

#include <exception>

// The sentence a user sees for an error, chosen from the error's text form:
// the network, time-out and format kinds, the statuses 401, 403, 404 and 500
// as words of their own, a short text as it is, else a generic sentence.
QString describeError(const QString &errorText);
QString describeError(const std::exception &error);
