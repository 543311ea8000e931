// powermodel.cpp: the power sampling rings, their rebasing and moving
// average, time and value lookups, and CPowerSamplingModel.
#include "ui/windows/timeline/powermodel.h"

#include <QDate>
#include <QSize>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/app/appvars.h"
#include "foundation/text/cutil.h"
#include "foundation/text/numformat.h"
#include "project/sysvar.h"
#include "ui/widgets/style.h"
#include "ui/windows/timeline/stampsearch.h"
#include "ui/windows/timeline/tltime.h"

FIFO_BUFFER PowerSampleRing = {0, 0, 0, 0, 0, 0, nullptr, 8, 0, 4};
FIFO_BUFFER PowerAverageRing = {0, 0, 0, 0, 0, 0, nullptr, 8, 0, 4};
I32 PowerAvgLen = 0;
bool PowerUniformSpacing = false;
I64 PowerSampleSpacing = 1000000000000ll;
U64 PowerSpacingTotal = ~0ull;
I64 PowerTimeOffset = 0;
U32 PowerValueScale = 1000000;
bool PowerTimeBasePending = true;
U32 PowerTimeBaseDelta = 0;
CPowerSamplingModel* PowerSamplingModel = nullptr;

namespace {

std::vector<U64>& _PowerConvert() {
  static std::vector<U64> v;
  return v;
}

U64 _PowerHeld(const FIFO_BUFFER& b) {
  const U64 n = b.total / 8;
  return n < b.capacityRecords ? n : b.capacityRecords;
}

U64 _PowerRecord(const FIFO_BUFFER& b, U64 i) {
  if (!b.block || !b.capacityRecords || _PowerHeld(b) == 0) return 0;
  const U64 s = b.total < b.capacity ? 0 : b.writePos / 8;
  const U64 at = ((i + s) % b.capacityRecords) * 8;
  if (at + 8 > b.capacity) return 0;
  U64 v;
  memcpy(&v, b.block + at, 8);
  return v;
}

U32 _PowerStamp32(U64 i) { return (U32)_PowerRecord(PowerSampleRing, i); }

// The probe's microsecond stamps are 32 bits wide and wrap every 71.6
// minutes; the records keep them as they come. The wraps are kept beside
// the ring as the numbers of the records (counted from the ring's first
// write) whose stamp lies more than half the range below the one before,
// so each record's time is 64 bits wide.
struct POWER_WRAPS {
  U64 total = ~0ull, capacity = 0;  // the ring the list was made for
  std::vector<U64> at;
  // The 64-bit stamp of record 0, the first the recording wrote: every
  // time counts from it, so times keep advancing after the ring is full and
  // drops its oldest records. A ring that changed otherwise (a snapshot)
  // counts from its oldest record.
  U64 origin = 0;
};

POWER_WRAPS& _PowerWraps() {
  static POWER_WRAPS w;
  return w;
}

bool _PowerWrapsBetween(U32 before, U32 after) { return before > after && before - after > 0x80000000u; }

U64 _PowerFirstNumber() { return PowerSampleRing.total / 8 - _PowerHeld(PowerSampleRing); }

// The list for the ring as it is: rebuilt from the records when the ring
// changed other than through AppendSamples (a snapshot, a resize).
POWER_WRAPS& _PowerSyncWraps() {
  POWER_WRAPS& w = _PowerWraps();
  if (w.total == PowerSampleRing.total && w.capacity == PowerSampleRing.capacity) return w;
  w.at.clear();
  const U64 n = _PowerHeld(PowerSampleRing), first = _PowerFirstNumber();
  U32 prev = n ? _PowerStamp32(0) : 0;
  w.origin = prev;
  for (U64 i = 1; i < n; ++i) {
    const U32 s = _PowerStamp32(i);
    if (_PowerWrapsBetween(prev, s)) w.at.push_back(first + i);
    prev = s;
  }
  w.total = PowerSampleRing.total;
  w.capacity = PowerSampleRing.capacity;
  return w;
}

U64 _PowerStamp(U64 i) {
  const POWER_WRAPS& w = _PowerSyncWraps();
  const U64 number = _PowerFirstNumber() + i;
  const U64 wraps = (U64)(std::upper_bound(w.at.begin(), w.at.end(), number) - w.at.begin());
  return (wraps << 32) + _PowerStamp32(i);
}

void _PowerAppend(FIFO_BUFFER& b, const U8* data, U64 bytes) {
  if (!b.block || b.capacity == 0) return;
  // A batch larger than the ring leaves its newest part, written where the
  // whole batch would have ended: the ring always holds the newest records.
  const U64 m = bytes < b.capacity ? bytes : b.capacity;
  const U64 skipped = bytes - m;
  data += skipped;
  b.writePos = (b.writePos + skipped) % b.capacity;
  b.total += skipped;
  const U64 first = b.capacity - b.writePos < m ? b.capacity - b.writePos : m;
  memcpy(b.block + b.writePos, data, first);
  if (m > first) memcpy(b.block, data + first, m - first);
  b.writePos = (b.writePos + m) % b.capacity;
  if (b.available + m > b.capacity) b.readPos = b.writePos;
  b.available = b.available + m < b.capacity ? b.available + m : b.capacity;
  b.total += m;
}

void _PowerEmpty(FIFO_BUFFER& b) {
  // Writes run from the start of the block after an emptying, so only the
  // bytes written since can be other than zero: a large ring never written
  // stays untouched (and out of the resident memory).
  if (b.block) memset(b.block, 0, b.total < b.capacity ? b.total : b.capacity);
  b.total = b.available = b.readPos = b.writePos = 0;
}

float _PowerAvgOf(U64 rec) {
  const U32 bits = (U32)(rec >> 32);
  float f;
  memcpy(&f, &bits, 4);
  return f;
}

// The stamp search shared by the time lookup and the role-50 lookup; with
// a guess of the answer (not ~0), the search from it.
U64 _PowerFindStamp(U64 x, U64 guess = ~0ull) {
  U64 m = _PowerHeld(PowerSampleRing);
  if (m == 0) return 0;
  if (m > 0xFFFFFFFFull) m = 0xFFFFFFFFull;
  const FIFO_BUFFER& b = PowerSampleRing;
  // Every record lies whole in the block: the search reads the stamps in
  // place, the ring's layout and the wrap list taken once.
  if (b.block && b.capacityRecords && b.capacityRecords <= b.capacity / 8) {
    const POWER_WRAPS& w = _PowerSyncWraps();
    const U64 start = b.total < b.capacity ? 0 : b.writePos / 8, cap = b.capacityRecords;
    const U64 first = _PowerFirstNumber();
    const U8* block = b.block;
    auto stamp = [&](U64 i) {
      U64 r = i + start, v;  // i < held <= cap and start < cap
      if (r >= cap) r -= cap;
      memcpy(&v, block + r * 8, 8);
      const U64 wraps = w.at.empty() ? 0 : (U64)(std::upper_bound(w.at.begin(), w.at.end(), first + i) - w.at.begin());
      return (wraps << 32) + (U32)v;
    };
    return guess == ~0ull ? SAMPLE_FindStamp<U64>(m, x, stamp) : SAMPLE_FindStampNear<U64>(m, x, guess, stamp);
  }
  return SAMPLE_FindStamp<U64>(m, x, [](U64 i) { return _PowerStamp(i); });
}

}  // namespace

void POWER_SetMaxSamples(U64 samples) {
  const U64 n = samples > ~0ull / 8 ? ~0ull - 7 : samples * 8;
  // A snapshot of an unused ring leaves no record size behind.
  for (FIFO_BUFFER* b : {&PowerSampleRing, &PowerAverageRing}) {
    b->recordSize = 8;
    b->keyOffset = 0;
    b->keySize = 4;
  }
  FIFO_Resize(&PowerSampleRing, n);
  _PowerEmpty(PowerSampleRing);
  if (PowerAvgLen > 0) {
    FIFO_Resize(&PowerAverageRing, PowerSampleRing.capacity);
    _PowerEmpty(PowerAverageRing);
  }
  PowerSpacingTotal = ~0ull;
}

void POWER_Clear() {
  _PowerEmpty(PowerSampleRing);
  _PowerEmpty(PowerAverageRing);
  PowerSpacingTotal = ~0ull;
}

U64 POWER_GetSampleCount() { return _PowerHeld(PowerSampleRing); }
U64 POWER_GetCapacity() { return PowerSampleRing.capacityRecords; }

CPowerSamplingModel::CPowerSamplingModel(QObject* parent) : CSampleTableModel(parent) {
  for (FIFO_BUFFER* b : {&PowerSampleRing, &PowerAverageRing}) {
    b->recordSize = 8;
    b->keyOffset = 0;
    b->keySize = 4;
    FIFO_Resize(b, b->capacity);
    _PowerEmpty(*b);
  }
}

CPowerSamplingModel::~CPowerSamplingModel() {
  if (PowerSamplingModel == this) PowerSamplingModel = nullptr;
}

QModelIndex CPowerSamplingModel::parent(const QModelIndex&) const { return QModelIndex(); }

U64 CPowerSamplingModel::SampleCount() { return _PowerHeld(PowerSampleRing); }

int CPowerSamplingModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  const U64 n = SampleCount();
  return n > 0x7FFFFFFFull ? 0x7FFFFFFF : (int)n;
}

int CPowerSamplingModel::columnCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return PowerAvgLen <= 0 ? 3 : 4;
}

Qt::ItemFlags CPowerSamplingModel::flags(const QModelIndex&) const { return Qt::ItemIsEnabled; }

QVariant CPowerSamplingModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return QVariant();
  static const char* const display[] = {"Index", "Time", "Ch 0", "Ch 0 Avg"};
  static const char* const exported[] = {"Index", "Time", "Ch 0 [mA]", "Ch 0 Avg [mA]"};
  if (section < 0 || section > 3) return QVariant();
  if (role == Qt::DisplayRole) return QString::fromLatin1(display[section]);
  if (role == 51) return QString::fromLatin1(exported[section]);
  if (role == Qt::TextAlignmentRole) return 129;
  if (role == Qt::SizeHintRole) {
    const int w = GUI_GetTextWidth(6, QStringLiteral("0"));
    return QSize(w * (section == 0 ? 12 : section == 1 ? 17 : 18), 0);
  }
  return QVariant();
}

QVariant CPowerSamplingModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return QVariant();
  const U64 r = (U64)index.row();
  const int c = index.column();
  switch (role) {
    case Qt::DisplayRole:
      if (c == 0) return STR_FormatInt32(index.row(), true, false);
      if (c == 1) return FormatSampleTime(r);
      if (c == 2 || c == 3) return FormatValue(c - 2, r, true);
      return QVariant();
    case 33:
      if (c == 1) return QVariant::fromValue<qulonglong>((U64)(GetSampleTime(r) + PowerTimeOffset));
      if (c == 2 || c == 3) return GetValue(c - 2, r);
      return QVariant();
    case 50: {
      // The whole 64-bit time in microseconds rides in the internal id.
      const I64 t = (I64)index.internalId();
      const I64 rel = t - PowerTimeOffset / 1000000;
      return QVariant::fromValue<qulonglong>(rel < 0 ? 0 : FindSampleAtTime(rel * 1000000));
    }
    case 51:
      if (c == 0) return QString::number(r);
      if (c == 1) return QString::number((double)((GetSampleTime(r) + PowerTimeOffset) / 1000000) / 1000000.0, 'f', 6);
      if (c == 2 || c == 3) return FormatValue(c - 2, r, false);
      return QVariant();
    default:
      return QVariant();
  }
}

double CPowerSamplingModel::GetValue(I32 series, U64 index) {
  double v;
  if (series == 0)
    v = (double)(U32)(_PowerRecord(PowerSampleRing, index) >> 32);
  else
    v = (double)_PowerAvgOf(_PowerRecord(PowerAverageRing, index));
  return PowerValueScale == 1000000 ? v / 1000.0 : v;
}

void CPowerSamplingModel::GetValueMinMax(I32 series, U64 first, U64 count, double* lo, double* hi) {
  const FIFO_BUFFER& b = series == 0 ? PowerSampleRing : PowerAverageRing;
  const bool milli = PowerValueScale == 1000000;
  double a = INFINITY, z = -INFINITY;
  auto fold = [&](U64 rec) {
    double v = series == 0 ? (double)(U32)(rec >> 32) : (double)_PowerAvgOf(rec);
    if (milli) v /= 1000.0;
    a = v < a ? v : a;
    z = z < v ? v : z;
  };
  const U64 held = _PowerHeld(b);
  if (b.block && b.capacityRecords && held && b.capacityRecords * 8 <= b.capacity && first < held &&
      count <= held - first) {
    // The records in runs up to the ring's end, without a division each.
    U64 rec = (first + (b.total < b.capacity ? 0 : b.writePos / 8)) % b.capacityRecords;
    for (U64 left = count; left;) {
      const U64 run = std::min<U64>(left, b.capacityRecords - rec);
      const U8* at = b.block + rec * 8;
      for (U64 n = 0; n < run; ++n, at += 8) {
        U64 v;
        memcpy(&v, at, 8);
        fold(v);
      }
      left -= run;
      rec = 0;
    }
  } else {
    for (U64 n = 0; n < count; ++n) fold(_PowerRecord(b, first + n));
  }
  if (count == 0) a = z = 0.0;
  *lo = a;
  *hi = z;
}

void CPowerSamplingModel::PrefetchSamples(U64 first, U64 count) {
  for (const FIFO_BUFFER* b : {&PowerSampleRing, &PowerAverageRing}) {
    const U64 held = _PowerHeld(*b);
    if (!b->block || !b->capacityRecords || b->capacityRecords * 8 > b->capacity || first >= held || count == 0) continue;
    U64 rec = (first + (b->total < b->capacity ? 0 : b->writePos / 8)) % b->capacityRecords;
    for (U64 left = std::min(count, held - first); left;) {
      const U64 run = std::min<U64>(left, b->capacityRecords - rec);
      const U8* at = b->block + rec * 8;
      for (U64 k = 0; k < run * 8; k += 64) __builtin_prefetch(at + k);
      __builtin_prefetch(at + run * 8 - 1);
      left -= run;
      rec = 0;
    }
  }
}

QString CPowerSamplingModel::FormatValue(I32 series, U64 index, bool withUnit) {
  QString s = QString::number(GetValue(series, index), 'f', 3);
  if (withUnit && !s.isEmpty()) s += QStringLiteral(" mA ");
  return s;
}

void CPowerSamplingModel::UpdateUniformSpacing() {
  const U64 n = _PowerHeld(PowerSampleRing);
  if (n == 0) {
    PowerSampleSpacing = 1000000000000ll;
    return;
  }
  const U64 a = _PowerStamp(n - 1), b = _PowerStamp(0);
  const U64 d = a > b ? a - b : b - a;
  const U64 mean = d / n;
  PowerSampleSpacing =
      SAMPLE_NearestRateSpacing(mean, SYSVAR_GetEnumValues(SYSVAR_GetByIndex(VAR_POWER_SAMPLING_SPEED)));
}

static void _PowerRefreshSpacing() {
  if (PowerSpacingTotal != PowerSampleRing.total) {
    CPowerSamplingModel::UpdateUniformSpacing();
    PowerSpacingTotal = PowerSampleRing.total;
  }
}

I64 CPowerSamplingModel::GetSampleTime(U64 index) {
  if (PowerUniformSpacing) {
    _PowerRefreshSpacing();
    return (I64)((index + _PowerFirstNumber()) * (U64)PowerSampleSpacing);
  }
  if (_PowerHeld(PowerSampleRing) == 0) return 0;
  return (I64)(_PowerStamp(index) - _PowerSyncWraps().origin) * 1000000;
}

U64 CPowerSamplingModel::DroppedCount() { return _PowerFirstNumber(); }

I64 CPowerSamplingModel::GetPlotTime(U64 index) {
  return _PowerHeld(PowerSampleRing) ? GetSampleTime(index) - GetSampleTime(0) : GetSampleTime(index);
}

U64 CPowerSamplingModel::FindSampleAtPlotTime(I64 time) {
  const I64 first = _PowerHeld(PowerSampleRing) ? GetSampleTime(0) : 0;
  return FindSampleAtTime(time > 0 && first > INT64_MAX - time ? INT64_MAX : time + first);
}

U64 CPowerSamplingModel::FindSampleAtPlotTimeNear(I64 time, U64 guess) {
  const I64 first = _PowerHeld(PowerSampleRing) ? GetSampleTime(0) : 0;
  const I64 t = time > 0 && first > INT64_MAX - time ? INT64_MAX : time + first;
  if (PowerUniformSpacing || _PowerHeld(PowerSampleRing) == 0) return FindSampleAtTime(t);
  return _PowerFindStamp((U64)t / 1000000 + _PowerSyncWraps().origin, guess);
}

U64 CPowerSamplingModel::FindSampleAtTime(I64 time) {
  if (PowerUniformSpacing) {
    _PowerRefreshSpacing();
    const I64 sp = PowerSampleSpacing ? PowerSampleSpacing : 1;
    const U64 at = (U64)((double)(U64)time / (double)sp), dropped = _PowerFirstNumber();
    return at > dropped ? at - dropped : 0;
  }
  if (_PowerHeld(PowerSampleRing) == 0) return 0;
  return _PowerFindStamp((U64)time / 1000000 + _PowerSyncWraps().origin);
}

QString CPowerSamplingModel::FormatSampleTime(U64 index) {
  I64 t = GetSampleTime(index) + PowerTimeOffset;
  const I32 r = TL_FindTimeRefAtOrBefore(t);
  if (r >= 0 && (U64)r < TL_TimeRefs.count) t -= TL_TimeRefs.items[r];
  const U64 mag = t < 0 ? (U64)0 - (U64)t : (U64)t;
  return (t < 0 ? QString(QChar(0x2212)) : QString()) + QString::fromLatin1(CUTIL_FormatTime(mag / 1000000, true, false, true));
}

U64 CPowerSamplingModel::AppendSamples(const U64* records, U32 count) {
  std::vector<U64>& conv = _PowerConvert();
  try {
    if (conv.size() < count) conv.resize(count);
  } catch (...) {
    return 0;
  }
  const U64 n = _PowerHeld(PowerSampleRing);
  U32 stored = 0;
  for (U32 i = 0; i < count; ++i) {
    const U32 h = (U32)records[i];
    const bool first = PowerTimeBasePending && i == 0;
    if (first) PowerTimeBaseDelta = n > 0 ? h - _PowerStamp32(n - 1) : h;
    if (first && n > 0) continue;
    conv[stored++] = (records[i] & 0xFFFFFFFF00000000ull) | (U32)(h - PowerTimeBaseDelta);
  }
  if (PowerAvgLen > 0) AppendAverages(stored, conv.data(), true);
  // The wraps of the new records join the list (valid for the ring before).
  POWER_WRAPS& w = _PowerSyncWraps();
  const U64 before = PowerSampleRing.total;
  U32 prev = n ? _PowerStamp32(n - 1) : 0;
  if (before == 0 && stored > 0) w.origin = (U32)conv[0];
  for (U32 k = 0; k < stored; ++k) {
    const U32 stamp = (U32)conv[k];
    if ((n || k) && _PowerWrapsBetween(prev, stamp)) w.at.push_back(before / 8 + k);
    prev = stamp;
  }
  _PowerAppend(PowerSampleRing, reinterpret_cast<const U8*>(conv.data()), (U64)stored * 8);
  w.total = PowerSampleRing.total == before + (U64)stored * 8 ? PowerSampleRing.total : ~0ull;
  return PowerSampleRing.total - before;
}

void CPowerSamplingModel::AppendAverages(U32 count, const U64* records, bool fromRing) {
  const I32 N = PowerAvgLen;
  if (N <= 0) return;
  const I64 g = (I64)_PowerHeld(PowerSampleRing);
  for (U32 i = 0; i < count; ++i) {
    const U64 k = _PowerHeld(PowerAverageRing);
    float u = k ? _PowerAvgOf(_PowerRecord(PowerAverageRing, k - 1)) : 0.0f;
    if (N > 1) {
      if ((I64)i < N && fromRing) {
        const I64 j = (I64)i + g - N;
        if (j >= 0) u = ((float)N * u - (float)(U32)(_PowerRecord(PowerSampleRing, (U64)j) >> 32)) / (float)(N - 1);
      } else if ((I64)i >= N) {
        u = ((float)N * u - (float)(U32)(records[i - N] >> 32)) / (float)(N - 1);
      }
    }
    const float x = (float)(U32)(records[i] >> 32);
    const U64 div = (U64)(N - 1) < k ? (U64)(N - 1) : k;
    const float avg = (x - u) / (float)(div + 1) + u;
    U32 bits;
    memcpy(&bits, &avg, 4);
    const U64 rec = ((U64)bits << 32) | (U32)records[i];
    _PowerAppend(PowerAverageRing, reinterpret_cast<const U8*>(&rec), 8);
  }
}

void CPowerSamplingModel::SetAvgFilterLen(I32 length) {
  beginResetModel();
  PowerAvgLen = length;
  if (length <= 0) {
    FIFO_Resize(&PowerAverageRing, 0);
  } else {
    PowerAverageRing.recordSize = 8;
    FIFO_Resize(&PowerAverageRing, PowerSampleRing.capacity);
    _PowerEmpty(PowerAverageRing);
    const U64 n = _PowerHeld(PowerSampleRing);
    std::vector<U64> all;
    try {
      all.resize(n);
    } catch (...) {
      all.clear();
    }
    for (U64 i = 0; i < all.size(); ++i) all[i] = _PowerRecord(PowerSampleRing, i);
    AppendAverages((U32)all.size(), all.data(), false);
  }
  endResetModel();
}

QString POWER_GetDefaultExportFileName() {
  return QStringLiteral("Zelta_PowerSampling_") + STR_FormatDateYYMMDD(QDate::currentDate()) + QStringLiteral(".csv");
}
