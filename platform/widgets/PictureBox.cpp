/*
 * Shows an image in a widget, either at natural size from the top left or stretched, and lets
 * PictureCanvas draw on that image in place. The canvas reaches the box's picture_ as a friend,
 * and calls update after each drawing so the box repaints. paintEvent draws only the exposed part,
 * mapped through SourceRect when stretched. Mouse events become signals and are then passed on to
 * QWidget.
 */
#include "platform/widgets/PictureBox.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

namespace celvix {

QColor CanvasColour(uint32_t value) {
    // Example: 0x336699 gives red 0x99, green 0x66 and blue 0x33.
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

void PictureCanvas::SetPen(const QColor& colour, int width) {
    penColour_ = colour;
    penWidth_ = width;
}

QImage* PictureCanvas::Surface() {
    QImage& picture = owner_.picture_;
    // A picture is made only once the box has a non-empty size. A picture given by SetPicture is
    // drawn on as it is, whatever its size.
    if (picture.isNull() && !owner_.size().isEmpty()) {
        picture = QImage(owner_.size(), QImage::Format_RGB32);
        picture.fill(Qt::white);
    }
    return picture.isNull() ? nullptr : &picture;
}

namespace {

QPen CanvasPen(const QColor& colour, int width) {
    // Flat ends: a line stops short of its end point, as on the class library's canvas.
    return QPen(colour, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
}

}  // namespace

void PictureCanvas::LineTo(int x, int y) {
    const QPoint from = penPos_;
    // The pen moves even when there is nothing to draw on.
    penPos_ = QPoint(x, y);
    QImage* surface = Surface();
    if (surface == nullptr) {
        return;
    }
    QPainter painter(surface);
    painter.setPen(CanvasPen(penColour_, penWidth_));
    painter.drawLine(from, penPos_);
    painter.end();
    owner_.update();
}

void PictureCanvas::Rectangle(int left, int top, int right, int bottom) {
    QImage* surface = Surface();
    // An empty or inverted rectangle draws nothing.
    if (surface == nullptr || right <= left || bottom <= top) {
        return;
    }
    // A stroked QRect covers its size plus the pen width, so the outline below is given one pixel
    // less in each direction. With a 1-pixel pen it then ends at right - 1 and bottom - 1, like
    // the fill.
    const QRect inside(QPoint(left, top), QPoint(right - 1, bottom - 1));
    QPainter painter(surface);
    painter.fillRect(inside, brushColour_);
    painter.setPen(CanvasPen(penColour_, penWidth_));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(left, top, right - left - 1, bottom - top - 1));
    painter.end();
    owner_.update();
}

PictureBox::PictureBox(bool stretch, QWidget* parent) : QWidget(parent), stretch_(stretch) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void PictureBox::SetPicture(const QImage& picture) {
    picture_ = picture;
    update();
}

void PictureBox::ClearPicture() {
    picture_ = QImage();
    update();
}

QRectF PictureBox::SourceRect(const QRect& target, const QSize& box, const QSize& picture) {
    // An empty box gives an empty source, which avoids dividing by zero.
    if (box.isEmpty()) {
        return QRectF();
    }
    // Example: a 200x100 picture stretched over a 100x100 box maps target (10, 10, 20, 20) to
    // source (20, 10, 40, 20).
    const double scaleX = double(picture.width()) / box.width();
    const double scaleY = double(picture.height()) / box.height();
    return QRectF(target.x() * scaleX, target.y() * scaleY, target.width() * scaleX,
                  target.height() * scaleY);
}

void PictureBox::paintEvent(QPaintEvent* event) {
    if (picture_.isNull()) {
        return;
    }
    // Only the exposed area that lies inside the widget is drawn.
    const QRect target = event->rect() & rect();
    if (target.isEmpty()) {
        return;
    }
    QPainter painter(this);
    if (stretch_) {
        painter.drawImage(QRectF(target), picture_, SourceRect(target, size(), picture_.size()));
    } else {
        // Unstretched, only where the exposed area overlaps the picture is copied, at the same
        // coordinates; the rest shows the widget's background.
        const QRect shown = target & picture_.rect();
        if (!shown.isEmpty()) {
            painter.drawImage(shown.topLeft(), picture_, shown);
        }
    }
}

void PictureBox::mousePressEvent(QMouseEvent* event) {
    emit mousePressed(event->position().toPoint());
    QWidget::mousePressEvent(event);
}

void PictureBox::mouseMoveEvent(QMouseEvent* event) {
    emit mouseMoved(event->position().toPoint());
    QWidget::mouseMoveEvent(event);
}

void PictureBox::mouseDoubleClickEvent(QMouseEvent* event) {
    emit doubleClicked();
    QWidget::mouseDoubleClickEvent(event);
}

}  // namespace celvix
