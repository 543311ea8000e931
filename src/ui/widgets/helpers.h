// helpers.h: dialog set-up, style sheets, centring, tool bars, look-ups of
// enclosing windows, the id of a combo box's current item, shortcut texts,
// file dialogs, menu separators, screen report and the session-save test.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPalette>
#include <QRect>
#include <QString>
#include "foundation/types.h"

class QDialog;
class QFont;
class QMenu;
class QToolBar;
class QWidget;
class QColor;
class QComboBox;
class QLineEdit;

enum DISABLE_SAVE_FLAGS {
  DISABLE_SAVE_WINDOW_LAYOUT = 0x1,
  DISABLE_SAVE_TABLE_LAYOUT = 0x2,
  DISABLE_SAVE_OPEN_FILES = 0x4,
  DISABLE_SAVE_BREAKPOINTS = 0x8,
  DISABLE_SAVE_EXPRESSIONS = 0x10,
  DISABLE_SAVE_SELECTED_REGS = 0x20,
  DISABLE_SAVE_ANY = -1
};

QWidget* GUI_GetMainWindow();
QDialog* GUI_FindParentDialog(QWidget* widget);
// The nearest enclosing debug window (a QWidget that inherits CWindow).
QWidget* GUI_FindParentWindow(QWidget* widget);
void GUI_InitDialog(QDialog* dialog);
void GUI_SetFontRecursive(QWidget* widget, const QFont& font);
void GUI_SetBackgroundColor(QWidget* widget, const QColor& color);
void GUI_SetBackgroundRole(QWidget* widget, QPalette::ColorRole role);
// A line edit without a frame, as tall as its text: the application's style
// keeps a frame's margins around a frameless line edit.
void GUI_SetFrameless(QLineEdit* edit);
int GUI_GetComboCurrentId(const QComboBox* comboBox);
void GUI_CenterOnParent(QWidget* widget);
void GUI_CenterOnWidget(QWidget* widget, QWidget* other);
void GUI_InitToolBar(QToolBar* toolBar);
QString GUI_GetShortcutText(int key, Qt::KeyboardModifiers modifiers);
QString GUI_GetOpenFileName(QWidget* window, QWidget* parent, const QString& caption, const QString& directory,
                            const QString& filter);
QString GUI_GetSaveFileName(QWidget* window, QWidget* parent, const QString& caption, const QString& directory,
                            const QString& filter, bool noOverwriteConfirmation);
// Answers GUI_GetSaveFileName in place of the file dialog when set (tests run without a user).
extern QString (*GUI_SaveFileNameHook)(const QString& caption, const QString& directory);
// Answers GUI_GetOpenFileName in the same way.
extern QString (*GUI_OpenFileNameHook)(const QString& caption, const QString& directory);
// The colour dialog, modal, preset to a colour and centred on its parent:
// the chosen colour, or an invalid one when cancelled.
QColor GUI_GetColorFromDialog(QWidget* parent, const QColor& initial, const QIcon& icon);
// Answers GUI_GetColorFromDialog in place of the dialog when set.
extern QColor (*GUI_ColorDialogHook)(const QColor& initial);
void GUI_AddMenuSeparator(QMenu* menu, const QString& text);
QString GUI_RectToString(const QRect& rect);
QString GUI_GetDesktopScreenInfo();
bool GUI_IsSessionSaveDisabled(U32 mask);
