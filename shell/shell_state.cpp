/*
 * Holds the single definition of each process-wide shell record.
 */
#include "shell/shell_state.hpp"

namespace tolvi {

ShellState gShell;
DesktopCapture gCapture;
InputState gInput;

}  // namespace tolvi
