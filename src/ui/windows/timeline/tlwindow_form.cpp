// tlwindow_form.cpp: the timeline window's form, built as a form compiler
// builds one: the actions, the widget tree with its layouts and
// properties, the texts, then the slots connected by name.
#include "ui/windows/timeline/tlwindow_form.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMainWindow>
#include <QSlider>
#include <QSpacerItem>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/widgets/icons.h"
#include "ui/widgets/smallwidgets.h"
#include "ui/widgets/spinbox.h"
#include "ui/widgets/style.h"
#include "ui/windows/timeline/graphpainter.h"
#include "ui/windows/timeline/tlpainter.h"

namespace {

// The window is the parent, so it deletes the action, and connectSlotsByName can find the action
// among its children under the name given here. Parenting alone does not put the action into a
// menu, a tool bar or the window's own action list. Its text, and any tool tip and shortcut,
// follow later in retranslateUi.
QAction* _FormAction(QMainWindow* w, const char* name) {
  QAction* a = new QAction(w);
  a->setObjectName(QString::fromLatin1(name));
  return a;
}

QIcon _FormIcon(const char* name) { return GUI_GetIcon(QLatin1String(name)); }

// Builds a text-only toggle. It has no caption until retranslateUi runs. With NoFocus a click
// leaves the keyboard focus where it was, for example in a painter.
QToolButton* _PaneButton(QWidget* parent, const char* name) {
  QToolButton* b = new QToolButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setFocusPolicy(Qt::NoFocus);
  // Must stay ahead of setChecked, because a Qt button that is not checkable ignores that call and
  // would start up released.
  b->setCheckable(true);
  b->setChecked(true);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  b->setAutoRaise(true);
  return b;
}

// Makes a flat, frameless combo box that is still empty on return. retranslateUi inserts the
// entries, so nothing may count on a current item before that call.
QComboBox* _ToolCombo(QWidget* parent, const char* name) {
  QComboBox* c = new QComboBox(parent);
  c->setObjectName(QString::fromLatin1(name));
  c->setFocusPolicy(Qt::NoFocus);
  c->setFrame(false);
  return c;
}

// Passing the parent to the constructor installs the layout on that widget, and a widget can hold
// just one such layout, so call this once per widget. Spacing and margins are zeroed because Qt
// would otherwise take them from the style and leave gaps between the panes, painters and scroll
// bars.
QHBoxLayout* _HBox(QWidget* parent, const char* name) {
  QHBoxLayout* l = new QHBoxLayout(parent);
  l->setSpacing(0);
  l->setObjectName(QString::fromLatin1(name));
  l->setContentsMargins(0, 0, 0, 0);
  return l;
}

// Works like _HBox, but for grids. setSpacing sets the horizontal and the vertical gap together,
// so a caller that wants gaps or margins has to set them after this call, as gridLayout_2 does
// with 4, 2 and its own margins.
QGridLayout* _Grid(QWidget* parent, const char* name) {
  QGridLayout* l = new QGridLayout(parent);
  l->setSpacing(0);
  l->setObjectName(QString::fromLatin1(name));
  l->setContentsMargins(0, 0, 0, 0);
  return l;
}

CLongRangeScrollBar* _ScrollBar(QWidget* parent, const char* name, Qt::Orientation o) {
  CLongRangeScrollBar* b = new CLongRangeScrollBar(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setOrientation(o);
  // Qt's vertical bars have their minimum at the top. Inverting puts it at the bottom, so values
  // grow upward as on a graph's Y axis. The horizontal bar keeps the normal direction.
  if (o == Qt::Vertical) b->setInvertedAppearance(true);
  return b;
}

// The legend frame: white base and window colours, a grey title row.
QFrame* _LegendFrame(QWidget* parent, const char* name) {
  QFrame* f = new QFrame(parent);
  f->setObjectName(QString::fromLatin1(name));
  // A copy of the palette is changed and set back, since palette() returns a constant reference.
  // Child widgets inherit the colours unless they set their own, which is why the contents frames
  // need no palette: they do not fill themselves, and the white of this frame shows through.
  QPalette pal = f->palette();
  pal.setColor(QPalette::Base, Qt::white);
  pal.setColor(QPalette::Window, Qt::white);
  f->setPalette(pal);
  // A child widget does not paint its Window colour unless this is on. Without it the painter
  // below the legend would show through.
  f->setAutoFillBackground(true);
  f->setFrameShape(QFrame::StyledPanel);
  f->setFrameShadow(QFrame::Raised);
  return f;
}

// Overrides the white Window colour inherited from the legend frame with a light grey. The title
// label created inside inherits that grey in turn, so the whole title row has one colour.
QFrame* _TitleFrame(QWidget* parent, const char* name) {
  QFrame* f = new QFrame(parent);
  f->setObjectName(QString::fromLatin1(name));
  QPalette pal = f->palette();
  pal.setColor(QPalette::Window, QColor(218, 218, 218));
  f->setPalette(pal);
  f->setAutoFillBackground(true);
  return f;
}

// The label fills itself with the grey inherited from _TitleFrame. For this left-aligned text the
// margin and the indent add up, so it starts 2 + 5 = 7 pixels from the left edge, with 2 pixels
// kept free at the other edges.
QLabel* _TitleLabel(QWidget* parent, const char* name) {
  QLabel* l = new QLabel(parent);
  l->setObjectName(QString::fromLatin1(name));
  l->setAutoFillBackground(true);
  l->setMargin(2);
  l->setIndent(5);
  return l;
}

// Makes the caption for the left column of a legend grid. Right alignment puts the end of the text
// next to the vertical line in column 1, so captions of different lengths line up there.
QLabel* _RowLabel(QWidget* parent, const char* name) {
  QLabel* l = new QLabel(parent);
  l->setObjectName(QString::fromLatin1(name));
  l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return l;
}

QFrame* _VLine(QWidget* parent, const char* name) {
  QFrame* f = new QFrame(parent);
  f->setObjectName(QString::fromLatin1(name));
  f->setFrameShape(QFrame::VLine);
  f->setFrameShadow(QFrame::Sunken);
  return f;
}

// The box gets no text of its own: retranslateUi sets it to an empty string, and the caption is a
// separate _RowLabel in the same grid row. That label is not a buddy of the box, so clicking the
// caption does not toggle it.
QCheckBox* _Check(QWidget* parent, const char* name) {
  QCheckBox* c = new QCheckBox(parent);
  c->setObjectName(QString::fromLatin1(name));
  c->setFocusPolicy(Qt::NoFocus);
  return c;
}

}  // namespace

// Run this once per window, before anything uses the members: it assigns every pointer that
// retranslateUi reads. A second call would create a second set of widgets and connect the named
// slots again. The objects belong to their Qt parents or layouts and go with the window, so the
// members are plain pointers that must not be used after it is gone.
void Ui_GraphWindow::setupUi(QMainWindow* GraphWindow) {
  // A name that the caller has already set is kept.
  if (GraphWindow->objectName().isEmpty()) GraphWindow->setObjectName(QString::fromUtf8("GraphWindow"));
  GraphWindow->resize(766, 561);
  // This replaces Qt's default options rather than adding to them. Animated and tabbed docks are
  // therefore switched off, and nested docks are the one option left on.
  GraphWindow->setDockOptions(QMainWindow::AllowNestedDocks);

  actionGraphWindowUniformSampleSpacing = _FormAction(GraphWindow, "actionGraphWindowUniformSampleSpacing");
  actionGraphWindowUniformSampleSpacing->setCheckable(true);
  actionGraphWindowUniformSampleSpacing->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  actionGraphWindowSetOffsetToCode = _FormAction(GraphWindow, "actionGraphWindowSetOffsetToCode");
  actionGraphWindowSetYAxisRange = _FormAction(GraphWindow, "actionGraphWindowSetYAxisRange");
  actionGraphWindowOpenSamplingWin = _FormAction(GraphWindow, "actionGraphWindowOpenSamplingWin");
  actionGraphWindowFitWidth = _FormAction(GraphWindow, "actionGraphWindowFitWidth");
  actionGraphWindowFitHeight = _FormAction(GraphWindow, "actionGraphWindowFitHeight");
  actionGraphWindowGoToCursor = _FormAction(GraphWindow, "actionGraphWindowGoToCursor");
  actionGraphWindowGoToTime = _FormAction(GraphWindow, "actionGraphWindowGoToTime");
  actionGraphWindowGoToTime->setIcon(_FormIcon("clock-frame.png"));
  // The icon still appears on tool buttons that show this action, but menus list it as text only.
  actionGraphWindowGoToTime->setIconVisibleInMenu(false);
  actionGraphWindowShowLegend = _FormAction(GraphWindow, "actionGraphWindowShowLegend");
  actionGraphWindowShowLegend->setCheckable(true);
  // These initial states are set before connectSlotsByName runs, so slots connected by name are
  // not called for them. Code that depends on the legend, tool bar or auto fit state has to read
  // it from the action at start-up.
  actionGraphWindowShowLegend->setChecked(true);
  actionGraphWindowShowToolbar = _FormAction(GraphWindow, "actionGraphWindowShowToolbar");
  actionGraphWindowShowToolbar->setCheckable(true);
  actionGraphWindowShowToolbar->setChecked(true);
  actionGraphWindowAutoFitHeight = _FormAction(GraphWindow, "actionGraphWindowAutoFitHeight");
  actionGraphWindowAutoFitHeight->setCheckable(true);
  actionGraphWindowAutoFitHeight->setChecked(true);
  actionGraphWindowToggleTimeRef = _FormAction(GraphWindow, "actionGraphWindowToggleTimeRef");
  actionGraphWindowDrawPoints = _FormAction(GraphWindow, "actionGraphWindowDrawPoints");
  actionGraphWindowDrawPoints->setCheckable(true);
  actionGraphWindowShowNamesAtCursor = _FormAction(GraphWindow, "actionGraphWindowShowNamesAtCursor");
  actionGraphWindowShowNamesAtCursor->setCheckable(true);
  actionGraphWindowSetColor = _FormAction(GraphWindow, "actionGraphWindowSetColor");
  actionGraphWindowSetColor->setIcon(_FormIcon("paint-brush.png"));
  actionGraphWindowShowAll = _FormAction(GraphWindow, "actionGraphWindowShowAll");
  actionGraphWindowHideAll = _FormAction(GraphWindow, "actionGraphWindowHideAll");
  actionGraphWindowResetColors = _FormAction(GraphWindow, "actionGraphWindowResetColors");
  actionGraphWindowResetColors->setIcon(_FormIcon("colors-reset.png"));
  actionGraphWindowShowGraph = _FormAction(GraphWindow, "actionGraphWindowShowGraph");
  actionGraphWindowGotoFuncEnd = _FormAction(GraphWindow, "actionGraphWindowGotoFuncEnd");
  actionGraphWindowGotoFuncEnd->setIcon(_FormIcon("arrow-right-small.png"));
  actionGraphWindowGotoFuncStart = _FormAction(GraphWindow, "actionGraphWindowGotoFuncStart");
  actionGraphWindowGotoFuncStart->setIcon(_FormIcon("arrow-left-small.png"));
  actionGraphWindowGotoNextFunc = _FormAction(GraphWindow, "actionGraphWindowGotoNextFunc");
  actionGraphWindowGotoNextFunc->setIcon(_FormIcon("arrow-right-small.png"));
  actionGraphWindowGotoPrevFunc = _FormAction(GraphWindow, "actionGraphWindowGotoPrevFunc");
  actionGraphWindowGotoPrevFunc->setIcon(_FormIcon("arrow-left-small.png"));
  actionGraphWindowGotoNextExec = _FormAction(GraphWindow, "actionGraphWindowGotoNextExec");
  actionGraphWindowGotoNextExec->setIcon(_FormIcon("arrow-right-small.png"));
  actionGraphWindowGotoPrevExec = _FormAction(GraphWindow, "actionGraphWindowGotoPrevExec");
  actionGraphWindowGotoPrevExec->setIcon(_FormIcon("arrow-left-small.png"));
  actionGraphWindowClearTimeRefs = _FormAction(GraphWindow, "actionGraphWindowClearTimeRefs");
  actionGraphWindowGotoTimeRef = _FormAction(GraphWindow, "actionGraphWindowGotoTimeRef");
  actionGraphWindowAutoScroll = _FormAction(GraphWindow, "actionGraphWindowAutoScroll");
  actionGraphWindowAutoScroll->setCheckable(true);
  actionGraphWindowShowData = _FormAction(GraphWindow, "actionGraphWindowShowData");
  actionGraphWindowShowData->setCheckable(true);
  actionGraphWindowShowPower = _FormAction(GraphWindow, "actionGraphWindowShowPower");
  actionGraphWindowShowPower->setCheckable(true);
  actionGraphWindowShowCode = _FormAction(GraphWindow, "actionGraphWindowShowCode");
  actionGraphWindowShowCode->setCheckable(true);
  // Limits the shortcuts of these actions to times when a widget they were added to, or one of its
  // children, has the focus. Actions that are not narrowed this way, such as
  // actionGraphWindowFitWidth with Ctrl+I, keep Qt's default and react anywhere in the active
  // window. The context can be set before the key, which retranslateUi assigns later. An action
  // added to this table of keys with a narrower scope must be listed here too.
  for (QAction* a : {actionGraphWindowSetColor, actionGraphWindowShowAll, actionGraphWindowHideAll,
                     actionGraphWindowResetColors, actionGraphWindowShowGraph, actionGraphWindowGotoFuncEnd,
                     actionGraphWindowGotoFuncStart, actionGraphWindowGotoNextFunc, actionGraphWindowGotoPrevFunc,
                     actionGraphWindowGotoNextExec, actionGraphWindowGotoPrevExec, actionGraphWindowClearTimeRefs,
                     actionGraphWindowGotoTimeRef})
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);

  centralwidget = new QWidget(GraphWindow);
  centralwidget->setObjectName(QString::fromUtf8("centralwidget"));
  // The order of the addWidget calls on this layout is the order on screen: control row, splitter
  // with the panes, offset hint, horizontal scroll bar.
  verticalLayout = new QVBoxLayout(centralwidget);
  verticalLayout->setSpacing(0);
  verticalLayout->setObjectName(QString::fromUtf8("verticalLayout"));
  verticalLayout->setContentsMargins(0, 0, 0, 0);

  // The tool bar's contents.
  frameToolbar = new QFrame(centralwidget);
  frameToolbar->setObjectName(QString::fromUtf8("frameToolbar"));
  // Maximum keeps the row from growing beyond its size hint, so spare height goes to the splitter
  // below.
  frameToolbar->setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum));
  frameToolbar->setFrameShape(QFrame::NoFrame);
  horizontalLayout = _HBox(frameToolbar, "horizontalLayout");
  // The spacer takes up all spare width, which pushes the controls after it to the right edge. In
  // a narrow window it can shrink to nothing before the controls have to. A spacer is not a
  // QObject; the layout owns it and deletes it.
  horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
  horizontalLayout->addItem(horizontalSpacer);
  buttonShowData = _PaneButton(frameToolbar, "buttonShowData");
  horizontalLayout->addWidget(buttonShowData);
  buttonShowPower = _PaneButton(frameToolbar, "buttonShowPower");
  horizontalLayout->addWidget(buttonShowPower);
  buttonShowCode = _PaneButton(frameToolbar, "buttonShowCode");
  horizontalLayout->addWidget(buttonShowCode);
  comboBoxClearEvent = _ToolCombo(frameToolbar, "comboBoxClearEvent");
  horizontalLayout->addWidget(comboBoxClearEvent);
  comboBoxTimeScale = _ToolCombo(frameToolbar, "comboBoxTimeScale");
  horizontalLayout->addWidget(comboBoxTimeScale);
  comboBoxPinCursor = _ToolCombo(frameToolbar, "comboBoxPinCursor");
  horizontalLayout->addWidget(comboBoxPinCursor);
  comboBoxAvgFilterTime = _ToolCombo(frameToolbar, "comboBoxAvgFilterTime");
  horizontalLayout->addWidget(comboBoxAvgFilterTime);
  comboBoxAvgFilterLen = _ToolCombo(frameToolbar, "comboBoxAvgFilterLen");
  horizontalLayout->addWidget(comboBoxAvgFilterLen);
  buttonZoomOut = new QToolButton(frameToolbar);
  buttonZoomOut->setObjectName(QString::fromUtf8("buttonZoomOut"));
  buttonZoomOut->setFocusPolicy(Qt::NoFocus);
  buttonZoomOut->setIcon(_FormIcon("minus-white.png"));
  // While the button is held down Qt keeps sending clicked, so one long press zooms in several
  // steps. A slot on this signal must cope with quick repeats. buttonZoomIn behaves the same way.
  buttonZoomOut->setAutoRepeat(true);
  buttonZoomOut->setAutoRaise(true);
  horizontalLayout->addWidget(buttonZoomOut);
  // No range or step is set here, so the slider has Qt's default range of 0 to 99 until other code
  // changes it.
  sliderTimeScale = new QSlider(frameToolbar);
  sliderTimeScale->setObjectName(QString::fromUtf8("sliderTimeScale"));
  sliderTimeScale->setFocusPolicy(Qt::NoFocus);
  sliderTimeScale->setOrientation(Qt::Horizontal);
  horizontalLayout->addWidget(sliderTimeScale);
  buttonZoomIn = new QToolButton(frameToolbar);
  buttonZoomIn->setObjectName(QString::fromUtf8("buttonZoomIn"));
  buttonZoomIn->setFocusPolicy(Qt::NoFocus);
  buttonZoomIn->setIcon(_FormIcon("plus-white.png"));
  buttonZoomIn->setAutoRepeat(true);
  buttonZoomIn->setAutoRaise(true);
  horizontalLayout->addWidget(buttonZoomIn);
  verticalLayout->addWidget(frameToolbar);

  splitter = new QSplitter(centralwidget);
  splitter->setObjectName(QString::fromUtf8("splitter"));
  // The handle is one pixel wide and would hardly be seen in the style's own look, so it gets a
  // solid dark grey and serves as the dividing line between the panes.
  splitter->setStyleSheet(QString::fromUtf8("QSplitter::handle\n{\n    background-color: rgb(100, 100, 100);\n}"));
  splitter->setLineWidth(0);
  splitter->setOrientation(Qt::Vertical);
  splitter->setHandleWidth(1);
  // A pane cannot be dragged shut; it stops at its minimum height of 30 pixels. With all three
  // panes visible the splitter thus needs at least 3 * 30 = 90 pixels plus the handles. Hiding a
  // pane has to be done through the widget itself.
  splitter->setChildrenCollapsible(false);

  // Data pane.
  widgetData = new QWidget(splitter);
  widgetData->setObjectName(QString::fromUtf8("widgetData"));
  // The width of 0 means no explicit minimum, so the layout still decides the narrowest width. The
  // height of 30 overrides what the layout would ask for.
  widgetData->setMinimumSize(QSize(0, 30));
  horizontalLayout_5 = _HBox(widgetData, "horizontalLayout_5");
  graphPainterData = new CGraphPainter(widgetData);
  graphPainterData->setObjectName(QString::fromUtf8("graphPainterData"));
  // The painter takes the focus by Tab, by click and by the mouse wheel. This matters for
  // shortcuts bound to a widget and its children: turning the wheel over a pane is enough to make
  // it the focused one.
  graphPainterData->setFocusPolicy(Qt::WheelFocus);
  // The legend is a child of the painter but is never added to a layout there, so it floats above
  // the graph and can be moved freely. Adding it to horizontalLayout_5 would pin it beside the
  // graph instead.
  widgetDataLegend = new CDockableWidget(graphPainterData);
  widgetDataLegend->setObjectName(QString::fromUtf8("widgetDataLegend"));
  widgetDataLegend->setGeometry(QRect(70, 20, 171, 141));
  widgetDataLegend->setFocusPolicy(Qt::ClickFocus);
  widgetDataLegend->setAutoFillBackground(false);
  verticalLayout_2 = new QVBoxLayout(widgetDataLegend);
  verticalLayout_2->setSpacing(0);
  verticalLayout_2->setObjectName(QString::fromUtf8("verticalLayout_2"));
  // Ties the legend's size to its contents: when graph rows are added or removed, it grows or
  // shrinks with them. Of the geometry set above, the position (70, 20) therefore lasts, while 171
  // x 141 is just a starting size.
  verticalLayout_2->setSizeConstraint(QLayout::SetFixedSize);
  verticalLayout_2->setContentsMargins(0, 0, 0, 0);
  frameDataLegend = _LegendFrame(widgetDataLegend, "frameDataLegend");
  gridLayout = _Grid(frameDataLegend, "gridLayout");
  gridLayout->setSizeConstraint(QLayout::SetFixedSize);
  frameDataTitle = _TitleFrame(frameDataLegend, "frameDataTitle");
  horizontalLayout_2 = _HBox(frameDataTitle, "horizontalLayout_2");
  labelDataTitle = _TitleLabel(frameDataTitle, "labelDataTitle");
  horizontalLayout_2->addWidget(labelDataTitle);
  gridLayout->addWidget(frameDataTitle, 0, 0, 1, 1);
  frameDataContents = new QFrame(frameDataLegend);
  frameDataContents->setObjectName(QString::fromUtf8("frameDataContents"));
  gridLayout_2 = _Grid(frameDataContents, "gridLayout_2");
  gridLayout_2->setHorizontalSpacing(4);
  gridLayout_2->setVerticalSpacing(2);
  // The order is left, top, right, bottom. The call has to follow _Grid, which sets all four to
  // zero.
  gridLayout_2->setContentsMargins(6, 6, 6, 4);
  // Created without a parent because it is nested: addLayout below hands it to gridLayout_2. The
  // form leaves it empty, as it does layoutDataGraphSelection in column 2 of the same row, so
  // entries for the graphs have to be added at run time.
  layoutDataGraphNames = new QGridLayout();
  layoutDataGraphNames->setObjectName(QString::fromUtf8("layoutDataGraphNames"));
  layoutDataGraphNames->setHorizontalSpacing(8);
  layoutDataGraphNames->setVerticalSpacing(4);
  gridLayout_2->addLayout(layoutDataGraphNames, 1, 0, 1, 1);
  lineData = _VLine(frameDataContents, "lineData");
  gridLayout_2->addWidget(lineData, 1, 1, 3, 1);
  layoutDataGraphSelection = new QVBoxLayout();
  layoutDataGraphSelection->setSpacing(4);
  layoutDataGraphSelection->setObjectName(QString::fromUtf8("layoutDataGraphSelection"));
  gridLayout_2->addLayout(layoutDataGraphSelection, 1, 2, 1, 1);
  labelDataSamplingFreq = _RowLabel(frameDataContents, "labelDataSamplingFreq");
  gridLayout_2->addWidget(labelDataSamplingFreq, 2, 0, 1, 1);
  comboBoxDataSamplingFreq = new QComboBox(frameDataContents);
  comboBoxDataSamplingFreq->setObjectName(QString::fromUtf8("comboBoxDataSamplingFreq"));
  comboBoxDataSamplingFreq->setFocusPolicy(Qt::NoFocus);
  gridLayout_2->addWidget(comboBoxDataSamplingFreq, 2, 2, 1, 1);
  labelDrawPointsData = _RowLabel(frameDataContents, "labelDrawPointsData");
  gridLayout_2->addWidget(labelDrawPointsData, 3, 0, 1, 1);
  checkBoxDrawPointsData = _Check(frameDataContents, "checkBoxDrawPointsData");
  gridLayout_2->addWidget(checkBoxDrawPointsData, 3, 2, 1, 1);
  labelShowNamesAtCursor = _RowLabel(frameDataContents, "labelShowNamesAtCursor");
  gridLayout_2->addWidget(labelShowNamesAtCursor, 4, 0, 1, 1);
  checkBoxShowNamesAtCursor = _Check(frameDataContents, "checkBoxShowNamesAtCursor");
  gridLayout_2->addWidget(checkBoxShowNamesAtCursor, 4, 2, 1, 1);
  // Column 0 is the only one with a stretch factor, so it gets all the extra width, and the line
  // and the value column stay as narrow as their contents allow.
  gridLayout_2->setColumnStretch(0, 10);
  gridLayout->addWidget(frameDataContents, 1, 0, 1, 1);
  verticalLayout_2->addWidget(frameDataLegend);
  horizontalLayout_5->addWidget(graphPainterData);
  scrollBarDataY = _ScrollBar(widgetData, "scrollBarDataY", Qt::Vertical);
  horizontalLayout_5->addWidget(scrollBarDataY);
  // The pane already joined the splitter when it was created as its child. Adding it again moves
  // it to the end, so these calls fix the order from top to bottom as data 0, power 1, code 2.
  // Code that addresses panes by splitter index depends on that.
  splitter->addWidget(widgetData);

  // Power pane.
  widgetPower = new QWidget(splitter);
  widgetPower->setObjectName(QString::fromUtf8("widgetPower"));
  widgetPower->setMinimumSize(QSize(0, 30));
  horizontalLayout_6 = _HBox(widgetPower, "horizontalLayout_6");
  graphPainterPower = new CGraphPainter(widgetPower);
  graphPainterPower->setObjectName(QString::fromUtf8("graphPainterPower"));
  graphPainterPower->setFocusPolicy(Qt::WheelFocus);
  widgetPowerLegend = new CDockableWidget(graphPainterPower);
  widgetPowerLegend->setObjectName(QString::fromUtf8("widgetPowerLegend"));
  widgetPowerLegend->setGeometry(QRect(70, 20, 171, 141));
  widgetPowerLegend->setFocusPolicy(Qt::ClickFocus);
  // Unlike verticalLayout_2 in the data pane, this outer layout has no fixed size constraint. Only
  // gridLayout_3 inside has one, so the frame follows its contents while the legend widget around
  // it can stay larger than the frame.
  horizontalLayout_4 = _HBox(widgetPowerLegend, "horizontalLayout_4");
  framePowerLegend = _LegendFrame(widgetPowerLegend, "framePowerLegend");
  gridLayout_3 = _Grid(framePowerLegend, "gridLayout_3");
  gridLayout_3->setSizeConstraint(QLayout::SetFixedSize);
  framePowerTitle = _TitleFrame(framePowerLegend, "framePowerTitle");
  horizontalLayout_3 = _HBox(framePowerTitle, "horizontalLayout_3");
  labelPowerTitle = _TitleLabel(framePowerTitle, "labelPowerTitle");
  horizontalLayout_3->addWidget(labelPowerTitle);
  gridLayout_3->addWidget(framePowerTitle, 0, 0, 1, 1);
  framePowerContents = new QFrame(framePowerLegend);
  framePowerContents->setObjectName(QString::fromUtf8("framePowerContents"));
  gridLayout_4 = _Grid(framePowerContents, "gridLayout_4");
  gridLayout_4->setHorizontalSpacing(4);
  gridLayout_4->setVerticalSpacing(2);
  gridLayout_4->setContentsMargins(6, 6, 6, 4);
  layoutPowerGraphNames = new QGridLayout();
  layoutPowerGraphNames->setObjectName(QString::fromUtf8("layoutPowerGraphNames"));
  layoutPowerGraphNames->setHorizontalSpacing(8);
  layoutPowerGraphNames->setVerticalSpacing(4);
  gridLayout_4->addLayout(layoutPowerGraphNames, 0, 0, 2, 1);
  line_2 = _VLine(framePowerContents, "line_2");
  // The line starts in row 0 and spans 5 rows, so it reaches row 4, the draw points row. A row
  // added below needs a larger span if the line is to run past it.
  gridLayout_4->addWidget(line_2, 0, 1, 5, 1);
  layoutPowerGraphSelection = new QVBoxLayout();
  layoutPowerGraphSelection->setSpacing(4);
  layoutPowerGraphSelection->setObjectName(QString::fromUtf8("layoutPowerGraphSelection"));
  gridLayout_4->addLayout(layoutPowerGraphSelection, 0, 2, 2, 1);
  labelAveragePower = _RowLabel(framePowerContents, "labelAveragePower");
  gridLayout_4->addWidget(labelAveragePower, 2, 0, 1, 1);
  labelAveragePowerValue = new QLabel(framePowerContents);
  labelAveragePowerValue->setObjectName(QString::fromUtf8("labelAveragePowerValue"));
  // In a fixed-width font every digit is equally wide, so the reading does not shift sideways as
  // its value changes. The system font brings its own size, which the next line replaces with 10
  // points.
  QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  fixed.setPointSize(10);
  labelAveragePowerValue->setFont(fixed);
  gridLayout_4->addWidget(labelAveragePowerValue, 2, 2, 1, 1);
  labePowerSamplingFreq = _RowLabel(framePowerContents, "labePowerSamplingFreq");
  gridLayout_4->addWidget(labePowerSamplingFreq, 3, 0, 1, 1);
  comboBoxPowerSamplingFreq = new QComboBox(framePowerContents);
  comboBoxPowerSamplingFreq->setObjectName(QString::fromUtf8("comboBoxPowerSamplingFreq"));
  comboBoxPowerSamplingFreq->setFocusPolicy(Qt::NoFocus);
  gridLayout_4->addWidget(comboBoxPowerSamplingFreq, 3, 2, 1, 1);
  labelDrawPointsPower = _RowLabel(framePowerContents, "labelDrawPointsPower");
  gridLayout_4->addWidget(labelDrawPointsPower, 4, 0, 1, 1);
  checkBoxDrawPointsPower = _Check(framePowerContents, "checkBoxDrawPointsPower");
  gridLayout_4->addWidget(checkBoxDrawPointsPower, 4, 2, 1, 1);
  gridLayout_4->setColumnStretch(0, 10);
  gridLayout_3->addWidget(framePowerContents, 1, 0, 1, 1);
  horizontalLayout_4->addWidget(framePowerLegend);
  horizontalLayout_6->addWidget(graphPainterPower);
  scrollBarPowerY = _ScrollBar(widgetPower, "scrollBarPowerY", Qt::Vertical);
  horizontalLayout_6->addWidget(scrollBarPowerY);
  splitter->addWidget(widgetPower);

  // Code pane.
  widgetCode = new QWidget(splitter);
  widgetCode->setObjectName(QString::fromUtf8("widgetCode"));
  widgetCode->setMinimumSize(QSize(0, 30));
  horizontalLayout_7 = _HBox(widgetCode, "horizontalLayout_7");
  timelinePainter = new CTimelinePainter(widgetCode);
  timelinePainter->setObjectName(QString::fromUtf8("timelinePainter"));
  timelinePainter->setFocusPolicy(Qt::WheelFocus);
  // Built like the two legends above, but no layout here has a fixed size constraint. The size of
  // 161 x 71 is kept as long as the contents fit, and the layouts raise it if they need more.
  widgetCodeLegend = new CDockableWidget(timelinePainter);
  widgetCodeLegend->setObjectName(QString::fromUtf8("widgetCodeLegend"));
  widgetCodeLegend->setGeometry(QRect(80, 20, 161, 71));
  widgetCodeLegend->setFocusPolicy(Qt::ClickFocus);
  horizontalLayout_8 = _HBox(widgetCodeLegend, "horizontalLayout_8");
  frameCodeLegend = _LegendFrame(widgetCodeLegend, "frameCodeLegend");
  gridLayout_5 = _Grid(frameCodeLegend, "gridLayout_5");
  frameCodeTitle = _TitleFrame(frameCodeLegend, "frameCodeTitle");
  horizontalLayout_9 = _HBox(frameCodeTitle, "horizontalLayout_9");
  labelCodeTitle = _TitleLabel(frameCodeTitle, "labelCodeTitle");
  horizontalLayout_9->addWidget(labelCodeTitle);
  gridLayout_5->addWidget(frameCodeTitle, 0, 0, 1, 1);
  frameCodeContents = new QFrame(frameCodeLegend);
  frameCodeContents->setObjectName(QString::fromUtf8("frameCodeContents"));
  gridLayout_6 = _Grid(frameCodeContents, "gridLayout_6");
  gridLayout_6->setHorizontalSpacing(4);
  gridLayout_6->setVerticalSpacing(2);
  gridLayout_6->setContentsMargins(6, 6, 6, 2);
  labeTimeStamps = _RowLabel(frameCodeContents, "labeTimeStamps");
  gridLayout_6->addWidget(labeTimeStamps, 0, 0, 1, 1);
  lineCode = _VLine(frameCodeContents, "lineCode");
  gridLayout_6->addWidget(lineCode, 0, 1, 2, 1);
  comboBoxTimeStamps = new QComboBox(frameCodeContents);
  comboBoxTimeStamps->setObjectName(QString::fromUtf8("comboBoxTimeStamps"));
  comboBoxTimeStamps->setFocusPolicy(Qt::NoFocus);
  gridLayout_6->addWidget(comboBoxTimeStamps, 0, 2, 1, 1);
  labelFunctionInfoText = _RowLabel(frameCodeContents, "labelFunctionInfoText");
  labelFunctionInfoText->setWordWrap(false);
  gridLayout_6->addWidget(labelFunctionInfoText, 1, 0, 1, 1);
  labelFunctionInfo = new QLabel(frameCodeContents);
  labelFunctionInfo->setObjectName(QString::fromUtf8("labelFunctionInfo"));
  gridLayout_6->addWidget(labelFunctionInfo, 1, 2, 1, 1);
  // Here the value column gets the spare width, not the caption column as in the other two
  // legends. This gives longer text in labelFunctionInfo the room.
  gridLayout_6->setColumnStretch(2, 10);
  gridLayout_5->addWidget(frameCodeContents, 1, 0, 1, 1);
  horizontalLayout_8->addWidget(frameCodeLegend);
  horizontalLayout_7->addWidget(timelinePainter);
  scrollBarCodeY = _ScrollBar(widgetCode, "scrollBarCodeY", Qt::Vertical);
  horizontalLayout_7->addWidget(scrollBarCodeY);
  splitter->addWidget(widgetCode);
  verticalLayout->addWidget(splitter);

  // The hint has its own row in verticalLayout, between the panes and the scroll bar. The form
  // does not hide it, so it takes up that row for as long as it is visible; hiding it gives the
  // height back to the splitter.
  labelSetOffset = new QLabel(centralwidget);
  labelSetOffset->setObjectName(QString::fromUtf8("labelSetOffset"));
  QFont small;
  small.setPointSize(9);
  labelSetOffset->setFont(small);
  labelSetOffset->setAutoFillBackground(true);
  labelSetOffset->setStyleSheet(QString::fromUtf8("background-color: rgb(255, 248, 226);"));
  labelSetOffset->setAlignment(Qt::AlignCenter);
  labelSetOffset->setMargin(7);
  verticalLayout->addWidget(labelSetOffset);

  // It sits below the splitter and not inside a pane, so there is one horizontal bar for the
  // window, whereas each pane has its own vertical bar.
  scrollBarX = _ScrollBar(centralwidget, "scrollBarX", Qt::Horizontal);
  verticalLayout->addWidget(scrollBarX);
  // The window takes ownership here and deletes a central widget that it had before.
  GraphWindow->setCentralWidget(centralwidget);

  // This bar is separate from frameToolbar, which sits inside the central widget. It starts
  // without any actions or widgets.
  toolBar = new QToolBar(GraphWindow);
  toolBar->setObjectName(QString::fromUtf8("toolBar"));
  // 16777215 is Qt's value for no limit, so the width is free and the height alone is capped. With
  // 16 pixel icons, 24 leaves 8 pixels for borders and padding.
  toolBar->setMaximumSize(QSize(16777215, 24));
  // The two strings are joined at compile time, so GUI_TOOL_BAR_RULES has to remain a string
  // literal. The spacing rule comes last so that it wins over an equally specific rule before it.
  toolBar->setStyleSheet(QString::fromUtf8(GUI_TOOL_BAR_RULES "QToolBar{spacing:5px;}"));
  toolBar->setMovable(false);
  toolBar->setIconSize(QSize(16, 16));
  toolBar->setFloatable(false);
  GraphWindow->addToolBar(Qt::TopToolBarArea, toolBar);

  // The texts come before the connections on purpose. Filling the combo boxes changes their
  // current index from -1 to 0, and slots connected by name would otherwise run for that while the
  // window is still being set up.
  retranslateUi(GraphWindow);
  // Connects slots of the window named on_<object name>_<signal> to its child objects. It finds
  // children by object name at this moment, so everything must be created and named by now, and
  // renaming an object silently breaks its slot.
  QMetaObject::connectSlotsByName(GraphWindow);
}

// May be called again after setupUi, but it is not free of side effects: it empties and refills
// the tool bar's combo boxes, which loses the selection and entries added at run time, and it
// clears the power and function readings. By then slots connected by name are live and see those
// changes. The texts are plain literals and do not pass through a translator.
void Ui_GraphWindow::retranslateUi(QMainWindow* GraphWindow) {
  GraphWindow->setWindowTitle(QStringLiteral("GraphWindow"));
  // A null tip or shortcut means that the loop leaves that property alone. Without a tip Qt shows
  // the action's text with the markers removed, so "Set &Y-Axis Range..." gives "Set Y-Axis
  // Range". An ampersand in the text marks the menu key: "C&ode" is reached with O.
  struct ROW {
    QAction* action;
    const char* text;
    const char* tip;
    const char* shortcut;
  };
  // The table copies the action pointers as they are now, so it is built on each call and cannot
  // be made static without tying it to the first window.
  const ROW rows[] = {
      {actionGraphWindowUniformSampleSpacing, "&Uniform Sample Spacing", nullptr, nullptr},
      {actionGraphWindowSetOffsetToCode, "Set &Offset To Code", nullptr, nullptr},
      {actionGraphWindowSetYAxisRange, "Set &Y-Axis Range...", nullptr, nullptr},
      {actionGraphWindowOpenSamplingWin, "Open Sampling &Window", "Open Sampling Window", nullptr},
      {actionGraphWindowFitWidth, "Fit W&idth", nullptr, "Ctrl+I"},
      {actionGraphWindowFitHeight, "Fit &Height", "Fit Height", "Ctrl+E"},
      {actionGraphWindowGoToCursor, "Go To C&ursor", "Go To Cursor", "Ctrl+C"},
      {actionGraphWindowGoToTime, "Go To &Time...", "Go To Time", "Ctrl+G"},
      {actionGraphWindowShowLegend, "&Legend", "Toggle Legend", nullptr},
      {actionGraphWindowShowToolbar, "&Toolbar", "Toggle Toolbar", nullptr},
      {actionGraphWindowAutoFitHeight, "&Auto Fit Height", "Auto Fit Height", "Ctrl+A"},
      {actionGraphWindowToggleTimeRef, "Toggle &Reference", "Toggle Reference", "R"},
      {actionGraphWindowDrawPoints, "Draw Poi&nts", "Draw Points", nullptr},
      {actionGraphWindowShowNamesAtCursor, "Show Names at Cursor", "Show Names at Cursor", nullptr},
      {actionGraphWindowSetColor, "Set &Color...", "Set Graph Color", nullptr},
      {actionGraphWindowShowAll, "&Show All", "Show all Graphs", "Shift+L"},
      {actionGraphWindowHideAll, "&Hide All", "Hide all Graphs", "Shift+L"},
      {actionGraphWindowResetColors, "&Reset Colors", "Resets the Graph Colors", "Shift+L"},
      {actionGraphWindowShowGraph, "S&how", "Show Selected Graph Only", "Shift+L"},
      {actionGraphWindowGotoFuncEnd, "Go To End of", "Scrolls to the last instruction of the current function",
       "Ctrl+Right"},
      {actionGraphWindowGotoFuncStart, "Go To Start of", "Scrolls to the first instruction of the current function",
       "Ctrl+Left"},
      {actionGraphWindowGotoNextFunc, "Go To &Next function on level", "Scrolls to the next function", "Ctrl+End"},
      {actionGraphWindowGotoPrevFunc, "Go To Pre&vious function on level", "Scrolls to the previous function",
       "Ctrl+Home"},
      {actionGraphWindowGotoNextExec, "Go to &next execution",
       "Scrolls to the next execution of the selected function", "Ctrl+Shift+Right"},
      {actionGraphWindowGotoPrevExec, "Go To Pre&vious execution",
       "Scrolls to the previous execution of the selected function", "Ctrl+Shift+Left"},
      {actionGraphWindowClearTimeRefs, "Clear &All References", "Clear all Time References", nullptr},
      {actionGraphWindowGotoTimeRef, "&Go To Reference", "Go To Time Reference", nullptr},
      {actionGraphWindowAutoScroll, "&Auto Scroll", "Auto scroll while program is running", nullptr},
      {actionGraphWindowShowData, "&Data", "Show Data Pane", nullptr},
      {actionGraphWindowShowPower, "&Power", "Show Power Pane", nullptr},
      {actionGraphWindowShowCode, "C&ode", "ShowCode Pane", nullptr},
  };
  for (const ROW& r : rows) {
    r.action->setText(QString::fromLatin1(r.text));
    if (r.tip) r.action->setToolTip(QString::fromLatin1(r.tip));
    if (r.shortcut) r.action->setShortcut(QKeySequence(QString::fromLatin1(r.shortcut)));
  }
  buttonShowData->setText(QStringLiteral("Data"));
  buttonShowPower->setText(QStringLiteral("Power"));
  buttonShowCode->setText(QStringLiteral("Code"));
  // Clearing first keeps a second call from doubling the list to six entries. The first entry
  // inserted into the empty box becomes the current one, so this box starts at "Clear Never".
  comboBoxClearEvent->clear();
  comboBoxClearEvent->insertItems(0, {QStringLiteral("Clear Never"), QStringLiteral("Clear On Resume"),
                                      QStringLiteral("Clear On Reset")});
  comboBoxTimeScale->clear();
  comboBoxTimeScale->insertItems(0, {QStringLiteral("100 us / Div")});
  comboBoxPinCursor->clear();
  comboBoxPinCursor->insertItems(0, {QStringLiteral("Cursor at 10 %")});
  comboBoxAvgFilterTime->clear();
  comboBoxAvgFilterTime->insertItems(0, {QStringLiteral("10 ms")});
  comboBoxAvgFilterLen->clear();
  comboBoxAvgFilterLen->insertItems(0, {QStringLiteral("10 Samples")});
  buttonZoomOut->setText(QStringLiteral("..."));
  // The shortcut has to come after setText, because setting a button's text resets its shortcut to
  // the one marked in the text, and "..." marks none. The button shows its icon, so the dots are
  // not normally seen.
  buttonZoomOut->setShortcut(QKeySequence(QStringLiteral("-")));
  buttonZoomIn->setText(QStringLiteral("..."));
  buttonZoomIn->setShortcut(QKeySequence(QStringLiteral("+")));
  labelDataTitle->setText(QStringLiteral("Data"));
  labelDataSamplingFreq->setText(QStringLiteral("Sampl. Freq"));
  labelDrawPointsData->setText(QStringLiteral("Draw Points"));
  checkBoxDrawPointsData->setText(QString());
  labelShowNamesAtCursor->setText(QStringLiteral("Names at Cursor"));
  checkBoxShowNamesAtCursor->setText(QString());
  labelPowerTitle->setText(QStringLiteral("Power"));
  // Fixed text that agrees with the "10 ms" entry put into comboBoxAvgFilterTime above. It does
  // not follow the combo box by itself, so a change of the filter time has to update this label as
  // well.
  labelAveragePower->setText(QStringLiteral("10 ms Average"));
  labelAveragePowerValue->clear();
  labePowerSamplingFreq->setText(QStringLiteral("Sampl. Freq"));
  labelDrawPointsPower->setText(QStringLiteral("Draw Points"));
  checkBoxDrawPointsPower->setText(QString());
  labelCodeTitle->setText(QStringLiteral("Code"));
  labeTimeStamps->setText(QStringLiteral("Timestamps"));
  labelFunctionInfoText->setText(QStringLiteral("Function Info"));
  // Filled when a call is selected.
  labelFunctionInfo->clear();
  labelSetOffset->setText(QStringLiteral("Set offset to code and press enter. Press Esc to cancel."));
  // The title is not drawn on a docked bar, but Qt uses it as the text of the bar's show and hide
  // entry in the main window's context menu.
  toolBar->setWindowTitle(QStringLiteral("toolBar"));
}
