// memwindow.h: CMemoryWindow, the debug window that shows and edits target
// memory: a thin host around one CHexEditor that supplies the editor's host
// table (the target-data cache, the log, the settings store, the commands,
// the expression evaluator) and turns device events, window calls and the
// user-file line into editor operations. There may be several ("Memory 1",
// "Memory 2", ...).
// GUI thread only.
#pragma once

#include <memory>

#include "expr/datamgr.h"
#include "ui/framework/window.h"

class CHexEditor;

enum { MEMWIN_SETTING_EDITOR_ADDRESS = 11 };

class CMemoryWindow : public CWindow {
  Q_OBJECT
 public:
  // parent: the dock, whose object name the window and its editor take.
  explicit CMemoryWindow(QWidget* parent);
  ~CMemoryWindow() override;

  // The number of memory windows that exist, and the one with the focus.
  static int Count();
  static CMemoryWindow* Focused();

  void SetupHexEditor();
  void StartAutoRefresh();
  void UpdateAddressExpression();
  CHexEditor* GetEditor() const { return editor; }
  // The answer to a read the editor asked for.
  void OnReadMemDone(U64 addr, U32 count, const char* zone, const U8* data, const U8* status);
  CDeviceDataListener* DataListener() const { return listener.get(); }

  void CancelOperation() override;
  void Repaint() override;
  void SetRefreshRate(int rate) override;
  void SetFont(int fontId, QFont& font) override;
  void SetActive(bool active) override;
  void SetName(QString name) override;
  void Update(U64 pc, U8 pcStatus) override;
  int GetRefreshRate() const override;
  QString GetDisplayName() const override;
  QString GetWindowTitle() const override;
  QString GetStatusText() const override;
  bool IsMatched(QString name) const override;
  bool IsEscapeKeyOpActive() const override;
  bool IsBackgrMemAccRequired() const override;
  QList<int> GetUserSettings() const override;
  int GetUserSetting(QString name) const override;
  QString GetUserSettingName(int id) const override;
  QString GetUserSettingValueStr(int id) const override;
  int GetUserSettingValue(int id, bool stored) const override;
  bool SetUserSetting(QString name, QString value) override;
  void OnPluginLoaded(QString name, PLUGIN_TYPES type) override;
  void OnPluginReconfigured(QString name, PLUGIN_TYPES type) override;
  void OnRunToSymbolDone(U64 addr) override;
  void OnStartupComplete(U64 addr) override;
  void OnFocusChanged(bool focused) override;
  void OnFlagChanged(WINDOW_FLAGS flags, bool set) override;

  void OnDeviceConnectDone(CONNECT_MODES mode) override;
  void OnDeviceDisconnectDone() override;
  void OnDeviceResumeDone(RESUME_MODES mode) override;
  void OnDeviceHaltDone(U64 pc, HALT_REASONS reason) override;
  void OnDeviceResetDone(U64 pc, RESET_MODES mode) override;
  void OnDeviceStepped(U64 pc) override;
  void OnDeviceEndDownloadDone(const char* path, DOWNLOAD_MODES mode) override;
  void OnDeviceWriteMemDone(U64 addr, U32 count, U8* data) override;
  void OnDeviceWriteMemFailed(U64 addr, U32 count, U8* data) override;
  void OnDeviceConfigParamChanged(int param, int value) override;
  void OnDeviceWriteAccess(bool registers) override;

 private:
  // Receives the target-data cache's answers for the window.
  class CAnswerListener : public CDeviceDataListener {
   public:
    explicit CAnswerListener(CMemoryWindow* w) : window(w) {}
    void OnDeviceReadMemDone(U64 addr, U32 count, const char* zone, const U8* data, const U8* states) override {
      window->OnReadMemDone(addr, count, zone, data, states);
    }
    CMemoryWindow* window;
  };
  // Stops the periodic refresh (halt, reset, step, connect).
  void StopAutoRefresh();
  // Moves the view to a (cut to L + 1) without a history entry.
  void ShowAddress(U64 a);
  void RepaintDock();

  CHexEditor* editor = nullptr;
  std::unique_ptr<CAnswerListener> listener;
};
