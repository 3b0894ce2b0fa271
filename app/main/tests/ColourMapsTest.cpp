/*
 * Tests colour-map bitmaps and how the program uses them. It covers how ReadColourMapFile builds a
 * 256-entry table from one fixed row of a BMP, which files it refuses and for what reason, and the
 * maps shipped beside the executable. The helpers write fixture maps through SaveBmp whose colours
 * encode a seed, so a table or a shown pixel tells which file it came from. The ColourMaps fixture
 * starts the program on its own folder with an emptied LUTMAP folder, which each test fills before
 * starting. The tests then press the map buttons and check the State tables, Image7's picture and
 * status-bar panel 6.
 */
#include <QFile>
#include <QPushButton>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/main/ColourMapFile.h"
#include "app/main/MainWindow.h"
#include "app/main/tests/ProgramFixture.h"
#include "app/view/PictureWriter.h"
#include "platform/files/tests/HostileFiles.h"
#include "platform/widgets/PanelStatusBar.h"
#include "platform/widgets/PictureBox.h"
#include "platform/win/Library.h"

namespace {

using celvix::ColourMapEntry;
using celvix::ColourMapTable;

// A map bitmap whose pixel (i, y) is colour(i, y): written bottom-up as BMP files are.
void WriteMap(const std::string& path, int width, int height,
              const std::function<ColourMapEntry(int, int)>& colour) {
    // Rows go out y = 0 first, each pixel as blue, green, red with no padding; the stride of width
    // × 3 leaves any row padding to SaveBmp.
    std::vector<uint8_t> pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const ColourMapEntry c = colour(x, y);
            pixels.insert(pixels.end(), {c.blue, c.green, c.red});
        }
    }
    celvix::PictureView view{pixels.data(), width, height, size_t(width) * 3};
    // An ASSERT in a void helper only returns from the helper; the caller goes on, so a failed
    // write also shows up as later read failures.
    ASSERT_TRUE(celvix::SaveBmp(path, view).ok) << path;
}

// Fixture maps told apart by `seed`; every row differs, and only row 3 holds the entries.
ColourMapEntry FixtureColour(int seed, int x, int y) {
    // Entries are {blue, green, red}. Off row 3, blue steps 40 per row, so rows differ. On row 3,
    // green carries the seed while blue and red run opposite ramps, so a misread row or column is
    // visible. Columns past 255 wrap through uint8_t.
    if (y != celvix::kColourMapRow) {
        return {uint8_t(y * 40), uint8_t(x), uint8_t(seed)};
    }
    return {uint8_t(x), uint8_t(seed), uint8_t(255 - x)};
}

// The table a correct reader must return for a fixture map: entry i is row 3's pixel at column i.
ColourMapTable FixtureTable(int seed) {
    ColourMapTable table;
    for (int i = 0; i < 256; ++i) {
        table[size_t(i)] = FixtureColour(seed, i, celvix::kColourMapRow);
    }
    return table;
}

bool SameTable(const ColourMapTable& a, const ColourMapTable& b) {
    return std::equal(a.begin(), a.end(), b.begin());
}

std::string ShippedMapFolder() {
    // The shipped maps live in a LUTMAP folder next to the executable.
    return celvix::library::ExecutableFolder() + "/LUTMAP";
}

// Rewrites a bottom-up 24-bit bitmap as the same picture stored top row first (a negative height).
void StoreTopRowFirst(const std::string& path) {
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const auto field = [&](int at) {
        int32_t value;
        std::memcpy(&value, bytes.constData() + at, 4);
        return value;
    };
    // In a BMP file, the 32-bit fields at byte offsets 10, 18 and 22 hold the pixel-data offset,
    // the width and the height.
    const int32_t offset = field(10), width = field(18), height = field(22);
    ASSERT_GT(height, 0);
    // Stored rows are padded to a multiple of four bytes: width 300 gives 900 bytes as is, and
    // width 255 gives 765, rounded up to 768.
    const qsizetype rowBytes = (qsizetype(width) * 3 + 3) / 4 * 4;
    QByteArray flipped = bytes.left(offset);
    // Copying the last-stored row first turns bottom-up order into top-down; the negative height
    // written next marks that order.
    for (int stored = height - 1; stored >= 0; --stored) {
        flipped.append(bytes.mid(offset + stored * rowBytes, rowBytes));
    }
    const int32_t topFirst = -height;
    std::memcpy(flipped.data() + 22, &topFirst, 4);
    ASSERT_TRUE(file.seek(0));
    ASSERT_EQ(file.write(flipped), flipped.size());
}

// With 8 rows, row 3 from the top is row 4 from the bottom. A reader that counts from the wrong
// end would return the y = 4 colours, so both storage orders are tried.
TEST(ColourMapFile, EntryIIsThePixelAtColumnIOfRowThreeFromTheTop) {
    // Eight rows, so row 3 from the top is not row 3 from the bottom; stored either way round.
    for (const bool topRowFirst : {false, true}) {
        QTemporaryDir folder;
        const std::string path = folder.path().toStdString() + "/map.bmp";
        // A 300-wide map shows that columns past 255 are ignored. One pure-red entry at column 7
        // gives a value no fixture colour has.
        WriteMap(path, 300, 8, [](int x, int y) {
            if (x == 7 && y == celvix::kColourMapRow) {
                return ColourMapEntry{0, 0, 255};  // pure red
            }
            return FixtureColour(90, x, y);
        });
        if (topRowFirst) {
            StoreTopRowFirst(path);
        }
        const auto map = celvix::ReadColourMapFile(QString::fromStdString(path));
        ASSERT_TRUE(map) << topRowFirst;
        EXPECT_EQ(map->picture.size(), QSize(300, 8));
        for (int i = 0; i < 256; ++i) {
            const ColourMapEntry expected = i == 7 ? ColourMapEntry{0, 0, 255} : FixtureColour(90, i, 3);
            ASSERT_EQ(map->table[size_t(i)], expected) << i << (topRowFirst ? " top row first" : "");
        }
    }
}

TEST(ColourMapFile, UnreadableOrSmallFilesGiveNothing) {
    QTemporaryDir folder;
    const std::string base = folder.path().toStdString();
    // 255 columns or 3 rows are one short on each side; 256 × 4 is the smallest map accepted.
    WriteMap(base + "/narrow.bmp", 255, 4, [](int x, int y) { return FixtureColour(1, x, y); });
    WriteMap(base + "/low.bmp", 256, 3, [](int x, int y) { return FixtureColour(1, x, y); });
    WriteMap(base + "/smallest.bmp", 256, 4, [](int x, int y) { return FixtureColour(1, x, y); });
    std::ofstream(base + "/text.bmp") << "not a bitmap at all\n";
    std::ofstream(base + "/empty.bmp");
    std::filesystem::copy_file(base + "/smallest.bmp", base + "/cut.bmp");
    // Keeps only the first 100 bytes of a good map, which is too few for its pixels.
    std::filesystem::resize_file(base + "/cut.bmp", 100);
    // A good map, but larger than any map needs; a pipe and a device, never waited on.
    WriteMap(base + "/tall.bmp", 256, 5500, [](int x, int y) { return FixtureColour(1, x, y); });
    // 5500 rows of 768 bytes come to 4,224,000 bytes, above 4 MiB (4,194,304).
    ASSERT_GT(std::filesystem::file_size(base + "/tall.bmp"), celvix::kMaxColourMapBytes);
    // A FIFO and a link to /dev/zero are not regular files. Reading them would block or never end,
    // so their type alone must get them refused.
    ASSERT_EQ(mkfifo((base + "/pipe.bmp").c_str(), 0644), 0);
    std::filesystem::create_symlink("/dev/zero", base + "/zero.bmp");
    // A good map its owner may not read.
    std::filesystem::copy_file(base + "/smallest.bmp", base + "/unreadable.bmp");
    chmod((base + "/unreadable.bmp").c_str(), 0200);
    const celvix::testing::Deadline deadline(30);

    // Why each is not used: a file refused says its reason, any other is missing or too small.
    struct Case {
        const char* file;
        bool read;
        const char* reason;
    };
    constexpr const char* kSmall = celvix::kColourMapMissingOrTooSmall;
    // Each file is read twice, without and with the reason out-parameter. The reason starts as
    // "unset", so an accepted file must clear it to empty, and an empty name makes the path the
    // folder itself.
    for (const Case& c :
         {Case{"smallest.bmp", true, ""}, Case{"narrow.bmp", false, kSmall}, Case{"low.bmp", false, kSmall},
          Case{"text.bmp", false, kSmall}, Case{"empty.bmp", false, kSmall}, Case{"cut.bmp", false, kSmall},
          Case{"missing.bmp", false, kSmall}, Case{"", false, "is not a regular file"},
          Case{"tall.bmp", false, "is larger than 4 MiB"}, Case{"pipe.bmp", false, "is not a regular file"},
          Case{"zero.bmp", false, "is not a regular file"},
          Case{"unreadable.bmp", false, "cannot be read (Permission denied)"}}) {
        const QString path = QString::fromStdString(base + "/" + c.file);
        EXPECT_EQ(bool(celvix::ReadColourMapFile(path)), c.read) << c.file;
        QString reason = "unset";
        celvix::ReadColourMapFile(path, &reason);
        EXPECT_EQ(reason.toStdString(), c.reason) << c.file;
    }
}

TEST(ColourMapFile, ShippedMapsAreTheGreyRampsARainbowAndTheThermalRamp) {
    const auto read = [](const char* name) {
        auto map = celvix::ReadColourMapFile(QString::fromStdString(ShippedMapFolder() + "/" + name));
        EXPECT_TRUE(map) << name;
        return map ? map->table : ColourMapTable{};
    };
    const ColourMapTable linear = read("Linear.bmp");
    const ColourMapTable negative = read("NegativeFilm.BMP");
    const ColourMapTable rainbow = read("FalseColor.bmp");
    const ColourMapTable thermal = read("ThermalMAP.bmp");
    for (int i = 0; i < 256; ++i) {
        const auto level = uint8_t(i);
        // Linear must be an exact grey ramp and NegativeFilm its inverse.
        ASSERT_EQ(linear[size_t(i)], (ColourMapEntry{level, level, level})) << i;
        ASSERT_EQ(negative[size_t(i)], (ColourMapEntry{uint8_t(255 - i), uint8_t(255 - i), uint8_t(255 - i)}))
            << i;
    }
    // The rainbow runs from blue to red at full strength.
    EXPECT_EQ(rainbow[0], (ColourMapEntry{255, 0, 0}));
    EXPECT_EQ(rainbow[255], (ColourMapEntry{0, 0, 255}));
    for (const ColourMapEntry& c : rainbow) {
        ASSERT_EQ(std::max({c.blue, c.green, c.red}), 255);
    }
    // The thermal ramp: black, then blue, red and yellow in that order, then white; never darker.
    const auto firstWhere = [&](auto&& test) {
        // Gives the index of the first entry passing the test, or 256 when none does, which then
        // fails the yellow < 255 check.
        return std::find_if(thermal.begin(), thermal.end(), test) - thermal.begin();
    };
    EXPECT_EQ(thermal[0], (ColourMapEntry{0, 0, 0}));
    EXPECT_EQ(thermal[255], (ColourMapEntry{255, 255, 255}));
    const auto blue = firstWhere([](const ColourMapEntry& c) { return c.blue > 200 && c.red < 50; });
    const auto red =
        firstWhere([](const ColourMapEntry& c) { return c.red > 200 && c.blue < 50 && c.green < 50; });
    const auto yellow =
        firstWhere([](const ColourMapEntry& c) { return c.red > 200 && c.green > 200 && c.blue < 50; });
    EXPECT_LT(0, blue);
    EXPECT_LT(blue, red);
    EXPECT_LT(red, yellow);
    EXPECT_LT(yellow, 255);
}

// The program started on a folder of its own, whose LUTMAP folder each test fills as it needs.
class ColourMaps : public ProgramFixture {
  protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        // Removes any LUTMAP folder after the base setup, so a test without maps sees none.
        std::filesystem::remove_all(MapFolder());
    }

    std::string MapFolder() const { return folder_.path().toStdString() + "/LUTMAP"; }

    void WriteFixtureMaps() {
        std::filesystem::create_directories(MapFolder());
        for (const auto& map : kMaps) {
            const int seed = map.second;
            WriteMap(MapFolder() + "/" + map.first, 256, 9,
                     [seed](int x, int y) { return FixtureColour(seed, x, y); });
        }
    }

    void StartProgram() {
        program = Start();
        form = &program->MainWindow();
    }

    // Panel 6 carries the colour-map messages and is empty when every map loaded.
    QString MapPanel() const { return form->StatusBar1->PanelText(6); }

    // The seeds set the green of each map's row-3 pixels, so the green byte tells the maps apart.
    static constexpr std::pair<const char*, int> kMaps[] = {
        {"Linear.bmp", 10}, {"ThermalMAP.bmp", 20}, {"FalseColor.bmp", 30}, {"NegativeFilm.BMP", 40}};
    std::unique_ptr<celvix::Program> program;
    TForm1* form = nullptr;
};

TEST_F(ColourMaps, StartLoadsTheThermalMapForTheBarAndShowsTheLinearMap) {
    WriteFixtureMaps();
    StartProgram();
    // At start ThermalLUT comes from the thermal map (seed 20) and ColorMapLUT from the linear one
    // (seed 10).
    EXPECT_TRUE(SameTable(program->State().ThermalLUT, FixtureTable(20)));
    EXPECT_TRUE(SameTable(program->State().ColorMapLUT, FixtureTable(10)));
    const QImage shown = form->Image7->Picture();
    ASSERT_EQ(shown.size(), QSize(256, 9));
    // Linear fixture pixel (5, 3): blue 5, green 10 (the seed), red 255 − 5 = 250. Alpha is masked
    // off before comparing.
    EXPECT_EQ(shown.pixel(5, 3) & 0xFFFFFF, qRgb(250, 10, 5) & 0xFFFFFF);  // the linear fixture
    EXPECT_EQ(MapPanel(), "");
    EXPECT_TRUE(prompts_.messages.empty());
}

TEST_F(ColourMaps, ButtonsChooseTheStarsMapAndLeaveTheDensityBarsMap) {
    WriteFixtureMaps();
    StartProgram();
    struct Case {
        QPushButton* button;
        int seed;
    };
    for (const Case& c : {Case{form->ButtonThermal, 20}, Case{form->ButtonFalse, 30},
                          Case{form->ButtonInvert, 40}, Case{form->ButtonLinear, 10}}) {
        c.button->click();
        EXPECT_TRUE(SameTable(program->State().ColorMapLUT, FixtureTable(c.seed)))
            << c.button->text().toStdString();
        // Green byte of row-3 pixel 0, which equals the seed of the map shown.
        EXPECT_EQ((form->Image7->Picture().pixel(0, 3) >> 8) & 0xFF, QRgb(c.seed))
            << c.button->text().toStdString();
        // No button changes the density bar's thermal table.
        EXPECT_TRUE(SameTable(program->State().ThermalLUT, FixtureTable(20)));
    }
    EXPECT_EQ(MapPanel(), "");
}

TEST_F(ColourMaps, MissingMapsAtStartKeepTheGreyRampsAndAreNamedOnce) {
    StartProgram();  // no LUTMAP folder
    EXPECT_TRUE(SameTable(program->State().ThermalLUT, celvix::GreyRampColourMap()));
    EXPECT_TRUE(SameTable(program->State().ColorMapLUT, celvix::GreyRampColourMap()));
    EXPECT_TRUE(form->Image7->Picture().isNull());
    // Both start-up maps are named in one message, separated by a comma, thermal before linear.
    EXPECT_EQ(MapPanel(), "Colour map missing or too small: LUTMAP/ThermalMAP.bmp, LUTMAP/Linear.bmp");
    EXPECT_TRUE(prompts_.messages.empty());
    // Missing maps do not stop start-up.
    EXPECT_TRUE(form->SettingsLoaded()) << "start-up went on";

    // Pressing a button for one of them again names it no second time.
    form->ButtonLinear->click();
    EXPECT_EQ(MapPanel(), "Colour map missing or too small: LUTMAP/ThermalMAP.bmp, LUTMAP/Linear.bmp");
    EXPECT_TRUE(prompts_.messages.empty());
}

// A map the file rules refuse is named with its reason, beside the missing ones; each map once.
TEST_F(ColourMaps, RefusedMapsSayWhyBesideMissingOnes) {
    std::filesystem::create_directories(MapFolder());
    // Both files are FIFOs, which the reader must refuse by type, and Linear.bmp is missing.
    ASSERT_EQ(mkfifo((MapFolder() + "/ThermalMAP.bmp").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo((MapFolder() + "/FalseColor.bmp").c_str(), 0644), 0);
    const celvix::testing::Deadline deadline(60);
    StartProgram();
    EXPECT_EQ(MapPanel(),
              "Colour map is not a regular file: LUTMAP/ThermalMAP.bmp; "
              "Colour map missing or too small: LUTMAP/Linear.bmp");
    form->ButtonFalse->click();
    form->ButtonLinear->click();
    // Messages are grouped by reason: groups are joined by ";" and files within a group by ",".
    // FalseColor joins its group after its button is pressed, while Linear, already named, adds
    // nothing.
    EXPECT_EQ(MapPanel(),
              "Colour map is not a regular file: LUTMAP/ThermalMAP.bmp, LUTMAP/FalseColor.bmp; "
              "Colour map missing or too small: LUTMAP/Linear.bmp");
    // No map ever loaded, so ColorMapLUT is still the grey ramp.
    EXPECT_TRUE(SameTable(program->State().ColorMapLUT, celvix::GreyRampColourMap()));
    EXPECT_TRUE(prompts_.messages.empty());
}

TEST_F(ColourMaps, ShortMapFromAButtonKeepsTheTableAndThePicture) {
    WriteFixtureMaps();
    // Overwrites FalseColor with 3 rows, one below the minimum height.
    WriteMap(MapFolder() + "/FalseColor.bmp", 256, 3, [](int x, int y) { return FixtureColour(99, x, y); });
    StartProgram();
    const QImage before = form->Image7->Picture();
    // Preset text that the click must replace: the expected panel holds only the FalseColor
    // message.
    form->StatusBar1->SetPanelText(6, "File renamed");
    form->ButtonFalse->click();
    // The refused map leaves the linear table from start-up in place.
    EXPECT_TRUE(SameTable(program->State().ColorMapLUT, FixtureTable(10)));
    EXPECT_EQ(form->Image7->Picture(), before);
    EXPECT_EQ(MapPanel(), "Colour map missing or too small: LUTMAP/FalseColor.bmp");
    EXPECT_TRUE(prompts_.messages.empty());
}

TEST_F(ColourMaps, MapRemovedAfterStartKeepsTheTableWhenItsButtonIsPressed) {
    WriteFixtureMaps();
    StartProgram();
    // Thermal is chosen first, so the table kept afterwards is seed 20, not the start-up linear
    // one.
    form->ButtonThermal->click();
    std::filesystem::remove(MapFolder() + "/NegativeFilm.BMP");
    form->ButtonInvert->click();
    EXPECT_TRUE(SameTable(program->State().ColorMapLUT, FixtureTable(20)));
    EXPECT_EQ((form->Image7->Picture().pixel(0, 3) >> 8) & 0xFF, QRgb(20));
    EXPECT_EQ(MapPanel(), "Colour map missing or too small: LUTMAP/NegativeFilm.BMP");
    EXPECT_TRUE(prompts_.messages.empty());
}

TEST_F(ColourMaps, DensityBarIsInThermalColoursAfterStart) {
    // Copies the shipped maps so that ThermalLUT holds real thermal colours, not a grey ramp.
    std::filesystem::copy(ShippedMapFolder(), MapFolder());
    StartProgram();
    // Bin 0 the fullest with 256 pixels; bins 1 to 127 with 100 each, so their columns take the
    // thermal colour of level 100 (100 x 256 / 256).
    celvix::FrameBuffer& frame = program->State().CaptureBuffer;
    const int width = 256 + 127 * 100;
    for (int k = 0; k < width; ++k) {
        // Values 0 to 255 fill bin 0. From k = 256, each run of 100 pixels takes the value (1 +
        // run) × 256 + 5: k = 256 gives 261, and k = 356 gives 517.
        frame.Pixels()[k] = k < 256 ? uint16_t(k) : uint16_t((1 + (k - 256) / 100) * 256 + 5);
    }
    // Width 256 + 12,700 = 12,956 fits in uint16_t; the record is marked complete with one row
    // before the histogram is built.
    frame.Record().width = uint16_t(width);
    frame.Record().height = 1;
    frame.Record().complete = true;
    form->UpdateHistogram(width, 1, frame);

    const QImage bar = form->Image8->Picture();
    // The density bar is drawn 1000 × 10, whatever the frame width.
    ASSERT_EQ(bar.size(), QSize(1000, 10));
    const ColourMapEntry level100 = program->State().ThermalLUT[100];
    EXPECT_FALSE(level100.blue == level100.green && level100.green == level100.red) << "a colour, not a grey";
    // Column 64 of the bar, well inside the run of equal columns, lands at x = 250 when shown.
    EXPECT_EQ(bar.pixel(250, 5) & 0xFFFFFF, qRgb(level100.red, level100.green, level100.blue) & 0xFFFFFF);
}

}  // namespace
