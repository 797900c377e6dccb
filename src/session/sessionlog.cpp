#include "sessionlog.h"

Q_LOGGING_CATEGORY(lcSession, "lumvaren.session")
