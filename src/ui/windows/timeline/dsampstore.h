// dsampstore.h: the data sampling store: one program-wide ring of sample
// records (a time stamp in microseconds and one double per sampled
// expression) filled from the probe's raw high-speed samples, the layout of
// a raw sample (the merged memory ranges the expressions read), the mapping
// between sample indexes and times, and the check whether an expression can
// be sampled at all. GUI thread only.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "expr/expression.h"
#include "foundation/records.h"
#include "foundation/types.h"
#include "trace/fifo.h"

// The ring of records: I64 stamp (us), then one double per expression row.
extern FIFO_BUFFER DSAMP_Store;
// Added to every sample time so the data time line lines up with the others
// (picoseconds); set by the timeline window.
extern I64 DSAMP_TimeOffset;
// Place samples at equal distances instead of at their stamps.
extern bool DSAMP_UniformSampleSpacing;
// The memory ranges one raw sample holds, sorted, touching ones merged.
extern QAddrRanges DSAMP_RANGE_LIST;

U64 DSAMP_GetSampleCount();
U64 DSAMP_GetCapacity();
U32 DSAMP_GetBytesPerSample();
// Stamp in microseconds; 0 outside the store.
I64 DSAMP_GetTimestamp(U64 index);
// Value of expression row k; 0 outside the store or for a negative k.
double DSAMP_GetValue(I32 k, U64 index);
// An 8-byte integer row's value kept whole (a double holds 53 bits): the
// 64 bits as stored, signed or not. False for other rows, outside the store,
// or after a snapshot filled the store (its values are doubles only).
bool DSAMP_GetExactValue(I32 k, U64 index, U64* value, bool* isSigned = nullptr);
// The running statistics of such a row over every sample stored since the
// store was emptied: the newest, least and greatest values, and the least
// and greatest change as signed 64-bit differences (wrapping as the
// variable does). False as above or before the first sample.
struct DSAMP_EXACT_STATS {
  U64 count = 0;
  U64 last = 0, min = 0, max = 0;  // as the row's type: I64 or U64
  I64 minStep = 0, maxStep = 0;    // valid from two samples on
};
bool DSAMP_GetExactStats(I32 k, DSAMP_EXACT_STATS* stats, bool* isSigned = nullptr);
// The least and greatest of DSAMP_GetValue(k, i) for i from `first` on,
// `count` of them (count > 0), in one walk over the records.
void DSAMP_GetValueMinMax(I32 k, U64 first, U64 count, double* lo, double* hi);
// The same for n expression rows at once (lo[m], hi[m] of row ks[m]), in
// one walk over the records.
void DSAMP_GetValuesMinMax(const I32* ks, I32 n, U64 first, U64 count, double* lo, double* hi);
// Asks the processor to bring the `count` records from `first` into its
// caches (a reader about to read them); reads nothing, any range is safe.
void DSAMP_PrefetchRecords(U64 first, U64 count);
// Picoseconds since the recording's first sample (dropped from a full ring
// or not), without the time offset: times keep advancing over any length of
// recording. A store filled otherwise (a snapshot) counts from its oldest.
I64 DSAMP_GetSampleTime(U64 index);
U64 DSAMP_FindSampleAtTime(I64 time);
// The records the full ring dropped since the store was emptied.
U64 DSAMP_GetDroppedCount();
// The time since the oldest sample held, as the data pane plots it, and
// the sample at such a time.
I64 DSAMP_GetPlotTime(U64 index);
U64 DSAMP_FindSampleAtPlotTime(I64 time);
// The same found from a guess of the answer (stamps rise): a painter's
// columns guess from the columns before.
U64 DSAMP_FindSampleAtPlotTimeNear(I64 time, U64 guess);
// The time of the newest sample (since the first).
I64 DSAMP_GetDuration();
QString DSAMP_FormatSampleTime(U64 index);
void DSAMP_UpdateUniformSpacing();
I64 DSAMP_GetUniformSpacing();

// Converts the whole raw samples of one read and appends them (a read
// larger than the ring leaves its newest samples); returns the bytes
// written to the store.
U64 DSAMP_StoreHSSData(const U8* raw, U64 bytes);
// The value of an expression read from one raw sample (after its stamp).
double DSAMP_EvalSampleValue(CExpression& expression, const U8* sample);
CSymbol DSAMP_EvaluateExpression(CExpression& expression);
// False with the catalogue text in *message when the expression cannot be
// sampled.
bool DSAMP_CheckExpression(const QString& text, QString* message);

// Sets the sampled expressions (row order): their merged ranges become the
// raw layout, the record size follows and the store is emptied.
void DSAMP_SetExpressions(const QStringList& texts);
const QList<CExpression>& DSAMP_GetExpressions();
// Applies the data limit in KB (length kb x 1000 rounded up to whole
// records); another length empties the store, the same keeps it.
int DSAMP_SetDataLimit(U64 kb);
// Empties the store (zeroed, positions and last raw stamp 0); the stamp base
// stays so stamps keep growing across resets.
void DSAMP_Reset();
// The data sampling window's proposed export name:
// "Zelta_DataSampling_" + today as YYMMDD + ".csv".
QString DSAMP_GetExportFileName();
// The fast path reads a plain variable's bytes straight from the sample;
// off, every value goes through the expression (benchmarks, tests).
void DSAMP_SetFastPath(bool on);
