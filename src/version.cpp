// The program's name and version as `strings` finds them in the file. No
// code reads them: they cost nothing at start-up and change no output.
#include "project_version.hpp"

namespace echo_child {
extern const char version_text[];
// The line end first, so that the text stands alone whatever the linker
// puts before it (on ppc64, another constant's bytes with no NUL between).
const char version_text[] = "\necho_child " ECHO_CHILD_VERSION;
}  // namespace echo_child
