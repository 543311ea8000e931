// dsampmodels.h: the two tables of the data sampling window: the setup
// table (the session's sampled expressions, from which the store takes its
// raw-sample layout, with type, newest value and statistics)
// and the sample table (every stored sample with index, time and one value
// per expression), both computed from the sample store and the data
// graph's series. The rows' formats, zones and series settings are the
// session's (CDataSamplingExpressions). GUI thread only.
#pragma once

#include <QList>
#include <QStringList>

#include "expr/expression.h"
#include "ui/framework/tablemodel.h"
#include "ui/windows/timeline/sampletablemodel.h"

class CDataSamplingSetupModel : public CTableModel {
 public:
  explicit CDataSamplingSetupModel(QAbstractItemView* view);
  ~CDataSamplingSetupModel() override;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  void Clear() override;

  // The row's expression (the session's); a shared empty one outside the rows.
  CExpression& GetExpression(int row);
  // The row's evaluated result; an empty symbol outside the rows.
  const CSymbol& GetResult(int row) const;
  int GetDisplayFormat(int row) const;
  // `difference`: x is a change of the value, signed whatever the type.
  QString FormatValue(int row, bool display, bool average, double x, bool difference = false) const;
  // The same for a value kept whole (DSAMP_GetExactValue): its 64 bits.
  QString FormatExact(int row, bool display, U64 value, bool difference) const;
  QStringList GetExpressionTexts() const;
  int ExpressionCount() const;
  // Appends an expression row to the session's (evaluated once for its
  // type and format; `unchecked`: its result waits for a target).
  void AppendExpression(const QString& text, bool unchecked = false);
  void RemoveExpression(int row);

  bool UniformSampleSpacing;
};

class CDataSamplingModel : public CSampleTableModel {
  Q_OBJECT
 public:
  explicit CDataSamplingModel(QObject* parent = nullptr);

  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  // A value cell's text: exact for a 64-bit integer row.
  QString FormatCell(int k, U64 row, bool display) const;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // Starts the table over (a reset of the store or of the columns).
  void Reset();
};

// The one setup model (null before the window made it).
extern CDataSamplingSetupModel* DSAMP_SetupModel;

// The store's layout from the session's expressions (empties it).
void DSAMP_RebuildSampleLayout();
// A statistic of a row's series (0 count, 1 newest time, 2 newest value,
// 3 min, 4 max, 5 average, 6 changes, 7 min step, 8 max step, 9 max gap,
// 10 index of the max gap); rows without a series read the spare record.
double DSAMP_GetStatValue(int row, int column);
// The display format of a row (the data graph's source row asks it).
I32 DSAMP_GetRowDisplayFormat(I32 row);
