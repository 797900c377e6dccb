/*
 * Runs the shared set-up behind a static flag, so repeated calls from one process do nothing; shot
 * support, and with it the animation clock, comes first.
 */
#include "pagetestsetup.h"

#include "appicons.h"
#include "focusringkeeper.h"
#include "applocalizations.h"
#include "shotsupport.h"

#include <QQuickStyle>

bool preparePageTests()
{
    static bool ready = false;
    if (ready)
        return false;
    ready = true;
    registerShotSupport();
    AppIcons::loadFonts();
    FocusRingKeeper::install();
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    AppLocalizations::instance()->useLanguage(QStringLiteral("en"));
    return true;
}
