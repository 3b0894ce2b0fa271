/*
 * Loads the ZEV52 and ZEV34 libraries into one process and checks that each library's ZoomOut2X
 * and ZoomIn2X run with that library's own line width. Zoom out must double a uniform half-width
 * image in both directions. Zoom in must average each 2x2 square and leave the rest of the buffer
 * alone. Guard values placed after the image must survive every call. SetUp opens both libraries
 * and resolves both symbols; TearDown closes whatever handles were opened.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/Library.h"

namespace {

using Zoom = void (*)(uint16_t*, int32_t, int32_t);

// lineWidth is the full row width; the zoom input rows are half of it.
struct ZoomLibrary {
    const char* file;
    size_t lineWidth;
    void* handle = nullptr;
    Zoom out = nullptr;
    Zoom in = nullptr;
};

// Fills the buffer behind the image so any write past the expected result shows up in the counts.
constexpr uint16_t kGuard = 0xD1CE;

// Both libraries export the same two names; loaded together, each must still run its own.
class ZoomByTwo : public ::testing::Test {
  protected:
    void SetUp() override {
        for (ZoomLibrary& library : libraries) {
            const std::string path = celvix::library::ExecutableFolder() + "/" + library.file;
            // RTLD_NOW resolves every symbol at load time. Looking up by handle afterwards returns
            // that library's own ZoomOut2X, even though both libraries are loaded globally under
            // the same names.
            library.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
            ASSERT_NE(library.handle, nullptr) << dlerror();
            library.out = reinterpret_cast<Zoom>(dlsym(library.handle, "ZoomOut2X"));
            library.in = reinterpret_cast<Zoom>(dlsym(library.handle, "ZoomIn2X"));
            ASSERT_NE(library.out, nullptr);
            ASSERT_NE(library.in, nullptr);
        }
    }
    // An assertion in SetUp can stop after the first library, so a null handle is skipped here.
    void TearDown() override {
        for (ZoomLibrary& library : libraries) {
            if (library.handle != nullptr) {
                dlclose(library.handle);
            }
        }
    }

    ZoomLibrary libraries[2] = {{"libZEV52DLL.so", 3328}, {"libZEV34DLL.so", 2816}};
};

// The buffer: the image, then guard values up to its end.
std::vector<uint16_t> Buffer(size_t imagePixels, size_t capacity, uint16_t value) {
    std::vector<uint16_t> buffer(capacity, kGuard);
    std::fill_n(buffer.begin(), imagePixels, value);
    return buffer;
}

size_t CountOf(const std::vector<uint16_t>& buffer, size_t begin, size_t end, uint16_t value) {
    return static_cast<size_t>(std::count(buffer.begin() + static_cast<ptrdiff_t>(begin),
                                          buffer.begin() + static_cast<ptrdiff_t>(end), value));
}

TEST_F(ZoomByTwo, EachLibraryZoomsOutAUniformImageToItsOwnWidth) {
    // Different addresses show that the two handles did not resolve to one shared definition.
    EXPECT_NE(libraries[0].out, libraries[1].out);
    for (const ZoomLibrary& library : libraries) {
        SCOPED_TRACE(library.file);
        const size_t w = library.lineWidth;
        const size_t height = 100;
        // 1408 x 100 in ZEV34DLL becomes 2816 x 200.
        std::vector<uint16_t> buffer = Buffer(w / 2 * height, w * 2 * height + 64, 1234);
        // For ZEV52, 1664 x 100 pixels become 3328 x 200, all still 1234.
        library.out(buffer.data(), 0, static_cast<int32_t>(height));
        EXPECT_EQ(CountOf(buffer, 0, w * 2 * height, 1234), w * 2 * height);
        // Exactly the 64 trailing guards remain, so nothing was written past twice the height at
        // full width.
        EXPECT_EQ(CountOf(buffer, w * 2 * height, buffer.size(), kGuard), 64u);
    }
}

TEST_F(ZoomByTwo, ZoomInAveragesEachSquareOfFour) {
    for (const ZoomLibrary& library : libraries) {
        SCOPED_TRACE(library.file);
        const size_t w = library.lineWidth / 2;
        const size_t height = 40;
        std::vector<uint16_t> buffer(w * height + 64, kGuard);
        for (size_t y = 0; y < height; ++y) {
            for (size_t x = 0; x < w; ++x) {
                buffer[y * w + x] = static_cast<uint16_t>(37 * x + 501 * y);
            }
        }
        const std::vector<uint16_t> source = buffer;
        library.in(buffer.data(), 7, static_cast<int32_t>(height));
        const size_t outWidth = w / 2;
        for (size_t y = 0; y < height / 2; ++y) {
            for (size_t x = 0; x < outWidth; ++x) {
                const double mean = (source[2 * y * w + 2 * x] + source[2 * y * w + 2 * x + 1] +
                                     source[(2 * y + 1) * w + 2 * x] + source[(2 * y + 1) * w + 2 * x + 1]) /
                                    4.0;
                // A tolerance of 1 accepts either rounding or truncation of the quarter sum.
                ASSERT_NEAR(buffer[y * outWidth + x], mean, 1.0) << x << ", " << y;
            }
        }
        // The rest of the buffer keeps the source image: the result covers only its own size.
        EXPECT_TRUE(std::equal(buffer.begin() + static_cast<ptrdiff_t>(outWidth * height / 2), buffer.end(),
                               source.begin() + static_cast<ptrdiff_t>(outWidth * height / 2)));
    }
}

TEST_F(ZoomByTwo, OddAndTooSmallHeights) {
    for (const ZoomLibrary& library : libraries) {
        SCOPED_TRACE(library.file);
        const size_t w = library.lineWidth / 2;
        // Five rows give two.
        std::vector<uint16_t> buffer = Buffer(w * 5, w * 5 + 16, 900);
        // Five rows give floor(5 / 2) = 2 output rows of w / 2 pixels. The guards after the
        // original five rows must all remain.
        library.in(buffer.data(), 0, 5);
        EXPECT_EQ(CountOf(buffer, 0, w / 2 * 2, 900), w / 2 * 2);
        EXPECT_EQ(CountOf(buffer, w * 5, buffer.size(), kGuard), 16u);
        // One row gives none: nothing changes.
        buffer = Buffer(w, w + 16, 900);
        const std::vector<uint16_t> before = buffer;
        // A single row, zero or negative heights, and null buffers must all return without
        // changing the buffer.
        library.in(buffer.data(), 0, 1);
        library.in(buffer.data(), 0, 0);
        library.out(buffer.data(), 0, 0);
        library.out(buffer.data(), 0, -4);
        library.in(nullptr, 0, 8);
        library.out(nullptr, 0, 8);
        EXPECT_EQ(buffer, before);
    }
}

}  // namespace
