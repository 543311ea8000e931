// sysvar_testenv.h: what the tests of the variable editor, the System
// Variables dialog and the preferences dialog share: one offscreen
// QApplication, the command table's actions bound as the main window's form
// binds them, and a recording of the Edit.SysVar and Edit.Preference
// commands the editors run (arguments as the command's slot reads them).
// GUI thread only.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QStringList>
#include <QTableWidget>
#include <QTest>
#include <cstdlib>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/msgcatalog.h"
#include "common/framework_env.h"

// The application, the catalogue, the framework's widget services and the
// command actions, made once.
inline QApplication* SYSVARTEST_App() {
  static int argc = 1;
  static char name[] = "ui_dialogs_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication* a = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!a) a = new QApplication(argc, argv);
    MSG_Init();
    TEST_StartFramework();
    QObject* form = new QObject(a);
    for (I32 id = 0; id <= CMD_LAST_ID; id++)
      if (!CMD_FindInfo(id).ActionName.isEmpty() && !CMD_GetAction(id))
        (new QAction(form))->setObjectName(CMD_FindInfo(id).ActionName);
    CMD_BindActions(form);
    return a;
  }();
  return app;
}

// Records each run of Edit.SysVar and Edit.Preference as "Name(arg, arg...)"
// while it lives.
class SYSVARTEST_Commands {
 public:
  SYSVARTEST_Commands() {
    SYSVARTEST_App();
    for (I32 id : {(I32)CMD_EDIT_SYSVAR, (I32)CMD_EDIT_PREFERENCE})
      CMD_ConnectSlot(id, &context_, [this, id] {
        runs << CMD_GetName(id) + "(" + CMD_GetArgs(id).join(", ") + ")";
        CMD_SetResult(id, 0);
      });
  }
  QStringList runs;

 private:
  QObject context_;
};

// Types a text into a cell's editor and commits it with Enter.
inline void SYSVARTEST_Type(QTableWidget* table, int row, int column, const QString& text) {
  QTableWidgetItem* item = table->item(row, column);
  ASSERT_NE(item, nullptr);
  table->setCurrentItem(item);
  table->editItem(item);
  QLineEdit* editor = qobject_cast<QLineEdit*>(table->indexWidget(table->model()->index(row, column)));
  ASSERT_NE(editor, nullptr) << "no editor on row " << row;
  editor->selectAll();
  QTest::keyClicks(editor, text);
  QTest::keyClick(editor, Qt::Key_Return);
  // The delegate commits from a queued call, and drops the editor later.
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Clicks a cell of the table as the user does.
inline void SYSVARTEST_Click(QTableWidget* table, int row, int column) {
  const QRect r = table->visualItemRect(table->item(row, column));
  QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
}
