#include "publishing-ui/sheet/QuilloDocumentProxy.h"

#include "publishing/QPResourceDetector.h"

#include "app/document/QuilloDocument.h"
#include "editor/text/TextStorage.h"
#include "editor/view/TextView.h"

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
    return m_document ? m_document->suggestedDisplayName() : QString();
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
    return QPResourceDetector::detectLocalResources(text(), fileURL());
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
