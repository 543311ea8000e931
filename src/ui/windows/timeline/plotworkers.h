// plotworkers.h: a few threads that share out pieces of one paint's work
// with the GUI thread (the value ranges of a graph's pixel columns, the
// columns of its strokes): the GUI thread takes pieces as well and waits
// until every piece is done, so the paint ends as it would on one thread.
// The pieces only read what the GUI thread leaves alone meanwhile, or write
// what no other piece writes. The threads start at the first run that can
// use them and end with the object. Run from one thread (the GUI thread's
// paint); the pieces run on any.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class CPlotWorkers {
 public:
  // One piece: its number and the slot of the thread that runs it (0 the
  // caller), for scratch space kept per slot.
  typedef void (*PIECE_FN)(void* context, int piece, int slot);

  CPlotWorkers();
  ~CPlotWorkers();
  CPlotWorkers(const CPlotWorkers&) = delete;
  CPlotWorkers& operator=(const CPlotWorkers&) = delete;

  // The slots a run may use: the caller and the threads beside it (one per
  // processor the program may run on beyond the first, at most three).
  int Slots() const { return 1 + helpers; }

  // Runs fn(context, piece, slot) for every piece 0 .. pieces - 1, each
  // once, and returns when all are done. Which thread runs a piece, and
  // whether any but the caller does, changes nothing in what the pieces
  // make.
  void Run(int pieces, PIECE_FN fn, void* context);

  // The same with a callable: work(piece, slot).
  template <typename Work>
  void Run(int pieces, Work& work) {
    Run(pieces, [](void* c, int piece, int slot) { (*static_cast<Work*>(c))(piece, slot); }, &work);
  }

 private:
  void Start();
  void Serve(int slot);
  // Takes pieces of the current run until none is left; the pieces taken.
  int Take(PIECE_FN f, void* c, int count, int slot);

  int helpers = 0;
  std::vector<std::thread> threads;
  std::mutex lock;
  std::condition_variable wake;
  // The current run (under lock): its work, while active; the threads
  // that joined it and have not left (busy). A thread joins a run only
  // while it is active, and the run ends when its pieces are all taken and
  // no thread is busy in it.
  bool active = false, stop = false;
  unsigned long long generation = 0;  // counts the runs: a thread joins each once
  PIECE_FN fn = nullptr;
  void* context = nullptr;
  int pieces = 0;
  std::atomic<int> busy{0};  // joined under lock, left without
  std::atomic<int> next{0};  // the next piece to take
  // Runs left that go without the threads: a run whose threads kept the
  // caller waiting long after its own last piece (a thread taken off its
  // processor in the middle of a piece, as on a loaded machine), or took
  // none of a long run's pieces (none found a processor free), is followed
  // by runs on the caller alone, then the threads are tried again; twice
  // as many after each such run, half as many after each good one.
  int alone = 0;
  int aloneNext = 0;
};
