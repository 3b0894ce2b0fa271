// The model table's readout paces against the simulated cameras: no camera of a model reads its
// sensor out slower than its row expects, at any readout speed, so the limits a close holds a
// camera to (the first block of a frame read as its exposure ends, a status poll that reads "not
// ready") never give up a healthy frame.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "app/main/Acquisition.h"
#include "app/main/AcquisitionRules.h"
#include "app/main/CameraModels.h"
#include "sim/camera/ProductProfiles.h"
#include "sim/camera/SimulatedCamera.h"

namespace {

using namespace celvix;
using models::ModelProfile;

// The camera of a model. The ZEV4 and the ZEVR9K have no product id of their own: they run on a
// camera of the same readout, as in the capture tests.
const sim::ProductProfile* CameraOf(const ModelProfile& model) {
    if (model.name == "ZEV4") {
        return sim::FindProfile("ZEV6L");
    }
    if (model.name == "ZEVR9K") {
        return sim::FindProfile("ZEV83");
    }
    return sim::FindProfile(model.cameraId);
}

// Every frame a model takes: its capture bins, its preview and focus frames and their live ones.
std::vector<acquisition::FrameProfile> FramesOf(const ModelProfile& model) {
    std::vector<acquisition::FrameProfile> frames;
    for (uint8_t bin = 1; bin <= models::kBinModes; ++bin) {
        if (auto capture = acquisition::CaptureProfile(*model.capture, bin, 0)) {
            frames.push_back(*capture);
        }
    }
    if (model.preview != nullptr) {
        frames.push_back(acquisition::PreviewProfile(*model.preview));
        frames.push_back(acquisition::LivePreviewProfile(*model.preview));
    }
    if (model.focus != nullptr) {
        frames.push_back(acquisition::FocusProfile(*model.focus, 0));
        if (model.focus->live) {
            frames.push_back(acquisition::LiveFocusProfile(*model.focus, *model.focus->live, 0));
        }
    }
    return frames;
}

TEST(ReadoutPace, NoModelsCameraReadsOutSlowerThanItsRowExpects) {
    for (const ModelProfile& model : models::ModelProfiles()) {
        SCOPED_TRACE(std::string(model.name));
        const sim::ProductProfile* camera = CameraOf(model);
        ASSERT_NE(camera, nullptr);
        for (size_t speed = 0; speed < 3; ++speed) {
            EXPECT_GE(model.readoutNsPerSample[speed], camera->readoutNsPerSample[speed])
                << "speed " << speed;
        }
    }
}

// At whatever speed the camera reads out: the register may hold another than the frame asked for.
TEST(ReadoutPace, AHealthyCameraReadsEveryFrameOutWithinItsLimitsAtAClose) {
    for (const ModelProfile& model : models::ModelProfiles()) {
        const sim::ProductProfile* camera = CameraOf(model);
        ASSERT_NE(camera, nullptr) << model.name;
        sim::CameraState state;
        state.profile = camera;
        const uint32_t pace = models::SlowestReadoutNs(model.name);
        for (const acquisition::FrameProfile& frame : FramesOf(model)) {
            CcdSettings settings{};
            settings.LineSize = frame.geometry.lineSize;
            settings.LineCount = frame.geometry.lineCount;
            settings.LeadPixels = frame.lead.value_or(0);
            const uint32_t packet = frame.geometry.packetSize;
            for (uint8_t speed = 0; speed < 3; ++speed) {
                SCOPED_TRACE(std::string(model.name) + " " + std::to_string(settings.LineSize) + " x " +
                             std::to_string(settings.LineCount) + " at speed " + std::to_string(speed));
                sim::RegisterSettings registers;
                registers.lineSize = settings.LineSize;
                registers.lineCount = settings.LineCount;
                registers.leadPixels = settings.LeadPixels;
                registers.readoutSpeed = speed;
                settings.ReadoutSpeed = speed;
                const uint64_t readoutMs = state.ReadoutMs(registers);
                switch (frame.after) {
                    case models::AfterExposure::Download: {
                        // What the first block's limit allows beyond a frame already in memory.
                        const uint32_t allowance =
                            capture::FirstBlockMs(models::AfterExposure::Download, settings, packet, pace) -
                            capture::FirstBlockMs(models::AfterExposure::Buffering, settings, packet, pace);
                        EXPECT_GE(allowance, readoutMs);
                        break;
                    }
                    case models::AfterExposure::StatusPoll:
                        EXPECT_GE(capture::NotReadyAtCloseMs(settings, pace), readoutMs);
                        break;
                    case models::AfterExposure::Buffering:
                        break;
                }
            }
        }
    }
}

}  // namespace
