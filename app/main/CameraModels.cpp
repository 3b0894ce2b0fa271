#include "app/main/CameraModels.h"

#include <algorithm>
#include <cctype>

namespace celvix::models {
namespace {

using Area = std::optional<Rect16>;
using Frame = std::optional<FrameSize>;

constexpr Area kNone = std::nullopt;
constexpr Frame kNoFrame = std::nullopt;

constexpr Area R(uint16_t x, uint16_t y, uint16_t width, uint16_t height) {
    return Rect16{x, y, width, height};
}

constexpr Frame F(uint16_t width, uint16_t height) {
    return FrameSize{width, height};
}

// A model without an image area of its own uses the whole frame.
constexpr Area Whole(const Frame& frame) {
    return R(0, 0, frame->width, frame->height);
}

constexpr std::array<bool, kBinModes> kBins12{true, true, false, false};
constexpr std::array<bool, kBinModes> kBins124{true, true, false, true};
constexpr std::array<bool, kBinModes> kBins1234{true, true, true, true};
constexpr std::array<bool, kBinModes> kBin1{true, false, false, false};

// Frames of the capture routines that several models share.
constexpr std::array<Frame, kBinModes> kVrn4pFrames{F(1436, 1050), F(720, 525), kNoFrame, F(360, 263)};
constexpr std::array<Frame, kBinModes> kZev7Frames{F(800, 596), F(400, 298), kNoFrame, kNoFrame};
constexpr std::array<Frame, kBinModes> kZev6Frames{F(3328, 2030), F(1664, 1015), kNoFrame, F(832, 507)};
constexpr std::array<Frame, kBinModes> kZev5Frames{F(3584, 2574), F(1792, 1287), F(1196, 858), F(896, 644)};
constexpr std::array<Frame, kBinModes> kZev5lFrames{F(3584, 2574), F(1792, 1287), kNoFrame, F(896, 644)};
constexpr std::array<Frame, kBinModes> kZev63Frames{F(4144, 4128), F(2072, 2064), F(1380, 1376),
                                                    F(1036, 1032)};
constexpr std::array<Frame, kBinModes> kZev71Frames{F(1048, 1032), F(524, 516), kNoFrame, kNoFrame};
constexpr std::array<Frame, kBinModes> kZevr9kFrames{F(2088, 64), kNoFrame, kNoFrame, kNoFrame};

// Rectangles that several models share.
constexpr std::array<Area, kBinModes> kVrn4pArea{R(30, 12, 1392, 1038), R(20, 6, 696, 518), kNone,
                                                 R(10, 2, 346, 256)};
constexpr std::array<Area, kBinModes> kVrn4pOverscan{R(1424, 10, 30, 1000), R(716, 2, 15, 500), kNone,
                                                     R(0, 8, 7, 240)};
constexpr std::array<Area, kBinModes> kZev7Area{R(34, 13, 752, 582), R(21, 6, 376, 291), kNone, kNone};
constexpr std::array<Area, kBinModes> kZev7Overscan{R(787, 10, 30, 550), R(398, 2, 15, 280), kNone, kNone};
constexpr std::array<Area, kBinModes> kZev6Area{R(28, 12, 3040, 2016), R(17, 6, 1520, 1008), kNone,
                                                R(9, 0, 760, 504)};
constexpr std::array<Area, kBinModes> kZev6Overscan{R(3160, 100, 30, 1950), R(1590, 50, 15, 925), kNone,
                                                    R(790, 25, 7, 480)};
constexpr std::array<Area, kBinModes> kZev5Area{R(40, 40, 3336, 2496), R(24, 17, 1668, 1248),
                                                R(20, 9, 1112, 832), R(16, 11, 832, 624)};
constexpr std::array<Area, kBinModes> kZev5Overscan{R(3486, 30, 30, 2450), R(1750, 20, 15, 1200),
                                                    R(1170, 10, 15, 800), R(876, 5, 7, 600)};
constexpr std::array<Area, kBinModes> kNoAreas{kNone, kNone, kNone, kNone};

constexpr std::array<Area, kBinModes> WholeFrames(const std::array<Frame, kBinModes>& frames,
                                                  const std::array<bool, kBinModes>& bins) {
    std::array<Area, kBinModes> areas{};
    for (size_t i = 0; i < areas.size(); ++i) {
        if (bins[i] && frames[i]) {
            areas[i] = Whole(frames[i]);
        }
    }
    return areas;
}

constexpr SelectionColumns Vrn4pFamily(uint8_t tkb4, uint8_t tkb7) {
    return {.bins = kBins124,
            .previewBitmap = {720, 525},
            .imageArea = kVrn4pArea,
            .overscan = kVrn4pOverscan,
            .coolerTkb4 = tkb4,
            .coolerTkb7 = tkb7,
            .enablesLivePreview = true};
}

constexpr SelectionColumns Zev7Family(uint8_t tkb4, bool setsUpTkb4) {
    return {.bins = kBins12,
            .previewBitmap = {400, 298},
            .imageArea = kZev7Area,
            .overscan = kZev7Overscan,
            .coolerTkb4 = tkb4,
            .setsUpTkb4 = setsUpTkb4};
}

constexpr SelectionColumns Zev6Family(uint8_t tkb7, std::optional<uint8_t> threshold) {
    return {.bins = kBins124,
            .previewBitmap = {780, 507},
            .imageArea = kZev6Area,
            .overscan = kZev6Overscan,
            .coolerTkb7 = tkb7,
            .colourChecked = true,
            .cameraCode = CameraCodeRule::ReadFromCamera,
            .shortExposureThreshold = threshold};
}

constexpr std::array<ModelProfile, kModelCount> kProfiles{{
    {.name = "ZEV4",
     .menuItem = "MZEV4",
     .designCaption = "ZEV4",
     .cameraId = "ZEV4S-0",
     .scanCaption = "[ZEV4]",
     .captureFrame = {F(2160, 1560), F(1080, 780), kNoFrame, F(540, 390)},
     .selection = {.bins = kBins124,
                   .previewBitmap = {540, 390},
                   .imageArea = {R(41, 9, 2088, 1550), R(24, 4, 1044, 773), kNone, R(13, 2, 521, 387)},
                   .overscan = {R(2140, 15, 30, 1400), R(1070, 8, 15, 750), kNone, R(535, 3, 7, 350)},
                   .coolerTkb7 = 1,
                   .colourChecked = true,
                   .cameraCode = CameraCodeRule::ReadFromCamera,
                   .captionFromCodeFlag = true,
                   .opensCamera = false,
                   .deselect = DeselectRule::ResetOnly}},
    {.name = "ZEV4PRO",
     .menuItem = "MZEV4P",
     .designCaption = "ZEV4PRO",
     .cameraId = "ZEV4P-0",
     .scanCaption = "[ZEV4PRO]",
     .captureFrame = kVrn4pFrames,
     .selection = Vrn4pFamily(1, 0)},
    {.name = "ZEV4E",
     .menuItem = "MZEV4E",
     .designCaption = "ZEV4E",
     .cameraId = "ZEV4E-0",
     .scanCaption = "[ZEV4E]",
     .captureFrame = kVrn4pFrames,
     .selection = Vrn4pFamily(0, 1)},
    {.name = "ZEV7",
     .menuItem = "MZEV7",
     .designCaption = "ZEV7",
     .cameraId = "ZEV7S-0",
     .scanCaption = "[ZEV7]",
     .captureFrame = kZev7Frames,
     .selection = Zev7Family(0, false)},
    {.name = "ZEV7PRO",
     .menuItem = "MZEV7P",
     .designCaption = "ZEV7PRO",
     .cameraId = "ZEV7P-0",
     .scanCaption = "[ZEV7PRO]",
     .captureFrame = kZev7Frames,
     .selection = Zev7Family(1, true)},
    {.name = "ZEV2",
     .menuItem = "MZEV2",
     .designCaption = "ZEV2",
     .cameraId = "ZEV2S-0",
     .scanCaption = "[ZEV2]",
     .captureFrame = {F(2112, 2072), F(1056, 1036), kNoFrame, F(528, 518)},
     .selection = {.bins = kBins124,
                   .previewBitmap = {528, 518},
                   .imageArea = {R(50, 12, 2048, 2048), R(30, 6, 1024, 1024), kNone, R(15, 4, 512, 512)},
                   .overscan = {R(8, 20, 30, 1950), R(8, 10, 15, 925), kNone, R(4, 8, 8, 480)},
                   .coolerTkb7 = 1,
                   .cameraCode = CameraCodeRule::ReadFromCamera}},
    {.name = "ZEV6L",
     .menuItem = "MZEV6L",
     .designCaption = "ZEV6L",
     .cameraId = "ZEV6L-0",
     .scanCaption = "[ZEV6L]",
     .captureFrame = {F(3328, 2030), F(1664, 1015), kNoFrame, F(832, 508)},
     .selection = {.bins = kBins124,
                   .previewBitmap = {832, 508},
                   .imageArea = {R(60, 12, 3040, 2016), R(36, 6, 1520, 1008), kNone, R(17, 2, 760, 504)},
                   .overscan = kZev6Overscan,
                   .coolerTkb7 = 1,
                   .colourChecked = true,
                   .cameraCode = CameraCodeRule::ReadFromCamera}},
    {.name = "ZEV6",
     .menuItem = "MZEV6",
     .designCaption = "ZEV6",
     .cameraId = "ZEV6S-0",
     .scanCaption = "[ZEV6]",
     .captureFrame = kZev6Frames,
     .selection = Zev6Family(0, 10)},
    {.name = "ZEV6PRO",
     .menuItem = "MZEV6P",
     .designCaption = "ZEV6PRO",
     .cameraId = "ZEV6P-0",
     .scanCaption = "[ZEV6PRO]",
     .captureFrame = kZev6Frames,
     .selection = Zev6Family(1, std::nullopt)},
    {.name = "ZEV5",
     .menuItem = "MZEV5",
     .designCaption = "ZEV5",
     .cameraId = "ZEV5S-0",
     .scanCaption = "[ZEV5]",
     .captureFrame = kZev5Frames,
     .selection = {.bins = kBins1234,
                   .previewBitmap = {880, 643},
                   .imageArea = kZev5Area,
                   .overscan = kZev5Overscan,
                   .coolerTkb7 = 1,
                   .fineToneGroup = true,
                   .motorHeatingGroup = true,
                   .colourEnabled = true,
                   .advancedReread = AdvancedReread::PhasesOptionsAndMotorHeating}},
    {.name = "ZEV5L",
     .menuItem = "MZEV5L",
     .designCaption = "ZEV5L",
     .cameraId = "ZEV5L-0",
     .scanCaption = "[ZEV5L]",
     .captureFrame = kZev5lFrames,
     .selection = {.bins = kBins124,
                   .previewBitmap = {896, 644},
                   .imageArea = kZev5Area,
                   .overscan = kZev5Overscan,
                   .coolerTkb7 = 1,
                   .colourChecked = true}},
    {.name = "ZEV34",
     .menuItem = "MZEV34",
     .designCaption = "ZEV34",
     .cameraId = "ZEV34-0",
     .scanCaption = "[ZEV34]",
     .captureFrame = {F(2816, 3940), F(1408, 1970), F(1408, 1970), F(704, 985)},
     .selection = {.bins = kBins124,
                   .previewBitmap = {704, 985},
                   .imageArea = {R(36, 28, 2612, 3896), R(19, 15, 1304, 1948), kNone, R(10, 7, 652, 972)},
                   .overscan = {R(2700, 100, 30, 3800), R(1350, 50, 15, 1980), kNone, R(670, 25, 7, 960)},
                   .coolerTkb7 = 1,
                   .colourChecked = true,
                   .cameraCode = CameraCodeRule::SetToOne}},
    {.name = "ZEV37",
     .menuItem = "MZEV37",
     .designCaption = "ZEV37",
     .cameraId = "ZEV37-0",
     .scanCaption = "[ZEV37]",
     .captureFrame = {F(4096, 2720), F(2048, 1360), F(1368, 906), F(1024, 680)},
     .selection = {.bins = kBins1234,
                   .previewBitmap = {1024, 680},
                   .imageArea = {R(34, 16, 4032, 2688), R(22, 9, 2016, 1344), R(18, 6, 1344, 896),
                                 R(15, 5, 1008, 672)},
                   .overscan = {R(4072, 12, 30, 2650), R(2041, 5, 15, 1340), R(1364, 2, 15, 850),
                                R(2, 3, 7, 650)},
                   .coolerTkb7 = 1,
                   .fineToneGroup = true,
                   .colourChecked = true,
                   .colourEnabled = true}},
    {.name = "ZEV52",
     .menuItem = "MZEV52",
     .designCaption = "ZEV52",
     .cameraId = "ZEV52-0",
     .scanCaption = "[ZEV52]",
     .captureFrame = {F(3328, 4640), F(1664, 2320), F(1664, 2320), F(832, 1160)},
     .selection = {.bins = kBins124,
                   .previewBitmap = {832, 1160},
                   .imageArea = {R(54, 8, 3080, 4612), R(28, 14, 1536, 2300), kNone, R(14, 8, 768, 1148)},
                   .overscan = {R(3220, 100, 30, 4560), R(1610, 50, 15, 2250), kNone, R(804, 20, 7, 1120)},
                   .coolerTkb7 = 1,
                   .colourChecked = true,
                   .cameraCode = CameraCodeRule::SetToOne}},
    {.name = "ZEV58",
     .menuItem = "MZEV58",
     .designCaption = "ZEV58",
     .cameraId = "ZEV58-0",
     .scanCaption = "[ZEV58]",
     .captureFrame = {F(3108, 3086), F(1556, 1543), F(1040, 1029), F(784, 778)},
     .selection = {.bins = kBins1234,
                   .previewBitmap = {784, 778},
                   .imageArea = {R(44, 22, 3056, 3056), R(27, 11, 1528, 1528), R(20, 3, 1018, 1018),
                                 R(19, 4, 764, 764)},
                   .overscan = {R(14, 5, 30, 3050), R(5, 2, 15, 1500), R(15, 3, 7, 950), R(13, 2, 5, 750)},
                   .coolerTkb7 = 1,
                   .fineToneGroup = true,
                   .advancedReread = AdvancedReread::PhasesAndOptions}},
    {.name = "ZEV63",
     .menuItem = "MZEV63",
     .designCaption = "ZEV63",
     .cameraId = "ZEV63-0",
     .scanCaption = "[ZEV63]",
     .captureFrame = kZev63Frames,
     .selection = {.bins = kBins1234,
                   .previewBitmap = {1036, 1032},
                   .imageArea = WholeFrames(kZev63Frames, kBins1234),
                   .overscan = {R(26, 10, 30, 4000), R(16, 7, 15, 2000), R(15, 2, 15, 1300),
                                R(13, 2, 7, 1000)},
                   .coolerTkb7 = 1,
                   .fineToneGroup = true,
                   .advancedReread = AdvancedReread::PhasesAndOptions}},
    {.name = "ZEV71",
     .menuItem = "MZEV71",
     .designCaption = "ZEV71",
     .cameraId = "ZEV71-0",
     .scanCaption = "[ZEV71]",
     .captureFrame = kZev71Frames,
     .selection = {.bins = kBins12,
                   .previewBitmap = {524, 516},
                   .imageArea = WholeFrames(kZev71Frames, kBins12),
                   .overscan = {R(1040, 30, 30, 1000), R(520, 20, 15, 500), kNone, kNone},
                   .coolerTkb7 = 1,
                   .colourChecked = true}},
    {.name = "ZEV76",
     .menuItem = "MZEV76",
     .designCaption = "ZEV76",
     .cameraId = "ZEV76-0",
     .scanCaption = "[ZEV76]",
     .captureFrame = {F(3584, 2520), F(1792, 1260), kNoFrame, F(896, 630)},
     .selection = {.bins = kBins124,
                   .previewBitmap = {896, 630},
                   .imageArea = {R(42, 13, 3320, 2496), R(24, 6, 1660, 1248), kNone, R(11, 3, 832, 623)},
                   .overscan = {R(3365, 10, 30, 1500), R(1718, 5, 15, 800), kNone, R(850, 8, 7, 500)},
                   .coolerTkb7 = 1,
                   .enablesLivePreview = true,
                   .closesCaptureAndFocus = true}},
    {.name = "ZEV83",
     .menuItem = "MZEV83",
     .designCaption = "ZEV83",
     .cameraId = "ZEV83-0",
     .scanCaption = "[ZEV83]",
     .captureFrame = {F(2048, 1500), F(1024, 750), kNoFrame, F(512, 375)},
     .selection = {.bins = kBins124,
                   .previewBitmap = {512, 375},
                   .imageArea = {R(50, 18, 1940, 1460), R(30, 10, 970, 730), kNone, R(14, 6, 485, 365)},
                   .overscan = {R(2000, 20, 30, 1400), R(1010, 10, 15, 900), kNone, R(500, 8, 7, 350)},
                   .coolerTkb7 = 1,
                   .enablesLivePreview = true}},
    {.name = "ZEV89",
     .menuItem = "MZEV89",
     .designCaption = "ZEV89",
     .cameraId = "ZEV89-0",
     .scanCaption = "[ZEV89]",
     .captureFrame = {F(3072, 2240), F(1536, 1120), kNoFrame, F(768, 560)},
     .selection = {.bins = kBins124,
                   .previewBitmap = {712, 560},
                   .imageArea = {R(50, 19, 2758, 2206), R(30, 10, 1378, 1104), kNone, R(15, 5, 688, 552)},
                   .overscan = {R(2960, 40, 50, 2100), R(1480, 20, 25, 1050), kNone, R(740, 10, 12, 525)},
                   .coolerTkb7 = 1,
                   .enablesLivePreview = true}},
    // Selected without opening the camera or enabling the mode groups; unchecking it does nothing.
    {.name = "VRN9P",
     .menuItem = "MVRN9P",
     .designCaption = "VRN9P",
     .cameraId = "VRN9P-0",
     .scanCaption = "[VRN9PRO]",
     .captureFrame = kVrn4pFrames,
     .selection = {.bins = kBins12,
                   .previewBitmap = {720, 525},
                   .imageArea = WholeFrames(kVrn4pFrames, kBins12),
                   .overscan = kNoAreas,
                   .coolerTkb7 = 1,
                   .enablesModeGroups = false,
                   .opensCamera = false,
                   .deselect = DeselectRule::Nothing}},
    {.name = "VRN4P",
     .menuItem = "MVRN4P",
     .designCaption = "VRN4P",
     .cameraId = "VRN4P-0",
     .scanCaption = "[VRN4PRO]",
     .captureFrame = kVrn4pFrames,
     .selection = Vrn4pFamily(0, 1)},
    {.name = "ZEVR9K",
     .menuItem = "MZEVR9K",
     .designCaption = "ZEV-R9K",
     .cameraId = "ZEVR9-0",
     .scanCaption = "[ZEVR9K]",
     .captureFrame = kZevr9kFrames,
     .selection = {.bins = kBin1,
                   .previewBitmap = {2048, 100},
                   .imageArea = WholeFrames(kZevr9kFrames, kBin1),
                   .overscan = kNoAreas,
                   .coolerTkb7 = 1,
                   .enablesLivePreview = true}},
}};

constexpr std::array<std::string_view, kModelCount> kScanOrder{
    "ZEV4",  "ZEV4E",   "ZEV2",  "ZEV5",  "ZEV5L", "ZEV6PRO", "ZEV6L", "ZEV6",
    "ZEV34", "ZEV7PRO", "ZEV7",  "ZEV37", "ZEV52", "ZEV4PRO", "ZEV58", "ZEV63",
    "ZEV71", "ZEV76",   "ZEV83", "ZEV89", "VRN4P", "VRN9P",   "ZEVR9K"};

}  // namespace

std::span<const ModelProfile> ModelProfiles() {
    return kProfiles;
}

bool ModelNameIs(std::string_view cameraModel, std::string_view name) {
    return std::ranges::equal(cameraModel, name, [](char a, char b) {
        return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
    });
}

bool ModelNameIn(std::string_view cameraModel, std::span<const std::string_view> names) {
    return std::ranges::any_of(names, [&](std::string_view name) { return ModelNameIs(cameraModel, name); });
}

const ModelProfile* FindModel(std::string_view cameraModel) {
    for (const ModelProfile& profile : kProfiles) {
        if (ModelNameIs(cameraModel, profile.name)) {
            return &profile;
        }
    }
    return nullptr;
}

int ModelIndex(const ModelProfile& profile) {
    return static_cast<int>(&profile - kProfiles.data());
}

std::span<const std::string_view> ScanOrder() {
    return kScanOrder;
}

}  // namespace celvix::models
