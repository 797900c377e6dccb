#pragma once

#include "probeverdict.h"
#include "utctime.h"

#include <QtGlobal>

// A stored verdict, valid for planning while fresh and of the current
// network generation.
struct ProbeRecord
{
    ProbeVerdict verdict;
    UtcTime storedAt;
    quint64 generation = 0;
};
