// The scratch pool of automaton objects: first-free reuse per kind, what comes back cleared.
#include <gtest/gtest.h>

#include <memory>

#include "qvfs/alph/alph_kinds.h"
#include "qvfs/algo/alp_dic_d143.h"
#include "qvfs/algo/p_engine.h"
#include "qvfs/core/fso.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "zade/alph_o.h"

namespace {

// Holds one count on an alphabet for the length of a scope: the constructor adds it and the
// destructor gives it back through rm_alph_o. Copying is deleted because a copy would give back a
// count it never took.
struct HeldAlphabet {
    explicit HeldAlphabet(alph_o *a) : a(a) { add_count_alph_o(a); }
    ~HeldAlphabet() { rm_alph_o(a, 0); }
    HeldAlphabet(const HeldAlphabet &) = delete;
    HeldAlphabet &operator=(const HeldAlphabet &) = delete;
    alph_o *a;
};

struct EngineDeleter {
    // Passes owner 0, the value a fresh engine carries, so that the release counts as the owner's
    // own.
    void operator()(p_engine *e) const { rm_p_engine(e, 0); }
};
using EnginePtr = std::unique_ptr<p_engine, EngineDeleter>;

// get, get, release the first, get: two different objects, then the first again.
template <typename T, typename Get, typename Release>
void expect_first_free_reuse(p_engine *e, Get get, Release release)
{
    T *first = get(e);
    T *second = get(e);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    // The second object stays busy, so the pool now has a freed slot before a used one, and a
    // search from the front must come back to it.
    release(e, first);
    EXPECT_EQ(get(e), first);
    release(e, first);
    release(e, second);
}

TEST(PEngine, EveryKindHandsOutTheFirstFreeObject)
{
    EnginePtr e(init_p_engine());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->count, 0u);
    EXPECT_EQ(e->owner, 0);
    expect_first_free_reuse<d_string>(e.get(), get_ds_p_engine, release_ds_p_engine);
    expect_first_free_reuse<dl_tab>(e.get(), get_dl_p_engine, release_dl_p_engine);
    expect_first_free_reuse<plmr>(e.get(), get_plmr_p_engine, release_plmr_p_engine);
    expect_first_free_reuse<lset>(e.get(), get_lset_p_engine, release_lset_p_engine);
    expect_first_free_reuse<slp>(e.get(), get_slp_p_engine, release_slp_p_engine);
    expect_first_free_reuse<hash_long>(e.get(), get_hash_long_p_engine, release_hash_long_p_engine);
    expect_first_free_reuse<lstack>(e.get(), get_lstack_p_engine, release_lstack_p_engine);

    // Declared after the engine, so destroyed before it: this count is given back while the pool
    // still holds automata made over the alphabet.
    HeldAlphabet bytes(get_alp_ascii_alph_o(0));
    alph_o *alphabets[] = {bytes.a};
    expect_first_free_reuse<fso>(e.get(), [&](p_engine *p) { return get_fso_p_engine(p, 1, alphabets); },
                                 release_fso_p_engine);
    expect_first_free_reuse<at_lt44>(e.get(), [&](p_engine *p) { return get_at_lt44_p_engine(p, bytes.a); },
                                     release_at_lt44_p_engine);
    // This automaton stays checked out while the transX objects are tried, since each of those is
    // asked for with it.
    fso *f = get_fso_p_engine(e.get(), 1, alphabets);
    // T is void here; the helper only compares addresses and never looks into the objects.
    expect_first_free_reuse<void>(e.get(), [&](p_engine *p) { return get_transX_p_engine(p, f); },
                                  release_transX_p_engine);
    release_fso_p_engine(e.get(), f);
}

TEST(PEngine, StringsComeBackEmptyTablesAsReleased)
{
    EnginePtr e(init_p_engine());
    d_string *s = get_ds_p_engine(e.get());
    strcpy_d_string(s, "full of text");
    release_ds_p_engine(e.get(), s);
    d_string *again = get_ds_p_engine(e.get());
    EXPECT_EQ(again, s);
    EXPECT_EQ(again->length, 0u);

    dl_tab *t = get_dl_p_engine(e.get());
    set_at_dl_tab(t, 3, 42);
    release_dl_p_engine(e.get(), t);
    EXPECT_EQ(get_dl_p_engine(e.get()), t);
    EXPECT_EQ(get_at_dl_tab(t, 3), 42);   // the caller empties it

    // A foreign object is not found: the pool's own stays busy.
    d_string *foreign = init_d_string(10);
    // Had the pool taken the stranger in, the next get could return it, and the free below would
    // leave the pool with a dangling pointer.
    release_ds_p_engine(e.get(), foreign);
    EXPECT_NE(get_ds_p_engine(e.get()), foreign);
    free_d_string(foreign);
}

TEST(PEngine, AutomataOverIntAlphabetsAreSharedDictionariesAreNot)
{
    EnginePtr e(init_p_engine());
    HeldAlphabet int1(new_alp_int_alph_o(ALP_INT_PLAIN));
    HeldAlphabet int2(new_alp_int_alph_o(ALP_INT_PLAIN));
    alph_o *first_ints[] = {int1.a, int1.a};
    alph_o *other_ints[] = {int2.a, int2.a};
    fso *f = get_fso_p_engine(e.get(), 2, first_ints);
    ASSERT_NE(f, nullptr);
    release_fso_p_engine(e.get(), f);
    // Released under int1 and asked for under int2, it still matches: two different objects of the
    // same int kind are enough for reuse.
    EXPECT_EQ(get_fso_p_engine(e.get(), 2, other_ints), f);
    release_fso_p_engine(e.get(), f);

    HeldAlphabet dic1(new_alp_dic_d143_alph_o(100));
    HeldAlphabet dic2(new_alp_dic_d143_alph_o(100));
    alph_o *first_dic[] = {dic1.a};
    alph_o *other_dic[] = {dic2.a};
    fso *d = get_fso_p_engine(e.get(), 1, first_dic);
    ASSERT_NE(d, nullptr);
    release_fso_p_engine(e.get(), d);
    // d is free at this point, yet the other dictionary object gets a new automaton; d comes back
    // when its own dictionary is asked for again.
    fso *d2 = get_fso_p_engine(e.get(), 1, other_dic);
    ASSERT_NE(d2, nullptr);
    EXPECT_NE(d2, d);
    EXPECT_EQ(get_fso_p_engine(e.get(), 1, first_dic), d);
    release_fso_p_engine(e.get(), d);
    release_fso_p_engine(e.get(), d2);

    // The at_lt44 pool goes by the alphabet object itself.
    at_lt44 *a = get_at_lt44_p_engine(e.get(), int1.a);
    release_at_lt44_p_engine(e.get(), a);
    EXPECT_NE(get_at_lt44_p_engine(e.get(), int2.a), a);
}

TEST(PEngine, ForeignOwnerOfASharedEngineChangesNothing)
{
    // A plain pointer, because the test itself makes every release: owner 9 leaves the count at 2,
    // owner 7 takes it to 1, and the last call frees the engine.
    p_engine *e = init_p_engine();
    e->count = 2;
    e->owner = 7;
    rm_p_engine(e, 9);
    EXPECT_EQ(e->count, 2u);
    rm_p_engine(e, 7);
    EXPECT_EQ(e->count, 1u);
    d_string *s = get_ds_p_engine(e);   // still usable, and freed with it
    EXPECT_NE(s, nullptr);
    rm_p_engine(e, 0);
}

}   // namespace
