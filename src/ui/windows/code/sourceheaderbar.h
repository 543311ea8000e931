// sourceheaderbar.h: what the source window's header bar lists for a file:
// the classes, structures and namespaces around its functions, and the
// functions of a scope, each into a combo box sorted by name.
// GUI thread only; the program-information queries take ProgramInfoMutex.
#pragma once

#include <QComboBox>
#include <QString>

#include "foundation/types.h"
#include "proginfo/proginfo.h"

// The distinct classes, structures and namespaces that enclose the given
// functions, in no particular order.
ELF_SYM_HANDLES SRCWIN_GetFileScopes(const ELF_SYM_HANDLES& functions);
// The subprograms of a file; with a scope other than 0 only those of which
// one enclosing scope has that scope's name.
ELF_SYM_HANDLES SRCWIN_GetScopeFunctions(U32 fileNo, ELF_SYM_HANDLE scope);
// Refills a combo box with the symbols sorted by lower-cased name, each with
// its icon and its handle as item data (Qt::UserRole). With keepDuplicates
// every symbol is listed, a later one before the earlier ones of the same
// name (overloads); without, the last symbol of a name wins.
void SRCWIN_FillSymbolComboBox(QComboBox* box, const ELF_SYM_HANDLES& handles, bool keepDuplicates);
// The scope box of a file: "File Scope" first, then its scopes; enabled only
// with more than one item.
void SRCWIN_FillScopeComboBox(QComboBox* box, U32 fileNo);

// The file that belongs to a document as its header (toHeader) or its
// implementation: the document's base name with each extension of
// "*.h *.hpp *.hh *.H *.hxx" (or "*.c *.cpp *.cc *.C *.cxx") in turn, the
// bare base first, looked up among the program's files by name (in any
// folder) and taken as the source files window lists it; empty when none.
QString SRCWIN_GetCompanionFile(const QString& documentPath, bool toHeader);

// The source window's function box. A file of thousands of functions need
// not have its list sorted before the box is looked into: SetDueList shows
// one function and makes the list (as SRCWIN_FillSymbolComboBox with
// duplicates kept) when the list is opened, scrolled or keyed through, or
// searched (findText, findData); clearing the box drops a due list.
class CSrcFuncComboBox : public QComboBox {
 public:
  explicit CSrcFuncComboBox(QWidget* parent = nullptr);
  // Shows the function named `text` (the first of that name in the list's
  // order; without one the list's first function) until the list is made.
  void SetDueList(const ELF_SYM_HANDLES& handles, const QString& text);
  bool IsListDue() const { return listDue; }
  // The number of functions of the list, made or due.
  int ListCount() const { return listDue ? static_cast<int>(due.size()) : count(); }
  // Chooses a function of a due list; false when the list lacks it.
  bool SelectDue(ELF_SYM_HANDLE handle);
  // Makes a due list, keeping the chosen function.
  void CompleteList();
  void showPopup() override;

 protected:
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void ShowOnly(ELF_SYM_HANDLE handle);
  ELF_SYM_HANDLES due;
  bool listDue = false;
  bool completing = false;
};
