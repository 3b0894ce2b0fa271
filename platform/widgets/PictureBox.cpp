#include "platform/widgets/PictureBox.h"

#include <QPaintEvent>
#include <QPainter>

namespace celvix {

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
    if (box.isEmpty()) {
        return QRectF();
    }
    const double scaleX = double(picture.width()) / box.width();
    const double scaleY = double(picture.height()) / box.height();
    return QRectF(target.x() * scaleX, target.y() * scaleY, target.width() * scaleX,
                  target.height() * scaleY);
}

void PictureBox::paintEvent(QPaintEvent* event) {
    if (picture_.isNull()) {
        return;
    }
    const QRect target = event->rect() & rect();
    if (target.isEmpty()) {
        return;
    }
    QPainter painter(this);
    if (stretch_) {
        painter.drawImage(QRectF(target), picture_, SourceRect(target, size(), picture_.size()));
    } else {
        const QRect shown = target & picture_.rect();
        if (!shown.isEmpty()) {
            painter.drawImage(shown.topLeft(), picture_, shown);
        }
    }
}

}  // namespace celvix
