// The configuration codec. The first byte chooses the reading: the rest as
// the carried base64 text, or as the JSON text of a document. Whatever the
// strict base64 reader accepts is canonical (it encodes back to the same text
// in its own alphabet); whatever document is read crosses the codec again
// unchanged; a refusal always names its reason.
#include "fuzzcheck.h"

#include "configtext.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    silenceQtLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const bool asCarried = (data[0] & 1) == 0;
    const QByteArrayView rest(reinterpret_cast<const char *>(data) + 1, static_cast<qsizetype>(size - 1));

    ConfigText::Error error = ConfigText::Error::None;
    std::optional<Json> document;
    if (asCarried) {
        const QString carried = QString::fromLatin1(rest);
        if (const auto bytes = ConfigText::decodeBase64(carried)) {
            const bool urlSafe = carried.contains(u'-') || carried.contains(u'_');
            const QByteArray again =
                bytes->toBase64(urlSafe ? QByteArray::Base64UrlEncoding : QByteArray::Base64Encoding);
            FUZZ_CHECK(QString::fromLatin1(again) == carried);
        }
        document = ConfigText::decode(carried, &error);
    } else {
        document = ConfigText::parseDocument(rest, &error);
    }
    FUZZ_CHECK(document.has_value() == (error == ConfigText::Error::None));
    if (!document)
        return 0;
    FUZZ_CHECK(document->is_object());
    const QString encoded = ConfigText::encode(*document);
    ConfigText::Error againError = ConfigText::Error::None;
    const std::optional<Json> again = ConfigText::decode(encoded, &againError);
    FUZZ_CHECK(again && againError == ConfigText::Error::None);
    FUZZ_CHECK(again->dump() == document->dump());
    FUZZ_CHECK(ConfigText::compactJson(*again) == ConfigText::compactJson(*document));
    return 0;
}
