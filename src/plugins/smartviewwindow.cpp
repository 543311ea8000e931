// smartviewwindow.cpp: the SmartView window and its model: binding a
// plug-in and page, reading the page, sizing columns to their content,
// CSV export and the window's user-file line.
#include "plugins/smartviewwindow.h"

#include <QApplication>
#include <QCursor>
#include <QHeaderView>
#include <QLabel>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QToolBar>

#include "commands/cmdrun.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/log.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/app/msgids.h"
#include "foundation/files/vxfile.h"
#include "foundation/text/str.h"
#include "plugins/jsmanager.h"
#include "plugins/jsplugin.h"
#include "project/userfile.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/input.h"
#include "ui/widgets/smallwidgets.h"
#include "ui/widgets/style.h"
#include "ui/widgets/toolbar.h"
#include "ui/widgets/treeview.h"

namespace {

const int kSvMinWidth = 27;
const int kSvColumnWidth = 110;
const char* const kSvLinePrefix = "SmartViewPlugin";


CJavaScriptManager* _SvManager() { return CJavaScriptManager::Instance(); }

QString _SvMessage(int id, const QString& a, const QString& b = QString(), const QString& c = QString()) {
  char text[2048];
  const QByteArray ua = a.toUtf8(), ub = b.toUtf8(), uc = c.toUtf8();
  return QString::fromUtf8(MSG_Format(id, text, int(sizeof text), ua.constData(), ub.constData(), uc.constData()));
}

// The loaded SmartView plug-ins in ascending path order.
QList<CJavaScriptSmartView*> _SvPlugins() {
  QList<CJavaScriptSmartView*> out;
  for (CJavaScript* p : _SvManager()->GetPlugins(PLUGINCMD_SCRIPT_SMARTVIEW))
    if (p && p->IsValidType()) out.append(static_cast<CJavaScriptSmartView*>(p));
  return out;
}

// A CSV header field: always quoted, inner quotes doubled.
QString _SvQuoteHeader(const QString& text) {
  QString t = text;
  t.replace(QLatin1String("\""), QLatin1String("\"\""));
  return STR_QuoteString(t);
}

// A user-file key or value: trimmed, one pair of enclosing quotes removed.
QString _SvUnquote(QStringView text) { return STR_UnquoteString(text.trimmed().toString()); }

}  // namespace

// ---- the model ------------------------------------------------------------------------------

QVariant CSmartViewDataModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return QAbstractTableModel::headerData(section, orientation, role);
  switch (role) {
    case Qt::SizeHintRole: {
      const int lineHeight = GUI_GetLineHeight(FONT_TABLE_HEADER) + 3;
      const int present = m_view && m_view->header() ? m_view->header()->height() : -1;
      return QSize(qMax(kSvMinWidth, GetContentWidth(section)), qMax(lineHeight, present));
    }
    case Qt::FontRole: return GetHeaderFont();
    case Qt::DisplayRole: return section >= 0 && section < m_headers.size() ? m_headers[section] : QString();
    default: return QAbstractTableModel::headerData(section, orientation, role);
  }
}

int CSmartViewDataModel::GetContentWidth(int column) const {
  const QFontMetrics fm(m_view ? m_view->font() : QApplication::font());
  const QString suffix = QStringLiteral("00");
  int width = column >= 0 && column < m_headers.size() ? fm.horizontalAdvance(m_headers[column] + suffix) : 0;
  for (int r = 0; r < m_rows.size(); r++) width = qMax(width, fm.horizontalAdvance(GetValue(r, column) + suffix));
  return width > 0 ? width : kSvMinWidth;
}

// ---- the window -----------------------------------------------------------------------------

int CSmartViewWindow::s_count = 0;

CSmartViewWindow::CSmartViewWindow(QWidget* parent) : CPluginWindow(parent, QString()) {
  s_count++;
  setFocusPolicy(Qt::NoFocus);
  SetFlag(WF_CLEAR_ON_DISCONNECT, true);
  CreateToolBar();
  Clear();
}

CSmartViewWindow::~CSmartViewWindow() { s_count--; }

QString CSmartViewWindow::MakeWindowName(int n) { return QStringLiteral("SmartView ") + QString::number(n); }

QString CSmartViewWindow::MakeWindowTitle(int n) const {
  const QString key = GetPageKey();
  return key.isEmpty() ? MakeWindowName(n) : MakeWindowName(n) + QStringLiteral(" (") + key + QLatin1Char(')');
}

QString CSmartViewWindow::GetPageKey() const {
  if (!GetPlugin()) return QString();
  return m_page.isEmpty() ? m_pluginName : m_pluginName + QLatin1Char('/') + m_page;
}

QString CSmartViewWindow::GetMenuText() const {
  const QString key = GetPageKey();
  return key.isEmpty() ? GetName() : GetName() + QStringLiteral(" (") + key + QLatin1Char(')');
}

QString CSmartViewWindow::GetTitleText() const { return GetMenuText(); }

void CSmartViewWindow::CreateToolBar() {
  auto* bar = new QToolBar(this);
  GUI_StyleToolBar(bar);
  bar->setMovable(false);
  auto* spacer = new QLabel(bar);
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  bar->addWidget(spacer);
  bar->addWidget(new QLabel(QStringLiteral("Plug-in/Page: "), bar));
  if (!m_pageBox) {
    m_pageBox = new CComboBox(bar);
    m_pageBox->setObjectName(QStringLiteral("smartViewPageBox"));
    connect(m_pageBox, &QComboBox::currentIndexChanged, this,
            [this](int index) { OnPlugInPageDropDownChanged(m_pageBox->itemText(index)); });
  }
  bar->addWidget(m_pageBox);
  UpdatePageComboBox();
  addToolBar(bar);
  bar->hide();
  bar->setFixedHeight(fontMetrics().height() + 9);
  toolBar = bar;
}

void CSmartViewWindow::SetName(QString name) {
  CWindow::SetName(name);
  SetWindowTitle(GetMenuText());
}

bool CSmartViewWindow::IsMatched(QString name) const {
  if (name == QLatin1String("SmartView")) return GetName().contains(MakeWindowName(s_count));
  return CWindow::IsMatched(name);
}

// ---- binding --------------------------------------------------------------------------------

CJavaScriptSmartView* CSmartViewWindow::GetPlugin() const {
  // The object is compared with the one loaded under the path before it is
  // used: an unloaded or reloaded plug-in's object is gone.
  if (!m_plugin || m_pluginPath.isEmpty()) return nullptr;
  CJavaScript* p = _SvManager()->GetPlugin(m_pluginPath);
  if (p != m_plugin || !p->IsValidType()) return nullptr;
  return m_plugin;
}

void CSmartViewWindow::UpdatePageComboBox() {
  if (!m_pageBox) return;
  const bool was = m_updatingPageBox;
  m_updatingPageBox = true;
  m_pageBox->clear();
  for (CJavaScriptSmartView* p : _SvPlugins())
    for (const QString& page : p->GetPages()) m_pageBox->addItem(p->GetName() + QLatin1Char('/') + page);
  m_pageBox->setFrame(false);
  m_pageBox->setCurrentIndex(-1);
  m_pageBox->setMinimumWidth(m_pageBox->minimumSizeHint().width());
  SelectCurrentPageItem();
  m_updatingPageBox = was;
}

void CSmartViewWindow::SelectCurrentPageItem() {
  if (!m_pageBox) return;
  const bool was = m_updatingPageBox;
  m_updatingPageBox = true;
  const QString key = GetPageKey();
  int index = -1;
  for (int i = 0; i < m_pageBox->count() && index < 0 && !key.isEmpty(); i++)
    if (m_pageBox->itemText(i) == key) index = i;
  m_pageBox->setCurrentIndex(index);
  m_updatingPageBox = was;
}

void CSmartViewWindow::OnPlugInPageDropDownChanged(const QString& text) {
  if (m_updatingPageBox) return;
  const int slash = text.indexOf(QLatin1Char('/'));
  QString path, page;
  if (slash > 0) {
    path = FindPluginPath(text.left(slash));
    page = text.mid(slash + 1);
  }
  OnPluginChanged(path);
  OnPageChanged(page);
}

QString CSmartViewWindow::FindPluginPath(const QString& name) const {
  for (CJavaScriptSmartView* p : _SvPlugins())
    if (p->GetName() == name) return p->GetPath();
  return QString();
}

void CSmartViewWindow::ClearTable() {
  Clear();
  RemoveAllColumns();
  RemoveAllRows();
  RemoveAllViews();
}

void CSmartViewWindow::OnPluginChanged(const QString& path) {
  if (path == m_pluginPath) return;
  m_plugin = nullptr;
  m_pluginName.clear();
  m_pluginPath.clear();
  CJavaScript* p = path.isEmpty() ? nullptr : _SvManager()->GetPlugin(path);
  if (p && p->IsValidType() && p->GetType() == PLUGINCMD_SCRIPT_SMARTVIEW) {
    m_plugin = static_cast<CJavaScriptSmartView*>(p);
    m_pluginPath = path;
    m_pluginName = p->GetName();
  }
  m_contentValid = false;
  m_page.clear();
  SetWindowTitle(GetTitleText());
  SelectCurrentPageItem();
  ClearTable();
}

void CSmartViewWindow::OnPageChanged(const QString& page) {
  if (page == m_page) return;
  m_page = page;
  m_contentValid = false;
  SetWindowTitle(GetTitleText());
  SelectCurrentPageItem();
  m_filling = true;
  ClearTable();
  m_filling = false;
  // A page the plug-in does not offer gets no view: the overlay says why.
  if (!HasPage()) return;
  AddView(GetPageKey(), false);
  ShowView(GetPageKey(), true);
  LoadColumns();
  m_columnsResized = false;
  Refresh(false);
}

int CSmartViewWindow::AddView(const QString& name, bool) {
  if (GetView(name)) {
    SelectView(name);
    return -1;
  }
  CTreeView* view = new CTreeView(m_splitter, true);
  view->setSortingEnabled(true);
  CSmartViewDataModel* model = new CSmartViewDataModel(view);
  const int rc = CPluginWindow::AddView(name, view, model);
  // Rows in the plug-in's order until the user clicks a header.
  view->header()->setSortIndicator(-1, Qt::AscendingOrder);
  if (auto* proxy = qobject_cast<QSortFilterProxyModel*>(view->model())) proxy->sort(-1);
  connect(view->header(), &QHeaderView::sectionResized, this, &CSmartViewWindow::OnGeometriesChanged);
  return rc;
}

void CSmartViewWindow::DetachPlugin(const QString& path) {
  if (path != m_pluginPath) return;
  m_contentValid = false;
  m_plugin = nullptr;
  m_pluginPath.clear();
  m_page.clear();
  SetWindowTitle(GetTitleText());
  UpdatePageComboBox();
  Refresh(false);
}

void CSmartViewWindow::RebindPlugin() {
  m_contentValid = false;
  CJavaScript* p = m_pluginPath.isEmpty() ? nullptr : _SvManager()->GetPlugin(m_pluginPath);
  m_plugin = p && p->IsValidType() && p->GetType() == PLUGINCMD_SCRIPT_SMARTVIEW ? static_cast<CJavaScriptSmartView*>(p)
                                                                          : nullptr;
  if (m_plugin) m_pluginName = m_plugin->GetName();
}

// ---- plug-in access -------------------------------------------------------------------------

QStringList CSmartViewWindow::GetColHeaders() const {
  QStringList out;
  if (CJavaScriptSmartView* p = GetPlugin()) p->GetColHeaders(m_page, &out);
  return out;
}

QStringList CSmartViewWindow::GetFirstRow() const {
  QStringList out;
  if (CJavaScriptSmartView* p = GetPlugin()) p->GetFirstRow(m_page, &out);
  return out;
}

QStringList CSmartViewWindow::GetNextRow() const {
  QStringList out;
  if (CJavaScriptSmartView* p = GetPlugin()) p->GetNextRow(m_page, &out);
  return out;
}

void CSmartViewWindow::NotifyTargetChanged() {
  if (CJavaScriptSmartView* p = GetPlugin()) p->CallFunction(JSF_SV_ONTARGETCHANGED, {});
}

QStringList CSmartViewWindow::GetPages() const {
  const CJavaScriptSmartView* p = GetPlugin();
  return p ? p->GetPages() : QStringList();
}

bool CSmartViewWindow::HasPage() const { return !m_page.isEmpty() && GetPages().contains(m_page); }

// ---- content --------------------------------------------------------------------------------

void CSmartViewWindow::LoadColumns() { SetColumns(GetColHeaders()); }

void CSmartViewWindow::LoadRows() {
  if (GetColHeaderCount() != GetColumnCount()) return;
  QStringList row = GetFirstRow();
  int i = 0;
  while (!row.isEmpty()) {
    if (i >= kMaxRows) {
      LOG_GuiWarning(QStringLiteral("SmartView page \"%1\": reading stopped after %2 rows").arg(GetPageKey()).arg(kMaxRows));
      break;
    }
    AddRow();
    SetRow(i, row);
    row = GetNextRow();
    i++;
  }
  CTreeView* view = GetCurrentView();
  auto* model = qobject_cast<CSmartViewDataModel*>(GetCurrentModel());
  if (view && model && !m_columnsResized) {
    m_filling = true;
    for (int c = 0; c < model->columnCount(); c++)
      view->header()->resizeSection(c, model->headerData(c, Qt::Horizontal, Qt::SizeHintRole).toSize().width());
    m_filling = false;
  }
}

void CSmartViewWindow::Refresh(bool force) {
  const bool visible = force || IsVisible();
  // Without a page the plug-in offers there is nothing to ask it.
  if (visible && !m_contentValid && HasPage()) {
    m_filling = true;
    if (GetColHeaderCount() == GetColumnCount()) {
      Clear();
      RemoveAllRows();
    } else {
      Clear();
      RemoveAllColumns();
      RemoveAllRows();
      LoadColumns();
    }
    m_filling = false;
    LoadRows();
  }
  if (visible) m_contentValid = true;
  CPluginWindow::Refresh(force);
}

bool CSmartViewWindow::IsEmpty() const { return !_SvManager()->GetPlugin(m_pluginPath) || !HasPage(); }

QString CSmartViewWindow::GetEmptyWindowText(DEBUG_STATES) const {
  if (m_pluginPath.isEmpty())
    return _SvManager()->HasPlugin(PLUGINCMD_SCRIPT_SMARTVIEW) ? QStringLiteral("No plug-in selected")
                                                        : QStringLiteral("No plug-in loaded");
  if (!_SvManager()->GetPlugin(m_pluginPath)) return _SvMessage(MSG_PLUGIN_NOT_LOADED, m_pluginName);
  if (!HasPage()) return _SvMessage(MSG_UNKNOWN_SMARTVIEW_PAGE, m_page, m_pluginName);
  return QStringLiteral("No plug-in selected");
}

void CSmartViewWindow::UpdateEmptyWindowText() {
  if (toolBar) toolBar->setVisible(true);
  actionWinShowToolbar->setChecked(true);
  CPluginWindow::UpdateEmptyWindowText();
}

bool CSmartViewWindow::Export(QString path, QString& error) {
  QStringList headers;
  for (const QString& h : GetColHeaders()) headers << _SvQuoteHeader(h);
  QStringList lines{headers.join(QLatin1Char(','))};
  QStringList row = GetFirstRow();
  int count = 0;
  while (!row.isEmpty()) {
    if (count++ >= kMaxRows) {
      LOG_GuiWarning(QStringLiteral("SmartView page \"%1\": export stopped after %2 rows").arg(GetPageKey()).arg(kMaxRows));
      break;
    }
    QStringList fields;
    for (const QString& t : row) fields << STR_QuoteCsvField(t);
    lines << fields.join(QLatin1Char(','));
    if (!GetPlugin()) break;
    row = GetNextRow();
  }
  if (VxFile::WriteText(path, lines.join(QLatin1Char('\n')), nullptr, true) < 0) {
    error = QStringLiteral("Could not write %1").arg(path);
    return false;
  }
  return true;
}

// ---- reactions ------------------------------------------------------------------------------

void CSmartViewWindow::OnDeviceHaltDone(U64 pc, HALT_REASONS reason) {
  NotifyTargetChanged();
  m_contentValid = false;
  CPluginWindow::OnDeviceHaltDone(pc, reason);
  Refresh(false);
}

void CSmartViewWindow::OnDeviceStepped(U64 pc) {
  NotifyTargetChanged();
  m_contentValid = false;
  CPluginWindow::OnDeviceStepped(pc);
  Refresh(false);
}

void CSmartViewWindow::OnDeviceDisconnectDone() {
  NotifyTargetChanged();
  m_contentValid = false;
  if (TestFlag(WF_CLEAR_ON_DISCONNECT)) CPluginWindow::Clear();
  Repaint();
  UpdateActions();
  Refresh(false);
}

void CSmartViewWindow::OnProgramFileOpened(QString) {
  m_columnsResized = false;
  m_contentValid = false;
  Refresh(false);
}

void CSmartViewWindow::OnGeometriesChanged() {
  if (!m_filling) m_columnsResized = true;
}

void CSmartViewWindow::OnActionRefreshTriggered() {
  NotifyTargetChanged();
  m_contentValid = false;
  Refresh(true);
}

void CSmartViewWindow::OnActionRemoveSortTriggered() {
  CTreeView* view = GetView(GetPageKey());
  if (!view) return;
  view->header()->setSortIndicator(-1, Qt::AscendingOrder);
  if (auto* proxy = qobject_cast<QSortFilterProxyModel*>(view->model())) proxy->sort(-1);
}

void CSmartViewWindow::OnActionEditTriggered() {
  if (!m_pluginPath.isEmpty()) CMD_Execute(CMD_FILE_OPEN, {m_pluginPath});
}

void CSmartViewWindow::OnActionReloadTriggered() {
  if (!m_pluginPath.isEmpty()) CMD_Execute(CMD_PROJECT_SET_SMART_VIEW_PLUGIN, {m_pluginPath});
}

void CSmartViewWindow::OnContextMenuRequested(QPoint) {
  if (!IsVisible()) return;
  CPopupMenu* menu = new CPopupMenu(QApplication::widgetAt(QCursor::pos()));
  AddContextMenuActions(menu);
  if (!menu->isEmpty()) CPopupMenu::Exec(menu, QCursor::pos());
  delete menu;
}

void CSmartViewWindow::AddContextMenuActions(QMenu* menu) {
  const bool empty = IsEmpty();
  if (!empty)
    menu->addAction(GUI_GetIcon(QStringLiteral("arrow-refresh.png")), QStringLiteral("&Refresh"), this,
                    &CSmartViewWindow::OnActionRefreshTriggered);
  if (_SvManager()->GetPlugin(m_pluginPath)) {
    menu->addAction(GUI_GetIcon(QStringLiteral("script--reload.png")), QStringLiteral("Reload &Plugin"), this,
                    &CSmartViewWindow::OnActionReloadTriggered);
    menu->addAction(GUI_GetIcon(QStringLiteral("script--pencil.png")), QStringLiteral("&Edit Plugin"), this,
                    &CSmartViewWindow::OnActionEditTriggered);
  }
  const CTreeView* view = GetView(GetPageKey());
  if (view && view->header()->sortIndicatorSection() != -1) {
    AddSeparatorIfNotEmpty(menu, QString());
    menu->addAction(GUI_GetIcon(QStringLiteral("arrow-up-down.png")), QStringLiteral("Remove &sorting"), this,
                    &CSmartViewWindow::OnActionRemoveSortTriggered);
  }
  AddSeparatorIfNotEmpty(menu, QString());
  menu->addAction(actionWinShowToolbar);
  if (!empty) {
    AddSeparatorIfNotEmpty(menu, QString());
    menu->addAction(actionWinExport);
  }
}

// ---- user file ------------------------------------------------------------------------------

QStringList CSmartViewWindow::GetUserConfigLines() const {
  const bool toolbarShown = toolBar && !toolBar->isHidden();
  return {QStringLiteral("%1=%2, Page=%3, Toolbar=%4, Window=%5")
              .arg(QString::fromLatin1(kSvLinePrefix), STR_QuoteString(GetPlugin() ? m_pluginName : QString()),
                   STR_QuoteString(m_page),
                   STR_QuoteString(toolbarShown ? QStringLiteral("Visible") : QStringLiteral("Hidden")),
                   STR_QuoteString(GetName()))};
}

QString CSmartViewWindow::GetUserConfigStr(const CUserFile& file) const {
  QStringList lines;
  if (GUI_IsSessionSaveDisabled(DISABLE_SAVE_EXPRESSIONS)) {
    // The lines already there stay; the first window keeps them all, so
    // that each is written once however many windows there are.
    if (GetName() == MakeWindowName(1)) lines << file.GetLines(QString::fromLatin1(kSvLinePrefix));
  } else {
    lines << GetUserConfigLines();
  }
  const QString own = CPluginWindow::GetUserConfigStr(file);
  if (!own.isEmpty()) lines << own;
  return lines.join(QLatin1Char('\n'));
}

int CSmartViewWindow::ParseUserFileInfo(const CUserFile& file, QString* path, QString* page,
                                        bool* toolbarVisible) const {
  const QString prefix = QString::fromLatin1(kSvLinePrefix) + QLatin1Char('=');
  const QString own = GetName();
  int count = 0;
  for (const QString& line : file.GetLines(prefix)) {
    if (!line.startsWith(prefix)) continue;
    QString linePath, linePage, window;
    bool lineToolbar = true;
    for (const QString& rawPart : line.split(QLatin1Char(','))) {
      const QString part = rawPart.trimmed();
      const qsizetype eq = part.indexOf(QLatin1Char('='));
      const QString key = _SvUnquote(QStringView(part).left(eq < 0 ? part.size() : eq));
      QString value;
      if (eq >= 0) {
        const qsizetype end = part.indexOf(QLatin1Char('='), eq + 1);
        value = _SvUnquote(QStringView(part).mid(eq + 1, end < 0 ? -1 : end - eq - 1));
      }
      if (key == QLatin1String("SmartViewPlugin")) {
        linePath = FindPluginPath(value);
      } else if (key == QLatin1String("Page")) {
        linePage = value;
      } else if (key == QLatin1String("Window")) {
        window = value;
      } else if (key == QLatin1String("Toolbar")) {
        lineToolbar = value == QLatin1String("Visible");
      } else {
        LOG_GuiWarning(_SvMessage(MSG_INVALID_USER_FILE_TOKEN, part, file.GetPath(), line));
      }
    }
    const bool applies = window == own || (window.isEmpty() && own == MakeWindowName(1));
    if (!applies) continue;
    if (path) *path = linePath;
    if (page) *page = linePage;
    if (toolbarVisible) *toolbarVisible = lineToolbar;
    count++;
  }
  return count;
}

void CSmartViewWindow::ConfigureUser(const CUserFile& file) {
  QString path = m_pluginPath, page = m_page;
  bool toolbarVisible = true;
  ParseUserFileInfo(file, &path, &page, &toolbarVisible);
  OnPluginChanged(path);
  OnPageChanged(page);
  if (toolBar) toolBar->setVisible(toolbarVisible);
  CPluginWindow::ConfigureUser(file);
}
