// libFuzzer's entry for the record readers: built only by the fuzz
// configuration (clang with -fsanitize=fuzzer).
#include "fuzzrecordreaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzzRecordReaders(data, size);
}
