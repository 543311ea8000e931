// qtenv.h: the QApplication that every widget test needs, made once.
#pragma once

#include <QApplication>

QApplication* TEST_App();
