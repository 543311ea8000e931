// The device list and the device selection dialog on their own: flash-size
// texts, the supported devices read from a scripted probe library table,
// the filters and the two-key sort of the table, the TargetDevice fragment
// (names with "&", "<" and ">" come back whole) and the ways of closing the
// dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QXmlStreamReader>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "device/device.h"
#include "device/probeapi.h"
#include "ui/dialogs/debugsettingsdialog.h"
#include "ui/dialogs/deviceselectdialog.h"
#include "ui/framework/filtereditorheader.h"

namespace {

// The dialogs read the device; its thread stays unstarted here, so that no
// connection attempt of its own outlives a short test run.
class DevlistDevice : public ::testing::Environment {
 public:
  // DevlistBackend below calls GetDevice() in its constructor, so a device must exist before the
  // first test body runs; global environments are set up ahead of the tests. An instance another
  // part of the test program has already made is kept.
  void SetUp() override {
    if (!CDevice::Instance()) new CDevice(false);
  }
};
::testing::Environment* const _devlistDevice = ::testing::AddGlobalTestEnvironment(new DevlistDevice);

// In a block entry the first two numbers multiply to its size in bytes, so {8, 65536, 0} is 512
// KB.
struct DevlistBank {
  std::vector<VEXO_FLASH_BLOCK_INFO> blocks;  // without the end entry; empty: no block list
};

// The returned record points into the arrays owned by keep, so keep must outlive it. The number of
// banks is not checked against aFlashBank; sixteen is the largest number used here.
VEXOARM_DEVICE_INFO DevlistInfo(const std::vector<DevlistBank>& banks, std::vector<std::vector<VEXO_FLASH_BLOCK_INFO>>* keep) {
  VEXOARM_DEVICE_INFO info;
  // Zeroing leaves null pointers in the unused banks and in the paBlocks of a bank without blocks.
  memset(&info, 0, sizeof info);
  int i = 0;
  for (const DevlistBank& bank : banks) {
    info.aFlashBank[i].sBankName = "bank";
    // The bank is named even when it has no blocks, so it still takes a slot and the banks after
    // it keep their position.
    if (!bank.blocks.empty()) {
      keep->push_back(bank.blocks);
      // The end entry goes in before data() is taken, because push_back may move the array and
      // leave an earlier pointer dangling.
      keep->back().push_back({0, 0, 0});
      info.aFlashBank[i].paBlocks = keep->back().data();
    }
    ++i;
  }
  return info;
}

// A bank's size is the sum of count times size over its blocks, and the total runs over all banks:
// 16 * 65536 + 4 * 4096 = 1064960. A bank without a block list adds neither text nor a stray " +
// ", and a table with nothing to add up gives "-" and 0.
TEST(DeviceList, FlashSizeText) {
  struct Case {
    const char* what;
    std::vector<DevlistBank> banks;
    const char* text;
    U32 total;
  } cases[] = {
      {"no banks", {}, "-", 0},
      {"one bank of 512 KB", {{{{8, 65536, 0}}}}, "512 KB", 512 * 1024},
      {"1 MB and 16 KB", {{{{16, 65536, 0}}}, {{{4, 4096, 0}}}}, "1 MB + 16 KB", 1064960},
      {"bank without block list skipped", {{{}}, {{{3, 512, 0}}}}, "1.5 KB", 1536},
      {"odd size", {{{{1, 1000, 0}}}}, "1000 Bytes", 1000},
      {"only banks without block lists", {{{}}, {{}}}, "-", 0},
  };
  for (const Case& c : cases) {
    std::vector<std::vector<VEXO_FLASH_BLOCK_INFO>> keep;
    keep.reserve(16);
    const VEXOARM_DEVICE_INFO info = DevlistInfo(c.banks, &keep);
    char text[256];
    // The buffer starts full of 'x' and the total at 77, so a call that wrote no terminator or
    // left the total alone would fail the comparisons, also in the cases that expect 0.
    memset(text, 'x', sizeof text);
    U32 total = 77;
    CDeviceSelectionDialog::FormatFlashSize(&info, text, &total);
    EXPECT_STREQ(text, c.text) << c.what;
    EXPECT_EQ(total, c.total) << c.what;
  }
  // Sixteen banks of many blocks: the text stops at 255 characters.
  std::vector<DevlistBank> many(16, DevlistBank{{{1, 1000, 0}, {1, 3, 0}}});
  std::vector<std::vector<VEXO_FLASH_BLOCK_INFO>> keep;
  keep.reserve(16);
  const VEXOARM_DEVICE_INFO info = DevlistInfo(many, &keep);
  char text[256];
  // The total is optional: a null pointer asks for the text alone.
  CDeviceSelectionDialog::FormatFlashSize(&info, text, nullptr);
  EXPECT_LE(strlen(text), 255u);
  // rfind from position 0 is a prefix test. The two entries of each bank are added before
  // formatting, 1000 + 3 = 1003, and not listed one by one.
  EXPECT_EQ(std::string(text).rfind("1003 Bytes + 1003 Bytes", 0), 0u);
}

// ---- A scripted device table behind the active probe backend --------------

struct DevlistFakeDevice {
  // An empty name or manufacturer is handed out as a null pointer, see DevlistGetInfo.
  std::string name, manu;
  U32 core;
  std::vector<DevlistBank> banks;
};
// The table is global because DevlistGetInfo is a plain function without a context argument.
// Records handed out point into these strings, so the table must not change while one is in use.
std::vector<DevlistFakeDevice> devlistTable;
// Owns the block arrays of the records handed out. It grows with each query of a device that has
// blocks and is emptied only by the next DevlistBackend.
std::vector<std::vector<VEXO_FLASH_BLOCK_INFO>> devlistBlocks;

// A negative index asks for the number of devices. Otherwise 0 means that the record was filled,
// and -1 that the index is past the end or out is null.
int DevlistGetInfo(I32 index, VEXOARM_DEVICE_INFO* out) {
  if (index < 0) return int(devlistTable.size());
  if (U32(index) >= devlistTable.size() || !out) return -1;
  const DevlistFakeDevice& d = devlistTable[index];
  *out = DevlistInfo(d.banks, &devlistBlocks);
  // These fields come after the assignment from DevlistInfo, which overwrites the whole record and
  // leaves them zero.
  out->SizeOfStruct = sizeof *out;
  out->sName = d.name.empty() ? nullptr : d.name.c_str();
  out->sManu = d.manu.empty() ? nullptr : d.manu.c_str();
  out->Core = d.core;
  out->FlashAddr = 0x08000000;
  out->RAMAddr = 0x20000000;
  out->RAMSize = 0x10000;
  return 0;
}

class DevlistBackend {
 public:
  // Installs a copy of the active backend in which only the device query is replaced, so the other
  // functions stay as they were. The table is filled before the copy becomes active, and the core
  // list is rebuilt last so that it is made with the scripted devices in place. Two of these
  // objects alive at once would share one table.
  explicit DevlistBackend(std::vector<DevlistFakeDevice> table) {
    devlistTable = std::move(table);
    devlistBlocks.clear();
    devlistBlocks.reserve(4096);
    saved = ActiveProbeBackend.load();
    fake = *saved;
    fake.VxDebug_DEVICE_GetInfo = DevlistGetInfo;
    ActiveProbeBackend.store(&fake);
    GetDevice()->UpdateSupportedCoresList();
  }
  // The old backend goes back first: the core list must be rebuilt without the script, and the
  // global pointer must not outlive the fake member it points to.
  ~DevlistBackend() {
    ActiveProbeBackend.store(saved);
    GetDevice()->UpdateSupportedCoresList();
  }

 private:
  const PROBE_BACKEND* saved;
  PROBE_BACKEND fake;
};

// The device count is the size of the library table and serves as an upper bound for the array;
// the fill returns how many entries it kept. Here 4 devices are counted and 2 kept, since
// "Family2" and "PPC" are left out by their cores, and the kept ones move up without gaps.
TEST(DeviceList, SupportedDevicesFromTheLibraryTable) {
  const std::string longName(200, 'L');
  DevlistBackend backend({
      {"Family2", "Old", 0x020000FF, {}},
      {"STM32F407IG", "ST", 0x0E0000FF, {{{{16, 65536, 0}}}, {{{4, 4096, 0}}}}},
      {longName, "", 0x060000FF, {}},
      {"PPC", "NXP", 0x10FFFFFF, {}},
  });
  std::vector<DEVICE_ENTRY> entries(CDebugSettingsDialog::GetDeviceCount());
  ASSERT_EQ(entries.size(), 4u);
  ASSERT_EQ(CDebugSettingsDialog::GetSupportedDevices(entries.data(), U32(entries.size())), 2u);
  EXPECT_STREQ(entries[0].acDevice, "STM32F407IG");
  EXPECT_STREQ(entries[0].acManu, "ST");
  EXPECT_STREQ(entries[0].acFlashSize, "1 MB + 16 KB");
  EXPECT_EQ(entries[0].FlashSize, 1064960u);
  EXPECT_EQ(entries[0].Core, 0x0E0000FFu);
  EXPECT_EQ(entries[0].FlashAddr, 0x08000000u);
  EXPECT_EQ(entries[0].RAMSize, 0x10000u);
  // The 200-character name is cut to 127 characters, and the null manufacturer arrives as an empty
  // string.
  EXPECT_EQ(std::string(entries[1].acDevice), longName.substr(0, 127));
  EXPECT_STREQ(entries[1].acManu, "");
  EXPECT_STREQ(entries[1].acFlashSize, "-");
  EXPECT_STREQ(entries[2].acDevice, "");  // untouched

  // The capacity counts kept entries, not rows of the table: "Family2" is passed over first, yet
  // the single slot still receives the second device.
  std::vector<DEVICE_ENTRY> one(1);
  EXPECT_EQ(CDebugSettingsDialog::GetSupportedDevices(one.data(), 1), 1u);
  EXPECT_STREQ(one[0].acDevice, "STM32F407IG");
}

TEST(DeviceList, EmptyLibraryTableFillsNothing) {
  DevlistBackend backend({});
  DEVICE_ENTRY entry;
  // A recognisable byte pattern shows whether the entry was written at all; zeros could not be
  // told from an empty name.
  memset(&entry, 0x5A, sizeof entry);
  EXPECT_EQ(CDebugSettingsDialog::GetDeviceCount(), 0u);
  EXPECT_EQ(CDebugSettingsDialog::GetSupportedDevices(&entry, 1), 0u);
  EXPECT_EQ(U8(entry.acDevice[0]), 0x5A);
}

// ---- The table --------------------------------------------------------------

DEVICE_ENTRY DevlistEntry(const char* manu, const char* name, U32 core, U32 flash, const char* flashText) {
  DEVICE_ENTRY e;
  // strncpy adds no terminator when it reaches its limit; the zeroed last byte of each text
  // supplies it.
  memset(&e, 0, sizeof e);
  strncpy(e.acManu, manu, 127);
  strncpy(e.acDevice, name, 127);
  strncpy(e.acFlashSize, flashText, 255);
  e.Core = core;
  e.FlashSize = flash;
  return e;
}

// The tests refer to these rows by the numbers at the right, so new rows belong at the end. The
// set holds manufacturers differing only in case (0 and 1), a core without a known name (5), two
// flash sizes of 0 (2 and 6) and an equal size under two manufacturers (0 and 7).
std::vector<DEVICE_ENTRY> DevlistSample() {
  return {
      DevlistEntry("ST", "STM32F407IG", 0x0E0000FF, 1048576, "1 MB"),         // 0
      DevlistEntry("st", "stm32f103rb", 0x030000FF, 131072, "128 KB"),        // 1
      DevlistEntry("Unspecified", "Cortex-M3", 0x03000021, 0, "-"),           // 2
      DevlistEntry("NXP", "LPC55S69", 0x0E0200FF, 1064960, "1 MB + 16 KB"),   // 3
      DevlistEntry("ST", "STM32F429ZI", 0x0E0000FF, 2097152, "2 MB"),         // 4
      DevlistEntry("Acme", "Odd", 0x7F0000FF, 1000, "1000 Bytes"),            // 5
      DevlistEntry("Unspecified", "Cortex-M4", 0x0E0000FF, 0, "-"),           // 6
      DevlistEntry("NXP", "MK64FN1M0xxx12 (Big)", 0x0E0000FF, 1048576, "1 MB"),  // 7
  };
}

// Reads the model attached to the view, so the rows come filtered and in the displayed order,
// unlike the row numbers of GetModel(). Column 1 is the device name.
QStringList DevlistShown(CDeviceSelectionDialog* d, int column = 1) {
  QStringList out;
  QAbstractItemModel* proxy = d->GetTable()->model();
  for (int r = 0; r < proxy->rowCount(); ++r) out << proxy->index(r, column).data().toString();
  return out;
}

// The filter row mixes combo boxes and line edits. Setting the text from code emits their
// text-changed signals as typing does; an editor of another kind, or none, is passed over
// silently.
void DevlistSetFilter(CDeviceSelectionDialog* d, int column, const QString& text) {
  QWidget* editor = d->GetHeader()->GetEditor(column);
  if (auto* box = qobject_cast<QComboBox*>(editor))
    box->setEditText(text);
  else if (auto* edit = qobject_cast<QLineEdit*>(editor))
    edit->setText(text);
}

TEST(DeviceTable, CellsStoresAndFilterBoxes) {
  const auto entries = DevlistSample();
  // The parent is declared before the dialog, so the dialog is destroyed first and detaches
  // itself. In the other order the parent would delete an object that lives on the stack.
  QWidget parent;
  CDeviceSelectionDialog d(&parent, entries.data(), U32(entries.size()));
  CDeviceDataModel* m = d.GetModel();
  EXPECT_EQ(m->rowCount(), 8);
  EXPECT_EQ(m->columnCount(), 5);
  // These row numbers are those of the entries array, whatever order the view shows. A row past
  // the end gives -1 or an empty string.
  EXPECT_EQ(m->GetManufacturer(4), "ST");
  EXPECT_EQ(m->GetCoreId(7), I32(0x0E0000FF));
  EXPECT_EQ(m->GetCoreId(99), -1);
  EXPECT_EQ(m->GetDeviceName(99), QString());
  EXPECT_EQ(m->GetCellText(5, 2), "???");
  EXPECT_EQ(m->GetCellText(2, 2), "Cortex-M3");
  EXPECT_EQ(m->GetCellText(1, 3), "1");
  // The cell carries its size in bytes beside the text, so sizes can be compared as numbers.
  EXPECT_EQ(m->index(0, 4).data(Qt::UserRole).toUInt(), 1048576u);
  EXPECT_EQ(m->index(0, 4).data(Qt::ToolTipRole).toString(), "1 MB");
  EXPECT_EQ(m->flags(m->index(0, 0)), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  EXPECT_EQ(m->headerData(4, Qt::Horizontal).toString(), "Flash Size");
  EXPECT_FALSE(m->headerData(0, Qt::Vertical).isValid());
  auto boxItems = [&](int column) {
    QStringList items;
    auto* box = qobject_cast<QComboBox*>(d.GetHeader()->GetEditor(column));
    // If the editor is not a combo box the list stays empty and the comparison fails, instead of a
    // null pointer being followed.
    for (int i = 0; box && i < box->count(); ++i) items << box->itemText(i);
    return items;
  };
  // "ST" and "st" collapse into the later one; both core ids of Cortex-M3 once.
  EXPECT_EQ(boxItems(0), QStringList({"", "Acme", "NXP", "st", "Unspecified"}));
  // 0x03000021 and 0x030000FF share the name Cortex-M3 and give one item, while 0x0E0200FF becomes
  // Cortex-M33 beside the Cortex-M4 of 0x0E0000FF. The leading empty item stands for no filter.
  EXPECT_EQ(boxItems(2), QStringList({"", "???", "Cortex-M3", "Cortex-M33", "Cortex-M4"}));
}

TEST(DeviceTable, Filters) {
  const auto entries = DevlistSample();
  QWidget parent;
  CDeviceSelectionDialog d(&parent, entries.data(), U32(entries.size()));
  // Matching ignores case. A name filter without "*" matches anywhere in the text, so "f4" finds
  // both STM32F4 parts, while "stm*" is tied to the start and "*ig" to the end. The core box
  // compares the whole name: "cortex-m3" does not let through the Cortex-M33 of LPC55S69.
  struct Case {
    int column;
    const char* filter;
    QStringList shown;  // sorted by manufacturer, then as the table has them
  } cases[] = {
      {1, "stm*", {"STM32F407IG", "stm32f103rb", "STM32F429ZI"}},
      {1, "*ig", {"STM32F407IG"}},
      {1, "f4", {"STM32F407IG", "STM32F429ZI"}},
      {1, "*", {"Cortex-M3", "Cortex-M4", "Odd", "LPC55S69", "MK64FN1M0xxx12 (Big)", "STM32F407IG", "stm32f103rb",
                "STM32F429ZI"}},
      {2, "cortex-m3", {"Cortex-M3", "stm32f103rb"}},
      {0, "st", {"STM32F407IG", "stm32f103rb", "STM32F429ZI"}},
      {0, "", {"Cortex-M3", "Cortex-M4", "Odd", "LPC55S69", "MK64FN1M0xxx12 (Big)", "STM32F407IG", "stm32f103rb",
               "STM32F429ZI"}},
      {4, "mb", {"LPC55S69", "MK64FN1M0xxx12 (Big)", "STM32F407IG", "STM32F429ZI"}},
  };
  for (const Case& c : cases) {
    DevlistSetFilter(&d, c.column, QString::fromLatin1(c.filter));
    QStringList shown = DevlistShown(&d);
    // Within one manufacturer the order is the library's; compare as sets there.
    EXPECT_EQ(shown.size(), c.shown.size()) << c.filter << ": " << shown.join(",").toStdString();
    // Equal sizes and every expected name present make the two sets equal, because the sample
    // names are distinct.
    for (const QString& name : c.shown) EXPECT_TRUE(shown.contains(name)) << c.filter << ": " << name.toStdString();
    // The filter is cleared again because filters of different columns would otherwise add up from
    // case to case.
    DevlistSetFilter(&d, c.column, QString());
  }
}

TEST(DeviceTable, SortsWithThePreviousColumnAsSecondKey) {
  const auto entries = DevlistSample();
  QWidget parent;
  CDeviceSelectionDialog d(&parent, entries.data(), U32(entries.size()));
  QTableView* t = d.GetTable();
  t->sortByColumn(0, Qt::AscendingOrder);
  // "Unspecified" stands ahead of "Acme" in ascending order despite its first letter, and
  // descending order reverses that too.
  EXPECT_EQ(DevlistShown(&d, 0).first(), "Unspecified");
  t->sortByColumn(0, Qt::DescendingOrder);
  EXPECT_EQ(DevlistShown(&d, 0).last(), "Unspecified");
  // Core, then Manufacturer: by manufacturer and within it by core.
  t->sortByColumn(2, Qt::AscendingOrder);
  // The order of the two calls matters: the latest column is the first key and the one before it
  // the second. Under NXP, LPC55S69 comes before MK64FN1M0xxx12 because "Cortex-M33" precedes
  // "Cortex-M4" as text; their core ids would order them the other way. "st" and "ST" tie, so the
  // Cortex-M3 part leads that group.
  t->sortByColumn(0, Qt::AscendingOrder);
  EXPECT_EQ(DevlistShown(&d), QStringList({"Cortex-M3", "Cortex-M4", "Odd", "LPC55S69", "MK64FN1M0xxx12 (Big)",
                                           "stm32f103rb", "STM32F407IG", "STM32F429ZI"}));
  t->sortByColumn(4, Qt::AscendingOrder);
  const QStringList flash = DevlistShown(&d, 4);
  EXPECT_EQ(flash.first(), "-");
  // Sorted by bytes, 1048576 before 1064960. On a string list indexOf looks for a whole entry, so
  // "1 MB" does not match "1 MB + 16 KB".
  EXPECT_LT(flash.indexOf("1 MB"), flash.indexOf("1 MB + 16 KB"));
  EXPECT_EQ(flash.last(), "2 MB");
  // NumCores ties everywhere: the flash order stays.
  t->sortByColumn(3, Qt::AscendingOrder);
  EXPECT_EQ(DevlistShown(&d, 4), flash);
}

// The dialog lives on the heap so that it can be deleted while a filter still has the focus. The
// second round shows that the first deletion left nothing behind that disturbs a new dialog.
TEST(DeviceTable, ClosedWhileTypingInAFilter) {
  const auto entries = DevlistSample();
  for (int round = 0; round < 2; ++round) {
    auto* d = new CDeviceSelectionDialog(nullptr, entries.data(), U32(entries.size()));
    d->show();
    // Keyboard focus needs an active window, and the window must be active before setFocus for the
    // filter to really hold it.
    QApplication::setActiveWindow(d);
    QWidget* filter = d->GetHeader()->GetEditor(1);
    filter->setFocus();
    QTest::keyClicks(filter, "stm");
    QApplication::processEvents();
    EXPECT_EQ(DevlistShown(d).size(), 3);
    delete d;  // the editor loses the focus on the way out
    // Runs whatever the deletion left in the event queue while the test is still able to notice
    // it.
    QApplication::processEvents();
  }
}

// ---- The fragment -------------------------------------------------------------

TEST(DeviceSelection, TargetDeviceFragment) {
  auto entries = DevlistSample();
  entries.push_back(DevlistEntry("Acme", "A&B <x>", 0x0E0000FF, 0, "-"));  // 8
  QWidget parent;
  CDeviceSelectionDialog d(&parent, entries.data(), U32(entries.size()));
  // The elements are found inside an outer element, numbers may be hexadecimal and the name may
  // stand in quotes. What is written back has TargetDevice as its root, decimal numbers and a
  // quoted name.
  d.SetTargetDeviceXml("<VexoSettings><TargetDevice><CoreIndex>0x0</CoreIndex><Endian>0x1</Endian>"
                       "<DeviceName>\"LPC55S69\"</DeviceName></TargetDevice></VexoSettings>");
  EXPECT_EQ(d.GetCurrentDevice(), 3);
  EXPECT_EQ(d.GetCoreBox()->currentText(), "Core #0");
  EXPECT_EQ(d.GetEndianBox()->currentText(), "Big Endian");
  EXPECT_EQ(d.GetTargetDeviceXml(),
            "<TargetDevice>\n<CoreIndex>0</CoreIndex>\n<Endian>1</Endian>\n<DeviceName>\"LPC55S69\"</DeviceName>\n"
            "</TargetDevice>");
  // Out of range, no number, a closing tag first, an unknown name.
  d.SetTargetDeviceXml("</Endian><CoreIndex>7</CoreIndex><Endian>x</Endian><DeviceName>Nope</DeviceName>");
  // Bad input replaces the previous choice instead of keeping it: the unknown name deselects row
  // 3, core index 7 leaves its box without a selection, and an endian value that is no number
  // counts as 0.
  EXPECT_EQ(d.GetCurrentDevice(), -1);
  EXPECT_EQ(d.GetCoreBox()->currentIndex(), -1);
  EXPECT_EQ(d.GetEndianBox()->currentIndex(), 0);
  EXPECT_EQ(d.GetTargetDeviceXml(),
            "<TargetDevice>\n<CoreIndex>-1</CoreIndex>\n<Endian>0</Endian>\n<DeviceName>\"\"</DeviceName>\n"
            "</TargetDevice>");
  // A name with "&", "<" and ">" is written as entities and read back whole,
  // also from the device's own settings text, which escapes the same way.
  d.SetCurrentDevice(8);
  const QString fragment = d.GetTargetDeviceXml();
  // A standard XML reader checks the fragment independently of the dialog's own parser, which
  // could accept its own mistakes.
  QXmlStreamReader xml(fragment);
  QString readName;
  while (!xml.atEnd())
    if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("DeviceName"))
      readName = xml.readElementText();
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  EXPECT_EQ(readName, "\"A&B <x>\"");
  // Another row is selected first, so that ending on 8 can only come from the fragment.
  d.SetCurrentDevice(0);
  d.SetTargetDeviceXml(fragment);
  EXPECT_EQ(d.GetCurrentDevice(), 8);
  d.SetCurrentDevice(0);
  // The same name is also found without the quotes.
  d.SetTargetDeviceXml("<DeviceName>A&amp;B &lt;x&gt;</DeviceName>");
  EXPECT_EQ(d.GetCurrentDevice(), 8);
}

// ---- Running the dialog -------------------------------------------------------

struct DevselRun {
  const char* what;
  QString settings;  // in
  QString preselect;
  // Run by a timer inside the dialog's modal loop; it has to bring the dialog to a close.
  std::function<void(CDeviceSelectionDialog*)> act;
  bool accepted;
  // The expected index into the entries; -1 means no device, -2 that the index is not compared.
  I32 device;
  bool settingsReplaced;
};

// Each case opens the dialog modally, acts on it from a timer and then checks the returned
// selection and the settings text. Without settings or a name to preselect, the dialog starts on
// entry 0.
TEST(DeviceSelection, ClosingTheDialog) {
  const auto entries = DevlistSample();
  const QString lpc = "<TargetDevice><DeviceName>\"LPC55S69\"</DeviceName><Endian>0x1</Endian></TargetDevice>";
  DevselRun runs[] = {
      {"OK on the first entry", QString(), QString(), [](CDeviceSelectionDialog* d) {
         // Only a press is sent, without a release, so the button has to act on the press.
         QTest::mousePress(d->GetOkButton(), Qt::LeftButton);
       }, true, 0, false},
      {"OK with settings: the settings name wins", lpc, "STM32F429ZI", [](CDeviceSelectionDialog* d) {
         // Settings and preselection name different devices, rows 3 and 4, so the result shows
         // which one was used.
         QTest::mousePress(d->GetOkButton(), Qt::LeftButton);
       }, true, 3, true},
      {"preselected by name, Return on the table", QString(), "STM32F429ZI", [](CDeviceSelectionDialog* d) {
         d->GetTable()->setFocus();
         QTest::keyClick(d->GetTable(), Qt::Key_Return);
       }, true, 4, false},
      {"double click on a row", QString(), QString(), [](CDeviceSelectionDialog* d) {
         QTableView* t = d->GetTable();
         t->setFocus();
         // visualRect is in viewport coordinates, so the clicks go to the viewport. Row 2 is a row
         // of the sorted view; which entry that is stays open, hence -2.
         const QRect r = t->visualRect(t->model()->index(2, 1));
         QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, r.center());
         QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, r.center());
       }, true, -2, false},
      {"Cancel", lpc, QString(), [](CDeviceSelectionDialog* d) {
         QTest::mousePress(d->GetCancelButton(), Qt::LeftButton);
       }, false, -1, false},
      {"Escape in a filter, then on the table", lpc, QString(), [](CDeviceSelectionDialog* d) {
         // The first Escape only hands the focus back to the table; the dialog must survive it.
         // The second one, on the table, rejects the dialog.
         QWidget* filter = d->GetHeader()->GetEditor(1);
         filter->setFocus();
         QTest::keyClick(filter, Qt::Key_Escape);
         EXPECT_TRUE(d->isVisible());
         EXPECT_EQ(d->focusWidget(), d->GetTable());
         QTest::keyClick(d->GetTable(), Qt::Key_Escape);
       }, false, -1, false},
      {"close button", QString(), QString(), [](CDeviceSelectionDialog* d) { d->close(); }, false, -1, false},
      {"a filter hides the current row", QString(), "STM32F429ZI", [](CDeviceSelectionDialog* d) {
         // The label keeps the name although its row is filtered out, and OK then accepts without
         // a device. An accepted result can therefore still have index -1, an empty name and core
         // -1.
         DevlistSetFilter(d, 1, "LPC");
         EXPECT_EQ(d->GetSelectedDeviceLabel()->text(), "STM32F429ZI");
         QTest::mousePress(d->GetOkButton(), Qt::LeftButton);
       }, true, -1, false},
  };
  for (DevselRun& run : runs) {
    SCOPED_TRACE(run.what);
    QWidget parent;
    parent.resize(1200, 900);
    parent.show();
    bool acted = false;
    QTimer timer;
    timer.setInterval(20);
    // SelectTargetDevice blocks until the dialog closes, so the timer is started before it and
    // polls until the dialog is the active modal widget.
    QObject::connect(&timer, &QTimer::timeout, [&] {
      auto* d = qobject_cast<CDeviceSelectionDialog*>(QApplication::activeModalWidget());
      if (!d || acted) return;
      // Set before the action, which may process events and let this timer fire again.
      acted = true;
      run.act(d);
      // A step that does not close the dialog fails the case, not the suite.
      QPointer<CDeviceSelectionDialog> open(d);
      // When the dialog is gone by then, open is null and the function returns before it touches
      // run.
      QTimer::singleShot(1000, [open, &run] {
        if (!open || !open->isVisible()) return;
        ADD_FAILURE() << run.what << ": still open";
        open->reject();
      });
    });
    timer.start();
    // The dialog works on a copy, so that run.settings remains for the comparison below.
    QString settings = run.settings;
    const DEVICE_SELECTION s =
        CDeviceSelectionDialog::SelectTargetDevice(&parent, entries.data(), U32(entries.size()), &settings, false,
                                                   run.preselect);
    EXPECT_TRUE(acted) << run.what;
    EXPECT_EQ(s.accepted, run.accepted) << run.what;
    if (run.device != -2) {
      EXPECT_EQ(s.deviceIndex, run.device) << run.what;
    }
    if (s.deviceIndex >= 0) {
      EXPECT_EQ(s.deviceName, QString(entries[s.deviceIndex].acDevice)) << run.what;
      EXPECT_EQ(s.coreId, I32(entries[s.deviceIndex].Core)) << run.what;
    } else {
      EXPECT_EQ(s.deviceName, QString()) << run.what;
      EXPECT_EQ(s.coreId, -1) << run.what;
    }
    if (run.settingsReplaced) {
      // The input had no CoreIndex and 0x1 as Endian; the replacement is the full fragment with
      // core 0 and a decimal 1.
      EXPECT_EQ(settings, "<TargetDevice>\n<CoreIndex>0</CoreIndex>\n<Endian>1</Endian>\n"
                          "<DeviceName>\"LPC55S69\"</DeviceName>\n</TargetDevice>") << run.what;
      EXPECT_TRUE(s.bigEndian) << run.what;
    } else {
      // The text stays as it was after a rejection, and also after OK when it was empty to begin
      // with.
      EXPECT_EQ(settings, run.settings) << run.what;
    }
    // A rejected dialog reports neutral values, even where the settings passed in asked for big
    // endian.
    if (!run.accepted) {
      EXPECT_FALSE(s.bigEndian) << run.what;
      EXPECT_EQ(s.coreIndex, -1) << run.what;
    }
  }
}

// Without settings the endian argument decides the starting choice. Accepting returns it in the
// result but leaves the empty settings text empty.
TEST(DeviceSelection, BigEndianPresetWithoutSettings) {
  const auto entries = DevlistSample();
  QWidget parent;
  QTimer::singleShot(50, [] {
    if (auto* d = qobject_cast<CDeviceSelectionDialog*>(QApplication::activeModalWidget())) {
      EXPECT_EQ(d->GetSelectedDeviceLabel()->text(), "STM32F407IG");
      d->accept();
    }
  });
  QString settings;
  const DEVICE_SELECTION s =
      CDeviceSelectionDialog::SelectTargetDevice(&parent, entries.data(), U32(entries.size()), &settings, true, {});
  EXPECT_TRUE(s.accepted);
  EXPECT_TRUE(s.bigEndian);
  EXPECT_EQ(s.coreIndex, 0);
  EXPECT_EQ(settings, QString());
}

}  // namespace
