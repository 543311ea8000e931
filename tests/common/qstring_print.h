// qstring_print.h: GoogleTest prints a QString in failure messages as its
// quoted text rather than as bytes.
#pragma once

#include <QString>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
