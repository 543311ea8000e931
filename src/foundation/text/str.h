// str.h: small shared text operations: quoting, CSV fields, argument
// escaping, tabs and columns, word lookup, line ends, and UTF-8 conversion.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include "foundation/types.h"

QString STR_QuoteString(const QString& text);
QString STR_QuoteIfSpaces(const QString& text);
QString STR_UnquoteString(const QString& text);
QString STR_QuoteCsvField(const QString& text);
QString STR_Parenthesize(const QString& text);

// NUL-terminated UTF-8 bytes of text in a ring of 16 buffers (one ring per
// thread): valid until 16 further conversions on the same thread. An empty
// text gives null when nullForEmpty is set, else "" (the ring is untouched).
const char* STR_ToUtf8(const QString& text, bool nullForEmpty = false);
// The next slot of the calling thread's ring, filled with bytes.
const char* STR_PutInUtf8Ring(const QByteArray& bytes);

QString STR_DecodeText(const QByteArray& bytes, QString* codecName = nullptr);
// Frequency of the 26 lower-case letters in English text, in percent.
const QMap<QChar, float>& STR_GetLetterFrequencies();
QString STR_StripNonPrintable(const QString& text);
QString STR_GetFirstWord(const QString& text);
void STR_FindWordAt(const QString& text, int position, int* start, int* length);
void STR_FindIncludeName(const QString& text, int position, int* start, int* length);
QString STR_ExpandTabs(const QString& text, int tabWidth, int startColumn);
int STR_GetVisualColumn(const QString& line, int index, int tabWidth);
QList<int> STR_FindLineBreaks(const QString& text);

enum STR_LINE_END_MODES {
  STR_LINE_END_WINDOWS = 0,  // "Windows format (CR+LF)"
  STR_LINE_END_UNIX = 1,     // "Unix format (LF)"
  STR_LINE_END_MAC = 2,      // "Mac format (CR)"
  STR_LINE_END_NONE = 3,     // "None"
};
QString STR_ConvertLineEnds(const QString& text, int mode);

void STR_SortNoCase(QStringList& list);
QStringList STR_WrapWords(const QString& text);
void STR_RemoveMatching(QStringList& list, const QStringList& patterns, bool asRegExp);
void STR_PrependList(QStringList& list, const QStringList& other);
QStringList STR_SplitArgs(const QString& text);
QString STR_EscapeCString(const QString& text);
QString STR_UnescapeArg(const QString& text, int* errorPos, QString* errorText);
