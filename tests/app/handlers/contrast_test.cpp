// Text that a user must be able to read: every debug window of a session on
// the demo program, in the program's default style, drawn through the real
// painters. Each piece of text drawn is recorded with its pen (a paint
// engine that keeps the text items), the window is drawn once more into an
// image, and the colour under each text (the most frequent pixel of its box)
// is its background. Text below the 4.5:1 contrast of body text fails.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDockWidget>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QTextItem>

#include "device/device.h"
#include "foundation/app/appvars.h"
#include "handlers_env.h"
#include "ui/framework/window.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindow_hooks.h"
#include "ui/widgets/dockwindow.h"
#include "ui/widgets/style.h"
#include "ui/windows/code/sourceeditor.h"
#include "ui/windows/code/sourcewindow.h"
#include "ui/windows/trace/itview.h"
#include "ui/windows/trace/tracewindow.h"

namespace {

// The text of a shaped glyph run, which carries no characters.
const char kContrastGlyphs[] = "<glyphs>";

// One piece of text as a painter drew it.
struct CONTRAST_TEXT {
  QRectF box;                // in the drawn widget's coordinates
  QColor pen;
  QPointer<QWidget> painter; // the widget whose paint event drew it
  QString text;
};

// Keeps the widget whose paint event runs: widgets paint one after the
// other, parents first.
class ContrastPaintTracker : public QObject {
 public:
  QPointer<QWidget> current;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Paint && o->isWidgetType()) current = static_cast<QWidget*>(o);
    return false;
  }
};

class ContrastTextEngine : public QPaintEngine {
 public:
  explicit ContrastTextEngine(ContrastPaintTracker* tracker) : QPaintEngine(AllFeatures), tracker_(tracker) {}
  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  void updateState(const QPaintEngineState& state) override {
    if (state.state() & DirtyPen) pen_ = state.pen();
    if (state.state() & DirtyTransform) transform_ = state.transform();
  }
  // Only text is kept; the shapes' default forms call one another.
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
  void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
  void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
  void drawRects(const QRectF*, int) override {}
  void drawRects(const QRect*, int) override {}
  void drawLines(const QLineF*, int) override {}
  void drawLines(const QLine*, int) override {}
  void drawEllipse(const QRectF&) override {}
  void drawEllipse(const QRect&) override {}
  void drawPath(const QPainterPath&) override {}
  void drawPoints(const QPointF*, int) override {}
  void drawPoints(const QPoint*, int) override {}
  void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
  void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
  void drawTextItem(const QPointF& p, const QTextItem& item) override {
    const QRectF box(p.x(), p.y() - item.ascent(), item.width(), item.ascent() + item.descent());
    // Glyph runs drawn as they were shaped come without their characters.
    const QString text = item.text().isEmpty() ? QString::fromLatin1(kContrastGlyphs) : item.text();
    texts.append(CONTRAST_TEXT{transform_.mapRect(box), pen_.color(), tracker_->current, text});
  }
  Type type() const override { return User; }
  QList<CONTRAST_TEXT> texts;

 private:
  ContrastPaintTracker* tracker_;
  QPen pen_;
  QTransform transform_;
};

class ContrastTextDevice : public QPaintDevice {
 public:
  ContrastTextDevice(QSize size, ContrastPaintTracker* tracker) : size_(size), engine_(tracker) {}
  ~ContrastTextDevice() override {}
  QPaintEngine* paintEngine() const override { return const_cast<ContrastTextEngine*>(&engine_); }
  const QList<CONTRAST_TEXT>& Texts() const { return engine_.texts; }

 protected:
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth: return size_.width();
      case PdmHeight: return size_.height();
      case PdmWidthMM: return size_.width() * 254 / 960;
      case PdmHeightMM: return size_.height() * 254 / 960;
      case PdmNumColors: return 0x7FFFFFFF;
      case PdmDepth: return 32;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY: return 96;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
      default: return 0;
    }
  }

 private:
  QSize size_;
  ContrastTextEngine engine_;
};

// What a widget draws as text, with its pens.
QList<CONTRAST_TEXT> ContrastDrawnTexts(QWidget* top) {
  ContrastPaintTracker tracker;
  qApp->installEventFilter(&tracker);
  ContrastTextDevice device(top->size(), &tracker);
  top->render(&device, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
  qApp->removeEventFilter(&tracker);
  return device.Texts();
}

// A text that does not read, and where.
struct CONTRAST_FAULT {
  QString where, text;
  QColor fg, bg;
  double ratio;
};

std::string ContrastDescribe(const QList<CONTRAST_FAULT>& faults) {
  std::string s;
  for (const CONTRAST_FAULT& f : faults)
    s += (f.where + QStringLiteral(": \"") + f.text + QStringLiteral("\" ") + f.fg.name() + QStringLiteral(" on ") +
          f.bg.name() + QStringLiteral(" = ") + QString::number(f.ratio, 'f', 2) + QStringLiteral(":1\n"))
             .toStdString();
  return s;
}

// The texts of a widget (and its children) below 4.5:1 against the colour
// under them. Disabled widgets are left out, as a user cannot act on them.
QList<CONTRAST_FAULT> ContrastFaults(QWidget* top, const QString& name) {
  QList<CONTRAST_FAULT> faults;
  const QImage image = top->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QList<CONTRAST_TEXT> texts = ContrastDrawnTexts(top);
  for (int i = 0; i < texts.size(); i++) {
    const CONTRAST_TEXT& t = texts[i];
    if (t.text.trimmed().isEmpty() || !t.painter || t.pen.alpha() == 0) continue;
    if (!t.painter->isEnabled() || !t.painter->isVisible()) continue;
    if (t.painter != top && !top->isAncestorOf(t.painter)) continue;
    const QRect seen = QRect(t.painter->mapTo(top, QPoint(0, 0)), t.painter->size()) & image.rect();
    // A glyph run comes without its place: it is judged against the
    // colour of its widget that reads best with it, among those that
    // cover at least a short word's box (white text on white fails).
    const bool placeless = t.box.isEmpty();
    const QRect box = placeless ? seen : t.box.toAlignedRect() & seen;
    if (box.width() < 3 || box.height() < 3) continue;
    // A text drawn over later (a row painted again as selected) is judged
    // by what came last.
    bool covered = false;
    for (int j = i + 1; j < texts.size() && !covered && !t.box.isEmpty(); j++) {
      const QRect later = texts[j].box.toAlignedRect() & box;
      covered = !later.isEmpty() && later.width() * later.height() * 2 >= box.width() * box.height();
    }
    if (covered) continue;
    QHash<QRgb, int> counts;
    for (int y = box.top(); y <= box.bottom(); y++)
      for (int x = box.left(); x <= box.right(); x++) counts[image.pixel(x, y)]++;
    QRgb bg = 0;
    int most = -1;
    double best = -1;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it) {
      if (placeless) {
        const double r = GUI_ContrastRatio(t.pen, QColor::fromRgb(it.key()));
        if (it.value() >= 200 && r > best) best = r, bg = it.key();
      } else if (it.value() > most) {
        most = it.value(), bg = it.key();
      }
    }
    QColor fg = t.pen;
    if (fg.alpha() < 255) {
      const double a = fg.alphaF();
      const QColor b = QColor::fromRgb(bg);
      fg = QColor(qRound(fg.red() * a + b.red() * (1 - a)), qRound(fg.green() * a + b.green() * (1 - a)),
                  qRound(fg.blue() * a + b.blue() * (1 - a)));
    }
    const double ratio = GUI_ContrastRatio(fg, QColor::fromRgb(bg));
    if (ratio < 4.5) {
      const QString widget = QString::fromLatin1(t.painter->metaObject()->className()) + QLatin1Char('#') +
                             t.painter->objectName();
      faults.append(CONTRAST_FAULT{name + QLatin1Char('/') + widget, t.text.left(40), fg, QColor::fromRgb(bg), ratio});
    }
  }
  return faults;
}

class Contrast : public handlers::SimSession {
 protected:
  void SetUp() override {
    SimSession::SetUp();
    layout_ = handlers::Window()->saveState();
    size_ = handlers::Window()->size();
  }
  void TearDown() override {
    // Every window shown at once leaves each dock a sliver: the next test
    // finds the layout it began with.
    handlers::Window()->resize(size_);
    handlers::Window()->restoreState(layout_);
    handlers::Console("Break.ClearAll ()");
    handlers::Console("Project.SetTraceSource (\"None\")");
    APPVAR_Set(PREF_TIMESTAMP_FORMAT, savedFormat_);
    if (CSourceWindow* s = CSourceWindow::Existing()) {
      s->GetTextEditor()->CloseAllDocuments();
      s->CloseAll();
    }
    SimSession::TearDown();
  }
  // The widget to judge for a debug window: its dock, title bar included.
  static QWidget* Frame(CWindow* w) {
    QDockWidget* dock = qobject_cast<QDockWidget*>(w->parentWidget());
    return dock ? static_cast<QWidget*>(dock) : static_cast<QWidget*>(w);
  }
  I64 savedFormat_ = APPVAR_Get(PREF_TIMESTAMP_FORMAT);
  QByteArray layout_;
  QSize size_;
};

TEST_F(Contrast, EveryWindowOfADemoSessionReadsAtFourAndAHalfToOne) {
  CMainWindow* mw = handlers::Window();
  mw->resize(1600, 1000);
  // Instruction-count time stamps are the estimated ones, drawn dimmed.
  APPVAR_Set(PREF_TIMESTAMP_FORMAT, 1);
  StartAndReset();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(handlers::Console("Project.SetTraceSource (\"Trace Buffer\")").result, 0);
  const U64 step = Nm("demo_loop_step") & ~1ull;
  ASSERT_EQ(handlers::Console(QStringLiteral("Break.Set (0x%1)").arg(step, 0, 16)).result, 0);
  CDevice* d = GetDevice();
  const U64 generation = d->GetExecGeneration();
  handlers::Console("Debug.Continue ()");
  ASSERT_TRUE(handlers::WaitFor([&] {
    return d->IsHalted() && d->IsHaltHandled() && d->GetExecGeneration() != generation &&
           (d->GetCurrentPC() & ~1ull) == step;
  }));
  handlers::Console("Break.ClearAll ()");

  QList<CONTRAST_FAULT> faults;
  QStringList judged;
  // The windows made when first shown are shown the way a user shows them.
  for (int kind = 0; kind < MWK_COUNT; kind++)
    if (CMainWindow::IsDeferredKind(kind))
      handlers::Console(QStringLiteral("Window.Show (\"%1\")")
                            .arg(kind < MWK_SINGLE_COUNT ? QString::fromUtf8(MW_GetWindowKind(kind).name)
                                                         : mw->GetKindName(kind, 1)));
  for (CWindow* w : QList<CWindow*>(mw->windows)) {
    if (!w || w == static_cast<CWindow*>(mw)) continue;
    const QString name = w->GetName();
    handlers::Console(QStringLiteral("Window.Show (\"%1\")").arg(name));
    if (!handlers::WaitFor([w] { return w->isVisible() && !w->IsUpdating(); }, 30000)) continue;
    QApplication::processEvents();
    judged << name;
    faults += ContrastFaults(Frame(w), name);
  }
  EXPECT_GE(judged.size(), 15) << judged.join(QStringLiteral(", ")).toStdString();
  EXPECT_TRUE(judged.contains(QStringLiteral("Instruction Trace")));
  CInstTraceWindow* trace = CInstTraceWindow::Instance();
  ASSERT_NE(trace, nullptr);
  EXPECT_GT(ITVIEW_GetInstCount(), 10) << "the trace window has rows with time stamps";

  // The source window with the focus: its current tab is highlighted.
  CSourceWindow* source = CSourceWindow::Existing();
  ASSERT_NE(source, nullptr);
  handlers::Console("Show.Function (\"main\")");
  mw->activateWindow();
  source->GetTextEditor()->setFocus();
  handlers::WaitFor([source] { return source->HasFocus(); }, 5000);
  EXPECT_TRUE(source->HasFocus());
  source->UpdateDocTabBar();
  QApplication::processEvents();
  faults += ContrastFaults(source, QStringLiteral("Source"));

  EXPECT_TRUE(faults.isEmpty()) << faults.size() << " texts below 4.5:1\n" << ContrastDescribe(faults);
}

// Exported reports open in the source window as documents a user reads:
// each draws its text, readable, and the editor fills the window.
TEST_F(Contrast, ExportedReportsOpenReadableAndFillTheSourceWindow) {
  CMainWindow* mw = handlers::Window();
  mw->resize(1600, 1000);
  StartAndReset();
  ASSERT_FALSE(HasFatalFailure());
  CSourceWindow* source = CSourceWindow::Existing();
  ASSERT_NE(source, nullptr);
  handlers::Console("Window.Show (\"Global Data\")");
  const QString dir = handlers::TempDir();
  struct EXPORT_CASE {
    QString line, path;
  };
  const QList<EXPORT_CASE> cases = {
      {QStringLiteral("Window.Export (\"Global Data\", \"%1\")"), dir + QStringLiteral("/globals.csv")},
      {QStringLiteral("Export.CodeProfile (\"%1\", 0, \"\")"), dir + QStringLiteral("/profile.txt")},
      {QStringLiteral("Export.DataGraphs (\"%1\")"), dir + QStringLiteral("/samples.csv")},
  };
  for (const EXPORT_CASE& c : cases) {
    SCOPED_TRACE(c.line.toStdString());
    QFile::remove(c.path);
    const handlers::RUN run = handlers::Console(c.line.arg(c.path));
    EXPECT_EQ(run.result, 0) << run.lines.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(QFile::exists(c.path));
    ASSERT_TRUE(handlers::WaitFor([&] { return source->GetActiveFile().path == c.path; }, 10000))
        << source->GetActiveFile().path.toStdString();
    QApplication::processEvents();
    QFile f(c.path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The rows' text is drawn (a document of no known language drew
    // none): at least a glyph run for each row the file shows.
    QWidget* editor = source->GetTextEditor();
    int runs = 0;
    for (const CONTRAST_TEXT& t : ContrastDrawnTexts(source))
      if (t.painter && (t.painter == editor || editor->isAncestorOf(t.painter)) &&
          t.text == QLatin1String(kContrastGlyphs))
        runs++;
    const int lines = qMin<int>(int(f.readAll().count('\n')), 5);
    EXPECT_GE(runs, lines) << "rows of text drawn";
    const QList<CONTRAST_FAULT> faults = ContrastFaults(source, QStringLiteral("Source"));
    EXPECT_TRUE(faults.isEmpty()) << ContrastDescribe(faults);
    // The editor takes the window's height below its tab and header bars,
    // and its width beside the side bar.
    EXPECT_GE(editor->height(), source->height() * 3 / 4)
        << "editor " << editor->height() << " of the window's " << source->height();
    EXPECT_GE(editor->width(), source->width() * 3 / 4)
        << "editor " << editor->width() << " of the window's " << source->width();
  }
}

// A dock's close mark reads on its title bar, plain and focused: the mark's
// own pixels (the one that stands out most) against the colour behind it
// (the most frequent one of the button).
TEST_F(Contrast, DockCloseMarkReadsOnItsTitle) {
  CMainWindow* mw = handlers::Window();
  mw->resize(1600, 1000);
  handlers::Console("Window.Show (\"Functions\")");
  CWindow* functions = nullptr;
  for (CWindow* w : QList<CWindow*>(mw->windows))
    if (w && w->GetName() == QLatin1String("Functions")) functions = w;
  ASSERT_NE(functions, nullptr);
  CDockWindow* dock = qobject_cast<CDockWindow*>(functions->parentWidget());
  ASSERT_NE(dock, nullptr);
  ASSERT_TRUE(handlers::WaitFor([dock] { return dock->isVisible(); }));
  QWidget* button = dock->findChild<QWidget*>(QStringLiteral("qt_dockwidget_closebutton"));
  ASSERT_NE(button, nullptr);
  for (bool focused : {false, true}) {
    dock->SetFocused(focused);
    QApplication::processEvents();
    const QImage image = dock->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect r = button->geometry() & image.rect();
    ASSERT_FALSE(r.isEmpty());
    QHash<QRgb, int> counts;
    for (int y = r.top(); y <= r.bottom(); y++)
      for (int x = r.left(); x <= r.right(); x++) counts[image.pixel(x, y)]++;
    QRgb back = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
      if (it.value() > counts.value(back)) back = it.key();
    double mark = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
      mark = qMax(mark, GUI_ContrastRatio(QColor::fromRgb(it.key()), QColor::fromRgb(back)));
    EXPECT_GE(mark, 4.5) << (focused ? "focused" : "plain") << ", on " << QColor::fromRgb(back).name().toStdString();
  }
  dock->SetFocused(false);
}

}  // namespace
