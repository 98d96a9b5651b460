# Where tools/install-windows-arm64 puts Zig's compiler, which builds the
# Windows arm64 program and links the macOS ones for the link check.
set(ECHO_CHILD_ZIG /opt/echo_child/zig-0.11.0/zig)
