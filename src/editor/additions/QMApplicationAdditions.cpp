/*
 * Each version check answers true without testing anything, and the full-screen animation choice
 * is read from the standard user defaults whenever it is asked.
 */
#include "editor/additions/QMApplicationAdditions.h"

#include "editor/settings/QuilloUserDefaults.h"

namespace QMApplicationAdditions {

bool isAppKitVersion10_7OrGreater() { return true; }
bool isAppKitVersion10_7_3OrGreater() { return true; }
bool isAppKitVersion10_8OrGreater() { return true; }
bool isAppKitVersion10_9OrGreater() { return true; }
bool isAppKitVersion10_10OrGreater() { return true; }

bool useCustomFullScreenAnimation()
{
    return QuilloUserDefaults::standardUserDefaults().useCustomFullScreenAnimation();
}

} // namespace QMApplicationAdditions
