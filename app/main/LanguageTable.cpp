/*
 * Turns the tab-separated language table into entries and picks the text an entry shows in a
 * chosen language. ParseLanguageTable reads the text line by line, gives each cell its role by its
 * position, and turns the property cell into a TextProperty through PropertyByName. The first
 * malformed line ends the read with an error that names its line. ProgramLanguageTable loads the
 * program's resources, reads the built-in table into a function-local static on its first call,
 * and hands every later caller that same table, whether it read whole or failed.
 */
#include "app/main/LanguageTable.h"

#include <QFile>
#include <QStringList>

#include "resources/Resources.h"

namespace celvix {

namespace {

constexpr const char* kProgramTablePath = ":/languages/Languages.tsv";

// Names are matched exactly and case-sensitively. A "heading N" cell also stores N in `column`:
// "heading 3" gives Heading with column 3, while "heading x", "heading -1" and "heading" with no
// space give nullopt.
std::optional<TextProperty> PropertyByName(const QString& name, int& column) {
    if (name == "caption") {
        return TextProperty::Caption;
    }
    if (name == "text") {
        return TextProperty::Text;
    }
    if (name == "hint") {
        return TextProperty::Hint;
    }
    if (name.startsWith("heading ")) {
        bool ok = false;
        column = name.mid(8).toInt(&ok);
        if (ok && column >= 0) {
            return TextProperty::Heading;
        }
    }
    return std::nullopt;
}

LanguageTable Failed(int lineNumber, const QString& what) {
    return {{}, QString("Language table, line %1: %2").arg(lineNumber).arg(what)};
}

}  // namespace

std::optional<Language> LanguageByName(const QString& name) {
    if (name == "English") {
        return Language::English;
    }
    if (name == "Chinese") {
        return Language::Chinese;
    }
    if (name == "Germany") {
        return Language::German;
    }
    return std::nullopt;
}

const QString& LanguageEntry::TextIn(Language language) const {
    switch (language) {
        case Language::Chinese:
            return chinese;
        case Language::German:
            // Only German falls back, to English. Chinese has no fallback because the parser
            // refuses any line whose Chinese cell is empty.
            return german.isEmpty() ? english : german;
        case Language::English:
            break;
    }
    return english;
}

LanguageTable ParseLanguageTable(const QString& text) {
    LanguageTable table;
    const QStringList lines = text.split('\n');
    for (int index = 0; index < lines.size(); ++index) {
        QString line = lines[index];
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        if (line.isEmpty() || line.startsWith('#')) {
            continue;
        }
        // Blank and comment lines are counted too, so the number in a message is the line as it
        // stands in the file.
        const int lineNumber = index + 1;
        const QStringList cells = line.split('\t');
        // Five cells mean the line has no German text. A sixth cell becomes the German text even
        // when it is empty, which then falls back to English. A tab inside a text adds a cell, and
        // the line fails here.
        if (cells.size() != 5 && cells.size() != 6) {
            return Failed(lineNumber, QString("%1 cells, expected 5 or 6").arg(cells.size()));
        }
        LanguageEntry entry;
        entry.window = cells[0];
        entry.control = cells[1];
        std::optional<TextProperty> property = PropertyByName(cells[2], entry.column);
        if (!property) {
            return Failed(lineNumber, QString("unknown property \"%1\"").arg(cells[2]));
        }
        entry.property = *property;
        entry.english = cells[3];
        entry.chinese = cells[4];
        entry.german = cells.size() == 6 ? cells[5] : QString();
        if (entry.window.isEmpty() || entry.control.isEmpty() || entry.english.isEmpty() ||
            entry.chinese.isEmpty()) {
            return Failed(lineNumber, "a window, a control, an English and a Chinese text are needed");
        }
        table.entries.push_back(std::move(entry));
    }
    return table;
}

const LanguageTable& ProgramLanguageTable() {
    // The lambda runs on the first call only. A failed read is kept as the table with its error,
    // so later calls do not try the file again.
    static const LanguageTable table = [] {
        LoadProgramResources();
        QFile file(kProgramTablePath);
        if (!file.open(QIODevice::ReadOnly)) {
            return LanguageTable{{}, QString("The language table %1 cannot be read.").arg(kProgramTablePath)};
        }
        return ParseLanguageTable(QString::fromUtf8(file.readAll()));
    }();
    return table;
}

}  // namespace celvix
