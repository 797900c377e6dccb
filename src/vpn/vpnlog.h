#pragma once

#include <QLoggingCategory>

// Developer log lines of the VPN connection code.
Q_DECLARE_LOGGING_CATEGORY(lcVpn)
