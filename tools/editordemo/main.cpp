// Opens a text file (or an empty text) in the editor view, with its live word and character
// counts in the window title and typewriter mode on Ctrl+T. Saving is not offered: the
// document window comes later. Usage: editordemo [file [snapshot.png]] (with a snapshot path it
// draws the window once into that picture and quits).

#include "editor/text/TextCounters.h"
#include "editor/text/TextStorage.h"
#include "editor/view/TextView.h"
#include "platform/NotificationCenter.h"

#include <QApplication>
#include <QPixmap>
#include <QFile>
#include <QShortcut>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TextStorage storage;
    if (argc > 1) {
        QFile file(QString::fromLocal8Bit(argv[1]));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot open %s\n", argv[1]);
            return 1;
        }
        storage.setText(AttributedString(QString::fromUtf8(file.readAll())));
    }
    TextCounters counters;
    counters.setAttributedString(&storage);
    storage.setTextCounters(&counters);

    TextView view;
    view.setTextStorage(&storage);
    view.clipView().setMaxWidth(700);
    view.clipView().setHorizontalMargin(15);
    view.resize(900, 700);
    auto showCounts = [&] {
        view.setWindowTitle(QStringLiteral("%1 words, %2 characters").arg(counters.wordCount()).arg(counters.characterCount()));
    };
    platform::NotificationCenter::defaultCenter().addObserver(
        QuilloTextCountersDidUpdateNotification, TextCounters::notificationObject(&storage),
        [&](const platform::Notification&) { showCounts(); }, &view);
    counters.updateCounters();
    auto* typewriter = new QShortcut(QKeySequence(QStringLiteral("Ctrl+T")), &view);
    QObject::connect(typewriter, &QShortcut::activated, &view, [&] { view.toggleTypewriterMode(); });
    view.show();
    view.updateClipViewGeometry();
    if (argc > 2) {
        view.setSelectedRange(platform::Range(0, 40));
        return view.grab().save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    }
    return app.exec();
}
