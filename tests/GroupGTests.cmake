# cmake -DPROGRAM=... -DTESTS_FILE=... -DREPORTS_DIR=... -DGROUP_SIZE=n
#       -DALONE=regex -DPROPERTIES=name|value|... -DWORKING_DIR=... -P GroupGTests.cmake
#
# Run after a test program is built (tests/DiscoverTests.cmake): lists its
# cases and writes the ctest file TESTS_FILE that runs them in groups, each
# group one process: up to GROUP_SIZE consecutive cases in the program's own
# order, of one suite or of several. A case whose full name
# (Suite.Test/Case) matches ALONE runs in a process of its own. Under
# AddressSanitizer, starting a test process (the runtime's set-up, and the
# leak check as it ends) costs more than most cases do; a group pays it once.
#
# A group is named after its suites and program: "Suite (program, 4 cases)",
# "Suite (program, cases 7-12 of 30)", or for several suites each suite, with
# the part of it in the group when that is not all of it, "SuiteA case 14
# of 14, SuiteB and SuiteC cases 1-3 of 9 (program, 6 cases)"; a group of
# one case by the case.
# Every process writes gtest's own report into REPORTS_DIR, named after the
# program and the group's number, where the test command reads which cases
# were skipped and why: a group passes when nothing in it failed, whether or
# not some of its cases skipped.
cmake_policy(VERSION 3.20)
foreach(_var PROGRAM TESTS_FILE REPORTS_DIR GROUP_SIZE WORKING_DIR)
  if(NOT DEFINED ${_var})
    message(FATAL_ERROR "GroupGTests.cmake: ${_var} is not set")
  endif()
endforeach()

execute_process(
  COMMAND "${PROGRAM}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKING_DIR}"
  TIMEOUT 120
  RESULT_VARIABLE _rc
  OUTPUT_VARIABLE _listing
  ERROR_VARIABLE _errors)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${_rc}):\n${_listing}\n${_errors}")
endif()

get_filename_component(_program_name "${PROGRAM}" NAME)
string(REPLACE "|" ";" _properties "${PROPERTIES}")

# The listing: a suite per line ("Suite." with an optional "  # TypeParam"
# comment), its cases indented by two spaces (with an optional "  #
# GetParam()" comment). gtest's filter reads ':' , '-', '*' and '?' itself,
# so every name must be plain.
string(REPLACE "\n" ";" _lines "${_listing}")
set(_suites)
foreach(_line IN LISTS _lines)
  string(REGEX REPLACE "  #.*$" "" _line "${_line}")
  if(_line MATCHES "^  ([^ ].*)$")
    set(_case "${CMAKE_MATCH_1}")
    if(NOT _suite)
      message(FATAL_ERROR "${PROGRAM}: a case before any suite in its listing: ${_line}")
    endif()
    if(NOT _case MATCHES "^[A-Za-z0-9_/]+$")
      message(FATAL_ERROR "${PROGRAM}: the case name '${_case}' is not plain")
    endif()
    if(_case MATCHES "^DISABLED_" OR _suite MATCHES "(^|/)DISABLED_")
      continue()
    endif()
    list(APPEND "_cases_${_suite_id}" "${_case}")
  elseif(_line MATCHES "^([A-Za-z0-9_/]+)\\.$")
    set(_suite "${CMAKE_MATCH_1}")
    list(LENGTH _suites _suite_id)
    list(APPEND _suites "${_suite}")
    set("_cases_${_suite_id}")
  elseif(NOT _line STREQUAL "")
    message(FATAL_ERROR "${PROGRAM}: a line of its listing that is neither a suite nor a case: '${_line}'")
  endif()
endforeach()

set(_script "# Written by tests/GroupGTests.cmake after ${_program_name} was built.\n")
set(_group 0)
function(_odl_add_group name filter)
  math(EXPR _number "${_group} + 1")
  set(_group ${_number} PARENT_SCOPE)
  set(_report "${REPORTS_DIR}/${_program_name}-${_number}.xml")
  string(APPEND _script
         "add_test([==[${name}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${filter}]==] [==[--gtest_output=xml:${_report}]==])\n"
         "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIR}]==]")
  foreach(_p IN LISTS _properties)
    string(APPEND _script " [==[${_p}]==]")
  endforeach()
  string(APPEND _script ")\n")
  set(_script "${_script}" PARENT_SCOPE)
endfunction()

# The cases that run in groups, in order: each one's full name, and its
# suite's number and place among that suite's grouped cases.
set(_grouped)
set(_grouped_suite)
set(_grouped_place)
list(LENGTH _suites _suite_count)
if(_suite_count GREATER 0)
  math(EXPR _last_suite "${_suite_count} - 1")
  foreach(_id RANGE ${_last_suite})
    list(GET _suites ${_id} _suite)
    set(_place 0)
    foreach(_case IN LISTS "_cases_${_id}")
      if(DEFINED ALONE AND NOT ALONE STREQUAL "" AND "${_suite}.${_case}" MATCHES "${ALONE}")
        _odl_add_group("${_suite}.${_case}" "${_suite}.${_case}")
      else()
        math(EXPR _place "${_place} + 1")
        list(APPEND _grouped "${_suite}.${_case}")
        list(APPEND _grouped_suite ${_id})
        list(APPEND _grouped_place ${_place})
      endif()
    endforeach()
    set("_grouped_count_${_id}" ${_place})
  endforeach()
endif()

list(LENGTH _grouped _count)
set(_first 0)
while(_first LESS _count)
  math(EXPR _end "${_first} + ${GROUP_SIZE}")
  if(_end GREATER _count)
    set(_end ${_count})
  endif()
  math(EXPR _size "${_end} - ${_first}")
  list(SUBLIST _grouped ${_first} ${_size} _chunk)
  string(JOIN ":" _filter ${_chunk})
  if(_size EQUAL 1)
    _odl_add_group("${_chunk}" "${_filter}")
    set(_first ${_end})
    continue()
  endif()
  # The suites of the group, each with its first and last place in it.
  set(_parts)
  set(_part_ids)
  math(EXPR _last "${_end} - 1")
  foreach(_i RANGE ${_first} ${_last})
    list(GET _grouped_suite ${_i} _id)
    list(GET _grouped_place ${_i} _place)
    if(NOT _id IN_LIST _part_ids)
      list(APPEND _part_ids ${_id})
      set("_from_${_id}" ${_place})
    endif()
    set("_to_${_id}" ${_place})
  endforeach()
  list(LENGTH _part_ids _part_count)
  foreach(_id IN LISTS _part_ids)
    list(GET _suites ${_id} _suite)
    set(_all ${_grouped_count_${_id}})
    if(_from_${_id} EQUAL _to_${_id})
      set(_which "case ${_from_${_id}} of ${_all}")
    else()
      set(_which "cases ${_from_${_id}}-${_to_${_id}} of ${_all}")
    endif()
    if(_from_${_id} EQUAL 1 AND _to_${_id} EQUAL _all)
      list(APPEND _parts "${_suite}")
    elseif(_part_count EQUAL 1)
      list(APPEND _parts "${_suite}")
      set(_name_end "${_which}")
    else()
      list(APPEND _parts "${_suite} ${_which}")
    endif()
  endforeach()
  if(_part_count EQUAL 1)
    if(_from_${_part_ids} EQUAL 1 AND _to_${_part_ids} EQUAL _grouped_count_${_part_ids})
      set(_name "${_parts} (${_program_name}, ${_size} cases)")
    else()
      set(_name "${_parts} (${_program_name}, ${_name_end})")
    endif()
  else()
    list(POP_BACK _parts _last_part)
    string(JOIN ", " _name ${_parts})
    set(_name "${_name} and ${_last_part} (${_program_name}, ${_size} cases)")
  endif()
  _odl_add_group("${_name}" "${_filter}")
  set(_first ${_end})
endwhile()

file(WRITE "${TESTS_FILE}" "${_script}")
