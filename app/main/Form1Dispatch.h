#pragma once

// The loop the acquisition buttons share: the routine of each model test that names the
// selected model, then the button's own ending.
#include "app/main/CameraModels.h"
#include "app/main/MainWindow.h"

template <typename Tests, typename Entries, typename Finish>
bool TForm1::RunDispatched(const Tests& tests, const Entries& entries, Finish finish) {
    bool taken = false;
    try {
        for (const auto& test : tests) {
            if (celvix::models::ModelNameIn(state_.CameraModel, test.Names())) {
                (this->*entries[static_cast<size_t>(test.routine)])();
                taken = taken || frameTaken_;
            }
        }
    } catch (...) {
        // The window must not stay busy for ever after a failure.
        finish(false);
        throw;
    }
    finish(taken);
    return taken;
}
