# kestrin_add_gtest_suites(TARGET PREFIX [ENVIRONMENT NAME=VALUE...]): one CTest test per suite of
# a GoogleTest executable, listed from the executable after each link (cmake/list_suites.cmake).
function(kestrin_add_gtest_suites target prefix)
  cmake_parse_arguments(ARG "" "" "ENVIRONMENT" ${ARGN})
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
  string(REPLACE ";" "\\;" environment "${ARG_ENVIRONMENT}")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:${target}> -DOUT=${list_file} -DPREFIX=${prefix}
            "-DENVIRONMENT=${environment}" -P ${CMAKE_SOURCE_DIR}/cmake/list_suites.cmake
    VERBATIM)
  file(WRITE "${include_file}"
       "if(EXISTS \"${list_file}\")\n  include(\"${list_file}\")\nelse()\n"
       "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
