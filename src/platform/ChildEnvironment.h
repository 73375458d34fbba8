#pragma once
// The environment of the programs the application starts for the user (LibreOffice, the
// desktop's opener and whatever they start in turn). The application sets a few variables for
// its own parts only (the web engine's helpers start through Quillo's launcher, and without their
// sandbox when run as root); a program the user's link opens, a web browser built on another
// release of the engine for one, must not pick those up. So those variables are set through here,
// which remembers what the user had, and every child gets the environment the user started
// Quillo with.

#include <QByteArray>
#include <QProcessEnvironment>
#include <QUrl>

#include <functional>

namespace platform {

// Sets the variable for the application's own parts, keeping the user's value (or its absence)
// for the programs it starts. Call it before the threads that read the environment start.
void setOwnEnvironmentVariable(const char* name, const QByteArray& value);

// The environment the user started the application with.
QProcessEnvironment userProcessEnvironment();

// Hands the address to the desktop's opener (xdg-open) in the user's environment. False when the
// opener could not be started.
bool openWithDesktop(const QUrl& url);
// Tests stand in for the desktop's opener here, so that nothing leaves the program while they
// run; an empty handler restores the desktop's.
void setDesktopOpenerHandler(std::function<bool(const QUrl&)> handler);

} // namespace platform
