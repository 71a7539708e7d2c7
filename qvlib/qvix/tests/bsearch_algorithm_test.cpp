// BSEARCH evaluation over small hand-made indexes: every sort against a brute-force
// ordering of the matching virtual documents, the bounded selection and its total, the
// Boolean return and time samples counted over every matching document, the distance
// sorts' error and constant, the dump file's safe form, and the record pool.
#include "qvix/query/bsearch_algorithm.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qvix/index/rux.h"
#include "qvix/query/rux_constraints.h"
#include "qvix/index/rux_docs.h"
#include "qvix/index/rux_engine.h"
#include "qvix/serve/rux_engine_make.h"
#include "qvix/index/rux_patch.h"
#include "qvix/query/rux_result.h"
#include "qvix/query/rux_search_query.h"
#include "qvix/query/sortexpr.h"
#include "qvix/tests/vterm_fixture.h"
#include "qvix/query/vterm.h"
#include "qvix/query/vterm_bool.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

namespace {

using vterm_test::Doc;
using vterm_test::heap_copy;
using vterm_test::TestIndex;
using vterm_test::Vdoc;

// The distance tests compare this whole text with the last recorded error, so it has to match the
// raised message exactly.
const char kNoCoordinates[] = "ERROR CODE 43897560: this sort method is not supported for the index";

// What a virtual document carries besides its texts.
struct Meta {
    // Each line ends with a newline, which is where info_text stops reading a value.
    std::string info;                 // "name=value" lines
    std::vector<std::string> bools;   // Boolean term strings
    // The sphere distance takes x as the latitude and y as the longitude, both in degrees. The
    // plane distance uses them as they are.
    float x = 0, y = 0;
    std::string access;
};

template <class T>
void replace_column(T *&column, const std::vector<T> &values)
{
    // The old block is released before its pointer is overwritten, and the copy is a heap block
    // that the index can free in turn. Only the pointer changes: a caller that alters the length
    // must also set the matching count, such as nb_bool or infos_size.
    qv_free(column);
    column = heap_copy(values);
}

// A hand-made index whose virtual documents also hold info texts, Boolean terms, access
// strings and (unless left out) coordinates.
class MetaIndex {
  public:
    // The two lists are parallel: metas[i] describes vdocs[i], and both need the same length
    // because every column built here has one entry per meta. With coordinates false the x and y
    // columns are left out, which the distance error tests rely on.
    MetaIndex(const std::vector<Vdoc> &vdocs, const std::vector<Meta> &metas, bool coordinates = true,
              bool builder = false)
        : index_(vdocs, 0, builder), metas_(metas)
    {
        rux_docs *docs = index_.docs();
        std::vector<uint64_t> info_offsets;
        std::vector<char> infos;
        std::vector<uint32_t> bool_starts, bool_ids, access_lengths;
        std::vector<uint64_t> access_offsets;
        std::vector<char> access;
        std::vector<float> xs, ys;
        for (const Meta &m : metas) {
            // The offset is taken before the text is appended, and each text ends with a zero
            // byte. After a first text of four characters the second therefore starts at 5.
            info_offsets.push_back(infos.size());
            infos.insert(infos.end(), m.info.begin(), m.info.end());
            infos.push_back('\0');
            // The id lists lie end to end with only their starts stored, so the total in nb_bool
            // is what bounds the last one.
            bool_starts.push_back(static_cast<uint32_t>(bool_ids.size()));
            std::vector<uint32_t> ids;
            for (const std::string &b : m.bools)
                ids.push_back(index_.id(b));
            // Ids follow the order in which words enter the index, not the order in the meta, so
            // each document's list is sorted before it is stored.
            std::sort(ids.begin(), ids.end());
            bool_ids.insert(bool_ids.end(), ids.begin(), ids.end());
            access_offsets.push_back(access.size());
            // The stored length leaves out the closing zero byte, so an empty access string has
            // length 0 but still takes one byte in the column.
            access_lengths.push_back(static_cast<uint32_t>(m.access.size()));
            access.insert(access.end(), m.access.begin(), m.access.end());
            access.push_back('\0');
            xs.push_back(m.x);
            ys.push_back(m.y);
        }
        replace_column(docs->info_offsets, info_offsets);
        replace_column(docs->infos, infos);
        docs->infos_size = infos.size();
        replace_column(docs->bool_starts, bool_starts);
        replace_column(docs->bool_ids, bool_ids);
        docs->nb_bool = static_cast<uint32_t>(bool_ids.size());
        // The access columns and the coordinates below are assigned without freeing anything,
        // which holds as long as TestIndex leaves them unset. The columns above already exist and
        // go through replace_column.
        docs->has_access = 1;
        docs->access_lengths = heap_copy(access_lengths);
        docs->access_offsets = heap_copy(access_offsets);
        docs->access = heap_copy(access);
        docs->access_size = access.size();
        if (coordinates) {
            docs->has_x = docs->has_y = 1;
            docs->x = heap_copy(xs);
            docs->y = heap_copy(ys);
        }
    }
    rux *get() const { return index_.get(); }
    TestIndex &plain() { return index_; }
    const Meta &meta(uint32_t vdoc) const { return metas_[vdoc]; }
    // Reads the date from the index's own column, so the expected order rests on what the search
    // itself sees.
    uint32_t date(uint32_t vdoc) const { return get_date_rux(index_.get())[vdoc]; }

  private:
    TestIndex index_;
    std::vector<Meta> metas_;
};

// One engine, query and result set; the query's root is one iterator parsed from text.
struct Search {
    // The engine keeps its record pool between runs of one Search, so a second run can be checked
    // for reusing the records of the first.
    rux_engine *engine = init_rux_engine();
    rux_search_query *query = init_rux_search_query();
    rux_result *result = init_rux_result();
    // Only a reference is held, so the MetaIndex must outlive the Search.
    MetaIndex &index;

    Search(MetaIndex &on, const char *text, int32_t kind = VTERM_WORD) : index(on)
    {
        // EXPECT is used because gtest's ASSERT macros return from the function, which a
        // constructor does not allow.
        EXPECT_TRUE(engine != nullptr && query != nullptr && result != nullptr);
        query->kind = RUX_QUERY_BSEARCH;
        // The vterm comes from the query's own set and is never freed here. The query refers to
        // its root by id, not by pointer.
        vterm *root = get_new_vterm_vterm_set(query->vterms, index.plain().router());
        EXPECT_NE(parse_vterm(root, text, kind, query, index.plain().router(), engine), 0) << text;
        query->root_vterm_id = root->id;
    }
    ~Search()
    {
        rm_rux_result(result, 0);
        rm_rux_search_query(query, 0);
        rm_rux_engine(engine, 0);
    }
    // A copy would hold the same three raw pointers, and its destructor would free them a second
    // time.
    Search(const Search &) = delete;
    Search &operator=(const Search &) = delete;

    void run(int32_t sort, uint32_t to)
    {
        query->sort = sort;
        query->to = to;
        // Clears what an earlier run left, so that a count or document seen afterwards comes from
        // this run.
        clear_rux_result(result);
        do_bsearch_search_query_rux(result, query, index.get(), engine);
    }
    void locate(float x, float y)
    {
        query->constraints->loc_x = x;
        query->constraints->loc_y = y;
        // The flags matter as much as the values: a distance sort on a query without them raises
        // an error and keeps every weight at 0.
        query->constraints->has_loc_x = query->constraints->has_loc_y = 1;
    }
    void add_blnrtn(const char *prefix, int32_t blnsort = 0)
    {
        // Prefix and measure are appended side by side, so entry i of blnsort belongs to prefix i.
        // Measure 0 returns the plain count.
        set_at_d_strings(query->blnrtn, query->nb_blnrtn++, prefix);
        set_at_dl_tab(query->blnsort, query->nb_blnsort++, blnsort);
    }
    std::vector<uint32_t> docs() const
    {
        // The ids come out in rank order, best first, so tests can compare the whole ranking at
        // once.
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < result->nb_doc_returned; i++)
            out.push_back(static_cast<uint32_t>(get_at_dl_tab(result->doc_id, i)));
        return out;
    }
    std::vector<std::pair<std::string, int32_t>> blnrtns() const
    {
        std::vector<std::pair<std::string, int32_t>> out;
        // The number beside each term is its count under measure 0 and its score under the other
        // measures.
        for (uint32_t i = 0; i < result->nb_blnrtns; i++)
            out.emplace_back(get_blnrtn_rux_result(result, i), get_at_dl_tab(result->blnrtn_count, i));
        return out;
    }
    // Every record back in the pool, and never more made than the heap can hold plus the
    // one being filled.
    void expect_pool_whole(uint32_t most) const
    {
        const bsearch_result_engine *pool = engine->bsearch_results;
        // A record that is made but not free after a run has been lost by some path. The limit is
        // the kept documents plus one: keeping 10 allows 11 records.
        EXPECT_EQ(pool->nb_free, pool->nb_records);
        EXPECT_LE(pool->nb_records, most);
    }
};

// ---- Brute force ----------------------------------------------------------------------------

struct Expected {
    uint32_t vdoc;
    // Summed as a double over the fields of the virtual document and narrowed to float only when
    // compared. For the two distance sorts it holds the distance instead.
    double weight;
    uint32_t date;
    std::string text;
    // The number expected in sort_value: an info number, or the match count for sort 25. It stays
    // 0 for sorts that have no such key.
    uint32_t key;
};

int order_unsigned(uint32_t a, uint32_t b)
{
    // Compares instead of subtracting, because an unsigned difference wraps: 1 - 2 would give
    // 4294967295 and look like a win for a.
    return a > b ? 1 : (a < b ? -1 : 0);
}

int order_weight(double a, double b)
{
    // Weights no more than 1e-5 apart count as equal, so 0.500001 and 0.500005 tie and the
    // document number decides.
    return a - b > 1e-5 ? 1 : (b - a > 1e-5 ? -1 : 0);
}

double info_number(const Meta &m, const std::string &name)
{
    // Searches for the name followed by an equals sign anywhere in the text, so no field name may
    // end with another field's name. In "n=-4" followed by a line for t, strtod stops at the
    // newline and gives -4. A missing field counts as 0.
    const size_t at = m.info.find(name + "=");
    return at == std::string::npos ? 0 : std::strtod(m.info.c_str() + at + name.size() + 1, nullptr);
}

// The order table, written out again: > 0 when a ranks first.
int expected_order(const Expected &a, const Expected &b, int32_t sort, const MetaIndex &index)
{
    // Positive when a has the higher document number. Most sorts end on it, so later documents win
    // ties, while those that return early with its negative prefer the earlier document.
    const int doc_desc = order_unsigned(a.vdoc, b.vdoc);
    int r = 0;
    switch (sort) {
    case 0: case 3: r = order_unsigned(a.date, b.date); break;
    case 1: r = -order_unsigned(a.date, b.date); break;
    case 2: r = order_weight(a.weight, b.weight); break;
    case 4: r = -order_unsigned(a.date, b.date); return r != 0 ? r : -doc_desc;
    // No key at all: r stays 0 and the documents come out by descending number.
    case 5: break;
    case 6: r = order_unsigned(a.key, b.key); break;
    case 7: r = -order_unsigned(a.key, b.key); break;
    case 8: r = a.text > b.text ? 1 : (a.text < b.text ? -1 : 0); break;
    case 9: r = a.text < b.text ? 1 : (a.text > b.text ? -1 : 0); break;
    // A distance ranks the smaller value first, hence the sign.
    case 21: case 26: r = -order_weight(a.weight, b.weight); break;
    case 22:
        r = order_unsigned(a.key, b.key);
        if (r == 0)
            r = order_unsigned(a.date, b.date);
        break;
    case 23:
        r = order_unsigned(a.key, b.key);
        if (r == 0)
            r = order_weight(a.weight, b.weight);
        break;
    // Ascending document order, with neither weight nor date looked at.
    case 24: return -doc_desc;
    case 25:
        r = order_unsigned(a.key, b.key);
        if (r == 0)
            r = order_weight(a.weight, b.weight);
        return r != 0 ? r : -doc_desc;
    case 27: {   // (tiebreaker,(nfield,"n"),(reverse,(date))), then the earlier document
        const double na = info_number(index.meta(a.vdoc), "n");
        const double nb = info_number(index.meta(b.vdoc), "n");
        // The larger n wins, and equal n falls to the older date, so 20200101 goes ahead of
        // 20200102.
        r = na > nb ? 1 : (na < nb ? -1 : -order_unsigned(a.date, b.date));
        return r != 0 ? r : -doc_desc;
    }
    // A sort added to the cases but not to this table fails here, instead of being compared by
    // document number alone.
    default: ADD_FAILURE() << sort;
    }
    return r != 0 ? r : doc_desc;
}

std::string info_text(const Meta &m, const std::string &name)
{
    const size_t at = m.info.find(name + "=");
    if (at == std::string::npos)
        return "";
    const size_t begin = at + name.size() + 1;
    // When no newline follows, find gives npos. The length is then far too large, and substr cuts
    // it at the end of the text.
    return m.info.substr(begin, m.info.find('\n', begin) - begin);
}

// The matching virtual documents of the query's text, with what each sort keys on: weights
// and match counts summed over a virtual document's fields from a fresh iterator.
std::vector<Expected> brute_force(Search &s, const char *text, int32_t kind, const char *field)
{
    rux *index = s.index.get();
    // A separate iterator is parsed because the query's root has already been walked by the run.
    // It belongs to this function, which frees it once the walk is over.
    vterm *v = init_vterm(0);
    EXPECT_NE(parse_vterm(v, text, kind, s.query, s.index.plain().router(), s.engine), 0);
    initiate_vterm(v, index, s.engine);
    std::vector<Expected> out;
    uint32_t vdoc = 0;
    // Each step asks for the first match at or after d + 1 and also reports the virtual document
    // that holds it. QV_NONE ends the walk.
    for (uint32_t d = next_doc_min_vterm(&vdoc, v, index, 0, 0, s.engine); d != QV_NONE;
         d = next_doc_min_vterm(&vdoc, v, index, d + 1, 0, s.engine)) {
        float w = 0;
        get_weight_vterm(&w, v, d, 0, s.query, index);
        const uint32_t count = get_match_count_vterm(v, d, s.query);
        // Matches arrive in document order and the fields of a virtual document are neighbours, so
        // a comparison with the last entry is enough to group them.
        if (out.empty() || out.back().vdoc != vdoc) {
            const Meta &m = s.index.meta(vdoc);
            const std::string value = info_text(m, field);
            // The text is read as a signed number and then cut to 32 unsigned bits, so "-4"
            // becomes 4294967292 and ranks above every positive value. A text without digits gives
            // 0.
            const auto key = static_cast<uint32_t>(std::strtoll(value.c_str(), nullptr, 10));
            out.push_back({vdoc, 0, s.index.date(vdoc), value, key});
            // Sort 25 keys on the number of matches, so the info number is dropped and the counts
            // of the fields are added up from 0.
            if (s.query->sort == 25)
                out.back().key = 0;
        }
        out.back().weight += w;
        if (s.query->sort == 25)
            out.back().key += count;
    }
    rm_vterm(v, 0);
    const rux_constraints *c = s.query->constraints;
    for (Expected &e : out) {
        const Meta &m = s.index.meta(e.vdoc);
        if (s.query->sort == 21) {
            const float dx = m.x - c->loc_x;
            const float dy = m.y - c->loc_y;
            // The squared distance, since taking the root would not change the order. The
            // arithmetic is in float, and the result is compared as a float.
            e.weight = dx * dx + dy * dy;
        } else if (s.query->sort == 26) {
            // Degrees are turned with 3.14 and not with pi, because the expected values have to
            // carry the same constant as the search. A test further down shows that the difference
            // is visible.
            const double k = 3.14 / 180;
            const double p1 = m.x * k, p2 = c->loc_x * k, dl = (m.y - static_cast<double>(c->loc_y)) * k;
            const double across = std::cos(p1) * std::sin(dl);
            const double along = std::cos(p2) * std::sin(p1) - std::cos(p1) * std::sin(p2) * std::cos(dl);
            // atan2 of the sine and cosine parts gives the angle between the two points, and it
            // stays accurate for points that are close together, where an arc cosine loses digits.
            e.weight = 3959.864 * std::atan2(std::hypot(across, along),
                                             std::sin(p1) * std::sin(p2) + std::cos(p1) * std::cos(p2) * std::cos(dl));
        } else if (s.query->sort == 24) {
            e.weight = 0;
        }
        // For all other sorts the result must hold 0 in sort_value, although the info number was
        // read for every document above.
        if (s.query->sort != 6 && s.query->sort != 7 && s.query->sort != 22 && s.query->sort != 23 &&
            s.query->sort != 25)
            e.key = 0;
    }
    const int32_t sort = s.query->sort;
    // The order ends on the document number, so two different documents never compare as equal.
    std::stable_sort(out.begin(), out.end(), [&](const Expected &a, const Expected &b) {
        return expected_order(a, b, sort, s.index) > 0;
    });
    return out;
}

// Thirty virtual documents of one to three fields, with tied dates, weights, texts and
// coordinates, negative numbers, and some that do not match "a".
MetaIndex *mixed_index()
{
    std::vector<Vdoc> vdocs;
    std::vector<Meta> metas;
    const char *const texts[] = {"a a b", "a c", "b c", "c a | a a", "d"};
    const char *const authors[] = {"au:ann", "au:bob", "au:cy", "au:dee"};
    for (uint32_t v = 0; v < 30; v++) {
        Vdoc d;
        // Gives four dates, 20200101 to 20200104, over thirty documents, so date ties are common.
        // Document 1, for example, gets 7 % 4 = 3 and so the last of them.
        d.date = 20200101 + (v * 7) % 4;
        // Picks the texts by arithmetic so that they repeat unevenly. Document 3 has the single
        // field "d", and document 4 has "b c" and "d", so neither matches "a", while document 2
        // matches in all three of its fields.
        for (uint32_t f = 0; f <= v % 3; f++)
            d.docs.push_back(Doc{texts[(v * 3 + f * 2) % 5], f});
        vdocs.push_back(d);
        Meta m;
        // Runs from -4 to 4: document 0 gets -4 and document 1 gets 1. The negative values
        // exercise the unsigned keys of the info sorts.
        const int n = static_cast<int>((v * 5) % 9) - 4;
        m.info = "n=" + std::to_string(n) + "\nt=" + std::string(1, static_cast<char>('k' + (v * 3) % 5)) + "\n";
        m.bools = {authors[v % 4], v % 3 == 0 ? "yr:2001" : "yr:2002"};
        // Multiples of 10.5 and 7.25 are exact in float, so repeated coordinates give truly equal
        // distances.
        m.x = static_cast<float>(v % 5) * 10.5F;
        m.y = static_cast<float>((v * 3) % 7) * -7.25F;
        m.access = v % 2 == 0 ? "grp" + std::to_string(v) : "";
        metas.push_back(m);
    }
    return new MetaIndex(vdocs, metas);
}

// ---- Every sort against the brute force -----------------------------------------------------

struct SortCase {
    int32_t sort;
    // The last rank wanted, counted from 0, so 4 keeps five documents and 100 keeps every match.
    uint32_t to;
};

class EverySort : public ::testing::TestWithParam<SortCase> {};

TEST_P(EverySort, KeepsTheBestDocumentsInBruteForceOrder)
{
    const SortCase c = GetParam();
    std::unique_ptr<MetaIndex> index(mixed_index());
    // Runs the same checks for a plain word and for a Boolean text, since the two walk the index
    // through different kinds of vterm.
    for (const auto &[text, kind] : {std::pair<const char *, int32_t>{"a", VTERM_WORD}, {"|b c|", VTERM_BOOL}}) {
        SCOPED_TRACE(text);
        Search s(*index, text, kind);
        // Document 17 sits exactly on this point: 17 % 5 = 2 gives x 21, and 51 % 7 = 2 gives y
        // -14.5. The distance sorts therefore also meet a distance of 0.
        s.locate(21.0F, -14.5F);
        // Sorts 8 and 9 compare texts and use the letter field, while the numeric sorts read n.
        const char *field = c.sort == 8 || c.sort == 9 ? "t" : "n";
        strcpy_d_string(s.query->sort_field, field);
        // Builds the expression that the table above spells out for sort 27: n first, then the
        // date reversed. The nodes are made for every case, though the expected order depends on
        // them only for 27.
        sortexpr *nfield = init_sortexpr(), *date = init_sortexpr(), *reverse = init_sortexpr(),
                 *tiebreaker = init_sortexpr();
        nfield->op = SORTEXPR_NFIELD;
        append_arg_sortexpr(nfield, "n", SORTEXPR_ARG_STRING);
        date->op = SORTEXPR_DATE;
        reverse->op = SORTEXPR_REVERSE;
        append_arg_sortexpr(reverse, date, SORTEXPR_ARG_EXPR);
        tiebreaker->op = SORTEXPR_TIEBREAKER;
        append_arg_sortexpr(tiebreaker, nfield, SORTEXPR_ARG_EXPR);
        append_arg_sortexpr(tiebreaker, reverse, SORTEXPR_ARG_EXPR);
        s.query->sort_expression = tiebreaker;

        qv_test::ErrorRecorder errors;
        s.run(c.sort, c.to);
        s.query->sort = c.sort;
        // brute_force branches on the sort held by the query, so it has to run while the query
        // still has this case's value.
        const std::vector<Expected> want = brute_force(s, text, kind, field);
        EXPECT_EQ(errors.count(), 0u) << errors.last();
        // At least six matches are needed for the case that keeps five documents to drop
        // something.
        ASSERT_GT(want.size(), 5u);
        EXPECT_EQ(s.result->state, 1);
        // The total covers every match, however few of them are kept.
        EXPECT_EQ(s.result->nb_doc, want.size());
        const size_t kept = std::min<size_t>(want.size(), c.to + 1);
        ASSERT_EQ(s.result->nb_doc_returned, kept);
        for (uint32_t r = 0; r < kept; r++) {
            SCOPED_TRACE(r);
            const Expected &e = want[r];
            EXPECT_EQ(static_cast<uint32_t>(get_at_dl_tab(s.result->doc_id, r)), e.vdoc);
            EXPECT_FLOAT_EQ(get_wt_rux_result(s.result, r), static_cast<float>(e.weight));
            EXPECT_EQ(static_cast<uint32_t>(get_at_dl_tab(s.result->sort_value, r)), e.key);
            EXPECT_EQ(get_date_rux_result(s.result, r), index->date(e.vdoc));
            EXPECT_EQ(get_word_count_rux_result(s.result, r), 1u);
            EXPECT_STREQ(get_url_rux_result(s.result, r), ("u" + std::to_string(e.vdoc)).c_str());
            EXPECT_EQ(get_info_rux_result(s.result, r), index->meta(e.vdoc).info);
        }
        s.expect_pool_whole(static_cast<uint32_t>(kept) + 1);
        // Detached before the nodes are freed, or the query would still point to them when the
        // Search is destroyed. Each node is freed separately, as the tree was linked by hand.
        s.query->sort_expression = nullptr;
        for (sortexpr *node : {nfield, date, reverse, tiebreaker})
            free_sortexpr(node);
    }
}

std::vector<SortCase> every_sort()
{
    std::vector<SortCase> cases;
    // Seventeen sorts with two limits give 34 cases. The small limit forces the search to drop
    // documents, and the large one checks the complete order.
    for (int32_t sort : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 21, 22, 23, 24, 25, 26, 27})
        for (uint32_t to : {4U, 100U})
            cases.push_back({sort, to});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Sorts, EverySort, ::testing::ValuesIn(every_sort()),
                         [](const ::testing::TestParamInfo<SortCase> &info) {
                             // gtest accepts only letters, digits and underscores here and needs
                             // the names to be unique. Sort 21 with limit 4 becomes Sort21To4.
                             return "Sort" + std::to_string(info.param.sort) + "To" + std::to_string(info.param.to);
                         });

// Declared early because tests above the definition use it. The default argument stands here and
// may not be repeated at the definition.
MetaIndex *authors_index(bool builder = false);

// ---- Selection, totals and the pool ---------------------------------------------------------

MetaIndex *hundred_index()
{
    std::vector<Vdoc> vdocs(100);
    std::vector<Meta> metas(100);
    for (uint32_t v = 0; v < 100; v++)
        vdocs[v] = {20200101 + v % 10, {Doc{v % 7 == 0 ? "a a" : "a b"}}};
    return new MetaIndex(vdocs, metas);
}

TEST(BsearchAlgorithm, ToNineOfAHundredKeepsTenAndCountsAll)
{
    std::unique_ptr<MetaIndex> index(hundred_index());
    Search s(*index, "a");
    for (int pass = 0; pass < 2; pass++) {   // the second run reuses the same records
        s.run(RUX_SORT_REL, 9);
        EXPECT_EQ(s.result->nb_doc_returned, 10u);
        EXPECT_EQ(s.result->nb_doc, 100u);
        EXPECT_EQ(s.result->state, 1);
        // Ten kept records and the one being filled make eleven, and the second pass must not push
        // the number higher.
        s.expect_pool_whole(11);
    }
    // Equal weights rank by descending document: the fifteen "a a" documents lead.
    const std::vector<uint32_t> want = {98, 91, 84, 77, 70, 63, 56, 49, 42, 35};
    EXPECT_EQ(s.docs(), want);
}

// A first-doc column that falls back (vdoc 2 "starts" at doc 0; loading refuses such a
// table) must end a walk, not restart it: the NOT's last doc of vdoc 1 would wrap past 0,
// and MIN would step back into the vdoc it had just left.
TEST(BsearchAlgorithm, AFirstDocColumnThatFallsBackEndsTheWalk)
{
    MetaIndex index({{1, {Doc{"a"}}}, {2, {Doc{"b"}}}, {3, {Doc{"x"}}}, {4, {Doc{"a b"}}}}, {{}, {}, {}, {}});
    // Virtual document 2 now claims to start at 0, below the start of virtual document 1, so the
    // column is no longer ascending.
    replace_column(index.plain().docs()->first_doc, std::vector<uint32_t>{0, 1, 0, 3});
    {
        Search s(index, "!zz!", VTERM_BOOL);
        s.run(RUX_SORT_REL, 9);
        EXPECT_EQ(s.result->state, 1);
        // There are only four virtual documents, so a larger total would mean that the walk had
        // gone over some of them again.
        EXPECT_LE(s.result->nb_doc, 4u);
    }
    {
        Search s(index, "a");
        rux_router *router = index.plain().router();
        vterm *min = get_new_vterm_vterm_set(s.query->vterms, router);
        vterm *b = get_new_vterm_vterm_set(s.query->vterms, router);
        ASSERT_NE(parse_vterm(b, "b", VTERM_WORD, s.query, router, s.engine), 0);
        min->kind = VTERM_BOOL;
        set_operator_vterm_bool(min->op, VTERM_BOOL_OPERATOR_MIN, 2);
        // Id 0 is the vterm for "a" that the Search constructor took from the set first. It
        // becomes a child here, and the MIN node takes over as root below.
        ASSERT_EQ(add_child_vterm_bool(min->op, get_vterm_vterm_set(s.query->vterms, 0)), 1);
        ASSERT_EQ(add_child_vterm_bool(min->op, b), 1);
        s.query->root_vterm_id = min->id;
        s.run(RUX_SORT_REL, 9);
        EXPECT_EQ(s.result->state, 1);
        // Only the last document holds both words, so it is the only one that MIN may return.
        EXPECT_EQ(s.docs(), std::vector<uint32_t>{3});
    }
}

TEST(BsearchAlgorithm, AnUnsupportedSortLeavesTheResultUntouched)
{
    std::unique_ptr<MetaIndex> index(hundred_index());
    Search s(*index, "a");
    for (int32_t sort : {10, 12, 16, 20, -1, 28, 1000}) {
        SCOPED_TRACE(sort);
        clear_rux_result(s.result);
        // A marker value: if the search wrote to the result at all, even to clear it, 77 would be
        // gone.
        s.result->nb_doc = 77;
        s.query->sort = sort;
        // Called directly, because run() clears the result first and would wipe the marker.
        do_bsearch_search_query_rux(s.result, s.query, index->get(), s.engine);
        EXPECT_EQ(s.result->nb_doc, 77u);
        EXPECT_EQ(s.result->nb_doc_returned, 0u);
        EXPECT_EQ(s.result->state, 0);
        // The refusal has to come before any record is taken from the pool.
        EXPECT_EQ(s.engine->bsearch_results->nb_records, 0u);
    }
}

TEST(BsearchAlgorithm, AVirtualDocumentOfManyFieldsIsOneEntryWithTheirSummedWeight)
{
    MetaIndex index({{20200101, {Doc{"a"}, Doc{"a b", 1}, Doc{"a a", 2}}}, {20200102, {Doc{"a"}}}}, {{}, {}});
    Search s(index, "a");
    s.run(RUX_SORT_REL, 10);
    ASSERT_EQ(s.docs(), (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(s.result->nb_doc, 2u);
    // The fields' own weights, one by one.
    vterm *v = init_vterm(0);
    ASSERT_EQ(parse_vterm(v, "a", VTERM_WORD, s.query, index.plain().router(), s.engine), 1);
    initiate_vterm(v, index.get(), s.engine);
    double sum = 0;
    uint32_t vdoc = 0;
    // Documents 0 to 2 are the three fields of the first virtual document, so the limit stops
    // before the second one, which starts at 3. QV_NONE also ends the loop.
    for (uint32_t d = next_doc_min_vterm(&vdoc, v, index.get(), 0, 0, s.engine); d < 3;
         d = next_doc_min_vterm(&vdoc, v, index.get(), d + 1, 0, s.engine)) {
        float w = 0;
        get_weight_vterm(&w, v, d, 0, s.query, index.get());
        EXPECT_GT(w, 0);
        sum += w;
    }
    rm_vterm(v, 0);
    EXPECT_FLOAT_EQ(get_wt_rux_result(s.result, 0), static_cast<float>(sum));

    s.run(RUX_SORT_MATCH_COUNT_REL, 10);   // match counts add up the same way: a word's is 1 per field
    EXPECT_EQ(get_at_dl_tab(s.result->sort_value, 0), 3);
    EXPECT_EQ(get_at_dl_tab(s.result->sort_value, 1), 1);
}

TEST(BsearchAlgorithm, ASortExpressionTheIndexCannotEvaluateIsRefusedOnce)
{
    const std::vector<Vdoc> vdocs = {{1, {Doc{"a"}}}, {2, {Doc{"a"}}}};
    MetaIndex index(vdocs, std::vector<Meta>(2), false);
    Search s(index, "a");
    s.locate(1, 1);
    sortexpr *dist = init_sortexpr();
    dist->op = SORTEXPR_CARTESIAN_DIST;
    // The cast gives both list entries the same type, which the loop needs to deduce its list. A
    // null expression is refused silently, while a distance on an index without coordinates raises
    // one error, although two documents match.
    for (sortexpr *expression : {static_cast<sortexpr *>(nullptr), dist}) {
        s.query->sort_expression = expression;
        qv_test::ErrorRecorder errors;
        s.run(RUX_SORT_EXPRESSION, 10);
        EXPECT_EQ(errors.count(), expression == nullptr ? 0u : 1u);
        EXPECT_EQ(s.result->state, 0);
        EXPECT_EQ(s.result->nb_doc_returned, 0u);
    }
    // The query must let go of the node before it is freed, as the Search is destroyed only after
    // that.
    s.query->sort_expression = nullptr;
    free_sortexpr(dist);
}

// Memory running out anywhere in a run: no crash, no leak, every record back in the pool,
// and a run the failure did not reach gives the whole result.
TEST(BsearchAlgorithm, RunsSurviveEveryAllocationFailure)
{
    std::unique_ptr<MetaIndex> index(authors_index());
    uint64_t refused = 0;
    bool completed = false;
    for (uint64_t nth = 1; nth < 200 && !completed; nth++) {
        SCOPED_TRACE(nth);
        // A new Search in every round starts with an empty pool, so the same allocations recur and
        // nth reaches each of them in turn. It is built outside the failing block, so only the run
        // can be refused.
        Search s(*index, "a");
        // Boolean returns, time samples and display strings are all requested so that their
        // allocations are among those refused.
        s.add_blnrtn("au:");
        s.query->maxbln = 5;
        s.query->time_sampling = RUX_TIME_SAMPLING;
        s.query->blndisp = 1;
        bool failed = false;
        {
            qv_test::FailNthAllocation failing(nth);
            s.run(RUX_SORT_NEWEST, 2);
            failed = failing.failed();
        }
        // A limit of 2 keeps three documents, which with the record being filled makes four. This
        // is checked after failed runs as well, where a lost record would show.
        s.expect_pool_whole(4);
        refused += failed ? 1 : 0;
        if (!failed) {
            EXPECT_EQ(s.result->state, 1);
            // Document 3 is the newest, then 2. Documents 0 and 1 share a date, and the later one
            // takes the last place.
            EXPECT_EQ(s.docs(), (std::vector<uint32_t>{3, 2, 1}));
            EXPECT_EQ(s.result->nb_blnrtns, 2u);
            completed = true;
        }
    }
    // Fails if 199 rounds are not enough to get one run through without a refusal.
    EXPECT_TRUE(completed);
    EXPECT_GT(refused, 3u);   // records, result tables and strings were all refused once
}

// ---- Distances ------------------------------------------------------------------------------

TEST(BsearchAlgorithm, DistanceSortsWithoutCoordinatesRaiseAndKeepWeightZero)
{
    const std::vector<Vdoc> vdocs = {{1, {Doc{"a"}}}, {2, {Doc{"a"}}}, {3, {Doc{"b"}}}, {4, {Doc{"a b"}}}};
    MetaIndex without(vdocs, std::vector<Meta>(4), false);
    MetaIndex with(vdocs, std::vector<Meta>(4), true);
    struct Case {
        MetaIndex *index;
        bool located;
    };
    // Both halves are needed: either the index lacks coordinates or the query lacks a location,
    // and both cases must raise the same error.
    for (const Case &c : {Case{&without, true}, Case{&with, false}})
        for (int32_t sort : {RUX_SORT_PLANE_DISTANCE, RUX_SORT_SPHERE_DISTANCE}) {
            SCOPED_TRACE(sort);
            Search s(*c.index, "a");
            if (c.located)
                s.locate(1, 1);
            qv_test::ErrorRecorder errors;
            s.run(sort, 10);
            ASSERT_EQ(errors.count(), 3u);   // once per matching document
            EXPECT_EQ(errors.last(), kNoCoordinates);
            // Every weight is 0, so all three matches tie and rank by descending document number.
            // Document 2 holds only "b" and does not match.
            EXPECT_EQ(s.docs(), (std::vector<uint32_t>{3, 1, 0}));
            for (uint32_t r = 0; r < 3; r++)
                EXPECT_EQ(get_wt_rux_result(s.result, r), 0.0F);
            EXPECT_EQ(s.result->state, 1);
            s.expect_pool_whole(4);
        }
}

TEST(BsearchAlgorithm, SphereDistanceTurnsDegreesWithThreePointOneFour)
{
    Meta far;
    far.x = 40.7F;
    far.y = -74.0F;
    MetaIndex index({{1, {Doc{"a"}}}}, {far});
    Search s(index, "a");
    s.locate(51.5F, -0.1F);
    s.run(RUX_SORT_SPHERE_DISTANCE, 0);
    ASSERT_EQ(s.result->nb_doc_returned, 1u);
    // The degree factor is a parameter so that the same formula can be worked out with 3.14 and
    // with pi.
    auto miles = [&](double per_degree) {
        const double p1 = far.x * per_degree, p2 = 51.5F * per_degree, dl = (far.y - static_cast<double>(-0.1F)) * per_degree;
        return 3959.864 * std::atan2(std::hypot(std::cos(p1) * std::sin(dl),
                                                std::cos(p2) * std::sin(p1) - std::cos(p1) * std::sin(p2) * std::cos(dl)),
                                     std::sin(p1) * std::sin(p2) + std::cos(p1) * std::cos(p2) * std::cos(dl));
    };
    EXPECT_FLOAT_EQ(get_wt_rux_result(s.result, 0), static_cast<float>(miles(3.14 / 180)));
    // The constant shows: pi would move the document by far more than a float's step.
    EXPECT_GT(std::fabs(miles(3.14 / 180) - miles(M_PI / 180)), 0.05);

    s.run(RUX_SORT_PLANE_DISTANCE, 0);   // squared, not its root
    const float dx = 40.7F - 51.5F, dy = -74.0F - -0.1F;
    // The differences are about -10.8 and -73.9, so the weight is about 116.64 + 5461.21 =
    // 5577.85.
    EXPECT_FLOAT_EQ(get_wt_rux_result(s.result, 0), dx * dx + dy * dy);
}

// ---- Side results ---------------------------------------------------------------------------

// Four matching documents and one that does not match, each with an author and a year.
MetaIndex *authors_index(bool builder)
{
    std::vector<Meta> metas(5);
    metas[0].bools = {"au:ann", "yr:2001"};
    metas[1].bools = {"au:bob", "yr:2001"};
    metas[2].bools = {"au:ann", "yr:2002"};
    // Document 3 has no year, so the year counts add up to three over four matches. Document 4
    // carries terms of its own but holds only "b", so they must never be counted.
    metas[3].bools = {"au:bob"};
    metas[4].bools = {"au:cy", "yr:2003"};
    metas[0].access = "grp0";
    return new MetaIndex({{20200101, {Doc{"a"}}}, {20200101, {Doc{"a"}}}, {20200215, {Doc{"a"}}},
                          {20200301, {Doc{"a"}}}, {20200301, {Doc{"b"}}}},
                         metas, true, builder);
}

TEST(BsearchAlgorithm, BooleanReturnCountsEveryMatchingDocumentNotOnlyTheKept)
{
    std::unique_ptr<MetaIndex> index(authors_index());
    using Pairs = std::vector<std::pair<std::string, int32_t>>;
    struct Case {
        std::vector<const char *> prefixes;
        // The limit applies to each prefix and not to the whole list: 1 with two prefixes returns
        // one term for each. At 0 or below nothing is returned. The groups follow the order in
        // which the prefixes were asked for.
        int32_t maxbln;
        Pairs want;
    };
    const Case cases[] = {
        // Equal counts: the term met later first; au:cy and yr:2003 never matched.
        {{"au:", "yr:"}, 5, {{"au:bob", 2}, {"au:ann", 2}, {"yr:2001", 2}, {"yr:2002", 1}}},
        {{"yr:", "au:"}, 1, {{"yr:2001", 2}, {"au:bob", 2}}},
        {{"au:", "au:b"}, 5, {{"au:bob", 2}, {"au:ann", 2}}},   // the shorter prefix takes the terms
        {{"zz:"}, 5, {}},
        {{"au:", "yr:"}, 0, {}},
        {{"au:", "yr:"}, -1, {}},
    };
    for (const Case &c : cases) {
        Search s(*index, "a");
        for (const char *p : c.prefixes)
            s.add_blnrtn(p);
        s.query->maxbln = c.maxbln;
        // Only one document is kept, so a count of 2 can only come from counting documents that
        // were dropped or never kept.
        s.run(RUX_SORT_NEWEST, 0);
        EXPECT_EQ(s.result->nb_doc_returned, 1u);
        EXPECT_EQ(s.result->nb_doc, 4u);
        EXPECT_EQ(s.blnrtns(), c.want);
        s.expect_pool_whole(2);
    }
}

TEST(BsearchAlgorithm, APatchedIndexCountsItsPatchedBooleanTerms)
{
    std::unique_ptr<MetaIndex> index(authors_index());
    rux_patch *patch = init_rux_patch();
    ASSERT_NE(patch, nullptr);
    // Document 1 gains au:ann.
    set_at_dl_tab(patch->vdoc_starts, 1, static_cast<int32_t>(patch->nb_bool_lists));
    // The count has to reach past entry 1 for the patch to cover document 1.
    patch->nb_vdoc_starts = 2;
    // QV_NONE closes the list, which is how a patch marks the end of a document's terms.
    for (uint32_t id : {index->plain().id("au:ann"), QV_NONE})
        set_at_dl_tab(patch->bool_lists, patch->nb_bool_lists++, static_cast<int32_t>(id));
    index->get()->patch = patch;   // the index frees it
    Search s(*index, "a");
    s.add_blnrtn("au:");
    s.query->maxbln = 5;
    s.run(RUX_SORT_NEWEST, 0);
    // The patch adds to the stored terms: au:ann rises from 2 to 3 with document 1, while au:bob
    // keeps that document and stays at 2.
    EXPECT_EQ(s.blnrtns(), (std::vector<std::pair<std::string, int32_t>>{{"au:ann", 3}, {"au:bob", 2}}));
}

// A live builder answers as the loaded index, except that a Boolean term whose standard
// form it does not hold scores 0 under the frequency measures.
TEST(BsearchAlgorithm, ALiveBuilderAnswersAsTheLoadedIndex)
{
    std::unique_ptr<MetaIndex> loaded(authors_index(false));
    std::unique_ptr<MetaIndex> builder(authors_index(true));
    for (int32_t sort : {RUX_SORT_REL, RUX_SORT_OLDEST, RUX_SORT_NONE}) {
        SCOPED_TRACE(sort);
        Search a(*loaded, "a");
        Search b(*builder, "a");
        for (Search *s : {&a, &b}) {
            // Measure 1 divides by the document frequency, which is where the two kinds of index
            // differ. Everything else is compared for equality.
            s->add_blnrtn("au:", 1);
            s->query->maxbln = 5;
            s->run(sort, 10);
        }
        EXPECT_EQ(a.docs(), b.docs());
        EXPECT_EQ(a.docs().size(), 4u);
        for (uint32_t r = 0; r < a.result->nb_doc_returned; r++)
            EXPECT_FLOAT_EQ(get_wt_rux_result(a.result, r), get_wt_rux_result(b.result, r));
        // N × c / df with df 0 taken as 1 on the loaded index; 0 from the builder.
        const uint32_t n = get_nb_docs_rux(loaded->get());
        EXPECT_EQ(a.blnrtns(), (std::vector<std::pair<std::string, int32_t>>{
                                   {"au:bob", static_cast<int32_t>(2 * n)}, {"au:ann", static_cast<int32_t>(2 * n)}}));
        // Terms that score 0 stay in the return, with the same order as on the loaded index.
        EXPECT_EQ(b.blnrtns(), (std::vector<std::pair<std::string, int32_t>>{{"au:bob", 0}, {"au:ann", 0}}));
    }
}

TEST(BsearchAlgorithm, TimeSamplesCountEveryMatchingDocument)
{
    std::unique_ptr<MetaIndex> index(authors_index());
    Search s(*index, "a");
    s.query->time_sampling = RUX_TIME_SAMPLING;
    s.run(RUX_SORT_NEWEST, 0);
    EXPECT_EQ(s.result->time_sampling_unit, static_cast<uint32_t>(RUX_TIME_SAMPLING));
    // Each matching document falls into one cell, so the cells must add up to 4 although the run
    // keeps a single document.
    int32_t total = 0;
    for (uint32_t cell = 0; cell < s.result->nb_time_samples; cell++)
        total += get_at_dl_tab(s.result->time_samples, cell);
    EXPECT_EQ(total, 4);

    Search by_day(*index, "a");
    by_day.query->time_sampling = RUX_TIME_SAMPLING_BY_DAY;
    by_day.run(RUX_SORT_NEWEST, 0);
    EXPECT_EQ(by_day.result->time_sampling_unit, static_cast<uint32_t>(RUX_TIME_SAMPLING_BY_DAY));
}

TEST(BsearchAlgorithm, KeptDocumentsCarryAccessAndBooleanStringsWhenAsked)
{
    std::unique_ptr<MetaIndex> index(authors_index());
    Search s(*index, "a");
    s.run(RUX_SORT_OLDEST, 1);   // documents 0 and 1
    ASSERT_EQ(s.docs(), (std::vector<uint32_t>{0, 1}));
    // Document 0 does carry Boolean terms, so the empty string shows that they are left out until
    // blndisp is set.
    EXPECT_STREQ(get_bln_rux_result(s.result, 0), "");

    s.query->constraints->auth->asked = 1;
    strcpy_d_string(s.query->session_key, "user");   // only a user's request is authorised per document
    s.query->blndisp = 1;
    s.run(RUX_SORT_OLDEST, 1);
    EXPECT_STREQ(get_at_d_strings(nullptr, s.result->auth, 0), "grp0");
    EXPECT_EQ(get_at_dl_tab(s.result->auth_value, 0), RUX_AUTH_TYPE_NOT_STORED);   // a stored index
    // Document 1 has an empty access string, so it gets neither a text nor a type.
    EXPECT_STREQ(get_at_d_strings(nullptr, s.result->auth, 1), "");
    EXPECT_EQ(get_at_dl_tab(s.result->auth_value, 1), 0);
    d_string *bools = init_d_string(100);
    for (uint32_t r = 0; r < 2; r++) {
        // Takes the rank as the document number, which works because the two kept documents are 0
        // and 1 in that order.
        general_get_bool_strings_rux(bools, index->get(), r);
        // Without this check the comparison below would also hold for two empty strings.
        EXPECT_NE(get_buff_d_string(bools)[0], '\0');
        EXPECT_STREQ(get_bln_rux_result(s.result, r), get_buff_d_string(bools));
    }
    free_d_string(bools);
}

// ---- Sort expressions over records ----------------------------------------------------------

TEST(BsearchAlgorithm, SortExpressionsReadTheRecordsWeightDateAndInfo)
{
    std::vector<Meta> metas(1);
    metas[0].info = "n=-2.5\n";
    MetaIndex index({{20200101, {Doc{"a"}}}}, metas);
    Search s(index, "a");
    bsearch_result_engine *pool = s.engine->bsearch_results;
    // A run normally fills in these two pointers. No run happens here, so they are set by hand for
    // the evaluation to find the info text.
    pool->query = s.query;
    pool->index = index.get();
    bsearch_result *record = get_bsearch_result_bsearch_result_engine(pool);
    record->doc = 0;
    record->weight = 0.75;
    // Differs from the date stored in the index, 20200101, so the expected value shows that the
    // record is what gets read.
    record->date = 20210304;
    struct Case {
        int32_t op;
        const char *name;
        double value;
        bool ok;
    };
    const Case cases[] = {{SORTEXPR_COSINE, nullptr, 0.75, true},
                          {SORTEXPR_DATE, nullptr, 20210304, true},
                          {SORTEXPR_NFIELD, "n", -2.5, true},
                          {SORTEXPR_NTERM, nullptr, 0, false},
                          {SORTEXPR_PROXIMITY, nullptr, 0, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.op);
        sortexpr *node = init_sortexpr();
        node->op = c.op;
        if (c.name != nullptr)
            append_arg_sortexpr(node, c.name, SORTEXPR_ARG_STRING);
        qv_test::ErrorRecorder errors;
        // Starts at a value that no case expects, so a refused operator must actively write 0.
        double value = -1;
        EXPECT_EQ(numeric_evaluate_sortexpr(&value, node, record, pool), c.ok ? 1 : 0);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(errors.last(), c.ok ? "" : "not support numeric operator");
        free_sortexpr(node);
    }
    release_bsearch_result_bsearch_result_engine(pool, record);
    // The pool belongs to the engine, which outlives the query in the Search destructor, so the
    // borrowed pointers are cleared first.
    pool->query = nullptr;
    pool->index = nullptr;
}

// ---- Dump file ------------------------------------------------------------------------------

std::string file_text(const std::string &path)
{
    // A missing file gives an empty string just like an empty one, so the tests check for
    // existence separately.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The dump file is named relative to the current directory.
class CurrentDirGuard {
  public:
    explicit CurrentDirGuard(const std::string &path)
    {
        // Called with a null buffer, getcwd allocates the result itself, hence the free below.
        char *old = getcwd(nullptr, 0);
        if (old != nullptr) {
            old_ = old;
            free(old);
        }
        EXPECT_EQ(chdir(path.c_str()), 0) << path;
    }
    ~CurrentDirGuard()
    {
        // If the old directory could not be read there is nothing to return to. A failed return is
        // reported, because later tests would run in the wrong place.
        if (!old_.empty() && chdir(old_.c_str()) != 0)
            ADD_FAILURE() << "cannot go back to " << old_;
    }
    CurrentDirGuard(const CurrentDirGuard &) = delete;
    CurrentDirGuard &operator=(const CurrentDirGuard &) = delete;

  private:
    std::string old_;
};

struct DumpOn {
    DumpOn() { set_dump_enabled_bsearch_algorithm(1); }
    // The switch is global to the process. Resetting it in a destructor also covers a test that
    // leaves early through an ASSERT, so that later tests do not write dumps.
    ~DumpOn() { set_dump_enabled_bsearch_algorithm(0); }
};

TEST(BsearchAlgorithm, DumpWritesOnlyWhenEnabledIntoANewPrivateFile)
{
    std::unique_ptr<MetaIndex> index(authors_index());
    qv_test::ScratchDir dir;
    // Declared after the scratch directory and so destroyed before it, which moves the process out
    // of the directory before its cleanup.
    CurrentDirGuard here(dir.path());
    Search s(*index, "a");
    strcpy_d_string(s.query->dump_field, "f");
    strcpy_d_string(s.query->dump_term, "t");

    EXPECT_EQ(get_dump_enabled_bsearch_algorithm(), 0);
    s.run(RUX_SORT_NEWEST, 10);
    EXPECT_EQ(s.result->state, 1);
    EXPECT_FALSE(qv_test::exists(dir.at("rux_dump.txt")));   // a request alone writes nothing

    DumpOn on;
    s.run(RUX_SORT_NEWEST, 10);
    // The lines follow document order even though the run sorts by newest first. Document 4 does
    // not match and has no line.
    EXPECT_EQ(file_text(dir.at("rux_dump.txt")), "u0 <== f:t\nu1 <== f:t\nu2 <== f:t\nu3 <== f:t\n");
    EXPECT_EQ(qv_test::permission_bits(dir.at("rux_dump.txt")), 0600);

    clear_d_string(s.query->dump_term);   // both values are needed
    // Removes the earlier dump, so that the check below can tell a new file from the old one.
    ASSERT_EQ(unlink("rux_dump.txt"), 0);
    s.run(RUX_SORT_NEWEST, 10);
    EXPECT_FALSE(qv_test::exists(dir.at("rux_dump.txt")));
}

TEST(BsearchAlgorithm, DumpRewritesItsOwnFileButNeverFollowsALink)
{
    std::unique_ptr<MetaIndex> index(authors_index());
    qv_test::ScratchDir dir;
    CurrentDirGuard here(dir.path());
    DumpOn on;
    const std::string target = dir.write("target", "kept");
    // An earlier dump (even one left readable by others) is rewritten and made private.
    dir.write("rux_dump.txt", "old dump, longer than the new lines of this run................");
    ASSERT_EQ(chmod("rux_dump.txt", 0644), 0);
    {
        Search s(*index, "a");
        strcpy_d_string(s.query->dump_field, "f");
        strcpy_d_string(s.query->dump_term, "t");
        s.run(RUX_SORT_NEWEST, 10);
        EXPECT_EQ(s.result->state, 1);
        // rfind limited to position 0 is a test of the first character: the new lines must start
        // the file and not follow the old text.
        EXPECT_EQ(file_text(dir.at("rux_dump.txt")).rfind("u", 0), 0u);
        EXPECT_EQ(file_text(dir.at("rux_dump.txt")).find("old dump"), std::string::npos);
        EXPECT_EQ(qv_test::permission_bits(dir.at("rux_dump.txt")), 0600);
    }
    // A symbolic or hard link is refused: the file it names is left as it was.
    for (bool symbolic : {true, false}) {
        SCOPED_TRACE(symbolic);
        // Takes away the dump or the link left by the previous round. Only the name goes, so the
        // target file keeps its content.
        unlink("rux_dump.txt");
        ASSERT_EQ(symbolic ? symlink(target.c_str(), "rux_dump.txt") : link(target.c_str(), "rux_dump.txt"), 0);
        Search s(*index, "a");
        strcpy_d_string(s.query->dump_field, "f");
        strcpy_d_string(s.query->dump_term, "t");
        qv_test::ErrorRecorder errors;
        s.run(RUX_SORT_NEWEST, 10);
        EXPECT_EQ(errors.last(), "sdl;afjkwoeirjdkslk32");
        // The refused dump fails the whole run: no state is set and no documents are returned,
        // instead of a result without its dump.
        EXPECT_EQ(s.result->state, 0);
        EXPECT_EQ(s.result->nb_doc_returned, 0u);
        EXPECT_EQ(file_text(target), "kept");
    }
}

TEST(BsearchAlgorithm, ADumpLineNeedsAUrl)
{
    std::unique_ptr<MetaIndex> index(authors_index());
    FILE *out = tmpfile();
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(dump_for_rux_patch_bsearch_algorithm(out, 2, "f", "t", index->get(), nullptr), 1);
    // The index has five documents, so 99 has no URL. The call returns 0 and raises an error, and
    // the stream must still hold only the line for document 2.
    EXPECT_EQ(dump_for_rux_patch_bsearch_algorithm(out, 99, "f", "t", index->get(), nullptr), 0);
    EXPECT_EQ(errors.last(), "asjd;2-390odskjf");
    EXPECT_EQ(qv_test::bytes_of_stream(out), "u2 <== f:t\n");
    p_fclose(out);
}

}  // namespace
