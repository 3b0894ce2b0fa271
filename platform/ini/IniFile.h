#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/files/UserFiles.h"

namespace celvix {

// Windows-style settings files, read and written by our own rules:
// - section and key names match without regard to ASCII case;
// - integers are read in decimal, or hexadecimal after "0x"; booleans are any non-zero integer;
//   a missing file, section or key, or a value that is not a number, gives the default;
// - a write keeps every other line as it was, with its own line ending; a changed value stays
//   where it was, a missing key goes to the end of its section and a missing section to the end
//   of the file, each new line taking the line ending of the line before it;
// - the file is read and written as every file of the user's is (platform/files): a symlink is
//   followed and its target replaced through a temporary file, so a failed write never leaves a
//   truncated file; a file that exists but cannot be read, or is larger than
//   kMaxSettingsFileBytes, is never written over; nor is a file without write permission for the
//   user (root included);
// - a file the program finds by itself (its settings file, "Script.ini") is not taken when it is
//   another user's in a sticky folder anyone may write: the caller says who found it.
inline constexpr uint64_t kMaxSettingsFileBytes = 1u << 20;

// One operation on a settings file (the start, the close, a window's own read or write): the
// file is read and parsed once, when the session is made, and nothing stays open. Reads come
// from that parse; writes change it, and Save() writes the file once. Make one per operation and
// let it go: a session does not see later changes to the file.
//
//   IniSession settings(path, files::FoundBy::kProgram);
//   int gain = settings.ReadInteger("Preview", "Gain", 50);
//   settings.WriteInteger("Preview", "Gain", 63);
//   if (!settings.Save()) { show settings.LastError() }
class IniSession {
  public:
    IniSession(std::string path, files::FoundBy foundBy);
    ~IniSession();
    IniSession(IniSession&&) noexcept;
    IniSession& operator=(IniSession&&) noexcept;

    const std::string& Path() const { return path_; }

    // False when the file exists but could not be used: reads then give their defaults and
    // Save() refuses to write. Problem() names the file and says why.
    bool Usable() const { return problem_.empty(); }
    const std::string& Problem() const { return problem_; }

    int32_t ReadInteger(std::string_view section, std::string_view key, int32_t defaultValue) const;
    bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;
    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;

    // Change the parse only. A name or value holding a line break would break the file's
    // lines: it is refused (false, and LastError() says so).
    bool WriteInteger(std::string_view section, std::string_view key, int32_t value);
    bool WriteBool(std::string_view section, std::string_view key, bool value);
    bool WriteString(std::string_view section, std::string_view key, std::string_view value);

    // Writes the file once when a write changed anything; true when nothing needed writing.
    // False when it could not be written (LastError() says why); the file is then untouched.
    bool Save();
    const std::string& LastError() const { return lastError_; }

  private:
    struct Document;

    std::string path_;
    std::string problem_;
    std::string lastError_;
    std::unique_ptr<Document> document_;
};

// A settings file by path, for single reads and writes: every call is an operation of its own
// (one IniSession), so nothing is cached between calls. Use an IniSession for an operation that
// reads or writes several entries.
class IniFile {
  public:
    IniFile(std::string path, files::FoundBy foundBy) : path_(std::move(path)), foundBy_(foundBy) {}

    const std::string& Path() const { return path_; }

    int32_t ReadInteger(std::string_view section, std::string_view key, int32_t defaultValue) const;
    bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;
    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;

    // Each writes the file at once; false when it could not, and LastError() then says why.
    bool WriteInteger(std::string_view section, std::string_view key, int32_t value);
    bool WriteBool(std::string_view section, std::string_view key, bool value);
    bool WriteString(std::string_view section, std::string_view key, std::string_view value);

    const std::string& LastError() const { return lastError_; }

  private:
    std::string path_;
    files::FoundBy foundBy_;
    std::string lastError_;
};

namespace ini_detail {

// Parses a settings integer: optional sign, decimal or "0x" hexadecimal, surrounding blanks
// allowed, nothing else; out-of-range values fail.
bool ParseInteger(std::string_view text, int32_t& value);

}  // namespace ini_detail
}  // namespace celvix
