// statusbar_test.cpp: the status bar's coalescing display update, its
// progress states, the takeover of temporary messages and the plain
// progress functions.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMetaObject>
#include <QProgressBar>
#include <QTimer>
#include <QtTest/QTest>
#include "proginfo/dataload.h"
#include "ui/mainwindow/statusbar.h"

namespace {

// Counts the hide events of a widget.
class HideCounter : public QObject {
 public:
  int hides = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Hide) ++hides;
    return false;
  }
};

class StatusBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bar = new CStatusBar(&window);
    window.setStatusBar(bar);
    window.resize(800, 200);
  }

  void Show() {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }

  // Waits (generously) until the display update count reaches n.
  bool WaitForUpdates(int n) {
    return QTest::qWaitFor([&] { return bar->GetDisplayUpdateCount() >= n; }, 5000);
  }
  // Lets the first update after construction run.
  void Settle() { ASSERT_TRUE(WaitForUpdates(1)); }
  // True while a display update is scheduled: once none is, the count can
  // only change through another setter.
  bool UpdatePending() const {
    for (QTimer* timer : bar->findChildren<QTimer*>())
      if (timer->isActive()) return true;
    return false;
  }

  QString Label(const char* name) const { return bar->findChild<QLabel*>(name)->text(); }
  QProgressBar* Progress() const { return bar->findChild<QProgressBar*>("progressBar"); }

  QMainWindow window;
  CStatusBar* bar = nullptr;
};

TEST_F(StatusBarTest, DesignTextsUntilTheFirstUpdate) {
  EXPECT_EQ(Label("labelStatus"), "Opening Data File...");
  EXPECT_EQ(Label("labelWindowStatus"), "Ln 100  Ch 100");
  EXPECT_EQ(Label("labelConnectionInfo"), "Connected");
  EXPECT_EQ(Progress()->value(), 100);
  Show();
  Settle();
  EXPECT_EQ(Label("labelStatus"), "Ready");
  EXPECT_EQ(Label("labelWindowStatus"), "Ln 0  Ch 0");
  EXPECT_EQ(Label("labelConnectionInfo"), "Disconnected");
  EXPECT_FALSE(Progress()->isVisible());
  EXPECT_FALSE(bar->WasCanceled());
}

TEST_F(StatusBarTest, SettersWithin50msGiveOneUpdate) {
  Settle();
  const int before = bar->GetDisplayUpdateCount();
  QElapsedTimer clock;
  clock.start();
  bar->SetStatusMessage("Loading");
  bar->SetConnectionInfo("Connected (USB)");
  bar->SetActiveWindowStatus("Ln 3  Ch 7");
  // Nothing shows until the timer runs.
  EXPECT_EQ(Label("labelStatus"), "Ready");
  ASSERT_TRUE(WaitForUpdates(before + 1));
  EXPECT_GE(clock.elapsed(), 45);
  EXPECT_EQ(Label("labelStatus"), "Loading");
  EXPECT_EQ(Label("labelConnectionInfo"), "Connected (USB)");
  EXPECT_EQ(Label("labelWindowStatus"), "Ln 3  Ch 7");
  EXPECT_FALSE(UpdatePending());
  EXPECT_EQ(bar->GetDisplayUpdateCount(), before + 1);
  // The same status text again schedules nothing.
  bar->SetStatusMessage("Loading");
  EXPECT_FALSE(UpdatePending());
  EXPECT_EQ(bar->GetDisplayUpdateCount(), before + 1);
}

TEST_F(StatusBarTest, TemporaryMessageStaysWithoutExpiryTimer) {
  Show();
  Settle();
  bar->showMessage("x", 5000);
  EXPECT_TRUE(bar->currentMessage().isEmpty());
  ASSERT_TRUE(QTest::qWaitFor([&] { return Label("labelStatus") == "x"; }, 5000));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // No timer of the bar is left to expire the message; only the update
  // timer, and it is idle.
  for (QTimer* timer : bar->findChildren<QTimer*>()) EXPECT_FALSE(timer->isActive());
  // A visible progress text goes above it, an empty one does not.
  bar->StartProgress(0, 10, false);
  EXPECT_EQ(Label("labelStatus"), "x");
  bar->SetProgressMessage("Downloading");
  ASSERT_TRUE(QTest::qWaitFor([&] { return Label("labelStatus") == "Downloading"; }, 5000));
  bar->EndProgress();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Label("labelStatus") == "x"; }, 5000));
  // An empty temporary message brings the status text back.
  bar->showMessage("y");
  bar->showMessage(QString());
  ASSERT_TRUE(QTest::qWaitFor([&] { return Label("labelStatus") == "Ready"; }, 5000));
}

TEST_F(StatusBarTest, ProgressStates) {
  Show();
  Settle();
  // A range of 0 to 0 is the busy indicator.
  bar->StartProgress(0, 0, false);
  EXPECT_TRUE(Progress()->isVisible());
  EXPECT_EQ(Progress()->minimum(), 0);
  EXPECT_EQ(Progress()->maximum(), 0);

  // The value lags until the update.
  bar->StartProgress(10, 20, false);
  EXPECT_EQ(bar->GetProgressValue(), 10);
  bar->SetProgressValue(15);
  EXPECT_EQ(bar->GetProgressValue(), 10);
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar->GetProgressValue() == 15; }, 5000));

  // End then start before the timer fires: the bar never hides, and the
  // value goes back to the new minimum.
  HideCounter hides;
  Progress()->installEventFilter(&hides);
  bar->EndProgress();
  bar->StartProgress(30, 40);
  const int count = bar->GetDisplayUpdateCount();
  ASSERT_TRUE(WaitForUpdates(count + 1));
  QCoreApplication::processEvents();
  EXPECT_FALSE(UpdatePending());
  EXPECT_EQ(hides.hides, 0);
  EXPECT_TRUE(Progress()->isVisible());
  EXPECT_EQ(bar->GetProgressValue(), 30);

  // The progress text survives the end and shows again with the next start.
  bar->SetProgressMessage("Erasing");
  bar->EndProgress();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Progress()->isVisible(); }, 5000));
  EXPECT_EQ(Label("labelStatus"), "Ready");
  bar->StartProgress(0, 5, false);
  EXPECT_EQ(Label("labelStatus"), "Erasing");
  Progress()->removeEventFilter(&hides);
}

TEST_F(StatusBarTest, CancelFlag) {
  Settle();
  QMetaObject::invokeMethod(bar, "OnButtonCancelClicked");
  EXPECT_TRUE(bar->WasCanceled());
  bar->EndProgress();
  EXPECT_FALSE(bar->WasCanceled());
  QMetaObject::invokeMethod(bar, "OnButtonCancelClicked");
  bar->StartProgress(0, 1);
  EXPECT_FALSE(bar->WasCanceled());
}

TEST_F(StatusBarTest, FontReachesEveryWidgetButNotTheHeight) {
  Settle();
  QWidget* container = bar->findChild<QWidget*>("StatusBar");
  ASSERT_NE(container, nullptr);
  const int height = container->minimumHeight();
  QFont font = bar->font();
  font.setPointSize(font.pointSize() + 9);
  bar->SetFont(font);
  EXPECT_EQ(bar->findChild<QLabel*>("labelStatus")->font(), font);
  EXPECT_EQ(Progress()->font(), font);
  EXPECT_EQ(container->minimumHeight(), height);
  EXPECT_EQ(bar->GetWindowActionTextWidth(),
            bar->width() - bar->findChild<QWidget*>("frameConnectionInfo")->width() - 200);
}

TEST(StatusBarFunctions, ReachTheOneBar) {
  QMainWindow window;
  CStatusBar* bar = CStatusBar::Instance(&window);
  window.setStatusBar(bar);
  EXPECT_EQ(CStatusBar::Instance(), bar);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  STATUSBAR_StartProgress(0, 8, "Exporting");
  STATUSBAR_SetProgressValue(4);
  QProgressBar* progress = bar->findChild<QProgressBar*>("progressBar");
  QLabel* label = bar->findChild<QLabel*>("labelStatus");
  ASSERT_TRUE(QTest::qWaitFor([&] { return progress->value() == 4 && progress->isVisible(); }, 5000));
  EXPECT_EQ(label->text(), "Exporting");
  EXPECT_EQ(progress->maximum(), 8);
  STATUSBAR_EndProgress();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !progress->isVisible(); }, 5000));
}

TEST(StatusBarFunctions, FileLoaderSinkScalesLargeRanges) {
  const VxFile::FILEWORKER_PROGRESS* sink = STATUSBAR_GetFileWorkerProgress();
  ASSERT_NE(sink, nullptr);
  // Before the status bar exists the reports go nowhere.
  ASSERT_EQ(CStatusBar::Existing(), nullptr);
  sink->setMessage("Reading");
  sink->start(0, 100, false);
  EXPECT_EQ(CStatusBar::Existing(), nullptr);

  QMainWindow window;
  CStatusBar* bar = CStatusBar::Instance(&window);
  window.setStatusBar(bar);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QProgressBar* progress = bar->findChild<QProgressBar*>("progressBar");
  QLabel* label = bar->findChild<QLabel*>("labelStatus");
  const I64 size = 6LL * 1024 * 1024 * 1024;  // a 6 GiB file
  sink->setMessage("Reading big.bin");
  sink->start(0, size, false);
  EXPECT_TRUE(progress->isVisible());
  EXPECT_GT(progress->maximum(), 0);
  EXPECT_EQ(label->text(), "Reading big.bin");
  sink->setValue(size / 2);
  ASSERT_TRUE(QTest::qWaitFor([&] { return progress->value() == progress->maximum() / 2; }, 5000));
  sink->end();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !progress->isVisible(); }, 5000));
}

}  // namespace
