/*
 * Checks how DownloadFrame runs a frame read on a worker thread against the scripted transport,
 * and the two helpers it uses, DownloadTimeLimitMs and ProgressPercent. The Download fixture puts
 * the packet size and count in the state, calls DownloadFrame, and records a Seen snapshot at each
 * change of the capture bar, optionally running one callback nested in the wait. The script sets
 * when packets arrive, and its Reads and Calls show which reads and device calls took place. Cases
 * cover progress, values fixed at thread creation, per-mode buffers, time limits, failures, and
 * empty and oversized transfers.
 */
#include <QObject>
#include <QProgressBar>
#include <algorithm>
#include <array>
#include <functional>
#include <vector>

#include "app/main/Download.h"
#include "app/main/tests/DownloadFixture.h"
#include "platform/widgets/EventPump.h"
#include "platform/widgets/PanelStatusBar.h"

using celvix::DownloadMode;
using celvix::DownloadOutcome;
using celvix::DownloadRequest;
namespace scripted = celvix::scripted;

namespace {

// What the interface thread could see at one update of the transfer bar.
struct Seen {
    int percent = 0;
    uint8_t done = 0;
    bool frameComplete = false;
    bool threadExists = false;
};

// Packets 0 .. count - 1 of `size` bytes lie in `bytes` as the camera sent them.
bool HoldsPackets(const uint8_t* bytes, uint32_t size, uint32_t first, uint32_t count) {
    // Packet p starts at byte p * size, widened to size_t so large transfers do not wrap; with
    // count 0 nothing is read and the result is true.
    for (uint32_t p = first; p < first + count; ++p) {
        for (uint32_t b = 0; b < size; ++b) {
            if (bytes[size_t{p} * size + b] != scripted::PacketByte(p, b)) {
                return false;
            }
        }
    }
    return true;
}

bool AllZero(const uint8_t* bytes, size_t count) {
    return std::all_of(bytes, bytes + count, [](uint8_t b) { return b == 0; });
}

// Reads are listed apart by scripted::Reads, so this list is empty when a download leaves the
// device alone, and holds ZEVUSB_Close then ZEVUSB_Open after a timeout.
std::vector<std::string> DeviceFunctions() {
    std::vector<std::string> names;
    for (const auto& call : scripted::Calls()) {
        names.push_back(call.function);
    }
    return names;
}

}  // namespace

class Download : public DownloadFixture {
  protected:
    // Runs a capture download of `count` packets of `size` bytes and records every change of
    // the transfer bar; `duringWait` runs at the first change, nested in the wait.
    DownloadOutcome RunCapture(uint32_t size, uint32_t count, std::function<void()> duringWait = {},
                               uint32_t remainingExposureMs = 0) {
        // These are set just before DownloadFrame; TheThreadKeepsWhatItWasCreatedWith shows that
        // the thread keeps these values even if the state changes during the wait.
        State().PacketSize = size;
        State().PacketCount = count;
        seen_.clear();
        QProgressBar* bar = form_->ProgressBarCapture;
        // The snapshot is taken before the callback runs, so the first entry shows the state the
        // callback found. The lambda captures locals by reference, and the connection is dropped
        // before they go out of scope.
        auto connection = QObject::connect(bar, &QProgressBar::valueChanged, [&](int value) {
            seen_.push_back({value, State().DownloadDone.load(), State().CaptureBuffer.Record().complete,
                             form_->CaptureThread != nullptr});
            if (duringWait) {
                // Clearing duringWait before calling it limits it to one run, even if it changes
                // the bar and reenters this slot.
                std::exchange(duringWait, nullptr)();
            }
        });
        DownloadOutcome outcome = form_->DownloadFrame(
            DownloadRequest{DownloadMode::Capture, bar, "Downloading...", remainingExposureMs});
        QObject::disconnect(connection);
        return outcome;
    }

    std::vector<int> Percents() const {
        std::vector<int> percents;
        for (const Seen& s : seen_) {
            percents.push_back(s.percent);
        }
        return percents;
    }

    // The bar showed 0, then each packet's share while the read ran, then 100. The last
    // packet's share may be skipped: the thread reports the frame done right after it.
    void ExpectPacketProgress(uint32_t count, size_t from = 0) {
        const std::vector<int> all = Percents();
        // from is clamped to the record's size, so a short record gives an empty list instead of
        // an iterator past the end.
        const std::vector<int> shown(all.begin() + std::ptrdiff_t(std::min(from, all.size())), all.end());
        std::vector<int> expected;
        // For count 4 this gives 0, 25, 50, then 100; withLast is 0, 25, 50, 75, 100, adding (4 -
        // 1) * 100 / 4 = 75 for the last packet.
        for (uint32_t i = 0; i + 1 < count; ++i) {
            expected.push_back(int(i * 100 / count));
        }
        expected.push_back(100);
        std::vector<int> withLast = expected;
        withLast.insert(withLast.end() - 1, int((count - 1) * 100 / count));
        EXPECT_TRUE(shown == expected || shown == withLast) << ::testing::PrintToString(shown);
    }

    // One entry per change of the capture bar, in order, cleared at each RunCapture.
    std::vector<Seen> seen_;
};

TEST(DownloadTimeLimit, IsTheRestOfTheExposureTheTransferAtOneMegabyteASecondAnd30Seconds) {
    struct Case {
        uint32_t remainingExposureMs;
        uint64_t bytes;
        uint64_t limitMs;
    };
    // Each limit is the remaining exposure, plus the bytes at 1000 per millisecond rounded up,
    // plus 30 000: 34 212 864 bytes take 34 213 ms, giving 64 213. The last case passes
    // UINT32_MAX, so the sum has to be made in 64 bits.
    for (const Case& c :
         {Case{0, 0, 30'000}, Case{0, 1, 30'001}, Case{0, 1000, 30'001}, Case{5'000, 10'000, 35'010},
          Case{0, 34'212'864, 64'213}, Case{3'600'000, 35'000'000, 3'665'000},
          Case{UINT32_MAX, 35'000'000, 4'295'032'295}}) {
        EXPECT_EQ(celvix::DownloadTimeLimitMs(c.remainingExposureMs, c.bytes), c.limitMs)
            << c.remainingExposureMs << " ms, " << c.bytes << " bytes";
    }
}

TEST(DownloadProgress, IsTheShareOfPacketsReadClampedToAWholePercent) {
    struct Case {
        int32_t downloadCount;
        uint32_t packetCount;
        int percent;
    };
    // Shares are truncated: 4773 of 4774 is 99.98 %, expected as 99. Zero packets gives 0 with no
    // division, a count below zero gives 0, a count past the total is held at 100, and INT32_MAX *
    // 100 must not wrap before that clamp.
    for (const Case& c : {Case{0, 4, 0}, Case{3, 4, 75}, Case{4773, 4774, 99}, Case{5, 0, 0}, Case{-1, 4, 0},
                          Case{9, 4, 100}, Case{INT32_MAX, 1, 100}}) {
        EXPECT_EQ(celvix::ProgressPercent(c.downloadCount, c.packetCount), c.percent)
            << c.downloadCount << " of " << c.packetCount;
    }
}

TEST_F(Download, ProgressRunsThroughEveryPacketAndTheFrameIsTouchedOnlyOnceDone) {
    scripted::SetFrameScript({.firstPacketMs = 200, .packetIntervalMs = 500});
    // With the bar at 100 and the record marked complete beforehand, the reset to 0 fires a
    // change, and complete being false at every update shows that the download cleared it.
    form_->ProgressBarCapture->setValue(100);
    State().CaptureBuffer.Record().complete = true;

    EXPECT_EQ(RunCapture(1000, 4), DownloadOutcome::Complete);

    ExpectPacketProgress(4);
    ASSERT_GE(seen_.size(), 4u);
    for (size_t i = 0; i + 1 < seen_.size(); ++i) {
        EXPECT_EQ(seen_[i].done, 0) << i;
        EXPECT_FALSE(seen_[i].frameComplete) << i;
        // The bar is set to 0 before the thread is made; the wait's updates run beside it.
        EXPECT_EQ(seen_[i].threadExists, i > 0) << i;
    }
    // 100 is shown once the thread has been joined and deleted.
    EXPECT_FALSE(seen_.back().threadExists);
    // The thread sets this flag (it stays 1 in AThreadIsJoinedBeforeItIsDeleted); DownloadFrame
    // has cleared it again by the time it returns.
    EXPECT_EQ(State().DownloadDone.load(), 0);
    // This is the 0-based index of the last packet read, not the number of packets.
    EXPECT_EQ(State().DownloadCount, 3);
    EXPECT_FALSE(State().CaptureBuffer.Record().complete) << "the routine completes it after conversion";

    auto reads = scripted::Reads();
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].id, "ZEV5S-0");
    EXPECT_EQ(reads[0].packetSize, 1000u);
    EXPECT_EQ(reads[0].packetCount, 4u);
    // The thread reads straight into the capture buffer's own bytes.
    EXPECT_EQ(reads[0].buffer, State().CaptureBuffer.Bytes());
    EXPECT_TRUE(HoldsPackets(State().CaptureBuffer.Bytes(), 1000, 0, 4));
    EXPECT_TRUE(AllZero(State().CaptureBuffer.Bytes() + 4000, 1000)) << "nothing past the transfer";
    EXPECT_EQ(form_->StatusBar1->PanelText(1), "Downloading...");
    EXPECT_TRUE(DeviceFunctions().empty()) << "the camera is left open";
}

// The read index is not reset between frames, so the next frame's bar starts from the last
// index of the one before until its first packet is in.
TEST_F(Download, NextFrameStartsFromTheLastIndexOfTheOneBefore) {
    scripted::SetFrameScript({.firstPacketMs = 200, .packetIntervalMs = 500});
    ASSERT_EQ(RunCapture(1000, 4), DownloadOutcome::Complete);
    ASSERT_EQ(State().DownloadCount, 3);
    ASSERT_EQ(RunCapture(1000, 4), DownloadOutcome::Complete);
    ASSERT_GE(seen_.size(), 2u);
    EXPECT_EQ(Percents()[0], 0);
    // DownloadCount is still 3 from the frame before, so the first change in the wait shows 3 *
    // 100 / 4 = 75 until the new read's packet 0 brings the bar back to 0.
    EXPECT_EQ(Percents()[1], 75);
    ExpectPacketProgress(4, 2);
}

TEST_F(Download, TheThreadKeepsWhatItWasCreatedWith) {
    scripted::SetFrameScript({.firstPacketMs = 200, .packetIntervalMs = 500});
    auto changeEverything = [this] {
        State().CameraId = "ZEV52-0";
        State().PacketSize = 7;
        State().PacketCount = 1'000'000;
    };
    EXPECT_EQ(RunCapture(1000, 4, changeEverything), DownloadOutcome::Complete);

    auto reads = scripted::Reads();
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].id, "ZEV5S-0");
    EXPECT_EQ(reads[0].packetSize, 1000u);
    EXPECT_EQ(reads[0].packetCount, 4u);
    // Changed at the first update of the wait (25): the shares stay those of 4 packets.
    ASSERT_FALSE(seen_.empty());
    // A fresh form's bar is already 0, so the reset fires no change and the first one recorded is
    // packet 1's 25.
    EXPECT_EQ(seen_[0].percent, 25);
    EXPECT_EQ(seen_.back().percent, 100);
    for (const Seen& s : seen_) {
        EXPECT_EQ(s.percent % 25, 0) << s.percent;
    }
}

TEST_F(Download, EachModeFillsItsOwnBufferOnItsOwnThread) {
    struct Case {
        DownloadMode mode;
        celvix::FrameBuffer* buffer;
        QProgressBar* bar;
    };
    const Case cases[] = {
        {DownloadMode::Capture, &State().CaptureBuffer, form_->ProgressBarCapture},
        {DownloadMode::Preview, &State().PreviewBuffer, nullptr},
        {DownloadMode::Focus, &State().FocusBuffer, nullptr},
    };
    scripted::SetFrameScript({.firstPacketMs = 100, .packetIntervalMs = 100});
    celvix::FrameBuffer* buffers[] = {&State().CaptureBuffer, &State().PreviewBuffer, &State().FocusBuffer};
    for (const Case& c : cases) {
        for (celvix::FrameBuffer* b : buffers) {
            // Zeroing the 600 bytes of a transfer in all three buffers lets the check below tell
            // which one was written.
            std::fill_n(b->Bytes(), 600, 0);
        }
        State().PacketSize = 200;
        State().PacketCount = 3;
        std::vector<std::array<bool, 3>> threads;
        // A tick runs nested in the wait and sees which thread exists.
        auto tick = QObject::connect(form_->Timer1, &celvix::AppTimer::timeout, [&] {
            threads.push_back({form_->CaptureThread != nullptr, form_->PreviewThread != nullptr,
                               form_->FocusThread != nullptr});
        });
        // At 50 ms, Timer1 ticks between packets that come 100 ms apart, so every mode records
        // ticks; Preview and Focus have no bar to watch.
        form_->Timer1->SetInterval(50);
        EXPECT_EQ(form_->DownloadFrame(DownloadRequest{c.mode, c.bar, {}, 0}), DownloadOutcome::Complete);
        QObject::disconnect(tick);

        // The mode's value, 0 for Capture, 1 for Preview and 2 for Focus, picks the one thread
        // that should exist.
        const int index = int(c.mode);
        ASSERT_FALSE(threads.empty());
        for (const auto& exists : threads) {
            EXPECT_EQ(exists, (std::array<bool, 3>{index == 0, index == 1, index == 2}));
        }
        for (celvix::FrameBuffer* b : buffers) {
            EXPECT_EQ(HoldsPackets(b->Bytes(), 200, 0, 3), b == c.buffer) << index;
        }
        EXPECT_EQ(scripted::Reads().back().buffer, c.buffer->Bytes());
        EXPECT_FALSE(form_->CaptureThread || form_->PreviewThread || form_->FocusThread);
    }
}

// The time limit: the rest of the exposure, the transfer at 1 MB/s, and 30 s. At the limit the
// device is closed (ending the read), the thread joined, the device opened again, and what
// arrived is kept.
TEST_F(Download, AReadThatDoesNotEndInTimeIsGivenUp) {
    struct Case {
        const char* name;
        uint32_t remainingExposureMs;
        scripted::FrameScript script;
        DownloadOutcome outcome;
        uint64_t endsAfterMs;  // from the start of the download
        uint32_t packetsKept;
    };
    constexpr uint32_t kSize = 2500;
    constexpr uint32_t kCount = 4;  // 10 kB: 10 ms at 1 MB/s
    // With 10 000 bytes, the limit is the remaining exposure + 10 + 30 000 ms, which is 30 010 for
    // the first two cases; the short frame keeps its 2 packets and still waits out the limit. The
    // late frame's last packet comes at 59 000 + 3 * 10 = 59 030 ms, inside its 90 010 ms limit.
    const Case cases[] = {
        {"frozen camera", 0, {.firstPacketMs = 0, .packetsSent = 0}, DownloadOutcome::TimedOut, 30'010, 0},
        {"short frame",
         0,
         {.firstPacketMs = 100, .packetIntervalMs = 100, .packetsSent = 2},
         DownloadOutcome::TimedOut,
         30'010,
         2},
        {"focus frame sent late in a long exposure",
         60'000,
         {.firstPacketMs = 59'000, .packetIntervalMs = 10},
         DownloadOutcome::Complete,
         59'030,
         4},
    };
    for (const Case& c : cases) {
        // A fresh script for each case means that the call list and the single read checked below
        // belong to this case alone.
        scripted::Reset();
        scripted::SetFrameScript(c.script);
        uint8_t* bytes = State().CaptureBuffer.Bytes();
        // 0xEE marks the bytes, so the zero check shows that the download cleared what did not
        // arrive.
        std::fill_n(bytes, kSize * kCount, 0xEE);
        // The panel is cleared so that the text checked afterwards comes from this case.
        form_->StatusBar1->SetPanelText(1, "");
        const uint64_t start = celvix::clock::NowMs();

        EXPECT_EQ(RunCapture(kSize, kCount, {}, c.remainingExposureMs), c.outcome) << c.name;

        const uint64_t took = celvix::clock::NowMs() - start;
        EXPECT_GE(took, c.endsAfterMs) << c.name;
        // The interface thread's clock runs on while the worker wakes up.
        EXPECT_LE(took, c.endsAfterMs + 5000) << c.name;
        EXPECT_TRUE(HoldsPackets(bytes, kSize, 0, c.packetsKept)) << c.name;
        EXPECT_TRUE(AllZero(bytes + size_t{kSize} * c.packetsKept, size_t{kSize} * (kCount - c.packetsKept)))
            << c.name;
        EXPECT_EQ(Percents().back(), 100) << c.name;
        EXPECT_FALSE(form_->CaptureThread) << c.name;
        EXPECT_EQ(State().DownloadDone.load(), 0) << c.name;
        if (c.outcome == DownloadOutcome::TimedOut) {
            EXPECT_EQ(form_->StatusBar1->PanelText(1), "Download timeout") << c.name;
            // Closing the device is what ends the stuck read; the device is opened again after the
            // thread is joined.
            EXPECT_EQ(DeviceFunctions(), (std::vector<std::string>{"ZEVUSB_Close", "ZEVUSB_Open"})) << c.name;
            auto calls = scripted::Calls();
            auto reads = scripted::Reads();
            ASSERT_EQ(reads.size(), 1u);
            EXPECT_EQ(calls[0].id, "ZEV5S-0");
            EXPECT_LE(reads[0].endMs, calls[1].atMs) << c.name << ": opened again only after the read ended";
        } else {
            EXPECT_EQ(form_->StatusBar1->PanelText(1), "Downloading...") << c.name;
            EXPECT_TRUE(DeviceFunctions().empty()) << c.name;
        }
    }
}

TEST_F(Download, AReadThatFailsIsReportedAndKeepsWhatArrived) {
    // Three of five packets come, then the read ends in failure on its own, so there is no timeout
    // and the device is neither closed nor opened.
    scripted::SetFrameScript(
        {.firstPacketMs = 100, .packetIntervalMs = 100, .packetsSent = 3, .failWhenStopped = true});
    const uint64_t start = celvix::clock::NowMs();

    EXPECT_EQ(RunCapture(500, 5), DownloadOutcome::Failed);

    // Far from the 30 s limit (the interface thread's clock runs on while the worker wakes).
    EXPECT_LT(celvix::clock::NowMs() - start, 5'000u);
    EXPECT_TRUE(HoldsPackets(State().CaptureBuffer.Bytes(), 500, 0, 3));
    EXPECT_TRUE(AllZero(State().CaptureBuffer.Bytes() + 1500, 1000));
    EXPECT_EQ(form_->StatusBar1->PanelText(1), "Download failed");
    EXPECT_TRUE(DeviceFunctions().empty());
}

TEST_F(Download, AFrameWithoutPacketsEndsAtOnce) {
    State().DownloadCount = 17;
    // A read of 0 packets is still issued and stores nothing, which leaves DownloadCount at 17,
    // and the bar still ends at 100.
    EXPECT_EQ(RunCapture(4096, 0), DownloadOutcome::Complete);
    auto reads = scripted::Reads();
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].packetCount, 0u);
    EXPECT_EQ(State().DownloadCount, 17);
    EXPECT_EQ(Percents().back(), 100);
}

TEST_F(Download, ATransferLargerThanItsBufferIsRefused) {
    struct Case {
        DownloadMode mode;
        celvix::FrameBuffer* buffer;
        uint32_t size, count;
        bool fits;
    };
    // Both fitting cases fill the buffer to its last byte, so capture holds 7000 * 5000 = 35 000
    // 000 bytes and focus holds 4 000 000 * 2 = 8 000 000.
    const Case cases[] = {
        // 2^32 bytes, which is 0 in 32-bit arithmetic.
        {DownloadMode::Capture, &State().CaptureBuffer, 65536, 65536, false},
        {DownloadMode::Capture, &State().CaptureBuffer, 7000, 5001, false},
        {DownloadMode::Capture, &State().CaptureBuffer, 7000, 5000, true},
        {DownloadMode::Preview, &State().PreviewBuffer, 8'000'001, 1, false},
        {DownloadMode::Focus, &State().FocusBuffer, 4'000'000, 2, true},
    };
    for (const Case& c : cases) {
        scripted::Reset();
        prompts_.messages.clear();
        uint8_t* bytes = c.buffer->Bytes();
        const size_t last = c.buffer->Capacity() - 1;
        // Marking the first and last byte makes both a refusal's clearing and a fill to the end
        // visible.
        bytes[0] = bytes[last] = 0x5A;
        State().PacketSize = c.size;
        State().PacketCount = c.count;

        DownloadOutcome outcome = form_->DownloadFrame(DownloadRequest{c.mode, nullptr, {}, 0});

        EXPECT_EQ(outcome, c.fits ? DownloadOutcome::Complete : DownloadOutcome::Refused) << c.size;
        EXPECT_EQ(scripted::Reads().size(), c.fits ? 1u : 0u) << c.size;
        if (c.fits) {
            EXPECT_TRUE(prompts_.messages.empty());
            EXPECT_EQ(bytes[last], scripted::PacketByte(c.count - 1, c.size - 1))
                << "filled to the last byte";
        } else {
            ASSERT_EQ(prompts_.messages.size(), 1u) << c.size;
            EXPECT_EQ(prompts_.messages[0].caption, "ERROR");
            EXPECT_TRUE(prompts_.messages[0].text.contains("does not fit")) << c.size;
            EXPECT_EQ(bytes[0], 0) << "no stale frame is left to show";
            EXPECT_EQ(bytes[last], 0);
        }
    }
}

TEST_F(Download, AThreadIsJoinedBeforeItIsDeleted) {
    State().PacketSize = 100;
    State().PacketCount = 2;
    // The first packet comes at 5 000 ms, so the second thread's read is still waiting when its
    // scope ends; the one built with true is destroyed before it ever runs.
    scripted::SetFrameScript({.firstPacketMs = 5'000});
    { downloadUSB_Focus never(true, State()); }
    EXPECT_TRUE(scripted::Reads().empty()) << "a thread never resumed reads nothing";
    { downloadUSB_Focus running(false, State()); }
    // Deleting the running thread waited for its read, which only the virtual clock ended.
    auto reads = scripted::Reads();
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_NE(reads[0].endMs, 0u);
    // The thread set DownloadDone when its read ended; with no DownloadFrame around it, nothing
    // cleared the flag.
    EXPECT_EQ(State().DownloadDone.load(), 1);
    EXPECT_TRUE(HoldsPackets(State().FocusBuffer.Bytes(), 100, 0, 2));
}
