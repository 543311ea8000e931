# Helpers shared by every CMakeLists of the project.

# zelta_subsystem(NAME <target> [RECURSE] [DEPS <libs...>])
# One static library per subsystem folder, its sources found by glob so that
# adding a file needs no edit here. RECURSE takes sources from sub-folders too
# (foundation/text, elf/dwarf, ...); without it only the folder itself counts,
# so device/ does not swallow device/gdb/.
function(zelta_subsystem)
  cmake_parse_arguments(Z "RECURSE" "NAME" "DEPS" ${ARGN})
  if(Z_RECURSE)
    file(GLOB_RECURSE _src CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c
         ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  else()
    file(GLOB _src CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c
         ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  endif()
  add_library(${Z_NAME} STATIC ${_src})
  target_include_directories(${Z_NAME} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${Z_NAME} PUBLIC ${Z_DEPS})
endfunction()

# zelta_tests(NAME <exe> [DIR <folder>] LIBS <libs...>)
# One GoogleTest executable per test folder; every *.cpp in it is a test file.
function(zelta_tests)
  cmake_parse_arguments(Z "" "NAME;DIR" "LIBS" ${ARGN})
  if(NOT Z_DIR)
    set(Z_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB _src CONFIGURE_DEPENDS ${Z_DIR}/*.cpp)
  add_executable(${Z_NAME} ${_src})
  target_link_libraries(${Z_NAME} PRIVATE ${Z_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${Z_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${Z_NAME} PRIVATE
    ZELTA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ZELTA_BINARY_DIR="${PROJECT_BINARY_DIR}"
    ZELTA_BIN_DIR="${ZELTA_BIN_DIR}"
    ZELTA_FIRMWARE_DIR="${PROJECT_BINARY_DIR}/firmware")
  set_target_properties(${Z_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
  gtest_discover_tests(${Z_NAME}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 600)
endfunction()

# zelta_bench(NAME <exe> SOURCES <files...> LIBS <libs...>)
function(zelta_bench)
  cmake_parse_arguments(Z "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${Z_NAME} ${Z_SOURCES})
  target_link_libraries(${Z_NAME} PRIVATE ${Z_LIBS} benchmark::benchmark)
  target_include_directories(${Z_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_compile_definitions(${Z_NAME} PRIVATE
    ZELTA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ZELTA_BINARY_DIR="${PROJECT_BINARY_DIR}"
    ZELTA_FIRMWARE_DIR="${PROJECT_BINARY_DIR}/firmware")
  set_target_properties(${Z_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
endfunction()

# zelta_add_subfolders(): adds every folder below the current one, one or two
# levels deep, that has a CMakeLists.txt (tests/elf, tests/platform/vexo_sim).
function(zelta_add_subfolders)
  file(GLOB _dirs LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/* ${CMAKE_CURRENT_SOURCE_DIR}/*/*)
  list(SORT _dirs)
  foreach(d ${_dirs})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${d} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/CMakeLists.txt)
      add_subdirectory(${d})
    endif()
  endforeach()
endfunction()
