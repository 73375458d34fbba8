#pragma once
// The preferences window's controller: theme (light or dark), text width (narrow, medium, wide),
// editor font (the built-in fonts, a custom font chosen in the font panel, "Other…"), the format
// of new documents. Every value is read from and written to the settings store; changes of
// theme, width and font are told to the delegate, which spreads them to the open documents.

#include "app/chrome/preferences/PreferencesWindow.h"
#include "platform/NotificationCenter.h"

#include <QFont>
#include <QFontDialog>
#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <memory>

class ImageButton;
class PreferencesViewControllerDelegate;
class QCheckBox;
class QComboBox;
class QLabel;
class QuilloPreferencesBackgroundView;
class QuilloSegmentedControl;

class PreferencesViewController : public QObject {
    Q_OBJECT
public:
    static constexpr double narrowTextWidth = 425;
    static constexpr double mediumTextWidth = 610;
    static constexpr double wideTextWidth = 850;
    // The item data roles of the font menu: the font's name, its three sizes, its tag.
    static constexpr int FontNameRole = Qt::UserRole;
    static constexpr int FontSizesRole = Qt::UserRole + 1;
    static constexpr int TagRole = Qt::UserRole + 2;

    explicit PreferencesViewController(QObject* parent = nullptr);
    ~PreferencesViewController() override;

    PreferencesViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(PreferencesViewControllerDelegate* delegate) { m_delegate = delegate; }

    PreferencesWindow* window() const { return m_window; }
    QuilloPreferencesBackgroundView* backgroundView() const { return m_backgroundView; }
    QLabel* themeAndTextWidthLabel() const { return m_themeAndTextWidthLabel; }
    QLabel* themeAndTextWidthShadow() const { return m_themeAndTextWidthShadow; }
    ImageButton* lightThemeButton() const { return m_lightThemeButton; }
    ImageButton* darkThemeButton() const { return m_darkThemeButton; }
    QuilloSegmentedControl* textWidthSegmentedControl() const { return m_textWidthSegmentedControl; }
    QLabel* fontPopupLabel() const { return m_fontPopupLabel; }
    QComboBox* fontPopupButton() const { return m_fontPopupButton; }
    QLabel* documentTypeLabel() const { return m_documentTypeLabel; }
    QComboBox* documentFormatPopupButton() const { return m_documentFormatPopupButton; }
    // The editing switches, in order: smart pairs, smart quotes, smart dashes, spelling.
    QList<QCheckBox*> editingSwitches() const { return m_editingSwitches; }
    // The font panel, once "Other…" has been chosen.
    QFontDialog* fontPanel() const { return m_fontPanel; }
    // The names of the pictures the theme buttons show.
    QString lightThemeImageName() const { return m_lightThemeImageName; }
    QString darkThemeImageName() const { return m_darkThemeImageName; }

    // Shows the window with current values and follows outside font changes from then on.
    void presentPreferences();
    void showWindow();
    // Follows a theme switch made elsewhere (the menu).
    void updateThemeState();

    void setupTheme();
    void setupFonts();
    void setupDocumentFormat();
    void setupEditingSwitches();
    void changeEditingSwitches();
    void updateThemeImagesForWidth(double width, bool lightTheme);

    // Actions.
    void changeTheme(QObject* sender);
    void changeTextWidth();
    void changeFontFamily();
    void changeDocumentFormat();
    void chooseCustomFont();
    // The font panel's font changed.
    void changeFont();

    // A window of the preferences is about to close: the font panel or the preferences window.
    void windowWillClose(QWidget* window);

    QString _displayNameForFont(const QFont& font) const;
    QString _currentFontTitle() const;
    void _addItemToFontPopupWithFontName(const QString& name, const QVariantList& sizes, const QString& currentTitle);
    void _updateFontWithFontName(const QString& name, const QVariantList& sizes);

private:
    void awakeFromNib();
    void buildWindow();
    void placeOnActiveScreen();
    QString fontTitle(const QString& displayName, double pointSize) const;
    int indexOfFontTitle(const QString& title) const;
    bool isSeparator(int index) const;
    void setFontPanelFont(const QFont& font);

    PreferencesViewControllerDelegate* m_delegate = nullptr;
    QPointer<PreferencesWindow> m_window;
    QuilloPreferencesBackgroundView* m_backgroundView = nullptr;
    QLabel* m_themeAndTextWidthLabel = nullptr;
    QLabel* m_themeAndTextWidthShadow = nullptr;
    ImageButton* m_lightThemeButton = nullptr;
    ImageButton* m_darkThemeButton = nullptr;
    QuilloSegmentedControl* m_textWidthSegmentedControl = nullptr;
    QLabel* m_fontPopupLabel = nullptr;
    QComboBox* m_fontPopupButton = nullptr;
    QLabel* m_documentTypeLabel = nullptr;
    QComboBox* m_documentFormatPopupButton = nullptr;
    QLabel* m_editingLabel = nullptr;
    QList<QCheckBox*> m_editingSwitches;
    QPointer<QFontDialog> m_fontPanel;
    // Off while the font panel closes, so that its last signals change nothing.
    bool m_fontPanelEnabled = true;
    QString m_lightThemeImageName;
    QString m_darkThemeImageName;
    QList<platform::NotificationCenter::Token> m_observers;
    bool m_observingFontChanges = false;
    bool m_placed = false;
};
