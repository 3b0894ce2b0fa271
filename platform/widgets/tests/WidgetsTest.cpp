/*
 * Tests several small widgets. TrackBar must clamp to its own range and signal only real changes
 * and real mouse releases. GroupBar groups open and close from code or from a header click.
 * GlyphButton loads named glyphs, latches under a group index and exposes accessible actions, and
 * PanelStatusBar keeps text in numbered panels. SendMouse sends mouse events at a widget's centre
 * so that the widget handles a press and a release as it would from a user.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QToolButton>

#include "platform/widgets/GlyphButton.h"
#include "platform/widgets/GroupBar.h"
#include "platform/widgets/PanelStatusBar.h"
#include "platform/widgets/TrackBar.h"
#include "resources/Resources.h"

using celvix::GlyphButton;
using celvix::GroupBar;
using celvix::PanelStatusBar;
using celvix::TrackBar;

namespace {

// Press events report the left button as held; a release reports no buttons held, matching a real
// click.
void SendMouse(QWidget* widget, QEvent::Type type) {
    QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

}  // namespace

TEST(TrackBar, KeepsItsPositionInsideItsOwnRangeAndChangesOnlyOnRealChanges) {
    // The range 0..255 comes from the constructor, so a start of 130 is kept.
    TrackBar bar(Qt::Horizontal, 0, 255, 130);
    EXPECT_EQ(bar.Position(), 130);  // not clamped to a default range of 0..99
    int changes = 0;
    QObject::connect(&bar, &TrackBar::valueChanged, [&] { ++changes; });
    // Setting the current value again emits nothing; the two later calls are clamped to 255 and 0,
    // and each is a real change.
    bar.SetPosition(130);
    EXPECT_EQ(changes, 0);
    bar.SetPosition(300);
    EXPECT_EQ(bar.Position(), 255);
    EXPECT_EQ(changes, 1);
    bar.SetPosition(-4);
    EXPECT_EQ(bar.Position(), 0);
    EXPECT_EQ(changes, 2);
}

TEST(TrackBar, ReportsARealMouseRelease) {
    TrackBar bar(Qt::Horizontal, 1, 65535, 65535);
    bar.resize(200, 24);
    int releases = 0;
    QObject::connect(&bar, &TrackBar::mouseReleased, [&] { ++releases; });
    // Moving the position from code is not a release; only the mouse event below counts.
    bar.SetPosition(100);
    EXPECT_EQ(releases, 0);
    SendMouse(&bar, QEvent::MouseButtonPress);
    EXPECT_EQ(releases, 0);
    SendMouse(&bar, QEvent::MouseButtonRelease);
    EXPECT_EQ(releases, 1);
}

TEST(GroupBar, OpenEventFiresOnlyWhenAClosedGroupOpens) {
    GroupBar bar;
    // The first argument becomes the group's object name, which is how findChild finds it.
    auto* group = bar.AddGroup("UIPreview", "Preview", 100);
    EXPECT_EQ(bar.findChild<celvix::GroupBarGroup*>("UIPreview"), group);
    EXPECT_EQ(group->Caption(), "Preview");
    EXPECT_FALSE(group->Opened());
    int opens = 0;
    int closes = 0;
    QObject::connect(group, &celvix::GroupBarGroup::opened, [&] { ++opens; });
    QObject::connect(group, &celvix::GroupBarGroup::closed, [&] { ++closes; });

    // Repeated SetOpened calls with the same state emit only once, so opened and closed fire only
    // on a real transition.
    group->SetOpened(true);
    group->SetOpened(true);
    EXPECT_EQ(opens, 1);
    group->SetOpened(false);
    group->SetOpened(false);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(opens, 1);

    group->Header()->click();  // the user opens it
    EXPECT_TRUE(group->Opened());
    EXPECT_EQ(opens, 2);
    // A header click toggles, so a second click closes the group and leaves no group open.
    group->Header()->click();  // and closes it: none open is allowed
    EXPECT_FALSE(group->Opened());
}

TEST(GroupBar, CodeOpensADisabledGroupButTheUserCannot) {
    GroupBar bar;
    auto* group = bar.AddGroup("UICapture", "Capture", 100);
    group->setEnabled(false);
    group->Header()->click();
    EXPECT_FALSE(group->Opened());
    int opens = 0;
    QObject::connect(group, &celvix::GroupBarGroup::opened, [&] { ++opens; });
    // SetOpened ignores the enabled state that blocked the header click.
    group->SetOpened(true);
    EXPECT_TRUE(group->Opened());
    EXPECT_EQ(opens, 1);
}

TEST(GlyphButton, GlyphNamesCanBeReadBack) {
    celvix::LoadProgramResources();
    GlyphButton button("Capture");
    // A new button has no glyph name until LoadGlyph succeeds.
    EXPECT_TRUE(button.GlyphName().isEmpty());
    for (const char* name : {"BMP_UP", "BMP_WORK", "BMP_DISABLE"}) {
        EXPECT_TRUE(button.LoadGlyph(name)) << name;
        EXPECT_EQ(button.GlyphName(), name);
        EXPECT_FALSE(button.icon().isNull());
    }
    // A failed load keeps the previous glyph name.
    EXPECT_FALSE(button.LoadGlyph("BMP_NONE"));
    EXPECT_EQ(button.GlyphName(), "BMP_DISABLE");
}

TEST(GlyphButton, AGroupIndexLeavesAPressedButtonDown) {
    GlyphButton plain("Stop");
    plain.click();
    EXPECT_FALSE(plain.Down());

    GlyphButton grouped("Capture");
    // Any group index makes a click latch the button down; without AllowAllUp, a second click
    // cannot raise it.
    grouped.SetGroupIndex(1);
    grouped.click();
    EXPECT_TRUE(grouped.Down());
    grouped.click();  // all-up not allowed: stays down
    EXPECT_TRUE(grouped.Down());
    grouped.SetDown(false);
    EXPECT_FALSE(grouped.Down());

    GlyphButton allUp("Live");
    allUp.SetGroupIndex(1);
    // With AllowAllUp, the second click raises the button again.
    allUp.SetAllowAllUp(true);
    allUp.click();
    allUp.click();
    EXPECT_FALSE(allUp.Down());
}

TEST(PanelStatusBar, NumberedPanelsHoldTheirTexts) {
    PanelStatusBar bar({60, 100, 50});
    EXPECT_EQ(bar.PanelCount(), 3);
    bar.SetPanelText(1, "Exposuring...");
    bar.SetPanelText(2, "20.5C");
    EXPECT_EQ(bar.PanelText(1), "Exposuring...");
    EXPECT_EQ(bar.PanelText(2), "20.5C");
    EXPECT_EQ(bar.PanelText(0), "");
    // Indexes outside 0..2 are ignored on set and read back as empty.
    bar.SetPanelText(3, "lost");
    bar.SetPanelText(-1, "lost");
    EXPECT_EQ(bar.PanelText(3), "");
}

TEST(GlyphButton, AssistiveToolsPressOrToggleItAsAClick) {
    for (const bool grouped : {false, true}) {
        SCOPED_TRACE(grouped ? "grouped" : "plain");
        GlyphButton button("Live");
        if (grouped) {
            button.SetGroupIndex(1);
            button.SetAllowAllUp(true);
        }
        button.show();
        int clicks = 0;
        QObject::connect(&button, &QAbstractButton::clicked, [&] { ++clicks; });
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&button);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->text(QAccessible::Name), "Live");
        QAccessibleActionInterface* actions = node->actionInterface();
        ASSERT_NE(actions, nullptr);
        const QStringList names = actions->actionNames();
        int expected = 0;
        for (const QString& name : names) {
            // Only press and toggle actions count; each one must produce exactly one clicked
            // signal.
            if (name != QAccessibleActionInterface::pressAction() &&
                name != QAccessibleActionInterface::toggleAction()) {
                continue;
            }
            actions->doAction(name);
            ++expected;
            QCoreApplication::processEvents();
            EXPECT_EQ(clicks, expected) << name.toStdString();
        }
        EXPECT_GT(expected, 0) << names.join(",").toStdString();
        // Each action clicks once. A plain button never stays down, while a grouped one with
        // AllowAllUp flips on every click; for example, two actions leave it up and one leaves it
        // down.
        EXPECT_EQ(button.Down(), grouped && expected % 2 == 1);
    }
}
