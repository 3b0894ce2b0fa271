// The profiles the road takes from the model table: the focus window of each model around the
// focus point, for single and live focus frames.
#include <gtest/gtest.h>

#include <string>

#include "app/main/Acquisition.h"
#include "app/main/CameraModels.h"

namespace {

using celvix::acquisition::FocusProfile;
using celvix::acquisition::LiveFocusProfile;
using celvix::models::FindModel;

struct Window {
    uint16_t skipTop;
    uint16_t skipBottom;
    bool operator==(const Window&) const = default;
};

void PrintTo(const Window& window, std::ostream* out) {
    *out << "(" << window.skipTop << ", " << window.skipBottom << ")";
}

Window FocusWindowOf(const char* model, int y, bool live) {
    const celvix::models::ModelProfile* profile = FindModel(model);
    const celvix::acquisition::FrameProfile frame =
        live ? LiveFocusProfile(*profile->focus, *profile->liveFocus, y) : FocusProfile(*profile->focus, y);
    return {frame.geometry.skipTop, frame.geometry.skipBottom};
}

TEST(FocusWindow, FollowsTheFocusPointWithEachModelsClamps) {
    struct Case {
        const char* model;
        int y;
        bool live;
        Window window;
    };
    const Case cases[] = {
        // Below the low test the low clamp; above the high test the high clamp, which need
        // not join the formula.
        {"ZEV4", 49, false, {0, 680}},
        {"ZEV4", 50, false, {0, 580}},
        {"ZEV4", 290, false, {480, 100}},
        {"ZEV4", 291, false, {580, 0}},
        {"ZEV5", 24, false, {0, 2374}},
        {"ZEV5", 25, false, {0, 2174}},
        {"ZEV5", 569, false, {2474, 0}},
        {"ZEV34", 300, false, {250, 691}},
        {"ZEV34", 842, false, {941, 0}},
        {"ZEV76", 300, false, {1100, 1020}},
        {"ZEV76", 556, false, {2320, 0}},
        {"ZEV6L", 408, false, {716, 99}},
        {"ZEV4PRO", 120, false, {140, 510}},
        // The live focus has clamps of its own for some models.
        {"ZEV4", 49, true, {0, 770}},
        {"ZEV4", 50, true, {0, 580}},
        {"ZEV4", 291, true, {580, 0}},
        {"ZEV6L", 408, true, {815, 0}},
        {"ZEV63", 300, true, {1100, 2628}},
        {"ZEV63", 24, true, {0, 3928}},
        // The ZEV6's high test lies far above its bottom constant: past the bottom, the window
        // takes the upper clamp rather than a lower skip wrapped below zero.
        {"ZEV6", 482, false, {914, 1}},
        {"ZEV6", 483, false, {965, 0}},
        {"ZEV6", 1000, false, {965, 0}},
        {"ZEV6", 500, true, {965, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FocusWindowOf(c.model, c.y, c.live), c.window)
            << c.model << " y " << c.y << (c.live ? " live" : "");
    }
}

// Whatever the focus point, no model's window skips more lines than its sensor has.
TEST(FocusWindow, NeverWrapsForAnyFocusPoint) {
    for (const celvix::models::ModelProfile& profile : celvix::models::ModelProfiles()) {
        if (profile.focus == nullptr || !profile.focus->window) {
            continue;
        }
        for (bool live : {false, true}) {
            if (live && profile.liveFocus == nullptr) {
                continue;
            }
            for (int y : {-5, 0, 1, 24, 25, 49, 50, 100, 500, 1000, 2000, 5000, 65535, 70000}) {
                const Window window = FocusWindowOf(std::string(profile.name).c_str(), y, live);
                EXPECT_LE(window.skipTop, 4200) << profile.name << " y " << y;
                EXPECT_LE(window.skipBottom, 4200) << profile.name << " y " << y;
            }
        }
    }
}

}  // namespace
