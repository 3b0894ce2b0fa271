#include "platform/ini/IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

namespace celvix {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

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

// The file as lines (without their line ends), with what is needed to write it back alike.
struct Document {
    bool exists = false;
    bool bom = false;
    std::string newline = "\n";
    bool endsWithNewline = true;
    std::vector<std::string> lines;
};

Document Load(const std::string& path) {
    Document doc;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return doc;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    std::string text = buffer.str();
    doc.exists = true;
    if (text.starts_with(kUtf8Bom)) {
        doc.bom = true;
        text.erase(0, kUtf8Bom.size());
    }
    size_t firstNewline = text.find('\n');
    if (firstNewline != std::string::npos && firstNewline > 0 && text[firstNewline - 1] == '\r') {
        doc.newline = "\r\n";
    }
    doc.endsWithNewline = text.empty() || text.back() == '\n';
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        doc.lines.push_back(std::move(line));
        start = end + 1;
    }
    return doc;
}

std::string Render(const Document& doc) {
    std::string text;
    if (doc.bom) {
        text += kUtf8Bom;
    }
    for (size_t i = 0; i < doc.lines.size(); ++i) {
        text += doc.lines[i];
        if (i + 1 < doc.lines.size() || doc.endsWithNewline) {
            text += doc.newline;
        }
    }
    return text;
}

std::optional<std::string_view> SectionName(std::string_view line) {
    line = Trim(line);
    if (!line.starts_with('[')) {
        return std::nullopt;
    }
    size_t close = line.find(']');
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    return Trim(line.substr(1, close - 1));
}

struct KeyLine {
    std::string_view key;
    std::string_view value;
};

std::optional<KeyLine> ParseKeyLine(std::string_view line) {
    size_t equals = line.find('=');
    if (equals == std::string_view::npos || SectionName(line)) {
        return std::nullopt;
    }
    return KeyLine{Trim(line.substr(0, equals)), Trim(line.substr(equals + 1))};
}

// Where a section lies: its header line and one past its last line.
struct SectionRange {
    size_t header;
    size_t end;
};

std::optional<SectionRange> FindSection(const Document& doc, std::string_view section) {
    for (size_t i = 0; i < doc.lines.size(); ++i) {
        auto name = SectionName(doc.lines[i]);
        if (name && SameName(*name, Trim(section))) {
            size_t end = i + 1;
            while (end < doc.lines.size() && !SectionName(doc.lines[end])) {
                ++end;
            }
            return SectionRange{i, end};
        }
    }
    return std::nullopt;
}

std::optional<size_t> FindKey(const Document& doc, const SectionRange& range, std::string_view key) {
    for (size_t i = range.header + 1; i < range.end; ++i) {
        auto parsed = ParseKeyLine(doc.lines[i]);
        if (parsed && SameName(parsed->key, Trim(key))) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<std::string> Lookup(const std::string& path, std::string_view section, std::string_view key) {
    Document doc = Load(path);
    auto range = FindSection(doc, section);
    if (!range) {
        return std::nullopt;
    }
    auto line = FindKey(doc, *range, key);
    if (!line) {
        return std::nullopt;
    }
    return std::string(ParseKeyLine(doc.lines[*line])->value);
}

}  // namespace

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

bool WriteFileAtomically(const std::string& path, const std::string& content, std::string& error,
                         RenameFunction renameFunction) {
    std::string temporary = path + ".XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0) {
        error = "Cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat existing{};
    fchmod(fd, stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0644);
    const char* data = content.data();
    size_t left = content.size();
    bool ok = true;
    while (left > 0) {
        ssize_t written = write(fd, data, left);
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

int32_t IniFile::ReadInteger(std::string_view section, std::string_view key, int32_t defaultValue) const {
    auto text = Lookup(path_, section, key);
    int32_t value = 0;
    if (text && ini_detail::ParseInteger(*text, value)) {
        return value;
    }
    return defaultValue;
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const {
    auto text = Lookup(path_, section, key);
    return text ? *text : std::string(defaultValue);
}

bool IniFile::SectionExists(std::string_view section) const {
    return FindSection(Load(path_), section).has_value();
}

bool IniFile::ValueExists(std::string_view section, std::string_view key) const {
    return Lookup(path_, section, key).has_value();
}

bool IniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
    return WriteString(section, key, std::to_string(value));
}

bool IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    return WriteString(section, key, value ? "1" : "0");
}

bool IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    Document doc = Load(path_);
    auto range = FindSection(doc, section);
    if (range) {
        if (auto line = FindKey(doc, *range, key)) {
            std::string existingKey(ParseKeyLine(doc.lines[*line])->key);
            doc.lines[*line] = existingKey + "=" + std::string(value);
        } else {
            // After the section's last non-blank line, so blank separators stay where they were.
            size_t insertAt = range->end;
            while (insertAt > range->header + 1 && Trim(doc.lines[insertAt - 1]).empty()) {
                --insertAt;
            }
            doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(insertAt),
                             std::string(key) + "=" + std::string(value));
        }
    } else {
        doc.endsWithNewline = true;
        doc.lines.push_back("[" + std::string(section) + "]");
        doc.lines.push_back(std::string(key) + "=" + std::string(value));
    }
    lastError_.clear();
    return ini_detail::WriteFileAtomically(path_, Render(doc), lastError_);
}

}  // namespace celvix
