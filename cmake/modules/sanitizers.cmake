# AddressSanitizer and UndefinedBehaviorSanitizer, errors fatal
# (ECHO_CHILD_SANITIZE). The C++ code only: the benchmark's C baselines stay
# as they are.
set(sanitizers -fsanitize=address,undefined -fno-sanitize-recover=all)
add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:${sanitizers};-fno-omit-frame-pointer>")
add_link_options("$<$<LINK_LANGUAGE:CXX>:${sanitizers}>")
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # The instrumentation makes this warning fire falsely.
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-maybe-uninitialized>)
endif()
if(ECHO_CHILD_STATIC)
  message(FATAL_ERROR "ECHO_CHILD_SANITIZE needs a dynamically linked program, as the sanitizers' runtimes are: "
                      "configure with -DECHO_CHILD_STATIC=OFF as well (the sanitize preset sets both).")
endif()
