// The record readers of the backend's answers: every reader either reads a
// record that writes back to what it read, or fails with a client error.
#include "fuzzcheck.h"
#include "fuzzrecordreaders.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    silenceQtLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    return fuzzRecordReaders(data, size);
}
