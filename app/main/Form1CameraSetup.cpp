// The Camera Setup menu.
#include "app/main/Form7.h"
#include "app/main/MainWindow.h"
#include "app/tools/TempForm.h"

// With Form7 null the click does nothing; raise after show brings an already open window to the
// front.
void TForm1::Favorite1Click() {
    if (Form7 != nullptr) {
        Form7->show();
        Form7->raise();
    }
}

void TForm1::TempControl1Click() {
    if (TempForm != nullptr) {
        TempForm->show();
        TempForm->raise();
    }
}
