/*
 * Tests ZEVUSB_readUSB2B, the block-by-block frame read, on a tapped ZEV5S that SetUp opens. The
 * tap's beforeBulkRead hook runs before the simulated camera answers each bulk read, so a test can
 * record the progress value at each read or fail a chosen read. The cases check where the blocks
 * land, what progress holds, that the rest of a failed frame is zeroed, and how long the read
 * waited on the simulated clock. Reads that may block run on std::async workers, while the test
 * thread detaches, closes, checks or triggers the camera. ReadIsUnderWay first makes sure a
 * transfer is running.
 */
#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "usb/tests/TransportFixture.h"

namespace {

using namespace celvix;
using namespace celvix::usb;
using celvix::usb::testing::Numbered;
using celvix::usb::testing::PutFrame;
using celvix::usb::testing::TappedCamera;
using celvix::usb::testing::TransportTest;

// ZEV5S takes its frames on pipe 0x86, which is the pipe BulkReadsSeen counts.
constexpr const char* kId = "ZEV5S-0";
constexpr uint32_t kBlock = 4096;
constexpr uint8_t kStale = 0xA5;  // what the caller's buffer held before the read
// No read of these frames can set this value, since block indexes here stay below 4, so a test can
// tell whether progress was written.
constexpr int32_t kPreviousProgress = 77;

// Loads progress atomically, to match the atomic stores ReadFrame makes from the worker thread.
int32_t LoadProgress(int32_t& progress) {
    return std::atomic_ref<int32_t>(progress).load();
}

// Waits (a moment of real time at most) until a read is inside the camera.
bool ReadIsUnderWay() {
    // Polls up to 5000 times with 1 ms sleeps. Returning false lets the caller's ASSERT fail
    // instead of racing ahead.
    for (int i = 0; i < 5000; ++i) {
        if (winusb::RunningTransferCount() > 0) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

class FrameReadTest : public TransportTest {
  protected:
    void SetUp() override {
        // Each test starts with the slot open on a tapped camera and with progress at
        // kPreviousProgress.
        camera = PlugTapped("ZEV5S", tap);
        ASSERT_EQ(ZEVUSB_Open(kId), 1);
    }

    // Counts the bulk reads logged on pipe 0x86.
    size_t BulkReadsSeen() { return OnPipe(*camera, 0x86).size(); }

    std::shared_ptr<TappedCamera> tap;
    std::shared_ptr<sim::SimulatedCamera> camera;
    int32_t progress = kPreviousProgress;
};

TEST_F(FrameReadTest, NoBlocksReadNothingAndKeepTheProgress) {
    PutFrame(*camera, Numbered(kBlock, 1));
    uint8_t buffer[4] = {kStale, kStale, kStale, kStale};
    // With blockCount 0, ReadFrame returns 1 before it takes the handle: there is no bulk read,
    // and the buffer and progress are left as they were.
    EXPECT_EQ(ZEVUSB_readUSB2B(kId, kBlock, 0, buffer, &progress), 1);
    EXPECT_EQ(progress, kPreviousProgress);
    EXPECT_EQ(BulkReadsSeen(), 0u);
    EXPECT_EQ(buffer[0], kStale);
}

TEST_F(FrameReadTest, EachBlockLandsInPlaceAndCountsOnlyAfterItIsStored) {
    const auto frame = Numbered(3 * kBlock, 9);
    PutFrame(*camera, frame);
    std::vector<int32_t> progressBeforeRead;
    // The hook records progress just before each bulk read. The result {77, 0, 1} shows that block
    // i's index is stored only after block i has arrived.
    tap->beforeBulkRead = [&](uint32_t) {
        progressBeforeRead.push_back(LoadProgress(progress));
        return winusb::TransferStatus::Ok;
    };
    // The stale guard bytes past the frame catch any write beyond 3 x kBlock.
    constexpr size_t kGuard = 64;
    std::vector<uint8_t> buffer(3 * kBlock + kGuard, kStale);

    ASSERT_EQ(ZEVUSB_readUSB2B(kId, kBlock, 3, buffer.data(), &progress), 1);
    EXPECT_EQ(progressBeforeRead, (std::vector<int32_t>{kPreviousProgress, 0, 1}));
    EXPECT_EQ(progress, 2);
    EXPECT_TRUE(std::equal(frame.begin(), frame.end(), buffer.begin()));
    EXPECT_TRUE(std::all_of(buffer.end() - kGuard, buffer.end(), [](uint8_t b) { return b == kStale; }))
        << "bytes past the frame were written";
    const auto reads = OnPipe(*camera, 0x86);
    ASSERT_EQ(reads.size(), 3u);
    // Each read asks for exactly one block, never for the rest of the frame.
    for (const auto& read : reads) {
        EXPECT_EQ(read.requested, kBlock);
    }
}

TEST_F(FrameReadTest, WithoutProgressPointerTheFrameIsStillRead) {
    const auto frame = Numbered(2 * kBlock, 4);
    PutFrame(*camera, frame);
    std::vector<uint8_t> buffer(2 * kBlock);
    // A null progress pointer only skips the stores.
    ASSERT_EQ(ZEVUSB_readUSB2B(kId, kBlock, 2, buffer.data(), nullptr), 1);
    EXPECT_EQ(buffer, frame);
    // A null buffer with a nonzero frame size fails before any read and leaves progress as it was.
    EXPECT_EQ(ZEVUSB_readUSB2B(kId, kBlock, 2, nullptr, &progress), 0);
    EXPECT_EQ(progress, kPreviousProgress);
}

// One way a frame read goes wrong, and what the read must leave behind.
struct FailureCase {
    const char* name;
    size_t frameBytes;      // what the camera has
    int failingRead;        // the tap fails this read (-1: none)
    uint32_t storedBlocks;  // blocks that really arrived
    // The least simulated time the read must wait before it fails.
    uint64_t minimumWaitMs;
};

TEST_F(FrameReadTest, AFailedBlockEndsTheReadAndZerosTheRestOfTheFrame) {
    // In the short case the camera has two and a half blocks, so the third read brings half a
    // block. In the silent case it has two blocks, so the third read must wait out
    // kLaterBlockTimeoutMs.
    const FailureCase cases[] = {
        {"bus failure at block 2 of 4", 4 * kBlock, 2, 2, 0},
        {"bus failure at the first block", 4 * kBlock, 0, 0, 0},
        {"short block 2", 2 * kBlock + kBlock / 2, -1, 2, 0},
        {"camera silent after block 1", 2 * kBlock, -1, 2, kLaterBlockTimeoutMs},
    };
    // The tap's read index keeps growing across cases and across the recovery reads, so readsSoFar
    // follows it and first marks where each case begins.
    uint32_t readsSoFar = 0;
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto frame = Numbered(c.frameBytes, static_cast<uint8_t>(readsSoFar));
        PutFrame(*camera, frame);
        const uint32_t first = readsSoFar;
        // Fails the read whose index, counted from this case's start, equals failingRead. With
        // failingRead 2, reads 0 and 1 store blocks and read 2 fails.
        tap->beforeBulkRead = [&, first](uint32_t index) {
            ++readsSoFar;
            return c.failingRead >= 0 && index - first == static_cast<uint32_t>(c.failingRead)
                       ? winusb::TransferStatus::Failed
                       : winusb::TransferStatus::Ok;
        };
        std::vector<uint8_t> buffer(4 * kBlock, kStale);
        progress = kPreviousProgress;
        const uint64_t start = clock::NowMs();

        // On a worker, so that a read that never gives up fails the test instead of hanging it.
        // Meanwhile this thread waits aside, so the clock runs on for a camera that is silent.
        auto read = std::async(std::launch::async,
                               [&] { return ZEVUSB_readUSB2B(kId, kBlock, 4, buffer.data(), &progress); });
        bool ended = false;
        {
            const clock::OutsideWaitScope waiting;
            ended = read.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        }
        // On a hang, detaching the camera ends the blocked read, so the future can be joined
        // before the test fails.
        if (!ended) {
            camera->Detach();
            read.wait();
            FAIL() << "the read waited for ever";
        }
        EXPECT_EQ(read.get(), 0);

        // The elapsed simulated time must be at least minimumWaitMs and less than a second beyond
        // it. The silent case waits for the later-block timeout; the others fail at once.
        const uint64_t waited = clock::NowMs() - start;
        EXPECT_GE(waited, c.minimumWaitMs);
        EXPECT_LT(waited, c.minimumWaitMs + 1000);
        // The stored blocks must match the frame. Everything after them, including the half block
        // of the short case, must be zero.
        const size_t stored = size_t{c.storedBlocks} * kBlock;
        EXPECT_TRUE(
            std::equal(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(stored), buffer.begin()));
        EXPECT_TRUE(std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(stored), buffer.end(),
                                [](uint8_t b) { return b == 0; }))
            << "stale or partial bytes left after the last block stored";
        // progress holds the last stored block's index, or the old value when no block was stored.
        // For example, two stored blocks give 1.
        EXPECT_EQ(progress,
                  c.storedBlocks == 0 ? kPreviousProgress : static_cast<int32_t>(c.storedBlocks) - 1);
        // Exactly one read past the stored blocks, the failing one: two stored blocks mean three
        // reads in this case.
        EXPECT_EQ(readsSoFar - first, c.storedBlocks + 1) << "the read went on after a failed block";

        // Whatever is left of that frame goes; the next frame reads whole, without waiting.
        camera->WithState([](sim::CameraState& s) {
            s.frame.reset();
            return 0;
        });
        const auto next = Numbered(4 * kBlock, 200);
        PutFrame(*camera, next);
        tap->beforeBulkRead = [&](uint32_t) {
            ++readsSoFar;
            return winusb::TransferStatus::Ok;
        };
        const uint64_t nextStart = clock::NowMs();
        // A whole four-block frame on the same open slot shows that a failure leaves the handle
        // usable.
        ASSERT_EQ(ZEVUSB_readUSB2B(kId, kBlock, 4, buffer.data(), &progress), 1);
        EXPECT_EQ(buffer, next);
        EXPECT_EQ(progress, 3);
        // The simulated clock must not move, since the frame is already there.
        EXPECT_EQ(clock::NowMs(), nextStart);
    }
}

// An exposure on the camera: the register block for a 256 x 32 frame in four packets, then the
// start command.
uint32_t StartExposure(sim::SimulatedCamera& camera, uint32_t exposureMs) {
    sim::RegisterSettings r;
    r.gain = 20;
    r.offset = 100;
    r.exposureMs = exposureMs;
    r.hBin = 1;
    r.vBin = 1;
    r.lineSize = 256;
    r.lineCount = 32;
    r.reg32 = 1;
    r.reg58 = 100;
    r.packetPatch = 16;  // the frame fills its packets exactly
    auto block = r.Encode();
    // The 64-byte encoded register block goes out as one vendor write, followed by the one-byte
    // start command. The returned frame serial picks the pattern the frame must hold.
    EXPECT_EQ(ZEVUSB_vTXD(kId, sim::kRequestRegisterBlock, 64, block.data()), 1);
    uint8_t start[1] = {sim::kExposureStartByte};
    EXPECT_EQ(ZEVUSB_vTXD(kId, sim::kRequestExposureStart, 1, start), 1);
    return camera.FrameSerial();
}

void ExpectPattern(const std::vector<uint8_t>& frame, uint32_t serial) {
    for (size_t k = 0; k < frame.size() / 2; ++k) {
        // Low byte first: bytes 0x34 then 0x12 give the sample 0x1234.
        const auto sample = static_cast<uint16_t>(frame[2 * k] | frame[2 * k + 1] << 8);
        ASSERT_EQ(sample, sim::PatternValue(serial, k)) << "pixel " << k;
    }
}

TEST_F(FrameReadTest, TheFirstBlockWaitsForALongExposure) {
    constexpr uint32_t kExposureMs = 120'000;
    const uint64_t start = clock::NowMs();
    const uint32_t serial = StartExposure(*camera, kExposureMs);
    std::vector<uint8_t> frame(4 * kBlock);
    // The first block waits without a timeout, so the read succeeds only after 120 s of simulated
    // time, far past kLaterBlockTimeoutMs.
    ASSERT_EQ(ZEVUSB_readUSB2B(kId, kBlock, 4, frame.data(), &progress), 1);
    EXPECT_GE(clock::NowMs() - start, kExposureMs);
    EXPECT_EQ(progress, 3);
    ExpectPattern(frame, serial);
}

// Three ways another thread can take the device away from under a waiting read.
enum class Interruption { Detach, Close, Check };

class InterruptedRead : public FrameReadTest, public ::testing::WithParamInterface<Interruption> {};

TEST_P(InterruptedRead, EndsAWaitingReadAtOnce) {
    std::vector<uint8_t> buffer(4 * kBlock, kStale);
    const uint64_t start = clock::NowMs();
    auto read = std::async(std::launch::async,
                           [&] { return ZEVUSB_readUSB2B(kId, kBlock, 4, buffer.data(), &progress); });
    // No exposure was started, so the read stays blocked on its first block, which has no timeout.
    ASSERT_TRUE(ReadIsUnderWay());
    // Each interruption frees the handle the read took. Check even reopens the camera, yet the
    // read must fail rather than go on with the new device.
    switch (GetParam()) {
        case Interruption::Detach:
            camera->Detach();
            break;
        case Interruption::Close:
            ZEVUSB_Close(kId);
            break;
        case Interruption::Check:
            EXPECT_EQ(ZEVUSB_Check(kId), 1);
            break;
    }
    if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        camera->Detach();  // lets the test end
        FAIL() << "the read went on waiting";
    }
    EXPECT_EQ(read.get(), 0);
    EXPECT_EQ(clock::NowMs(), start) << "the read ended by a time-out, not at once";
    // No block arrived, so progress keeps its old value and the whole buffer is zeroed.
    EXPECT_EQ(progress, kPreviousProgress);
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0; }));
}

INSTANTIATE_TEST_SUITE_P(Interruptions, InterruptedRead,
                         ::testing::Values(Interruption::Detach, Interruption::Close, Interruption::Check),
                         [](const auto& info) {
                             switch (info.param) {
                                 case Interruption::Detach:
                                     return "Detach";
                                 case Interruption::Close:
                                     return "Close";
                                 case Interruption::Check:
                                     return "Check";
                             }
                             return "";
                         });

TEST_F(FrameReadTest, CommandsGoThroughWhileAFrameIsRead) {
    uint8_t triggerOn[2] = {sim::kCommandTriggerEnable, 1};
    // With the trigger enabled, the exposure waits for Trigger(), which keeps the read blocked on
    // its first block.
    ASSERT_EQ(ZEVUSB_iTXD(kId, 2, triggerOn), 1);
    const uint32_t serial = StartExposure(*camera, 1000);

    std::vector<uint8_t> frame(4 * kBlock);
    auto read = std::async(std::launch::async,
                           [&] { return ZEVUSB_readUSB2B(kId, kBlock, 4, frame.data(), &progress); });
    ASSERT_TRUE(ReadIsUnderWay());

    // The read waits for the trigger; the interface thread meanwhile asks the camera.
    for (int i = 0; i < 50; ++i) {
        uint8_t report[4] = {};
        // Interrupt and control transfers on the same handle must complete while the bulk read is
        // waiting.
        ASSERT_EQ(ZEVUSB_iRXD(kId, 4, report), 1);
        EXPECT_EQ(report[0], sim::kStatusWaitingForTrigger);
        uint8_t code[10] = {};
        ASSERT_EQ(ZEVUSB_vRXD(kId, sim::kRequestCameraCode, 10, code), 1);
    }
    // After 50 rounds, the read is still waiting.
    EXPECT_EQ(read.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

    // Then, as the program's wait loop does, it polls the camera and the progress and sleeps
    // 10 ms a pass, which moves the clock on to the end of the exposure.
    camera->Trigger();
    int32_t seen = LoadProgress(progress);
    while (read.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        uint8_t report[4] = {};
        ASSERT_EQ(ZEVUSB_iRXD(kId, 4, report), 1);
        Sleep(10);
        const int32_t now = LoadProgress(progress);
        // Progress may only stay the same or rise; its first change from the old value may be to
        // any block index.
        EXPECT_TRUE(now == seen || (seen == kPreviousProgress ? now >= 0 : now > seen))
            << seen << " -> " << now;
        seen = now;
    }
    EXPECT_EQ(read.get(), 1);
    EXPECT_EQ(progress, 3);
    // The frame holds the pattern of the exposure started above, so no stale or mixed data got in.
    ExpectPattern(frame, serial);
}

}  // namespace
