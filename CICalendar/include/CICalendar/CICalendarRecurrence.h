// One recurrence rule (the value of an RRULE or EXRULE property): its parts, its RECUR text
// form, and its expansion into the instances that fall inside a period, with the last
// expansion kept in an instance cache so that repeated requests are answered from a list.
//
// A plain value, copied deeply (the cache included). Not synchronised: Expand fills the cache,
// so even a rule that is only read must be used from one thread at a time.
//
// Expansion always ends and its work is bounded whatever the rule text says (see
// ExpansionLimits); the calendar arithmetic is that of CICalendarDateTime.
#ifndef CICALENDAR_CICALENDARRECURRENCE_H
#define CICALENDAR_CICALENDARRECURRENCE_H

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CICalendar/CICalendarDateTime.h"
#include "CICalendar/CICalendarDateTimeTypes.h"
#include "CICalendar/CICalendarPeriod.h"

namespace iCal {

// The numbers equal the CICalendarDateTimeUnit of the same span, so a frequency can be used
// as the unit of one step.
enum CICalendarRecurrenceFreq : int32_t {
  eSecondly = 0,
  eMinutely = 1,
  eHourly = 2,
  eDaily = 3,
  eWeekly = 4,
  eMonthly = 5,
  eYearly = 6
};

class CICalendarRecurrence {
 public:
  using DateTimeList = std::vector<CICalendarDateTime>;
  // A BYDAY entry: the ordinal (0 for every occurrence, negative counts from the end) and
  // the weekday.
  using WeekdayNum = std::pair<int32_t, CICalendarWeekday>;

  // Bounds on one expansion. Parsing leaves every number of a rule unbounded, so these keep
  // any rule text from hanging, overflowing or exhausting memory. An expansion that reaches a
  // bound stops there, keeps the instances found so far and counts as complete (a later,
  // longer period does not redo it); WasCapped() then reports it.
  struct ExpansionLimits {
    // Steps of the frequency cursor: a MINUTELY rule over about nine years, an HOURLY one
    // over five centuries.
    int64_t mMaxSteps = 5000000;
    // Instances kept in the cache (about 50 MB of date-times): a DAILY rule over 1300 years.
    int64_t mMaxInstances = 500000;
    // Candidates held at once in one step, counted as the parts produce them: a DAILY rule
    // with every hour, minute and second. In a step's last part (without BYSETPOS) only the
    // candidates that can still be instances are held (not before the start, not at or after
    // the period's end, not after UNTIL), so whether a big step passes depends on the end
    // asked for.
    int64_t mMaxCandidatesPerStep = 100000;
    // Candidates produced over the whole expansion, held or not, so that big steps that yield
    // nothing (a BYSETPOS that selects nothing) cannot multiply into hours of work.
    int64_t mMaxCandidates = 20000000;
  };

  // Work done by expansions: steps of the cursor and candidates built.
  struct Work {
    int64_t mSteps = 0;
    int64_t mCandidates = 0;
  };

  CICalendarRecurrence() = default;
  virtual ~CICalendarRecurrence() = default;
  CICalendarRecurrence(const CICalendarRecurrence&) = default;
  // Copies first and then moves the copy in, which cannot fail: a failed copy leaves the rule
  // as it was, never a cache flag without the cache it promises.
  CICalendarRecurrence& operator=(const CICalendarRecurrence& other);
  CICalendarRecurrence(CICalendarRecurrence&&) noexcept = default;
  CICalendarRecurrence& operator=(CICalendarRecurrence&&) noexcept = default;

  // FREQ=YEARLY and nothing else; the instance cache emptied and freed. The UNTIL date-time
  // keeps its old value (nothing reads it while its flag is clear).
  void Clear();

  // Reads RECUR text (see the source for the exact rules: which comparisons ignore case,
  // how far a bad part spoils the rest). Starts by clearing the rule; never fails loudly.
  // When the text does not parse completely (a first part other than "FREQ=", an unknown or
  // repeated part, COUNT together with UNTIL, a value that is not read to its end), the rule
  // keeps the original text and Generate writes that text back unchanged; expansion uses the
  // parts that were read.
  void Parse(const std::string& text);
  // Writes RECUR text without a line ending: the canonical form (fixed part order, upper
  // case, INTERVAL 1 and WKST MO left out), or the original text of an incompletely parsed
  // rule.
  void Generate(std::ostream& os) const;
  std::string GetText() const;

  // Appends to `out` the rule's instances in the half-open period [start of period, end of
  // period), in the order of the expansion: the start first, then each step's candidates in
  // ascending order. Answers from the instance cache when it covers the request, else
  // expands anew from `start` up to the period's end and keeps the result.
  void Expand(const CICalendarDateTime& start, const CICalendarPeriod& period, DateTimeList& out);

  // The expansion used when some BYxxx part holds entries: appends every instance from
  // `start` (which always comes first) up to, not including, the period's end. True when
  // COUNT, UNTIL or one of the limits ended it, false when the period's end did.
  bool ComplexExpand(const CICalendarDateTime& start, const CICalendarPeriod& period,
                     DateTimeList& out);

  // Empties the instance cache and frees its memory; the next Expand starts afresh.
  void ClearCache();

  // Replaces the UNTIL date-time of a rule that ends by UNTIL (any other rule is left alone)
  // and empties the instance cache. The time-zone elements use it to move a UTC UNTIL into
  // their local time.
  void SetUntil(const CICalendarDateTime& until);

  CICalendarRecurrenceFreq GetFreq() const { return mFreq; }
  bool GetUseUntil() const { return mUseUntil; }
  const CICalendarDateTime& GetUntil() const { return mUntil; }
  bool GetUseCount() const { return mUseCount; }
  int32_t GetCount() const { return mCount; }
  int32_t GetInterval() const { return mInterval; }
  const std::vector<int32_t>& GetBySeconds() const { return mBySeconds; }
  const std::vector<int32_t>& GetByMinutes() const { return mByMinutes; }
  const std::vector<int32_t>& GetByHours() const { return mByHours; }
  const std::vector<WeekdayNum>& GetByDay() const { return mByDay; }
  const std::vector<int32_t>& GetByMonthDay() const { return mByMonthDay; }
  const std::vector<int32_t>& GetByYearDay() const { return mByYearDay; }
  const std::vector<int32_t>& GetByWeekNo() const { return mByWeekNo; }
  const std::vector<int32_t>& GetByMonth() const { return mByMonth; }
  const std::vector<int32_t>& GetBySetPos() const { return mBySetPos; }
  CICalendarWeekday GetWeekStart() const { return mWeekStart; }

  // False when the last Parse did not read its text completely; Generate then writes
  // GetOriginalText().
  bool IsParsedCompletely() const { return mParsedCompletely; }
  const std::string& GetOriginalText() const { return mOriginalText; }

  // The instance cache.
  bool IsCacheValid() const { return mCacheValid; }
  bool IsCacheComplete() const { return mCacheComplete; }
  const DateTimeList& GetCachedInstances() const;
  // True when the cached expansion stopped at one of the limits.
  bool WasCapped() const { return mCacheCapped; }

  // Whether the instance cache holds an expansion from exactly this start (fields, date-only
  // flag and zone), which the next Expand with this start goes on from.
  bool HasCacheFor(const CICalendarDateTime& start) const;
  // The work that made the instance cache, over every expansion since it was made; none
  // without a cache.
  Work GetSpentWork() const;

  const ExpansionLimits& GetExpansionLimits() const { return mLimits; }
  // Tests lower the limits to reach them quickly; the defaults suit every caller.
  void SetExpansionLimits(const ExpansionLimits& limits) { mLimits = limits; }

 private:
  // Work done by one expansion against its limits (defined with the expansion).
  struct Budget;
  // Where an expansion that stopped at its period's end stands, so that a request for a later
  // end goes on from there instead of starting again.
  struct ExpansionState {
    ExpansionState() = default;
    explicit ExpansionState(const CICalendarDateTime& start) : mCursor(start) {}
    // Stopped at `stop`, a candidate of the cursor's step: the step is built again and taken
    // from that candidate on. The counts are those before the step.
    void PauseInStep(int64_t steps, int64_t candidates, const CICalendarDateTime& stop) {
      mSteps = steps;
      mCandidates = candidates;
      mAtCursor = true;
      mSkip = true;
      mSkipBefore = stop;
    }
    // Stopped after the cursor's step: the cursor moves on first.
    void PauseAfterStep(int64_t steps, int64_t candidates) {
      mSteps = steps;
      mCandidates = candidates;
      mAtCursor = false;
      mSkip = false;
    }
    CICalendarDateTime mCursor;
    int64_t mCounter = 0;      // instances counted against COUNT, the start included
    int64_t mSteps = 0;        // steps taken, against the step limit
    int64_t mCandidates = 0;   // candidates built, against the candidate limit
    bool mAtCursor = true;     // the next step is the cursor's own
    bool mSkip = false;        // in that step, candidates before mSkipBefore were taken
    CICalendarDateTime mSkipBefore;
  };
  // The parts of a step in the order they run.
  enum Part { kMonth, kWeekNo, kYearDay, kMonthDay, kDay, kHour, kMinute, kSecond, kPartCount };

  bool HasByParts() const;
  // Whether no part after `part` and no BYSETPOS runs in a step.
  bool LastPart(Part part) const;
  // Without BYxxx parts: the cursor moves by INTERVAL units; goes on from `state`.
  bool RunSimple(const CICalendarPeriod& period, DateTimeList& out, std::size_t base,
                 ExpansionState& state);
  // ComplexExpand, leaving in `state` where it stopped.
  bool BeginComplex(const CICalendarDateTime& start, const CICalendarPeriod& period,
                    DateTimeList& out, ExpansionState& state);
  // Goes on with the steps from `state`; `base` is where this rule's instances begin in `out`.
  bool RunComplex(const CICalendarDateTime& start, const CICalendarPeriod& period,
                  DateTimeList& out, std::size_t base, ExpansionState& state);
  // Builds one step's candidate set from the cursor into `set` (`scratch` is working space).
  // False when the step would exceed a candidate limit.
  bool BuildSet(const CICalendarDateTime& cursor, DateTimeList& set, DateTimeList& scratch,
                Budget& budget) const;
  bool ExpandYearly(const CICalendarDateTime& cursor, DateTimeList& set, DateTimeList& scratch,
                    Budget& budget) const;
  bool ExpandSecondly(const CICalendarDateTime& cursor, DateTimeList& set) const;
  // Moves the cursor on by one step. False when it cannot move forward within the year range.
  bool Advance(CICalendarDateTime& cursor, int32_t rememberedDay) const;

  // Expanders: each replaces the set by one result per candidate and list value. False when
  // a candidate limit is passed.
  bool ByMonthExpand(DateTimeList& set, DateTimeList& scratch, Budget& budget) const;
  bool ByWeekNoExpand(DateTimeList& set, DateTimeList& scratch, Budget& budget) const;
  bool ByYearDayExpand(DateTimeList& set, DateTimeList& scratch, Budget& budget) const;
  bool ByMonthDayExpand(DateTimeList& set, DateTimeList& scratch, Budget& budget) const;
  bool ByDayExpandYearly(DateTimeList& set, DateTimeList& scratch, Budget& budget) const;
  bool ByDayExpandMonthly(DateTimeList& set, DateTimeList& scratch, Budget& budget) const;
  bool ByDayExpandWeekly(DateTimeList& set, DateTimeList& scratch, Budget& budget) const;
  bool ByHourExpand(DateTimeList& set, DateTimeList& scratch, Budget& budget) const;
  bool ByMinuteExpand(DateTimeList& set, DateTimeList& scratch, Budget& budget) const;
  bool BySecondExpand(DateTimeList& set, DateTimeList& scratch, Budget& budget) const;
  // Limiters: each keeps the candidates that match, in order.
  void ByMonthLimit(DateTimeList& set) const;
  void ByWeekNoLimit(DateTimeList& set) const;
  void ByMonthDayLimit(DateTimeList& set) const;
  void ByDayLimit(DateTimeList& set) const;
  void ByHourLimit(DateTimeList& set) const;
  void ByMinuteLimit(DateTimeList& set) const;
  void BySecondLimit(DateTimeList& set) const;
  // Selects by position (with repeats) in ascending order; `order` is working space.
  void BySetPosLimit(DateTimeList& set, DateTimeList& scratch, std::vector<uint32_t>& order) const;

  CICalendarRecurrenceFreq mFreq = eYearly;
  bool mUseUntil = false;
  CICalendarDateTime mUntil;
  bool mUseCount = false;
  int32_t mCount = 0;
  int32_t mInterval = 1;
  std::vector<int32_t> mBySeconds;
  std::vector<int32_t> mByMinutes;
  std::vector<int32_t> mByHours;
  std::vector<WeekdayNum> mByDay;
  std::vector<int32_t> mByMonthDay;
  std::vector<int32_t> mByYearDay;
  std::vector<int32_t> mByWeekNo;
  std::vector<int32_t> mByMonth;
  std::vector<int32_t> mBySetPos;
  CICalendarWeekday mWeekStart = eMonday;

  bool mParsedCompletely = true;
  std::string mOriginalText;  // kept only while mParsedCompletely is false

  // The instance cache's contents: made by the first expansion, so that the many rules that
  // are only read and written (every RRULE of a calendar being converted) do not carry it.
  struct Cache {
    CICalendarDateTime mStart;
    CICalendarDateTime mEnd;
    DateTimeList mInstances;
    ExpansionState mResume;  // where an incomplete cache stopped
    Work mSpent;             // the work of the expansions that made it
    // The instances come out ascending for every ordinary rule, and then a period is found by
    // a search instead of a pass over them all; rare rules whose spans overlap (an ordinal
    // running into the next year) are passed over whole. Checked as far as mChecked, so that
    // each instance is checked once, also when an expansion ended by an exception.
    bool mAscending = true;
    std::size_t mChecked = 0;
  };
  // Owns the cache and copies it deeply with the rule.
  class CacheHolder {
   public:
    CacheHolder() = default;
    CacheHolder(const CacheHolder& other) : mCache(other.mCache ? new Cache(*other.mCache) : nullptr) {}
    CacheHolder& operator=(const CacheHolder& other) {
      if (this != &other) mCache.reset(other.mCache ? new Cache(*other.mCache) : nullptr);
      return *this;
    }
    CacheHolder(CacheHolder&&) noexcept = default;
    CacheHolder& operator=(CacheHolder&&) noexcept = default;
    ~CacheHolder() = default;
    Cache* Get() const { return mCache.get(); }
    Cache& Make() {
      if (!mCache) mCache.reset(new Cache);
      return *mCache;
    }
    void Reset() { mCache.reset(); }

   private:
    std::unique_ptr<Cache> mCache;
  };

  bool mCacheValid = false;  // mCache then holds a cache
  bool mCacheComplete = false;
  bool mCacheCapped = false;
  CacheHolder mCache;

  ExpansionLimits mLimits;
  // The work of the run under way (working state of Expand, not part of the rule's value).
  Work mRunWork;
};

}  // namespace iCal

#endif
