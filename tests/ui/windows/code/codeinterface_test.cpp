// codeinterface_test.cpp: the signals and slots through which the main
// window, the command slots and the other windows reach the source window,
// the disassembly window and the side bar, read from their meta-objects.
#include <gtest/gtest.h>

#include <QMetaMethod>
#include <QMetaObject>

#include "foundation/app/appvars.h"
#include "ui/windows/code/dasmwindow.h"
#include "ui/windows/code/sidebar.h"
#include "ui/windows/code/sourcewindow.h"

namespace {

const char* const kSourceSignals[] = {
    "ResetExecCounters()", "DocumentOpened(QString)", "DocumentClosed(QString)", "DocumentSaved(QString)",
    "ActiveDocumentChanged(QString)", "DocumentStateChanged(U32,bool)",
};

const char* const kSourceSlots[] = {
    "Clear()", "ClearPC()", "CancelOperation()", "ReopenResolvedDocuments()", "Repaint()", "ReopenAllDocs()",
    "ReopenDocument(QString,bool)", "ResetFileSaveStates()", "ResolveSrcLineColumn(CSrcLoc&,QString)", "IsEmpty()",
    "IsVisible()", "IsOpen(QString)", "IsDocumentModified(U32)", "IsEscapeKeyOpActive()",
    "HasDocumentWithUnsavedChanges(bool)", "HasDocumentWithUnsavedChanges()", "HasModifiedDocument(bool)",
    "HasModifiedDocument()", "SetShowSrcDocModifiedNotifications(bool)", "NotifyUserCloseAll()",
    "NotifyUserCloseAllButThis()", "NotifyUserClose(QString)", "CloseAll()", "CloseAllButThis()",
    "CloseAllUneditedDocuments()", "Close(QString)", "Export(QString,QString&)", "Export(QString,QString,QString&)",
    "ExpandAll()", "CollapseAll(bool)", "CollapseAll()", "ShowProgramEntryPoint()", "ShowContextMenu(QPoint)",
    "Open(QString,DOC_OPEN_MODES,int,QPoint)", "Open(QString,DOC_OPEN_MODES,int)", "Open(QString,DOC_OPEN_MODES)",
    "Open(QString)", "Save(QString)", "Save(U32)", "SaveAs(QString,QString)", "SaveAs(U32,QString)",
    "SaveCopyAs(QString,QString)", "SaveCopyAs(U32,QString)", "SaveAll()", "SetAutoExpandPcLine(bool)",
    "AdjustHeaderBarLeftMargin()", "ViewPC()", "SetCurrentTab(int)", "SelectAll()", "UnselectAll()", "RemoveCursor()",
    "EnsureTextColVisible(int)", "EnsureTextLineVisible(int,bool)", "EnsurePcVisible(bool)", "ScrollToPc(bool)",
    "SetFocus()", "SetCursorTextPos(QPoint)", "ShowTooltipDelayed(QPoint)", "HideTooltipWhenCursorOutsideEditor()",
    "SelectPcLine()", "SelectNextObsvPoint()", "SelectPrevObsvPoint()", "SelectSrcLoc(CSrcLoc,int,bool,bool)",
    "SelectSrcLoc(CSrcLoc,int,bool)", "SelectSrcLoc(CSrcLoc,int)", "SelectSrcLoc(CSrcLoc)",
    "SelectText(QPoint,int,bool)", "SelectText(QPoint,int)", "SelectTextIn(U32,QPoint,int)", "SetActive(bool)",
    "SetFont(int,QFont&)", "SetColor(int,QColor&)", "SetPreference(int,I64)", "SetHeaderBarVisible(bool)",
    "SetHeaderBarLocked(bool)", "GetName()", "GetStatusText()", "GetSelectedText()", "GetWordUnderCursor()",
    "GetFileNameUnderCursor()", "GetPcLoc()", "GetPcTextPos()", "GetCursorTextPos()", "GetTextPosAt(QPoint)",
    "GetWindowPos(QPoint)", "GetContextMenuPos(QContextMenuEvent*)", "GetFileSizeLimitForReload()", "Update(U64,U8)",
    "UpdateDocTabBar()", "UpdateDocTabBarHighlights()", "UpdateDocTabBarTexts()", "UpdateSidebar()",
    "UpdateSidebarRowAddrs()", "UpdateSidebarIcons()", "UpdateCodeProfile()", "InitHeaderBar(U32)",
    "SetHeaderBarSelection(ELF_SYM_HANDLE)", "GetDocSrcLineNumbers(U32,U32)", "GetDocTextLines(QString,bool)",
    "GetDocsWithUnsavedChangesFileNames()", "GetFilePaths()", "GetFileCount()", "GetDocText(QString,bool)",
    "GetDocText(QString)", "GetActiveDocTextLine(CSrcLoc)", "GetFileTextLine(CSrcLoc)", "GetHeaderFilePath()",
    "GetImplFilePath()", "GetFileNo(QString)", "GetTabFileNo(int)", "GetTabFilePath(int)", "GetTextEditor()",
    "GetSideBar()", "GetActiveFile()", "GetFile(QString)", "GetFile(U32)", "GetFile(int)", "GetOpenDocs()",
    "GetCursorInfoStr(CURSOR_INFO)", "StepIntoAsync()", "StepOutAsync()", "StepOverAsync()", "HighlightPcLine()",
    "HighlightCallSites()", "ClearHighlights(QColor)", "ClearHighlights()", "ClearSidebar()", "ExpandPcLine()",
    "OnSizeChanged(int,int)", "OnFocusChanged(bool)", "OnTabBarClicked(QPoint,int)", "OnEditorClicked(QPoint,int)",
    "OnEditorDoubleClicked(QPoint,int)", "OnTooltipDelayTimerTimeout()", "OnDocLineExpansionStateToggled(int)",
    "OnTabBarArrowButtonPressed()", "OnTabCloseRequested(int)", "OnTabIndexChanged(int)", "OnTabMoved()",
    "OnSidebarClicked(int,int)", "OnCursorPositionChanged()", "OnActionCutTriggered()", "OnActionPasteTriggered()",
    "OnActionLineNumberFreqTriggered(QAction*)", "OnActionLockHeaderBarTriggered()", "OnActionGotoLineTriggered()",
    "OnActionGotoHeaderFileTriggered()", "OnActionShowPCTriggered()", "OnActionFindPrevTriggered()",
    "OnActionFindNextTriggered()", "OnActionFindNextUnderCursorTriggered()", "OnActionShowNextObsvPointTriggered()",
    "OnActionShowPrevObsvPointTriggered()", "OnActionSetNextStmntTriggered()", "OnActionSetNextPCTriggered()",
    "OnActionShowNextDocumentTriggered()", "OnActionShowPrevDocumentTriggered()",
    "OnActionShowInstEncodingsTriggered()", "OnActionShowCodeProfileTriggered()", "OnActionBreakOnChangeTriggered()",
    "OnActionRunToCursorTriggered()", "OnActionExpandLineTriggered()", "OnActionExpandAllLinesTriggered()",
    "OnActionOpenIncludeFileTriggered()", "OnActionCollapseLineTriggered()", "OnActionCollapseAllLinesTriggered()",
    "OnHorizontalScrollbarActionTriggered(int)", "OnVerticalScrollbarActionTriggered(int)",
    "OnVerticalScrollbarValueChanged(int)", "OnVerticalScrollbarRangeChanged()", "OnHeaderBarUpdateTimerTimeout()",
    "OnLineExpansionStateToggled(int)", "OnLineExpansionRequested()", "OnContextMenuRequested(QPoint)",
    "OnHeaderBarContextMenuRequested(QPoint)", "OnTabBarContextMenuRequested(QPoint)",
    "OnSideBarContextMenuRequested(QPoint)", "OnTextSelectionChanged()", "OnComboBoxScopeIndexChanged()",
    "OnComboBoxSymbolsIndexChanged()", "OnFontChanged()", "OnFontSizeChanged(int)", "OnGuiInitComplete()",
    "OnProjectFileSaved(QString)", "OnDocumentStateChanged(U32,bool)", "OnDocumentEdited(EDIT_EVENT)",
    "OnMouseWheelScrolled(QObject*,QWheelEvent*)", "OnMouseMoved(QMouseEvent*)",
    "OnMouseButtonClicked(QObject*,QMouseEvent*)", "OnMouseButtonDoubleClicked(QObject*,QMouseEvent*)",
    "OnMouseButtonReleased(QObject*,QMouseEvent*)", "OnCallFrameEvaluated(int,U32,U64*,U8*)", "OnInstCacheUpdated()",
    "OnBacktraceSelectionChanged(I64)", "OnProgramFileOpened(QString)",
};

const char* const kDasmSignals[] = {
    "ResetExecCounters()",
};

const char* const kDasmSlots[] = {
    "eventFilter(QObject*,QEvent*)", "OnWorkTimerTimeout()", "OnCursorBlinkTimeout()",
    "OnMouseWheelScrolled(QWheelEvent*)", "OnSidebarClicked(int,int)", "OnSidebarStateChanged()",
    "OnEditorClicked(QPoint,int)", "OnEditorDoubleClicked(QPoint,int)", "OnEditorMouseMoved(QPoint,Qt::MouseButtons)",
    "OnKeyPressed(QKeyEvent*)", "OnReturnKeyPressed(QKeyEvent*)", "OnSpaceBarPressed(QKeyEvent*)",
    "OnArrowKeyPressed(QKeyEvent*)", "OnPageKeyPressed(QKeyEvent*)", "OnHomeEndKeyPressed(QKeyEvent*)",
    "OnActionGotoAddrTriggered()", "OnActionShowTargetAddrTriggered()", "OnActionGoBackTriggered()",
    "OnActionGoForwardTriggered()", "OnActionShowPCTriggered()", "OnActionSetNextPCTriggered()",
    "OnActionExportTriggered()", "OnActionRunToCursorTriggered()", "OnActionShowSourceTriggered()",
    "OnActionShowPseudoInstsTriggered()", "OnActionShowLabelsTriggered()", "OnActionShowInstEncodingsTriggered()",
    "OnActionShowCodeProfileTriggered()", "OnActionLoadPluginTriggered()", "OnActionEditPluginTriggered()",
    "OnActionReloadPluginsTriggered()", "OnVertScrollbarActionTriggered(int)", "OnHorizScrollbarActionTriggered(int)",
    "OnDisassArangeDone(U64,U64)", "OnDisassArangeFailed(U64,U64)",
};

const char* const kSideBarSignals[] = {"MouseClicked(int,int)", "StateChanged()"};
const char* const kSideBarSlots[] = {"OnUpdateTimerTimeout()", "OnToolTipDelayTimerTimeout()"};

// The signatures of a kind that the meta-object (with its bases) lacks.
template <size_t N>
QStringList _Missing(const QMetaObject& mo, const char* const (&signatures)[N], QMetaMethod::MethodType kind) {
  QStringList missing;
  for (const char* s : signatures) {
    const int i = mo.indexOfMethod(QMetaObject::normalizedSignature(s).constData());
    if (i < 0 || mo.method(i).methodType() != kind) missing << QString::fromLatin1(s);
  }
  return missing;
}

}  // namespace

TEST(CodeWindowInterface, SourceWindowSignalsAndSlots) {
  const QMetaObject& mo = CSourceWindow::staticMetaObject;
  EXPECT_EQ(_Missing(mo, kSourceSignals, QMetaMethod::Signal).join("; ").toStdString(), "");
  EXPECT_EQ(_Missing(mo, kSourceSlots, QMetaMethod::Slot).join("; ").toStdString(), "");
}

TEST(CodeWindowInterface, DisassemblyWindowSignalsAndSlots) {
  const QMetaObject& mo = CDisassemblyWindow::staticMetaObject;
  EXPECT_EQ(_Missing(mo, kDasmSignals, QMetaMethod::Signal).join("; ").toStdString(), "");
  EXPECT_EQ(_Missing(mo, kDasmSlots, QMetaMethod::Slot).join("; ").toStdString(), "");
}

TEST(CodeWindowInterface, SideBarSignalsAndSlots) {
  const QMetaObject& mo = CSideBar::staticMetaObject;
  EXPECT_EQ(_Missing(mo, kSideBarSignals, QMetaMethod::Signal).join("; ").toStdString(), "");
  EXPECT_EQ(_Missing(mo, kSideBarSlots, QMetaMethod::Slot).join("; ").toStdString(), "");
}

// Slots whose behaviour the interface decides, called through the
// meta-object as the main window's connections call them.
TEST(CodeWindowInterface, DecidedSourceSlots) {
  CSourceWindow* w = CSourceWindow::Instance();
  w->CloseAll();
  I32 limit = 0;
  ASSERT_TRUE(QMetaObject::invokeMethod(w, "GetFileSizeLimitForReload", Qt::DirectConnection, Q_RETURN_ARG(I32, limit)));
  EXPECT_EQ(limit, 5242880);
  int saved = 0;
  ASSERT_TRUE(QMetaObject::invokeMethod(w, "Save", Qt::DirectConnection, Q_RETURN_ARG(int, saved),
                                        Q_ARG(QString, QStringLiteral("/nowhere/unknown.c"))));
  EXPECT_EQ(saved, -1);
  QString text;
  ASSERT_TRUE(QMetaObject::invokeMethod(w, "GetCursorInfoStr", Qt::DirectConnection, Q_RETURN_ARG(QString, text),
                                        Q_ARG(CURSOR_INFO, CURSOR_INFO(QPoint(0, 9)))));
  EXPECT_EQ(text, "Ln 10  Ch 1");
  // Without tabs the header bar's margin follows the lock preference.
  ASSERT_TRUE(QMetaObject::invokeMethod(w, "AdjustHeaderBarLeftMargin", Qt::DirectConnection));
  EXPECT_EQ(w->spacerWidget->width(), APPVAR_Get(PREF_LOCK_HEADER_BAR) != 0 ? 0 : w->GetTextEditor()->GetLineHeight() + 1);
}
