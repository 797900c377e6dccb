#pragma once

#include "json.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

// The VPN configuration as the client carries it: the base64 text (standard
// alphabet, padded) of the UTF-8 bytes of its JSON document. It is decoded
// once where it arrives; the preparation works on the document, and the
// start call writes the document's JSON text for the core (compactJson).
//
// Decoding is strict: whole padded groups of four characters of one base64
// alphabet (standard or URL-safe), nothing else, not even a line break;
// well-formed UTF-8; one JSON document within the size and depth limits
// below, read by the shared guard; a JSON object at the top. Encoding writes
// compact JSON. Members keep their order and numbers their kind (30 stays
// 30, 30.0 stays 30.0).
namespace ConfigText {

// A document's JSON text may not be larger than the core channel can carry.
inline constexpr qsizetype MaxJsonBytes = 8 * 1024 * 1024;
// Real documents nest a handful of levels; a deeper one is hostile.
inline constexpr int MaxDepth = 64;

enum class Error {
    None,
    Base64,    // not strict base64
    Utf8,      // the bytes are not well-formed UTF-8
    TooLarge,  // over MaxJsonBytes
    NotJson,   // not JSON text
    TooDeep,   // nested deeper than MaxDepth
    NotObject, // JSON, but not an object
};

// A short English reason for developer logs. Never holds any of the input.
QString describe(Error error);

// The bytes of strict base64 text, or absent.
std::optional<QByteArray> decodeBase64(QStringView text);
// Whether `bytes` are well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool isValidUtf8(QByteArrayView bytes);

// The JSON text of a carried configuration, checked to be strict base64 and
// well-formed UTF-8 (but not parsed).
std::optional<QByteArray> toJsonText(QStringView carried, Error *error = nullptr);

// Parses JSON text within the limits; the document must be an object.
std::optional<Json> parseDocument(QByteArrayView jsonText, Error *error = nullptr);

// The document of a carried configuration.
std::optional<Json> decode(QStringView carried, Error *error = nullptr);

// The carried form of a document: compact JSON, UTF-8, base64 with padding.
QString encode(const Json &document);
QByteArray compactJson(const Json &document);

} // namespace ConfigText
