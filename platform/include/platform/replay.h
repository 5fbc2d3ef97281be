// Replay: input read from a script instead of the keyboard and the mouse, so
// that a program runs through the same screens every time without either
// (the README's screenshot, the end-to-end tests, the benchmark). The script
// named by PLAT_INPUT_SCRIPT at start-up plays from the first frame.
//
// One line a step, "FRAME COMMAND ARGS", acted on once frame FRAME has been
// presented: key CODE, down CODE, up CODE, char CH, close, mouse X Y,
// click BUTTON X Y, and save PATH (the rest of the line), which writes the
// frame of that present as a PNG. Blank lines and lines starting with # are
// passed over. The steps go through the same queues as real input
// (plat::inject). The script is read as every text file is (InFile); a line
// longer than 8 KiB or a script longer than 1 MiB is refused, never cut.
#pragma once
#include <string>

namespace plat::replay {

// Plays the script at path in place of any other, its frames counted from
// the present count now. A script that cannot be read, or is refused, is a
// run-time error that says why.
void play(const std::string& path);

}  // namespace plat::replay
