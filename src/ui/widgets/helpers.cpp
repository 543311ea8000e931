// helpers.cpp: stateless helpers shared by the dialogs, widgets and windows.
#include "ui/widgets/helpers.h"

#include <QAction>
#include <QColorDialog>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>
#include "foundation/app/appvars.h"
#include "ui/widgets/menuseparator.h"
#include "ui/widgets/style.h"
#include "ui/widgets/widgets_hooks.h"

// Collects free functions that look up enclosing windows, style and centre widgets, run the file
// and colour dialogs and produce texts. They keep no state apart from three hook pointers. While a
// hook is set, the matching dialog function returns the hook's answer and opens nothing. Most of
// the functions that take a widget return quietly on null, so callers need not test first.
QWidget* GUI_GetMainWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "MainWindow") return w;
  return nullptr;
}

void GUI_SetFrameless(QLineEdit* edit) {
  if (!edit) return;
  edit->setFrame(false);
  edit->setStyleSheet(QStringLiteral("QLineEdit {border: none}"));
}

QDialog* GUI_FindParentDialog(QWidget* widget) {
  // Starts with the widget itself, so a dialog passed in is its own answer.
  for (QWidget* w = widget; w; w = w->parentWidget())
    if (QDialog* d = qobject_cast<QDialog*>(w)) return d;
  return nullptr;
}

QWidget* GUI_FindParentWindow(QWidget* widget) {
  for (QWidget* w = widget; w; w = w->parentWidget())
    if (w->inherits("CWindow")) return w;
  return nullptr;
}

void GUI_InitDialog(QDialog* dialog) {
  if (!dialog) return;
  dialog->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
  GUI_SetFontRecursive(dialog, GUI_GetFont(FONT_APP));
  dialog->setStyleSheet("gridline-color:" + GUI_ColorName(GUI_GetColor(COLOR_TABLE_GRID_LINES).darker(120)));
}

void GUI_SetFontRecursive(QWidget* widget, const QFont& font) {
  if (!widget) return;
  widget->setFont(font);
  // findChildren also returns nested descendants. Each gets the font directly, which reaches
  // widgets whose own font would stop inheritance.
  for (QWidget* child : widget->findChildren<QWidget*>()) child->setFont(font);
}

void GUI_SetBackgroundColor(QWidget* widget, const QColor& color) {
  if (!widget) return;
  // The type selector also matches widgets inside this one, so children take the background too.
  // An earlier style sheet of the widget is replaced.
  widget->setStyleSheet("QWidget {background:" + GUI_ColorName(color) + "}");
}

void GUI_SetBackgroundRole(QWidget* widget, QPalette::ColorRole role) {
  if (!widget) return;
  // The colour is read once and written into the sheet as a fixed value; a later palette change
  // does not reach it.
  GUI_SetBackgroundColor(widget, widget->palette().color(role));
}

// The id stored as the current item's user data; -1 where the box is empty
// or the data is no number.
int GUI_GetComboCurrentId(const QComboBox* comboBox) {
  if (comboBox->count() == 0) return -1;
  bool ok = false;
  const int id = comboBox->currentData(Qt::UserRole).toInt(&ok);
  return ok ? id : -1;
}

static void _CenterOn(QWidget* widget, const QRect& area) {
  const int cx = (area.left() + area.right()) / 2;
  const int cy = (area.top() + area.bottom()) / 2;
  const int w = widget->width(), h = widget->height();
  // An area from 0 to 799 has its centre at 399, so a widget 200 wide starts at 299. The size
  // stays as it is.
  widget->setGeometry(cx - w / 2, cy - h / 2, w, h);
}

void GUI_CenterOnParent(QWidget* widget) {
  if (!widget || !widget->parentWidget()) return;
  _CenterOn(widget, widget->parentWidget()->frameGeometry());
}

void GUI_CenterOnWidget(QWidget* widget, QWidget* other) {
  if (!widget || !other) return;
  _CenterOn(widget, other->geometry());
}

void GUI_InitToolBar(QToolBar* toolBar) {
  if (!toolBar) return;
  toolBar->setFixedHeight(26);
  for (QAction* a : toolBar->actions()) {
    if (!a->menu()) continue;
    // The cast gives null where the bar shows the action by another kind of widget.
    if (QToolButton* b = qobject_cast<QToolButton*>(toolBar->widgetForAction(a)))
      b->setPopupMode(QToolButton::InstantPopup);
  }
}

QString GUI_GetShortcutText(int key, Qt::KeyboardModifiers modifiers) {
  QString text = QKeySequence(key).toString(QKeySequence::PortableText);
  // Each modifier is put in front, so the last test gives the first word: D with Shift and Ctrl
  // becomes "Shift+D", then "Ctrl+Shift+D".
  if (modifiers & Qt::AltModifier) text = "Alt+" + text;
  if (modifiers & Qt::ShiftModifier) text = "Shift+" + text;
  if (modifiers & Qt::ControlModifier) text = "Ctrl+" + text;
  return text;
}

static void _Reactivate(QWidget* window, QWidget* parent) {
  // Gives the activation back to the calling window after a dialog that belonged to another
  // parent.
  if (window && window != parent) QApplication::setActiveWindow(window);
}

QString (*GUI_OpenFileNameHook)(const QString& caption, const QString& directory) = nullptr;

QString GUI_GetOpenFileName(QWidget* window, QWidget* parent, const QString& caption, const QString& directory,
                            const QString& filter) {
  if (GUI_OpenFileNameHook) return GUI_OpenFileNameHook(caption, directory);
  const QString path = QFileDialog::getOpenFileName(parent, caption, directory, filter);
  _Reactivate(window, parent);
  return path;
}

QString (*GUI_SaveFileNameHook)(const QString& caption, const QString& directory) = nullptr;

QString GUI_GetSaveFileName(QWidget* window, QWidget* parent, const QString& caption, const QString& directory,
                            const QString& filter, bool noOverwriteConfirmation) {
  if (GUI_SaveFileNameHook) return GUI_SaveFileNameHook(caption, directory);
  QFileDialog::Options options;
  if (noOverwriteConfirmation) options |= QFileDialog::DontConfirmOverwrite;
  const QString path = QFileDialog::getSaveFileName(parent, caption, directory, filter, nullptr, options);
  _Reactivate(window, parent);
  return path;
}

QColor (*GUI_ColorDialogHook)(const QColor& initial) = nullptr;

QColor GUI_GetColorFromDialog(QWidget* parent, const QColor& initial, const QIcon& icon) {
  if (GUI_ColorDialogHook) return GUI_ColorDialogHook(initial);
  QColorDialog dialog(initial, parent);
  if (!icon.isNull()) dialog.setWindowIcon(icon);
  dialog.setModal(true);
  dialog.adjustSize();
  // Centring uses the dialog's current size, so it has to follow adjustSize.
  if (parent) GUI_CenterOnParent(&dialog);
  return dialog.exec() == QDialog::Accepted ? dialog.selectedColor() : QColor();
}

void GUI_AddMenuSeparator(QMenu* menu, const QString& text) {
  if (!menu) return;
  if (!text.isEmpty()) {
    CMenuSeparator* sep = new CMenuSeparator(menu);
    sep->SetText(text);
    menu->addAction(CMenuSeparator::CreateAction(sep, menu));
  } else {
    // The menu is the parent, so the separator is deleted with it.
    QAction* a = new QAction(menu);
    a->setSeparator(true);
    menu->addAction(a);
  }
}

QString GUI_RectToString(const QRect& rect) {
  // Right and bottom are the last pixels inside: 1920 x 1080 at the origin gives "0,0,1919,1079",
  // and a null rectangle "0,0,-1,-1".
  return QString("%1,%2,%3,%4").arg(rect.left()).arg(rect.top()).arg(rect.right()).arg(rect.bottom());
}

QString GUI_GetDesktopScreenInfo() {
  const QList<QScreen*> screens = QGuiApplication::screens();
  QScreen* primary = QGuiApplication::primaryScreen();
  QString out = "Desktop Screen Info:\n";
  // indexOf gives -1 without a primary screen; the report then says 0.
  out += "PrimaryScreen:\t\t" + QString::number(qMax(0, screens.indexOf(primary))) + "\n";
  // virtualSiblings includes the screen itself, hence more than one.
  const bool virtualDesktop = primary && primary->virtualSiblings().size() > 1;
  out += "VirtualDesktop:\t\t" + QString::number(virtualDesktop ? 1 : 0) + "\n";
  out += "AvailableGeometry:\t" + GUI_RectToString(primary ? primary->availableGeometry() : QRect()) + "\n";
  out += "ScreenGeometry:\t\t" + GUI_RectToString(primary ? primary->geometry() : QRect()) + "\n";
  out += "Screens:\n";
  for (QScreen* s : screens) {
    out += "AvailableGeometry:\t" + GUI_RectToString(s->availableGeometry()) + "\n";
    out += "ScreenGeometry:\t\t" + GUI_RectToString(s->geometry()) + "\n";
  }
  return out;
}

bool GUI_IsSessionSaveDisabled(U32 mask) {
  const U32 flags = U32(APPVAR_Get(PREF_SESSION_SAVE_FLAGS));
  // With flags 0x5 the mask 0x4 is disabled and 0x2 is not. If all bits are set the answer is true
  // even for mask 0.
  return flags == 0xFFFFFFFFu || (flags & mask) != 0;
}
