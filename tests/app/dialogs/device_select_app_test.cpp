// Project.SetDevice without a name in the program: the device selection
// dialog lists the simulator's supported devices, OK applies the chosen
// one as a name argument would, Cancel and Escape abort the command.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMap>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "device/device.h"
#include "handlers_env.h"
#include "ui/dialogs/deviceselectdialog.h"
#include "ui/framework/filtereditorheader.h"

namespace {

// Runs act on the device selection dialog once it is up; a dialog still
// open a second later fails the test and is cancelled.
class DevselAnswer {
 public:
  // Polling every 20 ms lets the object be set up before the command that opens the dialog: the
  // modal dialog's own event loop delivers the ticks while that command waits. The object has to
  // outlive the command.
  explicit DevselAnswer(std::function<void(CDeviceSelectionDialog*)> act) : act(std::move(act)) {
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      auto* d = qobject_cast<CDeviceSelectionDialog*>(QApplication::activeModalWidget());
      // The timer goes on ticking after the first hit, so answered is set before act and one
      // object serves one dialog.
      if (!d || answered) return;
      answered = true;
      shownDevices.clear();
      shownCores.clear();
      // The rows are read before act, which may filter them: "cm4f" leaves one row, yet
      // shownDevices still holds VexoSim-RV32.
      for (int r = 0; r < d->GetTable()->model()->rowCount(); ++r) {
        shownDevices << d->GetTable()->model()->index(r, 1).data().toString();
        shownCores[shownDevices.last()] = d->GetTable()->model()->index(r, 2).data().toString();
      }
      this->act(d);
      // The check can fire after the dialog and this object are gone, so it captures a QPointer,
      // null once the dialog is deleted, and not this.
      QPointer<CDeviceSelectionDialog> open(d);
      QTimer::singleShot(1000, [open] {
        if (!open || !open->isVisible()) return;
        ADD_FAILURE() << "the device selection dialog stays open";
        open->reject();
      });
    });
    timer.start();
  }
  bool answered = false;
  QStringList shownDevices;
  QMap<QString, QString> shownCores;  // by device name

 private:
  std::function<void(CDeviceSelectionDialog*)> act;
  QTimer timer;
};

TEST(DeviceSelectionApp, SetDeviceWithoutANamePicksFromTheTable) {
  handlers::Console("Project.SetDevice (\"VexoSim-CM3\")");
  handlers::ConfigChanges();
  DevselAnswer answer([](CDeviceSelectionDialog* d) {
    auto* filter = qobject_cast<QLineEdit*>(d->GetHeader()->GetEditor(1));
    // A failed ASSERT leaves just this lambda; the one second limit then rejects the dialog and
    // the test body goes on.
    ASSERT_NE(filter, nullptr);
    filter->setText("cm4f");
    // Lower case "cm4f" has to match VexoSim-CM4F alone in the name column, or row 0 below could
    // be another device.
    ASSERT_EQ(d->GetTable()->model()->rowCount(), 1);
    d->GetTable()->setCurrentIndex(d->GetTable()->model()->index(0, 1));
    QTest::mousePress(d->GetOkButton(), Qt::LeftButton);
  });
  const handlers::RUN run = handlers::Console("Project.SetDevice ()");
  EXPECT_TRUE(answer.answered);
  // The echo keeps the empty argument list; the picked name shows up in the configuration and the
  // settings XML instead.
  EXPECT_EQ(run.lines, QStringList({"Project.SetDevice();"}));
  EXPECT_EQ(run.result, 0);
  EXPECT_TRUE(answer.shownDevices.contains("VexoSim-CM4F"));
  EXPECT_TRUE(answer.shownDevices.contains("VexoSim-RV32"));
  handlers::ConfigChanges();
  EXPECT_EQ(QString(GetDevice()->GetConfig().DeviceName), "VexoSim-CM4F");
  EXPECT_NE(QString::fromStdString(GetDevice()->GetSettingsXml()).indexOf("VexoSim-CM4F"), -1);
}

// Each device of the simulated probe library shows the core it runs.
TEST(DeviceSelectionApp, EveryDeviceShowsItsCore) {
  handlers::Console("Project.SetDevice (\"VexoSim-CM3\")");
  handlers::ConfigChanges();
  DevselAnswer answer([](CDeviceSelectionDialog* d) { QTest::mousePress(d->GetCancelButton(), Qt::LeftButton); });
  handlers::Console("Project.SetDevice ()");
  ASSERT_TRUE(answer.answered);
  const QMap<QString, QString> expected = {
      {"VexoSim-CM3", "Cortex-M3"}, {"VexoSim-CM4F", "Cortex-M4F"}, {"VexoSim-CM0", "Cortex-M0"},
      {"VexoSim-RV32", "RV32"},     {"VexoSim-RV64", "RV64"},       {"MK66FN2M0XXX18", "Cortex-M4F"},
  };
  // Whole maps are compared, so a device missing from the table or added to it fails just as a
  // wrong core does.
  EXPECT_EQ(answer.shownCores, expected);
}

TEST(DeviceSelectionApp, CancelAndEscapeAbort) {
  handlers::Console("Project.SetDevice (\"VexoSim-CM3\")");
  handlers::ConfigChanges();
  const std::function<void(CDeviceSelectionDialog*)> closers[] = {
      [](CDeviceSelectionDialog* d) { QTest::mousePress(d->GetCancelButton(), Qt::LeftButton); },
      [](CDeviceSelectionDialog* d) {
        d->GetTable()->setFocus();
        QTest::keyClick(d->GetTable(), Qt::Key_Escape);
      },
  };
  for (const auto& close : closers) {
    // Each way of closing needs a fresh object, as answered stays true once set.
    DevselAnswer answer(close);
    const handlers::RUN run = handlers::Console("Project.SetDevice ()");
    EXPECT_TRUE(answer.answered);
    // An aborted command is still echoed. No configuration change may follow, so the second pass
    // starts from VexoSim-CM3 as well.
    EXPECT_EQ(run.lines, QStringList({"Project.SetDevice();"}));
    EXPECT_TRUE(handlers::ConfigChanges().isEmpty());
    EXPECT_EQ(QString(GetDevice()->GetConfig().DeviceName), "VexoSim-CM3");
  }
}

}  // namespace
