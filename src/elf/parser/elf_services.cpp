// elf_services.cpp: the ELF reader's service table (see the header).
#include "elf/parser/elf_services.h"

#include <atomic>

static std::atomic<const ELF_SERVICES*> _services{nullptr};

void ELF_SetServices(const ELF_SERVICES* services) { _services.store(services); }
const ELF_SERVICES* ELF_GetServices() { return _services.load(); }

static thread_local U32 _threadAlignment;

void ELF_SetThreadInstAlignment(U32 align) { _threadAlignment = align; }

U32 ELF_InstAlignment() {
  if (_threadAlignment) return _threadAlignment;
  const ELF_SERVICES* s = _services.load();
  const U32 a = s && s->instAlignment ? s->instAlignment() : 0;
  return a ? a : 1;
}

I32 ELF_SpRegIndex() {
  const ELF_SERVICES* s = _services.load();
  return s && s->spRegIndex ? s->spRegIndex() : 13;
}

I32 ELF_PcRegIndex() {
  const ELF_SERVICES* s = _services.load();
  return s && s->pcRegIndex ? s->pcRegIndex() : 15;
}
