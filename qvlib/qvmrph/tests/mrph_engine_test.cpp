// The morphology engine's pools: reuse of the very object after its release, distinct
// objects while both are out, releases of strangers, alphabet copies per source and their
// reset, the owner and use count of the removal, and no allocation in a steady cycle.
#include "qvmrph/mrph_engine.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvfs/repr/at_lt44.h"
#include "qvltk/sentence_token.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"

namespace {

// One pool of the engine seen through untyped get and release calls.
struct Pool {
    // Goes into SCOPED_TRACE, so a check that fails inside a loop over the pools says which pool
    // it was.
    const char *name;
    // Keys such as the alphabet or the tokenizer are already bound inside the callable, so a loop
    // needs only the engine.
    std::function<void *(mrph_engine *)> get;
    // Casts the pointer back to the type this entry's get handed out, so a pointer may only go to
    // the release of the same entry.
    std::function<void(mrph_engine *, void *)> release;
};

// Each test starts with a new engine, two alphabets without a common word and one tokenizer. The
// alphabets and the tokenizer serve as pool keys, and they have to outlive the engine whose pooled
// objects were made for them.
class MrphEngine : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_EQ(register_qvtkzo_kinds(), 1);
        alphabet_ = words_alphabet({"cat", "dog"});
        other_ = words_alphabet({"sun"});
        tk_ = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[a-z]"));
        e_ = init_mrph_engine();
        ASSERT_NE(e_, nullptr);
    }
    void TearDown() override
    {
        // Null here when a test has already removed the engine itself.
        rm_mrph_engine(e_, 0);   // the pools let go of the alphabets and the tokenizer first
        rm_tokenizer_o(tk_, 0);
        rm_alph_o(alphabet_, 0);
        rm_alph_o(other_, 0);
    }

    // The caller owns the one use set on the result and gives it back with rm_alph_o under owner
    // 0, as TearDown does.
    static alph_o *words_alphabet(std::initializer_list<const char *> words)
    {
        hash_string *table = init_hash_string(20, 0);
        set_id_mapping_hash_string(table);   // letters numbered by id, so each has its text
        for (const char *w : words)
            add_if_absent_hash_string_id(w, table);
        alph_o *a = hash_string_to_alph_o(table);
        a->count = 1;   // the test's use: pooled automata take their own
        return a;
    }

    // The callables capture the pointers as they stand at the call, so the list is built only
    // after SetUp has filled the fixture. The fso entry passes the address of its own captured
    // copy of the alphabet pointer, which lives as long as the entry does.
    std::vector<Pool> pools()
    {
        alph_o *a = alphabet_;
        tokenizer_o *tk = tk_;
        return {
            {"ds", [](mrph_engine *e) -> void * { return get_ds_mrph_engine(e); },
             [](mrph_engine *e, void *p) { release_ds_mrph_engine(e, static_cast<d_string *>(p)); }},
            {"dl", [](mrph_engine *e) -> void * { return get_dl_mrph_engine(e); },
             [](mrph_engine *e, void *p) { release_dl_mrph_engine(e, static_cast<dl_tab *>(p)); }},
            {"dp", [](mrph_engine *e) -> void * { return get_dp_mrph_engine(e); },
             [](mrph_engine *e, void *p) { release_dp_mrph_engine(e, static_cast<dp_tab *>(p)); }},
            {"fso", [a](mrph_engine *e) -> void * { return get_fso_mrph_engine(e, 1, &a); },
             [](mrph_engine *e, void *p) { release_fso_mrph_engine(e, static_cast<fso *>(p)); }},
            {"at_lt44", [a](mrph_engine *e) -> void * { return get_at_lt44_mrph_engine(e, a); },
             [](mrph_engine *e, void *p) { release_at_lt44_mrph_engine(e, static_cast<at_lt44 *>(p)); }},
            {"sent_info", [tk](mrph_engine *e) -> void * { return get_sent_info_mrph_engine(e, tk); },
             [](mrph_engine *e, void *p) { release_sent_info_mrph_engine(e, static_cast<sent_info *>(p)); }},
            {"lset", [](mrph_engine *e) -> void * { return get_lset_mrph_engine(e); },
             [](mrph_engine *e, void *p) { release_lset_mrph_engine(e, static_cast<lset *>(p)); }},
            {"alph_cp", [a](mrph_engine *e) -> void * { return get_alph_cp_mrph_engine(e, a); },
             [](mrph_engine *e, void *p) { release_alph_cp_mrph_engine(e, static_cast<alph_o *>(p)); }},
        };
    }

    alph_o *alphabet_ = nullptr;
    alph_o *other_ = nullptr;
    tokenizer_o *tk_ = nullptr;
    mrph_engine *e_ = nullptr;
};

TEST_F(MrphEngine, EveryPoolHandsOutTheSameObjectAfterItsRelease)
{
    for (const Pool &pool : pools()) {
        SCOPED_TRACE(pool.name);
        void *first = pool.get(e_);
        ASSERT_NE(first, nullptr);
        // Taken while the first is still out, so the pool has to come up with another object.
        void *second = pool.get(e_);
        ASSERT_NE(second, nullptr);
        EXPECT_NE(first, second);
        pool.release(e_, first);
        // The second is still out, so only the released first can come back here.
        EXPECT_EQ(pool.get(e_), first);
        pool.release(e_, second);
        pool.release(e_, first);
    }
}

TEST_F(MrphEngine, AStrangersReleaseChangesNothing)
{
    mrph_engine *stranger = init_mrph_engine();
    for (const Pool &pool : pools()) {
        SCOPED_TRACE(pool.name);
        void *mine = pool.get(e_);
        // Uses the same alphabet and tokenizer as the engine under test, so the key matches and
        // only the owning engine differs.
        void *theirs = pool.get(stranger);
        pool.release(e_, theirs);            // not this pool's: ignored
        EXPECT_NE(pool.get(e_), mine);       // and mine is still out
        pool.release(stranger, theirs);
    }
    // Goes before TearDown drops the alphabet and tokenizer that its objects share.
    rm_mrph_engine(stranger, 0);
}

TEST_F(MrphEngine, StringsSetsAndSentencesComeBackEmptyTablesAsLeft)
{
    d_string *s = get_ds_mrph_engine(e_);
    strcpy_d_string(s, "left over");
    release_ds_mrph_engine(e_, s);
    // Identity is asserted first: an empty string proves a reset only if it is the very object
    // that held "left over".
    ASSERT_EQ(get_ds_mrph_engine(e_), s);
    EXPECT_STREQ(get_buff_d_string(s), "");

    lset *set = get_lset_mrph_engine(e_);
    const int32_t sequence[] = {4, 5, QV_END_OF_LIST};
    in_add_lset(set, sequence);
    release_lset_mrph_engine(e_, set);
    ASSERT_EQ(get_lset_mrph_engine(e_), set);
    EXPECT_EQ(nb_elts_lset(set), 0u);

    sent_info *si = get_sent_info_mrph_engine(e_, tk_);
    // The space is outside [a-z], so the text splits into "two" and "words". The count has to be
    // nonzero here for the zero after reuse to mean anything.
    EXPECT_EQ(tokenize_to_sent_info(si, "two words", tk_), 2u);
    release_sent_info_mrph_engine(e_, si);
    ASSERT_EQ(get_sent_info_mrph_engine(e_, tk_), si);
    EXPECT_EQ(nb_words_sent_info(si), 0u);

    // The two table pools do not clear: the 33 put at index 3 is still there after reuse, so
    // whoever takes a table must not count on fresh cells.
    dl_tab *numbers = get_dl_mrph_engine(e_);
    set_at_dl_tab(numbers, 3, 33);
    release_dl_mrph_engine(e_, numbers);
    ASSERT_EQ(get_dl_mrph_engine(e_), numbers);
    EXPECT_EQ(get_at_dl_tab(numbers, 3), 33);

    dp_tab *pointers = get_dp_mrph_engine(e_);
    // The fixture's address is just a handy non-null value to find again.
    call_set_at_dp_tab(pointers, 2, this);
    release_dp_mrph_engine(e_, pointers);
    ASSERT_EQ(get_dp_mrph_engine(e_), pointers);
    EXPECT_EQ(get_at_dp_tab(pointers, 2), this);
}

TEST_F(MrphEngine, KeyedPoolsReuseOnlyMatchingObjects)
{
    fso *one_band = get_fso_mrph_engine(e_, 1, &alphabet_);
    release_fso_mrph_engine(e_, one_band);
    // The released object is free but has another alphabet, so it is passed over and stays
    // available for the next line.
    EXPECT_NE(get_fso_mrph_engine(e_, 1, &other_), one_band);
    EXPECT_EQ(get_fso_mrph_engine(e_, 1, &alphabet_), one_band);

    at_lt44 *table = get_at_lt44_mrph_engine(e_, alphabet_);
    release_at_lt44_mrph_engine(e_, table);
    EXPECT_NE(get_at_lt44_mrph_engine(e_, other_), table);
    EXPECT_EQ(get_at_lt44_mrph_engine(e_, alphabet_), table);

    // Built from the same "[a-z]" as the fixture's tokenizer, so the check below shows that
    // records are matched by the tokenizer object and not by equal content.
    tokenizer_o *other_tk = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[a-z]"));
    sent_info *si = get_sent_info_mrph_engine(e_, tk_);
    release_sent_info_mrph_engine(e_, si);
    EXPECT_NE(get_sent_info_mrph_engine(e_, other_tk), si);
    EXPECT_EQ(get_sent_info_mrph_engine(e_, tk_), si);
    rm_mrph_engine(e_, 0);   // before the tokenizer its records were made for
    // Keeps TearDown from removing the engine a second time.
    e_ = nullptr;
    rm_tokenizer_o(other_tk, 0);
}

TEST_F(MrphEngine, AlphabetCopiesArePerSourceAndForgetTheirAdditions)
{
    alph_o *copy = get_alph_cp_mrph_engine(e_, alphabet_);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, alphabet_);
    EXPECT_EQ(get_object_type_alph_o(copy), ALPH_HASH_ALPH);
    alph_o *second = get_alph_cp_mrph_engine(e_, alphabet_);   // the first is still out
    alph_o *of_other = get_alph_cp_mrph_engine(e_, other_);
    EXPECT_NE(second, copy);
    EXPECT_NE(of_other, copy);
    EXPECT_NE(of_other, second);
    // Two copies of one source and one of the other. The count covers copies made, whether out or
    // released, so it is still 3 after the reuse below.
    EXPECT_EQ(e_->nb_copies, 3u);

    const uint32_t added = inAddString_alph_o(copy, "emu");
    ASSERT_NE(added, QV_NONE);
    EXPECT_EQ(inString_alph_o(copy, "emu", nullptr), added);
    EXPECT_EQ(inString_alph_o(alphabet_, "emu", nullptr), QV_NONE);   // the source is untouched

    release_alph_cp_mrph_engine(e_, copy);
    // The second copy of this source is still out, which leaves only the released one to hand
    // back.
    ASSERT_EQ(get_alph_cp_mrph_engine(e_, alphabet_), copy);
    EXPECT_EQ(inString_alph_o(copy, "emu", nullptr), QV_NONE);
    // The reset drops "emu" but keeps the source's words under the source's own numbers.
    EXPECT_EQ(inString_alph_o(copy, "cat", nullptr), inString_alph_o(alphabet_, "cat", nullptr));
    EXPECT_EQ(inString_alph_o(copy, "dog", nullptr), inString_alph_o(alphabet_, "dog", nullptr));
    EXPECT_EQ(e_->nb_copies, 3u);

    release_alph_cp_mrph_engine(e_, alphabet_);   // not a copy: nothing changes
    EXPECT_EQ(e_->nb_copies, 3u);
}

TEST_F(MrphEngine, RemovalHonoursOwnerAndUseCount)
{
    mrph_engine *e = init_mrph_engine();
    get_ds_mrph_engine(e);   // a string still out goes with the engine
    // Stands for three users: the refused call leaves 3, the next two give 2 and 1, and the last
    // one frees the engine, so the count is not read after it.
    e->count = 3;
    rm_mrph_engine(e, 7);    // not its owner
    EXPECT_EQ(e->count, 3u);
    rm_mrph_engine(e, 0);
    EXPECT_EQ(e->count, 2u);
    rm_mrph_engine(e, 0);
    EXPECT_EQ(e->count, 1u);
    rm_mrph_engine(e, 0);    // freed: the sanitizers see a leak otherwise
    rm_mrph_engine(nullptr, 0);
}

TEST_F(MrphEngine, ASteadyCycleAllocatesNothing)
{
    const std::vector<Pool> all = pools();
    auto cycle = [&] {
        // Holds one object of every pool at once; the shared index then returns each to the pool
        // it came from.
        std::vector<void *> out;
        for (const Pool &pool : all)
            out.push_back(pool.get(e_));
        for (size_t i = 0; i < all.size(); i++)
            all[i].release(e_, out[i]);
    };
    cycle();   // the first use makes the objects
    // Set up after the warm-up cycle, so the allocations of first use stay out of the count. The
    // vector in cycle grows in every round, yet zero is expected, so the count is not about its
    // memory.
    qv_test::FailNthAllocation counting(0);
    for (int round = 0; round < 5; round++)
        cycle();
    EXPECT_EQ(qv_test::alloc_calls(), 0u);
}

TEST_F(MrphEngine, CreationSurvivesAllocationFailures)
{
    qv_test::run_fault_loop([] { return init_mrph_engine(); }, [](mrph_engine *e) { rm_mrph_engine(e, 0); });
}

}   // namespace
