/*
 * Holds the helpers that the capture routines call. A dispatch table pairs model names with
 * capture routines. Other helpers apply a model's short-exposure rule and Timer1 policy to the
 * settings, and estimate the waits of a download: the buffering wait, the first block, the gap
 * between blocks and the bound at close. Others format the status, date and time texts.
 * ConvertFrame first sizes the span a conversion touches with ConversionSpanBytes and zero-fills
 * what the download left short, then hands the buffer to the per-model library or byte-order
 * helper.
 */
#include "app/main/Capture.h"

#include <algorithm>
#include <cstring>

#include "app/main/Download.h"
#include "app/main/FrameByteOrder.h"
#include "app/view/BackgroundLevel.h"
#include "models/outside/ZEV6DLL.h"
#include "models/outside/ZEV7PRODLL.h"
#include "models/zev34/ZEV34DLL.h"
#include "models/zev52/ZEV52DLL.h"
#include "models/zev6l/ZEV6LDLL.h"

namespace celvix::capture {
namespace {

using models::CaptureRoutine;
using models::Conversion;

// A single-name entry: the name list holds just this name and the count of names used is 1.
constexpr DispatchTest Test(std::string_view name, CaptureRoutine routine) {
    return {{name}, 1, routine};
}

// Each of the 18 capture routines appears in exactly one entry. The last three entries give the
// one routine to several names, with the count of names filled. ZEV4PRO and ZEV4E run Vrn4p, not
// Zev4.
constexpr std::array<DispatchTest, 18> kDispatchTests{{
    Test("ZEV4", CaptureRoutine::Zev4),
    Test("ZEV6L", CaptureRoutine::Zev6L),
    Test("ZEV58", CaptureRoutine::Zev58),
    Test("ZEV52", CaptureRoutine::Zev52),
    Test("ZEV63", CaptureRoutine::Zev63),
    Test("ZEV34", CaptureRoutine::Zev34),
    Test("ZEV5", CaptureRoutine::Zev5),
    Test("ZEV2", CaptureRoutine::Zev2),
    Test("ZEV5L", CaptureRoutine::Zev5L),
    Test("ZEV37", CaptureRoutine::Zev37),
    Test("ZEV71", CaptureRoutine::Zev71),
    Test("ZEVR9K", CaptureRoutine::Zevr9k),
    Test("ZEV76", CaptureRoutine::Zev76),
    Test("ZEV83", CaptureRoutine::Zev83),
    Test("ZEV89", CaptureRoutine::Zev89),
    {{"ZEV7PRO", "ZEV7"}, 2, CaptureRoutine::Zev7},
    {{"ZEV6PRO", "ZEV6"}, 2, CaptureRoutine::Zev6},
    {{"VRN4P", "VRN9P", "ZEV4PRO", "ZEV4E"}, 4, CaptureRoutine::Vrn4p},
}};

// The limit of the Above300 rule; kFocusShortExposureMs is the limit of the Above30 rule.
constexpr uint32_t kLongShortExposureMs = 300;
constexpr uint32_t kFocusShortExposureMs = 30;

// The rows of sent sample pairs that the pair-frame libraries read, the lines of their split
// image, and their line width.
struct PairReadout {
    uint64_t lineWidth;
    uint64_t rows;
    uint64_t splitLines;
};

constexpr uint64_t kZev52Width = 3328;
constexpr uint64_t kZev34Width = 2816;

// Per-model conversions that are not pair readouts get zeros; only the pair cases of
// ConversionSpanBytes call this.
PairReadout PairReadoutOf(Conversion conversion) {
    switch (conversion) {
        case Conversion::Zev52Bin11:
            return {kZev52Width, 2340, 4680};
        case Conversion::Zev52Bin22:
            return {kZev52Width, 1170, 2340};
        case Conversion::Zev52Bin44:
            return {kZev52Width, 585, 1170};
        case Conversion::Zev34Bin11:
            return {kZev34Width, 1982, 3964};
        case Conversion::Zev34Bin22:
            return {kZev34Width, 991, 1982};
        case Conversion::Zev34Bin44:
            // The split image holds one zero line more than the rows give.
            return {kZev34Width, 495, 991};
        default:
            return {0, 0, 0};
    }
}

}  // namespace

// A view over the static table, valid for the whole program run.
std::span<const DispatchTest> DispatchTests() {
    return kDispatchTests;
}

// Exposure is in ms and may be reduced here, so this must run before the exposure is sent. With
// Threshold 20 and Exposure 50, ShortExposure becomes 0 and Exposure 30; with Exposure 15 it
// becomes 1 and Exposure stays 15. The threshold argument is read only by the Threshold rule.
void ApplyShortExposure(models::ShortExposureRule rule, uint8_t threshold, CcdSettings& settings) {
    switch (rule) {
        case models::ShortExposureRule::None:
            settings.ShortExposure = 0;
            return;
        case models::ShortExposureRule::Threshold:
            if (threshold > settings.Exposure) {
                settings.ShortExposure = 1;
            } else {
                settings.ShortExposure = 0;
                settings.Exposure -= threshold;
            }
            return;
        case models::ShortExposureRule::Above300:
        case models::ShortExposureRule::Above30: {
            const uint32_t limit =
                rule == models::ShortExposureRule::Above300 ? kLongShortExposureMs : kFocusShortExposureMs;
            // Strictly above: under Above300, 300 ms gives ShortExposure 1 unchanged, and 500 ms
            // gives 0 with Exposure 200.
            if (settings.Exposure > limit) {
                settings.ShortExposure = 0;
                settings.Exposure -= limit;
            } else {
                settings.ShortExposure = 1;
            }
            return;
        }
    }
}

bool TimerOffAtStart(const models::TimerRule& rule, uint32_t exposureMs) {
    switch (rule.policy) {
        case models::TimerPolicy::AtOnce:
            return true;
        case models::TimerPolicy::Thresholds:
            // With A = 100, an exposure of exactly 100 ms turns the timer off at once only when
            // aInclusive is set.
            return rule.aInclusive ? exposureMs <= rule.a : exposureMs < rule.a;
        case models::TimerPolicy::WhenWaitEnds:
            return false;
    }
    return false;
}

bool TimerOffInPass(const models::TimerRule& rule, uint32_t exposureMs, uint32_t elapsedMs) {
    switch (rule.policy) {
        case models::TimerPolicy::AtOnce:
            return true;
        case models::TimerPolicy::Thresholds:
            // The exposure less B as a signed number: negative for an exposure shorter than B.
            return int64_t{elapsedMs} > int64_t{static_cast<int32_t>(exposureMs - rule.b)};
        case models::TimerPolicy::WhenWaitEnds:
            return false;
    }
    return false;
}

uint32_t BufferingWaitMs(const models::CaptureColumns& columns, uint8_t readoutSpeed, uint8_t bin) {
    return BufferingWaitMs(columns.bufferingMs, readoutSpeed, bin);
}

uint32_t BufferingWaitMs(const std::array<uint32_t, 3>& bin1Ms, uint8_t readoutSpeed, uint8_t bin) {
    // A readout speed past the last entry takes the slowest entry.
    const size_t speed = std::min<size_t>(readoutSpeed, bin1Ms.size() - 1);
    // Bin 0 counts as bin 1. A 3000 ms wait at bin 2 becomes 1500 ms and at bin 3 becomes 1000 ms,
    // with integer division rounding down.
    return bin == 0 ? bin1Ms[speed] : bin1Ms[speed] / bin;
}

namespace {

// What the bus and the camera take to answer a read.
constexpr uint64_t kTurnaroundMs = 2'000;

uint32_t Milliseconds(uint64_t ms) {
    // Saturates at UINT32_MAX instead of wrapping when the 64-bit estimate does not fit.
    return static_cast<uint32_t>(std::min<uint64_t>(ms, UINT32_MAX));
}

// How long a healthy camera takes to read out the frame the settings describe, at `nsPerSample`.
uint32_t ReadoutMs(const CcdSettings& settings, uint32_t nsPerSample) {
    // 64-bit so a large frame at a slow pace cannot overflow. For example, 1000 × 1000 samples at
    // 100 ns take 100,000,000 ns, which rounds up to 100 ms.
    const uint64_t samples = uint64_t{settings.LineSize} * settings.LineCount + settings.LeadPixels;
    return Milliseconds((samples * nsPerSample + 999'999) / 1'000'000);
}

}  // namespace

uint32_t FirstBlockMs(models::AfterExposure after, const CcdSettings& settings, uint32_t packetSize,
                      uint32_t nsPerSample) {
    // Only a routine that downloads at once waits for the sensor readout here. Buffering and
    // status polling hold the download until the camera has stored or readied the frame.
    const uint64_t readoutMs =
        after == models::AfterExposure::Download ? ReadoutMs(settings, nsPerSample) : 0;
    // The first block allows for the turnaround, the transfer of one packet and, with Download,
    // the readout.
    return Milliseconds(kTurnaroundMs + SlowTransferMs(packetSize) + readoutMs);
}

uint32_t NotReadyAtCloseMs(const CcdSettings& settings, uint32_t nsPerSample) {
    // Like FirstBlockMs with Download, but without the packet transfer.
    return Milliseconds(kTurnaroundMs + ReadoutMs(settings, nsPerSample));
}

uint32_t BlockGapMs(uint32_t packetSize) {
    return Milliseconds(kTurnaroundMs + SlowTransferMs(packetSize));
}

bool WaitsForExposureAtClose(uint32_t leftMs, models::AfterExposure after, const CcdSettings& settings,
                             uint32_t nsPerSample) {
    // Every model that Stop does not reach reads its frame as the exposure ends; the waits of
    // the others are not in this estimate.
    if (after != models::AfterExposure::Download) {
        return false;
    }
    // True only when the rest of the exposure plus the readout and turnaround fits within
    // kCloseBoundMs.
    return uint64_t{leftMs} + NotReadyAtCloseMs(settings, nsPerSample) <= kCloseBoundMs;
}

uint32_t FirstBlockAfterCloseMs(uint32_t firstBlockMs, uint64_t sinceCloseMs) {
    constexpr uint64_t kWaitMs = kCloseBoundMs - kCloseWindDownMs;
    // The time left of the close wait, held at zero once sinceCloseMs reaches the wait.
    const uint64_t left = kWaitMs - std::min(sinceCloseMs, kWaitMs);
    // The first block's allowance is cut to what is left of the close wait, never lengthened.
    return static_cast<uint32_t>(std::min<uint64_t>(firstBlockMs, left));
}

std::string ExposureProgressText(uint32_t elapsedMs, uint32_t exposureMs) {
    // A zero exposure shows 100% rather than dividing by zero; 250 ms into 1000 ms gives 25.
    const double percent = exposureMs == 0 ? 100.0 : elapsedMs * 100.0 / exposureMs;
    return "Expsuring..." + FormatStat(percent) + "%";
}

QString DateText(const QDate& date) {
    return date.toString("yyyy-MM-dd");
}

QString TimeText(const QTime& time) {
    return time.toString("hh:mm:ss");
}

QString PrecisionTimeText(const QTime& time) {
    // Fields are not zero-padded, so 9:05:03.007 gives "9-5-3-7".
    return QString("%1-%2-%3-%4").arg(time.hour()).arg(time.minute()).arg(time.second()).arg(time.msec());
}

// Gives the bytes a conversion reads or writes from the buffer's start; lead pixels take 2 bytes
// each. The 4x and 8x cases read two or four input samples per output pixel. Zev7 and the strip
// conversions work on fixed sizes whatever the frame.
uint64_t ConversionSpanBytes(Conversion conversion, models::FrameSize frame, uint16_t lead) {
    const uint64_t pixels = uint64_t{frame.width} * frame.height;
    const uint64_t leadBytes = 2 * uint64_t{lead};
    switch (conversion) {
        case Conversion::None:
        case Conversion::SwapBytes:
            return 2 * pixels;
        case Conversion::Zev6lBin11:
        case Conversion::Zev6lBin22:
        case Conversion::Zev6Bin11:
        case Conversion::DropLead:
            return leadBytes + 2 * pixels;
        case Conversion::Zev6lBin44:
        case Conversion::Zev6Bin22:
        case Conversion::HalveWidth:
            return leadBytes + 4 * pixels;
        case Conversion::Zev6Bin44:
            return leadBytes + 8 * pixels;
        case Conversion::Zev7Bin11:
            return 2 * uint64_t{800} * 596;
        case Conversion::Zev7Bin22:
            return 2 * uint64_t{400} * 298;
        case Conversion::Zev52Strip:
            return leadBytes + 1170 * 2 * kZev52Width;
        case Conversion::Zev34Strip:
            return leadBytes + 991 * 2 * kZev34Width;
        case Conversion::Zev52Bin11:
        case Conversion::Zev52Bin22:
        case Conversion::Zev52Bin44:
        case Conversion::Zev34Bin11:
        case Conversion::Zev34Bin22:
        case Conversion::Zev34Bin44: {
            // Rows of W pairs in; the split image, line after line, out over the buffer's start.
            const PairReadout readout = PairReadoutOf(conversion);
            // Zev52Bin11 needs 4 × 2340 × 3328 and 2 × 4680 × 3328 bytes, equal apart from the
            // lead. Zev34Bin44 gives 4 × 495 = 1980 against 2 × 991 = 1982 line widths, so the
            // split image sets the span.
            return std::max(leadBytes + 4 * readout.rows * readout.lineWidth,
                            2 * readout.splitLines * readout.lineWidth);
        }
    }
    return 0;
}

bool ConvertFrame(Conversion conversion, std::span<uint8_t> buffer, models::FrameSize frame, uint16_t lead,
                  uint64_t transferBytes) {
    // Never below the 2 bytes a pixel the finished frame occupies.
    const uint64_t span =
        std::max(ConversionSpanBytes(conversion, frame, lead), 2 * uint64_t{frame.width} * frame.height);
    if (span > buffer.size()) {
        // A buffer too small for the span returns false before anything in it is changed.
        return false;
    }
    if (transferBytes < span) {
        // A short transfer leaves zeros, not earlier contents, in the part the conversion reads.
        std::memset(buffer.data() + transferBytes, 0, span - transferBytes);
    }
    uint8_t* bytes = buffer.data();
    const int32_t width = frame.width;
    const int32_t height = frame.height;
    switch (conversion) {
        case Conversion::None:
            return true;
        case Conversion::Zev6lBin11:
            ConvertZEV6LDataBIN11(bytes, width, height, lead);
            return true;
        case Conversion::Zev6lBin22:
            ConvertZEV6LDataBIN22(bytes, width, height, lead);
            return true;
        case Conversion::Zev6lBin44:
            ConvertZEV6LDataBIN44(bytes, width, height, lead);
            return true;
        case Conversion::Zev52Bin11:
            // The Zev52 and Zev34 libraries take only the lead; their line widths and row counts
            // are fixed (see PairReadoutOf).
            ConvertZEV52DataBIN11(bytes, lead);
            return true;
        case Conversion::Zev52Bin22:
            ConvertZEV52DataBIN22(bytes, lead);
            return true;
        case Conversion::Zev52Bin44:
            ConvertZEV52DataBIN44(bytes, lead);
            return true;
        case Conversion::Zev52Strip:
            ConvertZEV52DataFocus(bytes, lead);
            return true;
        case Conversion::Zev34Bin11:
            ConvertZEV34DataBIN11(bytes, lead);
            return true;
        case Conversion::Zev34Bin22:
            ConvertZEV34DataBIN22(bytes, lead);
            return true;
        case Conversion::Zev34Bin44:
            ConvertZEV34DataBIN44(bytes, lead);
            return true;
        case Conversion::Zev34Strip:
            ConvertZEV34DataFocus(bytes, lead);
            return true;
        case Conversion::Zev6Bin11:
            ConvertZEV6DataBIN11(bytes, width, height, lead);
            return true;
        case Conversion::Zev6Bin22:
            ConvertZEV6DataBIN22(bytes, width, height, lead);
            return true;
        case Conversion::Zev6Bin44:
            ConvertZEV6DataBIN44(bytes, width, height, lead);
            return true;
        case Conversion::Zev7Bin11:
            // The Zev7 converters take neither size nor lead; ConversionSpanBytes gives their
            // spans of 800 × 596 and 400 × 298 pixels.
            ConvertZEV7PRODataBIN11(bytes);
            return true;
        case Conversion::Zev7Bin22:
            ConvertZEV7PRODataBIN22(bytes);
            return true;
        case Conversion::SwapBytes:
            // The byte-order helpers return their own result; every library case returns true.
            return SwapBytes16(buffer, width, height);
        case Conversion::DropLead:
            return SwapAndDropLead(buffer, width, height, lead);
        case Conversion::HalveWidth:
            return SwapAndHalveWidth(buffer, width, height, lead);
    }
    // Reached only by a value outside the enumerators listed.
    return false;
}

}  // namespace celvix::capture
