// tlwindow_menus.cpp: the timeline window's context menus (the three panes
// and the two legends), the dispatcher of the form's actions, the submenus
// that mirror the combo boxes, the combo boxes themselves, the zoom buttons
// and the view check boxes; the legends with their colour buttons, labels,
// check boxes and scale factors.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QSlider>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "foundation/app/appvars.h"
#include "foundation/app/cmdids.h"
#include "project/project.h"
#include "project/sysvar.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/input.h"
#include "ui/widgets/smallwidgets.h"
#include "ui/windows/timeline/dsampstore.h"
#include "ui/windows/timeline/graphpainter.h"
#include "ui/windows/timeline/powermodel.h"
#include "ui/windows/timeline/tlhandler.h"
#include "ui/windows/timeline/tlpainter.h"
#include "ui/windows/timeline/tltime.h"
#include "ui/windows/timeline/tlwindow.h"

namespace {

// Menu kinds passed to BuildMenu. The two legend kinds get a short menu of their own. The code
// legend has no kind, so a request over it is decided by keyboard focus like one over a pane.
enum { _TLM_DATA = 0, _TLM_POWER = 1, _TLM_CODE = 2, _TLM_DATA_LEGEND = 3, _TLM_POWER_LEGEND = 4 };

// One entry of the Set Scale submenu: the factor stored in the series and the text shown for it.
struct TLW_SCALE {
  double factor;
  const char* text;
};
// Powers of ten from 1e11 down to 1e-12. The factor travels in the action's data and comes back
// unchanged, which is why CreateScaleMenuAction can find the current entry with an exact
// comparison. A scale that is not in the table leaves every entry unticked.
const TLW_SCALE _tlwScales[24] = {
    {1e11, "x 100 000 000 000"}, {1e10, "x 100 000 000 00"}, {1e9, "x 100 000 000 0"}, {1e8, "x 100 000 000"},
    {1e7, "x 100 000 00"},       {1e6, "x 100 000 0"},       {1e5, "x 100 000"},       {1e4, "x 100 00"},
    {1e3, "x 100 0"},            {100, "x 100"},             {10, "x 10"},             {1, "x 1"},
    {0.1, "x 0.1"},              {0.01, "x 0.01"},           {1e-3, "x 0.001"},        {1e-4, "x 0.000 1"},
    {1e-5, "x 0.000 01"},        {1e-6, "x 0.000 001"},      {1e-7, "x 0.000 000 1"},  {1e-8, "x 0.000 000 01"},
    {1e-9, "x 0.000 000 001"},   {1e-10, "x 0.000 000 000 1"}, {1e-11, "x 0.000 000 000 01"},
    {1e-12, "x 0.000 000 000 001"},
};

// A square of a colour, as high as the window font less one pixel.
QIcon _TlwColorIcon(const QWidget* w, const QColor& c) {
  // The lower bound of 1 keeps the pixmap from being null with a very small font.
  const int side = std::max(w->fontMetrics().height() - 1, 1);
  QPixmap pm(side, side);
  pm.fill(c);
  return QIcon(pm);
}

// A transparent SeriesColor means that no colour has been set, and the default colour for the
// index is used instead. Legend icons and the colour dialog both ask here, so they agree on what
// is current.
QColor _TlwSeriesColor(I32 source, int i) {
  const QColor c = GRAPH_GetSeries(source, i).SeriesColor;
  return c == QColor(Qt::transparent) ? GRAPH_GetDefaultColor(i) : c;
}

// Removes every item of a layout, deleting its widget.
void _TlwClearLayout(QLayout* l) {
  // takeAt(0) shifts the remaining items down and returns null once the layout is empty, which
  // ends the loop. The widget is deleted first because it is reached through the item.
  while (QLayoutItem* item = l->takeAt(0)) {
    delete item->widget();
    delete item;
  }
}

// Gives null for an index out of range or an item that is not a check box, so callers may pass an
// unclamped row from LegendRowAt.
QCheckBox* _TlwCheckAt(QLayout* l, int i) {
  if (i < 0 || i >= l->count()) return nullptr;
  return qobject_cast<QCheckBox*>(l->itemAt(i)->widget());
}

}  // namespace

// ---- choosing and building menus ---------------------------------------------------------------

void CTimelineWindow::OnContextMenuRequested(QPoint point) {
  // The cursor position is kept for later: when an entry is picked the cursor has moved, and the
  // handlers still need to know which legend and row the menu was opened on.
  contextMenuPos = QCursor::pos();
  int kind = -1;
  // The visibility test is needed because a hidden legend still has a rectangle that could contain
  // the point.
  auto contains = [this](QWidget* legend) {
    return legend->isVisible() && legend->rect().contains(legend->mapFromGlobal(contextMenuPos));
  };
  // Legends are tested first since they float above the panes, and the pane below may well hold
  // the focus. Panes are told apart by focus, not by position.
  if (contains(ui.widgetDataLegend)) kind = _TLM_DATA_LEGEND;
  else if (contains(ui.widgetPowerLegend)) kind = _TLM_POWER_LEGEND;
  else if (ui.graphPainterData->hasFocus()) kind = _TLM_DATA;
  else if (ui.graphPainterPower->hasFocus()) kind = _TLM_POWER;
  else if (ui.timelinePainter->hasFocus()) kind = _TLM_CODE;
  // Outside the visible legends and with no pane focused there is nothing to act on, so no menu
  // opens.
  if (kind < 0) return;
  QMenu* menu = BuildMenu(kind);
  CPopupMenu::Exec(menu, mapToGlobal(point));
  // Submenus and the scale action are children of the menu and go with it. The form's actions were
  // only added to it, not handed over, and survive.
  delete menu;
}

// Copies a combo box into a submenu, one action per entry in the same order, with the current one
// ticked. The slot finds its box entry by the action's index, so adding a separator or an extra
// action here would shift the choice. An index of -1 in the box ticks nothing.
QMenu* CTimelineWindow::AddMirrorMenu(QMenu* menu, const QString& title, QComboBox* box, const char* slot) {
  QMenu* sub = new QMenu(title, menu);
  for (int i = 0; i < box->count(); ++i) {
    QAction* a = sub->addAction(box->itemText(i));
    a->setCheckable(true);
    a->setChecked(i == box->currentIndex());
  }
  menu->addMenu(sub);
  connect(sub, SIGNAL(triggered(QAction*)), this, slot);
  return sub;
}

// Builds the Set Scale entry for one data series. The factors are children of the submenu, and
// OnDataLegendMenuActionTriggered recognises them by that QMenu parent.
QAction* CTimelineWindow::CreateScaleMenuAction(QMenu* menu, int row) {
  QAction* a = new QAction(QStringLiteral("Set Scale"), menu);
  QMenu* sub = new QMenu(menu);
  double scale = GRAPH_GetSeries(ui.graphPainterData->SourceIndex, row).Scale;
  // A scale of 0 means none was set and counts as 1, so "x 1" is ticked.
  if (scale == 0) scale = 1;
  for (const TLW_SCALE& f : _tlwScales) {
    QAction* s = sub->addAction(QString::fromLatin1(f.text));
    s->setData(f.factor);
    s->setCheckable(true);
    s->setChecked(f.factor == scale);
  }
  a->setMenu(sub);
  // Connected straight to the legend handler, past OnMenuActionTriggered; the handler works out
  // the row again from contextMenuPos.
  connect(sub, SIGNAL(triggered(QAction*)), this, SLOT(OnDataLegendMenuActionTriggered(QAction*)));
  return a;
}

// Turns a global position into a legend row by proportion: the height below the top margin and
// spacing, times the row count, over the grid height. With 4 rows in 80 pixels, margin 2, spacing
// 3 and y = 50 this is 45 * 4 / 80 = 2. With clamp set, a point outside the rows gives -1; without
// it the result may be negative or too large, and the caller has to check it.
int CTimelineWindow::LegendRowAt(const QPoint& global, QFrame* frame, QGridLayout* grid, bool clamp) const {
  const int y = frame->mapFromGlobal(global).y();
  const QLayout* fl = frame->layout();
  const int top = fl ? fl->contentsMargins().top() : 0;
  const int sp = fl ? fl->spacing() : 0;
  // The rows holding a legend entry (a grid keeps its row count after its
  // items are removed, so a legend that shrank would count empty rows).
  const int n = grid->count() / 2;
  const int h = grid->geometry().height();
  // A height of 0 would divide by zero. It gives row 0, or -1 when clamping and the legend has no
  // entries.
  if (h == 0) return clamp && n == 0 ? -1 : 0;
  const int row = (y - top - sp) * n / h;
  // The offset is tested as well as the row because integer division rounds toward zero: an offset
  // of -5 with 4 rows in 80 pixels gives -20 / 80 = 0, which would pass for the first row.
  if (clamp && (y - top - sp < 0 || row < 0 || row >= n)) return -1;
  return row;
}

// Builds the menu for one kind and brings the shared actions up to date for it. The caller deletes
// the result. Legend kinds return early; the pane kinds share one body, with the entries that
// differ chosen by kind.
QMenu* CTimelineWindow::BuildMenu(int kind) {
  CPopupMenu* menu = new CPopupMenu(this);
  Ui_GraphWindow& f = ui;
  if (kind == _TLM_DATA_LEGEND || kind == _TLM_POWER_LEGEND) {
    const bool data = kind == _TLM_DATA_LEGEND;
    // Clamped, so that a click on the title or the border gives -1 and the menu leaves out the
    // entries that need a row.
    const int r = data ? LegendRowAt(QCursor::pos(), f.frameDataContents, f.layoutDataGraphNames, true)
                       : LegendRowAt(QCursor::pos(), f.framePowerContents, f.layoutPowerGraphNames, true);
    QString t;
    if (r >= 0) {
      // The data names come from dataExpressions, and the row is checked against its size. The
      // power names come from the model, whose first two columns are not graphs: row 0 reads
      // column 2.
      if (data) t = r < dataExpressions.size() ? dataExpressions[r].text : QString();
      else t = PowerModel()->headerData(r + 2, Qt::Horizontal, Qt::DisplayRole).toString() + QStringLiteral(" [mA]");
    }
    const QString quoted = t.isEmpty() ? QString() : QStringLiteral(" \"") + t + QLatin1Char('"');
    f.actionGraphWindowShowGraph->setText(QStringLiteral("Show Only") + quoted);
    // Show Only and Set Scale act on one graph, so they appear only when the cursor is on a row.
    // Scaling is offered for data graphs alone.
    if (r != -1) {
      menu->addAction(f.actionGraphWindowShowGraph);
      if (data) {
        QAction* scale = CreateScaleMenuAction(menu, r);
        scale->setText(QStringLiteral("Set Scale") + quoted);
        menu->addAction(scale);
      }
      menu->addSeparator();
    }
    menu->addAction(f.actionGraphWindowShowAll);
    menu->addAction(f.actionGraphWindowHideAll);
    menu->addSeparator();
    menu->addAction(f.actionGraphWindowSetColor);
    menu->addAction(f.actionGraphWindowResetColors);
    return menu;
  }
  if (kind == _TLM_CODE) {
    // An id for which no action is found is simply left out.
    for (I32 id : {375, 376})
      if (QAction* a = CMD_GetAction(id)) menu->addAction(a);
    menu->addSeparator();
  }
  menu->addAction(f.actionGraphWindowFitWidth);
  menu->addAction(f.actionGraphWindowFitHeight);
  menu->addSeparator();
  menu->addAction(f.actionGraphWindowGoToCursor);
  menu->addAction(f.actionGraphWindowGotoTimeRef);
  menu->addAction(f.actionGraphWindowGoToTime);
  if (kind == _TLM_CODE) {
    menu->addSeparator();
    for (QAction* a : {f.actionGraphWindowGotoFuncStart, f.actionGraphWindowGotoFuncEnd, f.actionGraphWindowGotoPrevExec,
                       f.actionGraphWindowGotoNextExec, f.actionGraphWindowGotoPrevFunc, f.actionGraphWindowGotoNextFunc})
      menu->addAction(a);
  }
  menu->addSeparator();
  AddMirrorMenu(menu, QStringLiteral("&Cursor"), f.comboBoxPinCursor, SLOT(OnCursorMenuActionTriggered(QAction*)));
  // The code pane has no sampling frequency. Both other panes use the same slot, which picks the
  // combo box by focus.
  if (kind != _TLM_CODE)
    AddMirrorMenu(menu, QStringLiteral("Sampling Fre&quency"),
                  kind == _TLM_DATA ? f.comboBoxDataSamplingFreq : f.comboBoxPowerSamplingFreq,
                  SLOT(OnSamplingFreqMenuActionTriggered(QAction*)));
  AddMirrorMenu(menu, QStringLiteral("Ti&me Scale"), f.comboBoxTimeScale, SLOT(OnTimeScaleMenuActionTriggered(QAction*)));
  AddMirrorMenu(menu, QStringLiteral("Clea&r Event"), f.comboBoxClearEvent,
                SLOT(OnClearEventMenuActionTriggered(QAction*)));
  if (kind == _TLM_POWER) {
    AddMirrorMenu(menu, QStringLiteral("Show &Average"), f.comboBoxAvgFilterLen,
                  SLOT(OnAvgFilterLenMenuActionTriggered(QAction*)));
    AddMirrorMenu(menu, QStringLiteral("Show Time A&verage"), f.comboBoxAvgFilterTime,
                  SLOT(OnAvgFilterTimeMenuActionTriggered(QAction*)));
  }
  if (kind == _TLM_CODE)
    AddMirrorMenu(menu, QStringLiteral("Timestam&ps"), f.comboBoxTimeStamps,
                  SLOT(OnTimeStampMenuActionTriggered(QAction*)));
  menu->addSeparator();
  menu->addAction(f.actionGraphWindowToggleTimeRef);
  menu->addAction(f.actionGraphWindowClearTimeRefs);
  if (kind != _TLM_CODE) {
    menu->addAction(f.actionGraphWindowSetOffsetToCode);
    menu->addAction(f.actionGraphWindowSetYAxisRange);
  }
  menu->addAction(f.actionGraphWindowOpenSamplingWin);
  if (QAction* reset = CMD_GetAction(CMD_TIMELINE_RESET)) menu->addAction(reset);
  menu->addSeparator();
  menu->addAction(f.actionGraphWindowAutoFitHeight);
  if (kind == _TLM_DATA) {
    menu->addAction(f.actionGraphWindowDrawPoints);
    menu->addAction(f.actionGraphWindowShowNamesAtCursor);
    menu->addAction(f.actionGraphWindowUniformSampleSpacing);
  } else if (kind == _TLM_POWER) {
    menu->addAction(f.actionGraphWindowDrawPoints);
    menu->addAction(f.actionGraphWindowUniformSampleSpacing);
  }
  menu->addAction(f.actionGraphWindowAutoScroll);
  menu->addSeparator();
  for (QAction* a : {f.actionGraphWindowShowData, f.actionGraphWindowShowPower, f.actionGraphWindowShowCode,
                     f.actionGraphWindowShowLegend, f.actionGraphWindowShowToolbar})
    menu->addAction(a);

  // Check states and texts.
  if (kind == _TLM_DATA) {
    // The marks are set on every build because the panes share these actions and the last menu may
    // have been for another pane. setChecked emits toggled but not triggered, so it does not count
    // as a user's choice.
    f.actionGraphWindowDrawPoints->setChecked(DataInfo().DrawPoints != 0);
    f.actionGraphWindowShowNamesAtCursor->setChecked(f.graphPainterData->ShowNamesAtCursor != 0);
    // Auto Fit Height is the inverse of the pane's FixedScale flag.
    f.actionGraphWindowAutoFitHeight->setChecked(!DataInfo().FixedScale);
    f.actionGraphWindowUniformSampleSpacing->setChecked(DSAMP_UniformSampleSpacing);
    // isHidden reports the legend's own flag, whereas isVisible would also be false when only a
    // parent is hidden.
    f.actionGraphWindowShowLegend->setChecked(!f.widgetDataLegend->isHidden());
  } else if (kind == _TLM_POWER) {
    f.actionGraphWindowDrawPoints->setChecked(PowerInfo().DrawPoints != 0);
    f.actionGraphWindowAutoFitHeight->setChecked(!PowerInfo().FixedScale);
    f.actionGraphWindowUniformSampleSpacing->setChecked(PowerUniformSpacing);
    f.actionGraphWindowShowLegend->setChecked(!f.widgetPowerLegend->isHidden());
  } else {
    f.actionGraphWindowAutoFitHeight->setChecked(!CodeInfo().FixedScale);
    f.actionGraphWindowShowLegend->setChecked(!f.widgetCodeLegend->isHidden());
  }
  f.actionGraphWindowShowToolbar->setChecked(!f.toolBar->isHidden());
  f.actionGraphWindowAutoScroll->setChecked(APPVAR_Get(PREF_TIMELINE_AUTO_SCROLL) != 0);
  f.actionGraphWindowShowData->setChecked(f.buttonShowData->isChecked());
  f.actionGraphWindowShowPower->setChecked(f.buttonShowPower->isChecked());
  f.actionGraphWindowShowCode->setChecked(f.buttonShowCode->isChecked());
  // Without any time reference there is nothing to clear or to go to, so both entries are hidden.
  f.actionGraphWindowClearTimeRefs->setVisible(TL_TimeRefs.count != 0);
  f.actionGraphWindowGotoTimeRef->setVisible(TL_TimeRefs.count != 0);
  const bool code = kind == _TLM_CODE;
  const QString tip = code ? QStringLiteral("Open Instruction Trace Window") : QStringLiteral("Open Sampling Window");
  // One action serves three windows. The text separates only trace from sampling; which of them
  // opens is decided by the pane handler that receives the action.
  f.actionGraphWindowOpenSamplingWin->setText(code ? QStringLiteral("Open Instruction Trace &Window")
                                                   : QStringLiteral("Open Sampling &Window"));
  f.actionGraphWindowOpenSamplingWin->setToolTip(tip);
  f.actionGraphWindowOpenSamplingWin->setStatusTip(tip);
  return menu;
}

// ---- the dispatcher and the pane actions ---------------------------------------------------------

void CTimelineWindow::OnMenuActionTriggered() {
  // The slot needs sender() to know the action, so it works only when run by a signal. The first
  // match wins: window-wide actions, then navigation, then the legend that was under the saved
  // menu position, and last the pane with the focus.
  QAction* a = qobject_cast<QAction*>(sender());
  if (!a) return;
  Ui_GraphWindow& f = ui;
  if (a == f.actionGraphWindowShowToolbar) {
    // Qt flips a checkable action before it emits triggered, so isChecked already gives the wanted
    // state here and in the handlers below.
    f.toolBar->setVisible(a->isChecked());
  } else if (a == f.actionGraphWindowAutoScroll) {
    APP_EditPreference(PREF_TIMELINE_AUTO_SCROLL, a->isChecked() ? 1 : 0, true, true);
  } else if (a == f.actionGraphWindowShowData) {
    // Toggling matches the action's new mark because BuildMenu copied the mark from the button.
    // The switch goes through the button, so the tool bar stays in step.
    f.buttonShowData->toggle();
  } else if (a == f.actionGraphWindowShowPower) {
    f.buttonShowPower->toggle();
  } else if (a == f.actionGraphWindowShowCode) {
    f.buttonShowCode->toggle();
  } else if (RunNavigationAction(a)) {
  } else if (f.widgetDataLegend->isVisible() &&
             f.widgetDataLegend->rect().contains(f.widgetDataLegend->mapFromGlobal(contextMenuPos))) {
    // The legends come before the focus tests because a pane keeps the focus while its legend is
    // used; otherwise Show Legend's neighbours such as Set Color would land in the pane handler.
    OnDataLegendMenuActionTriggered(a);
  } else if (f.widgetPowerLegend->isVisible() &&
             f.widgetPowerLegend->rect().contains(f.widgetPowerLegend->mapFromGlobal(contextMenuPos))) {
    OnPowerLegendMenuActionTriggered(a);
  } else if (f.graphPainterData->hasFocus()) {
    OnDataMenuActionTriggered(a);
  } else if (f.graphPainterPower->hasFocus()) {
    OnPowerMenuActionTriggered(a);
  } else if (f.timelinePainter->hasFocus()) {
    OnCodeMenuActionTriggered(a);
  }
}

namespace {
// Fit Height and Auto Fit Height of a pane through its own actions.
void _TlwPaneFitActions(QAction* a, QAction* fit, QAction* autoFit, const Ui_GraphWindow& f) {
  if (a == f.actionGraphWindowFitHeight) {
    fit->trigger();
  } else if (a == f.actionGraphWindowAutoFitHeight) {
    // trigger() flips the checkable pane action before reporting it, so it is first set to the
    // opposite. If the menu entry is now ticked, autoFit is unticked here and the trigger ticks
    // it.
    autoFit->setChecked(!a->isChecked());
    autoFit->trigger();
  }
}
}  // namespace

// Carries out the data pane's entries; whatever is not matched goes to the fit helper. Index 0 of
// the fit action arrays is the data pane, 1 power and 2 code.
void CTimelineWindow::OnDataMenuActionTriggered(QAction* a) {
  Ui_GraphWindow& f = ui;
  if (a == f.actionGraphWindowDrawPoints) {
    // Goes through the legend's check box, so the box and the plot setting cannot drift apart;
    // OnCheckBoxDrawPointsToggled does the rest.
    f.checkBoxDrawPointsData->setChecked(a->isChecked());
  } else if (a == f.actionGraphWindowShowNamesAtCursor) {
    f.checkBoxShowNamesAtCursor->setChecked(a->isChecked());
  } else if (a == f.actionGraphWindowUniformSampleSpacing) {
    // The flag is stored before the update, which is given no argument, and the refresh comes last
    // so that it shows the new spacing.
    DSAMP_UniformSampleSpacing = a->isChecked();
    DSAMP_UpdateUniformSpacing();
    RequestRefresh();
  } else if (a == f.actionGraphWindowFitWidth) {
    FitWidth(DataInfo());
  } else if (a == f.actionGraphWindowOpenSamplingWin) {
    CMD_Execute(CMD_WINDOW_SHOW, {QStringLiteral("Data Sampling")});
  } else if (a == f.actionGraphWindowShowLegend) {
    f.widgetDataLegend->setVisible(a->isChecked());
  } else {
    _TlwPaneFitActions(a, fitHeightActions[0], autoFitHeightActions[0], f);
  }
}

// Works like OnDataMenuActionTriggered for the power pane, without names at the cursor and with
// its own spacing flag.
void CTimelineWindow::OnPowerMenuActionTriggered(QAction* a) {
  Ui_GraphWindow& f = ui;
  if (a == f.actionGraphWindowDrawPoints) {
    f.checkBoxDrawPointsPower->setChecked(a->isChecked());
  } else if (a == f.actionGraphWindowUniformSampleSpacing) {
    // As in the data pane, the flag comes first, then the update, then the refresh.
    PowerUniformSpacing = a->isChecked();
    CPowerSamplingModel::UpdateUniformSpacing();
    RequestRefresh();
  } else if (a == f.actionGraphWindowFitWidth) {
    FitWidth(PowerInfo());
  } else if (a == f.actionGraphWindowOpenSamplingWin) {
    CMD_Execute(CMD_WINDOW_SHOW, {QStringLiteral("Power Sampling")});
  } else if (a == f.actionGraphWindowShowLegend) {
    f.widgetPowerLegend->setVisible(a->isChecked());
  } else {
    _TlwPaneFitActions(a, fitHeightActions[1], autoFitHeightActions[1], f);
  }
}

// The code pane has no points or sample spacing to switch, so only the legend, the fits and the
// trace window remain.
void CTimelineWindow::OnCodeMenuActionTriggered(QAction* a) {
  Ui_GraphWindow& f = ui;
  if (a == f.actionGraphWindowShowLegend) {
    f.widgetCodeLegend->setVisible(a->isChecked());
  } else if (a == f.actionGraphWindowFitWidth) {
    FitWidth(CodeInfo());
  } else if (a == f.actionGraphWindowOpenSamplingWin) {
    CMD_Execute(CMD_WINDOW_SHOW, {QStringLiteral("Instruction Trace")});
  } else {
    _TlwPaneFitActions(a, fitHeightActions[2], autoFitHeightActions[2], f);
  }
}

// ---- mirror submenus and combo boxes --------------------------------------------------------------

namespace {
// Carries a submenu choice to its combo box by position, relying on the equal order set up by
// AddMirrorMenu. The box's own change handling then applies the value. sender is passed in because
// QObject::sender() is a protected member that this free function cannot call.
void _TlwMirror(QObject* sender, QAction* a, QComboBox* box) {
  const QMenu* m = qobject_cast<const QMenu*>(sender);
  // If the sender is not a menu or does not hold the action, the index is -1, which clears the
  // box's selection.
  const int i = m ? (int)m->actions().indexOf(a) : -1;
  box->setCurrentIndex(i);
}
}  // namespace

// Each mirrored submenu has its own small slot because the signal carries only the action, not the
// combo box it stands for.
void CTimelineWindow::OnClearEventMenuActionTriggered(QAction* a) { _TlwMirror(sender(), a, ui.comboBoxClearEvent); }
void CTimelineWindow::OnTimeScaleMenuActionTriggered(QAction* a) { _TlwMirror(sender(), a, ui.comboBoxTimeScale); }
void CTimelineWindow::OnTimeStampMenuActionTriggered(QAction* a) { _TlwMirror(sender(), a, ui.comboBoxTimeStamps); }
void CTimelineWindow::OnAvgFilterTimeMenuActionTriggered(QAction* a) {
  _TlwMirror(sender(), a, ui.comboBoxAvgFilterTime);
}
void CTimelineWindow::OnAvgFilterLenMenuActionTriggered(QAction* a) { _TlwMirror(sender(), a, ui.comboBoxAvgFilterLen); }
void CTimelineWindow::OnCursorMenuActionTriggered(QAction* a) { _TlwMirror(sender(), a, ui.comboBoxPinCursor); }
// The data and power menus share this slot. The pane that had the focus when the menu was chosen
// still has it and names the box; with neither focused the choice is dropped.
void CTimelineWindow::OnSamplingFreqMenuActionTriggered(QAction* a) {
  if (ui.graphPainterData->hasFocus()) _TlwMirror(sender(), a, ui.comboBoxDataSamplingFreq);
  else if (ui.graphPainterPower->hasFocus()) _TlwMirror(sender(), a, ui.comboBoxPowerSamplingFreq);
}

// Serves both sampling frequency boxes; the sender decides which system variable is changed. The
// box's text is parsed by that variable's own rules, so the entries must be texts
// SYSVAR_ParseValue accepts.
void CTimelineWindow::OnComboBoxSamplingFreqIdxChanged() {
  QComboBox* box = qobject_cast<QComboBox*>(sender());
  if (box != ui.comboBoxDataSamplingFreq && box != ui.comboBoxPowerSamplingFreq) return;
  const int id = box == ui.comboBoxDataSamplingFreq ? VAR_HSS_SPEED : VAR_POWER_SAMPLING_SPEED;
  const SYSVAR_INFO* row = SYSVAR_GetByIndex(id);
  bool ok = false;
  const I64 v = SYSVAR_ParseValue(row, box->currentText().toUtf8().constData(), &ok);
  // A text that does not parse is ignored. So is a value already in force, which keeps setting the
  // box to the current frequency from writing it again.
  if (!ok || v == SYSVAR_GetValueByIndex(id)) return;
  // Stored in the project when one is open, then applied to the variable in any case.
  if (CProject* p = CProject::Instance()) p->SaveSysVar(id, (U64)v);
  APP_EditSysVar(id, v, true);
}

void CTimelineWindow::OnComboBoxTimeStampsIdxChanged() { CodeInfo().TimeStampFormat = ui.comboBoxTimeStamps->currentIndex(); }

void CTimelineWindow::OnComboBoxClearEventIdxChanged() {
  const int i = ui.comboBoxClearEvent->currentIndex();
  // An index of -1 means no selection and must not reach the preference.
  if (i >= 0) APP_EditPreference(PREF_TIMELINE_CLEAR_EVENT, i, true, true);
}

void CTimelineWindow::OnComboBoxAvgFilterTimeIdxChanged() {}

void CTimelineWindow::OnComboBoxAvgFilterLenIdxChanged() {
  static const I32 lengths[] = {0, 10, 100, 1000};
  // Index 2 gives a length of 100, for example; no selection or an index beyond the table gives 0.
  const int i = ui.comboBoxAvgFilterLen->currentIndex();
  PowerModel()->SetAvgFilterLen(i >= 0 && i < 4 ? lengths[i] : 0);
  // With the count at 0 the legend slots in this file store nothing into the power series, and a
  // rebuilt legend shows its boxes unticked, until the count is raised again.
  GraphSeriesCount[ui.graphPainterPower->SourceIndex] = 0;
}

// In continuous mode the slider holds the scale and moves by one step. Otherwise the combo box
// goes to the entry before the current one and stops at the first.
void CTimelineWindow::OnButtonZoomInClicked() {
  QComboBox* c = ui.comboBoxTimeScale;
  if (c->currentText().contains(QLatin1String("Continuous"))) {
    ui.sliderTimeScale->triggerAction(QAbstractSlider::SliderSingleStepSub);
    return;
  }
  c->setCurrentIndex(std::max(c->currentIndex() - 1, 0));
}

// The counterpart of OnButtonZoomInClicked: the slider steps up, or the box moves to a later
// entry.
void CTimelineWindow::OnButtonZoomOutClicked() {
  QComboBox* c = ui.comboBoxTimeScale;
  if (c->currentText().contains(QLatin1String("Continuous"))) {
    ui.sliderTimeScale->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    return;
  }
  // The button never selects the last two entries. With 20 entries the highest index it reaches is
  // 17.
  c->setCurrentIndex(std::min(c->currentIndex() + 1, c->count() - 3));
}

// Shared by both panes' boxes, so the sender tells which pane changed. The plot info is handed to
// the painter again after the flag is set.
void CTimelineWindow::OnCheckBoxDrawPointsToggled() {
  if (sender() == ui.checkBoxDrawPointsData) {
    DataInfo().DrawPoints = ui.checkBoxDrawPointsData->isChecked() ? 1 : 0;
    ui.graphPainterData->SetPlotInfo(&DataInfo());
  } else if (sender() == ui.checkBoxDrawPointsPower) {
    PowerInfo().DrawPoints = ui.checkBoxDrawPointsPower->isChecked() ? 1 : 0;
    ui.graphPainterPower->SetPlotInfo(&PowerInfo());
  }
}

// Keeps the flag in the painter itself, from where BuildMenu reads it back for the menu mark.
void CTimelineWindow::OnCheckBoxShowNamesAtCursorToggled() {
  ui.graphPainterData->ShowNamesAtCursor = ui.checkBoxShowNamesAtCursor->isChecked() ? 1 : 0;
  ui.graphPainterData->update();
}

// ---- legends ----------------------------------------------------------------------------------------

void CTimelineWindow::RebuildDataLegend() {
  // Rebuilds the legend from nothing and deletes the old buttons and boxes at once, so it must not
  // be called from a slot that one of those widgets has triggered.
  _TlwClearLayout(ui.layoutDataGraphNames);
  _TlwClearLayout(ui.layoutDataGraphSelection);
  const I32 src = ui.graphPainterData->SourceIndex;
  const int side = std::max(fontMetrics().height() - 1, 1);
  for (int i = 0; i < dataExpressions.size(); ++i) {
    const GRAPH_SERIES& s = GRAPH_GetSeries(src, i);
    QToolButton* b = new QToolButton();
    b->setIcon(_TlwColorIcon(this, _TlwSeriesColor(src, i)));
    b->setContentsMargins(0, 0, 0, 0);
    b->setFixedSize(side, side);
    b->setLayoutDirection(Qt::RightToLeft);
    // The buttons and boxes take no focus because the menus and their handlers identify the pane
    // by focus; a click in the legend must leave it where it was.
    b->setFocusPolicy(Qt::NoFocus);
    connect(b, SIGNAL(clicked()), this, SLOT(OnDataLegendColorButtonClicked()));
    // Button and label share row i, and the check box below gets index i. The colour and selection
    // slots turn these positions back into series numbers.
    ui.layoutDataGraphNames->addWidget(b, i, 0);
    QString text = dataExpressions[i].text;
    // Scales 0 and 1 both mean unscaled and add nothing. Three significant digits are shown: 0.001
    // gives " * 0.001", while 1000 gives " * 1e+03".
    if (s.Scale != 0 && s.Scale != 1) text += QStringLiteral(" * ") + QString::number(s.Scale, 'g', 3);
    QLabel* l = new QLabel(text);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ui.layoutDataGraphNames->addWidget(l, i, 1);
    QCheckBox* c = new QCheckBox();
    // An expression without a series yet is shown unticked. The state is set before the signal is
    // connected, so building the legend does not run OnDataLegendSelectionChanged.
    c->setChecked(i < GraphSeriesCount[src] ? s.Shown != 0 : false);
    c->setFocusPolicy(Qt::NoFocus);
    connect(c, SIGNAL(toggled(bool)), this, SLOT(OnDataLegendSelectionChanged()));
    ui.layoutDataGraphSelection->addWidget(c);
  }
  ui.layoutDataGraphNames->invalidate();
  ui.layoutDataGraphSelection->invalidate();
  // Sizes are adjusted from the inside out, since each outer widget takes its size from what it
  // contains.
  ui.frameDataContents->adjustSize();
  ui.frameDataLegend->adjustSize();
  ui.widgetDataLegend->adjustSize();
}

// The power twin of RebuildDataLegend, with the graphs taken from the model's columns and no scale
// suffix. The same rule holds: not from a slot of one of its own widgets.
void CTimelineWindow::RebuildPowerLegend() {
  _TlwClearLayout(ui.layoutPowerGraphNames);
  _TlwClearLayout(ui.layoutPowerGraphSelection);
  const I32 src = ui.graphPainterPower->SourceIndex;
  const int side = std::max(fontMetrics().height() - 1, 1);
  CPowerSamplingModel* m = PowerModel();
  // The first two model columns are skipped: 5 columns give 3 rows, labelled from columns 2, 3 and
  // 4. With fewer than 3 columns the legend stays empty.
  for (int i = 0; m->columnCount() >= 3 && i < m->columnCount() - 2; ++i) {
    const GRAPH_SERIES& s = GRAPH_GetSeries(src, i);
    QToolButton* b = new QToolButton();
    b->setIcon(_TlwColorIcon(this, _TlwSeriesColor(src, i)));
    b->setContentsMargins(0, 0, 0, 0);
    b->setFixedSize(side, side);
    b->setFocusPolicy(Qt::NoFocus);
    connect(b, SIGNAL(clicked()), this, SLOT(OnPowerLegendColorButtonClicked()));
    ui.layoutPowerGraphNames->addWidget(b, i, 0);
    QLabel* l = new QLabel(m->headerData(i + 2, Qt::Horizontal, Qt::DisplayRole).toString() + QStringLiteral(" [mA]"));
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ui.layoutPowerGraphNames->addWidget(l, i, 1);
    QCheckBox* c = new QCheckBox();
    // Set before connecting, as in the data legend, so that filling the box changes no series.
    c->setChecked(i < GraphSeriesCount[src] ? s.Shown != 0 : false);
    c->setFocusPolicy(Qt::NoFocus);
    connect(c, SIGNAL(toggled(bool)), this, SLOT(OnPowerLegendSelectionChanged()));
    ui.layoutPowerGraphSelection->addWidget(c);
  }
  ui.layoutPowerGraphNames->invalidate();
  ui.layoutPowerGraphSelection->invalidate();
  ui.framePowerContents->adjustSize();
  ui.framePowerLegend->adjustSize();
  ui.widgetPowerLegend->adjustSize();
}

// Handles the legend menu's own actions and the factors of the Set Scale submenu. Most changes go
// through the legend's widgets, whose slots then update the series and repaint.
void CTimelineWindow::OnDataLegendMenuActionTriggered(QAction* a) {
  Ui_GraphWindow& f = ui;
  QLayout* sel = f.layoutDataGraphSelection;
  // Not clamped, so the row may lie outside the legend. The uses below cope with that: _TlwCheckAt
  // and itemAtPosition give null, and the scale branch tests the range.
  const int row = LegendRowAt(contextMenuPos, f.frameDataContents, f.layoutDataGraphNames, false);
  if (a == f.actionGraphWindowShowGraph) {
    // Every box is cleared before the chosen one is ticked. Each box that really changes reports
    // it through toggled, which stores the series' Shown flag.
    for (int i = 0; i < sel->count(); ++i)
      if (QCheckBox* c = _TlwCheckAt(sel, i)) c->setChecked(false);
    if (QCheckBox* c = _TlwCheckAt(sel, row)) c->setChecked(true);
  } else if (a == f.actionGraphWindowShowAll || a == f.actionGraphWindowHideAll) {
    for (int i = 0; i < sel->count(); ++i)
      if (QCheckBox* c = _TlwCheckAt(sel, i)) c->setChecked(a == f.actionGraphWindowShowAll);
  } else if (a == f.actionGraphWindowSetColor) {
    // A simulated click opens the same colour dialog as a click by the user, so there is one path
    // for choosing a colour.
    if (QLayoutItem* item = f.layoutDataGraphNames->itemAtPosition(row, 0))
      if (QToolButton* b = qobject_cast<QToolButton*>(item->widget())) b->click();
  } else if (a == f.actionGraphWindowResetColors) {
    f.graphPainterData->ResetColors();
    // The icons in the legend are pixmaps filled earlier, so they have to be made again to show
    // the default colours.
    RebuildDataLegend();
  } else if (qobject_cast<QMenu*>(a->parent())) {
    // An action whose parent is a menu is one of the scale factors. The factor is stored only for
    // an existing series, and the legend is rebuilt because its label carries the scale.
    const I32 src = f.graphPainterData->SourceIndex;
    if (row >= 0 && row < GraphSeriesCount[src]) GRAPH_GetSeries(src, row).Scale = a->data().toDouble();
    f.graphPainterData->update();
    RebuildDataLegend();
  }
}

// Same scheme as the data legend, with the row taken from the power legend's frame and grid. There
// is no scale branch, as the power menu offers none.
void CTimelineWindow::OnPowerLegendMenuActionTriggered(QAction* a) {
  Ui_GraphWindow& f = ui;
  QLayout* sel = f.layoutPowerGraphSelection;
  const int row = LegendRowAt(contextMenuPos, f.framePowerContents, f.layoutPowerGraphNames, false);
  if (a == f.actionGraphWindowShowGraph) {
    for (int i = 0; i < sel->count(); ++i)
      if (QCheckBox* c = _TlwCheckAt(sel, i)) c->setChecked(false);
    if (row >= 0 && row < sel->count())
      if (QCheckBox* c = _TlwCheckAt(sel, row)) c->setChecked(true);
  } else if (a == f.actionGraphWindowShowAll || a == f.actionGraphWindowHideAll) {
    for (int i = 0; i < sel->count(); ++i)
      if (QCheckBox* c = _TlwCheckAt(sel, i)) c->setChecked(a == f.actionGraphWindowShowAll);
  } else if (a == f.actionGraphWindowSetColor) {
    // An empty cell gives null, so a position off the rows opens no dialog.
    if (QLayoutItem* item = f.layoutPowerGraphNames->itemAtPosition(row, 0))
      if (QToolButton* b = qobject_cast<QToolButton*>(item->widget())) b->click();
  } else if (a == f.actionGraphWindowResetColors) {
    f.graphPainterPower->ResetColors();
    RebuildPowerLegend();
  }
}

void CTimelineWindow::OnCodeLegendMenuActionTriggered(QAction*) {}

namespace {
// The colour button's row in a names grid; -1 none.
int _TlwButtonRow(QGridLayout* grid, QObject* button) {
  // rowCount can exceed the rows in use after the legend has shrunk; the empty cells give null and
  // are passed over.
  for (int i = 0; i < grid->rowCount(); ++i)
    if (QLayoutItem* item = grid->itemAtPosition(i, 0))
      if (item->widget() == button) return i;
  return -1;
}
}  // namespace

// Finds the series from the position of the clicked button, asks for a colour starting from the
// current one, then updates icon, series and graph.
void CTimelineWindow::OnDataLegendColorButtonClicked() {
  const int i = _TlwButtonRow(ui.layoutDataGraphNames, sender());
  if (i < 0) return;
  const I32 src = ui.graphPainterData->SourceIndex;
  const QColor c = GUI_GetColorFromDialog(GUI_GetMainWindow(), _TlwSeriesColor(src, i), QIcon());
  // An invalid colour means that the dialog gave no choice, and everything stays as it was.
  if (!c.isValid()) return;
  // Only the icon is replaced, because rebuilding the legend here would delete the button whose
  // signal is being handled. The cast is sound since the row search matched the sender to column
  // 0, which holds only tool buttons.
  static_cast<QToolButton*>(sender())->setIcon(_TlwColorIcon(this, c));
  if (i < GraphSeriesCount[src]) GRAPH_GetSeries(src, i).SeriesColor = c;
  ui.graphPainterData->update();
}

// Same steps as OnDataLegendColorButtonClicked, on the power grid and the power source.
void CTimelineWindow::OnPowerLegendColorButtonClicked() {
  const int i = _TlwButtonRow(ui.layoutPowerGraphNames, sender());
  if (i < 0) return;
  const I32 src = ui.graphPainterPower->SourceIndex;
  const QColor c = GUI_GetColorFromDialog(GUI_GetMainWindow(), _TlwSeriesColor(src, i), QIcon());
  if (!c.isValid()) return;
  static_cast<QToolButton*>(sender())->setIcon(_TlwColorIcon(this, c));
  // The colour is written only where the source has a series with this index.
  if (i < GraphSeriesCount[src]) GRAPH_GetSeries(src, i).SeriesColor = c;
  ui.graphPainterPower->update();
}

// Finds the toggled box by its place in the layout, which is also the series number, and stores
// its state in that series alone. A box beyond the current series count changes nothing. Show All
// therefore comes here once for each box that changes.
void CTimelineWindow::OnDataLegendSelectionChanged() {
  const I32 src = ui.graphPainterData->SourceIndex;
  QLayout* sel = ui.layoutDataGraphSelection;
  for (int i = 0; i < sel->count(); ++i)
    if (sel->itemAt(i)->widget() == sender() && i < GraphSeriesCount[src])
      GRAPH_GetSeries(src, i).Shown = _TlwCheckAt(sel, i)->isChecked() ? 1 : 0;
  ui.graphPainterData->update();
}

// The power counterpart of OnDataLegendSelectionChanged; box i again stands for series i, not for
// model column i.
void CTimelineWindow::OnPowerLegendSelectionChanged() {
  const I32 src = ui.graphPainterPower->SourceIndex;
  QLayout* sel = ui.layoutPowerGraphSelection;
  for (int i = 0; i < sel->count(); ++i)
    if (sel->itemAt(i)->widget() == sender() && i < GraphSeriesCount[src])
      GRAPH_GetSeries(src, i).Shown = _TlwCheckAt(sel, i)->isChecked() ? 1 : 0;
  ui.graphPainterPower->update();
}
