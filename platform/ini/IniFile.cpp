#include "platform/ini/IniFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

namespace celvix {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kTemporaryMark = ".celvix-tmp-";
// As many links as the kernel follows before it gives up.
constexpr int kMaxLinks = 40;
constexpr mode_t kNewFileMode = 0644;

std::string_view Trim(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

bool HoldsLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// Whether the permission bits let this user read or write the file: the owner's bits for its
// owner, the group's for a member, the others' otherwise. Root is held to them as well, so a
// file its owner made read-only stays so whoever runs the program.
bool ModeAllows(const struct stat& file, bool write) {
    const mode_t ownerBit = write ? S_IWUSR : S_IRUSR;
    const mode_t groupBit = write ? S_IWGRP : S_IRGRP;
    const mode_t otherBit = write ? S_IWOTH : S_IROTH;
    if (file.st_uid == geteuid()) {
        return (file.st_mode & ownerBit) != 0;
    }
    bool member = file.st_gid == getegid();
    if (!member) {
        const int count = getgroups(0, nullptr);
        if (count > 0) {
            std::vector<gid_t> groups(static_cast<size_t>(count));
            const int got = getgroups(count, groups.data());
            for (int i = 0; i < got && !member; ++i) {
                member = groups[static_cast<size_t>(i)] == file.st_gid;
            }
        }
    }
    return (file.st_mode & (member ? groupBit : otherBit)) != 0;
}

// The file a path names, its symlinks followed; the path itself when it is no symlink or does
// not exist (a dangling link names the file a write creates).
struct LinkTarget {
    std::string path;
    int error = 0;
};

LinkTarget FollowLinks(const std::string& path) {
    namespace fs = std::filesystem;
    fs::path current(path);
    for (int hop = 0; hop < kMaxLinks; ++hop) {
        struct stat link {};
        if (lstat(current.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
            return {current.string(), 0};
        }
        std::error_code error;
        fs::path target = fs::read_symlink(current, error);
        if (error) {
            return {current.string(), error.value()};
        }
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    return {current.string(), ELOOP};
}

std::string Describe(const std::string& path, const std::string& target) {
    return target == path ? path : path + " (linked to " + target + ")";
}

std::string FolderOf(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? "." : folder;
}

bool ProcessAlive(long pid) {
    if (pid <= 0 || pid != static_cast<long>(static_cast<pid_t>(pid))) {
        return false;
    }
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// Removes temporary files of ours beside `path` whose writer has ended: a write killed midway
// leaves one behind. A temporary file of a writer that still runs is left alone.
void RemoveStaleTemporaries(const std::string& path) {
    const std::string fileName = std::filesystem::path(path).filename().string();
    const std::string mark = fileName + std::string(kTemporaryMark);
    DIR* folder = opendir(FolderOf(path).c_str());
    if (folder == nullptr) {
        return;
    }
    std::vector<std::string> stale;
    while (const dirent* entry = readdir(folder)) {
        std::string_view name(entry->d_name);
        if (!name.starts_with(mark)) {
            continue;
        }
        // <mark><pid>-XXXXXX, as mkstemp makes it.
        name.remove_prefix(mark.size());
        long pid = 0;
        auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
        const std::string_view rest(end, static_cast<size_t>(name.data() + name.size() - end));
        if (error != std::errc() || rest.size() != 7 || rest.front() != '-' || ProcessAlive(pid)) {
            continue;
        }
        stale.emplace_back(entry->d_name);
    }
    for (const std::string& name : stale) {
        unlinkat(dirfd(folder), name.c_str(), 0);
    }
    closedir(folder);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The parse

enum class LineEnd : uint8_t { None, Lf, CrLf };

struct Line {
    std::string text;
    LineEnd end = LineEnd::Lf;
};

struct IniSession::Document {
    std::string target;  // the file written, the path's symlinks followed
    bool bom = false;
    bool changed = false;
    std::vector<Line> lines;

    void Parse(std::string_view text) {
        if (text.starts_with(kUtf8Bom)) {
            bom = true;
            text.remove_prefix(kUtf8Bom.size());
        }
        while (!text.empty()) {
            const size_t newline = text.find('\n');
            if (newline == std::string_view::npos) {
                lines.push_back({std::string(text), LineEnd::None});
                break;
            }
            std::string_view body = text.substr(0, newline);
            LineEnd end = LineEnd::Lf;
            if (body.ends_with('\r')) {
                body.remove_suffix(1);
                end = LineEnd::CrLf;
            }
            lines.push_back({std::string(body), end});
            text.remove_prefix(newline + 1);
        }
    }

    std::string Render() const {
        size_t size = bom ? kUtf8Bom.size() : 0;
        for (const Line& line : lines) {
            size += line.text.size() + 2;
        }
        std::string text;
        text.reserve(size);
        if (bom) {
            text += kUtf8Bom;
        }
        for (const Line& line : lines) {
            text += line.text;
            if (line.end == LineEnd::CrLf) {
                text += "\r\n";
            } else if (line.end == LineEnd::Lf) {
                text += '\n';
            }
        }
        return text;
    }

    // A line that gets a line after it needs an ending: a last line without one takes that of
    // the nearest line before it.
    LineEnd EndingFor(size_t index) {
        if (lines[index].end == LineEnd::None) {
            LineEnd end = LineEnd::Lf;
            for (size_t i = index; i-- > 0;) {
                if (lines[i].end != LineEnd::None) {
                    end = lines[i].end;
                    break;
                }
            }
            lines[index].end = end;
        }
        return lines[index].end;
    }

    void Insert(size_t at, std::string text) {
        const LineEnd end = at == 0 ? LineEnd::Lf : EndingFor(at - 1);
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), Line{std::move(text), end});
    }

    static std::optional<std::string_view> SectionName(std::string_view line) {
        line = Trim(line);
        if (!line.starts_with('[')) {
            return std::nullopt;
        }
        const size_t close = line.find(']');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        return Trim(line.substr(1, close - 1));
    }

    struct KeyLine {
        std::string_view key;
        std::string_view value;
    };

    static std::optional<KeyLine> ParseKeyLine(std::string_view line) {
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos || SectionName(line)) {
            return std::nullopt;
        }
        return KeyLine{Trim(line.substr(0, equals)), Trim(line.substr(equals + 1))};
    }

    // A section's header line and one past its last line.
    struct Range {
        size_t header;
        size_t end;
    };

    std::optional<Range> FindSection(std::string_view section) const {
        section = Trim(section);
        for (size_t i = 0; i < lines.size(); ++i) {
            auto name = SectionName(lines[i].text);
            if (name && SameName(*name, section)) {
                size_t end = i + 1;
                while (end < lines.size() && !SectionName(lines[end].text)) {
                    ++end;
                }
                return Range{i, end};
            }
        }
        return std::nullopt;
    }

    std::optional<size_t> FindKey(const Range& range, std::string_view key) const {
        key = Trim(key);
        for (size_t i = range.header + 1; i < range.end; ++i) {
            auto parsed = ParseKeyLine(lines[i].text);
            if (parsed && SameName(parsed->key, key)) {
                return i;
            }
        }
        return std::nullopt;
    }

    std::optional<std::string_view> Lookup(std::string_view section, std::string_view key) const {
        auto range = FindSection(section);
        if (!range) {
            return std::nullopt;
        }
        auto line = FindKey(*range, key);
        if (!line) {
            return std::nullopt;
        }
        return ParseKeyLine(lines[*line].text)->value;
    }

    void Set(std::string_view section, std::string_view key, std::string_view value) {
        auto range = FindSection(section);
        if (!range) {
            if (!lines.empty()) {
                EndingFor(lines.size() - 1);
            }
            // Built piecewise: "[" + std::string makes GCC 12 at -O3 warn falsely (-Wrestrict).
            std::string header = "[";
            header.append(section).append("]");
            Insert(lines.size(), std::move(header));
            Insert(lines.size(), std::string(key) + "=" + std::string(value));
            changed = true;
            return;
        }
        if (auto line = FindKey(*range, key)) {
            std::string text = std::string(ParseKeyLine(lines[*line].text)->key) + "=" + std::string(value);
            if (text != lines[*line].text) {
                lines[*line].text = std::move(text);
                changed = true;
            }
            return;
        }
        // After the section's last non-blank line, so blank separators stay where they were.
        size_t at = range->end;
        while (at > range->header + 1 && Trim(lines[at - 1].text).empty()) {
            --at;
        }
        Insert(at, std::string(key) + "=" + std::string(value));
        changed = true;
    }
};

// ---------------------------------------------------------------------------------------------
// IniSession

IniSession::IniSession(std::string path) : path_(std::move(path)), document_(std::make_unique<Document>()) {
    const LinkTarget target = FollowLinks(path_);
    document_->target = target.path;
    const std::string name = Describe(path_, target.path);
    if (target.error != 0) {
        problem_ = name + " cannot be read (" + std::strerror(target.error) + ")";
        return;
    }
    // Not blocking: a pipe or a device in the file's place must not hold the program.
    const int fd = open(target.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        // A missing file (or folder) gives the defaults and is created by the first write.
        if (errno != ENOENT && errno != ENOTDIR) {
            problem_ = name + " cannot be read (" + std::strerror(errno) + ")";
        }
        return;
    }
    struct stat file {};
    std::string text;
    if (fstat(fd, &file) != 0) {
        problem_ = name + " cannot be read (" + std::strerror(errno) + ")";
    } else if (!S_ISREG(file.st_mode)) {
        problem_ = name + " is not a regular file";
    } else if (!ModeAllows(file, false)) {
        problem_ = name + " cannot be read (" + std::strerror(EACCES) + ")";
    } else if (static_cast<uint64_t>(file.st_size) > kMaxSettingsFileBytes) {
        problem_ = name + " is larger than 1 MiB";
    } else {
        // One byte past the limit tells a file that grew meanwhile.
        text.resize(static_cast<size_t>(kMaxSettingsFileBytes) + 1);
        size_t got = 0;
        while (got < text.size()) {
            const ssize_t n = read(fd, text.data() + got, text.size() - got);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                problem_ = name + " cannot be read (" + std::strerror(errno) + ")";
                break;
            }
            if (n == 0) {
                break;
            }
            got += static_cast<size_t>(n);
        }
        text.resize(got);
        if (problem_.empty() && got > kMaxSettingsFileBytes) {
            problem_ = name + " is larger than 1 MiB";
        }
    }
    close(fd);
    if (problem_.empty()) {
        document_->Parse(text);
    }
}

IniSession::~IniSession() = default;
IniSession::IniSession(IniSession&&) noexcept = default;
IniSession& IniSession::operator=(IniSession&&) noexcept = default;

int32_t IniSession::ReadInteger(std::string_view section, std::string_view key, int32_t defaultValue) const {
    auto text = document_->Lookup(section, key);
    int32_t value = 0;
    if (text && ini_detail::ParseInteger(*text, value)) {
        return value;
    }
    return defaultValue;
}

bool IniSession::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

std::string IniSession::ReadString(std::string_view section, std::string_view key,
                                   std::string_view defaultValue) const {
    auto text = document_->Lookup(section, key);
    return std::string(text ? *text : defaultValue);
}

bool IniSession::SectionExists(std::string_view section) const {
    return document_->FindSection(section).has_value();
}

bool IniSession::ValueExists(std::string_view section, std::string_view key) const {
    return document_->Lookup(section, key).has_value();
}

bool IniSession::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
    return WriteString(section, key, std::to_string(value));
}

bool IniSession::WriteBool(std::string_view section, std::string_view key, bool value) {
    return WriteString(section, key, value ? "1" : "0");
}

bool IniSession::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    if (HoldsLineBreak(section) || HoldsLineBreak(key) || HoldsLineBreak(value)) {
        lastError_ = "A settings entry cannot hold a line break: [" + std::string(section) + "] " +
                     std::string(key) + " was not written to " + path_;
        return false;
    }
    document_->Set(section, key, value);
    return true;
}

bool IniSession::Save() {
    if (!document_->changed) {
        return true;
    }
    if (!problem_.empty()) {
        lastError_ = problem_ + "; it was left as it is";
        return false;
    }
    const std::string& target = document_->target;
    struct stat file {};
    if (stat(target.c_str(), &file) == 0 &&
        (!ModeAllows(file, true) || faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)) {
        lastError_ = Describe(path_, target) + " is read-only (no write permission); it was left as it is";
        return false;
    }
    std::string error;
    if (!ini_detail::WriteFileAtomically(target, document_->Render(), error)) {
        lastError_ = error;
        return false;
    }
    document_->changed = false;
    lastError_.clear();
    return true;
}

// ---------------------------------------------------------------------------------------------
// IniFile: one session per call

int32_t IniFile::ReadInteger(std::string_view section, std::string_view key, int32_t defaultValue) const {
    return IniSession(path_).ReadInteger(section, key, defaultValue);
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
    return IniSession(path_).ReadBool(section, key, defaultValue);
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const {
    return IniSession(path_).ReadString(section, key, defaultValue);
}

bool IniFile::SectionExists(std::string_view section) const {
    return IniSession(path_).SectionExists(section);
}

bool IniFile::ValueExists(std::string_view section, std::string_view key) const {
    return IniSession(path_).ValueExists(section, key);
}

bool IniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
    return WriteString(section, key, std::to_string(value));
}

bool IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    return WriteString(section, key, value ? "1" : "0");
}

bool IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    IniSession session(path_);
    const bool ok = session.WriteString(section, key, value) && session.Save();
    lastError_ = session.LastError();
    return ok;
}

// ---------------------------------------------------------------------------------------------

namespace ini_detail {

bool ParseInteger(std::string_view text, int32_t& value) {
    text = Trim(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) {
        return false;
    }
    int64_t magnitude = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (error != std::errc() || end != text.data() + text.size() || magnitude < 0) {
        return false;
    }
    int64_t result = negative ? -magnitude : magnitude;
    if (result < INT32_MIN || result > INT32_MAX) {
        return false;
    }
    value = static_cast<int32_t>(result);
    return true;
}

std::string TemporaryPrefix(std::string_view fileName, long pid) {
    return std::string(fileName) + std::string(kTemporaryMark) + std::to_string(pid) + "-";
}

bool WriteFileAtomically(const std::string& path, const std::string& content, std::string& error,
                         RenameFunction renameFunction) {
    RemoveStaleTemporaries(path);
    const std::filesystem::path file(path);
    std::string temporary =
        (file.parent_path() / TemporaryPrefix(file.filename().string(), static_cast<long>(getpid())))
            .string() +
        "XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        error = "Cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat existing {};
    fchmod(fd, stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : kNewFileMode);
    const char* data = content.data();
    size_t left = content.size();
    bool ok = true;
    while (left > 0) {
        const ssize_t written = write(fd, data, left);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            ok = false;
            break;
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    ok = ok && fsync(fd) == 0;
    int savedErrno = errno;
    ok = (close(fd) == 0) && ok;
    if (ok) {
        auto renameCall = renameFunction != nullptr ? renameFunction : &::rename;
        ok = renameCall(temporary.c_str(), path.c_str()) == 0;
        savedErrno = errno;
    }
    if (!ok) {
        unlink(temporary.c_str());
        error = "Cannot write " + path + ": " + std::strerror(savedErrno);
    }
    return ok;
}

}  // namespace ini_detail
}  // namespace celvix
