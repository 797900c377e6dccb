#pragma once

#include <QString>

namespace NodeProber {

// A row of the backend's server list, as far as the latency test reads it.
struct ServerRow
{
    QString country;
    QString zone;
    QString addr;
};

} // namespace NodeProber
