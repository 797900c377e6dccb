#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

// Plain reads of public places for endpoint discovery: a GET over the shared
// pooled client, without the API's headers, never following a redirect,
// limited in time and in size.
namespace DiscoveryHttp {

// Every read of a public source and every probe of an endpoint.
inline constexpr std::chrono::seconds kReadLimit{10};
// A seed list (at most 4096 characters of seeds, some comments), a trace page
// or a key answer is small; a body beyond this is refused rather than read on.
inline constexpr qsizetype kMaxBody = 64 * 1024;

struct Answer
{
    std::optional<int> status; // absent: no answer (see error)
    QByteArray body;           // empty when only the head was waited for
    std::optional<QString> location; // the Location header, as sent
    QString error;             // why there is no answer
};

// GETs `url`. The whole exchange is limited to `limit`. With `headOnly` the
// answer is given as soon as the head has arrived; the body is then read to
// its end in the background and dropped (still within `limit`).
QCoro::Task<Answer> get(QUrl url, std::chrono::milliseconds limit = kReadLimit, bool headOnly = false);

} // namespace DiscoveryHttp
