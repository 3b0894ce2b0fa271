// The Camera menu: the scan for cameras and the selection of a camera model.
#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QImage>
#include <QMenu>
#include <QRadioButton>
#include <array>
#include <optional>
#include <string>

#include "app/main/CameraModels.h"
#include "app/main/Form7.h"
#include "app/main/MainWindow.h"
#include "app/tools/OneSecondTick.h"
#include "app/tools/TempForm.h"
#include "camctl/ZevCam.h"
#include "platform/widgets/GlyphButton.h"
#include "platform/widgets/GroupBar.h"
#include "platform/widgets/Handlers.h"
#include "platform/widgets/Prompts.h"

namespace {

using celvix::models::ModelProfile;

// Pairs a pointer to a QAction member of the form with a pointer to the click handler of the same
// model, so one table can drive menu building, connection and refresh.
struct ModelItemBinding {
    QAction* TForm1::*item;
    void (TForm1::*handler)();
};

// The model items and their handlers, in the order of the model table.
constexpr std::array<ModelItemBinding, celvix::models::kModelCount> kModelItems{{
    {&TForm1::MZEV4, &TForm1::MZEV4Click},     {&TForm1::MZEV4P, &TForm1::MZEV4PClick},
    {&TForm1::MZEV4E, &TForm1::MZEV4EClick},   {&TForm1::MZEV7, &TForm1::MZEV7Click},
    {&TForm1::MZEV7P, &TForm1::MZEV7PClick},   {&TForm1::MZEV2, &TForm1::MZEV2Click},
    {&TForm1::MZEV6L, &TForm1::MZEV6LClick},   {&TForm1::MZEV6, &TForm1::MZEV6Click},
    {&TForm1::MZEV6P, &TForm1::MZEV6PClick},   {&TForm1::MZEV5, &TForm1::MZEV5Click},
    {&TForm1::MZEV5L, &TForm1::MZEV5LClick},   {&TForm1::MZEV34, &TForm1::MZEV34Click},
    {&TForm1::MZEV37, &TForm1::MZEV37Click},   {&TForm1::MZEV52, &TForm1::MZEV52Click},
    {&TForm1::MZEV58, &TForm1::MZEV58Click},   {&TForm1::MZEV63, &TForm1::MZEV63Click},
    {&TForm1::MZEV71, &TForm1::MZEV71Click},   {&TForm1::MZEV76, &TForm1::MZEV76Click},
    {&TForm1::MZEV83, &TForm1::MZEV83Click},   {&TForm1::MZEV89, &TForm1::MZEV89Click},
    {&TForm1::MVRN9P, &TForm1::MVRN9PClick},   {&TForm1::MVRN4P, &TForm1::MVRN4PClick},
    {&TForm1::MZEVR9K, &TForm1::MZEVR9KClick},
}};

// The first item after the menu's second separator.
constexpr std::string_view kFirstOtherModel = "VRN9P";

// A model item is available when the last scan found its camera or it is the selected model's
// own; the data of the item holds that, its Enabled state adds the acquisition in progress.
bool Available(const QAction* item) {
    // The item's data carries only whether the model is available; RefreshCameraMenu combines that
    // flag with the idle state to decide setEnabled.
    return item->data().toBool();
}

// Looks the item up through the profile's index in the model table, which is why kModelItems must
// follow the table's order.
QAction* ItemOf(TForm1& form, const ModelProfile& profile) {
    return form.*kModelItems[static_cast<size_t>(celvix::models::ModelIndex(profile))].item;
}

// A linear search over all profiles; an action that is not a model item gives null.
const ModelProfile* ProfileOf(TForm1& form, const QAction* item) {
    for (const ModelProfile& profile : celvix::models::ModelProfiles()) {
        if (ItemOf(form, profile) == item) {
            return &profile;
        }
    }
    return nullptr;
}

// The 10-byte camera code; nothing when it cannot be read whole.
std::optional<std::array<uint8_t, 10>> ReadCameraCode(const char* cameraId) {
    // getCameraCode returning 0 is the only failure case checked, and it yields nothing rather
    // than a partly filled code.
    std::array<uint8_t, 10> code{};
    if (getCameraCode(cameraId, code.data()) == 0) {
        return std::nullopt;
    }
    return code;
}

// Both placeholders are filled with the profile's name.
QString UnreadCameraCodeText(const ModelProfile& profile) {
    return QString(
               "The camera code of the %1 cannot be read, so the %1 is not selected. Check the "
               "camera's cable and scan again.")
        .arg(QString::fromLatin1(profile.name));
}

void SelectModel(TForm1& form, QAction& item, const ModelProfile& profile) {
    celvix::AppState& state = form.State();
    const celvix::models::SelectionColumns& row = profile.selection;

    using celvix::models::CameraCodeRule;
    // The code decides the model's lead pixels and caption: without it nothing changes, and the
    // item goes back to how it was.
    std::optional<std::array<uint8_t, 10>> code;
    // The code is read before any state changes, so a failed read unchecks the item and returns
    // with the menus, state and camera exactly as they were.
    if (row.cameraCode == CameraCodeRule::ReadFromCamera) {
        code = ReadCameraCode(std::string(profile.cameraId).c_str());
        if (!code) {
            item.setChecked(false);
            celvix::Prompts().ShowMessage(UnreadCameraCodeText(profile), "ERROR");
            return;
        }
    }

    // Clearing every item's flag and then setting this one's means that, until the next scan, only
    // the selected model's item can be enabled.
    form.DisableModelMenus();
    item.setData(true);
    form.RefreshCameraMenu();
    state.CameraModel = profile.name;
    // The new camera id is set before the cooler reading is forgotten and the frame is abandoned,
    // so AbandonFrame receives the new camera's id.
    state.CameraId = profile.cameraId;
    // What the tick knew of the camera open before is not this camera's.
    celvix::tools::ForgetCameraCooler(state, TempForm, *form.StatusBar1);
    // Nor is what its memory may hold: a frame left there passes for no new one.
    form.AbandonFrame(state.CameraId);

    // The four buttons follow the order of row.bins: 1x1, 2x2, 3x3, 4x4.
    const std::array<QRadioButton*, celvix::models::kBinModes> binButtons{
        form.RadioButtonBin11, form.RadioButtonBin22, form.RadioButtonBin33, form.RadioButtonBin44};
    bool checkedBinAvailable = false;
    for (size_t i = 0; i < binButtons.size(); ++i) {
        binButtons[i]->setEnabled(row.bins[i]);
        checkedBinAvailable = checkedBinAvailable || (row.bins[i] && binButtons[i]->isChecked());
    }
    // When the checked bin is not one this model has, the selection falls back to 1x1.
    if (!checkedBinAvailable) {
        // A capture must never run at a binning the model does not have.
        form.RadioButtonBin11->setChecked(true);
    }
    // The preview bitmap is rebuilt at the model's preview size and cleared to black, so no image
    // from a previous model remains.
    form.PreviewBitmap = QImage(row.previewBitmap.width, row.previewBitmap.height, QImage::Format_BGR888);
    form.PreviewBitmap.fill(Qt::black);

    // Byte 7 of the code sets the flag: nonzero gives 1, zero gives 0. Without a read code, only
    // SetToOne changes the flag; every other rule leaves its earlier value.
    if (code) {
        state.CameraCodeFlag = (*code)[7] != 0 ? 1 : 0;
    } else if (row.cameraCode == CameraCodeRule::SetToOne) {
        state.CameraCodeFlag = 1;
    }
    // Only the bins that the model defines overwrite their entries; the others keep the values of
    // the previous model.
    for (size_t i = 0; i < celvix::models::kBinModes; ++i) {
        if (row.imageArea[i]) {
            state.SaveAreaTable[i] = *row.imageArea[i];
        }
        if (const std::optional<celvix::Rect16>& overscan = row.overscan[i]) {
            // OverscanRect is indexed by the bin factor, 1 to 4, while i runs 0 to 3, so slot 0 is
            // never written here.
            const size_t bin = i + 1;
            state.OverscanRect.x[bin] = overscan->x;
            state.OverscanRect.y[bin] = overscan->y;
            state.OverscanRect.width[bin] = overscan->width;
            state.OverscanRect.height[bin] = overscan->height;
        }
    }
    state.CoolerTKB4 = row.coolerTkb4;
    state.CoolerTKB7 = row.coolerTkb7;
    if (Form7 != nullptr) {
        Form7->GroupBoxFineTone->setEnabled(row.fineToneGroup);
        Form7->GroupBoxMotorHeating->setEnabled(row.motorHeatingGroup);
    }
    form.MenuColorCamera->setChecked(row.colourChecked);
    form.MenuColorCamera->setEnabled(row.colourEnabled);
    if (row.enablesLivePreview) {
        form.ButtonLivePreview->setEnabled(true);
    }
    if (row.shortExposureThreshold) {
        state.ShortExposureThreshold = *row.shortExposureThreshold;
    }
    using celvix::models::AdvancedReread;
    // Runs only when Form7 exists. The flag passed selects the reread of phases, options and motor
    // heating.
    if (row.advancedReread != AdvancedReread::None && Form7 != nullptr) {
        // The window shows what the settings file holds; each control set runs its handler as
        // the user's change would.
        Form7->ReadSettings(row.advancedReread == AdvancedReread::PhasesOptionsAndMotorHeating);
    }

    // The caption reflects CameraCodeFlag: 0 appends " 1024B version" and 1 appends " 512B
    // version".
    if (row.captionFromCodeFlag) {
        form.setWindowTitle(QString(kAppCaption) + QString::fromLatin1(profile.scanCaption) +
                            (state.CameraCodeFlag == 0 ? " 1024B version" : " 512B version"));
    }

    // The preview group is opened for every model; the other groups are enabled only when the row
    // asks for it.
    form.UIPreview->SetOpened(true);
    if (row.enablesModeGroups) {
        form.UIPreview->setEnabled(true);
        form.UIFocus->setEnabled(true);
        form.UICapture->setEnabled(true);
        form.UIHistgram->setEnabled(true);
        if (row.closesCaptureAndFocus) {
            form.UICapture->SetOpened(false);
            form.UIFocus->SetOpened(false);
        }
    }

    // setTKB4 is sent only after openCamera, and only for rows that ask for both.
    if (row.opensCamera) {
        openCamera(state.CameraId.c_str());
        if (row.setsUpTkb4) {
            setTKB4(state.CameraId.c_str(), 100, -10, 4);
        }
    }
}

// The other items stay disabled until the next scan; tables, flags and bins keep their values.
void DeselectModel(TForm1& form, const ModelProfile& profile) {
    using celvix::models::DeselectRule;
    // Nothing leaves everything as it was, including the camera and the group panels.
    celvix::AppState& state = form.State();
    const DeselectRule rule = profile.selection.deselect;
    if (rule == DeselectRule::Nothing) {
        return;
    }
    // The camera is closed with its id before that id is replaced by kNoCameraId.
    if (rule == DeselectRule::CloseCameraAndReset) {
        closeCamera(state.CameraId.c_str());
    }
    celvix::tools::ForgetCameraCooler(state, TempForm, *form.StatusBar1);
    state.CameraModel = celvix::models::kNoModel;
    state.CameraId = celvix::models::kNoCameraId;
    form.UIPreview->SetOpened(false);
    form.UIFocus->SetOpened(false);
    form.UICapture->SetOpened(false);
}

}  // namespace

// A separator goes before the first model item and another before kFirstOtherModel. Each item
// starts unavailable and disabled, and its pointer is stored in the form member named by the
// table.
void TForm1::BuildCameraMenu() {
    Camera1->addSeparator();
    for (const ModelProfile& profile : celvix::models::ModelProfiles()) {
        if (profile.name == kFirstOtherModel) {
            Camera1->addSeparator();
        }
        auto* item = Camera1->addAction(QString::fromLatin1(profile.designCaption));
        item->setObjectName(QString::fromLatin1(profile.menuItem));
        item->setCheckable(true);
        item->setEnabled(false);
        item->setData(false);
        this->*kModelItems[static_cast<size_t>(celvix::models::ModelIndex(profile))].item = item;
    }
}

// Refreshing on aboutToShow makes the enabled items reflect whether an acquisition or plan is
// running at the moment the menu opens.
void TForm1::ConnectCameraHandlers() {
    using celvix::handlers::Connect;
    Connect(ScanCamera1, &QAction::triggered, this, &TForm1::ScanCamera1Click);
    for (const ModelItemBinding& binding : kModelItems) {
        Connect(this->*binding.item, &QAction::triggered, this, binding.handler);
    }
    connect(Camera1, &QMenu::aboutToShow, this, &TForm1::RefreshCameraMenu);
}

// The scan and every model item are enabled only when no acquisition is busy and no plan is
// running; an available item stays disabled otherwise.
void TForm1::RefreshCameraMenu() {
    // A plan holds the camera between its captures too.
    const bool idle = state_.AcquireBusy == 0 && !planRunning_;
    ScanCamera1->setEnabled(idle);
    for (const ModelItemBinding& binding : kModelItems) {
        QAction* item = this->*binding.item;
        item->setEnabled(idle && Available(item));
    }
    RefreshColorWheelMenu();
}

// The guard repeats the menu's own condition, so a scan that slips through while busy only
// refreshes the menu.
void TForm1::ScanCamera1Click() {
    if (state_.AcquireBusy != 0 || planRunning_) {
        RefreshCameraMenu();
        return;
    }
    ScanCameras();
}

void TForm1::DisableModelMenus() {
    for (const ModelItemBinding& binding : kModelItems) {
        (this->*binding.item)->setData(false);
    }
    RefreshCameraMenu();
}

// Example: code bytes 0x23 and 7 give "2-3-7". An unreadable code gives an empty string.
QString TForm1::GetFirmwareVersion(const char* cameraId) {
    const std::optional<std::array<uint8_t, 10>> code = ReadCameraCode(cameraId);
    if (!code) {
        return {};
    }
    return QString("%1-%2-%3").arg((*code)[0] >> 4).arg((*code)[0] & 0x0F).arg((*code)[1]);
}

// All items are first made unavailable and their texts reset to plain names; only the cameras
// found in this scan are then marked available and captioned.
void TForm1::ScanCameras() {
    DisableModelMenus();
    for (const ModelProfile& profile : celvix::models::ModelProfiles()) {
        ItemOf(*this, profile)->setText(QString::fromLatin1(profile.name));
    }
    // Names in the scan order that have no profile are skipped. A camera counts as found only when
    // checkCamera returns exactly 1.
    for (std::string_view name : celvix::models::ScanOrder()) {
        const ModelProfile* profile = celvix::models::FindModel(name);
        if (profile == nullptr) {
            continue;
        }
        const std::string cameraId(profile->cameraId);
        if (checkCamera(cameraId.c_str()) != 1) {
            continue;
        }
        QAction* item = ItemOf(*this, *profile);
        item->setData(true);
        item->setText(QString::fromLatin1(profile->scanCaption));
        // A camera that does not tell its code is still found; the caption then names no version.
        const QString version = GetFirmwareVersion(cameraId.c_str());
        // Each camera found rewrites the window title, so the last one found in scan order names
        // the window.
        setWindowTitle(QString(kAppCaption) + QString::fromLatin1(profile->scanCaption) +
                       (version.isEmpty() ? QString() : " FW Version" + version));
    }
    RefreshCameraMenu();
}

// Clicks on actions that match no profile are ignored.
void TForm1::ModelItemClicked(QAction* item) {
    const ModelProfile* profile = ProfileOf(*this, item);
    if (profile == nullptr) {
        return;
    }
    if (state_.AcquireBusy != 0 || planRunning_) {
        // The item has checked itself already; nothing changes under a running acquisition or plan.
        item->setChecked(!item->isChecked());
        RefreshCameraMenu();
        return;
    }
    // The item's checked state after the click decides between selecting and deselecting its
    // model.
    if (item->isChecked()) {
        SelectModel(*this, *item, *profile);
    } else {
        DeselectModel(*this, *profile);
    }
}

// Each model handler passes its own item to ModelItemClicked, which finds the profile by matching
// the action.
void TForm1::MZEV4Click() {
    ModelItemClicked(MZEV4);
}
void TForm1::MZEV4PClick() {
    ModelItemClicked(MZEV4P);
}
void TForm1::MZEV4EClick() {
    ModelItemClicked(MZEV4E);
}
void TForm1::MZEV7Click() {
    ModelItemClicked(MZEV7);
}
void TForm1::MZEV7PClick() {
    ModelItemClicked(MZEV7P);
}
void TForm1::MZEV2Click() {
    ModelItemClicked(MZEV2);
}
void TForm1::MZEV6LClick() {
    ModelItemClicked(MZEV6L);
}
void TForm1::MZEV6Click() {
    ModelItemClicked(MZEV6);
}
void TForm1::MZEV6PClick() {
    ModelItemClicked(MZEV6P);
}
void TForm1::MZEV5Click() {
    ModelItemClicked(MZEV5);
}
void TForm1::MZEV5LClick() {
    ModelItemClicked(MZEV5L);
}
void TForm1::MZEV34Click() {
    ModelItemClicked(MZEV34);
}
void TForm1::MZEV37Click() {
    ModelItemClicked(MZEV37);
}
void TForm1::MZEV52Click() {
    ModelItemClicked(MZEV52);
}
void TForm1::MZEV58Click() {
    ModelItemClicked(MZEV58);
}
void TForm1::MZEV63Click() {
    ModelItemClicked(MZEV63);
}
void TForm1::MZEV71Click() {
    ModelItemClicked(MZEV71);
}
void TForm1::MZEV76Click() {
    ModelItemClicked(MZEV76);
}
void TForm1::MZEV83Click() {
    ModelItemClicked(MZEV83);
}
void TForm1::MZEV89Click() {
    ModelItemClicked(MZEV89);
}
void TForm1::MVRN9PClick() {
    ModelItemClicked(MVRN9P);
}
void TForm1::MVRN4PClick() {
    ModelItemClicked(MVRN4P);
}
void TForm1::MZEVR9KClick() {
    ModelItemClicked(MZEVR9K);
}
