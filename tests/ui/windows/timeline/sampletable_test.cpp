// sampletable_test.cpp: the sample table widget over the real power model:
// Go To Time to 2 s, 200.2 ms and past the 32-bit microsecond range, and
// the CSV export read back by python3's csv module.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <vector>

#include "common/shell.h"
#include "ui/widgets/inputdialog.h"
#include "ui/widgets/tablewidget.h"
#include "ui/windows/timeline/powermodel.h"

namespace {

QString g_typedTime;
// Stands in for the user while the dialog runs: it enters the text the test left in g_typedTime,
// accepts, and hands back the dialog's result.
int SampleTableAnswerTime(CInputDialog* dialog) {
  dialog->lineEdit->setText(g_typedTime);
  dialog->OnAcceptButtonClicked();
  return dialog->GetResult();
}

class SampleTable : public ::testing::Test {
 protected:
  void SetUp() override {
    PowerAvgLen = 0;
    PowerUniformSpacing = false;
    PowerTimeOffset = 0;
    PowerValueScale = 1000000;
    PowerTimeBasePending = true;
    model = new CPowerSamplingModel;
    POWER_SetMaxSamples(100000);
    widget = new CTableWidget;
    widget->model = model;
    widget->ResetColumns();
    widget->rowHeight = 10;
    widget->resize(400, 300);
    widget->show();
  }
  // The widget goes first because it still points at the model. The hook is static and would
  // otherwise answer dialogs in later tests.
  void TearDown() override {
    delete widget;
    delete model;
    POWER_SetMaxSamples(0);
    CInputDialog::RunHook = nullptr;
  }
  CPowerSamplingModel* model = nullptr;
  CTableWidget* widget = nullptr;
};

TEST_F(SampleTable, GoToTimeFindsTheSampleAlsoPastTheIntRange) {
  // 10 ms apart for 3 s, then a second run an hour later.
  std::vector<U64> r;
  // The high word is the current in uA, the low word the stamp in us, so row 200 holds 2,000,000
  // us, which is 2 s.
  for (U32 i = 0; i <= 300; ++i) r.push_back((U64)i << 32 | (i * 10000));
  // 3,600,000,000 us exceeds a signed 32-bit integer but fits U32. These are rows 301 to 310, so
  // 3600.02 s is row 303.
  for (U32 i = 0; i < 10; ++i) r.push_back((U64)(1000 + i) << 32 | (3600000000u + i * 10000));
  ASSERT_EQ(CPowerSamplingModel::AppendSamples(r.data(), (U32)r.size()), r.size() * 8);
  PowerTimeBasePending = false;
  CInputDialog::RunHook = SampleTableAnswerTime;
  // A bare number counts as seconds, 200.2 ms falls between rows 20 and 21 and gives 20, and a
  // negative time gives the first row.
  struct Case { const char* text; I64 row; } cases[] = {
      {"2", 200}, {"200.2ms", 20}, {"3600.02s", 303}, {"3600", 301}, {"-1s", 0}};
  for (const Case& c : cases) {
    g_typedTime = c.text;
    widget->SelectRow(0, false);
    widget->OnActionGotoTimeTriggered();
    // The selected row is the first visible row plus the cursor's offset from it.
    EXPECT_EQ(widget->vScrollBar->value() + widget->cursorOffset, c.row) << c.text;
  }
}

TEST_F(SampleTable, TheExportReadsBackAsTheModelShowsIt) {
  model->SetAvgFilterLen(10);
  std::vector<U64> r;
  for (U32 i = 0; i < 50; ++i) r.push_back((U64)(12000 + 37 * i) << 32 | (100 * i));
  CPowerSamplingModel::AppendSamples(r.data(), (U32)r.size());
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("power.csv");
  ASSERT_TRUE(widget->ExportCSV(path));
  const std::string out = testcommon::Shell(
      "/usr/bin/python3 -c 'import csv,sys; [print(\"|\".join(row)) for row in csv.reader(open(sys.argv[1], newline=\"\"))]' " +
      path.toStdString());
  std::vector<std::string> lines = testcommon::Lines(out);
  ASSERT_EQ(lines.size(), 51u);
  EXPECT_EQ(lines[0], "Index|Time|Ch 0 [mA]|Ch 0 Avg [mA]");
  for (int i = 0; i < 50; ++i) {
    QStringList cells;
    for (int c = 0; c < 4; ++c) cells << model->data(model->index(i, c), 51).toString();
    EXPECT_EQ(lines[i + 1], cells.join('|').toStdString());
  }
  // Sample 1 is 12000 + 37 = 12037 uA at 100 us. Only two samples exist for the 10-sample filter
  // by then, so the average is 12018.5 uA, written as 12.018.
  EXPECT_EQ(lines[2], "1|0.000100|12.037|12.018");
}

}  // namespace
