// Tests of regular-expression trees compiled into byte automata.
#include "qvstd/file_cookies.h"
#include "qvltk/treg_build_nfa.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "qvfs/repr/at_l13.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/algo/fso_membership.h"
#include "qvfs/core/props.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvltk/treg_class.h"
#include "qvltk/treg_context.h"
#include "qvltk/treg_tree.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

namespace {

// Trees written in code, as the grammar's actions would build them.
struct tree_maker {
    // Owned by the struct and freed by its destructor. Node 0 is there from the start, so the
    // first node a test makes gets id 1.
    treg_tree *t = init_treg_tree();
    ~tree_maker() { rm_treg_tree(t, 0); }
    uint32_t text(const std::string &s) { return create_single_treg_tree(t, TREG_TEXT, s.data(), s.size(), "text"); }
    uint32_t set(const std::string &s) { return create_single_treg_tree(t, TREG_REGSET, s.data(), s.size(), "regset"); }
    uint32_t notset(const std::string &s)
    {
        return create_single_treg_tree(t, TREG_NOTREGSET, s.data(), s.size(), "notregset");
    }
    uint32_t special(const std::string &s) { return create_single_treg_tree(t, TREG_SPECIAL, s.data(), s.size(), "text"); }
    uint32_t file(const std::string &s) { return create_single_treg_tree(t, TREG_FILE, s.data(), s.size(), "text"); }
    uint32_t cat(uint32_t a, uint32_t b) { return create_cat_treg_tree(t, a, b); }
    uint32_t alt(uint32_t a, uint32_t b) { return make_or_treg_tree(t, a, b); }
    uint32_t op(int32_t kind, uint32_t a) { return join_1_treg_tree(t, kind, a); }
    uint32_t num(uint32_t a, const char *min, const char *max) { return join_num_treg_tree(t, a, min, max); }
    uint32_t group(uint32_t a)
    {
        // A capturing group is the operand between two literal bytes, 0x11 and 0x12. The compiled
        // automaton reads those bytes as ordinary letters, so a word matches only if it carries
        // them.
        return cat(cat(text(std::string(1, '\x11')), a), text(std::string(1, '\x12')));
    }
    fso *compile(uint32_t top, const treg_context *c = nullptr)
    {
        // Closing hangs the expression under node 0, where compilation starts, so it has to come
        // first. The check is EXPECT because ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_EQ(close_tree_treg_tree(t, top), 1);
        return treg_compile_tree(t, c);
    }
};

struct fso_holder {
    fso *f;
    ~fso_holder() { rm_fsobject(f); }
    // The word is passed as a C string, so it ends at its first NUL byte; a word holding byte 0
    // cannot be tested here.
    bool accepts(const std::string &w) const { return isin_asword_det_fso(f, w.c_str()) != QV_NONE; }
    props *p() const { return f->slots.props(f); }
};

TEST(TregTree, ConcatenationsFlattenAndListingNamesEveryNode)
{
    tree_maker m;
    // Named variables fix the order of creation, hence the ids 1 and 2 that the listing check
    // relies on. Nested calls as arguments would leave that order to the compiler.
    const uint32_t a = m.text("a");
    const uint32_t b = m.text("b");
    const uint32_t ab = m.cat(a, b);
    const uint32_t c = m.cat(ab, m.op(TREG_STAR, m.special("\\d")));
    ASSERT_NE(c, QV_NONE);
    // Joining the star to an existing concatenation adds a third child to it instead of nesting:
    // a, b, \d*.
    EXPECT_EQ(get_node_treg_tree(m.t, c)->children.size(), 3u);
    ASSERT_EQ(close_tree_treg_tree(m.t, c), 1);
    char *buf = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&buf, &size);
    display_treg_tree(out, m.t);
    // The stream must be closed before buf is read: open_memstream brings buf and size up to date
    // only on a flush or close. The buffer then belongs to the caller, hence the free below.
    p_fclose(out);
    const std::string listing(buf, size);
    free(buf);
    EXPECT_NE(listing.find("NODE 0 (NB_CHLD=1)<Unknown token type>:->" + std::to_string(c) + ";\n"), std::string::npos);
    EXPECT_NE(listing.find("CAT:->1;->2;->"), std::string::npos);
    EXPECT_NE(listing.find("SPECIAL CHAR: \\d:\n"), std::string::npos);
    EXPECT_NE(listing.find("STAR:->"), std::string::npos);
    clear_treg_tree(m.t);
    // Clearing keeps node 0 and drops the rest, so ids handed out earlier no longer name a node
    // and building on them gives QV_NONE.
    EXPECT_EQ(nb_nodes_treg_tree(m.t), 1u);
    EXPECT_EQ(expression_treg_tree(m.t), QV_NONE);
    EXPECT_EQ(m.cat(1, 2), QV_NONE);   // ids of nodes cleared away
}

TEST(TregCompile, ChainsAndAlternativesHaveTheirPlainShape)
{
    tree_maker m;
    fso_holder abc{m.compile(m.text("abc"))};
    ASSERT_NE(abc.f, nullptr);
    // One state before each letter and one after the last: three letters give four states and
    // three transitions.
    EXPECT_EQ(abc.f->nb_states, 4u);
    EXPECT_EQ(nb_transitions_fsobject(abc.f), 3u);
    EXPECT_EQ(isin_asword_det_fso(abc.f, "abc"), 5u);
    EXPECT_FALSE(abc.accepts("ab"));

    tree_maker n;
    fso_holder ab{n.compile(n.alt(n.text("a"), n.text("b")))};
    ASSERT_NE(ab.f, nullptr);
    EXPECT_EQ(nb_transitions_fsobject(ab.f), 2u);
    EXPECT_TRUE(ab.accepts("a"));
    EXPECT_TRUE(ab.accepts("b"));
    EXPECT_FALSE(ab.accepts(""));
    EXPECT_EQ(ab.p()->deterministic, PROP_YES);
}

TEST(TregCompile, CapturingGroupsMatchTheirMarkBytes)
{
    tree_maker m;
    fso_holder g{m.compile(m.group(m.text("a")))};
    ASSERT_NE(g.f, nullptr);
    // The literal is split because a hex escape takes every hex digit that follows: written in one
    // piece, "\x11a" would be a single escape.
    EXPECT_TRUE(g.accepts("\x11" "a\x12"));
    EXPECT_FALSE(g.accepts("a"));
}

// One row: which anchors the tree carries, whether the context ignores them, a word that must
// match, one that must not, and the expected anchor_letters property.
struct anchor_case {
    int start, end, ignore;
    const char *accepted;
    const char *refused;
    int letters;
};

TEST(TregCompile, AnchorsBecomeLettersTwoAndThreeUnlessIgnored)
{
    const anchor_case cases[] = {
        {1, 0, 0, "\x02" "a", "a", 1},
        {0, 1, 0, "\x02" "a\x03", "\x02" "a", 1},
        {1, 1, 0, "\x02" "a\x03", "a\x03", 1},
        {1, 1, 1, "a", "\x02" "a", 0},
        {0, 0, 0, "a", "\x02" "a", 0},
    };
    for (const anchor_case &c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + std::to_string(c.end) + std::to_string(c.ignore));
        treg_context *ctx = init_treg_context();
        set_ignore_anchors_treg_context(ctx, c.ignore);
        tree_maker m;
        set_start_anchor_treg_tree(m.t, c.start);
        set_end_anchor_treg_tree(m.t, c.end);
        fso_holder h{m.compile(m.text("a"), ctx)};
        ASSERT_NE(h.f, nullptr);
        EXPECT_TRUE(h.accepts(c.accepted));
        EXPECT_FALSE(h.accepts(c.refused));
        EXPECT_EQ(h.p()->anchor_letters, c.letters);
        // When anchors are ignored the properties forget them too: row {1, 1, 1} sets both on the
        // tree, yet expects 0 for both here and accepts the bare "a".
        EXPECT_EQ(h.p()->start_anchor, c.ignore ? 0 : c.start);
        EXPECT_EQ(h.p()->end_anchor, c.ignore ? 0 : c.end);
        EXPECT_EQ(h.p()->pruned, PROP_UNKNOWN);
        // The context goes before the tree and the automaton, which are destroyed at the end of
        // the loop body; neither may need it by then.
        rm_treg_context(ctx, 0);
    }
}

struct count_case {
    const char *operand;   // "a", "ab" or "a+"
    const char *min, *max;
    std::vector<std::string> accepted, refused;
};

TEST(TregCompile, CountedRepetitionAcceptsExactlyItsRange)
{
    // The bounds are text, with "infinity" for no upper limit. A range such as {3,2} is not an
    // error: it compiles to an automaton that accepts nothing, whereas {0,0} accepts just the
    // empty word. The "ab" rows check that the whole operand repeats, not its last letter.
    const count_case cases[] = {
        {"a", "2", "3", {"aa", "aaa"}, {"", "a", "aaaa"}},
        {"a", "2", "infinity", {"aa", "aaa", "aaaaaaa"}, {"", "a"}},
        {"a", "0", "0", {""}, {"a"}},
        {"a", "3", "2", {}, {"", "aa", "aaa"}},
        {"a", "0", "infinity", {"", "a", "aaa"}, {"b"}},
        {"a", "1", "infinity", {"a", "aa"}, {""}},
        {"a", "0", "2", {"", "a", "aa"}, {"aaa"}},
        {"a", "2", "2", {"aa"}, {"a", "aaa"}},
        {"ab", "2", "3", {"abab", "ababab"}, {"ab", "aba", "abababab"}},
        {"ab", "3", "infinity", {"ababab", "abababab"}, {"abab"}},
        {"a+", "2", "2", {"aa", "aaaa"}, {"a", ""}},
        {"a+", "0", "1", {"", "a", "aaa"}, {"b"}},
    };
    for (const count_case &c : cases) {
        SCOPED_TRACE(std::string(c.operand) + "{" + c.min + "," + c.max + "}");
        tree_maker m;
        const std::string operand = c.operand;
        // "a+" is the one operand built with an operator node. Each of its copies may take several
        // letters, so "a+" counted exactly twice accepts "aaaa", for example as "aaa" then "a".
        const uint32_t arg = operand == "a+" ? m.op(TREG_PLUS, m.text("a")) : m.text(operand);
        fso_holder h{m.compile(m.num(arg, c.min, c.max))};
        ASSERT_NE(h.f, nullptr);
        for (const std::string &w : c.accepted)
            EXPECT_TRUE(h.accepts(w)) << w;
        for (const std::string &w : c.refused)
            EXPECT_FALSE(h.accepts(w)) << w;
    }
}

TEST(TregCompile, StarPlusAndOptionalOverGroups)
{
    tree_maker m;
    // (?:ab)*c?d+
    const uint32_t e = m.cat(m.cat(m.op(TREG_STAR, m.text("ab")), m.op(TREG_QMARK, m.text("c"))),
                             m.op(TREG_PLUS, m.text("d")));
    fso_holder h{m.compile(e)};
    ASSERT_NE(h.f, nullptr);
    for (const char *w : {"d", "abcd", "ababddd", "cd"})
        EXPECT_TRUE(h.accepts(w)) << w;
    // "ad" fails because the star repeats "ab" as a unit, "ccd" because the optional part occurs
    // at most once, and the others because at least one d is required.
    for (const char *w : {"", "ab", "abc", "ccd", "ad"})
        EXPECT_FALSE(h.accepts(w)) << w;
}

// Tells whether a 256-entry class table contains byte 0 or one of the reserved bytes 16 to 20,
// which the class tables must leave out.
bool any_reserved_or_nul(const unsigned char *tab)
{
    if (tab[0])
        return true;
    for (uint32_t b = 16; b <= 20; b++)
        if (tab[b])
            return true;
    return false;
}

TEST(TregClass, NegatedClassesKeepReservedBytesAndControlsOut)
{
    unsigned char tab[256];
    // Of the 255 non-NUL bytes, the class loses 'a' and the five reserved ones, leaving 249.
    EXPECT_EQ(set_tab_regset_treg(tab, "[^a]", nullptr), 255 - 1 - 5);
    EXPECT_FALSE(any_reserved_or_nul(tab));
    EXPECT_EQ(tab['a'], 0);
    EXPECT_EQ(tab[1], 1);

    treg_context *c = init_treg_context();
    // With this flag a negated class also drops control bytes such as 1, 31 and 127, but tab (9)
    // and carriage return (13) stay in.
    set_ignore_control_chars_treg_context(c, 1);
    set_tab_regset_treg(tab, "[^a]", c);
    EXPECT_FALSE(any_reserved_or_nul(tab));
    EXPECT_EQ(tab[1], 0);
    EXPECT_EQ(tab[31], 0);
    EXPECT_EQ(tab[127], 0);
    EXPECT_EQ(tab[9], 1);
    EXPECT_EQ(tab[13], 1);
    EXPECT_EQ(tab[255], 1);
    set_ignore_control_chars_treg_context(c, 0);
    set_tab_regset_treg(tab, "[^a]", c);
    EXPECT_EQ(tab[1], 1);
    rm_treg_context(c, 0);

    // Not negated: the class reader as tokenizers use it.
    EXPECT_EQ(set_tab_regset_treg(tab, "[a-c\\d]", nullptr), 13);
    EXPECT_EQ(set_tab_regset_treg(tab, "z", nullptr), 1);
}

TEST(TregClass, SpecialCharactersCoverTheWholeByteRangeLessReservedBytes)
{
    unsigned char tab[256];
    struct special_case {
        const char *text;
        int count;
        int member, non_member;
    };
    // Counts exclude byte 0 and the five reserved bytes: "." has 255 - 5 = 250, so it includes
    // newline, and \w has 26 + 26 + 10 + 1 = 63. \s takes form feed but not vertical tab. An
    // unknown escape such as \q yields an empty class.
    const special_case cases[] = {
        {".", 250, 255, 16},
        {"\\d", 10, '7', 'a'},
        {"\\D", 255 - 10 - 5, 255, '0'},
        {"\\w", 63, '_', '-'},
        {"\\W", 255 - 63 - 5, 255, 'z'},
        {"\\s", 5, '\f', '\v'},
        // Every byte up to 255, as "." and "\W" do; only whitespace and 16-20 stay out.
        {"\\S", 255 - 5 - 5, 255, ' '},
        {"\\e", 1, 27, 0},
        {"\\q", 0, 1000, 'q'},
    };
    for (const special_case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(set_tab_special_treg(tab, c.text), c.count);
        // A member of 1000 lies outside the table and marks a row with no member to check.
        if (c.member < 256) {
            EXPECT_EQ(tab[c.member], 1);
        }
        EXPECT_EQ(tab[c.non_member], 0);
        EXPECT_FALSE(any_reserved_or_nul(tab));
    }
    // The last row, \q, left the table empty. Since \S had set these top bytes two rows earlier,
    // this also shows that each call clears the table before filling it.
    for (int b = 253; b < 256; b++)
        EXPECT_EQ(tab[b], 0);
    set_tab_special_treg(tab, "\\S");
    for (int b = 253; b < 256; b++)
        EXPECT_EQ(tab[b], 1);
}

TEST(TregCompile, ClassesAndSpecialsNeverLabelReservedBytes)
{
    tree_maker m;
    // The set names bytes 16 to 20 outright, as \x10-\x14, and still no transition may carry them;
    // its other member, x, must survive. Class nodes hold the body without its brackets.
    fso_holder h{m.compile(m.alt(m.notset("a"), m.alt(m.special("\\S"), m.set("\\x10-\\x14x"))))};
    ASSERT_NE(h.f, nullptr);
    for (uint32_t b = 16; b <= 20; b++)
        EXPECT_FALSE(h.accepts(std::string(1, static_cast<char>(b))));
    EXPECT_TRUE(h.accepts("x"));
    EXPECT_TRUE(h.accepts("\xff"));
}

TEST(TregCompile, BadTreesFailWithAClearError)
{
    qv_test::ErrorRecorder errors;
    tree_maker m;
    // The tree accepts a node of unknown kind and closes normally; the failure appears only at
    // compilation.
    EXPECT_EQ(m.compile(create_single_treg_tree(m.t, 99, "x", 1, "text")), nullptr);
    EXPECT_TRUE(errors.any_contains("Unknown operator (99)"));

    tree_maker big;
    EXPECT_EQ(big.compile(big.num(big.text("a"), "70000", "infinity")), nullptr);
    EXPECT_TRUE(errors.any_contains("Repetition count above 65535"));
    tree_maker huge;
    // Each count is well under 65535, but nested they multiply: 8 letters x 1000 x 1000 is
    // 8,000,000, so the size limit refuses it rather than the count limit.
    EXPECT_EQ(huge.compile(huge.num(huge.num(huge.text("abcdefgh"), "1000", "1000"), "1000", "1000")), nullptr);
    EXPECT_TRUE(errors.any_contains("too large"));

    tree_maker empty;
    // Calls the compiler directly, skipping the helper's closing step, so the tree has no
    // expression under node 0.
    EXPECT_EQ(treg_compile_tree(empty.t, nullptr), nullptr);
}

class TregInclude : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_EQ(register_qvfs_kinds(), 1);
        at_l13 *a = init_at_l13(4);
        add_path_tree_atl13(a, 0, "xy", FSO_FINAL);
        ASSERT_EQ(mkdir(dir.at("inc").c_str(), 0700), 0);
        ASSERT_EQ(save_at_l13(dir.at("inc/xy").c_str(), a), 1);
        // The same automaton is saved inside and outside the include directory, so a refusal of
        // "../outside" or of the link comes from where the file lies, not from its content.
        ASSERT_EQ(save_at_l13(dir.at("outside").c_str(), a), 1);
        free_at_l13(a);
        ctx = init_treg_context();
    }
    void TearDown() override { rm_treg_context(ctx, 0); }
    // The tree dies when this returns, while the automaton lives on and belongs to the caller,
    // included part and all.
    fso *with_file(const std::string &name)
    {
        tree_maker m;
        return m.compile(m.cat(m.text("a"), m.file(name)), ctx);
    }
    qv_test::ScratchDir dir;
    treg_context *ctx = nullptr;
};

TEST_F(TregInclude, IncludedAutomatonIsCopiedUnderItsDirectory)
{
    ASSERT_EQ(set_include_dir_treg_context(ctx, dir.at("inc").c_str()), 1);
    fso_holder h{with_file("xy")};
    ASSERT_NE(h.f, nullptr);
    EXPECT_TRUE(h.accepts("axy"));
    EXPECT_FALSE(h.accepts("a"));
}

TEST_F(TregInclude, InclusionIsOffWithoutADirectoryAndRefusesEscapes)
{
    qv_test::ErrorRecorder errors;
    {
        fso_holder off{with_file("xy")};
        EXPECT_EQ(off.f, nullptr);
        EXPECT_TRUE(errors.any_contains("not enabled"));
    }
    ASSERT_EQ(set_include_dir_treg_context(ctx, dir.at("inc").c_str()), 1);
    ASSERT_EQ(symlink(dir.at("outside").c_str(), dir.at("inc/link").c_str()), 0);
    // The directory has to exist so that "sub/../xy" resolves to a real, permitted file; the name
    // is then refused for its form, not because it is missing.
    ASSERT_EQ(mkdir(dir.at("inc/sub").c_str(), 0700), 0);
    const std::string refused[] = {dir.at("inc/xy"), "../outside", "sub/../xy", "link", "sub", "missing",
                                   std::string("x\0y", 3), ""};
    for (const std::string &name : refused) {
        SCOPED_TRACE(name);
        // The recorder already holds messages from earlier names, so each refusal is checked by
        // growth of the count: it must report an error as well as return null.
        const size_t before = errors.count();
        fso_holder h{with_file(name)};
        EXPECT_EQ(h.f, nullptr);
        EXPECT_GT(errors.count(), before);
    }
    // A null directory switches inclusion off again, the state a new context starts in.
    set_include_dir_treg_context(ctx, nullptr);
    EXPECT_EQ(get_include_dir_treg_context(ctx), nullptr);
}

} // namespace
