// localswindow.h: CLocalsWindow ("Local Data"), the local variables and
// parameters of the call frame selected in the call stack, with `this` last
// in member functions; also the parameter values of any frame for the call
// stack. GUI thread only.
#pragma once

#include "ui/windows/symbols/symwindow.h"

class CLocalsWindow : public CSymbolsWindow {
  Q_OBJECT
 public:
  // The window, made on the first call (with that call's parent).
  static CLocalsWindow* Instance(QWidget* parent = nullptr);
  static CLocalsWindow* Existing();
  // Set by the owner that keeps the window in its place (the main window,
  // which makes it only when first shown): the first Instance() has the
  // owner make it there rather than make a window without a place.
  static void (*MakeHook)();
  ~CLocalsWindow() override;

  // The frame's formal parameters with their values read now: their count,
  // 0 for a prototyped function without any, -1 when they cannot be given.
  static int GetFrameParamValues(int frameIndex, QList<CSymbol>& list);
  // The symbols of a frame (its function's locals in scope at the PC).
  QList<CSymbol> GetFrameSymbols(U64 pc, ELF_SYM_HANDLE func, bool autoMode) const;
  void ShowFrame(int frameIndex);
  void UpdateTitle();
  QString GetFrameLabel() const;

  void SetPreference(int id, I64 value) override;
  QString GetEmptyWindowText(DEBUG_STATES state) const override;
  void OnDeviceDisconnectDone() override;
  void OnDeviceResumeDone(RESUME_MODES mode) override;

  U64 lastFramePC;             // all ones: no frame shown
  ELF_SYM_HANDLE lastFrameFunc;  // 0: none
  bool autoMode;               // the auto-mode state last applied

 public slots:
  void Clear() override;
  void OnCallStackUnwinded() override;
  void OnCallFrameEvaluated(int frame, U32 count, U64* values, U8* states) override;
  void OnContextMenuRequested(QPoint point) override;
  void OnActionAutoModeTriggered();

 private:
  explicit CLocalsWindow(QWidget* parent);
};
