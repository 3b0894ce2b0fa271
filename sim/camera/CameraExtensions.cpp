#include "sim/camera/CoolerBoard.h"
#include "sim/camera/SimulatedCamera.h"

namespace celvix::sim {

// Each camera made by SimulatedCamera::Create passes through here once, before it is attached.
// Parts of a camera that depend on its profile beyond the core (cooler boards by
// Profile().cooler, for instance) install their handlers here.
void InstallExtensions(SimulatedCamera& camera) {
    InstallCoolerBoard(camera);
}

}  // namespace celvix::sim
