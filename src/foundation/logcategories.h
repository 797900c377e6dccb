#pragma once

#include <QLoggingCategory>

// Every logging category of the client, declared here and defined once in
// logcategories.cpp. Rooms log under "lumvaren.<room>"; two developer logs
// keep the names their readers look for ("StartupTrace", "NetworkManager").
// No line in any of them holds a token, a password, a code or the content of
// a configuration.

Q_DECLARE_LOGGING_CATEGORY(lcFoundation)      // "lumvaren.foundation": settings, TLS trust, dates
Q_DECLARE_LOGGING_CATEGORY(lcStartupTrace)    // "StartupTrace": the start-up milestones
Q_DECLARE_LOGGING_CATEGORY(lcBackend)         // "lumvaren.backend": the request pipeline
Q_DECLARE_LOGGING_CATEGORY(lcConnectivity)    // "lumvaren.backend.connectivity": reachability changes
Q_DECLARE_LOGGING_CATEGORY(lcNetworkManager)  // "NetworkManager": endpoint, discovery and seed pool
Q_DECLARE_LOGGING_CATEGORY(lcL10n)            // "lumvaren.l10n": catalogues and plural rules
Q_DECLARE_LOGGING_CATEGORY(lcSession)         // "lumvaren.session": the session and its stores
Q_DECLARE_LOGGING_CATEGORY(lcVpn)             // "lumvaren.vpn": the core, configuration, rules, nodes
Q_DECLARE_LOGGING_CATEGORY(lcUi)              // "lumvaren.ui": the UI kit
Q_DECLARE_LOGGING_CATEGORY(lcAccount)         // "lumvaren.account": the account screens
Q_DECLARE_LOGGING_CATEGORY(lcPayment)         // "lumvaren.shop.payment": the payment sheet ("[Payment] " lines)
