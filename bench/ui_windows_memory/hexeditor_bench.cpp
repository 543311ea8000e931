// The hex editor's GUI time (painting into the window's backing store): a
// read answer of a whole screen taken in, marked and painted; a scroll step with its request and repaint; and a
// QPlainTextEdit given the same lines, for comparison.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <memory>

#include "ui/widgets/style.h"
#include "ui/windows/memory/hexeditor.h"

namespace {

HEX_MEM_ACCESS lastRequest;

// An editor `columns` characters wide and `lines` lines high, its requests
// recorded and never answered by the host (the benchmark answers).
std::unique_ptr<CHexEditor> MakeEditor(int columns, int lines) {
  std::unique_ptr<CHexEditor> e(new CHexEditor(nullptr, Qt::WindowFlags(), QStringLiteral("Bench")));
  HEX_EDITOR_API api = {};
  api.pfRequestMem = [](CHexEditor*, const HEX_MEM_ACCESS* a) {
    lastRequest = *a;
    return 0;
  };
  api.pfLoadSettings = [](QString, QStringList, QList<QVariant>* values) {
    *values = {QVariant(0), QVariant(1), QVariant(0), QVariant(false), QVariant(QStringList()), QVariant("0")};
  };
  api.pfSaveSettings = [](QString, QStringList, QList<QVariant>) {};
  e->SetHostApi(api);
  // The memory window's font.
  e->SetEditorFont(GUI_GetFont(FONT_APP_MONO));
  e->resize(columns * e->charWidth + 200, lines * e->lineHeight + 100);
  e->pTextEditor->setFixedSize(columns * e->charWidth, lines * e->lineHeight);
  e->show();
  e->SetAddressSize(4);
  e->GotoAddress(0x20000000, true, false);
  QApplication::processEvents();
  return e;
}

void Answer(CHexEditor* e, U8 salt) {
  const HEX_MEM_ACCESS a = lastRequest;
  QByteArray data((int)a.NumBytes, 0), status((int)a.NumBytes, 0);
  for (int i = 0; i < data.size(); i++) data[i] = (char)((i * 7 + salt) & (i % 5 == 0 ? 0xFF : 0x0F));
  e->UpdateData(a.Addr, a.NumBytes, (const U8*)data.constData(), (const U8*)status.constData());
}

// 64 KiB on screen (64 bytes per line, 1024 lines): the answer after a step
// (every byte changes, one in five in both digits), aged marks, and the
// repaint of what changed (every line).
// Argument 1: lines composed in memory; 0: every line drawn step by step.
void BM_AnswerMarkPaint64K(benchmark::State& state) {
  std::unique_ptr<CHexEditor> e = MakeEditor(300, 1023);
  e->composeLines = state.range(0) != 0;
  Answer(e.get(), 0);
  U8 salt = 1;
  for (auto _ : state) {
    e->AgeChangeMarks();
    Answer(e.get(), salt++);
    e->pTextEditor->viewport()->repaint();
  }
  state.counters["bytes"] = (double)e->GetVisibleBytes();
  state.counters["composed_lines"] = e->composedLineCount;
}
BENCHMARK(BM_AnswerMarkPaint64K)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// One wheel step or one page over 4 GiB on a 50-line view: the buffer
// shift, the request and the repaint of every line.
void BM_ScrollStep(benchmark::State& state) {
  std::unique_ptr<CHexEditor> e = MakeEditor(79, 49);
  Answer(e.get(), 0);
  const int lines = (int)state.range(0);
  int direction = -1;
  for (auto _ : state) {
    if (e->buffer.start < 0x1000 || e->buffer.start > 0xFFFF0000u) direction = -direction;
    e->ScrollLines(direction * lines);
    e->pTextEditor->viewport()->repaint();
  }
}
BENCHMARK(BM_ScrollStep)->Arg(3)->Arg(49)->Unit(benchmark::kMicrosecond);

// The same 50 lines of text in a QPlainTextEdit, replaced and painted.
void BM_PlainTextEditSameLines(benchmark::State& state) {
  std::unique_ptr<CHexEditor> e = MakeEditor(79, 49);
  Answer(e.get(), 0);
  QString text;
  for (int m = 0; m < 50; m++) {
    e->FormatLine(e->buffer.start + (U64)m * 16, 16);
    text += e->LineText() + QLatin1Char('\n');
  }
  QPlainTextEdit view;
  view.setFont(e->pTextEditor->font());
  view.resize(e->pTextEditor->size());
  view.show();
  for (auto _ : state) {
    view.setPlainText(text);
    view.viewport()->repaint();
  }
}
BENCHMARK(BM_PlainTextEditSameLines)->Unit(benchmark::kMicrosecond);

}  // namespace
