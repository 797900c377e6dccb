// The catalogue loader, given any file as a variant's catalogue. It reports
// problems and never fails otherwise; a file with a NUL byte (or anything
// after the document) is not a catalogue; every message it keeps can be
// looked up and filled in.
#include "fuzzcheck.h"

#include "variantcatalogue.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    silenceQtLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    for (const char *variant : {"en", "ru"}) {
        QStringList problems;
        const auto catalogue = l10n::VariantCatalogue::fromJson(QString::fromLatin1(variant), bytes, &problems);
        if (bytes.contains('\0'))
            FUZZ_CHECK(!catalogue && !problems.isEmpty());
        if (!catalogue)
            continue;
        FUZZ_CHECK(catalogue->variantName() == QLatin1String(variant));
        for (int i = 0; i < catalogue->size(); ++i) {
            const l10n::Message *message = catalogue->find(i);
            if (!message)
                continue;
            const auto fill = [](QStringView name) { return std::optional<QString>(name.toString().toUpper()); };
            l10n::substitute(message->text, fill);
            l10n::placeholders(message->text);
            for (const auto &form : message->forms) {
                if (form)
                    l10n::substitute(*form, fill);
            }
        }
    }
    return 0;
}
