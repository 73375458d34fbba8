#pragma once
// Whether a granted folder covers a file: the sandbox bookmark store's question.

#include <QUrl>

namespace QMURLAdditions {

// True when the folder URL names an existing directory and the other URL lies in it or is it.
// Both must be file URLs. Paths are compared whole component by component after "." and ".."
// are resolved, so a folder "x/a" encloses "x/a/f" but not "x/ab/f" or "x/a/../b".
bool enclosesURL(const QUrl& folder, const QUrl& other);

} // namespace QMURLAdditions
