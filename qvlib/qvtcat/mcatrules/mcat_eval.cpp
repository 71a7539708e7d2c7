// The operators of a rule, decided over sorted term-match records. Every comparison of record
// fields is unsigned; sums of a position and a bound are taken in 64 bits so that large
// positions cannot wrap round into a match.
#include "qvtcat/mcatrules/mcat_eval.h"

#include <algorithm>

namespace {

using rec = const int32_t *;

// Record ints are stored signed; the cast makes a value with its top bit set compare as a very
// large number, not as a negative one.
inline uint32_t field_of(rec r, uint32_t f) { return static_cast<uint32_t>(r[f]); }
// Word positions are widened to 64 bits here, so callers can add a bound to the result without a
// cast of their own.
inline uint64_t first_of(rec r) { return field_of(r, MCAT_REC_FIRST_WORD); }
inline uint64_t last_of(rec r) { return field_of(r, MCAT_REC_LAST_WORD); }

uint32_t count_of(const mcat_node *n, uint32_t op) { return static_cast<uint32_t>(n->operand_record_count[op]); }
// operand_record_start counts ints, not records, so only k is scaled by MCAT_RECORD_INTS. The
// pointer refers to n->records itself and goes stale if that vector is resized; k must be below
// count_of(n, op), as nothing is checked here.
rec record_of(const mcat_node *n, uint32_t op, uint32_t k)
{
  return n->records.data() + n->operand_record_start[op] + static_cast<size_t>(k) * MCAT_RECORD_INTS;
}

// The positional constraints one operator applies when it compares a record with a pivot.
struct constraints {
  // Each flag guards the value that belongs to it: a bound is read only when its flag is set, so a
  // bound of 0 is a real bound and not "none".
  bool sent = false, par = false;
  // dist is the distance the node inherits, own_dist the one of the DIST operator itself. They are
  // kept apart because both may apply at once, and then a record must meet both.
  bool dist = false, own_dist = false;
  uint64_t dist_bound = 0, own_dist_bound = 0;
  bool parpos = false, maxpar = false, maxsent = false, start = false;
  uint32_t parpos_value = 0, maxpar_bound = 0, maxsent_bound = 0;
  uint64_t start_bound = 0;
  bool start_strict = false;   // first word < s instead of <= s
};

// AND, MIN, ORD, MINOC and MAXOC use this to choose between plain counting and a search over the
// records.
bool inherited_in_force(const mcat_node *n)
{
  return n->in_sent || n->in_par || n->dist_flag || n->maxpar_flag || n->maxsent_flag || n->parpos_flag ||
         n->start_flag;
}

// Copies what the node has inherited. own_dist stays off, and decide_dist sets it afterwards.
// DIST, ORD and ORDDIST ask for the strict START test; AND, MIN, MINOC and MAXOC for the inclusive
// one.
constraints inherited(const mcat_node *n, bool start_strict)
{
  constraints c;
  c.sent = n->in_sent != 0;
  c.par = n->in_par != 0;
  c.dist = n->dist_flag != 0;
  c.dist_bound = n->dist_bound;
  c.parpos = n->parpos_flag != 0;
  c.parpos_value = n->parpos_value;
  c.maxpar = n->maxpar_flag != 0;
  c.maxpar_bound = n->maxpar_bound;
  c.maxsent = n->maxsent_flag != 0;
  c.maxsent_bound = n->maxsent_bound;
  c.start = n->start_flag != 0;
  c.start_bound = n->start_bound_inherited;
  c.start_strict = start_strict;
  return c;
}

// Tests that a and b are at most d apart without subtracting, since an unsigned difference would
// wrap when the smaller came first. For a = 3 and b = 10, d = 7 passes (10 > 10 is false) and d =
// 6 fails (10 > 9).
bool within(uint64_t a, uint64_t b, uint64_t d) { return !(a > b + d) && !(b > a + d); }

// Checks the constraints that concern one record alone and need no pivot.
bool record_constraints_hold(const constraints &c, rec r)
{
  if (c.parpos && field_of(r, MCAT_REC_PARAGRAPH_NUMBER) != c.parpos_value)
    return false;
  if (c.maxpar && !(field_of(r, MCAT_REC_PARAGRAPH_NUMBER) < c.maxpar_bound))
    return false;
  if (c.maxsent && !(field_of(r, MCAT_REC_SENTENCE) < c.maxsent_bound))
    return false;
  // With a bound of 5, a record whose first word is 5 passes the inclusive test and fails the
  // strict one.
  if (c.start && (c.start_strict ? !(first_of(r) < c.start_bound) : !(first_of(r) <= c.start_bound)))
    return false;
  return true;
}

// The record constraints are applied to r only, never to p. Callers that need the pivot checked as
// well pass it as both arguments; the sentence, paragraph and distance tests then hold trivially
// and just the record constraints remain.
bool compatible(const constraints &c, rec r, rec p)
{
  if (c.sent && field_of(r, MCAT_REC_SENTENCE) != field_of(p, MCAT_REC_SENTENCE))
    return false;
  if (c.par && field_of(r, MCAT_REC_PARAGRAPH_ID) != field_of(p, MCAT_REC_PARAGRAPH_ID))
    return false;
  if (c.dist && !within(first_of(r), first_of(p), c.dist_bound))
    return false;
  if (c.own_dist && !within(first_of(r), first_of(p), c.own_dist_bound))
    return false;
  return record_constraints_hold(c, r);
}

// A pivot is acceptable when it meets the MAXPAR, MAXSENT and START (strict) constraints.
bool acceptable(const constraints &c, rec p)
{
  if (c.maxpar && !(field_of(p, MCAT_REC_PARAGRAPH_NUMBER) < c.maxpar_bound))
    return false;
  if (c.maxsent && !(field_of(p, MCAT_REC_SENTENCE) < c.maxsent_bound))
    return false;
  // The test is strict whatever start_strict says. Callers take a refused pivot as the end of
  // their search, not as a reason to try the next one.
  if (c.start && !(first_of(p) < c.start_bound))
    return false;
  return true;
}

// Cursors over the operands' records and the choice of the pivot.
struct pivot_search {
  // The cursors live in the node, not in this struct, so a node can serve one search at a time,
  // and code such as and_attempt reads them straight from the node.
  mcat_node *node;
  uint32_t ops;
  uint32_t pivot_op = 0;

  explicit pivot_search(mcat_node *n) : node(n), ops(n->operand_count)
  {
    // The cursor array must already have room for ops entries, because fill_n does not grow it.
    std::fill_n(node->cursors.begin(), ops, 0);
  }
  bool has_record(uint32_t op) const { return static_cast<uint32_t>(node->cursors[op]) < count_of(node, op); }
  // Valid only while has_record(op) is true; otherwise it points past the operand's records.
  rec cursor_record(uint32_t op) const { return record_of(node, op, static_cast<uint32_t>(node->cursors[op])); }
  rec pivot() const { return cursor_record(pivot_op); }

  bool first_pivot()
  {
    bool found = false;
    // The strict comparison gives a tie on the first word to the operand with the lowest index.
    for (uint32_t op = 0; op < ops; op++)
      if (has_record(op) && (!found || first_of(cursor_record(op)) < first_of(cursor_record(pivot_op)))) {
        pivot_op = op;
        found = true;
      }
    return found;
  }
  // Smallest cursor record in a pass that starts at the old pivot's operand.
  bool next_pivot()
  {
    // On a tie the old pivot's operand wins, then those after it in ring order: with three
    // operands and pivot_op 1 the order is 1, 2, 0. When false is returned no operand has a record
    // left, so pivot() must not be called.
    bool found = false;
    uint32_t best = pivot_op;
    for (uint32_t i = 0; i < ops; i++) {
      const uint32_t op = (pivot_op + i) % ops;
      if (has_record(op) && (!found || first_of(cursor_record(op)) < first_of(cursor_record(best)))) {
        best = op;
        found = true;
      }
    }
    pivot_op = best;
    return found;
  }
  // Passes over the failed pivot alone. The other operands keep their cursor records, which can
  // still be matched with, or become, a later pivot. One cursor moves on at every call, so the
  // searches end.
  bool advance_after_failure()
  {
    node->cursors[pivot_op]++;
    return next_pivot();
  }
};

void append_record(std::vector<int32_t> &table, uint32_t index, rec r)
{
  // Room is kept for one record beyond the one being written: index 0 asks for two records. The
  // table only grows, so slots from earlier use are overwritten in place.
  const size_t need = (static_cast<size_t>(index) + 2) * MCAT_RECORD_INTS;
  if (table.size() < need)
    table.resize(need);
  // The resize above may move the table, so r must not point into that same table.
  // keep_group_records meets this by reading from group_records and writing to kept.
  std::copy(r, r + MCAT_RECORD_INTS, table.begin() + static_cast<size_t>(index) * MCAT_RECORD_INTS);
}

void keep(mcat_node *n, rec r) { append_record(n->kept, n->kept_count++, r); }

struct group_writer {
  // records counts what is written over all groups, size what is in the open group only.
  // group_records is filled from index 0 for each new writer, and the node's group_count and
  // group_sizes must have been reset before the first close.
  mcat_node *node;
  uint32_t records = 0;
  uint32_t size = 0;
  void add(rec r)
  {
    append_record(node->group_records, records++, r);
    size++;
  }
  void close()
  {
    node->group_sizes.push_back(static_cast<int32_t>(size));
    node->group_count++;
    size = 0;
  }
  void drop()   // forgets the records of the open group
  {
    // Nothing is erased; the next add writes over the dropped slots.
    records -= size;
    size = 0;
  }
};

// Copies the records of the groups to the kept list too.
void keep_group_records(mcat_node *n, const group_writer &g)
{
  // Dropped records lie beyond g.records and are left out. A record that belongs to two groups is
  // kept twice: for ORD with "a" at words 1 and 2 and "b" at 3, "b" stands in both groups.
  for (uint32_t i = 0; i < g.records; i++)
    keep(n, n->group_records.data() + static_cast<size_t>(i) * MCAT_RECORD_INTS);
}

// True for a node without operands, which is why the operators that go on to read operand 0 test
// operand_count as well.
bool all_operands_hold(const mcat_node *n)
{
  for (uint32_t i = 0; i < n->operand_count; i++)
    if (!n->operand_holds[i])
      return false;
  return true;
}

struct decision {
  bool holds = false;
  // held gives both counts the same value. They differ only when MINOC or MAXOC fails, where one
  // is 0 and the other tells how many occurrences were found.
  uint32_t count_a = 0, count_b = 0;
};
decision held(uint32_t count) { return {true, count, count}; }
decision failed() { return {}; }

// One attempt of AND under a constraint: every operand has, from its cursor on, a record
// compatible with the pivot. Records are sorted by first word, so a distance bound ends the scan.
bool and_attempt(const mcat_node *n, const pivot_search &ps, const constraints &c)
{
  // The pass starts at the pivot's own operand, whose cursor record is the pivot, and goes round
  // the ring. Cursors are only read here, so a failed attempt leaves the search where it was.
  const rec p = ps.pivot();
  const bool bounded = c.dist;
  for (uint32_t i = 0; i < n->operand_count; i++) {
    const uint32_t op = (ps.pivot_op + i) % n->operand_count;
    bool found = false;
    for (uint32_t k = static_cast<uint32_t>(n->cursors[op]); k < count_of(n, op) && !found; k++) {
      const rec r = record_of(n, op, k);
      if (bounded && first_of(r) > first_of(p) + c.dist_bound)
        break;
      found = compatible(c, r, p);
    }
    if (!found)
      return false;
  }
  return true;
}

decision decide_and(mcat_node *n)
{
  if (!all_operands_hold(n))
    return failed();
  uint32_t occ = 0;
  // AND occurs as often as its rarest operand: with 3 and 2 records the count is 2. The
  // constraints below decide whether it holds but do not change this count.
  for (uint32_t i = 0; i < n->operand_count; i++)
    occ = i == 0 ? count_of(n, i) : std::min(occ, count_of(n, i));
  if (!inherited_in_force(n) || n->operand_count < 2)
    return held(occ);
  // The pivot must meet the record constraints itself (START inclusive), so the smallest record
  // of any satisfying set is always tried: AND holds exactly when such a set exists.
  const constraints c = inherited(n, false);
  pivot_search ps(n);
  if (!ps.first_pivot())
    return failed();
  for (;;) {
    if (compatible(c, ps.pivot(), ps.pivot()) && and_attempt(n, ps, c))
      return held(occ);
    if (!ps.advance_after_failure())
      return failed();
  }
}

decision decide_or(const mcat_node *n)
{
  bool any = false;
  uint32_t occ = 0;
  // Only operands that hold add their records. One that holds may have none, as a NOT does, so the
  // result rests on the flag and not on a sum above 0.
  for (uint32_t i = 0; i < n->operand_count; i++)
    if (n->operand_holds[i]) {
      any = true;
      occ += count_of(n, i);
    }
  return any ? held(occ) : failed();
}

decision decide_min(mcat_node *n)
{
  uint32_t holding = 0, occ = 0;
  for (uint32_t i = 0; i < n->operand_count; i++) {
    holding += n->operand_holds[i] ? 1 : 0;
    occ += count_of(n, i);
  }
  // This count ignores the constraints. They can only lower the number of operands that fit
  // together, so too few here is final.
  if (holding < n->min_number)
    return failed();
  if (!inherited_in_force(n))
    return held(occ);
  const constraints c = inherited(n, false);
  pivot_search ps(n);
  if (!ps.first_pivot() || !acceptable(c, ps.pivot()))
    return failed();
  for (;;) {
    // The pivot's own operand counts as 1. Each other operand adds at most 1, for the record at
    // its cursor; later records are not looked at until the cursors move on.
    uint32_t count = 1;
    bool others = false;
    for (uint32_t i = 1; i < n->operand_count; i++) {
      const uint32_t op = (ps.pivot_op + i) % n->operand_count;
      if (!ps.has_record(op))
        continue;
      others = true;
      count += compatible(c, ps.cursor_record(op), ps.pivot()) ? 1 : 0;
    }
    if (count >= n->min_number)
      return held(occ);
    // With no record left in the other operands the count could never rise above 1, so the search
    // stops at once.
    if (!others || !ps.advance_after_failure() || !acceptable(c, ps.pivot()))
      return failed();
  }
}

// Finds windows that start at a pivot and hold a record of every operand, then collects the
// records of each window as one group. The cursors are used up by the search, so the second part
// works from the window starts in s->values.
decision decide_dist(mcat_node *n, bool positions, mcat_eval_scratch *s)
{
  if (!all_operands_hold(n))
    return failed();
  constraints c = inherited(n, true);
  c.own_dist = true;
  c.own_dist_bound = n->distance;
  const uint64_t span = n->distance;
  s->values.clear();
  pivot_search ps(n);
  if (ps.first_pivot()) {
    for (;;) {
      bool ok = true;
      // Looking at cursor records is enough for the distance: the pivot has the smallest first
      // word, so in each operand the cursor record is the nearest one. The first step compares the
      // pivot with itself and so checks its record constraints.
      for (uint32_t i = 0; i < n->operand_count && ok; i++) {
        const uint32_t op = (ps.pivot_op + i) % n->operand_count;
        ok = ps.has_record(op) && compatible(c, ps.cursor_record(op), ps.pivot());
      }
      if (!ok) {
        if (!ps.advance_after_failure() || !acceptable(c, ps.pivot()))
          break;
        continue;
      }
      const uint64_t start = first_of(ps.pivot());
      s->values.push_back(static_cast<uint32_t>(start));
      // Without positions one window proves that the operator holds, and the count is then 1.
      if (!positions)
        break;
      // The next window begins after this one ends.
      bool every = true;
      for (uint32_t op = 0; op < n->operand_count; op++) {
        // With a distance of 5 and a window from word 10, cursors move past word 15, so the next
        // window starts at 16 or later and no record falls into two windows.
        while (ps.has_record(op) && first_of(ps.cursor_record(op)) <= start + span)
          n->cursors[op]++;
        // A window needs every operand, so one that has run out ends the search.
        every = every && ps.has_record(op);
      }
      if (!every || !ps.next_pivot() || !acceptable(c, ps.pivot()))
        break;
    }
  }
  if (s->values.empty())
    return failed();
  group_writer g{n};
  for (uint32_t w : s->values) {
    for (uint32_t op = 0; op < n->operand_count; op++)
      for (uint32_t k = 0; k < count_of(n, op); k++) {
        // All records of the operand are looked at again, not just those from the cursor on,
        // because the cursors have already moved past the windows. Within a group the records are
        // ordered by operand, then by word.
        const rec r = record_of(n, op, k);
        if (first_of(r) >= w && first_of(r) <= w + span)
          g.add(r);
      }
    g.close();
  }
  keep_group_records(n, g);
  n->replace_flag = 1;
  // The count is the number of windows, not of records.
  return held(static_cast<uint32_t>(s->values.size()));
}

// Equal neighbours count as rising, and so do zero or one record. Paragraph ids 0, 1, 2, 0 do not
// rise, and one such operand turns the merge off for all.
bool units_rise(const mcat_node *n, uint32_t op, uint32_t field)
{
  for (uint32_t k = 1; k < count_of(n, op); k++)
    if (field_of(record_of(n, op, k), field) < field_of(record_of(n, op, k - 1), field))
      return false;
  return true;
}

// SENT and PAR: one merge pass from the operand with the fewest records. Paragraph ids start
// again at 0 in a named field's text, so where an operand's units do not rise with its words
// the pass looks through all of that operand's records instead.
decision decide_same_unit(mcat_node *n, uint32_t field, mcat_eval_scratch *s)
{
  if (!all_operands_hold(n) || n->operand_count == 0)
    return failed();
  uint32_t anchor = 0;
  bool merge = units_rise(n, 0, field);
  for (uint32_t op = 1; op < n->operand_count; op++) {
    // A unit must occur in every operand, so the units of the shortest operand are the only
    // candidates.
    if (count_of(n, op) < count_of(n, anchor))
      anchor = op;
    merge = merge && units_rise(n, op, field);
  }
  // No pivot search runs here; the cursors serve as the merge positions of the operands other than
  // the anchor.
  std::fill_n(n->cursors.begin(), n->operand_count, 0);
  s->values.clear();
  for (uint32_t k = 0; k < count_of(n, anchor); k++) {
    const uint32_t unit = field_of(record_of(n, anchor, k), field);
    bool all = true;
    for (uint32_t op = 0; op < n->operand_count && all; op++) {
      if (op == anchor)
        continue;
      auto &cur = n->cursors[op];
      if (!merge)
        cur = 0;
      // When merging, the cursor stops at the first unit not below the anchor's and never has to
      // go back, as the anchor's units rise too. For units 1, 4, 4 and anchor unit 4 it skips 1
      // and stays on the first 4, ready for another anchor record in unit 4. Otherwise it looks
      // for equality from the start each time.
      while (static_cast<uint32_t>(cur) < count_of(n, op) &&
             (merge ? field_of(record_of(n, op, cur), field) < unit : field_of(record_of(n, op, cur), field) != unit))
        cur++;
      all = static_cast<uint32_t>(cur) < count_of(n, op) && field_of(record_of(n, op, cur), field) == unit;
    }
    // Several anchor records may lie in one unit; without the lookup that unit would be grouped
    // and counted more than once.
    if (all && std::find(s->values.begin(), s->values.end(), unit) == s->values.end())
      s->values.push_back(unit);
  }
  group_writer g{n};
  for (uint32_t unit : s->values) {
    bool every = true;
    for (uint32_t op = 0; op < n->operand_count; op++) {
      bool contributed = false;
      // The group takes every record of the unit, not just the one the cursor found, so that all
      // matches in the sentence or paragraph are reported.
      for (uint32_t k = 0; k < count_of(n, op); k++) {
        const rec r = record_of(n, op, k);
        if (field_of(r, field) == unit) {
          g.add(r);
          contributed = true;
        }
      }
      every = every && contributed;
    }
    if (every)
      g.close();
    else
      g.drop();
  }
  if (n->group_count == 0)
    return failed();
  keep_group_records(n, g);
  n->replace_flag = 1;
  return held(n->group_count);
}

// START_n, END_n, MAXPAR_n, MAXSENT_n and PARPOS_n: every operand has a qualifying record.
template <class Qualifies> decision decide_qualifying(mcat_node *n, Qualifies qualifies, bool count_once)
{
  // Qualifying records are kept operand by operand while the scan runs. The count is their total,
  // so operands with 2 and 3 of them give 5, unless count_once reduces it to 1.
  if (!all_operands_hold(n))
    return failed();
  for (uint32_t op = 0; op < n->operand_count; op++) {
    bool any = false;
    for (uint32_t k = 0; k < count_of(n, op); k++) {
      const rec r = record_of(n, op, k);
      if (qualifies(r)) {
        keep(n, r);
        any = true;
      }
    }
    if (!any) {
      // Records of earlier operands may already have been kept; they are withdrawn because the
      // operator fails as a whole.
      n->kept_count = 0;
      return failed();
    }
  }
  n->replace_flag = 1;
  return held(count_once ? (n->kept_count > 0 ? 1 : 0) : n->kept_count);
}

// Returns null without a store or for a field beyond its table, and callers must allow for that:
// START and END refuse the record, contains falls back to word positions.
const mcat_field_words *field_words(const mcat_action_store_view *store, rec r)
{
  const uint32_t f = field_of(r, MCAT_REC_FIELD);
  if (store == nullptr || f >= store->field_count)
    return nullptr;
  return &store->fields[f];
}

// First record of op from index 0 whose first word is above `above` (when set) and not below
// `at_least`; count_of(op) when none.
uint32_t find_ordered(const mcat_node *n, uint32_t op, bool has_above, uint64_t above, uint64_t at_least)
{
  // has_above is separate from above because 0 is a real position: a strict test against 0 would
  // refuse a record at word 0. The scan starts from the first record each time, so one record can
  // serve several instances.
  for (uint32_t k = 0; k < count_of(n, op); k++) {
    const uint64_t f = first_of(record_of(n, op, k));
    if ((!has_above || f > above) && f >= at_least)
      return k;
  }
  return count_of(n, op);
}

// One ordered instance from start S; records go to g. False when some operand has none.
bool ord_instance(mcat_node *n, group_writer &g, bool has_prev, uint64_t prev_first0, uint64_t at_least,
                  uint64_t *first0)
{
  const uint32_t k0 = find_ordered(n, 0, has_prev, prev_first0, at_least);
  if (k0 == count_of(n, 0))
    return false;
  const rec r0 = record_of(n, 0, k0);
  *first0 = first_of(r0);
  g.add(r0);
  uint64_t prev = *first0;
  for (uint32_t op = 1; op < n->operand_count; op++) {
    // The next record must start after operand 0's record and not before the previous one. With
    // operand 0 at word 2 and the previous record at 5, word 5 still qualifies and word 4 does
    // not.
    const uint32_t k = find_ordered(n, op, true, *first0, std::max(prev, at_least));
    if (k == count_of(n, op)) {
      // Records of this instance were already written and must go before the caller uses the
      // groups. The caller also stops here: a later start only raises the lower limits, so it
      // could not succeed either.
      g.drop();
      return false;
    }
    const rec r = record_of(n, op, k);
    g.add(r);
    prev = first_of(r);
  }
  return true;
}

decision decide_ord(mcat_node *n)
{
  if (!all_operands_hold(n) || n->operand_count == 0)
    return failed();
  group_writer g{n};
  if (!inherited_in_force(n)) {
    bool has_prev = false;
    uint64_t prev0 = 0, first0 = 0;
    // Each round asks for a first operand beyond the last start, so starts strictly rise and the
    // loop ends.
    while (ord_instance(n, g, has_prev, prev0, 0, &first0)) {
      g.close();
      has_prev = true;
      prev0 = first0;
    }
  } else {
    // The one instance is the first complete chain, and its group holds the chain's records:
    // a record passed over for being incompatible must not be passed up in its place.
    const constraints c = inherited(n, true);
    for (uint32_t k0 = 0; k0 < count_of(n, 0); k0++) {
      const rec f = record_of(n, 0, k0);
      // Comparing the start with itself applies the record constraints to it, which compatible(c,
      // r, f) below would not do.
      if (!compatible(c, f, f))
        continue;
      g.add(f);
      uint64_t prev = first_of(f);
      bool chain = true;
      for (uint32_t op = 1; op < n->operand_count && chain; op++) {
        chain = false;
        for (uint32_t k = 0; k < count_of(n, op) && !chain; k++) {
          const rec r = record_of(n, op, k);
          // Order is judged against the previous record in the chain, but sentence, paragraph and
          // distance against its start f.
          if (first_of(r) > prev && compatible(c, r, f)) {
            g.add(r);
            prev = first_of(r);
            chain = true;
          }
        }
      }
      if (chain) {
        g.close();
        break;
      }
      // The partial chain is removed before the next start is tried, so the one group that gets
      // closed holds a complete chain only.
      g.drop();
    }
  }
  if (n->group_count == 0)
    return failed();
  keep_group_records(n, g);
  n->replace_flag = 1;
  return held(n->group_count);
}

// One ORDDIST chain from f; accepted record indices go to s->chain as (operand, index) pairs.
bool orddist_chain(const mcat_node *n, const constraints &c, rec f, mcat_eval_scratch *s)
{
  s->chain.clear();
  // The limit is measured from the end of f and holds for the first word of each later record. If
  // f ends at word 4, ORDDIST_5 gives 9: a record starting at 9 fits and one at 10 does not.
  const uint64_t limit = last_of(f) + n->orddist_number;
  uint64_t prev = last_of(f);
  for (uint32_t op = 1; op < n->operand_count; op++) {
    uint32_t k = 0;
    // A record must start after the last word of the one before it, so records of a chain never
    // overlap.
    while (k < count_of(n, op) && first_of(record_of(n, op, k)) <= prev)
      k++;
    if (k == count_of(n, op))
      return false;
    const rec r = record_of(n, op, k);
    // Only the nearest following record is tried; if it does not fit, the chain from f fails.
    if (!compatible(c, r, f) || first_of(r) > limit)
      return false;
    // f itself is not stored, so the caller has to add operand 0's record on its own.
    s->chain.push_back(op);
    s->chain.push_back(k);
    prev = last_of(r);
    // Further occurrences join the group, but the next operand follows the first one: letting
    // them push the chain on would refuse "a b c b" for (ORDDIST_5,"a","b","c").
    uint64_t further = prev;
    for (k++; k < count_of(n, op); k++) {
      const rec more = record_of(n, op, k);
      if (first_of(more) > limit)
        break;
      if (first_of(more) > further && compatible(c, more, f)) {
        s->chain.push_back(op);
        s->chain.push_back(k);
        further = last_of(more);
      }
    }
  }
  return true;
}

decision decide_orddist(mcat_node *n, mcat_eval_scratch *s)
{
  if (!all_operands_hold(n) || n->operand_count == 0)
    return failed();
  constraints c = inherited(n, true);
  // The inherited distance is switched off for this operator; its own limit in orddist_chain
  // bounds the records.
  c.dist = false;
  bool holds = false;
  bool tried = false;
  uint64_t last_tried = 0;
  // This pass only finds out whether some chain exists. A start that ends no later than one
  // already tried is skipped.
  for (uint32_t k0 = 0; k0 < count_of(n, 0) && !holds; k0++) {
    const rec f = record_of(n, 0, k0);
    if (!compatible(c, f, f) || (tried && last_of(f) <= last_tried))
      continue;
    tried = true;
    last_tried = last_of(f);
    holds = orddist_chain(n, c, f, s);
  }
  if (!holds)
    return failed();
  // Per operand: the largest last word already grouped, and whether there is one yet.
  s->maxima.assign(n->operand_count, 0);
  // values holds one flag per operand here, not positions or units as in DIST and SENT.
  s->values.assign(n->operand_count, 0);
  group_writer g{n};
  // Chains are built again for each start, since s->chain only holds the latest one. Each start
  // with a complete chain gets a group of its own.
  for (uint32_t k0 = 0; k0 < count_of(n, 0); k0++) {
    const rec f = record_of(n, 0, k0);
    if (!compatible(c, f, f) || !orddist_chain(n, c, f, s))
      continue;
    g.add(f);
    for (size_t i = 0; i + 1 < s->chain.size(); i += 2) {
      const uint32_t op = s->chain[i];
      const rec r = record_of(n, op, s->chain[i + 1]);
      // A record joins only if it ends beyond those already grouped for its operand, so chains
      // that overlap do not repeat it. With "a" at 1 and 2 and one "b" at 4 in reach of both, the
      // first group is a, b and the second only a.
      if (!s->values[op] || last_of(r) > s->maxima[op]) {
        g.add(r);
        s->maxima[op] = static_cast<uint32_t>(last_of(r));
        s->values[op] = 1;
      }
    }
    g.close();
  }
  keep_group_records(n, g);
  n->replace_flag = 1;
  return held(n->group_count);
}

// MINOC_n and MAXOC_n under a constraint: the runs of compatible records from each cursor.
uint32_t occurrence_attempt(const mcat_node *n, const pivot_search &ps, const constraints &c, uint32_t target,
                            bool capped)
{
  uint32_t total = 0;
  for (uint32_t i = 0; i < n->operand_count; i++) {
    const uint32_t op = (ps.pivot_op + i) % n->operand_count;
    // Each operand's run ends at its first record that does not fit the pivot, and the next
    // operand goes on adding to the same total. Counting stops at the target, so a larger number
    // of occurrences is not reported.
    for (uint32_t k = static_cast<uint32_t>(n->cursors[op]); k < count_of(n, op); k++) {
      if (capped && total >= target)
        break;
      if (!compatible(c, record_of(n, op, k), ps.pivot()))
        break;
      total++;
      if (total >= target)
        return total;
    }
  }
  return total;
}

uint32_t operand_total(const mcat_node *n, bool count_b)
{
  uint32_t total = 0;
  // A term operand counts by its records, any other operand by the count it reported itself.
  // Operands that do not hold add nothing.
  for (uint32_t i = 0; i < n->operand_count; i++)
    if (n->operand_holds[i])
      total += n->operand_is_term[i]
                   ? count_of(n, i)
                   : static_cast<uint32_t>(count_b ? n->operand_count_b[i] : n->operand_count_a[i]);
  return total;
}

decision decide_minoc(mcat_node *n)
{
  const uint32_t total = operand_total(n, false);
  if (total < n->minoc_number)
    return {false, 0, total};
  if (!inherited_in_force(n))
    return held(total);
  const constraints c = inherited(n, false);
  pivot_search ps(n);
  // Keeps the result of the latest attempt, which is reported as the second count when the
  // operator fails.
  uint32_t last = 0;
  if (ps.first_pivot()) {
    for (;;) {
      last = occurrence_attempt(n, ps, c, n->minoc_number, false);
      if (last >= n->minoc_number)
        return held(last);
      if (!ps.advance_after_failure() || !acceptable(c, ps.pivot()))
        break;
    }
  }
  return {false, 0, last};
}

decision decide_maxoc(mcat_node *n)
{
  const uint32_t total = operand_total(n, true);
  // MAXOC needs at least one occurrence. MAXOC_3 holds for 1 to 3, and fails for 0 and for 4, with
  // the total found as the first count.
  if (total == 0 || total > n->maxoc_number)
    return {false, total, 0};
  if (!inherited_in_force(n))
    return held(total);
  const constraints c = inherited(n, false);
  pivot_search ps(n);
  // From here on the operator holds in any case; the search only settles the count. The plain
  // total stands if no operand has a record to search from.
  uint32_t last = total;
  if (ps.first_pivot()) {
    for (;;) {
      last = occurrence_attempt(n, ps, c, n->maxoc_number, true);
      if (last >= n->maxoc_number)
        break;
      if (!ps.advance_after_failure() || !acceptable(c, ps.pivot()))
        break;
    }
  }
  return held(last);
}

// Containment of x in y on words, or on character offsets within one field text.
bool contains(const mcat_action_store_view *store, rec y, rec x)
{
  // Without a store there are no character offsets, so words are compared. The same happens below
  // when the offset table is absent or does not cover one of the four words.
  const bool by_words = store == nullptr || store->word_span_flag != 0;
  if (!by_words) {
    const mcat_field_words *fx = field_words(store, x);
    const mcat_field_words *fy = field_words(store, y);
    if (fx != nullptr && fy != nullptr && fx->word_chars != nullptr) {
      if (fx != fy)
        return false;   // offsets of different texts cannot be compared
      // The lower bound is tested first because w - first_word is unsigned and would wrap for a
      // smaller w.
      auto in_table = [&](uint64_t w) { return w >= fx->first_word && w - fx->first_word < fx->word_count; };
      if (in_table(first_of(x)) && in_table(last_of(x)) && in_table(first_of(y)) && in_table(last_of(y))) {
        // The table has two entries for each word, its start offset (end = 0) and its end offset
        // (end = 1). For first_word 100, word 103 uses entries 6 and 7.
        auto chars = [&](uint64_t w, int end) {
          return static_cast<uint32_t>(fx->word_chars[2 * (w - fx->first_word) + static_cast<uint64_t>(end)]);
        };
        return chars(first_of(y), 0) <= chars(first_of(x), 0) && chars(last_of(x), 1) <= chars(last_of(y), 1);
      }
    }
  }
  return first_of(y) <= first_of(x) && last_of(x) <= last_of(y);
}

template <class Excludes> decision decide_notin(mcat_node *n, Excludes excludes)
{
  if (n->operand_count == 0 || !n->operand_holds[0])
    return failed();
  // Operand 0 supplies the records x, operand 1 those that exclude them. If operand 1 is absent or
  // does not hold, nothing is excluded and all of x is kept.
  const bool y_holds = n->operand_count > 1 && n->operand_holds[1];
  for (uint32_t k = 0; k < count_of(n, 0); k++) {
    const rec x = record_of(n, 0, k);
    bool out = true;
    if (y_holds)
      for (uint32_t j = 0; j < count_of(n, 1) && out; j++)
        out = !excludes(record_of(n, 1, j), x);
    if (out)
      keep(n, x);
  }
  // Failure here means that every x was excluded. When operand 1 does not hold, the operator holds
  // as operand 0 does, even if that has no records.
  if (y_holds && n->kept_count == 0)
    return failed();
  n->replace_flag = 1;
  return held(n->kept_count);
}

// The range is half-open: from 10 with length 3 it takes 10, 11 and 12, and with length 0 nothing.
bool in_range(uint64_t v, uint64_t from, uint64_t length) { return v >= from && v < from + length; }

decision decide(mcat_node *n, bool positions, const mcat_action_store_view *store, mcat_eval_scratch *s)
{
  switch (n->op_code) {
    case MCAT_OP_AND: return decide_and(n);
    case MCAT_OP_OR: return decide_or(n);
    case MCAT_OP_NOT:
      // NOT matches by absence, so it has no records to show and clears its list whatever the
      // outcome. When it holds it counts as one occurrence.
      n->record_count = 0;
      return n->operand_count > 0 && n->operand_holds[0] ? failed() : held(1);
    case MCAT_OP_MIN: return decide_min(n);
    case MCAT_OP_DIST: return decide_dist(n, positions, s);
    case MCAT_OP_SENT: return decide_same_unit(n, MCAT_REC_SENTENCE, s);
    case MCAT_OP_PAR: return decide_same_unit(n, MCAT_REC_PARAGRAPH_ID, s);
    case MCAT_OP_START:
      return decide_qualifying(n, [&](rec r) {
        const mcat_field_words *f = field_words(store, r);
        // For a field whose first word is 100, START_5 accepts first words 100 to 104.
        return f != nullptr && first_of(r) < static_cast<uint64_t>(f->first_word) + n->start_bound;
      }, false);
    case MCAT_OP_END:
      return decide_qualifying(n, [&](rec r) {
        const mcat_field_words *f = field_words(store, r);
        // For a field whose last word is 199, END_5 accepts first words from 195 on: 195 + 5 is
        // above 199, 194 + 5 is not. Adding on the left avoids a subtraction that could fall below
        // 0.
        return f != nullptr && first_of(r) + n->end_bound > f->last_word;
      }, false);
    case MCAT_OP_ORD: return decide_ord(n);
    case MCAT_OP_MINOC: return decide_minoc(n);
    case MCAT_OP_MAXPAR:
      return decide_qualifying(n, [&](rec r) { return field_of(r, MCAT_REC_PARAGRAPH_NUMBER) < n->maxpar_number; },
                               false);
    case MCAT_OP_MAXSENT:
      return decide_qualifying(n, [&](rec r) { return field_of(r, MCAT_REC_SENTENCE) < n->maxsent_number; }, false);
    case MCAT_OP_NOTIN:
      return decide_notin(n, [&](rec y, rec x) { return contains(store, y, x); });
    case MCAT_OP_NOTINSENT:
      return decide_notin(n, [](rec y, rec x) {
        return field_of(y, MCAT_REC_SENTENCE) == field_of(x, MCAT_REC_SENTENCE);
      });
    case MCAT_OP_NOTINPAR:
      return decide_notin(n, [](rec y, rec x) {
        return field_of(y, MCAT_REC_PARAGRAPH_ID) == field_of(x, MCAT_REC_PARAGRAPH_ID);
      });
    case MCAT_OP_PARPOS:
      // PARPOS passes true for count_once: it reports one occurrence however many records lie in
      // the paragraph.
      return decide_qualifying(n, [&](rec r) { return field_of(r, MCAT_REC_PARAGRAPH_NUMBER) == n->parpos_number; },
                               true);
    case MCAT_OP_ORDDIST: return decide_orddist(n, s);
    case MCAT_OP_MAXOC: return decide_maxoc(n);
    case MCAT_OP_NOTINDIST:
      return decide_notin(n, [&](rec y, rec x) {
        // Both orders are tested: y starting after x ends, and x starting after y ends. With x
        // ending at word 6 and a distance of 3, a y that starts at 6, 7 or 8 excludes it, and one
        // that starts at 9 does not.
        return in_range(first_of(y), last_of(x), n->distance) || in_range(first_of(x), last_of(y), n->distance);
      });
    default: return failed();
  }
}

}  // namespace

// Turns the operands' weights into the weight of a node. evaluate_mcat_mode calls it only for
// nodes that hold, so it does not test that itself.
float weight_mcat_node(const mcat_node *n, int32_t mode)
{
  const float sum = sum_child_weights_mcat_node(n);
  const float count = static_cast<float>(n->operand_count);
  const bool notin_family = n->op_code == MCAT_OP_NOTIN || n->op_code == MCAT_OP_NOTINSENT ||
                            n->op_code == MCAT_OP_NOTINPAR || n->op_code == MCAT_OP_NOTINDIST;
  // The NOTIN family keeps records of operand 0 alone, so in the plain modes only that operand's
  // weight counts.
  const float first = n->operand_count > 0 ? n->operand_weight[0] : 0.0f;
  switch (mode) {
    case MCAT_WEIGHT_MODE_PLAIN_1:
      if (notin_family)
        return first;
      switch (n->op_code) {
        // Two operands with weights summing to 1.2 give 1 + 0.2 / 2 = 1.1.
        case MCAT_OP_OR: return n->operand_count < 2 ? 1.0f : 1.0f + (sum - 1.0f) / count;
        // The same sum of 1.2 over two operands gives 1.2 / 3 + 1 = 1.4. Negative weights could
        // take the result below 0, so it is cut off there.
        case MCAT_OP_MIN: return n->operand_count < 2 ? 1.0f : std::max(0.0f, sum / (count + 1.0f) + 1.0f);
        case MCAT_OP_NOT: return 1.0f;
        default: return sum / (count + 1.0f);
      }
    case MCAT_WEIGHT_MODE_PLAIN_2:
      if (n->op_code == MCAT_OP_NOT)
        return 0.0f;
      return notin_family ? first : sum;
    case MCAT_WEIGHT_MODE_NODES: {
      float w = 1.0f;
      switch (n->weight_kind) {
        case MCAT_WEIGHT_KIND_NONE: w = n->frequency_flag ? freq_sum(n) : 1.0f; break;
        case MCAT_WEIGHT_KIND_F:
          // The cast to int drops the fraction; the small addition keeps a sum such as 2.9999,
          // short of 3 by float rounding, from becoming 2.
          w = freq_normalize(static_cast<int32_t>(static_cast<double>(freq_sum(n)) + 0.001));
          break;
        case MCAT_WEIGHT_KIND_DESCENDANT: w = sum; break;
        case MCAT_WEIGHT_KIND_NW: w = normalized_sum_child_weights(n); break;
        default: break;
      }
      return w * n->node_weight;
    }
    default: return 0.0f;
  }
}

// Decides one node from its operands' results and records, which must be filled in beforehand.
// scratch must not be null for DIST, SENT, PAR and ORDDIST, which use it without a check. The
// groups stay in the node for the caller.
int evaluate_mcat_mode(mcat_node *node, float *weight, int32_t mode, int positions_wanted,
                       const mcat_action_store_view *store, mcat_eval_scratch *scratch)
{
  // The operators append to the kept list and the groups and count on from these values, so
  // leftovers of an earlier evaluation must be cleared first.
  node->replace_flag = 0;
  node->kept_count = 0;
  node->group_count = 0;
  node->group_sizes.clear();
  if (node->operand_count > 0)
    ensure_slot_mcat_node(node, node->operand_count - 1);
  // An op code outside the known range counts as not holding, with both counts 0.
  const decision d = (node->op_code >= MCAT_OP_FIRST && node->op_code <= MCAT_OP_LAST)
                         ? decide(node, positions_wanted != 0, store, scratch)
                         : decision{};
  // The counts are stored for a failed node too, since MINOC and MAXOC report what they found even
  // then.
  node->occurrence_a = d.count_a;
  node->occurrence_b = d.count_b;
  // Operators that leave replace_flag unset, such as AND and OR, keep the records as gathered.
  // Replacement waits until the decision is made because the operators read node->records
  // throughout.
  if (d.holds && node->replace_flag) {
    const size_t ints = static_cast<size_t>(node->kept_count) * MCAT_RECORD_INTS;
    if (node->records.size() < ints + MCAT_RECORD_INTS)
      node->records.resize(ints + MCAT_RECORD_INTS);
    // The kept records are packed from index 0 while operand_record_start stays as it was, so the
    // operands' records must be gathered again before this node is evaluated once more.
    std::copy(node->kept.begin(), node->kept.begin() + static_cast<std::ptrdiff_t>(ints), node->records.begin());
    node->record_count = node->kept_count;
  }
  node->replace_flag = 0;
  node->kept_count = 0;
  const float w = d.holds ? weight_mcat_node(node, mode) : 0.0f;
  if (weight != nullptr)
    *weight = w;
  return d.holds ? 1 : 0;
}
