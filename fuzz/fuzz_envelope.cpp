// Answers from the backend: the envelope, the list and object converters,
// the bonus record and every typed member reader. A reader may refuse with a
// ClientError and nothing else; a record it reads must read back the same
// from what it writes. Texts in the data also go through the server-time
// readers, whose results must survive their own text form.
#include "fuzzcheck.h"

#include "apiresponse.h"
#include "bonus.h"
#include "datehelpers.h"
#include "describeerror.h"

#include <QVariant>

namespace {

void readMembers(const Json &object)
{
    if (!object.is_object())
        return;
    for (const auto &[key, value] : object.items()) {
        const char *k = key.c_str();
        try { JsonRead::optString(object, k); } catch (const ClientError &) {}
        try { JsonRead::optBool(object, k); } catch (const ClientError &) {}
        try { JsonRead::optNumber(object, k); } catch (const ClientError &) {}
        try {
            const auto n = JsonRead::optInteger(object, k);
            // Never a value the document does not hold (no wrapping).
            if (n && value.is_number_unsigned())
                FUZZ_CHECK(*n >= 0 && static_cast<Json::number_unsigned_t>(*n) == value.get<Json::number_unsigned_t>());
        } catch (const ClientError &) {
        }
        try { JsonRead::requireObject(value, QStringLiteral("member")); } catch (const ClientError &) {}
    }
}

void readTime(const QString &text)
{
    if (text.isEmpty())
        return;
    const auto t = DateHelpers::tryParseServerTime(text);
    FUZZ_CHECK(t.has_value() == DateHelpers::parseAsUtc(text).has_value());
    try {
        FUZZ_CHECK(DateHelpers::parseServerTime(text) == *t);
    } catch (const DateFormatError &) {
        FUZZ_CHECK(!t);
    }
    if (t) {
        FUZZ_CHECK(!DateHelpers::isExpiredAt(text) || DateHelpers::nowUtc() > *t);
        const auto back = DateHelpers::tryParseServerTime(t->toIsoString());
        // Years 1 to 9999 have a text form that reads back.
        if (*t >= UtcTime::fromUtcFields(1, 1, 1) && *t < UtcTime::fromUtcFields(10000, 1, 1))
            FUZZ_CHECK(back && *back == *t);
    }
}

void readTimes(const Json &value)
{
    if (value.is_string()) {
        readTime(QString::fromStdString(value.get<std::string>()));
        return;
    }
    if (value.is_object() || value.is_array()) {
        for (const auto &item : value)
            if (item.is_string())
                readTime(QString::fromStdString(item.get<std::string>()));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    silenceQtLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto body = JsonText::parse(QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));
    if (!body)
        return 0;
    readMembers(*body);
    try {
        const auto r = ApiResponse<>::fromJson(*body);
        (void)r.isRateLimited();
        (void)r.toString();
        const auto back = ApiResponse<>::fromJson(r.toJson());
        FUZZ_CHECK(back.code == r.code && back.message == r.message && back.data == r.data);
        describeError(r.message);
        if (r.data) {
            readMembers(*r.data);
            readTimes(*r.data);
        }
    } catch (const ClientError &) {
    }
    for (const char *key : {"items", ""}) {
        try {
            const auto list = ApiResponse<QList<Bonus>>::fromJson(*body, parseListResponse<Bonus>(QString::fromLatin1(key), &Bonus::fromJson));
            for (const Bonus &b : list.data.value_or(QList<Bonus>()))
                FUZZ_CHECK(Bonus::fromJson(b.toJson()) == b);
        } catch (const ClientError &) {
        }
    }
    try {
        ApiResponse<Bonus>::fromJson(*body, objectConverter<Bonus>(&Bonus::fromJson));
    } catch (const ClientError &) {
    }
    return 0;
}
