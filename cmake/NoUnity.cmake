# Files that compile alone, outside the unity units of their target (see
# "unity builds" in cmake/Zelta.cmake), by path from the project's root. A
# file lands here when it defines a file-local name (a `static` function or
# variable, an anonymous-namespace class or helper) that another file of the
# same target defines too, or when its own macros would leak into the files
# after it. Renaming the clashing name is the better fix where the file is
# yours to change.
set(ZELTA_NO_UNITY_FILES
  src/ui/framework/windowsettings.cpp
  src/windows/code/dasmnav.cpp
  src/windows/code/dasmpaint.cpp
  src/windows/code/sourcemenus.cpp
  src/windows/code/sourcewindow.cpp
  src/windows/code/srcfileswindow.cpp
  src/windows/console/semihost.cpp
  src/windows/console/terminalwindow.cpp
  src/windows/registers/regmodel_values.cpp
  src/windows/registers/regwindow.cpp
  src/windows/symbols/globalswindow.cpp
  src/windows/symbols/localswindow.cpp
  src/windows/symbols/symwindow.cpp
  src/windows/symbols/watchwindow.cpp
  tests/app/breakpoints/breakpoints_wiring_test.cpp
  tests/app/device_snapshot_test.cpp
  tests/app/device_steps_test.cpp
  tests/app/expr_qemu_oracle_test.cpp
  tests/app/gdb_integration_test.cpp
  tests/app/handlers/cmd_channels_test.cpp
  tests/app/handlers/gdb_peers_test.cpp
  tests/app/handlers/project_test.cpp
  tests/app/handlers/reactions_test.cpp
  tests/app/handlers/robustness_test.cpp
  tests/app/handlers/runcontrol_test.cpp
  tests/app/handlers/session_robustness_test.cpp
  tests/app/handlers/settings_robustness_test.cpp
  tests/app/handlers/source_goto_running_test.cpp
  tests/app/handlers/startup_test.cpp
  tests/app/handlers/target_memory_test.cpp
  tests/app/mainwindow_endtoend_test.cpp
  tests/app/mainwindow_quit_test.cpp
  tests/app/mainwindow_settings_run_test.cpp
  tests/core/instcache_test.cpp
  tests/device/gdb/extension_test.cpp
  tests/device/gdb/hostile_test.cpp
  tests/device/gdb/qemu_peer.cpp
  tests/device/memmap_test.cpp
  tests/device/queue_test.cpp
  tests/ecmascript/elements_test.cpp
  tests/ecmascript/faults_test.cpp
  tests/ecmascript/programs_test.cpp
  tests/ecmascript/texts_test.cpp
  tests/elf/dieindex_test.cpp
  tests/elf/query_cfa_test.cpp
  tests/foundation/app_cfg_test.cpp
  tests/foundation/app_log_test.cpp
  tests/foundation/compress_lzf_test.cpp
  tests/foundation/crash_handler_test.cpp
  tests/foundation/data_carr_test.cpp
  tests/foundation/data_image_test.cpp
  tests/foundation/files_finder_test.cpp
  tests/foundation/text_fmtx_test.cpp
  tests/foundation/text_valuetext_test.cpp
  tests/platform/coreplugins/riscv_plugin_test.cpp
  tests/platform/vexo_sim/debug_test.cpp
  tests/platform/vexo_sim/itblock_test.cpp
  tests/proginfo/dataload_firmware_test.cpp
  tests/proginfo/dataload_records_test.cpp
  tests/proginfo/inline_oracle_test.cpp
  tests/proginfo/srcrange_test.cpp
  tests/proginfo/store_test.cpp
  tests/proginfo/synthetic_store_test.cpp
  tests/project/creation_test.cpp
  tests/project/diagnostics_firmware_test.cpp
  tests/project/diagnostics_test.cpp
  tests/project/project_test.cpp
  tests/project/session_test.cpp
  tests/project/settings_test.cpp
  tests/project/sysvar_test.cpp
  tests/trace/counters_test.cpp
  tests/trace/fifo_test.cpp
  tests/trace/itrace_test.cpp
  tests/trace/memcache_test.cpp
  tests/trace/sections_test.cpp
  tests/ui/widgets/views_test.cpp
  tests/ui/widgets/widgets_test.cpp
  tests/windows/breakpoints/records_test.cpp
  tests/windows/code/sourcefiles_paths_test.cpp
  tests/windows/code/sourceheaderbar_test.cpp
  tests/windows/code/sourcepc_test.cpp
  tests/windows/code/sourcewindowexport_test.cpp
  tests/windows/code/sourcewindowmouse_test.cpp
  tests/windows/code/srcfileswindow_test.cpp
  tests/windows/console/terminal_test.cpp
  tests/windows/registers/selection_test.cpp
  tests/windows/registers/tree_test.cpp
  tests/windows/registers/window_test.cpp
  bench/handlers/handlers_session_bench.cpp
  bench/vexo_sim/vexo_sim_bench.cpp
)

# Files that also compile without the precompiled header: they use a word
# that Qt's headers define as a macro (`slots`, `signals`, `emit`) as a name,
# which the shared header of a Qt-linked target would turn into a syntax
# error. They leave the unity units as well.
set(ZELTA_NO_PCH_FILES
  tests/elf/dieindex_test.cpp
)
