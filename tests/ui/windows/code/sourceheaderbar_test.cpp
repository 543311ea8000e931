// sourceheaderbar_test.cpp: the header bar's scope list against readelf's
// classes, structures and namespaces around the subprograms of each file,
// and the symbol list with its overloads.
#include <QComboBox>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include "code_fixture.h"
#include "ui/windows/code/sourceheaderbar.h"
#include "ui/windows/code/srcfileswindow.h"

using namespace codetest;

namespace {

// Returns what the command prints, or an empty string if the shell cannot be started.
// _ReadelfScopes would turn such empty output into an empty set of scopes.
QString _RunHeaderBar(const QString& command) {
  QByteArray bytes;
  FILE* p = popen(command.toUtf8().constData(), "r");
  if (!p) return QString();
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) bytes.append(buf, static_cast<int>(n));
  pclose(p);
  return QString::fromUtf8(bytes);
}

// One debug entry. parent and spec are offsets of other entries, with 0 for none; hasLowPc is kept
// apart because 0 is also a possible code address.
struct DIE {
  QString tag, name;
  qulonglong parent = 0, spec = 0, lowPc = 0;
  bool hasLowPc = false;
};

// readelf's view: the names of the classes, structures and namespaces that
// enclose the declaration of every subprogram with code whose first
// address the line table gives to a file of that name.
QSet<QString> _ReadelfScopes(const QString& elf, const QString& fileName) {
  QMap<qulonglong, QString> fileAt;  // address -> file name of its line row
  static const QRegularExpression row(QStringLiteral("^(\\S+)\\s+\\d+\\s+(0x[0-9a-f]+)"));
  for (const QString& line : _RunHeaderBar("readelf --debug-dump=decodedline " + elf + " 2>/dev/null").split('\n')) {
    const QRegularExpressionMatch m = row.match(line);
    // The first row seen for an address decides its file; later rows at the same address are
    // ignored.
    if (m.hasMatch() && !fileAt.contains(m.captured(2).toULongLong(nullptr, 16)))
      fileAt[m.captured(2).toULongLong(nullptr, 16)] = m.captured(1);
  }
  QMap<qulonglong, DIE> dies;
  // Offsets of the entries that enclose the current position, outermost first, so an entry's index
  // equals its depth.
  QList<qulonglong> stack;
  static const QRegularExpression head(QStringLiteral("^\\s*<(\\d+)><([0-9a-f]+)>: Abbrev Number: \\d+ \\((DW_TAG_\\w+)\\)"));
  // The optional group skips a prefix such as "(indirect string, offset: 0x1a2): " and leaves the
  // bare name. DW_AT_linkage_name does not match, so mangled names stay out.
  static const QRegularExpression name(QStringLiteral("DW_AT_name\\s*:\\s*(?:\\(.*\\):\\s*)?(.+)$"));
  static const QRegularExpression ref(QStringLiteral("DW_AT_(?:specification|abstract_origin)\\s*:\\s*<0x([0-9a-f]+)>"));
  static const QRegularExpression low(QStringLiteral("DW_AT_low_pc\\s*:\\s*(0x[0-9a-f]+)"));
  qulonglong current = 0;
  for (const QString& line : _RunHeaderBar("readelf --debug-dump=info " + elf + " 2>/dev/null").split('\n')) {
    QRegularExpressionMatch m = head.match(line);
    if (m.hasMatch()) {
      const int depth = m.captured(1).toInt();
      current = m.captured(2).toULongLong(nullptr, 16);
      while (stack.size() > depth) stack.removeLast();
      DIE d;
      d.tag = m.captured(3);
      // The stack has just been cut to the new entry's depth, so its top is the parent. With unit,
      // class and method stacked, an entry of depth 1 cuts it back to the unit, which becomes the
      // parent; an entry of depth 0 gets parent 0.
      d.parent = stack.isEmpty() ? 0 : stack.last();
      dies[current] = d;
      stack.append(current);
      continue;
    }
    // Lines ahead of the first entry belong to nothing and are skipped.
    if (!current) continue;
    if ((m = name.match(line)).hasMatch()) dies[current].name = m.captured(1).trimmed();
    if ((m = ref.match(line)).hasMatch()) dies[current].spec = m.captured(1).toULongLong(nullptr, 16);
    if ((m = low.match(line)).hasMatch()) {
      dies[current].lowPc = m.captured(1).toULongLong(nullptr, 16);
      dies[current].hasLowPc = true;
    }
  }
  QSet<QString> scopes;
  for (auto it = dies.cbegin(); it != dies.cend(); ++it) {
    const DIE& d = it.value();
    // Declarations without code have no low pc and drop out. Clearing bit 0 turns a Thumb address
    // such as 0x8001 into 0x8000, the form the line table uses; an address without a line row
    // yields an empty name and is skipped too.
    if (d.tag != "DW_TAG_subprogram" || !d.hasLowPc || fileAt.value(d.lowPc & ~1ull) != fileName) continue;
    qulonglong decl = it.key();
    // A method defined outside its class has an entry that only refers to the declaration inside
    // the class, and an abstract origin may add another hop. The enclosing scopes are found from
    // the declaration, so the chain is followed first; the limit of 8 ends it even if references
    // form a circle.
    for (int hops = 0; hops < 8 && dies.value(decl).spec; ++hops) decl = dies.value(decl).spec;
    // Collects every enclosing level, not just the nearest: a method of a class within a namespace
    // adds both names.
    for (qulonglong p = dies.value(decl).parent; p; p = dies.value(p).parent) {
      const QString tag = dies.value(p).tag;
      if (tag == "DW_TAG_class_type" || tag == "DW_TAG_structure_type" || tag == "DW_TAG_namespace")
        scopes.insert(dies.value(p).name);
    }
  }
  return scopes;
}

// The first path with the suffix wins. Callers start the suffix with a slash so that it matches
// whole folder and file names. No match gives 0xFFFFFFFF, the same value a -1 from ELF_GetFileNo
// becomes in the cast.
U32 _FileNo(const QString& suffix) {
  for (const QString& p : ELF_GetFilePaths())
    if (p.endsWith(suffix)) return static_cast<U32>(ELF_GetFileNo(p));
  return 0xFFFFFFFFu;
}

}  // namespace

TEST(SourceHeaderBar, ScopesEqualReadelf) {
  PROGRAM program("cxx_cm3_O0_dw5", CORE_ID_CORTEX_M3);
  ASSERT_TRUE(program.up);
  const QString elf = QString::fromStdString(FirmwarePath("cxx_cm3_O0_dw5"));
  for (const char* file : {"shapes.cpp", "main.cpp", "support.cpp"}) {
    const U32 fileNo = _FileNo(QString("/cxx/") + file);
    ASSERT_NE(fileNo, 0xFFFFFFFFu) << file;
    QSet<QString> ours;
    // Collecting names in a set merges scopes that share a name, as the readelf side does.
    for (ELF_SYM_HANDLE s : SRCWIN_GetFileScopes(ELF_GetFileFuncs(fileNo))) ours.insert(ELF_GetSymName(s));
    QStringList a(ours.begin(), ours.end()), b;
    const QSet<QString> theirs = _ReadelfScopes(elf, file);
    b = QStringList(theirs.begin(), theirs.end());
    a.sort();
    b.sort();
    EXPECT_EQ(a.join(",").toStdString(), b.join(",").toStdString()) << file;
    // Two empty sets would compare equal, so known names are required for one file to prove that
    // readelf's output was really parsed.
    if (QString(file) == "shapes.cpp") {
      EXPECT_TRUE(theirs.contains("Shape") && theirs.contains("geometry") && theirs.contains("zelta"));
    }
    // The scope box: "File Scope" first, each lower-cased name once.
    QComboBox box;
    SRCWIN_FillScopeComboBox(&box, fileNo);
    ASSERT_GE(box.count(), 1);
    EXPECT_EQ(box.itemText(0), "File Scope");
    // The first entry carries no handle, which tells it apart from a real scope.
    EXPECT_FALSE(box.itemData(0, Qt::UserRole).isValid());
    QSet<QString> lower;
    for (int i = 1; i < box.count(); ++i) {
      EXPECT_FALSE(lower.contains(box.itemText(i).toLower())) << box.itemText(i).toStdString();
      lower.insert(box.itemText(i).toLower());
      // Order is checked from the second scope on, since "File Scope" at index 0 is not part of
      // the sorting.
      if (i > 1) {
        EXPECT_LE(box.itemText(i - 1).toLower(), box.itemText(i).toLower());
      }
    }
    EXPECT_EQ(box.isEnabled(), box.count() > 1);
  }
}

TEST(SourceHeaderBar, OverloadsAllListedTheLaterFirst) {
  PROGRAM program("cxx_cm3_O0_dw5", CORE_ID_CORTEX_M3);
  ASSERT_TRUE(program.up);
  const U32 fileNo = _FileNo("/cxx/shapes.cpp");
  // Scope 0 stands for the whole file.
  const ELF_SYM_HANDLES all = SRCWIN_GetScopeFunctions(fileNo, 0);
  QList<ELF_SYM_HANDLE> moves;
  for (ELF_SYM_HANDLE h : all)
    if (ELF_GetSymName(h) == "move") moves << h;
  ASSERT_GE(moves.size(), 2);
  QComboBox box;
  SRCWIN_FillSymbolComboBox(&box, all, true);
  QList<ELF_SYM_HANDLE> listed;
  for (int i = 0; i < box.count(); ++i)
    if (box.itemText(i) == "move") listed << box.itemData(i, Qt::UserRole).toULongLong();
  ASSERT_EQ(listed.size(), moves.size());
  // Overloads appear in reverse: with moves A, B, C the box must list C, B, A.
  for (int i = 0; i < moves.size(); ++i) EXPECT_EQ(listed[i], moves[moves.size() - 1 - i]);
  EXPECT_EQ(box.minimumWidth(), 20);
  // Without duplicates the last of a name wins.
  SRCWIN_FillSymbolComboBox(&box, all, false);
  int count = 0;
  for (int i = 0; i < box.count(); ++i)
    if (box.itemText(i) == "move") {
      ++count;
      EXPECT_EQ(box.itemData(i, Qt::UserRole).toULongLong(), moves.last());
    }
  EXPECT_EQ(count, 1);
  // A scope narrows the list to its functions.
  ELF_SYM_HANDLE shape = 0;
  for (ELF_SYM_HANDLE s : SRCWIN_GetFileScopes(ELF_GetFileFuncs(fileNo)))
    if (ELF_GetSymName(s) == "Shape") shape = s;
  // A handle of 0 would select the whole file again, so the narrowing checks below need a real
  // scope.
  ASSERT_NE(shape, 0u);
  const ELF_SYM_HANDLES inShape = SRCWIN_GetScopeFunctions(fileNo, shape);
  EXPECT_GE(inShape.size(), moves.size());
  EXPECT_LT(inShape.size(), all.size());
}

// A function box whose list waits shows one function and, once opened or
// searched, lists exactly what a box filled at once lists, with the chosen
// function still chosen; a box cleared drops its due list.
TEST(SourceHeaderBar, DueFunctionListEqualsTheFilledOne) {
  PROGRAM program("cxx_cm3_O0_dw5", CORE_ID_CORTEX_M3);
  ASSERT_TRUE(program.up);
  const ELF_SYM_HANDLES all = SRCWIN_GetScopeFunctions(_FileNo("/cxx/shapes.cpp"), 0);
  ASSERT_GE(all.size(), 3);
  QComboBox filled;
  SRCWIN_FillSymbolComboBox(&filled, all, true);
  // Text and handle together, so that overloads with equal names still count as different items.
  auto items = [](const QComboBox& box) {
    QStringList out;
    for (int i = 0; i < box.count(); ++i)
      out << box.itemText(i) + "@" + QString::number(box.itemData(i, Qt::UserRole).toULongLong());
    return out;
  };
  // findText returns the first item with this name, which may lie before the last index if the
  // name is overloaded; the expected index is therefore looked up rather than computed.
  const QString last = filled.itemText(filled.count() - 1);
  struct Case {
    const char* name;
    QString text;           // the document's function
    bool select;            // then a function chosen by handle
    int want;               // the filled box's index chosen
    bool open;              // opened as a popup, else searched
  } cases[] = {
      {"no function: the first", QString(), false, 0, true},
      {"by name", last, false, filled.findText(last), false},
      {"unknown name: the first", QStringLiteral("no_such_function"), false, 0, false},
      {"chosen by handle", QString(), true, 1, true},
  };
  for (const Case& c : cases) {
    CSrcFuncComboBox box;
    box.SetDueList(all, c.text);
    EXPECT_TRUE(box.IsListDue()) << c.name;
    // While the list is due the box holds only the shown function, yet ListCount already reports
    // the full number.
    EXPECT_EQ(box.count(), 1) << c.name;
    EXPECT_EQ(box.ListCount(), filled.count()) << c.name;
    if (c.select) {
      EXPECT_TRUE(box.SelectDue(filled.itemData(c.want, Qt::UserRole).toULongLong())) << c.name;
      // A handle that is not in the list is refused, and the checks that follow show that the
      // earlier choice survives it.
      EXPECT_FALSE(box.SelectDue(0)) << c.name;
    }
    EXPECT_EQ(box.currentText(), filled.itemText(c.want)) << c.name;
    EXPECT_EQ(box.currentData(Qt::UserRole), filled.itemData(c.want, Qt::UserRole)) << c.name;
    // Either route must fill the list: opening the popup, or a search, whose result has to be an
    // index in the full list and not in the single-item one.
    if (c.open) {
      box.showPopup();
      box.hidePopup();
    } else {
      EXPECT_EQ(box.findText(filled.itemText(c.want)), filled.findText(filled.itemText(c.want))) << c.name;
    }
    EXPECT_FALSE(box.IsListDue()) << c.name;
    EXPECT_EQ(items(box), items(filled)) << c.name;
    // The choice sat at index 0 of the single-item box and must move to its place in the full
    // list, index 1 for the function chosen by handle.
    EXPECT_EQ(box.currentIndex(), c.want) << c.name;
  }
  CSrcFuncComboBox cleared;
  cleared.SetDueList(all, QString());
  cleared.clear();
  EXPECT_FALSE(cleared.IsListDue());
  // A search would fill a list that is still due, so finding nothing here shows that clear dropped
  // the list and not just the visible item.
  EXPECT_EQ(cleared.findText(filled.itemText(0)), -1);
  EXPECT_EQ(cleared.count(), 0);
}

TEST(SourceHeaderBar, CFileHasOnlyFileScope) {
  PROGRAM program("demo_cm3_O0_dw5", CORE_ID_CORTEX_M3);
  ASSERT_TRUE(program.up);
  QComboBox box;
  SRCWIN_FillScopeComboBox(&box, _FileNo("/demo/main.c"));
  EXPECT_EQ(box.count(), 1);
  EXPECT_EQ(box.itemText(0), "File Scope");
  EXPECT_FALSE(box.isEnabled());
}

TEST(SourceHeaderBar, HeaderAndImplementationFilesBothWays) {
  PROGRAM program("cxx_cm3_O0_dw5", CORE_ID_CORTEX_M3);
  ASSERT_TRUE(program.up);
  // Loads the list of source files into the shared window instance; the model is cleared again at
  // the end so that its rows do not carry over into later tests.
  CSourceFilesWindow::Instance()->Init();
  QString cpp, h;
  for (const QString& p : ELF_GetFilePaths()) {
    if (p.endsWith("/cxx/shapes.cpp")) cpp = p;
    if (p.endsWith("/cxx/shapes.h")) h = p;
  }
  ASSERT_FALSE(cpp.isEmpty());
  ASSERT_FALSE(h.isEmpty());
  // toHeader selects the direction. Names without a known counterpart, such as a Makefile or an
  // empty document, give an empty string.
  struct Case {
    QString document;
    bool toHeader;
    QString expected;
  } cases[] = {
      {cpp, true, h},
      {h, false, cpp},
      {"/elsewhere/shapes.cpp", true, h},  // by name, in any folder
      {cpp, false, cpp},                     // its own name is among the candidates
      {"/x/Makefile", true, ""},
      {"", true, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SRCWIN_GetCompanionFile(c.document, c.toHeader).toStdString(), c.expected.toStdString())
        << c.document.toStdString() << " " << c.toHeader;
  CSourceFilesWindow::Instance()->GetModel()->Clear();
}
