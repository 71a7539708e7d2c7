// Tests of ltk_engine, the toolkit's per-thread scratch pools.
#include "qvltk/ltk_engine.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "qvfs/repr/at_lt44.h"
#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_engine.h"
#include "qvltk/sentence_token.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"

namespace {

// Frees the engine even when an ASSERT leaves the test early. A test that frees it sooner must set
// e to null.
struct Engine {
    ltk_engine *e = init_ltk_engine();
    ~Engine() { rm_ltk_engine(e, 0); }
};

// One pool of the engine seen through untyped borrow and give-back calls.
struct Pool {
    // The name labels failures through SCOPED_TRACE. Objects travel as void pointers, since the
    // common test only compares addresses, and each release casts back to the type its own get
    // returned.
    const char *name;
    std::function<void *(ltk_engine *)> get;
    std::function<void(ltk_engine *, void *)> release;
};

class LtkEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(register_qvtkzo_kinds(), 1);
        hash_string *texts = init_hash_string(20, 0);
        alphabet_ = hash_string_to_alph_o(texts);
        alphabet_->count = 1;   // the test's use: pooled automata take their own
    }
    void TearDown() override
    {
        // This runs after the test body, when its local Engine objects are already destroyed.
        // Their pools have therefore let go of the tokenizer and alphabet before these two are
        // released.
        rm_tokenizer_o(tk_, 0);
        rm_alph_o(alphabet_, 0);
    }

    // Call this from a test body, after SetUp, because the lambdas copy the current values of the
    // two pointers. Only the fso, at_lt44 and sent_info pools need a key to borrow with; the
    // others take the engine alone.
    std::vector<Pool> pools()
    {
        alph_o *a = alphabet_;
        tokenizer_o *tk = tk_;
        return {
            {"fso", [a](ltk_engine *e) -> void * { return get_fso_ltk_engine(e, 1, &a); },
             [](ltk_engine *e, void *p) { release_fso_ltk_engine(e, static_cast<fso *>(p)); }},
            {"at_lt44", [a](ltk_engine *e) -> void * { return get_at_lt44_ltk_engine(e, a); },
             [](ltk_engine *e, void *p) { release_at_lt44_ltk_engine(e, static_cast<at_lt44 *>(p)); }},
            {"ds", [](ltk_engine *e) -> void * { return get_ds_ltk_engine(e); },
             [](ltk_engine *e, void *p) { release_ds_ltk_engine(e, static_cast<d_string *>(p)); }},
            {"dl", [](ltk_engine *e) -> void * { return get_dl_ltk_engine(e); },
             [](ltk_engine *e, void *p) { release_dl_ltk_engine(e, static_cast<dl_tab *>(p)); }},
            {"plmr", [](ltk_engine *e) -> void * { return get_plmr_ltk_engine(e); },
             [](ltk_engine *e, void *p) { release_plmr_ltk_engine(e, static_cast<plmr *>(p)); }},
            {"lset", [](ltk_engine *e) -> void * { return get_lset_ltk_engine(e); },
             [](ltk_engine *e, void *p) { release_lset_ltk_engine(e, static_cast<lset *>(p)); }},
            {"slp", [](ltk_engine *e) -> void * { return get_slp_ltk_engine(e); },
             [](ltk_engine *e, void *p) { release_slp_ltk_engine(e, static_cast<slp *>(p)); }},
            {"hash_long", [](ltk_engine *e) -> void * { return get_hash_long_ltk_engine(e); },
             [](ltk_engine *e, void *p) { release_hash_long_ltk_engine(e, static_cast<hash_long *>(p)); }},
            {"lstack", [](ltk_engine *e) -> void * { return get_lstack_ltk_engine(e); },
             [](ltk_engine *e, void *p) { release_lstack_ltk_engine(e, static_cast<lstack *>(p)); }},
            {"sent_info", [tk](ltk_engine *e) -> void * { return get_sent_info_ltk_engine(e, tk); },
             [](ltk_engine *e, void *p) { release_sent_info_ltk_engine(e, static_cast<sent_info *>(p)); }},
        };
    }

    alph_o *alphabet_ = nullptr;
    tokenizer_o *tk_ = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[a-z]"));
};

// The same steps run on every pool. Objects still on loan at the end are left to the engines'
// destructors.
TEST_F(LtkEngine, EveryPoolLendsDistinctObjectsAndTakesThemBack)
{
    Engine engine;
    Engine other;
    ASSERT_NE(engine.e, nullptr);
    for (const Pool &pool : pools()) {
        SCOPED_TRACE(pool.name);
        void *first = pool.get(engine.e);
        void *second = pool.get(engine.e);
        ASSERT_NE(first, nullptr);
        EXPECT_NE(first, second);
        pool.release(other.e, first);   // not the other engine's: ignored there
        // Had the foreign release been accepted, this borrow would hand first back.
        EXPECT_NE(pool.get(other.e), first);
        pool.release(engine.e, first);
        pool.release(engine.e, first);   // a second release changes nothing
        // The second object is still on loan, so first is the only one free and must come back.
        EXPECT_EQ(pool.get(engine.e), first);
        // This shows that the double release did not list first twice: a duplicate entry would now
        // lend the same object to two borrowers.
        void *third = pool.get(engine.e);
        EXPECT_NE(third, first);
        EXPECT_NE(third, second);
        // Borrowed objects are still the engine's: freeing it frees them.
    }
}

// Each part dirties an object, gives it back and borrows again. The pointer check comes first,
// because emptiness proves something only if it is the same object and not a new one.
TEST_F(LtkEngine, StringsSetsAndSentencesComeBackEmpty)
{
    Engine engine;
    d_string *s = get_ds_ltk_engine(engine.e);
    strcpy_d_string(s, "left over");
    release_ds_ltk_engine(engine.e, s);
    EXPECT_EQ(get_ds_ltk_engine(engine.e), s);
    EXPECT_EQ(s->length, 0u);
    EXPECT_STREQ(s->buff, "");

    lset *set = get_lset_ltk_engine(engine.e);
    // One sequence of two numbers; the end marker closes it and is not an element.
    const int32_t sequence[] = {4, 5, QV_END_OF_LIST};
    in_add_lset(set, sequence);
    release_lset_ltk_engine(engine.e, set);
    EXPECT_EQ(get_lset_ltk_engine(engine.e), set);
    EXPECT_EQ(nb_elts_lset(set), 0u);

    sent_info *si = get_sent_info_ltk_engine(engine.e, tk_);
    EXPECT_EQ(tokenize_to_sent_info(si, "two words", tk_), 2u);
    release_sent_info_ltk_engine(engine.e, si);
    EXPECT_EQ(get_sent_info_ltk_engine(engine.e, tk_), si);
    EXPECT_EQ(nb_words_sent_info(si), 0u);
}

// For each keyed pool, a request with another key must pass over the free object, and the request
// after it with the right key must still find that object in the pool.
TEST_F(LtkEngine, KeyedPoolsReuseOnlyMatchingObjects)
{
    Engine engine;
    // Both bands use the same alphabet, so the request below differs from the first only in its
    // number of bands.
    alph_o *pair[] = {alphabet_, alphabet_};
    fso *one_band = get_fso_ltk_engine(engine.e, 1, &alphabet_);
    release_fso_ltk_engine(engine.e, one_band);
    EXPECT_NE(get_fso_ltk_engine(engine.e, 2, pair), one_band);
    EXPECT_EQ(get_fso_ltk_engine(engine.e, 1, &alphabet_), one_band);

    // Made just like the fixture's alphabet, yet a different object. The pool must tell them apart
    // by identity, not by equal content.
    alph_o *bytes = hash_string_to_alph_o(init_hash_string(20, 0));
    bytes->count = 1;
    at_lt44 *table = get_at_lt44_ltk_engine(engine.e, alphabet_);
    release_at_lt44_ltk_engine(engine.e, table);
    EXPECT_NE(get_at_lt44_ltk_engine(engine.e, bytes), table);
    EXPECT_EQ(get_at_lt44_ltk_engine(engine.e, alphabet_), table);

    // Again an equal character set in a separate object, so matching on the set would wrongly lend
    // si.
    tokenizer_o *other = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[a-z]"));
    sent_info *si = get_sent_info_ltk_engine(engine.e, tk_);
    release_sent_info_ltk_engine(engine.e, si);
    EXPECT_NE(get_sent_info_ltk_engine(engine.e, other), si);
    EXPECT_EQ(get_sent_info_ltk_engine(engine.e, tk_), si);

    rm_ltk_engine(engine.e, 0);   // the pools let go of the alphabet and the tokenizer first
    // Otherwise the destructor of Engine would free the engine a second time.
    engine.e = nullptr;
    rm_tokenizer_o(other, 0);
    rm_alph_o(bytes, 0);
}

// The count goes from 2 with owner 4: owner 9 leaves 2, owner 4 takes it to 1, and owner 9 may
// then remove the last use. The count can be read after the first two calls because the engine
// still exists.
TEST_F(LtkEngine, ReleaseHonoursUseCountAndOwner)
{
    ltk_engine *e = init_ltk_engine();
    // Deliberately not given back, so that the final release has a borrowed object to free.
    get_ds_ltk_engine(e);
    e->count = 2;
    e->owner = 4;
    rm_ltk_engine(e, 9);   // a foreign owner leaves it untouched
    EXPECT_EQ(e->count, 2u);
    rm_ltk_engine(e, 4);
    EXPECT_EQ(e->count, 1u);
    rm_ltk_engine(e, 9);   // the last use goes whatever the owner, borrowed objects with it
    rm_ltk_engine(nullptr, 0);
}

// The second function releases what the first one made, so an engine that does get created during
// the loop is not leaked.
TEST_F(LtkEngine, CreationSurvivesAllocationFailures)
{
    qv_test::run_fault_loop([] { return init_ltk_engine(); }, [](ltk_engine *e) { rm_ltk_engine(e, 0); });
}

}   // namespace
