// preferencesdialog.cpp: CPreferencesDialog: its fixed frame
// (preferencesdialog.ui), the tree and the pages built from their tables
// after it, the remembered page and the title line.
#include "ui/dialogs/preferencesdialog.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QSplitter>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "commands/cmdtable.h"
#include "foundation/app/appvars.h"
#include "foundation/app/cfg.h"
#include "ui/dialogs/sysvareditor.h"
#include "ui/widgets/colorbox.h"
#include "ui/widgets/fontbox.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/messagebox.h"
#include "ui/widgets/style.h"
#include "ui_preferencesdialog.h"

namespace {

enum { _PREF_PAGE_GENERAL_APPLICATION = 1, _PREF_PAGE_APPEARANCE_APPLICATION = 15, _PREF_FORM_PAGE = 7 };

// The stacked pages in page order: object name, then the editor's name on
// a "General" page, or the frame's and the two boxes' names on an
// "Appearance" page; the group pages hold nothing.
struct _PREF_PAGE_FORM {
  const char* page;
  const char* editor;
  const char* frame;
  const char* fontBox;
  const char* colorBox;
};
const _PREF_PAGE_FORM _prefPageForms[PREFPAGES_COUNT] = {
    {"pageGeneral", nullptr, nullptr, nullptr, nullptr},
    {"pageGeneralApplication", "variableBoxGeneralCallstack", nullptr, nullptr, nullptr},
    {"pageGeneralCallgraph", "variableBoxCallgraph", nullptr, nullptr, nullptr},
    {"pageGeneralCallstack", "variableBoxCallstack", nullptr, nullptr, nullptr},
    {"pageGeneralCodeProfile", "variableBoxCodeProfile", nullptr, nullptr, nullptr},
    {"pageGeneralConsole", "variableBoxConsole", nullptr, nullptr, nullptr},
    {"pageGeneralDataGraph", "variableBoxDataGraph", nullptr, nullptr, nullptr},
    {"pageGeneralDisassembly", "variableBoxDisassembly", nullptr, nullptr, nullptr},
    {"pageGeneralInstTrace", "variableBoxInstTrace", nullptr, nullptr, nullptr},
    {"pageGeneralPowerGraphTrace", "variableBoxPowerGraph", nullptr, nullptr, nullptr},
    {"pageGeneralSourceViewer", "variableBoxSourceViewer", nullptr, nullptr, nullptr},
    {"pageGeneralTables", "variableBoxTableWindows", nullptr, nullptr, nullptr},
    {"pageGeneralTerminal", "variableBoxTerminal", nullptr, nullptr, nullptr},
    {"pageGeneralTimeline", "variableBoxTimeline", nullptr, nullptr, nullptr},
    {"pageAppearance", nullptr, nullptr, nullptr, nullptr},
    {"pageAppearanceApplication", nullptr, "frame1", "fontBoxApplication", "colorBoxApplication"},
    {"pageAppearanceDisassembly", nullptr, "frame3", "fontBoxDisassembly", "colorBoxDisassembly"},
    {"pageAppearanceSourceViewer", nullptr, "frame2", "fontBoxSourceViewer", "colorBoxSourceViewer"},
    {"pageAppearanceOthers", nullptr, "frame4", "fontBoxOthers", "colorBoxOthers"},
};

// The tree in display order: a group item (no parent text) and its children.
struct _PREF_TREE_ITEM {
  const char* text;
  const char* icon;
  bool child;
};
const _PREF_TREE_ITEM _prefTreeItems[] = {
    {"General", "gear.png", false},
    {"Application", "application-frame.png", true},
    {"Call Stack Window", "window-call-stack.png", true},
    {"Call Graph Window", "window-call-graph.png", true},
    {"Code Profile Window", "window-code-profile.png", true},
    {"Console Window", "window-console.png", true},
    {"Data Sampling Window", "window-symbol-trace.png", true},
    {"Disassembly Window", "window-disassembly.png", true},
    {"Instruction Trace Window", "window-instruction-trace.png", true},
    {"Power Sampling Window", "window-power-graph.png", true},
    {"Source Viewer", "window-source-files.png", true},
    {"Table Windows", "layout-header-3.png", true},
    {"Terminal Window", "terminal.png", true},
    {"Timeline Window", "window-timeline.png", true},
    {"Appearance", "eye.png", false},
    {"Application", "application-frame.png", true},
    {"Disassembly Window", "window-disassembly.png", true},
    {"Source Viewer", "window-source-files.png", true},
    {"Table Windows", "layout-header-3.png", true},
};

// Page indexes of the children of the two groups, by their text.
struct _PREF_PAGE_NAME {
  const char* text;
  int page;
};
const _PREF_PAGE_NAME _prefGeneralPages[] = {
    {"Application", 1},         {"Call Graph Window", 2},    {"Call Stack Window", 3},
    {"Code Profile Window", 4}, {"Console Window", 5},        {"Data Sampling Window", 6},
    {"Disassembly Window", 7},  {"Instruction Trace Window", 8}, {"Power Sampling Window", 9},
    {"Source Viewer", 10},      {"Table Windows", 11},       {"Terminal Window", 12},
    {"Timeline Window", 13},
};
const _PREF_PAGE_NAME _prefAppearancePages[] = {
    {"Application", 15}, {"Disassembly Window", 16}, {"Source Viewer", 17}, {"Table Windows", 18}};

const char* const _prefGroups[] = {"AppData", "PreferencesDialog"};
const char* const _prefRecentKey = "RecentPageID";

template <size_t N>
int _PrefFindPage(const _PREF_PAGE_NAME (&names)[N], const QString& text) {
  for (const _PREF_PAGE_NAME& n : names)
    if (text == QLatin1String(n.text)) return n.page;
  return -1;
}

}  // namespace

CPreferencesDialog::CPreferencesDialog(QWidget* parent) : CDialog(parent) {
  InitPages();
  InitUi();
  installEventFilter(this);
  connect(buttonBox, &QDialogButtonBox::accepted, this, &CPreferencesDialog::OnButtonCloseClicked);
  connect(buttonBox, &QDialogButtonBox::rejected, this, &CPreferencesDialog::OnButtonCloseClicked);
  connect(treeWidget, &QTreeWidget::currentItemChanged, this, &CPreferencesDialog::OnCurrentTreeItemChanged);
  treeWidget->expandAll();
  LoadRecentPage();
  treeWidget->setCurrentItem(FindPageItem(_PREF_PAGE_APPEARANCE_APPLICATION));
}

CPreferencesDialog::~CPreferencesDialog() {
  SaveRecentPage();
  pages.clear();
}

void CPreferencesDialog::InitPages() { pages.append(PREFPAGES_GetTable()); }

void CPreferencesDialog::InitUi() {
  Ui::CPreferencesDialog form;
  form.setupUi(this);
  splitter = form.splitter;
  frameTree = form.frameTree;
  treeWidget = form.treeWidget;
  frameSettings = form.frameSettings;
  frameTitle = form.frameTitle;
  labelPixmap = form.labelPixmap;
  labelTitle1 = form.labelTitle1;
  labelSeparator = form.labelSeparator;
  labelTitle2 = form.labelTitle2;
  stackedWidget = form.stackedWidget;
  buttonBox = form.buttonBox;
  // What the designer file leaves to the program: the icons, the tree's
  // items and the pages, both from their tables.
  setWindowIcon(GUI_GetIcon(QStringLiteral("user--pencil.png")));
  labelPixmap->setPixmap(GUI_GetPixmap(QStringLiteral("gear.png"), true));
  QTreeWidgetItem* group = nullptr;
  for (const _PREF_TREE_ITEM& t : _prefTreeItems) {
    QTreeWidgetItem* item = t.child ? new QTreeWidgetItem(group) : new QTreeWidgetItem(treeWidget);
    item->setText(0, QString::fromLatin1(t.text));
    item->setIcon(0, GUI_GetIcon(QString::fromLatin1(t.icon)));
    if (!t.child) group = item;
  }

  frame1 = nullptr;
  for (const _PREF_PAGE_FORM& f : _prefPageForms) {
    QWidget* page = new QWidget();
    page->setObjectName(QString::fromLatin1(f.page));
    if (f.editor) {
      QVBoxLayout* layout = new QVBoxLayout(page);
      CSysVarsEditor* editor = new CSysVarsEditor(page);
      editor->setObjectName(QString::fromLatin1(f.editor));
      layout->addWidget(editor);
    } else if (f.frame) {
      QVBoxLayout* layout = new QVBoxLayout(page);
      QFrame* frame = new QFrame(page);
      frame->setObjectName(QString::fromLatin1(f.frame));
      QVBoxLayout* inner = new QVBoxLayout(frame);
      CFontBox* fonts = new CFontBox(frame);
      fonts->setObjectName(QString::fromLatin1(f.fontBox));
      fonts->setFlat(true);
      fonts->setTitle(QStringLiteral("Fonts"));
      CColorBox* colors = new CColorBox(frame);
      colors->setObjectName(QString::fromLatin1(f.colorBox));
      colors->setFlat(true);
      colors->setTitle(QStringLiteral("Colors"));
      inner->addWidget(fonts);
      inner->addWidget(colors);
      layout->addWidget(frame);
      layout->addStretch(1);
      if (!frame1) frame1 = frame;
    }
    stackedWidget->addWidget(page);
  }
  stackedWidget->setCurrentIndex(_PREF_FORM_PAGE);
  // The pages are made after the form; the close button follows them in
  // the tab chain.
  QWidget* lastOfPages = nullptr;
  for (QWidget* w = stackedWidget->nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
    if (w->focusPolicy() != Qt::NoFocus && stackedWidget->isAncestorOf(w)) lastOfPages = w;
  setTabOrder(lastOfPages, buttonBox->button(QDialogButtonBox::Close));
  setTabOrder(frame1, buttonBox);
  setTabOrder(buttonBox, treeWidget);

  GUI_InitDialog(this);
  // After the dialog's font: the arrow between the two titles is set apart.
  QFont arrow = labelSeparator->font();
  arrow.setFamily(QStringLiteral("Courier"));
  labelSeparator->setFont(arrow);
  CMD_BindActions(this);
  QPalette palette = frameTree->palette();
  palette.setColor(QPalette::Window, treeWidget->palette().color(QPalette::Base));
  frameTree->setPalette(palette);
  for (int i = 0; i < stackedWidget->count(); i++)
    PREFPAGES_FillPage(stackedWidget->widget(i), i < pages.size() ? pages[i] : PREFERENCES_PAGE());
  setFocusProxy(buttonBox);
}

void CPreferencesDialog::LoadRecentPage() {
  const QVariant stored = CFG_GetValue({_prefGroups[0], _prefGroups[1]}, QLatin1String(_prefRecentKey), -1);
  const uint page = stored.toUInt();
  // Beyond the pages any value maps to no item, which is what an index
  // above the int range has to do too.
  recentPage = page == 0xFFFFFFFFu ? _PREF_PAGE_GENERAL_APPLICATION : page > 0x7FFFFFFFu ? -2 : (int)page;
}

void CPreferencesDialog::SaveRecentPage() {
  CFG_SetValue({_prefGroups[0], _prefGroups[1]}, QLatin1String(_prefRecentKey), stackedWidget->currentIndex());
}

int CPreferencesDialog::GetPageIndex(QTreeWidgetItem* item) {
  if (!item) return -1;
  const QString parent = item->parent() ? item->parent()->text(0) : item->text(0);
  const QString text = item->parent() ? item->text(0) : QString();
  if (parent == QLatin1String("General")) return text.isEmpty() ? 0 : _PrefFindPage(_prefGeneralPages, text);
  if (parent == QLatin1String("Appearance")) return text.isEmpty() ? 14 : _PrefFindPage(_prefAppearancePages, text);
  return -1;
}

QTreeWidgetItem* CPreferencesDialog::FindPageItem(int page) const {
  for (QTreeWidgetItem* item = treeWidget->topLevelItem(0); item; item = treeWidget->itemBelow(item))
    if (GetPageIndex(item) == page) return item;
  return nullptr;
}

void CPreferencesDialog::UpdateTitle(QTreeWidgetItem* item) {
  if (!item) return;
  if (item->parent()) {
    labelTitle1->setText(item->parent()->text(0));
    labelTitle2->setText(item->text(0));
    labelSeparator->show();
  } else {
    labelTitle1->setText(item->text(0));
    labelTitle2->clear();
    labelSeparator->hide();
  }
  labelPixmap->hide();
}

int CPreferencesDialog::GetPageTitleWidth() {
  int widest = 0;
  for (int i = 0; i < stackedWidget->count(); i++) {
    const QString title = i < pages.size() ? pages[i].title : QString();
    widest = qMax(widest, GUI_GetTextWidth(FONT_APP, title + QStringLiteral("000000000000")));
  }
  return widest;
}

void CPreferencesDialog::OnCurrentTreeItemChanged(QTreeWidgetItem* current, QTreeWidgetItem*) {
  const int page = GetPageIndex(current);
  if (!current || page < 0) return;
  stackedWidget->setCurrentIndex(page);
  UpdateTitle(current);
}

void CPreferencesDialog::OnButtonCloseClicked() {
  SetResult(1);
  close();
}

void CPreferencesDialog::OnApplicationFontChanged() { close(); }

bool CPreferencesDialog::eventFilter(QObject* watched, QEvent* event) {
  // A new application font (the "Text" font of the application) changes
  // every size here; the dialog closes and opens anew on the same page.
  if (watched == this && event->type() == QEvent::ApplicationFontChange) close();
  return false;
}

void CPreferencesDialog::showEvent(QShowEvent*) {
  if (QTreeWidgetItem* item = FindPageItem(recentPage)) treeWidget->setCurrentItem(item);
  treeWidget->setFocus();
  const int w = GetPageTitleWidth();
  const int pageSide = (int)(w * 2.2);
  resize(w + pageSide + 100, 20 * GUI_GetLineHeight(FONT_APP) + 130);
  splitter->setSizes({w, pageSide});
  // The current item in view with its group above it: choosing an item
  // scrolls only as far as it needs, so after the building's choice further
  // down the group of an item higher up would stand above the view.
  if (QTreeWidgetItem* item = treeWidget->currentItem()) {
    QList<QTreeWidgetItem*> chain;
    for (QTreeWidgetItem* i = item; i; i = i->parent()) chain.prepend(i);
    for (QTreeWidgetItem* i : chain) treeWidget->scrollToItem(i);
  }
  GUI_CenterOnParent(this);
}

int CPreferencesDialog::Run(QWidget* parent) {
  // Set directly: the page shows "no" each time the dialog opens.
  APPVAR_Set(PREF_RESET_DIALOG_DNSA, 0);
  CPreferencesDialog* dialog = new CPreferencesDialog(parent);
  dialog->exec();
  const int result = dialog->GetResult();
  delete dialog;
  if (APPVAR_Get(PREF_RESET_DIALOG_DNSA) != 0) CMessageBox::ResetAllTimeouts();
  return result;
}
