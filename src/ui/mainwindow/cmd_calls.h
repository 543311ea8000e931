// cmd_calls.h: what the command handlers ask of the register, memory and
// watch windows, the memory usage window and the code windows, as one table
// of narrow calls. src/app installs it; tests install recording fakes. A
// null slot, or no table, means the window is not in this build: the command
// step that needs it is skipped and the command ends in its own error.
// GUI thread only.
#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include "foundation/types.h"

class CSrcLoc;
class CWindow;
struct MEMMAP_REGION;
class QWidget;

// One memory range of a memory-mapped register or peripheral.
struct MWCMD_ADDR_RANGE {
  U64 addr;
  U64 size;
};

struct MWCMD_SERVICES {
  // ---- the first register window's model ----
  // True when the window's register description knows the name (case-insensitive).
  bool (*hasRegister)(CWindow* registers, const QString& name);
  // 1 with *value on success (a peripheral register is read from memory);
  // anything else is a failure.
  int (*readRegister)(CWindow* registers, const QString& name, U64* value);
  // 1 when the write was posted (a peripheral register as a memory write of
  // its width, a core register through the core register path).
  int (*writeRegister)(CWindow* registers, const QString& name, U64 value);
  // The memory ranges of a register, cluster or peripheral; empty when it is
  // unknown or not memory-mapped.
  QList<MWCMD_ADDR_RANGE> (*registerAddrRanges)(CWindow* registers, const QString& name);

  // Writes an item role (display format 43, memory zone 47) of the register
  // of that name (case-insensitive); false when there is none.
  bool (*setRegisterRole)(CWindow* registers, const QString& name, int role, const QVariant& value);

  // ---- symbol windows ----
  // Sets the refresh rate (Hz) of the watched item whose text equals the
  // name; false when the window has no such item.
  bool (*setWatchItemRefreshRate)(CWindow* watch, const QString& name, int rate);
  // Runs the quick-watch dialog modally with the expression set.
  void (*runQuickWatch)(QWidget* parent, const QString& expression);

  // ---- code windows ----
  // The text of a location's line as the source window holds it.
  QString (*sourceLineText)(CWindow* source, const CSrcLoc& loc);
  // Opens the location's document and selects on its line: from the
  // location's column (a 0-based character index), length characters; the
  // cursor goes to the line, the focus stays where it is.
  void (*selectSrcLoc)(CWindow* source, const CSrcLoc& loc, int length);
  // The call graph along the entries that lead to the function, the last
  // one made current.
  void (*expandCallGraphTo)(CWindow* callGraph, const QString& function);

  // ---- search ----
  // Shows the find dialog (0 find/replace in files with the source
  // window's scopes, 1 find in trace) with the text, its options applied,
  // the find box focused, the application font set, not modal.
  void (*showFindDialog)(QWidget* mainWindow, int dialog, const QString& text);

  // ---- memory windows ----
  // The hex editor at the address (cursor on it, the old address on the
  // go-back history), the data range cleared and, for a size, set.
  void (*showMemory)(CWindow* memory, U64 address, U64 size);

  // ---- the memory usage window ----
  // The lowest and highest address the window lays out; false when it lays
  // out nothing.
  bool (*memoryUsageExtent)(CWindow* memoryUsage, U64* low, U64* high);
  void (*memoryUsageScaleToFit)(CWindow* memoryUsage, U64 start, U64 size);
  void (*memoryUsageSelectRegion)(CWindow* memoryUsage, const MEMMAP_REGION* region);
  // Shows the memory map model again after its segments changed.
  void (*updateMemoryUsage)(CWindow* memoryUsage);
};
void MWCMD_SetServices(const MWCMD_SERVICES* services);
const MWCMD_SERVICES* MWCMD_GetServices();  // never null: an empty table when none is installed
