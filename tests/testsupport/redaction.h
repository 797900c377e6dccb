#pragma once

#include "json.h"

#include <QFile>
#include <QString>

#include <string_view>

// What the test peers write to their record files: requests and calls with
// every secret replaced by a summary, so a record can be kept, read and
// compared without holding credentials.
namespace Redaction {

// The depth below which a record keeps structure; deeper levels are summed up
// as {"redacted": "too deep"}.
inline constexpr int kMaxDepth = 64;

// A member or header name that looks like it carries a configuration or a
// credential: it contains, ignoring case, "_" and "-", one of config, token,
// secret, password, passwd, authoriz, cookie, credential, privatekey, cvc or
// cardnumber.
bool isSecretName(std::string_view name);
bool isSecretName(const QString &name);

// What is recorded in place of a secret: {"length", "sha256"} of a text (so a
// test can still check which value was sent), {"type"} of anything else.
Json summary(const Json &secret);
Json summary(const QString &secret);

// A copy of `value` with every member whose name is a secret name replaced by
// its summary, at any depth. Walks with its own stack: no recursion, and
// linear in the size of the value.
Json redact(const Json &value, int maxDepth = kMaxDepth);

// A query text ("a=1&token=x") with the values of secret names replaced by
// "redacted".
QString redactQuery(const QString &query);

// Opens a record file that only its user may read or write: created with
// mode 0600, and an existing file is narrowed to it.
bool openPrivately(QFile &file, QIODevice::OpenMode mode);

} // namespace Redaction
