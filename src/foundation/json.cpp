/*
 * Parses and prints JSON, and reads object members with different degrees of strictness. The typed
 * readers go through member(), so a missing key, a null value or a non-object gives an absent
 * result, while a value of the wrong type throws a ClientError of Kind::Type. The text readers
 * accept a value of any type by its text form. stringIfString() and isTrue() go through find() and
 * treat a wrong type like a missing member.
 */
#include "json.h"

#include <cmath>

#include "jsonguard.h"

#include <limits>

namespace JsonText {

std::optional<Json> parse(const QByteArray &text, int maxDepth)
{
    return JsonGuard::parse(text, maxDepth);
}

QString toQString(const Json &value)
{
    // Indent -1 gives single-line output. The replace handler substitutes U+FFFD for invalid
    // UTF-8, where the default handler would throw.
    return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

QByteArray toBytes(const Json &value)
{
    return QByteArray::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

} // namespace JsonText

namespace JsonRead {

QString typeName(const Json &value)
{
    return QString::fromUtf8(value.type_name());
}

const Json *find(const Json &object, std::string_view key)
{
    if (!object.is_object())
        return nullptr;
    // The returned pointer refers into the object, so it is usable only while the object lives and
    // that member stays in place.
    for (const auto &item : object.get_ref<const Json::object_t &>()) {
        if (item.first == key)
            return &item.second;
    }
    return nullptr;
}

const Json *member(const Json &object, std::string_view key)
{
    const Json *v = find(object, key);
    // Folds null into absent, which is why the readers built on this need no null check of their
    // own.
    return v && !v->is_null() ? v : nullptr;
}

std::string_view textView(const Json *value)
{
    // The view borrows the string held by the value and must not outlive it. A null pointer or a
    // non-string gives an empty view.
    return value && value->is_string() ? std::string_view(value->get_ref<const std::string &>()) : std::string_view();
}

namespace {
[[noreturn]] void wrongType(const char *key, const Json &value, const char *expected)
{
    throw ClientError(ClientError::Kind::Type,
                      QStringLiteral("type '%1' is not a subtype of type '%2' (member \"%3\")")
                          .arg(typeName(value), QString::fromUtf8(expected), QString::fromUtf8(key)));
}

// A member of type T, checked with `is` (a member function of Json).
template<typename T>
std::optional<T> optMember(const Json &object, const char *key, bool (Json::*is)() const noexcept, const char *expected)
{
    const Json *v = member(object, key);
    if (!v)
        return std::nullopt;
    // The check runs before get<T>(), so the error can name the member and both types.
    if (!(v->*is)())
        wrongType(key, *v, expected);
    return v->get<T>();
}
} // namespace


std::optional<QString> optString(const Json &object, const char *key)
{
    const auto v = optMember<std::string>(object, key, &Json::is_string, "string");
    return v ? std::optional(QString::fromStdString(*v)) : std::nullopt;
}

QString string(const Json &object, const char *key, const QString &fallback)
{
    // The fallback covers only a missing or null member; a wrong type still throws.
    return optString(object, key).value_or(fallback);
}

std::optional<bool> optBool(const Json &object, const char *key)
{
    return optMember<bool>(object, key, &Json::is_boolean, "bool");
}

std::optional<double> optNumber(const Json &object, const char *key)
{
    // Integers pass is_number too, so 3 reads as 3.0.
    return optMember<double>(object, key, &Json::is_number, "num");
}

std::optional<qint64> optInteger(const Json &object, const char *key)
{
    const Json *v = member(object, key);
    if (!v)
        return std::nullopt;
    // The parser keeps every non-negative integer unsigned; one past the
    // signed range would wrap into a negative code.
    if (v->is_number_unsigned()) {
        // 9223372036854775807 still passes; 9223372036854775808 throws.
        const auto u = v->get<Json::number_unsigned_t>();
        if (u > static_cast<Json::number_unsigned_t>(std::numeric_limits<qint64>::max()))
            throw ClientError(ClientError::Kind::Type,
                              QStringLiteral("%1 is out of range of type 'int' (member \"%2\")")
                                  .arg(QString::number(u), QString::fromUtf8(key)));
        return static_cast<qint64>(u);
    }
    // Negative integers get past this check. A float is refused even when it is whole, so 3.0
    // throws here, whereas optWholeNumber() reads it as 3.
    if (!v->is_number_integer())
        wrongType(key, *v, "int");
    return static_cast<qint64>(v->get<Json::number_integer_t>());
}

const Json &requireObject(const Json &value, const QString &what)
{
    if (!value.is_object())
        throw ClientError(ClientError::Kind::Type,
                          QStringLiteral("type '%1' is not a subtype of type 'Map' (%2)").arg(typeName(value), what));
    return value;
}

QString textForm(const Json &value)
{
    // A string gives its bare content, without the quotes and escapes that printing it as JSON
    // would add; 5 gives "5" and true gives "true".
    if (value.is_string())
        return QString::fromStdString(value.get_ref<const std::string &>());
    return JsonText::toQString(value);
}

std::optional<QString> optText(const Json &object, const char *key)
{
    const Json *v = member(object, key);
    if (!v)
        return std::nullopt;
    return textForm(*v);
}

QString text(const Json &object, const char *key, const QString &fallback)
{
    return optText(object, key).value_or(fallback);
}

std::optional<qint64> optWholeNumber(const Json &object, const char *key)
{
    // The number reader raises the type error for a value that is no number.
    const std::optional<double> number = optNumber(object, key);
    if (!number)
        return std::nullopt;
    // Integers are read again as integers because a double is exact only up to 2^53:
    // 9007199254740993 would come back as 9007199254740992. at() finds the key, since optNumber()
    // just read it.
    if (object.at(key).is_number_integer())
        return optInteger(object, key);
    // Drops the fraction toward zero: 2.9 gives 2 and -2.9 gives -2. The range test below is
    // written negated so that NaN, which fails every comparison, is also rejected before the cast.
    const double whole = std::trunc(*number);
    // 2^63 is exact as a double; anything from there on is out of range.
    if (!(whole >= -9223372036854775808.0 && whole < 9223372036854775808.0))
        throw ClientError(ClientError::Kind::Type, QStringLiteral("number out of range (member \"%1\")")
                                                       .arg(QString::fromUtf8(key)));
    return static_cast<qint64>(whole);
}

const Json *optObject(const Json &object, const char *key)
{
    const Json *v = member(object, key);
    if (!v)
        return nullptr;
    // The result points into the given object rather than to a copy.
    return &requireObject(*v, QStringLiteral("member \"%1\"").arg(QString::fromUtf8(key)));
}

QStringList textList(const Json &object, const char *key)
{
    QStringList out;
    // A missing member or one that is not an array gives an empty list, not an error.
    const Json *v = member(object, key);
    if (!v || !v->is_array())
        return out;
    out.reserve(static_cast<qsizetype>(v->size()));
    // Elements keep their order and none are skipped; a null element becomes the text "null".
    for (const Json &element : *v)
        out.append(textForm(element));
    return out;
}

std::optional<QString> stringIfString(const Json &object, const char *key)
{
    const Json *value = find(object, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return QString::fromStdString(value->get_ref<const std::string &>());
}

bool isTrue(const Json &object, const char *key)
{
    const Json *value = find(object, key);
    // Only a JSON true counts: the number 1 and the string "true" both give false.
    return value && value->is_boolean() && value->get<bool>();
}

qint64 wholeOrZero(const Json &object, const char *key)
{
    const Json *value = find(object, key);
    if (!value || !value->is_number())
        return 0;
    return value->is_number_float() ? static_cast<qint64>(value->get<double>()) : value->get<qint64>();
}

} // namespace JsonRead
