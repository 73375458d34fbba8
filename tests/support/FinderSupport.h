#pragma once
// Waiting for the find and replace of a text view: its searches run away from the event loop,
// and the commands given meanwhile wait for them.

#include "editor/find/TextFinder.h"

#include <QEventLoop>
#include <QTimer>

namespace testsupport {

// Runs the event loop until the finder's searches, and the commands waiting for them, are done:
// their end is an event the finder sends. The margin only keeps a broken finder from hanging
// the test; no machine, however loaded, comes near it. False when it was reached.
inline bool waitForSearches(TextFinder& finder, int marginMilliseconds = 300000)
{
    bool inTime = true;
    while (finder.isSearching() && inTime) {
        QEventLoop loop;
        QObject::connect(&finder, &TextFinder::searchesEnded, &loop, &QEventLoop::quit);
        QTimer margin;
        margin.setSingleShot(true);
        QObject::connect(&margin, &QTimer::timeout, &loop, [&] {
            inTime = false;
            loop.quit();
        });
        margin.start(marginMilliseconds);
        loop.exec();
    }
    return inTime;
}

// The matches of the finder's search in its text as it stands, once found.
inline const QList<platform::Range>& matchesFound(TextFinder& finder)
{
    finder.updateMatches();
    waitForSearches(finder);
    return finder.matches();
}

} // namespace testsupport
