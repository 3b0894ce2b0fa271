/*
 * Builds, once, a profile for each entry of the USB product table. The id's first five characters,
 * the interface GUID and the bulk pipe come from the table; everything else starts at plain
 * old-layout values and is overwritten by the kTraits row with the same id. The vector is not
 * changed after it is built, so pointers from FindProfile and the span from AllProfiles stay valid
 * for the rest of the program.
 */
#include "sim/camera/ProductProfiles.h"

#include <algorithm>
#include <vector>

#include "usb/ProductTable.h"

namespace celvix::sim {
namespace {

// What differs from a plain old-layout camera without cooler board or wheel. Products that the
// program has no model for keep the plain profile.
struct Traits {
    std::string_view productId;
    RegisterLayout layout;
    ModelFamily family;
    CoolerBoardKind cooler;
    FilterWheelFormat filterWheel;
    bool colour;
    OverscanSide overscanSide;
    uint16_t overscanColumns;
    // Nanoseconds per sample at normal, high and slowest speed. ReadoutMs multiplies this by the
    // sample count, so 1,000,008 samples at 200 ns take 201 ms.
    std::array<uint32_t, 3> readoutNsPerSample;
};

// Timing shared by the old-layout rows, in the order normal, high, slowest.
constexpr std::array<uint32_t, 3> kOldReadout{200, 80, 400};

using enum RegisterLayout;
using enum ModelFamily;
using enum OverscanSide;
constexpr auto kNoBoard = CoolerBoardKind::None;
constexpr auto Tkb4 = CoolerBoardKind::Tkb4;
constexpr auto Tkb7 = CoolerBoardKind::Tkb7;
constexpr auto kNoWheel = FilterWheelFormat::None;
constexpr auto Prefixed = FilterWheelFormat::Prefixed;
constexpr auto Single = FilterWheelFormat::Single;

// The new-layout cameras must be read out within the buffering wait their routines allow
// (ZEV5: 12, 4 and 20 s at binning 1; ZEV58: 0.5 s; ZEV63: 1 s).
constexpr Traits kTraits[] = {
    {"ZEV4P", Old, Vrn4p, Tkb4, kNoWheel, false, Right, 12, kOldReadout},
    {"ZEV7P", Old, Zev7Pro, Tkb4, kNoWheel, false, Right, 13, kOldReadout},
    {"ZEV7S", Old, Zev7Pro, kNoBoard, kNoWheel, false, Right, 13, kOldReadout},
    {"ZEV2S", Old, Plain, Tkb7, Single, false, Left, 40, kOldReadout},
    {"ZEV6P", Old, Zev6, Tkb7, kNoWheel, true, Right, 96, kOldReadout},
    {"ZEV6S", Old, Zev6, kNoBoard, kNoWheel, true, Right, 96, kOldReadout},
    {"ZEV6L", Old, Zev6L, Tkb7, kNoWheel, true, Right, 200, kOldReadout},
    {"ZEV5S", New, NewLayout, Tkb7, Prefixed, false, Right, 200, {1000, 330, 1900}},
    {"ZEV5L", Old, Plain, Tkb7, Single, true, Right, 200, kOldReadout},
    {"ZEV34", Old, Zev34, Tkb7, kNoWheel, true, Right, 160, kOldReadout},
    {"ZEV37", New, NewLayout, Tkb7, Single, true, Right, 24, {150, 60, 300}},
    {"ZEV52", Old, Zev52, Tkb7, kNoWheel, true, Right, 180, kOldReadout},
    {"ZEV58", New, NewLayout, Tkb7, Single, false, Left, 40, {40, 30, 50}},
    {"ZEV63", New, NewLayout, Tkb7, Single, false, Left, 40, {50, 40, 55}},
    {"VRN9P", Old, Vrn4p, Tkb7, kNoWheel, false, Right, 12, kOldReadout},
    {"VRN4P", Old, Vrn4p, Tkb7, kNoWheel, false, Right, 12, kOldReadout},
    {"ZEV83", Old, Plain, Tkb7, Single, false, Right, 48, kOldReadout},
    {"ZEV89", Old, Plain, Tkb7, Single, false, Right, 250, kOldReadout},
    {"ZEV76", Old, Plain, Tkb7, Single, false, Right, 200, kOldReadout},
    {"ZEV71", Old, Plain, Tkb7, Single, true, Right, 8, kOldReadout},
    {"ZEV4E", Old, Vrn4p, Tkb7, Single, false, Right, 12, kOldReadout},
};

// Firmware 3-1-10, no variant flag.
constexpr std::array<uint8_t, 10> kCameraCode{0x31, 0x0A, 0, 0, 0, 0, 0, 0, 0, 0};

// Field-by-field copy of the product table's interface id into a Windows GUID.
GUID ToGuid(const usb::InterfaceClassId& id) {
    GUID guid{id.data1, id.data2, id.data3, {}};
    std::copy(id.data4.begin(), id.data4.end(), guid.Data4);
    return guid;
}

std::vector<ProductProfile> BuildProfiles() {
    std::vector<ProductProfile> profiles;
    for (const usb::Product& product : usb::kProductTable) {
        // Defaults for a product without a traits row: old layout, plain encoder, no cooler board
        // or wheel, monochrome, and 96 overscan columns on the right.
        ProductProfile profile{std::string_view(product.id, 5),
                               ToGuid(product.interfaceClass),
                               product.bulkInPipe,
                               Old,
                               Plain,
                               kNoBoard,
                               kNoWheel,
                               false,
                               Right,
                               96,
                               kOldReadout,
                               kCameraCode};
        // The loop does not stop at a match, so if two rows shared an id the later one would win;
        // a row whose id is not in the product table is never used.
        for (const Traits& traits : kTraits) {
            if (traits.productId == profile.productId) {
                profile.layout = traits.layout;
                profile.family = traits.family;
                profile.cooler = traits.cooler;
                profile.filterWheel = traits.filterWheel;
                profile.colour = traits.colour;
                profile.overscanSide = traits.overscanSide;
                profile.overscanColumns = traits.overscanColumns;
                profile.readoutNsPerSample = traits.readoutNsPerSample;
            }
        }
        profiles.push_back(profile);
    }
    return profiles;
}

// Built on first call; the function-local static is initialised once even when several threads
// call at the same time.
const std::vector<ProductProfile>& Profiles() {
    static const std::vector<ProductProfile> profiles = BuildProfiles();
    return profiles;
}

}  // namespace

const ProductProfile* FindProfile(std::string_view productId) {
    // Ids shorter than five characters never match; longer ones are cut to five, so extra
    // characters are ignored.
    if (productId.size() < 5) {
        return nullptr;
    }
    productId = productId.substr(0, 5);
    for (const ProductProfile& profile : Profiles()) {
        if (profile.productId == productId) {
            return &profile;
        }
    }
    return nullptr;
}

std::span<const ProductProfile> AllProfiles() {
    return Profiles();
}

}  // namespace celvix::sim
