#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <opencv2/core.hpp>

#include "app/view/FrameBuffer.h"
#include "app/view/StretchTable.h"

namespace celvix {

// The navigator thumbnail of the last rendered capture or preview.
inline constexpr int kThumbWidth = 196;
inline constexpr int kThumbHeight = 128;

// Colour conversion codes of the capture pane (OpenCV's numbers).
inline constexpr int kGreyToBgrCode = 8;
inline constexpr int kBayerBgToBgrCode = 46;
inline constexpr int kBayerGbToBgrCode = 47;
inline constexpr int kBayerGrToBgrCode = 49;

// The conversion of a capture: a colour camera's raw mosaic at bin 1 is demosaiced with its
// model's pattern; binned frames and monochrome cameras are shown grey.
int CaptureColourCode(int bin, bool colourCamera, std::string_view cameraModel);

// True when the buffer holds a converted frame that fits it, whole or broken: only such a frame is
// drawn, measured or counted, so a redraw during a download keeps the last picture.
bool IsDrawable(const FrameBuffer& frame);

// Maps every pixel of a complete frame through the table into a one-channel picture of the
// frame's size (rows at the picture's own stride).
void StretchToGrey(const FrameBuffer& frame, const StretchTable& table, cv::Mat& grey);
// The same level in all three channels of a three-channel picture.
void StretchToBgr(const FrameBuffer& frame, const StretchTable& table, cv::Mat& picture);

struct CaptureRenderOptions {
    std::string cameraModel;
    bool colourCamera = false;   // "Color Camera" checked
    bool noiseAnalysis = false;  // "Noise Analyze" ticked
    PixelRect overscan;          // the model's overscan rectangle for the frame's bin
    bool drawImageArea = false;  // "Ignore Overscan Area" checked
};

struct CaptureRenderResult {
    bool drawn = false;
    // The overscan level that the noise analysis measured, when it measured one.
    bool backgroundMeasured = false;
    uint16_t backgroundLevel = 0;
};

// Renders the capture pane: the frame through the table, its colour conversion, the noise
// analysis and the image-area rectangle into picture (sized to the frame; a header of that size
// over a bitmap is drawn into in place), then the thumbnail by area interpolation. An incomplete
// frame draws nothing and leaves picture and thumbnail as they are.
CaptureRenderResult RenderCaptureImage(const FrameBuffer& frame, const StretchTable& table,
                                       const CaptureRenderOptions& options, cv::Mat& picture, cv::Mat& thumb);

// The marks of the preview pane: the focus area about its centre and the overlays that are on.
struct PreviewMarks {
    int areaWidth = 200;
    int areaHeight = 100;
    int centreX = 0;
    int centreY = 0;
    bool cross = false;
    bool grid = false;
    bool circle = false;
};

// Renders the preview pane's picture: grey through the table, and the thumbnail by linear
// interpolation (so the navigator never shows the marks). An incomplete frame draws nothing and
// leaves picture and thumbnail as they are.
bool RenderPreviewImage(const FrameBuffer& frame, const StretchTable& table, cv::Mat& picture,
                        cv::Mat& thumb);

// Draws the focus area and the overlays that are on into a preview picture; the overlays are
// placed by the picture's size.
void DrawPreviewMarks(cv::Mat& picture, const PreviewMarks& marks);

// Area interpolation: each target pixel the average of the source cells it covers, as OpenCV's
// area resize computes it (within rounding); reductions of 8-bit images are done here, faster.
// Source and target are distinct images.
void ResizeArea(const cv::Mat& source, cv::Mat& target, cv::Size size);

// The text put in status panel 0 after a capture render.
std::string FrameSizeText(int width, int height);

// Text in images: Hershey simplex, scale 0.5, thickness 1, 8-connected.
void PutOverlayText(cv::Mat& image, const std::string& text, cv::Point baselineStart,
                    const cv::Scalar& colour);

}  // namespace celvix
