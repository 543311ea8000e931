// uitypes.h: the vocabulary that data models, views, the item delegate and
// the debug windows share: custom item-data roles, column flags, window
// flags, view-state parts, display formats, debug states and plug-in kinds.
// Plain constants; any thread.
#pragma once

#include "foundation/types.h"

// Custom item-data roles (Qt::UserRole + 1 .. + 37, and + 1000). Numbers 32,
// 44, 50, 53 and 61 belong privately to single windows; none is defined here.
enum ITEM_DATA_ROLES {
  ROLE_SORT_VALUE = 33,            // item: numeric value (qint64/quint64 or double)
  ROLE_SORT_VALUE_2 = 34,          // item: double, second key on floating ties
  ROLE_PREV_VALUE = 35,            // item: quint64, last seen value (kept by the model base)
  ROLE_CHANGE_AGE = 36,            // item: age of the last change, 1 = last update (kept)
  ROLE_SORTABLE = 37,              // item: bool, takes part in ordinary sorting
  ROLE_ITEM_ID = 38,               // item: uint, hash of the item's texts (computed)
  ROLE_RESIZE_ON_EXPAND = 41,      // item: bool, expanding re-fits the column
  ROLE_RESIZE_ON_COLLAPSE = 42,    // item: bool, collapsing re-fits the column
  ROLE_DISPLAY_FORMAT = 43,        // item: DISPLAY_FORMAT_ value (kept); header: column's format
  ROLE_UPDATE_STATE = 45,          // item: ITEM_UPDATE_ state (kept)
  ROLE_REFRESH_RATE = 46,          // item: int, inherited from the nearest ancestor (kept)
  ROLE_MEMORY_ZONE = 47,           // item: QString, inherited like the refresh rate (kept)
  ROLE_KEY_TEXT = 48,              // item: QString identifying a top-level item
  ROLE_EXPANDED = 49,              // item: 0/1, the item is expanded (kept)
  ROLE_EXPORT_TEXT = 51,           // item and header: text written by an export
  ROLE_NODE_ICON = 52,             // item: icon in the branch area
  ROLE_FILTER_DESCENT = 54,        // item: 0 none, 1 all children, 2 first child only
  ROLE_FILTER_ACTIVE = 55,         // item: bool, the view's proxy holds a column filter
  ROLE_TOTAL_VALUE = 56,           // item: double added to the column's total
  ROLE_TOTAL_PARTIAL = 57,         // item: bool, the contribution is incomplete
  ROLE_DECORATION_POS = 58,        // item and header: 0 left, 1 right
  ROLE_DROPDOWN_CHOICES = 59,      // item: list of texts of a drop-down box
  ROLE_SYNTAX_LANG = 60,           // item: language for syntax colouring
  ROLE_EXTRA_ROW = 62,             // item: bool, an entry row for a new item
  ROLE_COLUMN_FLAGS = 63,          // header: COLUMN_FLAGS
  ROLE_TOTAL_ICON = 64,            // item (row 0): total shows the first decoration
  ROLE_TOTAL_AVERAGE = 65,         // item (row 0): total is an average
  ROLE_VALUE_CELL = 66,            // item: bool, the cell shows the item's value
  ROLE_VALUE_COLUMN = 67,          // header: bool, the column uses the value font
  ROLE_TOOLTIP_TITLE_COLUMN = 68,  // item: column whose text titles the row tool tip
  ROLE_SORT_TEXT_HEAD = 69,        // item: QString, a start of the display text that is quick to make
  ROLE_EXPORT_LEVEL = 70,          // item: the Level field an export writes (none: the depth in the tree)
  ROLE_READ_ONLY = 1032            // item: 0/1, the item cannot be edited now
};

// Update states of ROLE_UPDATE_STATE.
enum ITEM_UPDATE_STATES { ITEM_UPDATE_REQUIRED = 0, ITEM_DATA_READY = 1, ITEM_UPDATE_REQUESTED = 2 };

// Column flags, the answer of header role ROLE_COLUMN_FLAGS (ORed).
enum COLUMN_FLAGS {
  CF_NAME = 0x01,        // text column: name font, text sorting, wildcard filter
  CF_VALUE_FONT = 0x02,  // value font although CF_NAME is set
  CF_NUMERIC = 0x04,     // numeric sorting and range filter
  CF_HEX = 0x08,         // shown in hexadecimal, right-aligned
  CF_DEC = 0x10,         // shown in decimal, right-aligned
  CF_BIN = 0x20,         // shown in binary
  CF_FLOAT = 0x40        // floating-point: filter bounds are real numbers
};

// Item flag beside the Qt ones: the owning window does not let the user edit
// the item at present.
enum { ITEM_FLAG_READ_ONLY = 0x400 };

// Display formats of windows, items and columns (also script constants).
enum DISPLAY_FORMATS {
  DISPLAY_FORMAT_DEFAULT = 0,
  DISPLAY_FORMAT_AUTO = 0,  // older name of the default
  DISPLAY_FORMAT_BINARY = 2,
  DISPLAY_FORMAT_CHAR = 8,
  DISPLAY_FORMAT_DEC = 10,
  DISPLAY_FORMAT_HEX = 16
};

// The flag word of a debug window (bits ORed).
typedef U32 WINDOW_FLAGS;
enum WINDOW_FLAG_BITS : U32 {
  WF_FOLLOW_RUN_STATE = 0x1,      // active while halted, inactive 500 ms after a resume
  WF_LIVE = 0x2,                  // items stay enabled while the window is not active
  WF_CLEAR_ON_HIDE = 0x4,         // cleared when hidden
  WF_CLEAR_ON_DISCONNECT = 0x8,   // cleared when the connection ends
  WF_CLEAR_ON_PROJECT_CLOSE = 0x10,
  WF_CONTENTS_MODIFIABLE = 0x20,  // Window.Clear clears it
  WF_CONFIRM_CLEAR = 0x40,        // the Clear action asks first
  WF_RESIZE_ON_EXPAND = 0x80,
  WF_RESIZE_ON_COLLAPSE = 0x100,
  WF_FILTER_BAR = 0x200,
  WF_TOTAL_VALUE_BAR = 0x400,
  WF_TOOL_BAR = 0x800,
  WF_LOCALS_KIND = 0x1000,        // set by the watch and locals windows; the framework never reads it
  WF_DISTINCT_TOP_LEVEL_IDS = 0x2000,
  WF_ENTRY_ROW = 0x4000           // the model's last row is an entry row
};

// Parts of a saved view state left out of a restore (bits ORed); 0x1 leaves
// nothing out.
typedef U32 VIEW_STATE_ELEM_FLAGS;
enum VIEW_STATE_ELEM_BITS : U32 {
  VSE_ALL = 0x1,
  VSE_NO_COLUMN_WIDTHS = 0x2,
  VSE_NO_EXPANSION = 0x4,
  VSE_NO_SCROLL = 0x8,
  VSE_NO_SORT = 0x10,
  VSE_NO_CURRENT_ITEM = 0x20
};

// The debug state that a window's empty-window text depends on.
enum DEBUG_STATES { DEBUG_STATE_NONE = 0, DEBUG_STATE_RUNNING = 1, DEBUG_STATE_HALTED = 2, DEBUG_STATE_NO_CONNECTION = 3 };

// Kinds of plug-ins whose loading the windows hear about: the target core
// support plug-in and a native library plug-in (the RTOS awareness library).
// Script plug-ins number their own kinds and never travel with these.
enum PLUGIN_TYPES { PLUGIN_TYPE_CORE = 0, PLUGIN_TYPE_NATIVE = 1 };
