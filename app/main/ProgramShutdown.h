#pragma once

class TForm1;

namespace celvix {

class TerminationSignals;

// A termination signal closes the main window as its close box does, through the event loop, but
// ends the prompts for good, since nobody may be there to answer them: the settings are saved,
// and a close that comes while a handler runs saves them at once and waits for it. One that came
// before this was called (while the windows were being made) closes it once the loop runs.
void CloseOnTerminationSignals(TerminationSignals& watcher, TForm1& mainWindow);

}  // namespace celvix
