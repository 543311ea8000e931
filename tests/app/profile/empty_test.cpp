// The code profile window with nothing to show: no program open, or the
// program open and nothing counted. Its view, status text, coverage texts
// and every export still work: the CSV files hold their header (and, with a
// program, rows of zeros), the report's totals are 0.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/plugin_wiring.h"
#include "ui/mainwindow/mainwindow_hooks.h"
#include "profile_env.h"
#include "trace/execcnt.h"
#include "ui/windows/profile/cpexport.h"
#include "ui/windows/profile/cprof.h"
#include "ui/windows/profile/cpwindow.h"

namespace {

class ProfileEmpty : public ::testing::Test {
 protected:
  void SetUp() override {
    PROFILETEST_OpenFixtureWithStores(&elf);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(dir.isValid());
  }
  void TearDown() override {
    CPROF_Reset();
    ELF_Close();
    APP_DeinitCorePlugin();
  }
  std::string elf;
  QTemporaryDir dir;
};

TEST_F(ProfileEmpty, ViewsStatusAndExportsWithoutProgramOrCounts) {
  for (bool program : {true, false}) {
    SCOPED_TRACE(program ? "program, nothing counted" : "no program");
    if (!program) ELF_Close();
    CCodeProfileWindow* window = static_cast<CCodeProfileWindow*>(APP_PluginWindowMakers()->codeProfile(nullptr));
    ASSERT_NE(window, nullptr);
    CCodeProfileWindow::ResetAcquisition();
    window->Init();
    window->RefreshView();
    CCodeProfileDataModel* m = window->GetModel();
    EXPECT_EQ(window->IsEmpty(), !program);
    EXPECT_EQ(window->GetStatusText().toStdString(), "Code Profile Instruction Count: 0 in 0s (0/s)");
    EXPECT_EQ(m->root.stats[CP_STATS_ALL].fetchCount, 0u);
    // Every row's cells can be asked: no load and no coverage anywhere.
    for (int r = 0; r < m->rowCount(); r++) {
      const CCodeProfileItem& item = m->ItemAt(m->index(r, 0));
      EXPECT_EQ(item.stats[CP_STATS_ALL].fetchCount, 0u);
      EXPECT_EQ(item.stats[CP_STATS_FILTERED].loadPct, 0.0f);
      for (int c = 0; c < m->columnCount(); c++) m->data(m->index(r, c));
      const QString inst = m->data(m->index(r, 2)).toString();
      EXPECT_TRUE(inst.isEmpty() || inst == QLatin1String("N/A") || inst.contains(QLatin1String("(0/")))
          << inst.toStdString();
    }
    window->OnActionCoverageExcludeNOPsTriggered();
    // CSV at the three levels: the header, then (with a program) rows whose
    // counts are all 0.
    for (U32 options : {0x06u, 0x0Au, 0x12u}) {
      CCodeProfileExportDialog d;
      const QString path = dir.filePath(QStringLiteral("e%1.csv").arg(options));
      ASSERT_EQ(d.Export(path, options, {}), 0) << options;
      const QList<QStringList> rows = PROFILETEST_ReadCsv(path);
      ASSERT_FALSE(rows.isEmpty()) << options;
      EXPECT_EQ(rows[0], CCodeProfileExportDialog::GetCsvHeader(options));
      if (!program) {
        EXPECT_EQ(rows.size(), 1) << options;
      }
      // The fetched and executed counts of every row (the last two columns
      // of the function level, the fifth and sixth of the others).
      const int first = options == 0x06u ? 7 : 5;
      for (int i = 1; i < rows.size(); i++)
        for (int c = first; c < first + 2; c++)
          EXPECT_EQ(rows[i].value(c), QStringLiteral("0")) << options << ": " << rows[i].join('|').toStdString();
    }
    // The report: both tables end in a total of 0.
    CCodeProfileExportDialog d;
    const QString report = dir.filePath(QStringLiteral("e.txt"));
    ASSERT_EQ(d.Export(report, 0x44, {}), 0);
    QFile f(report);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("  Total"))) << lines.last().toStdString();
    EXPECT_EQ(lines.last().split('|').value(2).trimmed(), QStringLiteral("0")) << lines.last().toStdString();
    // The NOP exclusion lives in the program's model, which outlives the
    // window: it would be the later tests' coverage.
    window->OnActionRemoveAllFiltersTriggered();
    delete window;
  }
}

}  // namespace
