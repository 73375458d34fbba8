#pragma once
// Where the web engine's helper processes come from: Qt's helper program, started through
// quillo-webengine-launcher so that the helpers have a session of their own. A logout's SIGTERM
// to the application's process group then leaves them running while the application asks about
// unsaved documents, and cannot end one of them while the engine starts (which made the engine
// stop the whole application on a failed check, SIGTRAP).

#include <QString>
#include <QStringList>

namespace WebEngineProcesses {

inline constexpr char launcherName[] = "quillo-webengine-launcher";

// Before the engine starts: has its helpers started through the launcher found first in the
// folders. Nothing changes when the environment names a helper program already, or when the
// launcher or Qt's helper program is missing. True when the launcher is used. The variables that
// say so are the engine's alone: programs the application starts get the user's environment.
bool startHelpersThroughLauncher(const QStringList& folders);

} // namespace WebEngineProcesses
