# odl_discover_tests(TARGET [gtest_discover_tests options...]): registers the
# gtest program TARGET's cases with ctest, one test per case.
#
# Names: ctest names each case exactly as gtest does
# (Prefix/Suite.Test/Case, the case named by its table's name generator), so
# a failing case can be re-run by name with `ctest -R` or `--gtest_filter`.
# CMake's default would write the printed parameter into the name instead:
# raw bytes of a struct, or addresses that change from run to run.
# (tests/scripts/check_test_names.py checks the names of a build.)
#
# Skips: a test counts as skipped only when its program also ended well.
# gtest_discover_tests gives every test a skip expression that matches
# gtest's "[  SKIPPED ]", and ctest lets that match win over the program's
# exit code: a program that skipped its test and then failed as it ended (a
# sanitizer's report in a static destructor, an exit handler's exit(1))
# would pass as skipped. So after each build the expression is taken out of
# the program's list of tests (DropGTestSkipExpression.cmake), and the
# program says by its exit code that it skipped: ctest runs it with
# ODL_SKIPPED_EXIT_CODE set, its main returns that code when nothing failed
# and a test skipped (tests/support/SkippedExitCode.h), and ctest counts the
# code as a skip. A failure after main returns replaces the code.
include(GoogleTest)

set(ODL_SKIPPED_EXIT_CODE 77)

function(odl_discover_tests target)
  if("ENVIRONMENT" IN_LIST ARGN)
    # It would replace the variable that asks for the skip's exit code.
    message(FATAL_ERROR "odl_discover_tests(${target}): give the tests ENVIRONMENT_MODIFICATION, not ENVIRONMENT")
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES ${ARGN})
  # The list gtest_discover_tests writes after the build (its POST_BUILD
  # command; ours runs after it).
  get_property(_counter TARGET ${target} PROPERTY CTEST_DISCOVERED_TEST_COUNTER)
  add_custom_command(
    TARGET ${target}
    POST_BUILD
    COMMAND ${CMAKE_COMMAND} "-DTESTS_FILE=${CMAKE_CURRENT_BINARY_DIR}/${target}[${_counter}]_tests.cmake"
            -DSKIPPED_EXIT_CODE=${ODL_SKIPPED_EXIT_CODE} -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/DropGTestSkipExpression.cmake
    VERBATIM)
endfunction()
