// Boxes, dialogs and small widgets: colour and font boxes, input validation,
// helpers, icons, tool tip, popup menus, the spin box and the scroll bar.
#include <gtest/gtest.h>

#include <QScreen>
#include <QTest>
#include <QFile>
#include <QRegularExpression>
#include <QDirIterator>
#include <QApplication>
#include <QFileDialog>
#include <QTimer>

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolButton>
#include <QWidgetAction>
#include "foundation/app/appvars.h"
#include "foundation/app/cfg.h"
#include "foundation/text/units.h"
#include "ui/widgets/aboutdialog.h"
#include "ui/widgets/colorbox.h"
#include "ui/widgets/dialog.h"
#include "ui/widgets/fontbox.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/input.h"
#include "ui/widgets/inputdialog.h"
#include "ui/widgets/menuseparator.h"
#include "ui/widgets/qtenv.h"
#include "ui/widgets/spinbox.h"
#include "ui/widgets/style.h"
#include "ui/widgets/tooltip.h"
#include "ui/widgets/widgets_hooks.h"

namespace {

// Shared log of the colour and font box tests. It lives as long as the process, so each of them
// clears it before its first edit; otherwise the size checks would count commands left by an
// earlier test.
QList<QPair<int, QVariantList>> widgetCommands;
void RecordWidgetCommand(int id, const QVariantList& args) { widgetCommands << qMakePair(id, args); }

// Fonts and colours live in tables shared by the whole process. The box tests call this at both
// ends: at the start so that "reset" buttons begin disabled, at the end so that their overrides
// don't reach later tests.
void ResetStyle() {
  for (int s = 0; s < FONT_COUNT; ++s) GUI_ResetFont(s, true);
  for (int id = 0; id < COLOR_COUNT; ++id) GUI_ResetColor(id);
}

// A frameless line edit is as tall as its text, as one below a style sheet
// is, and draws the same; a plain frameless one keeps the frame's margins.
TEST(Frameless, LineEditAsTallAsItsText) {
  TEST_App();
  QWidget sheet, plain;
  // The rule matches no line edit. A sheet on the parent is enough for Qt to draw the children
  // through its style sheet style, which is the look the frameless edit is compared with.
  sheet.setStyleSheet("QStatusBar::item {border: 0px solid black}");
  QLineEdit* under = new QLineEdit("Debug.Step", &sheet);
  under->setFrame(false);
  QLineEdit* frameless = new QLineEdit("Debug.Step", &plain);
  GUI_SetFrameless(frameless);
  QLineEdit bare("Debug.Step");
  bare.setFrame(false);
  EXPECT_FALSE(frameless->hasFrame());
  EXPECT_EQ(frameless->sizeHint(), under->sizeHint());
  EXPECT_LT(frameless->sizeHint().height(), bare.sizeHint().height());
  // The grabbed images can only be equal at the same size, so each edit takes its own size hint,
  // found equal just above.
  for (QLineEdit* e : {under, frameless}) e->resize(e->sizeHint());
  EXPECT_TRUE(frameless->grab().toImage() == under->grab().toImage());
}

TEST(ColorBox, ListsByDisplayNameAndAppliesThroughEditColor) {
  TEST_App();
  ResetStyle();
  WIDGETS_SetCommandObserver(RecordWidgetCommand);
  widgetCommands.clear();
  CColorBox box;
  // The ids go in out of order on purpose: the list is sorted by display name, so COLOR_PC_ACTIVE,
  // given first, ends up at index 2 as "PC Line". The later checks on row 2 rely on this.
  box.SetColors({COLOR_PC_ACTIVE, COLOR_ASM_BACKG, COLOR_CALL_SITE_ACTIVE});
  ASSERT_EQ(box.comboBoxColor->count(), 3);
  EXPECT_EQ(box.comboBoxColor->itemText(0), "Background");
  EXPECT_EQ(box.comboBoxColor->itemText(1), "Callsite Line");
  EXPECT_EQ(box.comboBoxColor->itemText(2), "PC Line");
  box.comboBoxColor->setCurrentIndex(2);
  EXPECT_EQ(box.GetCurrentColorId(), COLOR_PC_ACTIVE);
  EXPECT_FALSE(box.buttonResetColor->isEnabled());
  EXPECT_EQ(box.comboBoxColor->toolTip(), "Program counter highlight");

  // One call has to do four things: store the colour, enable the reset button, set the row in bold
  // as changed, and send one edit command. The stored value has full alpha on top, so 0x12, 0x34,
  // 0x56 become 0xFF123456, while the command carries "#123456" without alpha.
  box.ApplyColor(COLOR_PC_ACTIVE, QColor(0x12, 0x34, 0x56));
  EXPECT_TRUE(box.buttonResetColor->isEnabled());
  EXPECT_TRUE(box.comboBoxColor->itemData(2, Qt::FontRole).value<QFont>().bold());
  EXPECT_EQ(ColorTable[COLOR_PC_ACTIVE].saved, 0xFF123456u);
  ASSERT_EQ(widgetCommands.size(), 1);
  EXPECT_EQ(widgetCommands[0].first, CMD_EDIT_COLOR);
  EXPECT_EQ(widgetCommands[0].second, (QVariantList{"COLOR_PC_ACTIVE", "#123456"}));

  box.OnButtonResetColorClicked();
  EXPECT_FALSE(box.buttonResetColor->isEnabled());
  EXPECT_FALSE(box.comboBoxColor->itemData(2, Qt::FontRole).value<QFont>().bold());

  // An empty list is a valid state: the controls are disabled and the current id is -1, so a
  // caller must not use it as an index into ColorTable unchecked.
  box.SetColors({});
  EXPECT_FALSE(box.comboBoxColor->isEnabled());
  EXPECT_FALSE(box.frameColorChooser->isEnabled());
  EXPECT_EQ(box.GetCurrentColorId(), -1);
  // The observer is one setting for the process; left in place, it would go on logging the edits
  // of later tests.
  WIDGETS_SetCommandObserver(nullptr);
  ResetStyle();
}

TEST(FontBox, ListsInGivenOrderAndAppliesThroughEditFont) {
  TEST_App();
  ResetStyle();
  WIDGETS_SetCommandObserver(RecordWidgetCommand);
  widgetCommands.clear();
  CFontBox box;
  // Unlike the colour box, this list keeps the order of the call: sorted by name, "Line Numbers"
  // would come before "Text". Each entry's text begins with a space.
  box.SetFonts({FONT_SRC_CODE, FONT_LINE_NUMBERS});
  ASSERT_EQ(box.comboBoxFont->count(), 2);
  EXPECT_EQ(box.comboBoxFont->itemText(0), " Text");
  EXPECT_EQ(box.comboBoxFont->itemText(1), " Line Numbers");
  EXPECT_FALSE(box.buttonResetFont->isEnabled());

  // Starting from the current font and adding 5 points gives a font that differs from the default
  // whatever the default's size is.
  QFont f = GUI_GetFont(FONT_SRC_CODE);
  f.setPointSize(f.pointSize() + 5);
  box.ApplyFont(FONT_SRC_CODE, f);
  EXPECT_TRUE(box.buttonResetFont->isEnabled());
  EXPECT_EQ(box.editBoxFont->text(), " " + GUI_FontToString(FONT_SRC_CODE));
  ASSERT_EQ(widgetCommands.size(), 1);
  EXPECT_EQ(widgetCommands[0].first, CMD_EDIT_FONT);
  EXPECT_EQ(widgetCommands[0].second.value(0).toString(), "FONT_SRC_CODE");
  // The font text travels as one quoted argument. It must hold no double space, unlike a text
  // joined from parts of which one is empty.
  const QString text = widgetCommands[0].second.value(1).toString();
  EXPECT_TRUE(text.startsWith('"') && text.endsWith('"'));
  EXPECT_FALSE(text.contains("  "));

  // The default again removes both overrides.
  box.ApplyFont(FONT_SRC_CODE, GUI_GetDefaultFont(FONT_SRC_CODE));
  EXPECT_FALSE(box.buttonResetFont->isEnabled());
  EXPECT_FALSE(GUI_FontsDiffer(GUI_GetFont(FONT_SRC_CODE, true), GUI_GetDefaultFont(FONT_SRC_CODE)));
  WIDGETS_SetCommandObserver(nullptr);
  ResetStyle();
}

TEST(InputDialog, ValidationModes) {
  struct Case { int mode; const char* text; bool valid; };
  // The unsigned mode takes hexadecimal, a leading zero and decimal, but no sign, no trailing
  // letter and no empty text. 4294967296 is 2^32, one more than 32 bits can hold, so it is
  // refused. Mode 7 shows a mode without a rule, where the text passes as it is.
  const Case cases[] = {
    {INPUT_MODE_UNSIGNED, "0x1F", true}, {INPUT_MODE_UNSIGNED, "017", true}, {INPUT_MODE_UNSIGNED, "42", true},
    {INPUT_MODE_UNSIGNED, "-1", false},  {INPUT_MODE_UNSIGNED, "12a", false}, {INPUT_MODE_UNSIGNED, "", false},
    {INPUT_MODE_UNSIGNED, "4294967296", false}, {INPUT_MODE_FLOAT, "1.5e3", true}, {INPUT_MODE_FLOAT, "x", false},
    {7, "anything", true},
  };
  TEST_App();
  CInputDialog dialog;
  QPushButton* ok = dialog.buttonBox->button(QDialogButtonBox::Ok);
  for (const Case& c : cases) {
    EXPECT_EQ(CInputDialog::IsValidInput(c.mode, c.text), c.valid) << c.text;
    dialog.validationMode = c.mode;
    // QLineEdit reports a change only when the text differs from what it holds. Setting "42?"
    // before "42" makes sure there is a change in every case, so that the OK button is judged anew
    // under the mode just set.
    dialog.lineEdit->setText(QString(c.text) + "?");
    dialog.lineEdit->setText(c.text);
    EXPECT_EQ(ok->isEnabled(), c.valid) << c.text;
  }
}

// Tells AnswerInput how to end the dialog: 1 accepts, 0 rejects, and another value sends Escape.
// Set it, and the text to type, before calling a getter that runs the dialog.
int answerResult = 1;
QString typed;
// Takes the place of the dialog's modal run when installed as RunHook, so no event loop waits for
// a user. It returns the result that the chosen way of closing stands for.
int AnswerInput(CInputDialog* dialog) {
  // The getters use different fields, and the visible one shows which is in use. isVisibleTo
  // answers for the field within the dialog, so it works even while the dialog itself is not on
  // screen.
  if (dialog->lineEdit->isVisibleTo(dialog)) dialog->lineEdit->setText(typed);
  else dialog->textEdit->setPlainText(typed);
  if (answerResult == 1) dialog->OnAcceptButtonClicked();
  else if (answerResult == 0) dialog->OnRejectButtonClicked();
  else {
    // Escape goes through Qt's event delivery instead of a direct call, so the dialog's own key
    // handling sets the result.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(dialog, &esc);
  }
  return answerResult;
}

// Return does what OK does, and nothing while OK is disabled.
int returnResults[2];
// Runs as the dialog's RunHook. "12a" is not a number, so the first Return must leave the result
// alone; Backspace turns it into "12", which enables OK, and the second Return accepts. The result
// after each Return is kept for the test to check once the dialog has finished.
int TypeAndReturn(CInputDialog* dialog) {
  dialog->validationMode = INPUT_MODE_UNSIGNED;
  QTest::keyClicks(dialog->lineEdit, "12a");
  QTest::keyClick(dialog->lineEdit, Qt::Key_Return);
  returnResults[0] = dialog->GetResult();
  QTest::keyClick(dialog->lineEdit, Qt::Key_Backspace);
  QTest::keyClick(dialog->lineEdit, Qt::Key_Return);
  returnResults[1] = dialog->GetResult();
  return returnResults[1];
}

TEST(InputDialog, ReturnOnlyWhenOkIsEnabled) {
  TEST_App();
  CInputDialog::RunHook = TypeAndReturn;
  CInputDialog d;
  // GetText runs the hook, so it has to come before the checks on returnResults.
  EXPECT_EQ(d.GetText(), "12");
  EXPECT_NE(returnResults[0], 1);   // "12a": OK disabled, Return ignored
  EXPECT_EQ(returnResults[1], 1);
  // The hook is static and shared by all input dialogs; it is cleared so that a later test doesn't
  // get its answers from here.
  CInputDialog::RunHook = nullptr;
}

TEST(InputDialog, RunsAndLimits) {
  TEST_App();
  CInputDialog::RunHook = AnswerInput;
  struct Case { int result; const char* text; QString expected; QChar ch; };
  // Only an accepted dialog gives its text back: "abc" yields "abc" and 'a' with result 1, but an
  // empty string and a null character with 0 or 2. Accepting an empty text also gives the null
  // character, so GetChar alone can't tell that from a cancelled dialog.
  const Case cases[] = {{1, "abc", "abc", 'a'}, {0, "abc", "", QChar()}, {2, "abc", "", QChar()}, {1, "", "", QChar()}};
  for (const Case& c : cases) {
    answerResult = c.result;
    typed = c.text;
    CInputDialog d;
    EXPECT_EQ(d.GetText(), c.expected) << c.result;
    EXPECT_EQ(d.GetResult(), c.result);
    // GetChar runs the dialog a second time, so it gets a fresh one that holds no text or result
    // from the GetText run.
    CInputDialog d2;
    EXPECT_EQ(d2.GetChar(), c.ch) << c.result;
  }
  // Multi-line limit.
  answerResult = 1;
  // Fifteen characters against a limit of ten: the text is cut after "1234567890", and the label
  // counts what was kept, not what was typed.
  typed = "123456789012345";
  CInputDialog d;
  d.maxTextLength = 10;
  d.label->show();
  EXPECT_EQ(d.GetMultiLineText(), "1234567890");
  EXPECT_EQ(d.label->text(), "10/10 characters");
  CInputDialog::RunHook = nullptr;

  QWidget w;
  // A menu text serves as a window title once its "&" shortcut mark and the trailing dots are
  // gone.
  CInputDialog::SetTitleFromActionText(&w, "&Watch...");
  EXPECT_EQ(w.windowTitle(), "Watch");
}

TEST(Dialog, EscapeAndFileSelection) {
  TEST_App();
  CDialog d;
  EXPECT_EQ(d.GetResult(), 0);  // not set: the QDialog result
  d.setResult(1);
  EXPECT_EQ(d.GetResult(), 1);
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // Escape overwrites the result of 1 set above with 2, which keeps it apart from both accept (1)
  // and reject (0).
  QCoreApplication::sendEvent(&d, &esc);
  EXPECT_EQ(d.GetResult(), 2);

  // The file dialog remembers its path in the configuration, so the first one only starts empty if
  // nothing is stored there.
  CFG_Clear();
  {
    CFileSelectionDialog f;
    EXPECT_EQ(f.editBoxFile->text(), "");
    f.editBoxFile->setText("/tmp/lib.so");
    f.OnAcceptButtonClicked();
  }
  {
    // A second dialog picks up the path that the first stored on accept. It is then rejected with
    // "/other" in the field, and the stored value must still be the accepted one.
    CFileSelectionDialog f;
    EXPECT_EQ(f.editBoxFile->text(), "/tmp/lib.so");
    f.editBoxFile->setText("/other");
    f.OnRejectButtonClicked();
  }
  EXPECT_EQ(CFG_GetValue({"AppData", "FileSelectionDialog"}, "LastInputFilePath").toString(), "/tmp/lib.so");
  CFG_Clear();
}

// Escape in the real file chooser leaves the path field as it was; the
// chooser offers shared libraries as ".so".
TEST(FileSelectionDialog, CancelledChooserKeepsThePath) {
  TEST_App();
  CFG_Clear();
  CFileSelectionDialog f;
  f.editBoxFile->setText("/tmp/lib.so");
  QStringList filters;
  bool escaped = false;
  QTimer poll;
  poll.setInterval(20);
  // The click further down doesn't return while the chooser is open. This timer keeps firing
  // inside the chooser's own event loop and closes it from there, so it has to be started before
  // the click.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QFileDialog* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    // No chooser is up yet on this tick; the next one, 20 ms later, looks again.
    if (!chooser) return;
    // The filters have to be copied before Escape is sent, since the chooser is out of reach once
    // the click has returned.
    filters = chooser->nameFilters();
    QTest::keyClick(chooser, Qt::Key_Escape);
    escaped = true;
    poll.stop();
  });
  poll.start();
  QTest::mouseClick(f.buttonSelectFile, Qt::LeftButton);
  EXPECT_TRUE(escaped);
  EXPECT_EQ(f.editBoxFile->text(), "/tmp/lib.so");
  // Stops here if no filter was seen, because first() must not be called on an empty list.
  ASSERT_FALSE(filters.isEmpty());
  EXPECT_TRUE(filters.first().contains("*.so")) << filters.first().toStdString();
  EXPECT_FALSE(filters.join(";").contains("dll"));
  CFG_Clear();
}

// Every picture name in the program's sources, and every listed name, has
// a picture; a name nobody asks for has none.
TEST(Icons, EveryNameTheCodeAsksForHasAPicture) {
  TEST_App();
  QStringList asked;
  // Names alone, with the icon folder's path, and in a style sheet's url().
  const QRegularExpression literal(
      QStringLiteral("(?:\"(?::/Resources/Icons/)?|url\\(:/Resources/Icons/)([A-Za-z0-9_.-]+\\.png)[\")]"));
  // The names come from the source tree itself, so a picture newly named in the code is covered
  // without a change to this test.
  QDirIterator it(QStringLiteral(ZELTA_SOURCE_DIR "/src"), {"*.cpp", "*.h"}, QDir::Files,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile f(it.next());
    if (!f.open(QIODevice::ReadOnly)) continue;
    const QString text = QString::fromUtf8(f.readAll());
    for (QRegularExpressionMatchIterator m = literal.globalMatch(text); m.hasNext();) {
      // The first capture is the bare file name, so the forms with and without the folder's path
      // count as one name.
      const QString name = m.next().captured(1);
      if (!asked.contains(name)) asked << name;
    }
  }
  // Guards against a search that finds nothing, say from a wrong folder or a pattern that no
  // longer matches: the loop below would then pass without checking a name.
  EXPECT_GT(asked.size(), 20);
  for (const QString& name : asked) {
    EXPECT_TRUE(GUI_GetIconNames().contains(name)) << name.toStdString() << " is not in the icon list";
    EXPECT_FALSE(GUI_GetPixmap(name, true).isNull()) << name.toStdString();
  }
  for (const QString& name : GUI_GetIconNames()) {
    const QPixmap& pm = GUI_GetPixmap(name, true);
    ASSERT_FALSE(pm.isNull()) << name.toStdString();
    // Drawn, not blank.
    const QImage img = pm.toImage();
    bool painted = false;
    // Both loops stop at the first pixel that isn't fully transparent; only a blank picture is
    // read to its end.
    for (int y = 0; y < img.height() && !painted; ++y)
      for (int x = 0; x < img.width() && !painted; ++x) painted = qAlpha(img.pixel(x, y)) != 0;
    EXPECT_TRUE(painted) << name.toStdString();
    EXPECT_FALSE(GUI_GetIcon(name).isNull()) << name.toStdString();
  }
  EXPECT_TRUE(GUI_GetPixmap("nobody-asks-for-this.png", true).isNull());
  // Pictures a user tells apart: the two ways of an arrow, the quick find's
  // modes and options, the entries that stand side by side.
  const QList<QStringList> apart = {
      {"arrow-left.png", "arrow-right.png"},
      {"arrow-left-small.png", "arrow-right-small.png"},
      {"double-arrow-up.png", "double-arrow-down.png", "double-arrow-up-slash.png", "double-arrow-down-slash.png"},
      {"document-search-text.png", "document-search-func.png", "document-search-symbol.png",
       "document-search-file.png"},
      {"match-case.png", "match-word.png", "match-wildcards.png", "match-regexp.png", "match-inline-disassembly.png"},
      // Entries of one menu, tool bar or dialog.
      {"table-insert-row.png", "table-delete-row.png"},
      {"drive-download.png", "drive-upload.png", "go-back.png", "go-to.png"},
      {"goto-declaration.png", "goto-definition.png"},
      {"show-pointer-src.png", "show-pointer-dasm.png", "show-pointer-data.png"},
      {"script--pencil.png", "script--reload.png"},
      {"eye.png", "eye-lightning.png"}};
  // Compares each pair of a group once, as j starts after i: four pictures give six comparisons.
  // Pictures of different groups may look alike.
  for (const QStringList& group : apart)
    for (int i = 0; i < group.size(); ++i)
      for (int j = i + 1; j < group.size(); ++j)
        EXPECT_NE(GUI_GetPixmap(group[i], true).toImage(), GUI_GetPixmap(group[j], true).toImage())
            << group[i].toStdString() << " and " << group[j].toStdString();
  // With the folder's path a name is the same picture, read or drawn.
  for (const char* name : {"breakpoint-clear.png", "double-arrow-up.png", "arrow-down.png"}) {
    // Callers use both forms of a name, so the one with the folder's path has to lead to the same
    // picture as the bare one.
    const QString path = QStringLiteral(":/Resources/Icons/") + QLatin1String(name);
    EXPECT_EQ(GUI_GetPixmap(path, true).toImage(), GUI_GetPixmap(QLatin1String(name), true).toImage()) << name;
    EXPECT_FALSE(GUI_GetIcon(path).pixmap(16, 16).isNull()) << name;
  }
}

TEST(Helpers, TextsAndGeometry) {
  TEST_App();
  struct ShortcutCase { int key; Qt::KeyboardModifiers mods; const char* text; };
  const ShortcutCase shortcuts[] = {
    {Qt::Key_F5, Qt::ControlModifier | Qt::ShiftModifier, "Ctrl+Shift+F5"},
    {Qt::Key_F5, Qt::ControlModifier | Qt::AltModifier, "Ctrl+Alt+F5"},
    {Qt::Key_A, Qt::NoModifier, "A"},
  };
  for (const ShortcutCase& c : shortcuts) EXPECT_EQ(GUI_GetShortcutText(c.key, c.mods), c.text);

  struct SaveCase { I64 pref; bool disabled; };
  // The answer depends on bit 0x8 alone: 0xC is 0x8 with 0x4 and counts, 0x10 lacks the bit and
  // doesn't. -1 and 0xFFFFFFFF are different 64-bit values, and both have the bit set.
  const SaveCase saves[] = {{0x8, true}, {0xC, true}, {-1, true}, {0xFFFFFFFF, true}, {0, false}, {0x10, false}};
  for (const SaveCase& c : saves) {
    APPVAR_Set(PREF_SESSION_SAVE_FLAGS, c.pref);
    EXPECT_EQ(GUI_IsSessionSaveDisabled(DISABLE_SAVE_BREAKPOINTS), c.disabled) << c.pref;
  }
  // The preference is shared by the process, so it goes back to 0 with nothing disabled.
  APPVAR_Set(PREF_SESSION_SAVE_FLAGS, 0);

  // The last two numbers are the right and bottom edge, not width and height. QRect counts its
  // edges as inside, so a width of 1920 from 0 ends at 1919.
  EXPECT_EQ(GUI_RectToString(QRect(0, 0, 1920, 1080)), "0,0,1919,1079");
  EXPECT_TRUE(GUI_GetDesktopScreenInfo().startsWith("Desktop Screen Info:\nPrimaryScreen:\t\t"));

  QWidget parent;
  parent.setGeometry(100, 100, 800, 600);
  // Qt::Window makes the child a window of its own, so that its geometry is in screen coordinates
  // like the parent's frame.
  QWidget child(&parent, Qt::Window);
  child.resize(300, 200);
  const QRect frame = parent.frameGeometry();
  GUI_CenterOnParent(&child);
  // The centre is that of the parent's frame, title bar included. If the frame adds nothing, it
  // runs from 100 to 899 across and 100 to 699 down; the centre is 499, 399, and the child's
  // corner lands at 349, 299.
  EXPECT_EQ(child.geometry(), QRect((frame.left() + frame.right()) / 2 - 150, (frame.top() + frame.bottom()) / 2 - 100,
                                    300, 200));

  QDialog dialog;
  // The dialog gets a style sheet first, to show that the text from GUI_InitDialog stands at the
  // front even then.
  dialog.setStyleSheet("color: red");
  GUI_InitDialog(&dialog);
  EXPECT_TRUE(dialog.styleSheet().startsWith("gridline-color:#"));
  QLabel* inner = new QLabel(&dialog);
  EXPECT_EQ(GUI_FindParentDialog(inner), &dialog);
  // A dialog doesn't count as a parent window, so the search ends with null and callers have to
  // expect that.
  EXPECT_EQ(GUI_FindParentWindow(inner), nullptr);

  QMenu menu;
  // An empty title gives an ordinary separator. With a title, the entry is a widget action that
  // holds a CMenuSeparator, as the casts below unpack.
  GUI_AddMenuSeparator(&menu, "");
  GUI_AddMenuSeparator(&menu, "Title");
  ASSERT_EQ(menu.actions().size(), 2);
  EXPECT_TRUE(menu.actions()[0]->isSeparator());
  QWidgetAction* wa = qobject_cast<QWidgetAction*>(menu.actions()[1]);
  ASSERT_NE(wa, nullptr);
  CMenuSeparator* sep = qobject_cast<CMenuSeparator*>(wa->defaultWidget());
  ASSERT_NE(sep, nullptr);
  EXPECT_EQ(sep->GetText(), "Title");
  EXPECT_EQ(sep->height(), GUI_GetLineHeight(FONT_APP) + 4);
}

// An icon made on first use answers every question as the icon it stands
// for: pixmaps in each mode (the disabled one generated by the style),
// sizes, painting, null, and pictures added to it afterwards.
TEST(Icons, DeferredIconAnswersAsTheMadeIcon) {
  TEST_App();
  // Counts the calls of the maker below, which is how the test sees when the icon is really made.
  int made = 0;
  const QPixmap picture = GUI_GetPixmap("info-48.png", true);
  ASSERT_FALSE(picture.isNull());
  const QIcon eager(picture);
  const QIcon deferred = GUI_MakeDeferredIcon([&] {
    ++made;
    return QIcon(picture);
  });
  const QIcon copy = deferred;
  EXPECT_EQ(made, 0);
  // Asking whether it is null is the first question, and it makes the icon. It is put to the copy,
  // yet the original must not make its own later: the count stays at 1 to the end, so both share
  // what was made.
  EXPECT_FALSE(copy.isNull());
  EXPECT_EQ(made, 1);
  EXPECT_EQ(deferred.availableSizes(), eager.availableSizes());
  for (const int side : {12, 16, 48, 64})
    for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected}) {
      // Puts size and mode into one number for the failure text: 481 is size 48 in mode 1, the
      // disabled one.
      SCOPED_TRACE(side * 10 + int(mode));
      const QSize size(side, side);
      EXPECT_EQ(deferred.actualSize(size, mode), eager.actualSize(size, mode));
      EXPECT_EQ(deferred.pixmap(size, mode).toImage(), eager.pixmap(size, mode).toImage());
      // The canvas has room for the largest case: 64 pixels from column 3 end at column 66 of 70.
      // Both are filled with white first, since a new QImage holds undefined pixels.
      QImage a(70, 70, QImage::Format_ARGB32_Premultiplied), b(a.size(), a.format());
      a.fill(Qt::white);
      b.fill(Qt::white);
      QPainter pa(&a), pb(&b);
      deferred.paint(&pa, QRect(3, 2, side, side), Qt::AlignCenter, mode);
      eager.paint(&pb, QRect(3, 2, side, side), Qt::AlignCenter, mode);
      // Painting has to be finished before the images are compared.
      pa.end();
      pb.end();
      EXPECT_EQ(a, b);
    }
  EXPECT_EQ(made, 1);

  EXPECT_TRUE(GUI_GetIcon("no-such-icon.png").isNull());
  EXPECT_FALSE(GUI_GetIcon("info-48.png").isNull());
  // The maker returns an empty icon, so the picture added afterwards is all there is to show.
  QIcon grown = GUI_MakeDeferredIcon([] { return QIcon(); });
  grown.addPixmap(picture);
  EXPECT_FALSE(grown.isNull());
  EXPECT_EQ(grown.pixmap(QSize(48, 48)).toImage(), eager.pixmap(QSize(48, 48)).toImage());
}

TEST(Icons, CachesAndDrawings) {
  TEST_App();
  struct Case { const char* ext; const char* icon; };
  // The extension is matched without regard to case, and it may hold a dot, as "vxdebug.user"
  // does. Unknown and empty extensions share the empty document picture.
  const Case cases[] = {{"CPP", "document-attribute-c.png"}, {"h", "document-attribute-h.png"},
                        {"asm", "document-attribute-s.png"}, {"vxdebug.user", "document-text.png"},
                        {"txt", "document-empty.png"}, {"", "document-empty.png"}};
  for (const Case& c : cases) EXPECT_EQ(GUI_GetFileTypeIconName(c.ext), c.icon) << c.ext;

  const int loads = GUI_GetPixmapLoadCount();
  EXPECT_TRUE(GUI_GetPixmap("no-such-picture.png", true).isNull());
  EXPECT_TRUE(GUI_GetPixmap("no-such-picture.png", true).isNull());
  // Two requests for a missing picture cost one load: the failure is remembered too, so a bad name
  // doesn't go back to the disk on each repaint.
  EXPECT_EQ(GUI_GetPixmapLoadCount(), loads + 1);
  EXPECT_TRUE(GUI_GetPixmap("C:\\no\\such.png", true).isNull());  // a path, not a resource
  EXPECT_FALSE(GUI_GetPixmap("info-48.png", true).isNull());
  // The flag is part of what tells stored pictures apart. Were they kept by name alone, the second
  // request would return the first one's image.
  EXPECT_NE(GUI_GetPixmap("arrow-pc.png", true).toImage(), GUI_GetPixmap("arrow-pc.png", false).toImage());

  // Whether an icon is null, as setting it on a window or a combo box asks,
  // reads no picture when one is there to read; an icon with none says so.
  // Pictures of a folder of this test's own, which no earlier icon of the
  // process has read.
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString picture = folder.filePath(QStringLiteral("null-question.png"));
  ASSERT_TRUE(GUI_GetPixmap("info-48.png", true).save(picture, "PNG"));
  struct NullCase { QString name; bool null; int reads; };
  // An existing file is known not to be null without being read. For a missing one a single read
  // is allowed, which has to serve both the window icon and the question after it.
  const NullCase nulls[] = {{picture, false, 0}, {folder.filePath(QStringLiteral("no-such-picture.png")), true, 1}};
  for (const NullCase& c : nulls) {
    const int before = GUI_GetPixmapLoadCount();
    QLabel window;
    window.setWindowIcon(GUI_GetIcon(c.name));
    EXPECT_EQ(GUI_GetIcon(c.name).isNull(), c.null) << c.name.toStdString();
    EXPECT_EQ(GUI_GetPixmapLoadCount(), before + c.reads) << c.name.toStdString();
  }
  // Painted, the icon is read once and shows its picture.
  const int before = GUI_GetPixmapLoadCount();
  // Relies on the loop above having left the file unread; only then does the first pixmap add
  // exactly one load.
  EXPECT_FALSE(GUI_GetIcon(picture).pixmap(16, 16).isNull());
  EXPECT_EQ(GUI_GetPixmapLoadCount(), before + 1);

  QImage img(4, 3, QImage::Format_ARGB32);
  img.fill(Qt::black);
  // The image grows by ten columns on the left, from 4 to 14 wide, so the old pixel at 0, 0 is
  // found at 10, 0.
  GUI_PadImageLeft(img, Qt::white);
  EXPECT_EQ(img.size(), QSize(14, 3));
  EXPECT_EQ(img.pixelColor(0, 0), QColor(Qt::white));
  EXPECT_EQ(img.pixelColor(10, 0), QColor(Qt::black));

  const QImage split = GUI_CreateDiagonalSplitPixmap(Qt::red, Qt::blue, 20, 20).toImage();
  // The samples lie near opposite corners, well away from the diagonal, where the colours may
  // blend.
  EXPECT_EQ(split.pixelColor(1, 1), QColor(Qt::red));
  EXPECT_EQ(split.pixelColor(18, 18), QColor(Qt::blue));

  // Grouped numbers: the drawn text parts, right to left.
  struct NumCase { U64 value; int groups; };
  const NumCase nums[] = {{5, 1}, {1000, 2}, {1234567, 3}, {999999999999ull, 4}};
  for (const NumCase& c : nums) {
    QImage canvas(200, 20, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    GUI_DrawGroupedNumber(c.value, &p, QRect(0, 0, 200, 20), 7, false);
    p.end();
    // The number ends at the right edge: some dark pixels near it.
    bool dark = false;
    // The rectangle is 200 wide, so this looks at its last 15 columns and stops at the first dark
    // pixel.
    for (int x = 185; x < 200 && !dark; ++x)
      for (int y = 0; y < 20 && !dark; ++y) dark = canvas.pixelColor(x, y).lightness() < 128;
    EXPECT_TRUE(dark) << c.value;
  }
}

TEST(ToolTip, HeaderBodyAndRequests) {
  TEST_App();
  // There is one tool tip for the whole process, so title, request and timers carry over from test
  // to test unless they are reset.
  CToolTip* tip = CToolTip::Instance();
  struct Case { int titleLength; bool headerHasSentence; };
  // The header takes the first sentence while both fit in 46 characters: a title of 34 and the 12
  // of "Twelve chars" make 46, one of 35 makes 47. The body is empty exactly when the header has
  // taken the sentence.
  const Case cases[] = {{34, true}, {35, false}};
  for (const Case& c : cases) {
    tip->Clear();
    tip->title = QString(c.titleLength, 't');
    tip->SetDescription("Twelve chars. More words follow here.");
    EXPECT_EQ(tip->GetHeaderText().contains("Twelve chars"), c.headerHasSentence);
    EXPECT_EQ(tip->GetBodyText().isEmpty(), c.headerHasSentence);
  }
  // Missing values are filled up with empty strings, so names and values can be walked with one
  // index.
  tip->SetItems({"a", "b", "c"}, {"1"});
  EXPECT_EQ(tip->values, (QStringList{"1", "", ""}));
  EXPECT_EQ(CToolTip::WordWrap(""), QStringList{""});
  // Nine words with their spaces are 44 characters and a tenth would make 49, past the limit of
  // 46. Joining the lines with spaces gives the text back, so wrapping loses no word.
  const QStringList wrapped = CToolTip::WordWrap(QString("word ").repeated(20));
  for (const QString& l : wrapped) EXPECT_LE(l.length(), 46);
  EXPECT_EQ(wrapped.join(" "), QString("word ").repeated(20).trimmed());

  // Requests: off by preference; within 2 px of the shown position ignored.
  tip->Clear();
  tip->request = {false, false, QPoint()};
  APPVAR_Set(PREF_SHOW_TOOLTIPS, 0);
  tip->ShowAt(QPoint(50, 50), 0);
  EXPECT_FALSE(tip->request.pending);
  APPVAR_Set(PREF_SHOW_TOOLTIPS, 1);
  tip->title = "T";
  tip->ShowAt(QPoint(50, 50), 0);
  EXPECT_TRUE(tip->request.pending);
  tip->ShowAt(QPoint(60, 60), 0);  // moves the pending request only
  EXPECT_EQ(tip->request.position, QPoint(60, 60));
  // Calling the timer's slot directly stands for the wait, which keeps the test quick and free of
  // timing.
  tip->OnShowTimerTimeout();
  EXPECT_TRUE(tip->isVisible());
  EXPECT_EQ(tip->shownPosition, QPoint(60, 60));
  // 62, 58 is 2 px from 60, 60 on both axes and still counts as the same place; 63, 60 is 3 px
  // away and starts a new request.
  tip->ShowAt(QPoint(62, 58), 0);
  EXPECT_FALSE(tip->request.pending);
  tip->ShowAt(QPoint(63, 60), 0);
  EXPECT_TRUE(tip->request.pending);
  EXPECT_EQ(tip->showTimer.interval(), 200);
  // Visibility is checked only after the timer's slot has run, since that is where a request is
  // carried out.
  tip->HideText();
  tip->OnShowTimerTimeout();
  EXPECT_FALSE(tip->isVisible());
  // The tip outlives the test, and a timer still running could show or hide it in the middle of
  // the next one.
  tip->showTimer.stop();
  tip->watchdogTimer.stop();
}

TEST(ToolTip, KeepsToTheScreenNearItsEdges) {
  TEST_App();
  CToolTip* tip = CToolTip::Instance();
  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  const QRect sg = screen->geometry();
  APPVAR_Set(PREF_SHOW_TOOLTIPS, 1);
  // "left" and "above" mean that the whole tip lies on that side of the point, which is expected
  // only where the other side has no room.
  struct Case { QPoint at; bool left; bool above; const char* name; };
  const Case cases[] = {
      {sg.topLeft() + QPoint(20, 20), false, false, "room everywhere"},
      {QPoint(sg.right() - 3, sg.top() + 20), true, false, "right edge"},
      {QPoint(sg.left() + 20, sg.bottom() - 3), false, true, "bottom edge"},
  };
  for (const Case& c : cases) {
    // Takes the last case's tip down first, so that each one is placed afresh and not as a move of
    // a tip already showing.
    tip->HideText();
    tip->OnShowTimerTimeout();
    tip->title = "A title";
    tip->SetDescription("Some words for the body of the tip.");
    tip->ShowAt(c.at, 0);
    tip->OnShowTimerTimeout();
    ASSERT_TRUE(tip->isVisible()) << c.name;
    // Compared as true or false, this fails both when the tip doesn't turn at the edge and when it
    // turns with room to spare.
    EXPECT_EQ(tip->x() + tip->width() <= c.at.x(), c.left) << c.name;
    EXPECT_EQ(tip->y() + tip->height() <= c.at.y(), c.above) << c.name;
  }
  tip->HideText();
  tip->OnShowTimerTimeout();
  tip->showTimer.stop();
  tip->watchdogTimer.stop();
}

TEST(Input, KindsEditKeysAndMenus) {
  TEST_App();
  CInput* input = CInput::Instance();
  QWidget w;
  QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
  // The widget has no tie to CInput, yet the event sent to it changes lastInputKind: input is
  // noted for the program, not for one widget.
  QCoreApplication::sendEvent(&w, &key);
  EXPECT_EQ(input->lastInputKind, INPUT_KIND_KEY);
  QWheelEvent wheel(QPointF(1, 1), QPointF(1, 1), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(&w, &wheel);
  EXPECT_EQ(input->lastInputKind, INPUT_KIND_WHEEL);

  struct Case { int key; Qt::KeyboardModifiers mods; const char* text; bool edit; };
  // Keys that would change a text count as edits: a letter, Backspace, Delete and Ctrl+V. Left
  // only moves the cursor and Ctrl+Q is a command, so neither does.
  const Case cases[] = {
    {Qt::Key_A, Qt::NoModifier, "a", true},        {Qt::Key_Left, Qt::NoModifier, "", false},
    {Qt::Key_Backspace, Qt::NoModifier, "", true}, {Qt::Key_Q, Qt::ControlModifier, "", false},
    {Qt::Key_V, Qt::ControlModifier, "", true},    {Qt::Key_Delete, Qt::NoModifier, "", true},
  };
  for (const Case& c : cases) {
    QKeyEvent e(QEvent::KeyPress, c.key, c.mods, c.text);
    EXPECT_EQ(CInput::IsEditKey(&e), c.edit) << c.key;
  }

  QWidget owner;
  // Contains "Copy" but doesn't start with it, and it is added first, so a search anywhere in the
  // text would return this one. The "&" in front of "&Copy Value" must not get in the way of the
  // match.
  owner.addAction(new QAction("Select &Copy", &owner));
  QAction* copy = new QAction("&Copy Value", &owner);
  owner.addAction(copy);
  EXPECT_EQ(CPopupMenu::FindActionByPrefix(&owner, "Copy"), copy);
  EXPECT_EQ(CPopupMenu::FindActionByPrefix(&owner, "Paste"), nullptr);
  CPopupMenu::SetCopyPasteIcons(&owner);
  EXPECT_FALSE(copy->icon().isNull());
}

// The modal step is replaceable: the hook picks from the built menu and
// Exec triggers the pick as a click would; a disabled pick does nothing.
TEST(PopupMenu, ExecHookPicksAndTriggers) {
  TEST_App();
  QMenu menu;
  QAction* a = menu.addAction("A");
  QAction* b = menu.addAction("B");
  b->setEnabled(false);
  int hits = 0;
  QObject::connect(a, &QAction::triggered, [&] { ++hits; });
  // Adds 100, so that the final count of 1 shows both that A fired once and that the disabled B
  // never did.
  QObject::connect(b, &QAction::triggered, [&] { hits += 100; });
  // Static because the hook below captures nothing and so can't reach ordinary locals.
  static QAction* pick = nullptr;
  static bool openDuring = false;
  CPopupMenu::ExecHook = [](QMenu*, const QPoint&) {
    // The flag is set only while the menu is up, so it has to be read from within the hook.
    openDuring = PopupMenuOpen;
    return pick;
  };
  pick = a;
  EXPECT_EQ(CPopupMenu::Exec(&menu, QPoint()), a);
  EXPECT_TRUE(openDuring);
  EXPECT_FALSE(PopupMenuOpen);
  pick = b;
  EXPECT_EQ(CPopupMenu::Exec(&menu, QPoint()), nullptr);
  pick = nullptr;
  EXPECT_EQ(CPopupMenu::Exec(&menu, QPoint()), nullptr);
  CPopupMenu::ExecHook = nullptr;
  EXPECT_EQ(hits, 1);
}

TEST(SpinBox, DigitGroups) {
  TEST_App();
  CSpinBox box;
  // Fixes the locale, so the result doesn't depend on the machine that runs the test.
  box.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
  box.setRange(0, 100000000);
  const QString sep(STR_DecBlockSeparator);
  const QString text = "100" + sep + "000" + sep + "000";
  EXPECT_EQ(box.textFromValue(100000000), text);
  EXPECT_EQ(box.valueFromText(text), 100000000);
  EXPECT_EQ(box.valueFromText("100000000"), 100000000);
  QString input = text;
  int pos = 0;
  EXPECT_EQ(box.validate(input, pos), QValidator::Acceptable);
  EXPECT_EQ(input, text);  // the caller's text is left alone
}

// The number is written and read with our group character whatever the
// locale; "None" groups nothing. Typed through the widget as a user would.
TEST(SpinBox, GroupingIgnoresTheLocale) {
  TEST_App();
  // The separator is shared by the process. The checks below all let the test go on after a
  // failure, so the line that restores it is reached.
  const QChar saved = STR_DecBlockSeparator;
  struct Case { int pref; QLocale locale; const char* text; };
  // German writes a dot between groups, so a comma, an underscore or U+2008 in the text can only
  // come from the preference. Preference 0 must give no separator even in the US locale, which has
  // one of its own.
  const Case cases[] = {
    {1, QLocale(QLocale::German, QLocale::Germany), "100\u2008000\u2008000"},
    {3, QLocale(QLocale::German, QLocale::Germany), "100,000,000"},
    {0, QLocale(QLocale::German, QLocale::Germany), "100000000"},
    {5, QLocale(QLocale::French, QLocale::France), "100_000_000"},
    {0, QLocale(QLocale::English, QLocale::UnitedStates), "100000000"},
  };
  for (const Case& c : cases) {
    STR_DecBlockSeparator = STR_SeparatorForPreference(c.pref);
    CSpinBox box;
    box.setLocale(c.locale);
    box.setRange(0, 100000000);
    box.setValue(100000000);
    const QString expected = QString::fromUtf8(c.text);
    EXPECT_EQ(box.text(), expected) << c.text;
    // With grouping off, a null character must not end up between the digits, where it would be
    // invisible but break copying and reading back.
    EXPECT_FALSE(box.text().contains(QChar(0))) << c.text;
    EXPECT_EQ(box.valueFromText(box.text()), 100000000) << c.text;
    // With everything selected, the typed digits replace the old number instead of being added to
    // it. Return then commits them, although they hold no separator.
    box.findChild<QLineEdit*>()->selectAll();
    QTest::keyClicks(&box, "12345");
    QTest::keyClick(&box, Qt::Key_Return);
    EXPECT_EQ(box.value(), 12345) << c.text;
    // The minus sign must survive both ways. The value lies outside the box's range, which these
    // two conversions don't enforce.
    EXPECT_EQ(box.valueFromText(box.textFromValue(-1234567)), -1234567) << c.text;
    QString bad = "12a";
    int pos = 3;
    EXPECT_EQ(box.validate(bad, pos), QValidator::Invalid) << c.text;
  }
  STR_DecBlockSeparator = saved;
}

TEST(LongRangeScrollBar, SixtyFourBitPosition) {
  TEST_App();
  CLongRangeScrollBar bar;
  bar.ResetRange();
  int emitted = 0;
  QObject::connect(&bar, &QScrollBar::valueChanged, [&emitted] { ++emitted; });
  // The slider's position is an int, so each of its steps covers a vast stretch of the 64-bit
  // range, and 1000 falls on step 0. Qt sends no signal for a slider that stays put, so the bar
  // has to send it; the same value again sends none.
  bar.SetValue64(1000);   // maps to slider 0: no move, but a change
  EXPECT_EQ(emitted, 1);
  bar.SetValue64(1000);
  EXPECT_EQ(emitted, 1);
  EXPECT_EQ(bar.value64, 1000u);
  // Changing the step must not work the position out again from the slider, which would turn 1000
  // into 0.
  bar.setSingleStep(7);
  EXPECT_EQ(bar.value64, 1000u);
  bar.setValue(bar.maximum());
  // The slider's end has to give exactly 2^63 - 1; rounding in the scaling must not fall short of
  // it or overflow.
  EXPECT_EQ(bar.value64, 9223372036854775807ull);
}

TEST(AboutDialog, FontsAndPlaceholders) {
  TEST_App();
  struct Case { int pt; const char* small; const char* big; };
  // The large text is 2 points above the font's own size: 9 gives 9pt and 11pt.
  const Case cases[] = {{9, "9pt", "11pt"}, {8, "8pt", "10pt"}, {11, "11pt", "13pt"}};
  const QString tpl = CAboutDialog::TemplateHtml();
  for (const char* ph : {"$PRODUCT$", "$VERSION$", "$DATE$", "$TIME$", "$COPYRIGHT$"})
    EXPECT_EQ(tpl.count(ph), 1) << ph;
  for (const Case& c : cases) {
    QFont f("Family X");
    f.setPointSize(c.pt);
    const QString html = CAboutDialog::MakeAboutHtml(tpl, f);
    EXPECT_TRUE(html.contains(QString("font-size:") + c.small)) << c.pt;
    EXPECT_TRUE(html.contains(QString("font-size:") + c.big)) << c.pt;
    EXPECT_FALSE(html.contains("MS Shell Dlg 2"));
    EXPECT_TRUE(html.contains("Family X"));
    // A "$" left over would be a placeholder that was not filled in.
    EXPECT_FALSE(html.contains('$'));
  }
  EXPECT_EQ(QString("Zelta (x64)").length(), 11);
  CAboutDialog dialog;
  EXPECT_TRUE(dialog.textEdit->toPlainText().contains("Zelta (x64)"));
}

}  // namespace
