// The program's start and close on settings files as a user's machine produces them: no byte of
// the user's own sections is lost, a file that cannot be used is said so once and left as it is,
// and a failed save is reported.
#include <gmock/gmock.h>

#include <QCheckBox>
#include <filesystem>
#include <set>

#include "app/main/Form7.h"
#include "app/main/MainWindow.h"
#include "app/main/tests/ProgramFixture.h"
#include "platform/ini/IniFile.h"
#include "platform/ini/tests/HostileSettingsFiles.h"
#include "platform/widgets/TrackBar.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using namespace celvix::testing;

using SettingsFile = ProgramFixture;

TEST_F(SettingsFile, HostileFilesThroughAStartAndAClose) {
    for (const HostileSettingsFile& file : HostileSettingsFiles()) {
        SCOPED_TRACE(file.name);
        const fs::path folder = fs::path(folder_.path().toStdString()) / "case";
        fs::remove_all(folder);
        fs::create_directories(folder);
        celvix::paths::ProgramFolderScope scope(folder.string());
        const std::string path = SettingsPath();
        const fs::path holder = MakeHostileFile(file, path);
        prompts_.messages.clear();

        auto program = Start();
        TForm1& form = program->MainWindow();
        EXPECT_EQ(form.PreviewGainBar->Position(), file.readable ? 7 : 50);
        EXPECT_EQ(form.PreviewOffsetBar->Position(), file.readable ? 9 : 120);
        if (file.readable) {
            EXPECT_TRUE(prompts_.messages.empty());
        } else {
            // Said once, naming the file and why.
            ASSERT_EQ(prompts_.messages.size(), 1u);
            EXPECT_EQ(prompts_.messages[0].caption, "ERROR");
            const std::string text = prompts_.messages[0].text.toStdString();
            EXPECT_THAT(text, HasSubstr("The settings file was not used: " + path));
            EXPECT_THAT(text, HasSubstr(file.reason));
            EXPECT_THAT(text, HasSubstr("starts with its default settings and leaves the file as it is"));
            // The advanced settings window's own writes leave it alone too, and say nothing.
            Form7->CheckBoxCLAMP->click();
        }
        prompts_.messages.clear();

        form.PreviewGainBar->SetPosition(33);
        form.close();
        const std::string now = FileBytes(holder);
        if (file.writable) {
            EXPECT_TRUE(prompts_.messages.empty());
            EXPECT_TRUE(KeepsUsersSections(file, now)) << now;
            celvix::IniSession saved(path, celvix::files::FoundBy::kProgram);
            EXPECT_EQ(saved.ReadInteger("Preview", "Gain", 0), 33);
            EXPECT_EQ(saved.ReadInteger("Preview", "Offset", 0), 9);
            EXPECT_EQ(saved.ReadInteger("Capture", "Gain", 0), 50);
        } else {
            EXPECT_EQ(now, file.text) << "a file that could not be used was changed";
            if (file.readable) {
                // A read-only file: the failed save is reported like any other.
                ASSERT_EQ(prompts_.messages.size(), 1u);
                EXPECT_EQ(prompts_.messages[0].caption, "ERROR");
                const std::string text = prompts_.messages[0].text.toStdString();
                EXPECT_THAT(text, HasSubstr("The settings could not be saved.\n" + path));
                EXPECT_THAT(text, HasSubstr(file.reason));
            } else {
                EXPECT_TRUE(prompts_.messages.empty()) << "said again at close";
            }
        }
        if (file.kind == Hostility::Symlink) {
            EXPECT_TRUE(fs::is_symlink(path));
        }
        const std::set<std::string> expected = file.kind == Hostility::Symlink
                                                   ? std::set<std::string>{"Celvix.ini", "real"}
                                                   : std::set<std::string>{"Celvix.ini"};
        EXPECT_EQ(Names(folder), expected) << "a temporary file was left";
        program.reset();
        chmod(holder.c_str(), 0644);
    }
}

}  // namespace
