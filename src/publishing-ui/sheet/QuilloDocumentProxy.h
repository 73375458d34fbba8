#pragma once
// The publishing views' narrow access to the open document: its title, current text and file,
// the local files its text refers to, and replacements made as ordinary undoable edits.

#include "publishing/QPResourceResult.h"

#include "app/document/QuilloDocument.h"
#include "editor/view/TextView.h"

#include "platform/Range.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class TextStorage;

class QuilloDocumentProxy {
public:
    static std::shared_ptr<QuilloDocumentProxy> proxyForDocument(QuilloDocument* document);
    explicit QuilloDocumentProxy(QuilloDocument* document);

    QuilloDocument* document() const { return m_document; }
    TextStorage* textStorage() const { return m_textStorage; }
    TextView* textView() const { return m_textView; }

    // Each asked anew on every call. The title and the local files are each a pass over the whole
    // text: what readText found serves them while the text and the document's file stay as
    // they were.
    QString title() const;
    QString text() const;
    // Empty for a document that was never saved.
    QUrl fileURL() const;
    // The local files of the current text; nothing (not an empty list) when there is none.
    std::optional<QList<QPResourceResult>> resources() const;
    // Finds the title's name in the text and the local files on a pool thread, over a snapshot of
    // the text, then runs then on the main thread while the context lives. A text edited
    // meanwhile is read again.
    void readText(QObject* context, std::function<void()> then) const;

    // One undoable edit of the document, bracketed by the text view's own change notices.
    void replaceCharactersInRange(platform::Range range, const QString& string);

private:
    // What a reading on a pool thread found, and in which text and for which file.
    struct Found {
        quint64 generation = 0;
        QUrl fileURL;
        QString nameInText;
        std::optional<QList<QPResourceResult>> resources;
    };
    // The reading, if it is of the current text and file.
    const Found* current() const;
    static void readTextOf(const QPointer<QuilloDocument>& document, const std::weak_ptr<std::optional<Found>>& found,
                           QPointer<QObject> context, std::function<void()> then);

    QPointer<QuilloDocument> m_document;
    TextStorage* m_textStorage = nullptr;
    QPointer<TextView> m_textView;
    std::shared_ptr<std::optional<Found>> m_found = std::make_shared<std::optional<Found>>();
};
