// Generalisation maps: contexts, learning and pruning into decisions, the learned and the
// compiled form agreeing on every word, their files and the compiled form's image, and the
// refusals of pairs, decision counts and tables that would be read past their end.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "qvfs/repr/at_l13.h"
#include "qvfs/core/fso.h"
#include "qvfs/algo/gene_map.h"
#include "qvfs/repr/mul_hf.h"
#include "qvfs/tests/qvfs_test_support.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/mem_image.h"
#include "qvtest/qv_test_support.h"

namespace {

// Lets a unique_ptr hold a learned map, so an ASSERT that returns early from a test still releases
// it. unique_ptr skips the deleter when the pointer is null, so a refused read or compile can be
// held the same way.
struct RmGeneMap {
    void operator()(gene_map *g) const { rm_gene_map(g, 0); }
};
using MapPtr = std::unique_ptr<gene_map, RmGeneMap>;
struct RmGeneMapFso {
    void operator()(gene_map_fso *g) const { rm_gene_map_fso(g, 0); }
};
using CompiledPtr = std::unique_ptr<gene_map_fso, RmGeneMapFso>;

// Serves the pairs to the learner as a stream and takes ownership of the map it returns. The
// result may be null, so tests check it before they look inside.
MapPtr learn(const std::string &pairs, char deletion = '0')
{
    return MapPtr(qv_test::read_from_bytes(pairs, [deletion](FILE *in) { return generalize_map_file(in, deletion); }));
}

// The return code is checked with EXPECT, since ASSERT can't be used in a function that returns a
// value. The text is copied into a std::string before the d_string that holds it is freed.
std::string rewrite(const gene_map *g, const std::string &word, int keep = 1)
{
    d_string *out = init_d_string(8);
    EXPECT_EQ(apply_to_string_gene_map(out, word.c_str(), g, keep, nullptr), 1);
    std::string text = get_buff_d_string(out);
    free_d_string(out);
    return text;
}

// Same call shape as for the learned map, so a test can put both forms side by side with the same
// word and keep.
std::string rewrite(const gene_map_fso *g, const std::string &word, int keep = 1)
{
    d_string *out = init_d_string(8);
    EXPECT_EQ(apply_to_string_gene_map_fso(out, word.c_str(), g, keep, nullptr), 1);
    std::string text = get_buff_d_string(out);
    free_d_string(out);
    return text;
}

TEST(GeneMap, DescribesContextsNearestLettersFirst)
{
    // Left and right neighbours alternate, left first, and the letter at the position itself is
    // left out. A side that runs out gives '$' once and then drops out, so a word of n letters
    // gives n + 1 characters. For "abc" at 2: b on the left, '$' on the right, then a and '$' from
    // the left, which makes "b$a$".
    struct Case {
        const char *word;
        uint32_t position;
        const char *context;
    };
    const Case cases[] = {{"abc", 0, "$bc$"}, {"abc", 1, "ac$$"}, {"abc", 2, "b$a$"},
                          {"a", 0, "$$"},     {"abcde", 2, "bdae$$"}};
    // One buffer serves all the cases, so a call has to replace what the previous one left in it,
    // not append to it.
    d_string *out = init_d_string(4);
    for (const Case &c : cases) {
        ASSERT_EQ(describe_context(out, c.word, c.position, '$'), 1);
        EXPECT_STREQ(get_buff_d_string(out), c.context) << c.word << " " << c.position;
    }
    free_d_string(out);
}

// Pairs and what the learned map and its compiled form make of words, with keep 1 and 0.
struct ApplyCase {
    const char *word;
    const char *kept;
    const char *dropped;
};

// The name labels a failure through SCOPED_TRACE; the words are tried on both forms of the map.
struct MapCase {
    const char *name;
    const char *pairs;
    std::vector<ApplyCase> words;
};

// In the last case the repeated "ab ax" must not vote twice. With one x after a and one y after c
// the tie goes to y, learned last, and "bb" gives "yy"; a second vote for x would make it "xx".
const MapCase kMaps[] = {
    // Every c becomes k, whatever surrounds it; a letter never seen gives '#'.
    {"one decision", "cat kat\ncot kot\n", {{"tac", "tak", "tak"}, {"xc", "#k", "#k"}, {"", "", ""}}},
    // The deletion character '0': kept with keep 1, dropped with keep 0.
    {"deletion", "knee 0nee\n", {{"knee", "0nee", "nee"}, {"ken", "0en", "en"}}},
    // The same context twice: the first pair counts.
    {"first pair counts", "ab xy\nab zw\n", {{"ab", "xy", "xy"}}},
    // b depends on its left neighbour; an unseen neighbour leaves the most frequent
    // replacement, on a tie the one learned last.
    {"by context", "ab ax\ncb cy\n\nab ax\n", {{"ab", "ax", "ax"}, {"cb", "cy", "cy"}, {"bb", "yy", "yy"}}},
};

TEST(GeneMap, LearnedAndCompiledFormsRewriteAlike)
{
    for (const MapCase &c : kMaps) {
        SCOPED_TRACE(c.name);
        MapPtr g = learn(c.pairs);
        ASSERT_NE(g, nullptr);
        // Learning from a file also prunes: the map arrives here ready to be compiled, with no
        // separate call.
        EXPECT_EQ(g->state, GENE_MAP_PRUNED);
        CompiledPtr compiled(gene_map_to_gene_map_fso(g.get()));
        ASSERT_NE(compiled, nullptr);
        ASSERT_NE(compiled->automaton, nullptr);
        EXPECT_EQ(compiled->automaton->type, static_cast<uint32_t>(MUL_HF_TYPE));
        for (const ApplyCase &w : c.words) {
            EXPECT_EQ(rewrite(g.get(), w.word, 1), w.kept) << w.word;
            EXPECT_EQ(rewrite(g.get(), w.word, 0), w.dropped) << w.word;
            EXPECT_EQ(rewrite(compiled.get(), w.word, 1), w.kept) << w.word;
            EXPECT_EQ(rewrite(compiled.get(), w.word, 0), w.dropped) << w.word;
        }
    }
}

TEST(GeneMap, OneDecisionLeavesASingleState)
{
    MapPtr g = learn("cat kat\ncot kot\n");
    // The automata are indexed by byte value. The cast matters where char is signed, since a
    // letter above 127 would otherwise give a negative index.
    const at_l13 *c = g->aut[static_cast<unsigned char>('c')];
    ASSERT_NE(c, nullptr);
    // c becomes k in both of its contexts, "$at$" and "$ot$", so no neighbour is needed to decide
    // and state 0 alone carries the answer.
    EXPECT_EQ(c->nb_states, 1u);
    EXPECT_EQ(get_type_at_l13(c, 0), GENE_MAP_DECIDED + 'k');
}

TEST(GeneMap, SkipsLinesItCannotUse)
{
    // The recorder has to exist before the map is learned, as the errors are raised while the
    // lines are read.
    qv_test::ErrorRecorder errors;
    // A rewritten word shorter than its word would be read past its end.
    MapPtr g = learn("lonely\ncat ka\ncot kot\n");
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(errors.count(), 2u);
    EXPECT_EQ(errors.raised()[0].text, "Incorrect syntax:\n----\n  lonely\n----\n");
    EXPECT_EQ(errors.raised()[1].text, "The rewritten word is shorter than the word:\n----\n  cat ka\n----\n");
    EXPECT_EQ(g->aut[static_cast<unsigned char>('a')], nullptr);   // nothing of "cat ka" was learned
    // The good line after the two bad ones still counts: a refused line is skipped and doesn't end
    // the learning.
    EXPECT_EQ(rewrite(g.get(), "cot"), "kot");
    // The length rule also holds for a pair added directly, without going through a file.
    EXPECT_EQ(add_mapping_to_set(g.get(), "abc", "ab", nullptr), 0);
}

TEST(GeneMap, ComparesPairsWithTheMap)
{
    MapPtr g = learn("cat kat\ncot kot\n");
    const std::string out = qv_test::bytes_written_by([&](FILE *f) {
        FILE *in = qv_test::stream_of(std::string("cat kat\r\ntac tak\ncot cot\n"));
        compare_with_map_file_gene_map(f, in, g.get());
        p_fclose(in);
    });
    // The mark is 1 when the map turns the first word into the second. "tac tak" was not among the
    // pairs but follows from them, while "cot cot" fails because the map gives "kot". The carriage
    // return of the first line is not echoed.
    EXPECT_EQ(out, "[1] cat kat\n[1] tac tak\n[0] cot cot\n");
    const std::string applied = qv_test::bytes_written_by([&](FILE *f) {
        FILE *in = qv_test::stream_of(std::string("tac\n\ncot\n"));
        apply_to_file_gene_map(f, in, g.get(), 1);
        p_fclose(in);
    });
    // The empty line between the two words leaves no line in the output.
    EXPECT_EQ(applied, "tak\nkot\n");
}

// A map whose letter a has an automaton of n states of n distinct decisions.
MapPtr many_decisions(uint32_t n)
{
    // Builds the automaton by hand as a chain 0 -x-> 1 -x-> 2 and so on, which keeps all n states
    // reachable from state 0. State s gets type 300 + s, so no two states can share a decision. A
    // state is added before its type is set or a transition leads to it.
    MapPtr g(init_gene_map());
    at_l13 *a = init_at_l13(n + 1);
    for (uint32_t s = 0; s < n; s++) {
        add_state_atl13(a);
        set_type_at_l13(a, s, 300 + s);
        if (s > 0)
            add_tr_atl13_ordered(a, s - 1, 'x', s);
    }
    // The automaton is handed to the map here and is not freed separately. No learning or pruning
    // ran, so the state is set by hand.
    g->aut[static_cast<unsigned char>('a')] = a;
    g->state = GENE_MAP_PRUNED;
    return g;
}

TEST(GeneMap, RefusesToCompileMoreDecisionsThanItsTableHolds)
{
    int32_t table[GENE_MAP_MAX_DECISIONS];
    uint32_t count = 0;
    {
        // The largest map that fits: 254 decisions and the reserved entry 0 make 255. The inner
        // block releases it before the refusals start.
        MapPtr fits = many_decisions(254);   // with entry 0, 255 entries
        CompiledPtr compiled(gene_map_to_gene_map_fso(fits.get()));
        ASSERT_NE(compiled, nullptr);
        EXPECT_EQ(compiled->nb_decisions, 255u);
        EXPECT_EQ(rewrite(compiled.get(), "a"), rewrite(fits.get(), "a"));
    }
    qv_test::ErrorRecorder errors;
    MapPtr over = many_decisions(255);
    // One decision more is refused, with a null automaton, when the automata are put together; 300
    // decisions are stopped in the computation of the new state types, with a message of its own.
    // The full compile must give null in both cases.
    EXPECT_EQ(put_all_aut_in_one_gene_map(table, &count, over.get()), nullptr);
    EXPECT_EQ(errors.last(), "Sorry, I can only handle mappings with <= 128 different characters.");
    EXPECT_EQ(gene_map_to_gene_map_fso(over.get()), nullptr);
    MapPtr far_over = many_decisions(300);
    EXPECT_EQ(compute_new_state_types_gene_map(table, far_over.get()), QV_NONE);
    EXPECT_EQ(errors.last(), "Sorry I can't handle mappings with more characters than half the ASCII (128).");
    EXPECT_EQ(gene_map_to_gene_map_fso(far_over.get()), nullptr);
}

// --------------------------------------------------------------------------------- files

const char kPairs[] = "cat kat\ncot kot\nab ax\ncb cy\nknee 0nee\n";
// Chosen to reach different paths: learned words, "tac" and "bb" with neighbours not seen in the
// pairs, "knee" where keep changes the result, "zebra" with the unknown letters z and r, and the
// empty word.
const char *const kProbes[] = {"cat", "tac", "ab", "cb", "bb", "knee", "zebra", ""};

std::string body_of(const gene_map *g)
{
    return qv_test::bytes_written_by([g](FILE *f) { EXPECT_EQ(write_gene_map(f, g), 1); });
}

std::string body_of(const gene_map_fso *g)
{
    return qv_test::bytes_written_by([g](FILE *f) { EXPECT_EQ(write_gene_map_fso(f, g), 1); });
}

TEST(GeneMapFile, ReadsBackBothForms)
{
    MapPtr g = learn(kPairs);
    MapPtr back(qv_test::read_from_bytes(body_of(g.get()), read_gene_map));
    ASSERT_NE(back, nullptr);
    CompiledPtr compiled(gene_map_to_gene_map_fso(g.get()));
    CompiledPtr compiled_back(qv_test::read_from_bytes(body_of(compiled.get()), read_gene_map_fso));
    ASSERT_NE(compiled_back, nullptr);
    for (const char *w : kProbes) {
        for (int keep : {0, 1}) {
            EXPECT_EQ(rewrite(back.get(), w, keep), rewrite(g.get(), w, keep)) << w;
            // The compiled map read back is compared with the learned map, not with the compiled
            // one it was written from, so a mistake shared by both compiled forms would still
            // show.
            EXPECT_EQ(rewrite(compiled_back.get(), w, keep), rewrite(g.get(), w, keep)) << w;
        }
    }
}

TEST(GeneMapFile, AnUnprunedMapKeepsOnlyItsHeader)
{
    MapPtr g(init_gene_map());
    // The pair is learned but nothing prunes the map, and writing it still succeeds.
    EXPECT_EQ(add_mapping_to_set(g.get(), "ab", "cd", nullptr), 1);
    const std::string body = body_of(g.get());
    // 17 bytes in all: two words, one character and two more words. Nothing of the pair just added
    // is in them, so the map read back has no automaton for any letter.
    EXPECT_EQ(body, qv_test::le32(34948) + qv_test::le32(106) + std::string(1, '0') + qv_test::le32(0) +
                        qv_test::le32(100000000));
    MapPtr back(qv_test::read_from_bytes(body, read_gene_map));
    ASSERT_NE(back, nullptr);
    for (const at_l13 *a : back->aut)
        EXPECT_EQ(a, nullptr);
}

TEST(GeneMapFile, RefusesWrongHeadersCutsAndOversizedTables)
{
    MapPtr g = learn(kPairs);
    CompiledPtr compiled(gene_map_to_gene_map_fso(g.get()));
    const std::string body = body_of(compiled.get());
    qv_test::ErrorRecorder errors;
    struct Case {
        size_t at;
        int32_t word;
        const char *error;
    };
    // The first case puts in the word that a learned map's file starts with, so the compiled
    // reader must refuse the other form. Each case patches a fresh copy, which leaves one wrong
    // word and makes the expected error unambiguous.
    const Case cases[] = {{0, 34948, "Incorrect input type."},
                          {4, 100, "Unknown file version."},
                          {12, 0, "I can't read the object in that state."}};
    for (const Case &c : cases) {
        std::string bad = body;
        bad.replace(c.at, 4, qv_test::le32(c.word));
        EXPECT_EQ(qv_test::read_from_bytes(bad, read_gene_map_fso), nullptr);
        EXPECT_EQ(errors.last(), c.error);
    }
    // A count of 257 entries, all there: the table has room for 256.
    const size_t count_at = body.size() - 4 * compiled->nb_decisions - 4;
    // The body ends with the count and then 4 bytes per entry, so the count is found by stepping
    // back from the end. All 257 entries are supplied, so the refusal comes from the limit and not
    // from a stream that ends early.
    std::string oversized = body.substr(0, count_at) + qv_test::le32(257);
    for (int i = 0; i < 257; i++)
        oversized += qv_test::le32(0);
    EXPECT_EQ(qv_test::read_from_bytes(oversized, read_gene_map_fso), nullptr);
    EXPECT_EQ(errors.last(), "Corrupt generalisation map: more than 256 decisions");
    // A count that leaves a state type without its entry.
    std::string short_table = body.substr(0, count_at) + qv_test::le32(1) + qv_test::le32(0);
    EXPECT_EQ(qv_test::read_from_bytes(short_table, read_gene_map_fso), nullptr);
    EXPECT_EQ(errors.last(), "Corrupt generalisation map: a state type that names no decision");
    // Tries all the strict prefixes, from the empty stream to one byte short of the whole.
    // SCOPED_TRACE reports the length that failed.
    for (size_t cut = 0; cut < body.size(); cut++) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(qv_test::read_from_bytes(body.substr(0, cut), read_gene_map_fso), nullptr);
    }
    const std::string learned = body_of(g.get());
    for (size_t cut = 0; cut < learned.size(); cut++) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(qv_test::read_from_bytes(learned.substr(0, cut), read_gene_map), nullptr);
    }
    std::string bad_type = learned;
    bad_type.replace(0, 4, qv_test::le32(5));
    EXPECT_EQ(qv_test::read_from_bytes(bad_type, read_gene_map), nullptr);
    EXPECT_EQ(errors.last(), "Incorrect file type (5)\n");
}

TEST(GeneMapFile, ReportsEveryWriteFailure)
{
    MapPtr g = learn(kPairs);
    CompiledPtr compiled(gene_map_to_gene_map_fso(g.get()));
    // The loop wants a writer that tells whether it succeeded, so the return code is compared with
    // 1.
    qv_test::run_write_failure_loop([&](FILE *f) { return write_gene_map(f, g.get()) == 1; });
    qv_test::run_write_failure_loop([&](FILE *f) { return write_gene_map_fso(f, compiled.get()) == 1; });
}

// -------------------------------------------------------------------------------- images

std::string file_image_of(const gene_map_fso *g)
{
    return qv_test::bytes_written_by([g](FILE *f) { EXPECT_GT(serialize_to_file_gene_map_fso(f, g), 0u); });
}

TEST(GeneMapImage, RewritesAlikeMappedAtAnotherAddress)
{
    MapPtr g = learn(kPairs);
    CompiledPtr compiled(gene_map_to_gene_map_fso(g.get()));
    const uint64_t size = mem_gene_map_fso(compiled.get());
    // Vectors of 64-bit words keep the image aligned for its widest fields. The division rounds
    // down, so one word is added: 20 bytes need 3 words, not 2.
    std::vector<uint64_t> built(size / 8 + 1), moved(size / 8 + 1);
    ASSERT_EQ(serialize_gene_map_fso(built.data(), compiled.get()), size);
    memcpy(moved.data(), built.data(), size);
    const image_extent extent = qv_test::extent_between(built.data(), moved.data(), size);
    // The old buffer is wiped before the moved image is used. A pointer that had not been shifted
    // would then read zeros and give wrong words instead of passing by luck. The vector keeps its
    // size.
    built.assign(built.size(), 0);
    // The mapped object lives inside moved, which is declared earlier and so outlives it. The
    // deleter runs on it all the same and must leave the vector's memory alone.
    CompiledPtr mapped(offset_pointers_gene_map_fso(moved.data(), &extent));
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(mapped->owner, -1);
    const std::string file = file_image_of(compiled.get());
    std::vector<uint64_t> copy(file.size() / 8);
    memcpy(copy.data(), file.data(), file.size());
    // An image written to a file has its pointers counted from address zero, hence the null old
    // base.
    const image_extent from_file = qv_test::extent_between(nullptr, copy.data(), file.size());
    CompiledPtr from_stream(offset_pointers_gene_map_fso(copy.data(), &from_file));
    ASSERT_NE(from_stream, nullptr);
    for (const char *w : kProbes)
        for (int keep : {0, 1}) {
            EXPECT_EQ(rewrite(mapped.get(), w, keep), rewrite(g.get(), w, keep)) << w;
            EXPECT_EQ(rewrite(from_stream.get(), w, keep), rewrite(g.get(), w, keep)) << w;
        }
}

const qv_test::damaged_image_kind kGeneMapImage = {
    "gene_map_fso",
    [] {
        // Both maps are released on return; the image is a string of its own and doesn't depend on
        // them.
        MapPtr g = learn(kPairs);
        CompiledPtr compiled(gene_map_to_gene_map_fso(g.get()));
        return file_image_of(compiled.get());
    },
    [](const void *image, const image_extent *extent) -> void * {
        return offset_pointers_gene_map_fso(image, extent);
    },
    [](const void *object) {
        // A damaged image may be accepted and then rewrite differently, so the texts are thrown
        // away. The rewriting must still return 1 and stay within the image.
        const auto *g = static_cast<const gene_map_fso *>(object);
        for (const char *w : kProbes)
            (void)rewrite(g, w);
    },
    [](void *object) { rm_gene_map_fso(static_cast<gene_map_fso *>(object), 0); },
};

TEST(GeneMapImage, RefusesOrSurvivesEveryDamage)
{
    qv_test::check_damaged_images(kGeneMapImage);
}

TEST(GeneMapCompile, CompilingUnderFailingAllocationsLeaksNothing)
{
    // The one automaton of all contexts and the state-type code are the compiler's own
    // until a wrapper takes them: a refused wrapper used to leave them behind. Whatever a
    // run gives is released; the leak checker sees the rest.
    MapPtr g = learn("cat kat\ncot kot\nab ax\ncb cy\nknee 0nee\n");
    ASSERT_NE(g, nullptr);
    bool completed = false;
    // Fails the first allocation, then the second, and so on, until a run asks for fewer than nth
    // and nothing fails. The bound of 1000 keeps the loop finite if that never comes.
    for (uint64_t nth = 1; nth < 1000 && !completed; nth++) {
        gene_map_fso *compiled = nullptr;
        bool failed = false;
        {
            // The injected failure covers the compile alone. The block ends it before the checks
            // and the release, which must not be disturbed by it.
            qv_test::FailNthAllocation failing(nth);
            compiled = gene_map_to_gene_map_fso(g.get());
            failed = failing.failed();
        }
        // A run without a failure must give a map. A run with one may give null or a map, and the
        // release below takes either.
        if (!failed) {
            EXPECT_NE(compiled, nullptr);
        }
        rm_gene_map_fso(compiled, 0);
        completed = !failed;
    }
    // Without this check, reaching the bound with failures still occurring would pass unnoticed.
    EXPECT_TRUE(completed);
}

}  // namespace
