# Writes the CTest tests of one GoogleTest program: one test per test suite, run as
# "--gtest_filter=<suite>.*". A process per suite rather than per test: most of a small
# test's time under the sanitizers is the start of a large program, and the tests of a
# program are written to pass together in one process.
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
set(suites "")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^Running main\\(\\)")
    continue()
  elseif(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(golden_${suite} OFF)
    if(suite MATCHES "Golden")
      set(golden_${suite} ON)
    endif()
  elseif(line MATCHES "^  ([^ ]+)" AND suite)
    if(CMAKE_MATCH_1 MATCHES "Golden")
      set(golden_${suite} ON)
    endif()
  endif()
endforeach()

set(script "")
foreach(suite IN LISTS suites)
  set(labels "${LABEL}")
  if(golden_${suite})
    list(APPEND labels golden)
  endif()
  string(APPEND script
    "add_test([==[${suite}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n"
    "set_tests_properties([==[${suite}]==] PROPERTIES LABELS [==[${labels}]==]"
    " WORKING_DIRECTORY [==[${WORKDIR}]==]")
  if(SERIAL)
    string(APPEND script " RUN_SERIAL TRUE")
  endif()
  string(APPEND script ")\n")
endforeach()
file(WRITE "${OUTPUT}" "${script}")
