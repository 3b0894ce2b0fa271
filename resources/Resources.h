#pragma once

namespace celvix {

// Registers the program's built-in resources (the button glyphs and the
// language table). Safe to call more than once.
void LoadProgramResources();

}  // namespace celvix
