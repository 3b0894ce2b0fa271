/*
 * Checks that each camctl pass-through hands its id, arguments and buffer to the matching
 * transport export and returns that export's result unchanged. The cases come from a table whose
 * arguments all differ. Further tests cover the progress value of the frame read, failure without
 * a usable transport, lookup of the transport at every call, and the per-product share byte, which
 * never reaches the transport.
 */
#include <array>
#include <functional>

#include "camctl/ZevCam.h"
#include "camctl/tests/FakeTransportFixture.h"

namespace {

using celvix::camctl::testing::FakeTransportTest;
using celvix::fakeusb::Kind;
namespace library = celvix::library;

using PassThroughs = FakeTransportTest;

// Holds the expected contents of the single recorded call; length is the total byte count, which
// for bulk reads is blockSize times blockCount.
struct PassThroughCase {
    const char* name;
    std::function<uint8_t(uint8_t* buffer, int32_t* progress)> call;
    const char* transportExport;
    Kind kind;
    uint8_t request;
    uint16_t index;
    uint16_t value;
    uint32_t length;
    uint32_t blockSize;
    uint32_t blockCount;
};

// Each pass-through with arguments that all differ, and what must reach the transport.
std::vector<PassThroughCase> PassThroughCases() {
    // E.g. readUSB2B with 9 x 3 expects length 27, and readUSB2_OnePackage3 with 11 must arrive as
    // readUSB2 with one block of 11.
    return {
        {"checkCamera", [](uint8_t*, int32_t*) { return checkCamera("ZEV5S-0"); }, "ZEVUSB_Check",
         Kind::Check, 0, 0, 0, 0, 0, 0},
        {"openCamera", [](uint8_t*, int32_t*) { return openCamera("ZEV5S-0"); }, "ZEVUSB_Open", Kind::Open, 0,
         0, 0, 0, 0, 0},
        {"closeCamera", [](uint8_t*, int32_t*) { return closeCamera("ZEV5S-0"); }, "ZEVUSB_Close",
         Kind::Close, 0, 0, 0, 0, 0, 0},
        {"vendTXD", [](uint8_t* b, int32_t*) { return vendTXD("ZEV5S-0", 0xA1, 3, b); }, "ZEVUSB_vTXD",
         Kind::ControlOut, 0xA1, 0, 0, 3, 0, 0},
        {"vendRXD", [](uint8_t* b, int32_t*) { return vendRXD("ZEV5S-0", 0xA2, 4, b); }, "ZEVUSB_vRXD",
         Kind::ControlIn, 0xA2, 0, 0, 4, 0, 0},
        {"vendTXD_Ex", [](uint8_t* b, int32_t*) { return vendTXD_Ex("ZEV5S-0", 0xA3, 5, 0x1234, 0x5678, b); },
         "ZEVUSB_vTXD_Ex", Kind::ControlOut, 0xA3, 0x1234, 0x5678, 5, 0, 0},
        {"vendRXD_Ex", [](uint8_t* b, int32_t*) { return vendRXD_Ex("ZEV5S-0", 0xA4, 6, 0x9ABC, 0xDEF0, b); },
         "ZEVUSB_vRXD_Ex", Kind::ControlIn, 0xA4, 0x9ABC, 0xDEF0, 6, 0, 0},
        {"sendInterrupt", [](uint8_t* b, int32_t*) { return sendInterrupt("ZEV5S-0", 7, b); }, "ZEVUSB_iTXD",
         Kind::InterruptOut, 0, 0, 0, 7, 0, 0},
        {"getFromInterrupt", [](uint8_t* b, int32_t*) { return getFromInterrupt("ZEV5S-0", 8, b); },
         "ZEVUSB_iRXD", Kind::InterruptIn, 0, 0, 0, 8, 0, 0},
        {"readUSB2B", [](uint8_t* b, int32_t* p) { return readUSB2B("ZEV5S-0", 9, 3, b, p); },
         "ZEVUSB_readUSB2B", Kind::BulkIn, 0, 0, 0, 27, 9, 3},
        {"readUSB2", [](uint8_t* b, int32_t*) { return readUSB2("ZEV5S-0", 10, 2, b); }, "ZEVUSB_readUSB2",
         Kind::BulkIn, 0, 0, 0, 20, 10, 2},
        {"readUSB2_OnePackage3", [](uint8_t* b, int32_t*) { return readUSB2_OnePackage3("ZEV5S-0", 11, b); },
         "ZEVUSB_readUSB2", Kind::BulkIn, 0, 0, 0, 11, 11, 1},
    };
}

TEST_F(PassThroughs, ReachTheTransportExportWithTheirArgumentsAndResult) {
    for (const auto& c : PassThroughCases()) {
        SCOPED_TRACE(c.name);
        // Checking both results catches a pass-through that returns a constant instead of the
        // export's answer.
        for (bool ok : {true, false}) {
            // Resets on every round, because the fixture resets only once per test and each round
            // expects exactly one call and its own answer.
            celvix::fakeusb::Reset();
            // Reads get at most these two bytes, since every read case asks for 4 or more.
            Answer(c.kind, ok, {0x11, 0x22});
            // The known prefix lets the out cases, at most 7 bytes long, be compared byte for byte
            // with what was sent.
            std::array<uint8_t, 64> buffer{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
            int32_t progress = -1;
            EXPECT_EQ(c.call(buffer.data(), &progress), ok ? 1 : 0);
            auto calls = Calls();
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].function, c.transportExport);
            EXPECT_EQ(calls[0].id, "ZEV5S-0");
            EXPECT_EQ(calls[0].request, c.request);
            EXPECT_EQ(calls[0].index, c.index);
            EXPECT_EQ(calls[0].value, c.value);
            EXPECT_EQ(calls[0].length, c.length);
            if (c.kind == Kind::ControlOut || c.kind == Kind::InterruptOut) {
                EXPECT_EQ(calls[0].bytes, std::vector<uint8_t>(buffer.begin(), buffer.begin() + c.length));
            }
            if (c.kind == Kind::BulkIn) {
                EXPECT_EQ(calls[0].blockSize, c.blockSize);
                EXPECT_EQ(calls[0].blockCount, c.blockCount);
                EXPECT_EQ(calls[0].pipe, 0x86);  // the product's bulk pipe
            }
        }
    }
}

// 4 x 3 = 12 bytes are scripted in full, and progress comes back as blockCount - 1 = 2.
TEST_F(PassThroughs, ProgressOfTheFrameReadComesBack) {
    std::array<uint8_t, 12> buffer{};
    int32_t progress = -1;
    Answer(Kind::BulkIn, true, std::vector<uint8_t>(12, 0xAB));
    EXPECT_EQ(readUSB2B("ZEV52-0", 4, 3, buffer.data(), &progress), 1);
    EXPECT_EQ(progress, 2);
    EXPECT_EQ(buffer, (std::array<uint8_t, 12>{0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB,
                                               0xAB, 0xAB}));
}

// Without the transport (no library, or a library without the exports) every pass-through fails
// and leaves the caller's buffer and progress value alone.
TEST_F(PassThroughs, MissingTransportFailsWithoutTouchingTheBuffer) {
    // Three ways to lack the transport: no file, an empty path, and a real library without the
    // ZEVUSB exports.
    const std::string missing[] = {"/nonexistent/libZEVUSB.so", "",
                                   library::ExecutableFolder() + "/libcelvix_platform.so"};
    for (const auto& path : missing) {
        SCOPED_TRACE(path);
        library::SetOverride("ZEVUSB.dll", path);
        for (const auto& c : PassThroughCases()) {
            SCOPED_TRACE(c.name);
            std::array<uint8_t, 64> buffer;
            buffer.fill(0x5C);
            int32_t progress = 77;
            // The override never points at the fake here, so nothing can be recorded, as the final
            // check confirms.
            EXPECT_EQ(c.call(buffer.data(), &progress), 0);
            EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0x5C; }));
            EXPECT_EQ(progress, 77);
        }
    }
    EXPECT_TRUE(Calls().empty());
}

// A failed lookup is not remembered. Pointing the override at the fake afterwards makes the next
// call succeed and record exactly one call.
TEST_F(PassThroughs, TransportChosenAtEachCall) {
    library::SetOverride("ZEVUSB.dll", std::string("/nonexistent/libZEVUSB.so"));
    EXPECT_EQ(checkCamera("ZEV5S-0"), 0);
    library::SetOverride("ZEVUSB.dll", celvix::fakeusb::LibraryPath());
    EXPECT_EQ(checkCamera("ZEV5S-0"), 1);
    EXPECT_EQ(Calls().size(), 1u);
}

// Entries are keyed on the first five characters, so ZEV5S-0, ZEV5S, ZEV5Sxyz and ZEV5Sabc all
// share one, and a later set replaces 7 with 9.
TEST_F(PassThroughs, ShareByteIsOnePerProductMatchedOnFiveCharacters) {
    setShareByte("ZEV5S-0", 7);
    EXPECT_EQ(getShareByte("ZEV5S"), 7);
    EXPECT_EQ(getShareByte("ZEV5Sxyz"), 7);
    EXPECT_EQ(getShareByte("ZEV5T-0"), 0);  // the neighbouring product is another entry
    setShareByte("ZEV5Sabc", 9);
    EXPECT_EQ(getShareByte("ZEV5S-0"), 9);

    // Strings that name no product are refused and touch no entry.
    for (const char* unknown : {"ZEV5", "ZEVR9-0", "", static_cast<const char*>(nullptr)}) {
        // Too short, unknown, empty and null ids are ignored by the setter and read back as 0.
        setShareByte(unknown, 42);
        EXPECT_EQ(getShareByte(unknown), 0);
    }
    EXPECT_EQ(getShareByte("ZEV5S-0"), 9);
    // The fixture's Reset clears only the fake transport, so the entry is set back to 0 by hand.
    setShareByte("ZEV5S-0", 0);
    EXPECT_TRUE(Calls().empty());  // no transport involved
}

}  // namespace
