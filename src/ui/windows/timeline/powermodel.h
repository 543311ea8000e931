// powermodel.h: the power sampling store: the ring of raw supply-current
// samples rebased onto one continuous time line, the ring of their moving
// averages, the time and value lookups, and the table model the power
// sampling table, the timeline's power graph and the exports read.
// Program-wide state. GUI thread only.
#pragma once

#include <QString>

#include "foundation/types.h"
#include "trace/fifo.h"
#include "ui/windows/timeline/sampletablemodel.h"

extern FIFO_BUFFER PowerSampleRing;   // {U32 stamp us, U32 channel 0}
extern FIFO_BUFFER PowerAverageRing;  // {U32 stamp us, float average}
extern I32 PowerAvgLen;               // 0: no averaging
extern bool PowerUniformSpacing;
extern I64 PowerSampleSpacing;        // picoseconds
extern U64 PowerSpacingTotal;
extern I64 PowerTimeOffset;           // aligned time of the oldest sample, ps
extern U32 PowerValueScale;           // 1,000 (mA) or 1,000,000 (uA)
extern bool PowerTimeBasePending;     // the next batch follows a (re)start
extern U32 PowerTimeBaseDelta;
class CPowerSamplingModel;
extern CPowerSamplingModel* PowerSamplingModel;

// Sizes both rings to a number of samples, emptying them.
void POWER_SetMaxSamples(U64 samples);
// Empties both rings (the window's Clear, the timeline's reset).
void POWER_Clear();
U64 POWER_GetSampleCount();
// The power sampling window's proposed export name:
// "Zelta_PowerSampling_" + today as YYMMDD + ".csv".
QString POWER_GetDefaultExportFileName();
U64 POWER_GetCapacity();

class CPowerSamplingModel : public CSampleTableModel {
  Q_OBJECT
 public:
  explicit CPowerSamplingModel(QObject* parent = nullptr);
  ~CPowerSamplingModel() override;

  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  static double GetValue(I32 series, U64 index);
  // The least and greatest of GetValue(series, i) for i from `first` on,
  // `count` of them (count > 0), in one walk over the ring.
  static void GetValueMinMax(I32 series, U64 first, U64 count, double* lo, double* hi);
  // Asks the processor to bring the records of those samples into its
  // caches (a reader about to read them); reads nothing.
  static void PrefetchSamples(U64 first, U64 count);
  static QString FormatValue(I32 series, U64 index, bool withUnit);
  // Picoseconds from the recording's first sample (also after the ring
  // dropped it), without the time offset.
  static I64 GetSampleTime(U64 index);
  // The records the full ring dropped since it was last emptied.
  static U64 DroppedCount();
  // The time line's times: picoseconds from the oldest sample held, and the
  // row at or before such a time.
  static I64 GetPlotTime(U64 index);
  static U64 FindSampleAtPlotTime(I64 time);
  // The same found from a guess of the answer (stamps rise): a painter's
  // columns guess from the columns before.
  static U64 FindSampleAtPlotTimeNear(I64 time, U64 guess);
  static U64 FindSampleAtTime(I64 time);
  static QString FormatSampleTime(U64 index);
  static U64 AppendSamples(const U64* records, U32 count);
  static void AppendAverages(U32 count, const U64* records, bool fromRing);
  void SetAvgFilterLen(I32 length);
  static void UpdateUniformSpacing();
  // Row count as a 64-bit value (the Qt row count saturates).
  static U64 SampleCount();
};
