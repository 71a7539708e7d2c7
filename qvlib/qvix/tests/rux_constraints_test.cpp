// Constraint sets over a small hand-made index (one document per virtual document): fields,
// dates and the past-range signal, deletions, distances, integer trees and their pool,
// NORMBOOL groups and NBTERM exclusions, authentication, and copies.
#include "qvix/query/rux_constraints.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvix/index/rux_docs.h"
#include "qvix/index/rux_engine.h"
#include "qvix/serve/rux_engine_make.h"
#include "qvix/index/rux_patch.h"
#include "qvix/index/rux_router.h"
#include "qvmemd/mem.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/dt_ntree.h"
#include "zade/hash_string.h"

namespace {

// Copies into raw memory by assignment, so it suits plain types such as uint32_t, float and char.
// An empty vector still gets room for one element, so a column without entries, such as bool_ids
// when no document has terms, is a real array. The caller owns the result; here it goes to the
// index's rux_docs.
template <class T>
T *heap_copy(const std::vector<T> &values)
{
    auto *array = static_cast<T *>(qv_alloc0(sizeof(T) * (values.empty() ? 1 : values.size())));
    std::copy(values.begin(), values.end(), array);
    return array;
}

// One test document. The defaults let a test name just the values it is about; designated
// initializers must follow the order of declaration, so a new member's place matters to the tests
// that skip over it.
struct Vdoc {
    uint32_t field = 0;
    // Dates are packed as decimal year, month and day, so comparing the integers compares the
    // dates.
    uint32_t date = 20200101;
    uint32_t to_date = 0;          // 0: the date
    std::vector<std::string> bools = {};
    float x = 0, y = 0;
    uint32_t int_value = 0;        // integer field 0
    // Empty means unrestricted: the authentication tests let such a document pass without a user
    // value.
    std::string access = {};
};

// Builds a rux in memory with the router and engine that the constraint calls take, and owns all
// three. Tests declare it before their sets, so the sets are destroyed while the index still
// exists.
class Index {
  public:
    // Gathers the documents column by column in vectors, then hands heap copies to rux_docs. A
    // document's position in vdocs is its document number, its virtual document number and its
    // digit in passing().
    explicit Index(const std::vector<Vdoc> &vdocs, bool with_to_dates = false)
    {
        index_ = init_rux();
        index_->alph = init_rux_alph();
        // Registers the four words up front, so "d" is a known term that no document carries,
        // while "zz" stays unknown. The Boolean tests rely on that difference.
        for (const char *w : {"a", "b", "c", "d"})
            id(w);
        rux_docs *docs = init_rux_docs();
        std::vector<uint32_t> ids, fields, dates, to_dates, bool_starts, bool_ids, url_offsets, ints, access_lengths;
        std::vector<uint64_t> access_offsets;
        std::vector<float> xs, ys;
        std::string urls, access;
        for (uint32_t v = 0; v < vdocs.size(); ++v) {
            const Vdoc &d = vdocs[v];
            // The same identity list serves as vdoc_of_doc and first_doc, since each virtual
            // document holds exactly one document.
            ids.push_back(v);
            fields.push_back(d.field);
            dates.push_back(d.date);
            to_dates.push_back(d.to_date == 0 ? d.date : d.to_date);
            // Each document records where its run in bool_ids begins. For {a}, {b, c}, {a, c},
            // {c}, {} the starts are 0, 1, 3, 5, 6 and nb_bool is 6, so the last document has an
            // empty run.
            bool_starts.push_back(static_cast<uint32_t>(bool_ids.size()));
            std::vector<uint32_t> b;
            for (const std::string &w : d.bools)
                b.push_back(id(w));
            // Ids ascend within each run, whatever order the test lists the words in.
            std::sort(b.begin(), b.end());
            bool_ids.insert(bool_ids.end(), b.begin(), b.end());
            url_offsets.push_back(static_cast<uint32_t>(urls.size()));
            // URLs are stored with an offset but no length, so each needs its closing zero byte:
            // "u0" starts at 0, "u1" at 3, "u2" at 6. The patch test deletes a document by this
            // name.
            urls += "u" + std::to_string(v) + '\0';
            xs.push_back(d.x);
            ys.push_back(d.y);
            ints.push_back(d.int_value);
            // Access values carry a length and no terminator. For "g1", "", "g2" the offsets are
            // 0, 2, 2 and the lengths 2, 0, 2.
            access_offsets.push_back(access.size());
            access_lengths.push_back(static_cast<uint32_t>(d.access.size()));
            access += d.access;
        }
        docs->nb_docs = docs->nb_vdocs = static_cast<uint32_t>(vdocs.size());
        // Declares the whole table date-sorted, whatever dates were given. A test that depends on
        // the past-range signal must lower this itself, as DateTest does.
        docs->sorted_until = static_cast<int32_t>(vdocs.size());
        docs->vdoc_of_doc = heap_copy(ids);
        docs->first_doc = heap_copy(ids);
        docs->field_of_doc = heap_copy(fields);
        docs->dates = heap_copy(dates);
        // End dates are stored on request only; without them the to_date given in a Vdoc has no
        // effect.
        if (with_to_dates) {
            docs->has_to_dates = 1;
            docs->to_dates = heap_copy(to_dates);
        }
        docs->bool_starts = heap_copy(bool_starts);
        docs->bool_ids = heap_copy(bool_ids);
        docs->nb_bool = static_cast<uint32_t>(bool_ids.size());
        docs->url_offsets = heap_copy(url_offsets);
        docs->urls = heap_copy(std::vector<char>(urls.begin(), urls.end()));
        docs->urls_size = static_cast<uint32_t>(urls.size());
        docs->has_x = docs->has_y = 1;
        docs->x = heap_copy(xs);
        docs->y = heap_copy(ys);
        // With a single integer field the table is simply one value per document, and any field
        // number above 0 names a field that does not exist.
        docs->nb_int_fields = 1;
        docs->int_fields = heap_copy(ints);
        docs->has_access = 1;
        docs->access_lengths = heap_copy(access_lengths);
        docs->access_offsets = heap_copy(access_offsets);
        docs->access = heap_copy(std::vector<char>(access.begin(), access.end()));
        docs->access_size = access.size();
        index_->docs = docs;
        router_ = init_rux_router();
        // The router borrows the index's alphabet, so terms looked up through either get the same
        // ids.
        router_->alph = index_->alph;
        engine_ = init_rux_engine();
    }
    ~Index()
    {
        // The alphabet is detached first, because it belongs to the index: the router must not
        // release what rm_rux releases below.
        router_->alph = nullptr;
        rm_rux_router(router_, 0);
        rm_rux_engine(engine_, 0);
        rm_rux(index_, 0);
    }
    // A copy would hold the same three pointers and release them a second time.
    Index(const Index &) = delete;
    Index &operator=(const Index &) = delete;

    uint32_t id(const std::string &word)
    {
        // The lookup takes a mutable char pointer, so it gets a private copy of the word. Called
        // this way it also adds a word the alphabet lacks, which is how the constructor fills it.
        std::string w = word;
        return get_id_rux_alph(index_->alph, w.data(), 1, 0, 1, nullptr);
    }
    // The documents that pass, as a string of their numbers.
    std::string passing(rux_constraints *set, int32_t direction = 0)
    {
        // Each document adds one digit, so the result is unambiguous for up to ten documents. The
        // null first argument declines the past-range signal, and the 0 after the document number
        // turns accept-all off. Every call also adds to the set's rejected count, so tests that
        // check the count depend on how often this ran.
        std::string out;
        for (uint32_t d = 0; d < index_->docs->nb_docs; ++d)
            if (apply_rux_constraints(nullptr, direction, set, d, 0, index_, engine_) == 1)
                out += std::to_string(d);
        return out;
    }
    rux *get() { return index_; }
    rux_router *router() { return router_; }
    rux_engine *engine() { return engine_; }

  private:
    rux *index_ = nullptr;
    rux_router *router_ = nullptr;
    rux_engine *engine_ = nullptr;
};

struct SetDeleter {
    void operator()(rux_constraints *set) const { rm_rux_constraints(set, 0); }
};
using Set = std::unique_ptr<rux_constraints, SetDeleter>;
// Gives a set that is removed at the end of its scope. If the set holds an integer tree from a
// pool, the pool must outlive it, because removing the set returns the tree.
Set new_set()
{
    return Set(init_rux_constraints());
}

// ------------------------------------------------------------------ Boolean terms

struct NormboolCase {
    // A NORMBOOL value as a request gives it: '|' separates groups, ',' separates the terms within
    // one.
    const char *text;
    const char *passing;   // documents 0..4 carry {a}, {b, c}, {a, c}, {c}, {}
};

class NormboolTest : public testing::TestWithParam<NormboolCase> {};

// For "a,b|c" a document needs c and also a or b. Document 0 has no c, document 3 has c but
// neither a nor b, document 4 has nothing, which leaves "12".
TEST_P(NormboolTest, GroupsAreAndedTermsInAGroupOred)
{
    Index index({{.bools = {"a"}}, {.bools = {"b", "c"}}, {.bools = {"a", "c"}}, {.bools = {"c"}}, {}});
    Set set = new_set();
    // The call returns 1 even when the value is empty or names unknown terms, so the return value
    // does not tell whether a group was added.
    ASSERT_EQ(add_bool_constraint_rux_constraints(set.get(), GetParam().text, index.get()->alph, index.engine()), 1);
    EXPECT_EQ(index.passing(set.get()), GetParam().passing) << GetParam().text;
}

// Unknown terms drop out of a group that also has a known one, but a group left with none still
// counts and cannot be met. That is why "zz,a" filters like "a" while "a,b|zz" passes nothing.
INSTANTIATE_TEST_SUITE_P(Values, NormboolTest,
                         testing::Values(NormboolCase{"a,b|c", "12"}, NormboolCase{"c|a,b", "12"},
                                         NormboolCase{"a,b|zz", ""},      // a group of unknown terms only
                                         NormboolCase{"zz,a", "02"},      // an unknown term is left out
                                         NormboolCase{"a|", "02"},        // an empty group does not count
                                         NormboolCase{"c a|b", "123"},    // read up to the first blank
                                         NormboolCase{"d", ""}, NormboolCase{"", "01234"}));

// The second call adds a group instead of replacing the first, giving (a) and (c or a). Documents
// 0 and 2 carry a and meet both.
TEST(RuxConstraints, NormboolValuesAddGroupsAndTermsMayRepeatAcrossGroups)
{
    Index index({{.bools = {"a"}}, {.bools = {"b", "c"}}, {.bools = {"a", "c"}}, {.bools = {"c"}}, {}});
    Set set = new_set();
    add_bool_constraint_rux_constraints(set.get(), "a", index.get()->alph, nullptr);
    add_bool_constraint_rux_constraints(set.get(), "c,a", index.get()->alph, nullptr);
    EXPECT_EQ(set->nb_normbool_groups, 2u);
    EXPECT_EQ(index.passing(set.get()), "02");
    const uint32_t *terms = reinterpret_cast<uint32_t *>(get_pointer_dl_tab(set->normbool_terms));
    // The terms are kept in order across groups, so those of one group need not be adjacent. The
    // term a stands there once for each group.
    EXPECT_TRUE(std::is_sorted(terms, terms + set->nb_normbool));
    // Documents 1, 3 and 4 lack a; each counts once, however many groups it fails.
    EXPECT_EQ(set->stat->rejected, 3u);
}

TEST(RuxConstraints, NormboolChainOfTheRequestTreeStoresUnknownTermsAsNone)
{
    Index index({{.bools = {"a"}}, {.bools = {"b", "c"}}, {.bools = {"a", "c"}}, {.bools = {"c"}}, {}});
    dt_ntree *tree = init_dt_ntree();
    add_top_dt_ntree(tree);
    // Adds a named child and, if a term is given, marks it with the term and its group number as
    // text. Terms with equal numbers are alternatives; different numbers must all be met. A null
    // term makes a plain node, used for the top of the chain.
    auto add = [tree](uint32_t parent, const char *name, const char *term, const char *group) {
        dt_ntree_node *node = get_blank_node_dt_ntree(tree);
        const uint32_t id = add_child_dt_ntree(tree, parent, name, node);
        if (term != nullptr) {
            set_info_dt_ntree_node(node, "BOOL_TERM", term);
            set_info_dt_ntree_node(node, "BOOL_TERM_AND", group);
        }
        return id;
    };
    const uint32_t top = add(0, "normbool", nullptr, nullptr);
    // The nodes spell (a or b) and c: t1 and t2 share group 0, t3 is alone in group 1. Only
    // documents 1 and 2 meet both.
    const uint32_t first = add(top, "t1", "a", "0");
    add(first, "t2", "b", "0");   // a descendant is read too
    add(top, "t3", "c", "1");
    Set set = new_set();
    ASSERT_EQ(set_normbool_dt_ntree_node_rux_constraints(set.get(), get_node_dt_ntree(top, tree), tree, index.router(),
                                                         index.engine()),
              1);
    EXPECT_EQ(set->nb_normbool_groups, 2u);
    EXPECT_EQ(index.passing(set.get()), "12");

    Set unknown = new_set();
    // Hung beside the "normbool" node, not under it, so reading this node does not pick up the
    // terms above.
    const uint32_t missing = add(0, "missing", "zz", "0");
    set_normbool_dt_ntree_node_rux_constraints(unknown.get(), get_node_dt_ntree(missing, tree), tree, index.router(),
                                               index.engine());
    // An assertion that stops the test, because the next line reads entry 0. The unknown term
    // keeps its place as QV_NONE, so its group exists and no document can meet it; dropping it
    // would let everything through.
    ASSERT_EQ(unknown->nb_normbool, 1u);
    EXPECT_EQ(static_cast<uint32_t>(get_at_dl_tab(unknown->normbool_terms, 0)), QV_NONE);
    EXPECT_EQ(index.passing(unknown.get()), "");
    rm_dt_ntree(tree, 0);
}

TEST(RuxConstraints, NbtermExcludesItsDocumentsAndUnknownTermsChangeNothing)
{
    Index index({{.bools = {"a"}}, {.bools = {"b", "c"}}, {.bools = {"a", "c"}}, {.bools = {"c"}}, {}});
    Set set = new_set();
    add_nbterm_rux_constraints(set.get(), "zz", index.router(), index.engine());
    EXPECT_EQ(set->nb_nbterms, 0u);
    EXPECT_EQ(index.passing(set.get()), "01234");
    // One excluded term is enough to drop a document: c removes 1, 2 and 3, a removes 0 and 2, so
    // only document 4 is left.
    add_nbterm_rux_constraints(set.get(), "c", index.router(), index.engine());
    add_nbterm_rux_constraints(set.get(), "a", index.router(), index.engine());
    EXPECT_EQ(index.passing(set.get()), "4");
    // Local Boolean terms are for the term iterators: they filter nothing here.
    Set local = new_set();
    dt_ntree *tree = init_dt_ntree();
    add_top_dt_ntree(tree);
    dt_ntree_node *node = get_blank_node_dt_ntree(tree);
    add_child_dt_ntree(tree, 0, "type", node);
    // Only document 1 carries b, so a result of all five shows that the term is stored without
    // filtering.
    set_info_dt_ntree_node(node, "BTERM", "b");
    set_local_bool_dt_ntree_node_rux_constraints(local.get(), node, tree, index.router(), index.engine());
    EXPECT_EQ(local->nb_local_bool, 1u);
    EXPECT_EQ(index.passing(local.get()), "01234");
    rm_dt_ntree(tree, 0);
}

TEST(RuxConstraints, PatchedBooleanTermsAndDeletedUrlsAreSeen)
{
    Index index({{.bools = {"a"}}, {.bools = {"a"}}, {}});
    rux_patch *patch = init_rux_patch();
    // The deleted URL goes into both the set and the list, with nb_deleted kept in step. "u1" is
    // the name the fixture gave document 1.
    add_elt_hash_string(patch->deleted_set, "u1", 1);
    d_strings_add_str(patch->deleted_list, "u1");
    patch->nb_deleted = 1;
    index.get()->patch = patch;
    Set set = new_set();
    // The set asks for nothing, yet document 1 is dropped: deletion applies to an empty set too,
    // and counts as a rejection.
    EXPECT_EQ(index.passing(set.get()), "02");
    EXPECT_EQ(set->stat->rejected, 1u);
    add_bool_constraint_rux_constraints(set.get(), "a", index.get()->alph, nullptr);
    // Document 1 carries a but stays deleted; document 2 lacks the term.
    EXPECT_EQ(index.passing(set.get()), "0");
}

// ------------------------------------------------------------------ fields and dates

TEST(RuxConstraints, FieldsNameTheDocumentFieldsThatPass)
{
    Index index({{.field = 1}, {.field = 2}, {.field = 3}});
    Set set = new_set();
    add_field_constraint_rux_constraints(set.get(), 1);
    add_field_constraint_rux_constraints(set.get(), 3);
    EXPECT_EQ(index.passing(set.get()), "02");
    // Setting replaces the two fields added before, so documents 0 and 2 no longer pass.
    set_field_constraint_rux_constraints(set.get(), 2);
    EXPECT_EQ(index.passing(set.get()), "1");
    // Starts at a value the call would not produce, to show that the signal is written even when
    // the document is accepted. Document 0 has field 1 while the set asks for 2, so it passes
    // through accept-all alone.
    int32_t past = 7;
    EXPECT_EQ(apply_rux_constraints(&past, 0, set.get(), 0, 1, index.get(), index.engine()), 1);   // accept all
    EXPECT_EQ(past, 0);
}

TEST(RuxConstraints, DocumentsOutsideTheTableFailOnlyWhenSomethingIsAsked)
{
    Index index({{.field = 1}, {.field = 1}});
    index.get()->docs->vdoc_of_doc[1] = 9;   // damaged: no such virtual document
    Set set = new_set();
    EXPECT_EQ(apply_rux_constraints(nullptr, 0, set.get(), 5, 0, index.get(), index.engine()), 1);
    // Any limit makes the set non-empty, and then a document that cannot be looked up must fail.
    // Document 5 is beyond the table; document 1 is inside it but points to virtual document 9.
    // These are the two rejections counted below.
    set->to_date = 20301231;
    EXPECT_EQ(apply_rux_constraints(nullptr, 0, set.get(), 5, 0, index.get(), index.engine()), 0);
    EXPECT_EQ(index.passing(set.get()), "0");
    EXPECT_EQ(set->stat->rejected, 2u);
}

struct DateCase {
    uint32_t from, to;
    int32_t direction;
    const char *passing;
    // The signal tells a reader of date-sorted documents that the ones further on in its direction
    // fail as well, so it must stay off for a mere miss.
    const char *past;   // documents that failed with the past-range signal
};

class DateTest : public testing::TestWithParam<DateCase> {};

TEST_P(DateTest, RangeAndPastRangeSignal)
{
    // Date-sorted up to document 3; the last one lies past the boundary.
    Index index({{.date = 20200101},
                 {.date = 20210101, .to_date = 20210701},
                 {.date = 20220101},
                 {.date = 200000000},
                 {.date = 20190101}},
                true);
    // Leaves document 4 outside the sorted part. Its date says nothing about its neighbours, so it
    // never appears in a past column even where it fails.
    index.get()->docs->sorted_until = 4;
    Set set = new_set();
    set->from_date = GetParam().from;
    set->to_date = GetParam().to;
    std::string passing, past;
    for (uint32_t d = 0; d < 5; ++d) {
        // Preset to neither 0 nor 1, so only a signal really raised is collected.
        int32_t signal = 7;
        if (apply_rux_constraints(&signal, GetParam().direction, set.get(), d, 0, index.get(), index.engine()) == 1)
            passing += std::to_string(d);
        if (signal == 1)
            past += std::to_string(d);
    }
    EXPECT_EQ(passing, GetParam().passing);
    EXPECT_EQ(past, GetParam().past);
    EXPECT_EQ(set->stat->rejected, 0u);   // date failures are not counted
}

// A document passes when its span from date to end date meets the range, ends included: document 1
// runs from 20210101 to 20210701 and so meets a range starting 20210601. Document 3's date is too
// large for eight digits; it passes only when both limits are open, and fails with a start date
// set even though the end is QV_NONE.
INSTANTIATE_TEST_SUITE_P(
    Values, DateTest,
    testing::Values(DateCase{0, QV_NONE, 0, "01234", ""},                // every date, even one past the range
                    DateCase{20210601, 20211231, 0, "1", "23"},          // the end date reaches into the range
                    DateCase{0, 20201231, 0, "04", "123"},               // forward: later dates signal
                    DateCase{20210801, QV_NONE, 1, "2", "01"},           // reverse: earlier end dates signal
                    DateCase{20210801, QV_NONE, 0, "2", "3"},            // forward: an early date does not
                    DateCase{20210101, 20210101, 0, "1", "23"}));

// ------------------------------------------------------------------ distance

TEST(RuxConstraints, PlaneDistanceIsInclusiveAndRecordedSquared)
{
    // The distances are exact by design: 36 + 64 = 100 is 10 squared, and 39.69 + 70.56 = 110.25
    // is 10.5 squared.
    Index index({{.x = 6, .y = 8}, {.x = 6.3f, .y = 8.4f}, {.x = 0, .y = 0}});
    Set set = new_set();
    set->plane_distance = 1;
    set_location_rux_constraints(set.get(), 0, 0);
    set_max_distance_rux_constraints(set.get(), 10);
    EXPECT_EQ(index.passing(set.get()), "02");   // 10 passes, 10.5 fails
    // last_dist2 is overwritten by each document tested. Document 2 came last and lies on the
    // location itself, so document 0 must be tested again to see its 100.
    EXPECT_EQ(set->last_dist2, 0.0f);
    apply_rux_constraints(nullptr, 0, set.get(), 0, 0, index.get(), index.engine());
    EXPECT_FLOAT_EQ(set->last_dist2, 100.0f);
    EXPECT_EQ(set->stat->rejected, 1u);
}

TEST(RuxConstraints, GreatCircleDistanceTakesDegreesTimesThreePointOneFour)
{
    // One degree of longitude on the equator: 3.14 / 180 × 3959.864 = 69.077 miles.
    Index index({{.x = 0, .y = 1}, {.x = 0, .y = -1}, {.x = 1, .y = 0}});
    // plane_distance is left unset, which selects the great-circle formula. The three documents
    // all lie one degree from the origin, so they pass or fail together.
    Set set = new_set();
    set_location_rux_constraints(set.get(), 0, 0);
    // The limit is chosen between two values of pi: with 3.14 a degree is 69.077 miles and passes,
    // with a full pi it would be about 69.113 and fail. Changing the constant in the formula
    // breaks this test.
    set_max_distance_rux_constraints(set.get(), 69.1f);
    EXPECT_EQ(index.passing(set.get()), "012");
    EXPECT_NEAR(std::sqrt(set->last_dist2), 69.077f, 0.01f);
    set_max_distance_rux_constraints(set.get(), 69.0f);
    EXPECT_EQ(index.passing(set.get()), "");
}

TEST(RuxConstraints, DistanceWithoutLocationOrCoordinatesRaisesAndFails)
{
    Index index({{.x = 1, .y = 1}});
    Set set = new_set();
    set_max_distance_rux_constraints(set.get(), 10);
    {
        // The inner scope ends this recorder before the next one starts, so each part counts its
        // own single error.
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(index.passing(set.get()), "");
        EXPECT_EQ(errors.count(), 1u);
        EXPECT_EQ(errors.raised()[0].code, QV_ERR_ERROR);
    }
    set_location_rux_constraints(set.get(), 0, 0);
    // Now the location is known but one coordinate column is declared absent, which must fail the
    // document in the same way.
    index.get()->docs->has_y = 0;
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(index.passing(set.get()), "");
    EXPECT_EQ(errors.count(), 1u);
}

// ------------------------------------------------------------------ integer constraints

struct IntPoolDeleter {
    void operator()(rux_int_constraint_engine *pool) const { free_rux_int_constraint_engine(pool); }
};

// Takes a record from the pool as a range on field 0. The kind is not set because the pool hands
// records out as RUX_INT_RANGE. A limit counts only if its flag is set, so 0 can serve as a real
// bound.
rux_int_constraint *range(rux_int_constraint_engine *pool, int has_lower, uint32_t lower, int has_upper,
                          uint32_t upper)
{
    rux_int_constraint *c = get_constraint_rux_int_constraint_engine(pool);
    c->field = 0;
    c->has_lower = has_lower;
    c->lower = lower;
    c->has_upper = has_upper;
    c->upper = upper;
    return c;
}

TEST(RuxConstraints, IntegerTreeKinds)
{
    // Values 0, 5, 10 and one above 2^31 (compared unsigned).
    Index index({{.int_value = 0}, {.int_value = 5}, {.int_value = 10}, {.int_value = 0x80000000u}});
    // Declared before the set further down, so the set is destroyed first and can still return its
    // tree to the pool.
    std::unique_ptr<rux_int_constraint_engine, IntPoolDeleter> pool(init_rux_int_constraint_engine());
    // Tests the tree directly, without a set, then gives it back with its children. The null pool
    // argument means the record's own pool is used. The tree is spent afterwards, so each check
    // builds a new one.
    auto passing = [&](rux_int_constraint *c) {
        std::string out;
        for (uint32_t v = 0; v < 4; ++v)
            if (apply_rux_int_constraints(c, v, index.get()) == 1)
                out += std::to_string(v);
        release_constraint_rux_int_constraint_engine(nullptr, c, 1);
        return out;
    };
    auto node = [&](int32_t kind, std::vector<rux_int_constraint *> children) {
        rux_int_constraint *c = get_constraint_rux_int_constraint_engine(pool.get());
        c->kind = kind;
        for (rux_int_constraint *child : children)
            add_child_rux_int_constraint(c, child);
        return c;
    };
    EXPECT_EQ(passing(range(pool.get(), 1, 5, 1, 10)), "12");   // bounds are inclusive
    EXPECT_EQ(passing(range(pool.get(), 0, 0, 1, 5)), "01");
    // Document 3 passes because 0x80000000 is compared unsigned; read as signed it would be
    // negative and fall below 6.
    EXPECT_EQ(passing(range(pool.get(), 1, 6, 0, 0)), "23");
    // Without children, an AND has nothing to fail and passes everything, while an OR has nothing
    // to meet and passes nothing.
    EXPECT_EQ(passing(node(RUX_INT_AND, {})), "0123");
    EXPECT_EQ(passing(node(RUX_INT_OR, {})), "");
    EXPECT_EQ(passing(node(RUX_INT_OR, {range(pool.get(), 0, 0, 1, 0), range(pool.get(), 1, 10, 1, 10)})), "02");
    EXPECT_EQ(passing(node(RUX_INT_AND, {range(pool.get(), 1, 1, 0, 0), range(pool.get(), 0, 0, 1, 9)})), "1");
    EXPECT_EQ(passing(node(RUX_INT_NOT, {range(pool.get(), 1, 5, 1, 10)})), "03");
    // A kind outside the known ones fails every document instead of letting it through.
    EXPECT_EQ(passing(node(7, {})), "");
    // A lower bound of 0 admits any value, so the empty result can come only from the field
    // number, which is beyond the one field the index has.
    rux_int_constraint *missing_field = range(pool.get(), 1, 0, 0, 0);
    missing_field->field = 3;
    EXPECT_EQ(passing(missing_field), "");

    // Through a set: a failure is counted.
    Set set = new_set();
    // The set takes the tree over and returns it to the pool when it is removed. Values 0 and 5
    // lie below 6, hence two rejections.
    set->int_constraint = range(pool.get(), 1, 6, 0, 0);
    EXPECT_EQ(index.passing(set.get()), "23");
    EXPECT_EQ(set->stat->rejected, 2u);
}

TEST(RuxConstraints, PoolTakesRecordsBackAndHandsThemOutAgain)
{
    // Held as a plain pointer because the test ends by freeing the pool itself, once the records
    // are back.
    rux_int_constraint_engine *pool = init_rux_int_constraint_engine();
    rux_int_constraint *parent = get_constraint_rux_int_constraint_engine(pool);
    rux_int_constraint *child = get_constraint_rux_int_constraint_engine(pool);
    parent->kind = RUX_INT_OR;
    add_child_rux_int_constraint(parent, child);
    EXPECT_EQ(parent->pool, pool);
    release_constraint_rux_int_constraint_engine(nullptr, parent, 1);
    EXPECT_EQ(pool->nb_free, 2u);
    // A returned record is reset completely: no pool, no children, range kind, no field. The next
    // user of the pool therefore starts from a blank one.
    EXPECT_EQ(parent->pool, nullptr);
    EXPECT_EQ(parent->nb_children, 0u);
    EXPECT_EQ(parent->kind, RUX_INT_RANGE);
    EXPECT_EQ(parent->field, QV_NONE);
    // The cleared pool pointer marks the record as already returned. Adding it again would put it
    // on the free list twice and hand it to two users.
    release_constraint_rux_int_constraint_engine(pool, parent, 1);   // already back: nothing happens
    EXPECT_EQ(pool->nb_free, 2u);
    rux_int_constraint *again = get_constraint_rux_int_constraint_engine(pool);
    // Either record may come back, since the pool promises no order.
    EXPECT_TRUE(again == parent || again == child);
    EXPECT_EQ(pool->nb_free, 1u);
    // A record made outside any pool and hung under a pooled one is freed with the tree.
    add_child_rux_int_constraint(again, init_rux_int_constraint());
    release_constraint_rux_int_constraint_engine(nullptr, again, 1);
    EXPECT_EQ(pool->nb_free, 2u);
    free_rux_int_constraint_engine(pool);   // the sanitizer sees anything left behind
}

// ------------------------------------------------------------------ copies and authentication

TEST(RuxConstraints, CopiesCloneTheIntegerTreeAndShareTheAuthentication)
{
    // The range up to 5 removes document 1 through its value 9, leaving the two restricted
    // documents to show the effect of authentication.
    Index index({{.int_value = 1, .access = "g1"}, {.int_value = 9}, {.int_value = 3, .access = "g2"}});
    rux_int_constraint_engine *pool = init_rux_int_constraint_engine();
    Set source = new_set();
    source->int_constraint = range(pool, 0, 0, 1, 5);
    add_field_constraint_rux_constraints(source.get(), 0);
    source->from_date = 20000101;
    source->auth->asked = 1;
    {
        Set copy = new_set();
        // Kept for comparison only; the record may be gone after the copy and must not be read
        // through this pointer.
        rux_auth_constraint *former = copy->auth;
        ASSERT_EQ(copy_rux_constraints(copy.get(), source.get()), 1);
        EXPECT_NE(copy->auth, former);   // released (the sanitizer checks it was freed)
        EXPECT_EQ(copy->auth, source->auth);
        // The count holds the extra users of the record: 0 with one owner, 1 once the copy shares
        // it.
        EXPECT_EQ(source->auth->count, 1);
        EXPECT_NE(copy->int_constraint, source->int_constraint);
        EXPECT_EQ(copy->int_constraint->pool, pool);
        EXPECT_EQ(copy->nb_fields, 1u);
        EXPECT_EQ(copy->from_date, 20000101u);
        // The user value reaches the copy through the shared record: before decisions are
        // valid both restricted documents are collected for the authenticator.
        EXPECT_EQ(index.passing(copy.get()), "");
        // Set on the source but tested through the copy, which works only because both point to
        // the same record.
        set_user_rux_auth_constraint(source->auth, "session");
        EXPECT_EQ(index.passing(copy.get()), "02");
        set_decision_rux_auth_constraint(source->auth, 0, 1);
        set_decision_rux_auth_constraint(source->auth, 2, 0);
        // Decisions take effect once valid is raised; from then on document 2 is refused and only
        // document 0 remains.
        source->auth->valid = 1;
        EXPECT_EQ(index.passing(copy.get()), "0");
        // The copy's tree is its own: clearing it leaves the source's in place.
        clear_rux_constraints(copy.get());
        EXPECT_EQ(copy->int_constraint, nullptr);
        EXPECT_NE(source->int_constraint, nullptr);
        EXPECT_EQ(source->auth->valid, 0);   // the shared decisions went with the clear
        EXPECT_EQ(copy->auth->asked, 1);
    }
    EXPECT_EQ(source->auth->count, 0);
    // Lowers document 1's value from 9 to 4, so it now meets the range. Clearing the copy also
    // took the user value from the shared record, so documents 0 and 2 are hidden and "1" remains.
    index.get()->docs->int_fields[1] = 4;
    EXPECT_EQ(index.passing(source.get()), "1");
    // The source must go before the pool, as its tree is returned to it. The copy's tree came back
    // when the copy was cleared, which makes two free records.
    source.reset();
    EXPECT_EQ(pool->nb_free, 2u);   // both trees came back
    free_rux_int_constraint_engine(pool);
}

TEST(RuxConstraints, AuthenticationDecisions)
{
    Index index({{.access = "g"}, {.access = "g"}, {}});
    Set set = new_set();
    EXPECT_EQ(index.passing(set.get()), "012");   // no authenticator: access values are not checked
    set->auth->asked = 1;
    // Without a user value no restricted document is shown, whatever the decisions say.
    for (const char *user : {static_cast<const char *>(nullptr), ""}) {
        // A null user value and an empty one are treated alike: neither counts as given.
        set_user_rux_auth_constraint(set->auth, user);
        EXPECT_EQ(index.passing(set.get()), "2");
    }
    // Document 1 is admitted and the decisions are valid, yet it stays hidden because no user
    // value is set.
    set_decision_rux_auth_constraint(set->auth, 1, 1);
    set->auth->valid = 1;
    EXPECT_EQ(index.passing(set.get()), "2");
    // With one: before decisions every document is collected for the authenticator, after
    // them only the admitted ones pass.
    set_user_rux_auth_constraint(set->auth, "session");
    EXPECT_EQ(index.passing(set.get()), "12");
    set->auth->valid = 0;
    EXPECT_EQ(index.passing(set.get()), "012");
    set->auth->valid = 1;
    EXPECT_EQ(authenticate_rux_auth_constraint(set->auth, 5000000), 0);   // past every decision
    // A cleared constraint keeps no decision from the pass before, but keeps the user value:
    // the authorisation passes clear it between passes of one request.
    clear_rux_auth_constraint(set->auth);
    EXPECT_EQ(set->auth->user_given, 1);
    EXPECT_EQ(authenticate_rux_auth_constraint(set->auth, 1), 0);
    // Raising valid by hand shows that the old admission of document 1 is really gone, not just
    // masked by the flag.
    set->auth->valid = 1;
    EXPECT_EQ(authenticate_rux_auth_constraint(set->auth, 1), 0);
    EXPECT_EQ(index.passing(set.get()), "2");
    // The next request starts without one.
    clear_rux_constraints(set.get());
    EXPECT_EQ(set->auth->user_given, 0);
    EXPECT_EQ(set->auth->asked, 1);
    // Without access values in the index nothing is restricted, so all documents pass although
    // authentication is asked for and no user value is set.
    index.get()->docs->has_access = 0;
    EXPECT_EQ(index.passing(set.get()), "012");
}

// Decisions are made by the first one recorded and zeroed over what was written when
// cleared: none survives into the next pass, wherever it stood and however the string grew.
TEST(RuxConstraints, ClearedDecisionsNeverAdmitAgain)
{
    Set set = new_set();
    EXPECT_EQ(set->auth->decisions, nullptr);
    set->auth->valid = 1;
    EXPECT_EQ(authenticate_rux_auth_constraint(set->auth, 0), 0);   // nothing recorded yet
    // Widely spaced and ascending, so recording them makes the decision string grow several times
    // over while earlier entries must survive.
    const uint32_t docs[] = {0, 7, 99999, 100000, 250000};
    // The second pass records into storage already used and cleared, so it checks that clearing
    // leaves it fit for use.
    for (int pass = 0; pass < 2; pass++) {
        for (uint32_t vdoc : docs)
            ASSERT_EQ(set_decision_rux_auth_constraint(set->auth, vdoc, 1), 1);
        set->auth->valid = 1;
        for (uint32_t vdoc : docs)
            EXPECT_EQ(authenticate_rux_auth_constraint(set->auth, vdoc), 1) << vdoc;
        clear_rux_auth_constraint(set->auth);
        // clear lowers the flag; raising it again makes sure each 0 below comes from the erased
        // decision itself.
        set->auth->valid = 1;
        for (uint32_t vdoc : docs)
            EXPECT_EQ(authenticate_rux_auth_constraint(set->auth, vdoc), 0) << vdoc;
    }
}

// A query term's constraints hold no authentication record of their own: they test as an
// unasked one does and take the request's when the request's constraints are copied in.
TEST(RuxConstraints, TermConstraintsShareTheRequestsAuthentication)
{
    Index index({{.access = "g"}, {}});
    rux_constraints *term = init_term_rux_constraints();
    ASSERT_NE(term, nullptr);
    EXPECT_EQ(term->auth, nullptr);
    // With no record at all the restricted document passes, just as with a record whose asked flag
    // is 0.
    EXPECT_EQ(index.passing(term), "01");
    Set request = new_set();
    request->auth->asked = 1;
    ASSERT_EQ(copy_rux_constraints(term, request.get()), 1);
    EXPECT_EQ(term->auth, request->auth);
    EXPECT_EQ(index.passing(term), "1");   // no user value: the restricted document is hidden
    // The term lets go of the shared record when it is removed, so the request is its sole owner
    // again and the count is back to 0.
    clear_rux_constraints(term);
    rm_rux_constraints(term, 0);
    EXPECT_EQ(request->auth->count, 0);
}

TEST(RuxConstraints, ClearRestoresAnEmptySet)
{
    // The one document breaks every constraint set below: wrong field, date too early, no b, an
    // excluded a, and 50 away where 1 is allowed. It can pass at the end only if clearing removed
    // them all.
    Index index({{.field = 1, .date = 19990101, .bools = {"a"}, .x = 50}});
    Set set = new_set();
    set_field_constraint_rux_constraints(set.get(), 2);
    set->from_date = 20000101;
    add_bool_constraint_rux_constraints(set.get(), "b", index.get()->alph, nullptr);
    add_nbterm_rux_constraints(set.get(), "a", index.router(), nullptr);
    set_location_rux_constraints(set.get(), 0, 0);
    set_max_distance_rux_constraints(set.get(), 1);
    set->stat->rejected = 4;
    clear_rux_constraints(set.get());
    // An open end date is QV_NONE, not 0; a 0 here would be a limit that no real date meets.
    EXPECT_EQ(set->to_date, QV_NONE);
    EXPECT_EQ(set->stat->rejected, 0u);
    EXPECT_EQ(set->has_max_dist, 0);
    EXPECT_EQ(index.passing(set.get()), "0");
}

}  // namespace
