// program_session.h: the shipped program as a user runs it, for the tests
// of this folder: the real zelta process, offscreen, in a home folder of its
// own, driven over the automation socket by a python3 client.
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace programsession {

// A loopback port nobody listens on right now; -1 when none was had.
int FreePort();

// One run of the program: started with the arguments given (a "-port" of
// its own is put in front), ended when the object goes.
class Program {
 public:
  explicit Program(const QStringList& arguments);
  ~Program();
  bool Started() const { return m_started; }
  int Port() const { return m_port; }
  QString Home() const { return m_home.path(); }
  // Everything the program printed so far.
  QString Output();

  // Sends each line and collects what comes back for it. "!" before a line
  // repeats it until its reply says the target halted ("// returns 0x1"),
  // a tenth of a second apart; "?" repeats it without a pause, as a client
  // that acts the moment the halt is known.
  // A line answered "Command disabled" is sent again for up to a minute
  // (the program listens before its project is open). Empty when the
  // client failed; *error then says why.
  QList<QStringList> Ask(const QStringList& lines, QString* error);

 private:
  QTemporaryDir m_home;
  QProcess m_process;
  int m_port = -1;
  bool m_started = false;
};

// The demo project with the GDB server at the loopback port for its host
// interface, written into the folder as a user would save it: the project's
// own start-up names the interface. Empty when it cannot be written; *error
// then says why.
QString GdbServerProject(const QString& folder, int port, QString* error);

// The value after " // returns " in a reply (or after ", data is " when
// asked), -1 when there is none.
qint64 Returned(const QStringList& reply, bool data = false);

}  // namespace programsession
