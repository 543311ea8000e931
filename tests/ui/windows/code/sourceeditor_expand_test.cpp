// Line expansion in the source editor against the cross tools' views of the
// demo firmware: readelf's decoded line table and objdump's instructions.
#include <QFile>
#include <QKeyEvent>
#include <QSignalSpy>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "code_fixture.h"
#include "foundation/app/appvars.h"
#include "ui/widgets/style.h"
#include "ui/windows/code/sourceeditor.h"

using namespace codetest;

namespace {

// The loaded program's main.c as the line table names it.
QString ProgramMainC() {
  QString path;
  for (const QString& p : ELF_GetFilePaths())
    if (p.endsWith(QStringLiteral("/main.c"))) path = p;
  return path;
}

// Decoded line rows of one source file: address -> (line, statement flag),
// with the end of each sequence as line 0.
struct LINE_ROW {
  U64 addr;
  int line;
  bool stmt;
};
std::vector<std::vector<LINE_ROW>> DecodedLine(const std::string& elf, const std::string& file) {
  std::vector<std::vector<LINE_ROW>> seqs(1);
  FILE* p = popen(("readelf --wide --debug-dump=decodedline " + elf + " 2>/dev/null").c_str(), "r");
  if (!p) return {};
  char buf[1024];
  while (fgets(buf, sizeof buf, p)) {
    char name[512];
    char line[64];
    unsigned long long addr = 0;
    int used = 0;
    if (sscanf(buf, "%511s %63s %llx%n", name, line, &addr, &used) != 3) continue;
    const std::string rest = buf + used;
    if (std::string(line) == "-") {  // end of sequence
      if (!seqs.back().empty()) seqs.back().push_back(LINE_ROW{addr, 0, false});
      seqs.emplace_back();
      continue;
    }
    const bool stmt = rest.find('x') != std::string::npos;
    const int l = std::string(name) == file ? atoi(line) : -1;
    seqs.back().push_back(LINE_ROW{addr, l, stmt});
  }
  pclose(p);
  return seqs;
}

struct ExpandTest : ::testing::Test {
  void Check(const std::string& name, bool exact) {
    if (!HaveTool("readelf") || !HaveTool("arm-none-eabi-objdump")) GTEST_SKIP() << "cross tools missing";
    PROGRAM program(name, CORE_ID_CORTEX_M3);
    ASSERT_TRUE(program.up);
    const std::string elf = FirmwarePath(name);
    const auto seqs = DecodedLine(elf, "main.c");
    const auto insts = Objdump("arm-none-eabi-objdump", elf);
    ASSERT_FALSE(insts.empty());
    // Per line: the instructions inside the line-table rows of the line.
    std::map<int, std::set<U64>> expected, allowed;
    std::set<int> statementLines;
    for (const auto& seq : seqs) {
      for (size_t i = 0; i + 1 < seq.size(); i++) {
        // A line starts a statement where an address shows it: of the rows
        // at the address (a row that repeats the one before it adds
        // nothing; a line met again moves last, with its newer mark), the
        // last one marked a statement, else the last one (as gdb shows a
        // stop there).
        if (seq[i].line <= 0 || seq[i + 1].addr == seq[i].addr) continue;
        size_t start = i;
        while (start > 0 && seq[start - 1].addr == seq[i].addr) start--;
        std::vector<std::pair<int, bool>> here;
        for (size_t j = start; j <= i; j++) {
          if (j > start && seq[j - 1].line == seq[j].line) continue;
          for (size_t k = 0; k < here.size(); k++)
            if (here[k].first == seq[j].line) {
              here.erase(here.begin() + (std::ptrdiff_t)k);
              break;
            }
          here.push_back({seq[j].line, seq[j].stmt});
        }
        int shown = 0;  // no row marked: the address starts no statement
        for (auto it = here.rbegin(); it != here.rend(); ++it)
          if (it->second) {
            shown = it->first;
            break;
          }
        if (shown > 0) statementLines.insert(shown);
        for (auto it = insts.lower_bound(seq[i].addr); it != insts.end() && it->first < seq[i + 1].addr; ++it) {
          if (it->second.mnemonic[0] == '.') continue;  // literal data
          expected[seq[i].line].insert(it->first);
          // Every line with a row at the range's address (location views).
          for (size_t j = i + 1; j-- > 0 && seq[j].addr == seq[i].addr;)
            if (seq[j].line > 0) allowed[seq[j].line].insert(it->first);
        }
      }
    }
    ASSERT_FALSE(statementLines.empty());

    const QString path = ProgramMainC();
    ASSERT_FALSE(path.isEmpty());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    const QString text = QString::fromUtf8(f.readAll());

    CSourceEditor editor;
    editor.OnFontChanged(GUI_GetFont(FONT_SRC_CODE));
    CDisassemblyWindow* dasm = Window();
    QObject::connect(&editor, &CSourceEditor::LineExpansionRequested, &editor, [&] {
      editor.ApplyLineExpansions();
      editor.ClearPendingExpansions();
    });
    editor.SetDocument(text, path);
    const int lines = editor.GetRowCount();
    // Grey dots exactly on the statement lines.
    for (int row = 0; row < lines; row++)
      EXPECT_EQ(editor.IsStatementRow(row), statementLines.count(row + 1) == 1) << name << " line " << row + 1;

    QSignalSpy toggled(&editor, &CSourceEditor::LineExpansionStateToggled);
    editor.ExpandAllLines();
    EXPECT_EQ(toggled.count(), 1);
    EXPECT_EQ(toggled.at(0).at(0).toInt(), -1);
    int checked = 0;
    for (int row = 0; row < editor.GetRowCount(); row++) {
      const SRC_ROW& r = editor.GetRow(row);
      if (r.kind != SRC_ROW_KIND_SOURCE || !statementLines.count(r.line)) continue;
      EXPECT_TRUE(r.expanded) << name << " line " << r.line;
      std::set<U64> got;
      for (int k = 1; k <= r.instRowCount; k++) {
        const SRC_ROW& inst = editor.GetRow(row + k);
        ASSERT_EQ(inst.kind, SRC_ROW_KIND_INST);
        EXPECT_EQ(inst.line, r.line);
        EXPECT_EQ(inst.expansionIndex, k);
        EXPECT_EQ(inst.Text().toString(), dasm->GetInstLineText(inst.addr, false, true, false));
        got.insert(inst.addr);
        // An address on an expanded line is found on an instruction row of
        // the line the program information gives for it.
        const QPoint pos = editor.GetAddrTextPos(inst.addr);
        EXPECT_EQ(editor.GetRow(pos.y()).addr, inst.addr) << name << " line " << r.line;
        EXPECT_EQ(editor.GetRow(pos.y()).kind, SRC_ROW_KIND_INST);
      }
      // Every instruction row lies in a line-table range that a row of its
      // line starts. The
      // program information lists the instructions from the line's
      // statement starts on; ranges that the table continues without the
      // statement mark (optimised code) are not listed, so equality is
      // asked where the table has none of them.
      const std::set<U64>& want = expected[r.line];
      for (U64 a : got) EXPECT_TRUE(allowed[r.line].count(a)) << name << " line " << r.line << " address " << a;
      if (exact) {
        EXPECT_EQ(got, want) << name << " line " << r.line;
      }
      checked++;
    }
    EXPECT_EQ(checked, static_cast<int>(statementLines.size()));
    // Collapsed with the forget flag, nothing comes back on the next showing.
    editor.CollapseAllLines(true);
    EXPECT_EQ(editor.GetRowCount(), lines);
    editor.SetDocument(text, path);
    EXPECT_EQ(editor.GetRowCount(), lines);
  }
};

TEST_F(ExpandTest, InstructionRowsMatchTheLineTableCm3O0) { Check("demo_cm3_O0_dw5", true); }
TEST_F(ExpandTest, InstructionRowsMatchTheLineTableCm3O2) { Check("demo_cm3_O2_dw4", false); }

TEST_F(ExpandTest, ToggleRememberBlocksCursorAndIndent) {
  PROGRAM program("demo_cm3_O0_dw5", CORE_ID_CORTEX_M3);
  ASSERT_TRUE(program.up);
  const QString path = ProgramMainC();
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(f.readAll());
  CSourceEditor editor;
  editor.OnFontChanged(GUI_GetFont(FONT_SRC_CODE));
  Window();
  int applied = 0;
  QObject::connect(&editor, &CSourceEditor::LineExpansionRequested, &editor, [&] {
    applied++;
    editor.ApplyLineExpansions();
    editor.ClearPendingExpansions();
  });
  editor.SetDocument(text, path);
  // The first statement line with at least three instructions.
  int row = -1;
  for (int r = 0; r < editor.GetRowCount() && row < 0; r++)
    if (editor.IsStatementRow(r) &&
        ELF_GetSrcLineInstAddrs(CSrcLoc(editor.GetFileNo(), static_cast<U32>(r + 1))).size() >= 3)
      row = r;
  ASSERT_GE(row, 0);
  const CSrcLoc loc(editor.GetFileNo(), static_cast<U32>(row + 1));
  const int n = static_cast<int>(ELF_GetSrcLineInstAddrs(loc).size());
  const QPoint pcBefore = editor.GetAddrTextPos(ELF_GetSrcLineInstAddrs(loc).first());
  EXPECT_EQ(pcBefore, QPoint(0, 0));  // not expanded: not shown

  QSignalSpy toggled(&editor, &CSourceEditor::LineExpansionStateToggled);
  editor.SetCursor(QPoint(1, row + 5));
  editor.ToggleLineExpansion(row);
  ASSERT_EQ(toggled.count(), 1);
  EXPECT_EQ(toggled.at(0).at(0).toInt(), row + 1);
  EXPECT_EQ(editor.GetCursor().y(), row + 5 + n);
  EXPECT_TRUE(editor.IsLineExpanded(loc));
  // Contiguous Thumb instructions form one block.
  EXPECT_EQ(editor.GetRow(row + 1).blockNo, 0);
  // Shown again (a tab switch), the line comes back expanded.
  editor.SetDocument(QString(), QStringLiteral("/tmp/other.c"));
  editor.SetDocument(text, path);
  EXPECT_TRUE(editor.GetRow(row).expanded);
  EXPECT_EQ(editor.GetRow(row).instRowCount, n);
  // Cursor on the second instruction row moves to the source row on collapse.
  editor.SetCursor(QPoint(0, row + 2));
  editor.ToggleLineExpansion(row);
  EXPECT_EQ(editor.GetCursor().y(), row);
  EXPECT_EQ(toggled.count(), 3);
  EXPECT_EQ(toggled.last().at(0).toInt(), row + 1);
  EXPECT_FALSE(editor.IsLineExpanded(loc));
  // Cursor below: moves up by the removed rows.
  editor.ToggleLineExpansion(row);
  editor.SetCursor(QPoint(0, row + n + 2));
  editor.ToggleLineExpansion(row);
  EXPECT_EQ(editor.GetCursor().y(), row + 2);

  // Indentation of instruction rows: min(length of the source line - 1, 5).
  APPVAR_Set(PREF_INDENT_INLINE_ASSEMBLY, 1);
  editor.ToggleLineExpansion(row);
  const int len = editor.GetRow(row).textLength;
  EXPECT_EQ(editor.GetRowIndent(row + 1), std::max(0, std::min(len - 1, 5)));
  EXPECT_EQ(editor.GetRowIndent(row), 0);
  APPVAR_Set(PREF_INDENT_INLINE_ASSEMBLY, 0);
}

}  // namespace

// Keys typed around expanded lines leave the rows a reload of the same
// text gives: expansions stay with their line numbers, moved lines look
// their code up again.
TEST_F(ExpandTest, EditsAroundExpandedLinesGiveTheRowsOfAReload) {
  PROGRAM program("demo_cm3_O0_dw5", CORE_ID_CORTEX_M3);
  ASSERT_TRUE(program.up);
  const QString path = ProgramMainC();
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  CSourceEditor editor;
  editor.OnFontChanged(GUI_GetFont(FONT_SRC_CODE));
  Window();
  QObject::connect(&editor, &CSourceEditor::LineExpansionRequested, &editor, [&] {
    editor.ApplyLineExpansions();
    editor.ClearPendingExpansions();
  });
  editor.SetDocument(QString::fromUtf8(f.readAll()), path);
  std::vector<int> statements;
  for (int r = 0; r < editor.GetRowCount(); r++)
    if (editor.IsStatementRow(r)) statements.push_back(r);
  ASSERT_GE(statements.size(), 6u);
  const int first = statements[2];
  const int second = statements[5];
  editor.ToggleLineExpansion(second);  // the later one first: rows above stay
  editor.ToggleLineExpansion(first);
  ASSERT_TRUE(editor.GetRow(first).expanded && editor.GetRow(second + editor.GetRow(first).instRowCount).expanded);

  auto rows = [&] {
    std::vector<std::tuple<int, int, QString, U64, int>> out;
    for (I32 r = 0; r < editor.GetRowCount(); r++) {
      const SRC_ROW& row = editor.GetRow(r);
      out.emplace_back(row.kind, row.line, row.Text().toString(), editor.GetRowAddr(r), row.instRowCount);
    }
    return out;
  };
  struct Step {
    const char* name;
    int row;  // the cursor's row, before the expansions' rows are counted
    int key;
    const char* text;
  } steps[] = {
      {"a character above both", first - 1, Qt::Key_X, "x"},
      {"a line break above both", first - 1, Qt::Key_Return, "\r"},
      {"a character on the expanded line", first + 1, Qt::Key_Y, "y"},
      {"a line break between them", first + 2, Qt::Key_Return, "\r"},
      {"lines joined between them", first + 3, Qt::Key_Backspace, ""},
      {"a line break below both", second + 3, Qt::Key_Return, "\r"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    // The source row of line s.row + 1.
    const I32 row = editor.GetTextPos(CSrcLoc(editor.GetFileNo(), static_cast<U32>(s.row + 1))).y();
    editor.SetCursor(QPoint(0, row));
    editor.ResetSelection();
    QKeyEvent key(QEvent::KeyPress, s.key, Qt::NoModifier, QString::fromLatin1(s.text));
    ASSERT_TRUE(editor.OnKeyPressed(&key));
    const auto edited = rows();
    editor.SetDocument(QString(), path);  // loaded again from the edit buffer
    const auto reloaded = rows();
    ASSERT_EQ(edited.size(), reloaded.size());
    for (size_t i = 0; i < edited.size(); i++) ASSERT_TRUE(edited[i] == reloaded[i]) << "row " << i;
  }
}
