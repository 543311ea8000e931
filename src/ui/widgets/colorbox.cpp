// colorbox.cpp: CColorBox.
#include "ui/widgets/colorbox.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMap>
#include <QToolButton>
#include <QVBoxLayout>
#include "ui/widgets/helpers.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/style.h"
#include "ui/widgets/widgets_hooks.h"

// A group box for viewing and editing entries of the global ColorTable: a combo box picks the
// colour, a swatch shows it, and two buttons choose or reset it. SetColors fills the combo box,
// storing each colour's id as item data, and the current item's id drives everything else. Both
// buttons end in ApplyColor, which stores the colour, refreshes the widgets and issues an edit
// command. OnCurrentColorChanged is the shared refresh, run on selection, refill and edit alike.
// Ids outside the table are tolerated by testing them before each direct table access.
static bool _IsColorId(int id) { return id >= 0 && id < COLOR_COUNT; }

// The range test comes first so that a bad id never indexes the table; such an id counts as
// unchanged.
static bool _IsColorChanged(int id) {
  return _IsColorId(id) && ColorTable[id].current != ColorTable[id].defaultValue;
}

// Builds the widgets in code and connects the signals last, so that filling the combo box here
// cannot call the refresh slot before the swatch and buttons exist.
CColorBox::CColorBox(QWidget* parent) : QGroupBox(parent) {
  if (objectName().isEmpty()) setObjectName("ColorBox");
  resize(391, 68);
  setFlat(true);
  setWindowTitle("Color Box");
  setTitle("Colors");
  QVBoxLayout* verticalLayout = new QVBoxLayout(this);
  verticalLayout->setSpacing(7);
  verticalLayout->setContentsMargins(11, 11, 11, 11);
  frameOuter = new QFrame(this);
  frameOuter->setObjectName("frameOuter");
  frameOuter->setFrameShape(QFrame::NoFrame);
  frameOuter->setFrameShadow(QFrame::Raised);
  frameOuter->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  QHBoxLayout* horizontalLayout = new QHBoxLayout(frameOuter);
  horizontalLayout->setSpacing(7);
  horizontalLayout->setContentsMargins(0, 0, 0, 0);
  comboBoxColor = new QComboBox(frameOuter);
  comboBoxColor->setObjectName("comboBoxColor");
  QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Preferred);
  sp.setHorizontalStretch(65);
  comboBoxColor->setSizePolicy(sp);
  // These entries carry no colour id; SetColors clears them before adding its own.
  comboBoxColor->addItems({"Change Level 1", "Change Level 2", "Change Level 3", "PC Line Background"});
  horizontalLayout->addWidget(comboBoxColor);
  frameColorChooser = new QFrame(frameOuter);
  frameColorChooser->setObjectName("frameColorChooser");
  frameColorChooser->setFrameShape(QFrame::StyledPanel);
  frameColorChooser->setFrameShadow(QFrame::Sunken);
  frameColorChooser->setLineWidth(1);
  frameColorChooser->setMidLineWidth(0);
  frameColorChooser->setAutoFillBackground(true);
  // setSizePolicy copies its argument, so changing sp here leaves the combo box at 65. The two
  // share the row 65 to 35 where their minimum sizes allow: of 362 free pixels, about 235 and 127.
  sp.setHorizontalStretch(35);
  frameColorChooser->setSizePolicy(sp);
  QHBoxLayout* horizontalLayout_4 = new QHBoxLayout(frameColorChooser);
  horizontalLayout_4->setSpacing(0);
  horizontalLayout_4->setContentsMargins(0, 0, 0, 0);
  editBoxColor = new QLineEdit(frameColorChooser);
  editBoxColor->setObjectName("editBoxColor");
  // Serves as the colour swatch: only its background matters, so it takes neither input nor focus.
  editBoxColor->setReadOnly(true);
  editBoxColor->setFrame(false);
  editBoxColor->setFocusPolicy(Qt::NoFocus);
  editBoxColor->setAutoFillBackground(true);
  editBoxColor->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  QSizePolicy ep(QSizePolicy::Expanding, QSizePolicy::Expanding);
  ep.setHorizontalStretch(1);
  editBoxColor->setSizePolicy(ep);
  horizontalLayout_4->addWidget(editBoxColor);
  buttonSelectColor = new QToolButton(frameColorChooser);
  buttonSelectColor->setObjectName("buttonSelectColor");
  buttonSelectColor->setText("...");
  buttonSelectColor->setToolTip("Choose via Dialog");
  buttonSelectColor->setIcon(GUI_GetIcon("paint-tube-13.png"));
  buttonSelectColor->setIconSize(QSize(16, 16));
  buttonSelectColor->setToolButtonStyle(Qt::ToolButtonTextOnly);
  buttonSelectColor->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  horizontalLayout_4->addWidget(buttonSelectColor);
  buttonResetColor = new QToolButton(frameColorChooser);
  buttonResetColor->setObjectName("buttonResetColor");
  buttonResetColor->setText("...");
  buttonResetColor->setIcon(GUI_GetIcon("reset-11.png"));
  buttonResetColor->setIconSize(QSize(14, 14));
  buttonResetColor->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  horizontalLayout_4->addWidget(buttonResetColor);
  horizontalLayout->addWidget(frameColorChooser);
  verticalLayout->addWidget(frameOuter);

  WIDGETS_BindActions(this);
  // The taller need wins: a line height of 16 and a combo box hint of 25 give max(26, 27) = 27
  // pixels.
  frameOuter->setFixedHeight(qMax(GUI_GetLineHeight(FONT_APP) + 10, comboBoxColor->sizeHint().height() + 2));
  connect(buttonSelectColor, &QToolButton::clicked, this, &CColorBox::OnButtonSelectColorClicked);
  connect(buttonResetColor, &QToolButton::clicked, this, &CColorBox::OnButtonResetColorClicked);
  connect(comboBoxColor, qOverload<int>(&QComboBox::currentIndexChanged), this, &CColorBox::OnCurrentColorChanged);
}

void CColorBox::SetColors(const QList<int>& ids) {
  // Clearing and adding items change the current index, which would run the refresh on a
  // half-filled list. With the signals blocked, the refresh has to be called by hand at the end.
  const QSignalBlocker block(comboBoxColor);
  comboBoxColor->clear();
  QMap<QString, int> byName;  // ordered by character code
  // The name is the key, so the list comes out sorted and a repeated name keeps only the last id
  // given. All ids outside the table share the empty name and thus one entry.
  for (int id : ids) byName.insert(_IsColorId(id) ? QString(ColorTable[id].displayName) : QString(), id);
  for (auto it = byName.constBegin(); it != byName.constEnd(); ++it) comboBoxColor->addItem(it.key(), it.value());
  OnCurrentColorChanged();
}

int CColorBox::GetCurrentColorId() const { return GUI_GetComboCurrentId(comboBoxColor); }

void CColorBox::OnCurrentColorChanged() {
  const bool any = comboBoxColor->count() > 0;
  comboBoxColor->setEnabled(any);
  frameColorChooser->setEnabled(any);
  // An empty list has no colour to show, so the swatch blends into the dialog instead of keeping
  // the last one.
  if (!any) GUI_SetBackgroundRole(editBoxColor, QPalette::Window);
  for (int i = 0; i < comboBoxColor->count(); ++i) {
    QFont f = comboBoxColor->font();
    // Bold marks colours that differ from their default. All items are recomputed, so an edit or
    // reset shows at once.
    f.setBold(_IsColorChanged(comboBoxColor->itemData(i, Qt::UserRole).toInt()));
    comboBoxColor->setItemData(i, f, Qt::FontRole);
  }
  comboBoxColor->update();
  const int id = GetCurrentColorId();
  // Without a current id, the tool tip, reset button and swatch stay as they were. For an empty
  // list the disabled frame already disables both buttons inside it.
  if (id < 0) return;
  buttonResetColor->setEnabled(_IsColorChanged(id));
  comboBoxColor->setToolTip(_IsColorId(id) ? QString(ColorTable[id].description) : QString());
  GUI_SetBackgroundColor(editBoxColor, GUI_GetColor(id));
}

void CColorBox::OnButtonSelectColorClicked() {
  const int id = GetCurrentColorId();
  if (id < 0) return;
  const QColor chosen = GUI_GetColorFromDialog(this, GUI_GetColor(id), GUI_GetIcon("paint-can-medium.png"));
  // An invalid colour means nothing was chosen; the stored one stays and no command is issued.
  if (chosen.isValid()) ApplyColor(id, chosen);
}

void CColorBox::OnButtonResetColorClicked() {
  const int id = GetCurrentColorId();
  if (id < 0) return;
  GUI_ResetColor(id);
  // The reset has to come first: the default is then read back and takes the same path as a chosen
  // colour, so the display and the command follow.
  ApplyColor(id, GUI_GetColor(id));
}

void CColorBox::ApplyColor(int id, const QColor& color) {
  GUI_SetColor(id, color, true);
  OnCurrentColorChanged();
  // The colour is read back by id rather than taken from the parameter, so the command names what
  // is now stored.
  WIDGETS_ExecuteCommand(CMD_EDIT_COLOR, {_IsColorId(id) ? QString(ColorTable[id].name) : QString(),
                                          GUI_ColorName(GUI_GetColor(id))});
}
