// Tests of sentence_token, the sentence records.
#include "qvltk/sentence_token.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_model.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"
#include "qvtest/qv_test_tokenizer.h"
#include "qvtkzo/case.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tests/case_test_support.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvstd/file_cookies.h"
#include "zade/alph_o.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"

namespace {

// Returns the record inside si, not a copy. The token stays owned by si, and a later refill
// overwrites its contents.
token *record_token(const sent_info *si, uint32_t i)
{
    return static_cast<token *>(get_at_dp_tab(si->tokens, i));
}

// Renders each word as "text@start-end" with an inclusive end, so "big" at bytes 7 to 9 reads
// "big@7-9". Records beyond the current word count are left out.
std::vector<std::string> words_of(const sent_info *si)
{
    std::vector<std::string> out;
    for (uint32_t i = 0; i < nb_words_sent_info(si); i++)
        out.push_back(std::string(si_word(si, i)) + "@" + std::to_string(si_start(si, i)) + "-" +
                      std::to_string(si_end(si, i)));
    return out;
}

// A tokenizer cutting on anything but letters and digits.
struct WordTokenizer {
    tokenizer_o *tk = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]"));
    ~WordTokenizer() { rm_tokenizer_o(tk, 0); }
};

// Releases the sentence record when a test ends, including on a failed ASSERT. tk has to be the
// tokenizer whose tokens are in si, or null when the words were added without one.
struct Record {
    sent_info *si = init_sent_info();
    tokenizer_o *tk = nullptr;   // the kind that releases its tokens
    ~Record() { rm_sent_info(si, tk, 0); }
};

// display_sent_info writes to a stream, so the text is collected in a temporary file and read
// back.
std::string displayed(const sent_info *si)
{
    FILE *stream = tmpfile();
    display_sent_info(stream, si);
    std::string text = qv_test::bytes_of_stream(stream);
    p_fclose(stream);
    return text;
}

class SentInfo : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(register_qvtkzo_kinds(), 1); }
    // Being a fixture member, it outlives the local Record of a test, whose destructor still needs
    // the tokenizer to release its tokens.
    WordTokenizer words_;
};

// The two blanks before "world" produce no empty word between them; the offsets simply jump from 9
// to 12.
TEST_F(SentInfo, TokenizingCopiesEveryWordWithItsOffsets)
{
    Record r{.tk = words_.tk};
    EXPECT_EQ(tokenize_to_sent_info(r.si, "Hello, big  world", words_.tk), 3u);
    EXPECT_EQ(words_of(r.si), (std::vector<std::string>{"Hello@0-4", "big@7-9", "world@12-16"}));
    EXPECT_EQ(is_word_spellable_sent_info(r.si, 0), 1);
    EXPECT_EQ(assert_struct_sent_info(r.si), 1);
}

TEST_F(SentInfo, RefillsReuseTheTokenRecords)
{
    Record r{.tk = words_.tk};
    EXPECT_EQ(tokenize_to_sent_info(r.si, "a b c d e f g h i j", words_.tk), 10u);
    token *first = record_token(r.si, 0);
    token *scan = r.si->scan_token;
    EXPECT_EQ(tokenize_to_sent_info(r.si, "x y z", words_.tk), 3u);
    // nb_tokens counts the token records that exist, not the words in use. After ten words and
    // then three it is still 10, and nb_words_sent_info tells which of them are valid.
    EXPECT_EQ(r.si->nb_tokens, 10u);
    EXPECT_EQ(record_token(r.si, 0), first);
    EXPECT_EQ(r.si->scan_token, scan);
    EXPECT_EQ(words_of(r.si), (std::vector<std::string>{"x@0-0", "y@2-2", "z@4-4"}));
    // Empty text and text made only of separators both give zero words without dropping the
    // records kept for the next fill.
    EXPECT_EQ(tokenize_to_sent_info(r.si, "", words_.tk), 0u);
    EXPECT_EQ(tokenize_to_sent_info(r.si, " ,; ", words_.tk), 0u);
    EXPECT_EQ(r.si->nb_tokens, 10u);
    clear_sent_info(r.si);
    EXPECT_EQ(nb_words_sent_info(r.si), 0u);
}

// The sentence number 3 set on the source arrives unchanged in the copy. The copy also gets
// categories, because the source has them.
TEST_F(SentInfo, CopiedTokensKeepTheirNumberingAndGetCategoriesRoom)
{
    Record r{.tk = nullptr};   // plain tokens: released without a tokenizer
    token *source = init_token();
    strcpy_d_string(source->text, "York");
    source->start = 4;
    source->end = 7;
    source->sent_id = 3;
    source->categories = init_d_string(4);
    EXPECT_EQ(add_token_si(r.si, source, words_.tk), 1u);
    EXPECT_EQ(si_sent_id(r.si, 0), 3);
    EXPECT_EQ(words_of(r.si), (std::vector<std::string>{"York@4-7"}));
    EXPECT_NE(record_token(r.si, 0)->categories, nullptr);
    // The categories string was attached by the test, so the test frees it and clears the pointer
    // before releasing the token.
    free_d_string(source->categories);
    source->categories = nullptr;
    rm_token(source, 0);
}

// A tokenizer whose case slots are set by the test.
const case_semantic *tokenizer_semantics = nullptr;

// Words are appended even when no classifier answers, so the record indexes below count the two
// words with an unknown case too: "NATO" is index 3 and "1999" is index 5.
TEST_F(SentInfo, AddedWordsTakeTheFirstCaseClassifierThatAnswers)
{
    case_semantic *cs = init_case_semantic();
    cs->table = case_test::latin_table();
    ASSERT_NE(cs->table, nullptr);
    Record r{.tk = words_.tk};

    // No classifier at all.
    EXPECT_EQ(add_word_si(r.si, words_.tk, "Paris", 0, 4, 0, 0), CASE_STR_UNKNOWN);
    EXPECT_EQ(add_word_si(r.si, nullptr, "Paris", 0, 4, 0, 0), CASE_STR_UNKNOWN);
    // The caller's case semantics.
    EXPECT_EQ(add_word2_si(r.si, words_.tk, cs, "Paris", 6, 10, 1, 1), CASE_STR_FIRST_UPPER);
    EXPECT_EQ(add_word2_si(r.si, words_.tk, cs, "NATO", 12, 15, 2, 2), CASE_STR_UPPER);
    EXPECT_EQ(record_token(r.si, 3)->case_type, CASE_STR_UPPER);

    // The tokenizer's own case semantics win over the caller's.
    tokenizer_o stub = *words_.tk;
    // The stub is a shallow copy of the real tokenizer with its own slots, so replacing a slot
    // leaves words_.tk untouched. It is not released, since everything it points to belongs to the
    // original. The semantics pass through a namespace variable because a lambda that becomes a
    // plain function pointer cannot capture cs.
    tokenizer_semantics = cs;
    stub.slots.caseSemantic = [](tokenizer_o *) { return const_cast<case_semantic *>(tokenizer_semantics); };
    EXPECT_EQ(add_word2_si(r.si, &stub, nullptr, "Rome", 17, 20, 3, 3), CASE_STR_FIRST_UPPER);

    // Then the tokenizer's case mapping.
    stub.slots.caseSemantic = [](tokenizer_o *) -> case_semantic * { return nullptr; };
    // Just a non-null address that makes the tokenizer appear to have a case mapping. It does not
    // point to a real case_mapping and must not be read through; the set_case_type slot below
    // gives the answer.
    stub.slots.casemapping = [](tokenizer_o *) { return reinterpret_cast<case_mapping *>(&tokenizer_semantics); };
    stub.slots.set_case_type = [](tokenizer_o *, token *t) {
        t->case_type = CASE_STR_DIGIT;
        return t;
    };
    EXPECT_EQ(add_word_si(r.si, &stub, "1999", 22, 25, 4, 4), CASE_STR_DIGIT);
    EXPECT_EQ(nb_words_sent_info(r.si), 6u);
    // The last two arguments of add_word_si are the word's first and last word numbers, apart from
    // the byte offsets before them.
    EXPECT_EQ(record_token(r.si, 5)->word_start, 4);
    rm_case_semantic(cs, 0);
}

// Paragraphs start at 0, 100 and 101. Word "c" at 200 lies past both later starts, yet it gets 1
// and not 2, because the number rises by at most one from word to word; "d" at 300 then gets 2.
TEST_F(SentInfo, ParagraphNumbersAdvanceOneStepPerWord)
{
    Record r;
    add_word_si(r.si, nullptr, "a", 0, 0, 0, 0);
    add_word_si(r.si, nullptr, "b", 50, 50, 1, 1);
    add_word_si(r.si, nullptr, "c", 200, 200, 2, 2);
    add_word_si(r.si, nullptr, "d", 300, 300, 3, 3);
    dl_tab *starts = init_dl_tab(3);
    set_at_dl_tab(starts, 0, 0);
    set_at_dl_tab(starts, 1, 100);
    set_at_dl_tab(starts, 2, 101);
    EXPECT_EQ(set_para_id_sent_info(r.si, starts, 3), 1);
    std::vector<int32_t> ids;
    for (uint32_t i = 0; i < 4; i++)
        ids.push_back(record_token(r.si, i)->para_id);
    EXPECT_EQ(ids, (std::vector<int32_t>{0, 0, 1, 2}));
    // A null table or a null record returns 0 instead of failing.
    EXPECT_EQ(set_para_id_sent_info(r.si, nullptr, 3), 0);
    EXPECT_EQ(set_para_id_sent_info(nullptr, starts, 3), 0);
    free_dl_tab(starts);
}

TEST_F(SentInfo, DisplayPrintsTheCountThenEveryWord)
{
    Record r;
    EXPECT_EQ(displayed(r.si), "SENT_INFO:\n0 words\n");
    add_word_si(r.si, nullptr, "to", 0, 1, 0, 0);
    add_word_si(r.si, nullptr, "be", 3, 4, 1, 1);
    EXPECT_EQ(displayed(r.si), "SENT_INFO:\n2 words\nto (0,1)\nbe (3,4)\n");
}

std::vector<int32_t> cells(const dl_tab *table, uint32_t n)
{
    std::vector<int32_t> out;
    for (uint32_t i = 0; i < n; i++)
        out.push_back(get_at_dl_tab(table, i));
    return out;
}

// Words are joined with "/", and a "/" inside a word is written as a blank and an "s", so it
// cannot be taken for a joint: "ab", "c/d", "e" become "ab/c sd/e". The flat text can thus be
// longer than the words.
TEST_F(SentInfo, FlatStringJoinsWordsAndMapsBothWays)
{
    Record r;
    case_test::dstring flat;
    EXPECT_STREQ(sent_info_to_flat_string(flat.s, r.si, 0, nullptr), "");
    add_word_si(r.si, nullptr, "ab", 0, 1, 0, 0);
    add_word_si(r.si, nullptr, "c/d", 3, 5, 1, 1);
    add_word_si(r.si, nullptr, "e", 8, 8, 2, 2);
    EXPECT_STREQ(sent_info_to_flat_string(flat.s, r.si, 0, nullptr), "ab/c sd/e");
    EXPECT_EQ(flat.s->length, 9u);

    const char *map[256] = {};
    // Only the first byte of a mapped text is used, which is why this entry yields a plain "A".
    // Bytes whose entry is null are copied as they are.
    map['a'] = "A-ignored";
    map['e'] = "E";
    dl_tab *offsets = init_dl_tab(4);
    dl_tab *positions = init_dl_tab(12);
    dl_tab *bounds = init_dl_tab(2);
    for (uint32_t i = 0; i < 12; i++)
        set_at_dl_tab(positions, i, -9);   // shows which cells stay unwritten
    EXPECT_STREQ(sent_info_to_flat_string_map(flat.s, offsets, positions, bounds, r.si, 0, map), "Ab/c sd/E");
    // Cell i gives the word that flat byte i belongs to. A joint counts with the word before it:
    // bytes 0 to 2, "Ab/", are word 0 and byte 8 is word 2.
    EXPECT_EQ(cells(offsets, 9), (std::vector<int32_t>{0, 0, 0, 1, 1, 1, 1, 1, 2}));
    // Cells 1 to 8 agree with the offsets table. Cell 0 is not written, and cell 9, the length of
    // the flat text, gets the last word.
    EXPECT_EQ(cells(positions, 11), (std::vector<int32_t>{-9, 0, 0, 1, 1, 1, 1, 1, 2, 2, -9}));
    // Start and end pairs of the words in the source text, not in the flat one: "c/d" is 3 and 5,
    // although its flat form "c sd" reaches byte 6.
    EXPECT_EQ(cells(bounds, 6), (std::vector<int32_t>{0, 1, 3, 5, 8, 8}));
    free_dl_tab(offsets);
    free_dl_tab(positions);
    free_dl_tab(bounds);
    // Without a string to write into, the result is null.
    EXPECT_EQ(sent_info_to_flat_string(nullptr, r.si, 0, nullptr), nullptr);
}

// Every arc of a one-band automaton as "from>to:text", and each state's type.
struct Arcs {
    std::vector<std::string> arcs;
    std::vector<int32_t> types;
};

// Walks every state and its outgoing arcs, turning each label back into text through the alphabet
// of band 0. One uint32_t is enough for the label because the automaton has a single band.
Arcs arcs_of(fso *f)
{
    Arcs out;
    alph_o *alphabet = f->slots.getAlph(f, 0);
    case_test::dstring text;
    fso_trans_iterator it(f);
    for (uint32_t s = 0; s < f->nb_states; s++) {
        out.types.push_back(f->slots.stateType(f, s));
        for (void *t = it.first(s); t != nullptr; t = it.next()) {
            uint32_t letter = 0;
            f->slots.labelsX(f, &letter, t);
            getDString_alph_o(alphabet, text.s, letter);
            out.arcs.push_back(std::to_string(s) + ">" + std::to_string(f->slots.arrStateX(f, t)) + ":" +
                               get_buff_d_string(text.s));
        }
    }
    // Sorting makes the comparison independent of the order in which parallel arcs are stored.
    // Sorting as text follows state order here because the state numbers have one digit.
    std::sort(out.arcs.begin(), out.arcs.end());
    return out;
}

TEST_F(SentInfo, AutomatonIsOnePathWithYearArcsOnTwoAndFourDigitNumbers)
{
    hash_string *texts = init_hash_string(50, 0);
    set_id_mapping_hash_string(texts);   // letters read back as texts
    alph_o *alphabet = hash_string_to_alph_o(texts);
    fso *f = init_fso_from_model(1, &alphabet, 1);   // takes the alphabet over
    ASSERT_NE(f, nullptr);
    Record r;
    // A record without words still gives a valid automaton: a single state that is final and has
    // no arcs.
    EXPECT_EQ(to_fso_sent_info(f, r.si), 1);
    EXPECT_EQ(arcs_of(f).types, (std::vector<int32_t>{FSO_FINAL}));
    EXPECT_TRUE(arcs_of(f).arcs.empty());

    for (const char *w : {"in", "1999", "and", "123", "07"})
        add_word_si(r.si, nullptr, w, 0, 0, 0, 0);
    // The words were added without a classifier, so their case type is set by hand. "123" is
    // marked as digits too and shows that the length decides: with three digits it gets no _YEAR
    // arc.
    for (uint32_t i : {1u, 3u, 4u})
        record_token(r.si, i)->case_type = CASE_STR_DIGIT;
    EXPECT_EQ(to_fso_sent_info(f, r.si), 1);
    Arcs with_years = arcs_of(f);
    EXPECT_EQ(with_years.arcs, (std::vector<std::string>{"0>1:in", "1>2:1999", "1>2:_YEAR", "2>3:and", "3>4:123",
                                                         "4>5:07", "4>5:_YEAR"}));
    // Five words need six states, and only the last one is final. The single state of the empty
    // record is gone, so filling the automaton replaces what it held.
    EXPECT_EQ(with_years.types, (std::vector<int32_t>{0, 0, 0, 0, 0, FSO_FINAL}));

    // The flat form adds no _YEAR arcs, although the digit marks are still on the tokens.
    EXPECT_EQ(to_flat_fso_sent_info(f, r.si), 1);
    EXPECT_EQ(arcs_of(f).arcs, (std::vector<std::string>{"0>1:in", "1>2:1999", "2>3:and", "3>4:123", "4>5:07"}));
    rm_fsobject(f);
}

// init_fso alone gives an automaton that the builder cannot edit, unlike one made from a model.
// The builder reports this and returns 0.
TEST_F(SentInfo, AutomatonWithoutEditingSlotsIsRefused)
{
    qv_test::ErrorRecorder errors;
    fso *empty = init_fso();
    Record r;
    add_word_si(r.si, nullptr, "x", 0, 0, 0, 0);
    EXPECT_EQ(to_flat_fso_sent_info(empty, r.si), 0);
    EXPECT_EQ(errors.last(), "Cannot build a sentence path in this automaton.");
    qv_free(empty);
}

// A release first compares the owner and then lowers the count; the record is freed when the last
// use goes. With owner 7 and count 2, the call with 3 does nothing and the two calls with 7 lead
// to 1 and then to the free.
TEST_F(SentInfo, ReleaseHonoursOwnerAndUseCount)
{
    sent_info *si = init_sent_info();
    tokenize_to_sent_info(si, "one two", words_.tk);
    si->owner = 7;
    si->count = 2;
    rm_sent_info(si, words_.tk, 3);   // a foreign owner changes nothing
    EXPECT_EQ(si->count, 2);
    rm_sent_info(si, words_.tk, 7);
    EXPECT_EQ(si->count, 1);
    rm_sent_info(si, words_.tk, 7);   // freed: the sanitizers see any token left behind
}

TEST_F(SentInfo, FaultsWhileFillingLeaveNoLeak)
{
    // The first callback has to release everything it made before it returns null, because the
    // second one only gets records that were completed.
    qv_test::run_fault_loop(
        [&]() -> sent_info * {
            sent_info *si = init_sent_info();
            if (si == nullptr)
                return nullptr;
            // Covers both ways of filling a record. Fewer than three words or the failed case
            // value means that an allocation was refused on the way.
            if (tokenize_to_sent_info(si, "one two three", words_.tk) != 3 ||
                add_word_si(si, words_.tk, "four", 14, 17, 3, 3) == SENT_INFO_FAILED_CASE) {
                rm_sent_info(si, words_.tk, 0);
                return nullptr;
            }
            return si;
        },
        [&](sent_info *si) { rm_sent_info(si, words_.tk, 0); });
}

// A record is handed out again only after its release and only for the tokenizer it served before,
// and it comes back without words. Records a, b and c make three; asking for a again adds none.
TEST_F(SentInfo, PoolHandsOutFreeRecordsOfTheSameTokenizer)
{
    WordTokenizer other;
    sent_info_engine *pool = init_sent_info_engine();
    sent_info *a = get_sent_info_sent_info_engine(pool, words_.tk);
    sent_info *b = get_sent_info_sent_info_engine(pool, words_.tk);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b);
    tokenize_to_sent_info(a, "left over", words_.tk);
    EXPECT_EQ(release_sent_info_sent_info_engine(pool, a), 1);
    sent_info *c = get_sent_info_sent_info_engine(pool, other.tk);   // another tokenizer's record
    EXPECT_NE(c, a);
    EXPECT_EQ(get_sent_info_sent_info_engine(pool, words_.tk), a);
    EXPECT_EQ(nb_words_sent_info(a), 0u);
    EXPECT_EQ(pool->nb_records, 3u);

    sent_info *stranger = init_sent_info();
    // The pool refuses a record it did not create, which therefore stays with the caller and is
    // released below.
    EXPECT_EQ(release_sent_info_sent_info_engine(pool, stranger), 0);
    rm_sent_info(stranger, nullptr, 0);

    pool->count = 2;
    rm_sent_info_engine(pool, 5);   // a foreign owner leaves it alone
    EXPECT_EQ(pool->count, 2);
    rm_sent_info_engine(pool, 0);
    EXPECT_EQ(pool->count, 1);
    rm_sent_info_engine(pool, 5);   // the last use goes whatever the owner
}

// A pool outlives the tokenizers it served when their tokens are plain: the next fill for the
// same tokenizer makes no token, and the pool's release never reads a tokenizer gone before.
TEST_F(SentInfo, PoolOutlivesTheTokenizersItServed)
{
    sent_info_engine *pool = init_sent_info_engine();
    tokenizer_o *plain = qv_test::make_test_words_tokenizer();
    ASSERT_NE(plain, nullptr);
    // Both rounds ask for a record for the same tokenizer and give it back, so a filled record is
    // waiting when the allocation count starts.
    for (int round = 0; round < 2; round++) {
        sent_info *si = get_sent_info_sent_info_engine(pool, plain);
        ASSERT_EQ(tokenize_to_sent_info(si, "one two three", plain), 3u);
        release_sent_info_sent_info_engine(pool, si);
    }
    sent_info *kept = get_sent_info_sent_info_engine(pool, plain);
    {
        qv_test::FailNthAllocation counting(0);
        // This text has three words like the one before, so the token records already there are
        // enough and no allocation is expected.
        EXPECT_EQ(tokenize_to_sent_info(kept, "four five six", plain), 3u);
        EXPECT_EQ(qv_test::alloc_calls(), 0u);
    }
    EXPECT_EQ(words_of(kept), (std::vector<std::string>{"four@0-3", "five@5-8", "six@10-12"}));
    release_sent_info_sent_info_engine(pool, kept);
    // Another kind at a known tokenizer's address does not get the cursor kept for the first.
    plain->kind = 0x7e58;
    sent_info *other = get_sent_info_sent_info_engine(pool, plain);
    EXPECT_NE(other, kept);
    release_sent_info_sent_info_engine(pool, other);
    // The tokenizer goes before the pool on purpose; with the order swapped, the test would not
    // show that the pool's release works without it.
    rm_tokenizer_o(plain, 0);
    rm_sent_info_engine(pool, 0);
}

TEST_F(SentInfo, PoolRequestsSurviveAllocationFailures)
{
    sent_info_engine *pool = init_sent_info_engine();
    // Each record obtained goes back to the pool rather than being freed, and the pool releases
    // all of them at the end.
    qv_test::run_fault_loop([&] { return get_sent_info_sent_info_engine(pool, words_.tk); },
                            [&](sent_info *si) { release_sent_info_sent_info_engine(pool, si); });
    rm_sent_info_engine(pool, 0);
}

// Clearing resets the word count but leaves the table contents, so cell 1 still holds 5. Cells at
// or past nb_words therefore carry no meaning.
TEST(USentInfo, ClearsAndFrees)
{
    u_sent_info *usi = init_u_sent_info();
    ASSERT_NE(usi, nullptr);
    usi->nb_words = 2;
    set_at_dl_tab(usi->word_starts, 1, 5);
    clear_u_sent_info(usi);
    EXPECT_EQ(usi->nb_words, 0);
    EXPECT_EQ(get_at_dl_tab(usi->word_starts, 1), 5);
    rm_u_sent_info(usi, 0);
    rm_u_sent_info(nullptr, 0);
}

}   // namespace
