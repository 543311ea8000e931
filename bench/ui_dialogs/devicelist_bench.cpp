// devicelist_bench.cpp: the device selection dialog over 10,000 devices.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "device/device.h"
#include "device/probeapi.h"
#include "ui/dialogs/debugsettingsdialog.h"
#include "ui/dialogs/deviceselectdialog.h"
#include "ui/framework/filtereditorheader.h"

namespace {

// Measures the device selection dialog and the supported device list on generated devices, with a
// plain Qt model and proxy for comparison. BenchEntries supplies the same rows to the dialog and
// to the plain model, so their filter times can be set side by side. The last benchmark takes its
// devices from a replaced library function instead, swapped in through the global
// ActiveProbeBackend and put back at the end. The widget benchmarks need a QApplication to exist
// before they run.
const int kDevices = 10000;
const char* const kManus[] = {"ST", "NXP", "Unspecified", "Acme", "Nordic", "TI", "Microchip", "Renesas"};
const U32 kCores[] = {0x0E0000FF, 0x030000FF, 0x060000FF, 0x0E0200FF, 0x0E0100FF, 0x0C0000FF};

std::vector<DEVICE_ENTRY> BenchEntries() {
  std::vector<DEVICE_ENTRY> entries(kDevices);
  for (int i = 0; i < kDevices; ++i) {
    DEVICE_ENTRY& e = entries[i];
    memset(&e, 0, sizeof e);
    // 7919 shares no factor with 10000, so each number from 0 to 9999 occurs once but out of
    // order: i = 1 gives DEV07919F4IG, i = 2 gives DEV05838F4IG. Every third name, starting with i
    // = 0, ends in RB.
    snprintf(e.acDevice, sizeof e.acDevice, "DEV%05dF4%s", (i * 7919) % kDevices, i % 3 ? "IG" : "RB");
    snprintf(e.acManu, sizeof e.acManu, "%s", kManus[i % 8]);
    e.Core = kCores[i % 6];
    // Sizes run from 16 KB to 1024 KB in steps of 16 KB and repeat after 64 entries.
    e.FlashSize = U32((i % 64 + 1) * 16384);
    snprintf(e.acFlashSize, sizeof e.acFlashSize, "%u KB", e.FlashSize / 1024);
  }
  return entries;
}

void BM_DeviceDialogBuildShowPaint(benchmark::State& state) {
  const auto entries = BenchEntries();
  QWidget parent;
  for (auto _ : state) {
    // Constructed inside the loop, so its construction and destruction are both part of the time.
    CDeviceSelectionDialog d(&parent, entries.data(), U32(entries.size()));
    d.SetCurrentDevice(0);
    d.show();
    d.repaint();
    QApplication::processEvents();
    d.hide();
  }
}
BENCHMARK(BM_DeviceDialogBuildShowPaint)->Unit(benchmark::kMillisecond);

void BM_DeviceDialogFilterKeystroke(benchmark::State& state) {
  const auto entries = BenchEntries();
  QWidget parent;
  CDeviceSelectionDialog d(&parent, entries.data(), U32(entries.size()));
  d.show();
  auto* edit = qobject_cast<QLineEdit*>(d.GetHeader()->GetEditor(1));
  int i = 0;
  for (auto _ : state) {
    // The text alternates because QLineEdit signals a change only when the new text differs from
    // the old.
    edit->setText(i++ % 2 ? QStringLiteral("f4i") : QStringLiteral("f4"));
    QApplication::processEvents();
  }
}
BENCHMARK(BM_DeviceDialogFilterKeystroke)->Unit(benchmark::kMillisecond);

// The same rows in a plain standard item model behind Qt's own proxy.
void BM_PlainProxyFilterKeystroke(benchmark::State& state) {
  const auto entries = BenchEntries();
  QStandardItemModel model(kDevices, 5);
  for (int r = 0; r < kDevices; ++r) {
    // setItem hands the item to the model, which deletes it.
    model.setItem(r, 0, new QStandardItem(QString::fromLatin1(entries[r].acManu)));
    model.setItem(r, 1, new QStandardItem(QString::fromLatin1(entries[r].acDevice)));
    model.setItem(r, 2, new QStandardItem(DEVLIST_CoreName(entries[r].Core)));
    model.setItem(r, 3, new QStandardItem(QStringLiteral("1")));
    model.setItem(r, 4, new QStandardItem(QString::fromLatin1(entries[r].acFlashSize)));
  }
  QSortFilterProxyModel proxy;
  proxy.setSourceModel(&model);
  proxy.setFilterKeyColumn(1);
  // Needed for a match at all: the patterns are lower case and the names hold an upper-case F4.
  proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
  proxy.sort(0);
  QTableView view;
  view.setModel(&proxy);
  view.resize(854, 600);
  view.show();
  int i = 0;
  for (auto _ : state) {
    // "f4" keeps all 10,000 rows and "f4i" the 6,666 ending in IG, so each pass removes or
    // restores 3,334 rows.
    proxy.setFilterFixedString(i++ % 2 ? QStringLiteral("f4i") : QStringLiteral("f4"));
    QApplication::processEvents();
  }
}
BENCHMARK(BM_PlainProxyFilterKeystroke)->Unit(benchmark::kMillisecond);

// The supported device list over a library table of 10,000 devices.
std::vector<std::string> benchNames;
// Follows two call forms: a negative index returns the device count, and an index in range fills
// the record and returns 0. An index past the end or a null record gives -1.
int BenchGetInfo(I32 index, VEXOARM_DEVICE_INFO* out) {
  if (index < 0) return kDevices;
  if (index >= kDevices || !out) return -1;
  // Static because the record keeps a pointer to it after the call returns.
  static const VEXO_FLASH_BLOCK_INFO blocks[] = {{16, 65536, 0}, {0, 0, 0}};
  memset(out, 0, sizeof *out);
  out->sName = benchNames[index].c_str();
  out->sManu = kManus[index % 8];
  out->Core = kCores[index % 6];
  out->aFlashBank[0].sBankName = "Flash";
  out->aFlashBank[0].paBlocks = blocks;
  return 0;
}

void BM_GetSupportedDevices(benchmark::State& state) {
  for (int i = 0; i < kDevices; ++i) benchNames.push_back("DEV" + std::to_string(i));
  const PROBE_BACKEND* saved = ActiveProbeBackend.load();
  // Works on a copy of the active table with one function replaced, so the other calls stay as
  // they were.
  PROBE_BACKEND fake = *saved;
  fake.VxDebug_DEVICE_GetInfo = BenchGetInfo;
  ActiveProbeBackend.store(&fake);
  GetDevice()->UpdateSupportedCoresList();
  std::vector<DEVICE_ENTRY> entries(kDevices);
  for (auto _ : state) benchmark::DoNotOptimize(CDebugSettingsDialog::GetSupportedDevices(entries.data(), kDevices));
  // The replacement is a local variable, so the saved pointer must be back before the function
  // returns.
  ActiveProbeBackend.store(saved);
}
BENCHMARK(BM_GetSupportedDevices)->Unit(benchmark::kMillisecond);

}  // namespace
