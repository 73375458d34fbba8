#pragma once
// The link command of rich text: a small dialog with the link's address and text, prefilled
// from the selection (or from the link the caret stands in), that sets the link, changes it or
// removes it as one undoable edit.

#include "platform/Range.h"

#include <QDialog>
#include <QString>
#include <QUrl>

#include <optional>

class QLineEdit;
class QPushButton;
class TextHost;
class TextStorage;

class LinkPanel : public QDialog {
    Q_OBJECT
public:
    // What the panel works on: the selection, or the whole link run around an insertion point.
    struct Target {
        platform::Range range;
        QString text;
        std::optional<QUrl> link;
    };

    explicit LinkPanel(QWidget* parent = nullptr);

    // Shows the panel for the view's selection and applies the answer. Returns whether the text
    // changed.
    static bool runForTextView(TextHost& view, QWidget* parent);

    static Target targetForSelection(const TextStorage& storage, platform::Range selection);
    // The address as a link: as typed when it names a scheme, mailto: for an e-mail address,
    // https: for a bare host; none for an empty or malformed address.
    static std::optional<QUrl> linkForAddress(const QString& address);
    // Links the target, first replacing its text when the given one differs.
    static void setLink(TextHost& view, const Target& target, const QString& text, const QUrl& link);
    static void removeLink(TextHost& view, const Target& target);

    QLineEdit* addressField() const { return m_address; }
    QLineEdit* textField() const { return m_text; }
    QPushButton* removeButton() const { return m_remove; }
    QPushButton* okButton() const { return m_ok; }
    // The dialog's result code for Remove Link (OK is Accepted, Cancel Rejected).
    static constexpr int RemoveLinkResult = 2;

private:
    void updateButtons();

    QLineEdit* m_address = nullptr;
    QLineEdit* m_text = nullptr;
    QPushButton* m_remove = nullptr;
    QPushButton* m_ok = nullptr;
};
