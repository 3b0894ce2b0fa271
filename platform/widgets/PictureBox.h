#pragma once

#include <QImage>
#include <QRectF>
#include <QWidget>

namespace celvix {

// A picture control: shows its picture at the top left, or stretched to its own size. It keeps
// its own copy of the picture (shared until either side changes). Only the part of the picture
// under the region being painted is drawn, so a large zoomed picture costs what is visible.
class PictureBox : public QWidget {
    Q_OBJECT

  public:
    explicit PictureBox(bool stretch, QWidget* parent = nullptr);

    const QImage& Picture() const { return picture_; }
    void SetPicture(const QImage& picture);
    void ClearPicture();
    bool Stretch() const { return stretch_; }

    // The part of a picture of size `picture`, stretched over a box of size `box`, that lands on
    // `target` (in box pixels).
    static QRectF SourceRect(const QRect& target, const QSize& box, const QSize& picture);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QImage picture_;
    bool stretch_;
};

}  // namespace celvix
