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

# _zelta_bare_no_unity(<out-var>): true when the caller's arguments hold a
# NO_UNITY without files (the whole target compiles file by file).
macro(_zelta_bare_no_unity out)
  set(${out} OFF)
  if("NO_UNITY" IN_LIST Z_KEYWORDS_MISSING_VALUES)
    set(${out} ON)
  endif()
endmacro()

# zelta_subsystem(NAME <target> [RECURSE] [EXCLUDE <sub-folders...>] [DEPS <libs...>]
#                 [UNITY] [NO_UNITY [<files...>]])
# One static library per subsystem folder, its sources found by glob so that
# adding a file needs no edit here. RECURSE takes sources from sub-folders too
# (foundation/text, elf/dwarf, ...); without it only the folder itself counts,
# so device/ does not swallow device/gdb/. EXCLUDE leaves sub-folders out.
# UNITY and NO_UNITY: see zelta_unity below.
function(zelta_subsystem)
  cmake_parse_arguments(Z "RECURSE;UNITY" "NAME" "DEPS;EXCLUDE;NO_UNITY" ${ARGN})
  _zelta_bare_no_unity(_bare)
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
  _zelta_register(${Z_NAME} lib "${Z_UNITY}" "${_bare}" ${Z_NO_UNITY})
endfunction()

# Test and benchmark programs build at -O1 -g1: they are compiled far more
# than they run, and their sources are half of the build. The sanitizer
# build compiles everything at the level it chooses (ZELTA_TEST_OPT_LEVEL).
set(ZELTA_TEST_OPT_LEVEL "-O1" CACHE STRING "Optimisation level of the test and benchmark programs in optimised builds")
set(ZELTA_TEST_COMPILE_OPTIONS $<$<NOT:$<CONFIG:Debug>>:${ZELTA_TEST_OPT_LEVEL}> -g1)

# _zelta_links_to(<libs> <lib> <out-var>): whether <lib> is among <libs> or
# what they link, however deep.
function(_zelta_links_to libs lib out)
  set(_seen)
  set(_todo ${libs})
  set(_found FALSE)
  while(_todo)
    list(POP_FRONT _todo _l)
    if(_l STREQUAL lib)
      set(_found TRUE)
      break()
    endif()
    list(FIND _seen "${_l}" _s)
    if(_s GREATER_EQUAL 0 OR NOT TARGET ${_l})
      continue()
    endif()
    list(APPEND _seen ${_l})
    get_target_property(_deps ${_l} INTERFACE_LINK_LIBRARIES)
    if(_deps)
      list(APPEND _todo ${_deps})
    endif()
  endwhile()
  set(${out} ${_found} PARENT_SCOPE)
endfunction()

# zelta_tests(NAME <exe> [DIR <folder>] [SUBSYSTEM <name>] LIBS <libs...>
#             [UNITY] [SERIAL] [NO_UNITY [<files...>]])
# One GoogleTest executable per test folder; every *.cpp in it is a test file.
# The tests of a subsystem see the same include root as the subsystem, plus
# tests/ (tests/common); folders that are no subsystem (platform stand-ins,
# firmware) see everything.
function(zelta_tests)
  cmake_parse_arguments(Z "UNITY;SERIAL" "NAME;DIR;SUBSYSTEM" "LIBS;NO_UNITY" ${ARGN})
  _zelta_bare_no_unity(_bare)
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
  # A program linked with the device stops the device's thread when its run ends.
  _zelta_links_to("${Z_LIBS}" zelta_device _device)
  if(_device)
    target_sources(${Z_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests/common/device_env.cpp)
  endif()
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
  _zelta_register(${Z_NAME} test "${Z_UNITY}" "${_bare}" ${Z_NO_UNITY})
  # Listing a GUI test program starts Qt first: seconds on a loaded machine,
  # where the default five-second limit fails the whole program's tests.
  # SERIAL: tests that measure what a window repaints within a step, which a
  # machine loaded by the other tests' simulators can stretch.
  set(_serial FALSE)
  if(Z_SERIAL)
    set(_serial TRUE)
  endif()
  set(_path)
  if(ZELTA_TEST_PATH)
    set(_path ENVIRONMENT_MODIFICATION "${ZELTA_TEST_PATH}")
  endif()
  gtest_discover_tests(${Z_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ${_path}
               TIMEOUT 600 RUN_SERIAL ${_serial})
endfunction()

# zelta_bench(NAME <exe> SOURCES <files...> LIBS <libs...> [UNITY] [NO_UNITY [<files...>]])
# Benchmarks build with `cmake --build <dir> --target benches` (CI builds
# them in the same pass as the tests, so they never rot and share the
# libraries and precompiled headers); the default build does not wait on them.
function(zelta_bench)
  cmake_parse_arguments(Z "UNITY" "NAME" "SOURCES;LIBS;NO_UNITY" ${ARGN})
  _zelta_bare_no_unity(_bare)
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
  _zelta_register(${Z_NAME} bench "${Z_UNITY}" "${_bare}" ${Z_NO_UNITY})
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

# The compile options of the code that goes into the program (the subsystem
# libraries): see zelta_finish.
set(ZELTA_PROGRAM_SECTIONS -ffunction-sections -fdata-sections)

# --- build cost: precompiled headers and unity builds -------------------------
# Most of a cold build is the compiler reading the same Qt, GoogleTest and
# standard headers again for every file. Every target made by the helpers
# above gets a precompiled header of those (never of our own headers, which
# change); targets compiled alike share one, built once by a small owner
# target (CMake's REUSE_FROM). `scripts/build_report.py build` shows what a
# build cost per target and per file.
#
# Unity builds compile a target's files a few at a time as one unit. A
# target builds that way when its folder is in ZELTA_UNITY_FOLDERS or when it
# is made with the UNITY keyword of the helpers; a bare NO_UNITY keeps a
# target file by file. The folders, by default, are those where the same
# heavy headers recur in every file: tests, bench and src/ui
# (-DZELTA_UNITY_FOLDERS="" turns unity builds off). Targets in those three
# folders get the precompiled headers when ZELTA_PCH is on; the other
# libraries read few of those headers per file and keep their own build.
# Precompiled headers stay off by default: measured on test programs, they
# cost more compile seconds (building and loading the shared header) than
# they saved; the unity units carry the saving instead.
#
# Files of one unit share file-local names: two files that each define a
# `static` helper or an anonymous-namespace class of the same name cannot
# join one unit. Such a file is listed in cmake/NoUnity.cmake (or in the
# NO_UNITY <files...> of its target) and compiles alone, or one name is
# renamed. A clash fails the build with a "redefinition" (or "conflicting
# declaration") error between two files "included from .../unity_N_cxx.cxx";
# nothing is silently dropped. `-DZELTA_UNITY_BATCH_SIZE=0` puts every file
# of a target into one unit: that build finds every clash a later batching
# of the same files could meet.
option(ZELTA_PCH "Precompiled headers for the Qt, GoogleTest and standard headers" OFF)
option(ZELTA_UNITY "Unity builds of the targets in ZELTA_UNITY_FOLDERS or made with UNITY" ON)
set(ZELTA_UNITY_BATCH_SIZE 8 CACHE STRING "Files per unit of a unity build (0: a target's files in one unit)")
set(ZELTA_UNITY_FOLDERS "tests;bench;src/ui" CACHE STRING
  "Folders whose targets build in unity units and with precompiled headers (tests;bench;src/ui)")
include(${CMAKE_CURRENT_LIST_DIR}/NoUnity.cmake)

# _zelta_register(<target> <lib|test|bench> <unity> <no-unity-bare> [no-unity files...]):
# remembers the target for zelta_finish() and decides on its unity build.
function(_zelta_register target kind unity bare)
  set_property(TARGET ${target} PROPERTY ZELTA_KIND ${kind})
  set_property(GLOBAL APPEND PROPERTY ZELTA_TARGETS ${target})
  file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  # The GUI libraries, test and benchmark programs: the targets whose files
  # read Qt Widgets or GoogleTest, where precompiled headers pay.
  set(_heavy OFF)
  foreach(_d tests bench src/ui)
    if(_rel STREQUAL _d OR _rel MATCHES "^${_d}/")
      set(_heavy ON)
    endif()
  endforeach()
  set_property(TARGET ${target} PROPERTY ZELTA_HEAVY ${_heavy})
  set(_on OFF)
  foreach(_d ${ZELTA_UNITY_FOLDERS})
    if(_rel STREQUAL _d OR _rel MATCHES "^${_d}/")
      set(_on ON)
    endif()
  endforeach()
  if(unity)
    set(_on ON)
  endif()
  if(bare)
    set(_on OFF)
  endif()
  if(_on AND ZELTA_UNITY)
    set_target_properties(${target} PROPERTIES
      UNITY_BUILD ON UNITY_BUILD_MODE BATCH UNITY_BUILD_BATCH_SIZE ${ZELTA_UNITY_BATCH_SIZE}
      UNITY_BUILD_CODE_BEFORE_INCLUDE
        "/* unity build (cmake/Zelta.cmake): a clash between two files here goes to cmake/NoUnity.cmake */")
    # A fixture in an anonymous namespace is normal in a test file; in a
    # unit the file counts as a header, and GCC would warn that TEST_F's
    # class derives from it.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
    zelta_no_unity(${target} ${ARGN})
  endif()
endfunction()

# zelta_no_unity(<target> <files...>): files of <target> that compile alone,
# outside its unity units (relative to the current folder, or absolute).
function(zelta_no_unity target)
  foreach(_f ${ARGN})
    get_filename_component(_abs ${_f} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    set_source_files_properties(${_abs} TARGET_DIRECTORY ${target}
      PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
endfunction()

# _zelta_no_unity_listed(<target>): the files of <target> named in
# ZELTA_NO_UNITY_FILES (cmake/NoUnity.cmake) leave its units; those named in
# ZELTA_NO_PCH_FILES leave its units and its precompiled header too. Run at
# the end, when sources added by target_sources() are in too.
function(_zelta_no_unity_listed target)
  get_target_property(_srcs ${target} SOURCES)
  get_target_property(_dir ${target} SOURCE_DIR)
  foreach(_s ${_srcs})
    get_filename_component(_abs ${_s} ABSOLUTE BASE_DIR ${_dir})
    file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR} ${_abs})
    if(_rel IN_LIST ZELTA_NO_PCH_FILES)
      set_source_files_properties(${_abs} TARGET_DIRECTORY ${target}
        PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON SKIP_PRECOMPILE_HEADERS ON)
    elseif(_rel IN_LIST ZELTA_NO_UNITY_FILES)
      set_source_files_properties(${_abs} TARGET_DIRECTORY ${target}
        PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# The headers precompiled, by what the target links.
set(ZELTA_PCH_STD
  <algorithm> <array> <atomic> <chrono> <cmath> <cstdarg> <cstdint> <cstdio> <cstdlib>
  <cstring> <functional> <limits> <map> <memory> <mutex> <set> <sstream> <string> <thread>
  <unordered_map> <utility> <vector>)
set(ZELTA_PCH_QTCORE
  <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QElapsedTimer> <QFile> <QFileInfo>
  <QHash> <QList> <QMap> <QMetaType> <QMutex> <QMutexLocker> <QObject> <QPointer> <QProcess>
  <QRegularExpression> <QSet> <QString> <QStringList> <QTemporaryDir> <QTextStream> <QThread>
  <QTimer> <QVariant> <QVector>)
set(ZELTA_PCH_QTGUI
  <QColor> <QFont> <QFontMetrics> <QGuiApplication> <QIcon> <QKeyEvent> <QMouseEvent>
  <QPainter> <QPalette> <QPixmap>)
set(ZELTA_PCH_QTWIDGETS
  <QAbstractItemView> <QAction> <QApplication> <QCheckBox> <QComboBox> <QDialog>
  <QDialogButtonBox> <QDockWidget> <QFrame> <QGridLayout> <QGroupBox> <QHBoxLayout>
  <QHeaderView> <QLabel> <QLineEdit> <QMainWindow> <QMenu> <QMessageBox> <QPlainTextEdit>
  <QPushButton> <QScrollBar> <QStyle> <QTabBar> <QTabWidget> <QToolBar> <QToolButton>
  <QTreeView> <QVBoxLayout> <QWidget>)
set(ZELTA_PCH_QTTEST <QSignalSpy> <QTest>)
set(ZELTA_PCH_GTEST <gtest/gtest.h>)
set(ZELTA_PCH_BENCHMARK <benchmark/benchmark.h>)

# _zelta_link_closure(<target> <out-var>): every target and library name
# <target> links, directly or through others.
function(_zelta_link_closure target out)
  set(_seen)
  get_target_property(_todo ${target} LINK_LIBRARIES)
  if(NOT _todo)
    set(_todo)
  endif()
  while(_todo)
    list(POP_FRONT _todo _l)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" _l "${_l}")
    if(_l MATCHES "^\\$<" OR _l IN_LIST _seen)
      continue()
    endif()
    list(APPEND _seen ${_l})
    if(TARGET ${_l})
      get_target_property(_alias ${_l} ALIASED_TARGET)
      if(_alias)
        list(APPEND _todo ${_alias})
      endif()
      get_target_property(_next ${_l} INTERFACE_LINK_LIBRARIES)
      if(_next)
        list(APPEND _todo ${_next})
      endif()
    endif()
  endwhile()
  set(${out} ${_seen} PARENT_SCOPE)
endfunction()

# zelta_finish(): called once at the end of the top-level CMakeLists, when
# every target exists: gives each registered target its precompiled header.
# _zelta_check_folders(): every CMakeLists.txt below src/, tests/, bench/,
# platform/ and firmware/ is read by the build; a folder moved deeper than
# its parent's glob reaches would otherwise drop its targets without a word.
function(_zelta_check_folders)
  set(_read)
  set(_todo ${PROJECT_SOURCE_DIR})
  while(_todo)
    list(POP_FRONT _todo _d)
    list(APPEND _read ${_d})
    get_property(_subs DIRECTORY ${_d} PROPERTY SUBDIRECTORIES)
    list(APPEND _todo ${_subs})
  endwhile()
  set(_lists)
  foreach(_top src tests bench platform firmware)
    # A top folder the options leave out (-DZELTA_BENCH=OFF) is not checked.
    if(${PROJECT_SOURCE_DIR}/${_top} IN_LIST _read)
      file(GLOB_RECURSE _more ${PROJECT_SOURCE_DIR}/${_top}/*/CMakeLists.txt)
      list(APPEND _lists ${_more})
    endif()
  endforeach()
  foreach(_l ${_lists})
    get_filename_component(_d ${_l} DIRECTORY)
    if(NOT _d IN_LIST _read)
      file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR} ${_d})
      message(FATAL_ERROR "${_rel}/CMakeLists.txt is never read: add its folder from the folder above it")
    endif()
  endforeach()
endfunction()

function(zelta_finish)
  _zelta_check_folders()
  get_property(_targets GLOBAL PROPERTY ZELTA_TARGETS)
  foreach(t ${_targets})
    _zelta_no_unity_listed(${t})
    # The program's code and data in a section per function and per object:
    # the link drops what nothing reaches and lays out the start-up code
    # together (src/app/CMakeLists.txt).
    get_target_property(_kind ${t} ZELTA_KIND)
    if(_kind STREQUAL "lib")
      target_compile_options(${t} PRIVATE ${ZELTA_PROGRAM_SECTIONS})
    endif()
  endforeach()
  if(NOT ZELTA_PCH)
    return()
  endif()
  foreach(t ${_targets})
    get_target_property(_heavy ${t} ZELTA_HEAVY)
    if(NOT _heavy)
      continue()
    endif()
    # A precompiled header that does not fit a file (other definitions,
    # other options) is otherwise skipped without a word, and the file pays
    # for every header again.
    target_compile_options(${t} PRIVATE -Winvalid-pch)
    _zelta_link_closure(${t} _libs)
    if(Qt6::Test IN_LIST _libs)
      # Qt Test defines the target's own folders (for QFINDTESTDATA, which
      # GoogleTest programs do not use); a definition that differs per
      # target would make every member reject the shared header.
      target_compile_options(${t} PRIVATE -UQT_TESTCASE_BUILDDIR -UQT_TESTCASE_SOURCEDIR)
    endif()
  endforeach()
  set(_families)
  foreach(t ${_targets})
    get_target_property(_kind ${t} ZELTA_KIND)
    get_target_property(_heavy ${t} ZELTA_HEAVY)
    if(NOT _heavy)
      # The other libraries read few of these headers per file; a shared
      # header would cost them more than it saves.
      continue()
    endif()
    _zelta_link_closure(${t} _libs)
    # The family: targets compiled with the same options and the same
    # library headers in sight can share one precompiled header.
    set(_key ${_kind})
    set(_hdr ${ZELTA_PCH_STD})
    set(_owner_libs)
    foreach(_c Core Gui Widgets Network Test Core5Compat)
      if(Qt6::${_c} IN_LIST _libs)
        string(APPEND _key "_${_c}")
        list(APPEND _owner_libs Qt6::${_c})
      endif()
    endforeach()
    foreach(_c Core Gui Widgets Test)
      string(TOUPPER ${_c} _u)
      if(Qt6::${_c} IN_LIST _libs)
        list(APPEND _hdr ${ZELTA_PCH_QT${_u}})
      endif()
    endforeach()
    if(GTest::gtest IN_LIST _libs)
      string(APPEND _key "_gtest")
      list(APPEND _hdr ${ZELTA_PCH_GTEST})
      list(APPEND _owner_libs GTest::gtest)
    endif()
    if(benchmark::benchmark IN_LIST _libs)
      string(APPEND _key "_bench")
      list(APPEND _hdr ${ZELTA_PCH_BENCHMARK})
      list(APPEND _owner_libs benchmark::benchmark)
    endif()
    # Targets compiled with other options (their own flags, hidden
    # visibility) share only with targets compiled alike.
    get_target_property(_opts ${t} COMPILE_OPTIONS)
    get_target_property(_vis ${t} CXX_VISIBILITY_PRESET)
    string(MD5 _h "${_opts}|${_vis}")
    string(SUBSTRING ${_h} 0 6 _h)
    string(APPEND _key "_${_h}")
    if(NOT _key IN_LIST _families)
      list(APPEND _families ${_key})
      set(_fam_${_key}_kind ${_kind})
      set(_fam_${_key}_hdr ${_hdr})
      set(_fam_${_key}_libs ${_owner_libs})
      set(_fam_${_key}_opts "${_opts}")
      set(_fam_${_key}_vis "${_vis}")
      set(_fam_${_key}_members)
    endif()
    list(APPEND _fam_${_key}_members ${t})
  endforeach()

  foreach(f ${_families})
    list(LENGTH _fam_${f}_members _n)
    list(TRANSFORM _fam_${f}_hdr PREPEND "$<$<COMPILE_LANGUAGE:CXX>:" OUTPUT_VARIABLE _pch)
    list(TRANSFORM _pch APPEND ">")
    if(_n EQUAL 1)
      foreach(t ${_fam_${f}_members})
        target_precompile_headers(${t} PRIVATE ${_pch})
      endforeach()
      continue()
    endif()
    # The owner compiles exactly as its members do: a static library's
    # objects are position independent (-fPIC), a program's are -fPIE.
    set(_owner zelta_pch_${f})
    add_library(${_owner} OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch_owner.cpp)
    target_link_libraries(${_owner} PRIVATE ${_fam_${f}_libs})
    set_property(TARGET ${_owner} PROPERTY COMPILE_OPTIONS "${_fam_${f}_opts}")
    if(_fam_${f}_vis)
      set_property(TARGET ${_owner} PROPERTY CXX_VISIBILITY_PRESET ${_fam_${f}_vis})
    endif()
    if(NOT _fam_${f}_kind STREQUAL "lib")
      set_target_properties(${_owner} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
      target_compile_options(${_owner} PRIVATE -fPIE)
    endif()
    target_precompile_headers(${_owner} PRIVATE ${_pch})
    foreach(t ${_fam_${f}_members})
      target_precompile_headers(${t} REUSE_FROM ${_owner})
    endforeach()
  endforeach()
endfunction()

# The tests' python3 is the system's, where scripts/setup.sh installs the
# modules they use (numpy, pyelftools); a version manager's shim found first
# in PATH costs seconds per start on a busy machine. Tests that run
# "python3" by name find it first in a folder of the build.
find_program(ZELTA_SYSTEM_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(ZELTA_SYSTEM_PYTHON3)
  set(ZELTA_TEST_PYTHON3 ${ZELTA_SYSTEM_PYTHON3})
else()
  find_program(ZELTA_TEST_PYTHON3 python3)
endif()
set(ZELTA_TEST_PATH "")
if(ZELTA_TEST_PYTHON3)
  set(_bin ${PROJECT_BINARY_DIR}/test-path)
  file(MAKE_DIRECTORY ${_bin})
  file(CREATE_LINK ${ZELTA_TEST_PYTHON3} ${_bin}/python3 SYMBOLIC)
  set(ZELTA_TEST_PATH "PATH=path_list_prepend:${_bin}")
endif()
