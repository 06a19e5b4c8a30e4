# Which folders are programs: the one place that says so. A program is a top-level folder holding
# a main.cpp; it must also hold include/ and src/ with one header and one source per class (a
# header's source has its name), its CMakeLists.txt and its guide, README.md. A folder that holds
# a main.cpp and breaks that convention stops the build (or the tool asking) with a message that
# says what is missing, rather than being quietly left out.
#
# CMakeLists.txt includes this file; every other tool asks it for the list, one name a line, in
# the order of their folder names:
#
#     cmake -P cmake/Programs.cmake

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  cmake_minimum_required(VERSION 3.21)
endif()

function(find_programs out)
  get_filename_component(root "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/.." ABSOLUTE)
  file(GLOB mains RELATIVE "${root}" "${root}/*/main.cpp")
  set(found)
  set(problems)
  foreach(main IN LISTS mains)
    get_filename_component(name "${main}" DIRECTORY)
    set(folder "${root}/${name}")
    foreach(part IN ITEMS include src)
      if(NOT IS_DIRECTORY "${folder}/${part}")
        list(APPEND problems "${name}/ has a main.cpp but no ${part}/ folder")
      endif()
    endforeach()
    foreach(part IN ITEMS CMakeLists.txt README.md)
      if(NOT EXISTS "${folder}/${part}")
        list(APPEND problems "${name}/ has a main.cpp but no ${part}")
      endif()
    endforeach()
    file(GLOB headers RELATIVE "${folder}/include" "${folder}/include/*.h")
    file(GLOB sources RELATIVE "${folder}/src" "${folder}/src/*.cpp")
    if(NOT headers)
      list(APPEND problems "${name}/include/ declares no class (no .h file)")
    endif()
    foreach(header IN LISTS headers)
      string(REGEX REPLACE "\\.h$" ".cpp" source "${header}")
      if(NOT source IN_LIST sources)
        list(APPEND problems "${name}/include/${header} has no src/${source}")
      endif()
    endforeach()
    foreach(source IN LISTS sources)
      string(REGEX REPLACE "\\.cpp$" ".h" header "${source}")
      if(NOT header IN_LIST headers)
        list(APPEND problems "${name}/src/${source} has no include/${header}")
      endif()
    endforeach()
    list(APPEND found "${name}")
  endforeach()
  if(problems)
    list(JOIN problems "\n  " said)
    message(FATAL_ERROR "A program is a folder with main.cpp, include/, src/ (one .h and one .cpp "
                        "per class), CMakeLists.txt and README.md:\n  ${said}")
  endif()
  if(NOT found)
    message(FATAL_ERROR "No program found: no top-level folder of ${root} holds a main.cpp")
  endif()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  find_programs(programs)
  list(JOIN programs "\n" lines)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${lines}")
endif()
