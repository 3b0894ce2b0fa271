#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "models/tests/Frames.h"
#include "sim/encoders/Readout.h"

namespace celvix::testing {

static_assert(std::endian::native == std::endian::little, "converted frames are compared as host words");

// One call the capture program makes: the camera's readout, the buffer it lands in, the
// conversion, and the image the conversion must leave, computed from the sensor image.
struct RoundTripCase {
    std::string name;
    sim::ReadoutFamily family;
    sim::ReadoutSettings settings;
    size_t bufferBytes;
    std::function<void(uint8_t*)> convert;
    size_t outputWidth;
    size_t outputHeight;
    // The image the conversion must leave, from the sensor image.
    std::function<sim::SampleImage(const sim::SampleImage&)> expected;
    // Bytes from the start of the buffer that the conversion may write, when more than the
    // output (a strip conversion turns all its rows, also those the transfer did not fill).
    size_t writtenBytes = 0;
};

// A call of a converter that takes (buffer, width, height, lead), with the lead the camera sent.
using FrameConverter = void (*)(uint8_t*, int32_t, int32_t, int32_t);

inline RoundTripCase FrameConverterCall(const char* name, sim::ReadoutFamily family,
                                        sim::ReadoutSettings settings, size_t bufferBytes,
                                        FrameConverter convert, int32_t width, int32_t height,
                                        std::function<sim::SampleImage(const sim::SampleImage&)> expected) {
    const int32_t lead = settings.leadPixels;
    return {name,
            family,
            settings,
            bufferBytes,
            [=](uint8_t* frame) { convert(frame, width, height, lead); },
            size_t(width),
            size_t(height),
            std::move(expected)};
}

inline void PrintTo(const RoundTripCase& c, std::ostream* os) {
    *os << c.name;
}

inline sim::SampleImage Same(const sim::SampleImage& sensor) {
    return sensor;
}

// Each pixel the clipped sum of a block of columns x rows sensor pixels.
inline sim::SampleImage BlockSums(const sim::SampleImage& sensor, size_t columns, size_t rows) {
    sim::SampleImage sums(sensor.width / columns, sensor.height / rows);
    for (size_t y = 0; y < sums.height; ++y) {
        for (size_t x = 0; x < sums.width; ++x) {
            uint32_t sum = 0;
            for (size_t dy = 0; dy < rows; ++dy) {
                for (size_t dx = 0; dx < columns; ++dx) {
                    sum += sensor.At(columns * x + dx, rows * y + dy);
                }
            }
            sums.At(x, y) = Clip(sum);
        }
    }
    return sums;
}

inline sim::SampleImage HorizontalSums(const sim::SampleImage& sensor, size_t run) {
    return BlockSums(sensor, run, 1);
}

enum class Known {
    Sensor,  // a known sensor image; the case's expectation says what the conversion makes of it
    Final,   // a known image as the program shows it, shared out over the sensor as the simulated
             // cameras do; the conversion must give it back
};

// Known image -> camera readout in a frame buffer of the program's size -> conversion -> exact
// comparison; the bytes behind the output keep what the camera sent.
inline void RunRoundTrip(const RoundTripCase& c, Known known = Known::Sensor) {
    SCOPED_TRACE(c.name);
    const std::optional<sim::ReadoutPlan> plan = sim::PlanReadout(c.family, c.settings);
    ASSERT_TRUE(plan.has_value());
    sim::SampleImage sensor;
    sim::SampleImage finalImage;
    if (known == Known::Final) {
        ASSERT_EQ(plan->finalWidth, c.outputWidth);
        ASSERT_EQ(plan->finalHeight, c.outputHeight);
        // Values that a block of samples can carry without any of them passing 65535.
        finalImage = KnownImage(plan->finalWidth, plan->finalHeight, 2);
        sensor = sim::SensorFromFinal(*plan, finalImage.pixels.data());
    } else {
        sensor = KnownImage(plan->sensorWidth, plan->sensorHeight, 1);
    }
    std::vector<uint8_t>& frame = FrameBuffer(c.bufferBytes);
    const size_t sentEnd = 2 * plan->samples;
    ASSERT_EQ(sim::EncodeReadout(*plan, sensor, kLeadValue, kUnreadMarker, frame), sentEnd);
    const size_t writtenEnd = std::max(2 * c.outputWidth * c.outputHeight, c.writtenBytes);
    const size_t keptEnd = std::max(writtenEnd, sentEnd);
    ASSERT_LE(keptEnd, frame.size());
    const std::vector<uint8_t> sentTail(frame.begin() + static_cast<ptrdiff_t>(std::min(writtenEnd, sentEnd)),
                                        frame.begin() + static_cast<ptrdiff_t>(sentEnd));

    c.convert(frame.data());

    const sim::SampleImage expected = known == Known::Final ? finalImage : c.expected(sensor);
    ASSERT_GE(expected.width, c.outputWidth);
    ASSERT_GE(expected.height, c.outputHeight);
    size_t wrong = 0;
    for (size_t y = 0; y < c.outputHeight; ++y) {
        const uint16_t* want = &expected.pixels[y * expected.width];
        if (std::memcmp(frame.data() + 2 * y * c.outputWidth, want, 2 * c.outputWidth) == 0) {
            continue;
        }
        for (size_t x = 0; x < c.outputWidth; ++x) {
            const uint16_t got = Pixel(frame, y * c.outputWidth + x);
            if (got != want[x] && ++wrong <= 5) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << got << ", expected " << want[x];
            }
        }
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_TRUE(std::equal(sentTail.begin(), sentTail.end(),
                           frame.begin() + static_cast<ptrdiff_t>(std::min(writtenEnd, sentEnd))))
        << "the samples behind the output changed";
    EXPECT_TRUE(AllSentinel(frame, keptEnd, frame.size())) << "written behind the frame";
}

// Each case its own test, named after the call.
class RoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

inline std::string CaseName(const ::testing::TestParamInfo<RoundTripCase>& info) {
    std::string name;
    for (char c : info.param.name) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            name += c;
        }
    }
    return name;
}

}  // namespace celvix::testing
