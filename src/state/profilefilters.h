// profilefilters.h: the code profile's filters as the session keeps them:
// the load and the coverage filter lists in the order they were given, and
// the filter commands performed, as echoed. The profile's models mark their
// items from these lists; the code profile window shows them.
// GUI thread only.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

// The two lists (the same values as the profile model's filter kinds).
enum STATE_FILTER_KINDS { STATE_FILTER_LOAD = 1, STATE_FILTER_COVERAGE = 2 };

struct STATE_PROFILE_FILTER {
  QString pattern;
  bool include = false;  // false: the entry excludes
};

class CProfileFilterState : public QObject {
  Q_OBJECT
 public:
  static CProfileFilterState* Instance();

  const QList<STATE_PROFILE_FILTER>& Filters(int kind) const;
  // The history as echoed; the show-filters dialog reads it, a test may
  // empty it.
  QStringList& History() { return history; }

  // Appends patterns to a list (a "*" drops the entries before it) and the
  // echoes of the commands that gave them to the history. Nothing for an
  // unknown kind or no patterns.
  void Add(int kind, const QStringList& patterns, bool include, const QStringList& echoes);
  // Every filter of both lists goes, with the history.
  void Clear();

 signals:
  void FiltersAboutToBeAdded(int kind);
  void FiltersAdded(int kind, const QStringList& patterns, bool include);
  void Cleared();

 private:
  CProfileFilterState() = default;
  QList<STATE_PROFILE_FILTER> load;
  QList<STATE_PROFILE_FILTER> coverage;
  QStringList history;
};
