# Lists the tests a GoogleTest executable contains, one "Suite.Name" a line, into OUT; run by the
# build after each link of the executable. Fails, and leaves no list, when the executable cannot
# show that it ran and listed every test it contains: a list it never wrote, one without tests,
# or one shorter than the executable's own count.
#   cmake -D EXE=<test executable> -D OUT=<list file> [-D EMULATOR=<command;args>] -P list_gtest_cases.cmake
foreach(required EXE OUT)
    if(NOT DEFINED ${required})
        message(FATAL_ERROR "list_gtest_cases.cmake needs -D ${required}=...")
    endif()
endforeach()
get_filename_component(name "${EXE}" NAME)
get_filename_component(folder "${OUT}" DIRECTORY)
get_filename_component(json "${OUT}" NAME)
set(json "${json}.json")  # relative to the working folder: an emulator may not map absolute paths
set(how "${name}")
if(EMULATOR)
    list(JOIN EMULATOR " " how)
    set(how "${how} ${name}")
endif()

file(REMOVE "${OUT}" "${folder}/${json}")
unset(ENV{GTEST_FILTER})  # a filter left in the environment would shorten the list
# Files, not pipes: a Wine service started by this run may outlive it, holding what it inherited.
execute_process(COMMAND ${EMULATOR} "${EXE}" --gtest_list_tests "--gtest_output=json:${json}"
    WORKING_DIRECTORY "${folder}"
    RESULT_VARIABLE status
    OUTPUT_FILE "${folder}/${json}.out"
    ERROR_FILE "${folder}/${json}.err")
file(READ "${folder}/${json}.out" listing)
file(READ "${folder}/${json}.err" errors)
file(REMOVE "${folder}/${json}.out" "${folder}/${json}.err")
set(printed "${listing}${errors}")
if(printed STREQUAL "")
    set(printed " nothing")
else()
    set(printed ":\n${printed}")
endif()

if(NOT status EQUAL 0)
    message(FATAL_ERROR "Listing the tests with `${how}` failed (exit status ${status}); it printed${printed}")
endif()
if(NOT EXISTS "${folder}/${json}")
    message(FATAL_ERROR "`${how}` exited 0 but wrote no list of its tests, so it may not have run at "
                        "all; it printed${printed}")
endif()
file(READ "${folder}/${json}" report)
file(REMOVE "${folder}/${json}")

# The report names every test the executable contains; its printed list, those it would run.
string(JSON total GET "${report}" tests)
string(JSON suites LENGTH "${report}" testsuites)
set(cases "")
if(suites GREATER 0)
    math(EXPR last_suite "${suites} - 1")
    foreach(i RANGE ${last_suite})
        string(JSON suite GET "${report}" testsuites ${i} name)
        string(JSON tests LENGTH "${report}" testsuites ${i} testsuite)
        math(EXPR last_test "${tests} - 1")
        foreach(j RANGE ${last_test})
            string(JSON test GET "${report}" testsuites ${i} testsuite ${j} name)
            string(APPEND cases "${suite}.${test}\n")
        endforeach()
    endforeach()
endif()
string(REGEX MATCHALL "(^|\n)  [^ \r\n]" names "${listing}")
list(LENGTH names names)
string(REGEX MATCHALL "\n" listed "${cases}")
list(LENGTH listed listed)

if(total EQUAL 0 OR listed EQUAL 0)
    message(FATAL_ERROR "`${how}` lists no tests; it printed${printed}")
endif()
if(NOT names EQUAL total OR NOT listed EQUAL total)
    message(FATAL_ERROR "`${how}` lists ${names} of the ${total} tests it contains "
                        "(its report names ${listed}); it printed${printed}")
endif()
file(WRITE "${OUT}.new" "${cases}")
file(RENAME "${OUT}.new" "${OUT}")
