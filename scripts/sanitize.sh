#!/usr/bin/env bash
# sanitize.sh [build folder]: the sanitizer build (AddressSanitizer and
# UndefinedBehaviorSanitizer, asserts on) of the suites whose tests prove
# "no crash" on hostile input: mutated programs, scripts, instruction
# streams and record files, truncated seeds, malformed calls, hostile
# register description files, hostile trace reads into the instruction
# trace window and the timeline's engine, odd plot sizes and wheel steps,
# the timeline window's settings and times from a user file, the code
# profile's stores and patterns, search texts and odd files searched,
# mutated snapshot lines of a user file, misbehaving plug-ins (scripts and
# native libraries), and the watch window's model. The rest of the suite
# runs in the normal build only.
#
# sanitize.sh --thread [build folder]: the ThreadSanitizer build (default
# folder build-tsan) of the suites whose tests run our code on several
# threads at once: workers printing to the console while the GUI thread
# shows the lines and while the window goes, the device thread stepping
# the simulated target while the GUI thread disassembles through a
# disassembly script, and a program file read ahead of its open while the
# opening thread goes on. Qt, glib and the CPU emulator are not built with
# ThreadSanitizer; scripts/tsan.supp names what of theirs it cannot judge.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=address
if [ "${1:-}" = "--thread" ]; then
  mode=thread
  shift
fi
jobs=${JOBS:-$(nproc)}
start=$(date +%s)
if [ "$mode" = thread ]; then
  build=${1:-build-tsan}
  suites='Console\.WorkersPrintInOrder|ConsoleAlone\.|DasmPlugins\.|ElfPrefetch\.|ModelThreads\.'
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZELTA_SANITIZE=thread -DZELTA_ASSERTS=ON -DZELTA_BENCH=OFF >/dev/null
  cmake --build "$build" -j "$jobs" --target windows_console_tests app_plugins_tests elf_tests
  echo "thread sanitizer build time: $(( $(date +%s) - start )) s"
  start=$(date +%s)
  # A report fails the test (exit code 66); every report is a fault to mend
  # in our code, never a line for the suppressions file.
  supp=$PWD/scripts/tsan.supp
  (cd "$build" && TSAN_OPTIONS="suppressions=$supp second_deadlock_stack=1 history_size=7" \
    ctest --output-on-failure -j "$jobs" -R "$suites")
  echo "thread sanitizer test time: $(( $(date +%s) - start )) s"
  exit 0
fi
build=${1:-build-asan}
suites='Mutation\.|ElfMutation\.|ModelMutation\.|ElfPrefetch\.|EsMutation\.|Malformed\.|SvdHostile\.'
suites+='|ScriptPluginTest\.|NativeHostTest\.|PluginWindowTest\.|RtosWindowTest\.|SmartViewTest\.'
suites+='|^Engine\.|^PlotView\.|^PlotInput\.|^WatchWindow\.|^TlWindow\.'
suites+='|^CprofTest\.|^CodeProfileItem\.|^CodeProfileModel\.'
suites+='|^SearchMatching\.StepsAcross|^FindSearch\.DevicesFifos|^SnapshotDialog\.Mutated'
suites+='|^CompressLzma\.|^CompressLzf\.'
# -O0, sources and tests alike: the sanitizers' checks are the same at every
# level, a unit compiles in under half its time at -O1 while these suites run
# no longer, and line tables are all a report needs (-g1).
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O0 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O0 -g1 -DNDEBUG" \
  -DZELTA_TEST_OPT_LEVEL=-O0 -DZELTA_SANITIZE=ON -DZELTA_ASSERTS=ON -DZELTA_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target foundation_tests elf_tests ecmascript_tests coreplugins_tests vexo_sim_tests proginfo_tests script_tests \
  windows_registers_tests windows_trace_tests plugins_tests windows_timeline_tests windows_timeline_plot_tests \
  windows_symbols_tests windows_profile_tests windows_search_tests ui_dialogs_tests
echo "sanitizer build time: $(( $(date +%s) - start )) s"
start=$(date +%s)
(cd "$build" && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j "$jobs" -R "$suites")
echo "sanitizer test time: $(( $(date +%s) - start )) s"
