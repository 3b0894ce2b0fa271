#pragma once

#include <QStatusBar>
#include <QString>
#include <vector>

class QLabel;

namespace celvix {

// A status bar of numbered text panels of fixed widths (the last one takes the rest).
class PanelStatusBar : public QStatusBar {
    Q_OBJECT

  public:
    explicit PanelStatusBar(const std::vector<int>& widths, QWidget* parent = nullptr);

    int PanelCount() const { return static_cast<int>(panels_.size()); }
    // A panel that does not exist reads empty and ignores writes.
    QString PanelText(int index) const;
    void SetPanelText(int index, const QString& text);

  private:
    std::vector<QLabel*> panels_;
};

}  // namespace celvix
