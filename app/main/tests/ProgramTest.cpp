/*
 * Tests the start and close of a Program on the fixture's temporary folder. Start creates its
 * windows in a fixed order and publishes each through a global pointer that is cleared again when
 * the program is destroyed. Start also reads the settings file into the main window's bars and
 * menu and into the state's mode levels, and FormCreate calls the view hooks in a fixed order.
 * Closing by the close box, by the Exit item or during a running handler writes the settings back,
 * keeping what the program does not know. Two tools are reached from the main window's menus: the
 * FIT header editor keeps its file in the current folder, and the planner writes its plan into a
 * chosen folder.
 */
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <filesystem>
#include <vector>

#include "app/main/Form7.h"
#include "app/main/MainWindow.h"
#include "app/main/tests/ProgramFixture.h"
#include "app/tools/AboutForm.h"
#include "app/tools/ColorWheelRun.h"
#include "app/tools/PlannerWindow.h"
#include "app/tools/TempForm.h"
#include "app/view/FitHeaderEditor.h"
#include "platform/widgets/EventPump.h"
#include "platform/widgets/GroupBar.h"
#include "platform/widgets/Handlers.h"
#include "platform/widgets/StringGrid.h"
#include "platform/widgets/TrackBar.h"
#include "platform/win/Clock.h"

using celvix::Program;
using celvix::StringGrid;

namespace {

// The exact text a close writes when no file was read: each of the three modes' gain, offset and
// white and black levels, then five single-key sections. Tests compare whole files against it, so
// any change in the order of sections or keys in the writer must be made here too.
constexpr const char* kDefaultSettings =
    "[Preview]\nGain=50\nOffset=120\nWPOS=65535\nBPOS=0\n"
    "[Focus]\nGain=50\nOffset=120\nWPOS=65535\nBPOS=0\n"
    "[Capture]\nGain=50\nOffset=120\nWPOS=65535\nBPOS=0\n"
    "[TECPROTECT]\nTecProtect=0\n[SLOWEST]\nSlowest=0\n[CLAMP]\nClamp=0\n"
    "[SaveImageAreaOnly]\nSaveImageAreaOnly=0\n[AutoStretchMode]\nAutoStretchMode=0\n";

// One snapshot of every value the settings file feeds: six bar positions, the white and black
// level of each mode, the area-only check and the stretch list index. The defaulted == lets a test
// compare everything in one EXPECT_EQ.
struct SettingsSeen {
    int previewGain, previewOffset, focusGain, focusOffset, captureGain, captureOffset;
    uint16_t previewWhite, previewBlack, focusWhite, focusBlack, captureWhite, captureBlack;
    bool saveImageAreaOnly;
    int autoStretchMode;
    bool operator==(const SettingsSeen&) const = default;
};

// Prints the fields in declaration order, so gtest's failure message can be read against a case's
// expected initializer.
std::ostream& operator<<(std::ostream& out, const SettingsSeen& s) {
    return out << "gains/offsets " << s.previewGain << "/" << s.previewOffset << " " << s.focusGain << "/"
               << s.focusOffset << " " << s.captureGain << "/" << s.captureOffset << " levels "
               << s.previewWhite << "/" << s.previewBlack << " " << s.focusWhite << "/" << s.focusBlack << " "
               << s.captureWhite << "/" << s.captureBlack << " area " << s.saveImageAreaOnly << " stretch "
               << s.autoStretchMode;
}

// Bars and menu come from the main window, levels from ModeLevels. Index 0 is read as Preview, 1
// as Focus and 2 as Capture, which the read-back cases confirm: Preview WPOS=4000 shows up as
// previewWhite.
SettingsSeen Seen(Program& program) {
    TForm1& form = program.MainWindow();
    const auto& levels = program.State().ModeLevels;
    return {form.PreviewGainBar->Position(),
            form.PreviewOffsetBar->Position(),
            form.FocusGainBar->Position(),
            form.FocusOffsetBar->Position(),
            form.CaptureGainBar->Position(),
            form.CaptureOffsetBar->Position(),
            levels[0].White,
            levels[0].Black,
            levels[1].White,
            levels[1].Black,
            levels[2].White,
            levels[2].Black,
            form.MenuSaveImageAreaOnly->isChecked(),
            form.AutoStretchList->currentIndex()};
}

// Matches kDefaultSettings field by field: gain 50, offset 120, white 65535 and black 0 in each
// mode, area-only off, stretch index 0.
const SettingsSeen kDefaultsSeen{50, 120, 50, 120, 50, 120, 65535, 0, 65535, 0, 65535, 0, false, 0};

// Records what FormCreate asks of the view and the tick, with the focus point at that moment.
class RecordingForm1 : public TForm1 {
  public:
    using TForm1::TForm1;

    // Each hook is replaced by a recorded line, so a test sees the order and arguments of
    // FormCreate's calls without loading or drawing any image.
    void LoadThermalMap(const QString& name) override { Note("LoadThermalMap " + name); }
    void LoadColorMap(const QString& name) override { Note("LoadColorMap " + name); }
    void PrepareDisplayImages() override { Note("PrepareDisplayImages"); }
    void ShowCaptureImage(int w, int h) override { Note(QString("ShowCaptureImage %1 %2").arg(w).arg(h)); }
    void ShowPreviewImage(int w, int h, int aw, int ah, int cx, int cy) override {
        Note(QString("ShowPreviewImage %1 %2 %3 %4 %5 %6").arg(w).arg(h).arg(aw).arg(ah).arg(cx).arg(cy));
    }
    void ShowFocusStrip(int w, int h) override { Note(QString("ShowFocusStrip %1 %2").arg(w).arg(h)); }
    void PrepareFocusAssistant() override { Note("PrepareFocusAssistant"); }
    void ScrollBoxChanged() override { Note("ScrollBoxChanged"); }
    void ScrollViewToTopLeft() override { Note("ScrollViewToTopLeft"); }
    // Only counts, so the timer test sees how many ticks arrived and no tick work runs.
    void Timer1Timer() override { ++ticks; }

    // Stamps each call with the state's focus point and the preview gain bar at that moment, which
    // shows which of FormCreate's steps had run when each hook was reached.
    void Note(const QString& call) {
        const auto& state = State();
        calls.push_back(QString("%1 | focus %2,%3 gain %4")
                            .arg(call)
                            .arg(state.FocusPoint.x)
                            .arg(state.FocusPoint.y)
                            .arg(PreviewGainBar->Position()));
    }

    std::vector<QString> calls;
    int ticks = 0;
};

// The factory is the first member of ProgramOptions; returning a RecordingForm1 makes Program
// build the recording subclass as its main window.
celvix::ProgramOptions Recording() {
    return {[](celvix::AppState& state) { return std::make_unique<RecordingForm1>(state); }};
}

}  // namespace

using ProgramStart = ProgramFixture;

// The globals are valid only while the program lives: after reset they are null, so nothing may
// touch them past the program's end.
TEST_F(ProgramStart, CreatesTheWindowsInOrderWithTheirInstanceNames) {
    auto program = Start();
    EXPECT_EQ(program->CreationOrder(),
              (std::vector<QString>{"Form1", "TempForm", "ColorWheelRun", "FormPlaner", "FormAbout", "Form7",
                                    "Formfitheader"}));
    EXPECT_EQ(Form1, &program->MainWindow());
    for (QWidget* window : std::initializer_list<QWidget*>{TempForm, ColorWheelRun, FormPlaner, FormAbout,
                                                           Form7, Formfitheader}) {
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isWindow());
    }
    EXPECT_EQ(Form1->windowTitle(), "Celvix V3.12");
    EXPECT_EQ(QApplication::style()->name(), "fusion");
    program.reset();
    EXPECT_EQ(Form1, nullptr);
    EXPECT_EQ(Form7, nullptr);
    EXPECT_EQ(TempForm, nullptr);
}

// Reading alone leaves the file absent; only the close writes, and then exactly kDefaultSettings,
// with no prompt shown.
TEST_F(ProgramStart, WithoutASettingsFileStartsAtTheDefaultsAndClosingWritesExactlyThem) {
    auto program = Start();
    EXPECT_EQ(Seen(*program), kDefaultsSeen);
    EXPECT_FALSE(SettingsExist());  // reading writes nothing
    TForm1& form = program->MainWindow();
    const celvix::AppState& state = program->State();
    EXPECT_EQ(state.ViewZoom, 1.0);
    EXPECT_EQ(state.ImagePresent, 0);
    EXPECT_FALSE(form.SaveImage1->isEnabled());
    EXPECT_EQ(state.ViewMode, "Preview");
    EXPECT_EQ(state.FocusPoint, (celvix::PointI{300, 300}));
    EXPECT_EQ(state.FrameWidth, 1000);
    EXPECT_EQ(state.FrameHeight, 1000);
    EXPECT_EQ(state.SaveArea, (celvix::Rect16{10, 10, 980, 980}));
    EXPECT_EQ(state.TecPwm, 128.0);
    EXPECT_EQ(state.AcquireBusy, 0);
    EXPECT_EQ(state.CcdSettings.Clamp, 0);
    EXPECT_EQ(state.OverlayFont.horizontalScale, 0.5);
    EXPECT_EQ(state.OverlayFont.lineType, 8);
    EXPECT_EQ(state.CaptureBuffer.Capacity(), 35'000'000u);
    EXPECT_EQ(state.PreviewBuffer.Capacity(), 8'000'000u);
    EXPECT_EQ(state.FocusBuffer.Capacity(), 8'000'000u);
    // The stored gains differ from the layout's positions, so their handlers ran.
    EXPECT_EQ(state.RegistersChanged, 1);
    EXPECT_EQ(form.LabelPreviewGain->text(), "Gain:50");
    EXPECT_EQ(form.LabelCaptureOffset->text(), "Offset:120");
    EXPECT_EQ(form.LabelPreviewExp->text(), "Exposure");
    for (celvix::GroupBarGroup* group : {form.UIPreview, form.UIFocus, form.UICapture}) {
        EXPECT_FALSE(group->isEnabled()) << group->objectName().toStdString();
        EXPECT_FALSE(group->Opened()) << group->objectName().toStdString();
    }
    EXPECT_EQ(form.Timer1->Interval(), 1000u);
    EXPECT_TRUE(form.Timer1->Enabled());

    // The close writes the settings; the file then matches the default text byte for byte.
    form.close();
    EXPECT_EQ(ReadSettings(), kDefaultSettings);
    EXPECT_TRUE(prompts_.messages.empty());
}

TEST_F(ProgramStart, ReadsTheSettingsBackWithDefaultsForBadValuesAndClamps) {
    struct Case {
        const char* name;
        const char* file;
        SettingsSeen expected;
    };
    // Traces: gAIN=0x20 reads as 32, and keys that are absent keep their defaults. Gain=100 limits
    // to 63 and Offset=300 to 255, the bars' tops. WPOS=70000 gives 65535, while BPOS=-3 and
    // WPOS=-1 give 0. SaveImageAreaOnly=5 reads as checked, so any nonzero value turns it on. A
    // stretch index of 10 is kept, but 11 and -1 fall back to 0.
    const Case cases[] = {
        {"values read back",
         "[Preview]\nGain=10\nOffset=20\nWPOS=4000\nBPOS=100\n[Focus]\nGain=11\nOffset=21\nWPOS=5000\nBPOS="
         "200\n"
         "[Capture]\nGain=12\nOffset=22\nWPOS=6000\nBPOS=300\n[SaveImageAreaOnly]\nSaveImageAreaOnly=1\n"
         "[AutoStretchMode]\nAutoStretchMode=10\n",
         {10, 20, 11, 21, 12, 22, 4000, 100, 5000, 200, 6000, 300, true, 10}},
        {"names without regard to case, hexadecimal",
         "[preview]\ngAIN=0x20\n[FOCUS]\nwpos=1234\n[capture]\nOFFSET=7\n[saveimageareaonly]"
         "\nsaveimageareaonly=5\n"
         "[autostretchmode]\nautostretchmode=3\n",
         {32, 120, 50, 120, 50, 7, 65535, 0, 1234, 0, 65535, 0, true, 3}},
        {"values that are no numbers give the defaults",
         "[Preview]\nGain=high\nOffset=\nWPOS=12ab\n[Focus]\nBPOS=1.5\n[AutoStretchMode]\nAutoStretchMode="
         "x\n",
         kDefaultsSeen},
        {"bars limit to their ranges, levels to 16 bits",
         "[Preview]\nGain=100\nOffset=300\nWPOS=70000\nBPOS=-3\n[Focus]\nGain=-1\nOffset=-9\nWPOS=-1\n"
         "[Capture]\nBPOS=65536\n",
         {63, 255, 0, 0, 50, 120, 65535, 0, 0, 0, 65535, 65535, false, 0}},
        {"a stretch mode past the list reads as the first", "[AutoStretchMode]\nAutoStretchMode=11\n",
         kDefaultsSeen},
        {"a negative stretch mode reads as the first", "[AutoStretchMode]\nAutoStretchMode=-1\n",
         kDefaultsSeen},
    };
    // Each pass truncates the file with its own text before starting, so nothing from an earlier
    // program carries into the next case.
    for (const Case& c : cases) {
        WriteSettings(c.file);
        auto program = Start();
        EXPECT_EQ(Seen(*program), c.expected) << c.name;
    }
}

// Between the calls, the focus point becomes 100,100 before PrepareDisplayImages and 300,300 only
// by ScrollBoxChanged. The gain bar reads 50 only from PrepareFocusAssistant on, so settings are
// applied after ShowPreviewImage. Moving a hook across these steps changes what it sees.
TEST_F(ProgramStart, FormCreateCallsTheViewSeamsInOrder) {
    auto program = Start(Recording());
    auto& form = static_cast<RecordingForm1&>(program->MainWindow());
    EXPECT_EQ(form.calls, (std::vector<QString>{
                              "LoadThermalMap ThermalMAP.bmp | focus 0,0 gain 0",
                              "LoadColorMap Linear.bmp | focus 0,0 gain 0",
                              "PrepareDisplayImages | focus 100,100 gain 0",
                              "ShowCaptureImage 1000 1000 | focus 100,100 gain 0",
                              "ShowFocusStrip 800 200 | focus 100,100 gain 0",
                              "ShowPreviewImage 1000 1000 200 100 100 100 | focus 100,100 gain 0",
                              "PrepareFocusAssistant | focus 100,100 gain 50",
                              "ScrollBoxChanged | focus 300,300 gain 50",
                              "ScrollViewToTopLeft | focus 300,300 gain 50",
                          }));
}

// On the virtual clock ticks come only from Advance, and ProcessMessages delivers those that are
// due. None is due at start; one is due after 1000 on the clock and the second after 2000.
TEST_F(ProgramStart, Timer1TicksEverySecondOnTheProgramClock) {
    celvix::clock::VirtualTimeScope virtualTime(10'000);
    auto program = Start(Recording());
    auto& form = static_cast<RecordingForm1&>(program->MainWindow());
    celvix::ProcessMessages();
    EXPECT_EQ(form.ticks, 0);
    celvix::clock::Advance(1000);
    celvix::ProcessMessages();
    EXPECT_EQ(form.ticks, 1);
    form.Timer1->SetEnabled(true);  // already on: the next tick stays due at 2 s
    celvix::clock::Advance(1000);
    celvix::ProcessMessages();
    EXPECT_EQ(form.ticks, 2);
}

using ProgramClose = ProgramFixture;

// Both paths start from the same file. Lines the program does not know, including the comment, are
// kept in place. Keys missing from a known section are appended after the ones found, so
// Offset=120 follows Comment=mine, and Gain=7 is written back as read.
TEST_F(ProgramClose, KeepsUnknownSectionsAndExitWritesWhatTheCloseBoxWrites) {
    const std::string before =
        "; kept\n[Planner]\nLast=night.PLN\n\n[Preview]\nGain=7\nComment=mine\n\n[Phase]\n1=2\n";
    WriteSettings(before);
    {
        auto program = Start();
        program->MainWindow().close();
    }
    std::string byCloseBox = ReadSettings();

    WriteSettings(before);
    {
        auto program = Start();
        // Exit only queues the close, so processEvents is needed before the file is read.
        program->MainWindow().Exit1->trigger();
        QCoreApplication::processEvents();
        EXPECT_TRUE(program->MainWindow().SettingsLoaded());
    }
    std::string byExit = ReadSettings();

    EXPECT_EQ(byExit, byCloseBox);
    EXPECT_NE(byExit.find("; kept\n[Planner]\nLast=night.PLN\n"), std::string::npos) << byExit;
    EXPECT_NE(byExit.find("[Preview]\nGain=7\nComment=mine\nOffset=120"), std::string::npos) << byExit;
    EXPECT_NE(byExit.find("[Phase]\n1=2\n"), std::string::npos) << byExit;
}

// Right after the trigger nothing is written and closed has not fired; one pass of the event loop
// runs the close, emits closed exactly once and writes the defaults.
TEST_F(ProgramClose, ExitClosesTheWindowFromTheMessageLoop) {
    auto program = Start();
    int closedSignals = 0;
    QObject::connect(&program->MainWindow(), &TForm1::closed, [&] { ++closedSignals; });
    program->MainWindow().Exit1->trigger();
    EXPECT_FALSE(SettingsExist());
    QCoreApplication::processEvents();
    EXPECT_EQ(closedSignals, 1);
    EXPECT_EQ(ReadSettings(), kDefaultSettings);
}

// A TForm1 built directly skips FormCreate, so it never read the file; its close leaves the user's
// file as it was instead of replacing it with defaults.
TEST_F(ProgramClose, SettingsThatWereNeverReadAreNotWritten) {
    WriteSettings("[Preview]\nGain=7\n");
    celvix::AppState state;
    TForm1 form(state);  // never created: FormCreate did not run
    form.close();
    EXPECT_EQ(ReadSettings(), "[Preview]\nGain=7\n");
}

// The program folder lies beneath a plain file, where the settings file cannot be created. The
// start still gives the defaults, and the close reports the failure in exactly one ERROR message.
TEST_F(ProgramClose, AFailedWriteIsReportedOnce) {
    std::ofstream(folder_.path().toStdString() + "/plain-file") << "x";
    celvix::paths::ProgramFolderScope unwritable(folder_.path().toStdString() + "/plain-file/sub");
    auto program = Start();
    EXPECT_EQ(Seen(*program), kDefaultsSeen);
    program->MainWindow().close();
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_EQ(prompts_.messages[0].caption, "ERROR");
    EXPECT_TRUE(prompts_.messages[0].text.startsWith("The settings could not be saved."));
}

// While AcquireBusy is set inside a running handler, the close writes at once, turns live preview
// off and marks ClosePending, but the window stays open. Once the handler returns, one pass of the
// event loop finishes the close: closed fires once, the window hides and pending clears.
TEST_F(ProgramClose, ACloseDuringARunningHandlerSavesAtOnceAndClosesWhenItReturns) {
    auto program = Start();
    TForm1& form = program->MainWindow();
    form.show();
    int closedSignals = 0;
    QObject::connect(&form, &TForm1::closed, [&] { ++closedSignals; });
    // Set before the close so the test can see the close turn live preview off.
    program->State().LivePreviewOn = 1;
    celvix::handlers::Run([&] {
        // An acquisition waiting on the interface thread; the user closes the window.
        program->State().AcquireBusy = 1;
        form.close();
        celvix::ProcessMessages();
        EXPECT_TRUE(form.ClosePending());
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(ReadSettings(), kDefaultSettings) << "written as the close is asked for";
        EXPECT_EQ(program->State().LivePreviewOn, 0);
        program->State().AcquireBusy = 0;
    });
    EXPECT_EQ(closedSignals, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(closedSignals, 1);
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.ClosePending());
    EXPECT_EQ(ReadSettings(), kDefaultSettings);
}

// The editor's file lies in the current folder; each test works in a folder of its own.
class FitHeaderEditorInProgram : public ProgramFixture {
  protected:
    // The base SetUp runs first so the program folder is set; the current folder is recorded
    // before switching, so TearDown can restore it and later tests do not run in a removed folder.
    void SetUp() override {
        ProgramFixture::SetUp();
        previous_ = QDir::currentPath();
        ASSERT_TRUE(workFolder_.isValid());
        ASSERT_TRUE(QDir::setCurrent(workFolder_.path()));
    }
    void TearDown() override { QDir::setCurrent(previous_); }

    // Absolute path of the editor's file in the work folder, for checking on disk after the
    // program ends.
    std::string CsvInWorkFolder() const { return workFolder_.path().toStdString() + "/FITHEADER.csv"; }

    QTemporaryDir workFolder_;
    QString previous_;
};

TEST_F(FitHeaderEditorInProgram, OpensFromTheFileMenuAndFeedsTheCaptureFiles) {
    auto program = Start();
    TForm1& form = program->MainWindow();
    EXPECT_EQ(form.MenuFITHeaderEditor->text(), "FIT Header Editor");
    EXPECT_TRUE(form.File1->actions().contains(form.MenuFITHeaderEditor));
    ASSERT_NE(Formfitheader, nullptr);
    // The path is relative, so it resolves against whatever folder is current.
    EXPECT_EQ(Formfitheader->CsvPath(), "FITHEADER.csv");
    EXPECT_FALSE(Formfitheader->isVisible());
    form.show();
    form.MenuFITHeaderEditor->trigger();
    EXPECT_TRUE(Formfitheader->isVisible());
    EXPECT_FALSE(Formfitheader->isModal());

    // Grid row 26 appears as element 25 of the rows, so grid rows sit one above list indexes, and
    // column 1 holds the value.
    Formfitheader->advstrngridfit->SetCell(1, 26, "M31");
    // FitsHeaderRows is a callable the program places in the state; called after the edit, it
    // yields the grid's 59 rows with the new value.
    ASSERT_TRUE(program->State().FitsHeaderRows);
    const std::vector<celvix::FitsKeywordRow> rows = program->State().FitsHeaderRows();
    ASSERT_EQ(rows.size(), 59u);
    EXPECT_EQ(rows[25].keyword, "OBJECT");
    EXPECT_EQ(rows[25].value, "M31");
    EXPECT_EQ(rows[25].type, "TSTRING");
    EXPECT_EQ(rows[25].comment, "name of observed object");
}

TEST_F(FitHeaderEditorInProgram, ValuesAreKeptWhenTheProgramEndsWithTheEditorOpen) {
    const std::string csv = CsvInWorkFolder();
    {
        auto program = Start();
        program->MainWindow().show();
        program->MainWindow().close();
    }
    // A run that never opened the editor leaves no file behind.
    EXPECT_FALSE(std::filesystem::exists(csv)) << "the editor was never open";
    {
        auto program = Start();
        program->MainWindow().show();
        program->MainWindow().MenuFITHeaderEditor->trigger();
        Formfitheader->advstrngridfit->SetCell(1, 26, "NGC 7000");
        program->MainWindow().close();
    }
    // Opened and edited, the editor leaves its file in the current folder by the end of the run,
    // and the next start reads the value back into the grid.
    EXPECT_TRUE(std::filesystem::exists(csv));
    EXPECT_FALSE(std::filesystem::exists(folder_.path().toStdString() + "/FITHEADER.csv"))
        << "the file lies in the current folder, not the program folder";
    auto program = Start();
    EXPECT_EQ(Formfitheader->advstrngridfit->Cell(1, 26), "NGC 7000");
    EXPECT_TRUE(prompts_.messages.empty());
}

using PlannerInProgram = ProgramFixture;

TEST_F(PlannerInProgram, OpensFromThePlannerMenuAndHandsThePlanOverBesideTheProgram) {
    auto program = Start();
    TForm1& form = program->MainWindow();
    form.show();
    form.ShowPlanertable1->trigger();
    ASSERT_NE(FormPlaner, nullptr);
    EXPECT_TRUE(FormPlaner->isVisible());
    EXPECT_FALSE(FormPlaner->isModal());

    // The binnings of the selected model are the bin buttons' own state, whatever their group's.
    form.RadioButtonBin22->setEnabled(true);
    form.RadioButtonBin33->setEnabled(false);
    form.UICapture->setEnabled(false);
    StringGrid& grid = *FormPlaner->Grid1;
    // Column 1 checks a row and column 2 holds its binning. Row 1 asks bin 3, whose button is
    // disabled, and row 2 asks bin 2, whose button is enabled. After START row 1 is unchecked, row
    // 2 stays checked, no message is shown and Script.ini lands in the chosen folder.
    grid.SetCheckBoxState(1, 1, true);
    grid.SetCell(2, 1, "3");
    grid.SetCheckBoxState(1, 2, true);
    grid.SetCell(2, 2, "2");
    // The button's text is the target folder, given with a trailing slash.
    FormPlaner->ButtonFolder->setText(folder_.path() + "/");
    FormPlaner->ButtonSTART->click();
    EXPECT_TRUE(prompts_.messages.empty());
    EXPECT_EQ(FormPlaner->StateText(), "Begin");
    EXPECT_FALSE(grid.CheckBoxState(1, 1));
    EXPECT_TRUE(grid.CheckBoxState(1, 2));
    EXPECT_TRUE(std::filesystem::exists(folder_.path().toStdString() + "/Script.ini"));
}
