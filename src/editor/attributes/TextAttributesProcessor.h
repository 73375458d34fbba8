#pragma once
// The base of the per-format attribute processors: keeps the fonts, paragraph styles and theme
// colours of a text view's text right when it is created, after edits, theme, font and
// typography changes, pastes and reverts, and decides which attributes are stored in the text
// (fonts, paragraph styles, background colour, ligature, link) and which are only drawn
// (foreground colour, shadow, underline colour and style: temporary attributes of the layout
// manager).

#include "editor/text/TextStorage.h"
#include "editor/themes/QuilloTheme.h"
#include "platform/NotificationCenter.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QVariantList>

#include <initializer_list>
#include <optional>

class QObject;
class TextHost;

// Posted by the document window after a revert, with the document's text storage as object;
// the processors of that storage process the whole text again.
inline const QString QuilloDocumentDidRevertContentNotification = QStringLiteral("QuilloDocumentDidRevertContent");

// What a typography sender offers: it converts a set of attributes to its current choice.
class TextAttributesConverter {
public:
    virtual ~TextAttributesConverter() = default;
    virtual TextAttributes convertAttributes(const TextAttributes& attributes) const = 0;
};

class TextAttributesProcessor : public TextStorageDelegate, public TextStorageObserver {
public:
    // Neither the view nor the storage is owned; both must outlive the processor.
    TextAttributesProcessor(TextHost* textView, TextStorage* textStorage);
    ~TextAttributesProcessor() override;
    TextAttributesProcessor(const TextAttributesProcessor&) = delete;
    TextAttributesProcessor& operator=(const TextAttributesProcessor&) = delete;

    TextStorage* textStorage() const { return m_textStorage; }
    TextHost* textView() const { return m_textView; }

    // The current theme's values (null when the theme has none).
    QuilloColorRef textColor() const { return m_textColor; }
    QuilloColorRef textHighlightTextColor() const { return m_textHighlightTextColor; }
    QuilloColorRef textHighlightBackgroundColor() const { return m_textHighlightBackgroundColor; }
    QuilloShadowRef textHighlightShadow() const { return m_textHighlightShadow; }
    QuilloShadowRef textShadow() const { return m_textShadow; }
    // Drawing attributes added to every character: the text colour and shadow, where set.
    const TextAttributes& defaultTemporaryAttributes() const { return m_defaultTemporaryAttributes; }

    virtual bool supportAlignment() const { return true; }
    double lineHeightMultiple() const { return m_lineHeightMultiple; }
    double paragraphSpacing() const { return m_paragraphSpacing; }
    bool didProcessContent() const { return m_didProcessContent; }

    virtual bool isRichText() const { return true; }
    // Whether the text keeps pictures: only a format that can save them does.
    virtual bool keepsAttachments() const { return false; }
    virtual void updateThemeValues();
    virtual void processContent();
    virtual void processRevertedDocumentContent();
    void documentDidRevertContent();

    virtual void handleThemeChange();
    virtual void handleApplyNewFont(const QFont& newFont, const QVariantList& oldFontSizes);
    virtual void handleDidChangeText() {}
    virtual void handleDidFinishFirstLayout() {}
    virtual void handleTypographyChanges(QObject* sender) {}
    virtual TextAttributes temporaryAttributesAtCharacterIndex(qsizetype index, const TextAttributes& base);

    virtual void updateTypingAttributes(bool keep);
    virtual void fixAttributesForAttributedString(AttributedString& text, platform::Range range);
    virtual void setParagraphAttributesForAttributedString(AttributedString& text, platform::Range range) {}
    // The stored paragraph style of the range (clipped to the text) replaced by the view's
    // default one, in one editing pass.
    void fixParagraphAttributesForAttributedString(AttributedString& text, platform::Range range) const;
    void fixParagraphAttributesForRange(platform::Range range)
    {
        fixParagraphAttributesForAttributedString(*m_textStorage, range);
    }
    virtual QList<TextTab> defaultTabStops() const;
    virtual double defaultTabInterval() const;

    // Drawing-only attributes go to the layout manager; the others into the storage, in one
    // editing pass. Ranges are clipped to the text.
    static bool isTemporaryAttribute(const QString& name);
    void setAttribute(const QString& name, const QVariant& value, platform::Range range);
    void removeAttribute(const QString& name, platform::Range range);
    void setFont(const QFont& font, platform::Range range);
    // An invalid colour, or no shadow, removes the attribute.
    void setForegroundColor(const QColor& color, platform::Range range);
    void setBackgroundColor(const QColor& color, platform::Range range);
    void setShadow(const std::optional<QuilloShadow>& shadow, platform::Range range);
    // The underline colour with a single underline.
    void setUnderlineColor(const QColor& color, platform::Range range);

protected:
    // The font of the view's typing attributes, or the editor font.
    QFont typingFont() const;
    void setDidProcessContent(bool done) { m_didProcessContent = done; }
    void setLineHeightMultiple(double multiple) { m_lineHeightMultiple = multiple; }
    platform::Range wholeText() const { return platform::Range(0, m_textStorage->length()); }
    platform::Range clipped(platform::Range range) const;
    // In a non-empty text, over the range clipped to it and in one editing pass: removes the
    // cleared attributes and sets the given ones.
    static void clearAndSetAttributes(AttributedString& text, platform::Range range,
                                      std::initializer_list<QString> cleared, TextAttributes attributes);

    // Drawing attributes set while the storage still holds character edits that the layout
    // manager has not taken (inside the storage's edit processing) wait until it has.
    void textStorageEdited(TextStorage& storage, int editMask, platform::Range newRange, qsizetype changeInLength,
                           platform::Range invalidatedRange) override;

private:
    struct PendingTemporaryAttribute {
        QString name;
        QVariant value;  // invalid: remove
        platform::Range range;
    };
    void applyTemporaryAttribute(const PendingTemporaryAttribute& change);

    TextHost* m_textView = nullptr;
    TextStorage* m_textStorage = nullptr;
    QuilloColorRef m_textColor;
    QuilloColorRef m_textHighlightTextColor;
    QuilloColorRef m_textHighlightBackgroundColor;
    QuilloShadowRef m_textHighlightShadow;
    QuilloShadowRef m_textShadow;
    TextAttributes m_defaultTemporaryAttributes;
    double m_lineHeightMultiple = 0;
    double m_paragraphSpacing = 0;
    bool m_didProcessContent = false;
    platform::NotificationCenter::Token m_revertObserver = 0;
    QList<PendingTemporaryAttribute> m_pendingTemporaryAttributes;
};

// A theme value as an attribute value; invalid when the theme has none.
QVariant colorAttributeValue(const QuilloColorRef& color);
QVariant shadowAttributeValue(const QuilloShadowRef& shadow);
