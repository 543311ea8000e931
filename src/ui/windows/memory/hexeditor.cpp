// hexeditor.cpp: the hex editor's form, view parameters, line geometry,
// settings, address box and window title.
#include "ui/windows/memory/hexeditor.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <cstdio>
#include <cstring>

#include "foundation/app/cfg.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/style.h"
#include "ui/widgets/toolbar.h"

namespace {

// These two values are file-level, so all CHexEditor objects share one address size and limit.
// SetAddressSize changes them together: _limit is the highest address that _addrSize bytes can
// express, and the column arithmetic below reserves 2 * _addrSize digits for the address.
int _addrSize = 4;               // A
U64 _limit = 0xFFFFFFFFull;      // L

// LoadSettings and SaveSettings split this at the commas and pair each key with a value by
// position. A new key must therefore go at the same index in the defaults list, the saved values
// list and the values[n] reads, and must not contain a comma itself.
const char _settingKeys[] = "Base Address,Bytes Per Item,Access Width,Show Toolbar,Address Box Items,Last Input Text";

// Guards the size setters against values from settings or callers. A rejected size becomes 4 for
// addresses, 1 for items and 0 (automatic) for the access width.
bool _IsItemSize(U32 v) { return v == 1 || v == 2 || v == 4 || v == 8; }

}  // namespace

// The position in this table is also the combo box index. CreateRefreshBox starts at index 6 and
// SelectRefreshRate falls back to the last entry, so "off" has to stay last; the length 7 is
// repeated in UpdateWindowTitle.
const CHexEditor::REFRESH_RATE CHexEditor::REFRESH_RATES[7] = {
    {"100 ms", 100}, {"200 ms", 200}, {"500 ms", 500}, {"1 s", 1000}, {"2 s", 2000}, {"5 s", 5000}, {"off", 0}};

int CHexEditor::AddressSize() { return _addrSize; }
U64 CHexEditor::Limit() { return _limit; }

// The order matters: the widgets must exist before signals are connected and before the font is
// applied, and the object name must be set before LoadSettings, which uses it as the settings
// group. LoadSettings comes after the defaults because it replaces some of them, such as the
// access width.
CHexEditor::CHexEditor(QWidget* parent, Qt::WindowFlags flags, const QString& name) : QMainWindow(parent, flags) {
  // With no host interface all callbacks stay null, and the code that uses them falls back to the
  // CFG store or drops the message. The interface is copied by value, so later changes to the
  // host's own table are not seen here.
  std::memset(&host, 0, sizeof host);
  if (const HEX_EDITOR_API* api = HEX_GetHostApi()) host = *api;
  // A main window is a window of its own; this one lives inside its host.
  if (parent) setWindowFlags(flags & ~Qt::WindowType_Mask);
  setObjectName(name);
  SetupWidgets();
  ConnectSignals();
  SetEditorFont(GUI_GetFont(FONT_APP));
  SetAccessWidth(0);
  ClearDataRange();
  ClearChangeMarks();
  LoadSettings();
  UpdateWindowTitle();
}

// Child widgets are still alive in this body, since Qt deletes them in the base class destructor.
// SaveSettings relies on that when it reads the address box and the toolbar action, and the host's
// save callback must still be callable at this point.
CHexEditor::~CHexEditor() { SaveSettings(); }

// ---- form -----------------------------------------------------------------------------------

QAction* CHexEditor::MakeAction(const char* name, const char* text, const char* tip, const char* shortcut,
                                const char* icon, bool checkable, bool checked, const char* slot) {
  QAction* a = new QAction(this);
  a->setObjectName(QString::fromLatin1(name));
  a->setText(QString::fromUtf8(text));
  a->setStatusTip(QString::fromUtf8(tip));
  a->setToolTip(QString::fromUtf8(tip));
  if (shortcut) a->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
  // The shortcut fires while the focus is in this form or one of its children, so several editors
  // in one window can use the same keys without clashing.
  a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  if (icon) a->setIcon(GUI_GetIcon(QString::fromLatin1(icon)));
  a->setCheckable(checkable);
  a->setChecked(checked);
  // A shortcut needs its action attached to a widget. Actions such as Go To or Paste are not put
  // on the toolbar, so without this call their keys would do nothing.
  addAction(a);
  // triggered() is emitted for user activation but not by setChecked(), so the setters below can
  // update check marks without calling the slots again. The slot is a SLOT() string resolved at
  // run time; a misspelt name shows up as a Qt warning, not a build error.
  connect(a, SIGNAL(triggered()), this, slot);
  return a;
}

void CHexEditor::BuildForm() {
  setWindowTitle(QStringLiteral("Form"));
  resize(555, 396);
  pCentralWidget = new QWidget(this);
  pCentralWidget->setObjectName(QStringLiteral("pCentralWidget"));
  pHLayout = new QHBoxLayout(pCentralWidget);
  pHLayout->setObjectName(QStringLiteral("pHLayout"));
  pHLayout->setSpacing(0);
  pHLayout->setContentsMargins(0, 0, 0, 0);
  pTextEditor = new QPlainTextEdit(pCentralWidget);
  pTextEditor->setObjectName(QStringLiteral("pTextEditor"));
  pTextEditor->viewport()->setCursor(Qt::IBeamCursor);
  pTextEditor->setFocusPolicy(Qt::StrongFocus);
  pTextEditor->setContextMenuPolicy(Qt::CustomContextMenu);
  pTextEditor->setFrameShape(QFrame::Box);
  pTextEditor->setFrameShadow(QFrame::Sunken);
  // The editor's own scroll bars stay off; vertical scrolling goes through the separate
  // pScrollBar, whose signals ConnectSignals hooks up.
  pTextEditor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  pTextEditor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  pTextEditor->setReadOnly(true);
  pTextEditor->setTextInteractionFlags(Qt::NoTextInteraction);
  pHLayout->addWidget(pTextEditor);
  pScrollBar = new QScrollBar(Qt::Vertical, pCentralWidget);
  pScrollBar->setObjectName(QStringLiteral("pScrollBar"));
  pHLayout->addWidget(pScrollBar);
  setCentralWidget(pCentralWidget);
  pToolBar = new QToolBar(this);
  pToolBar->setObjectName(QStringLiteral("pToolBar"));
  GUI_StyleToolBar(pToolBar);
  pToolBar->setMaximumSize(16777215, 24);
  pToolBar->setAutoFillBackground(true);
  pToolBar->setMovable(false);
  pToolBar->setIconSize(QSize(16, 16));
  addToolBar(Qt::TopToolBarArea, pToolBar);

  // The four display actions share one slot and the five access actions another.
  const char* display = SLOT(OnActionDisplayFormatTriggered());
  const char* access = SLOT(OnActionAccessWidthTriggered());
  pActionMemoryView1ByteItems = MakeAction("pActionMemoryView1ByteItems", "Display &1 Byte Items",
                                           "Display 1 Byte Items", "Ctrl+1", "notification-counter.png", true, true,
                                           display);
  pActionMemoryView2ByteItems = MakeAction("pActionMemoryView2ByteItems", "Display &2 Byte Items",
                                           "Display 2 Byte Items", "Ctrl+2", "notification-counter-02.png", true,
                                           false, display);
  // The shortcut digits count the choices rather than the bytes: Ctrl+3 selects 4 byte items and
  // Ctrl+4 selects 8 byte items.
  pActionMemoryView4ByteItems = MakeAction("pActionMemoryView4ByteItems", "Display &4 Byte Items",
                                           "Display 4 Byte Items", "Ctrl+3", "notification-counter-04.png", true,
                                           false, display);
  pActionMemoryView8ByteItems = MakeAction("pActionMemoryView8ByteItems", "Display &8 Byte Items",
                                           "Display 8 Byte Items", "Ctrl+4", "notification-counter-08.png", true,
                                           false, display);
  pActionMemoryAccess1ByteItems = MakeAction("pActionMemoryAccess1ByteItems", "Access 1 Byte Items",
                                             "Access 1 Byte Items", nullptr, "notification-counter-blue.png", true,
                                             true, access);
  pActionMemoryAccess2ByteItems = MakeAction("pActionMemoryAccess2ByteItems", "Access 2 Byte Items",
                                             "Access 2 Byte Items", nullptr, "notification-counter-02-blue.png", true,
                                             false, access);
  pActionMemoryAccess4ByteItems = MakeAction("pActionMemoryAccess4ByteItems", "Access 4 Byte Items",
                                             "Access 4 Byte Items", nullptr, "notification-counter-04-blue.png", true,
                                             false, access);
  pActionMemoryAccess8ByteItems = MakeAction("pActionMemoryAccess8ByteItems", "Access 8 Byte Items",
                                             "Access 8 Byte Items", nullptr, "notification-counter-08-blue.png", true,
                                             false, access);
  pActionMemoryAccessWidthAuto = MakeAction("pActionMemoryAccessWidthAuto", "Automatic Access Width",
                                            "Automatic Access Width", nullptr, "notification-counter-0-blue.png", true,
                                            false, access);
  pActionMemoryFill = MakeAction("pActionMemoryFill", "&Fill...", "Fill Memory Area", "Ctrl+I",
                                 "document--pencil.png", false, false, SLOT(OnActionFillTriggered()));
  pActionMemoryLoad = MakeAction("pActionMemoryLoad", "&Load...", "Load Memory Data from File", "Ctrl+L",
                                 "drive-upload.png", false, false, SLOT(OnActionLoadTriggered()));
  pActionMemorySave = MakeAction("pActionMemorySave", "Sav&e...", "Save Memory Data to File", "Ctrl+E",
                                 "drive-download.png", false, false, SLOT(OnActionSaveTriggered()));
  pActionMemoryGoto = MakeAction("pActionMemoryGoto", "&Go To...", "Go To Memory Location", "Ctrl+G", "go-to.png",
                                 false, false, SLOT(OnActionGotoTriggered()));
  pActionMemoryAutoRefresh = MakeAction("pActionMemoryAutoRefresh", "Periodic &Refresh...",
                                        "Set Auto Refresh Interval", "Ctrl+R", "clock-select.png", false, false,
                                        SLOT(OnActionAutoRefreshTriggered()));
  pActionMemoryShowToolbar = MakeAction("pActionMemoryShowToolbar", "&Toolbar", "Toggles the Memory Window Toolbar",
                                        nullptr, nullptr, true, false, SLOT(OnActionShowToolbarTriggered()));
  // MakeAction uses one text for both status tip and tool tip, so a differing tool tip has to be
  // set afterwards.
  pActionMemoryShowToolbar->setToolTip(QStringLiteral("Show/Hide Toolbar"));
  pActionMemoryCopy = MakeAction("pActionMemoryCopy", "&Copy", "Copy", "Ctrl+C", nullptr, false, false,
                                 SLOT(OnActionCopyTriggered()));
  // Copy is widened to the whole enclosing window, whereas MakeAction limits the other shortcuts
  // to this form.
  pActionMemoryCopy->setShortcutContext(Qt::WindowShortcut);
  pActionMemoryPaste = MakeAction("pActionMemoryPaste", "&Paste", "Paste", "Ctrl+V", nullptr, false, false,
                                  SLOT(OnActionPasteTriggered()));
  pActionMemoryCopyText = MakeAction("pActionMemoryCopyText", "Copy &Text", "Copy As Text", nullptr, nullptr, false,
                                     false, SLOT(OnActionCopyTextTriggered()));
  pActionMemoryCopyText->setToolTip(QStringLiteral("Copy Text"));
  pActionMemoryCopyHex = MakeAction("pActionMemoryCopyHex", "Copy &Hex", "Copy Hex", nullptr, nullptr, false, false,
                                    SLOT(OnActionCopyHexTriggered()));
  pActionMemoryCopyBinary = MakeAction("pActionMemoryCopyBinary", "Copy &Binary", "Copy Raw Binary Data", nullptr,
                                       nullptr, false, false, SLOT(OnActionCopyBinaryTriggered()));
  pActionMemoryCopyBinary->setToolTip(QStringLiteral("Copy Binary"));
  pActionMemoryCopyIntList = MakeAction("pActionMemoryCopyIntList", "Copy Hex As C &Initializer",
                                        "Copy As C Initializer", nullptr, nullptr, false, false,
                                        SLOT(OnActionCopyIntListTriggered()));
  pActionMemoryCopyIntList->setToolTip(QStringLiteral("Copy Hex as C &Initializer"));
  pActionMemoryGoBack = MakeAction("pActionMemoryGoBack", "&Go Back", "Return to previous address", "Alt+Left",
                                   "go-back.png", false, false, SLOT(OnActionGoBackTriggered()));
  pActionMemoryShowData = MakeAction("pActionMemoryShowData", "&Show Data", "Show Data", "Ctrl+T",
                                     "document-binary.png", false, false, SLOT(OnActionShowDataTriggered()));
  pActionMemoryShowDasm = MakeAction("pActionMemoryShowDasm", "&Show Disassembly", "Show Disassembly", "Ctrl+D",
                                     "document-block.png", false, false, SLOT(OnActionShowDasmTriggered()));
  pActionMemoryShowSrc = MakeAction("pActionMemoryShowSrc", "&Show Source", "Show Source", "Ctrl+U",
                                    "document-attribute-c.png", false, false, SLOT(OnActionShowSrcTriggered()));

  // This must be the first toolbar action: CreateAddressBox inserts its widgets in front of
  // whatever comes first and gives up if the toolbar is empty.
  pToolBar->addAction(pActionMemoryGoBack);
  pToolBar->addSeparator();
  for (QAction* a : {pActionMemoryView1ByteItems, pActionMemoryView2ByteItems, pActionMemoryView4ByteItems,
                     pActionMemoryView8ByteItems, pActionMemoryAccess1ByteItems, pActionMemoryAccess2ByteItems,
                     pActionMemoryAccess4ByteItems, pActionMemoryAccess8ByteItems, pActionMemoryAccessWidthAuto,
                     pActionMemoryFill, pActionMemoryLoad, pActionMemorySave})
    pToolBar->addAction(a);
}

void CHexEditor::SetupWidgets() {
  BuildForm();
  setFocusProxy(pTextEditor);
  setContextMenuPolicy(Qt::CustomContextMenu);
  pTextEditor->setMinimumWidth(25 * charWidth);
  pTextEditor->setAcceptDrops(true);
  pTextEditor->viewport()->setAcceptDrops(true);
  // Qt no longer erases the viewport before a paint event, so the painting code has to cover every
  // pixel it is asked to update, or old content stays visible.
  pTextEditor->viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  // GetCellAt subtracts the same margin when it turns a mouse position into a column, so the two
  // must stay equal.
  pTextEditor->document()->setDocumentMargin(margin);
  QPalette pal = pTextEditor->palette();
  // Gives a disabled editor the same background as an enabled one.
  pal.setColor(QPalette::Disabled, QPalette::Base, pal.color(QPalette::Normal, QPalette::Base));
  pTextEditor->setPalette(pal);
  pActionMemoryShowToolbar->setChecked(false);
  pScrollBar->setMinimum(0);
  pScrollBar->setMaximum(100);
  overlay = new CEditOverlay(pTextEditor);
  autoUpdateTimer = new QTimer(this);
  autoUpdateTimer->setInterval(0);
  editUpdateTimer = new QTimer(this);
  editUpdateTimer->setInterval(500);
  // Single shot: each start leads to one timeout, and starting it again while it is pending pushes
  // that timeout back. The resize timer works the same way, while autoScrollTimer repeats every 20
  // ms until stopped.
  editUpdateTimer->setSingleShot(true);
  autoScrollTimer = new QTimer(this);
  autoScrollTimer->setInterval(20);
  resizeTimer = new QTimer(this);
  resizeTimer->setInterval(500);
  resizeTimer->setSingleShot(true);
  CreateAddressBox();
  CreateRefreshBox();
  // Needs both boxes and all toolbar buttons in place, because it chains whatever it finds at the
  // time of the call.
  SetToolbarTabOrder();
  pToolBar->setFocusProxy(addressBox);
}

void CHexEditor::CreateAddressBox() {
  addressBox = new QComboBox(pToolBar);
  addressBox->setObjectName(QStringLiteral("pAddressBox"));
  addressBox->setFrame(false);
  addressBox->setEditable(true);
  // The combo box must not add typed text by itself; AddAddressBoxItem owns the order, the length
  // and the removal of duplicates.
  addressBox->setInsertPolicy(QComboBox::NoInsert);
  addressBox->setMinimumContentsLength(7);
  // The completer that Qt gives an editable combo box ignores case. After this change typed "ab"
  // no longer completes to a stored "AB10".
  if (addressBox->completer()) addressBox->completer()->setCaseSensitivity(Qt::CaseSensitive);
  if (pToolBar->actions().isEmpty()) return;
  // Each widget goes in front of the current first action, so they are inserted in reverse. The
  // result from left to right is the label, the address box, the blank and then Go Back.
  QLabel* blank = new QLabel(QStringLiteral(" "), pToolBar);
  pToolBar->insertWidget(pToolBar->actions().first(), blank);
  pToolBar->insertWidget(pToolBar->actions().first(), addressBox);
  QLabel* label = new QLabel(QStringLiteral(" Go To:  "), pToolBar);
  pToolBar->insertWidget(pToolBar->actions().first(), label);
}

void CHexEditor::CreateRefreshBox() {
  refreshBox = new QComboBox(pToolBar);
  refreshBox->setObjectName(QStringLiteral("pRefreshBox"));
  refreshBox->setFrame(false);
  refreshBox->setEditable(false);
  // The item text has a leading space that the table text lacks; SelectRefreshRate has to match
  // it.
  for (const REFRESH_RATE& r : REFRESH_RATES) refreshBox->addItem(QLatin1Char(' ') + QString::fromLatin1(r.text));
  refreshBox->setCurrentIndex(6);
  // Connected after the initial index is set, so that building the box does not run the slot.
  connect(refreshBox, SIGNAL(currentIndexChanged(int)), this, SLOT(OnComboBoxRefreshRateIndexChanged()));
  // addWidget returns the action that wraps the widget. A widget on a toolbar is shown and hidden
  // through that action, which is why EnableAutoRefresh works on refreshLabel and refreshBoxAction
  // and not on the widgets.
  refreshLabel = pToolBar->addWidget(new QLabel(QStringLiteral(" Periodic Refresh: "), pToolBar));
  refreshBoxAction = pToolBar->addWidget(refreshBox);
  refreshLabel->setVisible(true);
  refreshBoxAction->setVisible(true);
}

// Chains the focus from the address box through the tool buttons in toolbar order to the refresh
// box. Separators, labels and combo boxes fail the QToolButton cast and are skipped.
void CHexEditor::SetToolbarTabOrder() {
  QWidget* previous = addressBox;
  for (QAction* a : pToolBar->actions()) {
    QToolButton* b = qobject_cast<QToolButton*>(pToolBar->widgetForAction(a));
    if (!b) continue;
    b->setFocusPolicy(Qt::TabFocus);
    setTabOrder(previous, b);
    previous = b;
  }
  setTabOrder(previous, refreshBox);
}

void CHexEditor::ConnectSignals() {
  connect(pScrollBar, SIGNAL(actionTriggered(int)), this, SLOT(OnScrollbarActionTriggered(int)));
  connect(pScrollBar, SIGNAL(sliderReleased()), this, SLOT(OnScrollbarReleased()));
  // Pressing Return and picking a list entry both end in the same slot.
  connect(addressBox->lineEdit(), SIGNAL(returnPressed()), this, SLOT(OnAddrBoxEditingFinished()));
  connect(addressBox, SIGNAL(activated(int)), this, SLOT(OnAddrBoxEditingFinished()));
  // This is the object name Qt gives the button that opens the hidden part of a toolbar that is
  // too narrow. The lookup may find nothing, in which case the signal is simply not connected.
  if (QToolButton* ext = pToolBar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")))
    connect(ext, SIGNAL(clicked()), this, SLOT(OnToolbarChevronClicked()));
  connect(overlay, SIGNAL(Closed()), this, SLOT(OnItemEditingFinished()));
  connect(autoUpdateTimer, SIGNAL(timeout()), this, SLOT(OnAutoUpdateTimerTimeout()));
  connect(editUpdateTimer, SIGNAL(timeout()), this, SLOT(OnEditUpdateTimerTimeout()));
  connect(autoScrollTimer, SIGNAL(timeout()), this, SLOT(OnAutoScrollSelectionTimerTimeout()));
  connect(resizeTimer, SIGNAL(timeout()), this, SLOT(OnResizeTimerTimeout()));
  // The viewport and the editor both need the filter: in a Qt scroll area, mouse and paint events
  // go to the viewport, while key events go to the widget that has the focus. The line edit is
  // likewise a separate object from its combo box.
  for (QObject* o : {static_cast<QObject*>(addressBox->lineEdit()), static_cast<QObject*>(refreshBox),
                     static_cast<QObject*>(pTextEditor->viewport()), static_cast<QObject*>(pTextEditor),
                     static_cast<QObject*>(pToolBar)})
    o->installEventFilter(this);
}

// ---- view parameters ------------------------------------------------------------------------

void CHexEditor::SetAddressSize(U8 size) {
  if (!_IsItemSize(size)) size = 4;
  _addrSize = size;
  // Size 8 is handled apart because shifting a 64-bit value by 64 is undefined. Size 2 gives
  // 0x10000 - 1 = 0xFFFF.
  _limit = size == 8 ? ~0ull : ((1ull << (8 * size)) - 1);
  pActionMemoryAccess1ByteItems->setVisible(size >= 1);
  pActionMemoryAccess2ByteItems->setVisible(size >= 2);
  pActionMemoryAccess4ByteItems->setVisible(size >= 4);
  pActionMemoryAccess8ByteItems->setVisible(size >= 8);
  pActionMemoryView1ByteItems->setVisible(size >= 1);
  pActionMemoryView2ByteItems->setVisible(size >= 2);
  pActionMemoryView4ByteItems->setVisible(size >= 4);
  pActionMemoryView8ByteItems->setVisible(size >= 8);
  pActionMemoryAccessWidthAuto->setVisible(true);
  RefreshData();
}

void CHexEditor::SetBytesPerItem(U32 bytes) {
  if (!_IsItemSize(bytes)) bytes = 1;
  bytesPerItem = (U8)bytes;
  // No action group ties these together, and a click toggles a checkable action by itself. Setting
  // all four here is what leaves exactly one checked.
  pActionMemoryView1ByteItems->setChecked(bytes == 1);
  pActionMemoryView2ByteItems->setChecked(bytes == 2);
  pActionMemoryView4ByteItems->setChecked(bytes == 4);
  pActionMemoryView8ByteItems->setChecked(bytes == 8);
  // The geometry code divides groupSize by bytesPerItem, so the group must be a whole multiple of
  // the item. These values give 8, 4, 2 and 2 items per group for sizes 1, 2, 4 and 8. Set it
  // before OnItemFormatChanged, so that the handler sees a matching pair.
  groupSize = bytes == 8 ? 16 : 8;
  OnItemFormatChanged();
}

// Zero stands for automatic width and is also what an unsupported value turns into, so exactly one
// of the five actions ends up checked.
void CHexEditor::SetAccessWidth(U32 bytes) {
  if (!_IsItemSize(bytes)) bytes = 0;
  accessWidth = (U8)bytes;
  pActionMemoryAccess1ByteItems->setChecked(bytes == 1);
  pActionMemoryAccess2ByteItems->setChecked(bytes == 2);
  pActionMemoryAccess4ByteItems->setChecked(bytes == 4);
  pActionMemoryAccess8ByteItems->setChecked(bytes == 8);
  pActionMemoryAccessWidthAuto->setChecked(bytes == 0);
  // Raised just for the refresh below, so that code running inside it can tell a change of width
  // from an ordinary refresh.
  widthChanged = 1;
  RefreshData();
  widthChanged = 0;
}

void CHexEditor::SetEditorFont(const QFont& font) {
  setFont(font);
  overlay->setFont(font);
  // Every cell sits on a grid of whole pixels, the width of "0". The
  // painting font spaces its letters to that width where it can (a fixed
  // pitch font), so that a run of cells draws in one call; otherwise each
  // cell is drawn at its own grid position.
  const QFontMetrics fm(font);
  // Line height and character width are divisors in the geometry code, so they are kept at 1 or
  // more even for a font that reports zero.
  lineHeight = qMax(1, fm.height());
  charWidth = qMax(1, fm.horizontalAdvance(QLatin1Char('0')));
  QFont grid(font);
  grid.setKerning(false);
  // Makes up the difference between the real advance and the whole-pixel cell. If "0" is 7.2
  // pixels wide and the cell is 7, the spacing is -0.2 and ten digits take 70 pixels instead of
  // 72.
  grid.setLetterSpacing(QFont::AbsoluteSpacing, charWidth - QFontMetricsF(font).horizontalAdvance(QLatin1Char('0')));
  const QFontMetricsF g(grid);
  const QString probe = QStringLiteral("0123456789ABCDEF.- abcxyzW%|@") + QChar(0xE9) + QChar(0xFF);
  // The sample mixes narrow, wide and accented characters. In a proportional font their widths do
  // not add up to whole cells, the total is off by half a pixel or more, and the unspaced font is
  // used.
  gridFont = qAbs(g.horizontalAdvance(probe) - probe.size() * charWidth) < 0.5;
  pTextEditor->setFont(gridFont ? grid : font);
  pToolBar->setFixedHeight(fm.height() + 11);
  // Lines drawn with the old metrics are invalid as a whole, so they are marked before the repaint
  // is requested.
  InvalidateLines();
  UpdateDirtyLines();
}

// Switching on shows the controls but does not start the timer. Switching off stops it before the
// title is rebuilt, since UpdateWindowTitle shows the rate while the timer is active.
void CHexEditor::EnableAutoRefresh(bool on) {
  refreshLabel->setVisible(on);
  refreshBoxAction->setVisible(on);
  if (!on) {
    autoUpdateTimer->setInterval(0);
    autoUpdateTimer->stop();
    UpdateWindowTitle();
  }
}

void CHexEditor::SelectRefreshRate(const QString& text) {
  if (text.isEmpty()) return;
  // The match is exact and includes the leading space from CreateRefreshBox: " 1 s" selects index
  // 3. Text that matches no item selects the last entry, "off".
  int index = refreshBox->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (index < 0) index = refreshBox->count() - 1;
  refreshBox->setCurrentIndex(index);
}

void CHexEditor::UpdateWindowTitle() {
  char digits[40];
  // Pads to two digits per address byte: start 0x1F gives "0000001F" with 4 byte addresses and
  // "001F" with 2 byte ones.
  std::snprintf(digits, sizeof digits, "%0*llX", 2 * _addrSize, (unsigned long long)buffer.start);
  QString title = objectName() + QStringLiteral(" @ ") + QString::fromLatin1(digits);
  if (autoUpdateTimer->isActive()) {
    const int i = refreshBox->currentIndex();
    if (i >= 0 && i < 7) title += QStringLiteral(", ") + QString::fromLatin1(REFRESH_RATES[i].text) + " refresh";
  }
  if (zone[0]) title += QStringLiteral(", Zone: ") + QString::fromUtf8(zone);
  // An unchanged title ends the call here, so the widget two levels up is not touched either.
  if (title == windowTitle()) return;
  setWindowTitle(title);
  if (QWidget* p = parentWidget())
    if (QWidget* g = p->parentWidget()) g->setWindowTitle(title);
}

// ---- address box ----------------------------------------------------------------------------

void CHexEditor::NormalizeAddressText(QString& text) {
  QString digits = text;
  bool prefix = false;
  if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
    digits = digits.mid(2);
    prefix = true;
  }
  if (digits.isEmpty()) return;
  for (QChar c : digits)
    if (!isxdigit(c.toLatin1()) || c.unicode() > 0x7F) return;
  text = (prefix ? QStringLiteral("0x") : QString()) + digits.toUpper();
}

void CHexEditor::SetAddressBoxItems(const QStringList& list) {
  // clear() and addItem() change the current index and the edit text and emit signals as they go.
  // The flag is down during the rebuild so that handlers can tell these from user input.
  addrBoxReady = false;
  addressBox->clear();
  for (QString t : list) {
    NormalizeAddressText(t);
    addressBox->addItem(t);
  }
  addrBoxReady = true;
}

// Moves the text to the top of the list, which holds at most ten entries afterwards. With ten
// entries and a new text, the oldest drops out; a text already listed is removed from its old
// place first, so it appears once.
void CHexEditor::AddAddressBoxItem(QString text) {
  NormalizeAddressText(text);
  addressBox->setEditText(text);
  QStringList items;
  for (int i = 0; i < addressBox->count(); i++) items << addressBox->itemText(i);
  if (items.contains(text)) items.removeAll(text);
  else if (items.size() > 9) items.removeLast();
  while (items.size() > 9) items.removeLast();
  items.prepend(text);
  SetAddressBoxItems(items);
  // Rebuilding the list put an item's text in the edit field, so the entered text is set again.
  addressBox->setEditText(text);
}

// ---- settings -------------------------------------------------------------------------------

void CHexEditor::LoadSettings() {
  // Values are read by index, and a host may return fewer than there are keys. The list is padded
  // with invalid variants, which convert to 0, false or empty: base address 0, 1 byte items,
  // automatic access width and a hidden toolbar.
  const QStringList keys = QString::fromLatin1(_settingKeys).split(QLatin1Char(','));
  QList<QVariant> values;
  if (host.pfLoadSettings) {
    host.pfLoadSettings(objectName(), keys, &values);
  } else {
    const QList<QVariant> defaults = {QVariant(0), QVariant(1), QVariant(0), QVariant(true), QVariant(QStringList()),
                                      QVariant(QStringLiteral("0"))};
    for (int i = 0; i < keys.size(); i++)
      values << CFG_GetValue({QStringLiteral("AppData"), objectName()}, keys[i], defaults[i]);
  }
  while (values.size() < keys.size()) values << QVariant();
  bool ok = false;
  U64 base = values[0].toULongLong(&ok);
  if (!ok) base = 0;
  // The overlay belongs to an item at a particular address, so it is closed before the cursor and
  // the start address move.
  HideEditOverlay();
  if (base > _limit) base = _limit + 1;
  SetCursor(base, 0);
  buffer.start = base;
  buffer.Reset();
  RefreshData();
  UpdateWindowTitle();
  SetBytesPerItem(values[1].toUInt());
  SetAccessWidth(values[2].toUInt());
  const bool show = values[3].toBool();
  pActionMemoryShowToolbar->setChecked(show);
  pToolBar->setVisible(show);
  RefreshData();
  SetAddressBoxItems(values[4].toStringList());
  lastInputText = values[5].toString();
}

// The values must stay in the order of _settingKeys. The host's callback takes the place of the
// CFG store, so settings are written to one of the two, matching the choice made in LoadSettings.
void CHexEditor::SaveSettings() {
  const QStringList keys = QString::fromLatin1(_settingKeys).split(QLatin1Char(','));
  QStringList items;
  for (int i = 0; i < addressBox->count(); i++) items << addressBox->itemText(i);
  const QList<QVariant> values = {QVariant((qulonglong)buffer.start), QVariant((uint)bytesPerItem),
                                  QVariant((uint)accessWidth), QVariant(pActionMemoryShowToolbar->isChecked()),
                                  QVariant(items), QVariant(lastInputText)};
  if (host.pfSaveSettings) {
    host.pfSaveSettings(objectName(), keys, values);
    return;
  }
  for (int i = 0; i < keys.size(); i++) CFG_SetValue({QStringLiteral("AppData"), objectName()}, keys[i], values[i]);
}

void CHexEditor::HideEditOverlay() {
  if (!overlay || !overlay->isVisible()) return;
  // Set before the text is cleared and the widget hidden, so that code triggered by either step
  // sees that the overlay is already closing and no longer refers to an item.
  overlay->closing = true;
  overlay->itemAddress = 0;
  overlay->clear();
  overlay->hide();
}

// Without a host callback the message is dropped silently; ReportWarning differs just in the level
// it passes.
void CHexEditor::ReportInfo(const QString& text) {
  if (host.pfPrintMessage) host.pfPrintMessage(text, 1);
}
void CHexEditor::ReportWarning(const QString& text) {
  if (host.pfPrintMessage) host.pfPrintMessage(text, 2);
}

// ---- geometry -------------------------------------------------------------------------------

bool CHexEditor::EditorVisible() const { return isVisible(); }

// Returns the number of bytes in a line, rounded down to a power of two, or 0 if the editor is too
// narrow. Callers have to handle 0 before dividing by it.
U32 CHexEditor::GetBytesPerLine() const {
  if (charWidth <= 0) return 0;
  const U16 k = (U16)((U16)pTextEditor->width() / charWidth);
  // SetupWidgets uses the same 25 columns for the editor's minimum width.
  if (k < 25 || bytesPerItem == 0) return 0;
  // A byte takes three columns, two hex digits and one text character, plus its share of the item
  // separator and of the group gap. With 80 columns, 4 byte addresses, 1 byte items and groups of
  // 8, this is (80 - 8 - 3) / (0.125 + 1 + 3) = 16.7.
  const float q = float(int(k) - 2 * _addrSize - 3) / (1.0f / groupSize + 1.0f / bytesPerItem + 3.0f);
  const U32 qi = q > 0 ? (U32)q : 0;
  if (qi <= 1) return 1;
  if (qi >= 0x10000) return qi;
  // Rounds down to a power of two: 16 stays 16, and 20 also becomes 16.
  U32 b = 1;
  while (b * 2 <= qi) b *= 2;
  return b;
}

I32 CHexEditor::GetLineCount() const {
  if (!EditorVisible()) return 0;
  const U16 h = (U16)pTextEditor->height();
  // The extra line covers the partly visible one at the bottom edge.
  return h / lineHeight + 1;
}

// Zero while the editor is hidden or too narrow to show a byte.
U32 CHexEditor::GetVisibleBytes() const { return GetBytesPerLine() * (U32)GetLineCount(); }

// Offset of an address in its line.
static U64 _LineOffset(U64 a, U64 start, U32 b) { return b ? (a - (start % b)) % b : 0; }

// Items are counted from the start of the line, not from address 0. With start 0x1003, 16 bytes
// per line and 4 byte items, 0x1009 has line offset 6 and aligns to 0x1007. The offset also holds
// for addresses below the start, because unsigned wrap-around agrees with a power-of-two line
// length.
U64 CHexEditor::AlignToItem(U64 a) const {
  const U64 o = _LineOffset(a, buffer.start, GetBytesPerLine());
  const U64 d = o % bytesPerItem;
  return a >= d ? a - d : 0;
}

// Gives the byte's place within its printed item, counted from the left. Little endian reverses
// the order so that the item reads as a number: in a 4 byte item, byte 1 is printed in slot 2.
I32 CHexEditor::GetByteSlot(U64 a) const {
  const U64 o = _LineOffset(a, buffer.start, GetBytesPerLine());
  const I32 r = (I32)(o % bytesPerItem);
  return bigEndian ? r : bytesPerItem - 1 - r;
}

I32 CHexEditor::GetItemColumn(U64 a, U8 nibble) const {
  const U64 o = _LineOffset(a, buffer.start, GetBytesPerLine());
  const I32 j = (I32)(o / bytesPerItem);
  // The 1 inside the parentheses is the two-column gap after the address; j adds the item
  // separators and the last term the group gaps. For offset 9 with 4 byte addresses, 1 byte items
  // and groups of 8: 2 * (4 + 9 + 0 + 1) + 9 + 1 = 38.
  return nibble + 2 * (_addrSize + bytesPerItem * j + GetByteSlot(a) + 1) + j + (I32)(o / groupSize);
}

I32 CHexEditor::ItemAreaWidth(U32 b, U32 i, U32 g) {
  const U32 n = i ? b / i : 0;
  if (n == 0) return 0;
  // Two digits per byte, a separator between items and one more column between groups. For 16
  // bytes in 1 byte items and groups of 8 this is 32 + 15 + 1 = 48.
  return I32(2 * b + n - 1 + (b / g > 1 ? b / g - 1 : 0));
}

bool CHexEditor::FocusInToolbar() {
  QWidget* f = QApplication::focusWidget();
  // The focus in an editable combo box sits on its inner line edit, so the parent is tested as
  // well. qobject_cast accepts a null parent.
  return f && (qobject_cast<QToolButton*>(f) || qobject_cast<QComboBox*>(f) ||
               qobject_cast<QComboBox*>(f->parentWidget()));
}

I32 CHexEditor::GetTextColumn(U64 a) const {
  const U32 b = GetBytesPerLine();
  // Two blank columns follow the address and two more follow the items. With 4 byte addresses and
  // an item area of 48 the text starts at column 60, so offset 3 is at column 63.
  return 2 * _addrSize + 4 + ItemAreaWidth(b, bytesPerItem, groupSize) + (I32)_LineOffset(a, buffer.start, b);
}

I32 CHexEditor::GetTextAreaStart() const {
  return 2 * _addrSize + 4 + ItemAreaWidth(GetBytesPerLine(), bytesPerItem, groupSize);
}

// Returns -1 for an address before the start, for an editor without room for a byte and for a line
// number that does not fit. The result may lie below the last visible line; callers compare it
// with GetLineCount themselves.
I32 CHexEditor::GetLineOf(U64 a) const {
  const U32 b = GetBytesPerLine();
  if (b == 0 || a < buffer.start) return -1;
  const U64 q = (a - buffer.start) / b;
  return q > 0x7FFFFFFF ? -1 : (I32)q;
}

// The inverse of GetItemColumn and GetTextColumn. It works out both an item offset d and a text
// offset t, and uses d as long as it falls within the line.
U64 CHexEditor::GetAddressAt(I32 line, I32 column) const {
  const I32 b = (I32)GetBytesPerLine();
  const I32 i = bytesPerItem, a2 = 2 * _addrSize;
  const I32 w = ItemAreaWidth((U32)b, (U32)i, (U32)groupSize);
  I32 j = 0, p = 0, t = -1;
  if (column >= a2 + 2) {
    I32 e = column - a2 - 2;
    t = column - (a2 + 4 + w);
    // Removes the group gaps. A group of eight 1 byte items spans 8 * 3 + 1 = 25 columns, so
    // column 38 gives e = 28, then 27, which is item 9 and its first digit. The gap column itself
    // counts as the start of the next group.
    e = e - e / ((groupSize / i) * (2 * i + 1) + 1);
    j = e / (2 * i + 1);
    p = e % (2 * i + 1);
  }
  // Little endian items are printed with the highest byte first, so the digit position is mirrored
  // before it is halved into a byte number.
  const I32 q = bigEndian ? p : 2 * i - 1 - p;
  const I32 d = i * j + q / 2;
  const I64 offset = (I64)line * b + (d < b ? d : t);
  // Clamps to the address range: a position before address 0 gives 0, and one that passes _limit
  // or wraps around gives _limit.
  if (offset < 0 && (U64)(-offset) > buffer.start) return 0;
  const U64 r = buffer.start + (U64)offset;
  if (offset > 0 && (r < buffer.start || r > _limit)) return _limit;
  return r;
}

// Returns 0 for the left digit of a byte and 1 for the right one. Item separators and columns
// outside the item area give 1. The gap is removed as in GetAddressAt, so the two must change
// together.
U8 CHexEditor::GetNibbleAt(I32 column) const {
  const I32 i = bytesPerItem, a2 = 2 * _addrSize;
  const I32 w = ItemAreaWidth(GetBytesPerLine(), (U32)i, (U32)groupSize);
  if (column < a2 + 2 || column >= a2 + 2 + w) return 1;
  I32 c = column - a2 - 2;
  c = c - c / ((groupSize / i) * (2 * i + 1) + 1);
  if ((c + 1) % (2 * i + 1) == 0) return 1;
  return (U8)((c % (2 * i + 1)) % 2);
}

void CHexEditor::GetCellAt(const QPoint& p, I32* line, I32* column) const {
  *line = p.y() / lineHeight;
  // Left of the margin the column is -1; plain division would round a small negative x to column
  // 0.
  const int x = p.x() - margin;
  *column = x < 0 ? -1 : x / charWidth;
}
