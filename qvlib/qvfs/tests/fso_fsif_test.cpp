// The FSIF text form: written and read back for every shape the model constructors make,
// the format's own cases, the refusals of bad texts naming their line, cut texts and a
// device that refuses writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qvfs/algo/alp4.h"
#include "qvfs/algo/alp_dic_d143.h"
#include "qvfs/algo/fso_fsif.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/alph/alph_kinds.h"
#include "qvfs/core/fso.h"
#include "qvfs/tests/qvfs_test_support.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"

namespace {

// Builds small automata over CHAR, STRING and INT bands, writes them as FSIF text, reads the text
// back and compares the two. Since reading may number letters differently, the comparison uses a
// listing of states, label texts and targets, and a second writing must then reproduce the text
// exactly. Other tests hand the reader texts written by hand: accepted forms with the automaton
// they give, and refused ones with the exact message and line. The last tests cover announced
// sizes, long labels, cut texts and failing writes.
enum Kind { kChar, kString, kInt };

// The kString case leaves the switch and shares the final return, so a value is returned on every
// path.
alph_o *new_alphabet(Kind k)
{
    switch (k) {
    case kChar:
        return get_alp_ascii_alph_o(0);
    case kInt:
        return new_alp_int_alph_o(ALP_INT_PLAIN);
    case kString:
        break;
    }
    return new_alp_dic_d143_alph_o(100);
}

// Label texts of each kind for the transitions of the sample automaton.
const char *text_of(Kind k, size_t i)
{
    // The index is that of the transition in kEdges, so each array needs as many entries as there
    // are edges. The strings deliberately hold blanks, commas and semicolons, which the label
    // syntax uses itself.
    static const char *const chars[] = {"a", "b", "c", "a"};
    static const char *const strings[] = {"noun", "two words", "x,y;z", ""};
    static const char *const ints[] = {"1", "-5", "42", "0"};
    return k == kChar ? chars[i] : k == kString ? strings[i] : ints[i];
}

struct Edge {
    uint32_t from, to;
};
// Indexed by state number. The two nonzero types differ, so a type that lands on the wrong state
// shows up in the comparison.
const int32_t kTypes[] = {0, 5, 0, 7};
const Edge kEdges[] = {{0, 1}, {0, 2}, {2, 3}, {3, 0}};   // state 1 has no transition

// The sample automaton in the shape of the given band kinds; the caller drops it.
fso *sample(const std::vector<Kind> &kinds)
{
    std::vector<alph_o *> made;
    for (Kind k : kinds)
        made.push_back(new_alphabet(k));
    fso *f = init_fso_from_model(static_cast<uint32_t>(made.size()), made.data(), 1);
    // A count of 0 means that nothing holds the alphabet after the model call, so it is dropped
    // here; the others stay with the automaton. This runs before the null test so that a failed
    // construction releases its alphabets too.
    for (alph_o *a : made)
        if (a->count == 0)
            rm_alph_o(a, 0);
    if (f == nullptr)
        return nullptr;
    // addState returns the new state's number, so states 0 to 3 exist, in the order of kTypes,
    // before any transition names them as a target.
    for (int32_t type : kTypes)
        f->slots.setStateType(f, f->slots.addState(f), type);
    std::vector<uint32_t> letters(kinds.size());
    for (size_t i = 0; i < std::size(kEdges); i++) {
        // Letters are looked up in the automaton's own alphabets, not in made, whose entries may
        // have been dropped above. For a CHAR and a STRING band, edge 1 gets the numbers of "b"
        // and "two words".
        for (size_t b = 0; b < kinds.size(); b++)
            letters[b] = inAddString_alph_o(f->slots.getAlph(f, static_cast<uint32_t>(b)), text_of(kinds[b], i));
        f->slots.addTrans(f, kEdges[i].from, letters.data(), kEdges[i].to);
    }
    return f;
}

// Every state with its type and its transitions as sorted "text|text->target" items: the
// automaton up to the numbering of letters.
std::string described(fso *f)
{
    const uint32_t dim = f->slots.spaceDim(f);
    std::string out;
    d_string *text = init_d_string(16);
    std::vector<uint32_t> letters(dim);
    fso_trans_iterator it(f);
    for (uint32_t s = 0; s < f->nb_states; s++) {
        out += "[" + std::to_string(s) + "," + std::to_string(f->slots.stateType(f, s)) + "]";
        std::vector<std::string> items;
        for (void *t = it.first(s); t != nullptr; t = it.next()) {
            f->slots.labelsX(f, letters.data(), t);
            std::string item;
            for (uint32_t b = 0; b < dim; b++) {
                // A function that returns a value cannot use ASSERT, so a failed lookup is
                // recorded and the listing goes on.
                EXPECT_EQ(getDString_alph_o(f->slots.getAlph(f, b), text, letters[b]), 1);
                // The length comes from the d_string instead of a search for a terminating zero,
                // so a letter made of byte 0 would still be kept.
                item += (b > 0 ? "|" : "") + std::string(get_buff_d_string(text), last_c_d_string(text));
            }
            items.push_back(item + "->" + std::to_string(f->slots.arrStateX(f, t)));
        }
        // The iterator's order may follow the letter numbers, which can differ after reading;
        // sorting by text removes that difference. State 0 of a CHAR and STRING sample gives
        // "[0,0] a|noun->1 b|two words->2".
        std::sort(items.begin(), items.end());
        for (const std::string &item : items)
            out += " " + item;
        out += "\n";
    }
    free_d_string(text);
    return out;
}

// The comparison with 1 tells the capturing helper whether the write succeeded.
std::string fsif_of(fso *f)
{
    return qv_test::bytes_written_by([f](FILE *file) { return write_fsif_fso(file, f) == 1; });
}

// Returns null when the text is refused. The file type is passed on only if the caller gives a
// place for it; otherwise read_fsif gets a null pointer.
fso *read_text(const std::string &text, uint32_t *type = nullptr)
{
    return qv_test::read_from_bytes(text, [type](FILE *in) { return read_fsif(in, type); });
}

struct ShapeCase {
    const char *name;
    std::vector<Kind> kinds;
    uint32_t representation;
};

TEST(Fsif, WrittenAndReadBackForEveryModelShape)
{
    // The representation depends on the bands: a single CHAR band gives FSO_AT_L13, a single
    // STRING or INT band FSO_AT_L44, two bands of CHAR or INT FSO_TR_L143, and the rows with a
    // STRING among several bands FSO_MUL_L4.
    const ShapeCase cases[] = {
        {"char", {kChar}, FSO_AT_L13},
        {"string", {kString}, FSO_AT_L44},
        {"int", {kInt}, FSO_AT_L44},
        {"char char", {kChar, kChar}, FSO_TR_L143},
        {"char int", {kChar, kInt}, FSO_TR_L143},
        {"char string", {kChar, kString}, FSO_MUL_L4},
        {"string int char", {kString, kInt, kChar}, FSO_MUL_L4},
    };
    for (const ShapeCase &c : cases) {
        SCOPED_TRACE(c.name);
        fso *f = sample(c.kinds);
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(f->type, c.representation);
        const std::string text = fsif_of(f);
        uint32_t type = 0;
        fso *back = read_text(text, &type);
        ASSERT_NE(back, nullptr) << text;
        EXPECT_EQ(type, uint32_t{FSO_FILE_TYPE});
        EXPECT_EQ(back->type, c.representation);
        EXPECT_EQ(back->slots.spaceDim(back), c.kinds.size());
        EXPECT_EQ(back->nb_states, f->nb_states);
        EXPECT_EQ(nb_transitions_fsobject(back), std::size(kEdges));
        EXPECT_EQ(described(back), described(f)) << text;
        // Stricter than the listing above: header lines, quoting and the order of transitions must
        // match as well.
        EXPECT_EQ(fsif_of(back), text);   // a second trip changes nothing
        rm_fsobject(back);
        rm_fsobject(f);
    }
}

TEST(Fsif, TextOfACharAndStringAutomaton)
{
    fso *f = sample({kChar, kString});
    ASSERT_NE(f, nullptr);
    // State 1 has no transition but still gets its line, because states are numbered by their
    // lines. CHAR labels stand bare while STRING labels are quoted even when they hold a plain
    // word: edge 1 becomes - b,"two words" ->2.
    EXPECT_EQ(fsif_of(f), "#! fsif 1.0\n"
                          "# Corvane Finite-State Interchange Format\n"
                          "# import type: Corvane FSOBJECT\n"
                          "DIM: 2\n"
                          "ALPHABETS: CHAR STRING\n"
                          "STATE TYPE: INT\n"
                          "STATES: 4\n"
                          "TRANSITIONS 4\n"
                          "[0,0]:- a,\"noun\" ->1; - b,\"two words\" ->2\n"
                          "[1,5]:\n"
                          "[2,0]:- c,\"x,y;z\" ->3\n"
                          "[3,7]:- a,\"\" ->0\n");
    rm_fsobject(f);
    fso *one = sample({kChar});
    const std::string text = fsif_of(one);
    // The single CHAR band adds its representation to the import line, whereas the two-band text
    // above ends that line at FSOBJECT.
    EXPECT_NE(text.find("# import type: Corvane FSOBJECT AT_L13\n"), std::string::npos);
    EXPECT_NE(text.find("\n[0,0]:- a ->1; - b ->2\n[1,5]:\n"), std::string::npos);   // CHAR labels bare
    rm_fsobject(one);
}

TEST(Fsif, QuotesSeparatorsAndBlanksComeBackAsWritten)
{
    // CHAR letters and STRING texts that hold what the label syntax uses: a doubled quote
    // inside quotes is one literal quote.
    struct Label {
        const char *letter;
        const char *text;
    };
    // Each row puts a character with a meaning in the syntax into one or both fields: quotes, the
    // band separator, the transition separator, blanks, or an arrow inside the text.
    const Label labels[] = {{"\"", "say \"hi\""}, {",", "\""},      {";", "\"\""},   {" ", "a,b; c"},
                            {"\t", "\"quoted\""}, {"a", " -> 1"}, {"b", "\t"}, {"c", "x\"\"y"}};
    alph_o *made[2] = {get_alp_ascii_alph_o(0), new_alp_dic_d143_alph_o(100)};
    fso *f = init_fso_from_model(2, made, 1);
    for (alph_o *a : made)
        if (a->count == 0)
            rm_alph_o(a, 0);
    ASSERT_NE(f, nullptr);
    f->slots.addState(f);
    // The inner call creates state 1, and its number goes straight to setStateType.
    f->slots.setStateType(f, f->slots.addState(f), 3);
    for (const Label &l : labels) {
        const uint32_t letters[2] = {inAddString_alph_o(f->slots.getAlph(f, 0), l.letter),
                                     inAddString_alph_o(f->slots.getAlph(f, 1), l.text)};
        // All eight transitions run from state 0 to state 1, so they share one line, and a badly
        // quoted ";" or "," would break its neighbours too.
        f->slots.addTrans(f, 0, letters, 1);
    }
    const std::string text = fsif_of(f);
    // The letter " comes out as four quotes: an outer pair around one doubled quote. In the same
    // way say "hi" ends in three, the doubled quote and then the closing one.
    EXPECT_NE(text.find("- \"\"\"\",\"say \"\"hi\"\"\" ->1"), std::string::npos) << text;
    fso *back = read_text(text);
    ASSERT_NE(back, nullptr) << text;
    // A label split at a separator inside it, or two labels run together, would change this count.
    EXPECT_EQ(nb_transitions_fsobject(back), std::size(labels));
    EXPECT_EQ(described(back), described(f)) << text;
    EXPECT_EQ(fsif_of(back), text);
    rm_fsobject(back);
    rm_fsobject(f);
}

const char kHeader1[] = "DIM: 1\nALPHABETS: CHAR\n";

TEST(Fsif, ReaderCasesOfTheFormat)
{
    // Blanks and tabs after ";", a state line without type keeping the previous one, and
    // "TRANSITIONS" with or without a colon ignored.
    fso *f = read_text(std::string("TRANSITIONS: Unknown\n") + kHeader1 +
                       "TRANSITIONS 3\n[0,2]:- a ->1;\t - b ->1;  - c -> 2\n[1]:\n[2,0]:");
    ASSERT_NE(f, nullptr);
    // State 1 has no type on its line and takes the 2 of state 0, while state 2 states its own 0.
    // The last line is read although no newline ends it.
    EXPECT_EQ(described(f), "[0,2] a->1 b->1 c->2\n[1,2]\n[2,0]\n");
    rm_fsobject(f);
    // "STATE TYPE: INT" makes a first line without type final with 1; without it, QV_NONE.
    f = read_text(std::string(kHeader1) + "STATE TYPE: INT\n[0]:\n");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->slots.stateType(f, 0), 1);
    rm_fsobject(f);
    f = read_text(std::string(kHeader1) + "[0]:\n");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->slots.stateType(f, 0), static_cast<int32_t>(QV_NONE));
    rm_fsobject(f);
    // A target creates the states up to it, without lines of their own.
    f = read_text(std::string(kHeader1) + "[0,0]:- a ->3\n");
    ASSERT_NE(f, nullptr);
    // States 1 to 3 exist only because of the target 3, and they get type 0.
    EXPECT_EQ(described(f), "[0,0] a->3\n[1,0]\n[2,0]\n[3,0]\n");
    rm_fsobject(f);
    // A band separator of its own, a quoted field holding it, and reading that stops at
    // the first line that is not a state line.
    f = read_text("DIM: 2\nBAND SEPARATOR: /\nALPHABETS: STRING INT\n[0,0]:- \"a/b\"/7 ->0\n\n[1,0]:\n");
    ASSERT_NE(f, nullptr);
    // The slash inside the quotes belongs to the field; only the one after them separates the
    // bands, giving a/b and 7. The blank line ends the reading, so state 1 is never created.
    EXPECT_EQ(described(f), "[0,0] a/b|7->0\n");
    rm_fsobject(f);
    // Byte 0 of a CHAR band is written as the empty text and read back from it.
    alph_o *bytes[2] = {get_alp_ascii_alph_o(0), get_alp_ascii_alph_o(0)};
    fso *zero = init_fso_from_model(2, bytes, 1);
    zero->slots.addState(zero);
    // In a CHAR band the letter number is the byte itself, so no text lookup is needed here.
    const uint32_t nul_and_space[2] = {0, ' '};
    zero->slots.addTrans(zero, 0, nul_and_space, 0);
    const std::string zero_text = fsif_of(zero);
    // The blank is quoted as well, although an ordinary CHAR letter such as a is written bare.
    EXPECT_NE(zero_text.find("\n[0,0]:- \"\",\" \" ->0\n"), std::string::npos) << zero_text;
    f = read_text(zero_text);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fsif_of(f), zero_text);
    rm_fsobject(f);
    rm_fsobject(zero);
    // A header without state lines gives the empty automaton.
    f = read_text(std::string(kHeader1) + "STATES: 0\n");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->nb_states, 0u);
    rm_fsobject(f);
    // An unknown kind leaves that band and the later ones dictionary alphabets.
    f = read_text("DIM: 3\nALPHABETS: CHAR WORDS INT\n[0,0]:- a,b,c ->0\n");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->slots.getAlph(f, 0)->type, ALPH_CHAR);
    EXPECT_EQ(f->slots.getAlph(f, 1)->type, ALPH_DICTIONARY);
    // The third band was announced as INT, which would refuse the label c; it is accepted because
    // the unknown WORDS before it ended the list of kinds.
    EXPECT_EQ(f->slots.getAlph(f, 2)->type, ALPH_DICTIONARY);
    rm_fsobject(f);
}

TEST(Fsif, StringStarBandsTakeTheirWordSeparator)
{
    struct Case {
        const char *token;
        char separator;
    };
    // A plain STRING_STAR band separates words with '/', and the bracketed option replaces that.
    // The label big|cat is therefore one word in the first case and two in the second.
    const Case cases[] = {{"STRING_STAR", '/'}, {"STRING_STAR:[WORD_SEP='|']", '|'}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.token);
        fso *f = read_text(std::string("DIM: 1\nALPHABETS: ") + c.token + "\nSTATES: 2\n[0,0]:- \"big|cat\" ->1\n[1,5]:\n");
        ASSERT_NE(f, nullptr);
        alph_o *a = f->slots.getAlph(f, 0);
        // Must be fatal: the cast below is valid only for a word-sequence alphabet.
        ASSERT_EQ(a->type, ALPH_WORD_SEQUENCE);
        EXPECT_EQ(static_cast<alp4 *>(a->object)->word_sep, c.separator);
        // The listing is the same for both separators, so only the word_sep check tells the two
        // cases apart.
        EXPECT_EQ(described(f), "[0,0] big|cat->1\n[1,5]\n");   // quotes removed
        rm_fsobject(f);
    }
}

TEST(Fsif, BadTextsAreRefusedNamingTheLine)
{
    struct Case {
        const char *name;
        std::string text;
        const char *error;
    };
    const std::string h = kHeader1;
    // Each row breaks one rule, and its message names the line where the reader noticed it.
    // Numbers sit at the edges: with "STATES: 2" the target 2 is the first one refused, and
    // 2147483648 and -2147483649 lie just outside 32 bits. The type -4294967295 would turn into 1
    // if it were cut to 32 bits, so it must be caught before any narrowing. A target with too many
    // digits counts as a missing target.
    const Case cases[] = {
        {"no DIM", "ALPHABETS: CHAR\n", "FSIF line 1: \"ALPHABETS:\" before the \"DIM\" line\n"},
        {"no header", "", "FSIF line 1: the header has no \"DIM\" line\n"},
        {"no alphabets", "DIM: 1\n[0,0]:\n", "FSIF line 2: the header has no \"ALPHABETS:\" line after its \"DIM\" line\n"},
        {"DIM 0", "DIM: 0\n", "FSIF line 1: a \"DIM\" line without a band count from 1 to 64\n"},
        {"DIM huge", "DIM: 4294967295\n", "FSIF line 1: a \"DIM\" line without a band count from 1 to 64\n"},
        {"states huge", "STATES: 99999999999\n",
         "FSIF line 1: a \"STATES:\" line without a state count within the bound\n"},
        {"out of order", h + "[1,0]:\n", "FSIF line 3: a state line out of order (states are numbered 0, 1, 2, ... in "
                                         "their lines)\n"},
        {"repeated", h + "[0,0]:\n[0,0]:\n", "FSIF line 4: a state line out of order (states are numbered 0, 1, 2, ... "
                                            "in their lines)\n"},
        {"target past STATES", "STATES: 2\n" + h + "[0,0]:- a ->2\n",
         "FSIF line 4: a state number or target at or past the states announced or allowed\n"},
        {"target past the bound", h + "[0,0]:- a ->4294967295\n",
         "FSIF line 3: a state number or target past the states a text of this length can hold\n"},
        {"target past the text's length", h + "[0]:- a ->16777215\n",
         "FSIF line 3: a state number or target past the states a text of this length can hold\n"},
        {"state past the text's length", "STATES: 16777216\n" + h + "[0]:- a ->100\n",
         "FSIF line 4: a state number or target past the states a text of this length can hold\n"},
        {"number too long", h + "[0,0]:- a ->99999999999999999999\n", "FSIF line 3: a transition without a target state\n"},
        {"type past 32 bits", h + "[0,2147483648]:\n",
         "FSIF line 3: a state line without a 32-bit state type after \",\"\n"},
        {"type below 32 bits", h + "[0,-4294967295]:\n",
         "FSIF line 3: a state line without a 32-bit state type after \",\"\n"},
        {"type just below 32 bits", h + "[0,-2147483649]:\n",
         "FSIF line 3: a state line without a 32-bit state type after \",\"\n"},
        {"no bracket", h + "[0,0:\n", "FSIF line 3: a state line without \"]\"\n"},
        {"no number", h + "[x]:\n", "FSIF line 3: a state line without a state number\n"},
        {"no arrow", h + "[0,0]:- a 1\n", "FSIF line 3: a transition without \"->\"\n"},
        {"no dash", h + "[0,0]:a ->0\n", "FSIF line 3: a transition that does not begin with \"-\"\n"},
        {"no label", h + "[0,0]:- \n", "FSIF line 3: a transition without a label\n"},
        {"junk after", h + "[0,0]:- a ->0 b\n", "FSIF line 3: text after a transition that is not \";\"\n"},
        {"long CHAR", h + "[0,0]:- ab ->0\n", "FSIF line 3: a CHAR label of more than one byte\n"},
        {"bad INT", "DIM: 1\nALPHABETS: INT\n[0,0]:- 1x ->0\n", "FSIF line 3: an INT label that is not a 32-bit number\n"},
        {"bad FLOAT", "DIM: 1\nALPHABETS: FLOAT\n[0,0]:- x ->0\n", "FSIF line 3: a FLOAT label that is not a number\n"},
        {"few fields", "DIM: 3\nALPHABETS: CHAR CHAR CHAR\n[0,0]:- a,b ->0\n",
         "FSIF line 3: a label with fewer fields than bands\n"},
        {"quote separator", "DIM: 1\nBAND SEPARATOR: \"\n", "FSIF line 2: a band separator that would cut quotes or "
                                                           "transitions\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder for each case, so that a text refused without a message cannot pass on
        // the previous case's error.
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_text(c.text), nullptr);
        EXPECT_EQ(errors.last(), c.error);
    }
}

TEST(Fsif, AShortTextAnnouncingManyStatesGetsRoomForItsLength)
{
    // The word-sequence band's room follows "STATES:" only as far as the text is long.
    qv_test::RefuseLargeAllocations refusing(1 << 20);
    fso *f = read_text("DIM: 1\nALPHABETS: STRING_STAR\nSTATES: 16777216\n[0,0]:- \"a/b\" ->1\n[1,2]:\n");
    // The text announces 16777216 states, 16 times the limit of 1 << 20, so room sized by the
    // announcement would appear among the refused requests. The list is tested apart from the
    // result, because a reader could ask for too much, be refused and still succeed.
    EXPECT_TRUE(refusing.refused().empty());
    ASSERT_NE(f, nullptr);
    // Announcing states does not create them: only the two states with lines exist.
    EXPECT_EQ(described(f), "[0,0] a/b->1\n[1,2]\n");
    rm_fsobject(f);
}

TEST(Fsif, LongLabelsAreReadWhole)
{
    // A fixed line or label buffer smaller than 20000 bytes would cut the word, and the listing
    // below would then differ.
    const std::string word(20000, 'w');
    fso *f = read_text("DIM: 1\nALPHABETS: STRING\n[0,0]:- \"" + word + "\" ->0\n");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(described(f), "[0,0] " + word + "->0\n");
    rm_fsobject(f);
}

TEST(Fsif, EveryCutOfATextReadsOrIsRefused)
{
    fso *f = sample({kChar, kString});
    const std::string text = fsif_of(f);
    rm_fsobject(f);
    qv_test::ErrorRecorder errors;
    // Runs from the empty text to the whole one, so the last round must cope with the complete
    // text too.
    for (size_t n = 0; n <= text.size(); n++) {
        fso *g = read_text(text.substr(0, n));
        // Both outcomes are allowed: a cut after a complete line can leave a valid shorter text,
        // while one inside a label or number may be refused. What is read may never hold more
        // states than the full text, and it has to be released.
        if (g != nullptr) {
            EXPECT_LE(g->nb_states, 4u);
            rm_fsobject(g);
        }
    }
}

TEST(Fsif, WriterReportsEveryRefusedWrite)
{
    // The automaton is built inside the lambda, so every run starts from the same state whatever
    // the previous one did. Three bands send a bare CHAR, a quoted STRING and an INT label through
    // the failing writes.
    const std::string bytes = qv_test::run_write_failure_loop([](FILE *file) {
        fso *f = sample({kChar, kString, kInt});
        // The result is kept until the automaton has been released, so a refused write frees it
        // just as a successful one does.
        const bool ok = write_fsif_fso(file, f) == 1;
        rm_fsobject(f);
        return ok;
    });
    EXPECT_FALSE(bytes.empty());
}

}  // namespace
