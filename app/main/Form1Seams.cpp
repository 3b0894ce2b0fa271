// What other parts of the program plug into the main window. Each body stays empty until the
// work it belongs to fills it in; FormCreate and Timer1 already call them at the right moments.
#include "app/main/MainWindow.h"

// Focus assistant.
void TForm1::ShowFocusStrip(int /*width*/, int /*height*/) {}
void TForm1::ShowFocusStripVertical(int /*width*/, int /*height*/) {}
void TForm1::ShowFocusStripColor(int /*width*/, int /*height*/) {}
void TForm1::PrepareFocusAssistant() {}
