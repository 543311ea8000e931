// dsampmodels.cpp: the setup and sample tables of the data sampling window.
#include "ui/windows/timeline/dsampmodels.h"

#include <QWidget>
#include <cmath>

#include "commands/cmdrun.h"
#include "foundation/app/cmdids.h"
#include "foundation/text/numformat.h"
#include "foundation/uitypes.h"
#include "proginfo/proginfo.h"
#include "state/dsampexprs.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/messagebox.h"
#include "ui/windows/timeline/dsampler.h"
#include "ui/windows/timeline/dsampstore.h"
#include "ui/windows/timeline/graphseries.h"
#include "ui/windows/timeline/graphpainter.h"
#include "ui/windows/timeline/tlsources.h"

// Two Qt table models built over the session's expression list and the sample store: one shows a
// row per expression with its statistics, the other a row per stored sample. Cell values are not
// copied into the models; data() fetches them from the list, the store or the graph series when a
// view asks. A text edit in the setup table goes out as window commands, while a row's format and
// zone are written straight to the list. The sample table borrows the setup model's formatting
// through this pointer, which is null while no setup model exists, so data() tests it before
// formatting a value cell.
CDataSamplingSetupModel* DSAMP_SetupModel = nullptr;

namespace {

CDataSamplingExpressions* _DsmRows() { return CDataSamplingExpressions::Instance(); }

// The largest finite float, held as a double. data() takes it as "no smallest change yet" and its
// negative as "no largest change yet".
const double _DsmFltMax = 3.4028234663852886e38;
// The order here fixes the column numbers that data(), flags() and the column flags test for, so a
// moved title means changing all of them.
const char* const _DsmHeaders[9] = {"Expression", "Type",    "Value",       "Min",        "Max",
                                    "Average",    "# Changes", "Min. Change", "Max. Change"};

// Column flags of the setup table by position; the sample table answers
// its value columns with the same ones.
int _DsmColumnFlags(int column) {
  switch (column) {
    case 0: return 1;
    case 1: return 3;
    case 2: case 3: case 4: case 5: case 7: case 8: return 0x44;
    case 6: return 0x14;
    default: return 1;
  }
}

// Questions before an edit that discards samples: true to go on.
bool _DsmMayDiscardSamples() {
  // With an empty store nothing can be lost, so the user is not asked.
  if (DSAMP_GetSampleCount() == 0) return true;
  return CMessageBox::AskClearSamplingData() != 0;
}

// The arguments belong to the command id and must be set before the trigger. The first one names
// the window the command is for, the second carries the expression's text.
void _DsmRunWindowCommand(I32 id, const QString& text) {
  CMD_SetArgsFromVariants(id, {QStringLiteral("Data Sampling"), text});
  CMD_Trigger(id);
}

}  // namespace

// ---- setup model ----------------------------------------------------------------------------

CDataSamplingSetupModel::CDataSamplingSetupModel(QAbstractItemView* view)
    : CTableModel(view), UniformSampleSpacing(false) {
  setObjectName(QStringLiteral("DataSamplingSetupModel"));
  DSAMP_SetupModel = this;
}

CDataSamplingSetupModel::~CDataSamplingSetupModel() {
  // Clears the pointer only if it still names this model: when a second one was made before this
  // one went, the newer registration stays.
  if (DSAMP_SetupModel == this) DSAMP_SetupModel = nullptr;
}

int CDataSamplingSetupModel::rowCount(const QModelIndex& parent) const {
  // The extra row is the blank one for entering a new expression. With three expressions, rows 0
  // to 2 show them and row 3 is the entry row; an empty list still has row 0 to type into.
  return parent.isValid() ? 0 : ExpressionCount() + 1;
}

int CDataSamplingSetupModel::columnCount(const QModelIndex&) const { return 9; }

QModelIndex CDataSamplingSetupModel::index(int row, int column, const QModelIndex& parent) const {
  // A row equal to the expression count is let through, because that is the entry row.
  if (parent.isValid() || row < 0 || row > ExpressionCount() || column < 0 || column >= 9) return QModelIndex();
  return createIndex(row, column);
}

Qt::ItemFlags CDataSamplingSetupModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = CTableModel::flags(index);
  // The entry row can be edited in every column, an expression's row only in its text. setData()
  // takes a new text from whichever column of the entry row it was typed in.
  if (index.isValid() && (f & Qt::ItemIsEnabled) && (index.row() == ExpressionCount() || index.column() == 0))
    f |= Qt::ItemIsEditable;
  return f;
}

QVariant CDataSamplingSetupModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && section >= 0 && section < 9) {
    if (role == Qt::DisplayRole) return QString::fromLatin1(_DsmHeaders[section]);
    if (role == ROLE_COLUMN_FLAGS) return _DsmColumnFlags(section);
  }
  return CTableModel::headerData(section, orientation, role);
}

QVariant CDataSamplingSetupModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return QVariant();
  const int row = index.row(), column = index.column();
  const int rows = ExpressionCount();
  const bool isRow = row < rows;
  switch (role) {
    case Qt::DisplayRole: {
      if (!isRow) return QVariant();
      if (column == 0) return _DsmRows()->Expression(row).text;
      if (column == 1) {
        const CSymbol& r = GetResult(row);
        // An expression without a valid result has no type name to show, so the base model
        // answers.
        return r.IsValid() ? QVariant(r.GetTypeName((I32)ProgramSrcLanguage)) : CTableModel::data(index, role);
      }
      // Before the first sample there is nothing to tell: the running
      // minimum and maximum still hold their starting extremes. The
      // changes say "N/A" as they do until a second sample.
      if (DSAMP_GetSampleCount() == 0)
        return column == 7 || column == 8 ? QVariant(QStringLiteral("N/A")) : QVariant();
      // A 64-bit integer row shows its values and changes whole.
      DSAMP_EXACT_STATS x;
      bool isSigned = false;
      // Average and the number of changes are left out here and take the floating-point path
      // below, as do rows the store has no exact statistics for.
      if ((column == 2 || column == 3 || column == 4 || column == 7 || column == 8) &&
          DSAMP_GetExactStats(row, &x, &isSigned)) {
        if (column == 7 || column == 8) {
          // A change needs two samples: after the first one, minimum and maximum are known but no
          // step is.
          if (x.count < 2) return QStringLiteral("N/A");
          return FormatExact(row, true, (U64)(column == 7 ? x.minStep : x.maxStep), true);
        }
        return FormatExact(row, true, column == 2 ? x.last : column == 3 ? x.min : x.max, false);
      }
      // Indexed by column, giving the statistic number of DSAMP_GetStatValue. Columns 0 and 1 have
      // returned by now, so their zeros are not used.
      static const int kinds[9] = {0, 0, 2, 3, 4, 5, 6, 7, 8};
      const double v = DSAMP_GetStatValue(row, kinds[column]);
      // A count of changes is not a value of the variable, so it does not follow the row's display
      // format: a row shown in hex still gets a plain number here.
      if (column == 6) return STR_FormatDouble(QChar(0), v);
      // Doubles of this size lie far more than 1e-15 apart, so the test holds only for the exact
      // starting value, which a real step does not normally reach.
      if (column == 7 && std::fabs(v - _DsmFltMax) < 1e-15) return QStringLiteral("N/A");
      if (column == 8 && std::fabs(v + _DsmFltMax) < 1e-15) return QStringLiteral("N/A");
      // A change is a difference, signed whatever the variable's type.
      return FormatValue(row, true, column == 5, v, column == 7 || column == 8);
    }
    case Qt::DecorationRole:
      if (!isRow && column == 0) return GUI_GetIcon(QStringLiteral("control-000-small.png"));
      return QVariant();
    case ROLE_SORT_VALUE:
      if (!isRow) return QVariant();
      // Sorting gets the number, not the cell's text: as text "10" would come before "9".
      if (column == 2) return DSAMP_GetStatValue(row, 2);
      if (column == 3) return DSAMP_GetStatValue(row, 3);
      if (column >= 4) return DSAMP_GetStatValue(row, column);
      return CTableModel::data(index, role);
    case ROLE_KEY_TEXT:
      if (column == 0) return isRow ? QVariant(_DsmRows()->Expression(row).text) : QVariant();
      return CTableModel::data(index, role);
    case ROLE_TOTAL_VALUE:
      if (column == 0) return 1;
      if (column == 6) return isRow ? QVariant(DSAMP_GetStatValue(row, 6)) : QVariant();
      if (column == 1) return CTableModel::data(index, role);
      return QVariant();
    case ROLE_SYNTAX_LANG:
      if (column == 1) return ProgramSrcLanguage == 5 ? 5 : 2;
      return CTableModel::data(index, role);
    // A row's own format and zone are the session's.
    case ROLE_DISPLAY_FORMAT:
      // Format 0 means the row has none of its own, and the base model's answer applies. The zone
      // below follows the same rule with an empty name.
      if (isRow && _DsmRows()->Settings(row).displayFormat != 0) return _DsmRows()->Settings(row).displayFormat;
      return CTableModel::data(index, role);
    case ROLE_MEMORY_ZONE:
      if (isRow && !_DsmRows()->Settings(row).zone.isEmpty()) return _DsmRows()->Settings(row).zone;
      return CTableModel::data(index, role);
    case ROLE_EXTRA_ROW: return !index.parent().isValid() && row == rows;
    case ROLE_TOOLTIP_TITLE_COLUMN: return 0;
    default: return CTableModel::data(index, role);
  }
}

bool CDataSamplingSetupModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  const bool isRow = index.isValid() && index.row() < ExpressionCount();
  if (role == ROLE_DISPLAY_FORMAT && isRow) {
    // Stored with the session's row, where data() looks first. The base model's handling of the
    // role is skipped, so one row's choice does not become the table's.
    _DsmRows()->SetDisplayFormat(index.row(), (int)value.toUInt());
    return false;
  }
  if (role == ROLE_MEMORY_ZONE && isRow) {
    _DsmRows()->SetZone(index.row(), value.toString());
    return false;
  }
  if (role == Qt::EditRole && index.isValid()) {
    const QString text = value.toString();
    if (index.row() == ExpressionCount()) {
      // An empty entry adds nothing and drops through to the base model.
      if (!text.isEmpty()) {
        if (_DsmMayDiscardSamples()) _DsmRunWindowCommand(CMD_WINDOW_ADD, text);
        return false;
      }
    } else if (index.column() == 0 && text != GetExpression(index.row()).text) {
      // Taken as a copy before the commands run: GetExpression() returns a reference into the list
      // that the remove command is about to change. An unchanged text does not get this far, so
      // closing the editor without a change costs no samples.
      const QString old = GetExpression(index.row()).text;
      if (_DsmMayDiscardSamples()) {
        _DsmRunWindowCommand(CMD_WINDOW_REMOVE, old);
        _DsmRunWindowCommand(CMD_WINDOW_ADD, text);
      }
    }
  }
  return CTableModel::setData(index, value, role);
}

// Asks no question about the samples, unlike the edits in setData(); a caller that wants one must
// ask first.
void CDataSamplingSetupModel::Clear() {
  // The rows go through the sampler, which resets the views that follow it.
  CDataSampler::Instance()->ClearExpressions();
}

CExpression& CDataSamplingSetupModel::GetExpression(int row) { return _DsmRows()->Expression(row); }

const CSymbol& CDataSamplingSetupModel::GetResult(int row) const { return _DsmRows()->Result(row); }

int CDataSamplingSetupModel::ExpressionCount() const { return _DsmRows()->Count(); }

int CDataSamplingSetupModel::GetDisplayFormat(int row) const {
  if (row < 0 || row >= ExpressionCount()) return 0;
  // Asks through data() so that a row without its own format gets the table's.
  return data(index(row, 0), ROLE_DISPLAY_FORMAT).toInt();
}

QString CDataSamplingSetupModel::FormatValue(int row, bool display, bool average, double x, bool difference) const {
  if (row < 0 || row >= ExpressionCount()) return QString();
  const CSymbol& r = GetResult(row);
  const int format = GetDisplayFormat(row);
  U32 type = r.type.baseType;
  // An average of integers need not be whole: 1 and 2 give 1.5. Under this format it is passed on
  // as a float instead of the row's integer type; a double row keeps its type.
  if (average && format == 10 && type != TB_DOUBLE) type = TB_FLOAT;
  // An integer change goes as the signed integer of the variable's size.
  if (difference && type != TB_FLOAT && type != TB_DOUBLE) type = 0;
  // The sign is forced for a change because an unsigned variable can fall: from 5 to 3 is a change
  // of -2.
  return EXPR_FormatNumericValue(type, (I32)r.size, r.type.isSigned || difference, r.elfClass, format, display, x);
}

// Takes the 64 bits themselves because a double holds whole numbers exactly only up to 2^53:
// 9007199254740993 would come out as 9007199254740992.
QString CDataSamplingSetupModel::FormatExact(int row, bool display, U64 value, bool difference) const {
  if (row < 0 || row >= ExpressionCount()) return QString();
  const CSymbol& r = GetResult(row);
  // A change goes as the signed integer of the variable's size.
  return EXPR_FormatIntegerValue(difference ? 0 : r.type.baseType, (I32)r.size, r.type.isSigned || difference,
                                 r.elfClass, GetDisplayFormat(row), display, value);
}

QStringList CDataSamplingSetupModel::GetExpressionTexts() const { return _DsmRows()->Texts(); }

// Changes the list alone. The store's layout, the change signals and the restart of sampling are
// left to the caller; CDataSampler::AddExpressions shows the full sequence. RemoveExpression()
// below is just as bare.
void CDataSamplingSetupModel::AppendExpression(const QString& text, bool unchecked) {
  _DsmRows()->Append(text, unchecked);
}

void CDataSamplingSetupModel::RemoveExpression(int row) {
  if (row < 0 || row >= ExpressionCount()) return;
  _DsmRows()->Remove(row);
}

// ---- store helpers ---------------------------------------------------------------------------

void DSAMP_RebuildSampleLayout() { DSAMP_SetExpressions(_DsmRows()->Texts()); }

double DSAMP_GetStatValue(int row, int column) {
  // While a data graph exists its own series answer. Otherwise the statistic comes from the stored
  // series, with the newest time and value fetched from the store.
  if (TL_AlignPanes.dataGraph) return TL_AlignPanes.dataGraph->GetSeriesStat(row, column);
  const U64 n = DSAMP_GetSampleCount();
  // The tests on n matter: it is unsigned, so n - 1 on an empty store would wrap round to the
  // largest 64-bit index.
  return GRAPH_GetSeriesStat(GRAPH_GetSeries(TL_SOURCE_DATA, row), column, n,
                             n ? (double)DSAMP_GetSampleTime(n - 1) : 0.0, n ? DSAMP_GetValue(row, n - 1) : 0.0);
}

I32 DSAMP_GetRowDisplayFormat(I32 row) {
  // Without the setup model there is no table format to fall back on, so the result may be 0 for a
  // row that has none of its own.
  return DSAMP_SetupModel ? DSAMP_SetupModel->GetDisplayFormat(row) : _DsmRows()->Settings(row).displayFormat;
}

// ---- sample model ----------------------------------------------------------------------------

CDataSamplingModel::CDataSamplingModel(QObject* parent) : CSampleTableModel(parent) {
  setObjectName(QStringLiteral("DataSamplingModel"));
}

QModelIndex CDataSamplingModel::parent(const QModelIndex&) const { return QModelIndex(); }

int CDataSamplingModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  const U64 n = DSAMP_GetSampleCount();
  // Qt counts rows in an int while the store counts in 64 bits: 3,000,000,000 samples are reported
  // as 2,147,483,647 rows.
  return n > 0x7FFFFFFFull ? 0x7FFFFFFF : (int)n;
}

int CDataSamplingModel::columnCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  // Index and Time come first, so expression k sits in column k + 2; the other methods subtract
  // the 2 again.
  return _DsmRows()->Count() + 2;
}

Qt::ItemFlags CDataSamplingModel::flags(const QModelIndex& index) const {
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

QVariant CDataSamplingModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return QVariant();
  if (section < 0) return QVariant();
  if (role == Qt::DisplayRole || role == 51) {
    if (section == 0) return QStringLiteral("Index");
    if (section == 1) return QStringLiteral("Time");
    // With two expressions, sections 2 and 3 have titles and section 4 has none. The test also
    // keeps Expression() from being asked for a row outside the list.
    if (section - 2 >= _DsmRows()->Count()) return QVariant();
    const QString text = _DsmRows()->Expression(section - 2).text;
    return role == Qt::DisplayRole ? QStringLiteral(" ") + text : text;
  }
  if (role == ROLE_COLUMN_FLAGS) return section == 0 ? 1 : section == 1 ? 3 : _DsmColumnFlags(section);
  if (role == Qt::TextAlignmentRole) return QAbstractItemModel::headerData(section, orientation, role);
  return QVariant();
}

// k is the expression's row in the setup table, not the column. DSAMP_SetupModel must not be null
// here; data() checks it before both of its calls. The exact value is tried first, and rows
// without one go through a double.
QString CDataSamplingModel::FormatCell(int k, U64 row, bool display) const {
  U64 exact = 0;
  if (DSAMP_GetExactValue(k, row, &exact)) return DSAMP_SetupModel->FormatExact(k, display, exact, false);
  return DSAMP_SetupModel->FormatValue(k, display, false, DSAMP_GetValue(k, row));
}

QVariant CDataSamplingModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return QVariant();
  const U64 row = (U64)index.row();
  const int column = index.column();
  switch (role) {
    case Qt::DisplayRole:
      if (column == 0) return STR_FormatInt32(index.row(), true, false);
      if (column == 1) return DSAMP_FormatSampleTime(row);
      if (!DSAMP_SetupModel) return QVariant();
      return FormatCell(column - 2, row, true);
    case Qt::FontRole: return QVariant();
    case ROLE_SORT_VALUE:
      // Kept as whole picoseconds with the same offset as the exported time, so close samples do
      // not merge through rounding.
      if (column == 1) return (qlonglong)(DSAMP_GetSampleTime(row) + DSAMP_TimeOffset);
      return column == 0 ? 0.0 : DSAMP_GetValue(column - 2, row);
    case 50: {
      // The whole 64-bit time in microseconds rides in the internal id.
      const I64 us = (I64)index.internalId();
      // Microseconds become picoseconds, the store's unit: 2 becomes 2,000,000. Above about 9.2e12
      // microseconds the product would overflow, so it stops at the largest value. The offset is
      // then taken off, because the store's times do not include it.
      const I64 ps = us > INT64_MAX / 1000000 ? INT64_MAX : us * 1000000;
      return (qulonglong)DSAMP_FindSampleAtTime(ps - DSAMP_TimeOffset);
    }
    // The plain form of a cell: the index without formatting, the time as bare seconds, and values
    // formatted with display off.
    case 51: {
      if (column == 0) return QString::number(row);
      if (column == 1) {
        const I64 t = DSAMP_GetSampleTime(row) + DSAMP_TimeOffset;
        // The size is negated as unsigned, since the lowest 64-bit value has no positive signed
        // counterpart. The sign is put back as text: -1,500,000,000,000 ps gives "-1.500000".
        const double s = (double)(t < 0 ? (U64)0 - (U64)t : (U64)t) / 1e12;
        return (t < 0 ? QStringLiteral("-") : QString()) + QString::number(s, 'f', 6);
      }
      if (!DSAMP_SetupModel) return QVariant();
      return FormatCell(column - 2, row, false);
    }
    default: return QVariant();
  }
}

// A full reset, not a row insert, because the number of columns follows the expression list and
// may have changed as well. Views ask for both counts again and lose their selection.
void CDataSamplingModel::Reset() {
  beginResetModel();
  endResetModel();
}
