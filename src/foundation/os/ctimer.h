// ctimer.h: CTimer, the program's QTimer subclass. It adds no behaviour of
// its own; classes that drive work from timerEvent derive from it.
// Thread rule: as QTimer (owned and started on its object's thread).
#pragma once

#include <QObject>
#include <QTimer>

class CTimer : public QTimer {
 public:
  explicit CTimer(QObject* parent = nullptr) : QTimer(parent) {}
};
