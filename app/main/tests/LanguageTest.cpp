/*
 * Runs the started program through its Language menu and checks what each of its four windows
 * shows. kTexts lists every text the program's table writes, and ExpectedIn picks the one a
 * language should show, with German falling back to English. Window and Shown find the target
 * control and read the property its kind names. Snapshot flattens windows into lines, so a single
 * before-and-after comparison catches any change a language switch should not make. Tests cover
 * each language, switching between languages, repeated and invalid choices, controls outside the
 * table, kept selections and overlays, a hint, the About window and the table's size.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QToolTip>
#include <iterator>

#include "app/main/LanguageTable.h"
#include "app/main/MainWindow.h"
#include "app/main/tests/ProgramFixture.h"
#include "app/tools/AboutForm.h"
#include "app/tools/ColorWheelRun.h"
#include "app/tools/PlannerWindow.h"
#include "app/tools/TempForm.h"
#include "platform/widgets/GlyphButton.h"
#include "platform/widgets/GroupBar.h"
#include "platform/widgets/PictureBox.h"
#include "platform/widgets/StringGrid.h"
#include "platform/widgets/TrackBar.h"

namespace {

// Selects which property Shown reads: a caption-like text, a drop-down's prompt, a tooltip or a
// grid heading.
enum Shows { kCaption, kText, kHint, kHeading };

// A text of each language as the user sees it; no German text means German shows the English one.
struct Expected {
    const char* window;
    const char* control;
    Shows what;
    const char* english;
    const char* chinese;
    const char* german;
    // The grid column for a heading, always read in row 0. Other kinds leave it at 0.
    int column = 0;
};

// Holds 75 entries, 15 of them with no German text, the same counts the last test requires of the
// program's own table. The trailing space in the bar's English hint is part of the expected text.
const Expected kTexts[] = {
    {"Form1", "File1", kCaption, "File", "文件", "Datei"},
    {"Form1", "Open1", kCaption, "Open", "打开", "Öffnen"},
    {"Form1", "Save1", kCaption, "Save", "保存", "Speichern"},
    {"Form1", "Exit1", kCaption, "Exit", "退出", "Beenden"},
    {"Form1", "Camera1", kCaption, "Camera", "相机", "Kamera"},
    {"Form1", "ScanCamera1", kCaption, "ScanCamera", "搜索相机", "Kamera detektieren"},
    {"Form1", "ImageProcess1", kCaption, "Image Process", "图像处理", "Image Process"},
    {"Form1", "BatchProcess1", kCaption, "Batch Process", "批处理", "Stabelverarbeitung"},
    {"Form1", "NoiseAnalyze1", kCaption, "Noise Analyze", "噪声分析", "Rausch-Analyse"},
    {"Form1", "CameraSetup", kCaption, "Camera Setup", "相机设置", "Kamera Einstellungen"},
    {"Form1", "Favorite1", kCaption, "Favorite", "个人偏好", "Einstellungen"},
    {"Form1", "TempControl1", kCaption, "Temp Control", "温度控制", "Temp Kontrolle"},
    {"Form1", "ColorWheel1", kCaption, "Color Wheel", "滤镜轮", "Filterrad"},
    {"Form1", "Language1", kCaption, "Language", "语言", "Sprache"},
    {"Form1", "Help1", kCaption, "Help", "帮助", "Hilfe"},
    {"Form1", "About1", kCaption, "About", "关于", "Über"},
    {"Form1", "UIPreview", kCaption, "Preview", "预览", "Vorschau"},
    {"Form1", "LabelPreviewExp", kCaption, "Exposure", "曝光时间", "Aufnahme"},
    {"Form1", "LabelPreviewGain", kCaption, "Gain", "增益", "Verstärkungsfaktor"},
    {"Form1", "LabelPreviewOffset", kCaption, "Offset", "偏置", "Offset"},
    {"Form1", "ButtonCross", kCaption, "Cross", "十字线", "Kreuz"},
    {"Form1", "ButtonGrid", kCaption, "Grid", "网格", "Netz"},
    {"Form1", "ButtonCircle", kCaption, "Circle", "圆圈", "Kreis"},
    {"Form1", "UIFocus", kCaption, "Focus", "调焦", "Fokus"},
    {"Form1", "LabelFocusGain", kCaption, "Gain", "增益", "Verstärkungsfaktor"},
    {"Form1", "LabelFocusOffset", kCaption, "Offset", "偏置", "Offset"},
    {"Form1", "UICapture", kCaption, "Capture", "拍摄", "Aufnahme"},
    {"Form1", "LabelCaptureGain", kCaption, "Gain", "增益", "Verstärkungsfaktor"},
    {"Form1", "LabelCaptureOffset", kCaption, "Offset", "偏置", "Offset"},
    {"Form1", "LabelCaptureExp", kCaption, "Exposure", "曝光时间", "Aufnahme"},
    {"Form1", "LabelCaptureExp", kHint, "Fast set it by right click", "点鼠标右键可快速设置",
     "Schnell = Klick mit rechter Maustaste"},
    {"Form1", "CaptureExpBar", kHint, "Fast set it by right click ", "点鼠标右键可快速设置",
     "Schnell = Klick mit rechter Maustaste"},
    {"Form1", "CheckBoxSpeed", kCaption, "High Speed Readout", "CCD高速率读出", "Schnelles Auslesen"},
    {"Form1", "UIHistgram", kCaption, "Histgram", "直方图", "Histogram"},
    {"Form1", "UIScreenView", kCaption, "Screen View", "屏幕显示", "Bildübersicht"},
    {"Form1", "Planer1", kCaption, "Planer", "拍摄计划", "Planer"},
    {"Form1", "ShowPlanertable1", kCaption, "Show Planer Table", "显示拍摄计划表", "Zeige Plan-Tabelle"},
    {"Form1", "AutoStretchList", kText, "AutoStretch", "自动灰度拉伸", "AutoStretch"},
    {"Form1", "LabelFWHM", kCaption, "FWHM", "星点半高宽", "FWHM"},
    {"Form1", "LabelPeak", kCaption, "Peak Intensity", "星点峰值强度", "Peak Intensität"},
    {"TempForm", "TempForm", kCaption, "Temperature Control", "温度控制", "Temperatur Kontrolle"},
    {"TempForm", "RadioButtonAUTO", kCaption, "AUTO", "自动", "AUTO"},
    {"TempForm", "RadioButtonManel", kCaption, "Manual", "手动", "Manuell"},
    {"TempForm", "RadioButtonTECOFF", kCaption, "TEC OFF", "关闭制冷器", "Kühlung aus"},
    {"TempForm", "LabelPWM", kCaption, "Power", "功率", "Leistung"},
    {"TempForm", "LabelTEMP", kCaption, "Set", "设置", "Set"},
    {"FormPlaner", "FormPlaner", kCaption, "Capture Planer", "拍摄计划", "Aufnahme Planer"},
    {"FormPlaner", "CheckBoxDark", kCaption, "Dark Frame", "黑场", "Dunkelbild"},
    {"FormPlaner", "Grid1", kHeading, "Use", "使用", "Use", 1},
    {"FormPlaner", "Grid1", kHeading, "BIN", "合并", "BIN", 2},
    {"FormPlaner", "Grid1", kHeading, "ExpTime(s)", "曝光(秒)", "Bel.zei(s)", 3},
    {"FormPlaner", "Grid1", kHeading, "Repeat", "重复", "Wiederh.", 4},
    {"FormPlaner", "Grid1", kHeading, "CFW", "色轮", "Filterrad", 5},
    {"FormPlaner", "ButtonAddRow", kCaption, "Add Row", "增加一行", nullptr},
    {"FormPlaner", "ButtonSaveTable", kCaption, "Save Table", "保存列表", nullptr},
    {"FormPlaner", "ButtonLoadTable", kCaption, "Open Table", "打开列表", nullptr},
    {"FormPlaner", "ButtonSTART", kCaption, "Start", "开始", "Start"},
    {"FormPlaner", "ButtonSTOP", kCaption, "Force Stop", "强行中止", "Abbruch"},
    {"FormPlaner", "CheckBoxHighSpeed", kCaption, "High Readout Speed", "高速读出", "Schnelles Auslesen"},
    {"FormPlaner", "CheckBoxLoop", kCaption, "ColorWheel Loop Capture", "色轮循环拍摄模式",
     "Filterrad Aufnahmesequenz"},
    {"FormAbout", "FormAbout", kCaption, "About", "关于", "Über"},
    {"FormAbout", "Label4", kCaption, "Celvix website: www.celvix.org", "Celvix 网站：www.celvix.org",
     "Celvix-Webseite: www.celvix.org"},
    {"FormAbout", "Label5", kCaption, "Celvix forum: forum.celvix.org", "Celvix 论坛：forum.celvix.org",
     "Celvix-Forum: forum.celvix.org"},
    {"Form1", "LabelFocusAssistant", kCaption, "Focus Assistant", "聚焦助手", nullptr},
    {"Form1", "ButtonLinear", kCaption, "Linear", "线性", nullptr},
    {"Form1", "ButtonFalse", kCaption, "False", "伪彩色", nullptr},
    {"Form1", "ButtonInvert", kCaption, "Invert", "反转", nullptr},
    {"Form1", "ButtonThermal", kCaption, "Thermal", "热图", nullptr},
    {"Form1", "ButtonCapture", kCaption, "Capture", "拍摄", nullptr},
    {"Form1", "ButtonStop", kCaption, "STOP", "停止", nullptr},
    {"Form1", "ButtonSnap", kCaption, "Preview", "预览", nullptr},
    {"Form1", "ButtonLivePreview", kCaption, "Live", "连续", nullptr},
    {"Form1", "ButtonFocus", kCaption, "Focus", "聚焦", nullptr},
    {"Form1", "ButtonLiveFocus", kCaption, "Live", "连续", nullptr},
    {"Form1", "ButtonAutoStretch", kCaption, "AUTO", "自动", nullptr},
};

// Uses the menu's names, so German is "Germany". Any name other than Chinese or Germany gets the
// English text.
QString ExpectedIn(const Expected& text, const QString& language) {
    if (language == "Chinese") {
        return QString::fromUtf8(text.chinese);
    }
    if (language == "Germany" && text.german != nullptr) {
        return QString::fromUtf8(text.german);
    }
    return QString::fromUtf8(text.english);
}

// Searches only the four global window pointers, matching by object name. A null pointer is
// skipped, and no match gives null.
QWidget* Window(const QString& name) {
    for (QWidget* window : std::initializer_list<QWidget*>{Form1, TempForm, FormPlaner, FormAbout}) {
        if (window != nullptr && window->objectName() == name) {
            return window;
        }
    }
    return nullptr;
}

// What the control shows: a menu's title, an item's, a group header's, a button's or a label's
// caption, a window's caption, the drop-down list's prompt, a hint.
QString Shown(const Expected& text) {
    // A missing window or control returns a marker that cannot equal any expected text, so the
    // failure shows in the assertion message instead of crashing.
    QWidget* window = Window(text.window);
    if (window == nullptr) {
        return "<no window>";
    }
    const QString control = text.control;
    switch (text.what) {
        case kCaption:
            // A caption whose target is the window itself is read from its title.
            if (window->objectName() == control) {
                return window->windowTitle();
            }
            // Menus are looked up before actions because a menu and its menu-bar action share a
            // name.
            if (auto* menu = window->findChild<QMenu*>(control)) {
                return menu->title();
            }
            if (auto* item = window->findChild<QAction*>(control)) {
                return item->text();
            }
            if (auto* group = window->findChild<celvix::GroupBarGroup*>(control)) {
                return group->Caption();
            }
            if (auto* button = window->findChild<QAbstractButton*>(control)) {
                return button->text();
            }
            if (auto* label = window->findChild<QLabel*>(control)) {
                return label->text();
            }
            break;
        case kText:
            if (auto* list = window->findChild<QComboBox*>(control)) {
                // A drop-down's translated text is its placeholder, not its items.
                return list->placeholderText();
            }
            break;
        case kHint:
            if (auto* widget = window->findChild<QWidget*>(control)) {
                return widget->toolTip();
            }
            break;
        case kHeading:
            if (auto* grid = window->findChild<celvix::StringGrid*>(control)) {
                // Reads header row 0 at the entry's column.
                return grid->Cell(text.column, 0);
            }
            break;
    }
    return "<no control>";
}

// EXPECT keeps going after a mismatch, so one run lists every wrong text, each tagged with its
// window, control, kind number and column.
void ExpectEveryText(const QString& language) {
    for (const Expected& text : kTexts) {
        EXPECT_EQ(Shown(text), ExpectedIn(text, language))
            << text.window << " " << text.control << " " << int(text.what) << " " << text.column << " in "
            << language.toStdString();
    }
}

// Everything a language could touch in the windows (by default the four it writes into): texts,
// hints, choices and states.
QStringList Snapshot(const QList<QWidget*>& windows = {Form1, TempForm, FormPlaner, FormAbout}) {
    // Writes one line for each window's title and one for each child object. A child's line holds
    // its name and class, the text, checked and enabled state of an action, the text and checked
    // state of a button, a label's text, and a drop-down's current index and placeholder. Every
    // widget adds its hint and visibility, so two equal lists mean none of these changed.
    QStringList seen;
    for (QWidget* window : windows) {
        seen << window->objectName() + " title " + window->windowTitle();
        for (QObject* object : window->findChildren<QObject*>()) {
            QString line = object->objectName() + " " + object->metaObject()->className();
            if (auto* item = qobject_cast<QAction*>(object)) {
                line += " " + item->text() + QString(" %1%2").arg(item->isChecked()).arg(item->isEnabled());
            } else if (auto* button = qobject_cast<QAbstractButton*>(object)) {
                line += " " + button->text() + QString(" %1").arg(button->isChecked());
            } else if (auto* label = qobject_cast<QLabel*>(object)) {
                line += " " + label->text();
            } else if (auto* list = qobject_cast<QComboBox*>(object)) {
                line += QString(" %1 ").arg(list->currentIndex()) + list->placeholderText();
            }
            if (auto* widget = qobject_cast<QWidget*>(object)) {
                line += " hint " + widget->toolTip() + QString(" %1").arg(widget->isVisible());
            }
            seen << line;
        }
    }
    return seen;
}

using Languages = StartedProgramFixture;

// Each language gets a freshly started program, so no case sees texts written by the case before.
// The menu item is chosen through a member pointer on the new main window.
TEST_F(Languages, EachMenuItemWritesItsTextIntoEveryTarget) {
    struct Case {
        QAction* TForm1::*item;
        QString language;
    };
    for (const Case& menu : {Case{&TForm1::Chinese1, "Chinese"}, Case{&TForm1::Germany1, "Germany"},
                             Case{&TForm1::English1, "English"}}) {
        SCOPED_TRACE(menu.language.toStdString());
        program_.reset();
        program_ = Start();
        // form_ has to point at the new program's window before the item is triggered.
        form_ = &program_->MainWindow();
        (form_->*menu.item)->trigger();
        ExpectEveryText(menu.language);
    }
}

// Controls with no German text must switch to English rather than keep the Chinese from before,
// while the capture group, which has German text, shows it.
TEST_F(Languages, GermanAfterChineseShowsEnglishWhereGermanHasNoText) {
    form_->Chinese1->trigger();
    EXPECT_EQ(form_->ButtonCapture->text(), QString::fromUtf8("拍摄"));
    form_->Germany1->trigger();
    ExpectEveryText("Germany");
    EXPECT_EQ(form_->ButtonCapture->text(), "Capture");
    EXPECT_EQ(form_->LabelFocusAssistant->text(), "Focus Assistant");
    EXPECT_EQ(form_->UICapture->Caption(), "Aufnahme");
}

// The snapshot taken after one English switch must equal the one taken after a second switch.
TEST_F(Languages, EnglishTwiceChangesNothingTheSecondTime) {
    form_->Chinese1->trigger();
    form_->English1->trigger();
    const QStringList once = Snapshot();
    form_->English1->trigger();
    EXPECT_EQ(Snapshot(), once);
}

// A second control of the same name would take the text while the user sees the other one.
TEST_F(Languages, EachTargetNamesOneControlOfItsWindow) {
    for (const Expected& text : kTexts) {
        QWidget* window = Window(text.window);
        ASSERT_NE(window, nullptr) << text.window;
        // A target that is the window itself is read from its title and needs no child of that
        // name.
        if (window->objectName() == text.control) {
            continue;
        }
        QList<QObject*> named = window->findChildren<QObject*>(text.control);
        // A menu and its item in the menu bar share the name: they are one control.
        for (QMenu* menu : window->findChildren<QMenu*>(text.control)) {
            named.removeAll(menu->menuAction());
        }
        EXPECT_EQ(named.size(), 1) << text.window << " " << text.control;
    }
}

TEST_F(Languages, ControlsOutsideTheTableKeepTheirDesignTexts) {
    // Collects every name the table targets; snapshot lines whose first word is one of these names
    // are left out of the comparison.
    QSet<QString> targets;
    for (const Expected& text : kTexts) {
        targets << text.control;
    }
    // A group's header button carries the group's caption.
    targets << "Header";
    const auto outsideTheTable = [&] {
        QStringList seen;
        // Covers all top-level widgets, not just the four windows, so a language that writes into
        // any other window is caught too.
        for (const QString& line : Snapshot(QApplication::topLevelWidgets())) {
            if (!targets.contains(line.section(' ', 0, 0))) {
                seen << line;
            }
        }
        return seen;
    };
    const QStringList atStart = outsideTheTable();
    // A menu text that is not in the table proves that menus are part of the snapshot, so an
    // unchanged result is not agreement over nothing.
    ASSERT_TRUE(atStart.join('\n').contains("Save BMP")) << "the snapshot sees the menus";
    // Each switch is compared against the state at start.
    for (QAction* language : {form_->Chinese1, form_->Germany1}) {
        language->trigger();
        EXPECT_EQ(outsideTheTable(), atStart) << language->objectName().toStdString();
    }
}

// Names that differ from the menu's only by case, a space or spelling, the empty name, and the
// three disabled items must all leave every text and state as it was at start.
TEST_F(Languages, OtherNamesAndTheDisabledItemsChangeNothing) {
    const QStringList atStart = Snapshot();
    for (const char* name : {"english", "English ", "German", "Deutsch", "France", ""}) {
        form_->ApplyLanguage(name);
    }
    for (QAction* item : {form_->France1, form_->Spain1, form_->Russia1}) {
        EXPECT_FALSE(item->isEnabled()) << item->objectName().toStdString();
        item->trigger();
    }
    EXPECT_EQ(Snapshot(), atStart);
}

QRgb PixelOf(const QImage& picture, int x, int y) {
    // Alpha is masked off so that colours compare as RGB only.
    return picture.pixel(x, y) & 0xFFFFFF;
}

const QRgb kCrossGreen = qRgb(0, 255, 0) & 0xFFFFFF;

TEST_F(Languages, SelectionsAndTogglesKeepTheirState) {
    // Finds the planner's dark-frame box by name.
    QAbstractButton* dark = FormPlaner->findChild<QAbstractButton*>("CheckBoxDark");
    // Non-default choices across all three windows are set before the counters connect, so setting
    // them here is not counted.
    form_->AutoStretchList->setCurrentIndex(4);
    form_->CheckBoxSpeed->setChecked(false);
    form_->RadioButtonBin33->setChecked(true);
    form_->NoiseAnalyze1->setChecked(true);
    form_->MenuSaveImageAreaOnly->setChecked(true);
    dark->setChecked(true);
    TempForm->RadioButtonAUTO->setChecked(true);
    // Any signal during a switch counts as a failure, not just a changed final state.
    int listChanges = 0;
    int toggles = 0;
    QObject::connect(form_->AutoStretchList, &QComboBox::currentIndexChanged, [&] { ++listChanges; });
    for (QAbstractButton* button : Form1->findChildren<QAbstractButton*>() +
                                       TempForm->findChildren<QAbstractButton*>() +
                                       FormPlaner->findChildren<QAbstractButton*>()) {
        QObject::connect(button, &QAbstractButton::toggled, [&] { ++toggles; });
    }
    // The cross overlay on over a 1000 x 1000 preview; the grid overlay off.
    program_->State().FrameWidth = 1000;
    program_->State().FrameHeight = 1000;
    program_->State().FocusPoint = {300, 300};
    form_->UIPreview->setEnabled(true);
    // One click turns the cross on, and its caption becomes "+".
    form_->ButtonCross->click();
    ASSERT_EQ(form_->ButtonCross->text(), "+");

    struct Case {
        QAction* item;
        const char* gridWord;
    };
    // The switches run Chinese, then German, then English, each starting from the state the
    // previous one left.
    for (const Case& language :
         {Case{form_->Chinese1, "网格"}, Case{form_->Germany1, "Netz"}, Case{form_->English1, "Grid"}}) {
        SCOPED_TRACE(language.item->objectName().toStdString());
        language.item->trigger();
        EXPECT_EQ(form_->AutoStretchList->currentIndex(), 4);
        // List items are not translated: index 4 reads "MAX Range" in every language.
        EXPECT_EQ(form_->AutoStretchList->currentText(), "MAX Range");
        EXPECT_FALSE(form_->CheckBoxSpeed->isChecked());
        EXPECT_TRUE(form_->RadioButtonBin33->isChecked());
        EXPECT_TRUE(form_->NoiseAnalyze1->isChecked());
        EXPECT_TRUE(form_->MenuSaveImageAreaOnly->isChecked());
        EXPECT_TRUE(dark->isChecked());
        EXPECT_TRUE(TempForm->RadioButtonAUTO->isChecked());
        // The active cross keeps "+", while the inactive grid button takes the language's word.
        EXPECT_EQ(form_->ButtonCross->text(), "+");
        EXPECT_EQ(form_->ButtonGrid->text(), QString::fromUtf8(language.gridWord));
        // Redraws the preview so the pixel check sees the overlay as drawn after the switch. Pixel
        // (100, 500) is one the cross covers with this geometry, as the next test shows by its
        // colour with the cross off and on.
        form_->ShowPreviewImage(1000, 1000, 200, 100, 300, 300);
        EXPECT_EQ(PixelOf(form_->Image1->Picture(), 100, 500), kCrossGreen) << "the cross is still drawn";
    }
    // There must be no signals at all across the three switches.
    EXPECT_EQ(listChanges, 0);
    EXPECT_EQ(toggles, 0);
}

TEST_F(Languages, AnOverlayOffInAnotherLanguageGoesOnAtTheSecondClick) {
    program_->State().FrameWidth = 1000;
    program_->State().FrameHeight = 1000;
    program_->State().FocusPoint = {300, 300};
    form_->UIPreview->setEnabled(true);
    // The language is switched before the first click on the cross.
    form_->Chinese1->trigger();
    form_->ButtonCross->click();
    // The first click after the switch leaves the cross undrawn with the caption "Cross"; only the
    // second click draws it and shows "+".
    EXPECT_EQ(form_->ButtonCross->text(), "Cross");
    EXPECT_NE(PixelOf(form_->Image1->Picture(), 100, 500), kCrossGreen);
    form_->ButtonCross->click();
    EXPECT_EQ(form_->ButtonCross->text(), "+");
    EXPECT_EQ(PixelOf(form_->Image1->Picture(), 100, 500), kCrossGreen);
}

// The table gives a German hint to both the label and the bar, yet the tooltip event opens a tip
// only over the label.
TEST_F(Languages, TheCaptureExposureHintShowsOnTheLabelButNotOnTheBar) {
    form_->Germany1->trigger();
    // The form is shown so that positions map to the screen for the synthetic help event.
    form_->show();
    for (QWidget* control : std::initializer_list<QWidget*>{form_->CaptureExpBar, form_->LabelCaptureExp}) {
        // The tip is hidden before each event, so visibility reflects that event alone.
        QToolTip::hideText();
        const QPoint at(2, 2);
        QHelpEvent event(QEvent::ToolTip, at, control->mapToGlobal(at));
        QApplication::sendEvent(control, &event);
        EXPECT_EQ(QToolTip::isVisible(), control == form_->LabelCaptureExp)
            << control->objectName().toStdString();
    }
    QToolTip::hideText();
}

// Triggering About twice must leave a single About top-level window, and it must be visible.
TEST_F(Languages, AboutShownTwiceIsOneWindowAndItsLinksStillOpenTheirPages) {
    form_->About1->trigger();
    form_->About1->trigger();
    int aboutWindows = 0;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        aboutWindows += qobject_cast<TFormAbout*>(window) != nullptr ? 1 : 0;
    }
    EXPECT_EQ(aboutWindows, 1);
    ASSERT_NE(FormAbout, nullptr);
    EXPECT_TRUE(FormAbout->isVisible());

    // The language is switched to Chinese before the click, so the link is tested on translated
    // text.
    form_->Chinese1->trigger();
    // The point lies 3 px in from the left at half the label's height, on the label's text.
    const QPointF onText(3, FormAbout->Label4->height() / 2.0);
    // A press followed by a release makes one click.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, onText, FormAbout->Label4->mapToGlobal(onText), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(FormAbout->Label4, &event);
    }
    // The opened link is read from the fixture's prompts.
    EXPECT_EQ(prompts_.openedUrls, std::vector<QString>{"https://www.celvix.org/"});
    // Button1 hides the window, and the next About shows it again.
    FormAbout->Button1->click();
    EXPECT_FALSE(FormAbout->isVisible());
    form_->About1->trigger();
    EXPECT_TRUE(FormAbout->isVisible());
}

// The counts match kTexts: 75 entries, 15 of them with an empty German cell, which the program
// shows in English.
TEST(LanguageTableOfTheProgram, HoldsTheSeventyFiveTextsFifteenOfThemWithoutGerman) {
    const celvix::LanguageTable& table = celvix::ProgramLanguageTable();
    ASSERT_EQ(table.error, "");
    EXPECT_EQ(table.entries.size(), 75u);
    int withoutGerman = 0;
    for (const celvix::LanguageEntry& entry : table.entries) {
        withoutGerman += entry.german.isEmpty() ? 1 : 0;
    }
    EXPECT_EQ(withoutGerman, 15);
}

}  // namespace
