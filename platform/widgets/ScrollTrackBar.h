#pragma once

#include <QScrollBar>

namespace celvix {

// A scroll bar as the class library's track bar with step buttons: its thumb length is set in
// pixels, and its buttons step by 100. A vertical bar runs the other way: its maximum is at the
// top. Its change signal (valueChanged) fires only when the position really changes.
class ScrollTrackBar : public QScrollBar {
    Q_OBJECT

  public:
    explicit ScrollTrackBar(Qt::Orientation orientation, QWidget* parent = nullptr);

    int Position() const { return value(); }
    void SetPosition(int position) { setValue(position); }
    // A maximum below the minimum counts as the minimum.
    void SetRange(int minimum, int maximum);

    int ThumbWidth() const { return thumbWidth_; }
    void SetThumbWidth(int pixels);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void sliderChange(SliderChange change) override;

  private:
    // The page step that draws the thumb at its length along this bar's track.
    void FitThumb();

    int thumbWidth_ = 0;
};

}  // namespace celvix
