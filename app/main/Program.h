#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "app/main/AppState.h"

class TForm1;
class TTempForm;
class TColorWheelRun;
class TFormPlaner;
class TFormAbout;
class TForm7;
class TFormfitheader;

namespace celvix {

struct ProgramOptions {
    // Makes the main window; tests put a window of their own here. Default: TForm1.
    std::function<std::unique_ptr<TForm1>(AppState&)> makeMainWindow;
};

// The capture program: its shared state and its seven windows, created in their order at
// start, each running its creation handler, and alive until the program ends. The instance
// variables (Form1, TempForm, ...) point at them meanwhile.
class Program {
  public:
    explicit Program(ProgramOptions options = {});
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    AppState& State() { return *state_; }
    TForm1& MainWindow() { return *form1_; }

    // Object names of the windows in the order they were created.
    std::vector<QString> CreationOrder() const { return creationOrder_; }

  private:
    std::unique_ptr<AppState> state_;
    std::unique_ptr<TForm1> form1_;
    std::unique_ptr<TTempForm> tempForm_;
    std::unique_ptr<TColorWheelRun> colorWheelRun_;
    std::unique_ptr<TFormPlaner> formPlaner_;
    std::unique_ptr<TFormAbout> formAbout_;
    std::unique_ptr<TForm7> form7_;
    std::unique_ptr<TFormfitheader> formfitheader_;
    std::vector<QString> creationOrder_;
};

}  // namespace celvix
