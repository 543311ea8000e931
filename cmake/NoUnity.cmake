# Files that compile alone, outside the unity units of their target (see
# "unity builds" in cmake/Zelta.cmake), by path from the project's root. A
# file lands here when it defines a file-local name (a `static` function or
# variable, an anonymous-namespace class or helper) that another file of the
# same target defines too, or when its own macros would leak into the files
# after it. Renaming the clashing name is the better fix where the file is
# yours to change.
set(ZELTA_NO_UNITY_FILES
  src/ui/windows/console/semihost.cpp
  src/ui/windows/console/terminalwindow.cpp
  src/ui/windows/registers/regmodel_values.cpp
  src/ui/windows/registers/regwindow.cpp
  src/ui/windows/symbols/globalswindow.cpp
  src/ui/windows/symbols/localswindow.cpp
  src/ui/windows/symbols/symwindow.cpp
  src/ui/windows/symbols/watchwindow.cpp
  tests/device/gdb/qemu_peer.cpp
  tests/ui/windows/console/terminal_test.cpp
  tests/ui/windows/registers/selection_test.cpp
  tests/ui/windows/registers/tree_test.cpp
  tests/ui/windows/registers/window_test.cpp
)

# Files that also compile without the precompiled header: they use a word
# that Qt's headers define as a macro (`slots`, `signals`, `emit`) as a name,
# which the shared header of a Qt-linked target would turn into a syntax
# error. They leave the unity units as well.
set(ZELTA_NO_PCH_FILES
)
