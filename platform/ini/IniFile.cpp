/*
 * Reads a settings file into a list of lines that keep their own text and line ending, answers
 * lookups from those lines, edits them in place, and renders them back so that unchanged lines
 * come out as they went in. IniSession parses the file once when it is made; reads go through
 * Document::Lookup, writes through Document::Set, which raises the changed flag. Save renders and
 * replaces the file only when that flag is up and no read problem was recorded. IniFile makes a
 * fresh IniSession for each call, so each of its writes reads, edits and saves the file in one
 * step.
 */
#include "platform/ini/IniFile.h"

#include <charconv>
#include <optional>
#include <vector>

#include "platform/files/UserFiles.h"

namespace celvix {
namespace {

// Kept out of the parsed lines; Parse records it in bom so Render can put it back in front.
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Strips spaces, tabs, CR and LF from both ends; an all-blank view comes back empty.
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

// Folds only ASCII A–Z, so "Gain" matches "GAIN", while other bytes must be equal as they are.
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

// WriteString uses this to refuse text that would split one rendered line into two.
bool HoldsLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The parse

enum class LineEnd : uint8_t { None, Lf, CrLf };

// Holds a line without its terminator; end records which terminator followed it, and None occurs
// only for a final line that had none.
struct Line {
    std::string text;
    LineEnd end = LineEnd::Lf;
};

// Holds the whole file in order; changed is raised by Set when it alters a line and lowered by
// Save after a successful write.
struct IniSession::Document {
    bool bom = false;
    bool changed = false;
    std::vector<Line> lines;

    // Splits at each '\n' and moves a '\r' just before it into the ending: "a\r\nb\n" gives {"a",
    // CrLf} and {"b", Lf}. Text that ends in "\n" gives no extra empty line, and empty text gives
    // no lines at all.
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
            // Two bytes per line is the longest ending, so the appends below never reallocate.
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
            // Counts down from index - 1 to 0; if no earlier line has an ending, Lf is used. With
            // {"a", CrLf} and {"b", None}, line b is given CrLf.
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

    // The new line takes the ending of the line before it, giving that line one first if it was
    // the unterminated last line, so an appended line leaves the file ending in a line break.
    void Insert(size_t at, std::string text) {
        const LineEnd end = at == 0 ? LineEnd::Lf : EndingFor(at - 1);
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), Line{std::move(text), end});
    }

    // Any text after ']' is ignored: "[ Preview ] ;x" gives "Preview". A line that starts with '['
    // always has close of at least 1, so the substr length cannot underflow.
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

    // Splits at the first '=', so a value may itself hold '='. Header lines are excluded even when
    // they contain one.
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

    // Only the first header with a matching name counts. Its range runs to the next header line or
    // to the end of the file, and lines before the first header are never searched.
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

    // The first matching key in the range wins; later duplicates are never read or changed.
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
        // FindKey accepted this line through ParseKeyLine, so the optional holds a value here.
        return ParseKeyLine(lines[*line].text)->value;
    }

    void Set(std::string_view section, std::string_view key, std::string_view value) {
        auto range = FindSection(section);
        if (!range) {
            if (!lines.empty()) {
                // Gives an unterminated last line its ending before the new header is added after
                // it.
                EndingFor(lines.size() - 1);
            }
            // Built piecewise: "[" + std::string makes GCC 12 at -O3 warn falsely (-Wrestrict).
            std::string header = "[";
            // Section, key and value are written as passed, without trimming.
            header.append(section).append("]");
            Insert(lines.size(), std::move(header));
            Insert(lines.size(), std::string(key) + "=" + std::string(value));
            changed = true;
            return;
        }
        if (auto line = FindKey(*range, key)) {
            // Keeps the key's spelling from the file but drops any blanks around '=': "gain = 50"
            // becomes "gain=63". An identical line leaves changed down, so Save writes nothing.
            std::string text = std::string(ParseKeyLine(lines[*line].text)->key) + "=" + std::string(value);
            if (text != lines[*line].text) {
                lines[*line].text = std::move(text);
                changed = true;
            }
            return;
        }
        // After the section's last non-blank line, so blank separators stay where they were.
        size_t at = range->end;
        // With the header at 3, "a=1" at 4, "" at 5 and end at 6, at stops at 5, so the key goes
        // before the blank line. An empty section gets the key right after its header.
        while (at > range->header + 1 && Trim(lines[at - 1].text).empty()) {
            --at;
        }
        Insert(at, std::string(key) + "=" + std::string(value));
        changed = true;
    }
};

// ---------------------------------------------------------------------------------------------
// IniSession

IniSession::IniSession(std::string path, files::FoundBy foundBy)
    : path_(std::move(path)), document_(std::make_unique<Document>()) {
    // A missing file (or folder) gives the defaults and is created by the first write.
    const files::ReadOutcome file = files::ReadRegularFile(path_, kMaxSettingsFileBytes, foundBy);
    // A refused file leaves the document empty, so reads give their defaults, and problem_ makes
    // Save refuse. A file that was not read and not refused also starts empty.
    if (file.status == files::ReadOutcome::Status::kRefused) {
        problem_ = file.Problem();
    } else if (file.Read()) {
        document_->Parse(file.bytes);
    }
}

IniSession::~IniSession() = default;
IniSession::IniSession(IniSession&&) noexcept = default;
IniSession& IniSession::operator=(IniSession&&) noexcept = default;

int32_t IniSession::ReadInteger(std::string_view section, std::string_view key, int32_t defaultValue) const {
    auto text = document_->Lookup(section, key);
    int32_t value = 0;
    // ParseInteger sets value only on success, so a non-numeric value falls back to the default.
    if (text && ini_detail::ParseInteger(*text, value)) {
        return value;
    }
    return defaultValue;
}

bool IniSession::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
    // Any non-zero integer reads as true; a value that is not a number gives the default through
    // ReadInteger.
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

std::string IniSession::ReadString(std::string_view section, std::string_view key,
                                   std::string_view defaultValue) const {
    auto text = document_->Lookup(section, key);
    // An existing key with an empty value gives "", not the default. The value comes back trimmed.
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
    // Checked before Set, so a refused write leaves the parse unchanged.
    if (HoldsLineBreak(section) || HoldsLineBreak(key) || HoldsLineBreak(value)) {
        lastError_ = "A settings entry cannot hold a line break: [" + std::string(section) + "] " +
                     std::string(key) + " was not written to " + path_;
        return false;
    }
    document_->Set(section, key, value);
    return true;
}

bool IniSession::Save() {
    // Returns before the problem check, so a session that only read succeeds even on an unusable
    // file.
    if (!document_->changed) {
        return true;
    }
    // The document here holds only this session's writes, not the file's content, so rendering it
    // would replace the file with those writes.
    if (!problem_.empty()) {
        lastError_ = problem_ + "; it was left as it is";
        return false;
    }
    std::string error;
    files::ReplaceOptions options;
    options.maxEarlierBytes = kMaxSettingsFileBytes;
    if (!files::ReplaceFile(path_, document_->Render(), error, options)) {
        lastError_ = error;
        return false;
    }
    // Lowered only after a successful replace, so a failed Save can be retried with the same
    // edits.
    document_->changed = false;
    lastError_.clear();
    return true;
}

// ---------------------------------------------------------------------------------------------
// IniFile: one session per call

int32_t IniFile::ReadInteger(std::string_view section, std::string_view key, int32_t defaultValue) const {
    // Each call parses the whole file again, so it sees changes made since the previous call.
    return IniSession(path_, foundBy_).ReadInteger(section, key, defaultValue);
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
    return IniSession(path_, foundBy_).ReadBool(section, key, defaultValue);
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const {
    return IniSession(path_, foundBy_).ReadString(section, key, defaultValue);
}

bool IniFile::SectionExists(std::string_view section) const {
    return IniSession(path_, foundBy_).SectionExists(section);
}

bool IniFile::ValueExists(std::string_view section, std::string_view key) const {
    return IniSession(path_, foundBy_).ValueExists(section, key);
}

bool IniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
    return WriteString(section, key, std::to_string(value));
}

bool IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    return WriteString(section, key, value ? "1" : "0");
}

bool IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    IniSession session(path_, foundBy_);
    // Save runs only when WriteString accepted the entry. LastError is copied either way, so a
    // success clears an earlier error.
    const bool ok = session.WriteString(section, key, value) && session.Save();
    lastError_ = session.LastError();
    return ok;
}

// ---------------------------------------------------------------------------------------------

namespace ini_detail {

// Takes one sign, then a "0x" prefix only when a digit follows it ("0x" alone fails because 'x' is
// left unparsed), then needs from_chars to use up every remaining character. "0x1F" gives 31.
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
    // from_chars accepts its own '-', so "--5" gives a magnitude of -5 and is rejected here.
    // Digits beyond int64 give an error.
    if (error != std::errc() || end != text.data() + text.size() || magnitude < 0) {
        return false;
    }
    int64_t result = negative ? -magnitude : magnitude;
    // The sign is applied before the range check, so "-2147483648" is accepted while "2147483648"
    // fails.
    if (result < INT32_MIN || result > INT32_MAX) {
        return false;
    }
    value = static_cast<int32_t>(result);
    return true;
}

}  // namespace ini_detail
}  // namespace celvix
