// tlsources.h: what puts the three recordings of the timeline window on one
// time axis: the sample-source rows through which the graphs read the data
// and power stores, the durations of the recordings, their alignment at the
// time origin with the user offsets of the data and power panes, the
// plots' data-range callbacks, and the provider of the code addresses at
// which the RTOS switches tasks. GUI thread only.
#pragma once

#include <QList>

#include "foundation/types.h"
#include "ui/windows/timeline/graphseries.h"
#include "ui/windows/timeline/plotinfo.h"
#include "ui/windows/timeline/tl_engine.h"

class CGraphPainter;

/* Services the timeline needs from the plug-in hosts above it; a null
   table or slot means "no plug-in answers". */
struct TIMELINE_SERVICES {
  // The native OS plug-in's task-switch addresses: 0 with the addresses
  // (the query is logged by the host), -1 when none is loaded, it lacks the
  // query or the query fails.
  int (*nativeContextSwitchAddrs)(QList<U64>* addrs);
  // The loaded RTOS script plug-in's task-switch addresses: 0 with the
  // addresses, negative when there is no such plug-in or its function fails.
  int (*scriptContextSwitchAddrs)(QList<U64>* addrs);
};
void TIMELINE_SetServices(const TIMELINE_SERVICES* services);
const TIMELINE_SERVICES* TIMELINE_GetServices();

// The rows of SampleSourceTable: 0 the data graph, 1 the power graph.
enum { TL_SOURCE_DATA = 0, TL_SOURCE_POWER = 1, TL_SOURCE_CODE = 2 };
extern const SAMPLE_SOURCE_OPS TL_DataSourceOps;
extern const SAMPLE_SOURCE_OPS TL_PowerSourceOps;
// Fills rows 0 and 1 of SampleSourceTable.
void TL_BindSampleSources();

// Time span of a recording in picoseconds (source 0 data, 1 power, 2
// code); 0 for any other source.
I64 TL_GetSourceDuration(I32 source);

// The three recordings on the common axis.
struct TL_ALIGNMENT {
  // data, power, code: the aligned time of each one's oldest held sample
  // minus start, 0 or more
  I64 relative[3];
  I64 start;        // earliest start of the three
  I64 end;          // latest end: the base, widened by positive user offsets
  I64 dataStart;    // aligned time of the first data sample (held or dropped)
  I64 powerStart;   // aligned time of the first power sample (held or dropped)
};
// The alignment of recordings of the given durations (data, power, code)
// ending at base plus their user offsets (data, power; the code ends at
// base). Saturates instead of overflowing.
void TL_AlignTimes(const I64 durations[3], const I64 userOffsets[2], I64 base, TL_ALIGNMENT* out);
// The same for recordings whose oldest held samples lie at the given times
// of their own (data, power; 0 for one that holds its first sample): the
// start is the earliest held sample's.
void TL_AlignHeldTimes(const I64 durations[3], const I64 held[2], const I64 userOffsets[2], I64 base,
                       TL_ALIGNMENT* out);
// The alignment of the current recordings: publishes the latest
// sampled-data time, DSAMP_TimeOffset and PowerTimeOffset.
void TL_AlignPaneTimes(const I64 userOffsets[2], TL_ALIGNMENT* out);

// The panes whose user offsets and value ranges the callbacks read; set by
// the timeline window (null: offset 0, no value range).
struct TL_ALIGN_PANES {
  PLOT_INFO* dataInfo;
  PLOT_INFO* powerInfo;
  CGraphPainter* dataGraph;
  CGraphPainter* powerGraph;
};
extern TL_ALIGN_PANES TL_AlignPanes;
// Runs the alignment with the panes' current user offsets.
void TL_UpdateTimeAlignment();
// The data-range callbacks of the data, power and code plots.
void TL_GetDataPlotRange(I64* left, I64* right, double* bottom, double* top, I64* offset);
void TL_GetPowerPlotRange(I64* left, I64* right, double* bottom, double* top, I64* offset);
void TL_GetCodePlotRange(I64* left, I64* right, double* bottom, double* top, I64* offset);

// Fills a context-switch record from the texts of OS.AddContextSwitchSymbol
// (STATE_ContextSwitchSymbols), else from the plug-ins: -1 for a null
// record, else 0.
I32 TL_ProvideContextSwitchInfo(CTXSWITCH_INFO* info);
// The same in the engine's provider shape (for TL_Init).
void TL_ContextSwitchProvider(CTXSWITCH_INFO* info);
