// A small fact engine for the tests: every optional object of the record, each tiny, each
// held once by the engine, so that a test can drop any of them and release the rest.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvcjk/qvcjk_kinds.h"
#include "qvcl/classifier.h"
#include "qvcl/qvcl_kinds.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvltk/qvltk_kinds.h"
#include "qvmrph/qvmrph_kinds.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvltk/sentence_tkzo.h"
#include "qvltk/tests/fpat_test_support.h"
#include "qvmemd/mem.h"
#include "qvmrph/tests/mdic_word_codes.h"
#include "qvstd/dl_tab.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtcat/light_concepts/light_concepts.h"
#include "qvtcat/light_concepts/light_concepts_build.h"
#include "qvtcat/ssem_db/ssem_db.h"
#include "qvtcat/tests/concepts_test_support.h"
#include "qvtcat/tests/tx_taggers_test_support.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"

namespace lei_test {

// The readers rebuild tokenizers, automata and alphabets through their registered kinds.
class registered_kinds : public testing::Test {
  protected:
    // A failed assertion here keeps the test body from running. SetUp is repeated for each test,
    // so registering kinds that are already known must return 1 as well.
    void SetUp() override
    {
        ASSERT_EQ(register_qvtkzo_kinds(), 1);
        ASSERT_EQ(register_qvfs_kinds(), 1);
        ASSERT_EQ(register_qvltk_kinds(), 1);
        ASSERT_EQ(register_qvcl_kinds(), 1);
        ASSERT_EQ(register_qvmrph_kinds(), 1);
        ASSERT_EQ(register_qvcjk_kinds(), 1);
    }
};

// Built over letters and digits, with no use added here; whoever keeps the tokenizer counts it.
inline tokenizer_o *word_tokenizer()
{
    return charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]"));
}

// The engine frees its arrays itself, so they need memory from qv_alloc and cannot borrow a
// vector's storage.
inline uint32_t *array_of(const std::vector<uint32_t> &values)
{
    auto *a = static_cast<uint32_t *>(qv_alloc(values.size() * sizeof(uint32_t)));
    std::copy(values.begin(), values.end(), a);
    return a;
}

// Two rules: "5" and "6 7", each element list closed by its end marker.
inline void add_rules(lei *e)
{
    // Lengths leave out the end markers. Rule 0 starts at 0 with length 1 and has its marker at 1;
    // rule 1 starts at 2 with length 2 and has its marker at 4. That makes 1 + 1 + 2 + 1 = 5
    // elements.
    e->nb_rules = 2;
    e->rule_starts = array_of({0, 2});
    e->rule_lengths = array_of({1, 2});
    e->nb_elements = 5;
    // The four arrays run in parallel, and the marker positions 1 and 4 hold fillers in the other
    // three.
    e->element_inputs = array_of({5, QV_END_OF_LIST, 6, 7, QV_END_OF_LIST});
    e->element_outputs = array_of({QV_NONE, QV_NONE, 8, QV_NONE, QV_NONE});
    e->element_ops = array_of({0, 0, 1, 2, 0});
    e->element_weights = array_of({1, 0, 3, 4, 0});
    // Needed for writing: write_lei refuses rules that have no automaton.
    e->rule_fso = fpat_test::direct_automaton({"ab", "b"});
}

// Output letters 0 to 2 described; letter 1 is a predicate's second argument.
inline lei_fst_rules *fst_rules()
{
    lei_fst_rules *r = init_lei_fst_rules();
    r->matcher = fpat_test::matcher();
    r->matcher->top.count++;
    r->automaton = fpat_test::direct_automaton({"he", "she"});
    // This count is the limit for lookups, so it must agree with the letters filled in below.
    r->nb_outputs = 3;
    for (uint32_t letter = 0; letter < 3; letter++) {
        // Distinct offsets keep a mix-up of tables from passing: letter 2 gives concept 12,
        // position 2, predicate letter 22 and no predicate.
        set_at_dl_tab(r->out_concepts, letter, static_cast<int32_t>(10 + letter));
        set_at_dl_tab(r->out_positions, letter, static_cast<int32_t>(letter));
        set_at_dl_tab(r->out_predicate_letters, letter, static_cast<int32_t>(20 + letter));
        set_at_dl_tab(r->out_predicates, letter, static_cast<int32_t>(letter == 2 ? QV_NONE : letter));
    }
    // Returned with one use already counted, so the holder just stores the pointer.
    r->count++;
    return r;
}

// Objects are counted by hand as they are stored. The generic history stays null, which the
// round-trip test expects.
inline lei_history *history(const qv_test::ScratchDir &dir)
{
    lei_history *h = init_lei_history();
    h->nh_history = init_lei_nh_history();
    h->nh_history->count++;
    h->nh_history->first_names =
        build_classifier_with_strings(dir.write("first_names.txt", "john,male\nmary,female\n").c_str(), '/', ',', 0);
    EXPECT_NE(h->nh_history->first_names, nullptr);
    h->nh_history->first_names->top.count++;
    h->nh_history->nh_rules = fst_rules();
    h->count++;
    return h;
}

inline ssem_db *database()
{
    ssem_db *db = init_ssem_db();
    // Braced initialisers run from left to right, so PERSON is added before COMP.
    const uint32_t args[2] = {add_concept_ssem_db(db, "PERSON"), add_concept_ssem_db(db, "COMP")};
    add_predicate_ssem_db(db, "works_for", 2, args);
    db->count++;
    return db;
}

inline light_concepts *lights()
{
    light_concepts_builder *b = init_light_concepts_builder();
    tokenizer_o *tk = word_tokenizer();
    // The tokenizer is set before the entry is added, since New York is two words to be split.
    set_tkzo_light_concepts_builder(b, tk);
    EXPECT_EQ(add_classifier_entry_light_concepts_builder(b, "CITY", "New York"), 1);
    light_concepts_builder_engine *be = init_light_concepts_builder_engine();
    light_concepts *lc = build_from_builder_light_concepts(b, be);
    // The builder and its engine are released once the result is made; the result then gets its
    // own use.
    rm_light_concepts_builder_engine(be, 0);
    rm_light_concepts_builder(b, 0);
    EXPECT_NE(lc, nullptr);
    lc->count++;
    return lc;
}

// Every optional object present; the engine has use count 0, the caller releases it.
inline lei *full_engine(const qv_test::ScratchDir &dir)
{
    // Objects that arrive uncounted get one use beside their assignment; those from database,
    // fst_rules, history and lights bring theirs along.
    lei *e = init_lei();
    e->tokenizer = word_tokenizer();
    add_count_tokenizer_o(e->tokenizer);
    e->sentence_tokenizer = build_sentence_tkzo(word_tokenizer());
    e->sentence_tokenizer->count++;
    e->mdic = mdic_test::make_mdic({{"cats", 1}, {"dog", 2}}, mdic_test::code_file({"1:N", "0:N"}));
    e->mdic->count++;
    // The test tagger's own tokenizer has no stored form.
    e->hntagger = tx_taggers_test::small_hntagger(dir);
    set_tkzo_hntagger(e->hntagger, word_tokenizer());
    e->hntagger->count++;
    e->alphabet = tx_taggers_test::pattern_alphabet();
    add_count_alph_o(e->alphabet);
    add_rules(e);
    e->concepts = concepts_test::make_word_extractor({{"CITY", "paris"}});
    // Assigned, not raised, so that the engine is the sole holder whatever the count was.
    e->concepts->ref_count = 1;
    e->ssem_db = database();
    e->fst_rules = fst_rules();
    e->history = history(dir);
    e->light_concepts = lights();
    return e;
}

// Releases the engine once, at the end of the scope and under thread number 0. Null is allowed, as
// a failed read gives. Copying is deleted because two holders would release the same engine twice.
struct engine_holder {
    lei *e;
    explicit engine_holder(lei *engine) : e(engine) {}
    ~engine_holder() { rm_lei(e, 0); }
    engine_holder(const engine_holder &) = delete;
    engine_holder &operator=(const engine_holder &) = delete;
};

// write_lei's bytes, or "" when it failed.
inline std::string bytes_of(lei *e)
{
    FILE *f = tmpfile();
    // The stream is rewound and closed whether or not writing succeeded, and tmpfile removes the
    // file on closing.
    const bool ok = write_lei(f, e) == 1;
    rewind(f);
    std::string bytes = ok ? qv_test::rest_of_stream(f) : std::string();
    p_fclose(f);
    return bytes;
}

// read_lei over the bytes.
inline lei *read_back(const std::string &bytes)
{
    // The stream is closed before returning, and the engine, or null, passes to the caller to
    // release.
    FILE *f = qv_test::stream_of(bytes);
    lei *e = read_lei(f);
    p_fclose(f);
    return e;
}

}  // namespace lei_test
