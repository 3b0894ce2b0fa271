#pragma once

// Settings files as a user's machine produces them, for tests of the INI class and of the
// program's start and close. Every case keeps the user's own sections, whose bytes no write of
// ours may change.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ini/IniFile.h"

namespace celvix::testing {

// Sections that are the user's, around the program's own "Preview" section.
inline const std::string kUsersHead = "; my notes\n[Planner]\nLast=night.PLN\n\n";
inline const std::string kUsersTail = "\n[Phase]\n1=2\n[Mine]\nkeep=this\n";
inline const std::string kPlainSettings = kUsersHead + "[Preview]\nGain=7\nOffset=9\n" + kUsersTail;
// A process id above any the kernel hands out: a temporary file of it is stale.
inline constexpr long kDeadProcess = 999'999'999;

enum class Hostility { Unreadable, TooLarge, Symlink, ReadOnly, MixedLineEnds, StaleTemporary };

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
    return {
        {"unreadable", Hostility::Unreadable, kPlainSettings, false, false,
         "cannot be read (Permission denied)"},
        {"2 MiB", Hostility::TooLarge, large, false, false, "is larger than 1 MiB"},
        {"symlink", Hostility::Symlink, kPlainSettings, true, true, ""},
        {"read-only", Hostility::ReadOnly, kPlainSettings, true, false, "is read-only"},
        {"mixed CRLF/LF", Hostility::MixedLineEnds, mixed, true, true, ""},
        {"stale temporary file", Hostility::StaleTemporary, kPlainSettings, true, true, ""},
    };
}

// What the file holds, read as its owner may even where its mode forbids reading.
inline std::string FileBytes(const std::filesystem::path& path) {
    struct stat file{};
    const bool found = stat(path.c_str(), &file) == 0;
    if (found) {
        chmod(path.c_str(), file.st_mode | S_IRUSR);
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (found) {
        chmod(path.c_str(), file.st_mode & 07777);
    }
    return text.str();
}

inline void PutBytes(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The stale temporary file that a write killed midway left beside `path`.
inline std::filesystem::path StaleTemporaryOf(const std::filesystem::path& path) {
    return path.parent_path() /
           (ini_detail::TemporaryPrefix(path.filename().string(), kDeadProcess) + "a1B2c3");
}

// Makes the case's file at `path`; returns the file that holds its bytes (a symlink's target).
inline std::filesystem::path MakeHostileFile(const HostileSettingsFile& file,
                                             const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    fs::path holder = path;
    if (file.kind == Hostility::Symlink) {
        fs::create_directories(path.parent_path() / "real");
        holder = path.parent_path() / "real" / "target.ini";
        fs::create_symlink(fs::path("real") / "target.ini", path);
    }
    PutBytes(holder, file.text);
    switch (file.kind) {
        case Hostility::Unreadable:
            // The owner may write but not read: unreadable for root too, by the program's rule.
            chmod(holder.c_str(), 0200);
            break;
        case Hostility::ReadOnly:
            chmod(holder.c_str(), 0444);
            break;
        case Hostility::StaleTemporary:
            PutBytes(StaleTemporaryOf(holder), "[Preview]\nGain=");
            break;
        default:
            break;
    }
    return holder;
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
