// The Camera menu against the recording transport: which camera calls the scan, a selection and a
// deselection make, and what they set.
#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QMenu>
#include <QRadioButton>
#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

#include "app/main/CameraModels.h"
#include "app/main/Form7.h"
#include "app/main/MainWindow.h"
#include "app/main/tests/ProgramFixture.h"
#include "camctl/tests/FakeTransport.h"
#include "platform/ini/IniFile.h"
#include "platform/widgets/GlyphButton.h"
#include "platform/widgets/GroupBar.h"
#include "platform/widgets/TrackBar.h"
#include "platform/win/Library.h"

namespace {

namespace fakeusb = celvix::fakeusb;
using celvix::models::FindModel;
using celvix::models::ModelProfile;
using fakeusb::Kind;

// Firmware 3-1-10; byte 7 is the variant flag.
std::vector<uint8_t> CameraCode(uint8_t byte7 = 0) {
    // Bytes 0 and 1 carry the firmware digits; the firmware test's cases show the split: 0x31,
    // 0x0A gives 3-1-10, that is the high nibble of byte 0, then its low nibble, then byte 1
    // whole. Every other byte is zero except byte 7.
    return {0x31, 0x0A, 0, 0, 0, 0, 0, byte7, 0, 0};
}

// The fixture redirects loading of ZEVUSB.dll to the fake transport library, so every camera call
// the program makes lands in the fakeusb record and takes its answers from the fakeusb queue. The
// program itself is only started on first use.
class CameraMenu : public ProgramFixture {
  protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        // With no fake library path the override would point at nothing, so the test stops here
        // rather than loading the real transport.
        ASSERT_FALSE(fakeusb::LibraryPath().empty());
        celvix::library::SetOverride("ZEVUSB.dll", fakeusb::LibraryPath());
        fakeusb::Reset();
    }
    void TearDown() override {
        // The program is destroyed while the override is still in place, so any camera calls made
        // during its shutdown still reach the fake library.
        program_.reset();
        celvix::library::ClearOverrides();
        fakeusb::Reset();
    }

    // Starts the program on first use only, so a test can prepare files such as the settings
    // before start, as the advanced-settings test does. Every other helper goes through here.
    TForm1& Form() {
        if (!program_) {
            program_ = Start();
        }
        return program_->MainWindow();
    }
    celvix::AppState& State() {
        // Called only for its side effect of starting the program, so that program_ is not null
        // below.
        Form();
        return program_->State();
    }

    QAction* Item(std::string_view model) {
        const ModelProfile* profile = FindModel(model);
        EXPECT_NE(profile, nullptr) << model;
        // The action is found by the object name the profile gives, not by the model name, since
        // the two differ for some models.
        return Form().findChild<QAction*>(QString::fromLatin1(profile->menuItem));
    }

    // Runs "Scan Camera" with the cameras of these models present, each answering its code. The
    // transport's record starts afresh.
    void ScanWith(std::set<std::string_view> present, std::vector<uint8_t> code = CameraCode()) {
        // The program is started before the reset, so calls made at start never show up in the
        // scan's record.
        Form();
        fakeusb::Reset();
        // Answers are consumed in the order the scan asks: one Check per model in scan order, and
        // for a found model its ControlIn answer (the firmware read) right after its own Check.
        // The set holds model names, while the probes carry ids such as ZEV5S-0.
        for (std::string_view name : celvix::models::ScanOrder()) {
            const bool found = present.contains(name);
            fakeusb::QueueAnswer(Kind::Check, {found, {}});
            if (found) {
                fakeusb::QueueAnswer(Kind::ControlIn, {true, code});
            }
        }
        Form().ScanCamera1->trigger();
    }

    // Scans with the model present and checks its item; the record then holds the selection's calls.
    void Select(std::string_view model, std::vector<uint8_t> code = CameraCode()) {
        // The scan enables the model's item; the reset after it leaves only the selection's own
        // calls in the record.
        ScanWith({model});
        fakeusb::Reset();
        // Only models whose rule is ReadFromCamera read the code on selection, so only they get a
        // ControlIn answer queued; a stray answer would be left for a later call.
        if (FindModel(model)->selection.cameraCode == celvix::models::CameraCodeRule::ReadFromCamera) {
            fakeusb::QueueAnswer(Kind::ControlIn, {true, std::move(code)});
        }
        // The item is unchecked beforehand, so trigger() checks it and runs the selection.
        Item(model)->trigger();
    }

    static std::vector<std::string> Functions() {
        std::vector<std::string> names;
        for (const fakeusb::Call& call : fakeusb::Calls()) {
            // Each call is flattened to "function id", such as "ZEVUSB_Open ZEV5S-0", so a whole
            // record can be compared as one list.
            names.push_back(call.function + " " + call.id);
        }
        return names;
    }

    std::vector<std::string> EnabledItems() {
        std::vector<std::string> enabled;
        // Results come in the profile table's order and hold model names rather than menu item
        // names.
        for (const ModelProfile& profile : celvix::models::ModelProfiles()) {
            if (Item(profile.name)->isEnabled()) {
                enabled.emplace_back(profile.name);
            }
        }
        return enabled;
    }

    // The buttons' own Enabled state; a disabled Capture group greys them all.
    std::array<bool, 4> BinsEnabled() {
        // Qt sets WA_ForceDisabled only when setEnabled(false) is called on the widget itself, so
        // a button greyed only by its disabled parent group still counts as enabled here. Index 0
        // is 1x1 and index 3 is 4x4.
        TForm1& f = Form();
        std::array<bool, 4> enabled{};
        const std::array<QRadioButton*, 4> buttons{f.RadioButtonBin11, f.RadioButtonBin22, f.RadioButtonBin33,
                                                   f.RadioButtonBin44};
        for (size_t i = 0; i < buttons.size(); ++i) {
            enabled[i] = !buttons[i]->testAttribute(Qt::WA_ForceDisabled);
        }
        return enabled;
    }

    // Null until the first Form() call; destroyed first in TearDown.
    std::unique_ptr<celvix::Program> program_;
};

TEST_F(CameraMenu, ListsScanThenTheModelsInTableOrderAllDisabledAtStart) {
    std::vector<QString> entries;
    for (QAction* action : Form().Camera1->actions()) {
        entries.push_back(action->isSeparator() ? QString("-") : action->objectName());
    }
    // Scan, a separator, then the models in table order, with one more separator placed just
    // before VRN9P.
    std::vector<QString> expected{"ScanCamera1", "-"};
    for (const ModelProfile& profile : celvix::models::ModelProfiles()) {
        if (profile.name == "VRN9P") {
            expected.push_back("-");
        }
        expected.push_back(QString::fromLatin1(profile.menuItem));
    }
    EXPECT_EQ(entries, expected);
    for (const ModelProfile& profile : celvix::models::ModelProfiles()) {
        QAction* item = Item(profile.name);
        EXPECT_TRUE(item->isCheckable()) << profile.name;
        EXPECT_FALSE(item->isChecked()) << profile.name;
        EXPECT_FALSE(item->isEnabled()) << profile.name;
    }
    // At start some captions differ from the model name; ZEV-R9K here becomes ZEVR9K once any scan
    // has run, as the scan test shows.
    EXPECT_EQ(Item("ZEVR9K")->text(), "ZEV-R9K");
    EXPECT_EQ(Item("ZEV6PRO")->text(), "ZEV6PRO");
    EXPECT_EQ(Form().windowTitle(), "Celvix V3.12");
    // The record is not reset after start here, so even program start must make no transport call.
    EXPECT_TRUE(fakeusb::Calls().empty()) << "no camera is opened at start";
}

TEST_F(CameraMenu, ScanProbesEveryIdentificationStringAndEnablesTheCamerasFound) {
    ScanWith({"ZEV5", "ZEV52"});

    std::vector<std::string> probes;
    for (const fakeusb::Call& call : fakeusb::Calls()) {
        if (call.kind == Kind::Check) {
            probes.push_back(call.id);
        }
    }
    // Twenty-three probes, in this order whichever cameras answer; the firmware test below relies
    // on the same count.
    const std::vector<std::string> order{"ZEV4S-0", "ZEV4E-0", "ZEV2S-0", "ZEV5S-0", "ZEV5L-0", "ZEV6P-0",
                                         "ZEV6L-0", "ZEV6S-0", "ZEV34-0", "ZEV7P-0", "ZEV7S-0", "ZEV37-0",
                                         "ZEV52-0", "ZEV4P-0", "ZEV58-0", "ZEV63-0", "ZEV71-0", "ZEV76-0",
                                         "ZEV83-0", "ZEV89-0", "VRN4P-0", "VRN9P-0", "ZEVR9-0"};
    EXPECT_EQ(probes, order);
    // Each camera found is asked for its firmware right after its probe.
    const std::vector<std::string> codeReads{"ZEVUSB_vRXD ZEV5S-0", "ZEVUSB_vRXD ZEV52-0"};
    std::vector<std::string> reads;
    for (const std::string& f : Functions()) {
        if (f.starts_with("ZEVUSB_vRXD")) {
            reads.push_back(f);
        }
    }
    EXPECT_EQ(reads, codeReads);

    // Only found cameras are enabled, and they are shown in brackets; the others show their plain
    // name.
    EXPECT_EQ(EnabledItems(), (std::vector<std::string>{"ZEV5", "ZEV52"}));
    EXPECT_EQ(Item("ZEV5")->text(), "[ZEV5]");
    EXPECT_EQ(Item("ZEV52")->text(), "[ZEV52]");
    EXPECT_EQ(Item("ZEVR9K")->text(), "ZEVR9K");
    EXPECT_EQ(Item("ZEV6PRO")->text(), "ZEV6PRO");
    // The caption names the camera probed last.
    EXPECT_EQ(Form().windowTitle(), "Celvix V3.12[ZEV52] FW Version3-1-10");
    // A successful scan shows no message.
    EXPECT_TRUE(prompts_.messages.empty());
}

TEST_F(CameraMenu, ScanShowsVariantCaptionsForTheProModels) {
    ScanWith({"ZEV6PRO", "VRN4P"});
    // Some found models show a variant caption rather than their model name, and the window title
    // uses that same bracketed text.
    EXPECT_EQ(Item("ZEV6PRO")->text(), "[ZEV6PRO]");
    EXPECT_EQ(Item("VRN4P")->text(), "[VRN4PRO]");
    EXPECT_EQ(Form().windowTitle(), "Celvix V3.12[VRN4PRO] FW Version3-1-10");
}

TEST_F(CameraMenu, ScanThatFindsNothingLeavesCaptionAndItemsAndSaysNothing) {
    ScanWith({"ZEV5"});
    const QString caption = Form().windowTitle();
    // The second scan finds nothing: every item loses its brackets and is disabled, yet the title
    // still names the camera from the first scan.
    ScanWith({});
    EXPECT_TRUE(EnabledItems().empty());
    EXPECT_EQ(Form().windowTitle(), caption);
    EXPECT_EQ(Item("ZEV5")->text(), "ZEV5");
    EXPECT_TRUE(prompts_.messages.empty());
}

TEST_F(CameraMenu, FirmwareTextComesFromTheCameraCodeAndIsEmptyWhenTheReadFails) {
    struct Case {
        bool readOk;
        std::vector<uint8_t> bytes;
        const char* text;
    };
    // Each case answers one firmware read. 0xFF, 0xFF giving 15-15-255 shows the nibble split of
    // byte 0 against byte 1 taken whole.
    const Case cases[] = {
        {true, {0x31, 0x0A, 0, 0, 0, 0, 0, 0, 0, 0}, "3-1-10"},
        {true, {0x05, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}, "0-5-0"},
        {true, {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}, "15-15-255"},
        // A failed read delivers bytes the program must not trust.
        {false, {0x97, 0x42, 0, 0, 0, 0, 0, 9, 0, 0}, ""},
    };
    for (const Case& c : cases) {
        fakeusb::QueueAnswer(Kind::ControlIn, {c.readOk, c.bytes});
        // Called directly with a probe id; each call consumes exactly one queued ControlIn answer.
        EXPECT_EQ(Form().GetFirmwareVersion("ZEV5S-0"), c.text);
    }
    // A scan queued by hand: the first probe in scan order, ZEV4S-0, answers found but its
    // firmware read fails, and the other 22 probes answer not found.
    fakeusb::QueueAnswer(Kind::Check, {true, {}});
    fakeusb::QueueAnswer(Kind::ControlIn, {false, {0x97, 0x42}});
    for (int i = 1; i < 23; ++i) {
        fakeusb::QueueAnswer(Kind::Check, {false, {}});
    }
    Form().ScanCamera1->trigger();
    // The camera is found; its caption names no version it did not tell.
    EXPECT_EQ(Form().windowTitle(), "Celvix V3.12[ZEV4]");
    EXPECT_EQ(EnabledItems(), std::vector<std::string>{"ZEV4"});
    EXPECT_TRUE(prompts_.messages.empty());
}

TEST_F(CameraMenu, EveryItemSelectsItsOwnModel) {
    for (const ModelProfile& profile : celvix::models::ModelProfiles()) {
        SCOPED_TRACE(std::string(profile.name));
        // Select rescans with only this model present, so the scan itself leaves just this item
        // enabled.
        Select(profile.name);
        QAction* item = Item(profile.name);
        EXPECT_TRUE(item->isChecked());
        EXPECT_EQ(EnabledItems(), std::vector<std::string>{std::string(profile.name)});
        EXPECT_EQ(State().CameraModel, profile.name);
        EXPECT_EQ(State().CameraId, profile.cameraId);
        const std::vector<std::string> calls = Functions();
        // Counting the Open calls with this camera's id checks both that the selection opens its
        // camera and that it opens it exactly once.
        const bool opened = std::ranges::count(calls, "ZEVUSB_Open " + std::string(profile.cameraId)) == 1;
        EXPECT_EQ(opened, profile.selection.opensCamera);
        EXPECT_EQ(BinsEnabled(), profile.selection.bins);
        EXPECT_TRUE(Form().UIPreview->Opened());
        // Leave it checked but unselectable, as a later selection does.
        item->setChecked(false);
    }
}

TEST_F(CameraMenu, SelectingZev5AppliesItsRowAndOpensTheCamera) {
    // Checked beforehand so that the selection can be seen to clear it.
    Form().MenuColorCamera->setChecked(true);
    Select("ZEV5");
    celvix::AppState& s = State();
    EXPECT_EQ(s.CameraModel, "ZEV5");
    EXPECT_EQ(s.CameraId, "ZEV5S-0");
    EXPECT_EQ(BinsEnabled(), (std::array<bool, 4>{true, true, true, true}));
    // The save areas are indexed by bin mode from 0; OverscanRect below is indexed from 1.
    EXPECT_EQ(s.SaveAreaTable[0], (celvix::Rect16{40, 40, 3336, 2496}));
    EXPECT_EQ(s.SaveAreaTable[2], (celvix::Rect16{20, 9, 1112, 832}));
    EXPECT_EQ(s.SaveAreaTable[3], (celvix::Rect16{16, 11, 832, 624}));
    // Overscan by bin mode, x and y first as the table gives them.
    EXPECT_EQ(s.OverscanRect.x[1], 3486);
    EXPECT_EQ(s.OverscanRect.y[1], 30);
    EXPECT_EQ(s.OverscanRect.width[1], 30);
    EXPECT_EQ(s.OverscanRect.height[1], 2450);
    EXPECT_EQ(s.OverscanRect.x[4], 876);
    EXPECT_EQ(s.OverscanRect.height[4], 600);
    EXPECT_EQ(s.OverscanRect.x[0], 0) << "entry 0 is never used";
    // ZEV5 takes the TKB7 board, where ZEV7PRO below takes TKB4.
    EXPECT_EQ(s.CoolerTKB4, 0);
    EXPECT_EQ(s.CoolerTKB7, 1);
    EXPECT_EQ(s.ShortExposureThreshold, 0);
    EXPECT_TRUE(Form7->GroupBoxFineTone->isEnabled());
    EXPECT_TRUE(Form7->GroupBoxMotorHeating->isEnabled());
    EXPECT_FALSE(Form().MenuColorCamera->isChecked());
    EXPECT_TRUE(Form().MenuColorCamera->isEnabled());
    for (auto* group : {Form().UIPreview, Form().UIFocus, Form().UICapture, Form().UIHistgram}) {
        EXPECT_TRUE(group->isEnabled()) << group->objectName().toStdString();
    }
    EXPECT_TRUE(Form().UIPreview->Opened());
    // ZEV5 reads no camera code on selection, so opening its camera is its only transport call.
    EXPECT_EQ(Functions(), std::vector<std::string>{"ZEVUSB_Open ZEV5S-0"});
    // The scan set the caption; the selection keeps it.
    EXPECT_EQ(Form().windowTitle(), "Celvix V3.12[ZEV5] FW Version3-1-10");
}

TEST_F(CameraMenu, SelectionStepsThatOnlySomeModelsTake) {
    {
        SCOPED_TRACE("ZEV7PRO sets up its TKB4 board after opening the camera");
        // The camera is opened first, then one write with request 0xC4 and three bytes; the middle
        // byte is not checked.
        Select("ZEV7PRO");
        const auto calls = fakeusb::Calls();
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].function, "ZEVUSB_Open");
        EXPECT_EQ(calls[1].function, "ZEVUSB_vTXD");
        EXPECT_EQ(calls[1].id, "ZEV7P-0");
        EXPECT_EQ(calls[1].request, 0xC4);
        ASSERT_EQ(calls[1].bytes.size(), 3u);
        EXPECT_EQ(calls[1].bytes[0], 100);
        EXPECT_EQ(calls[1].bytes[2], 4);
        EXPECT_EQ(State().CoolerTKB4, 1);
        EXPECT_EQ(State().CoolerTKB7, 0);
        Item("ZEV7PRO")->setChecked(false);
    }
    {
        SCOPED_TRACE("ZEV76 keeps Capture and Focus closed and enables Live");
        // Live is disabled and Capture opened beforehand, so the test can see the selection change
        // both.
        Form().ButtonLivePreview->setEnabled(false);
        Form().UICapture->SetOpened(true);
        Select("ZEV76");
        EXPECT_TRUE(Form().UICapture->isEnabled());
        EXPECT_FALSE(Form().UICapture->Opened());
        EXPECT_FALSE(Form().UIFocus->Opened());
        EXPECT_TRUE(Form().UIPreview->Opened());
        EXPECT_TRUE(Form().ButtonLivePreview->isEnabled());
        Item("ZEV76")->setChecked(false);
    }
    {
        SCOPED_TRACE("ZEV6 sets the short-exposure threshold, which later models keep");
        Select("ZEV6");
        // The ZEV52 selection that follows does not reset the threshold to 0.
        EXPECT_EQ(State().ShortExposureThreshold, 10);
        Item("ZEV6")->setChecked(false);
        Select("ZEV52");
        EXPECT_EQ(State().ShortExposureThreshold, 10);
        Item("ZEV52")->setChecked(false);
    }
    {
        SCOPED_TRACE("ZEV37 leaves the colour option to the user and offers fine tone only");
        Select("ZEV37");
        // ZEV37 neither sets nor clears the colour option: its checked state is whatever the
        // selections before it left.
        EXPECT_TRUE(Form().MenuColorCamera->isChecked());
        EXPECT_TRUE(Form().MenuColorCamera->isEnabled());
        EXPECT_TRUE(Form7->GroupBoxFineTone->isEnabled());
        EXPECT_FALSE(Form7->GroupBoxMotorHeating->isEnabled());
        Item("ZEV37")->setChecked(false);
    }
    {
        SCOPED_TRACE("ZEV2 and ZEV6L fix the colour option whatever came before");
        // The two land on opposite states, both with the option greyed out, so the user cannot
        // change it.
        Select("ZEV2");
        EXPECT_FALSE(Form().MenuColorCamera->isChecked());
        EXPECT_FALSE(Form().MenuColorCamera->isEnabled());
        Item("ZEV2")->setChecked(false);
        Select("ZEV6L");
        EXPECT_TRUE(Form().MenuColorCamera->isChecked());
        EXPECT_FALSE(Form().MenuColorCamera->isEnabled());
    }
}

TEST_F(CameraMenu, CameraCodeFlagFollowsByteSevenOrIsSetWithoutARead) {
    struct Case {
        const char* model;
        uint8_t byte7;
        uint8_t flagBefore;
        uint8_t flag;
        bool reads;
    };
    // Reading models set the flag to whether byte 7 is nonzero (0 gives 0; 1, 5 and 0x80 give 1).
    // ZEV34 and ZEV52 set it to 1 without a read. ZEV5 ignores byte 7 and keeps the flag as it
    // was.
    const Case cases[] = {
        {"ZEV6", 0, 1, 0, true},   {"ZEV6", 5, 0, 1, true},  {"ZEV6PRO", 0x80, 0, 1, true},
        {"ZEV2", 1, 0, 1, true},   {"ZEV6L", 0, 1, 0, true}, {"ZEV34", 0, 0, 1, false},
        {"ZEV52", 0, 0, 1, false}, {"ZEV5", 7, 0, 0, false}, {"ZEV5", 7, 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " byte 7 = " + std::to_string(c.byte7));
        // Set before each case so that a model which leaves the flag alone shows up as keeping it.
        State().CameraCodeFlag = c.flagBefore;
        Select(c.model, CameraCode(c.byte7));
        EXPECT_EQ(State().CameraCodeFlag, c.flag);
        const auto calls = Functions();
        // The count of code reads for this camera must be 1 exactly when the model reads the code,
        // and 0 otherwise.
        EXPECT_EQ(std::ranges::count(calls, "ZEVUSB_vRXD " + std::string(FindModel(c.model)->cameraId)),
                  c.reads ? 1 : 0);
        Item(c.model)->setChecked(false);
    }
}

TEST_F(CameraMenu, AFailedCameraCodeReadSaysSoAndSelectsNothing) {
    for (const ModelProfile& profile : celvix::models::ModelProfiles()) {
        if (profile.selection.cameraCode != celvix::models::CameraCodeRule::ReadFromCamera) {
            continue;
        }
        SCOPED_TRACE(std::string(profile.name));
        // ZEV5 selected and Capture open; the model's camera found by a later scan.
        Select("ZEV5");
        Form().UICapture->SetOpened(true);
        ScanWith({"ZEV5", profile.name});
        // The flag and the threshold are set to values a successful selection would overwrite, so
        // a change of either one would show.
        State().CameraCodeFlag = 1;
        State().ShortExposureThreshold = 0;
        const QString caption = Form().windowTitle();
        const QSize bitmap = Form().PreviewBitmap.size();
        const auto saveArea = State().SaveAreaTable;
        const bool colour = Form().MenuColorCamera->isChecked();
        const std::vector<std::string> enabled = EnabledItems();
        prompts_.messages.clear();
        fakeusb::Reset();
        // The read fails, so its bytes, byte 7 included, must not be used.
        fakeusb::QueueAnswer(Kind::ControlIn, {false, CameraCode(9)});

        QAction* item = Item(profile.name);
        item->trigger();

        ASSERT_EQ(prompts_.messages.size(), 1u);
        EXPECT_TRUE(prompts_.messages[0].text.contains(QString::fromLatin1(profile.name)));
        EXPECT_EQ(prompts_.messages[0].caption, "ERROR");
        // The code is read before anything else, and its failure stops the selection before any
        // camera is closed or opened.
        EXPECT_EQ(Functions(), std::vector<std::string>{"ZEVUSB_vRXD " + std::string(profile.cameraId)})
            << "only the code was asked for: no camera opened or closed";
        // The trigger had checked the item; the failure unchecks it again, while ZEV5 stays
        // checked.
        EXPECT_FALSE(item->isChecked());
        EXPECT_TRUE(Item("ZEV5")->isChecked());
        EXPECT_EQ(EnabledItems(), enabled);
        EXPECT_EQ(State().CameraModel, "ZEV5");
        EXPECT_EQ(State().CameraId, "ZEV5S-0");
        EXPECT_EQ(State().CameraCodeFlag, 1);
        EXPECT_EQ(State().ShortExposureThreshold, 0);
        EXPECT_EQ(State().SaveAreaTable, saveArea);
        EXPECT_EQ(State().CoolerTKB7, 1);
        EXPECT_EQ(Form().PreviewBitmap.size(), bitmap);
        EXPECT_EQ(Form().MenuColorCamera->isChecked(), colour);
        EXPECT_EQ(Form().windowTitle(), caption);
        EXPECT_TRUE(Form().UICapture->Opened());
        // Deselects ZEV5 and closes its camera, so the next pass's Select starts with the item
        // unchecked.
        Item("ZEV5")->trigger();
    }
}

TEST_F(CameraMenu, Zev4CaptionNamesItsMemoryVariantAndItsCameraIsNeitherOpenedNorClosed) {
    // The product table has no ZEV4, so no scan finds one; its item is reached as if it had.
    for (auto [byte7, caption] : {std::pair<uint8_t, const char*>{0, "Celvix V3.12[ZEV4] 1024B version"},
                                  std::pair<uint8_t, const char*>{3, "Celvix V3.12[ZEV4] 512B version"}}) {
        // The item is checked by hand and its handler called directly, so no scan or trigger is
        // involved; the caption reads 1024B for byte 7 equal to 0 and 512B for 3.
        fakeusb::Reset();
        fakeusb::QueueAnswer(Kind::ControlIn, {true, CameraCode(byte7)});
        Item("ZEV4")->setChecked(true);
        Form().MZEV4Click();
        EXPECT_EQ(Form().windowTitle(), caption);
        EXPECT_EQ(Functions(), std::vector<std::string>{"ZEVUSB_vRXD ZEV4S-0"});

        fakeusb::Reset();
        // This trigger unchecks the item: deselection resets the model and id without any
        // transport call.
        Item("ZEV4")->trigger();
        EXPECT_TRUE(fakeusb::Calls().empty()) << "no closeCamera for ZEV4";
        EXPECT_EQ(State().CameraModel, "ZEV000");
        EXPECT_EQ(State().CameraId, "ZEV00-0");
    }
}

TEST_F(CameraMenu, DeselectingClosesTheCameraAndTheGroupsAndKeepsTheRest) {
    Select("ZEV5");
    // Capture is opened so the deselection can be seen to close it.
    Form().UICapture->SetOpened(true);
    const auto saveArea = State().SaveAreaTable;
    fakeusb::Reset();
    Item("ZEV5")->trigger();

    EXPECT_FALSE(Item("ZEV5")->isChecked());
    // The only call is the close for the camera that was open.
    EXPECT_EQ(Functions(), std::vector<std::string>{"ZEVUSB_Close ZEV5S-0"});
    EXPECT_EQ(State().CameraModel, "ZEV000");
    EXPECT_EQ(State().CameraId, "ZEV00-0");
    // The groups are closed but stay enabled.
    for (auto* group : {Form().UIPreview, Form().UIFocus, Form().UICapture}) {
        EXPECT_FALSE(group->Opened()) << group->objectName().toStdString();
        EXPECT_TRUE(group->isEnabled()) << group->objectName().toStdString();
    }
    // The save areas, the cooler board and the bins all stay as the selection set them.
    EXPECT_EQ(State().SaveAreaTable, saveArea);
    EXPECT_EQ(State().CoolerTKB7, 1);
    EXPECT_EQ(BinsEnabled(), (std::array<bool, 4>{true, true, true, true}));
    // Its own item stays usable; every other item waits for the next scan.
    EXPECT_EQ(EnabledItems(), std::vector<std::string>{"ZEV5"});
}

TEST_F(CameraMenu, Vrn9pIsSelectedWithoutCameraOrGroupsAndUncheckingItDoesNothing) {
    Select("VRN9P");
    EXPECT_EQ(State().CameraModel, "VRN9P");
    EXPECT_EQ(State().CameraId, "VRN9P-0");
    // No camera is opened, not even a code read is made, though the model is still recorded.
    EXPECT_TRUE(fakeusb::Calls().empty());
    // Preview is marked opened even though all three groups are disabled.
    EXPECT_TRUE(Form().UIPreview->Opened());
    for (auto* group : {Form().UIPreview, Form().UIFocus, Form().UICapture}) {
        EXPECT_FALSE(group->isEnabled()) << group->objectName().toStdString();
    }
    EXPECT_EQ(BinsEnabled(), (std::array<bool, 4>{true, true, false, false}));
    EXPECT_EQ(State().SaveAreaTable[0], (celvix::Rect16{0, 0, 1436, 1050}));

    // Unchecking makes no call and leaves the model and id as they were, unlike the deselection of
    // ZEV5.
    Item("VRN9P")->trigger();
    EXPECT_FALSE(Item("VRN9P")->isChecked());
    EXPECT_EQ(State().CameraModel, "VRN9P");
    EXPECT_TRUE(fakeusb::Calls().empty());
    // It can be checked again at once.
    Item("VRN9P")->trigger();
    EXPECT_EQ(State().CameraModel, "VRN9P");
    EXPECT_TRUE(prompts_.messages.empty());
}

TEST_F(CameraMenu, ACheckedBinTheNewModelLacksMovesToOneByOne) {
    struct Case {
        const char* model;
        QRadioButton* TForm1::*checkedBefore;
        QRadioButton* TForm1::*checkedAfter;
    };
    // ZEV52 lacks 3x3 but keeps 4x4; ZEV7 lacks 4x4; ZEVR9K lacks 2x2; ZEV5 has every bin. Only a
    // checked bin the model lacks falls back to 1x1.
    const Case cases[] = {
        {"ZEV52", &TForm1::RadioButtonBin33, &TForm1::RadioButtonBin11},
        {"ZEV52", &TForm1::RadioButtonBin44, &TForm1::RadioButtonBin44},
        {"ZEV7", &TForm1::RadioButtonBin44, &TForm1::RadioButtonBin11},
        {"ZEVR9K", &TForm1::RadioButtonBin22, &TForm1::RadioButtonBin11},
        {"ZEV5", &TForm1::RadioButtonBin33, &TForm1::RadioButtonBin33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        (Form().*c.checkedBefore)->setChecked(true);
        Select(c.model);
        // Member pointers let one table name which radio button to check beforehand and which one
        // to expect afterwards.
        EXPECT_TRUE((Form().*c.checkedAfter)->isChecked());
        Item(c.model)->setChecked(false);
    }
}

TEST_F(CameraMenu, ScanAndModelItemsAreBlockedWhileAnAcquisitionRuns) {
    Select("ZEV5");
    ScanWith({"ZEV5", "ZEV52"});
    fakeusb::Reset();

    // While this flag is set, the aboutToShow handler disables Scan and every model item.
    State().AcquireBusy = 1;
    emit Form().Camera1->aboutToShow();
    EXPECT_FALSE(Form().ScanCamera1->isEnabled());
    EXPECT_TRUE(EnabledItems().empty());

    // Clicks that reach the handlers anyway (the menu was open before the acquisition began).
    Form().ScanCamera1Click();
    Item("ZEV52")->setChecked(true);
    Form().MZEV52Click();
    Item("ZEV5")->setChecked(false);
    Form().MZEV5Click();
    EXPECT_TRUE(fakeusb::Calls().empty()) << "nothing may reopen or close the camera under a download";
    EXPECT_EQ(State().CameraModel, "ZEV5");
    EXPECT_FALSE(Item("ZEV52")->isChecked());
    EXPECT_TRUE(Item("ZEV5")->isChecked());

    // Clearing the flag and showing the menu again restores exactly the items the last scan found.
    State().AcquireBusy = 0;
    emit Form().Camera1->aboutToShow();
    EXPECT_TRUE(Form().ScanCamera1->isEnabled());
    EXPECT_EQ(EnabledItems(), (std::vector<std::string>{"ZEV5", "ZEV52"}));
}

TEST_F(CameraMenu, ASecondModelFoundBySelectionLeavesTheFirstCheckedAndOpen) {
    Select("ZEV5");
    ScanWith({"ZEV5", "ZEV52"});
    fakeusb::Reset();
    // The new camera is opened without closing ZEV5's first: the record holds only the Open.
    Item("ZEV52")->trigger();
    EXPECT_EQ(State().CameraModel, "ZEV52");
    EXPECT_TRUE(Item("ZEV5")->isChecked());
    // The earlier item stays checked but is disabled, so it cannot be unchecked from the menu.
    EXPECT_FALSE(Item("ZEV5")->isEnabled());
    EXPECT_EQ(Functions(), std::vector<std::string>{"ZEVUSB_Open ZEV52-0"});

    // A scan that no longer finds the selected camera keeps the selection.
    ScanWith({});
    EXPECT_EQ(State().CameraModel, "ZEV52");
    // The selected item stays checked but is disabled, because the scan did not find its camera.
    EXPECT_TRUE(Item("ZEV52")->isChecked());
    EXPECT_FALSE(Item("ZEV52")->isEnabled());
}

TEST_F(CameraMenu, SelectionRereadsTheAdvancedSettings) {
    // Written before start, so the program reads these values as it comes up.
    WriteSettings(
        "[Phase]\n1=1\n2=2\n3=3\n4=0\n5=1\n6=2\n7=3\n8=1\n[MotorHeating]\nValue=2\n"
        "[CLAMP]\nValue=1\n[Slowest Speed]\nValue=1\n[TEC Protect]\nValue=0\n");
    Form();
    // Motor heating value 2 checks its second button, which shows the file was read at start.
    ASSERT_TRUE(Form7->RadioButtonMotorHeating2->isChecked());
    // What the window shows has drifted from the file since start.
    Form7->RadioButtonMotorHeating0->setChecked(true);
    Form7->TrackBar1->SetPosition(3);
    Form7->CheckBoxCLAMP->setChecked(false);
    // Only TEC Protect changes, from 0 to 1, so a checked TEC box proves that the file is read
    // again at selection and not taken from start.
    WriteSettings(
        "[Phase]\n1=1\n2=2\n3=3\n4=0\n5=1\n6=2\n7=3\n8=1\n[MotorHeating]\nValue=2\n"
        "[CLAMP]\nValue=1\n[Slowest Speed]\nValue=1\n[TEC Protect]\nValue=1\n");
    prompts_.messages.clear();

    Select("ZEV58");
    EXPECT_EQ(Form7->TrackBar1->Position(), 1);
    EXPECT_EQ(Form7->TrackBar8->Position(), 1);
    // Two bits per phase, phase 1 at the top: 1,2,3,0,1,2,3,1 gives 01 10 11 00 01 10 11 01.
    EXPECT_EQ(Form7->FineTone(), 0b0110110001101101);
    EXPECT_TRUE(Form7->CheckBoxCLAMP->isChecked());
    EXPECT_TRUE(Form7->CheckBoxSLOW->isChecked());
    EXPECT_TRUE(Form7->CheckBoxTEC->isChecked());
    EXPECT_TRUE(Form7->RadioButtonMotorHeating0->isChecked()) << "ZEV58 leaves the motor heating";
    EXPECT_TRUE(prompts_.messages.empty());
    Item("ZEV58")->setChecked(false);

    // ZEV5 restores the motor heating too, with the warning a user's choice shows.
    Select("ZEV5");
    EXPECT_TRUE(Form7->RadioButtonMotorHeating2->isChecked());
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_EQ(prompts_.messages[0].caption, "Please confirm it");
    Item("ZEV5")->setChecked(false);

    // A value that names no button leaves them as they are.
    Form7->RadioButtonMotorHeating1->setChecked(true);
    // Only the motor heating value changes, to 3, which matches none of its buttons.
    celvix::IniFile(SettingsPath(), celvix::files::FoundBy::kProgram)
        .WriteInteger("MotorHeating", "Value", 3);
    Select("ZEV5");
    EXPECT_TRUE(Form7->RadioButtonMotorHeating1->isChecked());

    // Models without a re-read leave the window alone.
    Item("ZEV5")->setChecked(false);
    Form7->TrackBar1->SetPosition(3);
    // ZEV37 makes no re-read, so the position set just before survives.
    Select("ZEV37");
    EXPECT_EQ(Form7->TrackBar1->Position(), 3);
}

}  // namespace
