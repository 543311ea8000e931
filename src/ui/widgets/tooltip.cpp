// tooltip.cpp: CToolTip.
#include "ui/widgets/tooltip.h"

#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include "foundation/app/appvars.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/style.h"
#include "ui/widgets/widgets_hooks.h"

CToolTip* CToolTip::Instance() {
  static CToolTip* tip = new CToolTip();
  return tip;
}

CToolTip::CToolTip()
    : QWidget(nullptr, Qt::ToolTip), request{false, false, QPoint()}, size_(-1, -1), suppressUntil(0),
      maxNameWidth(0), maxValueWidth(0), lineSpacing(0) {
  showTimer.setSingleShot(true);
  showTimer.setInterval(0);
  watchdogTimer.setInterval(500);
  connect(&showTimer, &QTimer::timeout, this, &CToolTip::OnShowTimerTimeout);
  connect(&watchdogTimer, &QTimer::timeout, this, &CToolTip::OnWatchdogTimerTimeout);
  UpdateMetrics();
}

QStringList CToolTip::WordWrap(const QString& text) {
  const QStringList words = text.simplified().split(' ', Qt::SkipEmptyParts);
  QStringList lines;
  QString line;
  for (const QString& w : words) {
    if (line.isEmpty() && lines.isEmpty()) line = w;
    else if (line.length() + 1 + w.length() <= 46) line += " " + w;
    else {
      lines << line;
      line = w;
    }
  }
  lines << line;
  return lines;
}

void CToolTip::Clear() {
  title.clear();
  description.clear();
  names.clear();
  values.clear();
  maxNameWidth = maxValueWidth = lineSpacing = 0;
  size_ = QSize(-1, -1);
  shownPosition = QPoint(0, 0);
  request = {true, false, QPoint(0, 0)};
}

void CToolTip::SetDescription(const QString& text) { description = WordWrap(text).join("\n"); }

void CToolTip::SetItems(const QStringList& newNames, const QStringList& newValues) {
  names = newNames;
  values.clear();
  for (int i = 0; i < names.size(); ++i) values << newValues.value(i);
}

QString CToolTip::FirstSentence() const {
  const int dot = int(description.indexOf('.'));
  return dot < 0 ? description : description.left(dot);
}

bool CToolTip::IsHeaderTooLong() const { return (title + " - " + FirstSentence()).length() > 49; }

QString CToolTip::GetHeaderText() const {
  if (!description.isEmpty() && !IsHeaderTooLong()) return title + " - " + FirstSentence();
  return title;
}

QString CToolTip::GetBodyText() const {
  if (description.isEmpty() || IsHeaderTooLong()) return description;
  return QString();
}

void CToolTip::UpdateMetrics() {
  setFont(GUI_GetFont(FONT_APP));
  const QFontMetrics fm(font());
  lineSpacing = fm.lineSpacing();
  maxNameWidth = maxValueWidth = 0;
  for (const QString& n : names) maxNameWidth = qMax(maxNameWidth, fm.horizontalAdvance(n));
  for (const QString& v : values) maxValueWidth = qMax(maxValueWidth, fm.horizontalAdvance(v));
}

int CToolTip::GetColumnGap() const { return QFontMetrics(font()).horizontalAdvance('W'); }

QRect CToolTip::GetTextRect(const QString& text) const {
  if (text.isEmpty()) return QRect(QPoint(0, 0), QPoint(-1, -1));
  const QFontMetrics fm(font());
  const QStringList lines = text.split('\n');
  QRect r;
  for (const QString& l : lines) r |= fm.boundingRect(l);
  r.moveTopLeft(QPoint(0, 0));
  r.setBottom(int(lines.size()) * lineSpacing - 1);
  return r;
}

static int _HeaderBottom(const CToolTip* tip) {
  const QString header = tip->GetHeaderText();
  return header.isEmpty() ? -1 : tip->GetTextRect(header).bottom() + 7;
}

QRect CToolTip::GetBodyRect() const {
  QRect r = GetTextRect(GetBodyText());
  if (!r.isEmpty()) {
    r.setBottom(r.bottom() + 6);
    r.setRight(r.left() + size_.width() + 11);
  }
  r.translate(0, _HeaderBottom(this) + 1);
  return r;
}

QRect CToolTip::GetRowsRect() const {
  QRect r(QPoint(0, 0), QPoint(GetColumnGap() + maxValueWidth + maxNameWidth - 1, int(names.size()) * lineSpacing - 1));
  if (!r.isEmpty()) {
    r.setRight(r.left() + size_.width() + 11);
    r.setBottom(r.bottom() + 3);
  }
  r.translate(0, GetBodyRect().bottom() + 1);
  return r;
}

void CToolTip::ComputeSize() {
  UpdateMetrics();
  const int w = qMax(qMax(GetTextRect(GetHeaderText()).width(), GetTextRect(GetBodyText()).width()),
                     GetColumnGap() + maxNameWidth + maxValueWidth);
  const QRect rows = GetRowsRect(), body = GetBodyRect();
  const int rowsH = rows.isEmpty() ? -1 : rows.bottom() - rows.top();
  const int bodyH = body.isEmpty() ? -1 : body.bottom() - body.top();
  size_ = QSize(w + 12, rowsH + bodyH + _HeaderBottom(this) + 4);
}

bool CToolTip::TextFits(const QPoint& globalPos, const QString& text) const {
  QScreen* screen = QGuiApplication::primaryScreen();
  const int available = screen ? screen->availableGeometry().width() : 0;
  const QFontMetrics fm(font());
  const int x = globalPos.x();
  return fm.horizontalAdvance(text) < qMax(x, available - x) - 24 * fm.horizontalAdvance('x');
}

void CToolTip::ShowAt(const QPoint& globalPos, int delayMs) {
  if (APPVAR_Get(PREF_SHOW_TOOLTIPS) == 0) return;
  if (QDateTime::currentMSecsSinceEpoch() < suppressUntil) return;
  if (QApplication::activePopupWidget()) return;
  if (shownPosition != QPoint(0, 0) && qMax(qAbs(globalPos.x() - shownPosition.x()),
                                            qAbs(globalPos.y() - shownPosition.y())) <= 2)
    return;
  const bool wasPending = request.pending && request.show;
  request = {true, true, globalPos};
  if (wasPending) return;
  showTimer.start(isVisible() ? 200 : delayMs);
  watchdogTimer.start();
}

void CToolTip::HideText() {
  if (request.pending && !request.show) return;
  Clear();
  showTimer.start(0);
}

void CToolTip::OnShowTimerTimeout() {
  if (!request.pending) return;
  if (request.show) {
    shownPosition = request.position;
    ComputeSize();
    setFixedSize(size_);
    QRect r(request.position + QPoint(12, 17), size_);
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect sg = screen ? screen->geometry() : r;
    if (!sg.contains(r)) {
      if (r.right() > sg.right()) r.moveLeft(request.position.x() - r.width() - 12);
      if (r.bottom() > sg.bottom()) r.moveTop(request.position.y() - r.height());
    }
    move(r.topLeft());
    if (isVisible()) update();
    else show();
  } else {
    hide();
    Clear();
    watchdogTimer.stop();
  }
  request = {false, false, QPoint(0, 0)};
}

void CToolTip::OnWatchdogTimerTimeout() {
  for (QWidget* w : {QApplication::activeWindow(), QApplication::focusWidget(), GUI_GetMainWindow()})
    if (w && w->rect().contains(w->mapFromGlobal(QCursor::pos()))) return;
  if (request.pending && !request.show) return;
  HideText();
}

void CToolTip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPalette pal = QApplication::palette();
  const QColor bg = pal.color(QPalette::ToolTipBase);
  QColor fg = pal.color(QPalette::ToolTipText);
  if (qAbs(bg.lightnessF() - fg.lightnessF()) < 0.2) fg = GUI_GetTextColor(true);
  p.fillRect(rect(), bg);
  const QRect body = GetBodyRect();
  if (!body.isEmpty()) {
    p.fillRect(body, bg);
    p.setPen(fg);
    p.drawText(body.adjusted(6, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, GetBodyText());
  }
  const QString header = GetHeaderText();
  QRect hr = GetTextRect(header);
  if (!hr.isEmpty()) {
    hr.setBottom(hr.bottom() + 7);
    hr.setRight(hr.left() + size_.width() + 11);
    p.fillRect(hr, bg);
    if (!names.isEmpty()) {
      p.setPen(GUI_ShiftColor(fg, 170));
      p.drawLine(hr.bottomLeft(), hr.bottomRight());
    }
    p.setPen(fg);
    p.drawText(hr.adjusted(6, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, header);
  }
  p.setPen(fg);
  const int x2 = GetColumnGap() + maxNameWidth;
  for (int i = 0; i < names.size(); ++i) {
    const int y = body.bottom() + 1 + i * lineSpacing;
    p.drawText(QRect(6, y, width(), lineSpacing), Qt::AlignLeft | Qt::AlignVCenter, names[i]);
    p.drawText(QRect(x2 + 6, y, width(), lineSpacing), Qt::AlignLeft | Qt::AlignVCenter, values.value(i));
  }
}
