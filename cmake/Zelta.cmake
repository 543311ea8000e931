# Helpers shared by every CMakeLists of the project.

# --- include roots ------------------------------------------------------------
# Each subsystem library sees only its own folder and the folders of the
# subsystems before it in ZELTA_SUBSYSTEMS, so an include of a later
# subsystem's header fails to compile. The root is a folder under the build
# tree holding links to those src folders; include strings stay
# "foundation/...", "elf/..." as everywhere else.

# _zelta_link(<link> <target>): a symbolic link, made once.
function(_zelta_link link target)
  if(NOT IS_SYMLINK ${link} AND NOT EXISTS ${link})
    get_filename_component(_parent ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${_parent})
    file(CREATE_LINK ${target} ${link} SYMBOLIC)
  endif()
endfunction()

# zelta_include_root(<subsystem> <out-var>): the include root of a subsystem
# (a name of ZELTA_SUBSYSTEMS, or "" for everything: platform tests, tools).
function(zelta_include_root sub out)
  set(_all ${ZELTA_SUBSYSTEMS})
  if(sub STREQUAL "")
    list(GET _all -1 sub)
  endif()
  list(FIND _all ${sub} _last)
  if(_last LESS 0)
    message(FATAL_ERROR "zelta_include_root: '${sub}' is not in ZELTA_SUBSYSTEMS")
  endif()
  string(REPLACE "/" "_" _id ${sub})
  set(_root ${PROJECT_BINARY_DIR}/include/${_id})
  set(_src ${PROJECT_SOURCE_DIR}/src)
  foreach(_i RANGE ${_last})
    list(GET _all ${_i} _s)
    # A later subsystem nested in this one (device/gdb in device) must stay
    # out of sight: link the folder's entries one by one instead.
    set(_hidden)
    math(EXPR _next "${_last} + 1")
    list(LENGTH _all _n)
    if(_next LESS _n)
      foreach(_j RANGE ${_next} ${_n})
        if(_j LESS _n)
          list(GET _all ${_j} _t)
          string(FIND "${_t}" "${_s}/" _pos)
          if(_pos EQUAL 0)
            string(LENGTH "${_s}/" _len)
            string(SUBSTRING "${_t}" ${_len} -1 _rest)
            string(REGEX REPLACE "/.*" "" _rest "${_rest}")
            list(APPEND _hidden ${_rest})
          endif()
        endif()
      endforeach()
    endif()
    if(_hidden AND IS_DIRECTORY ${_src}/${_s})
      file(GLOB _entries RELATIVE ${_src}/${_s} ${_src}/${_s}/*)
      foreach(_e ${_entries})
        list(FIND _hidden ${_e} _h)
        if(_h LESS 0)
          _zelta_link(${_root}/${_s}/${_e} ${_src}/${_s}/${_e})
        endif()
      endforeach()
    else()
      # A folder that does not exist yet is linked all the same; the link
      # comes alive when its code arrives.
      _zelta_link(${_root}/${_s} ${_src}/${_s})
    endif()
  endforeach()
  set(${out} ${_root} PARENT_SCOPE)
endfunction()

# _zelta_subsystem_of(<folder> <base> <out-var>): the subsystem a folder
# below <base> (src/, tests/ or bench/) belongs to, "" when none.
function(_zelta_subsystem_of dir base out)
  file(RELATIVE_PATH _rel ${base} ${dir})
  set(_found "")
  foreach(_s ${ZELTA_SUBSYSTEMS})
    if(_rel STREQUAL _s)
      set(_found ${_s})
    endif()
  endforeach()
  set(${out} "${_found}" PARENT_SCOPE)
endfunction()

# _zelta_automoc(<target> <sources...>): moc runs only for targets whose
# sources declare Q_OBJECT (or Q_GADGET); elsewhere it would cost a scan and
# an empty compile per target.
function(_zelta_automoc target)
  foreach(_f ${ARGN})
    if(_f MATCHES "\\.(h|cpp)$" AND EXISTS ${_f})
      file(STRINGS ${_f} _hit REGEX "Q_OBJECT|Q_GADGET" LIMIT_COUNT 1)
      if(_hit)
        set_target_properties(${target} PROPERTIES AUTOMOC ON)
        return()
      endif()
    endif()
  endforeach()
endfunction()

# zelta_subsystem(NAME <target> [RECURSE] [EXCLUDE <sub-folders...>] [DEPS <libs...>])
# One static library per subsystem folder, its sources found by glob so that
# adding a file needs no edit here. RECURSE takes sources from sub-folders too
# (foundation/text, elf/dwarf, ...); without it only the folder itself counts,
# so device/ does not swallow device/gdb/. EXCLUDE leaves sub-folders out.
function(zelta_subsystem)
  cmake_parse_arguments(Z "RECURSE" "NAME" "DEPS;EXCLUDE" ${ARGN})
  if(Z_RECURSE)
    file(GLOB_RECURSE _src CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c
         ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  else()
    file(GLOB _src CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c
         ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  endif()
  foreach(_x ${Z_EXCLUDE})
    list(FILTER _src EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${_x}/")
  endforeach()
  add_library(${Z_NAME} STATIC ${_src})
  _zelta_subsystem_of(${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/src _sub)
  zelta_include_root("${_sub}" _root)
  target_include_directories(${Z_NAME} PUBLIC ${_root})
  target_link_libraries(${Z_NAME} PUBLIC ${Z_DEPS})
  _zelta_automoc(${Z_NAME} ${_src})
endfunction()

# Test and benchmark programs build at -O1 -g1: they are compiled far more
# than they run, and their sources are half of the build.
set(ZELTA_TEST_COMPILE_OPTIONS $<$<NOT:$<CONFIG:Debug>>:-O1> -g1)

# zelta_tests(NAME <exe> [DIR <folder>] [SUBSYSTEM <name>] LIBS <libs...>)
# One GoogleTest executable per test folder; every *.cpp in it is a test file.
# The tests of a subsystem see the same include root as the subsystem, plus
# tests/ (tests/common); folders that are no subsystem (platform stand-ins,
# firmware) see everything.
function(zelta_tests)
  cmake_parse_arguments(Z "" "NAME;DIR;SUBSYSTEM" "LIBS" ${ARGN})
  if(NOT Z_DIR)
    set(Z_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  if(NOT DEFINED Z_SUBSYSTEM)
    _zelta_subsystem_of(${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests Z_SUBSYSTEM)
  endif()
  zelta_include_root("${Z_SUBSYSTEM}" _root)
  file(GLOB _src CONFIGURE_DEPENDS ${Z_DIR}/*.cpp)
  add_executable(${Z_NAME} ${_src})
  target_link_libraries(${Z_NAME} PRIVATE ${Z_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${Z_NAME} PRIVATE ${_root} ${PROJECT_SOURCE_DIR}/tests)
  target_compile_options(${Z_NAME} PRIVATE ${ZELTA_TEST_COMPILE_OPTIONS})
  target_compile_definitions(${Z_NAME} PRIVATE
    ZELTA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ZELTA_BINARY_DIR="${PROJECT_BINARY_DIR}"
    ZELTA_BIN_DIR="${ZELTA_BIN_DIR}"
    ZELTA_FIRMWARE_DIR="${PROJECT_BINARY_DIR}/firmware")
  set_target_properties(${Z_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
  file(GLOB _hdr ${Z_DIR}/*.h)
  _zelta_automoc(${Z_NAME} ${_src} ${_hdr})
  gtest_discover_tests(${Z_NAME}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 600)
endfunction()

# zelta_bench(NAME <exe> SOURCES <files...> LIBS <libs...>)
# Benchmarks build with `cmake --build <dir> --target benches` (CI does,
# after the tests, so they never rot); the default build does not wait on them.
function(zelta_bench)
  cmake_parse_arguments(Z "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${Z_NAME} EXCLUDE_FROM_ALL ${Z_SOURCES})
  # A benchmark may set layers side by side (the reader alone and under the
  # model), so it sees every folder.
  zelta_include_root("" _root)
  target_link_libraries(${Z_NAME} PRIVATE ${Z_LIBS} benchmark::benchmark)
  # tests/ for the fixture helpers the tests share (tests/common), bench/
  # for the benchmarks' own (bench/common).
  target_include_directories(${Z_NAME} PRIVATE ${_root} ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/bench)
  target_compile_definitions(${Z_NAME} PRIVATE
    ZELTA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ZELTA_BINARY_DIR="${PROJECT_BINARY_DIR}"
    ZELTA_FIRMWARE_DIR="${PROJECT_BINARY_DIR}/firmware")
  set_target_properties(${Z_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
  if(NOT TARGET benches)
    add_custom_target(benches)
  endif()
  add_dependencies(benches ${Z_NAME})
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
