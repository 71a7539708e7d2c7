// The Unicode tokenizer shell and token, driven by a small test kind that cuts a text at
// spaces: each word's info is "W" (or "N" for digits only) and a word with hyphens is
// compound, its compound form being the word without them. The layout of
// split_words_u_tokenizer_o is checked entry by entry.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"
#include "qvuni/u_tokenizer.h"

namespace {

using Units = std::vector<uint16_t>;

constexpr int32_t kSpaceKindTag = 4242;

Units units_of(const std::string &ascii)
{
    return Units(ascii.begin(), ascii.end());
}

// Neither slot is handed a length, so a text ends only at its zero unit and each literal has to
// pass through here first.
Units terminated(const std::string &ascii)
{
    Units u = units_of(ascii);
    u.push_back(0);
    return u;
}

// Takes length units, so the terminator is left out of the result; tests that care about it look
// at buff[length] themselves.
Units text_of(const d_ustring *s)
{
    return Units(s->buff, s->buff + s->length);
}

void set_ascii(d_ustring *s, const std::string &ascii)
{
    strcpy_ascii_d_ustring(s, ascii.c_str());
}

// ---------------------------------------------------------------- the test kind

struct SpaceKind {
    // Goes up only once the owner check has passed, so a refused release leaves it unchanged.
    int released = 0;   // calls of the rm slot
};

// The word that starts at or after from: fills token, or null at the end of the text.
utoken *word_from(utoken *token, const uint16_t *text, int32_t from)
{
    int32_t p = from;
    while (text[p] == ' ')
        p++;
    if (text[p] == 0)
        return nullptr;
    const int32_t start = p;
    std::string word;
    // Starting from true is sound because the loop below runs at least once: text[start] is
    // neither a space nor zero, so an empty word is never taken for digits.
    bool digits = true;
    while (text[p] != 0 && text[p] != ' ') {
        word += static_cast<char>(text[p]);
        digits = digits && text[p] >= '0' && text[p] <= '9';
        p++;
    }
    // Has to come before the assignments below, because it zeroes start and end. It also drops the
    // compound flag of the previous word: without it "12" would still count as compound after
    // "co-op". The strings are not emptied, so text and info are rewritten each time, while an old
    // compound string may stay behind a cleared flag.
    clear_utoken(token);
    token->start = start;
    token->end = p - 1;   // inclusive
    set_ascii(token->text, word);
    set_ascii(token->info, digits ? "N" : "W");
    if (word.find('-') != std::string::npos) {
        std::string joined;
        for (char c : word)
            if (c != '-')
                joined += c;
        set_ascii(token->compound, joined);
        token->is_compound = 1;
    }
    return token;
}

utoken *first_token_space_kind(u_tokenizer_o *, utoken *token, const uint16_t *text)
{
    return word_from(token, text, 0);
}

utoken *next_token_space_kind(u_tokenizer_o *, utoken *token, const uint16_t *text, int32_t a, int32_t b, int32_t c)
{
    // The OR is zero only when all three extra arguments are zero, so one check covers them.
    EXPECT_EQ(a | b | c, 0);
    // The token is the only cursor: it must still hold the previous word. After "ab" at 1 to 2 the
    // scan resumes at 3, skips two spaces and finds "co-op" at 5.
    return word_from(token, text, token->end + 1);
}

// The kind decides for itself whether a release counts: a wrong owner returns before anything
// changes. The counter is reached through the tokenizer, so it must be raised before the shell is
// freed.
void rm_space_kind(u_tokenizer_o *tokenizer, int32_t owner)
{
    if (tokenizer->owner != owner)
        return;
    static_cast<SpaceKind *>(tokenizer->object)->released++;
    free_u_tokenizer_o(tokenizer);
}

utoken *get_token_space_kind(u_tokenizer_o *)
{
    return init_utoken();
}

void rm_token_space_kind(u_tokenizer_o *, utoken *token, int32_t owner)
{
    rm_utoken(token, owner);
}

// Designated initializers must follow the order in which the slots are declared. Slots not named
// here, such as cpToken, are left at their default.
const u_tokenizer_o_slots space_kind_slots = {
    .first_token = first_token_space_kind,
    .next_token = next_token_space_kind,
    .rm = rm_space_kind,
    .getToken = get_token_space_kind,
    .rmToken = rm_token_space_kind,
};

// The shell only borrows kind: the caller keeps ownership and must let it outlive the tokenizer,
// since the release slot writes to it.
u_tokenizer_o *space_kind_to_u_tokenizer_o(SpaceKind *kind)
{
    u_tokenizer_o *tokenizer = init_u_tokenizer_o();
    tokenizer->object = kind;
    tokenizer->type = kSpaceKindTag;
    tokenizer->slots = space_kind_slots;
    return tokenizer;
}

// Members are initialised in the order of their declaration, and that order matters: the tokenizer
// needs the address of kind, and the token comes from the tokenizer's own slot. Buffer and table
// start very small, so ordinary results have to make them grow.
struct Split {
    SpaceKind kind;
    u_tokenizer_o *tokenizer = space_kind_to_u_tokenizer_o(&kind);
    utoken *token = get_token_u_tokenizer_o(tokenizer);
    d_ustring *buffer = init_d_ustring(2);
    dl_tab *positions = init_dl_tab(1);
    ~Split()
    {
        // The token goes first because its release runs through a slot of the tokenizer, which the
        // next line frees.
        rm_token_u_tokenizer_o(tokenizer, token, 0);
        rm_u_tokenizer_o(tokenizer, 0);
        free_d_ustring(buffer);
        free_dl_tab(positions);
    }
    uint32_t run(const std::string &text)
    {
        // These units live only for the call; what a test reads afterwards comes from buffer and
        // positions.
        const Units units = terminated(text);
        return split_words_u_tokenizer_o(buffer, positions, units.data(), tokenizer, token);
    }
    // Reads as many entries as the given token count covers, 24 for three tokens. The count has to
    // come from run, because entries beyond it may be left from earlier use.
    std::vector<int32_t> entries(uint32_t tokens) const
    {
        std::vector<int32_t> values;
        for (uint32_t i = 0; i < tokens * U_TOKENIZER_POSITIONS_PER_TOKEN; i++)
            values.push_back(get_at_dl_tab(positions, i));
        return values;
    }
};

// ---------------------------------------------------------------- split_words

TEST(SplitWordsUTokenizerO, LaysOutTextsInfosAndCompoundFormsWithTheirPositions)
{
    Split split;
    ASSERT_EQ(split.run(" ab  co-op 12"), 3u);
    const int32_t none = static_cast<int32_t>(QV_NONE);
    // Each row holds start and end in the input, then offset and length in the buffer for the
    // text, the info and the compound form. "co-op" sits at offset 3 with length 5, its info at 8,
    // its compound form at 9 with length 4, so the next text starts at 13. A token without a
    // compound form has none and 0, and takes up no room in the buffer.
    EXPECT_EQ(split.entries(3), (std::vector<int32_t>{
                                    1, 2, 0, 2, 2, 1, none, 0,      // "ab" "W"
                                    5, 9, 3, 5, 8, 1, 9, 4,         // "co-op" "W" "coop"
                                    11, 12, 13, 2, 15, 1, none, 0,  // "12" "N"
                                }));
    EXPECT_EQ(text_of(split.buffer), units_of("abWco-opWcoop12N"));
    EXPECT_EQ(split.buffer->buff[split.buffer->length], 0);
}

TEST(SplitWordsUTokenizerO, TextWithoutTokensGivesNothing)
{
    Split split;
    // Old content in both outputs shows what an empty result does: the buffer is emptied and
    // terminated, but the table keeps its entries. Only the returned count says how many entries
    // are valid.
    set_ascii(split.buffer, "left over");
    set_at_dl_tab(split.positions, 0, 77);
    EXPECT_EQ(split.run("   "), 0u);
    EXPECT_EQ(split.run(""), 0u);
    EXPECT_EQ(split.buffer->length, 0u);
    EXPECT_EQ(split.buffer->buff[0], 0);
    EXPECT_EQ(get_at_dl_tab(split.positions, 0), 77);   // no entry written
}

TEST(SplitWordsUTokenizerO, PositionsGoThroughTheTokensOffsetMap)
{
    Split split;
    // The kind's input was "é b" in UTF-8: units 0, 1, 2 begin at bytes 0, 2, 3.
    split.token->offsets = init_dl_tab(4);
    const int32_t bytes[] = {0, 2, 3, 4};
    for (uint32_t i = 0; i < 4; i++)
        set_at_dl_tab(split.token->offsets, i, bytes[i]);
    // The map is used only with this flag set. The test kind clears the token for every word, so
    // both the flag and the table have to survive clear_utoken.
    split.token->has_offset_map = 1;
    // Built from units rather than through run, which takes plain ASCII text.
    const Units units = {0xE9, ' ', 'b', 0};
    ASSERT_EQ(split_words_u_tokenizer_o(split.buffer, split.positions, units.data(), split.tokenizer, split.token), 2u);
    // Both boundaries map to the byte where their unit begins. The first word fills bytes 0 and 1,
    // yet its inclusive end is 0, the start of its last unit. Entries 8 and 9 belong to the second
    // token: unit 2 gives byte 3.
    EXPECT_EQ(get_at_dl_tab(split.positions, 0), 0);
    EXPECT_EQ(get_at_dl_tab(split.positions, 1), 0);
    EXPECT_EQ(get_at_dl_tab(split.positions, 8), 3);
    EXPECT_EQ(get_at_dl_tab(split.positions, 9), 3);
}

TEST(SplitWordsUTokenizerO, FailingGrowthGivesZero)
{
    // One Split serves all rounds, so a run that failed must leave buffer, table and token fit for
    // the next one.
    Split split;
    std::string long_text;
    for (int i = 0; i < 200; i++)
        long_text += "word-x ";
    // Fails the first allocation, then the second, and so on, until a run finishes without
    // reaching the failing one. That run must give all 200 words, while each earlier one gives 0
    // and not a partial count.
    for (uint64_t nth = 1;; nth++) {
        SCOPED_TRACE(nth);
        uint32_t count;
        bool failed;
        {
            qv_test::FailNthAllocation failing(nth);
            count = split.run(long_text);
            // Read while failing still exists; the expectations run after its scope has closed.
            failed = failing.failed();
        }
        if (!failed) {
            EXPECT_EQ(count, 200u);
            break;
        }
        EXPECT_EQ(count, 0u);
    }
}

// ---------------------------------------------------------------- the shell

TEST(UTokenizerO, ReleaseGoesThroughTheKindsSlot)
{
    // The kind lives on the stack, so its counter can still be read after the shell has been
    // freed.
    SpaceKind kind;
    u_tokenizer_o *tokenizer = space_kind_to_u_tokenizer_o(&kind);
    tokenizer->owner = 7;
    rm_u_tokenizer_o(tokenizer, 3);
    EXPECT_EQ(kind.released, 0);
    rm_u_tokenizer_o(tokenizer, 7);
    EXPECT_EQ(kind.released, 1);
}

// With no rm slot set, the shell handles its own release. Owner 4 changes nothing, owner 5 takes
// the count from 2 to 1, and the next call by owner 5 frees it, so the pointer must not be read
// after that.
TEST(UTokenizerO, EmptyShellIsFreedByItsOwnerAtItsLastUse)
{
    u_tokenizer_o *shell = init_u_tokenizer_o();
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(shell->count, 0);
    EXPECT_EQ(shell->object, nullptr);
    EXPECT_EQ(shell->slots.first_token, nullptr);
    EXPECT_EQ(shell->slots.cpToken, nullptr);
    shell->owner = 5;
    shell->count = 2;
    rm_u_tokenizer_o(shell, 4);
    EXPECT_EQ(shell->count, 2);
    rm_u_tokenizer_o(shell, 5);
    EXPECT_EQ(shell->count, 1);
    rm_u_tokenizer_o(shell, 5);   // freed: the sanitizer reports a leak otherwise
}

TEST(UTokenizerO, EmptySlotsAreRefusedWithAWarning)
{
    qv_test::ErrorRecorder errors;
    u_tokenizer_o *shell = init_u_tokenizer_o();
    // Made directly, because an empty shell has no slot that could supply a token.
    utoken *token = init_utoken();
    const Units text = terminated("a b");
    EXPECT_EQ(first_token_u_tokenizer_o(shell, token, text.data()), nullptr);
    EXPECT_EQ(next_token_u_tokenizer_o(shell, token, text.data()), nullptr);
    EXPECT_EQ(get_token_u_tokenizer_o(shell), nullptr);
    rm_token_u_tokenizer_o(shell, token, 0);
    EXPECT_EQ(errors.count(), 4u);
    for (const qv_test::RaisedError &e : errors.raised()) {
        EXPECT_EQ(e.code, QV_ERR_WARNING);
        // rfind with position 0 can match only at the very start, so this tests for a prefix.
        EXPECT_EQ(e.text.rfind("Condition failed", 0), 0u) << e.text;
    }
    // The refused release above left the token with the caller, who still has to free it.
    rm_utoken(token, 0);
    rm_u_tokenizer_o(shell, 0);
}

TEST(UTokenizerO, HasNoImage)
{
    qv_test::ErrorRecorder errors;
    u_tokenizer_o *shell = init_u_tokenizer_o();
    EXPECT_EQ(serialize_to_file_u_tokenizer_o(nullptr, shell), 0);
    EXPECT_EQ(offset_pointers_u_tokenizer_o(shell, 64, 1), nullptr);
    EXPECT_EQ(offset_pointers_u_tokenizer_o_with_plmr(shell, 64, 1, nullptr), nullptr);
    // An assertion rather than an expectation, since the lines below index up to the third
    // recorded error.
    ASSERT_EQ(errors.count(), 3u);
    EXPECT_EQ(errors.raised()[0].code, QV_ERR_ERROR);
    EXPECT_EQ(errors.raised()[0].text, "Implement me, if you dare.\n");
    EXPECT_EQ(errors.raised()[1].text, "Implement me, please.\n");
    EXPECT_EQ(errors.raised()[2].code, QV_ERR_ERROR);
    rm_u_tokenizer_o(shell, 0);
}

// The units on either side of each range catch limits that are off by one, such as '@' before 'A'
// and '[' after 'Z'. 0x141 has the low byte of 'A', so a test that cut the unit to eight bits
// would wrongly accept it. Full-width letters and digits do not count.
TEST(UTokenizerO, AsciiLetterAndDigitClasses)
{
    struct ClassCase {
        uint16_t unit;
        int alphabet;
        int english;
    } cases[] = {
        {'A', 1, 1},    {'Z', 1, 1},    {'a', 1, 1}, {'z', 1, 1}, {'0', 0, 1},    {'9', 0, 1},
        {'@', 0, 0},    {'[', 0, 0},    {'`', 0, 0}, {'{', 0, 0}, {'/', 0, 0},    {':', 0, 0},
        {0xFF21, 0, 0}, {0xFF10, 0, 0}, {0xE9, 0, 0}, {0, 0, 0},  {0x141, 0, 0}, {0x4E2D, 0, 0},
    };
    for (const ClassCase &c : cases) {
        SCOPED_TRACE(c.unit);
        EXPECT_EQ(is_alphabet_u_tokenizer_o(c.unit), c.alphabet);
        EXPECT_EQ(is_english_u_tokenizer_o(c.unit), c.english);
    }
}

// ---------------------------------------------------------------- tokens

TEST(Utoken, StartsEmptyWithThreeStrings)
{
    utoken *token = init_utoken();
    ASSERT_NE(token, nullptr);
    EXPECT_EQ(token->count, 0);
    EXPECT_EQ(token->start, 0);
    EXPECT_EQ(token->type, 0);
    for (const d_ustring *s : {token->text, token->info, token->compound}) {
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->length, 0u);
        EXPECT_GE(s->capacity, 100u);
    }
    EXPECT_EQ(token->offsets, nullptr);
    // The getter gives null as long as no UTF-8 text has been attached.
    EXPECT_EQ(get_utf_string_utoken(token), nullptr);
    rm_utoken(token, 0);
}

TEST(Utoken, CopyTakesPositionsNumbersAndTextButNotTypeInfoOrCompound)
{
    utoken *source = init_utoken();
    utoken *destination = init_utoken();
    source->start = 3;
    source->end = 9;
    source->token_number = 4;
    source->word_number = 5;
    source->kind_byte = 6;
    source->length = 7;
    source->kind_value = 8;
    source->kind_state = 10;
    source->type = 11;
    source->is_compound = 1;
    set_ascii(source->text, "copied");
    set_ascii(source->info, "not copied");
    set_ascii(source->compound, "nor this");
    // Longer than the text copied over it, so the copy has to shorten the length and put a new
    // terminator at index 6.
    set_ascii(destination->text, "an older and longer text");
    set_ascii(destination->info, "kept");
    destination->type = 99;

    ASSERT_EQ(cp_utoken(destination, source), 1);
    EXPECT_EQ(destination->start, 3);
    EXPECT_EQ(destination->end, 9);
    EXPECT_EQ(destination->token_number, 4);
    EXPECT_EQ(destination->word_number, 5);
    EXPECT_EQ(destination->kind_byte, 6);
    EXPECT_EQ(destination->length, 7);
    EXPECT_EQ(destination->kind_value, 8);
    EXPECT_EQ(destination->kind_state, 10);
    EXPECT_EQ(text_of(destination->text), units_of("copied"));
    EXPECT_EQ(destination->text->buff[6], 0);
    EXPECT_EQ(destination->type, 99);
    EXPECT_EQ(destination->is_compound, 0);
    EXPECT_EQ(text_of(destination->info), units_of("kept"));
    EXPECT_EQ(destination->compound->length, 0u);
    rm_utoken(source, 0);
    rm_utoken(destination, 0);
}

// A clear is partial: kind_state is reset but kind_value, type and the text stay. A kind that
// reuses a token must overwrite those itself.
TEST(Utoken, ClearResetsBoundariesCompoundFlagAndKindState)
{
    utoken *token = init_utoken();
    token->start = 1;
    token->end = 2;
    token->is_compound = 1;
    token->kind_value = 3;
    token->kind_state = 4;
    token->type = 5;
    set_ascii(token->text, "kept");
    clear_utoken(token);
    EXPECT_EQ(token->start, 0);
    EXPECT_EQ(token->end, 0);
    EXPECT_EQ(token->is_compound, 0);
    EXPECT_EQ(token->kind_state, 0);
    EXPECT_EQ(token->kind_value, 3);
    EXPECT_EQ(token->type, 5);
    EXPECT_EQ(text_of(token->text), units_of("kept"));
    rm_utoken(token, 0);
}

// The flag decides, not the content: "part" is already stored in the first call, but out stays as
// it was. Once flagged, the stored form replaces what out held and is not appended.
TEST(Utoken, CompoundFormIsGivenOnlyWhenFlagged)
{
    utoken *token = init_utoken();
    d_ustring *out = init_d_ustring(1);
    set_ascii(out, "untouched");
    set_ascii(token->compound, "part");
    EXPECT_EQ(is_compound_utoken(out, token), 0);
    EXPECT_EQ(text_of(out), units_of("untouched"));
    token->is_compound = 1;
    EXPECT_EQ(is_compound_utoken(out, token), 1);
    EXPECT_EQ(text_of(out), units_of("part"));
    free_d_ustring(out);
    rm_utoken(token, 0);
}

TEST(Utoken, BoundariesReadThroughTheOffsetMapWhenFlagged)
{
    utoken *token = init_utoken();
    token->offsets = init_dl_tab(5);
    const int32_t bytes[] = {0, 1, 4, 7, 9};
    for (uint32_t i = 0; i < 5; i++)
        set_at_dl_tab(token->offsets, i, bytes[i]);
    token->start = 2;
    token->end = 3;
    EXPECT_EQ(start_utoken(token), 2);
    EXPECT_EQ(end_utoken(token), 3);
    // The fields keep their unit positions 2 and 3; only the accessors translate, giving bytes[2]
    // = 4 and bytes[3] = 7. Having a table is not enough, as the calls before this line show.
    token->has_offset_map = 1;
    EXPECT_EQ(start_utoken(token), 4);
    EXPECT_EQ(end_utoken(token), 7);
    token->type = 12;
    EXPECT_EQ(get_utoken_type(token), 12);
    rm_utoken(token, 0);   // frees the offsets too
}

TEST(Utoken, ReleaseFreesTheUtf8PartsAndRespectsTheUseCount)
{
    utoken *token = init_utoken();
    token->offsets = init_dl_tab(10);
    token->ucs2_text = init_d_ustring(10);
    token->utf8_text = strdup_d_string("caf\xC3\xA9");
    token->utf8_info = init_d_string(10);
    token->utf8_compound = init_d_string(10);
    EXPECT_STREQ(get_utf_string_utoken(token), "caf\xC3\xA9");
    set_ascii(token->text, "x");
    EXPECT_EQ(get_string_buff_utoken(token)[0], 'x');
    set_ascii(token->info, "i");
    EXPECT_EQ(get_info_buff_utoken(token)[0], 'i');

    // While more than one use is left, only the owner can give one up: owner 1 is ignored, owner 8
    // lowers the count from 2 to 1.
    token->count = 2;
    token->owner = 8;
    rm_utoken(token, 1);
    EXPECT_EQ(token->count, 2);
    rm_utoken(token, 8);
    EXPECT_EQ(token->count, 1);
    rm_utoken(token, 1);   // the last use: freed whoever asks, UTF-8 parts included
}

// A token needs several allocations, for itself and its three strings, so a failure at a later one
// must undo the earlier ones. The second lambda disposes of the token once creation succeeds.
TEST(Utoken, AllocationFailuresEndInNullAndLeakNothing)
{
    qv_test::run_fault_loop([] { return init_utoken(); }, [](utoken *token) { rm_utoken(token, 0); });
}

}   // namespace
