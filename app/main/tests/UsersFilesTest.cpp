// Every file the program writes in place of an earlier one, and every file it reads, through the
// program's own commands: the settings file, FITHEADER.csv, plan tables, Script.ini, pictures and
// colour maps, on files as a user's machine produces them.
#include <gmock/gmock.h>
#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>

#include "app/main/ColourMapFile.h"
#include "app/main/MainWindow.h"
#include "app/main/tests/ProgramFixture.h"
#include "app/tools/PlanScript.h"
#include "app/tools/PlannerWindow.h"
#include "app/view/FitHeaderEditor.h"
#include "app/view/PictureWriter.h"
#include "platform/files/tests/HostileFiles.h"
#include "platform/ini/tests/HostileSettingsFiles.h"
#include "platform/widgets/GridFiles.h"
#include "platform/widgets/PanelStatusBar.h"
#include "platform/widgets/PictureBox.h"
#include "platform/widgets/StringGrid.h"
#include "platform/widgets/TrackBar.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using namespace celvix::testing;

constexpr unsigned kStartDeadlineSeconds = 60;
// What a full file system still takes: nothing worth speaking of, or, for the commands that first
// test their folder with a small probe file, the probe (5760 bytes) but not the file itself.
constexpr rlim_t kNoRoom = 16;
constexpr rlim_t kProbeRoom = 8192;
// Why a file planted by another user in a shared sticky folder is not used or written.
const std::string kStrangersFile = "is another user's file in a shared folder that anyone may write";

// The current folder for the life of the object: FITHEADER.csv lies there.
class CurrentFolder {
  public:
    explicit CurrentFolder(const fs::path& folder) : previous_(fs::current_path()) {
        fs::current_path(folder);
    }
    ~CurrentFolder() { fs::current_path(previous_); }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

  private:
    fs::path previous_;
};

// Script.ini of an earlier plan of 200 rows: the planner keeps its sections, so a new plan of
// 10 rows rewrites more than the probe's room.
std::string EarlierScript() {
    std::string text = "[SciptName]\nFileHead=/sky/old\n[Total]\nValue=200\n[Loop]\nValue=1\n";
    for (int row = 1; row <= 200; ++row) {
        text += "[CAP" + std::to_string(row) + "]\nEnabled=1\nBIN=1\nEXP=1000\nRepeat=1\nColor=0\n";
    }
    return text;
}

std::string EarlierTable() {
    celvix::grid_files::TableFileContent table;
    table.columns = 6;
    table.rows = 2;
    table.columnWidths = {20, 35, 35, 70, 50, 40};
    table.rowHeights = {22, 22};
    table.cells = {{"", {}, {}},       {"Use", {}, {}}, {"BIN", {}, {}}, {"ExpTime(s)", {}, {}},
                   {"Repeat", {}, {}}, {"CFW", {}, {}}, {"1", {}, {}},   {"", {}, true},
                   {"2", {}, {}},      {"600", {}, {}}, {"3", {}, {}},   {"4", {}, {}}};
    return celvix::grid_files::EncodeTableFile(table);
}

// A noisy picture on view, so its JPEG is far larger than the probe.
QImage NoisyPicture() {
    QImage picture(800, 600, QImage::Format_BGR888);
    std::mt19937 random(7);
    for (int y = 0; y < picture.height(); ++y) {
        uint8_t* row = picture.scanLine(y);
        for (int x = 0; x < picture.width() * 3; ++x) {
            row[x] = uint8_t(random());
        }
    }
    return picture;
}

class UsersFiles : public ProgramFixture {
  protected:
    fs::path FreshCase(const char* name) {
        const fs::path folder = fs::path(folder_.path().toStdString()) / name;
        fs::create_directories(folder);
        return folder;
    }

    // Whether a temporary file of ours, or a folder probe, was left anywhere in the folder.
    static std::vector<std::string> Leftovers(const fs::path& folder) {
        std::vector<std::string> left;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (name.find(".celvix-tmp-") != std::string::npos || name.ends_with(".ZEV")) {
                left.push_back(name);
            }
        }
        return left;
    }

    std::vector<celvix::PromptRecorder::Message> TakeMessages() {
        auto messages = prompts_.messages;
        prompts_.messages.clear();
        return messages;
    }

    // The planner's Start, with `folder` for its files, hands no plan over: it says once why, with
    // `reason`, and the plan is not started.
    void ExpectStartHandsNothingOver(const fs::path& folder, const std::string& reason) {
        FormPlaner->ButtonFolder->setText(QString::fromStdString(folder.string() + "/"));
        FormPlaner->ButtonSTART->click();
        const auto said = TakeMessages();
        ASSERT_EQ(said.size(), 1u);
        EXPECT_THAT(said[0].text.toStdString(),
                    HasSubstr("The plan could not be handed over: " + (folder / "Script.ini").string()));
        EXPECT_THAT(said[0].text.toStdString(), HasSubstr(reason));
        EXPECT_TRUE(FormPlaner->StateText().isEmpty());
    }

    // Closes the FIT Header Editor and the program, whose files it did not take: the one thing the
    // close says is that the FIT header values are not saved. The program is gone after.
    void CloseSayingOnlyTheHeaderIsNotSaved(std::unique_ptr<celvix::Program>& program) {
        Formfitheader->show();
        Formfitheader->close();
        program->MainWindow().close();
        const auto said = TakeMessages();
        ASSERT_EQ(said.size(), 1u);
        EXPECT_THAT(said[0].text.toStdString(), HasSubstr("The FIT header values are not saved"));
        program.reset();
    }
};

// One writer of the program, driven through its own command.
struct Writer {
    const char* name;
    const char* file;  // in the program's folder, which is also the current folder
    std::string earlier;
    rlim_t room;  // what a full file system still takes during the save
    // The start reads the file and says when it cannot; the save then says no more, or says
    // only that it did not save (it names no reason of its own).
    bool readAtStart;
    const char* refusedAfterStartSays;
    std::function<void(TForm1& form, const fs::path& folder, celvix::PromptRecorder& prompts)> save;
    // What the file holds after a save; `earlier` tells whether the save found an earlier file.
    std::function<bool(const std::string& bytes, const fs::path& folder, bool earlier)> holdsNew;
};

std::vector<Writer> Writers() {
    return {
        {"FIT header", "FITHEADER.csv", "KeyWords,Value,DataType,Description\r\nAUTHOR,Me,TSTRING,author\r\n",
         kNoRoom, true, "The FIT header values are not saved",
         [](TForm1&, const fs::path&, celvix::PromptRecorder&) {
             Formfitheader->advstrngridfit->SetCell(1, 26, "M31");
             Formfitheader->show();
             Formfitheader->close();
         },
         [](const std::string& bytes, const fs::path&, bool earlier) {
             return bytes.starts_with("KeyWords,Value,DataType,Description\r\nAUTHOR," +
                                      std::string(earlier ? "Me" : "") + ",TSTRING,author of the data\r\n") &&
                    bytes.find("\r\nOBJECT,M31,TSTRING,") != std::string::npos;
         }},
        {"plan table", "night.PLN", EarlierTable(), kNoRoom, false, nullptr,
         [](TForm1&, const fs::path& folder, celvix::PromptRecorder& prompts) {
             prompts.fileAnswers.push_back(QString::fromStdString((folder / "night").string()));
             FormPlaner->ButtonSaveTable->click();
         },
         [](const std::string& bytes, const fs::path&, bool) {
             auto table = celvix::grid_files::DecodeTableFile(bytes, {6, 999, 64});
             return std::holds_alternative<celvix::grid_files::TableFileContent>(table) &&
                    std::get<celvix::grid_files::TableFileContent>(table).rows == 11;
         }},
        {"Script.ini", "Script.ini", EarlierScript(), kProbeRoom, false, nullptr,
         [](TForm1&, const fs::path& folder, celvix::PromptRecorder&) {
             FormPlaner->ButtonFolder->setText(QString::fromStdString(folder.string() + "/"));
             FormPlaner->EditName->setText("M31");
             FormPlaner->ButtonSTART->click();
             FormPlaner->SetStateText("");  // no plan runs here
         },
         [](const std::string& bytes, const fs::path& folder, bool earlier) {
             // The sections of the earlier, longer plan stay.
             return bytes.starts_with("[SciptName]\nFileHead=" + folder.string() +
                                      "/M31\n[Total]\nValue=10\n") &&
                    (bytes.find("[CAP200]\n") != std::string::npos) == earlier;
         }},
        {"BMP", "view.BMP", "BM an earlier picture", kProbeRoom, false, nullptr,
         [](TForm1& form, const fs::path& folder, celvix::PromptRecorder& prompts) {
             prompts.fileAnswers.push_back(QString::fromStdString((folder / "view").string()));
             form.SaveBMP1->trigger();
         },
         [](const std::string& bytes, const fs::path&, bool) {
             return bytes.starts_with("BM") && bytes.size() == 54 + 800 * 3 * 600;
         }},
        {"JPEG", "view.JPG", "\xFF\xD8 an earlier picture", kProbeRoom, false, nullptr,
         [](TForm1& form, const fs::path& folder, celvix::PromptRecorder& prompts) {
             prompts.fileAnswers.push_back(QString::fromStdString((folder / "view").string()));
             form.SaveJPG1->trigger();
         },
         [](const std::string& bytes, const fs::path&, bool) {
             return bytes.starts_with("\xFF\xD8") && bytes.size() > kProbeRoom;
         }},
        // Last: its save is the program's close.
        {"settings", "Celvix.ini", kPlainSettings, kNoRoom, true, "",
         [](TForm1& form, const fs::path&, celvix::PromptRecorder&) {
             form.PreviewGainBar->SetPosition(33);
             form.close();
         },
         [](const std::string& bytes, const fs::path&, bool earlier) {
             if (!earlier) {
                 return bytes.starts_with("[Preview]\nGain=33\nOffset=120\n");
             }
             return bytes.starts_with(kUsersHead + "[Preview]\nGain=33\nOffset=9\n") &&
                    bytes.find(kUsersTail) != std::string::npos;
         }},
    };
}

// Every file written in place of an earlier one, on each kind of earlier file: a link is kept and
// its target updated (also a link to a file not yet made); a file that may not be written over,
// and a write that fails, leave every byte of the earlier file; the failure is said once. A file
// written keeps the mode, owner and group of the earlier one; a new file takes the umask.
TEST_F(UsersFiles, EveryWrittenFileKeepsTheUsersBytes) {
    struct Case {
        const char* name;
        Hostility kind;
        const char* reason;  // empty when the save goes through
        mode_t umask = 022;
        mode_t newMode = 0;  // of the files the saves make
    };
    const Case cases[] = {
        {"symlink", Hostility::Symlink, ""},
        {"dangling symlink", Hostility::DanglingSymlink, "", 022, 0644},
        {"read-only", Hostility::ReadOnly, "is read-only (no write permission); it was left as it is"},
        {"unreadable", Hostility::Unreadable, "cannot be read (Permission denied)"},
        {"a folder of that name", Hostility::Directory, "is not a regular file"},
        {"a full file system", Hostility::FullFileSystem,
         "could not be written (File too large); the earlier file was left as it is"},
        {"new files, umask 077", Hostility::Missing, "", 077, 0600},
        {"new files, umask 002", Hostility::Missing, "", 002, 0664},
        {"another owner and group", Hostility::OtherOwner, "", 077},
        {"a stranger's file in a shared folder", Hostility::StrangersFile, kStrangersFile.c_str()},
    };
    const std::vector<Writer> writers = Writers();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.kind == Hostility::StrangersFile && geteuid() != 0) {
            continue;  // another user's file needs root to be made
        }
        const fs::path folder = FreshCase(c.name);
        const CurrentFolder current(folder);
        const celvix::paths::ProgramFolderScope scope(folder.string());
        std::vector<fs::path> holders;
        std::vector<std::optional<struct stat>> earlierFiles;
        for (const Writer& writer : writers) {
            holders.push_back(MakeHostileFile(c.kind, folder / writer.file, writer.earlier));
            struct stat file {};
            earlierFiles.push_back(stat(holders.back().c_str(), &file) == 0 ? std::optional(file)
                                                                            : std::nullopt);
        }
        const UmaskScope mask(c.umask);
        prompts_.messages.clear();
        auto program = Start();
        TForm1& form = program->MainWindow();
        form.Image1->SetPicture(NoisyPicture());

        // What cannot be read at start is said then, once per file.
        const bool refusedAtStart = c.kind == Hostility::Unreadable || c.kind == Hostility::Directory ||
                                    c.kind == Hostility::StrangersFile;
        const auto atStart = TakeMessages();
        size_t saidAtStart = 0;
        for (const Writer& writer : writers) {
            if (!writer.readAtStart || !refusedAtStart) {
                continue;
            }
            ++saidAtStart;
            const auto about = std::count_if(atStart.begin(), atStart.end(), [&](const auto& message) {
                return message.caption == "ERROR" && message.text.contains(writer.file) &&
                       message.text.contains(c.reason);
            });
            EXPECT_EQ(about, 1) << writer.name;
        }
        EXPECT_EQ(atStart.size(), saidAtStart);

        for (size_t i = 0; i < writers.size(); ++i) {
            const Writer& writer = writers[i];
            SCOPED_TRACE(writer.name);
            const fs::path path = folder / writer.file;
            {
                const FileSystemRoom room(c.kind == Hostility::FullFileSystem ? writer.room : RLIM_INFINITY);
                writer.save(form, folder, prompts_);
            }
            const auto said = TakeMessages();
            if (*c.reason == '\0') {
                if (c.kind == Hostility::Symlink || c.kind == Hostility::DanglingSymlink) {
                    EXPECT_TRUE(fs::is_symlink(path)) << "the link was replaced by a file";
                }
                EXPECT_TRUE(writer.holdsNew(FileBytes(holders[i]), folder, earlierFiles[i].has_value()))
                    << "the file was not updated";
                EXPECT_TRUE(said.empty()) << said.front().text.toStdString();
                struct stat file {};
                ASSERT_EQ(stat(holders[i].c_str(), &file), 0);
                if (earlierFiles[i]) {
                    EXPECT_EQ(file.st_mode, earlierFiles[i]->st_mode);
                    EXPECT_EQ(file.st_uid, earlierFiles[i]->st_uid) << "the owner was not kept";
                    EXPECT_EQ(file.st_gid, earlierFiles[i]->st_gid) << "the group was not kept";
                } else if (c.newMode != 0) {
                    EXPECT_EQ(file.st_mode & 07777, c.newMode) << std::oct << (file.st_mode & 07777);
                }
                continue;
            }
            if (c.kind == Hostility::Directory) {
                EXPECT_TRUE(fs::is_directory(path));
            }
            EXPECT_EQ(FileBytes(holders[i]), writer.earlier) << "a byte of the user's file was lost";
            if (writer.readAtStart && refusedAtStart && *writer.refusedAfterStartSays == '\0') {
                EXPECT_TRUE(said.empty()) << "said again: " << said.front().text.toStdString();
                continue;
            }
            ASSERT_EQ(said.size(), 1u);
            EXPECT_EQ(said[0].caption, "ERROR");
            const std::string text = said[0].text.toStdString();
            EXPECT_THAT(text, HasSubstr(writer.file));
            EXPECT_THAT(text, HasSubstr(writer.readAtStart && refusedAtStart ? writer.refusedAfterStartSays
                                                                             : c.reason));
        }
        EXPECT_THAT(Leftovers(folder), ::testing::IsEmpty());
        program.reset();
    }
}

// Every file read, when a pipe, a link to a device or a file beyond its format's size stands in
// its place: the start takes its usual time (a pipe that blocked it would end the test program
// at the deadline), and each is said with its reason and left as it was.
TEST_F(UsersFiles, EveryReadFileIsBoundedAndNeverWaits) {
    struct Reader {
        const char* file;
        uint64_t limit;
        std::string large;  // a file of its kind beyond the limit
    };
    std::vector<uint8_t> tallMap(256 * 3 * 5500, 0x80);
    std::string csv = "KeyWords,Value,DataType,Description\r\n";
    while (csv.size() <= (1u << 20)) {
        csv += "OBJECT,M31,TSTRING,name of observed object\r\n";
    }
    std::string script = EarlierScript();
    while (script.size() <= celvix::kMaxSettingsFileBytes) {
        script += "; a note\n";
    }
    std::string settings = kPlainSettings;
    while (settings.size() <= celvix::kMaxSettingsFileBytes) {
        settings += "; a note\n";
    }
    std::vector<Reader> readers = {
        {"LUTMAP/ThermalMAP.bmp", celvix::kMaxColourMapBytes, ""},
        {"LUTMAP/Linear.bmp", celvix::kMaxColourMapBytes, ""},
        {"FITHEADER.csv", 1u << 20, csv},
        {"Celvix.ini", celvix::kMaxSettingsFileBytes, settings},
        {"Script.ini", celvix::kMaxSettingsFileBytes, script},
        {"night.PLN", celvix::grid_files::kMaxTableFileBytes, EarlierTable() + std::string(1u << 20, 'x')},
    };
    struct Case {
        const char* name;
        Hostility kind;
        const char* reason;
    };
    const Case cases[] = {
        {"a pipe", Hostility::Fifo, "is not a regular file"},
        {"a link to a device", Hostility::DeviceLink, "is not a regular file"},
        {"too large", Hostility::TooLarge, "is larger than 1 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = FreshCase(c.name);
        fs::create_directories(folder / "LUTMAP");
        const CurrentFolder current(folder);
        const celvix::paths::ProgramFolderScope scope(folder.string());
        for (const Reader& reader : readers) {
            if (c.kind == Hostility::TooLarge && reader.large.empty()) {
                // A good map, but taller than any map needs.
                ASSERT_TRUE(celvix::SaveBmp((folder / reader.file).string(),
                                            celvix::PictureView{tallMap.data(), 256, 5500, 256 * 3})
                                .ok);
                ASSERT_GT(fs::file_size(folder / reader.file), reader.limit);
            } else {
                MakeHostileFile(c.kind, folder / reader.file, reader.large);
            }
        }
        const auto sizes = [&] {
            std::vector<uintmax_t> bytes;
            for (const Reader& reader : readers) {
                bytes.push_back(c.kind == Hostility::TooLarge ? fs::file_size(folder / reader.file) : 0);
            }
            return bytes;
        };
        const std::vector<uintmax_t> sizesBefore = sizes();
        prompts_.messages.clear();

        const Deadline deadline(kStartDeadlineSeconds);
        auto program = Start();
        TForm1& form = program->MainWindow();
        // The maps with their reason in the status bar; the settings and the FIT header in the box,
        // once each.
        const std::string mapReason = c.kind == Hostility::TooLarge ? "is larger than 4 MiB" : c.reason;
        EXPECT_EQ(form.StatusBar1->PanelText(6).toStdString(),
                  "Colour map " + mapReason + ": LUTMAP/ThermalMAP.bmp, LUTMAP/Linear.bmp");
        auto said = TakeMessages();
        ASSERT_EQ(said.size(), 2u);
        EXPECT_THAT(said[0].text.toStdString(),
                    HasSubstr("The settings file was not used: " + (folder / "Celvix.ini").string()));
        EXPECT_THAT(said[0].text.toStdString(), HasSubstr(c.reason));
        EXPECT_THAT(said[1].text.toStdString(), HasSubstr("The FIT header values could not be read"));
        EXPECT_THAT(said[1].text.toStdString(), HasSubstr("FITHEADER.csv"));
        EXPECT_THAT(said[1].text.toStdString(), HasSubstr(c.reason));

        // A plan table loaded from it: said, and the table is as it was.
        prompts_.fileAnswers.push_back(QString::fromStdString((folder / "night.PLN").string()));
        FormPlaner->ButtonLoadTable->click();
        said = TakeMessages();
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(said[0].caption, "ERROR");
        EXPECT_THAT(said[0].text.toStdString(), HasSubstr("night.PLN"));
        EXPECT_THAT(said[0].text.toStdString(), HasSubstr(c.reason));
        EXPECT_EQ(FormPlaner->Grid1->RowCount(), 11);

        // Script.ini: the runner's read gives no plan at once and says why; Start hands nothing
        // over.
        std::string problem;
        EXPECT_TRUE(celvix::plan::ReadPlanScript(celvix::paths::ScriptFile(), problem).rows.empty());
        EXPECT_THAT(problem, HasSubstr(c.reason));
        ASSERT_NO_FATAL_FAILURE(ExpectStartHandsNothingOver(folder, c.reason));

        // Closing writes over none of them.
        ASSERT_NO_FATAL_FAILURE(CloseSayingOnlyTheHeaderIsNotSaved(program));

        for (size_t i = 0; i < readers.size(); ++i) {
            const fs::path path = folder / readers[i].file;
            struct stat file {};
            ASSERT_EQ(lstat(path.c_str(), &file), 0) << readers[i].file;
            switch (c.kind) {
                case Hostility::Fifo:
                    EXPECT_TRUE(S_ISFIFO(file.st_mode)) << readers[i].file;
                    break;
                case Hostility::DeviceLink:
                    EXPECT_TRUE(S_ISLNK(file.st_mode)) << readers[i].file;
                    EXPECT_TRUE(fs::is_character_file(path)) << readers[i].file;
                    break;
                default:
                    EXPECT_EQ(fs::file_size(path), sizesBefore[i]) << readers[i].file;
                    break;
            }
        }
        EXPECT_THAT(Leftovers(folder), ::testing::IsEmpty());
    }
}

// The program run from a shared sticky folder (/tmp, a drop folder) where a stranger planted every
// file it finds by itself, and a plan table: the start takes none of the files it finds and says
// so where it says any file it could not read (the settings and the FIT header in the box, the
// colour maps in the status bar, Script.ini to the plan), and the close writes over none. The
// plan table the user picks is loaded.
TEST_F(UsersFiles, AStrangersFilesInASharedFolderAreNotTakenButOneTheUserPicksIsRead) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "another user's file needs root to be made";
    }
    const fs::path folder = FreshCase("shared");
    fs::create_directories(folder / "LUTMAP");
    const CurrentFolder current(folder);
    const celvix::paths::ProgramFolderScope scope(folder.string());
    const std::vector<std::pair<std::string, std::string>> planted = {
        {"Celvix.ini", kPlainSettings},
        {"FITHEADER.csv", "KeyWords,Value,DataType,Description\r\nAUTHOR,Stranger,TSTRING,author\r\n"},
        {"Script.ini", EarlierScript()},
        {"LUTMAP/ThermalMAP.bmp", "BM a stranger's map"},
        {"LUTMAP/Linear.bmp", "BM a stranger's map"},
        {"night.PLN", EarlierTable()},
    };
    for (const auto& [file, text] : planted) {
        MakeHostileFile(Hostility::StrangersFile, folder / file, text);
    }
    prompts_.messages.clear();

    auto program = Start();
    TForm1& form = program->MainWindow();
    EXPECT_EQ(form.StatusBar1->PanelText(6).toStdString(),
              "Colour map " + kStrangersFile + ": LUTMAP/ThermalMAP.bmp, LUTMAP/Linear.bmp");
    auto said = TakeMessages();
    ASSERT_EQ(said.size(), 2u);
    EXPECT_THAT(said[0].text.toStdString(),
                HasSubstr("The settings file was not used: " + (folder / "Celvix.ini").string() + " " +
                          kStrangersFile));
    EXPECT_THAT(said[1].text.toStdString(), HasSubstr("The FIT header values could not be read"));
    EXPECT_THAT(said[1].text.toStdString(), HasSubstr("FITHEADER.csv"));
    EXPECT_THAT(said[1].text.toStdString(), HasSubstr(kStrangersFile));

    // Script.ini: the runner's read gives no plan and says why; Start hands nothing over.
    std::string problem;
    EXPECT_TRUE(celvix::plan::ReadPlanScript(celvix::paths::ScriptFile(), problem).rows.empty());
    EXPECT_EQ(problem, (folder / "Script.ini").string() + " " + kStrangersFile);
    ASSERT_NO_FATAL_FAILURE(ExpectStartHandsNothingOver(folder, std::string(kStrangersFile)));

    // The table the user picks is the user's choice: it is loaded.
    prompts_.fileAnswers.push_back(QString::fromStdString((folder / "night.PLN").string()));
    FormPlaner->ButtonLoadTable->click();
    EXPECT_TRUE(TakeMessages().empty());
    EXPECT_EQ(FormPlaner->Grid1->RowCount(), 2);
    EXPECT_EQ(FormPlaner->Grid1->Cell(3, 1).toStdString(), "600");

    // Closing writes over none of them.
    ASSERT_NO_FATAL_FAILURE(CloseSayingOnlyTheHeaderIsNotSaved(program));
    for (const auto& [file, text] : planted) {
        EXPECT_EQ(FileBytes(folder / file), text) << file;
    }
    EXPECT_THAT(Leftovers(folder), ::testing::IsEmpty());
}

}  // namespace
