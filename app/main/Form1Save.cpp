// The save commands of the File menu and of the image view's popup menu: the frame of the open
// mode as a 16-bit FITS file, and the picture on view as a BMP or JPEG file; and the FIT Header
// Editor, whose keywords the capture's FITS files carry.
#include <QAction>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <optional>
#include <string>
#include <vector>

#include "app/main/MainWindow.h"
#include "app/view/FitHeaderEditor.h"
#include "app/view/FitsWriter.h"
#include "app/view/PictureWriter.h"
#include "platform/widgets/Handlers.h"
#include "platform/widgets/PanelStatusBar.h"
#include "platform/widgets/PictureBox.h"
#include "platform/widgets/Prompts.h"

namespace {

constexpr int kRenameWarningPanel = 6;

const QString kErrorCaption = "ERROR";
const QString kFolderProblemText =
    "The selection folder's name has problem and can not be saved there. Please change another folder";

const QString kFitFilter = "Image Files(*.fit)";
const QString kBmpFilter = "Image Files(*.bmp)";
const QString kJpgFilter = "Image Files(*.jpg)";

// The extensions go on whatever the chosen name already ends in.
constexpr const char* kFitExtension = ".fit";
constexpr const char* kBmpExtension = ".BMP";
constexpr const char* kJpgExtension = ".JPG";

void ShowError(const QString& text) {
    celvix::Prompts().ShowMessage(text, kErrorCaption);
}

// Runs the save dialog and tests the chosen folder with a probe file. Gives the chosen name, in
// the file system's encoding and without an extension; nothing when the user cancelled or the
// folder cannot take a file (the error box has then been shown).
std::optional<std::string> ChooseWritableName(const QString& filter) {
    celvix::FileDialogRequest request;
    request.filter = filter;
    // The chosen name is never the file written: an extension follows, and a FITS file is
    // renamed rather than overwritten.
    request.confirmOverwrite = false;
    const std::optional<QString> chosen = celvix::Prompts().SaveFileName(request);
    if (!chosen || chosen->isEmpty()) {
        return std::nullopt;
    }
    std::string name = QFile::encodeName(*chosen).toStdString();
    if (!celvix::CanWriteFile(name)) {
        ShowError(kFolderProblemText);
        return std::nullopt;
    }
    return name;
}

std::vector<celvix::FitsKeywordRow> UserKeywordRows(const celvix::AppState& state) {
    return state.FitsHeaderRows ? state.FitsHeaderRows() : std::vector<celvix::FitsKeywordRow>{};
}

void ShowOutcome(TForm1& form, const celvix::ImageSaveResult& result) {
    if (!result.renameWarning.empty()) {
        form.StatusBar1->SetPanelText(kRenameWarningPanel, QString::fromStdString(result.renameWarning));
    }
    if (!result.ok) {
        ShowError(QString::fromLocal8Bit(result.message.c_str()));
    }
}

// The buffer whose frame the open mode shows; none before a mode has been opened.
const celvix::FrameBuffer* BufferOnView(const celvix::AppState& state) {
    if (state.ViewMode == "Capture") {
        return &state.CaptureBuffer;
    }
    if (state.ViewMode == "Focus") {
        return &state.FocusBuffer;
    }
    if (state.ViewMode == "Preview") {
        return &state.PreviewBuffer;
    }
    return nullptr;
}

// A frame that did not arrive whole is shown as it is, but not saved: the user is told at once,
// before being asked for a name.
bool RefuseBrokenFrame(const celvix::AppState& state) {
    const celvix::FrameBuffer* buffer = BufferOnView(state);
    if (buffer == nullptr || !buffer->Record().broken) {
        return false;
    }
    ShowError(celvix::kBrokenFrameText);
    return true;
}

// Writes the frame of the open mode. A frame that is still coming in is not saved: the writers
// refuse it and say so. Waiting for it here could never end, since the routine that completes
// the frame runs further down this thread's stack.
void SaveFit(TForm1& form) {
    if (RefuseBrokenFrame(form.State())) {
        return;
    }
    const std::optional<std::string> name = ChooseWritableName(kFitFilter);
    if (!name) {
        return;
    }
    const celvix::AppState& state = form.State();
    const std::string fileName = *name + kFitExtension;
    const celvix::FrameBuffer* buffer = BufferOnView(state);
    if (buffer == &state.CaptureBuffer) {
        form.SaveCaptureFits(fileName);
    } else if (buffer != nullptr) {
        ShowOutcome(form, celvix::SaveFits(fileName, *buffer));
    }
}

enum class PictureFormat { kBmp, kJpeg };

// The picture on view at its own pixel size; the zoom only stretches it on the screen. A picture
// of a frame that did not arrive whole is refused as the frame is. The picture itself is asked:
// while the next frame comes in, the pane still shows it and the buffer's record is reset.
void SavePicture(TForm1& form, PictureFormat format) {
    if (form.PictureOnViewBroken()) {
        ShowError(celvix::kBrokenFrameText);
        return;
    }
    const bool bmp = format == PictureFormat::kBmp;
    const std::optional<std::string> name = ChooseWritableName(bmp ? kBmpFilter : kJpgFilter);
    if (!name) {
        return;
    }
    QImage picture = form.Image1->Picture();
    if (!picture.isNull() && picture.format() != QImage::Format_BGR888) {
        picture = picture.convertToFormat(QImage::Format_BGR888);
    }
    celvix::PictureView view;
    if (!picture.isNull()) {
        view = celvix::PictureView{picture.constBits(), picture.width(), picture.height(),
                                   size_t(picture.bytesPerLine()), celvix::PictureView::ChannelOrder::kBgr};
    }
    ShowOutcome(form, bmp ? celvix::SaveBmp(*name + kBmpExtension, view)
                          : celvix::SaveJpeg(*name + kJpgExtension, view));
}

}  // namespace

void TForm1::ConnectSaveHandlers() {
    using celvix::handlers::Connect;
    Connect(Save1, &QAction::triggered, this, &TForm1::Save1Click);
    Connect(SaveImage1, &QAction::triggered, this, &TForm1::SaveImage1Click);
    Connect(SaveBMP1, &QAction::triggered, this, &TForm1::SaveBMP1Click);
    Connect(SaveBMP2, &QAction::triggered, this, &TForm1::SaveBMP2Click);
    Connect(SaveJPG1, &QAction::triggered, this, &TForm1::SaveJPG1Click);
    Connect(SaveJPG2, &QAction::triggered, this, &TForm1::SaveJPG2Click);
    Connect(MenuFITHeaderEditor, &QAction::triggered, this, &TForm1::MenuFITHeaderEditorClick);
    // The image view's own menu opens where it is right-clicked.
    Image1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Image1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu2->popup(Image1->mapToGlobal(at)); });
}

void TForm1::MenuFITHeaderEditorClick() {
    // Modeless: the main window stays usable.
    if (Formfitheader != nullptr) {
        Formfitheader->show();
        Formfitheader->raise();
        Formfitheader->activateWindow();
    }
}

void TForm1::Save1Click() {
    SaveFit(*this);
}

void TForm1::SaveImage1Click() {
    SaveFit(*this);
}

void TForm1::SaveBMP1Click() {
    SavePicture(*this, PictureFormat::kBmp);
}

void TForm1::SaveBMP2Click() {
    SaveBMP1Click();
}

void TForm1::SaveJPG1Click() {
    SavePicture(*this, PictureFormat::kJpeg);
}

void TForm1::SaveJPG2Click() {
    SaveJPG1Click();
}

void TForm1::FollowSaveableFrame(const celvix::FrameBuffer& buffer, bool saveable) {
    if (buffer.Record().broken) {
        state_.ImagePresent = 0;
    } else if (saveable) {
        state_.ImagePresent = 1;
    }
    RefreshSaveImage1();
}

void TForm1::RefreshSaveImage1() {
    SaveImage1->setEnabled(state_.ImagePresent != 0 && !pictureOnViewBroken_);
}

bool TForm1::SaveCaptureFits(const std::string& fileName) {
    const celvix::ImageSaveResult result = celvix::SaveFitsWithHeader(
        fileName, state_.CaptureBuffer, MenuSaveImageAreaOnly->isChecked(), UserKeywordRows(state_));
    ShowOutcome(*this, result);
    return result.ok;
}
