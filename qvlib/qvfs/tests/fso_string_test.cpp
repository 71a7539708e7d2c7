// String automata: texts cut into tokens or bytes and looked up in the bands' alphabets,
// texts longer than the first letter room, the stored form and its damaged copies, the
// byte-string form, and both taken by a generic algorithm (the union).
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvfs/alph/alph_kinds.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/algo/fso_membership.h"
#include "qvfs/repr/fso_string.h"
#include "qvfs/algo/fso_union.h"
#include "qvfs/core/props.h"
#include "qvfs/tests/qvfs_test_support.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"

namespace {

// unique_ptr calls its deleter only for a pointer that is not null, so a refused text, which gives
// null, can be held in an FsoPtr without a check.
struct FsoDeleter {
    void operator()(fso *f) const { rm_fsobject(f); }
};
using FsoPtr = std::unique_ptr<fso, FsoDeleter>;

// A word alphabet the test holds one use of.
struct Words {
    // Letters follow the order of the texts, starting at 0: {"a", "b"} gives a = 0 and b = 1, and
    // the expected paths below count on it. The identity mapping is set while the table is still
    // empty.
    explicit Words(std::initializer_list<const char *> texts)
    {
        hash_string *table = init_hash_string(16, 1);
        set_id_mapping_hash_string(table);
        a = hash_string_to_alph_o(table);
        // The test's own use keeps the alphabet alive when an automaton over it is released. The
        // destructor gives this use back.
        add_count_alph_o(a);
        for (const char *t : texts)
            inAddString_alph_o(a, t);
    }
    ~Words() { rm_alph_o(a, 0); }
    // Copying is ruled out because two objects would each give back the single use taken in the
    // constructor.
    Words(const Words &) = delete;
    Words &operator=(const Words &) = delete;
    alph_o *a;
};

// The letters of the one path, position by position, each band's letter joined by ",".
std::vector<std::string> path_of(fso *f)
{
    std::vector<std::string> path;
    // A representation may leave the spaceDim slot empty; it is then read as having one band.
    const uint32_t dim = f->slots.spaceDim != nullptr ? f->slots.spaceDim(f) : 1;
    std::vector<uint32_t> L(dim);
    fso_trans_iterator t(f);
    uint32_t s = 0;
    // Follows the chain: s moves on at the end of each round, so first(s) starts at the next
    // state, and the walk ends at a state without transitions.
    for (void *x = t.first(s); x != nullptr; x = t.first(s)) {
        f->slots.labelsX(f, L.data(), x);
        std::string tuple;
        for (uint32_t b = 0; b < dim; b++)
            tuple += (b > 0 ? "," : "") + std::to_string(L[b]);
        path.push_back(tuple);
        const uint32_t to = f->slots.arrStateX(f, x);
        EXPECT_EQ(to, s + 1);
        // nextTransX moves the cursor, so the letters and the target state have to be read before
        // this call.
        EXPECT_EQ(f->slots.nextTransX(f, x), nullptr);   // one transition per state
        s = to;
    }
    // The walk has to end in the last state. Together with the check that each step goes from s to
    // s + 1, this shows that no state lies off the path.
    EXPECT_EQ(s + 1, f->nb_states);
    EXPECT_EQ(f->slots.stateType(f, s), STR_FSO_FINAL);
    return path;
}

TEST(StrFso, TokensGoToTheBandsInTurn)
{
    Words left({"a", "b"}), right({"x", "y"});
    alph_o *bands[] = {left.a, right.a};
    struct Case {
        const char *text;
        std::vector<std::string> path;   // null result when empty and refused
        uint32_t remainder;
        bool refused;
    };
    // Tokens are dealt to the bands in turn. In "a:x/b" the tokens a and x fill one position, 0,0,
    // and b is left over, so the path has one step and the remainder is 1. A token that its band
    // does not know refuses the whole text and does not just shorten it.
    const Case cases[] = {
        {"a:x/b:y", {"0,0", "1,1"}, 0, false},
        {"a:x/b", {"0,0"}, 1, false},
        {"", {}, 0, false},              // one state, final, no transition
        {"a:z", {}, 0, true},            // z is not a letter of band 1
        {"a::x", {}, 0, true},           // the empty token is looked up like any other
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Starts at a value that no case expects, so a remainder that is never written would be
        // noticed.
        uint32_t remainder = 99;
        FsoPtr f(string_to_fso_buff(nullptr, c.text, ':', '/', 2, bands, &remainder));
        if (c.refused) {
            EXPECT_EQ(f, nullptr);
            continue;
        }
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(path_of(f.get()), c.path);
        EXPECT_EQ(remainder, c.remainder);
        EXPECT_EQ(f->nb_transitions, c.path.size());
        // The variant with a lent buffer, here given none, must build the same path. It has no way
        // to report leftover tokens.
        FsoPtr alone(string_to_fso(nullptr, 0, c.text, ':', '/', 2, bands));
        EXPECT_EQ(path_of(alone.get()), c.path);
    }
}

TEST(StrFso, BytesOfACharacterBandAreLettersEvenWhenAbsent)
{
    alph_o *bytes = get_alp_ascii_alph_o(0);
    add_count_alph_o(bytes);
    FsoPtr f(string_to_fso_buff(nullptr, "ab", ':', '/', 1, &bytes, nullptr));   // one CHAR band: bytes
    EXPECT_EQ(path_of(f.get()), (std::vector<std::string>{"97", "98"}));
    Words words({"a"});
    // With both separators '\0' the text is cut into bytes. The word alphabet has "a" as letter 0
    // but no "b", and here the absent letter is kept as QV_NONE, whereas the token form refuses
    // the text.
    FsoPtr g(string_to_fso_buff(nullptr, "ab", '\0', '\0', 1, &words.a, nullptr));
    EXPECT_EQ(path_of(g.get()), (std::vector<std::string>{"0", std::to_string(QV_NONE)}));
    // Both interfaces find the one transition of a state by its letter.
    void *t = f->slots.getTransX(f.get());
    EXPECT_NE(f->slots.firstTransLetX(f.get(), t, 1, 'b', 0), nullptr);
    EXPECT_EQ(f->slots.firstTransLetX(f.get(), t, 1, 'a', 0), nullptr);
    f->slots.freeTransX(f.get(), t);
    // Transitions are numbered from 1, and number n leaves state n - 1: the a from state 0 is
    // transition 1 and the b from state 1 is transition 2.
    EXPECT_EQ(f->slots.firstTransLet(f.get(), 0, 'a', 0), 1u);
    EXPECT_EQ(f->slots.label(f.get(), f->slots.firstTrans(f.get(), 1), 0), static_cast<uint32_t>('b'));
    d_string *text = init_d_string(4);
    f->slots.vlabel(text, f.get(), 2, 0);
    EXPECT_STREQ(get_buff_d_string(text), "b");
    free_d_string(text);
    rm_alph_o(bytes, 0);
}

TEST(StrFso, LongTextsGrowTheLetterRoom)
{
    // Past the first room of 1,000 cells, in both modes and through a refill.
    alph_o *bytes = get_alp_ascii_alph_o(0);
    add_count_alph_o(bytes);
    // With a first room of 1,000 cells this makes 3,007 letters. The single z at the end shows
    // whether the last cell survived the growth, which a row of equal letters could not.
    std::string text(3 * STR_FSO_FIRST_CELLS + 7, 'q');
    text.back() = 'z';
    FsoPtr f(string_to_fso_buff(nullptr, text.c_str(), ' ', '\0', 1, &bytes, nullptr));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->nb_states, text.size() + 1);
    // Transition numbers start at 1, so the length of the text is the number of the last
    // transition.
    EXPECT_EQ(f->slots.label(f.get(), static_cast<uint32_t>(text.size()), 0), static_cast<uint32_t>('z'));
    Words words({"w", "v"});
    std::string tokens;
    for (int i = 0; i < 1500; i++)
        tokens += i % 2 == 0 ? "w " : "v ";
    // The loop leaves a separator at the end; this token follows it, so no empty token remains to
    // be looked up. That makes 1,500 + 1 = 1,501 tokens.
    tokens += "v";
    FsoPtr g(string_to_fso_buff(nullptr, tokens.c_str(), ' ', '\n', 1, &words.a, nullptr));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->nb_transitions, 1501u);
    // A refill returns the automaton it was given, so the result must not be put in a second
    // FsoPtr. The path afterwards has two steps, with nothing left of the 1,501 before.
    ASSERT_EQ(string_to_fso_buff(g.get(), "w v", ' ', '\n', 1, &words.a, nullptr), g.get());
    EXPECT_EQ(path_of(g.get()), (std::vector<std::string>{"0", "1"}));
    // A lent buffer too small for the text is not written past.
    int32_t small[4];
    FsoPtr h(string_to_fso(small, 4, tokens.c_str(), ' ', '\n', 1, &words.a));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->nb_transitions, 1501u);
    rm_alph_o(bytes, 0);
}

TEST(StrFso, OnlyAStringAutomatonIsRefilled)
{
    qv_test::ErrorRecorder errors;
    FsoPtr other(at_l13_to_fsobject(init_at_l13(2)));
    // The bands are null here, so the refusal has to rest on the type of the automaton alone.
    EXPECT_EQ(string_to_fso_buff(other.get(), "a", ' ', '\n', 1, nullptr, nullptr), nullptr);
    EXPECT_EQ(errors.last(), "The fso in string_to_fso_buff has to be of type STR_FSO");
}

TEST(StrFso, StoredFormReadsBackAndDamageIsReported)
{
    Words left({"a", "b"}), right({"x", "y"});
    alph_o *bands[] = {left.a, right.a};
    FsoPtr f(string_to_fso_buff(nullptr, "a:x/b:y", ':', '/', 2, bands, nullptr));
    const std::string stored = qv_test::bytes_written_by([&](FILE *out) { return f->slots.write(f.get(), out); });
    // Seven 4-byte words: the type, the length of 2 positions, the 2 bands, and then the letters
    // position by position, 0,0 and 1,1.
    EXPECT_EQ(stored, qv_test::le32(99953) + qv_test::le32(2) + qv_test::le32(2) + qv_test::le32(0) +
                          qv_test::le32(0) + qv_test::le32(1) + qv_test::le32(1));
    FsoPtr back(qv_test::read_from_bytes(stored, [](FILE *in) { return read_fsobject(in); }));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(path_of(back.get()), path_of(f.get()));
    EXPECT_EQ(back->slots.getAlph(back.get(), 1), nullptr);   // alphabets are not stored
    back->slots.setAlph(back.get(), 1, right.a);
    EXPECT_EQ(back->slots.getAlph(back.get(), 1), right.a);

    qv_test::ErrorRecorder errors;
    // The first copy loses 2 of its 28 bytes and so ends inside the last letter. In the last one
    // the length times the number of bands does not fit in 32 bits, so a size computed in that
    // width would be wrong.
    const std::string damaged[] = {
        stored.substr(0, stored.size() - 2),                                            // cut letters
        qv_test::le32(99953) + qv_test::le32(1),                                        // cut header
        qv_test::le32(99953) + qv_test::le32(-1) + qv_test::le32(1),                   // negative length
        qv_test::le32(99953) + qv_test::le32(1) + qv_test::le32(0),                    // no band
        qv_test::le32(99953) + qv_test::le32(0x7fffffff) + qv_test::le32(0x7fffffff),  // far beyond the file
    };
    for (const std::string &bytes : damaged) {
        // Taken anew for each copy, so every damaged form has to report an error of its own and
        // cannot pass on an earlier one.
        const size_t before = errors.count();
        EXPECT_EQ(qv_test::read_from_bytes(bytes, [](FILE *in) { return read_fsobject(in); }), nullptr);
        EXPECT_GT(errors.count(), before);
    }
}

TEST(StringFso, BytesOfTheTextAreTheLetters)
{
    string_fso *s = init_string_fso();
    ASSERT_EQ(set_string_string_fso(s, "ab"), 1);
    // From here f is what the test releases, while s stays in use for changing the text further
    // down and is not released separately.
    FsoPtr f(string_fso_to_fsobject(s));
    EXPECT_EQ(f->nb_states, 3u);
    EXPECT_EQ(path_of(f.get()), (std::vector<std::string>{"97", "98"}));
    void *t = f->slots.getTransX(f.get());
    ASSERT_NE(f->slots.firstTransLetX(f.get(), t, 1, 'b', 0), nullptr);
    // firstTransLetX moved the cursor t itself, so t can be asked for the target state directly.
    EXPECT_EQ(f->slots.arrStateX(f.get(), t), 2u);
    EXPECT_EQ(f->slots.firstTransLetX(f.get(), t, 1, 'a', 0), nullptr);
    f->slots.freeTransX(f.get(), t);
    uint32_t state = QV_NONE;
    EXPECT_EQ(is_det_fso(f.get(), &state), 1);   // a generic walk that copies cursors
    // A longer text replaces it; the text room grows.
    const std::string long_text(1000, 'k');
    ASSERT_EQ(set_string_string_fso(s, long_text.c_str()), 1);
    EXPECT_EQ(s->length, 1000u);
    // A new automaton of the same kind starts with the empty text and takes nothing from the 1,000
    // letters: one state, which is final.
    FsoPtr fresh(f->slots.init_new_fso(f.get()));
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->nb_states, 1u);
    EXPECT_EQ(fresh->slots.stateType(fresh.get(), 0), STR_FSO_FINAL);
}

TEST(StrFso, GenericUnionTakesAStringAutomaton)
{
    alph_o *bytes = get_alp_ascii_alph_o(0);
    add_count_alph_o(bytes);
    FsoPtr s(string_to_fso_buff(nullptr, "ab", '\0', '\0', 1, &bytes, nullptr));
    at_l13 *a = init_at_l13(4);
    // State 0 has to exist before the path is added from it. The path "ac" then brings states 1
    // and 2, the last of type 5.
    add_state_atl13(a);
    add_path_tree_atl13(a, 0, "ac", 5);
    FsoPtr w(at_l13_to_fsobject(a));
    FsoPtr u(union_fso(s.get(), w.get()));
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->nb_states, 4u);   // (0,0) (1,1) (2,-) (-,2)
    // The order of the last two states is left open, so their types are summed: one comes from
    // "ab" and is STR_FSO_FINAL, the other from "ac" and is 5.
    EXPECT_EQ(u->slots.stateType(u.get(), 2) + u->slots.stateType(u.get(), 3), STR_FSO_FINAL + 5);
    rm_alph_o(bytes, 0);
}

}   // namespace
