#!/usr/bin/env bash
# sanitize.sh [build folder]: the sanitizer build (AddressSanitizer and
# UndefinedBehaviorSanitizer, asserts on) of the suites whose tests prove
# "no crash" on hostile input: mutated programs, scripts, instruction
# streams and record files, truncated seeds, malformed calls, hostile
# register description files, hostile trace reads into the instruction
# trace window, misbehaving plug-ins (scripts and native libraries); and the
# symbol windows, whose items are read asynchronously while the program is
# reloaded, the target disconnects or quick watch closes (the whole program
# with the simulated probe). The rest of the suite runs in the normal build
# only.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-asan}
jobs=$(nproc)
suites='Mutation\.|ElfMutation\.|ModelMutation\.|EsMutation\.|Malformed\.|SvdHostile\.'
suites+='|ScriptPluginTest\.|NativeHostTest\.|PluginWindowTest\.|RtosWindowTest\.|SmartViewTest\.'
suites+='|WatchWindow\.|SymbolsSession\.|CxxSymbolsSession\.|CxxWatchSession\.|ElementCount\.|MemberDisplay\.'
suites+='|LiveUpdate\.|QuickWatch\.|FunctionsC\.|FunctionsCxx\.|OptimisedSession\.'
start=$(date +%s)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZELTA_SANITIZE=ON -DZELTA_ASSERTS=ON -DZELTA_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target elf_tests ecmascript_tests coreplugins_tests vexo_sim_tests proginfo_tests script_tests \
  windows_registers_tests windows_trace_tests plugins_tests windows_symbols_tests app_symbols_tests
echo "sanitizer build time: $(( $(date +%s) - start )) s"
start=$(date +%s)
(cd "$build" && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j "$jobs" -R "$suites")
echo "sanitizer test time: $(( $(date +%s) - start )) s"
