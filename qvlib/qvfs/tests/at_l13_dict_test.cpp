// Tests of AT_L13 dictionaries built from word lists in blocks.
#include "qvfs/algo/at_l13_dict.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>

#include "qvfs/repr/at_l13.h"
#include "qvfs/algo/at_l13_paths.h"
#include "qvfs/core/props.h"
#include "qvfs/tests/at_l13_reference.h"
#include "qvfs/tests/at_l13_test_support.h"
#include "qvstd/file_cookies.h"

using namespace at_l13_test;
using Language = std::map<std::string, uint32_t>;

namespace {

struct Quiet {
    Quiet() { set_no_dicnum_trace(1); }
};
// Being at namespace scope, the object is constructed before the tests run, so no test has to make
// the call itself.
const Quiet quiet;

struct LineCase {
    const char *name;
    uint32_t code;
    const char *line;
    bool ok;
    std::string word;
    uint32_t type;
};

class AtL13DictLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(AtL13DictLines, WordAndTypeOfALine)
{
    const LineCase &c = GetParam();
    std::string word;
    uint32_t type = 0;
    EXPECT_EQ(parse_dict_line(c.line, std::strlen(c.line), c.code, ',', word, type), c.ok);
    EXPECT_EQ(word, c.word);
    if (c.ok) {
        EXPECT_EQ(type, c.type);
    }
}

// A number n gives type n + 1, which leaves 0 for states where no word ends: 7 gives 8, and a
// field that is no number gives 1. On "a,b,3" code 4 cuts at the last separator ("a,b", 4), code 0
// at the first, leaving "b,3", which is no number, hence 1. Code 2 reads \c as a comma but keeps
// \x41 as typed; code 3 turns it into A. A refused line gives its whole text back as the word.
INSTANTIATE_TEST_SUITE_P(
    Cases, AtL13DictLines,
    ::testing::Values(LineCase{"number", 0, "abc,7", true, "abc", 8}, LineCase{"not_a_number", 0, "abc,x", true, "abc", 1},
                      LineCase{"last_sep", 4, "a,b,3", true, "a,b", 4}, LineCase{"first_sep", 0, "a,b,3", true, "a", 1},
                      LineCase{"anything", 1, "abc,whatever", true, "abc", 5},
                      LineCase{"missing_sep", 0, "abc", false, "abc", 0},
                      LineCase{"escaped_full", 3, "a\\x41\\tb", true, "aA\tb", 5},
                      LineCase{"escaped_plain", 2, "a\\x41\\tb", true, "a\\x41\\tb", 5},
                      LineCase{"comma_escape", 2, "x\\cy", true, "x,y", 5},
                      LineCase{"leading_sep_code4", 4, ",5", false, ",5", 0},
                      LineCase{"short_hex", 3, "a\\x4", true, "a\\x4", 5}),
    [](const auto &info) { return std::string(info.param.name); });

// A word list in each format, the language it stands for.
struct ListCase {
    uint32_t code;
    std::string text;
    Language expected;
};

// Writes the same random words in the five formats, each with the language it must give. The fixed
// seed makes the lists equal from run to run.
std::vector<ListCase> list_cases()
{
    std::mt19937 rng(3);
    std::vector<ListCase> cases(5);
    for (uint32_t code = 0; code < 5; code++)
        cases[code].code = code;
    for (int i = 0; i < 300; i++) {
        std::string w;
        for (int k = 1 + rng() % 6; k > 0; k--)
            w += static_cast<char>('a' + rng() % 4);
        // Case 1 maps the bare words, so it also serves as the set of words drawn so far; cases 2
        // to 4 add a suffix to theirs.
        if (cases[1].expected.count(w) != 0)
            continue;   // one number a word: a block would refuse a second one
        const uint32_t n = rng() % 3;
        cases[0].text += w + "," + std::to_string(n) + "\n";
        cases[0].expected.emplace(w, n + 1);
        cases[1].text += w + ",info\n";
        cases[1].expected.emplace(w, 5);
        cases[2].text += w + "\\c\n";
        cases[2].expected.emplace(w + ",", 5);
        cases[3].text += w + "\\x2F\r\n";   // a CR ends the line too
        cases[3].expected.emplace(w + "/", 5);
        cases[4].text += w + ",x," + std::to_string(n) + "\n";
        cases[4].expected.emplace(w + ",x", n + 1);
    }
    return cases;
}

TEST(AtL13Dict, EveryBuilderGivesTheMinimalDictionaryOfEachFormat)
{
    qv_test::ScratchDir dir;
    for (const ListCase &c : list_cases()) {
        SCOPED_TRACE(c.code);
        // dicnum_aut cuts a line at its CR.
        FILE *in = qv_test::stream_of(c.text);
        AtL13Ptr block(dicnum_aut(in, ',', 37, c.code));
        p_fclose(in);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(language(block.get()), c.expected);
        EXPECT_EQ(reachable_states(block.get()).size(), reference_minimal_states(block.get()));
        const std::string path = dir.write("list" + std::to_string(c.code), c.text);
        AtL13Ptr in_memory;
        // Pass 0 has to come first: its automaton is kept in in_memory, and pass 1 must give the
        // same one, not just the same language.
        for (uint32_t save_ram = 0; save_ram < 2; save_ram++) {
            SCOPED_TRACE(save_ram);
            dicnum_builder *b = init_dicnum_builder();
            ASSERT_EQ(set_file_dicnum_builder(b, path.c_str()), 1);
            set_fixed_type_dicnum_builder(b, c.code);
            set_block_size_dicnum_builder(b, 29);
            set_save_ram_dicnum_builder(b, save_ram);
            AtL13Ptr stack(dicnum_aut_new(b));
            rm_dicnum_builder(b, 0);
            ASSERT_NE(stack, nullptr);
            Language got = language(stack.get());
            if (c.code == 3) {   // the builder keeps a CR before the LF in the line
                // For the line ab\x2F ended by CR LF, dicnum_aut gives "ab/" while this builder
                // gives "ab/" followed by the CR, so each expected word gets a CR at its end.
                Language cr;
                for (const auto &[w, t] : c.expected)
                    cr.emplace(w + "\r", t);
                EXPECT_EQ(got, cr);
            } else {
                EXPECT_EQ(got, c.expected);
            }
            EXPECT_EQ(reachable_states(stack.get()).size(), reference_minimal_states(stack.get()));
            if (save_ram == 0)
                in_memory = std::move(stack);
            else
                expect_same_automaton(stack.get(), in_memory.get());
        }
    }
}

TEST(AtL13Dict, WordsAndNumbersAgree)
{
    FILE *in = qv_test::stream_of("cat\ncats\ndog\ndogs\nzebra\n");
    AtL13Ptr a(dicnum_aut(in, ',', 2, DICT_WORD));
    p_fclose(in);
    std::vector<uint32_t> card(a->nb_states);
    // Must run before nb_to_word_atl13, which is handed these per-state figures to find a word
    // from its number; the table needs one entry for each state.
    state_card_atl13(card.data(), a.get());
    char buf[64];
    const char *words[] = {"cat", "cats", "dog", "dogs", "zebra"};
    for (uint32_t n = 0; n < 5; n++) {
        nb_to_word_atl13(buf, n, a.get(), card.data());
        EXPECT_STREQ(buf, words[n]);
    }
}

TEST(AtL13Dict, BlockOrderDecidesConflictingTypes)
{
    // Blocks of two lines part the two entries for w. dicnum_aut keeps the first block's number,
    // type 1 + 1 = 2; dicnum_aut_new keeps the later one, 2 + 1 = 3.
    const std::string text = "w,1\nx,0\nw,2\ny,0\n";
    FILE *in = qv_test::stream_of(text);
    AtL13Ptr first(dicnum_aut(in, ',', 2, DICT_WORD_NUMBER));
    p_fclose(in);
    EXPECT_EQ(isin_at_l13("w", first.get()), 2u);
    qv_test::ScratchDir dir;
    dicnum_builder *b = init_dicnum_builder();
    set_file_dicnum_builder(b, dir.write("l", text).c_str());
    set_fixed_type_dicnum_builder(b, DICT_WORD_NUMBER);
    set_block_size_dicnum_builder(b, 2);
    AtL13Ptr latest(dicnum_aut_new(b));
    rm_dicnum_builder(b, 0);
    EXPECT_EQ(isin_at_l13("w", latest.get()), 3u);
}

TEST(AtL13Dict, OneBlockComesBackAsItsTreeAndEmptyInputAsOneState)
{
    qv_test::ScratchDir dir;
    dicnum_builder *b = init_dicnum_builder();
    set_file_dicnum_builder(b, dir.write("l", "ab\ncb\n").c_str());
    set_fixed_type_dicnum_builder(b, DICT_WORD);
    AtL13Ptr tree(dicnum_aut_new(b));
    rm_dicnum_builder(b, 0);
    // The tree has the start, a, ab, c and cb. A minimal automaton would share the states after a
    // and c and the two ends, leaving 3, so 5 states show that a single block is not minimised.
    EXPECT_EQ(tree->nb_states, 5u);
    EXPECT_EQ(tree->props->minimal, PROP_NO);

    b = init_dicnum_builder();
    set_file_dicnum_builder(b, dir.write("e", "").c_str());
    AtL13Ptr empty(dicnum_aut_new(b));
    rm_dicnum_builder(b, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->nb_states, 1u);
    EXPECT_EQ(empty->state[0]->type, 0u);
}

TEST(AtL13Dict, ErrorsAreReported)
{
    qv_test::ErrorRecorder errors;
    dicnum_builder *b = init_dicnum_builder();
    EXPECT_EQ(set_file_dicnum_builder(b, "/nonexistent/list"), 0);
    EXPECT_EQ(errors.last(), "/nonexistent/list: cannot open file\n");
    rm_dicnum_builder(b, 0);

    FILE *in = qv_test::stream_of("a,1\nb\nc,2\n");
    AtL13Ptr a(init_at_l13(10));
    // Reading stops at the second line, which has no separator: c never enters, while a, read
    // before it, stays with type 1 + 1 = 2.
    EXPECT_EQ(lst_atl13_buff(a.get(), in, 1, ',', 10, DICT_WORD_NUMBER), 2u);
    p_fclose(in);
    EXPECT_EQ(errors.last(), "The line\nb\n is incorrectly formatted. One separator ',' is expected.\n");
    EXPECT_EQ(language(a.get()), (Language{{"a", 2}}));
}

TEST(AtL13Dict, SaveRamLeavesNoTemporaryFiles)
{
    qv_test::ScratchDir dir, tmp;
    qv_test::EnvGuard env("TMPDIR", tmp.path().c_str());
    std::string text;
    for (int i = 0; i < 100; i++)
        text += "w" + std::to_string(i) + "\n";
    dicnum_builder *b = init_dicnum_builder();
    set_file_dicnum_builder(b, dir.write("l", text).c_str());
    set_fixed_type_dicnum_builder(b, DICT_WORD);
    set_block_size_dicnum_builder(b, 7);
    set_save_ram_dicnum_builder(b, 1);
    AtL13Ptr a(dicnum_aut_new(b));
    EXPECT_EQ(language(a.get()).size(), 100u);
    // The directory lasts until rm_dicnum_builder, so it is examined before that call. The ASSERT
    // stops the test before temp_files[0] is read when no directory was made.
    ASSERT_FALSE(b->temp_dir.empty());
    EXPECT_EQ(qv_test::permission_bits(b->temp_dir), 0700);
    EXPECT_EQ(qv_test::permission_bits(b->temp_files[0]), 0600);
    // Copied because b cannot be read after rm_dicnum_builder.
    const std::string made = b->temp_dir;
    rm_dicnum_builder(b, 0);
    EXPECT_FALSE(qv_test::exists(made));
}

TEST(AtL13Dict, DebianWordListSample)
{
    const std::vector<std::string> words = qv_test::debian_words("american-english-huge", 7);
    std::string text;
    for (const std::string &w : words)
        text += w + "\n";
    FILE *in = qv_test::stream_of(text);
    AtL13Ptr a(dicnum_aut(in, ',', 10000, DICT_WORD));
    p_fclose(in);
    const Language got = language(a.get(), 1000);
    // The set drops repeats and sorts by unsigned byte value, as std::string compares, so the
    // place of a word in it is its number even for words with bytes above 127.
    const std::set<std::string> unique(words.begin(), words.end());
    EXPECT_EQ(got.size(), unique.size());
    EXPECT_EQ(a->nb_states, reference_minimal_states_acyclic(a.get()));
    // A word's number is its rank in byte order; the number gives the word back.
    std::vector<uint32_t> card(a->nb_states);
    ASSERT_EQ(state_card_atl13(card.data(), a.get()), 1);
    std::vector<char> buf(1024);
    uint32_t n = 0;
    for (const std::string &w : unique) {
        nb_to_word_atl13(buf.data(), n++, a.get(), card.data());
        if (w != buf.data())
            ADD_FAILURE() << n - 1 << ": " << buf.data() << " for " << w;
    }
}

}  // namespace

namespace {

TEST(AtL13DictStack, IncrementalBuildingMatchesTheWordsAndTheReference)
{
    at_l13_stack *st = init_at_l13_stack();
    ASSERT_NE(st, nullptr);
    st->block_size = 13;   // several closed blocks
    Language expected;
    std::mt19937 rng(5);
    for (int i = 0; i < 200; i++) {
        std::string w;
        for (int k = 1 + rng() % 5; k > 0; k--)
            w += static_cast<char>('a' + rng() % 3);
        // add_word_at_l13_stack answers the count of different words held: a new word gives before
        // + 1, a repeat gives before. The look-up of w in expected must therefore come before the
        // emplace.
        const uint32_t before = st->nb_words;
        // The type depends on the word's length alone, 6 for odd and 5 for even, so a repeated
        // word never brings a second type.
        const uint32_t n = add_word_at_l13_stack(st, w.c_str(), 5 + static_cast<uint32_t>(w.size() % 2), 0);
        EXPECT_EQ(n, before + (expected.count(w) == 0 ? 1u : 0u)) << w;
        expected.emplace(w, 5 + static_cast<uint32_t>(w.size() % 2));
        uint32_t type = 0;
        EXPECT_EQ(isin_at_l13_stack(&type, w.c_str(), st), 1u);
        EXPECT_EQ(type, expected[w]);
    }
    EXPECT_EQ(isin_at_l13_stack(nullptr, "zz", st), 0u);
    at_l13 *a = at_l13_stack_to_at_l13(st);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(language(a), expected);
    EXPECT_EQ(reachable_states(a).size(), reference_minimal_states(a));
    // Removing the stack gives up its hold on the automaton; this extra use keeps a alive for the
    // language check, and rm_at_l13 then gives it back.
    a->count++;   // kept past the stack
    rm_at_l13_stack(st, 0);
    EXPECT_EQ(language(a), expected);
    rm_at_l13(a, 0);
}

TEST(AtL13DictStack, EmptyStackGivesOneState)
{
    at_l13_stack *st = init_at_l13_stack();
    at_l13 *a = at_l13_stack_to_at_l13(st);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->nb_states, 1u);
    EXPECT_EQ(a->state[0]->type, 0u);
    // No use was added here, so the automaton goes with the stack and a must not be read
    // afterwards.
    rm_at_l13_stack(st, 0);
}

TEST(AtL13DictTransform, CanonicalDifferences)
{
    // The second field becomes the edit that makes it from the first: letters to drop from the
    // end, then letters to add. From went to go is 4go, a drop of 0 is not written (ing), and
    // equal words leave the field empty. A third field is kept and the line end is dropped.
    const struct {
        const char *line, *expected;
    } cases[] = {{"walked,walk", "walked,2"}, {"went,go", "went,4go"}, {"walk,walking", "walk,ing"},
                 {"walk,walk", "walk,"},     {"walked,walk,V", "walked,2,V"}, {"walked,walk\r\n", "walked,2"}};
    std::string dst;
    for (const auto &c : cases) {
        EXPECT_EQ(mk_can_diff_line(dst, c.line, ',', ','), 1);
        EXPECT_EQ(dst, c.expected);
    }
    EXPECT_EQ(mk_can_diff_line(dst, "noseparator", ',', ','), 0);

    FILE *in = qv_test::stream_of("walked,walk\nbad\nwent,go\n");
    // The bad line is left out and makes the answer 0, yet the line after it is still written.
    const std::string out = qv_test::bytes_written_by([&](FILE *o) { EXPECT_EQ(mk_can_diff(o, in, ',', ','), 0); });
    p_fclose(in);
    EXPECT_EQ(out, "walked,2\nwent,4go\n");
}

TEST(AtL13DictTransform, FactorisedLines)
{
    FILE *in = qv_test::stream_of("a,1\na,2\nb,3\nnocomma\na,4\n");
    // Only neighbouring lines with the same word are joined: b parts the last a from the first
    // two. The line without a separator is dropped.
    const std::string out = qv_test::bytes_written_by([&](FILE *o) { fact_dic(o, in, 0); });
    p_fclose(in);
    EXPECT_EQ(out, "a,1,2\nb,3\na,4\n");

    char buf[64] = "x,1";
    // end points at the terminating null, where the next field is added; ",2" moves it from 3 to
    // 5, and the newline of the added line is not copied.
    char *end = buf + 3;
    EXPECT_EQ(fact_line("x,1", &end, "x,2\n", ','), 1);
    EXPECT_STREQ(buf, "x,1,2");
    EXPECT_EQ(end, buf + 5);
    EXPECT_EQ(fact_line("x,1", &end, "y,2", ','), 0);
    // xy starts with x, but the whole word up to the separator has to match.
    EXPECT_EQ(fact_line("x,1", &end, "xy,2", ','), 0);
}

TEST(AtL13DictTransform, CodeAutomatonOfInformationFields)
{
    FILE *in = qv_test::stream_of("dog,N\ncat,N\nrun,V\n");
    AtL13Ptr a(init_at_l13(10));
    EXPECT_EQ(build_code_aut(a.get(), in, ','), 1);
    p_fclose(in);
    // N occurs in two lines and enters once; both one-letter fields end in one shared state, hence
    // 2 states.
    EXPECT_EQ(language(a.get()), (Language{{"N", 5}, {"V", 5}}));
    EXPECT_EQ(a->nb_states, 2u);

    in = qv_test::stream_of("dog,N\nbroken\n");
    EXPECT_EQ(build_code_aut(a.get(), in, ','), 0);
    p_fclose(in);

    // A line longer than any fixed buffer is one line with one information field.
    const std::string info(3000, 'i');
    in = qv_test::stream_of("dog," + info + "\ncat,N\n");
    AtL13Ptr b(init_at_l13(10));
    EXPECT_EQ(build_code_aut(b.get(), in, ','), 1);
    p_fclose(in);
    EXPECT_EQ(language(b.get(), 4000), (Language{{info, 5}, {"N", 5}}));
}

}  // namespace
