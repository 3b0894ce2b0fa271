#pragma once

#include <QString>
#include <QToolButton>

namespace celvix {

// A button with a bitmap glyph beside its caption. The glyph comes from the program's button
// bitmaps by name ("BMP_UP", "BMP_WORK", "BMP_DISABLE"); the name in force can be read back.
// With a group index other than 0 a press leaves the button down; unless all-up is allowed,
// pressing a button that is down leaves it down.
class GlyphButton : public QToolButton {
    Q_OBJECT

  public:
    explicit GlyphButton(const QString& caption, QWidget* parent = nullptr);

    // Returns false, and keeps the glyph shown, when no bitmap has that name.
    bool LoadGlyph(const QString& name);
    const QString& GlyphName() const { return glyphName_; }

    int GroupIndex() const { return groupIndex_; }
    void SetGroupIndex(int groupIndex);
    bool AllowAllUp() const { return allowAllUp_; }
    void SetAllowAllUp(bool allowAllUp) { allowAllUp_ = allowAllUp; }
    bool Down() const { return isChecked(); }
    void SetDown(bool down);

    // Where the bitmaps of a name are looked up.
    static QString GlyphPath(const QString& name);

  protected:
    void nextCheckState() override;

  private:
    QString glyphName_;
    int groupIndex_ = 0;
    bool allowAllUp_ = false;
};

}  // namespace celvix
