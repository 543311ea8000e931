/* sim_capture.cpp - QVT channels, high-speed sampling and power samples. */
#include "sim_capture.h"

#include <algorithm>
#include <cstring>

#include "qvt_buffer.h"

SimCapture::~SimCapture() {
  Attach(nullptr);
  {
    std::lock_guard<std::mutex> g(_mu);
    _quit = true;
  }
  _cv.notify_all();
  if (_sampler.joinable()) _sampler.join();
}

void SimCapture::Attach(SimMachine* m) {
  {
    std::lock_guard<std::mutex> g(_mu);
    _m = m;
    _qvtOn = false;
    _qvtFound = ~0ull;
    _hssOn = false;
    _hssData.clear();
    _pwOn = false;
    _pwData.clear();
    _pwIndex = 0;
    _pwLost = 0;
    _pwTimeUs = 0;
    memset(&_pwSetup, 0, sizeof(_pwSetup));
  }
  _cv.notify_all();  // an idle sampler goes back to waiting
}

// ---- QVT -------------------------------------------------------------------

static uint32_t _U32(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }

// A candidate block must carry the id and sane channel counts; a copy of
// the id text elsewhere in memory (a string in the program) does not count.
static bool _QvtValid(const uint8_t* hdr) {
  if (memcmp(hdr, QVT_ID, sizeof(QVT_ID)) != 0) return false;
  uint32_t up = _U32(hdr + 16), down = _U32(hdr + 20);
  return up <= QVT_MAX_CHANNELS && down <= QVT_MAX_CHANNELS && up + down > 0;
}

bool SimCapture::_QvtLocate() {
  uint8_t id[QVT_HEADER_SIZE];
  if (_qvtFound != ~0ull) {
    // The program may have been reloaded: check the block is still there.
    if (_m->ReadMemLocked(_qvtFound, QVT_HEADER_SIZE, id) == QVT_HEADER_SIZE && _QvtValid(id)) return true;
    _qvtFound = ~0ull;
  }
  if (_qvtAddr != ~0ull) {
    if (_m->ReadMemLocked(_qvtAddr, QVT_HEADER_SIZE, id) == QVT_HEADER_SIZE && _QvtValid(id)) {
      _qvtFound = _qvtAddr;
      return true;
    }
    return false;
  }
  std::vector<SIM_RANGE> ranges = _qvtRanges;
  if (ranges.empty()) {
    for (const SIM_AREA& a : _m->Device()->Ram) {
      if (a.Size) ranges.push_back({a.Addr, std::min<uint64_t>(a.Size, 0x100000)});
    }
  }
  std::vector<uint8_t> buf;
  for (const SIM_RANGE& r : ranges) {
    if (r.Size < QVT_ID_SIZE || r.Size > (64u << 20)) continue;
    buf.resize((size_t)r.Size);
    uint32_t got = _m->ReadMemLocked(r.Addr, (uint32_t)r.Size, buf.data());
    // The block is word aligned.
    for (uint32_t off = 0; off + QVT_HEADER_SIZE <= got; off += 4) {
      if (_QvtValid(buf.data() + off)) {
        _qvtFound = r.Addr + off;
        return true;
      }
    }
  }
  return false;
}

int SimCapture::QvtStart() {
  std::lock_guard<std::mutex> g(_mu);
  if (!_m) return -1;
  _qvtOn = true;
  // The program may set the block up only after it starts; reads look again.
  _m->WithLock([&] { _QvtLocate(); });
  return 0;
}

int SimCapture::QvtStop() {
  std::lock_guard<std::mutex> g(_mu);
  if (!_qvtOn) return 1;
  _qvtOn = false;
  return 0;
}

// Reads the ring record of up-channel or down-channel ch: false when the
// control block or the record is absent or corrupt.
bool SimCapture::_QvtRing(bool down, uint32_t ch, QVT_RING& r) {
  uint8_t hdr[QVT_HEADER_SIZE];
  if (_m->ReadMemLocked(_qvtFound, QVT_HEADER_SIZE, hdr) != QVT_HEADER_SIZE) return false;
  uint32_t numUp = _U32(hdr + 16), numDown = _U32(hdr + 20);
  if (numUp > QVT_MAX_CHANNELS || numDown > QVT_MAX_CHANNELS || ch >= (down ? numDown : numUp)) return false;
  r.ChAddr = _qvtFound + QVT_HEADER_SIZE + (uint64_t)(down ? numUp + ch : ch) * QVT_CHANNEL_SIZE;
  uint8_t c[QVT_CHANNEL_SIZE];
  if (_m->ReadMemLocked(r.ChAddr, QVT_CHANNEL_SIZE, c) != QVT_CHANNEL_SIZE) return false;
  r.Buf = _U32(c + 4);
  r.Size = _U32(c + 8);
  r.Wr = _U32(c + 12);
  r.Rd = _U32(c + 16);
  return r.Size >= 2 && r.Wr < r.Size && r.Rd < r.Size;  // a corrupt ring is reported, not followed
}

int SimCapture::QvtRead(uint32_t ch, char* buf, uint32_t n) {
  std::lock_guard<std::mutex> g(_mu);
  if (!_m || !_qvtOn) return -1;
  int result = 0;
  _m->WithLock([&] {
    if (!_QvtLocate()) return;  // not set up yet: nothing to read
    QVT_RING r;
    if (!_QvtRing(false, ch, r)) {
      result = -1;
      return;
    }
    uint32_t done = 0;
    while (done < n && r.Rd != r.Wr) {
      uint32_t run = (r.Wr > r.Rd) ? r.Wr - r.Rd : r.Size - r.Rd;
      run = std::min(run, n - done);
      if (_m->ReadMemLocked(r.Buf + (uint64_t)r.Rd, run, (uint8_t*)buf + done) != run) break;
      done += run;
      r.Rd = (r.Rd + run) % r.Size;
    }
    uint8_t rdb[4] = {(uint8_t)r.Rd, (uint8_t)(r.Rd >> 8), (uint8_t)(r.Rd >> 16), (uint8_t)(r.Rd >> 24)};
    _m->WriteMemLocked(r.ChAddr + 16, 4, rdb);
    result = (int)done;
  });
  return result;
}

int SimCapture::QvtWrite(uint32_t ch, const char* data, uint32_t n) {
  std::lock_guard<std::mutex> g(_mu);
  if (!_m || !_qvtOn) return -1;
  int result = 0;
  _m->WithLock([&] {
    if (!_QvtLocate()) return;
    QVT_RING r;
    if (!_QvtRing(true, ch, r)) {
      result = -1;
      return;
    }
    uint32_t done = 0;
    for (;;) {
      uint32_t free = (r.Rd > r.Wr) ? r.Rd - r.Wr - 1 : r.Size - r.Wr - (r.Rd == 0 ? 1 : 0);
      uint32_t run = std::min(free, n - done);
      if (run == 0) break;
      if (_m->WriteMemLocked(r.Buf + (uint64_t)r.Wr, run, (const uint8_t*)data + done) != run) break;
      done += run;
      r.Wr = (r.Wr + run) % r.Size;
    }
    uint8_t wrb[4] = {(uint8_t)r.Wr, (uint8_t)(r.Wr >> 8), (uint8_t)(r.Wr >> 16), (uint8_t)(r.Wr >> 24)};
    _m->WriteMemLocked(r.ChAddr + 12, 4, wrb);
    result = (int)done;
  });
  return result;
}

// ---- Sampler thread ----------------------------------------------------------

void SimCapture::_EnsureSampler() {
  if (!_sampler.joinable()) _sampler = std::thread(&SimCapture::_SamplerMain, this);
}

void SimCapture::_SamplerMain() {
  std::unique_lock<std::mutex> lk(_mu);
  while (!_quit) {
    if (!_m || (!_hssOn && !_pwOn)) {
      _cv.wait(lk);
      continue;
    }
    auto now = std::chrono::steady_clock::now();
    if (_hssOn && now >= _hssNext) {
      // A probe samples on its own timer and stamps each sample with its
      // tick. A sampler thread that woke a whole period or more late (a busy
      // host) has missed those ticks: it samples at the latest one due.
      const std::chrono::microseconds period(_hssPeriodUs);
      if (now - _hssNext >= period) _hssNext += period * ((now - _hssNext) / period);
      // The stamp is the low 32 bits of the microseconds since the start: it
      // wraps after about 71 minutes, as a probe's counter does.
      std::vector<uint8_t> sample(4 + _hssSampleSize);
      uint64_t us = (uint64_t)std::chrono::duration_cast<std::chrono::microseconds>(_hssNext - _hssStart).count();
      uint32_t stamp = (uint32_t)us;
      memcpy(sample.data(), &stamp, 4);
      size_t off = 4;
      _m->WithLock([&] {
        for (const VEXO_HSS_MEM_BLOCK_DESC& b : _hssBlocks) {
          _m->ReadMemLocked(b.Addr, b.NumBytes, sample.data() + off);
          off += b.NumBytes;
        }
      });
      if (_hssData.size() < (64u << 20)) _hssData.insert(_hssData.end(), sample.begin(), sample.end());
      _hssNext += period;
    }
    if (_pwOn) {
      double dt = std::chrono::duration<double>(now - _pwLast).count();
      _pwLast = now;
      _pwDue += dt * _pwSetup.SampleFreq;
      if (_pwDue >= 1) {
        // The supply current follows what the core does: highest while it
        // executes (varying with the code it runs), low in WFI, between the
        // two while halted by the debugger, nothing with the supply off.
        SIM_RUN_STATE st = _m->RunState();
        uint64_t pc = st == SIM_RUNNING ? _m->GetPC() : 0;
        uint32_t base = !_supplyOn ? 0 : st == SIM_RUNNING ? 12000 : st == SIM_SLEEPING ? 1500 : 6000;
        uint64_t n = (uint64_t)_pwDue;
        _pwDue -= (double)n;
        for (uint64_t i = 0; i < n; i++) {
          uint32_t ripple = 0;
          if (st == SIM_RUNNING) ripple = (uint32_t)((((pc >> 1) * 2654435761u) >> 22) % 1000) + (uint32_t)(_pwIndex % 7) * 10;
          uint32_t v = base ? base + ripple : 0;
          // The stamp counts microseconds at the sample rate from the
          // sample number, wrapping at 32 bits.
          uint32_t stamp = (uint32_t)(uint64_t)_pwTimeUs;
          // A full buffer keeps what it holds; the samples that find no room
          // are counted for the reader.
          if (_pwData.size() < _pwCapacity) _pwData.push_back((uint64_t)stamp | ((uint64_t)v << 32));
          else _pwLost++;
          _pwIndex++;
          _pwTimeUs += 1e6 / (double)_pwSetup.SampleFreq;
        }
      }
    }
    auto wake = now + std::chrono::milliseconds(1);
    if (_hssOn && _hssNext < wake) wake = _hssNext;
    _cv.wait_until(lk, wake);
  }
}

// ---- HSS ----------------------------------------------------------------------

int SimCapture::HssStart(const VEXO_HSS_MEM_BLOCK_DESC* blocks, int n, int periodUs) {
  std::lock_guard<std::mutex> g(_mu);
  if (!_m) return -1;
  if (!blocks || n <= 0) return -1;
  if (n > VEXO_SIM_HSS_MAX_BLOCKS) return -3;
  uint32_t total = 0;
  for (int i = 0; i < n; i++) {
    if (blocks[i].NumBytes == 0) return -1;
    total += blocks[i].NumBytes;
    if (total > VEXO_SIM_HSS_MAX_SAMPLE_BYTES) return -2;
  }
  _hssBlocks.assign(blocks, blocks + n);
  _hssSampleSize = total;
  _hssPeriodUs = periodUs > 0 ? (uint32_t)periodUs : 1000;
  if (_hssPeriodUs < 100) _hssPeriodUs = 100;  // the fastest the probe samples
  _hssData.clear();
  _hssStart = _hssNext = std::chrono::steady_clock::now();
  _hssOn = true;
  _EnsureSampler();
  _cv.notify_all();
  return 0;
}

int SimCapture::HssStop() {
  std::lock_guard<std::mutex> g(_mu);
  if (!_hssOn) return -1;
  _hssOn = false;
  return 0;
}

int SimCapture::HssRead(void* buf, uint32_t n) {
  std::lock_guard<std::mutex> g(_mu);
  if (!buf) return -1;
  uint32_t rec = 4 + _hssSampleSize;
  uint32_t k = (uint32_t)std::min<size_t>(_hssData.size() / rec, n / rec) * rec;
  std::copy(_hssData.begin(), _hssData.begin() + k, (uint8_t*)buf);
  _hssData.erase(_hssData.begin(), _hssData.begin() + k);
  return (int)k;
}

// ---- Power ----------------------------------------------------------------------

static const uint32_t _PowerFreqs[] = {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000, 50000, 100000};

int SimCapture::PowerControl(uint32_t cmd, void* in, void* out) {
  std::lock_guard<std::mutex> g(_mu);
  switch (cmd) {
    case VEXO_POWER_CMD_GET_CAPS: {
      if (!out) return -1;
      VEXO_POWERTRACE_CAPS* c = (VEXO_POWERTRACE_CAPS*)out;
      if (c->SizeOfStruct < sizeof(VEXO_POWERTRACE_CAPS)) return -1;
      c->ChannelMask = 1;
      c->Flags = 2;
      return 0;
    }
    case VEXO_POWER_CMD_SETUP: {
      if (!in) return -1;
      const VEXO_POWERTRACE_SETUP* s = (const VEXO_POWERTRACE_SETUP*)in;
      if (s->SizeOfStruct < sizeof(VEXO_POWERTRACE_SETUP) || (s->ChannelMask & ~1u) || !s->ChannelMask) return -1;
      if (s->SampleFreq == 0) return -1;
      // The probe samples at the fastest of its rates that is not above the
      // request.
      uint32_t f = _PowerFreqs[0];
      for (uint32_t r : _PowerFreqs) {
        if (r <= s->SampleFreq) f = r;
      }
      _pwSetup = *s;
      _pwSetup.SampleFreq = f;
      return (int)f;
    }
    case VEXO_POWER_CMD_START:
      if (!_m || _pwSetup.SampleFreq == 0) return -1;
      _pwOn = true;
      _pwDue = 0;
      _pwLast = std::chrono::steady_clock::now();
      _EnsureSampler();
      _cv.notify_all();
      return 0;
    case VEXO_POWER_CMD_STOP:
      _pwOn = false;
      return (int)std::min<size_t>(_pwData.size(), 0x7FFFFFFF);
    case VEXO_POWER_CMD_FLUSH:
      _pwData.clear();
      _pwLost = 0;
      return 0;
    case VEXO_POWER_CMD_GET_LOST: {
      if (!out) return -1;
      *(uint64_t*)out = _pwLost;
      _pwLost = 0;
      return 0;
    }
    default: return -1;
  }
}

void SimCapture::SetPowerCapacity(uint64_t samples) {
  std::lock_guard<std::mutex> g(_mu);
  _pwCapacity = samples;
  while (_pwData.size() > _pwCapacity) {
    _pwData.pop_back();
    _pwLost++;
  }
}

int SimCapture::PowerRead(uint64_t* samples, uint32_t n) {
  std::lock_guard<std::mutex> g(_mu);
  if (!samples) return -1;
  uint32_t k = (uint32_t)std::min<size_t>(n, _pwData.size());
  std::copy(_pwData.begin(), _pwData.begin() + k, samples);
  _pwData.erase(_pwData.begin(), _pwData.begin() + k);
  return (int)k;
}
