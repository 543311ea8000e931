// messagebox.cpp: CMessageBox, its stored "do not show again" choices and the
// standard prompts.
#include "ui/widgets/messagebox.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDesktopServices>
#include <QFrame>
#include <QGuiApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include "foundation/app/appvars.h"
#include "foundation/app/cfg.h"
#include "foundation/app/log.h"
#include "foundation/data/ranges.h"
#include "foundation/text/fmt.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/widgets_hooks.h"

// A stored choice: bit 32 is the answer (set for No). A choice without expiry
// holds one of the two marks in bits 0-31 and nothing above bit 32. A timed
// choice holds its expiry in milliseconds since 1970: the low 32 bits in bits
// 0-31 and the rest from bit 33 on; the rest is never 0 for any date after
// February 1970, so a timed choice never reads as a mark or as "no choice".
static const U32 _NO_EXPIRY_1 = 0xFFFFFFFFu;
// Callers pass the period as signed hours, so -2 arrives here as 0xFFFFFFFE and -1 as 0xFFFFFFFF.
// Both mean a choice that never expires.
static const U32 _NO_EXPIRY_2 = 0xFFFFFFFEu;
static const U64 _ANSWER_NO_BIT = U64(1) << 32;

// Storing, loading, resetting and dropping choices all go through this one group, so every key
// found under it is treated as a stored choice.
static const QStringList _timeoutGroups = {"AppData", "MessageTimeouts"};

static I64 _SystemNowMs() { return QDateTime::currentMSecsSinceEpoch(); }

// Settings key of the choice stored for a text: the SHA-256 of the text, so
// two texts never share a choice. Keys of an older form (a decimal 32-bit
// hash) are never read, so such a box is asked again.
static QString _ChoiceKey(const QString& text) {
  // The key is 64 hex digits of the UTF-8 text. Any change to a prompt's wording, even a trailing
  // blank, gives a new key and the box is asked again.
  return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// True while Show or AskTrustProject runs its box. Both turn away a new request as long as it is
// set.
bool CMessageBox::BoxOpen = false;
// Owns its records: they are allocated in DeferNotification and deleted either by the next Show or
// after RunDeferredNotifications has delivered them.
QList<CMessageBox::DEFERRED_NOTIFICATION*> CMessageBox::DeferredNotifications;
I64 (*CMessageBox::NowMs)() = _SystemNowMs;
void (*CMessageBox::ExecHook)(CMessageBox* box) = nullptr;

// The shift by 33 drops the low word and the answer bit together, so a permanent Yes (0xFFFFFFFE)
// and a permanent No (0x1FFFFFFFE) both match.
static bool _IsPermanent(U64 value) {
  const U32 low = U32(value);
  return (value >> 33) == 0 && (low == _NO_EXPIRY_1 || low == _NO_EXPIRY_2);
}

static bool _IsValidChoice(U64 value, I64 now) {
  // 0 is what LoadChoiceForText returns for a missing or unreadable entry.
  if (value == 0) return false;
  if (_IsPermanent(value)) return true;
  // Closes the gap left for the answer bit: 0x317CFE56800 shifted right by 33 gives 0x18B, which
  // goes back to bit 32 and yields 0x18BCFE56800, or 1700000000000 ms. The answer bit falls out on
  // the way.
  const U64 expiry = (value >> 33 << 32) | (value & 0xFFFFFFFFu);
  // The comparison is strict, so a choice whose expiry equals the present millisecond has already
  // lapsed.
  return I64(expiry) > now;
}

CMessageBox::CMessageBox(QWidget* parent)
    : CDialog(parent, Qt::WindowFlags()), m_period(0), m_clickedButton(QDialogButtonBox::NoButton) {
  m_result = 0;
  BuildForm();
}

// Lays out icon and message on top, then a line, the buttons, a second line and the check box. The
// message text and the Ok/Cancel pair set here are only initial values, which Create replaces.
void CMessageBox::BuildForm() {
  if (objectName().isEmpty()) setObjectName("MessageBox");
  setWindowModality(Qt::ApplicationModal);
  setFocusPolicy(Qt::StrongFocus);
  resize(182, 126);
  setWindowTitle("Message");
  QVBoxLayout* verticalLayout = new QVBoxLayout(this);
  verticalLayout->setObjectName("verticalLayout");
  QMargins m = verticalLayout->contentsMargins();
  m.setBottom(6);
  verticalLayout->setContentsMargins(m);

  QFrame* frameMessage = new QFrame(this);
  frameMessage->setObjectName("frameMessage");
  frameMessage->setFrameShape(QFrame::NoFrame);
  QHBoxLayout* horizontalLayout_2 = new QHBoxLayout(frameMessage);
  horizontalLayout_2->setSpacing(12);
  horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
  horizontalLayout_2->addSpacerItem(new QSpacerItem(0, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  QFrame* frame_2 = new QFrame(frameMessage);
  frame_2->setObjectName("frame_2");
  frame_2->setFrameShape(QFrame::NoFrame);
  QHBoxLayout* horizontalLayout_4 = new QHBoxLayout(frame_2);
  horizontalLayout_4->setSpacing(9);
  horizontalLayout_4->setContentsMargins(0, 0, 0, 0);
  labelIcon = new QLabel(frame_2);
  labelIcon->setObjectName("labelIcon");
  horizontalLayout_4->addWidget(labelIcon);
  labelMessage = new QLabel("Clear all Breakpoints?", frame_2);
  labelMessage->setObjectName("labelMessage");
  labelMessage->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  labelMessage->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  horizontalLayout_4->addWidget(labelMessage);
  horizontalLayout_2->addWidget(frame_2);
  horizontalLayout_2->addSpacerItem(new QSpacerItem(500, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  verticalLayout->addWidget(frameMessage);

  QFrame* frame = new QFrame(this);
  frame->setObjectName("frame");
  frame->setFrameShape(QFrame::NoFrame);
  frame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  QHBoxLayout* horizontalLayout = new QHBoxLayout(frame);
  horizontalLayout->setSpacing(0);
  horizontalLayout->setContentsMargins(0, 0, 0, 0);
  verticalLayout->addWidget(frame);

  lineTop = new QFrame(this);
  lineTop->setObjectName("lineTop");
  lineTop->setFrameShape(QFrame::HLine);
  lineTop->setFrameShadow(QFrame::Sunken);
  verticalLayout->addWidget(lineTop);

  QFrame* frameButtons = new QFrame(this);
  frameButtons->setObjectName("frameButtons");
  frameButtons->setFrameShape(QFrame::NoFrame);
  QGridLayout* gridLayout = new QGridLayout(frameButtons);
  gridLayout->setHorizontalSpacing(3);
  gridLayout->setVerticalSpacing(9);
  gridLayout->setContentsMargins(0, 3, 0, 3);
  buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, frameButtons);
  buttonBox->setObjectName("buttonBox");
  buttonBox->setCenterButtons(true);
  gridLayout->addWidget(buttonBox, 1, 1);
  lineBottom = new QFrame(frameButtons);
  lineBottom->setObjectName("lineBottom");
  lineBottom->setFrameShape(QFrame::HLine);
  lineBottom->setFrameShadow(QFrame::Sunken);
  gridLayout->addWidget(lineBottom, 2, 1);
  checkBoxDoNotShowAgain = new QCheckBox("Do not show again", frameButtons);
  checkBoxDoNotShowAgain->setObjectName("checkBoxDoNotShowAgain");
  checkBoxDoNotShowAgain->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Maximum);
  checkBoxDoNotShowAgain->setFocusPolicy(Qt::TabFocus);
  checkBoxDoNotShowAgain->setLayoutDirection(Qt::LeftToRight);
  gridLayout->addWidget(checkBoxDoNotShowAgain, 3, 1);
  verticalLayout->addWidget(frameButtons);
  setTabOrder(buttonBox, checkBoxDoNotShowAgain);
}

// Strips the mnemonic mark because titles may come from action texts: "&Clear" becomes "   Clear".
// The leading blanks are padding, and LogUnanswered trims them off again.
QString CMessageBox::MakeTitle(const QString& title) {
  QString t = title.trimmed();
  t.remove('&');
  return "   " + t;
}

// Returns a configured box that has not been shown. The caller runs it and must delete it. Texts
// or defaults of single buttons can be changed only after this returns, since SetButtons rebuilds
// the buttons.
CMessageBox* CMessageBox::Create(const QString& title, const QString& text, I32 hours, const QString& iconName,
                                 QDialogButtonBox::StandardButtons buttons) {
  CMessageBox* box = new CMessageBox(GUI_GetMainWindow());
  WIDGETS_BindActions(box);
  box->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowTitleHint);
  box->SetButtons(QDialogButtonBox::Ok);
  box->m_period = 0;
  box->checkBoxDoNotShowAgain->hide();
  box->lineBottom->hide();
  box->resize(200, 0);
  connect(box->buttonBox, &QDialogButtonBox::clicked, box, &CMessageBox::OnButtonClicked);
  box->setWindowTitle(MakeTitle(title));
  // Kept exactly as given because it keys the stored choice. Exec reads it, so it has to be set
  // before the box runs.
  box->m_text = text;
  if (Qt::mightBeRichText(text)) {
    box->labelMessage->setTextFormat(Qt::RichText);
    box->labelMessage->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    box->labelMessage->setOpenExternalLinks(true);
  } else {
    // Set explicitly, as a label left to its default would judge the format by itself.
    box->labelMessage->setTextFormat(Qt::PlainText);
  }
  box->labelMessage->setText(text);
  const QPixmap& icon = GUI_GetPixmap(iconName, true);
  if (!icon.isNull()) box->labelIcon->setPixmap(icon);
  // Without a pixmap the label is hidden, so the layout gives it no room beside the message.
  box->labelIcon->setVisible(!icon.isNull());
  box->SetButtons(buttons);
  box->SetDoNotShowAgain(hours);
  return box;
}

// Replaces the whole set of buttons, gives them all the width of the widest (at least 25), and
// picks shortcuts and the default button. Texts set on earlier buttons are lost with them.
void CMessageBox::SetButtons(QDialogButtonBox::StandardButtons buttons) {
  buttonBox->setStandardButtons(buttons);
  const QList<QAbstractButton*> list = buttonBox->buttons();
  int width = 25;
  for (QAbstractButton* b : list) width = qMax(width, b->sizeHint().width());
  for (QAbstractButton* b : list) b->setMinimumWidth(width);
  buttonBox->setCenterButtons(list.size() <= 2);
  // Y and N work as plain keys, without a modifier.
  if (QPushButton* yes = buttonBox->button(QDialogButtonBox::Yes)) yes->setShortcut(QKeySequence(Qt::Key_Y));
  if (QPushButton* no = buttonBox->button(QDialogButtonBox::No)) no->setShortcut(QKeySequence(Qt::Key_N));
  // Ok is preferred as the default, then Yes. AskTrustProject moves the default to No afterwards.
  QPushButton* def = buttonBox->button(QDialogButtonBox::Ok);
  if (!def) def = buttonBox->button(QDialogButtonBox::Yes);
  if (def) {
    def->setDefault(true);
    def->setFocus();
  }
}

// Sets how long a ticked choice lasts. 0 means that none is stored, a negative -1 or -2 wraps to a
// no-expiry mark, and another value counts hours.
void CMessageBox::SetDoNotShowAgain(I32 hours) {
  m_period = U32(hours);
  // The preference hides only the check box and its line; m_period keeps its value. A hidden box
  // stays unticked, so a click then stores nothing.
  const bool visible = m_period != 0 && APPVAR_Get(PREF_DIALOG_SHOW_DNSA) != 0;
  checkBoxDoNotShowAgain->setVisible(visible);
  lineBottom->setVisible(visible);
  if (m_period == _NO_EXPIRY_1 || m_period == _NO_EXPIRY_2) {
    checkBoxDoNotShowAgain->setText("Do not show again");
  } else if (m_period == 24) {
    checkBoxDoNotShowAgain->setText("Do not show again today");
  } else {
    char buffer[100];
    FMT_Print(buffer, sizeof(buffer), "Do not show again for %d hours", I32(m_period));
    checkBoxDoNotShowAgain->setText(QString::fromUtf8(buffer));
  }
}

// Turns the button's role into the answer: Ok, Yes and Apply give 1, No gives 0, and other roles
// such as Cancel give 2. The button itself is kept too, because several buttons can share one
// role.
void CMessageBox::OnButtonClicked(QAbstractButton* button) {
  if (!button || !buttonBox) return;
  m_clickedButton = int(buttonBox->standardButton(button));
  int answer;
  switch (buttonBox->buttonRole(button)) {
    case QDialogButtonBox::AcceptRole:
    case QDialogButtonBox::YesRole:
    case QDialogButtonBox::ApplyRole: answer = 1; break;
    case QDialogButtonBox::NoRole: answer = 0; break;
    default:
      // Leaves before the check box is looked at, so a cancelled question is never remembered,
      // even with the box ticked. RestoreDefaults also lands here; AskYesNoDontShowAgain goes by
      // the clicked button instead.
      m_result = 2;
      close();
      return;
  }
  m_result = answer;
  if (checkBoxDoNotShowAgain->isChecked()) StoreChoice(answer);
  close();
}

// A missing entry and one that is no number both come back as 0, which _IsValidChoice takes as "no
// choice".
U64 CMessageBox::LoadChoiceForText(const QString& text) {
  bool ok = false;
  const U64 v = CFG_GetValue(_timeoutGroups, _ChoiceKey(text), 0).toULongLong(&ok);
  return ok ? v : 0;
}

U64 CMessageBox::LoadChoice() const { return LoadChoiceForText(m_text); }

// Does nothing for an empty text, which would give no usable key, or for a period of 0. An answer
// of 1 is stored as Yes and any other as No.
void CMessageBox::StoreChoice(int answer) {
  if (m_text.isEmpty() || m_period == 0) return;
  U64 value = answer == 1 ? 0 : _ANSWER_NO_BIT;
  if (m_period == _NO_EXPIRY_1 || m_period == _NO_EXPIRY_2) {
    value |= m_period;
  } else {
    // 3600000 is the milliseconds in an hour, so a period of 24 adds 86400000. The product is
    // formed in 64 bits.
    const U64 expiry = U64(NowMs()) + U64(m_period) * 3600000ull;
    // The high part moves to bit 33 to leave bit 32 to the answer. A No that expires at
    // 1700000000000 (0x18BCFE56800) is stored as 0x317CFE56800; the same expiry with Yes is
    // 0x316CFE56800.
    value |= (expiry & 0xFFFFFFFFull) | ((expiry >> 32) << 33);
  }
  CFG_SetValue(_timeoutGroups, _ChoiceKey(m_text), QVariant::fromValue<qulonglong>(value));
}

// Set by GUI_SetNoScreenRule.
static bool& _NoScreenRule() {
  // Handed out by reference, so GUI_SetNoScreenRule switches the rule by assigning to the call's
  // result.
  static bool on = false;
  return on;
}

bool CMessageBox::CanAsk() { return ExecHook || GUI_HasScreen(); }

// The answer a box nobody sees stands for: what every caller does with an
// unshown box (cancel where there is a Cancel, else no).
void CMessageBox::LogUnanswered() const {
  QString text = m_text;
  // Breaks become blanks, and simplified() then folds newlines and tabs, so the question fits on
  // one log line.
  text.replace(QLatin1String("<br>"), QLatin1String(" "));
  text = text.simplified();
  const QString title = windowTitle().trimmed();
  const QDialogButtonBox::StandardButtons buttons = buttonBox->standardButtons();
  // A box with neither Cancel nor No asks nothing, so its message is logged without an answer.
  if (!(buttons & (QDialogButtonBox::Cancel | QDialogButtonBox::No))) {
    LOG_GuiWarning(title + QStringLiteral(": ") + text);
    return;
  }
  // Cancel takes precedence where both exist. For the Yes/No/Cancel box of AskSaveDocument the log
  // says Cancel, which agrees with the fallback that prompt returns.
  const QString answer = (buttons & QDialogButtonBox::Cancel) ? QStringLiteral("Cancel") : QStringLiteral("No");
  // The three values are filled in by one arg() call, so a "%1" inside the message is not replaced
  // in turn.
  LOG_GuiWarning(QStringLiteral("%1: \"%2\" is not asked (there is no screen to answer it): %3")
                     .arg(title, text, answer));
}

// Runs the box without looking at stored choices and returns the clicked button. NoButton comes
// back when the dialog ends without a click.
int CMessageBox::RunModal() {
  // The hook comes before the screen test, so a box can be answered through it on a platform
  // without a screen.
  if (ExecHook) {
    ExecHook(this);
    return m_clickedButton;
  }
  if (_NoScreenRule() && !GUI_HasScreen()) {
    LogUnanswered();
    // Show recognises an unasked box by this value. The button stays NoButton, which
    // AskYesNoDontShowAgain maps to 2 and AskTrustProject to -1.
    m_result = NotShown;
    m_clickedButton = QDialogButtonBox::NoButton;
    return m_clickedButton;
  }
  exec();
  return m_clickedButton;
}

// Answers from the stored choice if one still applies, and otherwise runs the box. A stored choice
// is reported as Yes or No even where the box has only an Ok button.
int CMessageBox::Exec() {
  const U64 choice = LoadChoice();
  if (_IsValidChoice(choice, NowMs())) {
    const bool yes = (choice & _ANSWER_NO_BIT) == 0;
    m_result = yes ? 1 : 0;
    m_clickedButton = yes ? QDialogButtonBox::Yes : QDialogButtonBox::No;
    setResult(m_result);
    return m_clickedButton;
  }
  return RunModal();
}

// Creates, runs and deletes one box, and returns 1, 0, 2 or NotShown. A second call while a box is
// open returns at once and leaves permanentYes and the deferred list untouched.
int CMessageBox::Show(const QString& title, const QString& text, I32 hours, const QString& iconName,
                      QDialogButtonBox::StandardButtons buttons, int runDeferred, bool* permanentYes) {
  if (BoxOpen) return NotShown;
  CMessageBox* box = Create(title, text, hours, iconName, buttons);
  if (!box) return 2;
  // Drops notifications left from earlier, so the run at the end delivers only what was deferred
  // while this box was up.
  qDeleteAll(DeferredNotifications);
  DeferredNotifications.clear();
  BoxOpen = true;
  box->Exec();
  const int answer = box->m_result == NotShown ? NotShown : box->GetResult();
  BoxOpen = false;
  if (permanentYes) {
    // Read after Exec so that a choice made just now counts. The whole value is compared: a
    // permanent No has bit 32 set, 0x1FFFFFFFE for instance, and gives false.
    const U64 choice = box->LoadChoice();
    *permanentYes = choice == 0xFFFFFFFEull || choice == 0xFFFFFFFFull;
  }
  // BoxOpen is already cleared here, so a window that reacts to its notification can show a box of
  // its own.
  if (runDeferred == 1) RunDeferredNotifications();
  delete box;
  return answer;
}

// Returns 1 for Yes, 0 for No and 2 for anything else. Empty yesText or noText keeps the standard
// label, and a RestoreDefaults button among the buttons serves as a Yes that is remembered for
// good.
int CMessageBox::AskYesNoDontShowAgain(const QString& title, const QString& text, I32 hours,
                                       const QString& iconName, QDialogButtonBox::StandardButtons buttons,
                                       const QString& yesText, const QString& noText) {
  CMessageBox* box = Create(title, text, hours, iconName, buttons);
  if (!box) return 0;
  if (!yesText.isEmpty())
    if (QPushButton* b = box->buttonBox->button(QDialogButtonBox::Yes)) b->setText(yesText);
  if (!noText.isEmpty())
    if (QPushButton* b = box->buttonBox->button(QDialogButtonBox::No)) b->setText(noText);
  if (QPushButton* b = box->buttonBox->button(QDialogButtonBox::RestoreDefaults))
    b->setText("    Yes and do not show again    ");
  box->buttonBox->setCenterButtons(true);
  const int clicked = box->Exec();
  int result;
  if (clicked == QDialogButtonBox::Yes) {
    result = 1;
  } else if (clicked == QDialogButtonBox::No) {
    result = 0;
  } else if (clicked == QDialogButtonBox::RestoreDefaults) {
    // The period is overridden first, since StoreChoice would otherwise give the answer the box's
    // hours, or store nothing when they are 0.
    box->m_period = _NO_EXPIRY_2;
    box->StoreChoice(1);
    result = 1;
  } else {
    result = 2;
  }
  delete box;
  return result;
}

// Forgets permanent choices as well as timed ones, so every question is asked again.
void CMessageBox::ResetAllTimeouts() {
  for (const QString& key : CFG_GetChildKeys(_timeoutGroups)) CFG_RemoveKey(_timeoutGroups, key);
}

void CMessageBox::DropExpiredTimeouts() {
  // Read once, so all entries are judged against the same moment.
  const I64 now = NowMs();
  for (const QString& key : CFG_GetChildKeys(_timeoutGroups)) {
    bool ok = false;
    const U64 value = CFG_GetValue(_timeoutGroups, key, 0).toULongLong(&ok);
    if (!ok || !_IsValidChoice(value, now)) CFG_RemoveKey(_timeoutGroups, key);
  }
}

// The list owns the new record but only borrows the window it points to.
void CMessageBox::DeferNotification(CWindow* window, int id) {
  DeferredNotifications.append(new DEFERRED_NOTIFICATION{window, id});
}

void CMessageBox::RunDeferredNotifications() {
  QList<DEFERRED_NOTIFICATION*> taken;
  // The list is emptied before the first call, because a receiver may defer again or open a box
  // through Show, which deletes whatever the shared list holds. Records added meanwhile wait for a
  // later run.
  taken.swap(DeferredNotifications);
  for (DEFERRED_NOTIFICATION* n : taken)
    WIDGETS_PopupClosed(n->window, n->id);
  qDeleteAll(taken);
}

// ---------------------------------------------------------------------------
// Standard prompts
// ---------------------------------------------------------------------------

typedef QDialogButtonBox _B;

// A prompt that could not be shown (another box is open) answers the
// question's safe answer: keep the document, overwrite and clear nothing.
static int _Prompt(const QString& title, const QString& text, QDialogButtonBox::StandardButtons buttons,
                   const QString& icon, I32 hours, int safeAnswer, bool* permanentYes = nullptr) {
  const int answer = CMessageBox::Show(title, text, hours, icon, buttons, 1, permanentYes);
  // Show returns early without writing the flag when another box is open, so it is given a
  // definite value here.
  if (answer == CMessageBox::NotShown && permanentYes) *permanentYes = false;
  return answer == CMessageBox::NotShown ? safeAnswer : answer;
}

// The first two match the answers OnButtonClicked gives for No and Cancel. _NONE is for boxes with
// only Ok: _Prompt then passes NotShown on to the caller.
static const int _NO = 0, _CANCEL = 2, _NONE = CMessageBox::NotShown;

int CMessageBox::ShowInformation(const QString& title, const QString& text) {
  return _Prompt(title, text, _B::Ok, QString(), 0, _NONE);
}

// The -2 offers a choice without expiry. It remembers either answer, so a ticked No makes later
// calls return 0 without asking.
int CMessageBox::AskClearSamplingData() {
  return _Prompt("Edit Data Sampling", "This action requires sampling data to be cleared. Continue?",
                 _B::Yes | _B::No, "question-48.png", -2, _NO);
}

int CMessageBox::ShowSettingNotEditable(const QString& settingName) {
  return _Prompt(QString("<Setting>").replace("<Setting>", settingName),
                 "This setting cannot be edited while debugging", _B::Ok, "info-48.png", 0, _NONE);
}

int CMessageBox::AskStopDebugging() {
  return _Prompt("Stop Debugging", "Close this Session?", _B::Yes | _B::No, "control-power-red.png", 0, _NO);
}

// With 0 hours no choice is stored, so the question comes up each time. When it cannot be asked
// the answer is Cancel (2), which neither saves nor discards.
int CMessageBox::AskSaveDocument(const QString& fileName) {
  return _Prompt("Save Document Changes?", QString("<filename> is modified. Save changes?").replace("<filename>", fileName),
                 _B::Yes | _B::No | _B::Cancel, "document-pencil-32.png", 0, _CANCEL);
}

int CMessageBox::AskSaveModifiedDocuments(const QStringList& names) {
  const QString text =
      "The following documents are modified:\n\n" + names.join("\n") + "\n\nSave all changes before closing?";
  return _Prompt("Save Document Changes?", text, _B::Yes | _B::No | _B::Cancel, "document-pencil-32.png", 0,
                 _CANCEL);
}

int CMessageBox::ConfirmOverwrite(const QString& fileName) {
  return _Prompt("Confirm Overwrite",
                 QString("<filename> already exists.\nDo you want to replace it?").replace("<filename>", fileName),
                 _B::Yes | _B::No, "warning-48.png", 0, _NO);
}

// alsoExternal changes only the wording. A result of 1 means reload, and No is the fallback.
int CMessageBox::AskReloadDocument(const QString& fileName, bool alsoExternal) {
  QString text = alsoExternal ? "<filename>\n\nThis document has been modified within Zelta and has also been "
                                "modified externally.\n\nDo you want Zelta to reload this document?"
                              : "<filename>\n\nThis document has been modified within Zelta.\n\nDo you want to "
                                "reload it from disk?";
  return _Prompt("Confirm Overwrite", text.replace("<filename>", fileName), _B::Yes | _B::No, "warning-48.png", 0,
                 _NO);
}

// Only kind 1 asks something, and 1 then means stop the session. The other kinds show a notice,
// with kind 2 adding that the session has stopped.
int CMessageBox::ShowUtilError(const QString& text, int kind) {
  if (kind == 1)
    return _Prompt("Util.Error", text + "\n\nStop the debug session?", _B::Yes | _B::No, "exclamation-red.png", 0,
                   _NO);
  if (kind == 2)
    return _Prompt("Util.Error", text + "\n\nDebug session stopped", _B::Ok, "exclamation-red.png", 0, _NONE);
  return _Prompt("Util.Error", text, _B::Ok, "exclamation-red.png", 0, _NONE);
}

// The symbol's name is part of the text and so of the key: a notice dismissed for one symbol still
// appears for another.
int CMessageBox::ShowBreakAtSymbolUnknown() {
  const QString text = QString("Symbol <name> is unknown. Program halts at first instruction.")
                           .replace("<name>", WIDGETS_GetSysVarText(VAR_BREAK_AT_THIS_SYMBOL));
  return _Prompt("Break at Symbol", text, _B::Ok, "info-48.png", -2, _NONE);
}

// With a postfix, "Clear &All" and "in Watch" give "Clear all in Watch? ". Without one, the action
// text is used as it stands with a question mark added. The result also keys the stored choice.
QString CMessageBox::MakeClearQuestion(const QString& actionText, const QString& postfix) {
  if (postfix.isEmpty()) return actionText + "?";
  QString q = actionText + " " + postfix;
  q.replace("All", "all");
  q.remove('&');
  return q + "? ";
}

int CMessageBox::AskClear(const QString& actionText, const QString& postfix) {
  return _Prompt(actionText, MakeClearQuestion(actionText, postfix), _B::Yes | _B::No, "broom.png", -2, _NO);
}

// Climbs from the action's parent widget and takes the postfix of the nearest one that supplies
// it. The walk stops before the window itself. A null action asks plainly "Clear?", and a parent
// that is no widget leaves the postfix empty.
int CMessageBox::ConfirmClear(QAction* action) {
  if (!action) return AskClear("Clear", QString());
  QString postfix;
  QWidget* w = qobject_cast<QWidget*>(action->parent());
  for (; w && !w->isWindow(); w = w->parentWidget()) {
    QString p;
    if (WIDGETS_ClearPostfix(w, &p)) {
      postfix = p;
      break;
    }
  }
  return AskClear(action->text(), postfix);
}

// Fills the placeholders of a template in one pass: a file name that
// itself holds a placeholder's text stays as the target gave it.
static QString _FillPlaceholders(const QString& text, const QList<QPair<QString, QString>>& values) {
  QString out;
  int at = 0;
  while (at < text.size()) {
    bool filled = false;
    if (text[at] == '<') {
      for (const auto& v : values) {
        if (QStringView(text).mid(at).startsWith(v.first)) {
          out += v.second;
          // Moves past the placeholder in the template, while the value goes only to the output
          // and is never scanned. A file called "<fileop>" therefore appears under that name.
          at += v.first.size();
          filled = true;
          break;
        }
      }
    }
    // Also copies a '<' that begins no known placeholder. Each round advances by at least one
    // character, so the loop ends.
    if (!filled) out += text[at++];
  }
  return out;
}

// A source name selects the wording with two files. The finished text keys the stored choice, so a
// remembered answer covers just this combination of names and operation.
QString CMessageBox::MakeSemihostingText(const QString& fileName, const QString& fromFileName,
                                         const QString& operation) {
  if (!fromFileName.isEmpty())
    return _FillPlaceholders(
        "The target application tries to <fileop>.\nThis is potentially insecure and could harm your host "
        "system.\n\nDo you want to perform this operation?\n\nFrom:\t<from_filename>\nTo:  \t<to_filename>",
        {{"<from_filename>", fromFileName}, {"<to_filename>", fileName}, {"<fileop>", operation}});
  return _FillPlaceholders(
      "The target application tries to <fileop>.\nThis is potentially insecure and could harm your host "
      "system.\n\nDo you want to perform this operation?\n\nFilename: <filename>",
      {{"<filename>", fileName}, {"<fileop>", operation}});
}

// permanentYes tells the caller whether a Yes without expiry is on record, whether it was given
// now or earlier.
int CMessageBox::ConfirmSemihostingFileOp(const QString& fileName, const QString& fromFileName,
                                          const QString& operation, bool* permanentYes) {
  return _Prompt("Unsafe semihosting request", MakeSemihostingText(fileName, fromFileName, operation),
                 _B::Yes | _B::No, "warning-48.png", -2, _NO, permanentYes);
}

// Uses RunModal rather than Exec, so no stored choice can answer for the user, and the 0 hours
// keep the check box hidden. Nothing is stored here: "Always" is only reported, as 3.
int CMessageBox::AskTrustProject(const QString& projectFile, const QString& folder, const QString& what) {
  if (BoxOpen) return -1;
  const QString text = QStringLiteral("The project %1 wants to %2.\n\nA project from someone else can harm your "
                                      "computer this way. Allow this project to run programs and load "
                                      "libraries?\n\n\"Always\" trusts every project in %3.")
                           .arg(projectFile, what, folder);
  CMessageBox* box = Create(QStringLiteral("Trust Project?"), text, 0, QStringLiteral("warning-48.png"),
                            _B::Yes | _B::No | _B::YesToAll);
  if (!box) return -1;
  if (QPushButton* b = box->buttonBox->button(_B::YesToAll)) b->setText(QStringLiteral("Always for this folder"));
  // Overrides the default that SetButtons gave to Yes, so pressing Enter refuses.
  if (QPushButton* b = box->buttonBox->button(_B::No)) {
    b->setDefault(true);
    b->setFocus();
  }
  BoxOpen = true;
  const int clicked = box->RunModal();
  BoxOpen = false;
  delete box;
  RunDeferredNotifications();
  // Goes by the button because Yes and YesToAll share a role, and the box's result would be 1 for
  // both.
  if (clicked == _B::Yes) return 1;
  if (clicked == _B::YesToAll) return 3;
  return clicked == _B::No ? 0 : -1;
}

// The platform name is empty while no application object exists, and that counts as having no
// screen.
bool GUI_HasScreen() {
  const QString platform = QGuiApplication::platformName();
  return !platform.isEmpty() && platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

namespace {

// Cancels the modal dialogs shown while nobody can answer. A dialog is
// cancelled from its own modal loop: the first wait for events after its
// show event is that loop's (a close delivered earlier, while the dialog
// lays itself out, would leave its loop waiting for good).
class CUnansweredDialogs : public QObject {
 public:
  // Needs the application's event dispatcher, so it may only be created once qApp exists.
  // GUI_SetNoScreenRule checks for that.
  CUnansweredDialogs() {
    m_waits = connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
                      &CUnansweredDialogs::CancelShown);
  }
  ~CUnansweredDialogs() override { disconnect(m_waits); }
  // Only watches: it returns false throughout, so events go on to their receivers. Message boxes
  // are left out because RunModal deals with them before they are shown.
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::Show || !o->isWidgetType()) return false;
    QDialog* d = qobject_cast<QDialog*>(o);
    // A progress dialog asks nothing: cancelling it would cancel its work.
    if (d && d->isWindow() && d->isModal() && !qobject_cast<CMessageBox*>(d) && !qobject_cast<QProgressDialog*>(d) &&
        !m_shown.contains(d))
      m_shown.append(d);
    return false;
  }

 private:
  void CancelShown() {
    for (qsizetype i = 0; i < m_shown.size();) {
      QPointer<QDialog> d = m_shown.at(i);
      // The pointer turns null when its dialog is destroyed, and a hidden dialog no longer needs
      // an answer. Both entries are dropped.
      if (!d || !d->isVisible()) {
        m_shown.removeAt(i);
        continue;
      }
      // A dialog lying under another modal one keeps its place and is cancelled at a later wait,
      // once it is the active one.
      if (d != QApplication::activeModalWidget()) {
        ++i;
        continue;
      }
      // Taken off before the cancel so that it is requested once per showing. The filter adds the
      // dialog again if it is shown again.
      m_shown.removeAt(i);
      QString title = d->windowTitle().trimmed();
      if (title.isEmpty()) title = d->objectName();
      LOG_GuiWarning(QStringLiteral("The dialog \"%1\" is cancelled: there is no screen to answer it").arg(title));
      // Queued, so reject() runs from the event loop and not inside the dispatcher's signal.
      QMetaObject::invokeMethod(d, "reject", Qt::QueuedConnection);
    }
  }
  QList<QPointer<QDialog>> m_shown;
  QMetaObject::Connection m_waits;
};

CUnansweredDialogs* _unanswered = nullptr;

}  // namespace

void GUI_SetNoScreenRule(bool on) {
  _NoScreenRule() = on;
  // The flag above is set in any case. Without an application only the filter is left out, and a
  // later call installs it. A call that changes nothing returns here, so the filter is never
  // installed twice.
  if (on == (_unanswered != nullptr) || !qApp) return;
  if (on) {
    _unanswered = new CUnansweredDialogs;
    qApp->installEventFilter(_unanswered);
  } else {
    qApp->removeEventFilter(_unanswered);
    delete _unanswered;
    _unanswered = nullptr;
  }
}

// Null pointers become empty texts. The 0 for runDeferred means that no deferred notifications are
// delivered from here, and nothing is shown when another box is already open.
void GUI_ShowErrorBox(const char* title, const char* text) {
  CMessageBox::Show(QString::fromUtf8(title ? title : ""), QString::fromUtf8(text ? text : ""), 0,
                    "exclamation-red.png", QDialogButtonBox::Ok, 0, nullptr);
}
