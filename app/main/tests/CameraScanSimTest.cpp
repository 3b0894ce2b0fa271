// The Camera menu end to end: ZEVCAM, the transport and simulated cameras on the device registry.
#include <QAction>
#include <QGroupBox>
#include <QRadioButton>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/main/CameraModels.h"
#include "app/main/Form7.h"
#include "app/main/MainWindow.h"
#include "app/main/tests/ProgramFixture.h"
#include "camctl/ZevCam.h"
#include "platform/widgets/GroupBar.h"
#include "platform/win/Clock.h"
#include "platform/win/Library.h"
#include "platform/winusb/DeviceRegistry.h"
#include "sim/camera/SimulatedCamera.h"

namespace {

namespace winusb = celvix::winusb;
using celvix::models::FindModel;
using celvix::models::ModelProfile;
using celvix::sim::SimulatedCamera;

// Starts the program on a virtual clock for each test and attaches simulated cameras to the device
// registry. TearDown drops the program, closes every model's camera id, and fails if any device
// file or claimed interface remains before it detaches all devices.
class CameraMenuWithCameras : public ProgramFixture {
  protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        celvix::library::ClearOverrides();
        program_ = Start();
    }

    void TearDown() override {
        // The program is released first, so its own closes happen before the leak counts are read.
        program_.reset();
        for (const ModelProfile& profile : celvix::models::ModelProfiles()) {
            // Closes by every camera id of the table, whether or not that camera was plugged in.
            closeCamera(std::string(profile.cameraId).c_str());
        }
        EXPECT_EQ(winusb::OpenFileCount(), 0u) << "device files left open";
        EXPECT_EQ(winusb::ClaimedInterfaceCount(), 0u) << "interfaces not freed";
        winusb::DetachAll();
    }

    // A failed creation or attach is recorded as a test failure, but the possibly null camera is
    // still returned.
    std::shared_ptr<SimulatedCamera> Plug(const char* productId) {
        auto camera = SimulatedCamera::Create(productId);
        EXPECT_TRUE(camera) << productId;
        if (camera) {
            EXPECT_NE(camera->Attach(), winusb::kNoDevice);
        }
        return camera;
    }

    static void SetCameraCode(SimulatedCamera& camera, std::array<uint8_t, 10> code) {
        camera.WithState([&](celvix::sim::CameraState& state) {
            state.cameraCode = code;
            return 0;
        });
    }

    TForm1& Form() { return program_->MainWindow(); }
    celvix::AppState& State() { return program_->State(); }

    QAction* Item(std::string_view model) {
        // The action is found by the row's menuItem object name, so the model must be a row of the
        // table.
        return Form().findChild<QAction*>(QString::fromLatin1(FindModel(model)->menuItem));
    }

    // Results follow table order, so expected vectors are written in table order.
    std::vector<std::string> EnabledItems() {
        std::vector<std::string> enabled;
        for (const ModelProfile& profile : celvix::models::ModelProfiles()) {
            if (Item(profile.name)->isEnabled()) {
                enabled.emplace_back(profile.name);
            }
        }
        return enabled;
    }

    // Members are destroyed in reverse order, so the virtual clock stays in force until program_
    // is gone.
    celvix::clock::VirtualTimeScope time_{1'000'000};
    std::unique_ptr<celvix::Program> program_;
};

TEST_F(CameraMenuWithCameras, ScanEnablesExactlyTheItemsOfTheCamerasPresent) {
    auto zev5 = Plug("ZEV5S");
    auto zev52 = Plug("ZEV52");
    Form().ScanCamera1->trigger();

    // ZEV4 and ZEVR9K have no product of their own, so nothing answers their probes.
    EXPECT_EQ(EnabledItems(), (std::vector<std::string>{"ZEV5", "ZEV52"}));
    EXPECT_EQ(Item("ZEV5")->text(), "[ZEV5]");
    EXPECT_EQ(Item("ZEV52")->text(), "[ZEV52]");
    EXPECT_EQ(Form().windowTitle(), "Celvix V3.12[ZEV52] FW Version3-1-10");
    // The probes leave the cameras found open.
    EXPECT_EQ(winusb::OpenFileCount(zev5->Id()), 1u);
    EXPECT_EQ(winusb::OpenFileCount(zev52->Id()), 1u);
    // A scan that finds cameras raises no prompt.
    EXPECT_TRUE(prompts_.messages.empty());
}

TEST_F(CameraMenuWithCameras, SelectingOpensTheCameraAndDeselectingClosesIt) {
    auto zev5 = Plug("ZEV5S");
    SetCameraCode(*zev5, {0x52, 0x07, 0, 0, 0, 0, 0, 0, 0, 0});
    Form().ScanCamera1->trigger();
    EXPECT_EQ(Form().windowTitle(), "Celvix V3.12[ZEV5] FW Version5-2-7");
    // Closes the handle the scan left open, so the selection below must open the camera itself.
    closeCamera("ZEV5S-0");
    ASSERT_EQ(winusb::OpenFileCount(zev5->Id()), 0u);

    // Checking 3 x 3 before selecting shows that the selection keeps an offered binning.
    Form().RadioButtonBin33->setChecked(true);
    Item("ZEV5")->trigger();
    EXPECT_EQ(winusb::OpenFileCount(zev5->Id()), 1u);
    EXPECT_EQ(State().CameraModel, "ZEV5");
    EXPECT_EQ(State().CameraId, "ZEV5S-0");
    EXPECT_TRUE(Form().RadioButtonBin33->isEnabled());
    EXPECT_TRUE(Form().RadioButtonBin33->isChecked());
    for (auto* group : {Form().UIPreview, Form().UIFocus, Form().UICapture, Form().UIHistgram}) {
        EXPECT_TRUE(group->isEnabled()) << group->objectName().toStdString();
    }
    EXPECT_TRUE(Form().UIPreview->Opened());
    EXPECT_EQ(Form().windowTitle(), "Celvix V3.12[ZEV5] FW Version5-2-7");

    // Triggering the checked item again deselects it and resets the model and id to the no-camera
    // values.
    Item("ZEV5")->trigger();
    EXPECT_EQ(winusb::OpenFileCount(zev5->Id()), 0u);
    EXPECT_EQ(State().CameraModel, "ZEV000");
    EXPECT_EQ(State().CameraId, "ZEV00-0");
    EXPECT_FALSE(Form().UIPreview->Opened());
    EXPECT_FALSE(Form().UIFocus->Opened());
    EXPECT_FALSE(Form().UICapture->Opened());
}

TEST_F(CameraMenuWithCameras, CameraCodeFlagFollowsByteSevenOfTheCamerasCode) {
    auto zev6 = Plug("ZEV6S");
    // A nonzero byte 7 (5) must set the flag to 1, and zero must clear it.
    for (uint8_t byte7 : {uint8_t{5}, uint8_t{0}}) {
        SCOPED_TRACE(byte7);
        SetCameraCode(*zev6, {0x31, 0x0A, 0, 0, 0, 0, 0, byte7, 0, 0});
        Form().ScanCamera1->trigger();
        Item("ZEV6")->trigger();
        EXPECT_EQ(State().CameraCodeFlag, byte7 != 0 ? 1 : 0);
        EXPECT_EQ(State().ShortExposureThreshold, 10);
        // Deselects, so the next pass selects afresh.
        Item("ZEV6")->trigger();
    }
}

TEST_F(CameraMenuWithCameras, ACameraThatCannotTellItsCodeIsFoundButNotSelected) {
    struct Case {
        const char* fault;
        std::function<void(SimulatedCamera&)> inject;  // on the next code read
    } cases[] = {
        {"failed", [](SimulatedCamera& camera) { camera.FailNext(winusb::kControlPipe, 1); }},
        {"cut short", [](SimulatedCamera& camera) { camera.ShortenNext(winusb::kControlPipe, 1, 9); }},
    };
    auto zev6 = Plug("ZEV6S");
    SetCameraCode(*zev6, {0x31, 0x0A, 0, 0, 0, 0, 0, 5, 0, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        // Cleared, so the check after the failed selection shows that the selection did not set
        // it.
        State().CameraCodeFlag = 0;
        // The fault hits the scan's code read: the item is still enabled, but the title lacks the
        // firmware part.
        c.inject(*zev6);
        Form().ScanCamera1->trigger();
        EXPECT_EQ(EnabledItems(), std::vector<std::string>{"ZEV6"});
        EXPECT_EQ(Form().windowTitle(), "Celvix V3.12[ZEV6]");
        prompts_.messages.clear();
        const std::string model = State().CameraModel;
        const bool groups = Form().UIPreview->isEnabled();

        // Injected again, so it hits the selection's own code read: one prompt, the item stays
        // unchecked, and the model, flag and group state stay as they were.
        c.inject(*zev6);
        Item("ZEV6")->trigger();
        EXPECT_EQ(prompts_.messages.size(), 1u);
        EXPECT_FALSE(Item("ZEV6")->isChecked());
        EXPECT_EQ(State().CameraModel, model);
        EXPECT_EQ(State().CameraCodeFlag, 0);
        EXPECT_EQ(Form().UIPreview->isEnabled(), groups);

        // Once the camera answers, the same item selects it.
        Form().ScanCamera1->trigger();
        EXPECT_EQ(Form().windowTitle(), "Celvix V3.12[ZEV6] FW Version3-1-10");
        Item("ZEV6")->trigger();
        EXPECT_EQ(State().CameraModel, "ZEV6");
        EXPECT_EQ(State().CameraCodeFlag, 1);
        Item("ZEV6")->trigger();
    }
}

TEST_F(CameraMenuWithCameras, AFrozenCameraDoesNotHangTheScan) {
    auto zev58 = Plug("ZEV58");
    // Even a frozen camera must still end the scan and enable its item. Thaw afterwards lets
    // TearDown close it.
    zev58->Freeze();
    Form().ScanCamera1->trigger();
    EXPECT_EQ(EnabledItems(), std::vector<std::string>{"ZEV58"});
    EXPECT_EQ(Form().windowTitle(), "Celvix V3.12[ZEV58]");
    zev58->Thaw();
}

TEST_F(CameraMenuWithCameras, Zev7proSetsUpItsCoolerBoard) {
    auto zev7 = Plug("ZEV7P");
    Form().ScanCamera1->trigger();
    // Clearing the log leaves only the selection's traffic, whose last control request is checked.
    zev7->ClearLog();
    Item("ZEV7PRO")->trigger();
    const auto log = zev7->Log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().pipe, winusb::kControlPipe);
    EXPECT_EQ(log.back().request, 0xC4);
    ASSERT_EQ(log.back().data.size(), 3u);
    EXPECT_EQ(log.back().data[0], 100);
    EXPECT_EQ(log.back().data[2], 4);
}

}  // namespace
