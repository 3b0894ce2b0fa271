// The one-second tick of Timer1.
#include <QCheckBox>

#include "app/main/Form7.h"
#include "app/main/MainWindow.h"
#include "app/tools/OneSecondTick.h"
#include "app/tools/TempForm.h"

void TForm1::Timer1Timer() {
    // The tick needs the temperature window, which start-up creates right after this window.
    // While a frame downloads it waits as if the timer were off. A closing program asks the
    // camera nothing more: one that stopped answering would hold the close up.
    if (TempForm == nullptr || DownloadRunning() || ClosePending()) {
        return;
    }
    celvix::tools::TickContext context{
        .state = state_,
        .tempForm = *TempForm,
        .mainStatus = *StatusBar1,
        .coolerProtection = Form7 != nullptr && Form7->CheckBoxTEC->isChecked(),
        .runStartedPlan = [this] { RunStartedPlan(); },
        .passForcedStop = [this] { PassForcedStop(); },
    };
    celvix::tools::RunOneSecondTick(context);
}
