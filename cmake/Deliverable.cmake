# add_deliverable(NAME CLASSES <class>... TESTS <test source>...)
#
# Every program is built the same way: a library of its classes (one header in include/ and one
# source in src/ per class), the program from main.cpp linked to it, and a test executable linked to
# the library and to the shared test support. The tests find the built program through the
# compile definition PROGRAM_PATH.
function(add_deliverable name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "CLASSES;TESTS")

  set(sources)
  foreach(class IN LISTS arg_CLASSES)
    list(APPEND sources src/${class}.cpp)
  endforeach()

  add_library(${name}_classes STATIC ${sources})
  target_include_directories(${name}_classes PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  target_link_libraries(${name}_classes PUBLIC project_options)

  add_executable(${name} main.cpp)
  target_link_libraries(${name} PRIVATE ${name}_classes program_options)
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  if(BUILD_TESTING)
    add_executable(${name}_tests ${arg_TESTS})
    target_link_libraries(${name}_tests PRIVATE ${name}_classes test_support GTest::gtest_main)
    target_compile_definitions(${name}_tests PRIVATE PROGRAM_PATH="$<TARGET_FILE:${name}>")
    add_dependencies(${name}_tests ${name})
    gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST TEST_PREFIX "${name}.")
  endif()
endfunction()
