// graphseries.h: what a graph knows about each series it draws: the
// series records with their statistics, the operations through which the
// graphs reach the samples of a source (the data sampling store, the power
// sampling model), the 100-sample min/max summaries, and the summary
// pyramid that makes a value range over any span cost a few dozen reads.
// Program-wide tables. GUI thread only; a graph's paint reads value ranges
// and values on threads of its own while the GUI thread waits for them.
#pragma once

#include <QColor>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

#include "foundation/types.h"

#define GRAPH_MAX_SERIES 100
#define GRAPH_SOURCE_COUNT 3
#define GRAPH_BLOCK_SAMPLES 100

struct SAMPLE_BLOCK {
  I32 BlockFirst;  // index of the first sample
  I32 BlockCount;  // 1 to 100
  double BlockMin;
  double BlockMax;
};

// The least and greatest values of a series over runs of samples, in
// levels: a node of level L covers GRAPH_PYRAMID_FANOUT^(L+1) samples,
// counted from the first sample the series ever took (its number), so
// nodes stay where they are when the source drops its oldest samples.
// Beside its nodes a level keeps, at each seam between two of them, what
// the nodes under the left one's parent give from the parent's first node
// up to it, and what those under the right one's parent give from it on to
// the parent's last. A range is read from the samples at its two ends, the
// two seams its whole leaves start and end at, and on the level above the
// two seams of the nodes in between, and so on: two reads a level, or the
// nodes themselves (at most FANOUT - 2) where a run lies under one parent
// and touches neither of its ends. NaN values are left out of the nodes
// (a range starting on one still gives NaN, as a scan does).
#define GRAPH_PYRAMID_FANOUT 16
#define GRAPH_PYRAMID_SHIFT 4
struct GRAPH_MINMAX {
  double lo, hi;
};
// What a series' summary holds of a level: its nodes first .. first +
// size - 1, the seam before each and the seam after the last.
struct GRAPH_PYRAMID_LEVEL {
  I64 first = 0;  // the number of its first node
  I64 size = 0;
};
// Where the nodes and seams of summaries lie, side by side: a lane per
// series, and per level rows of every lane, so that the nodes of all the
// series of a source at one place share a few cache lines and pages. Row r
// of a level holds, for every lane, node first + r and the seam before it:
// the nodes, then each lane's `upTo`, then each lane's `from`. The series
// records of the program-wide table share one per source (lane: the
// record's index); any other record keeps one of its own. A lane's cells
// outside what its series holds are left empty.
struct GRAPH_PYRAMID;
struct GRAPH_SUMMARY_LEVEL {
  I64 first = 0;  // the number of row 0
  I64 rows = 0;
  std::vector<GRAPH_MINMAX> cells;  // rows * 3 * width
};
struct GRAPH_SUMMARY {
  I32 width = 0;                        // lanes per row
  I64 expected = 0;                     // the samples its series' source holds at most
  std::vector<GRAPH_PYRAMID*> lanes;    // the summary in each lane; null: free
  std::vector<GRAPH_SUMMARY_LEVEL> levels;
};
struct GRAPH_PYRAMID {
  I64 base = 0;   // the number of the source's sample 0
  I64 count = 0;  // the samples held, numbers base .. base + count - 1
  std::vector<GRAPH_PYRAMID_LEVEL> levels;
  GRAPH_SUMMARY* store = nullptr;  // where its nodes lie; null before its first
  I32 lane = 0;
  std::unique_ptr<GRAPH_SUMMARY> own;  // its own store, where it has one
  GRAPH_PYRAMID() = default;
  GRAPH_PYRAMID(const GRAPH_PYRAMID&) = delete;
  GRAPH_PYRAMID& operator=(const GRAPH_PYRAMID&) = delete;
};
// The bytes of a summary store's cells (as allocated).
size_t GRAPH_SummaryBytes(const GRAPH_SUMMARY& store);

struct GRAPH_SERIES {
  I32 SeriesId;
  I32 SourceIndex;
  QList<SAMPLE_BLOCK*> Blocks;  // owned, oldest first
  GRAPH_PYRAMID Summary;        // the same samples as Blocks
  // Changes whenever held samples change other than by new ones appended
  // (a reset, a rebuild, the oldest dropped); a copy keeps it. What was
  // read from the summaries stays true while it holds.
  U64 Generation;
  double MinValue;
  double MaxValue;
  double MinStep;
  double MaxStep;
  double Average;
  U8 InUse;
  I64 MaxGap;
  I64 MaxGapIndex;
  I64 ChangeCount;
  QColor SeriesColor;
  double LabelTime;
  double LabelValue;
  QStringList LabelLines;
  QString SeriesName;
  QString SeriesUnit;
  QRect LabelBox;
  double Scale;
  U8 Shown;
  U8 Labelled;
  I32 TypeWord;
  I32 TypeCode;
  I32 ByteSize;
  U8 IsSigned;

  GRAPH_SERIES();
  GRAPH_SERIES(const GRAPH_SERIES& other);
  GRAPH_SERIES& operator=(const GRAPH_SERIES& other);
  ~GRAPH_SERIES();
};

// How a graph reads one source; any slot may be null (0, or -1 for the
// index lookup). GetSampleValue, GetValueMinMax, GetValuesMinMax and
// PrefetchSamples are also called on a graph paint's threads, several at
// once, while the GUI thread waits: they only read.
struct SAMPLE_SOURCE_OPS {
  U64 (*GetSampleCount)();
  U64 (*GetCapacity)();
  I64 (*GetSampleTime)(U64 index);
  double (*GetSampleValue)(I32 seriesId, U64 index);
  I64 (*FindSampleAtTime)(I64 time);
  I32 (*GetDisplayFormat)(I32 seriesId);
  // Optional: the least and greatest value of a series over `count` samples
  // from `first`, as GetSampleValue gives them, for sources that walk their
  // records faster than one call a sample.
  void (*GetValueMinMax)(I32 seriesId, U64 first, U64 count, double* lo, double* hi);
  // Optional: the same for n series at once (lo[k], hi[k] of seriesIds[k]),
  // for sources whose records hold every series' value: one walk over the
  // records instead of one per series.
  void (*GetValuesMinMax)(const I32* seriesIds, I32 n, U64 first, U64 count, double* lo, double* hi);
  // Optional: FindSampleAtTime's answer found from a guess of it, for
  // sources that search near a guess faster than over everything.
  I64 (*FindSampleAtTimeNear)(I64 time, I64 guess);
  // Optional: asks the processor to bring `count` samples from `first`
  // into its caches, for a reader that reads them soon (a painter's next
  // column); reads nothing, so any range is safe.
  void (*PrefetchSamples)(U64 first, U64 count);
};

extern SAMPLE_SOURCE_OPS SampleSourceTable[GRAPH_SOURCE_COUNT];
extern I32 GraphSeriesCount[GRAPH_SOURCE_COUNT];
extern I32 GraphPainterCount;

// The series i of a source; the spare record for any index outside the
// source's used records.
GRAPH_SERIES& GRAPH_GetSeries(I32 source, I32 i);

void GRAPH_InitSeries(GRAPH_SERIES& s);
void GRAPH_ResetStatistics(GRAPH_SERIES& s);
QColor GRAPH_GetDefaultColor(I32 n);
void GRAPH_AppendSamples(GRAPH_SERIES& s, I64 first, I64 n);
void GRAPH_AddSamples(GRAPH_SERIES& s, I64 first, I64 n);
I32 GRAPH_FindBlock(const QList<SAMPLE_BLOCK*>& blocks, I64 index);
void GRAPH_GetRangeMinMax(const GRAPH_SERIES& s, I64 t1, I64 t2, double* min, double* max);
// The same between two sample indexes, as GRAPH_FindSampleIndex gives them
// for the two times (-1: none); a painter drawing many series of one source
// finds the indexes once.
void GRAPH_GetIndexRangeMinMax(const GRAPH_SERIES& s, I64 first, I64 last, double* min, double* max);
// The same for n series of one source between the same indexes (min[k],
// max[k] of series[k]), each as the call above gives it.
void GRAPH_GetIndexRangeMinMaxOf(const GRAPH_SERIES* const* series, I32 n, I64 first, I64 last, double* min,
                                 double* max);
// The call above for many ranges of the same series in turn (a paint's
// columns): what holds for every range is found once, at the start. Valid
// while the series and their samples stay as they were at the start.
// Readers over the same series may read on several threads at once, each
// reader on one (its lists are its scratch space).
struct GRAPH_RANGE_READER {
  const GRAPH_SERIES* const* series = nullptr;
  I32 n = 0;
  // The series' summaries lie side by side in one store (in `lanes`,
  // following each other where inOrder), over the same samples of one
  // source that reads every series' samples in one walk: a range reads
  // each row once.
  bool sideBySide = false;
  bool inOrder = false;
  std::vector<size_t> lanes;
  I64 held = 0;  // the samples every series holds
  // The series are of one source that reads every series' samples in one
  // walk (their ids in `ids`).
  bool oneWalk = false;
  std::vector<I32> ids;
  std::vector<double> lo, hi;
  std::vector<GRAPH_MINMAX> acc;
};
void GRAPH_BeginRanges(GRAPH_RANGE_READER& r, const GRAPH_SERIES* const* series, I32 n);
// GRAPH_GetIndexRangeMinMaxOf's answer for the reader's series.
void GRAPH_ReadRanges(GRAPH_RANGE_READER& r, I64 first, I64 last, double* min, double* max);
// GRAPH_GetScaledValue of each of the reader's series at one index.
void GRAPH_ReadScaledValues(GRAPH_RANGE_READER& r, U64 index, double* values);
// Asks the processor to bring in what GRAPH_GetIndexRangeMinMaxOf reads
// for the same series and indexes (the nodes of the summaries, the samples at the
// ends), for a reader that asks for that range soon; reads nothing.
void GRAPH_PrefetchIndexRange(const GRAPH_SERIES* const* series, I32 n, I64 first, I64 last);
I64 GRAPH_FindSampleIndex(const GRAPH_SERIES& s, I64 t);
// A statistic of a series by its column in the sampling tables: 0 the
// sample count, 1 the newest sample's time and 2 its value (the caller's
// newest), 3 minimum, 4 maximum, 5 average, 6 changes, 7 smallest and 8
// largest step, 9 longest gap and 10 where it starts; 0 for other kinds.
double GRAPH_GetSeriesStat(const GRAPH_SERIES& s, I32 kind, U64 count, double newestTime, double newestValue);
double GRAPH_GetScaledValue(const GRAPH_SERIES& s, U64 index);
double GRAPH_GetScaledPeak(const GRAPH_SERIES& s, I64 t1, I64 t2);
void GRAPH_CopySeries(GRAPH_SERIES& destination, const GRAPH_SERIES& source);
