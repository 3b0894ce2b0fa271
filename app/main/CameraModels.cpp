/*
 * Holds the camera tables as compile-time constants: each routine's columns (capture by bin
 * branch, preview with its live variant, focus with its live variant), each model's profile that
 * points into them, and the order models are scanned in. Small constexpr builders fill the fields
 * that routines of one kind share. An immediately invoked lambda, or With, changes the odd field
 * after a builder. A model's capture frames and its whole-frame image areas are derived from the
 * routine tables at compile time. The public functions at the end hand out only references, spans
 * and pointers into these static tables, so they stay valid for the program's life; name lookups
 * go through ModelNameIs and take the first match in table order.
 */
#include "app/main/CameraModels.h"

#include <algorithm>
#include <cctype>
#include <ranges>

namespace celvix::models {
namespace {

using Area = std::optional<Rect16>;
using Frame = std::optional<FrameSize>;

// Fills a bin mode that has no rectangle, as at bin 3 of the models whose bins are 1, 2 and 4.
constexpr Area kNone = std::nullopt;

// Wraps a Rect16 in the optional Area so table rows can mix rectangles with kNone. Arguments go x,
// y, width, height, so R(30, 12, 1392, 1038) starts at column 30, row 12.
constexpr Area R(uint16_t x, uint16_t y, uint16_t width, uint16_t height) {
    return Rect16{x, y, width, height};
}

// A model without an image area of its own uses the whole frame.
constexpr Area Whole(const Frame& frame) {
    // Dereferences the optional without a check, so the caller must pass a frame that holds a
    // value; WholeFrames tests each one first. A 1048 x 1032 frame yields R(0, 0, 1048, 1032).
    return R(0, 0, frame->width, frame->height);
}

// --- Capture routines ---

using enum Conversion;
using Bins = std::array<std::optional<CaptureGeometry>, kBinModes>;
// Stands for a bin mode the routine cannot capture: CaptureProfile gives no profile for that bin,
// and CaptureFrames leaves its frame empty.
constexpr std::optional<CaptureGeometry> kNoBranch = std::nullopt;

// A bin branch whose lead is the 0 written ahead of it.
constexpr CaptureGeometry G(uint8_t hBin, uint8_t vBin, uint16_t lineSize, uint16_t lineCount,
                            uint32_t packetSize, FrameSize frame, Conversion conversion = None) {
    // Fields not named here keep CaptureGeometry's own defaults. C++20 requires the designators to
    // follow the order in which the members are declared.
    return {.hBin = hBin,
            .vBin = vBin,
            .lineSize = lineSize,
            .lineCount = lineCount,
            .packetSize = packetSize,
            .frame = frame,
            .conversion = conversion};
}

// A bin branch that sends its own lead.
constexpr CaptureGeometry GL(uint8_t hBin, uint8_t vBin, uint16_t lineSize, uint16_t lineCount,
                             uint32_t packetSize, uint16_t lead, FrameSize frame,
                             Conversion conversion = None) {
    // Builds through G and then sets only the lead, so a GL branch differs from the matching G
    // branch in nothing else.
    CaptureGeometry geometry = G(hBin, vBin, lineSize, lineCount, packetSize, frame, conversion);
    geometry.lead = lead;
    return geometry;
}

// Adds a second lead beside the branch's own. Only Zev6's bins 1 and 2 carry one: 1500 and 1250,
// against their own leads of 2500 and 2300.
constexpr CaptureGeometry WithCodeFlagLead(CaptureGeometry geometry, uint16_t lead) {
    geometry.leadWithCodeFlag = lead;
    return geometry;
}

// Sets the branch's SkipTop and SkipBottom. Only Zev52's bin 3 branch uses it: it reads 200 lines,
// with 800 skipped at the top and 170 at the bottom.
constexpr CaptureGeometry WithSkip(CaptureGeometry geometry, uint16_t top, uint16_t bottom) {
    geometry.skipTop = top;
    geometry.skipBottom = bottom;
    return geometry;
}

// Overrides reg46 for one branch only. Vrn4p's bin 4 branch takes 200, while its routine's columns
// carry 30 from OldLayout.
constexpr CaptureGeometry WithReg46(CaptureGeometry geometry, uint8_t reg46) {
    geometry.reg46 = reg46;
    return geometry;
}

// Below and UpTo fill the same Thresholds rule from a and b and differ only in aInclusive: false
// here, true in UpTo. TimerOffAtStart and TimerOffInPass read the rule together with the exposure
// length.
constexpr TimerRule Below(uint32_t a, uint32_t b) {
    return {.policy = TimerPolicy::Thresholds, .a = a, .aInclusive = false, .b = b};
}
constexpr TimerRule UpTo(uint32_t a, uint32_t b) {
    return {.policy = TimerPolicy::Thresholds, .a = a, .aInclusive = true, .b = b};
}
// These two rules carry only a policy; their a and b stay at the defaults, so nothing compares
// against them.
constexpr TimerRule kTimerAtOnce{.policy = TimerPolicy::AtOnce};
constexpr TimerRule kTimerWhenWaitEnds{.policy = TimerPolicy::WhenWaitEnds};

// The old-layout routines that only read the frame and differ in little else.
constexpr CaptureColumns OldLayout(CaptureRoutine routine, std::string_view name, bool trigger, uint8_t reg46,
                                   TimerRule timer, const Bins& bins) {
    // Fixes the old register layout and the Threshold short-exposure rule. Everything it does not
    // name, such as after, texts and bufferingMs, keeps the CaptureColumns defaults. An entry that
    // needs one more field changes it in a lambda after the call.
    return {.routine = routine,
            .name = name,
            .layout = RegisterLayout::Old,
            .trigger = trigger,
            .reg46 = reg46,
            .shortExposure = ShortExposureRule::Threshold,
            .timer = timer,
            .bins = bins};
}

// The new-layout routines that buffer the frame in the camera before it is read.
constexpr CaptureColumns Buffered(CaptureRoutine routine, std::string_view name, uint32_t bufferingMs,
                                  const Bins& bins) {
    // Copies one buffering wait into all three bin 1 waits (normal, high, slowest readout), so
    // Zev58 waits 500 ms and Zev63 waits 1000 ms at any speed. Zev5's waits differ by speed
    // (12000, 4000 and 20000 ms), so its entry is written out in full instead.
    return {.routine = routine,
            .name = name,
            .layout = RegisterLayout::New,
            .trigger = true,
            .darkAndSlowest = true,
            .fineTone = true,
            .clamp = true,
            .writesReg57 = true,
            .reg46 = 30,
            .timer = kTimerWhenWaitEnds,
            .after = AfterExposure::Buffering,
            .bufferingMs = {bufferingMs, bufferingMs, bufferingMs},
            .bins = bins};
}

// Builds a FrameSize, width first and then height.
constexpr FrameSize Fr(uint16_t width, uint16_t height) {
    return {width, height};
}

// Frames as the ZEV6L readout sends them at 1 x 1, 2 x 2 and 2 x 4.
constexpr Bins Zev6lBins(FrameSize bin1, uint16_t lead1, FrameSize bin2, uint16_t lead2, uint32_t packet4,
                         FrameSize bin4) {
    // Leaves bin 3 without a branch. Bin 4 is read as 2 x 4, with a line twice the frame's width
    // and a lead of 0: ZEV4's 540 x 390 bin 4 frame comes as 390 lines of 1080. Bins 1 and 2
    // always use packet 26624, while bin 4's packet is passed in.
    return {GL(1, 1, bin1.width, bin1.height, 26624, lead1, bin1, Zev6lBin11),
            GL(2, 2, bin2.width, bin2.height, 26624, lead2, bin2, Zev6lBin22), kNoBranch,
            GL(2, 4, uint16_t(2 * bin4.width), bin4.height, packet4, 0, bin4, Zev6lBin44)};
}

// Frames the camera sends in image order, one line per frame row.
constexpr CaptureGeometry Square(uint8_t bin, FrameSize frame, uint32_t packetSize) {
    // Sets hBin and vBin both to bin, reads one line of the frame's width per frame row, and
    // applies no conversion. Square(2, Fr(1556, 1543), 40960) reads 1543 lines of 1556 in
    // 40960-byte packets.
    return G(bin, bin, frame.width, frame.height, packetSize, frame);
}

// Cap reads entry static_cast<size_t>(routine), so each entry must sit at the index of its enum
// value, and a new routine goes in at its enum position. Zev52's bin 3 branch reads a 200-line
// strip whose frame matches bin 2 (1664 x 2320). Zev4, Zev6L, Zev7, Zev5 and Zev37 are written out
// in full; Zev5 and Zev37 need columns that no builder takes (triggerCheck, StatusPoll, status
// texts).
constexpr std::array<CaptureColumns, kCaptureRoutineCount> kCaptureRoutines{{
    {.routine = CaptureRoutine::Zev4,
     .name = "ZEV4_CAP",
     .layout = RegisterLayout::Old,
     .reg19 = 1,
     .reg46 = 100,
     .timer = Below(3000, 3000),
     .bins = Zev6lBins(Fr(2160, 1560), 1200, Fr(1080, 780), 1120, 842752, Fr(540, 390))},
    {.routine = CaptureRoutine::Zev6L,
     .name = "ZEV6L_CAP",
     .layout = RegisterLayout::Old,
     .reg19 = 1,
     .reg46 = 100,
     .timer = Below(5000, 5000),
     .bins = Zev6lBins(Fr(3328, 2030), 1200, Fr(1664, 1015), 1120, 1690624, Fr(832, 508))},
    {.routine = CaptureRoutine::Zev7,
     .name = "ZEV7_CAP",
     .layout = RegisterLayout::Old,
     .fineTone = true,
     .clamp = true,
     .writesReg57 = true,
     .reg46 = 30,
     .timer = kTimerAtOnce,
     .bins = {G(1, 1, 800, 596, 954368, Fr(800, 596), Zev7Bin11),
              G(2, 2, 400, 298, 238592, Fr(400, 298), Zev7Bin22), kNoBranch, kNoBranch}},
    Buffered(CaptureRoutine::Zev58, "ZEV58_CAP", 500,
             {Square(1, Fr(3108, 3086), 40960), Square(2, Fr(1556, 1543), 40960),
              Square(3, Fr(1040, 1029), 4096), Square(4, Fr(784, 778), 4096)}),
    OldLayout(CaptureRoutine::Zev52, "ZEV52_CAP", false, 30, Below(5000, 5000),
              {GL(1, 1, 3328, 4680, 33280, 1190, Fr(3328, 4640), Zev52Bin11),
               GL(1, 2, 3328, 2340, 33280, 1190, Fr(1664, 2320), Zev52Bin22),
               WithSkip(GL(1, 99, 3328, 200, 33280, 1190, Fr(1664, 2320), Zev52Strip), 800, 170),
               GL(1, 4, 3328, 1170, 33280, 1190, Fr(832, 1160), Zev52Bin44)}),
    Buffered(CaptureRoutine::Zev63, "ZEV63_CAP", 1000,
             {Square(1, Fr(4144, 4128), 7168), Square(2, Fr(2072, 2064), 7168),
              Square(3, Fr(1380, 1376), 4096), Square(4, Fr(1036, 1032), 4096)}),
    OldLayout(CaptureRoutine::Zev34, "ZEV34_CAP", false, 30, Below(3000, 9000),
              {GL(1, 1, 2816, 3964, 28160, 1190, Fr(2816, 3940), Zev34Bin11),
               GL(1, 2, 2816, 1982, 28160, 1190, Fr(1408, 1970), Zev34Bin22),
               GL(1, 99, 2816, 991, 28160, 1190, Fr(1408, 1970), Zev34Strip),
               GL(1, 4, 2816, 992, 28160, 1190, Fr(704, 985), Zev34Bin44)}),
    {.routine = CaptureRoutine::Zev5,
     .name = "ZEV5_CAP",
     .layout = RegisterLayout::New,
     .darkAndSlowest = true,
     .fineTone = true,
     .clamp = true,
     .motorHeating = true,
     .reg46 = 30,
     .timer = kTimerWhenWaitEnds,
     .after = AfterExposure::Buffering,
     .bufferingMs = {12000, 4000, 20000},
     .triggerCheck = true,
     .bins = {Square(1, Fr(3584, 2574), 7168), Square(2, Fr(1792, 1287), 7168),
              Square(3, Fr(1196, 858), 1024), Square(4, Fr(896, 644), 1024)}},
    OldLayout(CaptureRoutine::Zev2, "ZEV2_CAP", true, 10, UpTo(5000, 5000),
              {GL(1, 1, 2112, 2072, 2917376, 0, Fr(2112, 2072), DropLead),
               GL(2, 2, 1056, 1036, 40960, 0, Fr(1056, 1036), DropLead), kNoBranch,
               G(2, 4, 1056, 518, 4096, Fr(528, 518), HalveWidth)}),
    OldLayout(CaptureRoutine::Zev5L, "ZEV5L_CAP", true, 30, Below(3000, 5000),
              {GL(1, 1, 3584, 2574, 50176, 1150, Fr(3584, 2574), DropLead),
               GL(2, 2, 1792, 1287, 7168, 1100, Fr(1792, 1287), DropLead), kNoBranch,
               G(2, 4, 1792, 644, 1024, Fr(896, 644), HalveWidth)}),
    // The register block's lead goes to the conversion too, so the image starts where the
    // camera's lead ends.
    OldLayout(CaptureRoutine::Zev6, "ZEV6_CAP", false, 30, Below(3000, 5000),
              {WithCodeFlagLead(GL(1, 1, 6656, 1015, 26624, 2500, Fr(3328, 2030), Zev6Bin11), 1500),
               WithCodeFlagLead(GL(2, 1, 3328, 1015, 26624, 2300, Fr(1664, 1015), Zev6Bin22), 1250),
               kNoBranch, G(2, 2, 3328, 507, 3375104, Fr(832, 507), Zev6Bin44)}),
    {.routine = CaptureRoutine::Zev37,
     .name = "ZEV37_CAP",
     .layout = RegisterLayout::New,
     .trigger = true,
     .fineTone = true,
     .reg46 = 50,
     .shortExposure = ShortExposureRule::Above300,
     .timer = kTimerWhenWaitEnds,
     .after = AfterExposure::StatusPoll,
     .texts = StatusTexts::Zev37,
     .bins = {Square(1, Fr(4096, 2720), 4096), Square(2, Fr(2048, 1360), 4096),
              Square(3, Fr(1368, 906), 1024), Square(4, Fr(1024, 680), 1024)}},
    OldLayout(CaptureRoutine::Zev71, "ZEV71_CAP", false, 30, Below(3000, 5000),
              {GL(1, 1, 1048, 1032, 2163200, 0, Fr(1048, 1032), DropLead),
               GL(2, 2, 524, 516, 541184, 0, Fr(524, 516), DropLead), kNoBranch, kNoBranch}),
    [] {
        // An immediately invoked lambda lets this constexpr entry start from OldLayout and then
        // set a field the builder takes no argument for. Vrn4p's bins 1 and 2 swap bytes, while
        // bin 4 converts with Zev6Bin22 and carries reg46 200.
        CaptureColumns columns =
            OldLayout(CaptureRoutine::Vrn4p, "VRN4P_CAP", true, 30, Below(5000, 5000),
                      {G(1, 1, 1436, 1050, 3015680, Fr(1436, 1050), SwapBytes),
                       G(2, 2, 720, 525, 756736, Fr(720, 525), SwapBytes), kNoBranch,
                       WithReg46(G(2, 4, 720, 263, 94720, Fr(360, 263), Zev6Bin22), 200)});
        // Status texts limited to progress: the same setting Zevr9k uses below.
        columns.texts = StatusTexts::ProgressOnly;
        return columns;
    }(),
    [] {
        // Built like Zev83 and Zev89: old trigger on, reg46 10 and UpTo(5000, 5000). Every branch
        // sends lead 1025 through GL, and bin 4 halves the width of 630 lines of 1792.
        CaptureColumns columns =
            OldLayout(CaptureRoutine::Zev76, "ZEV76_CAP", true, 10, UpTo(5000, 5000),
                      {GL(1, 1, 3584, 2520, 35840, 1025, Fr(3584, 2520), DropLead),
                       GL(2, 2, 1792, 1260, 35840, 1025, Fr(1792, 1260), DropLead), kNoBranch,
                       GL(2, 4, 1792, 630, 35840, 1025, Fr(896, 630), HalveWidth)});
        // Only Zev76 and Zev89 set leadInBranchOnly. In both routines every branch carries its own
        // lead through GL (1025 and 1035).
        columns.leadInBranchOnly = true;
        return columns;
    }(),
    OldLayout(CaptureRoutine::Zev83, "ZEV83_CAP", true, 10, UpTo(5000, 5000),
              {GL(1, 1, 2048, 1500, 12288, 1034, Fr(2048, 1500), DropLead),
               GL(2, 2, 1024, 750, 1536000, 0, Fr(1024, 750), DropLead), kNoBranch,
               G(2, 4, 1024, 375, 768000, Fr(512, 375), HalveWidth)}),
    [] {
        // Zev89 sends lead 1035 in every branch, and its bin 2 and bin 4 branches share packet
        // 15360.
        CaptureColumns columns =
            OldLayout(CaptureRoutine::Zev89, "ZEV89_CAP", true, 10, UpTo(5000, 5000),
                      {GL(1, 1, 3072, 2240, 61440, 1035, Fr(3072, 2240), DropLead),
                       GL(2, 2, 1536, 1120, 15360, 1035, Fr(1536, 1120), DropLead), kNoBranch,
                       GL(2, 4, 1536, 560, 15360, 1035, Fr(768, 560), HalveWidth)});
        columns.leadInBranchOnly = true;
        return columns;
    }(),
    [] {
        // Zevr9k has only a bin 1 branch: 64 lines of 2088 with bytes swapped. Its timer rule goes
        // off at once.
        CaptureColumns columns =
            OldLayout(CaptureRoutine::Zevr9k, "ZEVR9K_CAP", false, 30, kTimerAtOnce,
                      {G(1, 1, 2088, 64, 133632, Fr(2088, 64), SwapBytes), kNoBranch, kNoBranch, kNoBranch});
        columns.texts = StatusTexts::ProgressOnly;
        // The only capture routine in the table that sets measuresBackground.
        columns.measuresBackground = true;
        return columns;
    }(),
}};

// Returns a pointer into the constexpr table, so the profile initializers below can hold it at
// compile time. The routine must be below kCaptureRoutineCount: std::array's operator[] does no
// bounds check at run time.
constexpr const CaptureColumns* Cap(CaptureRoutine routine) {
    return &kCaptureRoutines[static_cast<size_t>(routine)];
}

// --- Preview routines ---

// A preview frame whose lead is sent and taken off by its conversion.
constexpr FrameGeometry P(uint8_t hBin, uint8_t vBin, uint16_t lineSize, uint16_t lineCount, uint16_t lead,
                          uint32_t packetSize, FrameSize frame, Conversion conversion) {
    // Same as GL, but lead comes before packetSize, so preview and focus rows read lineSize,
    // lineCount, lead, packet. Swapping the two still compiles, since both are integers.
    return GL(hBin, vBin, lineSize, lineCount, packetSize, lead, frame, conversion);
}

// Fixes the old layout and takes recordsHeader per model. It is true for most, and false for
// Vrn4p, Zev76, Zev83 and Zev89.
constexpr PreviewColumns OldPreview(PreviewRoutine routine, std::string_view name, FrameGeometry geometry,
                                    uint8_t reg46, bool recordsHeader, LivePreviewColumns live) {
    return {.routine = routine,
            .name = name,
            .layout = RegisterLayout::Old,
            .geometry = geometry,
            .reg46 = reg46,
            .recordsHeader = recordsHeader,
            .live = live};
}

// The new layout: 4 x 4 in image order, little-endian, nothing to convert.
constexpr PreviewColumns NewPreview(PreviewRoutine routine, std::string_view name, FrameSize frame,
                                    uint32_t packetSize, bool clamp, LivePreviewColumns live) {
    // Zev5's 880 x 643 preview is read as 643 lines of 880 at 4 x 4, with packet 4096 and lead 0.
    // Every new-layout preview gets reg46 100 and recordsHeader true unless its entry resets them
    // afterwards, as Zev37 does.
    return {.routine = routine,
            .name = name,
            .layout = RegisterLayout::New,
            .geometry = P(4, 4, frame.width, frame.height, 0, packetSize, frame, None),
            .reg46 = 100,
            .recordsHeader = true,
            .clamp = clamp,
            .live = live};
}

// The first form gives the live preview only its name, so its reg46 and other columns keep
// LivePreviewColumns' defaults.
constexpr LivePreviewColumns LiveP(std::string_view name) {
    return {.name = name};
}
// The second form also sets the live run's own reg46: 44 for Zev5L, Vrn4p and Zev83, and 25 for
// Zev76 and Zev89.
constexpr LivePreviewColumns LiveP(std::string_view name, uint8_t reg46) {
    return {.name = name, .reg46 = reg46};
}

// Indexed by PreviewRoutine in the same way as the capture table, through Prev. Only Zev7's live
// preview sets timerOffForRun. Only Zev37's live preview gives its own packet size (40960, against
// 1024 for the single preview).
constexpr std::array<PreviewColumns, kPreviewRoutineCount> kPreviewRoutines{{
    OldPreview(PreviewRoutine::Zev4, "ZEV4_Preview", P(2, 4, 1080, 390, 0, 842752, Fr(540, 390), Zev6lBin44),
               100, true, LiveP("ZEV4_LivePreview")),
    OldPreview(PreviewRoutine::Zev7, "ZEV7_Preview", P(2, 2, 400, 298, 0, 238592, Fr(400, 298), Zev7Bin22), 0,
               true, {.name = "ZEV7_LivePreview", .timerOffForRun = true}),
    [] {
        // Zev34's preview sends its lead of 1190 and reads 992 lines of 2816. It is the only
        // preview that sets shortDownloadPolls.
        PreviewColumns columns = OldPreview(PreviewRoutine::Zev34, "ZEV34_Preview",
                                            P(1, 4, 2816, 992, 1190, 28160, Fr(704, 985), Zev34Bin44), 100,
                                            true, LiveP("ZEV34_LivePreview"));
        // Set on the copy before it returns, so the table entry holds it from compile time.
        columns.shortDownloadPolls = true;
        return columns;
    }(),
    OldPreview(PreviewRoutine::Zev2, "ZEV2_Preview", P(2, 4, 1056, 518, 0, 1094656, Fr(528, 518), HalveWidth),
               100, true, LiveP("ZEV2_LivePreview")),
    OldPreview(PreviewRoutine::Zev6, "ZEV6_Preview", P(2, 2, 3120, 507, 0, 3164160, Fr(780, 507), Zev6Bin44),
               100, true, LiveP("ZEV6_LivePreview")),
    OldPreview(PreviewRoutine::Zev6L, "ZEV6L_Preview",
               P(2, 4, 1664, 508, 0, 1690624, Fr(832, 508), Zev6lBin44), 100, true,
               LiveP("ZEV6L_LivePreview")),
    [] {
        // The only preview that sets fineToneAndMotorHeating. Its new-layout geometry is 880 x 643
        // at 4 x 4.
        PreviewColumns columns = NewPreview(PreviewRoutine::Zev5, "ZEV5_Preview", Fr(880, 643), 4096, true,
                                            LiveP("ZEV5_LivePreview"));
        columns.fineToneAndMotorHeating = true;
        return columns;
    }(),
    OldPreview(PreviewRoutine::Zev5L, "ZEV5L_Preview",
               P(2, 4, 1792, 644, 0, 2308096, Fr(896, 644), HalveWidth), 100, true,
               LiveP("ZEV5L_LivePreview", 44)),
    [] {
        // Zev37's live run sets reg15 to 1 and reads in 40960-byte packets.
        PreviewColumns columns =
            NewPreview(PreviewRoutine::Zev37, "ZEV37_Preview", Fr(1024, 680), 1024, false,
                       {.name = "ZEV37_LivePreview", .reg15 = 1, .packetSize = 40960});
        // Turns off the header record that NewPreview sets for every new-layout preview.
        columns.recordsHeader = false;
        return columns;
    }(),
    OldPreview(PreviewRoutine::Zev52, "ZEV52_Preview",
               P(1, 4, 3328, 1170, 1190, 33280, Fr(832, 1160), Zev52Bin44), 100, true,
               LiveP("ZEV52_LivePreview")),
    OldPreview(PreviewRoutine::Vrn4p, "VRN4P_Preview", P(2, 2, 720, 525, 0, 756736, Fr(720, 525), SwapBytes),
               250, false, LiveP("VRN4P_LivePreview", 44)),
    NewPreview(PreviewRoutine::Zev58, "ZEV58_Preview", Fr(784, 778), 4096, true, LiveP("ZEV58_LivePreview")),
    NewPreview(PreviewRoutine::Zev63, "ZEV63_Preview", Fr(1036, 1032), 4096, true,
               LiveP("ZEV63_LivePreview")),
    OldPreview(PreviewRoutine::Zev76, "ZEV76_Preview",
               P(2, 4, 1792, 630, 1025, 35840, Fr(896, 630), HalveWidth), 44, false,
               LiveP("ZEV76_LivePreview", 25)),
    OldPreview(PreviewRoutine::Zev83, "ZEV83_Preview",
               P(2, 4, 1024, 375, 0, 768000, Fr(512, 375), HalveWidth), 250, false,
               LiveP("ZEV83_LivePreview", 44)),
    OldPreview(PreviewRoutine::Zev89, "ZEV89_Preview",
               P(2, 4, 1424, 560, 0, 1594880, Fr(712, 560), HalveWidth), 100, false,
               LiveP("ZEV89_LivePreview", 25)),
}};

// Like Cap: a pointer into the constant table, which stays valid for the program's life. The
// routine must be below kPreviewRoutineCount.
constexpr const PreviewColumns* Prev(PreviewRoutine routine) {
    return &kPreviewRoutines[static_cast<size_t>(routine)];
}

// --- Focus routines ---

constexpr FocusWindow Window(uint8_t k, uint16_t a, uint16_t b, uint16_t lowSkipBottom,
                             uint16_t highThreshold, uint16_t highSkipTop) {
    // Arguments go k, a, b, lowSkipBottom, highThreshold, highSkipTop. Window(2, 100, 680, 680,
    // 580, 580) gives ZEV4 a lowSkipBottom of 680 and a highSkipTop of 580; FocusSkips combines
    // these with the focus point's y.
    return {.k = k,
            .a = a,
            .b = b,
            .lowSkipBottom = lowSkipBottom,
            .highThreshold = highThreshold,
            .highSkipTop = highSkipTop};
}

// The strip readouts of most models: 200 lines of the width the frame shows.
constexpr FrameGeometry Strip(uint8_t bin, uint16_t lineSize, uint16_t lead, uint32_t packetSize,
                              Conversion conversion) {
    // Strip(2, 1080, 0, 4096, Zev6lBin22) reads 200 lines of 1080 at 2 x 2 into a 1080 x 200
    // frame. The frame's width always equals the line, so Zev6, Zev7, Zev34 and Zev52, whose shown
    // width differs from their line, call P directly.
    return P(bin, bin, lineSize, 200, lead, packetSize, Fr(lineSize, 200), conversion);
}

// Sets only the columns every focus routine names. recordsHeader, display, shortExposure,
// fineTone, clamp, motorHeating, reg15 and the rest keep the FocusColumns defaults unless a With
// changes them.
constexpr FocusColumns Focus(FocusRoutine routine, std::string_view name, RegisterLayout layout,
                             FrameGeometry geometry, uint8_t reg46, FocusWindow window,
                             std::optional<LiveFocusColumns> live) {
    return {.routine = routine,
            .name = name,
            .layout = layout,
            .geometry = geometry,
            .reg46 = reg46,
            .window = window,
            .live = live};
}

// Takes the columns by value, lets the callable change them, and returns the copy. The callable
// must be usable in a constant expression, which holds for the captureless lambdas below.
template <typename Change>
constexpr FocusColumns With(FocusColumns columns, Change change) {
    change(columns);
    return columns;
}

// A live focus variant with only its name; every other column keeps LiveFocusColumns' defaults.
constexpr LiveFocusColumns LiveF(std::string_view name) {
    return {.name = name};
}
// Also sets reg15 to 1; used by Zev2, Zev6, Zev5L and Zev37.
constexpr LiveFocusColumns LiveFReg15(std::string_view name) {
    return {.name = name, .reg15 = 1};
}
// Also sets reg46 to 25; used by Vrn4p, Zev83 and Zev89.
constexpr LiveFocusColumns LiveFReg46(std::string_view name) {
    return {.name = name, .reg46 = 25};
}

// Shortens the layout argument of the focus rows below.
constexpr auto kOld = RegisterLayout::Old;
constexpr auto kNew = RegisterLayout::New;

// Indexed by FocusRoutine, through Foc. Zev4's live focus sets lowSkipBottom to 770, against its
// window's 680. Zev6L's live focus sets lowSkipBottom to 1005 and highThreshold to 815, against
// 915 and 850. Zev76 alone passes no live variant, so LiveFocusOf gives null for it. Zev37 takes
// the Above30 short-exposure rule.
constexpr std::array<FocusColumns, kFocusRoutineCount> kFocusRoutines{{
    Focus(FocusRoutine::Zev4, "ZEV4_Focus", kOld, Strip(2, 1080, 0, 4096, Zev6lBin22), 0,
          Window(2, 100, 680, 680, 580, 580),
          LiveFocusColumns{.name = "ZEV4_LiveFocus", .reg15 = 1, .lowSkipBottom = 770}),
    // The whole frame, interlaced; its exposure counts in the capture group's unit.
    {.routine = FocusRoutine::Zev7,
     .name = "ZEV7_Focus",
     .layout = kOld,
     .geometry = P(1, 1, 800, 596, 0, 953856, Fr(800, 596), Zev6lBin11),
     .reg46 = 100,
     .reg19 = 1,
     .reg32 = 1,
     .recordsHeader = false,
     .exposureInCaptureUnit = true,
     .clearsAbort = false,
     .display = FocusDisplay::Vertical,
     .live = LiveF("ZEV7_LiveFocus")},
    With(Focus(FocusRoutine::Zev2, "ZEV2_Focus", kOld, Strip(1, 2112, 0, 4096, DropLead), 25,
               Window(4, 100, 1772, 1972, 1772, 1972), LiveFReg15("ZEV2_LiveFocus")),
         [](FocusColumns& c) {
             // Zev2, Zev6 and Zev5L each set the Threshold rule and the colour display. They are
             // the only focus routines shown in colour.
             c.shortExposure = ShortExposureRule::Threshold;
             c.display = FocusDisplay::Colour;
         }),
    // 100 lines of sample pairs, unfolded into 200 rows of half the line.
    With(Focus(FocusRoutine::Zev6, "ZEV6_Focus", kOld, P(1, 1, 6224, 100, 0, 4096, Fr(3112, 200), Zev6Bin11),
               25, Window(2, 50, 965, 965, 2424, 965), LiveFReg15("ZEV6_LiveFocus")),
         [](FocusColumns& c) {
             // Zev6 reads 100 lines of 6224 in 4096-byte packets, and its conversion unfolds them
             // into a 3112 x 200 frame.
             c.shortExposure = ShortExposureRule::Threshold;
             c.display = FocusDisplay::Colour;
         }),
    Focus(
        FocusRoutine::Zev6L, "ZEV6L_Focus", kOld, Strip(2, 1664, 0, 4096, Zev6lBin22), 0,
        Window(2, 100, 915, 915, 850, 815),
        LiveFocusColumns{.name = "ZEV6L_LiveFocus", .reg15 = 1, .lowSkipBottom = 1005, .highThreshold = 815}),
    With(Focus(FocusRoutine::Zev5, "ZEV5_Focus", kNew, Strip(1, 3584, 0, 7168, None), 25,
               Window(4, 100, 2274, 2374, 2274, 2474), LiveF("ZEV5_LiveFocus")),
         [](FocusColumns& c) {
             // Only Zev5 takes its fine tone from the advanced settings; Zev34 and Zev52 use Keep,
             // and the rest keep the default rule.
             c.fineTone = FineToneRule::Advanced;
             c.clamp = true;
             c.motorHeating = true;
         }),
    With(Focus(FocusRoutine::Zev5L, "ZEV5L_Focus", kOld, Strip(1, 3584, 0, 4096, DropLead), 25,
               Window(4, 100, 2274, 2474, 2274, 2474), LiveFReg15("ZEV5L_LiveFocus")),
         [](FocusColumns& c) {
             // Same settings as Zev2, on a 3584-wide strip whose lead is dropped by its
             // conversion.
             c.shortExposure = ShortExposureRule::Threshold;
             c.display = FocusDisplay::Colour;
         }),
    With(Focus(FocusRoutine::Zev34, "ZEV34_Focus", kOld,
               P(1, 99, 2816, 100, 0, 281600, Fr(1408, 200), Zev34Strip), 25,
               Window(1, 50, 991, 941, 841, 941), LiveF("ZEV34_LiveFocus")),
         [](FocusColumns& c) {
             // Zev34 reads 100 lines of 2816 with vBin 99, shown as 1408 x 200, and sets clamp and
             // motor heating with the Keep fine-tone rule.
             c.fineTone = FineToneRule::Keep;
             c.clamp = true;
             c.motorHeating = true;
         }),
    With(Focus(FocusRoutine::Zev37, "ZEV37_Focus", kNew, Strip(1, 4096, 0, 4096, None), 0,
               Window(4, 100, 2420, 2520, 2420, 2620), LiveFReg15("ZEV37_LiveFocus")),
         [](FocusColumns& c) { c.shortExposure = ShortExposureRule::Above30; }),
    With(Focus(FocusRoutine::Zev52, "ZEV52_Focus", kOld,
               P(1, 99, 3328, 100, 0, 332800, Fr(1664, 200), Zev52Strip), 25,
               Window(1, 50, 1170, 1120, 1020, 1120), LiveF("ZEV52_LiveFocus")),
         [](FocusColumns& c) {
             // Like Zev34, but without motor heating.
             c.fineTone = FineToneRule::Keep;
             c.clamp = true;
         }),
    With(Focus(FocusRoutine::Zev58, "ZEV58_Focus", kNew, Strip(1, 3108, 0, 4096, None), 0,
               Window(4, 100, 2786, 2886, 2786, 3086), LiveF("ZEV58_LiveFocus")),
         [](FocusColumns& c) { c.reg15 = 1; }),
    With(Focus(FocusRoutine::Zev63, "ZEV63_Focus", kNew, Strip(1, 4144, 0, 4096, None), 0,
               Window(4, 100, 3828, 3928, 3828, 4128), LiveF("ZEV63_LiveFocus")),
         [](FocusColumns& c) { c.reg15 = 1; }),
    With(Focus(FocusRoutine::Vrn4p, "VRN4P_Focus", kOld, Strip(1, 1436, 0, 4096, SwapBytes), 0,
               Window(2, 100, 750, 850, 750, 850), LiveFReg46("VRN4P_LiveFocus")),
         [](FocusColumns& c) { c.recordsHeader = false; }),
    With(Focus(FocusRoutine::Zev76, "ZEV76_Focus", kOld, Strip(1, 3584, 1025, 35840, DropLead), 0,
               Window(4, 100, 2220, 2320, 2220, 2320), std::nullopt),
         [](FocusColumns& c) { c.recordsHeader = false; }),
    With(Focus(FocusRoutine::Zev83, "ZEV83_Focus", kOld, Strip(1, 2048, 234, 20480, DropLead), 0,
               Window(4, 100, 1200, 1300, 1200, 1300), LiveFReg46("ZEV83_LiveFocus")),
         [](FocusColumns& c) { c.recordsHeader = false; }),
    With(Focus(FocusRoutine::Zev89, "ZEV89_Focus", kOld, Strip(1, 3072, 750, 30720, DropLead), 0,
               Window(4, 100, 1940, 2040, 1940, 2040), LiveFReg46("ZEV89_LiveFocus")),
         [](FocusColumns& c) { c.recordsHeader = false; }),
}};

// Like Cap: a pointer into the constant table. The routine must be below kFocusRoutineCount.
constexpr const FocusColumns* Foc(FocusRoutine routine) {
    return &kFocusRoutines[static_cast<size_t>(routine)];
}

// Points at the value held inside the table's optional, so the pointer lives as long as the
// program. It is nullptr when the routine has no live variant; ZEV76's profile leaves liveFocus
// unset.
constexpr const LiveFocusColumns* LiveFocusOf(FocusRoutine routine) {
    return Foc(routine)->live ? &*Foc(routine)->live : nullptr;
}

// The capture frames of a routine, by bin mode - 1.
constexpr std::array<std::optional<FrameSize>, kBinModes> CaptureFrames(CaptureRoutine routine) {
    // Copies each branch's frame size by bin mode - 1 and leaves an entry empty where kNoBranch
    // stands. Zev7 gives 800 x 596, 400 x 298, none and none. Being constexpr, it runs at compile
    // time for the shared constants below.
    std::array<std::optional<FrameSize>, kBinModes> frames{};
    for (size_t i = 0; i < frames.size(); ++i) {
        if (const auto& branch = Cap(routine)->bins[i]) {
            frames[i] = branch->frame;
        }
    }
    return frames;
}

// --- View frames ---

constexpr Frame kKeep = std::nullopt;

// Sizes go preview, focus, then bins 1 to 4; kKeep stands for an empty size.
constexpr ViewFrames View(Frame preview, Frame focus, Frame bin1, Frame bin2, Frame bin3, Frame bin4) {
    return {preview, focus, {bin1, bin2, bin3, bin4}};
}

// The VRN4P family shares its view sizes.
constexpr ViewFrames kVrn4pView =
    View(Fr(720, 525), Fr(1436, 200), Fr(1436, 1050), Fr(720, 525), kKeep, Fr(360, 263));
constexpr ViewFrames kZev7View = View(Fr(400, 298), Fr(800, 596), Fr(800, 596), Fr(400, 298), kKeep, kKeep);
// Shared by ZEV6 and ZEV6PRO. The focus size of 3112 x 200 is the frame Zev6's focus conversion
// unfolds.
constexpr ViewFrames kZev6View =
    View(Fr(780, 507), Fr(3112, 200), Fr(3328, 2030), Fr(1664, 1015), kKeep, Fr(780, 507));

// --- Selection ---

constexpr std::array<bool, kBinModes> kBins12{true, true, false, false};
// Bin masks by bin mode - 1: kBins124 allows bins 1, 2 and 4.
constexpr std::array<bool, kBinModes> kBins124{true, true, false, true};
constexpr std::array<bool, kBinModes> kBins1234{true, true, true, true};
constexpr std::array<bool, kBinModes> kBin1{true, false, false, false};

// Frames of the capture routines that several models share.
constexpr std::array<Frame, kBinModes> kVrn4pFrames = CaptureFrames(CaptureRoutine::Vrn4p);
// Computed once at compile time and shared by ZEV7 and ZEV7PRO, so their capture frames always
// equal the Zev7 routine's branches.
constexpr std::array<Frame, kBinModes> kZev7Frames = CaptureFrames(CaptureRoutine::Zev7);
constexpr std::array<Frame, kBinModes> kZev6Frames = CaptureFrames(CaptureRoutine::Zev6);
constexpr std::array<Frame, kBinModes> kZev5Frames = CaptureFrames(CaptureRoutine::Zev5);
constexpr std::array<Frame, kBinModes> kZev5lFrames = CaptureFrames(CaptureRoutine::Zev5L);
constexpr std::array<Frame, kBinModes> kZev63Frames = CaptureFrames(CaptureRoutine::Zev63);
constexpr std::array<Frame, kBinModes> kZev71Frames = CaptureFrames(CaptureRoutine::Zev71);
constexpr std::array<Frame, kBinModes> kZevr9kFrames = CaptureFrames(CaptureRoutine::Zevr9k);

// Rectangles that several models share.
constexpr std::array<Area, kBinModes> kVrn4pArea{R(30, 12, 1392, 1038), R(20, 6, 696, 518), kNone,
                                                 R(10, 2, 346, 256)};
// Rectangles are given in the bin's own frame: bin 2 halves bin 1's numbers, R(1424, 10, 30, 1000)
// becoming R(716, 2, 15, 500).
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
// For models with no overscan rectangles at all: VRN9P and ZEVR9K.
constexpr std::array<Area, kBinModes> kNoAreas{kNone, kNone, kNone, kNone};

// Gives a rectangle at the origin, the size of the frame, at each bin that the mask allows and the
// routine can capture. For ZEV71 with kBins12 it gives R(0, 0, 1048, 1032) and R(0, 0, 524, 516),
// with bins 3 and 4 empty.
constexpr std::array<Area, kBinModes> WholeFrames(const std::array<Frame, kBinModes>& frames,
                                                  const std::array<bool, kBinModes>& bins) {
    std::array<Area, kBinModes> areas{};
    for (size_t i = 0; i < areas.size(); ++i) {
        // Both tests must hold. A bin the mask allows but no branch covers stays empty, so Whole
        // is never reached with an empty frame.
        if (bins[i] && frames[i]) {
            areas[i] = Whole(frames[i]);
        }
    }
    return areas;
}

// ZEV4PRO passes (1, 0); ZEV4E and VRN4P pass (0, 1). All three get bins 1, 2 and 4, the Vrn4p
// rectangles and live preview.
constexpr SelectionColumns Vrn4pFamily(uint8_t tkb4, uint8_t tkb7) {
    return {.bins = kBins124,
            .previewBitmap = {720, 525},
            .imageArea = kVrn4pArea,
            .overscan = kVrn4pOverscan,
            .coolerTkb4 = tkb4,
            .coolerTkb7 = tkb7,
            .enablesLivePreview = true};
}

// ZEV7 passes (0, false) and ZEV7PRO (1, true). coolerTkb7 is not set here, so it keeps the
// default rather than the 1 most models give.
constexpr SelectionColumns Zev7Family(uint8_t tkb4, bool setsUpTkb4) {
    return {.bins = kBins12,
            .previewBitmap = {400, 298},
            .imageArea = kZev7Area,
            .overscan = kZev7Overscan,
            .coolerTkb4 = tkb4,
            .setsUpTkb4 = setsUpTkb4};
}

// ZEV6 passes (0, 10) and ZEV6PRO (1, none). Both read their camera code from the camera and start
// with colour checked.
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

// Readout paces in nanoseconds a sample at the normal, high and slowest speed. The old-layout
// cameras read 5 million samples a second, 12.5 million at high speed, 2.5 million at the slowest.
constexpr std::array<uint32_t, 3> kOldReadout{200, 80, 400};
// At 1000 ns a sample, ZEV5 reads a million samples a second. At its slowest pace of 1900 ns, the
// 9,225,216 samples of a 3584 x 2574 frame come to about 17.5 s.
constexpr std::array<uint32_t, 3> kZev5Readout{1000, 330, 1900};
constexpr std::array<uint32_t, 3> kZev37Readout{150, 60, 300};
constexpr std::array<uint32_t, 3> kZev58Readout{40, 30, 50};
constexpr std::array<uint32_t, 3> kZev63Readout{50, 40, 55};

// One entry per model, 23 here. Each points at routine columns through Cap, Prev and Foc, so a
// routine that several models share, such as Vrn4p for ZEV4PRO, ZEV4E, VRN9P and VRN4P, is one
// object. ZEV71 and ZEVR9K leave preview and focus unset. ZEV4E leaves liveFocus unset although
// its focus routine has a live variant. ModelIndex counts positions in this table, so moving an
// entry changes the indexes.
constexpr std::array<ModelProfile, kModelCount> kProfiles{{
    {.name = "ZEV4",
     .menuItem = "MZEV4",
     .designCaption = "ZEV4",
     .cameraId = "ZEV4S-0",
     .scanCaption = "[ZEV4]",
     .captureFrame = CaptureFrames(CaptureRoutine::Zev4),
     .selection = {.bins = kBins124,
                   .previewBitmap = {540, 390},
                   .imageArea = {R(41, 9, 2088, 1550), R(24, 4, 1044, 773), kNone, R(13, 2, 521, 387)},
                   .overscan = {R(2140, 15, 30, 1400), R(1070, 8, 15, 750), kNone, R(535, 3, 7, 350)},
                   .coolerTkb7 = 1,
                   .colourChecked = true,
                   .cameraCode = CameraCodeRule::ReadFromCamera,
                   .captionFromCodeFlag = true,
                   .opensCamera = false,
                   .deselect = DeselectRule::ResetOnly},
     .view = View(Fr(540, 390), Fr(1080, 200), Fr(2160, 1560), Fr(1080, 780), kKeep, Fr(540, 390)),
     .capture = Cap(CaptureRoutine::Zev4),
     .preview = Prev(PreviewRoutine::Zev4),
     .focus = Foc(FocusRoutine::Zev4),
     .liveFocus = LiveFocusOf(FocusRoutine::Zev4),
     .readoutNsPerSample = kOldReadout},
    {.name = "ZEV4PRO",
     .menuItem = "MZEV4P",
     .designCaption = "ZEV4PRO",
     .cameraId = "ZEV4P-0",
     .scanCaption = "[ZEV4PRO]",
     .captureFrame = kVrn4pFrames,
     .selection = Vrn4pFamily(1, 0),
     .view = kVrn4pView,
     .capture = Cap(CaptureRoutine::Vrn4p),
     .preview = Prev(PreviewRoutine::Vrn4p),
     .focus = Foc(FocusRoutine::Vrn4p),
     .liveFocus = LiveFocusOf(FocusRoutine::Vrn4p),
     .readoutNsPerSample = kOldReadout},
    {.name = "ZEV4E",
     .menuItem = "MZEV4E",
     .designCaption = "ZEV4E",
     .cameraId = "ZEV4E-0",
     .scanCaption = "[ZEV4E]",
     .captureFrame = kVrn4pFrames,
     .selection = Vrn4pFamily(0, 1),
     .view = kVrn4pView,
     .capture = Cap(CaptureRoutine::Vrn4p),
     .preview = Prev(PreviewRoutine::Vrn4p),
     .focus = Foc(FocusRoutine::Vrn4p),
     .readoutNsPerSample = kOldReadout},
    {.name = "ZEV7",
     .menuItem = "MZEV7",
     .designCaption = "ZEV7",
     .cameraId = "ZEV7S-0",
     .scanCaption = "[ZEV7]",
     .captureFrame = kZev7Frames,
     .selection = Zev7Family(0, false),
     .view = kZev7View,
     .capture = Cap(CaptureRoutine::Zev7),
     .preview = Prev(PreviewRoutine::Zev7),
     .focus = Foc(FocusRoutine::Zev7),
     .liveFocus = LiveFocusOf(FocusRoutine::Zev7),
     .readoutNsPerSample = kOldReadout},
    {.name = "ZEV7PRO",
     .menuItem = "MZEV7P",
     .designCaption = "ZEV7PRO",
     .cameraId = "ZEV7P-0",
     .scanCaption = "[ZEV7PRO]",
     .captureFrame = kZev7Frames,
     .selection = Zev7Family(1, true),
     .view = kZev7View,
     .capture = Cap(CaptureRoutine::Zev7),
     .preview = Prev(PreviewRoutine::Zev7),
     .focus = Foc(FocusRoutine::Zev7),
     .liveFocus = LiveFocusOf(FocusRoutine::Zev7),
     .readoutNsPerSample = kOldReadout},
    {.name = "ZEV2",
     .menuItem = "MZEV2",
     .designCaption = "ZEV2",
     .cameraId = "ZEV2S-0",
     .scanCaption = "[ZEV2]",
     .captureFrame = CaptureFrames(CaptureRoutine::Zev2),
     .selection = {.bins = kBins124,
                   .previewBitmap = {528, 518},
                   .imageArea = {R(50, 12, 2048, 2048), R(30, 6, 1024, 1024), kNone, R(15, 4, 512, 512)},
                   .overscan = {R(8, 20, 30, 1950), R(8, 10, 15, 925), kNone, R(4, 8, 8, 480)},
                   .coolerTkb7 = 1,
                   .cameraCode = CameraCodeRule::ReadFromCamera},
     .view = View(Fr(528, 518), Fr(2112, 200), Fr(2112, 2072), Fr(1056, 1036), kKeep, Fr(528, 518)),
     .capture = Cap(CaptureRoutine::Zev2),
     .preview = Prev(PreviewRoutine::Zev2),
     .focus = Foc(FocusRoutine::Zev2),
     .liveFocus = LiveFocusOf(FocusRoutine::Zev2),
     .readoutNsPerSample = kOldReadout},
    {.name = "ZEV6L",
     .menuItem = "MZEV6L",
     .designCaption = "ZEV6L",
     .cameraId = "ZEV6L-0",
     .scanCaption = "[ZEV6L]",
     .captureFrame = CaptureFrames(CaptureRoutine::Zev6L),
     .selection = {.bins = kBins124,
                   .previewBitmap = {832, 508},
                   .imageArea = {R(60, 12, 3040, 2016), R(36, 6, 1520, 1008), kNone, R(17, 2, 760, 504)},
                   .overscan = kZev6Overscan,
                   .coolerTkb7 = 1,
                   .colourChecked = true,
                   .cameraCode = CameraCodeRule::ReadFromCamera},
     .view = View(Fr(832, 508), Fr(1664, 200), Fr(3328, 2030), Fr(1664, 1015), kKeep, Fr(832, 508)),
     .capture = Cap(CaptureRoutine::Zev6L),
     .preview = Prev(PreviewRoutine::Zev6L),
     .focus = Foc(FocusRoutine::Zev6L),
     .liveFocus = LiveFocusOf(FocusRoutine::Zev6L),
     .readoutNsPerSample = kOldReadout},
    {.name = "ZEV6",
     .menuItem = "MZEV6",
     .designCaption = "ZEV6",
     .cameraId = "ZEV6S-0",
     .scanCaption = "[ZEV6]",
     .captureFrame = kZev6Frames,
     .selection = Zev6Family(0, 10),
     .view = kZev6View,
     .capture = Cap(CaptureRoutine::Zev6),
     .preview = Prev(PreviewRoutine::Zev6),
     .focus = Foc(FocusRoutine::Zev6),
     .liveFocus = LiveFocusOf(FocusRoutine::Zev6),
     .readoutNsPerSample = kOldReadout},
    {.name = "ZEV6PRO",
     .menuItem = "MZEV6P",
     .designCaption = "ZEV6PRO",
     .cameraId = "ZEV6P-0",
     .scanCaption = "[ZEV6PRO]",
     .captureFrame = kZev6Frames,
     .selection = Zev6Family(1, std::nullopt),
     .view = kZev6View,
     .capture = Cap(CaptureRoutine::Zev6),
     .preview = Prev(PreviewRoutine::Zev6),
     .focus = Foc(FocusRoutine::Zev6),
     .liveFocus = LiveFocusOf(FocusRoutine::Zev6),
     .readoutNsPerSample = kOldReadout},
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
                   .advancedReread = AdvancedReread::PhasesOptionsAndMotorHeating},
     .view = View(Fr(880, 643), Fr(3584, 200), Fr(3584, 2574), Fr(1792, 1287), Fr(1194, 858), Fr(896, 644)),
     .capture = Cap(CaptureRoutine::Zev5),
     .preview = Prev(PreviewRoutine::Zev5),
     .focus = Foc(FocusRoutine::Zev5),
     .liveFocus = LiveFocusOf(FocusRoutine::Zev5),
     .readoutNsPerSample = kZev5Readout},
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
                   .colourChecked = true},
     .view = View(Fr(896, 644), Fr(3584, 200), Fr(3584, 2574), Fr(1792, 1287), Fr(1194, 858), Fr(896, 644)),
     .capture = Cap(CaptureRoutine::Zev5L),
     .preview = Prev(PreviewRoutine::Zev5L),
     .focus = Foc(FocusRoutine::Zev5L),
     .liveFocus = LiveFocusOf(FocusRoutine::Zev5L),
     .readoutNsPerSample = kOldReadout},
    {.name = "ZEV34",
     .menuItem = "MZEV34",
     .designCaption = "ZEV34",
     .cameraId = "ZEV34-0",
     .scanCaption = "[ZEV34]",
     .captureFrame = CaptureFrames(CaptureRoutine::Zev34),
     .selection = {.bins = kBins124,
                   .previewBitmap = {704, 985},
                   .imageArea = {R(36, 28, 2612, 3896), R(19, 15, 1304, 1948), kNone, R(10, 7, 652, 972)},
                   .overscan = {R(2700, 100, 30, 3800), R(1350, 50, 15, 1980), kNone, R(670, 25, 7, 960)},
                   .coolerTkb7 = 1,
                   .colourChecked = true,
                   .cameraCode = CameraCodeRule::SetToOne},
     .view = View(Fr(704, 985), Fr(1408, 200), Fr(2816, 3940), Fr(1408, 1970), Fr(1408, 1970), Fr(704, 985)),
     .capture = Cap(CaptureRoutine::Zev34),
     .preview = Prev(PreviewRoutine::Zev34),
     .focus = Foc(FocusRoutine::Zev34),
     .liveFocus = LiveFocusOf(FocusRoutine::Zev34),
     .readoutNsPerSample = kOldReadout},
    {.name = "ZEV37",
     .menuItem = "MZEV37",
     .designCaption = "ZEV37",
     .cameraId = "ZEV37-0",
     .scanCaption = "[ZEV37]",
     .captureFrame = CaptureFrames(CaptureRoutine::Zev37),
     .selection = {.bins = kBins1234,
                   .previewBitmap = {1024, 680},
                   .imageArea = {R(34, 16, 4032, 2688), R(22, 9, 2016, 1344), R(18, 6, 1344, 896),
                                 R(15, 5, 1008, 672)},
                   .overscan = {R(4072, 12, 30, 2650), R(2041, 5, 15, 1340), R(1364, 2, 15, 850),
                                R(2, 3, 7, 650)},
                   .coolerTkb7 = 1,
                   .fineToneGroup = true,
                   .colourChecked = true,
                   .colourEnabled = true},
     .view = View(Fr(1024, 680), Fr(4096, 200), Fr(4096, 2720), Fr(2048, 1360), Fr(1366, 906), Fr(1024, 680)),
     .capture = Cap(CaptureRoutine::Zev37),
     .preview = Prev(PreviewRoutine::Zev37),
     .focus = Foc(FocusRoutine::Zev37),
     .liveFocus = LiveFocusOf(FocusRoutine::Zev37),
     .readoutNsPerSample = kZev37Readout},
    {.name = "ZEV52",
     .menuItem = "MZEV52",
     .designCaption = "ZEV52",
     .cameraId = "ZEV52-0",
     .scanCaption = "[ZEV52]",
     .captureFrame = CaptureFrames(CaptureRoutine::Zev52),
     .selection = {.bins = kBins124,
                   .previewBitmap = {832, 1160},
                   .imageArea = {R(54, 8, 3080, 4612), R(28, 14, 1536, 2300), kNone, R(14, 8, 768, 1148)},
                   .overscan = {R(3220, 100, 30, 4560), R(1610, 50, 15, 2250), kNone, R(804, 20, 7, 1120)},
                   .coolerTkb7 = 1,
                   .colourChecked = true,
                   .cameraCode = CameraCodeRule::SetToOne},
     .view =
         View(Fr(832, 1160), Fr(1664, 200), Fr(3328, 4640), Fr(1664, 2320), Fr(1664, 2320), Fr(832, 1160)),
     .capture = Cap(CaptureRoutine::Zev52),
     .preview = Prev(PreviewRoutine::Zev52),
     .focus = Foc(FocusRoutine::Zev52),
     .liveFocus = LiveFocusOf(FocusRoutine::Zev52),
     .readoutNsPerSample = kOldReadout},
    {.name = "ZEV58",
     .menuItem = "MZEV58",
     .designCaption = "ZEV58",
     .cameraId = "ZEV58-0",
     .scanCaption = "[ZEV58]",
     .captureFrame = CaptureFrames(CaptureRoutine::Zev58),
     .selection = {.bins = kBins1234,
                   .previewBitmap = {784, 778},
                   .imageArea = {R(44, 22, 3056, 3056), R(27, 11, 1528, 1528), R(20, 3, 1018, 1018),
                                 R(19, 4, 764, 764)},
                   .overscan = {R(14, 5, 30, 3050), R(5, 2, 15, 1500), R(15, 3, 7, 950), R(13, 2, 5, 750)},
                   .coolerTkb7 = 1,
                   .fineToneGroup = true,
                   .advancedReread = AdvancedReread::PhasesAndOptions},
     .view = View(Fr(784, 778), Fr(3108, 200), Fr(3108, 3086), Fr(1556, 1543), Fr(1040, 1029), Fr(784, 778)),
     .capture = Cap(CaptureRoutine::Zev58),
     .preview = Prev(PreviewRoutine::Zev58),
     .focus = Foc(FocusRoutine::Zev58),
     .liveFocus = LiveFocusOf(FocusRoutine::Zev58),
     .readoutNsPerSample = kZev58Readout},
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
                   .advancedReread = AdvancedReread::PhasesAndOptions},
     .view =
         View(Fr(1036, 1032), Fr(4144, 200), Fr(4144, 4128), Fr(2072, 2064), Fr(1380, 1376), Fr(1036, 1032)),
     .capture = Cap(CaptureRoutine::Zev63),
     .preview = Prev(PreviewRoutine::Zev63),
     .focus = Foc(FocusRoutine::Zev63),
     .liveFocus = LiveFocusOf(FocusRoutine::Zev63),
     .readoutNsPerSample = kZev63Readout},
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
                   .colourChecked = true},
     .view = View(kKeep, kKeep, Fr(1048, 1032), Fr(524, 516), kKeep, kKeep),
     .capture = Cap(CaptureRoutine::Zev71),
     .readoutNsPerSample = kOldReadout},
    {.name = "ZEV76",
     .menuItem = "MZEV76",
     .designCaption = "ZEV76",
     .cameraId = "ZEV76-0",
     .scanCaption = "[ZEV76]",
     .captureFrame = CaptureFrames(CaptureRoutine::Zev76),
     .selection = {.bins = kBins124,
                   .previewBitmap = {896, 630},
                   .imageArea = {R(42, 13, 3320, 2496), R(24, 6, 1660, 1248), kNone, R(11, 3, 832, 623)},
                   .overscan = {R(3365, 10, 30, 1500), R(1718, 5, 15, 800), kNone, R(850, 8, 7, 500)},
                   .coolerTkb7 = 1,
                   .enablesLivePreview = true,
                   .closesCaptureAndFocus = true},
     .view = View(Fr(896, 630), Fr(3584, 200), Fr(3584, 2520), Fr(1792, 1260), kKeep, Fr(896, 630)),
     .capture = Cap(CaptureRoutine::Zev76),
     .preview = Prev(PreviewRoutine::Zev76),
     .focus = Foc(FocusRoutine::Zev76),
     .readoutNsPerSample = kOldReadout},
    {.name = "ZEV83",
     .menuItem = "MZEV83",
     .designCaption = "ZEV83",
     .cameraId = "ZEV83-0",
     .scanCaption = "[ZEV83]",
     .captureFrame = CaptureFrames(CaptureRoutine::Zev83),
     .selection = {.bins = kBins124,
                   .previewBitmap = {512, 375},
                   .imageArea = {R(50, 18, 1940, 1460), R(30, 10, 970, 730), kNone, R(14, 6, 485, 365)},
                   .overscan = {R(2000, 20, 30, 1400), R(1010, 10, 15, 900), kNone, R(500, 8, 7, 350)},
                   .coolerTkb7 = 1,
                   .enablesLivePreview = true},
     .view = View(Fr(512, 375), Fr(2048, 200), Fr(2048, 1500), Fr(1024, 750), kKeep, Fr(512, 375)),
     .capture = Cap(CaptureRoutine::Zev83),
     .preview = Prev(PreviewRoutine::Zev83),
     .focus = Foc(FocusRoutine::Zev83),
     .liveFocus = LiveFocusOf(FocusRoutine::Zev83),
     .readoutNsPerSample = kOldReadout},
    {.name = "ZEV89",
     .menuItem = "MZEV89",
     .designCaption = "ZEV89",
     .cameraId = "ZEV89-0",
     .scanCaption = "[ZEV89]",
     .captureFrame = CaptureFrames(CaptureRoutine::Zev89),
     .selection = {.bins = kBins124,
                   .previewBitmap = {712, 560},
                   .imageArea = {R(50, 19, 2758, 2206), R(30, 10, 1378, 1104), kNone, R(15, 5, 688, 552)},
                   .overscan = {R(2960, 40, 50, 2100), R(1480, 20, 25, 1050), kNone, R(740, 10, 12, 525)},
                   .coolerTkb7 = 1,
                   .enablesLivePreview = true},
     .view = View(Fr(712, 560), Fr(3072, 200), Fr(3072, 2240), Fr(1536, 1120), kKeep, Fr(768, 560)),
     .capture = Cap(CaptureRoutine::Zev89),
     .preview = Prev(PreviewRoutine::Zev89),
     .focus = Foc(FocusRoutine::Zev89),
     .liveFocus = LiveFocusOf(FocusRoutine::Zev89),
     .readoutNsPerSample = kOldReadout},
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
                   .deselect = DeselectRule::Nothing},
     .view = kVrn4pView,
     .capture = Cap(CaptureRoutine::Vrn4p),
     .preview = Prev(PreviewRoutine::Vrn4p),
     .focus = Foc(FocusRoutine::Vrn4p),
     .liveFocus = LiveFocusOf(FocusRoutine::Vrn4p),
     .readoutNsPerSample = kOldReadout},
    {.name = "VRN4P",
     .menuItem = "MVRN4P",
     .designCaption = "VRN4P",
     .cameraId = "VRN4P-0",
     .scanCaption = "[VRN4PRO]",
     .captureFrame = kVrn4pFrames,
     .selection = Vrn4pFamily(0, 1),
     .view = kVrn4pView,
     .capture = Cap(CaptureRoutine::Vrn4p),
     .preview = Prev(PreviewRoutine::Vrn4p),
     .focus = Foc(FocusRoutine::Vrn4p),
     .liveFocus = LiveFocusOf(FocusRoutine::Vrn4p),
     .readoutNsPerSample = kOldReadout},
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
                   .enablesLivePreview = true},
     .view = View(Fr(2048, 100), kKeep, Fr(2088, 2048), kKeep, kKeep, kKeep),
     .capture = Cap(CaptureRoutine::Zevr9k),
     .readoutNsPerSample = kOldReadout},
}};

// Each entry is the name of one profile, and each profile appears once, in an order unlike
// kProfiles: ZEV6PRO comes before ZEV6, and ZEV7PRO before ZEV7.
constexpr std::array<std::string_view, kModelCount> kScanOrder{
    "ZEV4",  "ZEV4E",   "ZEV2",  "ZEV5",  "ZEV5L", "ZEV6PRO", "ZEV6L", "ZEV6",
    "ZEV34", "ZEV7PRO", "ZEV7",  "ZEV37", "ZEV52", "ZEV4PRO", "ZEV58", "ZEV63",
    "ZEV71", "ZEV76",   "ZEV83", "ZEV89", "VRN4P", "VRN9P",   "ZEVR9K"};

}  // namespace

// The reference points into the static table and stays valid for the program's life.
const CaptureColumns& CaptureColumnsOf(CaptureRoutine routine) {
    return *Cap(routine);
}

const PreviewColumns& PreviewColumnsOf(PreviewRoutine routine) {
    return *Prev(routine);
}

const FocusColumns& FocusColumnsOf(FocusRoutine routine) {
    return *Foc(routine);
}

// Spans every profile in table order; an entry's position in this span is its ModelIndex.
std::span<const ModelProfile> ModelProfiles() {
    return kProfiles;
}

// True when ModelNameIs matches the model against any of the names; an empty list gives false. Its
// span parameter fits Dispatch::Names() directly.
bool ModelNameIn(std::string_view cameraModel, std::span<const std::string_view> names) {
    return std::ranges::any_of(names, [&](std::string_view name) { return ModelNameIs(cameraModel, name); });
}

// Returns the first profile, in table order, whose name ModelNameIs matches, so table order
// decides if more than one could match. Gives nullptr when none does.
const ModelProfile* FindModel(std::string_view cameraModel) {
    for (const ModelProfile& profile : kProfiles) {
        if (ModelNameIs(cameraModel, profile.name)) {
            return &profile;
        }
    }
    return nullptr;
}

// Pointer distance from the table's start, so it is meaningful only for a reference into
// kProfiles, such as ModelProfiles or FindModel give: ZEV4 gives 0, ZEVR9K 22. A copied profile
// does not work.
int ModelIndex(const ModelProfile& profile) {
    return static_cast<int>(&profile - kProfiles.data());
}

// The largest of the model's three paces: ZEV58's {40, 30, 50} gives 50. An unknown model gets the
// largest pace over all profiles, 1900 ns here from ZEV5.
uint32_t SlowestReadoutNs(std::string_view cameraModel) {
    auto slowest = [](const ModelProfile& profile) { return std::ranges::max(profile.readoutNsPerSample); };
    if (const ModelProfile* profile = FindModel(cameraModel)) {
        return slowest(*profile);
    }
    return std::ranges::max(kProfiles | std::views::transform(slowest));
}

// The order in which models are tried, as kScanOrder lists them.
std::span<const std::string_view> ScanOrder() {
    return kScanOrder;
}

}  // namespace celvix::models
