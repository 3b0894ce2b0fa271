#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRectF>
#include <QWidget>
#include <cstdint>

namespace celvix {

class PictureBox;

// A colour value of the class library's canvases, $00BBGGRR: 0x0000FF is red, 0xFF0000 blue.
QColor CanvasColour(uint32_t value);

// Drawing on a picture control's picture as on the class library's image canvas: a pen whose
// colour, width and position stay from one call to the next, and a brush for the inside of
// shapes. A control without a picture is given a white one of its own size at the first drawing.
class PictureCanvas {
  public:
    explicit PictureCanvas(PictureBox& owner) : owner_(owner) {}

    void SetPen(const QColor& colour, int width);
    QColor PenColour() const { return penColour_; }
    int PenWidth() const { return penWidth_; }
    QPoint PenPos() const { return penPos_; }
    void SetBrush(const QColor& colour) { brushColour_ = colour; }
    QColor BrushColour() const { return brushColour_; }

    void MoveTo(int x, int y) { penPos_ = QPoint(x, y); }
    // A line from the pen's position up to, not including, (x, y); the pen moves there.
    void LineTo(int x, int y);
    // The brush fills the inside of (left, top)-(right, bottom), right and bottom excluded, and the
    // pen draws its outline.
    void Rectangle(int left, int top, int right, int bottom);

  private:
    // The picture to draw on, made first when the control has none; null when the control has no
    // size yet.
    QImage* Surface();

    PictureBox& owner_;
    QColor penColour_ = Qt::black;
    int penWidth_ = 1;
    QPoint penPos_;
    QColor brushColour_ = Qt::white;
};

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
    PictureCanvas& Canvas() { return canvas_; }

    // The part of a picture of size `picture`, stretched over a box of size `box`, that lands on
    // `target` (in box pixels).
    static QRectF SourceRect(const QRect& target, const QSize& box, const QSize& picture);

  signals:
    // A press of any mouse button, and the pointer's movement (with mouse tracking on, also
    // without a button held), at a point in the control's own pixels.
    void mousePressed(const QPoint& at);
    void mouseMoved(const QPoint& at);
    void doubleClicked();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    friend class PictureCanvas;

    QImage picture_;
    bool stretch_;
    PictureCanvas canvas_{*this};
};

}  // namespace celvix
