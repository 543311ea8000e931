// symwindow.h: CSymbolsWindow, the base of the windows that show program
// variables as a tree (locals, globals, watch): when target data may be
// read, delivery of read answers to the items that asked, replacing the
// top-level symbols while keeping the view state, the symbol actions and the
// element-count question before a large array unfolds. GUI thread only.
#pragma once

#include <QList>
#include <memory>

#include "expr/datamgr.h"
#include "expr/symbol.h"
#include "ui/framework/modelview.h"

class CSymbolsDataModel;
class CSymbolsDataProxyModel;
class CTreeView;

class CSymbolsWindow : public CModelViewWindow {
  Q_OBJECT
 public:
  CSymbolsWindow(QWidget* parent, Qt::WindowFlags flags = Qt::WindowFlags(), CSymbolsDataModel* model = nullptr);
  ~CSymbolsWindow() override;

  // Replaces or refreshes the top-level symbols; true when the content
  // changed.
  bool SetSymbols(const QList<CSymbol>& list, bool force);
  virtual bool IsDataUpdateAllowed() const;
  CSymbolsDataModel* GetModel() const { return symbolsModel; }
  // Delivers one variable read answer (no bytes: the read failed).
  void DeliverSymData(const ELF_SYM_LOC& loc, U32 size, const char* zone, const QByteArray& bytes);
  // Delivers a string read answer.
  void DeliverString(U64 addr, U32 count, const char* zone, const QByteArray& data, const QByteArray& status);
  // Applies a pending member display limit from the element-count question.
  void ApplyPendingMemberLimit();
  // The symbol with an instance number among the rows of every symbol
  // window (children made so far included); null when none has it.
  static CSymbol* FindSymbolById(U64 id);

  // Overrides of the window framework.
  void SetFont(int fontId, QFont& font) override;
  void SetPreference(int id, I64 value) override;
  void SetSrcLanguage(ELF_SRC_LANG language) override;
  bool IsEmpty() const override;
  void OnGuiInitComplete() override;
  void UpdateActions() override;
  QDrag* CreateItemDrag(const QModelIndex& index) override;
  bool IsPlainList() const override;
  QVariant GetItemDisplayFormat(const QModelIndex& index) const override;
  QModelIndex FindItem(const QString& text, Qt::CaseSensitivity cs) const override;
  void OnItemClicked(const QModelIndex& index) override;
  void OnItemActivated(const QModelIndex& index) override;
  QList<QAction*> GetWindowActions() override;
  void OnDeviceWPStateChanged() override;
  void OnActivationChanged(bool active) override;
  void OnFlagChanged(WINDOW_FLAGS flags, bool set) override;

  QAction* actionSymRemove;
  QAction* actionSymAutoMode;
  QAction* actionSymShowMemberFuncs;
  bool elementCountPromptAllowed;  // false while a saved view state is restored
  U32 pendingMemberLimit;          // 0: none
  CTreeView* treeView;             // the view; owned by its Qt parent

 public slots:
  void OnActionRemoveTriggered();
  void OnActionShowMemberFuncs();
  void RestoreState(VIEW_STATE_ELEM_FLAGS flags) override;
  void OnUpdateTimerTimeout() override;
  void OnItemAboutToExpand(const QModelIndex& index, bool& allow) override;
  void OnScrollBarValueChanged() override;
  void OnItemExpanded(const QModelIndex& index) override;

 protected:
  // The item context menu of the locals and globals windows: the item's
  // commands and format, expand and collapse, member functions, `extra`
  // (none when null), then the window's own actions.
  void ExecItemMenu(QPoint point, bool globalScope, QAction* extra);
  // The command actions a context menu offers for the current item: the
  // data-breakpoint actions, the given commands, a separator, the Show
  // commands (and Show.MemoryMap when asked).
  void AddItemCommandActions(QMenu* menu, const QList<int>& commands, bool memoryMap);
  // Restores the view state with the element-count question off.
  void RestoreStateQuietly(VIEW_STATE_ELEM_FLAGS flags);
  // The model indexes of the rows in the viewport, then the pointer
  // ancestors of the first.
  QModelIndexList AnswerCandidates() const;

  // False when the update may run now; else true, and the update is retried
  // on the update timer while the window is shown with a target connected,
  // or owed until it is shown, activated or made live.
  bool DeferUpdate();

  CSymbolsDataModel* symbolsModel;  // owned
  CSymbolsDataProxyModel* symbolsProxy;
  bool updateOwed = false;  // an update was held back while the window could not take one

 private:
  // Receives the target-data cache's answers for the window.
  class CListener : public CDeviceDataListener {
   public:
    explicit CListener(CSymbolsWindow* w) : window(w) {}
    void OnDeviceReadMemDone(U64 addr, U32 count, const char* zone, const U8* data, const U8* states) override;
    void OnDeviceWriteSymDataDone(const ELF_SYM_LOC& loc, U32 length, const char* zone, U64 value) override;
    void OnDeviceWriteSymDataFailed(const ELF_SYM_LOC& loc, U32 length, const char* zone) override;
    CSymbolsWindow* window;
  };
  std::unique_ptr<CListener> listener;
  void BuildForm();
};
