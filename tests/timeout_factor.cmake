# The timeouts of the tests only end a hang: each one is a figure for this
# machine running the tests itself, times the build's timeout factor, which
# gives an emulator on a loaded machine the room it needs. qemu runs the
# program's code many times slower than the processor does; Wine runs
# Windows' own code natively, but starts processes and consoles slowly.
# The factor reaches every CTest TIMEOUT of this directory and, as
# ECHO_CHILD_TIMEOUT_FACTOR, every wait inside the tests.
if(CMAKE_CROSSCOMPILING_EMULATOR MATCHES "(^|/)qemu-[^/]*$")
  set(timeout_factor 10)
elseif(WIN32 AND CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64" AND CMAKE_CROSSCOMPILING_EMULATOR)
  # arm64 Wine under qemu: qemu runs Windows' own code as well as the
  # program's, and starts each process as Wine does, slowly. Its whole
  # suite is one test, which takes a minute or two here: five times the
  # suite's figure still ends a hang within the time a CI run has.
  set(timeout_factor 5)
elseif(CMAKE_CROSSCOMPILING_EMULATOR)
  set(timeout_factor 4)
else()
  set(timeout_factor 1)
endif()

# Multiplies the TIMEOUT of each test of the directory by the factor, once
# the directory has added them all.
function(echo_child_scale_timeouts)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test ${tests})
    get_test_property(${test} TIMEOUT seconds)
    if(seconds)
      math(EXPR seconds "${seconds} * ${timeout_factor}")
      set_tests_properties(${test} PROPERTIES TIMEOUT ${seconds})
    endif()
  endforeach()
endfunction()
cmake_language(DEFER CALL echo_child_scale_timeouts)
