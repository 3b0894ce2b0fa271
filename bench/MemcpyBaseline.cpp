#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// The bytes of a full 4144 x 4128 16-bit frame: the baseline that frame benchmarks compare to.
constexpr size_t kFrameBytes = 34'212'864;

void BM_MemcpyFrame(benchmark::State& state) {
    std::vector<unsigned char> source(kFrameBytes, 0x5A), target(kFrameBytes);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), kFrameBytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFrameBytes));
}
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMillisecond);

}  // namespace
