# cmake -DTESTS_FILE=... -DSKIPPED_EXIT_CODE=... -P DropGTestSkipExpression.cmake
#
# Run after gtest_discover_tests has written a program's list of tests
# (TESTS_FILE, read by ctest): replaces the skip expression it gives every
# test, which lets gtest's "[  SKIPPED ]" in the output count as a skip
# whatever the program's exit code, by a skip that ctest sees only in the
# exit code: SKIP_RETURN_CODE, with the variable that asks the program's main
# for that code (tests/DiscoverTests.cmake).
if(NOT EXISTS "${TESTS_FILE}")
  message(FATAL_ERROR "No list of discovered tests at ${TESTS_FILE}: has gtest_discover_tests changed its files?")
endif()
file(READ "${TESTS_FILE}" _tests)
set(_gtest_skip [=[SKIP_REGULAR_EXPRESSION [==[\[  SKIPPED \]]==]]=])
set(_exit_code_skip "SKIP_RETURN_CODE ${SKIPPED_EXIT_CODE} ENVIRONMENT ODL_SKIPPED_EXIT_CODE=${SKIPPED_EXIT_CODE}")
string(REPLACE "${_gtest_skip}" "${_exit_code_skip}" _tests "${_tests}")
if(_tests MATCHES "SKIP_REGULAR_EXPRESSION")
  message(FATAL_ERROR "${TESTS_FILE}: a skip expression is left that would win over the exit code")
endif()
if(_tests MATCHES "add_test\\(" AND NOT _tests MATCHES "SKIP_RETURN_CODE ${SKIPPED_EXIT_CODE} ")
  message(FATAL_ERROR "${TESTS_FILE}: gtest's skip expression was not found: has gtest_discover_tests changed?")
endif()
file(WRITE "${TESTS_FILE}" "${_tests}")
