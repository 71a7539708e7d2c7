// Tests of fgram_builder: reading phrase grammars and expanding them into their language.
#include "qvltk/fgram_builder.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "qvfs/alph/alph_kinds.h"
#include "qvfs/core/fso.h"
#include "qvltk/fpat_match_fgram.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvstd/tvf.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"

namespace {

// Reads small phrase grammars from a scratch file, expands them and compares the language with
// phrases worked out by hand. A test usually goes from read() to a build call and then to
// paths_of, which turns language_automaton into a set of "label:value" strings, so that state
// numbers and arc order do not matter. SetUp registers the kinds before a grammar is read. A
// builder_guard holds the builder, so an ASSERT that leaves a test early still releases it. Tests
// of refusals create their ErrorRecorder before the call that is to fail, because the message is
// raised during that call.
class FgramBuilder : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(register_qvltk_kinds(), 1); }
    qv_test::ScratchDir dir;

    // The caller owns the builder, which is null when the grammar is refused. Each call rewrites
    // the same g.txt and replaces last_error, so a test that needs the error text looks at it
    // before reading again.
    fgram_builder *read(const std::string &grammar)
    {
        const std::string path = dir.write("g.txt", grammar);
        d_string *error = init_d_string(100);
        fgram_builder *b = load_from_file_fgram_builder(path.c_str(), error);
        // Copied into a std::string here because the buffer goes with the d_string on the next
        // line.
        last_error = get_buff_d_string(error);
        free_d_string(error);
        return b;
    }
    std::string last_error;
};

// Must not be copied, since two guards would release the same builder twice. A test that releases
// the builder itself sets b to null first. The guard also holds null after a refused read.
struct builder_guard {
    fgram_builder *b;
    ~builder_guard() { rm_fgram_builder(b, 0); }
};

std::string text_of(alph_o *a, uint32_t letter)
{
    d_string *s = init_d_string(16);
    std::string out;
    // A letter the alphabet does not know leaves the text empty, so the caller's comparison fails
    // visibly instead of reading a stale buffer.
    if (getDString_alph_o(a, s, letter) == 1)
        out = get_buff_d_string(s);
    free_d_string(s);
    return out;
}

// Every path of an acyclic two-band automaton as "label:value label:value ...".
void paths_from(fso *f, uint32_t s, const std::string &prefix, std::set<std::string> &out, int depth = 0)
{
    // A failed ASSERT returns from this call only, which is enough to end the recursion on a
    // cycle. It also limits the phrases these tests can expand to fewer than 100 arcs.
    ASSERT_LT(depth, 100) << "a cycle in a grammar's language";
    if (f->slots.stateType(f, s) != 0)
        out.insert(prefix);
    void *it = f->slots.getTransX(f);
    // The arcs of s are copied out first and the iterator is freed before the recursion, so no
    // iterator is open while a deeper call opens its own.
    std::vector<std::pair<std::string, uint32_t>> next;
    uint32_t L[2];
    alph_o *a0 = f->slots.getAlph(f, 0);
    for (void *t = f->slots.firstTransX(f, it, s); t != nullptr; t = f->slots.nextTransX(f, it)) {
        f->slots.labelsX(f, L, it);
        // Over a character alphabet the label is the byte itself; otherwise it is a symbol number
        // to look up. The second band is cast to signed, so that a value of -4 prints as "-4" and
        // not as 4294967292.
        const std::string name = a0->type == ALPH_CHAR ? std::string(1, static_cast<char>(L[0])) : text_of(a0, L[0]);
        next.push_back({name + ":" + std::to_string(static_cast<int32_t>(L[1])), f->slots.arrStateX(f, it)});
    }
    f->slots.freeTransX(f, it);
    for (const auto &[label, target] : next)
        paths_from(f, target, prefix.empty() ? label : prefix + " " + label, out, depth + 1);
}

std::set<std::string> paths_of(fso *f)
{
    std::set<std::string> out;
    // The walk starts at state 0. A null or stateless automaton gives the empty set, which differs
    // from {""}, the language holding just the empty phrase.
    if (f != nullptr && f->nb_states > 0)
        paths_from(f, 0, "", out);
    return out;
}

TEST_F(FgramBuilder, RootValueAndNonterminalValuesAreOnNoPath)
{
    // Both symbols are one letter long, so the paths read the same over letters and over symbols.
    // Each turn reads the grammar anew because a builder keeps the first automaton it builds.
    for (int letters : {0, 1}) {
        SCOPED_TRACE(letters);
        builder_guard g{read("ROOT=*S/3\n*S = a/1 b/2\n")};
        ASSERT_NE(g.b, nullptr);
        int32_t root = 0, value = 0;
        get_root_fgram_builder(&root, &value, g.b);
        EXPECT_EQ(text_of(g.b->symbols, static_cast<uint32_t>(root)), "*S");
        EXPECT_EQ(value, 3);
        ASSERT_EQ(build_fso_fgram_builder(g.b, letters), 1);
        EXPECT_EQ(g.b->language_letters, letters);
        EXPECT_EQ(paths_of(g.b->language_automaton), (std::set<std::string>{"a:1 b:2"}));
    }
}

TEST_F(FgramBuilder, ReadsRulesItemsAndSymbolKinds)
{
    // A trailing space adds the empty label; a backslash and hex digits give a byte; a name
    // without "=" only enters the symbol; other lines are ignored.
    builder_guard g{read("x ROOT=*S\n*S = a b/-4 \n*S = *T\n*S =\n*T=\\41\\4x q\n*U\nplain line\n")};
    // The root is found although "x " stands before it on its line.
    ASSERT_NE(g.b, nullptr);
    const uint32_t S = inString_alph_o(g.b->symbols, "*S", nullptr);
    const uint32_t T = inString_alph_o(g.b->symbols, "*T", nullptr);
    // The three rules are "a b/-4 " with its trailing space, "*T", and the empty right-hand side,
    // which counts as a rule of no items.
    ASSERT_EQ(nb_rules_nt_fgram_builder(S, g.b), 3u);
    dl_tab *items = init_dl_tab(8);
    // The table holds label and value in turn: item i has its label at 2i and its value at 2i+1.
    // Index 3 is therefore the -4 of "b", and indexes 4 and 5 are the empty label made by the
    // trailing space.
    ASSERT_EQ(get_rule_nt_fgram_builder(items, S, 0, g.b), 3u);
    EXPECT_EQ(text_of(g.b->symbols, static_cast<uint32_t>(get_at_dl_tab(items, 0))), "a");
    EXPECT_EQ(get_at_dl_tab(items, 3), -4);
    EXPECT_EQ(get_at_dl_tab(items, 4), 0);   // symbol 0, value 0
    EXPECT_EQ(get_at_dl_tab(items, 5), 0);
    EXPECT_EQ(get_rule_nt_fgram_builder(items, S, 2, g.b), 0u);
    ASSERT_EQ(get_rule_nt_fgram_builder(items, T, 0, g.b), 2u);
    // An escape takes the hex digits that follow it: \41 is "A", while \4x stops after one digit
    // because x is not one, giving byte 4 and then a plain "x".
    EXPECT_EQ(text_of(g.b->symbols, static_cast<uint32_t>(get_at_dl_tab(items, 0))), std::string("A\x04") + "x");
    free_dl_tab(items);
    EXPECT_TRUE(nonterminal_label_fgram_builder(inString_alph_o(g.b->symbols, "*U", nullptr), g.b));
    EXPECT_FALSE(nonterminal_label_fgram_builder(inString_alph_o(g.b->symbols, "a", nullptr), g.b));
    EXPECT_FALSE(nonterminal_label_fgram_builder(0, g.b));
    ASSERT_EQ(build_fso_fgram_builder(g.b, 1), 1);
    // The empty rule and the empty label add nothing but the empty phrase.
    EXPECT_EQ(paths_of(g.b->language_automaton),
              (std::set<std::string>{"", "a:0 b:-4", std::string("A:0 q:0")}));
}

TEST_F(FgramBuilder, OutputNamesEnterTheirNonterminalOnceAndKeepSymbols)
{
    builder_guard g{read("ROOT=*S\n*S = @N b\n*S = c @N\n*N = a\n")};
    ASSERT_NE(g.b, nullptr);
    // Uses are counted, not names: @N stands in two rules but is a single symbol.
    EXPECT_EQ(g.b->output_uses, 2u);
    const uint32_t output = inString_alph_o(g.b->symbols, "@N", nullptr);
    const uint32_t nonterminal = inString_alph_o(g.b->symbols, "*N", nullptr);
    EXPECT_TRUE(output_label_fgram_builder(output, g.b));
    EXPECT_EQ(static_cast<uint32_t>(get_at_dl_tab(g.b->output_nonterminal, output)), nonterminal);
    EXPECT_EQ(g.b->symbol_count, nbStrings_alph_o(g.b->symbols));   // "*N" entered once
    // Letters were asked for, but outputs keep the automaton over symbols.
    ASSERT_EQ(build_fso_fgram_builder(g.b, 1), 1);
    EXPECT_EQ(g.b->language_letters, 0);
    // Each use of @N becomes the phrase of *N between the markers "(N" and "N)", so "@N b" with *N
    // = a reads "(N a N) b".
    EXPECT_EQ(paths_of(g.b->language_automaton),
              (std::set<std::string>{"(N:0 a:0 N):0 b:0", "c:0 (N:0 a:0 N):0"}));
    const uint32_t open = inString_alph_o(g.b->symbols, "(N", nullptr);
    const uint32_t close = inString_alph_o(g.b->symbols, "N)", nullptr);
    // marker_close and marker_open are inverse tables over symbol numbers. marker_output leads
    // from a symbol number to a number in output_alphabet, which is a numbering of its own and
    // must be looked up there.
    EXPECT_EQ(static_cast<uint32_t>(get_at_dl_tab(g.b->marker_close, open)), close);
    EXPECT_EQ(static_cast<uint32_t>(get_at_dl_tab(g.b->marker_open, close)), open);
    EXPECT_EQ(text_of(g.b->output_alphabet,
                      static_cast<uint32_t>(get_at_dl_tab(g.b->marker_output, close))),
              "N)");
    EXPECT_EQ(text_of(g.b->output_alphabet, static_cast<uint32_t>(g.b->empty_output)), "1");
}

TEST_F(FgramBuilder, UseLettersZeroBuildsOverSymbols)
{
    builder_guard g{read("ROOT=*S\n*S = the cat\n*S = the dog\n")};
    ASSERT_NE(g.b, nullptr);
    ASSERT_EQ(build_fso_fgram_builder(g.b, 0), 1);
    EXPECT_EQ(paths_of(g.b->language_automaton), (std::set<std::string>{"the:0 cat:0", "the:0 dog:0"}));
    // A built automaton is kept.
    fso *kept = g.b->language_automaton;
    // The second call succeeds without rebuilding, even though it asks for letters. Another form
    // of the language needs a fresh builder.
    ASSERT_EQ(build_fso_fgram_builder(g.b, 1), 1);
    EXPECT_EQ(g.b->language_automaton, kept);
}

// Grammars that are refused: the read or the build gives nothing and says why, and the
// process goes on.
struct BadGrammar {
    const char *grammar;
    bool read_fails;   // else the language build fails
    // Compared as a prefix of the raised message.
    const char *message;
};
// Recursion is followed through @ names as well as * names: *S leads to *A, then *B, then by @A
// back to *A, and the message names *A, where the loop closes, not the root. The last grammar
// clashes because @A needs "(A" as its opening marker while a rule already uses it as a word.
const BadGrammar kBad[] = {
    {"*S = a\n", true, "No root defined.\n"},
    {"ROOT=S\n*S = a\n", true, "wrong format for root\n"},
    {"ROOT=*S\n*S = a/100000000\n", true, "Value 100000000 out of range in line 2\n"},
    {"ROOT=*S\n*S = a *S\n", false, "The nonterminal *S reaches itself\n"},
    {"ROOT=*S\n*S = *A\n*A = b *B\n*B = c\n*B = @A\n", false, "The nonterminal *A reaches itself\n"},
    {"ROOT=*S\n*S = @A\n*A = (A\n", false, "The marker (A of the output @A is a symbol of the grammar\n"},
};

TEST_F(FgramBuilder, RefusedGrammarsRaiseAndGiveNothing)
{
    for (const BadGrammar &c : kBad) {
        SCOPED_TRACE(c.grammar);
        // A recorder for each case, so that a message from an earlier grammar cannot satisfy a
        // later one.
        qv_test::ErrorRecorder errors;
        builder_guard g{read(c.grammar)};
        if (c.read_fails) {
            EXPECT_EQ(g.b, nullptr);
        } else {
            ASSERT_NE(g.b, nullptr);
            EXPECT_EQ(build_fso_fgram_builder(g.b, 1), 0);
            EXPECT_EQ(g.b->language_automaton, nullptr);
            // The grammar matcher builds refuse it too.
            EXPECT_EQ(build_transfso_fgram_builder(g.b, 1), 0);
        }
        EXPECT_TRUE(errors.any_starts_with(c.message)) << errors.last();
    }
}

TEST_F(FgramBuilder, EmptyAndMissingFilesGiveNull)
{
    qv_test::ErrorRecorder errors;
    builder_guard empty{read("")};
    EXPECT_EQ(empty.b, nullptr);
    // The same refusal is reported twice, in the caller's d_string without a full stop and as a
    // raised error with one.
    EXPECT_EQ(last_error, "The grammar file is empty");
    EXPECT_EQ(errors.last(), "The grammar file is empty.");
    d_string *error = init_d_string(10);
    EXPECT_EQ(load_from_file_fgram_builder(dir.at("absent").c_str(), error), nullptr);
    EXPECT_EQ(errors.last(), "Unable to open " + dir.at("absent") + ".");
    free_d_string(error);
}

TEST_F(FgramBuilder, ExplodingLanguageIsRefusedByTheStateLimit)
{
    // Each level doubles the phrases: 2^40 of them, never expanded.
    std::string grammar = "ROOT=*A0\n";
    // Each rule uses the next level twice, so *A39 gives two symbols, *A38 four, and a single
    // phrase of *A0 would be 2^40 symbols long.
    for (int i = 0; i < 40; i++)
        grammar += "*A" + std::to_string(i) + " = *A" + std::to_string(i + 1) + " *A" + std::to_string(i + 1) + "\n";
    grammar += "*A40 = a\n*A40 = b\n";
    builder_guard g{read(grammar)};
    ASSERT_NE(g.b, nullptr);
    // Set after the read and before the build, which is the step that checks it. The message
    // quotes this number.
    g.b->state_limit = 5000;
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(build_fso_fgram_builder(g.b, 1), 0);
    EXPECT_EQ(errors.last(), "The language of the grammar exceeds 5000 states\n");
}

TEST_F(FgramBuilder, ReleaseGivesBackTheAutomataItHolds)
{
    builder_guard g{read("ROOT=*S\n*S = @N b\n*N = a\n")};
    ASSERT_NE(g.b, nullptr);
    ASSERT_EQ(build_transfso_fgram_builder(g.b, 1), 1);
    fso *language = g.b->language_automaton;
    fso *transducer = g.b->transducer;
    ASSERT_NE(language, nullptr);
    ASSERT_NE(transducer, nullptr);
    // The test takes a reference of its own on both automata, so they outlive the builder and
    // their counts can still be read after its release.
    language->count++;
    transducer->count++;
    const uint32_t language_uses = language->count;
    const uint32_t transducer_uses = transducer->count;
    rm_fgram_builder(g.b, 1);   // another owner: nothing
    EXPECT_EQ(language->count, language_uses);
    rm_fgram_builder(g.b, 0);
    // Keeps the guard from releasing the builder a second time.
    g.b = nullptr;
    EXPECT_EQ(language->count, language_uses - 1);
    EXPECT_EQ(transducer->count, transducer_uses - 1);
    // Gives back the references taken above.
    rm_fsobject(language);
    rm_fsobject(transducer);
}

TEST_F(FgramBuilder, DumpShowsTheLanguageAndTheTransducer)
{
    builder_guard g{read("ROOT=*S\n*S = @N b\n*N = a\n")};
    ASSERT_NE(g.b, nullptr);
    ASSERT_EQ(build_transfso_fgram_builder(g.b, 1), 1);
    const std::string dump = qv_test::bytes_written_by([&](FILE *f) { display_fgram_builder(f, g.b); });
    // With position 0, rfind can match at the very start only, which makes this a prefix test.
    EXPECT_EQ(dump.rfind("BUILDER fso", 0), 0u) << dump;
    EXPECT_NE(dump.find("PATHS:\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("TRANS FSO: "), std::string::npos) << dump;
    // "a" opens N before it; "b" closes N before it.
    EXPECT_NE(dump.find(" - a/(N.1 -> "), std::string::npos) << dump;
    EXPECT_NE(dump.find(" - b/N).1 -> "), std::string::npos) << dump;

    // Into a final closure whose item closes N after the byte, the sequence ends with it.
    builder_guard h{read("ROOT=*S\n*S = b @N\n*N = a\n")};
    ASSERT_NE(h.b, nullptr);
    ASSERT_EQ(build_transfso_fgram_builder(h.b, 1), 1);
    const std::string closing = qv_test::bytes_written_by([&](FILE *f) { display_fgram_builder(f, h.b); });
    // Here *N ends where the phrase ends, so no later byte could carry "N)" as "b" did above. The
    // arc of "a" has to bring both markers: "(N" before the byte, the empty output "1", then "N)".
    EXPECT_NE(closing.find(" - a/(N.1.N) -> "), std::string::npos) << closing;
}

}  // namespace
