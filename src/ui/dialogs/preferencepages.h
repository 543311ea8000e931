// preferencepages.h: what the pages of the preferences dialog offer: one
// record per page (its tree title, preferences, colours and fonts), and the
// step that hands a page's lists to the editors on it. The editors apply
// every committed change themselves, through Edit.Preference, Edit.Font and
// Edit.Color; the pages keep no copy of any value.
// GUI thread only.
#pragma once

#include <QList>
#include <QString>

class QWidget;

struct PREFERENCES_PAGE {
  QString title;         // the page's tree text, English
  QList<int> variables;  // variable-table ids of the preferences, in display order
  QList<int> colors;     // ColorTable indices for the colour box
  QList<int> fonts;      // font slots for the font box, in display order
};

enum { PREFPAGES_COUNT = 19 };

// The 19 page records in page order (a record's position is its page index).
QList<PREFERENCES_PAGE> PREFPAGES_GetTable();
// Hands a record's lists to every system-variable editor, font box and
// colour box among the page's descendants.
void PREFPAGES_FillPage(QWidget* page, const PREFERENCES_PAGE& record);
