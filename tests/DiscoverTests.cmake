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

# Under AddressSanitizer (ODL_SANITIZE) the cases run in groups instead, up
# to ODL_SANITIZE_GROUP_SIZE consecutive cases (of one suite or several) in
# one process (tests/GroupGTests.cmake), except those whose full name matches
# ODL_SANITIZE_ALONE; a program whose cases each take seconds there (programs
# started under Xvfb, editor helpers, modules loaded anew) passes
# SANITIZE_GROUP_SIZE 1. Each group's process writes gtest's report into
# sanitize-reports/ of the build folder, from which the test command lists
# the cases that skipped: a group passes when nothing in it failed.
set(ODL_SANITIZE_GROUP_SIZE 6)
set(ODL_SANITIZE_REPORTS_DIR ${CMAKE_BINARY_DIR}/sanitize-reports)

function(odl_discover_tests target)
  cmake_parse_arguments(_odl "" "SANITIZE_GROUP_SIZE" "" ${ARGN})
  set(_args ${_odl_UNPARSED_ARGUMENTS})
  if("ENVIRONMENT" IN_LIST _args)
    # It would replace the variable that asks for the skip's exit code.
    message(FATAL_ERROR "odl_discover_tests(${target}): give the tests ENVIRONMENT_MODIFICATION, not ENVIRONMENT")
  endif()
  if(ODL_SANITIZE)
    if(NOT _odl_SANITIZE_GROUP_SIZE)
      set(_odl_SANITIZE_GROUP_SIZE ${ODL_SANITIZE_GROUP_SIZE})
    endif()
    set(_properties)
    list(FIND _args PROPERTIES _at)
    if(_at GREATER -1)
      math(EXPR _at "${_at} + 1")
      list(SUBLIST _args ${_at} -1 _properties)
    endif()
    string(JOIN "|" _properties ${_properties})
    set(_tests_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_groups.cmake")
    add_custom_command(
      TARGET ${target}
      POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E make_directory ${ODL_SANITIZE_REPORTS_DIR}
      COMMAND ${CMAKE_COMMAND} "-DPROGRAM=$<TARGET_FILE:${target}>" "-DTESTS_FILE=${_tests_file}"
              "-DREPORTS_DIR=${ODL_SANITIZE_REPORTS_DIR}" "-DGROUP_SIZE=${_odl_SANITIZE_GROUP_SIZE}"
              "-DALONE=${ODL_SANITIZE_ALONE}" "-DPROPERTIES=${_properties}"
              "-DWORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}" -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/GroupGTests.cmake
      VERBATIM)
    set(_include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_groups_include.cmake")
    file(WRITE "${_include_file}"
         "if(EXISTS \"${_tests_file}\")\n  include(\"${_tests_file}\")\nelse()\n"
         "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_include_file}")
    return()
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES ${_args})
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
