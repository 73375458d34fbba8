// The segmented control's pieces, images and labels, and the popover buttons' bezels and arrows,
// rendered in the light and the dark theme.

#include "app/controls/PopoverButton.h"
#include "app/controls/PopoverPopUpButton.h"
#include "app/controls/QuilloSegmentedControl.h"
#include "editor/themes/QuilloThemeController.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

namespace {

using namespace QuilloSegmentedControlKey;

// Paints the widget and its children into a transparent premultiplied image of the widget's size,
// so any pixel the widget does not paint keeps alpha 0; the tests read that as "nothing drawn
// here".
QImage render(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

QColor at(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y);
}

// A single-colour image, used as a segment piece or a segment image, so the colour of a rendered
// pixel tells which piece or image was drawn there.
QImage solid(const QSize& size, const QColor& color)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// Builds the resource dictionary from the six images of the given theme, keyed by the
// QuilloSegmentedControlKey names; each image pointer is dereferenced, so the theme must supply
// all six.
QVariantMap themePieces(const QuilloTheme& theme)
{
    return {
        {LeftNormal, *theme.themeSegmentedControlLeftNormalImage()},
        {LeftHighlighted, *theme.themeSegmentedControlLeftHighlightedImage()},
        {MiddleNormal, *theme.themeSegmentedControlMiddleNormalImage()},
        {MiddleHighlighted, *theme.themeSegmentedControlMiddleHighlightedImage()},
        {RightNormal, *theme.themeSegmentedControlRightNormalImage()},
        {RightHighlighted, *theme.themeSegmentedControlRightHighlightedImage()},
    };
}

// Pieces in plain colours that tell the segments and their states apart.
QVariantMap colouredPieces(int width = 33)
{
    // The default width of 33 lets three pieces exactly fill a control 99 wide: left 0 to 33,
    // middle 33 to 66, right 66 to 99.
    return {
        {LeftNormal, solid(QSize(width, 30), Qt::red)},
        {LeftHighlighted, solid(QSize(width, 30), Qt::darkRed)},
        {MiddleNormal, solid(QSize(width, 30), Qt::green)},
        {MiddleHighlighted, solid(QSize(width, 30), Qt::darkGreen)},
        {RightNormal, solid(QSize(width, 30), Qt::blue)},
        {RightHighlighted, solid(QSize(width, 30), Qt::darkBlue)},
    };
}

// Sends only a press, with no release; the tracking test expects the selection to change on this
// press alone.
void click(QWidget& widget, QPoint at)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), widget.mapToGlobal(QPointF(at)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &press);
}

class ThemedControlsTest : public ::testing::Test {
protected:
    // Puts the shared theme controller back to light, so a test that switched to dark does not
    // carry it into the next test.
    void TearDown() override { QuilloThemeController::sharedThemeController().setupLightTheme(); }
};

} // namespace

TEST_F(ThemedControlsTest, SelectedSegmentShowsTheThemesHighlightedPiece)
{
    // Indexed by the loop variable: 0 holds the light theme's colours, 1 the dark theme's, for the
    // comparisons after the loop.
    QColor selectedIn[2];
    QColor normalIn[2];
    for (int dark = 0; dark < 2; ++dark) {
        auto& controller = QuilloThemeController::sharedThemeController();
        dark ? controller.setupDarkTheme() : controller.setupLightTheme();
        const auto theme = controller.currentTheme();
        QuilloSegmentedControl control;
        // With 33-wide theme pieces in a width of 100, the test expects the left and middle pieces
        // to keep 33 and the right to take the rest: 100 - 66 = 34.
        control.resize(100, 24);
        control.updateResourcesWithDictionary(themePieces(*theme));
        // Segment 1 is the middle one; x = 50 falls in it and x = 80 in the right segment, which
        // stays normal.
        control.setSelectedSegment(1);
        const QImage image = render(control);
        selectedIn[dark] = at(image, 50, 12);
        normalIn[dark] = at(image, 80, 12);
        // The middle strip, stretched across the segment, shows its own colour.
        const QImage strip = theme->themeSegmentedControlMiddleHighlightedImage()->scaled(1, 24);
        // Only RGB is compared, so a difference in alpha from the scaling does not count.
        EXPECT_EQ(selectedIn[dark].rgb(), at(strip, 0, 12).rgb()) << dark;
        EXPECT_EQ(control.pieceRects()[0], QRectF(0, 0, 33, 24));
        EXPECT_EQ(control.pieceRects()[2], QRectF(66, 0, 34, 24));
    }
    // The light and dark themes must give different colours, and in the light theme the selected
    // piece must differ from a normal one.
    EXPECT_NE(selectedIn[0].rgb(), selectedIn[1].rgb());
    EXPECT_NE(selectedIn[0].rgb(), normalIn[0].rgb());
    EXPECT_NE(normalIn[0].rgb(), normalIn[1].rgb());
}

TEST_F(ThemedControlsTest, AMissingSelectedPieceTakesNoRoom)
{
    QuilloSegmentedControl control;
    control.resize(99, 30);
    QVariantMap pieces = colouredPieces();
    // With segment 0 selected the left piece needs the highlighted image that is removed here.
    pieces.remove(LeftHighlighted);
    control.updateResourcesWithDictionary(pieces);
    control.setSelectedSegment(0);
    const auto rects = control.pieceRects();
    // The left piece gets zero width, so the middle starts at x = 0.
    EXPECT_EQ(rects[0].width(), 0);
    EXPECT_EQ(rects[1], QRectF(0, 0, 33, 30));
    const QImage image = render(control);
    EXPECT_EQ(at(image, 1, 15), QColor(Qt::green));
    EXPECT_EQ(at(image, 40, 15), QColor(Qt::blue));
    // The right piece keeps its width of 33 (33 to 66), so from x = 66 onwards the control stays
    // unpainted.
    EXPECT_EQ(at(image, 80, 15).alpha(), 0);
}

TEST_F(ThemedControlsTest, ASegmentImageWinsOverItsLabel)
{
    QuilloSegmentedControl withLabel;
    QuilloSegmentedControl without;
    // Both controls get the same pieces and the same image on segment 1; only one of them also
    // gets a label.
    for (QuilloSegmentedControl* c : {&withLabel, &without}) {
        c->resize(99, 30);
        c->updateResourcesWithDictionary(colouredPieces());
        c->setImage(solid(QSize(10, 10), Qt::yellow), 1);
    }
    withLabel.setLabel("Bold", 1);
    const QImage image = render(withLabel);
    // Identical renders show that a label is not drawn on a segment that has an image.
    EXPECT_EQ(image, render(without));
    // Centred in its piece: x = 33 + floor((33 - 10) / 2), y = floor((30 - 10) / 2).
    EXPECT_EQ(at(image, 44, 10), QColor(Qt::yellow));
    // One pixel left of the image's first column is the middle piece's green.
    EXPECT_EQ(at(image, 43, 10), QColor(Qt::green));
}

TEST_F(ThemedControlsTest, LabelsWithoutShadowOrColourAreBlack)
{
    QuilloSegmentedControl control;
    control.resize(99, 30);
    QVariantMap pieces = colouredPieces();
    for (const QString& key : {LeftNormal, MiddleNormal, RightNormal})
        pieces[key] = solid(QSize(33, 30), Qt::white);
    control.updateResourcesWithDictionary(pieces);
    EXPECT_FALSE(control.textAttributes().shadow.has_value());
    EXPECT_FALSE(control.textAttributes().color.has_value());
    control.setLabel("MMM", 0);
    const QImage image = render(control);
    // Counts pixels in the left piece (x below 33) whose HSV value is under 60; more than 5 shows
    // that dark glyphs were drawn.
    int dark = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 33; ++x)
            if (at(image, x, y).value() < 60)
                ++dark;
    EXPECT_GT(dark, 5);

    // With a colour in the dictionary the label takes it.
    pieces[TextColor] = QColor(Qt::red);
    pieces[TextShadow] = QVariant::fromValue(QuilloShadow{Qt::black, QSizeF(0, -1), 0});
    control.updateResourcesWithDictionary(pieces);
    ASSERT_TRUE(control.textAttributes().color.has_value());
    EXPECT_EQ(*control.textAttributes().color, QColor(Qt::red));
    EXPECT_TRUE(control.textAttributes().shadow.has_value());

    // The frame is centred across the piece: x = 33 + floor((33 - advance) * 0.5), computed in
    // float, and its height is the font's line height.
    const QRectF frame = control.frameForLabel("MMM", QRectF(33, 0, 33, 30));
    const QFontMetricsF metrics(control.textAttributes().font);
    EXPECT_EQ(frame.x(), 33 + std::floor(float((33 - metrics.horizontalAdvance("MMM")) * 0.5)));
    EXPECT_EQ(frame.height(), metrics.height());
}

TEST_F(ThemedControlsTest, ClicksFollowTheTrackingMode)
{
    QuilloSegmentedControl control;
    control.resize(99, 30);
    control.updateResourcesWithDictionary(colouredPieces());
    QList<int> clicked;
    QObject::connect(&control, &QuilloSegmentedControl::segmentClicked, [&](int s) { clicked << s; });

    // x = 70 lies in the right segment (66 to 99), so segment 2 is selected; the press at x = 5
    // then selects 0 and deselects 2.
    click(control, QPoint(70, 10));
    EXPECT_EQ(control.selectedSegment(), 2);
    click(control, QPoint(5, 10));
    EXPECT_EQ(control.selectedSegment(), 0);
    EXPECT_FALSE(control.isSelectedForSegment(2));

    // In SelectAny each press toggles its segment and leaves the others; x = 40 is segment 1.
    control.setTrackingMode(QuilloSegmentedControl::TrackingMode::SelectAny);
    click(control, QPoint(40, 10));
    EXPECT_TRUE(control.isSelectedForSegment(0));
    EXPECT_TRUE(control.isSelectedForSegment(1));
    click(control, QPoint(40, 10));
    EXPECT_FALSE(control.isSelectedForSegment(1));

    // A press on the disabled segment neither selects it nor emits segmentClicked, which is why
    // the list ends with the two presses on segment 1.
    control.setEnabled(false, 2);
    click(control, QPoint(70, 10));
    EXPECT_FALSE(control.isSelectedForSegment(2));
    EXPECT_EQ(clicked, (QList<int>{2, 0, 1, 1}));
}

TEST_F(ThemedControlsTest, PressedButtonDarkensItsBezelInBothThemes)
{
    for (int dark = 0; dark < 2; ++dark) {
        auto& controller = QuilloThemeController::sharedThemeController();
        dark ? controller.setupDarkTheme() : controller.setupLightTheme();
        PopoverButton button;
        button.resize(48, 30);
        const QImage normal = render(button);
        // setDown renders the pressed look without an actual press.
        button.setDown(true);
        const QImage pressed = render(button);
        // Near the top the normal gradient is at its ending colour, the pressed one at its start.
        const auto theme = controller.currentTheme();
        // y = 3 lies near the top edge of the 30-high button.
        const QColor top = at(normal, 24, 3);
        const QColor topPressed = at(pressed, 24, 3);
        EXPECT_NE(top.rgb(), topPressed.rgb()) << dark;
        EXPECT_LT(topPressed.lightness(), top.lightness()) << dark;
        // The outline's stroke sets the edge apart from the face.
        EXPECT_NE(at(normal, 0, 15).rgba(), at(normal, 24, 15).rgba()) << dark;
        EXPECT_GT(at(normal, 24, 15).alpha(), 250) << dark;
    }
}

TEST_F(ThemedControlsTest, PopUpArrowsAreDrawnInTheArrowColour)
{
    PopoverPopUpButton popUp;
    popUp.addItems({"Georgia", "Menlo"});
    popUp.resize(120, 26);
    // The default arrow colour is a mid grey of 0.4 in each channel.
    EXPECT_EQ(popUp.cell().arrowColor(), QColor::fromRgbF(0.4f, 0.4f, 0.4f));
    const QRectF frame(0, 0, 120, 26);
    // Right margin 8, width 7: x from 105 to 112; the up arrow from y 9 to 13, the down one 13 to 17.
    EXPECT_EQ(PopoverPopUpButtonCell::upperArrowInFrame(frame),
              QPolygonF({QPointF(105, 13), QPointF(108.5, 9), QPointF(112, 13)}));
    EXPECT_EQ(PopoverPopUpButtonCell::lowerArrowInFrame(frame),
              QPolygonF({QPointF(105, 13), QPointF(108.5, 17), QPointF(112, 13)}));
    popUp.cell().setArrowColor(Qt::red);
    const QImage image = render(popUp);
    // (108, 12) lies inside the up arrow, (108, 14) inside the down one, and (108, 6) above both.
    EXPECT_EQ(at(image, 108, 12), QColor(Qt::red));
    EXPECT_EQ(at(image, 108, 14), QColor(Qt::red));
    EXPECT_NE(at(image, 108, 6), QColor(Qt::red));
}
