// Set-up of the shell's Qt Quick tests: the app's icon fonts and controls
// style, and where screenshots go (LUMVAREN_SCREENSHOT_DIR; none: not saved).
#include "appicons.h"
#include "focusringkeeper.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>

void lumvarenQmlTestSetup(QQmlEngine *engine)
{
    static bool once = false;
    if (!once) {
        once = true;
        AppIcons::loadFonts();
        FocusRingKeeper::install();
        QQuickStyle::setStyle(QStringLiteral("Basic"));
    }
    engine->rootContext()->setContextProperty(QStringLiteral("screenshotDir"),
                                              qEnvironmentVariable("LUMVAREN_SCREENSHOT_DIR"));
}
