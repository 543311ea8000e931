// sourceinstinfo_test.cpp: the source window on the demo firmware when the
// instruction information changes under an open document: the expanded
// lines show the instructions of the new information (objdump's), and the
// document's text, cursor, selection and first row shown stay where they
// were, with nothing read again.
#include <QScrollBar>
#include <QTabWidget>
#include <memory>

#include "code_fixture.h"
#include "foundation/app/appvars.h"
#include "ui/windows/code/sourcewindow.h"

using namespace codetest;

namespace {

// The addresses of the instruction rows below a source row.
QList<U64> _InstRowAddrs(const CSourceEditor* e, I32 sourceRow) {
  QList<U64> out;
  for (I32 r = sourceRow + 1; r < e->GetRowCount() && e->GetRow(r).kind == SRC_ROW_KIND_INST; r++)
    out.append(e->GetRow(r).addr);
  return out;
}

// A row's line and its place below it (0: the source row).
QPair<I32, I32> _LineOf(const CSourceEditor* e, I32 row) {
  const SRC_ROW& r = e->GetRow(row);
  return {r.line, r.kind == SRC_ROW_KIND_INST ? r.expansionIndex : 0};
}

}  // namespace

// Lines expanded before the code was analysed hold guessed instruction
// rows (the shortest instruction at every step); once the analysis is told,
// they hold objdump's instructions with the disassembly window's texts. The
// cursor stays on its instruction row, the selection on its lines, the first
// row shown on its line, and the text is the one read at the opening.
TEST(SourceInstInfo, ExpandedLinesFollowTheAnalysisAndTheViewStays) {
  PROGRAM program("demo_cm3_O0_dw5", CORE_ID_CORTEX_M3);
  if (!program.up) GTEST_SKIP() << "program or core plug-in missing";
  if (!HaveTool("arm-none-eabi-objdump")) GTEST_SKIP() << "arm-none-eabi-objdump not available";
  const U32 mainNo = static_cast<U32>(ELF_GetFileNo("main.c"));
  if (!ELF_FileExists(mainNo)) GTEST_SKIP() << "main.c not on disk";
  const auto dump = Objdump("arm-none-eabi-objdump", FirmwarePath("demo_cm3_O0_dw5"));
  ASSERT_FALSE(dump.empty());
  // Line 65 calls a function (a 32-bit instruction), line 66 too.
  const CSrcLoc call(mainNo, 65), next(mainNo, 66);
  INSTCACHE_Clear();
  INSTWALK_ClearCaches();

  CSourceWindow* w = CSourceWindow::Instance();
  w->resize(800, 500);
  w->show();
  w->CloseAll();
  w->Open(ELF_GetFilePath(mainNo));
  ASSERT_EQ(w->GetActiveFile().fileNo, mainNo);
  CSourceEditor* e = w->GetTextEditor();
  e->RequestLineExpansions({call, next});
  const I32 callRow = e->GetTextPos(call).y();
  const QList<U64> guessed = _InstRowAddrs(e, callRow);
  ASSERT_GE(guessed.size(), 2);

  e->SetCursor(QPoint(3, callRow + 2));
  const QPair<I32, I32> cursorAt = _LineOf(e, callRow + 2);
  const I32 selFrom = e->GetTextPos(CSrcLoc(mainNo, 67)).y(), selTo = e->GetTextPos(CSrcLoc(mainNo, 69)).y();
  e->SetSelection(QPoint(2, selFrom), QPoint(5, selTo), false);
  const I32 topRow = e->GetTextPos(CSrcLoc(mainNo, 58)).y();
  w->verticalScrollBar->setValue(topRow);
  ASSERT_EQ(w->verticalScrollBar->value(), topRow);
  const QPair<I32, I32> topAt = _LineOf(e, topRow);
  const QChar* text = e->GetText().constData();
  const int tabs = w->tabWidget->count();

  INSTCACHE_Update(0);
  INSTWALK_ClearCaches();
  w->OnInstCacheUpdated();

  ASSERT_EQ(e->GetTextPos(call).y(), callRow);
  const QList<U64> analysed = _InstRowAddrs(e, callRow);
  EXPECT_NE(analysed, guessed) << "the rows made before the analysis are gone";
  EXPECT_EQ(analysed, ELF_GetSrcLineInstAddrs(call));
  for (int i = 0; i < analysed.size(); i++) {
    const auto it = dump.find(analysed[i]);
    ASSERT_NE(it, dump.end()) << std::hex << analysed[i] << " is no instruction start of objdump's";
    if (i + 1 < analysed.size()) {
      EXPECT_EQ(analysed[i] + it->second.length, analysed[i + 1]) << std::hex << analysed[i];
    }
    const bool encodings = APPVAR_Get(PREF_SHOW_ENCODINGS_SRC) != 0;
    EXPECT_EQ(e->GetRow(callRow + 1 + i).Text().toString(),
              CDisassemblyWindow::Instance()->GetInstLineText(analysed[i], encodings, true, false));
  }
  EXPECT_EQ(_InstRowAddrs(e, e->GetTextPos(next).y()), ELF_GetSrcLineInstAddrs(next));

  EXPECT_EQ(_LineOf(e, e->GetCursor().y()), cursorAt);
  EXPECT_EQ(e->GetCursor().x(), 3);
  EXPECT_EQ(e->GetSelAnchor(), QPoint(2, e->GetTextPos(CSrcLoc(mainNo, 67)).y()));
  EXPECT_EQ(e->GetSelEnd(), QPoint(5, e->GetTextPos(CSrcLoc(mainNo, 69)).y()));
  EXPECT_EQ(_LineOf(e, w->verticalScrollBar->value()), topAt);
  EXPECT_EQ(e->GetText().constData(), text) << "the document was not read again";
  EXPECT_EQ(w->tabWidget->count(), tabs);
  w->CloseAll();
}
