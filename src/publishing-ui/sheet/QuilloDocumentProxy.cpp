#include "publishing-ui/sheet/QuilloDocumentProxy.h"

#include "publishing/QPResourceDetector.h"

#include "app/document/QuilloDocument.h"
#include "editor/text/TextStorage.h"
#include "editor/view/TextView.h"

#include "platform/Dispatch.h"

std::shared_ptr<QuilloDocumentProxy> QuilloDocumentProxy::proxyForDocument(QuilloDocument* document)
{
    return std::make_shared<QuilloDocumentProxy>(document);
}

QuilloDocumentProxy::QuilloDocumentProxy(QuilloDocument* document)
    : m_document(document), m_textStorage(document ? document->textStorage() : nullptr),
      m_textView(document ? document->textView() : nullptr)
{
}

QString QuilloDocumentProxy::title() const
{
    if (!m_document)
        return {};
    if (const Found* found = current())
        return m_document->suggestedDisplayName(found->nameInText);
    return m_document->suggestedDisplayName();
}

QString QuilloDocumentProxy::text() const
{
    // The storage lives as long as its document; once the document is gone there is no text.
    return (m_document && m_textStorage) ? m_textStorage->string() : QString();
}

QUrl QuilloDocumentProxy::fileURL() const
{
    return m_document ? m_document->fileURL() : QUrl();
}

std::optional<QList<QPResourceResult>> QuilloDocumentProxy::resources() const
{
    if (const Found* found = current())
        return found->resources;
    return QPResourceDetector::detectLocalResources(text(), fileURL());
}

const QuilloDocumentProxy::Found* QuilloDocumentProxy::current() const
{
    const std::optional<Found>& found = *m_found;
    if (found && m_document && found->generation == m_document->textStorage()->changeGeneration() && found->fileURL == fileURL())
        return &*found;
    return nullptr;
}

void QuilloDocumentProxy::readText(QObject* context, std::function<void()> then) const
{
    readTextOf(m_document, m_found, context, std::move(then));
}

void QuilloDocumentProxy::readTextOf(const QPointer<QuilloDocument>& document,
                                     const std::weak_ptr<std::optional<Found>>& found, QPointer<QObject> context,
                                     std::function<void()> then)
{
    if (!document || !document->textStorage()) {
        platform::Dispatch::mainAsync([context, then] {
            if (context)
                then();
        });
        return;
    }
    // The characters are not copied here: the snapshot becomes a string on the pool thread.
    const quint64 generation = document->textStorage()->changeGeneration();
    const QUrl file = document->fileURL();
    const bool markdown = document->isMarkdownDocument();
    AttributedString::Snapshot snapshot = document->textStorage()->snapshot(false);
    platform::Dispatch::globalAsync([document, found, context, then, generation, file, markdown, snapshot]() mutable {
        const QString text = snapshot.string();
        // Let go at once: while a snapshot lives, an edit far from the last ones copies the text.
        snapshot = {};
        Found read{generation, file, QuilloDocument::nameInText(text, markdown),
                   QPResourceDetector::detectLocalResources(text, file)};
        platform::Dispatch::mainAsync([document, found, context, then, read] {
            const auto place = found.lock();
            if (!context || !place || !document)
                return;
            // Read in a text or for a file that no longer stands: read again.
            if (document->textStorage()->changeGeneration() != read.generation || document->fileURL() != read.fileURL) {
                readTextOf(document, found, context, then);
                return;
            }
            *place = read;
            then();
        });
    });
}

void QuilloDocumentProxy::replaceCharactersInRange(platform::Range range, const QString& string)
{
    if (!m_document || !m_textStorage)
        return;
    // A range that no longer fits the text would corrupt it; the callers keep theirs current.
    if (range.location < 0 || range.length < 0 || range.location + range.length > m_textStorage->length())
        return;
    if (m_textView)
        m_textView->shouldChangeTextInRange(range, string);
    m_textStorage->replaceCharacters(range, string);
    if (m_textView)
        m_textView->didChangeText();
}
