/*
 * Creates the settings store, font manager, theme controller and bundle path on the first call
 * only; the static's one-time initialisation makes later calls do nothing.
 */
#include "export/RenderingEnvironment.h"

#include "editor/fonts/FontManager.h"
#include "editor/settings/QuilloUserDefaults.h"
#include "editor/themes/QuilloThemeController.h"
#include "platform/Bundle.h"

void prepareRenderingEnvironment()
{
    static const bool prepared = [] {
        QuilloUserDefaults::standardUserDefaults();
        FontManager::sharedFontManager();
        QuilloThemeController::sharedThemeController();
        platform::Bundle::main().resourcePath();
        return true;
    }();
    (void)prepared;
}
