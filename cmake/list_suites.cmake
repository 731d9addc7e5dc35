# Writes one CTest test per GoogleTest suite of a test executable: each suite runs in a process
# of its own (suites stay independent of each other's leftovers) without paying a process start
# for every single test. Run after each link of the executable.
# -DEXE=executable -DOUT=file to write -DPREFIX=test name prefix [-DENVIRONMENT=NAME=VALUE;...]
execute_process(COMMAND "${EXE}" --gtest_list_tests OUTPUT_VARIABLE listing RESULT_VARIABLE status
                TIMEOUT 60)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${EXE} --gtest_list_tests failed: ${status}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(content "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.")
    set(suite "${CMAKE_MATCH_1}")
    if(suite MATCHES "^DISABLED_")
      continue()
    endif()
    string(APPEND content "add_test(\"${PREFIX}.${suite}\" \"${EXE}\" \"--gtest_filter=${suite}.*\")\n")
    if(ENVIRONMENT)
      string(APPEND content "set_tests_properties(\"${PREFIX}.${suite}\" PROPERTIES ENVIRONMENT \"${ENVIRONMENT}\")\n")
    endif()
  endif()
endforeach()
file(WRITE "${OUT}.new" "${content}")
file(RENAME "${OUT}.new" "${OUT}")
