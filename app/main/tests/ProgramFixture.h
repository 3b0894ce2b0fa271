#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "app/main/Program.h"
#include "app/main/ProgramPaths.h"
#include "platform/widgets/Prompts.h"
#include "platform/win/Library.h"

// A program started on a temporary folder of its own, with the colour maps that the build puts
// beside the program, and with every prompt recorded.
class ProgramFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        scope_ = std::make_unique<celvix::paths::ProgramFolderScope>(folder_.path().toStdString());
        const std::filesystem::path maps = celvix::library::ExecutableFolder() + "/LUTMAP";
        std::error_code error;
        std::filesystem::copy(maps, folder_.path().toStdString() + "/LUTMAP", error);
    }

    std::string SettingsPath() const { return celvix::paths::SettingsFile(); }

    void WriteSettings(const std::string& text) const {
        std::ofstream out(SettingsPath(), std::ios::binary);
        out << text;
    }

    std::string ReadSettings() const {
        std::ifstream in(SettingsPath(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    bool SettingsExist() const { return std::ifstream(SettingsPath()).good(); }

    std::unique_ptr<celvix::Program> Start(celvix::ProgramOptions options = {}) {
        return std::make_unique<celvix::Program>(std::move(options));
    }

    QTemporaryDir folder_;
    std::unique_ptr<celvix::paths::ProgramFolderScope> scope_;
    celvix::PromptRecorder prompts_;
};

// A program started before each test, with its main window.
class StartedProgramFixture : public ProgramFixture {
  protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        program_ = Start();
        form_ = &program_->MainWindow();
    }

    std::unique_ptr<celvix::Program> program_;
    TForm1* form_ = nullptr;
};
