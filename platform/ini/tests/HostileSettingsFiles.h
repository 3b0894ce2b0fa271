#pragma once

// Settings files as a user's machine produces them, for tests of the INI class and of the
// program's start and close. Every case keeps the user's own sections, whose bytes no write of
// ours may change.

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/files/tests/HostileFiles.h"
#include "platform/ini/IniFile.h"

namespace celvix::testing {

// Sections that are the user's, around the program's own "Preview" section.
inline const std::string kUsersHead = "; my notes\n[Planner]\nLast=night.PLN\n\n";
inline const std::string kUsersTail = "\n[Phase]\n1=2\n[Mine]\nkeep=this\n";
inline const std::string kPlainSettings = kUsersHead + "[Preview]\nGain=7\nOffset=9\n" + kUsersTail;

struct HostileSettingsFile {
    const char* name;
    Hostility kind;
    std::string text;  // what the file holds
    bool readable;     // its values are read
    bool writable;     // a write reaches it
    // In the text that says why the file is not used, or why it was not written.
    const char* reason;
};

inline std::vector<HostileSettingsFile> HostileSettingsFiles() {
    std::string large = kPlainSettings;
    while (large.size() < 2 * kMaxSettingsFileBytes) {
        large += "; padding of a file that grew beyond reason\n";
    }
    const std::string mixed =
        "; my notes\r\n[Planner]\nLast=night.PLN\r\n\r\n[Preview]\r\nGain=7\nOffset=9\r\n" +
        std::string("\n[Phase]\r\n1=2\n[Mine]\nkeep=this");
    std::vector<HostileSettingsFile> files = {
        {"unreadable", Hostility::Unreadable, kPlainSettings, false, false,
         "cannot be read (Permission denied)"},
        {"2 MiB", Hostility::TooLarge, large, false, false, "is larger than 1 MiB"},
        {"symlink", Hostility::Symlink, kPlainSettings, true, true, ""},
        {"read-only", Hostility::ReadOnly, kPlainSettings, true, false, "is read-only"},
        {"mixed CRLF/LF", Hostility::MixedLineEnds, mixed, true, true, ""},
        {"stale temporary file", Hostility::StaleTemporary, kPlainSettings, true, true, ""},
    };
    // Another user's file needs root to be made.
    if (geteuid() == 0) {
        files.push_back({"a stranger's file in a shared folder", Hostility::StrangersFile, kPlainSettings,
                         false, false, "is another user's file in a shared folder that anyone may write"});
    }
    return files;
}

inline std::filesystem::path MakeHostileFile(const HostileSettingsFile& file,
                                             const std::filesystem::path& path) {
    return MakeHostileFile(file.kind, path, file.text);
}

// Whether the file holds the user's sections byte for byte.
inline bool KeepsUsersSections(const HostileSettingsFile& file, const std::string& now) {
    if (file.kind == Hostility::MixedLineEnds) {
        return now.starts_with("; my notes\r\n[Planner]\nLast=night.PLN\r\n\r\n[Preview]\r\n") &&
               now.find("\n[Phase]\r\n1=2\n[Mine]\nkeep=this") != std::string::npos;
    }
    return now.starts_with(kUsersHead + "[Preview]\n") && now.find(kUsersTail) != std::string::npos;
}

}  // namespace celvix::testing
