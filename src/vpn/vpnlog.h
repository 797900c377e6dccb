#pragma once

#include <QLoggingCategory>

// Developer log lines of the VPN connection code.
#include "logcategories.h"
