// mainwindow_windowcalls.h: the command handlers' calls on the register,
// watch, code, memory and memory usage windows and the find and quick watch
// dialogs below the main window. Each takes the window it works on; a null
// window, or one of another kind, does nothing (or finds nothing). The
// wiring in src/app calls them too. GUI thread only.
#pragma once

#include <QString>
#include <QVariant>

#include "foundation/records.h"
#include "foundation/types.h"

class CSrcLoc;
class CWindow;
struct MEMMAP_REGION;
class QWidget;

// ---- registers by name: the session's register tree, window or not ----
// True when the tree knows the name (case-insensitive).
bool MW_HasRegister(const QString& name);
// 1 with *value on success (a peripheral register is read from memory);
// anything else is a failure.
int MW_ReadRegister(const QString& name, U64* value);
// 1 when the write was posted (a peripheral register as a memory write of
// its width, a core register through the core register path).
int MW_WriteRegister(const QString& name, U64 value);
// The memory ranges of a register, cluster or peripheral; empty when it is
// unknown or not memory-mapped.
QAddrRanges MW_RegisterAddrRanges(const QString& name);
// Writes an item role (display format, memory zone) of the register of that
// name in the register window's model (none given: the first register
// window's); false when there is no such window or register.
bool MW_SetRegisterRole(CWindow* registers, const QString& name, int role, const QVariant& value);

// ---- symbol windows ----
// Sets the refresh rate (Hz) of the watched item whose text equals the
// name; false when the window has no such item.
bool MW_SetWatchItemRefreshRate(CWindow* watch, const QString& name, int rate);
// Runs the quick-watch dialog modally with the expression set.
void MW_RunQuickWatch(QWidget* parent, const QString& expression);

// ---- code windows ----
// The text of a location's line as the source window holds it.
QString MW_SourceLineText(CWindow* source, const CSrcLoc& loc);
// Opens the location's document and selects on its line: from the
// location's column (a 0-based character index), length characters; the
// cursor goes to the line, the focus stays where it is.
void MW_SelectSrcLoc(CWindow* source, const CSrcLoc& loc, int length);
// The call graph along the entries that lead to the function, the last one
// made current.
void MW_ExpandCallGraphTo(CWindow* callGraph, const QString& function);

// ---- search ----
enum { MW_FIND_IN_FILES = 0, MW_FIND_IN_TRACE = 1 };
// Shows the find dialog (find/replace in files with the source window's
// scopes, or find in trace) with the text, its options applied, the find
// box focused, not modal.
void MW_ShowFindDialog(QWidget* mainWindow, int dialog, const QString& text);

// ---- memory windows ----
// The hex editor at the address (cursor on it, the old address on the
// go-back history), the data range cleared and, for a size, set.
void MW_ShowMemory(CWindow* memory, U64 address, U64 size);

// ---- the memory usage window ----
// The lowest and highest address the window lays out; false when it lays
// out nothing.
bool MW_MemoryUsageExtent(CWindow* memoryUsage, U64* low, U64* high);
void MW_MemoryUsageScaleToFit(CWindow* memoryUsage, U64 start, U64 size);
void MW_MemoryUsageSelectRegion(CWindow* memoryUsage, const MEMMAP_REGION* region);
// Shows the memory map model again after its segments changed.
void MW_UpdateMemoryUsage(CWindow* memoryUsage);
