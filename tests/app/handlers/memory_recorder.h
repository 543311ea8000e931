// memory_recorder.h: what the main window's memory windows were made to show
// while one lives: each real memory window whose hex editor's cursor left the
// mark the recorder put on it, with the address the cursor went to and the
// data range selected there (0: none). GUI thread only; one at a time.
#pragma once

#include <QList>
#include <QPair>
#include <QPointer>

#include "foundation/types.h"
#include "handlers_env.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/windows/memory/hexeditor.h"
#include "ui/windows/memory/memwindow.h"

namespace handlers {

struct MemoryRecorder {
  // An address no cursor reaches: the editors' limit is below it.
  static constexpr U64 kMark = ~0ull;
  struct SHOWN {
    const MemoryRecorder* recorder;
    QList<QPair<U64, U64>> List() const {
      QList<QPair<U64, U64>> out;
      for (const MARKED& m : recorder->marked)
        if (m.editor && m.editor->cursorAddr != kMark) out.append({m.editor->cursorAddr, m.editor->selLength});
      return out;
    }
    int size() const { return List().size(); }
    bool isEmpty() const { return List().isEmpty(); }
    QPair<U64, U64> operator[](int i) const { return List().value(i); }
  };
  struct MARKED {
    QPointer<CHexEditor> editor;
    U64 cursor;
  };
  QList<MARKED> marked;
  SHOWN shown{this};
  MemoryRecorder() {
    for (CWindow* w : Window()->memoryWindows)
      if (CMemoryWindow* memory = qobject_cast<CMemoryWindow*>(w)) {
        CHexEditor* editor = memory->GetEditor();
        marked.append({editor, editor->cursorAddr});
        editor->cursorAddr = kMark;
      }
  }
  // A cursor nothing moved goes back where it was.
  ~MemoryRecorder() {
    for (const MARKED& m : marked)
      if (m.editor && m.editor->cursorAddr == kMark) m.editor->cursorAddr = m.cursor;
  }
  MemoryRecorder(const MemoryRecorder&) = delete;
  MemoryRecorder& operator=(const MemoryRecorder&) = delete;
};

}  // namespace handlers
