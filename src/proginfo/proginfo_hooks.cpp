// proginfo_hooks.cpp: stand-ins for the later subsystems' services used by
// the program information model (see proginfo_hooks.h).

#include "proginfo/proginfo_hooks.h"

#include <QFile>
#include <QHash>
#include <QMap>
#include <QMutex>
#include "foundation/app/appenv.h"
#include "foundation/files/vxfile.h"

CORE_STATE CoreState = {false, false, 0, 4, 2, {}, nullptr, nullptr, nullptr};

namespace Core {

int SetProgramFile(ELF_FILE* file) { return file ? 0 : -1; }

U32 GetInstAlignment() { return COREHOST_InstAlignment ? COREHOST_InstAlignment : 1; }

U32 AnalyzeInstLen(U64 addr) {
  U32 n = CoreState.instLen ? CoreState.instLen(addr) : 0;
  return n ? n : CoreState.defaultInstLen;
}

U32 GetInstLen(U64 addr) { return AnalyzeInstLen(addr); }

U32 GetAddrSize(U64) { return CoreState.addrSize ? CoreState.addrSize : 4; }

int GetMappingSymbolIndex(U64 addr) {
  const std::vector<CORE_CODE_LABEL>& t = CoreState.codeLabels;
  int lo = 0, hi = (int)t.size() - 1, found = -1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    if (t[mid].address <= addr) { found = mid; lo = mid + 1; } else hi = mid - 1;
  }
  return found;
}

bool IsDataAddr(U64 addr) {
  if (CoreState.isDataAddr) return CoreState.isDataAddr(addr);
  int i = GetMappingSymbolIndex(addr);
  return i >= 0 && CoreState.codeLabels[i].kind == 1;
}

}  // namespace Core

U64 INSTWALK_CountInstructions(U64 start, U64 end) {
  U64 n = 0;
  U32 align = Core::GetInstAlignment();
  for (U64 a = start; a < end; n++) {
    U32 len = Core::GetInstLen(a);
    U64 next = a + (len > align ? len : align);
    if (next <= a) break;
    a = next;
  }
  return n;
}

U64 INSTWALK_CountInstructionsInRanges(const QAddrRanges& ranges) {
  U64 n = 0;
  for (const CAddrRange& r : ranges) n += INSTWALK_CountInstructions(r.start, r.End());
  return n;
}

CALLSTACK_FRAME_HOOK CallStackSelectedFrame = {~0ull, 1};
ELF_SYM_LOC (*CallStackEvaluateLocation)(const ELF_SYM_LOC& loc) = nullptr;

static QHash<int, I64> _prefs = {{PREF_HEX_BLOCK_SEPARATOR, 1},
                                 {PREF_PREFIX_FUNC_CLASS_NAMES, 1},
                                 {PREF_SHOW_FUNC_TYPE_SIGNATURES, 1}};
static QMutex _prefMutex;

I64 PROGINFO_GetPref(int id) {
  QMutexLocker lock(&_prefMutex);
  return _prefs.value(id, 0);
}

void PROGINFO_SetPref(int id, I64 value) {
  QMutexLocker lock(&_prefMutex);
  _prefs[id] = value;
}

QStringList (*RegisterWindowCoreRegisterNames)(U32 reg) = nullptr;

const QString& SRCWIN_GetDocumentText(const QString& path, bool load) {
  // A map, so that the texts handed out stay where they are as records are added.
  static QMap<QString, QString> docs;
  static QMutex mutex;
  QMutexLocker lock(&mutex);
  QMap<QString, QString>::iterator it = docs.find(path);
  if (it == docs.end()) it = docs.insert(path, QString());
  if (load && it->isEmpty()) {
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) *it = QString::fromUtf8(f.readAll());
  }
  return *it;
}

ELF_SYM_HANDLE (*ExpressionResultSymbol)(const QString& text) = nullptr;

bool PROGINFO_IsGuiThread() { return APP_IsGuiThread(); }
