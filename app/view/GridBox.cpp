/*
 * Fills the control with a dark box under a 4-pixel grey frame, then draws dim lines at each
 * quarter of the height and each sixth of the width. For example, a height of 100 gives rows at 0,
 * 25, 50 and 75, and the pen goes back to (0, 0) after each pass.
 */
#include "app/view/GridBox.h"

#include "platform/widgets/PictureBox.h"

namespace celvix {
namespace {

constexpr uint32_t kBoxColour = 0x0A0A0A;
constexpr uint32_t kFrameColour = 0x808080;
constexpr int kFrameWidth = 4;
constexpr uint32_t kGridColour = 0x404040;
constexpr int kGridRows = 4;
constexpr int kGridColumns = 6;

}  // namespace

void DrawGridBox(PictureBox& image) {
    const int width = image.width();
    const int height = image.height();
    PictureCanvas& canvas = image.Canvas();
    canvas.SetBrush(CanvasColour(kBoxColour));
    canvas.SetPen(CanvasColour(kFrameColour), kFrameWidth);
    canvas.Rectangle(0, 0, width, height);

    canvas.SetPen(CanvasColour(kGridColour), 1);
    // A picture too small for a whole step gets only the line at 0.
    const int rowStep = height / kGridRows;
    for (int y = 0; y < height; y += rowStep) {
        canvas.MoveTo(0, y);
        canvas.LineTo(width, y);
        if (rowStep == 0) {
            break;
        }
    }
    canvas.MoveTo(0, 0);
    const int columnStep = width / kGridColumns;
    // As with the rows, a width under six gives a step of 0, and the break stops the loop after
    // the line at x = 0 instead of looping forever.
    for (int x = 0; x < width; x += columnStep) {
        canvas.MoveTo(x, 0);
        canvas.LineTo(x, height);
        if (columnStep == 0) {
            break;
        }
    }
    canvas.MoveTo(0, 0);
}

}  // namespace celvix
