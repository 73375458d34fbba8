#pragma once
// Holds the document window's content view and answers the window events that concern it:
// theme changes, closing, and the suspension of the focus overlay during a mode change.

#include "app/window/ContentView.h"
#include "app/window/DocumentWindowTraits.h"

#include <QObject>
#include <QPointer>

class ContentViewController : public QObject, public DocumentWindowTraits {
    Q_OBJECT
public:
    explicit ContentViewController(QObject* parent = nullptr);
    ~ContentViewController() override;

    // Its view; the window puts it in place (and then owns it).
    ContentView* contentView() const { return m_view; }

    bool implements(Operation operation) const override;
    void didUpdateTheme() override;
    void windowWillClose() override;
    void windowWillChangeMode() override;
    void windowDidChangeMode() override;

private:
    QPointer<ContentView> m_view;
    bool m_isDrawingFocus = false;
};
