#pragma once

// Cameras attached by product id, as the environment variable CELVIX_SIM_CAMERAS asks.

#include <memory>
#include <string>
#include <vector>

#include "sim/camera/SimulatedCamera.h"

namespace celvix::sim {

// Attaches one camera showing the sky per product id of a comma-separated list ("ZEV5S,ZEV52");
// unknown ids are reported on stderr and skipped. Returns how many were attached.
int AttachCameras(const std::string& productIds);
// The cameras attached that way, in order.
std::vector<std::shared_ptr<SimulatedCamera>>& EnvironmentCameras();

}  // namespace celvix::sim
