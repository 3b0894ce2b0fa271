/*
 * Builds the program's file paths from one folder: the executable's folder, unless an override is
 * set. The override lives in a function-local static and is set either directly or for the life of
 * a scope object.
 */
#include "app/main/ProgramPaths.h"

#include "platform/win/Library.h"

namespace celvix::paths {
namespace {

std::optional<std::string>& Override() {
    static std::optional<std::string> folder;
    return folder;
}

}  // namespace

std::string ProgramFolder() {
    return Override() ? *Override() : library::ExecutableFolder();
}

void SetProgramFolder(std::optional<std::string> folder) {
    Override() = std::move(folder);
}

std::string SettingsFile() {
    return ProgramFolder() + "/Celvix.ini";
}

std::string ScriptFile() {
    return ProgramFolder() + "/Script.ini";
}

std::string FitHeaderFile() {
    return "FITHEADER.csv";
}

// The scope saves the prior override, so nested scopes restore in reverse order, back to no
// override at all.
ProgramFolderScope::ProgramFolderScope(std::string folder) : previous_(Override()) {
    Override() = std::move(folder);
}

ProgramFolderScope::~ProgramFolderScope() {
    Override() = previous_;
}

}  // namespace celvix::paths
