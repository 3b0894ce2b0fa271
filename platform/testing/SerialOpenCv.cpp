// In the ThreadSanitizer build OpenCV runs its loops on the calling thread. Its worker pool is
// not built with ThreadSanitizer, which then sees neither the pool's own hand-offs nor those to
// the loop bodies, and reports races that are not there.
#include <opencv2/core/utility.hpp>

namespace {

struct SerialOpenCv {
    SerialOpenCv() { cv::setNumThreads(0); }
};

const SerialOpenCv serialOpenCv;

}  // namespace
