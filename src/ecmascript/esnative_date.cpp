// esnative_date.cpp: the Date built-in. A time value is a Julian day number
// times 86,400,000 plus the milliseconds since local midnight; no time zones.
#include "ecmascript/esnatives.h"

#include <QDateTime>

#include <cmath>
#include <limits>

// Converts between time values and QDateTime by calendar arithmetic in doubles, and builds the
// script-visible Date methods on those conversions. Define numbers the methods by table position
// and Call dispatches on that number: getters read parts through QDateTime, while setters split
// the old value, rebuild it and store it back in the object. Setters of the day, month or year go
// through ES_MakeDate, setters of the time of day use plain sums, and both end in ES_TimeClip. NaN
// stands for a date without a value. Results go back in a[0], over the first argument.
static const double kDayMs = 86400000.0;
static const double kNaN = std::numeric_limits<double>::quiet_NaN();

QDateTime ES_TimeValueToDateTime(double t) {
  // Day 2451545 runs as follows: a = 2520114 and b = 68, which leaves a = 36465; c = 99 leaves a =
  // 337; d = 11 gives day 337 - 336 = 1; e = 1 then gives month 1 and year 100 * 19 + 99 + 1 =
  // 2000.
  double j = std::floor(t / kDayMs);
  double a = j + 68569;
  double b = std::floor(4 * a / 146097);
  a = a - std::floor((146097 * b + 3) / 4);
  double c = std::floor(4000 * (a + 1) / 1461001);
  a = a - std::floor(1461 * c / 4) + 31;
  double d = std::floor(80 * a / 2447);
  double day = a - std::floor(2447 * d / 80);
  double e = std::floor(d / 11);
  double month = d + 2 - 12 * e;
  double year = 100 * (b - 49) + c + e;
  double mr = std::fmod(t, kDayMs);
  // fmod keeps the sign of t, so a negative t leaves a negative remainder. That and NaN become
  // midnight, because casting either to U32 would be undefined.
  U32 m = (std::isnan(mr) || mr < 0 || mr >= 4294967296.0) ? 0 : static_cast<U32>(mr);
  QDate date(static_cast<int>(year), static_cast<int>(month), static_cast<int>(day));
  QTime time(static_cast<int>((m / 3600000) % 24), static_cast<int>((m / 60000) % 60), static_cast<int>((m / 1000) % 60),
             static_cast<int>(m % 1000));
  return QDateTime(date, time, Qt::LocalTime);
}

double ES_DateTimeToTimeValue(const QDateTime& dt) {
  QDate date = dt.date();
  QTime time = dt.time();
  // Counts months from March, so that February with its leap day ends the counted year. January
  // 2000 gives x = 81598 and r = 10, and its first day comes to j = 2451545.
  double x = 12.0 * date.year() + date.month() + 57597;
  double r = x - 12 * std::floor(x / 12);
  double j = date.day() + std::floor((365 * x + 2 * r + 7) / 12) + std::floor(x / 48) - 32083 + std::floor(x / 4800) -
             std::floor(x / 1200) + 38;
  return kDayMs * j + (((time.hour() * 60.0 + time.minute()) * 60 + time.second()) * 1000 + time.msec());
}

double ES_MakeDate(double year, double month, double day) {
  // The 1e9 limit keeps the int casts below in range. Months count from 1 here, and fractions are
  // cut toward zero.
  for (double v : {year, month, day})
    if (std::isnan(v) || std::isinf(v) || std::fabs(v) > 1e9) return kNaN;
  QDate d(static_cast<int>(std::trunc(year)), static_cast<int>(std::trunc(month)), static_cast<int>(std::trunc(day)));
  // A day the month lacks, such as February 30, gives NaN and is not carried into the next month.
  if (!d.isValid()) return kNaN;
  return ES_DateTimeToTimeValue(QDateTime(d, QTime(0, 0), Qt::LocalTime));
}

double ES_TimeClip(double v) {
  if (std::isnan(v) || std::isinf(v)) return v;
  if (v > 8.64e15) return kNaN;
  // Adding 0.0 turns -0 into +0 and changes no other value.
  return v + 0.0;
}

double ES_YearFromTime(double t) { return ES_TimeValueToDateTime(t).date().year(); }
// QDate counts months from 1 and scripts from 0; the setters in Call add the 1 back before
// ES_MakeDate.
double ES_MonthFromTime(double t) { return ES_TimeValueToDateTime(t).date().month() - 1; }
double ES_DateFromTime(double t) { return ES_TimeValueToDateTime(t).date().day(); }

void ESNativeDate::Define(ESNativeDate* cls, ESContext* cx) {
  ESObject* proto = cx->datePrototype;
  ES_DefineConstructor(cx, cls, "Date", 1, proto);
  cls->Put(cx, proto, cx->atomLength, ES_Number(7));
  proto->value = ES_Number(kNaN);
  // Ids start at 1 and follow the order of this table, and the case labels in Call depend on them:
  // an entry inserted before the end shifts every later id.
  static const ESMethodEntry kMethods[] = {
    {"toString", 0}, {"toDateString", 0}, {"toTimeString", 0}, {"toLocaleString", 0}, {"toLocaleDateString", 0},
    {"toLocaleTimeString", 0}, {"valueOf", 0}, {"getTime", 0}, {"getFullYear", 0}, {"getUTCFullYear", 0},
    {"getMonth", 0}, {"getUTCMonth", 0}, {"getDate", 0}, {"getUTCDate", 0}, {"getDay", 0}, {"getUTCDay", 0},
    {"getHours", 0}, {"getUTCHours", 0}, {"getMinutes", 0}, {"getUTCMinutes", 0}, {"getSeconds", 0},
    {"getUTCSeconds", 0}, {"getMilliseconds", 0}, {"getUTCMilliseconds", 0}, {"getTimezoneOffset", 0},
    {"setTime", 1}, {"setMilliseconds", 1}, {"setUTCMilliseconds", 1}, {"setSeconds", 2}, {"setUTCSeconds", 2},
    {"setMinutes", 2}, {"setUTCMinutes", 3}, {"setHours", 4}, {"setUTCHours", 4}, {"setDate", 1},
    {"setUTCDate", 1}, {"setMonth", 2}, {"setUTCMonth", 2}, {"setFullYear", 3}, {"setUTCFullYear", 3},
    {"toUTCString", 0}};
  ES_DefineMethods(cx, proto, "Date.prototype.", kMethods, 1, cls);
}

static double _Floor(double d) { return std::floor(d); }

void ESNativeDate::Call(ESContext* cx, ESObject* fn, ESObject* t, I32 argc, ESValue* a) {
  int id = fn->nativeId;
  if (id < 1 || id > 41) ES_BadCall(cx);
  if (id == 25) {
    a[0] = ES_Number(0);
    return;
  }
  if (id == 26) {
    double v = ES_TimeClip(a[0].kind == ESV_UNDEFINED && argc == 0 ? kNaN : cx->NumberOf(a[0]));
    if (t) t->value = ES_Number(v);
    a[0] = ES_Number(v);
    return;
  }
  // The setters convert their arguments before the this check.
  double arg[4] = {0, 0, 0, 0};
  bool given[4] = {false, false, false, false};
  if (id >= 27 && id <= 40) {
    // All four cells are looked at, even those the setter ignores, so any script code run by a
    // conversion runs for them too.
    for (int k = 0; k < 4; k++) {
      if (k < argc && a[k].kind != ESV_UNDEFINED) {
        arg[k] = cx->NumberOf(a[k]);
        given[k] = true;
      }
    }
    if (!given[0]) arg[0] = kNaN;
  }
  // The lines below dereference t, so this relies on RaiseError not returning.
  if (!t || t->esClass != cx->dateClass) cx->RaiseError(cx->typeErrorClass, QStringLiteral("Date object required"));
  double tv = t->value.number;
  // Beyond the clip range (only setTime of a huge negative value gets there)
  // no calendar date exists; such values read like NaN.
  bool finite = std::isfinite(tv) && std::fabs(tv) <= 8.64e15 * 4;
  QDateTime d = finite ? ES_TimeValueToDateTime(tv) : QDateTime();
  // The round trip drops any fraction of a millisecond: valueOf returns tv with it, getTime
  // returns tn without.
  double tn = finite ? ES_DateTimeToTimeValue(d) : tv;
  switch (id) {
  case 1: case 4: case 41: a[0] = cx->NewString(d.toString(Qt::TextDate)); return;
  case 2: case 5: a[0] = cx->NewString(d.date().toString(Qt::TextDate)); return;
  case 3: case 6: a[0] = cx->NewString(d.time().toString(Qt::TextDate)); return;
  case 7: a[0] = ES_Number(tv); return;
  case 8: a[0] = ES_Number(tn); return;
  }
  if (id <= 24) {
    double r = kNaN;
    if (finite) {
      switch (id) {
      case 9: case 10: r = ES_YearFromTime(tv); break;
      case 11: case 12: r = ES_MonthFromTime(tv); break;
      case 13: case 14: r = ES_DateFromTime(tv); break;
      case 15: case 16: r = d.date().dayOfWeek(); break;
      case 17: case 18: r = d.time().hour(); break;
      case 19: case 20: r = d.time().minute(); break;
      case 21: case 22: r = d.time().second(); break;
      default: r = d.time().msec(); break;
      }
    }
    a[0] = ES_Number(r);
    return;
  }
  // 13:45:30.250 is 49530250 ms into the day, which splits into h = 13, mi = 825 mod 60 = 45, s =
  // 49530 mod 60 = 30 and ms = 250. Whole days are multiples of 24 hours, so they drop out.
  double h = std::fmod(_Floor(tn / 3600000), 24), mi = std::fmod(_Floor(tn / 60000), 60);
  double s = std::fmod(_Floor(tn / 1000), 60), ms = std::fmod(tn, 1000);
  double day = kDayMs * _Floor(tn / kDayMs), tod = std::fmod(tn, kDayMs);
  auto pick = [&](int k, double current) { return given[k] ? _Floor(arg[k]) : current; };
  double v;
  switch (id) {
  // Time parts have no range check, so an excess carries over: setMinutes(90) at 10:00 adds
  // 5400000 to the hour and gives 11:30.
  case 27: case 28: v = day + 3600000 * h + 60000 * mi + 1000 * s + _Floor(arg[0]); break;
  case 29: case 30: v = day + 3600000 * h + 60000 * mi + 1000 * _Floor(arg[0]) + pick(1, ms); break;
  case 31: case 32: v = day + 3600000 * h + 60000 * _Floor(arg[0]) + 1000 * pick(1, s) + pick(2, ms); break;
  case 33: case 34: v = day + 3600000 * _Floor(arg[0]) + 60000 * pick(1, mi) + 1000 * pick(2, s) + pick(3, ms); break;
  case 35: case 36:
    // ES_MakeDate returns midnight, so the old time of day is added back.
    v = finite ? ES_MakeDate(ES_YearFromTime(tv), ES_MonthFromTime(tv) + 1, arg[0]) + tod : kNaN;
    break;
  case 37: case 38:
    v = finite ? ES_MakeDate(ES_YearFromTime(tv), arg[0] + 1, given[1] ? arg[1] : ES_DateFromTime(tv)) + tod : kNaN;
    break;
  default:
    v = finite ? ES_MakeDate(arg[0], (given[1] ? arg[1] : ES_MonthFromTime(tv)) + 1,
                             given[2] ? arg[2] : ES_DateFromTime(tv)) + tod
               : kNaN;
    break;
  }
  v = ES_TimeClip(v);
  t->value = ES_Number(v);
  a[0] = ES_Number(v);
}

ESObject* ESNativeDate::Construct(ESContext* cx, ESObject* fn, I32 argc, ESValue*) {
  if (fn->nativeId != 0) ES_BadConstruct(cx);
  ESObject* o = cx->AllocObject();
  o->prototype = cx->datePrototype;
  o->esClass = cx->dateClass;
  // With arguments the value stays blank, which the methods read as time value 0.
  o->value = argc == 0 ? ES_Number(ES_DateTimeToTimeValue(QDateTime::currentDateTime())) : ES_Number(0);
  return o;
}
