// The JSON guard against the library's own parser: the guard must build
// exactly what the library builds for every text it does not refuse for a
// NUL byte or its depth, refuse what the library refuses, and what it builds
// must come back the same from its own text.
#include "fuzzcheck.h"

#include "jsonguard.h"

namespace {
constexpr int kFuzzDepth = 24;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    silenceQtLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView text(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    bool deep = false;
    const auto doc = JsonGuard::parse(text, kFuzzDepth, &deep);
    const bool nul = text.contains('\0');
    if (doc) {
        FUZZ_CHECK(!nul && !deep);
        const std::string dumped = doc->dump();
        const auto again = JsonGuard::parse(QByteArrayView(dumped.data(), static_cast<qsizetype>(dumped.size())),
                                            kFuzzDepth);
        FUZZ_CHECK(again && *again == *doc);
    }
    if (nul || deep)
        return 0;
    // The library builds objects in quadratic time; inputs stay small enough.
    const auto library = nlohmann::ordered_json::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
    FUZZ_CHECK(library.is_discarded() == !doc);
    if (doc)
        FUZZ_CHECK(library.dump() == doc->dump());
    return 0;
}
