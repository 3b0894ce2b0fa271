#pragma once

namespace celvix {

class PictureBox;

// Draws the background of a graph over the whole picture control: a dark box with a grey frame,
// four rows and six columns of dim grid lines. Afterwards the pen stands at (0, 0), dim and 1
// pixel wide, so a graph's first line starts at the top left; callers set their own pen.
void DrawGridBox(PictureBox& image);

}  // namespace celvix
