// colsettings.h: the column settings of a table header as its line of the
// project user file reads them (visible columns by title, their order and
// widths, the sort column and order), and the setting ids and keys of that
// line. CTableHeader holds one record of pending settings; its member
// functions that write, read and apply the line live in colsettings.cpp.
// GUI thread only.
#pragma once

#include "foundation/types.h"

enum { TABLE_HEADER_MAX_COLUMNS = 32 };

// Ids of the items of a header's user-file line (3 is neither written nor read).
enum TABLE_HEADER_SETTINGS {
  THS_TABLE_HEADER = 0,
  THS_SORT_COL = 1,
  THS_SORT_ORDER = 2,
  THS_VISIBLE_COLS = 4,
  THS_COL_WIDTHS = 5
};

// Settings taken from an accepted line, applied by ApplyUserConfig.
struct TABLE_HEADER_CONFIG {
  U32 ownerHash;                                 // hash of the owner name in the line
  I32 sortColumn;                                // logical sort column, -1 none
  I32 sortOrder;                                 // 0 ascending, 1 descending
  I32 visibleCount;                              // valid entries of visibleColumns
  I32 visibleColumns[TABLE_HEADER_MAX_COLUMNS];  // logical columns, left to right
  I32 widths[TABLE_HEADER_MAX_COLUMNS];          // widths of those columns; 0: not given
};
