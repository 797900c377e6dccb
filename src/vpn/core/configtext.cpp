/*
 * Turns the base64 text of a configuration into checked JSON bytes or a parsed document, and a
 * document back into text. decode() chains two halves: toJsonText() checks the base64 and the
 * UTF-8, then parseDocument() checks the depth and the object at the top. Either half can be
 * called alone, so both test the size limit. The first check that fails ends the work and gives
 * its reason through the optional Error pointer. No state is kept between calls.
 */
#include "configtext.h"

#include "jsonguard.h"

#include <array>
#include <cstring>

namespace ConfigText {

namespace {

// Base64 digit values; 64 and 65 mark the two alphabets' own digits 62 and 63
// so a text that mixes them can be refused.
constexpr signed char kB64Invalid = -1;
// The four markers lie above the digit range 0 to 63, so a single comparison with 64 separates
// them from plain digits and from the invalid -1.
constexpr signed char kB64StdPlus = 64;  // '+'
constexpr signed char kB64StdSlash = 65; // '/'
constexpr signed char kB64UrlMinus = 66; // '-'
constexpr signed char kB64UrlUnder = 67; // '_'

constexpr std::array<signed char, 128> makeBase64Table()
{
    std::array<signed char, 128> t{};
    for (auto &v : t)
        v = kB64Invalid;
    // 'C' becomes 2, 'c' becomes 28 and, in the loop after this one, '7' becomes 59.
    for (int i = 0; i < 26; ++i) {
        t['A' + i] = static_cast<signed char>(i);
        t['a' + i] = static_cast<signed char>(26 + i);
    }
    for (int i = 0; i < 10; ++i)
        t['0' + i] = static_cast<signed char>(52 + i);
    t['+'] = kB64StdPlus;
    t['/'] = kB64StdSlash;
    t['-'] = kB64UrlMinus;
    t['_'] = kB64UrlUnder;
    return t;
}

constexpr std::array<signed char, 128> kBase64Table = makeBase64Table();

// A null pointer means the caller does not want the reason.
void setError(Error *out, Error e)
{
    if (out)
        *out = e;
}

} // namespace

QString describe(Error error)
{
    switch (error) {
    case Error::None:
        return QStringLiteral("no error");
    case Error::Base64:
        return QStringLiteral("not valid base64");
    case Error::Utf8:
        return QStringLiteral("not valid UTF-8");
    case Error::TooLarge:
        return QStringLiteral("larger than %1 bytes").arg(MaxJsonBytes);
    case Error::NotJson:
        return QStringLiteral("not JSON");
    case Error::TooDeep:
        return QStringLiteral("nested deeper than %1 levels").arg(MaxDepth);
    case Error::NotObject:
        return QStringLiteral("not a JSON object");
    }
    return {};
}

// Empty text is valid and gives an empty array, not an absent one, so callers that need content
// must test for it.
std::optional<QByteArray> decodeBase64(QStringView text)
{
    const qsizetype n = text.size();
    if (n % 4 != 0)
        return std::nullopt;
    const char16_t *s = text.utf16();
    // Only the last two characters may be padding. An '=' anywhere else reaches digit() and is
    // refused there as an invalid character.
    qsizetype padding = 0;
    if (n > 0 && s[n - 1] == u'=')
        padding = (n > 1 && s[n - 2] == u'=') ? 2 : 1;

    QByteArray out;
    // The size is exact because the bytes are written through a raw pointer: 8 characters with one
    // '=' give 8 / 4 * 3 - 1 = 5 bytes.
    out.resize(n / 4 * 3 - padding);
    char *o = out.data();
    bool sawStandard = false;
    bool sawUrlSafe = false;
    // Gives 0 to 63, or -1 for a character outside both alphabets. Characters from 128 up are
    // refused first, since the table has only 128 entries. The two flags collect over the whole
    // text.
    auto digit = [&](char16_t ch) -> int {
        if (ch >= 128)
            return -1;
        const signed char v = kBase64Table[ch];
        if (v < 64)
            return v;
        if (v == kB64StdPlus || v == kB64StdSlash) {
            sawStandard = true;
            return v == kB64StdPlus ? 62 : 63;
        }
        sawUrlSafe = true;
        return v == kB64UrlMinus ? 62 : 63;
    };

    const qsizetype fullGroups = (n - (padding ? 4 : 0)) / 4;
    for (qsizetype g = 0; g < fullGroups; ++g) {
        const char16_t *q = s + g * 4;
        const int a = digit(q[0]), b = digit(q[1]), c = digit(q[2]), d = digit(q[3]);
        // A -1 has its sign bit set, so the OR is negative as soon as one digit is invalid.
        if ((a | b | c | d) < 0)
            return std::nullopt;
        // "TWFu" has the digits 19, 22, 5 and 46, which join to 0x4D616E, the bytes of "Man".
        const quint32 v = (quint32(a) << 18) | (quint32(b) << 12) | (quint32(c) << 6) | quint32(d);
        *o++ = char(v >> 16);
        *o++ = char(v >> 8);
        *o++ = char(v);
    }
    // "TQ==" gives "M", as Q is 16 and its low four bits are zero; "TR==" is refused, as R is 17.
    // Without this, several texts would decode to the same bytes.
    if (padding) {
        const char16_t *q = s + n - 4;
        const int a = digit(q[0]), b = digit(q[1]);
        const int c = padding == 1 ? digit(q[2]) : 0;
        if ((a | b | c) < 0)
            return std::nullopt;
        // The bits after the last byte must be zero (the canonical form).
        if (padding == 2 && (b & 0x0f) != 0)
            return std::nullopt;
        if (padding == 1 && (c & 0x03) != 0)
            return std::nullopt;
        const quint32 v = (quint32(a) << 18) | (quint32(b) << 12) | (quint32(c) << 6);
        *o++ = char(v >> 16);
        if (padding == 1)
            *o++ = char(v >> 8);
    }
    // Can only be judged at the end: a '+' in the first group and a '_' in the last are each valid
    // alone.
    if (sawStandard && sawUrlSafe)
        return std::nullopt;
    return out;
}

bool isValidUtf8(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const unsigned char *const end = p + bytes.size();
    while (p < end) {
        // ASCII runs, eight bytes at a time.
        while (end - p >= 8) {
            quint64 chunk;
            // Copying the bytes avoids an unaligned read; the mask then finds a set high bit in
            // any of the eight.
            std::memcpy(&chunk, p, 8);
            if (chunk & 0x8080808080808080ULL)
                break;
            p += 8;
        }
        if (p == end)
            break;
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int length;
        unsigned char lo = 0x80, hi = 0xBF; // range of the second byte
        // 0xC0, 0xC1, stray continuation bytes and anything above 0xF4 match no branch and are
        // refused.
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0)
                lo = 0xA0; // no overlong forms
            else if (c == 0xED)
                hi = 0x9F; // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F; // nothing above U+10FFFF
        } else {
            return false;
        }
        // Must come before p[1] is read, or a sequence cut off at the end would read past the
        // buffer.
        if (end - p < length)
            return false;
        if (p[1] < lo || p[1] > hi)
            return false;
        for (int i = 2; i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
        }
        p += length;
    }
    return true;
}

std::optional<QByteArray> toJsonText(QStringView carried, Error *error)
{
    // Base64 grows the bytes by a third: refuse an oversized text before decoding.
    if (carried.size() / 4 * 3 > MaxJsonBytes + 2) {
        setError(error, Error::TooLarge);
        return std::nullopt;
    }
    std::optional<QByteArray> bytes = decodeBase64(carried);
    if (!bytes) {
        setError(error, Error::Base64);
        return std::nullopt;
    }
    // The first test is only an estimate that ignores padding. A text of 2796203 groups counts as
    // 8388609 bytes and passes it, yet may decode to one byte over the limit of 8388608.
    if (bytes->size() > MaxJsonBytes) {
        setError(error, Error::TooLarge);
        return std::nullopt;
    }
    if (!isValidUtf8(*bytes)) {
        setError(error, Error::Utf8);
        return std::nullopt;
    }
    setError(error, Error::None);
    return bytes;
}

std::optional<Json> parseDocument(QByteArrayView jsonText, Error *error)
{
    if (jsonText.size() > MaxJsonBytes) {
        setError(error, Error::TooLarge);
        return std::nullopt;
    }
    bool tooDeep = false;
    // The flag tells a parse stopped by the depth limit from text that is not JSON; both come back
    // absent.
    std::optional<Json> parsed = JsonGuard::parse(jsonText, MaxDepth, &tooDeep);
    if (!parsed) {
        setError(error, tooDeep ? Error::TooDeep : Error::NotJson);
        return std::nullopt;
    }
    Json document = std::move(*parsed);
    if (!document.is_object()) {
        setError(error, Error::NotObject);
        return std::nullopt;
    }
    setError(error, Error::None);
    return document;
}

std::optional<Json> decode(QStringView carried, Error *error)
{
    const std::optional<QByteArray> text = toJsonText(carried, error);
    if (!text)
        return std::nullopt;
    return parseDocument(*text, error);
}

QByteArray compactJson(const Json &document)
{
    // The replace handler puts U+FFFD in place of invalid UTF-8 inside strings; the default
    // handler would throw.
    const std::string text = document.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

QString encode(const Json &document)
{
    const std::string text = document.dump(-1, ' ', false, Json::error_handler_t::replace);
    // fromRawData() does not copy, so `text` must stay alive until toBase64() has built its own
    // array.
    const QByteArray base64 =
        QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())).toBase64();
    return QString::fromLatin1(base64);
}

} // namespace ConfigText
