#pragma once

#include <cstddef>
#include <cstdint>

// One fuzz input through every record reader of the backend answers: the
// input is an answer body (or a bare data value). Returns 0; a reader that
// raises anything but ClientError, or a record whose written form does not
// read back to the same form, aborts.
int fuzzRecordReaders(const uint8_t *data, size_t size);
