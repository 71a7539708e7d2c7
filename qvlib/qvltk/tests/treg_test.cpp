// Tests of treg, the regular-expression compiler.
#include "qvltk/treg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvfs/repr/at_l13.h"
#include "qvfs/algo/at_l13_paths.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/algo/fso_membership.h"
#include "qvfs/core/props.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvltk/tlex.h"
#include "qvltk/tlex_builder.h"
#include "qvltk/treg_lang.h"
#include "qvltk/treg_tree.h"
#include "qvltk/ty.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

namespace {

// One engine for the whole program: the grammar's tables are built once.
treg_engine *engine()
{
    // The static is set up on the first call and shared by the tests that follow, along with
    // whatever state it keeps between compilations, such as the last parse error.
    static treg_engine *e = init_treg_engine();
    return e;
}

// Holds the automaton of one pattern for the length of a scope. f is null when the pattern does
// not compile, and p() dereferences it, so check f first wherever the pattern might be refused.
struct compiled {
    fso *f;
    explicit compiled(const char *pattern, const treg_context *c = nullptr)
        : f(regex_to_fso_treg(pattern, nullptr, c, engine()))
    {
    }
    // Also runs for a refused pattern, when f is null; the malformed patterns below rely on that.
    ~compiled() { rm_fsobject(f); }
    // The word goes in as a C string, so it ends at its first zero byte. Any result other than
    // QV_NONE counts as accepted.
    bool accepts(const std::string &w) const { return isin_asword_det_fso(f, w.c_str()) != QV_NONE; }
    props *p() const { return f->slots.props(f); }
};

// The tree a pattern parses into, as the listing shows it; "" when it does not parse.
std::string tree_of(const char *pattern)
{
    // The treg is borrowed from the engine and handed back on both outcomes. The nodes belong to
    // its tree, so their text is copied into out before the release.
    treg *r = get_reg_treg_engine(engine());
    std::string out;
    // The order matters: parsing runs only once the pattern has been taken in, and a failure of
    // either step leaves out empty.
    if (set_pattern_treg(r, pattern) && parse_pattern_treg(r, engine())) {
        const uint32_t top = expression_treg_tree(r->tree);
        const treg_node *n = get_node_treg_tree(r->tree, top);
        // Gives the top node as kind:text, then one bracketed entry for each direct child. Deeper
        // nodes are left out: "a|b|c" shows as "11: [1:a] [11:]", where the inner 11 holds b and c
        // without listing them.
        out = std::to_string(n->kind) + ":" + n->string;
        for (uint32_t c : n->children) {
            const treg_node *k = get_node_treg_tree(r->tree, c);
            out += " [" + std::to_string(k->kind) + ":" + k->string + "]";
        }
    }
    release_reg_treg_engine(engine(), r);
    return out;
}

struct tree_case {
    const char *pattern;
    std::string tree;
};

TEST(TregLanguage, PatternsParseIntoTheirTrees)
{
    // A plain group leaves two extra literals in the tree, \x11 before its content and \x12 after
    // it, while "(?:a)" leaves just the node of a. The hexadecimal and octal escapes end in the
    // same node: 0x41 and octal 101 are both 65, the letter A.
    const tree_case cases[] = {
        {"(a)", "10: [1:\x11] [1:a] [1:\x12]"},
        {"(?:a)", "1:a"},
        {"\\x41", "1:A"},
        {"\\101", "1:A"},
        {"\\x00", "1:"},
        {"\\q", "1:q"},
        {"\\.", "1:."},
        {"\\d", "12:\\d"},
        {".", "12:."},
        {"[a-z]", "5:a-z"},
        {"[^\\]x]", "6:\\]x"},
        {"abc", "10: [1:a] [1:b] [1:c]"},
        {"a|b|c", "11: [1:a] [11:]"},
        {"a{2,}", "16: [1:a]"},
        {"(?$dir/f.fsa)", "18:dir/f.fsa"},
        {"ab*", "10: [1:a] [3:]"},
    };
    for (const tree_case &c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(tree_of(c.pattern), c.tree);
    }
}

TEST(TregLanguage, MalformedPatternsDoNotParse)
{
    // The literal "a\x10" "b" is split because a hexadecimal escape takes every hex digit that
    // follows; unsplit, the b would become part of the escape. The list covers stacked
    // repetitions, empty groups and alternatives, unclosed brackets, anchors with nothing between
    // them and bare control bytes.
    for (const char *bad : {"a$b", "a**", "a*{2}", "()", "a|", "[]", "a{1, 2}", "\\0", "a{", "{2}", "(?$)", "a)",
                            "(a", "^", "$", "", "a\x10" "b", "[a\x11]"}) {
        SCOPED_TRACE(bad);
        // Both entry points must agree: the syntax check answers 0 and the compilation gives null.
        EXPECT_EQ(syntax_check_treg(bad, engine()), 0);
        compiled c(bad);
        EXPECT_EQ(c.f, nullptr);
    }
    // Several of these differ from a refused pattern by one character: "a{1,2}" lacks the space of
    // "a{1, 2}", and the byte \x11 is taken in a class once a backslash precedes it.
    for (const char *good : {"a{1,2}", "[\\]]", "[a\\\x11]", "^a$", "(?:a|b)+c?", "\\x4"})
        EXPECT_EQ(syntax_check_treg(good, engine()), 1) << good;
}

// Either list may be empty. For "a{3,2}" there is nothing to accept, yet the pattern still has to
// compile.
struct match_case {
    const char *pattern;
    std::vector<std::string> accepted, refused;
};

TEST(TregCompile, PatternsAcceptExactlyTheirWords)
{
    // Groups show up in the words: "(ab|cd)*e" refuses "abe", because each round of the star needs
    // its own \x11 and \x12 around the letters. A dot takes \xff but not \x10, and "a|(?:b|c)*|d"
    // accepts the empty word through its star.
    const match_case cases[] = {
        {"a|b", {"a", "b"}, {"", "ab"}},
        {"(a)", {"\x11" "a\x12"}, {"a"}},
        {"(?:a)", {"a"}, {"\x11" "a\x12"}},
        {"a{2,3}", {"aa", "aaa"}, {"a", "aaaa"}},
        {"a{2,}", {"aa", "aaaaa"}, {"a"}},
        {"a{0,0}", {""}, {"a"}},
        {"a{3,2}", {}, {"", "aa", "aaa"}},
        {"\\x41", {"A"}, {"a"}},
        {"\\101", {"A"}, {"a"}},
        {"\\x00", {""}, {"0"}},
        {"[a-c]+x", {"ax", "cbax"}, {"x", "dx"}},
        {"\\d{2}-\\w+", {"12-a_b"}, {"1-a", "12-"}},
        {"a.c", {"abc", "a\xff" "c"}, {"ac", "a\x10" "c"}},
        {"(ab|cd)*e", {"e", "\x11" "ab\x12" "e", "\x11" "cd\x12\x11" "ab\x12" "e"}, {"abe"}},
        {"x\\S", {"x\xff", "xa"}, {"x ", "x\x11"}},
        {"a|(?:b|c)*|d", {"a", "", "bcb", "d"}, {"ad", "e"}},
        {"(?:x|y)(?:1|2|3)", {"x1", "y3"}, {"x", "xy1"}},
    };
    for (const match_case &c : cases) {
        SCOPED_TRACE(c.pattern);
        compiled h(c.pattern);
        // A fatal check, since the word checks below need an automaton.
        ASSERT_NE(h.f, nullptr);
        for (const std::string &w : c.accepted)
            EXPECT_TRUE(h.accepts(w)) << w;
        for (const std::string &w : c.refused)
            EXPECT_FALSE(h.accepts(w)) << w;
    }
    compiled abc("abc");
    // A chain of three letters needs one state before each letter and one final state, so 4 states
    // and 3 transitions; a leftover or duplicated state would break these counts.
    EXPECT_EQ(abc.f->nb_states, 4u);
    EXPECT_EQ(nb_transitions_fsobject(abc.f), 3u);
}

TEST(TregCompile, DeepNestingAndLongAlternationsCompile)
{
    // Each of the 2000 groups adds its own pair of marks, so the accepted word has 2000 bytes
    // \x11, the a, then 2000 bytes \x12. A pass that recursed once per level would go that deep
    // here.
    const std::string deep = std::string(2000, '(') + "a" + std::string(2000, ')');
    compiled groups(deep.c_str());
    ASSERT_NE(groups.f, nullptr);
    EXPECT_TRUE(groups.accepts(std::string(2000, '\x11') + "a" + std::string(2000, '\x12')));
    std::string alternation;
    // Builds "w0|w1|...|w999". The first word gets no bar, because an empty alternative does not
    // parse.
    for (int k = 0; k < 1000; k++)
        alternation += (k != 0 ? "|w" : "w") + std::to_string(k);
    compiled words(alternation.c_str());
    ASSERT_NE(words.f, nullptr);
    EXPECT_TRUE(words.accepts("w0"));
    EXPECT_TRUE(words.accepts("w999"));
    // w1000 starts with the listed word w100, so this also shows that a matching prefix is not
    // enough.
    EXPECT_FALSE(words.accepts("w1000"));
    // The same kind of stress on concatenation: one chain of 20000 letters.
    const std::string literal(20000, 'q');
    compiled chain(literal.c_str());
    ASSERT_NE(chain.f, nullptr);
    EXPECT_TRUE(chain.accepts(literal));
}

// Each allocation of a compilation refused in turn: every run ends (null or an automaton)
// without a leak or a fault under the sanitizers, and the first run that is refused nothing
// gives the expression's automaton.
TEST(TregFaults, AllocationFailuresEndCleanly)
{
    treg_engine *e = engine();
    ASSERT_NE(get_ty_treg_engine(e), nullptr);   // the grammar is built before the loop
    // Counts from 1 and normally leaves by the break, at the first nth beyond the number of
    // allocations the compilation makes. The bound has to stay above that number for the final
    // word checks to be reached.
    for (uint64_t nth = 1; nth < 400; nth++) {
        SCOPED_TRACE(nth);
        bool failed = false;
        fso *f = nullptr;
        {
            // The inner scope ends the fault injection before the checks, so that the test's own
            // allocations are not refused. failed() is read while the object still exists, which
            // is why the flag is declared outside.
            qv_test::FailNthAllocation failing(nth);
            f = regex_to_fso_treg("(?:ab|[c-e])+x{2,3}", nullptr, nullptr, e);
            failed = failing.failed();
        }
        if (!failed) {
            ASSERT_NE(f, nullptr);
            // "cdabexxx" splits into c, d, ab, e and three x. In the refused list, "axx" fails
            // because a counts only as part of ab, and "abxxxx" has one x too many.
            for (const char *w : {"abxx", "cdabexxx", "exx"})
                EXPECT_NE(isin_asword_det_fso(f, w), QV_NONE) << w;
            for (const char *w : {"", "ab", "abx", "abxxxx", "axx"})
                EXPECT_EQ(isin_asword_det_fso(f, w), QV_NONE) << w;
            rm_fsobject(f);
            break;
        }
        rm_fsobject(f);
    }
}

TEST(TregCompile, AnchorsAndTheirOption)
{
    compiled start("^a"), end("a$");
    // Anchors become letters of the word, \x02 for the start and \x03 for the end. "^a" refuses a
    // word that also carries the end letter, while "a$" accepts a word with both.
    EXPECT_TRUE(start.accepts("\x02" "a"));
    EXPECT_FALSE(start.accepts("\x02" "a\x03"));
    EXPECT_TRUE(end.accepts("\x02" "a\x03"));
    // The properties record which anchors the expression has; anchor_letters goes back to 0 below
    // when the anchors are ignored.
    EXPECT_EQ(start.p()->start_anchor, 1);
    EXPECT_EQ(start.p()->end_anchor, 0);
    EXPECT_EQ(end.p()->anchor_letters, 1);
    treg_context *c = init_treg_context();
    // Has to be set before the compilations that should see it. All three patterns then come down
    // to a plain "a".
    set_ignore_anchors_treg_context(c, 1);
    for (const char *pattern : {"^a", "a$", "^a$"}) {
        compiled plain(pattern, c);
        EXPECT_TRUE(plain.accepts("a")) << pattern;
        EXPECT_EQ(plain.p()->anchor_letters, 0);
    }
    rm_treg_context(c, 0);
}

TEST(TregCompile, NegatedClassesFollowTheControlCharacterOption)
{
    treg_context *c = init_treg_context();
    set_ignore_control_chars_treg_context(c, 1);
    // The same class without and with the option, so that each difference below comes from the
    // context alone.
    compiled plain("[^a]"), no_controls("[^a]", c);
    // Bytes \x10 to \x14 stay out of a negated class even without the option. They include the
    // group marks \x11 and \x12, so "[^a]" cannot swallow one.
    for (int b = 16; b <= 20; b++)
        EXPECT_FALSE(plain.accepts(std::string(1, static_cast<char>(b))));
    EXPECT_TRUE(plain.accepts("\x01"));
    EXPECT_FALSE(no_controls.accepts("\x01"));
    EXPECT_FALSE(no_controls.accepts("\x1f"));
    // Tab and carriage return are control characters too, but the option leaves them in the class.
    EXPECT_TRUE(no_controls.accepts("\t"));
    EXPECT_TRUE(no_controls.accepts("\r"));
    rm_treg_context(c, 0);
}

TEST(TregCompile, CaseInsensitiveKeepsEscapesAndPaths)
{
    d_string *out = init_d_string(10);
    // Letters inside "(?$...)" and the letter after a backslash keep their case: lowering the
    // first would name another path, and lowering the second can change an escape's meaning.
    lowercase_pattern_treg(out, "AB(?$Dir/F)\\X");
    EXPECT_STREQ(get_buff_d_string(out), "ab(?$Dir/F)\\X");
    // A path that is never closed is kept as written to the end of the pattern. The buffer is
    // reused, so each call has to replace the earlier text.
    lowercase_pattern_treg(out, "A(?$Open");
    EXPECT_STREQ(get_buff_d_string(out), "a(?$Open");
    free_d_string(out);
    // Were the escape lowered to "\\d", a digit would be needed and "abx" refused. The pattern is
    // lowered but the word is not, so "ABx" does not match.
    fso *f = regex_to_fso_treg_insensitive("AB\\D", nullptr, nullptr, engine());
    ASSERT_NE(f, nullptr);
    EXPECT_NE(isin_asword_det_fso(f, "abx"), QV_NONE);
    EXPECT_EQ(isin_asword_det_fso(f, "ABx"), QV_NONE);
    rm_fsobject(f);
}

TEST(TregCompile, TheBareAutomatonAndTheEngineFreeForms)
{
    // The last argument is null: these calls work without an engine from the caller.
    at_l13 *a = regex_to_at_l13_treg("ab+", nullptr, nullptr, nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(isin_at_l13("abbb", a), 5u);
    rm_at_l13(a, 0);
    EXPECT_EQ(regex_to_at_l13_treg("a|", nullptr, nullptr, nullptr), nullptr);
    // The parse error stays in the engine.
    EXPECT_EQ(regex_to_fso_treg("ab)", nullptr, nullptr, engine()), nullptr);
    // Read straight after the refused pattern, because any later parse uses the same shared
    // engine.
    EXPECT_EQ(get_parse_error_tp_ty(get_ty_engine_treg_engine(engine())), TY_PARSE_GRAMMAR);
}

TEST(TregFiles, StreamFormReadsBackAndFailuresWriteNothing)
{
    ASSERT_EQ(register_qvfs_kinds(), 1);
    qv_test::ScratchDir dir;
    const std::string path = dir.at("re.fsa");
    ASSERT_EQ(regex_to_file_treg("x[0-9]+", path.c_str()), 1);
    const std::string bytes = qv_test::bytes_of_file(path);
    // Pins the first eight bytes as two little-endian words, so a changed header shows up here
    // before the file is read back.
    EXPECT_EQ(bytes.substr(0, 8), qv_test::le32(106) + qv_test::le32(543));
    fso *f = load_fsobject(path.c_str());
    ASSERT_NE(f, nullptr);
    EXPECT_NE(isin_asword_det_fso(f, "x42"), QV_NONE);
    rm_fsobject(f);
    ASSERT_EQ(regex_to_file_treg_insensitive("X", dir.at("i.fsa").c_str()), 1);

    FILE *out = tmpfile();
    // The unclosed group is refused before anything reaches the stream, so its position stays at
    // 0.
    EXPECT_EQ(regex_to_stream_treg("(", out), 0);
    EXPECT_EQ(ftell(out), 0);
    p_fclose(out);
    // A device that takes fewer bytes than the automaton needs is a failure, wherever it stops.
    for (size_t budget : {size_t{0}, size_t{4}, size_t{8}, size_t{12}, bytes.size() / 2, bytes.size() - 1}) {
        qv_test::StreamFault fault;
        // The budgets stop the device at each word boundary up to byte 12, then halfway, then one
        // byte short. The last is exact because the same pattern produced bytes.
        fault.byte_budget = static_cast<int64_t>(budget);
        qv_test::FailingStream failing(fault);
        EXPECT_EQ(regex_to_stream_treg("x[0-9]+", failing.file()), 0) << budget;
    }
}

TEST(TregFiles, ExpressionFilesUniteEveryLine)
{
    qv_test::ScratchDir dir;
    // The blank line has to be skipped: taken as a pattern it would be an error, since "" does not
    // parse. With w0 to w229 the file holds 232 expressions, and the words checked come from its
    // beginning, middle and end.
    std::string lines = "abc\n\n[0-9]+\n";
    for (int k = 0; k < 230; k++)
        lines += "w" + std::to_string(k) + "\n";
    fso *f = build_regex_fso_treg(dir.write("ok.txt", lines).c_str());
    ASSERT_NE(f, nullptr);
    for (const char *w : {"abc", "123", "w0", "w100", "w229"})
        EXPECT_NE(isin_asword_det_fso(f, w), QV_NONE) << w;
    EXPECT_EQ(isin_asword_det_fso(f, "w230"), QV_NONE);
    rm_fsobject(f);
    // A file that does not open and a file of blank lines alone both give null, not an empty
    // automaton.
    EXPECT_EQ(build_regex_fso_treg(dir.at("missing").c_str()), nullptr);
    EXPECT_EQ(build_regex_fso_treg(dir.write("empty.txt", "\n\n").c_str()), nullptr);
}

TEST(TregFiles, ABadLineIsAnErrorNotTheEndOfTheProcess)
{
    qv_test::ScratchDir dir;
    qv_test::ErrorRecorder errors;
    // The bad line stands between two good ones, so a null result shows that no partial union is
    // returned.
    EXPECT_EQ(build_regex_fso_treg(dir.write("bad.txt", "abc\na|\nxyz\n").c_str()), nullptr);
    EXPECT_TRUE(errors.any_contains("regex error: a|"));
}

struct lexed {
    std::string text;
    std::string token;
};

// Runs the lexer over text and collects tokens until a call answers 0. The first call receives the
// text and the later ones continue from the same token and engine. Token types are kept as decimal
// strings.
std::vector<lexed> tokens_of(const tlex *t, const char *text)
{
    std::vector<lexed> out;
    tlex_token *token = init_tlex_token();
    tlex_engine *e = init_tlex_engine();
    for (int ok = first_token_tlex(token, text, t, e); ok; ok = next_token_tlex(token, t, e)) {
        d_string *name = init_d_string(10);
        out.push_back({get_match_string_tlex_token(token), std::to_string(get_token_type_tlex_token(token))});
        free_d_string(name);
    }
    rm_tlex_engine(e, 0);
    rm_tlex_token(token, 0);
    return out;
}

TEST(TregLexerRules, LongestMatchThenTheEarlierRule)
{
    tlex_builder *b = init_tlex_builder();
    ASSERT_EQ(set_state_tlex_builder(b, 0, 0), 1);
    // The order of these three calls is the tie-break: when two rules match the same length, the
    // one added first wins.
    ASSERT_EQ(add_str_tlex_builder(b, 0, "ab", 0, "LIT", nullptr), 1);
    ASSERT_EQ(add_regex_tlex_builder(b, 0, "a+", 0, "AS", nullptr, engine()), 1);
    ASSERT_EQ(add_regex_tlex_builder(b, 0, "[a-z]", 0, "ANY", nullptr, engine()), 1);
    {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(add_regex_tlex_builder(b, 0, "(", 0, "BAD", nullptr, engine()), 0);
        EXPECT_TRUE(errors.any_contains("does not compile"));
        // Only state 0 was set, so a rule for state 5 is refused even though its pattern is good.
        EXPECT_EQ(add_regex_tlex_builder(b, 5, "a", 0, "BAD", nullptr, engine()), 0);
    }
    // Token numbers are looked up by name while the builder still exists; it is released right
    // after the compilation.
    const uint32_t lit = get_token_type_tlex_builder(b, "LIT"), as = get_token_type_tlex_builder(b, "AS"),
                   any = get_token_type_tlex_builder(b, "ANY");
    tlex *t = compile_tlex_tlex_builder(b);
    rm_tlex_builder(b, 0);
    ASSERT_NE(t, nullptr);
    // On "aab", "a+" takes two letters and "[a-z]" one, so "aa" is AS. Only "[a-z]" matches the
    // remaining b.
    const std::vector<lexed> aab = tokens_of(t, "aab");
    ASSERT_EQ(aab.size(), 2u);
    EXPECT_EQ(aab[0].text, "aa");
    EXPECT_EQ(aab[0].token, std::to_string(as));
    EXPECT_EQ(aab[1].text, "b");
    EXPECT_EQ(aab[1].token, std::to_string(any));
    // LIT takes two letters here and the other rules one, so the whole text is a single token.
    const std::vector<lexed> ab = tokens_of(t, "ab");
    ASSERT_EQ(ab.size(), 1u);
    EXPECT_EQ(ab[0].token, std::to_string(lit));
    const std::vector<lexed> a = tokens_of(t, "a");   // "a+" came before "[a-z]"
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].token, std::to_string(as));
    rm_tlex(t, 0);
}

TEST(TregLanguage, CallbacksBindAgainOnAGrammarReadBack)
{
    ASSERT_EQ(register_qvfs_kinds(), 1);
    ty *built = build_tyacc_regex();
    ASSERT_NE(built, nullptr);
    FILE *file = tmpfile();
    ASSERT_EQ(write_ty(file, built), 1);
    // The original goes before the reading, so the grammar read back cannot lean on it.
    rm_ty(built, 0);
    // Besides returning to the start, a repositioning is required between writing and reading the
    // same C stream.
    rewind(file);
    ty *g = read_ty(file);
    p_fclose(file);
    ASSERT_NE(g, nullptr);
    {
        qv_test::ErrorRecorder errors;
        set_ty_regex_callbacks(g);
        EXPECT_EQ(errors.count(), 0u) << errors.last();
    }
    treg_engine *e = init_treg_engine();
    set_ty_treg_engine(e, g);   // the engine's use is the grammar's last
    // Mixes anchors, an alternation, a group and a counted repetition, so that several of the
    // newly bound actions have to run.
    fso *f = regex_to_fso_treg("^(?:x|y)z{2}$", nullptr, nullptr, e);
    ASSERT_NE(f, nullptr);
    EXPECT_NE(isin_asword_det_fso(f, "\x02yzz\x03"), QV_NONE);
    rm_fsobject(f);
    rm_treg_engine(e, 0);
}

} // namespace
