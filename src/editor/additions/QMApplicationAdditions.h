#pragma once
// Questions the application asks about the system it runs on and how it should animate.

namespace QMApplicationAdditions {

// Tests for the release of the desktop toolkit their names carry. Linux has no such version to
// read, and Quillo's Qt layer offers everything those releases brought (full-screen windows,
// overlay scrollers and the like), so each answers true, as a current system would, and
// callers take their modern path.
bool isAppKitVersion10_7OrGreater();
bool isAppKitVersion10_7_3OrGreater();
bool isAppKitVersion10_8OrGreater();
bool isAppKitVersion10_9OrGreater();
bool isAppKitVersion10_10OrGreater();

// Whether full screen uses Quillo's own animation; the settings store decides.
bool useCustomFullScreenAnimation();

} // namespace QMApplicationAdditions
