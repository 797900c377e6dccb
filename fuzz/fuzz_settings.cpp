// The installation settings reader, given any file. Every key keeps the type
// of its default (text keys text, list keys lists without empty items),
// nothing but known keys is kept, and an endpoint override that survives is
// one the client accepts.
#include "fuzzcheck.h"

#include "appsettings.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    silenceQtLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView text(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const AppSettings s = AppSettings::fromIniText(text, QStringLiteral("fuzz.ini"));
    for (auto it = AppSettings::defaults().cbegin(); it != AppSettings::defaults().cend(); ++it) {
        const QVariant value = s.value(it.key());
        FUZZ_CHECK(value.metaType() == it.value().metaType());
        if (value.metaType().id() == QMetaType::QStringList) {
            for (const QString &item : value.toStringList())
                FUZZ_CHECK(!item.isEmpty());
        }
    }
    for (const QString &key : s.unknownKeys()) {
        FUZZ_CHECK(!s.contains(key));
        FUZZ_CHECK(s.unknownKeys().count(key) == 1);
    }
    const QString endpoint = s.string(AppSettings::EndpointOverride);
    if (!endpoint.isEmpty())
        FUZZ_CHECK(AppSettings::endpointProblem(QUrl(endpoint, QUrl::StrictMode)).isEmpty());
    return 0;
}
