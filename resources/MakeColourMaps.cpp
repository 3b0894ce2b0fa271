// Writes the four colour maps of the LUTMAP folder into the folder named on the command line:
// 256 x 9 bitmaps whose column i is entry i of the map, the same in every row.
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/view/PictureWriter.h"

namespace {

constexpr int kWidth = 256;
constexpr int kHeight = 9;

struct Rgb {
    int red;
    int green;
    int blue;
};

// A colour at an entry; the entries between two stops blend them linearly.
struct Stop {
    int entry;
    Rgb colour;
};

using Map = std::array<Rgb, kWidth>;

// Fills each entry from one stop to the next, both ends included, and rounds to the nearest value
// by adding span / 2 before dividing. A stop shared by two segments is written twice with the same
// colour. Entries before the first stop or after the last stay black, and the stops must rise in
// entry order. For stops 0 black and 255 white, entry 128 gets (255 * 128 + 127) / 255 = 128.
Map Blend(const std::vector<Stop>& stops) {
    Map map{};
    for (size_t s = 0; s + 1 < stops.size(); ++s) {
        const Stop& from = stops[s];
        const Stop& to = stops[s + 1];
        const int span = to.entry - from.entry;
        for (int i = from.entry; i <= to.entry; ++i) {
            const auto mix = [&](int a, int b) {
                return (a * (to.entry - i) + b * (i - from.entry) + span / 2) / span;
            };
            map[size_t(i)] = {mix(from.colour.red, to.colour.red), mix(from.colour.green, to.colour.green),
                              mix(from.colour.blue, to.colour.blue)};
        }
    }
    return map;
}

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kCyan{0, 255, 255};
constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kYellow{255, 255, 0};
constexpr Rgb kRed{255, 0, 0};

bool Write(const std::filesystem::path& file, const Map& map) {
    // Each pixel is stored as blue, green, red, and the whole map is repeated once per row, so the
    // buffer holds 9 x 256 x 3 bytes with a stride of 768.
    std::vector<uint8_t> pixels;
    for (int row = 0; row < kHeight; ++row) {
        for (const Rgb& colour : map) {
            pixels.push_back(uint8_t(colour.blue));
            pixels.push_back(uint8_t(colour.green));
            pixels.push_back(uint8_t(colour.red));
        }
    }
    celvix::PictureView view;
    view.bytes = pixels.data();
    view.width = kWidth;
    view.height = kHeight;
    view.stride = size_t(kWidth) * 3;
    const celvix::ImageSaveResult result = celvix::SaveBmp(file.string(), view);
    if (!result.ok) {
        std::fprintf(stderr, "%s: %s\n", file.string().c_str(), result.message.c_str());
    }
    return result.ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <LUTMAP folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "%s: %s\n", folder.string().c_str(), error.message().c_str());
        return 1;
    }
    const Map linear = Blend({{0, kBlack}, {255, kWhite}});
    const Map negative = Blend({{0, kWhite}, {255, kBlack}});
    // Entry 32 lies halfway from blue to cyan, so its green is (255 * 32 + 32) / 64 = 128.
    const Map rainbow = Blend({{0, kBlue}, {64, kCyan}, {128, kGreen}, {191, kYellow}, {255, kRed}});
    const Map thermal = Blend({{0, kBlack}, {64, kBlue}, {128, kRed}, {192, kYellow}, {255, kWhite}});
    // The && chain stops at the first file that fails, so the later maps are not written and the
    // exit status is 1; a wrong argument count exits with 2 instead.
    const bool ok = Write(folder / "Linear.bmp", linear) && Write(folder / "FalseColor.bmp", rainbow) &&
                    Write(folder / "NegativeFilm.BMP", negative) && Write(folder / "ThermalMAP.bmp", thermal);
    return ok ? 0 : 1;
}
