/*
 * Runs the link dialog: runForTextView finds the target with targetForSelection, prefills the
 * address and text fields, shows the modal panel, and on OK or Remove Link applies the answer with
 * setLink or removeLink. linkForAddress decides both whether OK is enabled, on every address
 * change, and which URL is set, so the button and the applied link agree. Each edit sits between
 * the view's shouldChangeTextInRange and didChangeText, with the storage change bracketed by
 * beginEditing and endEditing.
 */
#include "editor/view/LinkPanel.h"

#include "editor/text/TextStorage.h"
#include "editor/view/TextHost.h"
#include "platform/Localization.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

using platform::Range;

namespace {

// A value that converts to QUrl is taken as one, and anything else goes through its string form;
// an invalid value or an empty URL means no link.
std::optional<QUrl> linkValue(const QVariant& value)
{
    if (!value.isValid())
        return std::nullopt;
    const QUrl url = value.canConvert<QUrl>() ? value.toUrl() : QUrl(value.toString());
    if (url.isEmpty())
        return std::nullopt;
    return url;
}

// The text field holds one line: line breaks of a longer selection show as spaces.
QString oneLine(const QString& text)
{
    QString line = text;
    // Each break character becomes exactly one space, so the line keeps its length and its
    // positions still match target.text.
    for (QChar& c : line)
        if (isLineTerminator(c))
            c = u' ';
    return line;
}

} // namespace

// OK starts disabled through updateButtons, since an empty address gives no link; Remove Link is
// enabled later by runForTextView only when the target already has a link.
LinkPanel::LinkPanel(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(platform::localized("Link"));
    m_address = new QLineEdit(this);
    m_address->setPlaceholderText(QStringLiteral("https://"));
    m_text = new QLineEdit(this);
    auto* form = new QFormLayout;
    form->addRow(platform::localized("Address:"), m_address);
    form->addRow(platform::localized("Text:"), m_text);
    auto* buttons = new QDialogButtonBox(this);
    m_remove = buttons->addButton(platform::localized("Remove Link"), QDialogButtonBox::DestructiveRole);
    buttons->addButton(platform::localized("Cancel"), QDialogButtonBox::RejectRole);
    m_ok = buttons->addButton(platform::localized("OK"), QDialogButtonBox::AcceptRole);
    m_ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Remove Link ends the dialog with its own code, so exec returns RemoveLinkResult rather than
    // Accepted or Rejected.
    connect(m_remove, &QPushButton::clicked, this, [this] { done(RemoveLinkResult); });
    // OK is judged again on every change to the address field.
    connect(m_address, &QLineEdit::textChanged, this, &LinkPanel::updateButtons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    m_address->setMinimumWidth(320);
    m_remove->setEnabled(false);
    updateButtons();
}

void LinkPanel::updateButtons()
{
    m_ok->setEnabled(linkForAddress(m_address->text()).has_value());
}

std::optional<QUrl> LinkPanel::linkForAddress(const QString& address)
{
    const QString trimmed = address.trimmed();
    // Leading and trailing spaces are trimmed first, but any whitespace left inside, as in "a
    // b.com", refuses the address.
    if (trimmed.isEmpty() || trimmed.contains(QRegularExpression(QStringLiteral("\\s"))))
        return std::nullopt;
    static const QRegularExpression withScheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    static const QRegularExpression mail(QStringLiteral("^[^@/:]+@[^@/:]+\\.[^@/:]+$"));
    QString text = trimmed;
    if (mail.match(trimmed).hasMatch())
        text = QStringLiteral("mailto:") + trimmed;
    else if (!withScheme.match(trimmed).hasMatch() && !trimmed.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
        text = QStringLiteral("https://") + trimmed;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    // Every scheme except mailto and file must have a host, or there is no link.
    if (url.scheme() != QLatin1String("mailto") && url.host().isEmpty() && url.scheme() != QLatin1String("file"))
        return std::nullopt;
    return url;
}

LinkPanel::Target LinkPanel::targetForSelection(const TextStorage& storage, Range selection)
{
    Target target;
    target.range = selection;
    const qsizetype length = storage.length();
    if (selection.length > 0) {
        // A real selection is linked as selected; its current link is whatever link its first
        // character carries, even if only part of the selection has one.
        target.link = linkValue(storage.attributeAtIndex(TextAttribute::Link, selection.location));
    } else {
        // An insertion point inside a link, or right after one, works on the whole link.
        for (qsizetype index : {selection.location, selection.location - 1}) {
            // The caret's own character is tried first, then the one before it. Indexes outside
            // the text are skipped, so an empty text finds no link.
            if (index < 0 || index >= length)
                continue;
            Range run;
            const std::optional<QUrl> link =
                linkValue(storage.attributeAtIndex(TextAttribute::Link, index, &run, Range(0, length)));
            if (link) {
                target.range = run;
                target.link = link;
                break;
            }
        }
    }
    // For an insertion point with no link, the range stays empty, so the text is empty too.
    target.text = storage.substring(target.range);
    return target;
}

void LinkPanel::setLink(TextHost& view, const Target& target, const QString& text, const QUrl& link)
{
    TextStorage& storage = *view.textStorage();
    // An unchanged text keeps its characters (line breaks the field showed as spaces included)
    // and its attributes; a new one takes the attributes of what it replaces.
    const bool keepText = target.range.length > 0 && text == oneLine(target.text);
    const QString newText = keepText ? target.text : text;
    // With nothing to insert, no edit is made.
    if (newText.isEmpty())
        return;
    if (keepText) {
        // No replacement string is passed, because only the link attribute is added over the
        // range.
        view.shouldChangeTextInRange(target.range, std::nullopt);
        storage.beginEditing();
        storage.addAttribute(TextAttribute::Link, QVariant::fromValue(link), target.range);
        storage.endEditing();
    } else {
        // New text copies the attributes of the first replaced character, or the typing attributes
        // at an insertion point, and then gets the link on top.
        TextAttributes attributes = target.range.length > 0 ? storage.attributesAtIndex(target.range.location)
                                                            : view.typingAttributes();
        attributes.insert(TextAttribute::Link, QVariant::fromValue(link));
        view.shouldChangeTextInRange(target.range, newText);
        storage.beginEditing();
        storage.replaceCharacters(target.range, AttributedString(newText, attributes));
        storage.endEditing();
    }
    view.didChangeText();
    // The caret lands right after the linked text: a target at 10 with the new text "site" puts it
    // at 14.
    view.setSelectedRange(Range(target.range.location + newText.size(), 0));
}

void LinkPanel::removeLink(TextHost& view, const Target& target)
{
    // An insertion point outside any link has an empty range, so there is nothing to remove.
    if (target.range.length == 0)
        return;
    TextStorage& storage = *view.textStorage();
    view.shouldChangeTextInRange(target.range, std::nullopt);
    storage.beginEditing();
    storage.removeAttribute(TextAttribute::Link, target.range);
    storage.endEditing();
    view.didChangeText();
}

bool LinkPanel::runForTextView(TextHost& view, QWidget* parent)
{
    TextStorage* storage = view.textStorage();
    // A view without storage gets no panel and reports no change.
    if (!storage)
        return false;
    const Target target = targetForSelection(*storage, view.selectedRange());
    LinkPanel panel(parent);
    panel.m_text->setText(oneLine(target.text));
    if (target.link)
        panel.m_address->setText(target.link->toString());
    else if (const std::optional<QUrl> link = linkForAddress(target.text);
             link && (target.text.contains(QLatin1String("://")) || target.text.startsWith(QLatin1String("www."))
                      || link->scheme() == QLatin1String("mailto")))
        // A selected address is taken as the address, not only as the text.
        panel.m_address->setText(target.text.trimmed());
    panel.m_remove->setEnabled(target.link.has_value());
    panel.m_address->setFocus();
    const int result = panel.exec();
    // exec returns 2 for Remove Link, which is neither Accepted nor Rejected, so that code is
    // checked first.
    if (result == RemoveLinkResult) {
        removeLink(view, target);
        return true;
    }
    if (result != QDialog::Accepted)
        return false;
    // The address is parsed again here, so the URL applied is the one OK was judged on; no link
    // means no change.
    const std::optional<QUrl> link = linkForAddress(panel.m_address->text());
    if (!link)
        return false;
    // Without a text of its own the link shows its address as typed.
    const QString text = panel.m_text->text().isEmpty() ? panel.m_address->text().trimmed() : panel.m_text->text();
    setLink(view, target, text, *link);
    return true;
}
