#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace celvix {

// The interface languages of the Language menu.
enum class Language { English, Chinese, German };

// The language a menu item names: "English", "Chinese" or "Germany", compared exactly.
std::optional<Language> LanguageByName(const QString& name);

// What an entry writes: a caption (menu item, group header, label, button, window), the text of
// a drop-down list, a hint, or a heading cell of a grid.
enum class TextProperty { Caption, Text, Hint, Heading };

// One text of the language table: a control of a window, in each language.
struct LanguageEntry {
    QString window;   // the window's name: Form1, TempForm, FormPlaner, FormAbout
    QString control;  // a control's name, or the window's own name for its caption
    TextProperty property = TextProperty::Caption;
    int column = 0;  // the grid column of a heading
    QString english;
    QString chinese;
    QString german;  // empty where German has no text of its own

    // The text shown in `language`; where German has none, the English one.
    const QString& TextIn(Language language) const;
};

struct LanguageTable {
    std::vector<LanguageEntry> entries;
    // Empty when the table read whole; else what is wrong and on which line.
    QString error;
};

// Reads a table: one entry a line, tab-separated cells (window, control, property, English,
// Chinese and, optionally, German); lines starting with # and empty lines are skipped. A
// malformed line stops the reading with an error and no entries.
LanguageTable ParseLanguageTable(const QString& text);

// The table built into the program, read once.
const LanguageTable& ProgramLanguageTable();

}  // namespace celvix
