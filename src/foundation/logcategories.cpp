/*
 * Defines the category objects that the header declares, one per name string, so that logging
 * rules can switch each on or off by that name at run time.
 */
#include "logcategories.h"

Q_LOGGING_CATEGORY(lcFoundation, "lumvaren.foundation")
Q_LOGGING_CATEGORY(lcStartupTrace, "StartupTrace")
Q_LOGGING_CATEGORY(lcBackend, "lumvaren.backend")
Q_LOGGING_CATEGORY(lcConnectivity, "lumvaren.backend.connectivity")
Q_LOGGING_CATEGORY(lcNetworkManager, "NetworkManager")
Q_LOGGING_CATEGORY(lcL10n, "lumvaren.l10n")
Q_LOGGING_CATEGORY(lcSession, "lumvaren.session")
Q_LOGGING_CATEGORY(lcVpn, "lumvaren.vpn")
Q_LOGGING_CATEGORY(lcUi, "lumvaren.ui")
Q_LOGGING_CATEGORY(lcAccount, "lumvaren.account")
Q_LOGGING_CATEGORY(lcPayment, "lumvaren.shop.payment")
