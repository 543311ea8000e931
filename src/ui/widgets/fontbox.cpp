// fontbox.cpp: CFontBox.
#include "ui/widgets/fontbox.h"

#include <QComboBox>
#include <QFontDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include "foundation/text/str.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/style.h"
#include "ui/widgets/widgets_hooks.h"

// Lets the user pick a font slot in a combo box, change its font through a dialog or reset it.
// SetFonts fills the combo box with slot ids as item data, and OnCurrentFontChanged redraws the
// rest of the box from the selected id. Both buttons end in ApplyFont, which stores the font,
// refreshes the box and then issues the edit command. Ids below 0 mean "no slot" and end the
// handlers early, while _IsSlot guards the look-ups in FontTable against ids beyond its end.
static bool _IsSlot(int slot) { return slot >= 0 && slot < FONT_COUNT; }

CFontBox::CFontBox(QWidget* parent) : QGroupBox(parent) {
  if (objectName().isEmpty()) setObjectName("FontBox");
  resize(496, 68);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  setAutoFillBackground(true);
  setFlat(true);
  setWindowTitle("Font Box");
  setTitle("Fonts");
  QVBoxLayout* verticalLayout = new QVBoxLayout(this);
  verticalLayout->setSpacing(7);
  verticalLayout->setContentsMargins(11, 11, 11, 11);
  frameOuter = new QFrame(this);
  frameOuter->setObjectName("frameOuter");
  frameOuter->setFrameShape(QFrame::NoFrame);
  frameOuter->setFrameShadow(QFrame::Raised);
  frameOuter->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  QHBoxLayout* horizontalLayout = new QHBoxLayout(frameOuter);
  horizontalLayout->setSpacing(7);
  horizontalLayout->setContentsMargins(0, 0, 0, 0);
  comboBoxFont = new QComboBox(frameOuter);
  comboBoxFont->setObjectName("comboBoxFont");
  QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Expanding);
  sp.setHorizontalStretch(25);
  comboBoxFont->setSizePolicy(sp);
  comboBoxFont->addItem("Text");
  horizontalLayout->addWidget(comboBoxFont);
  frameFontChooser = new QFrame(frameOuter);
  frameFontChooser->setObjectName("frameFontChooser");
  frameFontChooser->setFrameShape(QFrame::StyledPanel);
  frameFontChooser->setFrameShadow(QFrame::Sunken);
  frameFontChooser->setLineWidth(1);
  frameFontChooser->setMidLineWidth(0);
  // setSizePolicy copies the policy, so the same object can serve twice. The stretches 25 and 75
  // share the width about 1 to 3.
  sp.setHorizontalStretch(75);
  frameFontChooser->setSizePolicy(sp);
  QHBoxLayout* horizontalLayout_4 = new QHBoxLayout(frameFontChooser);
  horizontalLayout_4->setSpacing(0);
  horizontalLayout_4->setContentsMargins(0, 0, 0, 0);
  editBoxFont = new QLineEdit(" Courier New,  9pt,   Bold", frameFontChooser);
  editBoxFont->setObjectName("editBoxFont");
  editBoxFont->setReadOnly(true);
  editBoxFont->setFrame(false);
  editBoxFont->setFocusPolicy(Qt::NoFocus);
  editBoxFont->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  editBoxFont->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  horizontalLayout_4->addWidget(editBoxFont);
  buttonSelectFont = new QToolButton(frameFontChooser);
  buttonSelectFont->setObjectName("buttonSelectFont");
  buttonSelectFont->setText("...");
  buttonSelectFont->setToolTip("Choose via Dialog");
  buttonSelectFont->setIcon(GUI_GetIcon("pencil.png"));
  buttonSelectFont->setToolButtonStyle(Qt::ToolButtonTextOnly);
  buttonSelectFont->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  horizontalLayout_4->addWidget(buttonSelectFont);
  buttonResetFont = new QToolButton(frameFontChooser);
  buttonResetFont->setObjectName("buttonResetFont");
  buttonResetFont->setText("Reset");
  buttonResetFont->setIcon(GUI_GetIcon("reset-11.png"));
  buttonResetFont->setIconSize(QSize(14, 14));
  buttonResetFont->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  horizontalLayout_4->addWidget(buttonResetFont);
  horizontalLayout->addWidget(frameFontChooser);
  verticalLayout->addWidget(frameOuter);

  WIDGETS_BindActions(this);
  GUI_SetBackgroundRole(editBoxFont, QPalette::Window);
  connect(buttonSelectFont, &QToolButton::clicked, this, &CFontBox::OnButtonSelectFontClicked);
  connect(buttonResetFont, &QToolButton::clicked, this, &CFontBox::OnButtonResetFontClicked);
  // Connected after the placeholder item was added: the first item of an empty combo box becomes
  // current and would already call the slot here.
  connect(comboBoxFont, qOverload<int>(&QComboBox::currentIndexChanged), this, &CFontBox::OnCurrentFontChanged);
}

void CFontBox::SetFonts(const QList<int>& slotIds) {
  // Clearing and filling change the current index several times. The signals are held back and the
  // box is refreshed once, by the explicit call at the end.
  const QSignalBlocker block(comboBoxFont);
  comboBoxFont->clear();
  for (int slot : slotIds)
    comboBoxFont->addItem(" " + (_IsSlot(slot) ? QString(FontTable[slot].displayName) : QString()), slot);
  // The height depends on the items, so it is set after filling. With a line height of 16 and a
  // combo box hint of 22 it is max(26, 24) = 26.
  frameOuter->setFixedHeight(qMax(GUI_GetLineHeight(FONT_APP) + 10, comboBoxFont->sizeHint().height() + 2));
  OnCurrentFontChanged();
}

int CFontBox::GetCurrentFontId() const { return GUI_GetComboCurrentId(comboBoxFont); }

void CFontBox::OnCurrentFontChanged() {
  const bool any = comboBoxFont->count() > 0;
  comboBoxFont->setEnabled(any);
  frameFontChooser->setEnabled(any);
  // Goes through all items, not just the current one, so that the weight in the list shows which
  // slots differ from their default font. Setting a font role leaves the current index alone, so
  // this does not call the slot again.
  for (int i = 0; i < comboBoxFont->count(); ++i) {
    const int slot = comboBoxFont->itemData(i, Qt::UserRole).toInt();
    QFont f = comboBoxFont->font();
    const bool changed = _IsSlot(slot) && GUI_FontsDiffer(GUI_GetFont(slot), GUI_GetDefaultFont(slot));
    f.setWeight(GUI_WeightFromLegacy(changed ? 80 : 50));
    comboBoxFont->setItemData(i, f, Qt::FontRole);
  }
  comboBoxFont->update();
  const int slot = GetCurrentFontId();
  // An empty box and the constructor's placeholder, which has no item data, both give -1 and keep
  // the text shown so far.
  if (slot < 0) return;
  editBoxFont->setText(" " + GUI_FontToString(slot));
  buttonResetFont->setEnabled(GUI_IsFontModified(slot));
  comboBoxFont->setToolTip(_IsSlot(slot) ? QString(FontTable[slot].description) : QString());
}

void CFontBox::OnButtonSelectFontClicked() {
  // The slot is read before the dialog runs its own event loop, so the chosen font goes to the
  // slot it was opened for.
  const int slot = GetCurrentFontId();
  if (slot < 0) return;
  QFontDialog* dialog = new QFontDialog(GUI_GetFont(slot), this);
  dialog->resize(dialog->width(), int(dialog->height() * 1.5));
  if (dialog->exec() == QDialog::Accepted) ApplyFont(slot, dialog->selectedFont());
  delete dialog;
}

void CFontBox::OnButtonResetFontClicked() {
  const int slot = GetCurrentFontId();
  if (slot < 0) return;
  // The reset comes first. ApplyFont then reads back the font the slot has now and sends it on by
  // the same path as a chosen one.
  if (_IsSlot(slot)) GUI_ResetFont(slot, false);
  ApplyFont(slot, GUI_GetFont(slot));
}

void CFontBox::ApplyFont(int slot, const QFont& font) {
  // The font must be stored first, because the refresh and the command text both read it back from
  // the slot. simplified() turns a text such as " Courier New,  9pt,   Bold" into "Courier New,
  // 9pt, Bold" before it is quoted.
  GUI_SetFont(slot, font, true);
  OnCurrentFontChanged();
  WIDGETS_ExecuteCommand(CMD_EDIT_FONT, {_IsSlot(slot) ? QString(FontTable[slot].name) : QString(),
                                         STR_QuoteString(GUI_FontToString(slot).simplified())});
}
