/*
 * Builds and runs the preferences window: two theme buttons, a three-segment text-width control,
 * font and document-format menus, and four editing check boxes. Each time the window is shown, the
 * controls are refilled from the user defaults, with signals blocked on the menus and boxes while
 * they are filled. User actions write back to the defaults and, where the delegate implements the
 * operation, tell the delegate. The font menu holds the built-in fonts, a separator, at most one
 * custom or current entry and an "Other…" row that opens a non-modal font dialog whose picks apply
 * live.
 */
#include "app/chrome/preferences/PreferencesViewController.h"

#include "app/chrome/common/FormatString.h"
#include "app/chrome/common/ImageButton.h"
#include "app/chrome/common/WindowNotices.h"
#include "app/chrome/preferences/PreferencesViewControllerDelegate.h"
#include "app/chrome/preferences/PreferencesWindow.h"
#include "app/chrome/preferences/QuilloPreferencesBackgroundView.h"
#include "app/controls/QuilloSegmentedControl.h"
#include "editor/fonts/FontManager.h"
#include "editor/settings/QuilloUserDefaults.h"
#include "editor/themes/BundleImage.h"
#include "editor/view/TextView.h"
#include "platform/Dispatch.h"
#include "platform/Localization.h"

#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QFontDialog>
#include <QFontInfo>
#include <QLabel>
#include <QScreen>
#include <QSignalBlocker>

#include <cmath>

using platform::localized;
using Op = PreferencesViewControllerDelegate::Operation;

namespace {

// The window as the interface file lays it out (y downward).
constexpr QSize windowSize(520, 372);
constexpr QSize themeButtonSize(120, 90);
constexpr int themeButtonsTop = 48;
constexpr int segmentedTop = 150;
constexpr int labelsLeft = 24;
constexpr int labelsWidth = 180;
constexpr int menusLeft = 216;
constexpr int menusWidth = 264;
// Localized when it is added to the menu, so the menu shows the translated form.
const QString otherTitle = QStringLiteral("Other\u2026");

QString pictureSetForWidth(double width)
{
    // Exact comparison against the preset widths; any other width falls back to the Medium
    // pictures.
    if (width == PreferencesViewController::narrowTextWidth)
        return QStringLiteral("Narrow");
    if (width == PreferencesViewController::wideTextWidth)
        return QStringLiteral("Wide");
    return QStringLiteral("Medium");
}

int segmentForWidth(double width)
{
    if (width == PreferencesViewController::narrowTextWidth)
        return 0;
    if (width == PreferencesViewController::mediumTextWidth)
        return 1;
    if (width == PreferencesViewController::wideTextWidth)
        return 2;
    // -1 means no segment matches, and callers then leave the current selection as it is.
    return -1;
}

QLabel* makeLabel(QWidget* parent, const QString& text, const QRect& frame, Qt::Alignment alignment)
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(frame);
    label->setAlignment(alignment);
    return label;
}

} // namespace

PreferencesViewController::PreferencesViewController(QObject* parent) : QObject(parent)
{
    // awakeFromNib must follow buildWindow, because it resizes and localizes controls built there.
    buildWindow();
    awakeFromNib();
}

PreferencesViewController::~PreferencesViewController()
{
    // Removing the observers first stops later font notices from reaching this object.
    for (auto token : std::as_const(m_observers))
        platform::NotificationCenter::defaultCenter().removeObserver(token);
    // The window and the font dialog are made without a Qt parent, so they are deleted here. The
    // guarded pointers give null for one already destroyed, and deleting null does nothing.
    delete m_fontPanel.data();
    delete m_window.data();
}

void PreferencesViewController::buildWindow()
{
    m_window = new PreferencesWindow;
    m_window->setWindowTitle(QStringLiteral("Preferences"));
    m_window->setFixedSize(windowSize);
    m_backgroundView = new QuilloPreferencesBackgroundView(m_window);
    m_backgroundView->setGeometry(QRect(QPoint(), windowSize));

    // The heading is drawn twice: a light copy one pixel lower sits under the dark bold text.
    const QRect headingFrame(0, 16, windowSize.width(), 20);
    m_themeAndTextWidthShadow = makeLabel(m_window, QStringLiteral("Theme and Text Width"),
                                          headingFrame.translated(0, 1), Qt::AlignCenter);
    m_themeAndTextWidthShadow->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 190);"));
    m_themeAndTextWidthLabel =
        makeLabel(m_window, QStringLiteral("Theme and Text Width"), headingFrame, Qt::AlignCenter);
    m_themeAndTextWidthLabel->setStyleSheet(QStringLiteral("color: rgb(96, 96, 96); font-weight: bold;"));
    // The shadow takes the label's font so both copies share one font.
    m_themeAndTextWidthShadow->setFont(m_themeAndTextWidthLabel->font());

    const int centre = windowSize.width() / 2;
    m_lightThemeButton = new ImageButton(m_window);
    m_lightThemeButton->setCheckable(true);
    // The buttons sit 8 pixels either side of the centre: with a 520 window and 120-wide buttons,
    // light starts at x 132 and dark at x 268.
    m_lightThemeButton->setGeometry(QRect(QPoint(centre - 8 - themeButtonSize.width(), themeButtonsTop), themeButtonSize));
    m_darkThemeButton = new ImageButton(m_window);
    m_darkThemeButton->setCheckable(true);
    m_darkThemeButton->setGeometry(QRect(QPoint(centre + 8, themeButtonsTop), themeButtonSize));

    m_textWidthSegmentedControl = new QuilloSegmentedControl(m_window);
    // Built 200 wide; awakeFromNib widens it to 240 and setupTheme recentres it.
    m_textWidthSegmentedControl->setGeometry(centre - 100, segmentedTop, 200, 30);
    m_textWidthSegmentedControl->setLabel(QStringLiteral("Narrow"), 0);
    m_textWidthSegmentedControl->setLabel(QStringLiteral("Medium"), 1);
    m_textWidthSegmentedControl->setLabel(QStringLiteral("Wide"), 2);

    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    m_fontPopupLabel = makeLabel(m_window, QStringLiteral("Font:"), QRect(labelsLeft, 206, labelsWidth, 26), right);
    m_fontPopupButton = new QComboBox(m_window);
    m_fontPopupButton->setGeometry(menusLeft, 206, menusWidth, 26);
    m_documentTypeLabel =
        makeLabel(m_window, QStringLiteral("New Document Format:"), QRect(labelsLeft, 244, labelsWidth, 26), right);
    m_documentFormatPopupButton = new QComboBox(m_window);
    m_documentFormatPopupButton->setGeometry(menusLeft, 244, menusWidth, 26);

    // The editing switches that have an effect; each is stored and reaches every open view.
    m_editingLabel = makeLabel(m_window, QStringLiteral("Editing:"), QRect(labelsLeft, 282, labelsWidth, 22), right);
    // The order of this table is the index used by setupEditingSwitches and changeEditingSwitches,
    // and setupEditingSwitches treats the last box as the spelling switch.
    const std::pair<const char*, QPoint> switches[] = {{"Smart pairs", {menusLeft, 282}},
                                                       {"Smart quotes", {menusLeft + menusWidth / 2, 282}},
                                                       {"Smart dashes", {menusLeft, 306}},
                                                       {"Check spelling while typing", {menusLeft, 330}}};
    for (const auto& [title, origin] : switches) {
        auto* box = new QCheckBox(QString::fromUtf8(title), m_window);
        // Boxes in the left column get the full menu width of 264, and the one in the right half
        // gets 132.
        box->setGeometry(QRect(origin, QSize(origin.x() == menusLeft ? menusWidth : menusWidth / 2, 22)));
        m_editingSwitches << box;
        // Any single toggle writes all four switches back.
        connect(box, &QCheckBox::toggled, this, [this] { changeEditingSwitches(); });
    }

    connect(m_lightThemeButton, &QAbstractButton::clicked, this, [this] { changeTheme(m_lightThemeButton); });
    connect(m_darkThemeButton, &QAbstractButton::clicked, this, [this] { changeTheme(m_darkThemeButton); });
    connect(m_textWidthSegmentedControl, &QuilloSegmentedControl::segmentClicked, this, [this] { changeTextWidth(); });
    // activated is emitted for user choices, not for programmatic index changes, so the setup
    // code's selections do not trigger these handlers.
    connect(m_fontPopupButton, &QComboBox::activated, this, [this](int index) {
        // "Other…" has an action of its own.
        if (m_fontPopupButton->itemData(index, TagRole).toInt() == -1)
            chooseCustomFont();
        else
            changeFontFamily();
    });
    connect(m_documentFormatPopupButton, &QComboBox::activated, this, [this] { changeDocumentFormat(); });
    // Closing the window goes through windowWillClose, which also closes an open font dialog.
    connect(m_window, &EscapeClosableWindow::windowWillClose, this, [this] { windowWillClose(m_window); });
}

void PreferencesViewController::awakeFromNib()
{
    // The wider size is recentred later in setupTheme.
    m_textWidthSegmentedControl->resize(240, 30);
    // The titles set in buildWindow pass through localization here, replacing them with translated
    // text.
    m_window->setWindowTitle(localized(m_window->windowTitle()));
    for (QLabel* label : {m_themeAndTextWidthLabel, m_themeAndTextWidthShadow, m_fontPopupLabel, m_documentTypeLabel,
                          m_editingLabel})
        label->setText(localized(label->text()));
    for (QCheckBox* box : std::as_const(m_editingSwitches))
        box->setText(localized(box->text()));
}

// --- Presenting ----------------------------------------------------------------------------------------

void PreferencesViewController::presentPreferences()
{
    // The window is refreshed on every present, while the font observer is added only on the first
    // and lives until destruction.
    showWindow();
    if (m_observingFontChanges)
        return;
    m_observingFontChanges = true;
    auto& center = platform::NotificationCenter::defaultCenter();
    m_observers << center.addObserver(WindowNotice::PreferencesFontChanged, nullptr,
                                      [this](const platform::Notification&) { setupFonts(); }, this);
}

void PreferencesViewController::showWindow()
{
    // The first time it opens, the window sits in the middle of the screen the user works on; after
    // that it reopens where the user left it.
    if (!m_placed) {
        m_placed = true;
        placeOnActiveScreen();
    }
    // Transparent until every control shows the stored values.
    m_window->setWindowOpacity(0);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    // Each setup reads the stored values afresh, so reopening the window shows changes made
    // elsewhere.
    setupTheme();
    setupFonts();
    setupDocumentFormat();
    setupEditingSwitches();
    m_window->setWindowOpacity(1);
}

void PreferencesViewController::updateThemeState() { setupTheme(); }

void PreferencesViewController::placeOnActiveScreen()
{
    const QWidget* active = QApplication::activeWindow();
    // When no window is active, or the active one is this window itself, the primary screen is
    // used.
    QScreen* screen = active && active != m_window ? active->screen() : QGuiApplication::primaryScreen();
    // Without a screen, the window keeps its current place.
    if (!screen)
        return;
    // The window's own area is centred: the title bar's height is not known before it is shown.
    QRect area(QPoint(), m_window->size());
    // Example: an available area of 1920x1080 at the origin puts the 520x372 window's top-left at
    // 700, 354.
    area.moveCenter(screen->availableGeometry().center());
    m_window->setGeometry(area);
}

// --- Editing switches ---------------------------------------------------------------------------------

void PreferencesViewController::setupEditingSwitches()
{
    QuilloUserDefaults& defaults = QuilloUserDefaults::standardUserDefaults();
    const bool values[] = {defaults.smartPairs(), defaults.automaticQuoteSubstitution(),
                           defaults.automaticDashSubstitution(), defaults.continuousSpellChecking()};
    // Signals are blocked so checking the boxes here does not write them straight back through
    // changeEditingSwitches.
    for (qsizetype i = 0; i < m_editingSwitches.size(); ++i) {
        const QSignalBlocker blocker(m_editingSwitches[i]);
        m_editingSwitches[i]->setChecked(values[i]);
    }
    // When no dictionary is available, the spelling switch is disabled and its tooltip explains
    // why; otherwise the tooltip is cleared.
    QCheckBox* spelling = m_editingSwitches.last();
    const bool available = TextView::spellCheckingAvailable();
    spelling->setEnabled(available);
    spelling->setToolTip(available ? QString() : localized("No spelling dictionary for this language is installed."));
}

void PreferencesViewController::changeEditingSwitches()
{
    QuilloUserDefaults& defaults = QuilloUserDefaults::standardUserDefaults();
    // The indexes follow the order of the switches table in buildWindow.
    defaults.setSmartPairs(m_editingSwitches[0]->isChecked());
    defaults.setAutomaticQuoteSubstitution(m_editingSwitches[1]->isChecked());
    defaults.setAutomaticDashSubstitution(m_editingSwitches[2]->isChecked());
    defaults.setContinuousSpellChecking(m_editingSwitches[3]->isChecked());
    // One notice is posted for any switch change.
    platform::NotificationCenter::defaultCenter().post(TextViewSwitchesDidChangeNotification);
}

// --- Theme and width ------------------------------------------------------------------------------------

void PreferencesViewController::setupTheme()
{
    using namespace QuilloSegmentedControlKey;
    QuilloSegmentedControl* control = m_textWidthSegmentedControl;
    QuilloShadow shadow;
    shadow.shadowColor = QColor::fromRgbF(1, 1, 1, 0.75f);
    shadow.shadowOffset = QSizeF(0, -1);
    // Segment pieces load from the chrome/ folder of the bundle images.
    const auto piece = [](const char* name) { return bundleImageNamed(QStringLiteral("chrome/") + QLatin1String(name)); };
    control->updateResourcesWithDictionary({
        {LeftNormal, piece("PreferencesSegmentedControlLeft")},
        {LeftHighlighted, piece("PreferencesSegmentedControlLeftHighlighted")},
        {MiddleNormal, piece("PreferencesSegmentedControlMiddle")},
        {MiddleHighlighted, piece("PreferencesSegmentedControlMiddleHighlighted")},
        {RightNormal, piece("PreferencesSegmentedControlRight")},
        {RightHighlighted, piece("PreferencesSegmentedControlRightHighlighted")},
        {TextShadow, QVariant::fromValue(shadow)},
        {TextColor, QColor::fromRgbF(0.4666666666666667f, 0.4666666666666667f, 0.4666666666666667f, 1.0f)},
    });
    // This recentres after the resize: (520 - 240) / 2 = 140.
    const float x = std::round(float(m_window->width() - control->width()) * 0.5f);
    control->move(int(x), control->y());
    for (int segment = 0; segment < 3; ++segment)
        control->setLabel(localized(control->labelForSegment(segment)), segment);

    QuilloUserDefaults& defaults = QuilloUserDefaults::standardUserDefaults();
    const double width = defaults.currentTextWidth();
    updateThemeImagesForWidth(width, defaults.useDefaultTheme());
    // A width other than the three presets leaves the selection unchanged.
    const int segment = segmentForWidth(width);
    if (segment >= 0)
        control->setSelectedSegment(segment);
}

void PreferencesViewController::updateThemeImagesForWidth(double width, bool lightTheme)
{
    const QString set = pictureSetForWidth(width);
    const int segment = segmentForWidth(width);
    if (segment >= 0)
        m_textWidthSegmentedControl->setSelectedSegment(segment);
    // The chosen theme's button always shows the highlighted picture.
    const QString base = QStringLiteral("PreferencesTheme") + set;
    // With light chosen, the light button gets the Highlighted picture and the dark button gets
    // Alt. With dark chosen, light gets the plain base and dark gets HighlightedAlt. Example:
    // narrow and dark gives PreferencesThemeNarrow and PreferencesThemeNarrowHighlightedAlt.
    m_lightThemeImageName = lightTheme ? base + QStringLiteral("Highlighted") : base;
    m_darkThemeImageName = lightTheme ? base + QStringLiteral("Alt") : base + QStringLiteral("HighlightedAlt");
    m_lightThemeButton->setImage(bundleImageAtSize(m_lightThemeImageName, m_lightThemeButton->size()));
    m_darkThemeButton->setImage(bundleImageAtSize(m_darkThemeImageName, m_darkThemeButton->size()));
    // The checked state matches the pictures, so exactly one button is checked.
    m_lightThemeButton->setChecked(lightTheme);
    m_darkThemeButton->setChecked(!lightTheme);
}

void PreferencesViewController::changeTheme(QObject* sender)
{
    QuilloUserDefaults& defaults = QuilloUserDefaults::standardUserDefaults();
    // A click on the button of the stored theme changes nothing stored; only the check marks are
    // restored.
    const bool light = sender == m_lightThemeButton;
    if (light == defaults.useDefaultTheme()) {
        // The button's own click toggled its state; the pictures still show the stored choice.
        m_lightThemeButton->setChecked(light);
        m_darkThemeButton->setChecked(!light);
        return;
    }
    // The stored flag is not written here, and only the delegate's preferencesDidChangeTheme can
    // change it. Without a delegate implementing the operation, only the pictures change.
    updateThemeImagesForWidth(defaults.currentTextWidth(), light);
    if (m_delegate && m_delegate->implements(Op::DidChangeTheme))
        m_delegate->preferencesDidChangeTheme();
}

void PreferencesViewController::changeTextWidth()
{
    QuilloUserDefaults& defaults = QuilloUserDefaults::standardUserDefaults();
    // Segment 0 gives narrow, 1 gives medium, and 2 or any other result gives wide.
    double width = wideTextWidth;
    switch (m_textWidthSegmentedControl->selectedSegment()) {
    case 0:
        width = narrowTextWidth;
        break;
    case 1:
        width = mediumTextWidth;
        break;
    default:
        break;
    }
    // Choosing the width already stored does nothing, and no delegate call is made.
    if (width == defaults.currentTextWidth())
        return;
    defaults.setCurrentTextWidth(width);
    updateThemeImagesForWidth(width, defaults.useDefaultTheme());
    if (m_delegate && m_delegate->implements(Op::DidChangeTextWidth))
        m_delegate->preferencesDidChangeTextWidth();
}

// --- Fonts ---------------------------------------------------------------------------------------------------

QString PreferencesViewController::fontTitle(const QString& displayName, double pointSize) const
{
    // The title is also the lookup key for menu entries, so two fonts with the same display name
    // and the same formatted size share one entry.
    return formatString(localized("%@ %.0fpt"), {displayName, pointSize});
}

QString PreferencesViewController::_displayNameForFont(const QFont& font) const
{
    const QString family = QFontInfo(font).family();
    // Families starting with ".SF" are shown under one localized name.
    if (family.startsWith(QLatin1String(".SF")))
        return localized("San Francisco");
    return family;
}

QString PreferencesViewController::_currentFontTitle() const
{
    QuilloUserDefaults& defaults = QuilloUserDefaults::standardUserDefaults();
    const QString name = defaults.currentFontName();
    const QVariantList sizes = defaults.currentFontSizes();
    // The medium size is element 1 of the sizes list. An empty name, fewer than two sizes or an
    // unavailable font gives an empty title.
    if (name.isEmpty() || sizes.size() < 2 || !FontManager::isFontAvailableWithFontName(name))
        return QString();
    const double size = sizes.at(1).toDouble();
    return fontTitle(_displayNameForFont(QFont(name)), size);
}

int PreferencesViewController::indexOfFontTitle(const QString& title) const
{
    for (int i = 0; i < m_fontPopupButton->count(); ++i) {
        // Separator rows are skipped.
        if (!isSeparator(i) && m_fontPopupButton->itemText(i) == title)
            return i;
    }
    return -1;
}

bool PreferencesViewController::isSeparator(int index) const
{
    // QComboBox::insertSeparator marks its rows with this accessible-description value.
    return m_fontPopupButton->itemData(index, Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator");
}

void PreferencesViewController::_addItemToFontPopupWithFontName(const QString& name, const QVariantList& sizes,
                                                                 const QString& currentTitle)
{
    // A font that is not installed, or that cannot be built at the medium size, gets no entry.
    if (name.isEmpty() || sizes.size() < 2 || !FontManager::isFontAvailableWithFontName(name))
        return;
    const double size = sizes.at(1).toDouble();
    // Written as !(size > 0) so that NaN is rejected too, which size <= 0 would let through.
    if (!(size > 0))
        return;
    const QString title = fontTitle(_displayNameForFont(QFont(name)), size);
    // Duplicate titles are dropped, so a font listed both as built-in and as custom appears once.
    if (indexOfFontTitle(title) >= 0)
        return;
    m_fontPopupButton->addItem(title);
    const int index = m_fontPopupButton->count() - 1;
    m_fontPopupButton->setItemData(index, name, FontNameRole);
    m_fontPopupButton->setItemData(index, sizes, FontSizesRole);
    // Tag 0 marks a font entry, and -1 marks the Other… row.
    m_fontPopupButton->setItemData(index, 0, TagRole);
    if (title == currentTitle)
        m_fontPopupButton->setCurrentIndex(index);
}

void PreferencesViewController::setupFonts()
{
    QuilloUserDefaults& defaults = QuilloUserDefaults::standardUserDefaults();
    // The blocker stays for the whole refill, so clearing and adding items fires no signals.
    const QSignalBlocker blocker(m_fontPopupButton);
    // The current title is read before clearing and is the entry reselected as items are added.
    const QString current = _currentFontTitle();
    m_fontPopupButton->clear();
    for (const QString& name : QuilloUserDefaults::defaultFontNames())
        _addItemToFontPopupWithFontName(name, QuilloUserDefaults::defaultSizesForFontName(name).value_or(QVariantList()),
                                        current);
    m_fontPopupButton->insertSeparator(m_fontPopupButton->count());
    const QString customName = defaults.customFontName();
    // After the separator, one branch runs. If the current font has no entry yet and differs from
    // the custom font, the current font is added. Otherwise the stored custom font is added, if
    // one is set.
    if (indexOfFontTitle(current) < 0 && customName != defaults.currentFontName())
        _addItemToFontPopupWithFontName(defaults.currentFontName(), defaults.currentFontSizes(), current);
    else if (!customName.isEmpty())
        _addItemToFontPopupWithFontName(customName, defaults.customFontSizes(), current);
    m_fontPopupButton->addItem(localized(otherTitle));
    // Tag -1 routes a choice of this row to chooseCustomFont.
    m_fontPopupButton->setItemData(m_fontPopupButton->count() - 1, -1, TagRole);
}

void PreferencesViewController::changeFontFamily()
{
    const int index = m_fontPopupButton->currentIndex();
    // Separators and the Other… row are ignored.
    if (index < 0 || isSeparator(index) || m_fontPopupButton->itemData(index, TagRole).toInt() == -1)
        return;
    // Each entry carries its own font, so an entry always leads to the font it names, whatever
    // the built-in fonts missing before it.
    const QString name = m_fontPopupButton->itemData(index, FontNameRole).toString();
    QVariantList sizes = m_fontPopupButton->itemData(index, FontSizesRole).toList();
    // Built-in fonts take their default sizes from the defaults and fall back to the sizes stored
    // on the entry.
    if (QuilloUserDefaults::defaultFontNames().contains(name))
        sizes = QuilloUserDefaults::defaultSizesForFontName(name).value_or(sizes);
    // Three sizes are needed to choose a font, while two are enough to list it, so a listed entry
    // with two sizes cannot be chosen.
    if (name.isEmpty() || sizes.size() < 3)
        return;
    _updateFontWithFontName(name, sizes);
}

void PreferencesViewController::_updateFontWithFontName(const QString& name, const QVariantList& sizes)
{
    QuilloUserDefaults& defaults = QuilloUserDefaults::standardUserDefaults();
    // The old sizes are captured before storing, so the delegate receives the previous values.
    const QVariantList oldSizes = defaults.currentFontSizes();
    defaults.setCurrentFontDataWithFontName(name, sizes);
    if (m_delegate && m_delegate->implements(Op::DidChangeFont))
        m_delegate->preferencesDidChangeFont(name, oldSizes);
    // An open font dialog is brought in line with the new current font.
    if (m_fontPanel && m_fontPanel->isVisible())
        setFontPanelFont(FontManager::sharedFontManager().currentFont());
}

void PreferencesViewController::setFontPanelFont(const QFont& font)
{
    // Blocked so setting the dialog's font does not come back as a currentFontChanged pick.
    const QSignalBlocker blocker(m_fontPanel.data());
    m_fontPanel->setCurrentFont(font);
}

void PreferencesViewController::chooseCustomFont()
{
    if (!m_fontPanel) {
        // The dialog is made once and reused by later choices.
        m_fontPanel = new QFontDialog;
        // Closing the dialog does not count toward quitting the application.
        m_fontPanel->setAttribute(Qt::WA_QuitOnClose, false);
        // A panel: the font applies as it is picked, there is nothing to confirm.
        m_fontPanel->setOption(QFontDialog::NoButtons);
        m_fontPanel->setOption(QFontDialog::DontUseNativeDialog);
        m_fontPanel->setModal(false);
        connect(m_fontPanel, &QFontDialog::currentFontChanged, this, [this] { changeFont(); });
        connect(m_fontPanel, &QDialog::finished, this, [this] { windowWillClose(m_fontPanel); });
    }
    setFontPanelFont(FontManager::sharedFontManager().currentFont());
    // Turned on again here in case a close of the dialog left it off.
    m_fontPanelEnabled = true;
    m_fontPanel->show();
    m_fontPanel->raise();
    m_fontPanel->activateWindow();
}

void PreferencesViewController::changeFont()
{
    if (!m_fontPanel || !m_fontPanelEnabled)
        return;
    const QFont font = m_fontPanel->currentFont();
    // A pixel-sized font reports a point size of -1, so the resolved size is used instead.
    const double size = font.pointSizeF() > 0 ? font.pointSizeF() : QFontInfo(font).pointSizeF();
    const QString family = QFontInfo(font).family();
    const QString title = fontTitle(family, size);

    // The entry after the separator (the custom or current font) gives way to the new one.
    const int count = m_fontPopupButton->count();
    const QSignalBlocker blocker(m_fontPopupButton);
    // Walking back from the end removes the row just after each separator. When the separator is
    // at count - 2, that row is Other… and is kept.
    for (int i = count - 1; i >= 0; --i) {
        if (isSeparator(i) && i != count - 2 && i + 1 < m_fontPopupButton->count())
            m_fontPopupButton->removeItem(i + 1);
    }
    // The sizes are 0.8, 1.0 and 1.2 times the pick, rounded: 15 points gives 12, 15 and 18.
    const QVariantList sizes{std::round(float(0.8 * size)), std::round(float(size)), std::round(float(1.2 * size))};
    int index = indexOfFontTitle(title);
    if (index < 0) {
        // A new entry goes just before the last row, Other….
        index = std::max(0, m_fontPopupButton->count() - 1);
        m_fontPopupButton->insertItem(index, title);
        m_fontPopupButton->setItemData(index, family, FontNameRole);
        m_fontPopupButton->setItemData(index, sizes, FontSizesRole);
        m_fontPopupButton->setItemData(index, 0, TagRole);
    }
    m_fontPopupButton->setCurrentIndex(index);
    // The font is stored as the custom font first, then made current, which also tells the
    // delegate.
    QuilloUserDefaults::standardUserDefaults().setCustomFontDataWithFontName(family, sizes);
    _updateFontWithFontName(family, sizes);
}

// --- Document format -------------------------------------------------------------------------------------------

void PreferencesViewController::setupDocumentFormat()
{
    const QSignalBlocker blocker(m_documentFormatPopupButton);
    for (const QString& title : {localized("Markdown (Plain Text)"), localized("Rich Text")}) {
        // An item of that title is replaced, so repeated setups keep two items.
        const int existing = m_documentFormatPopupButton->findText(title);
        // A title already present is removed and added again at the end, so the items end in the
        // order of this list.
        if (existing >= 0)
            m_documentFormatPopupButton->removeItem(existing);
        m_documentFormatPopupButton->addItem(title);
    }
    const qint64 format = QuilloUserDefaults::standardUserDefaults().defaultDocumentFormat();
    // Stored format 2 maps to the first item and 1 to the second. Any other value leaves the
    // selection as it is.
    if (format == 2)
        m_documentFormatPopupButton->setCurrentIndex(0);
    else if (format == 1)
        m_documentFormatPopupButton->setCurrentIndex(1);
}

void PreferencesViewController::changeDocumentFormat()
{
    QuilloUserDefaults& defaults = QuilloUserDefaults::standardUserDefaults();
    const int index = m_documentFormatPopupButton->currentIndex();
    if (index != 0 && index != 1)
        return;
    // This is the inverse of the mapping in setupDocumentFormat, and the value is written only
    // when it changes.
    const qint64 format = index == 0 ? 2 : 1;
    if (format != defaults.defaultDocumentFormat())
        defaults.setDefaultDocumentFormat(format);
}

// --- Closing ----------------------------------------------------------------------------------------------------

void PreferencesViewController::windowWillClose(QWidget* window)
{
    if (m_fontPanel && window == m_fontPanel) {
        // The panel's last signals while it goes must not change the font again.
        m_fontPanelEnabled = false;
        const int last = m_fontPopupButton->count() - 1;
        // If the last row, Other…, is still selected, the entry matching the current font is
        // selected instead, when one exists.
        if (m_fontPopupButton->currentIndex() == last) {
            const QFont current = FontManager::sharedFontManager().currentFont();
            const int index = indexOfFontTitle(fontTitle(QFontInfo(current).family(), current.pointSizeF()));
            if (index >= 0) {
                const QSignalBlocker blocker(m_fontPopupButton);
                m_fontPopupButton->setCurrentIndex(index);
            }
        }
        // Queued, so signals already pending from the closing dialog still find it disabled.
        platform::Dispatch::mainAsync(this, [this] { m_fontPanelEnabled = true; });
        return;
    }
    // Closing the preferences window also closes an open font dialog.
    if (m_fontPanel && m_fontPanel->isVisible())
        m_fontPanel->close();
}
