#pragma once
// The desktop's handler of an address scheme ("https"), by the name its desktop entry gives, as
// GIO knows it from the user's and the system's default-application lists. No program is run and
// nothing blocks: the lists are read in place.

#include <QString>

#include <optional>

namespace DesktopBrowser {

std::optional<QString> defaultApplicationNameForScheme(const QString& scheme);

} // namespace DesktopBrowser
