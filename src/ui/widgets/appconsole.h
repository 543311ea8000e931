// appconsole.h: the object behind the program's console output. With the
// debug option the program entry opens it, so that standard output and
// standard error reach the terminal line by line; without the option the
// entry detaches it. GUI thread only (called once at start-up).
//
// Stands in for a console window of its own: on this platform the program's
// standard streams already belong to the terminal (or whatever it was
// started with), so Open allocates nothing and leaves the scroll-back size
// to the terminal.
#pragma once

#include <QObject>

class CAppConsole : public QObject {
  Q_OBJECT
 public:
  // The one instance, created on first use and kept until exit.
  static CAppConsole* Instance();
  // Makes standard output and standard error unbuffered, each only when its
  // descriptor is open; standard input is left as it is.
  void Open();
  // Nothing to free here: the standard streams stay where they are.
  void Detach();

 private:
  CAppConsole() = default;
};
