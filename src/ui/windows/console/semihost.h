// semihost.h: the semihosting handler: serves the target program's
// semihosting requests (text output, input, host files, time, command line,
// exit) and hands each result back to the device thread. GUI thread only.
#pragma once

#include <QMap>
#include <QString>

#include "device/devlistener.h"
#include "foundation/types.h"

class QDialog;
class QFile;

enum SEMIHOST_OPERATIONS {
  SEMIHOST_SYS_IS_CONNECTED = 0,
  SEMIHOST_SYS_OPEN = 1,
  SEMIHOST_SYS_CLOSE = 2,
  SEMIHOST_SYS_WRITEC = 3,
  SEMIHOST_SYS_WRITE0 = 4,
  SEMIHOST_SYS_WRITE = 5,
  SEMIHOST_SYS_READ = 6,
  SEMIHOST_SYS_READC = 7,
  SEMIHOST_SYS_ISERROR = 8,
  SEMIHOST_SYS_ISTTY = 9,
  SEMIHOST_SYS_SEEK = 10,
  SEMIHOST_SYS_FLEN = 12,
  SEMIHOST_SYS_TMPNAM = 13,
  SEMIHOST_SYS_REMOVE = 14,
  SEMIHOST_SYS_RENAME = 15,
  SEMIHOST_SYS_CLOCK = 16,
  SEMIHOST_SYS_TIME = 17,
  SEMIHOST_SYS_SYSTEM = 18,
  SEMIHOST_SYS_ERRNO = 19,
  SEMIHOST_SYS_GET_CMDLINE = 21,
  SEMIHOST_SYS_HEAPINFO = 22,
  SEMIHOST_SYS_ENTER_SVC = 23,   // left to the target: never completed here
  SEMIHOST_SYS_EXIT = 24,
  SEMIHOST_SYS_EXIT_EXTENDED = 32,
  SEMIHOST_SYS_ELAPSED = 48,
  SEMIHOST_SYS_TICKFREQ = 49,
  SEMIHOST_SYS_WRITEF = 64,
};

enum : U64 {
  SEMIHOST_CONSOLE_HANDLE = 0xFFFFFF00u,   // ":tt"
  SEMIHOST_FEATURES_HANDLE = 0xFFFFFFF0u,  // ":semihosting-features"
};

// The number of the debug session semihosting serves: it changes when a
// session ends, so a question asked in one session can tell that its
// answer came too late to grant anything.
U32 SEMIHOST_SessionNumber();

// What PerformOperation did.
enum { SEMIHOST_DONE = 0, SEMIHOST_WAITING = 1, SEMIHOST_NOT_PERFORMED = 2 };

class CSemiHost : public CDeviceEventListener {
 public:
  static CSemiHost* Instance();
  static CSemiHost* Existing();
  // Semihosting is on (the plug-in took the settings).
  static bool IsActive();
  static QString GetOperationName(U32 operation);
  // Tests answer the settings dialog instead of a user; null runs it.
  static int (*SettingsExecHook)(QDialog* dialog);

  ~CSemiHost() override;

  void Start();
  void Stop();
  void ShowSettingsDialog();
  // Performs one operation: SEMIHOST_DONE, _WAITING (for terminal input) or
  // _NOT_PERFORMED.
  int PerformOperation(U64 operation, U64 parameter);
  // Finishes the current operation: the result goes to the device thread.
  void CompleteOperation(U32 operation, U64 result);
  // Writes typed input into a target buffer of count bytes: -1 for nothing
  // written, else the bytes of the buffer left over.
  I32 WriteInput(const char* text, U64 address, U32 count);

  I32 GetCurrentOperation() const { return currentOperation; }
  U64 GetPendingReadBuffer() const { return pendingReadBuffer; }
  U32 GetPendingReadCount() const { return pendingReadCount; }

  void OnDeviceConnectDone(CONNECT_MODES) override;
  void OnDeviceResetDone(U64, RESET_MODES) override;
  void OnDeviceAboutToDisconnect() override;
  void OnDeviceSemihostingTrap(U64 operation, U64 parameter) override;

 private:
  CSemiHost();
  U32 WordSize() const;
  bool ReadWord(U64 address, U64* value) const;
  // Reads count words of a parameter block; false (with the message) when one fails.
  bool ReadBlock(U64 address, int count, U64* words, const char* failure) const;
  // A file name of a parameter block: false with the message on failure.
  bool ReadName(U64 address, U64 length, const char* command, QString* name) const;
  int ReadTarget(U64 address, U32 count, U8* data) const;
  void WriteTargetMem(U64 address, const QByteArray& bytes) const;
  U64 Result(I32 operation, U64 parameter, bool* waiting);
  U64 SysOpen(U64 parameter);
  U64 SysClose(U64 parameter);
  U64 SysWrite0(U64 address);
  U64 SysWrite(U64 parameter);
  U64 SysRead(U64 parameter, bool* waiting);
  U64 SysReadC(bool* waiting);
  U64 SysSeek(U64 parameter);
  U64 SysFlen(U64 parameter);
  U64 SysRemove(U64 parameter);
  U64 SysRename(U64 parameter);
  U64 SysGetCmdLine(U64 parameter);
  U64 SysExit(I32 operation, U64 parameter);
  U64 SysWriteF(U64 parameter);
  bool IsConsoleHandle(U64 handle) const;

  I32 currentOperation = -1;
  U64 pendingReadBuffer = ~0ull;
  U32 pendingReadCount = 0;   // the byte count of the waiting console read
  QMap<U64, QFile*> files;    // open host files by handle; owned
  U32 featuresPos = 0;        // read position in the features file
};
