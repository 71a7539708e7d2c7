// Tests of the tokenizer output forms: the six listing formats on one fixed text, the joined
// token strings with their tables, and the token path automaton.
#include "qvtkzo/tokenizer_forms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "qvfs/algo/fso_model.h"
#include "qvfs/core/fso.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"

namespace {

// The set holds ASCII letters and digits, so a blank, a dash or a line end cuts: "to-day" gives
// "to" and "day". The caller owns the result and gives it back with rm_tokenizer_o.
tokenizer_o *word_tokenizer()
{
    return charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]"));
}

// A kind over the word tokenizer that splits every token longer than three bytes into two
// sub-tokens (its first two bytes and the rest) and marks it of variable length: the fields
// only formats 1 and 4 show.
struct split_state {
    // For "Hello" these are "He" and "llo".
    std::string parts[2];
};
// One state serves the whole kind and is overwritten by the next token longer than three bytes, so
// the parts of a token must be read before the search moves on.
split_state g_split;

// The token argument is ignored: the answer comes from g_split, whatever token is passed. The
// pointer belongs to that string and goes stale once the parts are assigned again. An index other
// than 0 or 1 gives null.
const char *nth_part(const token *, int32_t n)
{
    return n >= 0 && n < 2 ? g_split.parts[n].c_str() : nullptr;
}

// Both search slots pass their result through here, so the marks are set again for each token
// found, on the record the inner tokenizer has just filled.
token *mark_parts(token *t)
{
    // Null is the end of the text and must reach the caller unchanged; there is no token to mark.
    if (t == nullptr)
        return nullptr;
    const std::string text = f_token_word(t);
    t->length_is_variable = text.size() > 3;
    // The 0 has to be written too: a caller may fill one record again and again, and "big" after
    // "Hello" would otherwise keep the count of 2.
    t->nb_subtokens = text.size() > 3 ? 2 : 0;
    // Set for short tokens as well, while g_split may still hold the parts of an earlier token;
    // the count of 0 is what tells a reader not to ask for them.
    t->nth_subtoken = nth_part;
    if (text.size() > 3)
        g_split = {{text.substr(0, 2), text.substr(2)}};
    return t;
}

// Both wrapping kinds below keep the word tokenizer they own in the object field, and their slots
// reach it through this cast.
tokenizer_o *inner_of(tokenizer_o *tk)
{
    return static_cast<tokenizer_o *>(tk->object);
}

// Wraps a word tokenizer: the searches are forwarded and their tokens marked, while creating and
// releasing tokens is forwarded unchanged. The lambdas capture nothing; what they need comes from
// tk->object.
tokenizer_o *splitting_tokenizer()
{
    tokenizer_o_slots slots;
    slots.first_token = [](tokenizer_o *tk, token *t, const char *text) {
        return mark_parts(first_token_tokenizer_o(inner_of(tk), t, text));
    };
    slots.next_token = [](tokenizer_o *tk, token *t, const char *text) {
        return mark_parts(next_token_tokenizer_o(inner_of(tk), t, text));
    };
    slots.getToken = [](tokenizer_o *tk) { return getToken_tokenizer_o(inner_of(tk)); };
    slots.rmToken = [](tokenizer_o *tk, token *t, int32_t owner) { rmToken_tokenizer_o(inner_of(tk), t, owner); };
    // The inner tokenizer goes first, since the shell holds the pointer to it.
    slots.rm = [](tokenizer_o *tk, int32_t owner) {
        rm_tokenizer_o(inner_of(tk), owner);
        qv_free(tk);
    };
    tokenizer_o *tk = init_tokenizer_o_of_kind(7777001, slots);
    // The object must be in place before a slot is called, because each slot set above starts by
    // reading it.
    tk->object = word_tokenizer();
    return tk;
}

// A kind over the word tokenizer whose tokens carry owner tag 5 and are taken back only
// under that tag, as a thread's own tokens are; g_owned_live counts those not taken back.
int g_owned_live = 0;
// Different from 0, the owner the other tests pass, so a release under a fixed 0 can be told from
// one under the token's own tag.
constexpr int32_t kTokenOwner = 5;

// Searches pass straight through; only getToken and rmToken differ, and together they keep
// g_owned_live equal to the tokens handed out and not yet accepted back.
tokenizer_o *owned_tokens_tokenizer()
{
    tokenizer_o_slots slots;
    slots.first_token = [](tokenizer_o *tk, token *t, const char *text) {
        return first_token_tokenizer_o(inner_of(tk), t, text);
    };
    slots.next_token = [](tokenizer_o *tk, token *t, const char *text) {
        return next_token_tokenizer_o(inner_of(tk), t, text);
    };
    slots.getToken = [](tokenizer_o *tk) {
        token *t = getToken_tokenizer_o(inner_of(tk));
        // A null token is passed on uncounted, as there is nothing to give back later.
        if (t != nullptr) {
            t->owner = kTokenOwner;
            g_owned_live++;
        }
        return t;
    };
    slots.rmToken = [](tokenizer_o *tk, token *t, int32_t owner) {
        // A wrong tag leaves both the token and the counter alone, so after one getToken and one
        // release under 0 the counter still reads 1.
        if (owner != t->owner)
            return;
        g_owned_live--;
        // The tag set in getToken sits on the inner tokenizer's own record, so the same owner is
        // handed down with it.
        rmToken_tokenizer_o(inner_of(tk), t, owner);
    };
    slots.rm = [](tokenizer_o *tk, int32_t owner) {
        rm_tokenizer_o(inner_of(tk), owner);
        qv_free(tk);
    };
    tokenizer_o *tk = init_tokenizer_o_of_kind(7777002, slots);
    tk->object = word_tokenizer();
    return tk;
}

// Three lines: words, an empty line, a line cut inside by a dash.
const char kText[] = "Hello big world\n\nto-day\n";

// Opens a new stream for each call, so one tokenizer can list many texts in a row. The result of 1
// is expected here, inside the helper, which means that texts and formats that list nothing must
// still succeed.
std::string listing(tokenizer_o *tk, const std::string &input, int32_t format)
{
    FILE *in = qv_test::stream_of(input);
    std::string out = qv_test::bytes_written_by(
        [&](FILE *file) { EXPECT_EQ(break_file_tokenizer_o(file, in, tk, format), 1); });
    p_fclose(in);
    return out;
}

// Each test gets a word tokenizer of its own, released under owner 0 in TearDown.
class TokenizerForms : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Runs before each test, so a repeated registration has to answer 1 as well.
        ASSERT_EQ(register_qvtkzo_kinds(), 1);
        tk_ = word_tokenizer();
        ASSERT_NE(tk_, nullptr);
    }
    void TearDown() override { rm_tokenizer_o(tk_, 0); }
    tokenizer_o *tk_ = nullptr;
};

// A format number and the complete bytes the listing must give for kText.
struct FormatCase {
    int32_t format;
    const char *want;
};

// Character offsets are inclusive and start again on each line: "Hello big world" gives 0-4, 6-8
// and 10-14, then "to-day" gives 0-1 and 3-5. The empty second line shows as a blank line in
// formats 1, 4 and 5 and leaves no trace in 0, 2 and 3. Formats 6 and -1 name no listing: they
// write nothing and still return 1.
TEST_F(TokenizerForms, EachFormatListsTheFixedTextExactly)
{
    // The character-set kind leaves type and word_end as a fresh token has them: 0.
    static const FormatCase kCases[] = {
        {0, "Hello\nbig\nworld\nto\nday\n"},
        {1, "Hello CHAR:0-4 WORD:0-0\nbig CHAR:6-8 WORD:1-0\nworld CHAR:10-14 WORD:2-0\n\n\n"
            "to CHAR:0-1 WORD:0-0\nday CHAR:3-5 WORD:1-0\n\n"},
        {2, "token: \"Hello\" (0)\ntoken: \"big\" (0)\ntoken: \"world\" (0)\ntoken: \"to\" (0)\ntoken: \"day\" (0)\n"},
        {3, "char=0-4 word=0-0 type=0 token=Hello\nchar=6-8 word=1-0 type=0 token=big\n"
            "char=10-14 word=2-0 type=0 token=world\nchar=0-1 word=0-0 type=0 token=to\n"
            "char=3-5 word=1-0 type=0 token=day\n"},
        {4, "Hello/big/world/\n\nto/day/\n"},
        {5, "Hello big world \n\nto day \n"},
        {6, ""},
        {-1, ""},
    };
    for (const FormatCase &c : kCases) {
        SCOPED_TRACE(c.format);
        // The same tokenizer runs through all the cases, so nothing may carry over from one
        // listing to the next.
        EXPECT_EQ(listing(tk_, kText, c.format), c.want);
        EXPECT_EQ(listing(tk_, "", c.format), "") << "an empty file lists nothing";
    }
}

// "Hello" has five bytes, so format 4 adds its parts in braces, with a comma after each, and
// format 1 adds a "v". "big" has exactly three bytes and stays below the limit, so it shows
// neither.
TEST_F(TokenizerForms, VariableLengthAndSubTokensShowInTheirFormats)
{
    tokenizer_o *split = splitting_tokenizer();
    EXPECT_EQ(listing(split, "Hello big\n", 4), "Hello{He,llo,}/big/\n");
    EXPECT_EQ(listing(split, "Hello big\n", 1), "Hello v CHAR:0-4 WORD:0-0\nbig CHAR:6-8 WORD:1-0\n\n");
    rm_tokenizer_o(split, 0);
}

TEST_F(TokenizerForms, ALastLineWithoutLineEndAndCarriageReturnsAreListed)
{
    // The carriage return separates like a blank and does not reach the output. The unfinished
    // last line gets a line end of its own in the listing.
    EXPECT_EQ(listing(tk_, "one\r\ntwo", 5), "one \ntwo \n");
}

TEST_F(TokenizerForms, ListingReportsAFullDeviceAndAnUnreadableInput)
{
    // The operation may run many times, so it opens its input anew each time; a stream already
    // read would list nothing and pass for success.
    const std::string whole = qv_test::run_write_failure_loop([&](FILE *file) {
        FILE *in = qv_test::stream_of(kText);
        const bool ok = break_file_tokenizer_o(file, in, tk_, 1) == 1;
        p_fclose(in);
        return ok;
    });
    // The bytes of the completed run must be those of an ordinary listing.
    EXPECT_EQ(whole, listing(tk_, kText, 1));

    qv_test::ErrorRecorder errors;
    // Opened for writing only, so reading from it raises a stream error instead of a plain end of
    // file. An empty readable text returns 1; this one must return 0.
    FILE *write_only = fopen("/dev/null", "w");
    ASSERT_NE(write_only, nullptr);
    FILE *out = tmpfile();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(break_file_tokenizer_o(out, write_only, tk_, 0), 0);
    EXPECT_EQ(errors.last(), "Cannot read the text to cut.");
    p_fclose(out);
    p_fclose(write_only);
}

// Runs op with its 1st, 2nd, ... allocation refused until a run completes: a refused run
// must report failure (a short result must not pass for the whole), the full run success.
template <class Op>
void refuse_each_allocation(Op op)
{
    // An operation with three allocations is refused at nth 1, 2 and 3 and completes at 4. The
    // limit of 200 stops the loop if a run without a refusal is not reached.
    for (uint64_t nth = 1; nth < 200; nth++) {
        SCOPED_TRACE(nth);
        bool failed, ok;
        {
            // The block ends the guard's life before the expectation below runs, so failed() has
            // to be read inside it.
            qv_test::FailNthAllocation failing(nth);
            ok = op();
            failed = failing.failed();
        }
        // Checks both directions: success despite a refusal fails the test, and so does failure
        // without one.
        EXPECT_EQ(ok, !failed);
        if (!failed)
            return;
    }
    ADD_FAILURE() << "never completed";
}

TEST_F(TokenizerForms, RefusedMemoryIsReportedNotTakenForTheEndOfTheText)
{
    // A line longer than the line string's first room and a token longer than a token's.
    const std::string text = "short words\n" + std::string(1500, 'w') + " tail\n";
    // What a refused run has written is ignored; only its result counts. The bytes are compared
    // when the run claims success.
    refuse_each_allocation([&] {
        FILE *in = qv_test::stream_of(text);
        FILE *out = tmpfile();
        const bool ok = break_file_tokenizer_o(out, in, tk_, 0) == 1;
        if (ok) {
            EXPECT_EQ(qv_test::bytes_of_stream(out), "short\nwords\n" + std::string(1500, 'w') + "\ntail\n");
        }
        p_fclose(in);
        p_fclose(out);
        return ok;
    });
    // These outlive the runs below, so each run starts from whatever the refused one before it
    // left in them.
    d_string *out = init_d_string(1);
    dl_tab *starts = init_dl_tab(1), *ends = init_dl_tab(1);
    token *t = getToken_tokenizer_o(tk_);
    const std::string words = "one " + std::string(300, 'x') + " three";
    // All three tokens must be counted: a run that took a refused allocation for the end of the
    // text would return less than 3 and yet look like a normal result.
    refuse_each_allocation([&] { return split_words_tokenizer_o(out, starts, ends, words.c_str(), tk_, t, '/') == 3; });
    refuse_each_allocation([&] { return split_words_with_type_tokenizer_o(out, starts, words.c_str(), tk_, t) == 3; });
    rmToken_tokenizer_o(tk_, t, 0);
    free_dl_tab(starts);
    free_dl_tab(ends);
    free_d_string(out);
}

TEST_F(TokenizerForms, SplitJoinsTokensWithTheSeparatorAndRecordsOffsets)
{
    d_string *out = init_d_string(1);
    dl_tab *starts = init_dl_tab(1), *ends = init_dl_tab(1);
    token *t = getToken_tokenizer_o(tk_);
    // 47 is the slash in ASCII. The offsets recorded are inclusive places in the joined string:
    // "one" 0-2, "two" 4-6, "three" 8-12, which makes 13 bytes. They match the places in the
    // source only because each separator there is one byte too.
    EXPECT_EQ(split_words_tokenizer_o(out, starts, ends, "one two,three", tk_, t, 47), 3u);
    EXPECT_STREQ(get_buff_d_string(out), "one/two/three");
    EXPECT_EQ(last_c_d_string(out), 13u);
    const int32_t want_starts[] = {0, 4, 8}, want_ends[] = {2, 6, 12};
    for (uint32_t i = 0; i < 3; i++) {
        EXPECT_EQ(get_at_dl_tab(starts, i), want_starts[i]);
        EXPECT_EQ(get_at_dl_tab(ends, i), want_ends[i]);
    }
    // No token at all must also clear the joined string left by the call before.
    EXPECT_EQ(split_words_tokenizer_o(out, starts, ends, " ,; ", tk_, t, 47), 0u);
    EXPECT_STREQ(get_buff_d_string(out), "");
    EXPECT_EQ(last_c_d_string(out), 0u);
    // More tokens than the first room allows: every string and table grows.
    std::string many;
    for (int i = 0; i < 500; i++)
        many += "a ";
    // 500 letters and 499 separators make 999 bytes, so the last token ends at offset 998.
    EXPECT_EQ(split_words_tokenizer_o(out, starts, ends, many.c_str(), tk_, t, ' '), 500u);
    EXPECT_EQ(last_c_d_string(out), 999u);
    EXPECT_EQ(get_at_dl_tab(ends, 499), 998);
    rmToken_tokenizer_o(tk_, t, 0);
    free_dl_tab(starts);
    free_dl_tab(ends);
    free_d_string(out);
}

TEST_F(TokenizerForms, SplitWithTypesConcatenatesAndKeepsFiveEntriesAToken)
{
    d_string *out = init_d_string(1);
    dl_tab *table = init_dl_tab(1);
    token *t = getToken_tokenizer_o(tk_);
    t->type = TOKEN_SIMPLE_WORD;   // the character-set kind leaves the type as it is
    EXPECT_EQ(split_words_with_type_tokenizer_o(out, table, "ab, cde", tk_, t), 2u);
    EXPECT_STREQ(get_buff_d_string(out), "abcde");
    // Each row holds start and end in the source, the type, the offset in the joined string and
    // the length. "cde" stands at 4-6 in the source, but at 2 in "abcde", since nothing is put
    // between the tokens.
    const std::vector<int32_t> want = {0, 1, 2, 0, 2, 4, 6, 2, 2, 3};
    for (uint32_t i = 0; i < want.size(); i++)
        EXPECT_EQ(get_at_dl_tab(table, i), want[i]) << "entry " << i;
    EXPECT_EQ(split_words_with_type_tokenizer_o(out, table, "", tk_, t), 0u);
    EXPECT_STREQ(get_buff_d_string(out), "");
    rmToken_tokenizer_o(tk_, t, 0);
    free_dl_tab(table);
    free_d_string(out);
}

// A plain copy of an automaton for comparison: types by state number, arcs as text.
struct Path {
    std::vector<int32_t> types;
    std::vector<std::string> arcs;   // "from>to:text"
};

// Walks the states in order and the arcs out of each, turning each letter back into its text
// through the automaton's alphabet.
Path path_of(fso *f)
{
    Path out;
    alph_o *alphabet = f->slots.getAlph(f, 0);
    d_string *text = init_d_string(10);
    fso_trans_iterator it(f);
    for (uint32_t s = 0; s < f->nb_states; s++) {
        out.types.push_back(f->slots.stateType(f, s));
        for (void *t = it.first(s); t != nullptr; t = it.next()) {
            uint32_t letter = 0;
            // Room for one letter, which fits an automaton over a single alphabet such as those
            // built here.
            f->slots.labelsX(f, &letter, t);
            getDString_alph_o(alphabet, text, letter);
            out.arcs.push_back(std::to_string(s) + ">" + std::to_string(f->slots.arrStateX(f, t)) + ":" +
                               get_buff_d_string(text));
        }
    }
    free_d_string(text);
    // Sorted as text so that the order of iteration does not matter. "10>11" would come before
    // "2>3", so expected lists are in path order only below ten states.
    std::sort(out.arcs.begin(), out.arcs.end());
    return out;
}

TEST_F(TokenizerForms, TokensBecomeALinearAutomatonEndingInAFinalState)
{
    hash_string *texts = init_hash_string(50, 0);
    set_id_mapping_hash_string(texts);   // letters read back as texts
    alph_o *alphabet = hash_string_to_alph_o(texts);
    fso *f = init_fso_from_model(1, &alphabet, 1);
    ASSERT_NE(f, nullptr);

    EXPECT_EQ(str_to_flat_fso_tokenizer_o(f, "two words", tk_), 1);
    // A path of n tokens has n + 1 states: two words, three states.
    EXPECT_EQ(f->nb_states, 3u);
    Path two = path_of(f);
    EXPECT_EQ(two.arcs, (std::vector<std::string>{"0>1:two", "1>2:words"}));
    EXPECT_EQ(two.types, (std::vector<int32_t>{0, 0, FSO_FINAL}));

    // The automaton is emptied first; a repeated word keeps its letter.
    EXPECT_EQ(str_to_flat_fso_tokenizer_o(f, "a b a", tk_), 1);
    EXPECT_EQ(path_of(f).arcs, (std::vector<std::string>{"0>1:a", "1>2:b", "2>3:a"}));
    // "two", "words", "a" and "b": emptying the automaton leaves the letters of the first text in
    // the alphabet.
    EXPECT_EQ(nbStrings_alph_o(alphabet), 4u);

    EXPECT_EQ(str_to_flat_fso_tokenizer_o(f, "...", tk_), 1);
    // Without tokens the path is one state, at once the start and final.
    EXPECT_EQ(path_of(f).types, (std::vector<int32_t>{FSO_FINAL}));
    EXPECT_TRUE(path_of(f).arcs.empty());
    rm_fsobject(f);
}

TEST_F(TokenizerForms, EveryFormGivesItsTokenBackUnderTheTokensOwner)
{
    tokenizer_o *owned = owned_tokens_tokenizer();
    hash_string *texts = init_hash_string(50, 0);
    set_id_mapping_hash_string(texts);
    alph_o *alphabet = hash_string_to_alph_o(texts);
    fso *f = init_fso_from_model(1, &alphabet, 1);
    ASSERT_NE(f, nullptr);
    // A name for the failure trace and a call that returns 1 on success.
    struct FormRun {
        const char *form;
        std::function<int()> run;
    };
    const FormRun runs[] = {
        {"listing", [&] {
             FILE *in = qv_test::stream_of(kText);
             FILE *out = tmpfile();
             const int ok = break_file_tokenizer_o(out, in, owned, TKZO_BREAK_TEXT);
             p_fclose(in);
             p_fclose(out);
             return ok;
         }},
        {"token path", [&] { return str_to_flat_fso_tokenizer_o(f, "two words", owned); }},
    };
    for (const FormRun &r : runs) {
        SCOPED_TRACE(r.form);
        // Cleared for each form, so that a token kept by one is not charged to the next.
        g_owned_live = 0;
        EXPECT_EQ(r.run(), 1);
        EXPECT_EQ(g_owned_live, 0) << "the token went back under another owner and leaked";
    }
    rm_fsobject(f);
    rm_tokenizer_o(owned, 0);
}

TEST_F(TokenizerForms, AnAutomatonWithoutEditingSlotsIsRefused)
{
    qv_test::ErrorRecorder errors;
    // A bare record, with no model to supply its slots, so the call must answer 0 and raise an
    // error instead of calling through an empty slot.
    fso *empty = init_fso();
    EXPECT_EQ(str_to_flat_fso_tokenizer_o(empty, "x", tk_), 0);
    EXPECT_EQ(errors.last(), "Cannot build a token path in this automaton.");
    qv_free(empty);
}

}   // namespace
