// profilefilters.cpp: the code profile's filter lists and their history.
#include "state/profilefilters.h"

CProfileFilterState* CProfileFilterState::Instance() {
  static CProfileFilterState* state = new CProfileFilterState();
  return state;
}

const QList<STATE_PROFILE_FILTER>& CProfileFilterState::Filters(int kind) const {
  return kind == STATE_FILTER_LOAD ? load : coverage;
}

void CProfileFilterState::Add(int kind, const QStringList& patterns, bool include, const QStringList& echoes) {
  if ((kind != STATE_FILTER_LOAD && kind != STATE_FILTER_COVERAGE) || patterns.isEmpty()) return;
  emit FiltersAboutToBeAdded(kind);
  QList<STATE_PROFILE_FILTER>& list = kind == STATE_FILTER_LOAD ? load : coverage;
  for (const QString& p : patterns) {
    if (p == QLatin1String("*")) list.clear();
    STATE_PROFILE_FILTER f;
    f.pattern = p;
    f.include = include;
    list.append(f);
  }
  history.append(echoes);
  emit FiltersAdded(kind, patterns, include);
}

void CProfileFilterState::Clear() {
  load.clear();
  coverage.clear();
  history.clear();
  emit Cleared();
}
