# Runs one test of a GoogleTest executable and passes only on the executable's own word that
# the test ran and passed (or was skipped): an exit status of 0 alone may come from an emulator
# that ran nothing, or from a filter that matched no test.
#   cmake -D EXE=<test executable> -D CASE=<Suite.Name> [-D EMULATOR=<command;args>] -P run_gtest_case.cmake
#   cmake -D FAILURE=<message> -P run_gtest_case.cmake   fails with that message
if(DEFINED FAILURE)
    message(FATAL_ERROR "${FAILURE}")
endif()
foreach(required EXE CASE)
    if(NOT DEFINED ${required})
        message(FATAL_ERROR "run_gtest_case.cmake needs -D ${required}=...")
    endif()
endforeach()

execute_process(COMMAND ${EMULATOR} "${EXE}" "--gtest_filter=${CASE}" --gtest_color=no
    RESULT_VARIABLE status
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
message("${output}")

string(FIND "${output}" "[==========] 1 test from 1 test suite ran." ran_one)
string(FIND "${output}" "[       OK ] ${CASE} (" passed)
string(FIND "${output}" "[  SKIPPED ] ${CASE} (" skipped)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${CASE} failed (exit status ${status})")
endif()
if(ran_one EQUAL -1 OR (passed EQUAL -1 AND skipped EQUAL -1))
    message(FATAL_ERROR "${CASE}: the test executable exited 0 without reporting that this test ran")
endif()
