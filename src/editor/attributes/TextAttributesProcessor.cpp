/*
 * Implements the shared attribute processor that per-format subclasses build on. The constructor
 * copies the line height from the font manager, marks the view as rich text and loads the theme
 * values. It then subscribes to reverts of its storage and registers as that storage's observer;
 * the destructor undoes both. processContent and handleThemeChange reset or reapply the typing
 * attributes, then run the virtual fix and paragraph hooks over the whole text. setAttribute and
 * removeAttribute send drawing-only attributes to the layout manager and the rest into the
 * storage. Drawing changes made while the storage still holds unprocessed character edits are
 * queued and replayed from textStorageEdited.
 */
#include "editor/attributes/TextAttributesProcessor.h"

#include "editor/fonts/FontManager.h"
#include "editor/layout/QuilloLayoutManager.h"
#include "editor/text/AttributedStringAdditions.h"
#include "editor/themes/QuilloThemeController.h"
#include "editor/view/TextHost.h"

#include <utility>

using platform::Range;

QVariant colorAttributeValue(const QuilloColorRef& color)
{
    return color ? QVariant::fromValue(*color) : QVariant();
}

QVariant shadowAttributeValue(const QuilloShadowRef& shadow)
{
    return shadow ? QVariant::fromValue(*shadow) : QVariant();
}

TextAttributesProcessor::TextAttributesProcessor(TextHost* textView, TextStorage* textStorage)
    : m_textView(textView), m_textStorage(textStorage)
{
    Q_ASSERT(textView && textStorage);
    // Refreshed again in handleApplyNewFont; paragraph spacing stays 0 in this class.
    m_lineHeightMultiple = FontManager::sharedFontManager().lineHeightMultiple();
    m_paragraphSpacing = 0;
    m_didProcessContent = false;
    // Subclasses that answer isRichText() otherwise set the flag again in their constructor,
    // where their own answer is reachable.
    m_textView->setRichText(true);
    // Qualified, so the base version runs; a subclass's override is not reached from the base
    // constructor in any case.
    TextAttributesProcessor::updateThemeValues();
    // The token is kept so that the destructor can unsubscribe; only notifications whose object is
    // this storage call back.
    m_revertObserver = platform::NotificationCenter::defaultCenter().addObserver(
        QuilloDocumentDidRevertContentNotification, m_textStorage,
        [this](const platform::Notification&) { documentDidRevertContent(); });
    // Makes textStorageEdited hear this storage's edits, which is how queued drawing attributes
    // are replayed.
    m_textStorage->addObserver(this);
}

TextAttributesProcessor::~TextAttributesProcessor()
{
    platform::NotificationCenter::defaultCenter().removeObserver(m_revertObserver);
    m_textStorage->removeObserver(this);
    // Cleared only while this processor is still the delegate, so that a delegate set later is
    // left in place.
    if (m_textStorage->delegate() == this)
        m_textStorage->setDelegate(nullptr);
}

void TextAttributesProcessor::updateThemeValues()
{
    const std::shared_ptr<QuilloTheme> theme = QuilloThemeController::sharedThemeController().currentTheme();
    // With no current theme, every value becomes null and no default drawing attributes are built.
    m_textColor = theme ? theme->themeTextColor() : nullptr;
    m_textShadow = theme ? theme->themeTextShadow() : nullptr;
    m_textHighlightTextColor = theme ? theme->themeTextHighlightTextColor() : nullptr;
    m_textHighlightBackgroundColor = theme ? theme->themeTextHighlightBackgroundColor() : nullptr;
    m_textHighlightShadow = theme ? theme->themeTextHighlightShadow() : nullptr;

    // Rebuilt from empty, so a colour or shadow that the new theme lacks does not linger.
    m_defaultTemporaryAttributes.clear();
    if (m_textColor)
        m_defaultTemporaryAttributes.insert(TextAttribute::ForegroundColor, colorAttributeValue(m_textColor));
    if (m_textShadow)
        m_defaultTemporaryAttributes.insert(TextAttribute::Shadow, shadowAttributeValue(m_textShadow));
}

void TextAttributesProcessor::processContent()
{
    // Reset first, because fixAttributesForAttributedString reads its font from the typing
    // attributes through typingFont().
    updateTypingAttributes(false);
    fixAttributesForAttributedString(*m_textStorage, wholeText());
    setParagraphAttributesForAttributedString(*m_textStorage, wholeText());
}

void TextAttributesProcessor::processRevertedDocumentContent()
{
    // One edit of the whole text's attributes: the storage's observers (the layout over every
    // paragraph of a long text) hear of it once, not once for each attribute set.
    m_textStorage->beginEditing();
    processContent();
    m_textStorage->endEditing();
}

void TextAttributesProcessor::documentDidRevertContent() { processRevertedDocumentContent(); }

void TextAttributesProcessor::handleThemeChange()
{
    updateThemeValues();
    // With keep true, the typing attributes are reassigned unchanged rather than rebuilt, so the
    // user's typing font survives a theme change.
    updateTypingAttributes(true);
    fixAttributesForAttributedString(*m_textStorage, wholeText());
    setParagraphAttributesForAttributedString(*m_textStorage, wholeText());
}

void TextAttributesProcessor::handleApplyNewFont(const QFont& newFont, const QVariantList& oldFontSizes)
{
    FontManager& fontManager = FontManager::sharedFontManager();
    m_lineHeightMultiple = fontManager.lineHeightMultiple();
    const Range whole = wholeText();
    // Announces an attribute change over the whole text; it is paired with didChangeText at the
    // end, whichever branch runs.
    m_textView->shouldChangeTextInRange(whole, std::nullopt);

    TextAttributes typing = m_textView->typingAttributes();
    typing.insert(TextAttribute::Font,
                  QVariant::fromValue(fontManager.convertFontToFontWithBaseSizes(typingFont(), newFont, oldFontSizes)));
    m_textView->setTypingAttributes(typing);

    // An empty text has no font runs to convert, so the view's font is set directly.
    if (whole.length > 0) {
        m_textStorage->beginEditing();
        m_textStorage->enumerateAttribute(TextAttribute::Font, whole, [&](const QVariant& value, Range run, bool&) {
            // A run with no font attribute takes newFont as it is; the others are converted by the
            // font manager against the old base sizes.
            const QFont converted = value.isValid()
                                        ? fontManager.convertFontToFontWithBaseSizes(value.value<QFont>(), newFont,
                                                                                     oldFontSizes)
                                        : newFont;
            m_textStorage->addAttribute(TextAttribute::Font, QVariant::fromValue(converted), run);
        });
        m_textStorage->endEditing();
    } else {
        m_textView->setFont(newFont);
    }
    m_textView->didChangeText();
}

TextAttributes TextAttributesProcessor::temporaryAttributesAtCharacterIndex(qsizetype, const TextAttributes& base)
{
    TextAttributes attributes = base;
    // The theme's text colour and shadow override the same keys in base, and every other key of
    // base is kept; the index is not used.
    for (auto it = m_defaultTemporaryAttributes.constBegin(); it != m_defaultTemporaryAttributes.constEnd(); ++it)
        attributes.insert(it.key(), it.value());
    return attributes;
}

void TextAttributesProcessor::updateTypingAttributes(bool keep)
{
    if (keep) {
        // Setting the same attributes again leaves their content as it was.
        m_textView->setTypingAttributes(m_textView->typingAttributes());
        return;
    }
    const TextAttributes old = m_textView->typingAttributes();
    // The view's default style is built from the platform default, with this processor's spacing
    // and line height and zero tail and first-line indents. Alignment is forced left when the
    // subclass does not support alignment.
    ParagraphStyle style = ParagraphStyle::defaultParagraphStyle();
    style.paragraphSpacing = m_paragraphSpacing;
    style.lineHeightMultiple = m_lineHeightMultiple;
    style.tailIndent = 0;
    style.firstLineHeadIndent = 0;
    if (!supportAlignment())
        style.alignment = TextAlignment::Left;
    style.tabStops = defaultTabStops();
    style.defaultTabInterval = defaultTabInterval();
    m_textView->setDefaultParagraphStyle(style);

    // The typing style differs from the default only in taking the view's current alignment, even
    // when supportAlignment() is false.
    ParagraphStyle typingStyle = style;
    typingStyle.alignment = m_textView->alignment();
    TextAttributes typing;
    typing.insert(TextAttribute::ParagraphStyle, TextAttributeValues::paragraphStyleValue(typingStyle));
    // The font resets to the editor's current font; of the old typing attributes only the ligature
    // setting survives.
    typing.insert(TextAttribute::Font, QVariant::fromValue(FontManager::sharedFontManager().currentFont()));
    if (const auto ligature = old.constFind(TextAttribute::Ligature); ligature != old.constEnd())
        typing.insert(TextAttribute::Ligature, *ligature);
    m_textView->setTypingAttributes(typing);
}

void TextAttributesProcessor::clearAndSetAttributes(AttributedString& text, Range range,
                                                    std::initializer_list<QString> cleared, TextAttributes attributes)
{
    // Nothing to set in an empty text, and the early return also skips the editing pass.
    if (text.isEmpty())
        return;
    range = range.intersection(Range(0, text.length()));
    // A name that is both cleared and given in attributes ends up cleared, since insert overwrites
    // the given value.
    for (const QString& name : cleared)
        attributes.insert(name, nullAttributeValue());
    text.beginEditing();
    setOrRemoveAttributes(text, attributes, range);
    text.endEditing();
}

void TextAttributesProcessor::fixAttributesForAttributedString(AttributedString& text, Range range)
{
    // Clipped to the text: for example, (5, 100) on a 20-character text becomes (5, 15).
    range = range.intersection(Range(0, text.length()));
    const QFont font = typingFont();
    text.beginEditing();
    removeUnusedAttributesInRange(text, range, keepsAttachments());
    // The leading :: selects the free setFont, not this class's member of the same name.
    if (!text.isEmpty()) {
        ::setFont(text, font, range, true);
    } else {
        TextAttributes attributes;
        attributes.insert(TextAttribute::ParagraphStyle,
                          TextAttributeValues::paragraphStyleValue(m_textView->defaultParagraphStyle()));
        attributes.insert(TextAttribute::Font, QVariant::fromValue(font));
        setOrRemoveAttributes(text, attributes, range);
    }
    text.endEditing();
}

void TextAttributesProcessor::fixParagraphAttributesForAttributedString(AttributedString& text, Range range) const
{
    range = range.intersection(Range(0, text.length()));
    // An empty or fully out-of-range request changes nothing.
    if (range.length == 0)
        return;
    text.beginEditing();
    // Removing first replaces runs of differing styles with the single default value.
    text.removeAttribute(TextAttribute::ParagraphStyle, range);
    text.addAttribute(TextAttribute::ParagraphStyle,
                      TextAttributeValues::paragraphStyleValue(m_textView->defaultParagraphStyle()), range);
    text.endEditing();
}

QList<TextTab> TextAttributesProcessor::defaultTabStops() const
{
    return ParagraphStyle::defaultParagraphStyle().tabStops;
}

double TextAttributesProcessor::defaultTabInterval() const
{
    const QList<TextTab> stops = defaultTabStops();
    // The interval is the gap between the first two stops, e.g. stops at 28 and 56 give 28; fewer
    // than two stops give 0.
    return stops.size() >= 2 ? stops.at(1).location - stops.at(0).location : 0;
}

bool TextAttributesProcessor::isTemporaryAttribute(const QString& name) { return isTemporaryTextAttribute(name); }

Range TextAttributesProcessor::clipped(Range range) const
{
    // A not-found range becomes an empty range at the end of the text, so callers that check the
    // length return without doing anything.
    if (range.isNotFound())
        return Range(m_textStorage->length(), 0);
    return range.intersection(Range(0, m_textStorage->length()));
}

void TextAttributesProcessor::setAttribute(const QString& name, const QVariant& value, Range range)
{
    range = clipped(range);
    if (range.length == 0)
        return;
    // An invalid or null value means removal; this is how the colour and shadow setters remove
    // their attributes.
    if (!value.isValid() || value.isNull()) {
        removeAttribute(name, range);
        return;
    }
    if (isTemporaryAttribute(name)) {
        applyTemporaryAttribute({name, value, range});
        return;
    }
    // One editing pass, so the storage processes the change as a single edit.
    m_textStorage->beginEditing();
    m_textStorage->addAttribute(name, value, range);
    m_textStorage->endEditing();
}

void TextAttributesProcessor::removeAttribute(const QString& name, Range range)
{
    range = clipped(range);
    if (range.length == 0)
        return;
    if (isTemporaryAttribute(name)) {
        applyTemporaryAttribute({name, QVariant(), range});
        return;
    }
    m_textStorage->beginEditing();
    m_textStorage->removeAttribute(name, range);
    m_textStorage->endEditing();
}

void TextAttributesProcessor::applyTemporaryAttribute(const PendingTemporaryAttribute& change)
{
    if (m_textStorage->editedMask() & TextStorageEditedCharacters) {
        // Told after every layout manager, whenever it attached: the storage hands this edit to
        // its observers in their order once its delegate is done.
        if (m_pendingTemporaryAttributes.isEmpty()) {
            m_textStorage->removeObserver(this);
            m_textStorage->addObserver(this);
        }
        // Changes queue in call order and are replayed in that order.
        m_pendingTemporaryAttributes.append(change);
        return;
    }
    QuilloLayoutManager* layoutManager = m_textView->layoutManager();
    // With no layout manager, or one bound to another storage, the change is dropped.
    if (!layoutManager || layoutManager->textStorage() != m_textStorage)
        return;
    // Clipped again, because the text length may have changed since the change was queued.
    const Range range = clipped(change.range);
    if (range.length == 0)
        return;
    if (change.value.isValid())
        layoutManager->addTemporaryAttribute(change.name, change.value, range);
    else
        layoutManager->removeTemporaryAttribute(change.name, range);
}

void TextAttributesProcessor::textStorageEdited(TextStorage& storage, int, Range, qsizetype, Range)
{
    if (&storage != m_textStorage || m_pendingTemporaryAttributes.isEmpty())
        return;
    // The list is emptied before replay, so changes queued again during the replay go into a fresh
    // list, not the one being iterated.
    const QList<PendingTemporaryAttribute> pending = std::exchange(m_pendingTemporaryAttributes, {});
    for (const PendingTemporaryAttribute& change : pending)
        applyTemporaryAttribute(change);
}

void TextAttributesProcessor::setFont(const QFont& font, Range range)
{
    setAttribute(TextAttribute::Font, QVariant::fromValue(font), range);
}

void TextAttributesProcessor::setForegroundColor(const QColor& color, Range range)
{
    setAttribute(TextAttribute::ForegroundColor, color.isValid() ? QVariant::fromValue(color) : QVariant(), range);
}

void TextAttributesProcessor::setBackgroundColor(const QColor& color, Range range)
{
    setAttribute(TextAttribute::BackgroundColor, color.isValid() ? QVariant::fromValue(color) : QVariant(), range);
}

void TextAttributesProcessor::setShadow(const std::optional<QuilloShadow>& shadow, Range range)
{
    setAttribute(TextAttribute::Shadow, shadow ? QVariant::fromValue(*shadow) : QVariant(), range);
}

void TextAttributesProcessor::setUnderlineColor(const QColor& color, Range range)
{
    setAttribute(TextAttribute::UnderlineColor, color.isValid() ? QVariant::fromValue(color) : QVariant(), range);
    // The single underline is set even when the colour is invalid and the colour attribute is
    // removed.
    setAttribute(TextAttribute::UnderlineStyle, 1, range);
}

QFont TextAttributesProcessor::typingFont() const
{
    return TextAttributeValues::font(m_textView->typingAttributes(), FontManager::sharedFontManager().currentFont());
}
