// core_wiring.h: the service tables of the core module, the call stack, the
// instruction cache and the call graph's hooks. GUI thread only.
#pragma once

struct CORE_SERVICES;
struct CALLSTACK_SERVICES;
struct INSTCACHE_SERVICES;
namespace CallGraph {
struct HOOKS;
}

// The tables as APP_InstallServices installs them.
const CORE_SERVICES* APP_CoreServices();
const CALLSTACK_SERVICES* APP_CallStackServices();
const INSTCACHE_SERVICES* APP_InstCacheServices();
const CallGraph::HOOKS* APP_CallGraphHooks();
