// Entry point of the simulated back end: the device registry loads this library and calls it
// when CELVIX_SIM_CAMERAS names cameras.

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/win/Export.h"
#include "sim/camera/SimulatedCamera.h"
#include "sim/camera/SimulatedCameras.h"

namespace celvix::sim {

// Keeps each attached camera alive for the rest of the program; nothing removes entries.
std::vector<std::shared_ptr<SimulatedCamera>>& EnvironmentCameras() {
    static std::vector<std::shared_ptr<SimulatedCamera>> cameras;
    return cameras;
}

// Trims spaces around each comma-separated entry and upper-cases it, and skips empty entries.
// Entries that are not five characters long or have no profile are reported on stderr; a camera
// the transport cannot attach is dropped silently. Returns the number of cameras attached.
int AttachCameras(const std::string& productIds) {
    int attached = 0;
    size_t start = 0;
    // Using <= lets an empty last entry after a trailing comma run once and be skipped.
    while (start <= productIds.size()) {
        size_t end = productIds.find(',', start);
        if (end == std::string::npos) {
            end = productIds.size();
        }
        std::string id = productIds.substr(start, end - start);
        start = end + 1;
        while (!id.empty() && std::isspace(static_cast<unsigned char>(id.back()))) {
            id.pop_back();
        }
        size_t first = 0;
        while (first < id.size() && std::isspace(static_cast<unsigned char>(id[first]))) {
            ++first;
        }
        id = id.substr(first);
        for (char& c : id) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        if (id.empty()) {
            continue;
        }
        auto camera = id.size() == 5 ? SimulatedCamera::Create(id) : nullptr;
        if (!camera) {
            std::fprintf(stderr, "simulated cameras: unknown product id \"%s\"\n", id.c_str());
            continue;
        }
        camera->SetContentMode(ContentMode::Sky);
        if (camera->Attach() != winusb::kNoDevice) {
            EnvironmentCameras().push_back(std::move(camera));
            ++attached;
        }
    }
    return attached;
}

}  // namespace celvix::sim

// A null list or any exception gives 0, so no exception leaves the library.
CELVIX_EXPORT int CelvixSimAttachCameras(const char* productIds) {
    try {
        return productIds != nullptr ? celvix::sim::AttachCameras(productIds) : 0;
    } catch (...) {
        return 0;
    }
}
