// hexactions.cpp: the hex editor's commands that move no data: item and
// access widths, periodic refresh, the toolbar, the context menu with its
// memory zones, and the jumps Show Data, Show Disassembly and Show Source.
#include <QGroupBox>
#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QDateTime>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTimer>
#include <QToolBar>
#include <cstring>

#include "ui/widgets/input.h"
#include "ui/widgets/inputdialog.h"
#include "ui/windows/memory/hexeditor.h"

// ---- widths ---------------------------------------------------------------------------------

void CHexEditor::OnActionDisplayFormatTriggered() {
  // One slot serves the four width actions and tells them apart by sender(), so it depends on
  // being run by a signal; a sender that is none of the four changes nothing.
  if (!IsEditorEnabled()) return;
  QObject* s = sender();
  if (s == pActionMemoryView1ByteItems) SetBytesPerItem(1);
  else if (s == pActionMemoryView2ByteItems) SetBytesPerItem(2);
  else if (s == pActionMemoryView4ByteItems) SetBytesPerItem(4);
  else if (s == pActionMemoryView8ByteItems) SetBytesPerItem(8);
}

// The buffer holds whole lines, so a new item format matters to it only when the shown byte count
// changes. With 320 bytes buffered, 16 bytes per line on 20 lines needs just a repaint, while 12
// per line gives 240 and forces a new read. The casts keep the product in 64 bits.
void CHexEditor::OnItemFormatChanged() {
  InvalidateLines();
  if ((U64)GetBytesPerLine() * (U64)GetLineCount() != buffer.size) RefreshData();
  else UpdateDirtyLines();
}

void CHexEditor::OnActionAccessWidthTriggered() {
  if (!IsEditorEnabled()) return;
  QObject* s = sender();
  // The explicit widths are passed in bytes; 0 stands for the automatic choice.
  if (s == pActionMemoryAccess1ByteItems) SetAccessWidth(1);
  else if (s == pActionMemoryAccess2ByteItems) SetAccessWidth(2);
  else if (s == pActionMemoryAccess4ByteItems) SetAccessWidth(4);
  else if (s == pActionMemoryAccess8ByteItems) SetAccessWidth(8);
  else if (s == pActionMemoryAccessWidthAuto) SetAccessWidth(0);
}

// ---- periodic refresh -----------------------------------------------------------------------

void CHexEditor::OnComboBoxRefreshRateIndexChanged() {
  if (!refreshBoxAction->isVisible()) return;
  const int i = refreshBox->currentIndex();
  // No selection (-1) and an index past the seven table entries both count as 0, which switches
  // the refresh off.
  const int interval = i >= 0 && i < 7 ? REFRESH_RATES[i].intervalMs : 0;
  if (interval == 0) {
    // The interval is cleared as well as the timer stopped, because AskRefreshInterval reads it
    // back to preselect the current choice. The stop has to follow: a running Qt timer with
    // interval 0 fires on every pass of the event loop.
    autoUpdateTimer->setInterval(0);
    autoUpdateTimer->stop();
    UpdateWindowTitle();
    return;
  }
  autoUpdateTimer->setInterval(interval);
  // The interval is kept even while refreshing is not allowed, so the choice still shows in the
  // dialog.
  if (autoRefreshAllowed) autoUpdateTimer->start();
  UpdateWindowTitle();
  pTextEditor->setFocus();
}

void CHexEditor::OnAutoUpdateTimerTimeout() {
  // Marks age once per timer tick, before the new read; the other commands here that call
  // RefreshData do not age them.
  AgeChangeMarks();
  RefreshData();
}

QString CHexEditor::AskRefreshInterval() {
  const int interval = autoUpdateTimer->interval();
  // Row 6 is preselected when the timer is off, when its interval exceeds 5000 ms, or when no
  // earlier row is long enough.
  int current = 6;
  if (interval > 0 && interval <= 5000)
    for (int i = 0; i < 6; i++)
      if (REFRESH_RATES[i].intervalMs >= interval) {
        // The first row at least as long as the current interval wins, which relies on the first
        // six rows ascending.
        current = i;
        break;
      }
  QStringList items;
  for (int i = 0; i < refreshBox->count(); i++) items << refreshBox->itemText(i);
  CInputDialog dialog(this);
  dialog.setWindowIcon(pActionMemoryAutoRefresh->icon());
  CInputDialog::SetTitleFromActionText(&dialog, pActionMemoryAutoRefresh->text());
  dialog.groupBox->setTitle(QStringLiteral("Refresh interval:"));
  return dialog.GetChoice(items, current);
}

void CHexEditor::OnActionAutoRefreshTriggered() {
  if (!IsEditorEnabled()) return;
  QString text;
  const QVariant data = pActionMemoryAutoRefresh->data();
  // A string list in the action's data is an answer supplied in advance and replaces the dialog.
  // It is cleared before use, so the next trigger asks again; a list without exactly one entry
  // ends the command.
  if (data.typeId() == QMetaType::QStringList) {
    const QStringList args = data.toStringList();
    pActionMemoryAutoRefresh->setData(QVariant());
    if (args.size() != 1) return;
    text = args.first();
  } else {
    text = AskRefreshInterval();
  }
  SelectRefreshRate(text);
}

// ---- toolbar and jumps ----------------------------------------------------------------------

void CHexEditor::OnActionShowToolbarTriggered() {
  if (!IsEditorEnabled()) return;
  pToolBar->setVisible(pActionMemoryShowToolbar->isChecked());
  RefreshData();
}

void CHexEditor::OnActionShowDataTriggered() {
  if (!IsEditorEnabled()) return;
  bool available = false;
  const U64 value = CursorItemValue(&available);
  // Without a readable item the cursor stays put, whereas the two jumps below still call the host,
  // with address 0.
  if (available) GotoAddress(value, true, true);
}

void CHexEditor::OnActionShowDasmTriggered() {
  if (!IsEditorEnabled()) return;
  bool available = false;
  const U64 value = CursorItemValue(&available);
  if (host.pfShowDisassembly) host.pfShowDisassembly(available ? value : 0);
}

void CHexEditor::OnActionShowSrcTriggered() {
  if (!IsEditorEnabled()) return;
  bool available = false;
  const U64 value = CursorItemValue(&available);
  if (host.pfShowSource) host.pfShowSource(available ? value : 0);
}

// ---- context menu ---------------------------------------------------------------------------

void CHexEditor::AddMemZoneMenu(QMenu* menu) {
  if (!host.pfGetMemZones) return;
  char names[256] = {};
  const int count = host.pfGetMemZones(names, sizeof names);
  if (count <= 0) return;
  const QStringList parts = QString::fromUtf8(names).split(QLatin1Char(','));
  QMenu* sub = new QMenu(QStringLiteral("Memory &Zone"), menu);
  for (int i = 0; i < count; i++) {
    // value(i) yields an empty name when the host's count exceeds the names in its comma-separated
    // list.
    const QString name = parts.value(i);
    QAction* a = sub->addAction(QLatin1Char(' ') + name);
    a->setCheckable(true);
    // An empty zone means none was chosen, so the first entry is ticked.
    a->setChecked(name == QString::fromUtf8(zone) || (zone[0] == 0 && i == 0));
  }
  connect(sub, SIGNAL(triggered(QAction*)), this, SLOT(OnMemZoneMenuActionTriggered(QAction*)));
  menu->addMenu(sub);
}

void CHexEditor::OnMemZoneMenuActionTriggered(QAction* action) {
  // Trimming removes the space that AddMemZoneMenu puts before each name.
  const QString name = action->text().trimmed();
  // Zeroing the whole array makes "Default" the empty zone and, with the copy limited to one byte
  // less than the array, keeps any other name terminated.
  std::memset(zone, 0, sizeof zone);
  if (name.compare(QLatin1String("Default"), Qt::CaseInsensitive) != 0) {
    QByteArray utf8 = name.toUtf8().left(sizeof zone - 1);
    std::memcpy(zone, utf8.constData(), size_t(utf8.size()));
  }
  ClearChangeMarks();
  RepaintAll();
  RefreshData();
  UpdateWindowTitle();
}

void CHexEditor::OnContextMenuRequested(int reason, QPoint pos) {
  // Must come first: the enabled states read below decide whether Copy Special is usable and Go
  // Back is listed.
  UpdateActions();
  QMenu menu(this);
  menu.addAction(pActionMemoryCopy);
  QMenu* special = menu.addMenu(QStringLiteral("Copy &Special"));
  special->addAction(pActionMemoryCopyText);
  special->addAction(pActionMemoryCopyHex);
  special->addAction(pActionMemoryCopyIntList);
  special->addAction(pActionMemoryCopyBinary);
  special->setEnabled(pActionMemoryCopy->isEnabled());
  menu.addSeparator();
  if (host.pfShowSource) menu.addAction(pActionMemoryShowSrc);
  if (host.pfShowDisassembly) menu.addAction(pActionMemoryShowDasm);
  menu.addAction(pActionMemoryShowData);
  menu.addSeparator();
  menu.addAction(pActionMemoryView1ByteItems);
  menu.addAction(pActionMemoryView2ByteItems);
  menu.addAction(pActionMemoryView4ByteItems);
  menu.addAction(pActionMemoryView8ByteItems);
  menu.addSeparator();
  // Access widths beyond the address size are left out: a size of 4 offers 1, 2 and 4 bytes, but
  // not 8.
  const int a = AddressSize();
  if (a >= 1) menu.addAction(pActionMemoryAccess1ByteItems);
  if (a > 1) menu.addAction(pActionMemoryAccess2ByteItems);
  if (a > 3) menu.addAction(pActionMemoryAccess4ByteItems);
  if (a > 7) menu.addAction(pActionMemoryAccess8ByteItems);
  menu.addAction(pActionMemoryAccessWidthAuto);
  AddMemZoneMenu(&menu);
  menu.addSeparator();
  menu.addAction(pActionMemoryFill);
  menu.addAction(pActionMemorySave);
  menu.addAction(pActionMemoryLoad);
  menu.addSeparator();
  if (pActionMemoryGoBack->isEnabled()) menu.addAction(pActionMemoryGoBack);
  menu.addAction(pActionMemoryGoto);
  if (autoRefreshAvailable) menu.addAction(pActionMemoryAutoRefresh);
  menu.addSeparator();
  menu.addAction(pActionMemoryShowToolbar);
  QPoint at = pos;
  // Reason 0 keeps the given position; any other places the menu by the cursor's item. With margin
  // 4, character width 8 and column 10, x is 4 + 8 * 11 - 1 = 91.
  if (reason != 0)
    at = QPoint(margin + charWidth * (GetItemColumn(cursorAddr, cursorNibble) + 1) - 1,
                lineHeight * (GetLineOf(cursorAddr) + 3) - 1);
  CPopupMenu::Exec(&menu, mapToGlobal(at));
  // Taken after the menu has run, so the chevron's delay counts from its closing.
  lastContextMenuTime = QDateTime::currentMSecsSinceEpoch();
}

void CHexEditor::OnToolbarChevronClicked() {
  if (!IsEditorEnabled()) return;
  // A chevron click up to 500 ms after the menu closed is ignored, so the click that dismisses the
  // menu does not reopen it.
  if (QDateTime::currentMSecsSinceEpoch() - lastContextMenuTime <= 500) return;
  OnContextMenuRequested(0, mapFromGlobal(QCursor::pos()));
}
