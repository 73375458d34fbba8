#pragma once
// The publishing views' narrow access to the open document: its title, current text and file,
// the local files its text refers to, and replacements made as ordinary undoable edits.

#include "publishing/QPResourceResult.h"

#include "app/document/QuilloDocument.h"
#include "editor/view/TextView.h"

#include "platform/Range.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>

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

    // Each asked anew on every call.
    QString title() const;
    QString text() const;
    // Empty for a document that was never saved.
    QUrl fileURL() const;
    // The local files of the current text; nothing (not an empty list) when there is none.
    std::optional<QList<QPResourceResult>> resources() const;

    // One undoable edit of the document, bracketed by the text view's own change notices.
    void replaceCharactersInRange(platform::Range range, const QString& string);

private:
    QPointer<QuilloDocument> m_document;
    TextStorage* m_textStorage = nullptr;
    QPointer<TextView> m_textView;
};
