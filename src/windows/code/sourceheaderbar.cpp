// sourceheaderbar.cpp: the lists of the source window's header bar: the
// scopes around a file's functions and the functions of a scope.
#include "windows/code/sourceheaderbar.h"

#include <QComboBox>
#include <QMap>
#include <QMutexLocker>
#include <QSet>

#include "elf/dwarf/dwarf_const.h"
#include "proginfo/proginfo.h"
#include "foundation/files/vxfile.h"
#include "ui/widgets/icons.h"
#include "windows/code/srcfileswindow.h"

namespace {

// Supplies the source window's header bar with the scopes and functions of a file and finds the
// header or source that goes with a document. SRCWIN_FillScopeComboBox collects a file's scopes
// through SRCWIN_GetFileScopes and hands them to SRCWIN_FillSymbolComboBox, which sorts them by
// name through a map of these items and stores each symbol handle as the entry's data.
// SRCWIN_GetScopeFunctions takes such a handle, with 0 standing for the whole file.
struct _ITEM {
  QString name;
  QString icon;
  ELF_SYM_HANDLE handle;
};

QString _IconOf(ELF_SYM_HANDLE h) {
  if (ELF_IsFunction(h)) return QStringLiteral("function-single.png");
  const U32 tag = ELFAPI_GetSymTag(h);
  if (tag == DW_TAG_class_type || tag == DW_TAG_structure_type) return QStringLiteral("arrow-curve.png");
  if (tag == DW_TAG_namespace) return QStringLiteral("brackets.png");
  return QString();
}

}  // namespace

ELF_SYM_HANDLES SRCWIN_GetFileScopes(const ELF_SYM_HANDLES& functions) {
  static const U32 tags[] = {DW_TAG_class_type, DW_TAG_structure_type, DW_TAG_namespace};
  // Held for the whole walk, so the scopes and their tags are read under one lock.
  QMutexLocker lock(&ProgramInfoMutex);
  // The set only answers "already listed?", while the result keeps the order of first sight: two
  // methods of one class list that class once.
  QSet<ELF_SYM_HANDLE> seen;
  ELF_SYM_HANDLES scopes;
  for (ELF_SYM_HANDLE f : functions) {
    ELF_SYM_HANDLES around = ELF_GetSymScopes(f);
    // The cap holds for each function's scopes, not for the whole result.
    if (around.size() > 64) around.resize(64);
    for (ELF_SYM_HANDLE s : ELF_FilterSymbolsByTag(around, 3, tags))
      if (!seen.contains(s)) {
        seen.insert(s);
        scopes.push_back(s);
      }
  }
  return scopes;
}

ELF_SYM_HANDLES SRCWIN_GetScopeFunctions(U32 fileNo, ELF_SYM_HANDLE scope) {
  static const U32 subprogram[] = {DW_TAG_subprogram};
  const ELF_SYM_HANDLES functions = ELF_FilterSymbolsByTag(ELF_GetFileFuncs(fileNo), 1, subprogram);
  if (scope == 0) return functions;
  // Scopes are matched by name, not by handle, so a namespace that has a different handle around
  // another function still counts as the same scope.
  const QString name = ELF_GetSymName(scope);
  ELF_SYM_HANDLES inScope;
  for (ELF_SYM_HANDLE f : functions)
    for (ELF_SYM_HANDLE s : ELF_GetSymScopes(f))
      if (ELF_GetSymName(s) == name) {
        inScope.push_back(f);
        // One match is enough; going on would list a function twice when two of its scopes share
        // the name.
        break;
      }
  return inScope;
}

void SRCWIN_FillSymbolComboBox(QComboBox* box, const ELF_SYM_HANDLES& handles, bool keepDuplicates) {
  if (!box) return;
  box->clear();
  QMultiMap<QString, _ITEM> items;
  for (ELF_SYM_HANDLE h : handles) {
    const QString name = ELF_GetSymName(h);
    const QString key = name.toLower();
    // The key is the lower-case name, so names differing only in case replace each other and the
    // last one wins: "Init" followed by "init" leaves "init".
    if (!keepDuplicates) items.remove(key);
    // A new item goes before the items of the same key already there.
    items.insert(items.lowerBound(key), key, _ITEM{name, _IconOf(h), h});
  }
  for (const _ITEM& item : items) {
    const QIcon icon = item.icon.isEmpty() ? QIcon() : GUI_GetIcon(item.icon);
    box->addItem(icon, item.name, QVariant::fromValue<qulonglong>(item.handle));
  }
  box->setMinimumWidth(20);
}

void SRCWIN_FillScopeComboBox(QComboBox* box, U32 fileNo) {
  if (!box) return;
  SRCWIN_FillSymbolComboBox(box, SRCWIN_GetFileScopes(ELF_GetFileFuncs(fileNo)), false);
  // Inserted after the fill, which clears and sorts the box. The entry has no data, so its data
  // read as a number is 0, the value SRCWIN_GetScopeFunctions takes for the whole file.
  box->insertItem(0, GUI_GetIcon(QStringLiteral("document-text.png")), QStringLiteral("File Scope"));
  box->setEnabled(box->count() > 1);
}

QString SRCWIN_GetCompanionFile(const QString& documentPath, bool toHeader) {
  const QString name = VxFile::GetFileName(documentPath);
  const int dot = static_cast<int>(name.lastIndexOf(QLatin1Char('.')));
  // The dot stays in the base, as splitting the patterns at "*." leaves bare extensions: "main.c"
  // gives "main." and then "main.h", "main.hpp" and so on. The first known file with a path wins,
  // so the order of the patterns is the preference.
  const QString base = dot < 0 ? QString() : name.left(dot + 1);
  const QString patterns = toHeader ? QStringLiteral("*.h *.hpp *.hh *.H *.hxx") : QStringLiteral("*.c *.cpp *.cc *.C *.cxx");
  const CSourceFilesDataModel* model = CSourceFilesWindow::Instance()->GetModel();
  for (const QString& part : patterns.split(QStringLiteral("*."))) {
    const int no = ELF_GetFileNo(base + part.trimmed());
    if (no == -1) continue;
    const QString path = model->GetFile(static_cast<U32>(no)).path;
    if (!path.isEmpty()) return path;
  }
  return QString();
}
