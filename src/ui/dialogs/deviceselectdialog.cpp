// deviceselectdialog.cpp: the device selection dialog: its form
// (deviceselectdialog.ui) and what is set after it (the program font, the
// filter header, the models), its result and its TargetDevice fragment.
#include "ui/dialogs/deviceselectdialog.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cstring>

#include "foundation/text/cutil.h"
#include "foundation/text/fmtx.h"
#include "ui/framework/filtereditorheader.h"
#include "ui/widgets/icons.h"
#include "ui_deviceselectdialog.h"

namespace {

const int _devselMaxBanks = 32;

// The trimmed text between the first opening and the first closing tag of
// the name; empty when either is missing or the closing one comes first.
QString _DevselElementText(const QString& text, const QString& name) {
  const QString open = QLatin1Char('<') + name + QLatin1Char('>');
  const QString close = QStringLiteral("</") + name + QLatin1Char('>');
  const int start = text.indexOf(open);
  const int end = text.indexOf(close);
  if (start < 0 || end < 0) return QString();
  const int valueStart = start + open.size();
  if (end <= valueStart) return QString();
  return text.mid(valueStart, end - valueStart).trimmed();
}

U32 _DevselNumber(const QString& text) {
  bool ok = false;
  const U32 value = text.toUInt(&ok, 0);
  return ok ? value : 0;
}

QString _DevselEscape(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (QChar c : text) {
    if (c == QLatin1Char('&'))
      out += QStringLiteral("&amp;");
    else if (c == QLatin1Char('<'))
      out += QStringLiteral("&lt;");
    else if (c == QLatin1Char('>'))
      out += QStringLiteral("&gt;");
    else
      out += c;
  }
  return out;
}

QString _DevselUnescape(QString text) {
  text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
  text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
  text.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
  text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
  text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
  return text;
}

void _DevselSetBoxIndex(QComboBox* box, U32 index) {
  box->setCurrentIndex(index < U32(box->count()) ? int(index) : -1);
}

QString _DevselFieldText(const char* field, size_t size) { return QString::fromLocal8Bit(field, int(strnlen(field, size))); }

}  // namespace

CDeviceSelectionDialog::CDeviceSelectionDialog(QWidget* parent, const DEVICE_ENTRY* entries, U32 count)
    : QDialog(parent), model(nullptr), proxy(nullptr), header(nullptr) {
  result = DEVICE_SELECTION{false, false, -1, -1, -1, QString()};
  _Init();
  connect(buttonOk, &QPushButton::pressed, this, &CDeviceSelectionDialog::accept);
  connect(buttonCancel, &QPushButton::pressed, this, &CDeviceSelectionDialog::reject);
  connect(tableView->selectionModel(), &QItemSelectionModel::currentChanged, this,
          &CDeviceSelectionDialog::OnTableSelectionChanged);
  connect(tableView, &QAbstractItemView::activated, this, &CDeviceSelectionDialog::OnTableCellActivated);
  labelSelectedDevice->installEventFilter(this);
  model->Clear();
  _FillStores(entries, count);
}

CDeviceSelectionDialog::~CDeviceSelectionDialog() {
  // A filter editor that loses the focus while its children go reports a
  // change; by then the stores the proxy would read are gone.
  disconnect(header, nullptr, proxy, nullptr);
}

void CDeviceSelectionDialog::_Init() {
  Ui::CDeviceSelectionDialog form;
  form.setupUi(this);
  gridLayout = form.gridLayout;
  frameHeader = form.frameHeader;
  horizontalLayout_2 = form.horizontalLayout_2;
  labelSelectedDeviceText = form.labelSelectedDeviceText;
  labelSelectedDevice = form.labelSelectedDevice;
  comboBoxEndian = form.comboBoxEndian;
  comboBoxSelectedCore = form.comboBoxSelectedCore;
  frameTable = form.frameTable;
  verticalLayout_2 = form.verticalLayout_2;
  tableView = form.tableView;
  lineButtons = form.lineButtons;
  widget = form.widget;
  horizontalLayout = form.horizontalLayout;
  buttonOk = form.buttonOk;
  buttonCancel = form.buttonCancel;
  // What the designer file leaves to the program: the icon, the style, the
  // rows' height and the filter header over the models.
  setWindowIcon(GUI_GetIcon(QStringLiteral("plug-connect.png")));
  // Style: a dialog with title bar and close button only, the program font.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
  const QFont font = QApplication::font();
  setFont(font);
  for (QWidget* child : findChildren<QWidget*>()) child->setFont(font);
  setStyleSheet(QStringLiteral("gridline-color: gray;"));

  tableView->verticalHeader()->setDefaultSectionSize(QFontMetrics(font).height() + 4);

  model = new CDeviceDataModel(this, tableView);
  proxy = new CDeviceDataProxyModel(this);
  proxy->setSourceModel(model);
  // The filter editors must exist before the table first asks for rows.
  header = new UtilFilterHeader(tableView, true, true, true, true, true);
  header->Init();
  header->CreateEditors();
  tableView->setHorizontalHeader(header);
  tableView->setModel(proxy);
  connect(header, &UtilFilterHeader::SignalFilterChanged, proxy, &CDeviceDataProxyModel::OnColFilterChanged);
  header->setSectionsMovable(true);
  header->setSectionsClickable(true);
  header->setSortIndicatorShown(true);
  header->setStretchLastSection(true);
  tableView->setSortingEnabled(true);
  tableView->sortByColumn(0, Qt::AscendingOrder);
}

void CDeviceSelectionDialog::_FillStores(const DEVICE_ENTRY* entries, U32 count) {
  if (!entries) count = 0;
  for (U32 i = 0; i < count; ++i) {
    const DEVICE_ENTRY& e = entries[i];
    names.insert(I32(i), _DevselFieldText(e.acDevice, sizeof e.acDevice));
    const QString manu = _DevselFieldText(e.acManu, sizeof e.acManu);
    int manuIndex = manufacturers.indexOf(manu);
    if (manuIndex < 0) {
      manuIndex = manufacturers.size();
      manufacturers.append(manu);
    }
    records.insert(I32(i), DEVLIST_RECORD{manuIndex, e.Core, e.FlashSize,
                                          _DevselFieldText(e.acFlashSize, sizeof e.acFlashSize)});
    if (!coreNames.contains(e.Core)) coreNames.insert(e.Core, DEVLIST_CoreName(e.Core));
  }
  QStringList manuFilter = manufacturers;
  manuFilter.removeDuplicates();
  SortCaseInsensitive(&manuFilter);
  header->SetComboEditor(CDeviceDataModel::COL_MANUFACTURER, manuFilter, QString());
  QStringList coreFilter = coreNames.values();
  coreFilter.removeDuplicates();
  SortCaseInsensitive(&coreFilter);
  header->SetComboEditor(CDeviceDataModel::COL_CORE, coreFilter, QString());
  if (count != 0) {
    QList<I32> rows;
    rows.reserve(int(count));
    for (U32 i = 0; i < count; ++i) rows.append(I32(i));
    model->SetRows(rows);
  }
}

void CDeviceSelectionDialog::SortCaseInsensitive(QStringList* list) {
  if (!list) return;
  // Keyed by lower-case form; a later equal key replaces the earlier string.
  QMap<QString, QString> byLower;
  for (const QString& s : *list) byLower.insert(s.toLower(), s);
  *list = byLower.values();
}

void CDeviceSelectionDialog::FormatFlashSize(const VEXOARM_DEVICE_INFO* info, char* text, U32* total) {
  if (!text) return;
  text[0] = 0;
  U32 sum = 0;
  const VEXO_FLASH_BLOCK_INFO* banks[_devselMaxBanks];
  int bankCount = 0;
  if (info) {
    for (const VEXO_FLASH_BANK_INFO& bank : info->aFlashBank) {
      if (!bank.sBankName) break;
      if (bank.paBlocks && bankCount < _devselMaxBanks) banks[bankCount++] = bank.paBlocks;
    }
  }
  const int capacity = 256;
  int pos = 0;
  for (int b = 0; b < bankCount; ++b) {
    U32 size = 0;
    for (const VEXO_FLASH_BLOCK_INFO* block = banks[b]; block->NumBlocks != 0; ++block)
      size += block->NumBlocks * block->BlockSize;
    char sizeText[64];
    CUTIL_FormatByteSize(size, sizeText);
    const int room = capacity - pos;
    if (room > 1) {
      const int written = FMTX_Sprintf(text + pos, room, "%s%s", b ? " + " : "", sizeText);
      pos += written < 0 ? 0 : written < room - 1 ? written : room - 1;
      text[pos] = 0;
    }
    sum += size;
  }
  if (bankCount == 0 || text[0] == 0) {
    FMTX_Sprintf(text, capacity, "-");
    sum = 0;
  }
  if (total) *total = sum;
}

// ---- Running the dialog ---------------------------------------------------

DEVICE_SELECTION CDeviceSelectionDialog::SelectTargetDevice(QWidget* parent, const DEVICE_ENTRY* entries, U32 count,
                                                            QString* settingsText, bool bigEndian,
                                                            const QString& deviceName) {
  CDeviceSelectionDialog* dialog = new CDeviceSelectionDialog(parent, entries, count);
  dialog->SetCurrentDevice(deviceName.isEmpty() ? 0 : dialog->FindDevice(deviceName));
  const bool haveSettings = settingsText && !settingsText->isEmpty();
  if (haveSettings)
    dialog->SetTargetDeviceXml(*settingsText);
  else if (bigEndian)
    dialog->comboBoxEndian->setCurrentIndex(1);
  dialog->exec();
  const DEVICE_SELECTION selection = dialog->result;
  if (selection.accepted && haveSettings) *settingsText = dialog->GetTargetDeviceXml();
  delete dialog;
  return selection;
}

QModelIndex CDeviceSelectionDialog::_ProxyIndexOf(I32 device) const {
  if (device < 0) return QModelIndex();
  const int position = model->GetRows().indexOf(device);
  if (position < 0) return QModelIndex();
  return proxy->mapFromSource(model->index(position, 0));
}

I32 CDeviceSelectionDialog::GetCurrentDevice() const {
  const QModelIndex source = proxy->mapToSource(tableView->currentIndex());
  return source.isValid() ? I32(source.internalId()) : -1;
}

void CDeviceSelectionDialog::SetCurrentDevice(I32 device) {
  const QModelIndex index = _ProxyIndexOf(device);
  if (!index.isValid()) return;
  tableView->setCurrentIndex(index);
  ScrollToDevice(device);
}

void CDeviceSelectionDialog::ScrollToDevice(I32 device) {
  const QModelIndex index = _ProxyIndexOf(device);
  if (index.isValid()) tableView->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

I32 CDeviceSelectionDialog::FindDevice(const QString& name) const {
  for (I32 device : model->GetRows())
    if (names.value(device) == name) return device;
  return -1;
}

QString CDeviceSelectionDialog::GetTargetDeviceXml() const {
  const QString name = model->GetDeviceName(GetCurrentDevice());
  return QStringLiteral("<TargetDevice>\n<CoreIndex>%1</CoreIndex>\n<Endian>%2</Endian>\n"
                        "<DeviceName>\"%3\"</DeviceName>\n</TargetDevice>")
      .arg(comboBoxSelectedCore->currentIndex())
      .arg(comboBoxEndian->currentIndex())
      .arg(_DevselEscape(name));
}

void CDeviceSelectionDialog::SetTargetDeviceXml(const QString& text) {
  QString name = _DevselUnescape(_DevselElementText(text, QStringLiteral("DeviceName")));
  name.remove(QLatin1Char('"'));
  name.remove(QLatin1Char('\''));
  _DevselSetBoxIndex(comboBoxSelectedCore, _DevselNumber(_DevselElementText(text, QStringLiteral("CoreIndex"))));
  _DevselSetBoxIndex(comboBoxEndian, _DevselNumber(_DevselElementText(text, QStringLiteral("Endian"))));
  const I32 device = FindDevice(name);
  if (device < 0)
    tableView->setCurrentIndex(QModelIndex());
  else
    SetCurrentDevice(device);
}

// ---- Slots and events -----------------------------------------------------

void CDeviceSelectionDialog::OnTableSelectionChanged(const QModelIndex& current, const QModelIndex&) {
  if (current.row() < 0 || !proxy->mapToSource(current).isValid()) return;
  labelSelectedDevice->setText(model->GetDeviceName(GetCurrentDevice()));
}

void CDeviceSelectionDialog::OnTableCellActivated() {
  if (focusWidget() == tableView) accept();
}

void CDeviceSelectionDialog::OnLabelSelectedDeviceClicked() { ScrollToDevice(GetCurrentDevice()); }

bool CDeviceSelectionDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == labelSelectedDevice && event->type() == QEvent::MouseButtonPress) OnLabelSelectedDeviceClicked();
  return false;
}

void CDeviceSelectionDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    // The dialog's own focus child: it holds even while another window is active.
    QWidget* focus = focusWidget();
    if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QComboBox*>(focus)) {
      tableView->setFocus(Qt::OtherFocusReason);
      return;
    }
  }
  QDialog::keyPressEvent(event);
}

void CDeviceSelectionDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  tableView->resizeColumnsToContents();
  for (int column : {int(CDeviceDataModel::COL_DEVICE), int(CDeviceDataModel::COL_CORE)})
    tableView->setColumnWidth(column, int(tableView->columnWidth(column) * 1.5));
  if (QWidget* editor = header->GetEditor(CDeviceDataModel::COL_DEVICE)) editor->setFocus(Qt::OtherFocusReason);
  if (QWidget* p = parentWidget()) {
    const QPoint centre = p->mapToGlobal(p->rect().center());
    move(centre.x() - width() / 2, centre.y() - height() / 2);
  }
  ScrollToDevice(GetCurrentDevice());
}

void CDeviceSelectionDialog::accept() {
  const I32 device = GetCurrentDevice();
  result.accepted = true;
  result.deviceIndex = device;
  result.coreId = model->GetCoreId(device);
  result.coreIndex = comboBoxSelectedCore->currentIndex();
  result.bigEndian = comboBoxEndian->currentIndex() != 0;
  result.deviceName = model->GetDeviceName(device);
  QDialog::accept();
}

void CDeviceSelectionDialog::reject() {
  result = DEVICE_SELECTION{false, false, -1, -1, -1, QString()};
  QDialog::reject();
}
