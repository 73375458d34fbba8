#pragma once
// What a writer must find of a failure shown in a setup, however long the service's words: the
// whole text in the error line (its end a scroll away at most, no word cut at the side), above
// Cancel and the primary button, which stand inside the window and on the screen.

#include <QString>

class QPSetupViewController;

namespace pubtest {

void expectFailureShownWhole(QPSetupViewController* setup, const QString& message, const char* name);

} // namespace pubtest
