# Writes the CTest tests of one GoogleTest program: one test per test suite, run as
# "--gtest_filter=<suite>.*". A process per suite rather than per test: most of a small
# test's time under the sanitizers is the start of a large program, and the tests of a
# program are written to pass together in one process.
#
# Tests whose suite is instantiated under the name "Apart" (INSTANTIATE_TEST_SUITE_P(Apart,
# Suite, ...), listed as "Apart/Suite") are the exception: each is a CTest test of its own,
# named and filtered "Apart/Suite.Test/Parameter", so that the long cases of one suite run
# side by side under `ctest -j`.
#
#   cmake -D PROGRAM=... -D OUTPUT=... -D LABEL=... -D SERIAL=0|1 -D WORKDIR=... -P suite_tests.cmake
#
# Suites with "Golden" in the name of the suite or of one of its tests also carry the label
# "golden", so that the golden pictures are regenerated with `ctest -L golden`.

execute_process(COMMAND "${PROGRAM}" --gtest_list_tests
  OUTPUT_VARIABLE listing RESULT_VARIABLE result TIMEOUT 60 WORKING_DIRECTORY "${WORKDIR}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${result}):\n${listing}")
endif()

string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
# The CTest tests (`entries`), each with its filter and whether it is golden.
set(entries "")
macro(add_entry name filter)
  list(APPEND entries "${name}")
  set(filter_${name} "${filter}")
  set(golden_${name} OFF)
  if("${name}" MATCHES "Golden")
    set(golden_${name} ON)
  endif()
endmacro()

set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^Running main\\(\\)")
    continue()
  elseif(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    set(apart OFF)
    if(suite MATCHES "^Apart/")
      set(apart ON)
    else()
      add_entry("${suite}" "${suite}.*")
    endif()
  elseif(line MATCHES "^  ([^ ]+)" AND suite)
    set(test "${CMAKE_MATCH_1}")
    if(apart)
      add_entry("${suite}.${test}" "${suite}.${test}")
    elseif(test MATCHES "Golden")
      set(golden_${suite} ON)
    endif()
  endif()
endforeach()

set(script "")
foreach(entry IN LISTS entries)
  set(labels "${LABEL}")
  if(golden_${entry})
    list(APPEND labels golden)
  endif()
  string(APPEND script
    "add_test([==[${entry}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${filter_${entry}}]==])\n"
    "set_tests_properties([==[${entry}]==] PROPERTIES LABELS [==[${labels}]==]"
    " WORKING_DIRECTORY [==[${WORKDIR}]==]")
  if(SERIAL)
    string(APPEND script " RUN_SERIAL TRUE")
  endif()
  string(APPEND script ")\n")
endforeach()
file(WRITE "${OUTPUT}" "${script}")
