/*
 * Checks what the Stop button does against a scripted camera library whose recorded calls the
 * tests read back. Arm clears those calls and sets the shared State (model, busy flag, abort
 * flag). It also turns on Timer1 and the capture group, so every press starts from the same state.
 * For the listed models with an acquisition running, a press must write one force-stop byte
 * through ZEVUSB_iTXD, set AbortRequested and turn Timer1 off. Any other model, or no running
 * acquisition, must leave the calls, the flag and the timer untouched. The last test presses Stop
 * from a progress-bar signal inside DownloadFrame and checks that the read still completes.
 */
#include <QProgressBar>
#include <string>
#include <vector>

#include "app/main/Download.h"
#include "app/main/tests/DownloadFixture.h"
#include "platform/widgets/EventPump.h"
#include "platform/widgets/GlyphButton.h"
#include "platform/widgets/GroupBar.h"

namespace scripted = celvix::scripted;

namespace {

// The interrupt commands sent, as (camera, bytes).
std::vector<std::pair<std::string, std::vector<uint8_t>>> InterruptWrites() {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> writes;
    // Only ZEVUSB_iTXD calls are kept, in the order they were made, so a test can compare the
    // exact sequence of interrupts.
    for (const auto& call : scripted::Calls()) {
        if (call.function == "ZEVUSB_iTXD") {
            writes.emplace_back(call.id, call.bytes);
        }
    }
    return writes;
}

const std::vector<uint8_t> kForceStop = {0x00};

}  // namespace

class Stop : public DownloadFixture {
  protected:
    void Arm(const std::string& model, bool busy) {
        // Without the reset, each model in a loop would also see the writes left by the models
        // before it.
        scripted::Reset();
        State().CameraModel = model;
        State().AcquireBusy = busy ? 1 : 0;
        State().AbortRequested = 0;
        // The timer is switched on so the test can see whether Stop switched it off.
        form_->Timer1->SetEnabled(true);
        // As after a model selection; the window starts with the group disabled.
        form_->UICapture->setEnabled(true);
    }
};

TEST_F(Stop, ListedModelsGetOneForceStopWhileAnAcquisitionRuns) {
    // The lowercase "zev6l" and "vrn9p" are expected to get the stop too, so the model match must
    // ignore case.
    for (const char* model :
         {"ZEV4", "ZEV7", "ZEV7PRO", "ZEV6", "ZEV6PRO", "ZEV6L", "zev6l", "ZEV5", "ZEV34", "ZEV37", "ZEV52",
          "ZEV58", "ZEV63", "ZEV76", "ZEV83", "ZEV89", "VRN4P", "VRN9P", "vrn9p"}) {
        Arm(model, true);
        form_->ButtonStopClick();
        using Write = std::pair<std::string, std::vector<uint8_t>>;
        // The command goes to the current camera id, not to the model name. Here it is the
        // fixture's ZEV5S-0; the download test sets ZEV6L-0 and expects that id instead.
        EXPECT_EQ(InterruptWrites(), (std::vector<Write>{{"ZEV5S-0", kForceStop}})) << model;
        EXPECT_EQ(State().AbortRequested, 1) << model;
        EXPECT_FALSE(form_->Timer1->Enabled()) << model;
    }
}

TEST_F(Stop, OtherModelsOrNoAcquisitionGetNothing) {
    struct Case {
        const char* model;
        bool busy;
    };
    // The near misses (a prefix, a trailing space, an empty name, longer names such as ZEV4PRO)
    // show that the whole name must match. Listed models with busy false show that the busy flag
    // is also required.
    const Case cases[] = {
        {"ZEV2", true},  {"ZEV5L", true},  {"ZEV71", true},  {"ZEV4PRO", true},
        {"ZEV4E", true}, {"ZEVR9K", true}, {"ZEV000", true}, {"", true},
        {"ZEV5 ", true}, {"ZEV", true},    {"ZEV5", false},  {"ZEV6L", false},
    };
    for (const Case& c : cases) {
        Arm(c.model, c.busy);
        form_->ButtonStopClick();
        EXPECT_TRUE(scripted::Calls().empty()) << c.model;
        EXPECT_EQ(State().AbortRequested, 0) << c.model;
        EXPECT_TRUE(form_->Timer1->Enabled()) << c.model;
    }
    // Nothing running also leaves a timer that was off as it was.
    Arm("ZEV5", false);
    // With no acquisition running, Stop must not switch on a timer that was off.
    form_->Timer1->SetEnabled(false);
    form_->ButtonStopClick();
    EXPECT_FALSE(form_->Timer1->Enabled());
}

TEST_F(Stop, EveryPressSendsItsOwnForceStop) {
    Arm("ZEV52", true);
    // These presses go through the button itself. The second press is not suppressed even though
    // AbortRequested is already 1.
    form_->ButtonStop->click();
    form_->ButtonStop->click();
    EXPECT_EQ(InterruptWrites().size(), 2u);
    EXPECT_EQ(State().AbortRequested, 1);
}

// Stop is pressed while a frame downloads, as a handler nested in the wait.
TEST_F(Stop, APressDuringADownloadStopsTheCameraAndTheReadGoesOn) {
    Arm("ZEV6L", true);
    form_->Timer1->SetEnabled(false);
    State().CameraId = "ZEV6L-0";
    State().PacketSize = 1000;
    State().PacketCount = 3;
    // Three packets of 1000 bytes, one every 300 ms, keep the read running for about 900 ms. That
    // leaves room for a press while the read is still going.
    scripted::SetFrameScript({.firstPacketMs = 300, .packetIntervalMs = 300});
    // QProgressBar emits valueChanged only when the value changes, so starting at 50 makes the
    // download's first update emit it.
    form_->ProgressBarCapture->setValue(50);
    bool pressed = false;
    auto connection = QObject::connect(form_->ProgressBarCapture, &QProgressBar::valueChanged, [&] {
        // Only the first emission presses Stop. Every press sends its own force-stop, so without
        // this guard the later progress updates would add more writes.
        if (!pressed) {
            pressed = true;
            form_->ButtonStop->click();
        }
    });

    auto outcome = form_->DownloadFrame(celvix::DownloadRequest{
        celvix::DownloadMode::Capture, form_->ProgressBarCapture, "Downloading...", 0});
    // Disconnecting before the checks keeps the lambda, which captures locals by reference, from
    // running again.
    QObject::disconnect(connection);

    EXPECT_EQ(outcome, celvix::DownloadOutcome::Complete);
    using Write = std::pair<std::string, std::vector<uint8_t>>;
    EXPECT_EQ(InterruptWrites(), (std::vector<Write>{{"ZEV6L-0", kForceStop}}));
    EXPECT_EQ(State().AbortRequested, 1);
    auto reads = scripted::Reads();
    ASSERT_EQ(reads.size(), 1u);
    auto calls = scripted::Calls();
    ASSERT_EQ(calls.size(), 1u);
    // The write happened before the read ended, so it was sent from the handler nested in the
    // wait.
    EXPECT_LT(calls[0].atMs, reads[0].endMs) << "the stop went out while the read ran";
}
