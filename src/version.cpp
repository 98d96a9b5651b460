// The program's name and version as `strings` finds them in the file. No
// code reads them: they cost nothing at start-up and change no output.
namespace echo_child {
extern const char version_text[];
const char version_text[] = "echo_child " ECHO_CHILD_VERSION;
}  // namespace echo_child
