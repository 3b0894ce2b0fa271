// The colour maps of the LUTMAP folder: the thermal map of the density bar, the map of the
// enlarged star, and the four buttons that choose the latter.
#include <QPushButton>

#include "app/main/ColourMapFile.h"
#include "app/main/MainWindow.h"
#include "app/main/ProgramPaths.h"
#include "platform/widgets/Handlers.h"
#include "platform/widgets/PanelStatusBar.h"
#include "platform/widgets/PictureBox.h"

namespace {

constexpr int kMapStatusPanel = 6;
const QString kMissingMapText = "Colour map missing or too small: ";

QString MapName(const QString& fileName) {
    return "LUTMAP/" + fileName;
}

}  // namespace

void TForm1::ConnectColourMapHandlers() {
    using celvix::handlers::Connect;
    Connect(ButtonLinear, &QPushButton::clicked, this, &TForm1::ButtonLinearClick);
    Connect(ButtonThermal, &QPushButton::clicked, this, &TForm1::ButtonThermalClick);
    Connect(ButtonFalse, &QPushButton::clicked, this, &TForm1::ButtonFalseClick);
    Connect(ButtonInvert, &QPushButton::clicked, this, &TForm1::ButtonInvertClick);
}

void TForm1::LoadMapInto(const QString& fileName, celvix::ColourMapTable& table) {
    const QString path = QString::fromStdString(celvix::paths::ProgramFolder()) + "/" + MapName(fileName);
    const std::optional<celvix::ColourMapPicture> map = celvix::ReadColourMapFile(path);
    if (!map) {
        // Named once in the panel: maps that fail one after the other (both at start) share the text.
        QString text = StatusBar1->PanelText(kMapStatusPanel);
        if (!text.startsWith(kMissingMapText)) {
            text = kMissingMapText + MapName(fileName);
        } else if (!text.mid(kMissingMapText.size()).split(", ").contains(MapName(fileName))) {
            text += ", " + MapName(fileName);
        }
        StatusBar1->SetPanelText(kMapStatusPanel, text);
        return;
    }
    table = map->table;
    Image7->SetPicture(map->picture);
}

void TForm1::LoadThermalMap(const QString& fileName) {
    LoadMapInto(fileName, state_.ThermalLUT);
}

void TForm1::LoadColorMap(const QString& fileName) {
    LoadMapInto(fileName, state_.ColorMapLUT);
}

void TForm1::ButtonLinearClick() {
    LoadColorMap("Linear.bmp");
}

void TForm1::ButtonThermalClick() {
    LoadColorMap("ThermalMAP.bmp");
}

void TForm1::ButtonFalseClick() {
    LoadColorMap("FalseColor.bmp");
}

void TForm1::ButtonInvertClick() {
    LoadColorMap("NegativeFilm.BMP");
}
