// statusbar.cpp: the status bar (its form is statusbar.ui), its stored state and the coalescing
// display update, and the takeover of temporary messages.
#include "ui/mainwindow/statusbar.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <climits>
#include "proginfo/dataload.h"

// --- status bar --------------------------------------------------------------

QPointer<CStatusBar> CStatusBar::s_instance;

CStatusBar* CStatusBar::Instance(QWidget* parent) {
  if (!s_instance) s_instance = new CStatusBar(parent);
  return s_instance;
}

CStatusBar* CStatusBar::Existing() { return s_instance; }

namespace {

// The window's status tips pass through the bar's own showMessage: the
// toolkit's call is not virtual, and its empty tip, which ends a hover,
// would be dropped once the bar has taken the text over.
class _StatusTipFilter : public QObject {
 public:
  explicit _StatusTipFilter(CStatusBar* bar) : QObject(bar), m_bar(bar) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::StatusTip) return false;
    m_bar->showMessage(static_cast<QStatusTipEvent*>(event)->tip());
    return true;
  }

 private:
  CStatusBar* m_bar;
};

}  // namespace

CStatusBar::CStatusBar(QWidget* parent)
    : QStatusBar(parent),
      m_timer(nullptr),
      m_ui(),
      m_container(nullptr),
      m_progressValue(0),
      m_progressMaximum(0),
      m_progressMinimum(0),
      m_statusText("Ready"),
      m_connectionInfo("Disconnected"),
      m_activeWinStatus("Ln 0  Ch 0"),
      m_canceled(false),
      m_progressShown(false),
      m_endRequested(false),
      m_updateCount(0) {
  m_container = new QWidget(this);
  m_ui.setupUi(m_container);
  setContentsMargins(0, 0, 0, 0);
  m_container->setMinimumHeight(m_container->fontMetrics().height() + 3);
  addWidget(m_container, 1);
  m_timer = new QTimer(this);
  m_timer->setInterval(50);
  m_timer->setSingleShot(true);
  connect(m_timer, &QTimer::timeout, this, &CStatusBar::OnTimerTimeout);
  connect(this, &QStatusBar::messageChanged, this, &CStatusBar::OnTempStatusMsgChanged);
  if (parent) parent->installEventFilter(new _StatusTipFilter(this));
  m_timer->start();
}

CStatusBar::~CStatusBar() = default;

void CStatusBar::_Schedule() {
  // A running timer is not restarted: a change never postpones a due update.
  if (!m_timer->isActive()) m_timer->start();
}

void CStatusBar::SetProgressValue(int Value) {
  m_progressValue = Value;
  _Schedule();
}

int CStatusBar::GetProgressValue() { return m_ui.progressBar->value(); }

int CStatusBar::GetWindowActionTextWidth() { return width() - m_ui.frameConnectionInfo->width() - 200; }

void CStatusBar::StartProgress(int Minimum, int Maximum, bool StartDelayed) {
  m_progressMinimum = Minimum;
  m_progressMaximum = Maximum;
  m_progressValue = Minimum;
  m_canceled = false;
  m_endRequested = false;
  m_progressShown = true;
  if (StartDelayed) _Schedule();
  else OnTimerTimeout();
}

void CStatusBar::StartProgress(int Minimum, int Maximum) { StartProgress(Minimum, Maximum, true); }

void CStatusBar::EndProgress() {
  m_canceled = false;
  m_endRequested = true;
  _Schedule();
}

bool CStatusBar::WasCanceled() { return m_canceled; }

void CStatusBar::SetStatusMessage(QString Message) {
  if (Message == m_statusText) return;
  m_statusText = Message;
  _Schedule();
}

void CStatusBar::SetProgressMessage(QString Message) {
  m_progressText = Message;
  _Schedule();
}

void CStatusBar::SetConnectionInfo(QString Info) {
  m_connectionInfo = Info;
  _Schedule();
}

void CStatusBar::SetActiveWindowStatus(QString Text) {
  m_activeWinStatus = Text;
  _Schedule();
}

void CStatusBar::SetFont(QFont Font) {
  setFont(Font);
  for (QWidget* widget : findChildren<QWidget*>()) widget->setFont(Font);
}

void CStatusBar::showMessage(const QString& text, int timeout) {
  if (text.isEmpty()) OnTempStatusMsgChanged(text);
  else QStatusBar::showMessage(text, timeout);
}

void CStatusBar::OnTempStatusMsgChanged(const QString& Message) {
  // The signal passes the bar's own message, which clearing empties; the
  // clearing also stops the bar's own expiry timer and signals once more
  // with an empty text.
  const QString copy = Message;
  clearMessage();
  m_tempText = copy;
  _Schedule();
}

void CStatusBar::OnButtonCancelClicked() { m_canceled = true; }

void CStatusBar::OnTimerTimeout() {
  if (m_endRequested) {
    m_endRequested = false;
    m_progressShown = false;
  }
  UpdateDisplay();
}

void CStatusBar::UpdateDisplay() {
  ++m_updateCount;
  QProgressBar* bar = m_ui.progressBar;
  // A bar whose window is not on screen reports itself hidden; then a hidden
  // state is left as it is.
  if (m_progressShown != bar->isVisible()) bar->setVisible(m_progressShown);
  QString message;
  if (m_progressShown && !m_progressText.isEmpty()) message = m_progressText;
  else if (!m_tempText.isEmpty()) message = m_tempText;
  else message = m_statusText;
  if (m_ui.labelStatus->text() != message) m_ui.labelStatus->setText(message);
  if (m_ui.labelConnectionInfo->text() != m_connectionInfo) m_ui.labelConnectionInfo->setText(m_connectionInfo);
  if (m_ui.labelWindowStatus->text() != m_activeWinStatus) {
    m_ui.labelWindowStatus->setText(m_activeWinStatus);
    m_ui.labelWindowStatus->setMinimumWidth(20);
  }
  if (bar->minimum() != m_progressMinimum || bar->maximum() != m_progressMaximum)
    bar->setRange(m_progressMinimum, m_progressMaximum);
  if (bar->value() != m_progressValue) bar->setValue(m_progressValue);
}

// --- plain functions ---------------------------------------------------------

void STATUSBAR_StartProgress(int Minimum, int Maximum, QString Message) {
  CStatusBar* bar = CStatusBar::Instance();
  bar->SetProgressMessage(Message);
  bar->StartProgress(Minimum, Maximum);
}

void STATUSBAR_SetProgressValue(int Value) { CStatusBar::Instance()->SetProgressValue(Value); }

void STATUSBAR_EndProgress() { CStatusBar::Instance()->EndProgress(); }

// The loader counts bytes, which may pass an int's range: its values are
// shifted right until the whole range fits.
static int _fileShift = 0;

static int _FileValue(I64 value) { return int(value >> _fileShift); }

static void _FileSetMessage(const QString& text) {
  if (CStatusBar* bar = CStatusBar::Existing()) bar->SetProgressMessage(text);
}

static void _FileStart(I64 minimum, I64 maximum, bool deferred) {
  _fileShift = 0;
  while ((maximum >> _fileShift) > INT_MAX || (minimum >> _fileShift) < INT_MIN) ++_fileShift;
  if (CStatusBar* bar = CStatusBar::Existing()) bar->StartProgress(_FileValue(minimum), _FileValue(maximum), deferred);
}

static void _FileSetValue(I64 value) {
  if (CStatusBar* bar = CStatusBar::Existing()) bar->SetProgressValue(_FileValue(value));
}

static void _FileEnd() {
  if (CStatusBar* bar = CStatusBar::Existing()) bar->EndProgress();
}

const VxFile::FILEWORKER_PROGRESS* STATUSBAR_GetFileWorkerProgress() {
  static const VxFile::FILEWORKER_PROGRESS sink = {_FileSetMessage, _FileStart, _FileSetValue, _FileEnd};
  return &sink;
}
