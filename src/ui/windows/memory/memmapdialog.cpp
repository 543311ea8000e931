// memmapdialog.cpp: the memory region editor: its form (memmapdialog.ui),
// table, actions and buttons, default regions from the memory map, the
// device and the program file, the import of memory-map XML files, and
// saving to the project.
#include "ui/windows/memory/memmapdialog.h"

#include <cctype>
#include <QAction>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHeaderView>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>
#include <algorithm>
#include <cstring>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "core/corehost.h"
#include "device/device.h"
#include "device/memmap.h"
#include "elf/parser/elf_api.h"
#include "elf/parser/elf_query.h"
#include "foundation/app/appenv.h"
#include "foundation/app/appvars.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/log.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/app/msgids.h"
#include "foundation/data/ranges.h"
#include "foundation/files/mxml.h"
#include "foundation/files/vxfile.h"
#include "foundation/text/cutil.h"
#include "foundation/text/numformat.h"
#include "foundation/text/numparse.h"
#include "proginfo/proginfo.h"
#include "project/project.h"
#include "project/settings.h"
#include "script/scrhost.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/input.h"
#include "ui/widgets/style.h"
#include "ui/windows/memory/memdialog.h"
#include "ui_memmapdialog.h"

namespace {

// Upper limit, in bytes, on what the import reads of a tag name or an attribute value; longer text
// is cut there and not refused.
const int _mmdTextMax = 127;

QString _MmdHex(U64 v) { return STR_FormatHexGrouped(v, 0, true, false, false); }

// Makes text fit for a quoted literal on one line. Each input character is looked at once, so a
// backslash added here is not escaped again: a"b becomes a\"b, and a real line break becomes the
// two characters \n.
QString _MmdEscaped(const QString& text) {
  QString out;
  for (const QChar c : text) {
    switch (c.unicode()) {
      case '\\': out += QLatin1String("\\\\"); break;
      case '"': out += QLatin1String("\\\""); break;
      case '\n': out += QLatin1String("\\n"); break;
      case '\r': out += QLatin1String("\\r"); break;
      case '\t': out += QLatin1String("\\t"); break;
      default: out += c;
    }
  }
  return out;
}

// An attribute looked up without regard to case.
const char* _MmdAttribute(const MXML_ELEMENT* e, const char* name) {
  // The first match wins. An attribute that is present without a value gives "", while null is
  // left to mean that it is missing; ParseMemorySegment relies on that difference.
  for (const MXML_ATTRIBUTE* a = e->attributes; a; a = a->next)
    if (a->name && qstricmp(a->name, name) == 0) return a->value ? a->value : "";
  return nullptr;
}

// Returns 0 for text that cannot be read, so a caller cannot tell that from a real zero.
U64 _MmdParseHex(const char* value) {
  const std::string cut(value, strnlen(value, _mmdTextMax));
  // The reader keeps the low 64 bits of a longer number: a value of more
  // than 16 significant digits counts as unreadable, not as its tail.
  size_t digits = cut.find_first_not_of(" \t");
  if (digits != std::string::npos && cut.compare(digits, 2, "0x") == 0) digits += 2;
  if (digits != std::string::npos && cut.compare(digits, 2, "0X") == 0) digits += 2;
  // Leading zeros do not count towards the limit: 0x followed by twenty zeros and a 1 has one
  // significant digit and passes. A value of nothing but zeros ends as npos and skips the length
  // check.
  digits = digits == std::string::npos ? std::string::npos : cut.find_first_not_of('0', digits);
  if (digits != std::string::npos) {
    size_t end = digits;
    while (end < cut.size() && isxdigit((unsigned char)cut[end])) end++;
    // Sixteen hex digits fill 64 bits. 0x10000000000000000 has 17 significant digits and gives 0
    // here.
    if (end - digits > 16) return 0;
  }
  const char* p = cut.c_str();
  I64 v = 0;
  return CUTIL_ParseNumberAdvance(&p, &v, 1) == 0 ? (U64)v : 0;
}

}  // namespace

int (*CMemMapConfigDialog::ExecHook)(CMemMapConfigDialog* dialog) = nullptr;

// The signals come last because ConnectSignals looks up the Save, Ok and Cancel buttons that Init
// creates. It also means that the first filling of the table reaches no slot.
CMemMapConfigDialog::CMemMapConfigDialog(QWidget* parent, Qt::WindowFlags flags) : CDialog(parent, flags) {
  Init();
  ConnectSignals();
}

int CMemMapConfigDialog::Run() {
  // With a hook set nothing is really shown, so the show event is delivered by hand. Without it
  // the backup lists would not be taken, and reject() would restore stale or empty ones.
  if (ExecHook) {
    QShowEvent show;
    showEvent(&show);
    return ExecHook(this);
  }
  return exec();
}

void CMemMapConfigDialog::SetupUi() {
  // The form object is a local holding only pointers. The widgets belong to the dialog after
  // setupUi, so the copied member pointers stay valid once it is gone.
  Ui::MemMapConfigDialog f;
  f.setupUi(this);
  actionAdd = f.actionAdd;
  actionRemove = f.actionRemove;
  actionRemoveAll = f.actionRemoveAll;
  actionImport = f.actionImport;
  actionLoadDefault = f.actionLoadDefault;
  tableWidget = f.tableWidget;
  frameToolButtons = f.frameToolButtons;
  buttonAdd = f.buttonAdd;
  buttonRemove = f.buttonRemove;
  buttonRemoveAll = f.buttonRemoveAll;
  buttonImport = f.buttonImport;
  buttonLoadDefault = f.buttonLoadDefault;
  buttonBox = f.buttonBox;
  // What the designer file leaves to the program: the header's sort
  // indicator (uic writes a setter for it that this Qt lacks), then the
  // row header hidden, and the icons, an action's on its button.
  tableWidget->horizontalHeader()->setSortIndicatorShown(true);
  tableWidget->verticalHeader()->setVisible(false);
  const struct {
    QAction* action;
    QPushButton* button;
    const char* icon;
  } icons[] = {{actionAdd, buttonAdd, ":/Resources/Icons/table-insert-row.png"},
               {actionRemove, buttonRemove, ":/Resources/Icons/table-delete-row.png"},
               {actionRemoveAll, buttonRemoveAll, ":/Resources/Icons/broom.png"},
               {actionImport, buttonImport, ":/Resources/Icons/folder-open-table.png"},
               {actionLoadDefault, buttonLoadDefault, ":/Resources/Icons/reset-program.png"}};
  for (const auto& i : icons) {
    i.action->setIcon(GUI_GetIcon(QLatin1String(i.icon)));
    i.button->setIcon(i.action->icon());
  }
}

void CMemMapConfigDialog::Init() {
  SetupUi();
  GUI_InitDialog(this);
  InitTable();
  UpdateTable();
  // clear() deletes the buttons that came with the form, so no pointer to one of them may be kept
  // across this line. The three added below are later found again by their standard button.
  buttonBox->clear();
  QPushButton* save = buttonBox->addButton(QDialogButtonBox::Save);
  save->setText(QStringLiteral("  Save to Project  "));
  save->setToolTip(QStringLiteral("Save configuration to project file"));
  QPushButton* ok = buttonBox->addButton(QDialogButtonBox::Ok);
  ok->setToolTip(QStringLiteral("Accept configuration and close dialog"));
  QPushButton* cancel = buttonBox->addButton(QDialogButtonBox::Cancel);
  cancel->setToolTip(QStringLiteral("Reject configuration"));
  ok->setDefault(true);
}

// The column order name, base address, size is fixed by index: UpdateTable fills, and
// OnTableCellEditingDone reads, columns 0, 1 and 2 in this sense.
void CMemMapConfigDialog::InitTable() {
  tableWidget->clear();
  tableWidget->setColumnCount(3);
  tableWidget->setHorizontalHeaderLabels(
      {QStringLiteral("Region Name"), QStringLiteral("Base Address"), QStringLiteral("Size")});
  QPalette pal = tableWidget->palette();
  pal.setColor(QPalette::Highlight, GUI_GetColor(COLOR_SELECTION_HIGHLIGHT));
  pal.setColor(QPalette::HighlightedText, GUI_GetColor(COLOR_SELECTION_HIGHLIGHT_TEXT));
  tableWidget->setPalette(pal);
  tableWidget->verticalHeader()->hide();
  // The name and value columns use different fonts, so the taller one sets the height of the rows.
  const int rowHeight = std::max(QFontMetrics(GUI_GetFont(FONT_ITEM_NAME)).height(),
                                 QFontMetrics(GUI_GetFont(FONT_ITEM_VALUE)).height()) + 3;
  tableWidget->verticalHeader()->setDefaultSectionSize(rowHeight);
  tableWidget->horizontalHeader()->setFixedHeight(QFontMetrics(GUI_GetFont(FONT_ITEM_NAME)).height() + 7);
  for (int c = 0; c < 3; c++) tableWidget->setColumnWidth(c, (width() - 20) / 3);
  // Row i must show Regions[i]. Editing and removing use the row number as the list index, so a
  // sorted view would change the wrong region.
  tableWidget->setSortingEnabled(false);
}

void CMemMapConfigDialog::ConnectSignals() {
  // cellChanged is also raised when the program fills cells, not just when the user edits one;
  // TableReady tells the two apart.
  connect(tableWidget, SIGNAL(cellChanged(int, int)), this, SLOT(OnTableCellEditingDone(int, int)));
  connect(tableWidget, SIGNAL(customContextMenuRequested(QPoint)), this, SLOT(OnContextMenuRequested(QPoint)));
  // Buttons only trigger their action, so a button and the matching context menu entry both end in
  // OnActionTriggered.
  for (QPushButton* b : {buttonAdd, buttonRemove, buttonRemoveAll, buttonImport, buttonLoadDefault})
    connect(b, SIGNAL(pressed()), this, SLOT(OnActionButtonPressed()));
  for (QAction* a : {actionAdd, actionRemove, actionRemoveAll, actionImport, actionLoadDefault})
    connect(a, SIGNAL(triggered()), this, SLOT(OnActionTriggered()));
  connect(buttonBox->button(QDialogButtonBox::Save), SIGNAL(clicked()), this, SLOT(OnButtonSaveToProjectClicked()));
  connect(buttonBox->button(QDialogButtonBox::Ok), SIGNAL(clicked()), this, SLOT(OnButtonOkClicked()));
  connect(buttonBox->button(QDialogButtonBox::Cancel), SIGNAL(clicked()), this, SLOT(OnButtonCancelClicked()));
}

// Rebuilds all rows from Regions and RegionNames, which hold the data; the table is only a view.
// Call it after each change to the lists.
void CMemMapConfigDialog::UpdateTable() {
  // Keeps OnTableCellEditingDone from taking the cells written below as user input, which would
  // call this method again in the middle of the rebuild.
  TableReady = false;
  int row = tableWidget->currentRow();
  tableWidget->clearContents();
  tableWidget->setRowCount(Regions.size());
  // Keeps the selection near its old place. After the last of five rows is removed, row 4 becomes
  // 3; no current row (-1) becomes 0. For an empty list the result is 0 as well, which the check
  // before selectRow then turns away.
  row = std::max(0, std::min(row, (int)Regions.size() - 1));
  const CORE_STATIC_INFO* info = COREHOST_GetStaticInfo();
  // Two hex digits per address byte: 4 bytes give 8 digits, 8 bytes give 16. Without core
  // information, or with an address size of 0, 4 bytes are assumed.
  const int digits = 2 * (info && info->AddrSize ? (int)info->AddrSize : 4);
  const bool grouped = APPVAR_Get(PREF_HEX_BLOCK_SEPARATOR) != 0;
  for (int i = 0; i < Regions.size(); i++) {
    QTableWidgetItem* items[3] = {new QTableWidgetItem, new QTableWidgetItem, new QTableWidgetItem};
    items[0]->setFont(GUI_GetFont(FONT_ITEM_NAME));
    items[1]->setFont(GUI_GetFont(FONT_ITEM_VALUE));
    items[2]->setFont(GUI_GetFont(FONT_ITEM_VALUE));
    // A region of size 0 appears as a blank row, though its name and start stay in the lists. It
    // still gets its items, so rows and list indexes keep matching.
    if (Regions[i].size != 0) {
      items[0]->setText(RegionNames.value(i));
      items[1]->setText(STR_FormatHexGrouped(Regions[i].start, digits, false, grouped, false));
      items[2]->setText(_MmdHex(Regions[i].size));
    }
    // The table takes ownership of the items; clearContents() at the next update deletes them.
    for (int c = 0; c < 3; c++) tableWidget->setItem(i, c, items[c]);
  }
  if (row < Regions.size()) tableWidget->selectRow(row);
  TableReady = true;
}

void CMemMapConfigDialog::AppendRegion(U64 start, U64 size, const QString& name) {
  // An end of exactly 2^64 wraps to 0 and is allowed. With start 0xFFFFFFFFFFFFF000, size 0x1000
  // is kept, while 0x2000 would end at 0x1000 past the wrap and is stored as 0.
  if (size && start + size < start && start + size != 0) size = 0;
  while (RegionNames.size() < Regions.size()) RegionNames.append(QString());
  // The names were padded first, so the new name gets the same index as its region even when
  // Regions had been filled without names.
  Regions.append(CAddrRange(start, size));
  RegionNames.append(name);
}

// ---- table and buttons ----------------------------------------------------------------------

void CMemMapConfigDialog::OnTableCellEditingDone(int row, int column) {
  if (!TableReady || row < 0 || row >= Regions.size()) return;
  QTableWidgetItem* item = tableWidget->item(row, column);
  const QString text = item ? item->text() : QString();
  if (column == 0) {
    while (RegionNames.size() <= row) RegionNames.append(QString());
    RegionNames[row] = text;
  } else if (column == 1 || column == 2) {
    const QString t = text.trimmed();
    // A base address is always read as hex, a size as decimal unless it starts with 0x. Typing 100
    // means 256 as an address but 100 as a size; 0x100 is 256 in both columns.
    const int base = column == 1 ? 16 : (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? 16 : 10);
    bool ok = false;
    const I64 v = STR_ParseInteger(t, base, &ok);
    // Text that does not parse leaves the old value, and the UpdateTable below puts that value
    // back in the cell.
    if (ok) (column == 1 ? Regions[row].start : Regions[row].size) = (U64)v;
  }
  UpdateTable();
}

void CMemMapConfigDialog::OnContextMenuRequested(QPoint point) {
  QMenu* menu = new QMenu(this);
  for (QAction* a : {actionAdd, actionRemove, actionRemoveAll, actionImport, actionLoadDefault}) menu->addAction(a);
  // The table reports the point relative to its viewport, not to the whole widget with its header,
  // so the viewport has to do the mapping.
  CPopupMenu::Exec(menu, tableWidget->viewport()->mapToGlobal(point));
  // Only the menu goes; the actions belong to the dialog and are used again.
  delete menu;
}

void CMemMapConfigDialog::OnActionButtonPressed() {
  QObject* s = sender();
  if (s == buttonAdd) actionAdd->trigger();
  else if (s == buttonRemove) actionRemove->trigger();
  else if (s == buttonRemoveAll) actionRemoveAll->trigger();
  else if (s == buttonImport) actionImport->trigger();
  else if (s == buttonLoadDefault) actionLoadDefault->trigger();
}

void CMemMapConfigDialog::OnActionTriggered() {
  QAction* a = qobject_cast<QAction*>(sender());
  if (!a) return;
  // The action is recognised by words in its visible text, so a changed text in the form can
  // change what runs. The order of the tests matters too: a text with both "All" and "Remove"
  // empties the list and does not delete a single row.
  const QString text = a->text();
  if (text.contains(QLatin1String("Add"))) {
    AddRegion();
  } else if (text.contains(QLatin1String("All"))) {
    Regions.clear();
    RegionNames.clear();
    UpdateTable();
  } else if (text.contains(QLatin1String("Remove"))) {
    const int r = tableWidget->currentRow();
    if (r >= 0 && r < Regions.size()) {
      Regions.removeAt(r);
      // RegionNames may be shorter than Regions, so the name is removed only if there is one.
      if (r < RegionNames.size()) RegionNames.removeAt(r);
    }
    UpdateTable();
  } else if (text.contains(QLatin1String("Default"))) {
    Regions.clear();
    RegionNames.clear();
    // The loaders redraw only when they add something. If they find nothing, this call is what
    // clears the old rows from the screen.
    UpdateTable();
    LoadDefaultRegions();
  } else if (text.contains(QLatin1String("Import"))) {
    const QString path = GetImportFileName();
    // An empty path imports nothing. Imported regions are added to those already listed.
    if (!path.isEmpty()) ImportMemoryMap(path);
  }
}

void CMemMapConfigDialog::OnButtonSaveToProjectClicked() {
  // Save and Ok both accept with result 1, so ClosingButton is how the owner tells them apart.
  // Nothing is written here; that is done by SaveToProject, which this slot does not call.
  ClosingButton = 0x800;
  SetResult(1);
  accept();
}

void CMemMapConfigDialog::OnButtonOkClicked() {
  ClosingButton = 0x400;
  SetResult(1);
  accept();
}

void CMemMapConfigDialog::OnButtonCancelClicked() {
  ClosingButton = 0x400000;
  SetResult(0);
  reject();
}

void CMemMapConfigDialog::showEvent(QShowEvent* event) {
  // The state that reject() returns to. Regions put in before the dialog is shown are part of it
  // and survive a Cancel.
  backupRegions = Regions;
  backupNames = RegionNames;
  UpdateTable();
  tableWidget->setCurrentCell(0, 0);
  // The base handler is left out for the event that Run() makes by hand while the dialog is
  // hidden.
  if (event->spontaneous() || isVisible()) QDialog::showEvent(event);
}

void CMemMapConfigDialog::reject() {
  // Restored before the base call, which ends the modal loop and emits its signals, so whoever
  // reacts to them already sees the old lists. The table itself is redrawn at the next show.
  Regions = backupRegions;
  RegionNames = backupNames;
  QDialog::reject();
}

// ---- adding and files -----------------------------------------------------------------------

void CMemMapConfigDialog::AddRegion() {
  CGenericMemoryDialog* d = new CGenericMemoryDialog(this, Qt::WindowFlags());
  d->SetMode(MDM_ADD_REGION);
  d->SetGenericVal(QString());
  d->Run();
  // Any other result adds nothing. The accepted values go through AppendRegion and so get its
  // check for a wrapping end.
  if (d->GetResult() == 1) {
    AppendRegion(d->GetStartAddr(), d->GetNumBytes(), d->GetGenericVal());
    UpdateTable();
  }
  delete d;
}

QString CMemMapConfigDialog::GetImportFileName() {
  const QString filter = QStringLiteral("Xml Files (*.xml)") + QStringLiteral(";;") + VxFile::GetAllFilesFilter();
  return GUI_GetOpenFileName(GUI_GetMainWindow(), this, QStringLiteral("Import Arvenna Memory Map"),
                             APP_GetDefaultDir(QString()), filter);
}

// ---- defaults -------------------------------------------------------------------------------

void CMemMapConfigDialog::LoadDefaultRegions() {
  // The parent decides the source: under a main window the segments of the memory map, otherwise,
  // including with no parent, the device's areas followed by the program file's sections. The list
  // is not emptied here, so a direct caller adds to what is there.
  if (qobject_cast<QMainWindow*>(parentWidget())) {
    LoadMemMapSegments();
  } else {
    LoadDeviceRegions();
    LoadElfRegions();
  }
}

void CMemMapConfigDialog::LoadMemMapSegments() {
  const I32 n = MEMMAP_GetNumRegions(REGION_TYPE_SEGMENT);
  for (I32 i = 0; i < n; i++) {
    const MEMMAP_REGION* r = nullptr;
    if (MEMMAP_GetRegion(REGION_TYPE_SEGMENT, i, &r) != 0 || !r) continue;
    const char* name = nullptr;
    // ItemIndex counts within the kind given by Type, so each kind needs its own name lookup.
    switch (r->Type) {
      case REGION_TYPE_SEGMENT: name = MEMMAP_GetSegmentName(r->ItemIndex); break;
      case REGION_TYPE_SECTION: name = MEMMAP_GetSectionName(r->ItemIndex); break;
      default: name = MEMMAP_GetSymbolName(r->ItemIndex); break;
    }
    AppendRegion(r->Start, r->Size, name ? QString::fromUtf8(name) : QString());
    UpdateTable();
  }
}

void CMemMapConfigDialog::LoadDeviceRegions() {
  CDevice* d = CDevice::Instance();
  if (!d) return;
  const std::vector<DEV_ADDR_RANGE> flash = d->GetFlashAreas(), ram = d->GetRamAreas();
  for (size_t i = 0; i < flash.size(); i++) {
    // Flash and RAM are numbered separately, both from 0: FLASH0, FLASH1, then RAM0.
    AppendRegion(flash[i].Start, flash[i].Size, QStringLiteral("FLASH%1 (auto)").arg(i));
    UpdateTable();
  }
  for (size_t i = 0; i < ram.size(); i++) {
    AppendRegion(ram[i].Start, ram[i].Size, QStringLiteral("RAM%1 (auto)").arg(i));
    UpdateTable();
  }
}

void CMemMapConfigDialog::LoadElfRegions() {
  ELF_FILE* f = CurElfFile;
  if (!f || !ELFAPI_IsListed(f)) return;
  // The ELF standard's section types and flag. Only sections that occupy target memory are wanted:
  // nobits covers data such as .bss that has no bytes in the file, and the alloc test drops debug
  // information.
  const U32 progbits = 1, nobits = 8, alloc = 2;
  QAddrRanges ranges;
  for (U32 i = 0, n = ELFAPI_GetSectionCount(f); i < n; i++) {
    const ELF_SECTION& s = f->sections[i];
    if ((s.type != progbits && s.type != nobits) || !(s.flags & alloc)) continue;
    // Cuts the size so that address plus size cannot wrap: at 0xFFFFFFFFFFFFFF00 a size of 0x200
    // becomes 0xFF. Empty sections and those above 0xFFFFFFFE bytes are then skipped.
    const U64 size = std::min<U64>(s.size, ~0ull - s.addr);
    if (size < 1 || size > 0xFFFFFFFEull) continue;
    ranges.append(CAddrRange(ELFAPI_RelocateAddr(s.addr, 1, 0), size));
  }
  std::sort(ranges.begin(), ranges.end(),
            [](const CAddrRange& a, const CAddrRange& b) { return a.start < b.start; });
  UTIL_MergeAddressRanges(ranges, 0);
  for (int j = 0; j < ranges.size(); j++) {
    // The number counts the ranges left after merging; it is not a section index.
    AppendRegion(ranges[j].start, ranges[j].size, QStringLiteral("Region%1 (ELF)").arg(j));
    UpdateTable();
  }
}

// ---- import ---------------------------------------------------------------------------------

bool CMemMapConfigDialog::ParseMemorySegment(const MXML_ELEMENT* e) {
  const std::string tag(e->name ? e->name : "", e->name ? strnlen(e->name, _mmdTextMax) : 0);
  // The tag only has to contain the word, in this case, so a prefixed name passes too. Another tag
  // fails without a warning, unlike a missing attribute.
  if (tag.find("MemorySegment") == std::string::npos) return false;
  const char* start = _MmdAttribute(e, "start");
  if (!start) {
    LOG_GuiWarning(QStringLiteral("Cannot parse segment description. 'start' attribute expected but missing."));
    return false;
  }
  const char* size = _MmdAttribute(e, "size");
  if (!size) {
    LOG_GuiWarning(QStringLiteral("Cannot parse segment description. 'size' attribute expected but missing."));
    return false;
  }
  const char* name = _MmdAttribute(e, "name");
  if (!name) {
    LOG_GuiWarning(QStringLiteral("Cannot parse segment description. 'name' attribute expected but missing."));
    return false;
  }
  // An unreadable start or size arrives as 0 and does not fail the element; with size 0 the region
  // becomes a blank row.
  AppendRegion(_MmdParseHex(start), _MmdParseHex(size),
               QString::fromUtf8(name, (int)strnlen(name, _mmdTextMax)));
  UpdateTable();
  return true;
}

// Returns the number of regions added, 0 if the file could not be loaded or its root has no
// children, and -1 at the first element that fails. Regions read before that stay listed: if the
// third of three fails, the result is -1 and two were added.
I32 CMemMapConfigDialog::ImportMemoryMap(const QString& path) {
  MXML_DOCUMENT* doc = MXML_LoadFile(path.toUtf8().constData());
  if (!doc || !doc->root) {
    if (doc) MXML_Free(doc);
    return 0;
  }
  I32 count = 0;
  for (const MXML_ELEMENT* e = doc->root->firstChild; e; e = e->next) {
    if (!ParseMemorySegment(e)) {
      MXML_Free(doc);
      return -1;
    }
    count++;
  }
  // The regions keep their own QString copies of the names, so nothing points into the document
  // any more.
  MXML_Free(doc);
  return count;
}

// ---- project --------------------------------------------------------------------------------

void CMemMapConfigDialog::SaveToProject() {
  QStringList lines;
  for (int i = 0; i < Regions.size(); i++) {
    // Sizes from 4 GiB on do not fit the command's 32-bit size: such a
    // line would not load as it was saved.
    if (Regions[i].size > 0xFFFFFFFFull) {
      // 0xFFFFFFFF is the largest size written. A larger region is reported and left out, and the
      // others are still saved.
      LOG_GuiWarning(QStringLiteral("The region \"%1\" is 4 GiB or larger and was not saved to the project")
                         .arg(RegionNames.value(i)));
      continue;
    }
    CMD_SetArgsFromVariants(CMD_TARGET_ADD_MEMORY_SEGMENT,
                            {RegionNames.value(i), _MmdHex(Regions[i].start), _MmdHex(Regions[i].size)});
    // The name is written as an escaped string literal, so quotes,
    // backslashes and line breaks come back as they were and the command
    // stays on one line.
    lines << CMD_GetName(CMD_TARGET_ADD_MEMORY_SEGMENT) + QStringLiteral(" (\"") + _MmdEscaped(RegionNames.value(i)) +
                 QStringLiteral("\", ") + _MmdHex(Regions[i].start) + QStringLiteral(", ") + _MmdHex(Regions[i].size) +
                 QStringLiteral(");");
  }
  const QString project = SCR_GetProjectFilePath();
  const int rc = UpdateProjectFileSettings(project, false, lines, {CMD_GetName(CMD_TARGET_ADD_MEMORY_SEGMENT)}, true);
  // Success is announced only after the file was updated; the Saved signal also needs an existing
  // project object to send it.
  if (rc == 0) {
    LOG_GuiInfo(QString::fromUtf8(MSG_Format(MSG_MEMORY_MAP_SAVED, nullptr, 0)));
    if (CProject* p = CProject::Instance()) emit p->Saved(project);
  }
}
