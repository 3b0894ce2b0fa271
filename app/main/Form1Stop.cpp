// The STOP button of the capture group.
#include <algorithm>
#include <array>
#include <string_view>

#include "app/main/MainWindow.h"
#include "app/view/ModelName.h"
#include "camctl/ZevCam.h"
#include "platform/widgets/EventPump.h"
#include "platform/widgets/GlyphButton.h"
#include "platform/widgets/Handlers.h"
#include "platform/win/Clock.h"

namespace {

// One test of the model name: one name, or two.
struct StopTest {
    std::string_view name;
    std::string_view otherName = {};
};

// The models whose running exposure Stop ends, tested in this order. The others (ZEV2, ZEV5L,
// ZEV71, ZEV4PRO, ZEV4E, ZEVR9K) run their exposure to the end.
constexpr std::array<StopTest, 16> kStopModels = {{
    {"ZEV4"},
    {"ZEV7"},
    {"ZEV7PRO"},
    {"ZEV6"},
    {"ZEV6PRO"},
    {"ZEV6L"},
    {"ZEV5"},
    {"ZEV34"},
    {"ZEV37"},
    {"ZEV52"},
    {"ZEV58"},
    {"ZEV63"},
    {"ZEV76"},
    {"ZEV83"},
    {"ZEV89"},
    {"VRN4P", "VRN9P"},
}};

}  // namespace

bool TForm1::StopReachesCamera() const {
    if (state_.AcquireBusy != 1) {
        return false;
    }
    return std::ranges::any_of(kStopModels, [this](const StopTest& test) {
        return celvix::ModelNameIs(state_.CameraModel, test.name) ||
               (!test.otherName.empty() && celvix::ModelNameIs(state_.CameraModel, test.otherName));
    });
}

void TForm1::ButtonStopClick() {
    if (!StopReachesCamera()) {
        return;
    }
    Timer1->SetEnabled(false);
    if (state_.AbortRequested == 0) {
        state_.AbortTick = GetTickCount();
    }
    sendForceStop(state_.CameraId.c_str());
    // The capture's exposure wait ends at its next test.
    state_.AbortRequested = 1;
}

void TForm1::ConnectStopHandler() {
    celvix::handlers::Connect(ButtonStop, &QToolButton::clicked, this, &TForm1::ButtonStopClick);
}
