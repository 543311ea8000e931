// readonly_file.h: makes a test's file unwritable for the process and back.
// A plain read-only mode does not stop root, so under root the file is made
// immutable (the file system's flag) instead.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

// Sets or clears the protection; true when the file is then as asked.
inline bool TEST_SetUnwritable(const QString& path, bool on) {
  const QByteArray p = QFile::encodeName(path);
  if (geteuid() == 0) {
    const int fd = open(p.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    close(fd);
    if (!ok) return false;
  } else {
    QFile::setPermissions(path, on ? QFile::ReadOwner : (QFile::ReadOwner | QFile::WriteOwner));
  }
  // Opening for appending changes nothing and tells whether writes pass.
  const int probe = open(p.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (probe >= 0) close(probe);
  return (probe < 0) == on;
}
