#pragma once

#include <QImage>
#include <QMainWindow>
#include <QString>
#include <memory>
#include <opencv2/core.hpp>
#include <set>
#include <string>
#include <vector>

#include "app/main/AppState.h"
#include "app/main/CameraModels.h"
#include "app/main/Download.h"
#include "app/tools/PlanScript.h"

class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace celvix {
class AppTimer;
class GlyphButton;
class GroupBar;
class GroupBarGroup;
class PanelStatusBar;
class PictureBox;
class RangeSlider;
class ScrollTrackBar;
class TrackBar;
}  // namespace celvix

// The main window. Controls carry their component names as objectName and as member names;
// handlers keep their given names and are spread over source files by area:
//   MainWindow.cpp         controls and layout
//   Form1Life.cpp          creation, closing, the settings file, Exit
//   Form1Exposure.cpp      gain, offset and exposure bars, the unit button and its presets
//   Form1CameraSetup.cpp   the Camera Setup menu
//   Form1Tools.cpp         its Color Wheel items, and the Planner menu
//   Form1View.cpp          black and white points, pane rendering, histogram, overlay buttons
//   Form1Modes.cpp         the mode groups: switching the view to Preview, Focus or Capture
//   Form1Navigation.cpp    the pane's layout, scroll bars, zoom, navigator and mouse handlers
//   Form1Camera.cpp        the Camera menu: scan for cameras, select and deselect a model
//   Form1Save.cpp          the FIT, BMP and JPG save commands
//   Form1Download.cpp      the hand-off between an acquisition routine and its download thread
//   Form1Stop.cpp          the STOP button
//   Form1Capture.cpp       the Capture button and the capture routines of the models
//   Form1Preview.cpp       the Preview button and the preview routines of the models
//   Form1Focus.cpp         the Focus button, Go Focus Center and the focus routines of the models
//   Form1Live.cpp          the Live buttons of the Preview and Focus groups and their routines
//   Form1Acquisition.cpp   the window's side of the acquisition road (Form1Host)
//   Form1Tick.cpp          the one-second tick
//   Form1Plan.cpp          the planner's steps of the tick: the plan runner and the forced stop
//   Form1Language.cpp      the Language menu and Help > About
//   Form1AutoStretch.cpp   the automatic stretch list and its AUTO button
//   Form1ColourMaps.cpp    the colour maps of the LUTMAP folder and their buttons
//   Form1FocusAssistant.cpp  the focus window, the enlarged star and its FWHM and peak histories
class TForm1 : public QMainWindow {
    Q_OBJECT

  public:
    explicit TForm1(celvix::AppState& state, QWidget* parent = nullptr);
    ~TForm1() override;

    celvix::AppState& State() { return state_; }

    // --- Life of the window (Form1Life.cpp) ---
    // Brings the shared state to its start values, draws the empty views and reads the settings.
    void FormCreate();
    // Writes the settings back (only when they were read at start).
    void FormClose();
    // Writes the settings as they are now (only when they were read at start). A failure is
    // said in the box once in the program's life, so a close that writes twice says it once.
    void SaveSettings();
    void Exit1Click();
    // A termination signal's close: as the close box's, but the prompts end for good.
    void CloseForSignal();
    // True once FormCreate has read the settings file.
    bool SettingsLoaded() const { return settingsLoaded_; }
    // True while a close waits for the running handler to return.
    bool ClosePending() const { return closePending_; }
    // What the pending close does with a frame of the mode: a plan's capture, which the plan
    // saves, is read while its camera answers; any other frame is given up at once.
    celvix::CloseRule AtClose(celvix::DownloadMode mode) const;
    // The acquisition's camera exposes until then on the program clock (0: it does not). A
    // close ends that exposure as Stop does; once it has ended, the close sends the camera
    // nothing, so a camera that stopped answering cannot hold it up.
    void ExposingUntil(uint64_t ms) { exposingUntilMs_ = ms; }

    // --- Exposure, gain and offset (Form1Exposure.cpp) ---
    void PreviewGainBarChange();
    void PreviewOffsetBarChange();
    void PreviewExpBarChange();
    void FocusGainBarChange();
    void FocusOffsetBarChange();
    void FocusExpBarChange();
    void CaptureGainBarChange();
    void CaptureOffsetBarChange();
    void CaptureExpBarChange();
    void ButtonUnitCaptureClick();
    void N1s1Click();
    void N5s1Click();
    void N10s1Click();
    void N30s1Click();
    void N60s1Click();
    void N120s1Click();
    void N180s1Click();
    void N240s1Click();
    void N300s1Click();
    void N600s1Click();
    void N15min1Click();
    void N30min1Click();
    void N0s1Click();
    // Sets the capture exposure unit ("ms" or "s") and shows the exposure in it.
    void SetCaptureUnit(const QString& unit);
    // The capture exposure in milliseconds, as the bar and the unit give it.
    uint32_t CaptureExposureMs() const;

    // --- Camera Setup menu (Form1CameraSetup.cpp) ---
    void Favorite1Click();
    void TempControl1Click();

    // --- The one-second tick of Timer1 (Form1Tick.cpp): cooler readout and regulation, the
    // temperature graph, then the planner's steps. Virtual so tests can count ticks. ---
    virtual void Timer1Timer();

    // --- Language menu and Help (Form1Language.cpp) ---
    void English1Click();
    void Chinese1Click();
    void Germany1Click();
    // Writes the texts of "English", "Chinese" or "Germany" into the main, temperature, planner
    // and About windows; any other name changes nothing. Selections and toggles keep their state.
    void ApplyLanguage(const QString& name);
    void About1Click();

    // --- Color Wheel items and the Planner menu (Form1Tools.cpp) ---
    void NColorWheel1Click();
    void NColorWheel2Click();
    void NColorWheel3Click();
    void NColorWheel4Click();
    void NColorWheel5Click();
    // Item n turns the wheel to slot n - 1 with the selected model's command and waits for it; a
    // model without a wheel changes nothing, not even the check mark.
    void ColorWheelItemClick(int item);
    // The wheel items are disabled while an acquisition, a wheel wait or a plan runs.
    bool ColorWheelMenuAvailable() const;
    void RefreshColorWheelMenu();
    void ShowPlanertable1Click();

    // --- The plan runner (Form1Plan.cpp): RunStartedPlan and PassForcedStop below ---
    // True while a plan runs inside a tick; the mode groups and the Camera menu stay disabled
    // meanwhile.
    bool PlanRunning() const { return planRunning_; }
    // True once a close, or a forced stop of the running plan, has come: no further exposure
    // starts.
    bool CaptureCalledOff() const;

    // --- Black and white points, panes and histogram (Form1View.cpp) ---
    // Rebuilds StretchLUT; an inverted pair leaves it as it is.
    virtual void BuildStretchLUT(uint16_t white, uint16_t black);
    void WhitePointChanged();
    void BlackPointChanged();
    void TrackBarWPOSMouseUp();
    void TrackBarBPOSMouseUp();
    void AdvRangeSlider1MouseUp();
    void TrackBarWPOSChange();
    void TrackBarBPOSChange();
    // A black 24-bit picture, as a pane shows before its first frame.
    static QImage BlackBitmap(int width, int height);
    // Creates the navigator thumbnail and sizes the pane bitmaps.
    virtual void PrepareDisplayImages();
    // The panes draw the frame in their buffer at its own size; while a frame is still coming in
    // they keep showing the last complete picture. The sizes passed are those of the caller.
    virtual void ShowCaptureImage(int width, int height);
    virtual void ShowPreviewImage(int width, int height, int areaWidth, int areaHeight, int centreX,
                                  int centreY);
    // Counts the frame in `data` into HistogramBins and draws the plot and the density bar.
    void UpdateHistogram(int width, int height, const celvix::FrameBuffer& data);
    // Shows a three-channel 8-bit image in a picture control, which keeps its own copy.
    static void ShowIplInImage(const cv::Mat& image, celvix::PictureBox* target);
    // The overlay buttons: each keeps its state in a flag beside its caption. An overlay is on
    // while its flag is set and its button shows the on caption, so a caption written over the
    // on mark turns it off and the next click starts from off.
    void ButtonCrossClick();
    void ButtonGridClick();
    void ButtonCircleClick();
    // Whether the overlay of ButtonCross, ButtonGrid or ButtonCircle is on.
    bool OverlayOn(const QPushButton* button) const;

    // --- Mode groups (Form1Modes.cpp): opening a group switches the view to its mode ---
    void UIPreviewOpen();
    void UIFocusOpen();
    void UICaptureOpen();

    // --- Layout, navigation and zoom of the image pane (Form1Navigation.cpp) ---
    // Lays the pane out for a window of the proposed outer size; every resize is let through.
    void FormCanResize(int newWidth, int newHeight);
    void TrackBarHChange();
    void TrackBarVChange();
    // Mouse handlers, at a point in the control's own pixels.
    void Image3MouseDown(int x, int y);
    void Image1MouseDown(int x, int y);
    void Image1MouseMove(int x, int y);
    void Image4DblClick();
    void MenuSaveImageAreaOnlyClick();
    void N111Click();
    void FitWindow1Click();
    void N121Click();
    void N141Click();
    void N025X1Click();
    void N15X1Click();
    void N2X1Click();
    // Redraws the focus pane from FocusBuffer the way the model's focus frames are shown.
    void RedrawFocusPane();
    // --- Automatic stretch (Form1AutoStretch.cpp) ---
    // Sets the black and white point by the rule selected in AutoStretchList, from HistogramBins
    // and BackgroundLevel, and applies them as the point handlers do. No rule is selected: nothing.
    void AutoStretchLevels();
    void ButtonAutoStretchClick();
    void AutoStretchListChange();

    // --- Colour maps (Form1ColourMaps.cpp). Virtual so tests can watch FormCreate call them. ---
    // Each reads the map of that name in the LUTMAP folder into its table and shows it in Image7.
    // A map that is missing, cut short or smaller than 256 x 4 leaves the table and Image7 as they
    // were and is named in panel 6 of the status bar.
    virtual void LoadThermalMap(const QString& fileName);
    virtual void LoadColorMap(const QString& fileName);
    void ButtonLinearClick();
    void ButtonThermalClick();
    void ButtonFalseClick();
    void ButtonInvertClick();

    // --- Camera menu (Form1Camera.cpp) ---
    void ScanCamera1Click();
    // Enables the items of the cameras present; the window caption names the last one found.
    void ScanCameras();
    void DisableModelMenus();
    // "3-1-10": the firmware version in the camera code of a present camera; empty when the code
    // cannot be read.
    QString GetFirmwareVersion(const char* cameraId);
    // Each model item selects its model when it becomes checked and deselects it when unchecked.
    void MZEV4Click();
    void MZEV4PClick();
    void MZEV4EClick();
    void MZEV7Click();
    void MZEV7PClick();
    void MZEV2Click();
    void MZEV6LClick();
    void MZEV6Click();
    void MZEV6PClick();
    void MZEV5Click();
    void MZEV5LClick();
    void MZEV34Click();
    void MZEV37Click();
    void MZEV52Click();
    void MZEV58Click();
    void MZEV63Click();
    void MZEV71Click();
    void MZEV76Click();
    void MZEV83Click();
    void MZEV89Click();
    void MVRN9PClick();
    void MVRN4PClick();
    void MZEVR9KClick();
    // While an acquisition runs the scan and the model items are disabled, so nothing reopens or
    // closes the camera under a download; afterwards the items are as the scan left them.
    void RefreshCameraMenu();

    // --- Save commands of the File menu and the image view's popup (Form1Save.cpp) ---
    void Save1Click();
    void SaveImage1Click();
    void SaveBMP1Click();
    void SaveBMP2Click();
    void SaveJPG1Click();
    void SaveJPG2Click();
    void MenuFITHeaderEditorClick();
    // Writes the capture frame as a FITS file with the user's keywords, under a free name; a
    // rename is shown in panel 6, a failed write in the error box. True when it was written.
    bool SaveCaptureFits(const std::string& fileName);
    // Whether the picture on view was drawn from a frame that did not arrive whole. A pane keeps
    // its picture while the next frame comes in, and the buffer's record no longer tells then.
    bool PictureOnViewBroken() const { return pictureOnViewBroken_; }

    // --- Frame download (Form1Download.cpp) ---
    // Reads one frame into the mode's buffer on the mode's download thread (PacketSize and
    // PacketCount must be set) while this thread shows the progress and processes messages
    // every 10 ms. Marks the buffer's frame incomplete; the routine marks it complete once it
    // has converted the frame. Gives the read up when its time limit passes ("Download
    // timeout" on panel 1), and at a close as AtClose says; the thread has always ended when this
    // returns.
    celvix::DownloadOutcome DownloadFrame(const celvix::DownloadRequest& request);
    // First thing of every acquisition (the road's Prepare), before anything is sent to the
    // camera: unless this program has seen the camera's memory emptied since it opened the
    // camera, memoryReset discards what it may hold. A frame given up before (a download timed
    // out, cancelled, failed or refused; a close; a kill or a crash of an earlier run) would
    // otherwise be read as the next frame. Does nothing once the memory is known to be empty.
    // False when the camera did not take memoryReset: its memory may still hold such a frame.
    bool ResetAbandonedFrame(const std::string& cameraId);
    // The camera's memory may hold a frame nobody read (a frame was given up, or the camera was
    // opened): ResetAbandonedFrame discards it.
    void AbandonFrame(const std::string& cameraId);
    // The running download thread of each mode, from its creation to its deletion.
    std::unique_ptr<downloadUSB_Capture> CaptureThread;
    std::unique_ptr<downloadUSB_Preview> PreviewThread;
    std::unique_ptr<downloadUSB_Focus> FocusThread;
    // A frame is being read on one of them: the cooler board is not read meanwhile, since
    // checkCamera would reopen the device under the read.
    bool DownloadRunning() const { return CaptureThread || PreviewThread || FocusThread; }

    // --- Stop (Form1Stop.cpp) ---
    void ButtonStopClick();
    // Whether Stop ends the exposure under way: an acquisition runs on a model whose camera
    // takes the force stop.
    bool StopReachesCamera() const;

    // --- Capture (Form1Capture.cpp) ---
    // Takes one exposure at the checked binning with the capture routine of the selected model.
    // True when a new frame was read into CaptureBuffer; false when the press returned at once
    // (an acquisition runs), no model matched or the model refused the binning.
    bool ButtonCaptureClick();
    // The capture routines; each runs the model's exposure, download and display.
    void ZEV4_CAP();
    void ZEV6L_CAP();
    void ZEV7_CAP();
    void ZEV58_CAP();
    void ZEV52_CAP();
    void ZEV63_CAP();
    void ZEV34_CAP();
    void ZEV5_CAP();
    void ZEV2_CAP();
    void ZEV5L_CAP();
    void ZEV6_CAP();
    void ZEV37_CAP();
    void ZEV71_CAP();
    void VRN4P_CAP();
    void ZEV76_CAP();
    void ZEV83_CAP();
    void ZEV89_CAP();
    void ZEVR9K_CAP();
    // The current time of day as "21-5-7-45" (hour, minute, second, millisecond).
    static QString MakePrecisionTime();

    // --- Preview (Form1Preview.cpp) ---
    // Takes one binned frame with the preview routine of the selected model and shows it with
    // the focus area. True when a whole new frame came into PreviewBuffer; false when the press
    // returned at once (an acquisition runs), no model matched or the frame did not come whole.
    bool ButtonSnapClick();
    // The preview routines; each runs the model's exposure, download and display.
    void ZEV4_Preview();
    void ZEV7_Preview();
    void ZEV34_Preview();
    void ZEV2_Preview();
    void ZEV6_Preview();
    void ZEV6L_Preview();
    void ZEV5_Preview();
    void ZEV5L_Preview();
    void ZEV37_Preview();
    void ZEV52_Preview();
    void VRN4P_Preview();
    void ZEV58_Preview();
    void ZEV63_Preview();
    void ZEV76_Preview();
    void ZEV83_Preview();
    void ZEV89_Preview();

    // --- Focus (Form1Focus.cpp) ---
    // Reads the strip around the focus point with the focus routine of the selected model and
    // hands it to the focus assistant. True when a whole new frame came into FocusBuffer.
    bool ButtonFocusClick();
    // Opens the Focus group; no frame is taken.
    void GoFocusCenter1Click();
    // The focus routines; each runs the model's exposure, download and strip display.
    void ZEV4_Focus();
    void ZEV7_Focus();
    void ZEV2_Focus();
    void ZEV6_Focus();
    void ZEV6L_Focus();
    void ZEV5_Focus();
    void ZEV5L_Focus();
    void ZEV34_Focus();
    void ZEV37_Focus();
    void ZEV52_Focus();
    void ZEV58_Focus();
    void ZEV63_Focus();
    void VRN4P_Focus();
    void ZEV76_Focus();
    void ZEV83_Focus();
    void ZEV89_Focus();

    // --- Live preview and live focus (Form1Live.cpp) ---
    // Each press turns its run flag over. The press that finds no acquisition running takes
    // frames with the live routine of the selected model until the flag is cleared (a second
    // press, or another group opening), the frame in progress included; a press during a run
    // only sets the controls.
    void ButtonLivePreviewClick();
    void ButtonLiveFocusClick();
    // The live routines; each loops over the model's frames while its flag is 1.
    void ZEV4_LivePreview();
    void ZEV7_LivePreview();
    void ZEV2_LivePreview();
    void ZEV6_LivePreview();
    void ZEV6L_LivePreview();
    void ZEV5_LivePreview();
    void ZEV5L_LivePreview();
    void ZEV34_LivePreview();
    void ZEV37_LivePreview();
    void ZEV52_LivePreview();
    void ZEV58_LivePreview();
    void ZEV63_LivePreview();
    void VRN4P_LivePreview();
    void ZEV76_LivePreview();
    void ZEV83_LivePreview();
    void ZEV89_LivePreview();
    void ZEV4_LiveFocus();
    void ZEV7_LiveFocus();
    void ZEV2_LiveFocus();
    void ZEV6_LiveFocus();
    void ZEV6L_LiveFocus();
    void ZEV5_LiveFocus();
    void ZEV5L_LiveFocus();
    void ZEV34_LiveFocus();
    void ZEV37_LiveFocus();
    void ZEV52_LiveFocus();
    void ZEV58_LiveFocus();
    void ZEV63_LiveFocus();
    void VRN4P_LiveFocus();
    void ZEV83_LiveFocus();
    void ZEV89_LiveFocus();

    // --- Focus assistant (Form1FocusAssistant.cpp). Virtual so tests can watch who calls them. ---
    // Each cuts the 800 x 200 focus window out of the frame in FocusBuffer (its own size; the
    // sizes passed are the caller's), runs the assistant on it and shows it in the Focus pane.
    // A frame still coming in keeps the last window; no frame at all gives a black one.
    // The plain strip, placed by the focus point's column.
    virtual void ShowFocusStrip(int width, int height);
    // The ZEV7 family's strip, placed by the focus point's row (held in 50 ... 248).
    virtual void ShowFocusStripVertical(int width, int height);
    // The plain strip's place in a demosaiced colour frame.
    virtual void ShowFocusStripColor(int width, int height);
    // Draws the grids of the focus assistant's history graphs, hides its panel and sizes the
    // density bar.
    virtual void PrepareFocusAssistant();
    // The enlarged star and its measurement, one point on each history plot, the numbers and
    // the row profile in the navigator, for an 800 x 200 three-channel window.
    void UpdateFocusAssistant(const cv::Mat& window);

    // --- Called by FormCreate, the panes and the tick; virtual so tests can watch them. ---
    // Lays out the image pane and its scroll bars for the window's present size.
    virtual void ScrollBoxChanged();
    // Puts the image pane's scroll bars at the view's top left.
    virtual void ScrollViewToTopLeft();
    // The tick's last two steps, the planner's: while the planner's state is "Begin", run the
    // whole plan (only from an outermost tick with the camera and the wheel free); while it is
    // "ForceSTOP", press Stop (outside a run the state then becomes "Done"). The tick calls them
    // in this order, for the models it works for, nested ticks included.
    virtual void RunStartedPlan();
    virtual void PassForcedStop();
    // Shows the thumbnail in the navigator with a rectangle of the given size about a centre.
    virtual void ShowNavigator(int areaWidth, int areaHeight, int centreX, int centreY);

    // --- Controls ---
    QMenu* File1;
    QAction* Open1;
    QAction* Save1;
    QAction* SaveBMP1;
    QAction* SaveJPG1;
    QAction* MenuSaveImageAreaOnly;
    QAction* MenuFITHeaderEditor;
    QAction* Exit1;
    QMenu* Camera1;
    QAction* ScanCamera1;
    QAction* MZEV4;
    QAction* MZEV4P;
    QAction* MZEV4E;
    QAction* MZEV7;
    QAction* MZEV7P;
    QAction* MZEV2;
    QAction* MZEV6L;
    QAction* MZEV6;
    QAction* MZEV6P;
    QAction* MZEV5;
    QAction* MZEV5L;
    QAction* MZEV34;
    QAction* MZEV37;
    QAction* MZEV52;
    QAction* MZEV58;
    QAction* MZEV63;
    QAction* MZEV71;
    QAction* MZEV76;
    QAction* MZEV83;
    QAction* MZEV89;
    QAction* MVRN9P;
    QAction* MVRN4P;
    QAction* MZEVR9K;
    QMenu* ImageProcess1;
    QAction* BatchProcess1;
    QAction* NoiseAnalyze1;
    QAction* MenuColorCamera;
    QMenu* Zoom1;  // the capture view's zoom, radio items
    QAction* N111;
    QAction* FitWindow1;
    QAction* N121;
    QAction* N141;
    QAction* N025X1;
    QAction* N15X1;
    QAction* N2X1;
    QMenu* CameraSetup;
    QAction* Favorite1;
    QAction* TempControl1;
    QMenu* ColorWheel1;
    QAction* NColorWheel1;
    QAction* NColorWheel2;
    QAction* NColorWheel3;
    QAction* NColorWheel4;
    QAction* NColorWheel5;
    QMenu* Planer1;
    QAction* ShowPlanertable1;
    QMenu* Language1;
    QAction* English1;
    QAction* Chinese1;
    QAction* France1;
    QAction* Spain1;
    QAction* Russia1;
    QAction* Germany1;
    QMenu* Help1;
    QAction* About1;

    QMenu* PopupMenu1;  // capture exposure presets
    QAction* N1s1;
    QAction* N5s1;
    QAction* N10s1;
    QAction* N30s1;
    QAction* N60s1;
    QAction* N120s1;
    QAction* N180s1;
    QAction* N240s1;
    QAction* N300s1;
    QAction* N600s1;
    QAction* N15min1;
    QAction* N30min1;
    QAction* N0s1;
    QMenu* PopupMenu2;  // the image view's menu
    QAction* SaveImage1;
    QAction* SaveBMP2;
    QAction* SaveJPG2;
    QAction* GoFocusCenter1;

    celvix::GroupBar* GroupBar1;
    celvix::GroupBarGroup* UIPreview;
    celvix::GroupBarGroup* UIFocus;
    celvix::GroupBarGroup* UICapture;
    celvix::GroupBarGroup* UIHistgram;
    celvix::GroupBarGroup* UIScreenView;

    QLabel* LabelPreviewGain;
    celvix::TrackBar* PreviewGainBar;
    QLabel* LabelPreviewOffset;
    celvix::TrackBar* PreviewOffsetBar;
    QLabel* LabelPreviewExp;
    celvix::TrackBar* PreviewExpBar;
    celvix::GlyphButton* ButtonSnap;
    celvix::GlyphButton* ButtonLivePreview;
    QProgressBar* ProgressBarPreviewTime;
    QProgressBar* ProgressBarPreview;
    QPushButton* ButtonCross;
    QPushButton* ButtonGrid;
    QPushButton* ButtonCircle;

    QLabel* LabelFocusGain;
    celvix::TrackBar* FocusGainBar;
    QLabel* LabelFocusOffset;
    celvix::TrackBar* FocusOffsetBar;
    QLabel* LabelFocusExp;
    celvix::TrackBar* FocusExpBar;
    celvix::GlyphButton* ButtonFocus;
    celvix::GlyphButton* ButtonLiveFocus;

    QLabel* LabelCaptureGain;
    celvix::TrackBar* CaptureGainBar;
    QLabel* LabelCaptureOffset;
    celvix::TrackBar* CaptureOffsetBar;
    QLabel* LabelCaptureExp;
    QPushButton* ButtonUnitCapture;
    celvix::TrackBar* CaptureExpBar;
    QRadioButton* RadioButtonBin11;
    QRadioButton* RadioButtonBin22;
    QRadioButton* RadioButtonBin33;
    QRadioButton* RadioButtonBin44;
    QCheckBox* CheckBoxSpeed;
    celvix::GlyphButton* ButtonCapture;
    celvix::GlyphButton* ButtonStop;
    QProgressBar* ProgressBarCaptureTime;
    QProgressBar* ProgressBarCapture;

    celvix::PictureBox* Image2;  // the histogram plot
    QWidget* LineW;              // white and black point markers over the plot
    QWidget* LineB;
    celvix::TrackBar* TrackBarWPOS;
    celvix::TrackBar* TrackBarBPOS;
    QComboBox* AutoStretchList;
    QPushButton* ButtonAutoStretch;

    celvix::PictureBox* Image3;  // the navigator in the Screen View group

    // The focus assistant's panel over the image pane, shown in Focus mode: the enlarged star
    // with the colour map under it and its buttons, and the FWHM and peak histories.
    QFrame* PanelFocusAssistant;
    QLabel* LabelFocusAssistant;
    celvix::PictureBox* Image4;  // the enlarged star
    celvix::PictureBox* Image7;  // the colour map last loaded
    QPushButton* ButtonLinear;
    QPushButton* ButtonThermal;
    QPushButton* ButtonFalse;
    QPushButton* ButtonInvert;
    QLabel* LabelFWHM;
    QLabel* Label3;              // the FWHM number
    celvix::PictureBox* Image5;  // FWHM history
    QLabel* LabelPeak;
    QLabel* Label4;              // the peak number
    celvix::PictureBox* Image6;  // peak history

    QFrame* Panel1;                     // the image pane
    celvix::PictureBox* Image1;         // the picture in the image pane
    celvix::ScrollTrackBar* TrackBarH;  // the pane's scroll bars
    celvix::ScrollTrackBar* TrackBarV;
    QFrame* Shape1;                        // the corner between them
    celvix::PictureBox* Image8;            // the density bar under the pane
    celvix::RangeSlider* AdvRangeSlider1;  // over the density bar
    celvix::PanelStatusBar* StatusBar1;
    celvix::AppTimer* Timer1;

    // The pane bitmaps: the pictures last rendered of each mode.
    QImage CaptureBitmap;
    QImage PreviewBitmap;
    QImage FocusBitmap;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  signals:
    // The window has closed for good: the settings are written and the program may end.
    void closed();

  private:
    void BuildMenus();
    void BuildCameraMenu();
    void ConnectCameraHandlers();
    void ModelItemClicked(QAction* item);
    void BuildGroups();
    void BuildPreviewGroup();
    void BuildFocusGroup();
    void BuildCaptureGroup();
    void BuildHistogramGroup();
    void BuildScreenViewGroup();
    void BuildFocusAssistantPanel();
    void BuildViewControls();
    void BuildPaneControls();
    void BuildZoomMenu();
    void ConnectPaneHandlers();
    // Every control without a text of its own gets an accessible name.
    void NameTextlessControls();
    // The group bar's controls fit its width.
    void FitGroupControls();
    void LayOutPaneFor(int windowWidth, int windowHeight);
    void SetZoom(double zoom);
    // Steps of a mode switch shared by the three groups.
    void RestoreModeLevels(celvix::ModeIndex mode);
    void ShowPreviewPane();
    void ShowFocusPane();
    void ShowCapturePane();
    void ConnectViewHandlers();
    // Stores the black point of the bar for the open modes and applies both bars' points with one
    // rebuild and one redraw.
    void ApplyBarPoints();
    void ConnectAutoStretchHandlers();
    void ConnectColourMapHandlers();
    void ShowFocusWindow(celvix::FocusStripKind kind, int left, int top);
    // Blank history graphs with their pens, as at start and when the plots wrap.
    void ResetFocusHistory();
    void DrawRowProfile(const celvix::StarInfo& info);
    void LoadMapInto(const QString& fileName, celvix::ColourMapTable& table);
    void ConnectSaveHandlers();
    // The modes whose groups are open, in the order Capture, Preview, Focus.
    std::vector<celvix::ModeIndex> OpenModes() const;
    void RedrawOpenPanes();
    void ConnectExposureHandlers();
    void ConnectMenuHandlers();
    void ConnectLanguageHandlers();
    void ConnectStopHandler();
    void ConnectCaptureHandler();
    void BuildToolMenus();
    void ConnectToolHandlers();
    void ShowColorWheelMenuEnabled(bool enabled);
    void RunCaptureRoutine(celvix::models::CaptureRoutine routine);
    void ConnectPreviewHandlers();
    void RunPreviewRoutine(celvix::models::PreviewRoutine routine);
    void FinishPreview(bool taken);
    void ConnectFocusHandlers();
    void RunFocusRoutine(celvix::models::FocusRoutine routine);
    void FinishFocus();
    void ConnectLiveHandlers();
    void RunLivePreviewRoutine(celvix::models::PreviewRoutine routine);
    void RunLiveFocusRoutine(celvix::models::FocusRoutine routine);
    void FinishLivePreview(bool taken);
    void FinishLiveFocus();
    void FinishCapture();
    // ImagePresent after an acquisition into `buffer`: off when the buffer holds a frame that did
    // not arrive whole, on when `saveable`, else as it was; the popup's Save FIT then follows it
    // (Form1Save.cpp).
    void FollowSaveableFrame(const celvix::FrameBuffer& buffer, bool saveable);
    // The popup's Save FIT follows ImagePresent, but is never on over a picture of a frame that
    // did not arrive whole.
    void RefreshSaveImage1();
    // Puts a pane's picture on view with whether its frame did not arrive whole; the popup's
    // Save FIT follows it (Form1View.cpp).
    void PutOnView(const QImage& picture, bool broken);
    // Calls the entry of every test that names the selected model, each test on its own, then
    // finish(taken), also when a routine throws, so the window never stays busy
    // (Form1Dispatch.h). True when a routine took a whole frame.
    template <typename Tests, typename Entries, typename Finish>
    bool RunDispatched(const Tests& tests, const Entries& entries, Finish finish);
    celvix::FrameBuffer& DownloadBuffer(celvix::DownloadMode mode);
    celvix::DownloadThread* CreateDownloadThread(celvix::DownloadMode mode);
    celvix::DownloadOutcome RunDownload(const celvix::DownloadRequest& request);
    void DeleteDownloadThread(celvix::DownloadMode mode);
    void ReadSettings();
    void RefreshCaptureExpLabel();
    void SetModeGroupsEnabled(bool enabled);
    void RunPlan();
    // One enabled row of a plan: wheel, binning, exposure, then its repeats, each captured and
    // saved. False when the run must end: a forced stop, no frame, or a failed save.
    bool RunPlanRow(const std::string& fileHead, const celvix::plan::PlanRow& planRow, int32_t row,
                    int32_t pass, int32_t loops);
    void PaintPlanRow(int32_t row, const celvix::plan::RowColour& colour);
    void SetCapturePreset(int seconds);

    celvix::AppState& state_;
    // The last complete preview picture without its marks, which are drawn afresh on a copy.
    cv::Mat previewPlain_;
    // Whether each pane's picture was drawn from a frame that did not arrive whole; a pane that
    // keeps its picture while the next frame comes in keeps its flag. PreviewBitmap is a marked
    // copy of previewPlain_.
    bool captureBitmapBroken_ = false;
    bool previewPlainBroken_ = false;
    bool focusBitmapBroken_ = false;
    bool pictureOnViewBroken_ = false;
    // Whether the acquisition routine that ran last read a new frame.
    bool frameTaken_ = false;
    // The overlays switched on by their buttons.
    bool crossOn_ = false;
    bool gridOn_ = false;
    bool circleOn_ = false;
    bool settingsLoaded_ = false;
    bool planRunning_ = false;
    // Cameras whose memory this program has emptied or read whole since it opened them; any
    // other may hold a frame nobody read.
    std::set<std::string> emptiedCameras_;
    bool closePending_ = false;
    uint64_t exposingUntilMs_ = 0;
    // The close came from a termination signal.
    bool closeBySignal_ = false;
    bool settingsFailureSaid_ = false;
    bool windowClosed_ = false;
    int afterHandlersId_ = 0;
};

// The caption of the main window and the prefix of the captions a camera scan sets.
inline constexpr const char* kAppCaption = "Celvix V3.12";

// The one main window of the program, alive from start-up to the end of the message loop.
extern TForm1* Form1;
