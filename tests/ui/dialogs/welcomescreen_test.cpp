// The welcome screen as its creator runs it: Return at once opens the most
// recent project, the single-key shortcuts, an entry of the recent-project
// menu, Escape and the close button choosing nothing, the menu's place and
// the padded icons.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include "ui/dialogs/welcomescreen.h"
#include "ui/widgets/icons.h"

namespace {

// Runs the modal screen with a fixed recent list, whose first entry is the one Return and R open.
// Because Run blocks until a choice is made, WelRun starts a timer beforehand and lets it act from
// inside the modal loop. The table test sends each action through WelRun and compares the returned
// choice and path. The second test shows a screen without Run and checks its geometry, texts and
// icon pixels.
const QStringList welRecent = {"/p/one.vxdebug", "/p/two.vxdebug", "/p/three with blanks.vxdebug"};

// Runs the screen, acting on it once it is shown; the choice and path.
int WelRun(const std::function<void(CWelcomeScreen*)>& act, QString* path) {
  bool acted = false;
  QTimer timer;
  timer.setInterval(20);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    // Null until the active modal widget is a welcome screen; the timer then simply tries again 20
    // ms later.
    auto* w = qobject_cast<CWelcomeScreen*>(QApplication::activeModalWidget());
    // Single-key shortcuts need the active window; a slow start shows the
    // screen before it becomes active.
    if (!w || acted || !w->isVisible() || !w->isActiveWindow()) return;
    // Set before act, because act may run an event loop of its own, as an open menu does, and the
    // next tick would then act a second time.
    acted = true;
    act(w);
    // Turns null when the screen is destroyed, so the shot below may fire after Run has returned.
    QPointer<CWelcomeScreen> open(w);
    QTimer::singleShot(2000, [open] {
      if (open && open->isVisible()) {
        ADD_FAILURE() << "the welcome screen stays open";
        // Ends the modal loop, so that an action without effect fails its case instead of hanging
        // the test.
        open->reject();
      }
    });
  });
  timer.start();
  QWidget parent;
  parent.resize(800, 600);
  parent.show();
  const int choice = CWelcomeScreen::Run(&parent, welRecent, QApplication::font(), path);
  // Catches a Run that came back before the timer had acted.
  EXPECT_TRUE(acted);
  return choice;
}

TEST(WelcomeScreen, Choices) {
  const struct {
    const char* what;
    std::function<void(CWelcomeScreen*)> act;
    int choice;
    const char* path;
  } cases[] = {
      {"Return at once", [](CWelcomeScreen* w) { QTest::keyClick(w->focusWidget() ? w->focusWidget() : w, Qt::Key_Return); },
       WELCOME_OPEN_RECENT, "/p/one.vxdebug"},
      {"E", [](CWelcomeScreen* w) { QTest::keyClick(w, Qt::Key_E); }, WELCOME_START_EMPTY, ""},
      {"N", [](CWelcomeScreen* w) { QTest::keyClick(w, Qt::Key_N); }, WELCOME_CREATE_NEW, ""},
      {"O", [](CWelcomeScreen* w) { QTest::keyClick(w, Qt::Key_O); }, WELCOME_OPEN_EXISTING, ""},
      {"R", [](CWelcomeScreen* w) { QTest::keyClick(w, Qt::Key_R); }, WELCOME_OPEN_RECENT, "/p/one.vxdebug"},
      {"Return on Create New", [](CWelcomeScreen* w) {
         // Moves the focus first, as Return on the button focused at the start would open the
         // recent project.
         w->buttonCreateNew->setFocus();
         QTest::keyClick(w->buttonCreateNew, Qt::Key_Return);
       }, WELCOME_CREATE_NEW, ""},
      {"third menu entry", [](CWelcomeScreen* w) {
         // A failed ASSERT leaves only this lambda. The screen then stays open until the
         // two-second guard in WelRun rejects it.
         ASSERT_TRUE(w->buttonDropDown->isEnabled());
         ASSERT_EQ(w->GetRecentMenu()->actions().size(), 3);
         // Queued before the click, so it still fires if the click does not return while the menu
         // is open. Index 2 is the third path.
         QTimer::singleShot(50, [w] { w->GetRecentMenu()->actions().at(2)->trigger(); w->GetRecentMenu()->close(); });
         w->buttonDropDown->click();
       }, WELCOME_OPEN_RECENT, "/p/three with blanks.vxdebug"},
      {"Escape", [](CWelcomeScreen* w) { QTest::keyClick(w, Qt::Key_Escape); }, WELCOME_NONE, ""},
      {"close button", [](CWelcomeScreen* w) { w->close(); }, WELCOME_NONE, ""},
  };
  for (const auto& c : cases) {
    // Run must overwrite this even when nothing is chosen: Escape expects an empty path, not
    // "unset".
    QString path = "unset";
    EXPECT_EQ(WelRun(c.act, &path), c.choice) << c.what;
    EXPECT_EQ(path, c.path) << c.what;
  }
}

TEST(WelcomeScreen, MenuPlaceAndPaddedIcons) {
  CWelcomeScreen w(nullptr);
  w.show();
  w.buttonLoadRecent->setMinimumHeight(0);
  w.buttonLoadRecent->setFixedHeight(30);
  // Lets the layout take over the fixed height before positions are read.
  QApplication::processEvents();
  ASSERT_EQ(w.buttonLoadRecent->height(), 30);
  // With a height of 30, y = 23 lies 7 pixels above the button's lower edge.
  EXPECT_EQ(w.GetDropDownPos(), w.buttonLoadRecent->mapToGlobal(QPoint(50, 23)));
  EXPECT_EQ(w.windowTitle(), "Zelta - The Vexo Debugger");
  EXPECT_EQ(w.buttonStartEmpty->text(), "  Start with &Empty Project ");
  EXPECT_EQ(w.GetChoice(), WELCOME_NONE);
  const struct {
    QPushButton* button;
    const char* icon;
  } rows[] = {{w.buttonStartEmpty, "document.png"},
              {w.buttonCreateNew, "wand.png"},
              {w.buttonLoadExisting, "folder-open-document-text.png"},
              {w.buttonLoadRecent, "clock-select.png"}};
  for (const auto& r : rows) {
    // 26 is 10 clear columns plus the 16 of the icon.
    EXPECT_EQ(r.button->iconSize(), QSize(26, 16)) << r.icon;
    const QImage shown = r.button->icon().pixmap(QSize(26, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage plain =
        GUI_GetIcon(r.icon).pixmap(16, QIcon::Normal, QIcon::Off).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(shown.size(), QSize(26, 16)) << r.icon;
    // Collected over all pixels, so a wrong icon gives at most two failures and not one per pixel.
    bool stripClear = true, iconMoved = true;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 10; ++x) stripClear = stripClear && qAlpha(shown.pixel(x, y)) == 0;
      // Column 0 of the plain icon must appear in column 10, and column 15 in column 25, the last
      // one.
      for (int x = 0; x < 16; ++x) iconMoved = iconMoved && shown.pixel(x + 10, y) == plain.pixel(x, y);
    }
    EXPECT_TRUE(stripClear) << r.icon;
    EXPECT_TRUE(iconMoved) << r.icon;
  }
  // On screen the icon sits 10 pixels further right than on a button with
  // the same look and the plain icon.
  QPushButton plain(w.buttonCreateNew->text(), w.buttonCreateNew->parentWidget());
  // Style, font and size are copied too, which leaves the icon as the intended difference.
  // Declared after w, this child is destroyed first and leaves its parent in time.
  plain.setFlat(true);
  plain.setStyleSheet(w.buttonCreateNew->styleSheet());
  plain.setFont(w.buttonCreateNew->font());
  plain.setIcon(GUI_GetIcon("wand.png"));
  plain.setIconSize(QSize(16, 16));
  plain.resize(w.buttonCreateNew->size());
  // Finds the leftmost column with a pixel unlike the top left one, which is taken as background;
  // -1 when the image has one colour.
  auto firstInk = [](const QImage& img) {
    for (int x = 0; x < img.width(); ++x)
      for (int y = 0; y < img.height(); ++y)
        if (img.pixel(x, y) != img.pixel(0, 0)) return x;
    return -1;
  };
  const int padded = firstInk(w.buttonCreateNew->grab().toImage());
  const int unpadded = firstInk(plain.grab().toImage());
  // A -1 here would make the difference meaningless. For example, ink from x = 8 on the plain
  // button must start at x = 18 on the padded one.
  ASSERT_GE(unpadded, 0);
  EXPECT_EQ(padded - unpadded, 10);
}

}  // namespace
