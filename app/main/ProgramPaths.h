#pragma once

#include <optional>
#include <string>

namespace celvix::paths {

// The folder the program keeps its files in: the executable's folder, unless a test points it
// elsewhere. The settings file, "Script.ini" and the LUTMAP folder are taken from here.
std::string ProgramFolder();
void SetProgramFolder(std::optional<std::string> folder);

// The settings file: "Celvix.ini" in the program folder.
std::string SettingsFile();

// The plan the planner hands to the plan runner: "Script.ini" in the program folder.
std::string ScriptFile();

// The FIT Header Editor's values: "FITHEADER.csv" by its bare name, so it lies in the current folder
// at the moment it is read or written. Nothing in the program changes the current folder.
std::string FitHeaderFile();

// Points the program folder at `folder` for the life of the object (tests).
class ProgramFolderScope {
  public:
    explicit ProgramFolderScope(std::string folder);
    ~ProgramFolderScope();
    ProgramFolderScope(const ProgramFolderScope&) = delete;
    ProgramFolderScope& operator=(const ProgramFolderScope&) = delete;

  private:
    std::optional<std::string> previous_;
};

}  // namespace celvix::paths
