// proginfo_hooks.cpp: the program information model's service table and the
// short-cuts through it (see proginfo_hooks.h).
#include "proginfo/proginfo_hooks.h"

#include <QFile>
#include <QMap>
#include <QMutex>
#include <atomic>
#include "foundation/app/appenv.h"

// Passes the model's requests on to a table of function pointers and falls back to a default where
// the table or the slot is null. The one shared state is this pointer: the table is not copied, so
// it must outlive its use, and as each request loads the pointer several times, it must not be
// exchanged while requests run.
static std::atomic<const PROGINFO_SERVICES*> _services{nullptr};

void PROGINFO_SetServices(const PROGINFO_SERVICES* services) { _services.store(services); }
const PROGINFO_SERVICES* PROGINFO_GetServices() { return _services.load(); }

// The installed table when it has the slot, else null.
#define _SLOT(name) (_services.load() && _services.load()->name ? _services.load()->name : nullptr)

bool PROGINFO_CoreReady() { return _SLOT(coreReady) && _SLOT(coreReady)(); }

int PROGINFO_SetProgramFile(ELF_FILE* file) { return _SLOT(setProgramFile) ? _SLOT(setProgramFile)(file) : 0; }

U32 PROGINFO_InstAlignment() { return ELF_InstAlignment(); }

U32 PROGINFO_CoreAddrSize() { return _SLOT(addrSize) ? _SLOT(addrSize)() : 0; }

U32 PROGINFO_AddrSize(U64) {
  const U32 n = PROGINFO_CoreAddrSize();
  return n ? n : 4;
}

U32 PROGINFO_MaxInstLen() {
  const U32 n = _SLOT(maxInstLen) ? _SLOT(maxInstLen)() : 0;
  return n ? n : 4;
}

U32 PROGINFO_InstLen(U64 addr) {
  const U32 n = _SLOT(instLen) ? _SLOT(instLen)(addr) : 0;
  // A length of 0 counts as unknown, so callers that step by the result always move on.
  return n ? n : 2;
}

bool PROGINFO_CodeLabelAt(U64 addr, U64* start, bool* data, QString* text) {
  U64 s = 0;
  bool d = false;
  QString t;
  // The service fills locals, so callers may pass null for what they don't need, and their
  // variables stay untouched when there is no label.
  if (!_SLOT(codeLabelAt) || !_SLOT(codeLabelAt)(addr, &s, &d, &t)) return false;
  if (start) *start = s;
  if (data) *data = d;
  if (text) *text = t;
  return true;
}

bool PROGINFO_IsDataAddr(U64 addr) {
  if (_SLOT(isDataAddr)) return _SLOT(isDataAddr)(addr);
  bool data = false;
  // An address without a label counts as code.
  return PROGINFO_CodeLabelAt(addr, nullptr, &data, nullptr) && data;
}

// All ones stands for no frame because 0 can be a real code address.
U64 PROGINFO_SelectedFramePc() { return _SLOT(selectedFramePc) ? _SLOT(selectedFramePc)() : ~0ull; }

ELF_SYM_LOC PROGINFO_EvaluateLocation(const ELF_SYM_LOC& loc) {
  return _SLOT(evaluateLocation) ? _SLOT(evaluateLocation)(loc) : loc;
}

QStringList PROGINFO_CoreRegisterNames(U32 reg) {
  return _SLOT(coreRegisterNames) ? _SLOT(coreRegisterNames)(reg) : QStringList();
}

const QString& PROGINFO_DocumentText(const QString& path, bool load) {
  if (_SLOT(documentText)) return _SLOT(documentText)(path, load);
  // Without a source window the model keeps the texts it read, one per path,
  // in a map so that the texts handed out stay where they are.
  static QMap<QString, QString> docs;
  static QMutex mutex;
  QMutexLocker lock(&mutex);
  // Creates an empty entry for a new path, so there is a text to refer to even when nothing is
  // loaded or the file can't be opened.
  QString& text = docs[path];
  // Only an empty text is read: a failed read is tried again at the next load, a text once read is
  // kept.
  if (load && text.isEmpty()) {
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) text = QString::fromUtf8(f.readAll());
  }
  return text;
}

ELF_SYM_HANDLE PROGINFO_ExpressionSymbol(const QString& text) {
  return _SLOT(expressionSymbol) ? _SLOT(expressionSymbol)(text) : 0;
}

U64 PROGINFO_CountInstructions(U64 start, U64 end) {
  if (_SLOT(countInstructions)) return _SLOT(countInstructions)(start, end);
  U64 n = 0;
  const U32 align = PROGINFO_InstAlignment();
  for (U64 a = start; a < end; n++) {
    const U32 len = PROGINFO_InstLen(a);
    // Steps at least one alignment unit: with alignment 2 and lengths 4 and 2, the range 0x100 to
    // 0x106 visits 0x100 and 0x104 and gives 2.
    const U64 next = a + (len > align ? len : align);
    // Near the top of the address space the sum wraps; without this stop the walk would go on from
    // low addresses.
    if (next <= a) break;
    a = next;
  }
  return n;
}

U64 PROGINFO_CountInstructionsInRanges(const QAddrRanges& ranges) {
  if (_SLOT(countInstructionsInRanges)) return _SLOT(countInstructionsInRanges)(ranges);
  U64 n = 0;
  // Ranges are counted one by one, so overlapping ones count their common instructions twice; pass
  // merged ranges.
  for (const CAddrRange& r : ranges) n += PROGINFO_CountInstructions(r.start, r.End());
  return n;
}

bool PROGINFO_IsGuiThread() { return APP_IsGuiThread(); }
