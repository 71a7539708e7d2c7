// Result sets: ranking every sort mode against a brute-force stable sort of the same
// candidates, the bounded selection, ties, distances, merging parts and the string helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "qvix/query/accumulator.h"
#include "qvix/query/proximity_info.h"
#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvix/index/rux_concordance.h"
#include "qvix/query/rux_concordance_snippets.h"
#include "qvix/query/rux_constraints.h"
#include "qvix/index/rux_docs.h"
#include "qvix/index/rux_engine.h"
#include "qvix/serve/rux_engine_make.h"
#include "qvix/query/rux_result.h"
#include "qvix/query/rux_search_query.h"
#include "qvix/query/sortexpr.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"
#include "qvix/tests/rux_concordance_fixture.h"

namespace {

// One document as the tests describe it. set_docs turns these fields into the index's columns and
// reference_key reads the same fields for the expected order, so both sides rank the same data.
// The info string holds NAME=value lines separated by newlines.
struct Doc {
    uint32_t date;
    std::string info;
    int32_t sorter;
    float x, y;
};

// One accumulator entry as the tests describe it. The row has one character per type, and the
// count of '1' characters is the number of types matched that modes 10 and 11 rank on.
struct Candidate {
    uint32_t vdoc;
    uint32_t hits;
    float relevancy;
    std::string row;   // nb_types bytes of '0' / '1'
};

// Sizes the accumulator's rows and the rows from make_candidates. Rows written as literals in the
// tests, such as "110", have to keep this length too.
constexpr uint32_t NB_TYPES = 3;

// Candidates with many ties on every key, so the tie order is exercised too.
std::vector<Doc> make_docs(uint32_t n)
{
    std::vector<Doc> docs;
    const char *names[] = {"b", "ab", "", "b", "\xc3\xa9t\xc3\xa9", "abc"};
    for (uint32_t v = 0; v < n; v++) {
        Doc d;
        // Dates cycle through five values: v = 0, 1, 2, 3, 4 gives offsets 0, 2, 4, 1, 3. With 60
        // documents each date is shared by twelve of them.
        d.date = 20200101 + (v * 7) % 5;
        d.info = "TITLE=doc" + std::to_string(v) + "\n";
        // A document without NUM reads as 0 and so ties with those that store NUM=0. The value -1,
        // as for v = 4, turns into 4294967295 once cast to unsigned, which makes it the biggest
        // number in the numeric modes.
        if (v % 6 != 5)   // some documents have no numeric field
            d.info += "NUM=" + std::to_string(v % 9 == 4 ? -1 : static_cast<int>((v * 5) % 4)) + "\n";
        // The names cover an empty value, a duplicate ("b"), a prefix pair ("ab" and "abc") and
        // bytes above 0x7F, which sort after ASCII when bytes compare as unsigned. NAME is the
        // last line and has no newline, so reading a field that ends with the string is covered as
        // well.
        d.info += "NAME=" + std::string(names[v % 6]);
        // A sorter of -2, first at v = 3, ranks as 4294967294 because the sorter modes compare
        // unsigned values.
        d.sorter = v % 8 == 3 ? -2 : static_cast<int32_t>((v * 3) % 5);
        d.x = static_cast<float>((v * 3) % 4);
        d.y = static_cast<float>((v * 5) % 3);
        docs.push_back(d);
    }
    return docs;
}

// Entries come out in ascending vdoc order. For n = 60 eight documents are skipped (6, 13, ...
// 55), which leaves 52 entries, and from vdoc 7 on an entry's position differs from its vdoc. Code
// that mixes up the two would therefore produce a different ranking.
std::vector<Candidate> make_candidates(uint32_t n)
{
    std::vector<Candidate> out;
    for (uint32_t v = 0; v < n; v++) {
        if (v % 7 == 6)
            continue;   // not every document matched
        Candidate c;
        c.vdoc = v;
        c.hits = 1 + (v * 11) % 3;
        // Relevancies lie on a grid of 0.25 steps from 0 to 1.25. The steps are far wider than the
        // 1e-5 tolerance, so near-equal values form separate groups and the tolerant comparison
        // stays transitive, which std::stable_sort needs.
        c.relevancy = 0.25f * static_cast<float>((v * 13) % 6);
        if (v % 10 == 9)
            c.relevancy += 4e-6f;   // equal within the tolerance to its grid value
        c.row = std::string(NB_TYPES, '0');
        // The three low bits of v become the row, bit 0 first: v = 5 gives "101", v = 6 would give
        // "011".
        for (uint32_t t = 0; t < NB_TYPES; t++)
            if ((v >> t) & 1)
                c.row[t] = '1';
        out.push_back(c);
    }
    return out;
}

// Holds one engine, query, index, result and accumulator for a test. The usual order is set_docs,
// then set_candidates, then the query fields, then the ranking call; ranked_docs reads the
// outcome. docs_ and candidates_ keep the plain inputs from which the expected order is worked
// out.
class ResultFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine_ = init_rux_engine();
        query_ = init_rux_search_query();
        index_ = init_rux();
        result_ = init_rux_result();
        ASSERT_TRUE(engine_ && query_ && index_ && result_);
        // The table starts without documents. Tests that rank real documents fill it through
        // set_docs, while the merging tests mostly work on hand-filled parts and leave it as it
        // is.
        index_->docs = init_rux_docs();
    }

    // Releases the objects and resets the pointers, so a test may call TearDown and SetUp itself
    // in the middle of its body and the framework can still call TearDown at the end. acc_ is
    // still null here in tests that never set candidates.
    void TearDown() override
    {
        rm_accumulator(acc_, 0);
        rm_rux_result(result_, 0);
        rm_rux_engine(engine_, 0);
        rm_rux_search_query(query_, 0);
        rm_rux(index_, 0);
        acc_ = nullptr;
        result_ = nullptr;
        engine_ = nullptr;
        query_ = nullptr;
        index_ = nullptr;
    }

    // Copies a vector into a block from qv_alloc0 whose pointer is then stored in the index's
    // document table; the fixture does not free it. The 8 extra bytes mean that an empty vector
    // still requests a block. T must be trivially copyable, since the bytes go through memcpy.
    template <typename T>
    static T *column(const std::vector<T> &values)
    {
        auto *out = static_cast<T *>(qv_alloc0(sizeof(T) * values.size() + 8));
        std::memcpy(out, values.data(), sizeof(T) * values.size());
        return out;
    }

    // Builds the column arrays of the document table from plain documents. Call it once per index,
    // since it assigns the column pointers without releasing earlier ones; a test that needs
    // another table recreates the index first.
    void set_docs(const std::vector<Doc> &docs, bool with_sorter, bool with_coordinates)
    {
        docs_ = docs;
        rux_docs *t = index_->docs;
        t->nb_vdocs = static_cast<uint32_t>(docs.size());
        std::vector<uint32_t> dates, url_offsets;
        std::vector<uint64_t> info_offsets;
        std::vector<int32_t> sorters;
        std::vector<float> xs, ys;
        std::string urls, infos;
        for (uint32_t v = 0; v < docs.size(); v++) {
            dates.push_back(docs[v].date);
            url_offsets.push_back(static_cast<uint32_t>(urls.size()));
            // Strings are packed end to end, each with its own NUL, and the offset is taken before
            // appending. "u0" takes three bytes, so document 1 starts at offset 3 and document 10
            // at offset 30.
            urls += "u" + std::to_string(v) + '\0';
            info_offsets.push_back(infos.size());
            infos += docs[v].info + '\0';
            sorters.push_back(docs[v].sorter);
            xs.push_back(docs[v].x);
            ys.push_back(docs[v].y);
        }
        t->dates = column(dates);
        t->url_offsets = column(url_offsets);
        t->urls = column(std::vector<char>(urls.begin(), urls.end()));
        t->urls_size = static_cast<uint32_t>(urls.size());
        t->info_offsets = column(info_offsets);
        t->infos = column(std::vector<char>(infos.begin(), infos.end()));
        t->infos_size = infos.size();
        // The flag and its column are set together. Leaving both out gives an index without a
        // sorter table, the case in which modes 16 and 17 fall back to dates.
        if (with_sorter) {
            t->has_sort_keys = 1;
            t->sort_keys = column(sorters);
        }
        if (with_coordinates) {
            t->has_x = t->has_y = 1;
            t->x = column(xs);
            t->y = column(ys);
        }
    }

    // Replaces the accumulator with a new one holding these entries in the given order, which is
    // also the order that ties are expected to keep. An ASSERT in here ends this helper and not
    // the calling test.
    void set_candidates(const std::vector<Candidate> &candidates)
    {
        candidates_ = candidates;
        rm_accumulator(acc_, 0);
        acc_ = init_accumulator(static_cast<uint32_t>(candidates.size()) + 1, NB_TYPES);
        ASSERT_NE(acc_, nullptr);
        for (const Candidate &c : candidates)
            ASSERT_EQ(append_accumulator(acc_, c.vdoc, c.hits, QV_NONE, c.row.c_str(), c.relevancy), 1);
        // Appending advances the cursor, and the count is then taken from it by hand. Tests that
        // fill an accumulator without this helper have to set the count themselves.
        acc_->count = acc_->cursor;
    }

    // Reads the vdocs by rank from 0 up to the number returned. The table stores signed values,
    // hence the cast back to unsigned.
    std::vector<uint32_t> ranked_docs() const
    {
        std::vector<uint32_t> out;
        for (uint32_t r = 0; r < result_->nb_doc_returned; r++)
            out.push_back(static_cast<uint32_t>(get_at_dl_tab(result_->doc_id, r)));
        return out;
    }

    rux_engine *engine_ = nullptr;
    rux_search_query *query_ = nullptr;
    rux *index_ = nullptr;
    rux_result *result_ = nullptr;
    accumulator *acc_ = nullptr;
    std::vector<Doc> docs_;
    std::vector<Candidate> candidates_;
};

// ---- The brute-force order, written from the table of sort modes ----

struct Key {
    // Chooses the member that is compared: f, with a tolerance, when set, and u as an exact
    // unsigned integer otherwise. The member not in use stays 0.
    bool is_float;
    // Set when the larger value ranks first.
    bool desc;
    uint32_t u;
    double f;
};

// Returns the value of the first line that starts with exactly name and an equals sign, or an
// empty string. With "NUM=2\nNAME=ab" and NAME, the first line does not match, start moves to 6
// and the result is "ab". Because the equals sign is part of the comparison, a name that is a mere
// prefix of a stored one does not match here.
std::string info_field(const std::string &info, const std::string &name)
{
    size_t start = 0;
    // The bound includes start == size, so an empty string or one that ends in a newline is read
    // as having one last empty line. After the final line start becomes size + 1, which ends the
    // loop.
    while (start <= info.size()) {
        size_t end = info.find('\n', start);
        if (end == std::string::npos)
            end = info.size();
        const std::string line = info.substr(start, end - start);
        if (line.compare(0, name.size() + 1, name + "=") == 0)
            return line.substr(name.size() + 1);
        start = end + 1;
    }
    return "";
}

// The sort key of one entry. The text, when present, is compared first and the keys follow in
// order. An entry with neither text nor keys ties with its peers, leaving the input order
// unchanged.
struct Reference {
    std::vector<Key> keys;
    std::string text;   // string modes
    bool text_desc = false;
    bool has_text = false;
};

Reference reference_key(int mode, const Candidate &c, const Doc &d, bool sorter, float loc_x, float loc_y)
{
    auto U = [](uint32_t v, bool desc) { return Key{false, desc, v, 0}; };
    auto F = [](double v, bool desc) { return Key{true, desc, 0, v}; };
    const uint32_t types = static_cast<uint32_t>(std::count(c.row.begin(), c.row.end(), '1'));
    // atol gives 0 for a missing field and -1 for "-1". The cast makes the latter 4294967295, so
    // such a document comes first in mode 6 and last in mode 7.
    const uint32_t num = static_cast<uint32_t>(std::atol(info_field(d.info, "NUM").c_str()));
    Reference r;
    switch (mode) {
    case 0: r.keys = {U(c.hits, true), U(d.date, true)}; break;
    case 1: r.keys = {U(c.hits, true), U(d.date, false)}; break;
    case 2: r.keys = {F(c.relevancy, true)}; break;
    case 3: r.keys = {U(d.date, true)}; break;
    case 4: r.keys = {U(d.date, false)}; break;
    case 6: r.keys = {U(num, true)}; break;
    case 7: r.keys = {U(num, false)}; break;
    // Modes 8 and 12 run from the greatest name down, 9 and 13 from the smallest up. Modes 12 and
    // 13 also break equal names by the newest date, while 8 and 9 leave them tied.
    case 8: case 9: case 12: case 13:
        r.has_text = true;
        r.text = info_field(d.info, "NAME");
        r.text_desc = mode == 8 || mode == 12;
        if (mode >= 12)
            r.keys = {U(d.date, true)};
        break;
    case 10: r.keys = {U(types, true), F(c.relevancy, true)}; break;
    case 11: r.keys = {U(types, true), U(c.hits, true), U(d.date, true)}; break;
    case 14: r.keys = {U(c.hits, true), U(d.date, true), F(c.relevancy, true)}; break;
    case 15: r.keys = {U(c.hits, true), U(d.date, false), F(c.relevancy, true)}; break;
    // Without a sorter table this mode ranks by the oldest date and mode 17 by the newest, so the
    // date runs in the opposite direction to the sorter it replaces.
    case 16: r.keys = {sorter ? U(static_cast<uint32_t>(d.sorter), true) : U(d.date, false)}; break;
    case 17: r.keys = {sorter ? U(static_cast<uint32_t>(d.sorter), false) : U(d.date, true)}; break;
    // Modes 18 and 19 add the sorter as a third key if the index has one. Without it they reduce
    // to the orders of modes 0 and 1.
    case 18:
        r.keys = {U(c.hits, true), U(d.date, true)};
        if (sorter)
            r.keys.push_back(U(static_cast<uint32_t>(d.sorter), true));
        break;
    case 19:
        r.keys = {U(c.hits, true), U(d.date, false)};
        if (sorter)
            r.keys.push_back(U(static_cast<uint32_t>(d.sorter), false));
        break;
    case 20: r.keys = {U(c.hits, true), F(c.relevancy, true)}; break;
    case 21: {
        // The squared distance is enough, since taking the root would not change the order. From
        // the location (1.5, 0.5), a document at (0, 0) gets 2.25 + 0.25 = 2.5 and one at (3, 2)
        // gets 2.25 + 2.25 = 4.5, so the first ranks higher.
        const float dx = d.x - loc_x, dy = d.y - loc_y;
        r.keys = {F(dx * dx + dy * dy, false)};
        break;
    }
    case 22: r.keys = {U(num, true), U(d.date, true)}; break;
    case 23: r.keys = {U(num, true), F(c.relevancy, true)}; break;
    default: break;
    }
    return r;
}

// -1 when a ranks first, 1 when b does, 0 for a tie.
int reference_compare(const Reference &a, const Reference &b)
{
    // One byte more than the shorter text is compared, which takes in its terminating NUL. A
    // prefix therefore sorts first: "ab" against "abc" differs at the third byte, 0 against 'c'.
    // memcmp treats bytes as unsigned, which places accented letters after ASCII.
    if (a.has_text) {
        const int c = std::memcmp(a.text.c_str(), b.text.c_str(), std::min(a.text.size(), b.text.size()) + 1);
        // The text order is flipped for descending modes. With c < 0 and text_desc set, the
        // condition is false and the result is 1, so b ranks first.
        if (c != 0)
            return ((c < 0) != a.text_desc) ? -1 : 1;
    }
    // Both references must come from the same mode: the loop runs over a's keys and takes the
    // direction and kind from a, reading b's key at the same position.
    for (size_t i = 0; i < a.keys.size(); i++) {
        const Key &x = a.keys[i], &y = b.keys[i];
        int c = 0;
        // Floats at most 1e-5 apart count as equal and the next key decides. Vdoc 9 with 0.750004
        // thus ties with vdoc 3 at 0.75, and the earlier entry stays in front.
        if (x.is_float)
            c = std::fabs(x.f - y.f) <= 1e-5 ? 0 : (x.f < y.f ? -1 : 1);
        else
            c = x.u == y.u ? 0 : (x.u < y.u ? -1 : 1);
        if (c != 0)
            return x.desc ? -c : c;
    }
    return 0;
}

// One run of a sort mode. The to field is the last rank wanted, counted from 0 and inclusive, so 0
// asks for one document and 6 for seven. The sorter flag says whether the index gets a sorter
// column; the merging tests do not read it.
struct ModeCase {
    int mode;
    uint32_t to;
    bool sorter;
};

class ResultOrder : public ResultFixture, public ::testing::WithParamInterface<ModeCase> {};

// Ranks the 52 candidates once by a stable sort over the reference keys and once through
// flush_from_accumulator_rux_result, then compares the vdocs rank by rank. An error in a tie shows
// up as clearly as one in a key.
TEST_P(ResultOrder, MatchesBruteForceStableSort)
{
    const ModeCase c = GetParam();
    set_docs(make_docs(60), c.sorter, true);
    set_candidates(make_candidates(60));
    query_->sort = c.mode;
    query_->to = c.to;
    // The text modes rank on NAME and the remaining ones get NUM. The choice has to agree with the
    // field that reference_key reads for the same mode.
    strcpy_d_string(query_->sort_field, c.mode == 8 || c.mode == 9 || c.mode == 12 || c.mode == 13 ? "NAME" : "NUM");
    // This location must match the one passed to reference_key below. It lies midway between grid
    // points: x = 0 and x = 3 are both 1.5 away, and y = 0 and y = 1 both 0.5, which gives the
    // distance mode many exact ties.
    query_->constraints->loc_x = 1.5f;
    query_->constraints->loc_y = 0.5f;
    query_->constraints->has_loc_x = query_->constraints->has_loc_y = 1;

    std::vector<size_t> order(candidates_.size());
    std::vector<Reference> keys;
    for (size_t i = 0; i < candidates_.size(); i++) {
        order[i] = i;
        keys.push_back(reference_key(c.mode, candidates_[i], docs_[candidates_[i].vdoc], c.sorter, 1.5f, 0.5f));
    }
    // Stability is what defines the expected tie order: candidates that compare equal stay in the
    // order in which they entered the accumulator.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return reference_compare(keys[a], keys[b]) < 0; });
    // The cut applies after the full sort, so a bounded selection must return the same leading
    // ranks as a complete ranking. For to = 1000 the list simply ends after all 52 candidates.
    std::vector<uint32_t> expected;
    for (size_t k = 0; k < order.size() && k <= c.to; k++)
        expected.push_back(candidates_[order[k]].vdoc);

    flush_from_accumulator_rux_result(result_, acc_, query_, index_, engine_);
    EXPECT_EQ(result_->state, 1);
    EXPECT_EQ(ranked_docs(), expected) << "SORT=" << c.mode << " TO=" << c.to;
}

std::vector<ModeCase> mode_cases()
{
    std::vector<ModeCase> out;
    // Each mode runs with one rank, with seven and with more than there are candidates. The sorter
    // variant is limited to modes 16 to 19, where reference_key looks at the flag; elsewhere it
    // would repeat the same expectation.
    for (int mode : {0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23})
        for (uint32_t to : {0u, 6u, 1000u})
            for (bool sorter : {false, true})
                if (sorter == false || (mode >= 16 && mode <= 19))
                    out.push_back({mode, to, sorter});
    out.push_back({2, 99999999u, false});   // unbounded heap
    return out;
}

INSTANTIATE_TEST_SUITE_P(EveryMode, ResultOrder, ::testing::ValuesIn(mode_cases()));

// ---- Merging parts ----

struct PartDoc {
    // These fields stand for the columns of one returned rank: word count, date, weight, sort
    // value and info. A vector of them describes a part's result, with the position as the rank.
    uint32_t wc, date;
    float wt;
    int32_t sort_value;
    std::string info;
};

// Writes a part's result directly, without ranking anything, so the merge can be tested on chosen
// values. nb_doc is the part's total number of matches and is independent of the ranks stored.
// Neither doc_id nor the authentication values are set here; tests that depend on them add them.
void fill_part(rux_result *part, const std::vector<PartDoc> &docs, uint32_t nb_doc)
{
    clear_rux_result(part);
    for (uint32_t r = 0; r < docs.size(); r++) {
        set_at_dl_tab(part->word_count, r, static_cast<int32_t>(docs[r].wc));
        set_at_dl_tab(part->date, r, static_cast<int32_t>(docs[r].date));
        set_at_df_tab(part->wt, r, docs[r].wt);
        // Half the weight rather than the same value, so that a merge that copied the wrong column
        // would be noticed.
        set_at_df_tab(part->base_wt, r, docs[r].wt / 2);
        set_at_dl_tab(part->sort_value, r, docs[r].sort_value);
        set_at_dl_tab(part->types_matched, r, 1);
        set_at_d_strings(part->info, r, docs[r].info.c_str());
        // The url carries the rank within the part and the info text, which lets a test tell from
        // the merged result where each document came from.
        set_at_d_strings(part->url, r, ("u" + std::to_string(r) + "/" + docs[r].info).c_str());
        set_at_d_strings(part->ccd, r, "c");
    }
    part->nb_doc_returned = static_cast<uint32_t>(docs.size());
    part->nb_doc = nb_doc;
    // A non-zero state marks the part as filled. Setting it back to 0 makes glue_rux_result leave
    // the part out, which the merge test uses.
    part->state = 1;
}

// The finishing column of the sort-mode table, over one part's rank.
Reference reference_part_key(int mode, const PartDoc &d)
{
    auto U = [](uint32_t v, bool desc) { return Key{false, desc, v, 0}; };
    auto F = [](double v, bool desc) { return Key{true, desc, 0, v}; };
    // Same unsigned reading as in reference_key: a missing NUM is 0, and -1 is the biggest value.
    const uint32_t num = static_cast<uint32_t>(std::atol(info_field(d.info, "NUM").c_str()));
    const uint32_t sv = static_cast<uint32_t>(d.sort_value);
    Reference r;
    switch (mode) {
    case 0: r.keys = {U(d.wc, true), U(d.date, true)}; break;
    case 1: r.keys = {U(d.wc, true), U(d.date, false)}; break;
    case 2: r.keys = {F(d.wt, true)}; break;
    case 3: r.keys = {U(d.date, true)}; break;
    case 4: r.keys = {U(d.date, false)}; break;
    case 6: r.keys = {U(num, true)}; break;
    case 7: r.keys = {U(num, false)}; break;
    case 8: case 9: case 12: case 13:
        r.has_text = true;
        r.text = info_field(d.info, "NAME");
        r.text_desc = mode == 8 || mode == 12;
        if (mode >= 12)
            r.keys = {U(d.date, true)};
        break;
    // Here the word count is the leading key, where reference_key uses the number of types
    // matched. The two tables differ in a few modes and cannot stand in for each other.
    case 10: r.keys = {U(d.wc, true), F(d.wt, true)}; break;
    // The leading key is the weight cut down to an integer, so weights 1.0 and 1.5 tie on 1 and
    // the word count decides between them.
    case 11: r.keys = {U(static_cast<uint32_t>(static_cast<int32_t>(d.wt)), true), U(d.wc, true), U(d.date, true)}; break;
    case 14: r.keys = {U(d.wc, true), U(d.date, true), F(d.wt, true)}; break;
    case 15: r.keys = {U(d.wc, true), U(d.date, false), F(d.wt, true)}; break;
    // A part's rank brings its own sort value, so there is no fallback to the date as in
    // reference_key.
    case 16: r.keys = {U(sv, true)}; break;
    case 17: r.keys = {U(sv, false)}; break;
    case 18: r.keys = {U(d.wc, true), U(d.date, true), U(sv, true)}; break;
    case 19: r.keys = {U(d.wc, true), U(d.date, false), U(sv, false)}; break;
    case 20: r.keys = {U(d.wc, true), F(d.wt, true)}; break;
    // In the distance modes the weight holds the distance, hence the smallest comes first.
    case 21: case 26: r.keys = {F(d.wt, false)}; break;
    case 22: r.keys = {U(num, true), U(d.date, true)}; break;
    case 23: r.keys = {U(num, true), F(d.wt, true)}; break;
    case 25: r.keys = {U(sv, true), F(d.wt, true)}; break;
    default: break;
    }
    return r;
}

// Produces documents with repeated values in each column, shifted by the seed. For seed 1 and i =
// 0, v is 3: word count 1, date 20200104, weight 1.5, sort value 0 and info "NUM=0\nNAME=zz". With
// n = 0 the part is empty.
std::vector<PartDoc> make_part_docs(uint32_t n, uint32_t seed)
{
    const char *names[] = {"b", "ab", "", "zz", "b"};
    std::vector<PartDoc> out;
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t v = i * 7 + seed * 3;
        std::string info = "NAME=" + std::string(names[v % 5]);
        // When v % 4 is 1 the NUM line is missing, as for v = 17, and the field then counts as 0.
        // Otherwise NUM goes in front, so NAME remains the last line.
        if (v % 4 != 1)
            info = "NUM=" + std::to_string(v % 6 == 0 ? -1 : static_cast<int>(v % 3)) + "\n" + info;
        out.push_back({1 + v % 3, 20200101 + v % 4, 0.5f * static_cast<float>(v % 5), v % 5 == 2 ? -1 : static_cast<int32_t>(v % 3), info});
    }
    return out;
}

class ResultMerge : public ResultFixture, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ResultMerge, MatchesBruteForceOverPartsInPartThenRankOrder)
{
    const ModeCase c = GetParam();
    rux_result **sets = get_rux_result_set_rux_engine(engine_, 4);
    ASSERT_NE(sets, nullptr);
    // The ranks inside these parts are not in the order of the mode under test, so the merge must
    // order all ranks and cannot rely on each part being sorted. Part 1 has no ranks, yet it is
    // glued and counted, which makes three parts together with 0 and 2.
    const std::vector<std::vector<PartDoc>> parts = {make_part_docs(7, 1), make_part_docs(0, 2), make_part_docs(9, 3),
                                                     make_part_docs(4, 4)};
    for (uint32_t p = 0; p < parts.size(); p++)
        fill_part(sets[p], parts[p], 10 * (p + 1));
    sets[3]->state = 0;   // a part that was never filled is not glued
    glue_rux_result(result_, sets, 4);
    ASSERT_EQ(result_->nb_parts, 3u);
    query_->sort = c.mode;
    query_->to = c.to;
    strcpy_d_string(query_->sort_field, c.mode == 8 || c.mode == 9 || c.mode == 12 || c.mode == 13 ? "NAME" : "NUM");

    // Pairs of part and rank are listed part by part. The stable sort below keeps this order for
    // equal keys, so a tie goes to the earlier part and then to the lower rank.
    std::vector<std::pair<uint32_t, uint32_t>> order;
    std::vector<Reference> keys;
    for (uint32_t p = 0; p < 3; p++)
        for (uint32_t r = 0; r < parts[p].size(); r++) {
            order.push_back({p, r});
            keys.push_back(reference_part_key(c.mode, parts[p][r]));
        }
    std::vector<size_t> idx(order.size());
    for (size_t i = 0; i < idx.size(); i++)
        idx[i] = i;
    std::stable_sort(idx.begin(), idx.end(), [&](size_t a, size_t b) { return reference_compare(keys[a], keys[b]) < 0; });
    std::vector<std::string> expected;
    // Sixteen documents take part, seven from part 0 and nine from part 2. With to = 4 five of
    // them remain.
    for (size_t k = 0; k < idx.size() && k <= c.to; k++) {
        const auto [p, r] = order[idx[k]];
        expected.push_back("u" + std::to_string(r) + "/" + parts[p][r].info);
    }

    finish_rux_result(result_, query_, index_, engine_);
    std::vector<std::string> got;
    for (uint32_t r = 0; r < result_->nb_doc_returned; r++)
        got.push_back(get_url_rux_result(result_, r));
    EXPECT_EQ(got, expected) << "SORT=" << c.mode << " TO=" << c.to;
    EXPECT_EQ(result_->nb_doc, 10u + 20u + 30u);   // the unglued part not counted
}

std::vector<ModeCase> merge_cases()
{
    // Modes 25 and 26 appear here and not in mode_cases, since they are merged by their sort value
    // or weight columns. Together with the three limits this gives 75 cases.
    std::vector<ModeCase> out;
    for (int mode : {0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 25, 26})
        for (uint32_t to : {0u, 4u, 1000u})
            out.push_back({mode, to, false});
    return out;
}

INSTANTIATE_TEST_SUITE_P(EveryMode, ResultMerge, ::testing::ValuesIn(merge_cases()));

// ---- Merging parts by a sort expression ----

// Each expression with the order it means over a part's rank, written from the fields: 1
// when a ranks first, -1 when b does, 0 for a tie.
struct ExpressionCase {
    const char *text;
    // The sign is opposite to that of reference_compare: a positive result puts a first. That is
    // why the sort in the test checks for > 0. Lambdas without captures convert to this plain
    // function pointer.
    int (*reference)(const PartDoc &a, const PartDoc &b);
};

// Larger values rank first, matching a bare numeric field in a sort expression.
int by(double x, double y)
{
    return x > y ? 1 : (x < y ? -1 : 0);
}

// Reads NUM as a signed number, unlike the unsigned key of the numeric sort modes, so the same
// document may rank first there and last here. A missing field gives 0.
double num_of(const PartDoc &d)
{
    return std::strtod(info_field(d.info, "NUM").c_str(), nullptr);
}

const ExpressionCase kExpressions[] = {
    {"(cosine)", [](const PartDoc &a, const PartDoc &b) { return by(a.wt, b.wt); }},
    {"(tiebreaker,(nfield,\"NUM\"),(reverse,(date)))",
     [](const PartDoc &a, const PartDoc &b) {
         const int c = by(num_of(a), num_of(b));   // signed: -1 ranks below 0
         return c != 0 ? c : -by(a.date, b.date);
     }},
    {"(info,\"NAME\")",
     [](const PartDoc &a, const PartDoc &b) {
         // Text runs upwards, the reverse of the numeric fields: the smaller name yields 1 and
         // ranks first, and an empty name leads.
         const int c = std::strcmp(info_field(a.info, "NAME").c_str(), info_field(b.info, "NAME").c_str());
         return c < 0 ? 1 : (c > 0 ? -1 : 0);
     }},
    {"(tiebreaker,(nterm),(cosine))",
     [](const PartDoc &a, const PartDoc &b) {
         const int c = by(a.wc, b.wc);
         return c != 0 ? c : by(a.wt, b.wt);
     }},
    {"(reverse,(tiebreaker,(date),(nterm)))",
     [](const PartDoc &a, const PartDoc &b) {
         // The reversal covers the whole tiebreaker, so the oldest date comes first and, among
         // equal dates, the lowest word count.
         const int c = by(a.date, b.date);
         return -(c != 0 ? c : by(a.wc, b.wc));
     }},
};

class ResultExpressionMerge : public ResultFixture,
                              public ::testing::WithParamInterface<std::tuple<ExpressionCase, uint32_t>> {};

TEST_P(ResultExpressionMerge, MatchesBruteForceOverPartsInPartThenRankOrder)
{
    const auto &[c, to] = GetParam();
    rux_result **sets = get_rux_result_set_rux_engine(engine_, 3);
    ASSERT_NE(sets, nullptr);
    const std::vector<std::vector<PartDoc>> parts = {make_part_docs(7, 1), make_part_docs(9, 3), make_part_docs(5, 2)};
    for (uint32_t p = 0; p < parts.size(); p++)
        fill_part(sets[p], parts[p], 10 * (p + 1));
    glue_rux_result(result_, sets, 3);
    // The parser lives until the merge has run, because the query refers to the tree it returned.
    // Both the tree and the sort mode must be set for the expression to be used.
    sortexpr_parser *parser = init_sortexpr_parser();
    ASSERT_NE(parser, nullptr);
    query_->sort_expression = parse_sortexpr_parser(parser, engine_->sortexpr, c.text, nullptr);
    ASSERT_NE(query_->sort_expression, nullptr);
    query_->sort = RUX_SORT_EXPRESSION;
    query_->to = to;

    std::vector<std::pair<uint32_t, uint32_t>> order;
    for (uint32_t p = 0; p < parts.size(); p++)
        for (uint32_t r = 0; r < parts[p].size(); r++)
            order.push_back({p, r});
    // The pairs start in part and rank order, and ties keep it. The 21 documents are compared
    // through the case's own function, without the library's evaluator.
    std::stable_sort(order.begin(), order.end(), [&](const auto &a, const auto &b) {
        return c.reference(parts[a.first][a.second], parts[b.first][b.second]) > 0;
    });
    std::vector<std::string> expected;
    for (size_t k = 0; k < order.size() && k <= to; k++)
        expected.push_back("u" + std::to_string(order[k].second) + "/" + parts[order[k].first][order[k].second].info);

    finish_rux_result(result_, query_, index_, engine_);
    std::vector<std::string> got;
    for (uint32_t r = 0; r < result_->nb_doc_returned; r++)
        got.push_back(get_url_rux_result(result_, r));
    EXPECT_EQ(got, expected);
    // The total is the sum of the parts' own counts, 10 + 20 + 30, whatever limit was set.
    EXPECT_EQ(result_->nb_doc, 60u);
    free_sortexpr_parser(parser);
}

INSTANTIATE_TEST_SUITE_P(Expressions, ResultExpressionMerge,
                         ::testing::Combine(::testing::ValuesIn(kExpressions), ::testing::Values(0u, 4u, 1000u)));

// Does the same as the fixture's column helper but is a free function, which
// component_with_coordinates needs as it stands outside the fixture.
template <typename T>
T *heap_column(const std::vector<T> &values)
{
    auto *out = static_cast<T *>(qv_alloc0(sizeof(T) * values.size() + 8));
    std::copy(values.begin(), values.end(), out);
    return out;
}

// A plane of documents at (x, y) for a component index.
rux *component_with_coordinates(const std::vector<std::pair<float, float>> &points)
{
    // With an empty list the coordinate flags stay unset, which is how the test obtains a
    // component that cannot supply distances. The caller receives the index and has to release it
    // or attach it to a set.
    rux *index = init_rux();
    index->docs = init_rux_docs();
    std::vector<float> xs, ys;
    for (const auto &[x, y] : points) {
        xs.push_back(x);
        ys.push_back(y);
    }
    index->docs->nb_vdocs = index->docs->nb_docs = static_cast<uint32_t>(points.size());
    if (!points.empty()) {
        index->docs->has_x = index->docs->has_y = 1;
        index->docs->x = heap_column(xs);
        index->docs->y = heap_column(ys);
    }
    return index;
}

TEST_F(ResultFixture, ExpressionDistancesOfAPartUseItsOwnComponent)
{
    // Part p belongs to component p of this set, and a doc_id is local to its component. The same
    // vdoc therefore means different points in the two parts.
    rux *set = init_rux();
    set->kind = RUX_SET;
    set->nb_components = 2;
    set->components = static_cast<rux **>(qv_alloc0(2 * sizeof(rux *)));
    set->components[0] = component_with_coordinates({{5, 5}, {0, 1}});
    set->components[1] = component_with_coordinates({{2, 0}, {0, 0}});
    rux_result **sets = get_rux_result_set_rux_engine(engine_, 2);
    fill_part(sets[0], {{1, 1, 0, 0, "p0r0"}, {1, 1, 0, 0, "p0r1"}}, 2);
    fill_part(sets[1], {{1, 1, 0, 0, "p1r0"}, {1, 1, 0, 0, "p1r1"}}, 2);
    // Part 1 lists its documents in reverse, so rank and vdoc differ. If its ranks were looked up
    // in component 0, p1r0 would be at (0, 1) with distance 1 and p1r1 at (5, 5) with 50, and the
    // order checked below would not come out.
    for (uint32_t r = 0; r < 2; r++) {
        set_at_dl_tab(sets[0]->doc_id, r, static_cast<int32_t>(r));
        set_at_dl_tab(sets[1]->doc_id, r, static_cast<int32_t>(1 - r));
    }
    sortexpr_parser *parser = init_sortexpr_parser();
    query_->sort_expression = parse_sortexpr_parser(parser, engine_->sortexpr, "(dist)", nullptr);
    query_->sort = RUX_SORT_EXPRESSION;
    set_location_rux_constraints(query_->constraints, 0, 0);
    glue_rux_result(result_, sets, 2);
    finish_rux_result(result_, query_, set, engine_);
    std::vector<std::string> got;
    for (uint32_t r = 0; r < result_->nb_doc_returned; r++)
        got.push_back(get_info_rux_result(result_, r));
    // Squared distances: p1r0 0 (vdoc 1 of component 1), p0r1 1, p1r1 4, p0r0 50.
    EXPECT_EQ(got, (std::vector<std::string>{"p1r0", "p0r1", "p1r1", "p0r0"}));

    // A component without coordinates refuses the merge before any comparison.
    rm_rux(set->components[1], 0);
    set->components[1] = component_with_coordinates({});
    // The result is cleared before gluing again, while the parts keep their ranks and need no
    // refilling.
    clear_rux_result(result_);
    glue_rux_result(result_, sets, 2);
    qv_test::ErrorRecorder errors;
    finish_rux_result(result_, query_, set, engine_);
    EXPECT_EQ(errors.last(), "ERROR CODE 9234560: this sort method is not supported for the index");
    EXPECT_EQ(result_->nb_doc_returned, 0u);
    // Without an expression nothing is merged.
    query_->sort_expression = nullptr;
    clear_rux_result(result_);
    glue_rux_result(result_, sets, 2);
    finish_rux_result(result_, query_, set, engine_);
    EXPECT_EQ(result_->nb_doc_returned, 0u);
    free_sortexpr_parser(parser);
    rm_rux(set, 0);
}

// ---- Authentication values ----

std::string auth_at(const rux_result *result, uint32_t rank)
{
    const char *auth = get_at_d_strings(nullptr, result->auth, rank);
    return auth != nullptr ? auth : "";
}

TEST_F(ResultFixture, AccessValuesTravelWithTheRanksOnlyWhenAUserIsAuthorised)
{
    set_docs(make_docs(4), false, false);
    const std::vector<std::string> access = {"g1", "", "group-2", "g3"};
    std::vector<uint32_t> lengths;
    std::vector<uint64_t> offsets;
    // The packed text is "g1group-2g3" with offsets 0, 2, 2, 9 and lengths 2, 0, 7, 2. The empty
    // value shares its offset with the next one, and its length of 0 is what tells them apart.
    std::string packed;
    for (const std::string &a : access) {
        offsets.push_back(packed.size());
        lengths.push_back(static_cast<uint32_t>(a.size()));
        packed += a;   // not NUL-separated: lengths say where each ends
    }
    rux_docs *t = index_->docs;
    t->has_access = 1;
    t->access_lengths = column(lengths);
    t->access_offsets = column(offsets);
    t->access = column(std::vector<char>(packed.begin(), packed.end()));
    t->access_size = packed.size();
    query_->sort = RUX_SORT_REL;
    // Set for both passes, so the session key is the difference between the pass with a user and
    // the one without.
    query_->constraints->auth->asked = 1;
    rux_result **sets = get_rux_result_set_rux_engine(engine_, 2);
    // A stored table keeps no authorisation types: restricted documents say so.
    auto type_of = [](const std::string &a) { return a.empty() ? 0 : RUX_AUTH_TYPE_NOT_STORED; };

    for (bool user : {true, false}) {
        SCOPED_TRACE(user);
        strcpy_d_string(query_->session_key, user ? "session" : "");
        for (uint32_t p = 0; p < 2; p++) {
            clear_rux_result(sets[p]);
            // Part 0 gets documents 0 and 2, part 1 gets 1 and 3. The second has the higher
            // relevancy and ranks first, so the vdoc has to be read from the rank rather than
            // assumed.
            set_candidates({{p, 1, 1, "000"}, {p + 2, 1, 2, "000"}});
            flush_from_accumulator_rux_result(sets[p], acc_, query_, index_, engine_);
            ASSERT_EQ(sets[p]->nb_doc_returned, 2u);
            for (uint32_t r = 0; r < 2; r++) {
                const auto vdoc = static_cast<uint32_t>(get_at_dl_tab(sets[p]->doc_id, r));
                EXPECT_EQ(auth_at(sets[p], r), user ? access[vdoc] : std::string());
                if (user) {
                    EXPECT_EQ(get_at_dl_tab(sets[p]->auth_value, r), type_of(access[vdoc]));
                }
            }
        }
        clear_rux_result(result_);
        glue_rux_result(result_, sets, 2);
        finish_rux_result(result_, query_, index_, engine_);
        ASSERT_EQ(result_->nb_doc_returned, 4u);
        // After the merge the values must still belong to their documents, so each is looked up by
        // the vdoc of its rank. The assertion on the range protects the lookup in the access list.
        for (uint32_t r = 0; r < 4; r++) {
            if (!user) {
                EXPECT_EQ(auth_at(result_, r), "");
                continue;
            }
            const auto vdoc = static_cast<uint32_t>(get_at_dl_tab(result_->doc_id, r));
            ASSERT_LT(vdoc, 4u);
            EXPECT_EQ(auth_at(result_, r), access[vdoc]);
            EXPECT_EQ(get_at_dl_tab(result_->auth_value, r), type_of(access[vdoc]));
        }
    }
}

TEST_F(ResultFixture, MergeKeepsTheBestOfBothPartsAndCopiesRankFields)
{
    rux_result **sets = get_rux_result_set_rux_engine(engine_, 2);
    // Merging the weights 3, 1, 0.5 with 5, 4, 2, 0.25, 0.1 gives 5, 4, 3, 2, 1 for the five ranks
    // kept, that is d, e, a, f, b. The ranks alternate between parts, so fields copied from the
    // wrong source would not match.
    fill_part(sets[0], {{1, 20200101, 3, 0, "a"}, {1, 20200102, 1, 0, "b"}, {1, 20200103, 0.5f, 0, "c"}}, 3);
    fill_part(sets[1], {{2, 20200104, 5, 0, "d"}, {2, 20200105, 4, 0, "e"}, {2, 20200106, 2, 0, "f"},
                        {2, 20200107, 0.25f, 0, "g"}, {2, 20200108, 0.1f, 0, "h"}}, 5);
    // An error in a single part carries over to the glued result, which then has state 2 and still
    // gets merged.
    sets[1]->error = 1;
    glue_rux_result(result_, sets, 2);
    EXPECT_EQ(result_->state, 2);
    EXPECT_EQ(result_->error, 1u);
    query_->sort = RUX_SORT_REL;
    query_->to = 4;
    finish_rux_result(result_, query_, index_, engine_);
    ASSERT_EQ(result_->nb_doc_returned, 5u);
    EXPECT_EQ(result_->nb_doc, 8u);
    const char *infos[] = {"d", "e", "a", "f", "b"};
    const float wts[] = {5, 4, 3, 2, 1};
    for (uint32_t r = 0; r < 5; r++) {
        EXPECT_STREQ(get_info_rux_result(result_, r), infos[r]);
        EXPECT_EQ(get_wt_rux_result(result_, r), wts[r]);
        float base = 0;
        get_df_tab(result_->base_wt, r, &base);
        EXPECT_EQ(base, wts[r] / 2);
        EXPECT_STREQ(get_ccd_rux_result(result_, r), "c");
    }
    EXPECT_EQ(get_date_rux_result(result_, 0), 20200104u);
    EXPECT_EQ(get_word_count_rux_result(result_, 0), 2u);
}

TEST_F(ResultFixture, WithoutSortConcatenatesAndCapsRanks)
{
    rux_result **sets = get_rux_result_set_rux_engine(engine_, 2);
    fill_part(sets[0], {{1, 1, 0, 0, "a"}, {1, 1, 0, 0, "b"}}, 2);
    fill_part(sets[1], {{1, 1, 0, 0, "c"}, {1, 1, 0, 0, "d"}, {1, 1, 0, 0, "e"}}, 3);
    glue_rux_result(result_, sets, 2);
    query_->sort = RUX_SORT_NONE;
    // The limit reduces the reported ranks to three, whereas the total stays 5 and the info table
    // still holds all five strings in part order.
    query_->to = 2;
    finish_rux_result(result_, query_, index_, engine_);
    EXPECT_EQ(result_->nb_doc_returned, 3u);
    EXPECT_EQ(result_->nb_doc, 5u);
    const char *infos[] = {"a", "b", "c"};
    for (uint32_t r = 0; r < 3; r++)
        EXPECT_STREQ(get_info_rux_result(result_, r), infos[r]);
    EXPECT_EQ(get_nb_strings_d_strings(result_->info), 5u);   // every document was copied
}

TEST_F(ResultFixture, IntSorterWithoutTableOrdersByDateAndMergesInPartOrder)
{
    // No sorter table is set, so the ranking within a part falls back to dates: the descending
    // mode lists vdocs 1, 2, 0 from oldest to newest, the ascending one 0, 2, 1.
    set_docs({{20200103, "", 0, 0, 0}, {20200101, "", 0, 0, 0}, {20200102, "", 0, 0, 0}}, false, false);
    rux_result **sets = get_rux_result_set_rux_engine(engine_, 2);
    const std::pair<int, std::vector<uint32_t>> cases[] = {{RUX_SORT_INT_SORTER_DESC, {1, 2, 0}},
                                                           {RUX_SORT_INT_SORTER_ASC, {0, 2, 1}}};
    for (const auto &[mode, expected] : cases) {
        query_->sort = mode;
        for (uint32_t p = 0; p < 2; p++) {
            clear_rux_result(sets[p]);
            set_candidates({{0, 1, 1, "000"}, {1, 1, 1, "000"}, {2, 1, 1, "000"}});
            flush_from_accumulator_rux_result(sets[p], acc_, query_, index_, engine_);
            ASSERT_EQ(sets[p]->state, 1);
        }
        EXPECT_EQ(std::vector<uint32_t>(expected), std::vector<uint32_t>({static_cast<uint32_t>(get_at_dl_tab(sets[0]->doc_id, 0)),
                                                                static_cast<uint32_t>(get_at_dl_tab(sets[0]->doc_id, 1)),
                                                                static_cast<uint32_t>(get_at_dl_tab(sets[0]->doc_id, 2))}));
        clear_rux_result(result_);
        glue_rux_result(result_, sets, 2);
        finish_rux_result(result_, query_, index_, engine_);
        ASSERT_EQ(result_->nb_doc_returned, 6u);
        // Both parts hold the same three documents. Merging by date would put equal dates next to
        // each other, while here rank 4 must equal part 1's rank 1: the second part follows the
        // first as a block.
        for (uint32_t r = 0; r < 6; r++)   // part 0's ranks, then part 1's, each in rank order
            EXPECT_EQ(get_date_rux_result(result_, r), get_date_rux_result(sets[r / 3], r % 3)) << r;
    }
}

TEST_F(ResultFixture, TopTenOfAThousandAndRankFields)
{
    std::vector<Doc> docs;
    std::vector<Candidate> candidates;
    for (uint32_t v = 0; v < 1000; v++) {
        docs.push_back({20200101, "A=" + std::to_string(v), 0, 0, 0});
        // 37 shares no factor with 1000, so the products modulo 1000 use each value from 0 to 999
        // once and there are no ties. Vdoc 27 gets 27 * 37 = 999 and takes rank 0.
        candidates.push_back({v, v % 3 + 1, static_cast<float>((v * 37) % 1000), std::string("110")});
    }
    set_docs(docs, false, false);
    set_candidates(candidates);
    query_->sort = RUX_SORT_REL;
    // A first rank of 5 does not shorten the result: ranks 0 to 9 are all filled, and their number
    // depends on the upper limit.
    query_->from = 5;
    query_->to = 9;
    flush_from_accumulator_rux_result(result_, acc_, query_, index_, engine_);
    ASSERT_EQ(get_nb_doc_returned_rux_result(result_), 10u);
    for (uint32_t r = 0; r < 10; r++) {
        const uint32_t v = static_cast<uint32_t>(get_at_dl_tab(result_->doc_id, r));
        EXPECT_EQ(get_wt_rux_result(result_, r), static_cast<float>(999 - r));
        EXPECT_EQ((v * 37) % 1000, 999 - r);
        EXPECT_EQ(get_url_rux_result(result_, r), "u" + std::to_string(v));
        EXPECT_EQ(get_info_rux_result(result_, r), "A=" + std::to_string(v));
        EXPECT_EQ(get_word_count_rux_result(result_, r), v % 3 + 1);
        EXPECT_EQ(get_at_dl_tab(result_->types_matched, r), 2);
        EXPECT_EQ(get_date_rux_result(result_, r), 20200101u);
    }
    // Asking for a rank past the last one returned gives an empty string.
    EXPECT_STREQ(get_url_rux_result(result_, 10), "");
}

TEST_F(ResultFixture, RelevancesWithinToleranceKeepAccumulatorOrderInKeepOrDrop)
{
    set_docs(make_docs(4), false, false);
    // Only one can stay (TO=0): the earlier of two near-equal best entries.
    set_candidates({{0, 1, 1.0f, "000"}, {1, 1, 2.0f, "000"}, {2, 1, 2.000004f, "000"}, {3, 1, 1.99999f, "000"}});
    query_->sort = RUX_SORT_REL;
    query_->to = 0;
    // Vdoc 1 with 2.0 displaces vdoc 0 with 1.0. Vdoc 2 is numerically higher by 4e-6, but a
    // difference that small is a tie and the entry already held stays.
    flush_from_accumulator_rux_result(result_, acc_, query_, index_, engine_);
    EXPECT_EQ(ranked_docs(), std::vector<uint32_t>({1}));
}

TEST_F(ResultFixture, DistanceModesNeedCoordinatesAndBothLocations)
{
    const std::string error = "ERROR CODE 43897560: this sort method is not supported for the index";
    for (int mode : {RUX_SORT_PLANE_DISTANCE, RUX_SORT_SPHERE_DISTANCE}) {
        for (bool coordinates : {false, true}) {
            // Gives each combination a new index, since set_docs fills a table once, and a result
            // whose state is 0 beforehand. The framework still runs its own TearDown after the
            // last round.
            TearDown();
            SetUp();
            set_docs(make_docs(5), false, coordinates);
            set_candidates(make_candidates(5));
            query_->sort = mode;
            query_->constraints->has_loc_x = 1;   // LOC_Y missing
            qv_test::ErrorRecorder errors;
            flush_from_accumulator_rux_result(result_, acc_, query_, index_, engine_);
            EXPECT_EQ(errors.last(), error);
            EXPECT_EQ(errors.raised().back().code, 0u);
            EXPECT_EQ(result_->state, 0);
            EXPECT_EQ(result_->nb_doc_returned, 0u);
        }
    }
}

TEST_F(ResultFixture, GreatCircleDistanceUsesThreePointOneFourAndMiles)
{
    // The two documents share x = 0 and lie at y = 0 and y = 1.5, with the query at y = 1. They
    // are 1 degree and 0.5 degree away, so the second ranks first despite equal relevancies.
    set_docs({{20200101, "", 0, 0, 0}, {20200101, "", 0, 0, 1.5f}}, false, true);
    set_candidates({{0, 1, 5, "000"}, {1, 1, 5, "000"}});
    query_->sort = RUX_SORT_SPHERE_DISTANCE;
    query_->constraints->loc_x = 0;
    query_->constraints->loc_y = 1;
    query_->constraints->has_loc_x = query_->constraints->has_loc_y = 1;
    flush_from_accumulator_rux_result(result_, acc_, query_, index_, engine_);
    ASSERT_EQ(ranked_docs(), std::vector<uint32_t>({1, 0}));   // 0.5 degree before 1 degree
    // One degree is 3959.864 * 3.14 / 180, about 69.078. With a full-precision pi it would be
    // about 69.113, well outside the tolerance, so the rounded constant is part of the expected
    // behaviour. The weight column holds the distance here.
    EXPECT_NEAR(get_wt_rux_result(result_, 1), 3959.864 * (3.14 / 180), 1e-3);
    EXPECT_NEAR(get_wt_rux_result(result_, 1), 69.08, 0.01);
}


TEST_F(ResultFixture, SortExpressionRanksAsItsPairwiseComparison)
{
    set_docs(make_docs(40), false, true);
    set_candidates(make_candidates(40));
    sortexpr_parser *parser = init_sortexpr_parser();
    ASSERT_NE(parser, nullptr);
    for (const char *text : {"(tiebreaker,(date),(cosine))", "(cosine)", "(tiebreaker,(nterm),(date))"}) {
        query_->sort_expression = parse_sortexpr_parser(parser, engine_->sortexpr, text, nullptr);
        ASSERT_NE(query_->sort_expression, nullptr) << text;
        query_->sort = RUX_SORT_EXPRESSION;
        query_->to = 7;
        // Rebuilds the accumulator from the same entries for each expression. The argument is the
        // member itself, and assigning a vector to itself leaves it unchanged.
        set_candidates(candidates_);
        std::vector<uint32_t> order(acc_->count);
        for (uint32_t i = 0; i < order.size(); i++)
            order[i] = i;
        d_string *scratch = init_d_string(10);
        // The expected order comes from the library's own pairwise evaluation, where a positive
        // result puts a first. The test thus checks that selecting the best eight agrees with
        // comparing entries two at a time, not that the expression itself means the right thing.
        std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            int32_t c = 0;
            evaluate_by_accumulator_fsearch_sortexpr(&c, query_->sort_expression, a, b, acc_, query_, index_, scratch);
            return c > 0;
        });
        free_d_string(scratch);
        std::vector<uint32_t> expected;
        for (uint32_t k = 0; k < 8; k++)
            expected.push_back(candidates_[order[k]].vdoc);
        clear_rux_result(result_);
        flush_from_accumulator_rux_result(result_, acc_, query_, index_, engine_);
        EXPECT_EQ(result_->state, 1) << text;
        EXPECT_EQ(ranked_docs(), expected) << text;
    }
    query_->sort_expression = nullptr;   // no tree: nothing is collected
    clear_rux_result(result_);
    flush_from_accumulator_rux_result(result_, acc_, query_, index_, engine_);
    EXPECT_EQ(result_->state, 0);
    free_sortexpr_parser(parser);
}


TEST_F(ResultFixture, ProximityScoresComeFromEachEntrysSlot)
{
    set_docs(make_docs(3), false, false);
    set_candidates({{0, 1, 1, "000"}, {1, 1, 3, "000"}, {2, 1, 2, "000"}});
    acc_->prox_info = get_prox_info_rux_engine(engine_);
    ASSERT_NE(acc_->prox_info, nullptr);
    ASSERT_EQ(adjust_size_proximity_info(acc_->prox_info, 3), 1);
    // The three proximity scores are stored by slot, while freshness and base relevancy are stored
    // by entry. Entry 2 uses slot 0, so its proximity is 0.3; reading slot 2 for it would give
    // entry 0's value, 0.1.
    for (uint32_t e = 0; e < 3; e++) {
        acc_->prox_slots[e] = 2 - e;   // slots in the other order than the entries
        set_at_df_tab(acc_->prox_info->prox_score, 2 - e, 0.1f * static_cast<float>(e + 1));
        set_at_df_tab(acc_->prox_info->pos_score, 2 - e, 0.2f * static_cast<float>(e + 1));
        set_at_df_tab(acc_->prox_info->density_score, 2 - e, 0.3f * static_cast<float>(e + 1));
        acc_->freshness[e] = 0.4f * static_cast<float>(e + 1);
        acc_->base_relevancy[e] = 0.5f * static_cast<float>(e + 1);
    }
    query_->sort = RUX_SORT_REL;
    flush_from_accumulator_rux_result(result_, acc_, query_, index_, engine_);
    ASSERT_EQ(ranked_docs(), std::vector<uint32_t>({1, 2, 0}));
    // Relevancies 1, 3, 2 rank the entries as 1, 2, 0. The factor k is the entry number plus one,
    // so rank 0 expects 0.2 for proximity, 0.4 for position and 1.0 for the base weight.
    const uint32_t entry_of_rank[] = {1, 2, 0};
    for (uint32_t r = 0; r < 3; r++) {
        const float k = static_cast<float>(entry_of_rank[r] + 1);
        float value = 0;
        get_df_tab(result_->proximity, r, &value);
        EXPECT_FLOAT_EQ(value, 0.1f * k);
        get_df_tab(result_->position, r, &value);
        EXPECT_FLOAT_EQ(value, 0.2f * k);
        get_df_tab(result_->density, r, &value);
        EXPECT_FLOAT_EQ(value, 0.3f * k);
        get_df_tab(result_->freshness, r, &value);
        EXPECT_FLOAT_EQ(value, 0.4f * k);
        get_df_tab(result_->base_wt, r, &value);
        EXPECT_FLOAT_EQ(value, 0.5f * k);
    }
}


TEST_F(ResultFixture, IndexWithoutDocumentTableRanksFieldModesAsEmptyValues)
{
    rm_rux_docs(index_->docs, 0);
    index_->docs = nullptr;   // an index whose table is still with its builder
    strcpy_d_string(query_->sort_field, "NUM");
    for (int mode : {RUX_SORT_FIELD_NUM_BIGGEST, RUX_SORT_FIELD_DESC, RUX_SORT_FIELD_ASC_NEWEST, RUX_SORT_NEWEST}) {
        // The second entry has more hits and a higher relevancy, yet vdoc 4 must stay in front:
        // with no table the fields count as equal and accumulator order decides. A fallback to
        // hits or relevancy would reverse the pair.
        set_candidates({{4, 1, 1, "000"}, {9, 2, 2, "000"}});
        query_->sort = mode;
        clear_rux_result(result_);
        flush_from_accumulator_rux_result(result_, acc_, query_, index_, engine_);
        EXPECT_EQ(result_->state, 1) << mode;
        EXPECT_EQ(ranked_docs(), std::vector<uint32_t>({4, 9})) << mode;
        EXPECT_STREQ(get_url_rux_result(result_, 0), "") << mode;
    }
}

TEST_F(ResultFixture, ModesThatCollectNothingLeaveStateZero)
{
    set_docs(make_docs(5), false, false);
    // Mode 25 is in this list although merge_cases includes it: parts can be merged by it, but it
    // collects nothing from an accumulator.
    for (int mode : {5, 24, 25, 28, -1}) {
        set_candidates(make_candidates(5));
        query_->sort = mode;
        flush_from_accumulator_rux_result(result_, acc_, query_, index_, engine_);
        EXPECT_EQ(result_->state, 0) << mode;
        EXPECT_EQ(result_->nb_doc_returned, 0u) << mode;
    }
}

TEST_F(ResultFixture, InfoFieldIsAPrefixMatchOnOneLine)
{
    set_docs({{1, "A=1\nB=2\nPRICE2=5", 0, 0, 0}}, false, false);
    set_candidates({{0, 1, 1, "000"}});
    query_->sort = RUX_SORT_REL;
    flush_from_accumulator_rux_result(result_, acc_, query_, index_, engine_);
    d_string *out = init_d_string(10);
    // PRICE matches the line "PRICE2=5" by its prefix and returns the rest, "2=5", whereas for B
    // the equals sign right after the name is dropped. This is looser than info_field, which needs
    // the equals sign directly after the name.
    const std::pair<const char *, const char *> cases[] = {{"B", "2"}, {"C", ""}, {"A", "1"}, {"PRICE", "2=5"}};
    for (const auto &[name, value] : cases) {
        // Old content in the output string must be replaced, including in the case of C, which has
        // no line and has to end up empty.
        strcpy_d_string(out, "stale");
        get_info_field_rux_result(out, result_, 0, name);
        EXPECT_STREQ(get_buff_d_string(out), value) << name;
    }
    free_d_string(out);
}

TEST(ResultIterators, InfoBlnAndCcdLinesCutAndRepairTheString)
{
    // The text is a writable array because the iterator cuts it in place to make name and value
    // separate strings. Iterating until the call returns 0 puts the characters back, which the
    // last comparison of this block checks. A string literal cannot be passed.
    char info[] = "a=1\nb=2";
    char *cursor = info, *name = nullptr, *value = nullptr;
    ASSERT_EQ(info_iterator_rux_result(&cursor, &name, &value), 1);
    EXPECT_STREQ(name, "a");
    EXPECT_STREQ(value, "1");
    ASSERT_EQ(info_iterator_rux_result(&cursor, &name, &value), 1);
    EXPECT_STREQ(name, "b");
    EXPECT_STREQ(value, "2");
    EXPECT_EQ(info_iterator_rux_result(&cursor, &name, &value), 0);
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(value, nullptr);
    EXPECT_STREQ(info, "a=1\nb=2");

    // The text ends with a separator, and this must not produce a third, empty pair.
    char bln[] = "color:red; size:xl; ";
    cursor = bln;
    name = value = nullptr;
    std::vector<std::string> seen;
    while (bln_iterator_rux_result(&cursor, &name, &value) == 1)
        seen.push_back(std::string(name) + "|" + value);
    EXPECT_EQ(seen, std::vector<std::string>({"color|red", "size|xl"}));
    EXPECT_STREQ(bln, "color:red; size:xl; ");

    // Lines that do not start with ccdline= are passed over, so x=1 is missing from the list.
    char ccd[] = "x=1\nccdline=first line\nccdline=second";
    cursor = ccd;
    char *line = nullptr;
    seen.clear();
    while (ccdline_iterator_rux_result(&cursor, &line) == 1)
        seen.push_back(line);
    EXPECT_EQ(seen, std::vector<std::string>({"first line", "second"}));
    EXPECT_STREQ(ccd, "x=1\nccdline=first line\nccdline=second");
}

TEST(ResultLifeCycle, ClearResetsCountsAndStrings)
{
    rux_result *result = init_rux_result();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->ping_version, -1);
    EXPECT_EQ(result->time_sampling_unit, 2u);
    // Gives the fields values other than their initial ones, so the checks after clearing cannot
    // pass by accident. The ping version must return to -1, not to 0.
    result->state = 2;
    result->error = 1;
    result->nb_doc = 7;
    result->nb_doc_returned = 1;
    result->ping_version = 1;
    set_at_d_strings(result->url, 0, "u");
    clear_rux_result(result);
    EXPECT_EQ(result->state, 0);
    EXPECT_EQ(result->error, 0u);
    EXPECT_EQ(result->nb_doc, 0u);
    EXPECT_EQ(result->nb_doc_returned, 0u);
    EXPECT_EQ(result->ping_version, -1);
    EXPECT_EQ(get_nb_strings_d_strings(result->url), 0u);
    rm_rux_result(result, 0);
    rm_rux_result(nullptr, 0);
}

TEST(ResultCompare, PairsOfUnsignedIntegers)
{
    // Pairs start at indices 0, 2, 4 and 6. A positive result for the smaller pair makes a sort
    // with this function run from the greatest down. Pairs 0 and 6 have the same content but
    // different addresses and still do not compare as 0; that result is left for a pair compared
    // with itself.
    const uint32_t pairs[] = {5, 1, 5, 2, 0xFFFFFFFFu, 0, 5, 1};
    EXPECT_EQ(compare_two_int(&pairs[0], &pairs[2]), 1);    // (5,1) smaller than (5,2)
    EXPECT_EQ(compare_two_int(&pairs[2], &pairs[0]), -1);
    EXPECT_EQ(compare_two_int(&pairs[4], &pairs[0]), -1);   // unsigned: 0xFFFFFFFF is greatest
    EXPECT_EQ(compare_two_int(&pairs[0], &pairs[6]), 1);    // equal pairs: lower address first
    EXPECT_EQ(compare_two_int(&pairs[6], &pairs[0]), -1);
    EXPECT_EQ(compare_two_int(&pairs[0], &pairs[0]), 0);
}

}  // namespace

namespace {

TEST(ResultConcordance, LinesOfEachRankUnlessNotWantedOrAuthorising)
{
    qv_test::ScratchDir dir;
    rux *index = make_concordance_index(dir.at("p.ccd"));
    ASSERT_NE(index, nullptr);
    // The three documents share one empty string at offset 0. Its array is a single NUL byte,
    // which is why both sizes are 1.
    const uint32_t url_offsets[] = {0, 0, 0};
    const uint64_t info_offsets[] = {0, 0, 0};
    const char empty[] = "";
    index->docs->url_offsets = ccd_fixture::heap_copy(url_offsets);
    index->docs->urls = ccd_fixture::heap_copy(empty);
    index->docs->urls_size = 1;
    index->docs->info_offsets = ccd_fixture::heap_copy(info_offsets);
    index->docs->infos = ccd_fixture::heap_copy(empty);
    index->docs->infos_size = 1;
    rux_search_query *query = init_rux_search_query();
    rux_engine *engine = init_rux_engine();
    rux_result *result = init_rux_result();
    char beta[] = "beta";
    const int32_t id = static_cast<int32_t>(get_id_rux_alph(index->alph, beta, 0, 0, 0, nullptr));
    add_ccd_path_rux_search_query(query, &id, 1);
    query->kind = RUX_QUERY_BSEARCH;
    query->sort = RUX_SORT_REL;
    d_string *expected = init_d_string(10);
    // The expected lines for document 2 are taken straight from the concordance. They must not be
    // empty, otherwise the case that shows them could not be told from the two that suppress them.
    get_concordance_rux_concordance(expected, 2, index, query, engine);
    ASSERT_STRNE(get_buff_d_string(expected), "");

    struct Case {
        int32_t wanted, auth_pass;
        bool shown;
    };
    // Lines appear when they are wanted and the query is not an authorisation pass. Each of the
    // other two cases changes one of these conditions.
    for (const Case c : {Case{1, 0, true}, Case{0, 0, false}, Case{1, 1, false}}) {
        accumulator *acc = init_accumulator(2, 1);
        append_accumulator(acc, 0, 1, QV_NONE, nullptr, 1.0f);
        // The higher relevancy puts document 2 at rank 0, the document for which the expected
        // lines were fetched.
        append_accumulator(acc, 2, 1, QV_NONE, nullptr, 2.0f);
        acc->count = 2;
        query->ccd_wanted = c.wanted;
        query->auth_pass = c.auth_pass;
        clear_rux_result(result);
        flush_from_accumulator_rux_result(result, acc, query, index, engine);
        ASSERT_EQ(result->nb_doc_returned, 2u);
        EXPECT_EQ(get_at_dl_tab(result->doc_id, 0), 2);
        EXPECT_STREQ(get_ccd_rux_result(result, 0), c.shown ? get_buff_d_string(expected) : "");
        rm_accumulator(acc, 0);
    }
    free_d_string(expected);
    rm_rux_result(result, 0);
    rm_rux_engine(engine, 0);
    rm_rux_search_query(query, 0);
    // The index came from make_concordance_index, so it goes back through the fixture's matching
    // release function instead of rm_rux.
    rm_concordance_index(index);
}

}  // namespace
