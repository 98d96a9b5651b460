# Run by machine_runtimes.cmake with the machine's own Python, the wheel
# installed by the machine's pip on its path: writes the program's path.
import echo_child

print(echo_child.path(), end="")
