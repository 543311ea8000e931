// tlwindow_form.h: the timeline window's form: its actions, the tool bar
// with the pane switches and the time-scale controls, the three panes
// (data and power graphs, code timeline) with their floating legends and
// vertical scroll bars, the set-offset prompt and the shared horizontal
// scroll bar. Written as a form compiler would write it. GUI thread only.
#pragma once

#include <QtCore/QVariant>

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QMainWindow;
class QSlider;
class QSpacerItem;
class QSplitter;
class QToolBar;
class QToolButton;
class QVBoxLayout;
class QWidget;
class CDockableWidget;
class CGraphPainter;
class CLongRangeScrollBar;
class CTimelinePainter;

// Plain holder of raw pointers with no constructor of its own, so setupUi has to run before any
// member is read. Everything is public because the window's methods reach straight into it through
// their ui member.
class Ui_GraphWindow {
 public:
  // One set of actions serves all context menus. BuildMenu sets check marks, some texts and
  // visibility again for the pane it is building for, so a mark such as Draw Points tells the
  // state of one pane only.
  QAction* actionGraphWindowUniformSampleSpacing;
  QAction* actionGraphWindowSetOffsetToCode;
  QAction* actionGraphWindowSetYAxisRange;
  QAction* actionGraphWindowOpenSamplingWin;
  QAction* actionGraphWindowFitWidth;
  QAction* actionGraphWindowFitHeight;
  QAction* actionGraphWindowGoToCursor;
  QAction* actionGraphWindowGoToTime;
  QAction* actionGraphWindowShowLegend;
  QAction* actionGraphWindowShowToolbar;
  QAction* actionGraphWindowAutoFitHeight;
  QAction* actionGraphWindowToggleTimeRef;
  QAction* actionGraphWindowDrawPoints;
  QAction* actionGraphWindowShowNamesAtCursor;
  QAction* actionGraphWindowSetColor;
  QAction* actionGraphWindowShowAll;
  QAction* actionGraphWindowHideAll;
  QAction* actionGraphWindowResetColors;
  // Its text is rewritten for each legend menu so that it names the graph under the cursor.
  QAction* actionGraphWindowShowGraph;
  QAction* actionGraphWindowGotoFuncEnd;
  QAction* actionGraphWindowGotoFuncStart;
  QAction* actionGraphWindowGotoNextFunc;
  QAction* actionGraphWindowGotoPrevFunc;
  QAction* actionGraphWindowGotoNextExec;
  QAction* actionGraphWindowGotoPrevExec;
  QAction* actionGraphWindowClearTimeRefs;
  QAction* actionGraphWindowGotoTimeRef;
  QAction* actionGraphWindowAutoScroll;
  QAction* actionGraphWindowShowData;
  QAction* actionGraphWindowShowPower;
  QAction* actionGraphWindowShowCode;

  QWidget* centralwidget;
  QVBoxLayout* verticalLayout;
  QFrame* frameToolbar;
  QHBoxLayout* horizontalLayout;
  QSpacerItem* horizontalSpacer;
  QToolButton* buttonShowData;
  QToolButton* buttonShowPower;
  QToolButton* buttonShowCode;
  // The context menus copy these boxes entry by entry and pass a choice back by index, so the
  // order of the entries matters.
  QComboBox* comboBoxClearEvent;
  QComboBox* comboBoxTimeScale;
  QComboBox* comboBoxPinCursor;
  QComboBox* comboBoxAvgFilterTime;
  // Indexes 0 to 3 stand for filter lengths of 0, 10, 100 and 1000; reordering the entries means
  // changing the table in OnComboBoxAvgFilterLenIdxChanged.
  QComboBox* comboBoxAvgFilterLen;
  QToolButton* buttonZoomOut;
  QSlider* sliderTimeScale;
  QToolButton* buttonZoomIn;
  QSplitter* splitter;

  QWidget* widgetData;
  QHBoxLayout* horizontalLayout_5;
  CGraphPainter* graphPainterData;
  CDockableWidget* widgetDataLegend;
  QVBoxLayout* verticalLayout_2;
  QFrame* frameDataLegend;
  QGridLayout* gridLayout;
  QFrame* frameDataTitle;
  QHBoxLayout* horizontalLayout_2;
  QLabel* labelDataTitle;
  QFrame* frameDataContents;
  QGridLayout* gridLayout_2;
  // Row i belongs to series i, with the colour button in column 0 and the label in column 1.
  // LegendRowAt counts on exactly two items a row.
  QGridLayout* layoutDataGraphNames;
  QFrame* lineData;
  // Holds one check box per series, at the same index as the row in layoutDataGraphNames.
  QVBoxLayout* layoutDataGraphSelection;
  QLabel* labelDataSamplingFreq;
  QComboBox* comboBoxDataSamplingFreq;
  QLabel* labelDrawPointsData;
  QCheckBox* checkBoxDrawPointsData;
  QLabel* labelShowNamesAtCursor;
  QCheckBox* checkBoxShowNamesAtCursor;
  CLongRangeScrollBar* scrollBarDataY;

  QWidget* widgetPower;
  QHBoxLayout* horizontalLayout_6;
  CGraphPainter* graphPainterPower;
  CDockableWidget* widgetPowerLegend;
  QHBoxLayout* horizontalLayout_4;
  QFrame* framePowerLegend;
  QGridLayout* gridLayout_3;
  QFrame* framePowerTitle;
  QHBoxLayout* horizontalLayout_3;
  QLabel* labelPowerTitle;
  QFrame* framePowerContents;
  QGridLayout* gridLayout_4;
  // Built like the data names grid, but row i takes its label from column i + 2 of the power
  // model.
  QGridLayout* layoutPowerGraphNames;
  QFrame* line_2;
  QVBoxLayout* layoutPowerGraphSelection;
  QLabel* labelAveragePower;
  QLabel* labelAveragePowerValue;
  QLabel* labePowerSamplingFreq;
  QComboBox* comboBoxPowerSamplingFreq;
  QLabel* labelDrawPointsPower;
  QCheckBox* checkBoxDrawPointsPower;
  CLongRangeScrollBar* scrollBarPowerY;

  QWidget* widgetCode;
  QHBoxLayout* horizontalLayout_7;
  CTimelinePainter* timelinePainter;
  CDockableWidget* widgetCodeLegend;
  QHBoxLayout* horizontalLayout_8;
  QFrame* frameCodeLegend;
  QGridLayout* gridLayout_5;
  QFrame* frameCodeTitle;
  QHBoxLayout* horizontalLayout_9;
  QLabel* labelCodeTitle;
  QFrame* frameCodeContents;
  QGridLayout* gridLayout_6;
  QLabel* labeTimeStamps;
  QFrame* lineCode;
  // The current index is stored unchanged as the code pane's TimeStampFormat, so the entries must
  // stay in the order of that format's numbering.
  QComboBox* comboBoxTimeStamps;
  QLabel* labelFunctionInfoText;
  QLabel* labelFunctionInfo;
  CLongRangeScrollBar* scrollBarCodeY;

  QLabel* labelSetOffset;
  CLongRangeScrollBar* scrollBarX;
  QToolBar* toolBar;

  void setupUi(QMainWindow* GraphWindow);
  void retranslateUi(QMainWindow* GraphWindow);
};

namespace Ui {
// Adds nothing to its base; it only gives the form its usual Qt name, Ui::GraphWindow.
class GraphWindow : public Ui_GraphWindow {};
}  // namespace Ui
