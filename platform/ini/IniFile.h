#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace celvix {

// A Windows-style settings file. Every call opens the file for that one operation: nothing is
// cached and nothing stays open. Section and key names match without regard to ASCII case.
// Reading: integers in decimal, or hexadecimal after "0x"; booleans are any non-zero integer;
// a missing file, section or key, or a value that is not a number, gives the default.
// Writing keeps every other line as it was, replaces the value in place, appends a missing
// key to the end of its section and a missing section to the end of the file, and goes
// through a temporary file and a rename, so a failed write never leaves a truncated file.
class IniFile {
public:
    explicit IniFile(std::string path) : path_(std::move(path)) {}

    const std::string& Path() const { return path_; }

    int32_t ReadInteger(std::string_view section, std::string_view key, int32_t defaultValue) const;
    bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;
    std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const;
    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;

    // Each returns false when the file could not be written; LastError() then says why.
    bool WriteInteger(std::string_view section, std::string_view key, int32_t value);
    bool WriteBool(std::string_view section, std::string_view key, bool value);
    bool WriteString(std::string_view section, std::string_view key, std::string_view value);

    const std::string& LastError() const { return lastError_; }

private:
    std::string path_;
    std::string lastError_;
};

namespace ini_detail {

using RenameFunction = int (*)(const char* from, const char* to);

// Writes `content` to a temporary file beside `path` and renames it over `path`. On failure
// the temporary file is removed, `path` is untouched and `error` says why.
bool WriteFileAtomically(const std::string& path, const std::string& content, std::string& error,
                         RenameFunction rename = nullptr);

// Parses a settings integer: optional sign, decimal or "0x" hexadecimal, surrounding blanks
// allowed, nothing else; out-of-range values fail.
bool ParseInteger(std::string_view text, int32_t& value);

}  // namespace ini_detail
}  // namespace celvix
