#pragma once
// What the preferences window tells its owner (the application delegate): a change of font,
// text width or theme. Every operation is optional; the window asks implements() before each send.

#include <QString>
#include <QVariantList>

class PreferencesViewControllerDelegate {
public:
    enum class Operation { DidChangeFont, DidChangeTextWidth, DidChangeTheme };

    virtual ~PreferencesViewControllerDelegate() = default;
    virtual bool implements(Operation operation) const { return false; }

    // The new current font, and the sizes that were current before the change.
    virtual void preferencesDidChangeFont(const QString& fontName, const QVariantList& oldSizes) {}
    // The new width is stored already.
    virtual void preferencesDidChangeTextWidth() {}
    // The other theme was chosen; storing and applying it is the delegate's work.
    virtual void preferencesDidChangeTheme() {}
};
