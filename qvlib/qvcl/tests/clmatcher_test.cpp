// The phrase matcher over a tokenizer: matching modes and offsets, whole-phrase look-up,
// the phrase list builder and its errors, synonym replacement, the tokenizer kind, the
// ".cm" file (versions, truncation) and the memory image read at another address.
#include "qvcl/clmatcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "qvcl/classifier.h"
#include "qvcl/huf_hash_string.h"
#include "qvcl/qvcl_kinds.h"
#include "qvcl/tests/phrase_match_support.h"
#include "qvstd/common_options.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"
#include "qvtest/qv_test_support.h"
#include "qvtest/qv_test_tokenizer.h"
#include "qvtkzo/case.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/hash_long.h"

namespace {

using qv_test::bytes_written_by;

using Match = PhraseMatch;

std::vector<Match> matches(const clmatcher *cm, const char *text, int mode)
{
    return phrase_matches_of([&](dl_tab *words, dl_tab *chars, d_string *infos) {
        return match_string_clmatcher(words, chars, infos, text, mode, cm);
    });
}

class Clmatcher : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_EQ(register_qvcl_kinds(), 1);
        set_trace_build_classifier(0);
    }
    void TearDown() override
    {
        for (clmatcher *cm : made_)
            rm_clmatcher(cm, cm->owner);
        for (tokenizer_o *tk : tokenizers_)
            rm_tokenizer_o(tk, 0);
    }
    tokenizer_o *test_words()
    {
        tokenizers_.push_back(qv_test::make_test_words_tokenizer());
        return tokenizers_.back();
    }
    // Words are runs of letters and digits; this kind has a file form and an image.
    tokenizer_o *letters()
    {
        tokenizers_.push_back(charset_tkize_to_tokenizer_o(create_utf8_charset_tkize()));
        add_count_tokenizer_o(tokenizers_.back());   // the fixture's own use
        return tokenizers_.back();
    }
    clmatcher *from_list(const std::string &list, int comma_separated, tokenizer_o *tk, std::string *message = nullptr)
    {
        const std::string path = dir_.write("list.txt", list);
        d_string *text = init_d_string(100);
        clmatcher *cm = build_synonym_list(path.c_str(), comma_separated, tk, text);
        if (message != nullptr)
            *message = get_buff_d_string(text);
        free_d_string(text);
        if (cm != nullptr)
            made_.push_back(cm);
        return cm;
    }
    clmatcher *cities(tokenizer_o *tk)
    {
        return from_list("new york,NY\nnew york city,NYC\nbig apple,NYC\nyork,Y|O|R|K|\nempty,\n", 1, tk);
    }

    qv_test::ScratchDir dir_;
    std::vector<clmatcher *> made_;
    std::vector<tokenizer_o *> tokenizers_;
};

TEST_F(Clmatcher, ModesFindPhrasesAtTokenBoundariesWithTextOffsets)
{
    clmatcher *cm = cities(test_words());
    ASSERT_NE(cm, nullptr);
    //                     0123456789012345678901234567
    const char text[] = "i saw new  york city, again";
    EXPECT_EQ(matches(cm, text, 1), (std::vector<Match>{{2, 4, 6, 19, "NYC"}}));
    EXPECT_EQ(matches(cm, text, 0), (std::vector<Match>{{2, 3, 6, 14, "NY"}, {2, 4, 6, 19, "NYC"}, {3, 3, 11, 14,
                                                                                               "Y|O|R|K|"}}));
    EXPECT_TRUE(matches(cm, "", 1).empty());
    EXPECT_TRUE(matches(cm, " ,. ", 1).size() == 0);   // marks only: tokens, but no phrase
    EXPECT_TRUE(matches(cm, "newyork", 1).empty());
}

TEST_F(Clmatcher, SlashesInsideTokensMatchWithoutThemAndLookUpWithThem)
{
    // The test kind keeps "/" inside words: the phrase "a/b" is one token, keyed "a/b".
    clmatcher *cm = from_list("a/b,slashed\n", 1, test_words());
    ASSERT_NE(cm, nullptr);
    EXPECT_EQ(matches(cm, "x a b y", 1), (std::vector<Match>{{1, 2, 2, 4, "slashed"}}));
    EXPECT_TRUE(matches(cm, "x a/b y", 1).empty());   // joined as "ab"
    d_string *info = init_d_string(10);
    EXPECT_EQ(get_info_lookup_clmatcher(info, "a/b", cm, '|'), 1u);
    EXPECT_STREQ(get_buff_d_string(info), "slashed");
    EXPECT_EQ(get_info_lookup_clmatcher(info, "a b", cm, '|'), 1u);
    free_d_string(info);
}

TEST_F(Clmatcher, LookupSplitsTheInfoInPlace)
{
    clmatcher *cm = cities(test_words());
    d_string *info = init_d_string(10);
    struct Case {
        const char *phrase;
        uint32_t parts;
    };
    for (const Case &c : {Case{"york", 4}, Case{"new york", 1}, Case{"empty", 0}, Case{"boston", 0}, Case{"", 0},
                          Case{"york city", 0}}) {
        SCOPED_TRACE(c.phrase);
        EXPECT_EQ(get_info_lookup_clmatcher(info, c.phrase, cm, '|'), c.parts);
    }
    get_info_lookup_clmatcher(info, "york", cm, '|');
    const char *bytes = get_buff_d_string(info);
    EXPECT_STREQ(bytes, "Y");
    EXPECT_STREQ(bytes + 2, "O");
    free_d_string(info);
}

TEST_F(Clmatcher, PhraseListQuotingAndErrors)
{
    std::string message;
    // Quotes group a comma into the phrase ("a, b" is three tokens: a , b), a doubled quote
    // stands for one, and in the info a quote makes the next byte literal.
    clmatcher *cm = from_list("\"a, b\",first\n\"say \"\"hi\"\"\",x\"\"y\"z\n", 1, test_words(), &message);
    ASSERT_NE(cm, nullptr) << message;
    EXPECT_EQ(matches(cm, "then a, b now", 1), (std::vector<Match>{{1, 3, 5, 8, "first"}}));
    EXPECT_EQ(matches(cm, "say \"hi\"", 1).size(), 1u);
    EXPECT_EQ(matches(cm, "say \"hi\"", 1)[0].info, "x\"yz");

    clmatcher *tabs = from_list("new york\tNY, New York\n", 0, test_words(), &message);
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(matches(tabs, "new york", 1)[0].info, "NY, New York");

    struct Bad {
        const char *list;
        int comma_separated;
        const char *message;
    };
    for (const Bad &b : {Bad{"a,1\n\nb,2\n", 1, "Error on line 2: missing comma\n"},
                         Bad{"a,1\n\"b,2\n", 1, "Error on line 2: missing comma\n"},
                         Bad{"a\t1\nb 2\n", 0, "Error on line 2: missing tab character\n"},
                         Bad{"", 1, "The synonym list file contained no data.\n"}}) {
        SCOPED_TRACE(b.list);
        EXPECT_EQ(from_list(b.list, b.comma_separated, test_words(), &message), nullptr);
        EXPECT_EQ(message, b.message);
    }
    d_string *text = init_d_string(10);
    EXPECT_EQ(build_synonym_list(dir_.at("absent").c_str(), 1, test_words(), text), nullptr);
    EXPECT_STREQ(get_buff_d_string(text), "The synonym list file contained no data.\n");
    EXPECT_EQ(build_synonym_list(nullptr, 1, test_words(), text), nullptr);
    free_d_string(text);
}

TEST_F(Clmatcher, SynonymsRefuseNearMissesOfLongPhrasesAndThinnedFilesAnswerAsBefore)
{
    // The near miss agrees with the first phrase on every character a thinned key keeps;
    // the second phrase makes its words known to the filters.
    const char near_miss[] = "internxxixxax bxxixxsx";
    clmatcher *cm = from_list("international business,ib\ninternxxixxax bxxixxsx x,near\n", 1, letters());
    ASSERT_NE(cm, nullptr);
    EXPECT_TRUE(matches(cm, near_miss, 0).empty());
    EXPECT_EQ(matches(cm, "international business", 0), (std::vector<Match>{{0, 1, 0, 21, "ib"}}));
    d_string *replaced = init_d_string(10);
    EXPECT_EQ(replace_synonyms_in_text(cm, near_miss, replaced, nullptr, 0, nullptr, nullptr), 0u);
    free_d_string(replaced);

    // A matcher stored with thinned keys keeps them when read back.
    classifier *thinned = build_classifier_with_strings(
        dir_.write("thin.txt", "international/business,ib\ninternxxixxax/bxxixxsx/x,near\n").c_str(), '/', ',', 1);
    ASSERT_NE(thinned, nullptr);
    clmatcher *old = build_clmatcher(letters(), thinned, nullptr);
    ASSERT_NE(old, nullptr);
    made_.push_back(old);
    const std::string path = dir_.at("thin.cm");
    ASSERT_EQ(save_clmatcher(path.c_str(), old), 1);
    clmatcher *back = load_clmatcher(path.c_str());
    ASSERT_NE(back, nullptr);
    made_.push_back(back);
    EXPECT_EQ(matches(back, near_miss, 0), (std::vector<Match>{{0, 1, 0, 21, "ib"}}));
    EXPECT_EQ(matches(back, near_miss, 0), matches(old, near_miss, 0));
}

TEST_F(Clmatcher, ReplacementShiftsLaterPhrasesAndRecordsWhatWasReplaced)
{
    clmatcher *cm = cities(test_words());
    d_string *out = init_d_string(10);
    dl_tab *positions = init_dl_tab(4);
    hash_long *map = init_hash_long(16);
    d_strings *texts = init_d_strings(4);
    //                 0         1         2         3
    //                 0123456789012345678901234567890123456789
    const char *text = "we met in new york city and the big apple";
    EXPECT_EQ(replace_synonyms_in_text(cm, text, out, positions, 0, map, texts), 2u);
    EXPECT_STREQ(get_buff_d_string(out), "we met in NYC and the NYC");
    EXPECT_EQ(get_at_dl_tab(positions, 0), 10);
    EXPECT_EQ(get_at_dl_tab(positions, 1), 22);   // start plus the replaced length minus one
    EXPECT_EQ(get_at_dl_tab(positions, 2), 22);
    EXPECT_EQ(get_at_dl_tab(positions, 3), 30);
    EXPECT_STREQ(get_at_d_strings(nullptr, texts, 0), "new york city");
    EXPECT_STREQ(get_at_d_strings(nullptr, texts, 1), "big apple");
    EXPECT_EQ(get_info_hash_long(10, map), 0u);
    EXPECT_EQ(get_info_hash_long(22, map), 1u);
    // A phrase at the very start, and no phrase at all.
    EXPECT_EQ(replace_synonyms_in_text(cm, "york", out, nullptr, 0, nullptr, nullptr), 1u);
    EXPECT_STREQ(get_buff_d_string(out), "Y|O|R|K|");
    EXPECT_EQ(replace_synonyms_in_text(cm, "nothing here", out, nullptr, 0, nullptr, nullptr), 0u);
    EXPECT_EQ(replace_synonyms_in_text(nullptr, text, out, nullptr, 0, nullptr, nullptr), 0u);
    free_d_string(out);
    free_dl_tab(positions);
    free_hash_long(map);
    rm_d_strings(texts, 0);
}

TEST_F(Clmatcher, MatchInFilePrintsEachFormat)
{
    clmatcher *cm = cities(test_words());
    const std::string input = dir_.write("in.txt", "big apple and new york\nnone\n");
    const std::string want[] = {"[big apple];\n[new york];\n", "[big apple]; NYC\n[new york]; NY\n",
                                "/big apple and new york/ [big apple]; NYC\n/big apple and new york/ [new york]; NY\n"};
    for (int format = 0; format < 3; format++) {
        FILE *in = fopen(input.c_str(), "r");
        EXPECT_EQ(bytes_written_by([&](FILE *out) { EXPECT_EQ(match_in_file_clmatcher(out, in, cm, format), 2u); }),
                  want[format]);
        fclose(in);
    }
}

TEST_F(Clmatcher, TokenizerKindYieldsWordsThenPhrases)
{
    clmatcher *cm = cities(letters());
    inc_refcount_clmatcher(cm);   // the fixture keeps its own use beside the tokenizer's
    tokenizer_o *tk = clmatcher_to_tokenizer_o(cm);
    ASSERT_NE(tk, nullptr);
    EXPECT_EQ(tk->kind, static_cast<uint32_t>(CLMATCHER_TYPE));
    token *t = getToken_tokenizer_o(tk);
    std::vector<std::string> seen;
    const char text[] = "Big Apple, new york";
    for (token *k = first_token_tokenizer_o(tk, t, text); k != nullptr; k = next_token_tokenizer_o(tk, t, text))
        seen.push_back(std::to_string(k->type) + ":" + f_token_word(k) + "@" + std::to_string(k->start) + "-" +
                       std::to_string(k->end));
    // Words come lower-cased, phrases are matched in the text as it is: "Big Apple" is no key.
    EXPECT_EQ(seen, (std::vector<std::string>{"2:big@0-2", "2:apple@4-8", "2:new@11-13", "2:york@15-18",
                                              "3:NY@11-18"}));   // the nested "york" is dropped
    EXPECT_EQ(first_token_tokenizer_o(tk, t, ""), nullptr);
    rmToken_tokenizer_o(tk, t, t->owner);

    // Through its file form (either reader) it keeps the words' case.
    const std::string bytes = bytes_written_by([&](FILE *out) { EXPECT_EQ(write_tokenizer_o(tk, out), 1); });
    rm_tokenizer_o(tk, 0);
    for (auto reader : {universal_read_tokenizer_o, read_cl_tokenizer_o}) {
        FILE *in = fmemopen(const_cast<char *>(bytes.data()), bytes.size(), "rb");
        tokenizer_o *back = reader(in);
        fclose(in);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->kind, static_cast<uint32_t>(CLMATCHER_TYPE));
        t = getToken_tokenizer_o(back);
        EXPECT_STREQ(f_token_word(first_token_tokenizer_o(back, t, "Big")), "Big");
        rmToken_tokenizer_o(back, t, t->owner);
        rm_tokenizer_o(back, 0);
    }
    // The phrase-matcher reader takes three kinds only.
    qv_test::ErrorRecorder errors;
    const std::string byte_kind = qv_test::le32(static_cast<int32_t>(TKZO_BYTE));
    FILE *in = fmemopen(const_cast<char *>(byte_kind.data()), byte_kind.size(), "rb");
    EXPECT_EQ(read_cl_tokenizer_o(in), nullptr);
    fclose(in);
    EXPECT_EQ(errors.last(), "Unknown tokenizer type.\n");
}

TEST_F(Clmatcher, FilesRoundTripEveryVersionAndRefuseDamage)
{
    clmatcher *cm = cities(letters());
    ASSERT_NE(cm, nullptr);
    const std::string path = dir_.at("cities.cm");
    ASSERT_EQ(save_clmatcher(path.c_str(), cm), 1);
    clmatcher *back = load_clmatcher(path.c_str());
    ASSERT_NE(back, nullptr);
    made_.push_back(back);
    EXPECT_EQ(matches(back, "NEW york city", 1), matches(cm, "NEW york city", 1));
    EXPECT_EQ(back->lower_case, 0);

    // Without its tokenizer the record reads back without one; an early date writes version 2.
    const std::string bare = bytes_written_by([&](FILE *out) { EXPECT_EQ(write_clmatcher_without_tkzo(out, cm), 1); });
    set_qv_write_time_stamp(20050101);
    const std::string old = bytes_written_by([&](FILE *out) { EXPECT_EQ(write_clmatcher(out, cm), 1); });
    set_qv_write_time_stamp(0);
    EXPECT_EQ(old.substr(4, 4), std::string("\2\0\0\0", 4));
    for (const std::string *bytes : {&bare, &old}) {
        FILE *in = fmemopen(const_cast<char *>(bytes->data()), bytes->size(), "rb");
        clmatcher *read = read_clmatcher(in);
        fclose(in);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->tokenizer == nullptr, bytes == &bare);
        rm_clmatcher(read, read->owner);
    }

    qv_test::ErrorRecorder errors;
    const std::string record = bytes_written_by([&](FILE *out) { EXPECT_EQ(write_clmatcher(out, cm), 1); });
    for (size_t cut = 0; cut < record.size(); cut += cut < 256 ? 1 : std::max<size_t>(1, record.size() / 200)) {
        SCOPED_TRACE(cut);
        FILE *in = fmemopen(const_cast<char *>(record.data()), cut > 0 ? cut : 1, "rb");
        EXPECT_EQ(cut > 0 ? read_clmatcher(in) : nullptr, nullptr);
        fclose(in);
    }
    std::string wrong = record;
    wrong[4] = 9;
    FILE *in = fmemopen(wrong.data(), wrong.size(), "rb");
    EXPECT_EQ(read_clmatcher(in), nullptr);
    fclose(in);
    EXPECT_EQ(errors.last(), "Unknown version.");
    const std::string other = dir_.write("other.cm", std::string("\1\0\0\0\5\0\0\0", 8));
    EXPECT_EQ(load_clmatcher(other.c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Unknwon file type n " + other + ".");
    EXPECT_EQ(load_clmatcher(dir_.at("none.cm").c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Unable to open " + dir_.at("none.cm") + ".");
}

TEST_F(Clmatcher, ImageMappedElsewhereMatchesAlike)
{
    clmatcher *cm = cities(letters());
    ASSERT_NE(cm, nullptr);
    const uint64_t size = mem_clmatcher(cm);
    std::vector<uint64_t> built(size / 8 + 1, 0);
    ASSERT_EQ(serialize_clmatcher(built.data(), cm), size);
    qv_test::ReadOnlyMapping mapped(built.data(), size);
    ASSERT_NE(mapped.address, nullptr);
    const image_extent extent = qv_test::extent_between(built.data(), mapped.address, size);
    clmatcher *moved = offset_pointers_clmatcher(mapped.address, &extent);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->owner, -1);
    for (const char *text : {"new york city", "the big apple in york", "nothing"})
        EXPECT_EQ(matches(moved, text, 0), matches(cm, text, 0)) << text;
    d_string *info = init_d_string(10);
    EXPECT_EQ(get_info_lookup_clmatcher(info, "york", moved, '|'), 4u);
    free_d_string(info);
    rm_clmatcher(moved, -1);

    // A tokenizer kind without an image cannot be laid.
    qv_test::ErrorRecorder errors;
    clmatcher *plain = cities(test_words());
    EXPECT_EQ(serialize_clmatcher(built.data(), plain), 0u);
    // Nor written with its tokenizer, in either version.
    EXPECT_EQ(bytes_written_by([&](FILE *out) { EXPECT_EQ(write_clmatcher(out, plain), 0); }), "");
    set_qv_write_time_stamp(20050101);
    bytes_written_by([&](FILE *out) { EXPECT_EQ(write_clmatcher_without_tkzo(out, plain), 0); });
    set_qv_write_time_stamp(0);
}

// Damaged copies of a file image: each is refused with one error (the part whose words
// were hit names it: a tokenizer kind or classifier part of no known type, or the
// corruption error), or relocates into a matcher that is safe to use.
TEST_F(Clmatcher, DamagedImagesAreRefusedOrSafe)
{
    clmatcher *cm = from_list("new york,NY\nbig apple,NYC\n", 1, letters());
    ASSERT_NE(cm, nullptr);
    const std::string image = bytes_written_by([&](FILE *out) { EXPECT_GT(serialize_to_file_clmatcher(out, cm), 0u); });
    qv_test::ErrorRecorder errors;
    std::vector<qv_test::RaisedError> &raised = qv_test::ErrorRecorder::raised();
    qv_test::for_each_damaged_image(image, [&](const void *copy, const image_extent &extent, bool cut) {
        raised.clear();
        clmatcher *moved = offset_pointers_clmatcher(copy, &extent);
        if (moved == nullptr) {
            EXPECT_EQ(raised.size(), 1u);
            return;
        }
        EXPECT_FALSE(cut) << "a cut image relocated";
        (void)matches(moved, "big apple in new york", 0);
        rm_clmatcher(moved, -1);
    });
}

// Case semantics lower the text before it is cut: upper-case text finds lower-case keys,
// and the table travels with the file and the image.
TEST_F(Clmatcher, CaseSemanticsLowerTheTextFirst)
{
    std::string alphabet = "CASE_STANDARD\n";
    for (char c = 'A'; c <= 'Z'; c++)
        alphabet += std::string{c, static_cast<char>(c + 32), '\n'};
    case_semantic *cs = load_from_txt_file_case_semantic(dir_.write("case.txt", alphabet + "\n").c_str());
    ASSERT_NE(cs, nullptr);
    clmatcher *listed = cities(letters());
    clmatcher *cm = build_clmatcher(listed->tokenizer, listed->cl, cs);
    ASSERT_NE(cm, nullptr);
    made_.push_back(cm);
    EXPECT_EQ(matches(cm, "I saw NEW York", 1), (std::vector<Match>{{2, 3, 6, 13, "NY"}}));
    EXPECT_TRUE(matches(listed, "I saw NEW York", 1).empty());
    d_string *info = init_d_string(10);
    EXPECT_EQ(get_info_lookup_clmatcher(info, "YORK", cm, '|'), 4u);

    const std::string path = dir_.at("case.cm");
    ASSERT_EQ(save_clmatcher(path.c_str(), cm), 1);
    clmatcher *back = load_clmatcher(path.c_str());
    ASSERT_NE(back, nullptr);
    made_.push_back(back);
    ASSERT_NE(back->case_semantics, nullptr);
    EXPECT_EQ(matches(back, "BIG APPLE", 1), (std::vector<Match>{{0, 1, 0, 8, "NYC"}}));

    const uint64_t size = mem_clmatcher(cm);
    std::vector<uint64_t> built(size / 8 + 1, 0);
    ASSERT_EQ(serialize_clmatcher(built.data(), cm), size);
    qv_test::ReadOnlyMapping mapped(built.data(), size);
    const image_extent extent = qv_test::extent_between(built.data(), mapped.address, size);
    clmatcher *moved = offset_pointers_clmatcher(mapped.address, &extent);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(matches(moved, "BIG APPLE", 1), (std::vector<Match>{{0, 1, 0, 8, "NYC"}}));
    EXPECT_EQ(get_info_lookup_clmatcher(info, "York", moved, '|'), 4u);
    rm_clmatcher(moved, -1);
    free_d_string(info);
}

// Stored files of each layout we write still read back to the same answers, and the writer
// makes the same bytes again.
TEST_F(Clmatcher, StoredFilesOfEachVersionReadBackAlike)
{
    const struct {
        const char *file;
        int32_t date;   // compatibility date the file was written under
    } cases[] = {{"phrase_matcher_v3.cm", 0}, {"phrase_matcher_v2.cm", 20050101}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string stored =
            qv_test::bytes_of_file(qv_test::source_path(std::string("qvlib/qvcl/tests/testdata/") + c.file));
        ASSERT_GT(stored.size(), 8u);
        clmatcher *back = load_clmatcher(dir_.write("stored.cm", stored).c_str());
        ASSERT_NE(back, nullptr);
        made_.push_back(back);
        // Keys are lower-case and, without case semantics, the text is not lowered.
        EXPECT_EQ(matches(back, "I saw New york city", 0), (std::vector<Match>{{3, 3, 10, 13, "Y|K|"}}));
        EXPECT_EQ(matches(back, "new york city", 1), (std::vector<Match>{{0, 2, 0, 12, "NYC"}}));
        d_string *info = init_d_string(10);
        EXPECT_EQ(get_info_lookup_clmatcher(info, "york", back, '|'), 2u);
        free_d_string(info);
        set_qv_write_time_stamp(c.date);
        const std::string path = dir_.at("again.cm");
        EXPECT_EQ(save_clmatcher(path.c_str(), back), 1);
        set_qv_write_time_stamp(0);
        EXPECT_EQ(qv_test::bytes_of_file(path), stored);
    }
}

// Records, files and images cut short by the device are never reported as written.
TEST_F(Clmatcher, WritersReportEveryFailedWrite)
{
    clmatcher *cm = cities(letters());
    ASSERT_NE(cm, nullptr);
    qv_test::run_write_failure_loop([&](FILE *f) { return write_clmatcher(f, cm) == 1; }, 256);
    qv_test::run_save_failure_loop([&](const std::string &path) { return save_clmatcher(path.c_str(), cm) == 1; }, 64);
    qv_test::run_file_write_failure_loop([&](FILE *f) { return serialize_to_file_clmatcher(f, cm) != 0; }, 64);
}

// A refused allocation while a record is read gives null and leaks nothing.
TEST_F(Clmatcher, ReaderSurvivesRefusedAllocations)
{
    clmatcher *cm = cities(letters());
    std::string record = bytes_written_by([&](FILE *out) { EXPECT_EQ(write_clmatcher(out, cm), 1); });
    qv_test::run_sampled_fault_loop(
        [&] {
            FILE *in = fmemopen(record.data(), record.size(), "rb");
            clmatcher *back = read_clmatcher(in);
            fclose(in);
            return back;
        },
        [](clmatcher *back) { rm_clmatcher(back, back->owner); });
}

}  // namespace

namespace {

// A record cut at any byte is refused with a reason, also inside the classifier's pattern
// dictionary, whose filters once ended the read without one.
TEST_F(Clmatcher, EveryCutRecordIsRefusedWithAReason)
{
    clmatcher *cm = cities(letters());
    ASSERT_NE(cm, nullptr);
    const std::string record = bytes_written_by([&](FILE *out) { EXPECT_EQ(write_clmatcher(out, cm), 1); });
    for (size_t cut = 0; cut < record.size(); cut++) {
        SCOPED_TRACE(cut);
        qv_test::ErrorRecorder errors;
        FILE *in = qv_test::stream_of(record.substr(0, cut));
        EXPECT_EQ(read_clmatcher(in), nullptr);
        p_fclose(in);
        EXPECT_GE(errors.count(), 1u);
    }
}

}  // namespace
