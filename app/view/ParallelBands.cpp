#include "app/view/ParallelBands.h"

#include <algorithm>

#include <opencv2/core.hpp>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace celvix {

namespace {

// OpenCV's worker pool hands work over and back through code that the thread sanitizer does not
// see; these tell it of that hand-over, so a thread-sanitized build sees the order there is.
void HandOver([[maybe_unused]] void* token) {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(token);
#endif
}

void TakeOver([[maybe_unused]] void* token) {
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(token);
#endif
}

// The bands of one call. A loop body of our own, so that the hand-over is taken before any of
// our code runs on a worker.
class BandLoop : public cv::ParallelLoopBody {
  public:
    BandLoop(size_t items, int bands, const std::function<void(int, size_t, size_t)>& body)
        : items_(items), bands_(bands), body_(body) {}

    void operator()(const cv::Range& range) const override {
        TakeOver(&started_);
        for (int band = range.start; band < range.end; ++band) {
            body_(band, Bound(band), Bound(band + 1));
        }
        HandOver(&finished_);
    }

    void Run() {
        HandOver(&started_);
        cv::parallel_for_(cv::Range(0, bands_), *this, bands_);
        TakeOver(&finished_);
    }

  private:
    size_t Bound(int band) const { return items_ * size_t(band) / size_t(bands_); }

    size_t items_;
    int bands_;
    const std::function<void(int, size_t, size_t)>& body_;
    mutable char started_ = 0;
    mutable char finished_ = 0;
};

}  // namespace

int BandCount(size_t items, size_t bytesPerItem) {
    if (items == 0) {
        return 1;
    }
    const size_t bytes = items * bytesPerItem;
    const size_t bands = std::min({bytes / kMinBandBytes, size_t{kMaxBands}, items});
    return bands < 1 ? 1 : static_cast<int>(bands);
}

void ForEachBand(size_t items, int bands,
                 const std::function<void(int band, size_t begin, size_t end)>& body) {
    if (bands <= 1) {
        body(0, 0, items);
        return;
    }
    BandLoop(items, bands, body).Run();
}

void ForEachRowBand(int rows, size_t bytesPerRow, const std::function<void(int begin, int end)>& body) {
    if (rows <= 0) {
        return;
    }
    ForEachBand(size_t(rows), BandCount(size_t(rows), bytesPerRow),
                [&](int, size_t begin, size_t end) { body(int(begin), int(end)); });
}

}  // namespace celvix
