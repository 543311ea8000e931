// plot_env.h: a small test window holding the timeline's controls and one or
// more plots, the pointer the tests move (the offscreen platform has none),
// a data range the tests set, and hand-built call records standing in for
// the engine.
#pragma once

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QSlider>
#include <QSplitter>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <vector>

#include "foundation/data/ranges.h"
#include "trace/itrace.h"
#include "ui/widgets/input.h"
#include "ui/widgets/spinbox.h"
#include "ui/widgets/style.h"
#include "ui/windows/timeline/plothandler.h"
#include "ui/windows/timeline/plotpainter.h"
#include "ui/windows/timeline/tlhandler.h"
#include "ui/windows/timeline/tlpainter.h"

namespace plotenv {

// The pointer and buttons the plots read.
inline QPoint& Pointer() {
  // The static inside an inline function gives one point shared by all source files that include
  // this header. Tests write through the returned reference, and the value stays until something
  // assigns it again, even across windows.
  static QPoint p;
  return p;
}
inline Qt::MouseButtons& Buttons() {
  static Qt::MouseButtons b = Qt::NoButton;
  return b;
}
// Returns a copy of the current point in plain function form, so it can be used where a callback
// without arguments is wanted.
inline QPoint _PointerFn() { return Pointer(); }
inline Qt::MouseButtons _ButtonsFn() { return Buttons(); }

// The data range every plot of the window reports.
struct RANGE {
  I64 left = 0, right = 0;
  double bottom = 0, top = 1;
  I64 offset = 0;
};
inline RANGE& Range() {
  static RANGE r;
  return r;
}
// Narrows a requested span to the test range in place. With a range of 0 to 1000, a request of -50
// to 400 becomes 0 to 400. Equal bottom and top, say 5 and 5, are reported as 5 and 6, so the
// height is not zero. Only offset may be null.
inline void RangeCallback(I64* left, I64* right, double* bottom, double* top, I64* offset) {
  const RANGE& r = Range();
  // The pair min + 1 and max stands for a request for the whole range, and both ends are then
  // replaced whatever they compare to.
  const bool whole = *left == std::numeric_limits<I64>::min() + 1 && *right == std::numeric_limits<I64>::max();
  if (whole || *left < r.left) *left = r.left;
  if (whole || *right > r.right) *right = r.right;
  *bottom = r.bottom;
  *top = r.top == r.bottom ? r.bottom + 1 : r.top;
  if (offset) *offset = r.offset;
}

// The window: controls as the timeline window builds them, a splitter with
// the painters, one handler per painter.
class Window : public QWidget {
 public:
  // Builds the shared controls first, because Controls() copies their pointers for each pane. With
  // timeline set, the last pane gets the timeline painter and handler and the others get plain
  // plots. Panes must be at least 1, since the height is divided by it.
  explicit Window(bool timeline, int width = 1000, int height = 300, int panes = 1) {
    setAttribute(Qt::WA_Hover);
    resize(width, height);
    scale = new QComboBox(this);
    for (const char* n : PLOT_TimeScaleNames) scale->addItem(QLatin1String(n));
    stamps = new QComboBox(this);
    stamps->addItems({QStringLiteral("Time"), QStringLiteral("Cycles")});
    pin = new QComboBox(this);
    for (const char* n : PLOT_PinCursorNames) pin->addItem(QLatin1String(n));
    slider = new QSlider(Qt::Horizontal, this);
    slider->setRange(0, 10000);
    slider->hide();
    hbar = new CLongRangeScrollBar(this);
    hbar->setOrientation(Qt::Horizontal);
    hbar->ResetRange();
    for (QWidget* w : std::initializer_list<QWidget*>{scale, stamps, pin, hbar}) w->hide();
    splitter = new QSplitter(Qt::Vertical, this);
    // No layout manages the splitter, so its size has to be set by hand here and again in
    // Resize().
    splitter->setGeometry(0, 0, width, height);
    for (int k = 0; k < panes; ++k) {
      PANE pane;
      pane.info = new PLOT_INFO();
      pane.vbar = new CLongRangeScrollBar(this);
      pane.vbar->ResetRange();
      pane.vbar->hide();
      if (timeline && k == panes - 1) {
        // Creating a painter with the splitter as parent also inserts it as the next pane, so
        // creation order is the order from top to bottom.
        CTimelinePainter* tp = new CTimelinePainter(splitter);
        tp->setObjectName(QStringLiteral("timelinePainter"));
        pane.painter = tp;
        CTimelineInputHandler* th = new CTimelineInputHandler(this);
        pane.handler = th;
        // This state is global, not per window, which is why the destructor resets it. Keep only
        // one timeline window alive at a time.
        TimelinePaintState.codePainter = tp;
      } else {
        pane.painter = new CPlotPainter(splitter);
        pane.painter->setObjectName(QStringLiteral("graphPainter%1").arg(k));
        pane.handler = new CPlotInputHandler(this);
      }
      pane.painter->setFocusPolicy(Qt::StrongFocus);
      pane.painter->SetFont(QApplication::font());
      pane.controls = Controls(pane.vbar, timeline && k == panes - 1);
      panes_.push_back(pane);
    }
    // Handlers are wired in a second pass, when all painters, bars and control sets of the window
    // exist.
    for (PANE& pane : panes_) {
      pane.painter->SetPlotInfo(pane.info);
      pane.handler->SetPlotInfo(pane.info);
      pane.handler->SetControls(pane.controls);
      pane.handler->DataRangeCallback = RangeCallback;
      pane.handler->SetPainter(pane.painter);
    }
    splitter->setSizes(QList<int>(panes, height / panes));
    // Laid out as on screen (a hidden splitter sizes nothing).
    show();
    QApplication::processEvents();
  }
  // New sizes of the window and its splitter, laid out.
  void Resize(int width, int height) {
    resize(width, height);
    splitter->setGeometry(0, 0, width, height);
    QApplication::processEvents();
  }
  // Handlers are deleted here, each before the info and controls it was given, and while the
  // painters and bars still exist. Those widgets are children and go later, in the QWidget
  // destructor, after the action and label members are gone.
  ~Window() override {
    for (PANE& p : panes_) {
      delete p.handler;
      delete p.info;
      delete p.controls;
    }
    TimelinePaintState.codePainter = nullptr;
  }

  struct PANE {
    CPlotPainter* painter = nullptr;
    CPlotInputHandler* handler = nullptr;
    PLOT_INFO* info = nullptr;
    PLOT_CONTROLS* controls = nullptr;
    CLongRangeScrollBar* vbar = nullptr;
  };
  // The index is not checked here or in the accessors below; it must lie between 0 and the number
  // of panes minus 1.
  PANE& Pane(int k = 0) { return panes_[k]; }
  CPlotPainter* Painter(int k = 0) { return panes_[k].painter; }
  CPlotInputHandler* Handler(int k = 0) { return panes_[k].handler; }
  PLOT_INFO& Info(int k = 0) { return *panes_[k].info; }
  // The cast is unchecked and holds only for a window built with timeline set, where the last pane
  // has the timeline handler.
  CTimelineInputHandler* Timeline() { return static_cast<CTimelineInputHandler*>(panes_.back().handler); }

  // Every handler recomputes its view.
  void Update() {
    for (PANE& p : panes_) p.handler->UpdateScrollSteps();
  }
  // A paint of a painter into an image.
  QImage Grab(int k = 0) {
    // Recomputing first lets the image reflect a range or control the test changed just before.
    Update();
    return panes_[k].painter->grab().toImage();
  }
  // Global point of a painter's widget point.
  QPoint Global(int x, int y, int k = 0) { return panes_[k].painter->mapToGlobal(QPoint(x, y)); }
  void SetScale(int index) { scale->setCurrentIndex(index); }

  QComboBox* scale;
  QComboBox* stamps;
  QComboBox* pin;
  QSlider* slider;
  CLongRangeScrollBar* hbar;
  // Stays null in a window without a timeline pane; Controls() creates it on demand.
  CLongRangeScrollBar* longRange = nullptr;
  QSplitter* splitter;
  // These actions are members without a parent, so the window's child cleanup does not try to
  // delete them. One instance serves all panes.
  QAction fitWidth{QStringLiteral("Fit Width"), nullptr};
  QAction goToCursor{QStringLiteral("Go To Cursor"), nullptr};
  QAction goToTime{QStringLiteral("Go To Time"), nullptr};
  QAction setOffset{QStringLiteral("Set Offset"), nullptr};
  QAction yRange{QStringLiteral("Y Range"), nullptr};
  QAction funcStart{QStringLiteral("start"), nullptr}, funcEnd{QStringLiteral("end"), nullptr};
  QAction nextFunc{QStringLiteral("next func"), nullptr}, prevFunc{QStringLiteral("prev func"), nullptr};
  QAction nextExec{QStringLiteral("next exec"), nullptr}, prevExec{QStringLiteral("prev exec"), nullptr};
  QLabel info{QStringLiteral("")};
  QLabel infoText{QStringLiteral("")};

 private:
  // Fills a control set that the caller owns and the destructor deletes. Most entries point to
  // objects shared by the panes; the vertical bar and the two fit height actions belong to one
  // pane. Those actions are children of the window, which deletes them.
  PLOT_CONTROLS* Controls(CLongRangeScrollBar* vbar, bool timeline) {
    PLOT_CONTROLS* c = new PLOT_CONTROLS();
    c->TimeScaleBox = scale;
    c->TimeStampBox = stamps;
    c->PinCursorBox = pin;
    c->TimeScaleSlider = slider;
    c->HorizontalBar = hbar;
    c->VerticalBar = vbar;
    c->PanesSplitter = splitter;
    c->FitWidthAction = &fitWidth;
    c->FitHeightAction = new QAction(this);
    c->GoToCursorAction = &goToCursor;
    c->GoToTimeAction = &goToTime;
    c->AutoFitHeightAction = new QAction(this);
    c->AutoFitHeightAction->setCheckable(true);
    c->AutoFitHeightAction->setChecked(true);
    c->SetOffsetAction = &setOffset;
    c->SetYAxisRangeAction = &yRange;
    if (timeline) {
      if (!longRange) {
        longRange = new CLongRangeScrollBar(this);
        longRange->ResetRange();
        longRange->hide();
      }
      c->LongRangeBar = longRange;
      c->GotoFuncStartAction = &funcStart;
      c->GotoFuncEndAction = &funcEnd;
      c->GotoNextFuncAction = &nextFunc;
      c->GotoPrevFuncAction = &prevFunc;
      c->GotoNextExecAction = &nextExec;
      c->GotoPrevExecAction = &prevExec;
      c->FunctionInfoLabel = &info;
      c->FunctionInfoTextLabel = &infoText;
    }
    return c;
  }
  std::vector<PANE> panes_;
};

// Shows a window and gives a painter the keyboard focus.
inline void ShowFocused(Window& w, int k = 0) {
  w.show();
  QApplication::setActiveWindow(&w);
  w.activateWindow();
  (void)QTest::qWaitForWindowActive(&w);
  w.Painter(k)->setFocus();
  QApplication::processEvents();
}

// Sends an event to the window as the painter's unaccepted events arrive.
inline void Send(Window& w, QEvent& e) { QApplication::sendEvent(&w, &e); }

// ---- hand-built call records -------------------------------------------------------------------

// Records of the code pane without the engine: per level, absolute records
// sorted by start; a function table; task switch positions; T.
class CallFixture {
 public:
  // Installing in the constructor body is sound because source_ and the lists are already
  // initialized by then.
  CallFixture() : levels_(TL_LEVEL_COUNT) { Install(); }
  // Makes this fixture the code pane's source (again).
  void Install() {
    current_ = this;
    TL_SetCallSource(&source_);
  }
  // Clears the source even if another fixture was installed later; that one must call Install()
  // again to be used.
  ~CallFixture() {
    TL_SetCallSource(nullptr);
    current_ = nullptr;
  }
  // The returned index is also the id stored in the entry and the key _Func() looks up; the first
  // function gets 0.
  I32 AddFunc(U64 start, U64 end, bool handler = false) {
    funcs_.push_back(TL_FUNC{(I32)funcs_.size(), start, end, (U8)(handler ? 1 : 0)});
    return (I32)funcs_.size() - 1;
  }
  // Level is absolute and must be below TL_LEVEL_COUNT. Calls may be added in any order, but
  // Finish() has to run before lookups, which search by sorted start. All records share one static
  // zero, which outlives the fixture.
  void Add(U8 level, I32 function, U64 start, U64 end) {
    levels_[level].push_back(TL_CALL{level, function, start, end, &zero_});
  }
  void AddSwitch(U64 position) { switches_.push_back(position); }
  // Sorts the lists and sets the counters: T positions.
  void Finish(U64 total) {
    snap_ = TL_SNAPSHOT();
    snap_.total = total;
    snap_.received = total;
    int lo = -1, hi = -1;
    for (int l = 0; l < TL_LEVEL_COUNT; ++l) {
      std::sort(levels_[l].begin(), levels_[l].end(),
                [](const TL_CALL& a, const TL_CALL& b) { return a.start < b.start; });
      if (levels_[l].empty()) continue;
      if (lo < 0) lo = l;
      hi = l;
    }
    snap_.lowestLevel = lo < 0 ? 127 : (U8)lo;
    snap_.highestLevel = hi < 0 ? 127 : (U8)hi;
    std::sort(switches_.begin(), switches_.end());
    snap_.hasTaskSwitch = switches_.empty() ? 0 : 1;
  }
  const TL_SNAPSHOT& Snapshot() const { return snap_; }

 private:
  // The source callbacks carry no context argument, so they reach the installed fixture through
  // this pointer.
  static CallFixture* current_;
  static const U64 zero_;
  static void _Snapshot(TL_SNAPSHOT* out) { *out = current_->snap_; }
  // Gives the index of the last record starting at or before the position, or -1 if there is none.
  // With starts 10, 20 and 30, position 25 gives 1 and position 5 gives -1. The record may already
  // have ended by then, as its end is not looked at.
  static I64 _Find(U8 level, U64 position) {
    const auto& v = current_->levels_[level];
    auto it = std::upper_bound(v.begin(), v.end(), position, [](U64 p, const TL_CALL& c) { return p < c.start; });
    return (I64)(it - v.begin()) - 1;
  }
  // Takes an absolute level. An index of -1 from _Find() yields null. The pointer refers into the
  // list, so adding to that level or calling Finish() can invalidate it.
  static const TL_CALL* _At(U8 level, I64 index) {
    if (level >= TL_LEVEL_COUNT) return nullptr;
    const auto& v = current_->levels_[level];
    return index >= 0 && (U64)index < v.size() ? &v[(size_t)index] : nullptr;
  }
  // Takes a row counted from the lowest used level, unlike _At(). If that level is 3, row 2 reads
  // level 5, and the copy reports level 2 while the stored record keeps 5. On failure it returns
  // -1 and leaves out untouched.
  static I32 _Get(U8 row, I64 index, TL_CALL* out) {
    const U32 level = current_->snap_.lowestLevel + row;
    const TL_CALL* c = level < TL_LEVEL_COUNT ? _At((U8)level, index) : nullptr;
    if (!c || !out) return -1;
    *out = *c;
    out->level = row;
    return 0;
  }
  static U64 _Count(U8 level) { return level < TL_LEVEL_COUNT ? current_->levels_[level].size() : 0; }
  static U64 _SwitchCount() { return current_->switches_.size(); }
  // An index past the end gives the largest U64 value, which is no usable position.
  static U64 _SwitchPos(U64 i) { return i < current_->switches_.size() ? current_->switches_[i] : ~0ull; }
  // Follows the rule of _Find(): with switches at 100 and 200, position 100 gives 0, 199 gives 0
  // and 99 gives -1.
  static I64 _SwitchAt(U64 position) {
    const auto& v = current_->switches_;
    return (I64)(std::upper_bound(v.begin(), v.end(), position) - v.begin()) - 1;
  }
  static const TL_FUNC* _Func(I32 f) {
    return f >= 0 && (size_t)f < current_->funcs_.size() ? &current_->funcs_[(size_t)f] : nullptr;
  }
  // Entries are matched by position, so their order must follow the fields of TL_CALL_SOURCE.
  const TL_CALL_SOURCE source_ = {_Snapshot, _Find, _Get, _At, _Count, _SwitchCount, _SwitchPos, _SwitchAt, _Func};
  std::vector<std::vector<TL_CALL>> levels_;
  std::vector<TL_FUNC> funcs_;
  std::vector<U64> switches_;
  TL_SNAPSHOT snap_{};
};
// Inline definitions let several source files include this header without duplicate symbols.
inline CallFixture* CallFixture::current_ = nullptr;
inline const U64 CallFixture::zero_ = 0;

// A trace store of n instructions at 1 GHz with the origin "CPU Halt": the
// time of position p is -(n - p) ns.
inline void FillTrace(U64 n) {
  ITRACE_Init();
  ITRACE_SetLimit(n + 16);
  ITRACE_SetClock(1000000000);
  std::vector<U64> a(4096, 0x1000);
  for (U64 done = 0; done < n;) {
    const U64 k = std::min<U64>(a.size(), n - done);
    ITRACE_AddInsts(k, a.data(), 0, nullptr, true, false, 2, nullptr);
    done += k;
  }
}

}  // namespace plotenv
