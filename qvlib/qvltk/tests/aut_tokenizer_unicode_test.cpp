// The standard Unicode word tokenizer made from the installed database (the unicode-data
// package): words and separators of every script, its lowering against the database and
// against the generic transducer walk, its tokenizer file, its memory image, a sentence
// tokenizer over it, a small database of one's own, and allocation failures while building.
#include "qvltk/aut_tokenizer_unicode.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/algo/fso_transduce.h"
#include "qvltk/aut_tokenizer.h"
#include "qvltk/aut_tokenizer_io.h"
#include "qvltk/qvltk_kinds.h"
#include "qvltk/sentence_tkzo.h"
#include "qvltk/tests/aut_tokenizer_test_support.h"
#include "qvstd/d_string.h"
#include "qvstd/mem_image.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/unicode_db.h"
#include "qvuni/utf_convert.h"

namespace {

using qv_test::le32;
using words = std::vector<std::string>;

const char kInstalledUnicodeData[] = "/usr/share/unicode/UnicodeData.txt";

// The installed database, read once.
const unicode_db *installed_unicode_db()
{
    static unicode_db *db = load_from_txt_unicode_db(kInstalledUnicodeData);
    return db;
}

// Every token of text, as "start-end:text" when with_extent is set, else the text alone.
words cut(tokenizer_o *tk, const char *text, bool with_extent = false)
{
    words out;
    token *t = getToken_tokenizer_o(tk);
    for (token *k = first_token_tokenizer_o(tk, t, text); k != nullptr; k = next_token_tokenizer_o(tk, t, text))
        out.push_back(with_extent ? std::to_string(k->start) + "-" + std::to_string(k->end) + ":" + f_token_word(k)
                                  : std::string(f_token_word(k)));
    rmToken_tokenizer_o(tk, t, 0);
    return out;
}

// The image of an object built in a buffer and mapped read-only at another address, as a
// file is mapped: extent is what the object's relocation is given.
struct moved_image {
    std::vector<uint64_t> buffer;
    std::unique_ptr<qv_test::ReadOnlyMapping> mapping;
    image_extent extent{};

    template <class T, class Mem, class Serialize> moved_image(T *object, Mem mem, Serialize serialize)
    {
        const uint64_t size = mem(object);
        EXPECT_GT(size, 0u);
        buffer.assign(size / 8 + 1, 0);
        EXPECT_EQ(serialize(buffer.data(), object), size);
        mapping = std::make_unique<qv_test::ReadOnlyMapping>(buffer.data(), size);
        extent = qv_test::extent_between(buffer.data(), mapping->address, size);
    }
    const void *address() const { return mapping->address; }
};

struct unicode_case {
    const char *name;
    const char *text;
    words want;
};

const unicode_case kTexts[] = {
    {"Latin capitals with accents", "\xC3\x89" "cole \xC3\xA9" "cole \xC3\x85ngstr\xC3\x96m",
     {"\xC3\xA9" "cole", "\xC3\xA9" "cole", "\xC3\xA5ngstr\xC3\xB6m"}},
    {"Greek", "\xCE\x91\xCE\x92\xCE\x93 \xCE\xB1\xCE\xB2\xCE\xB3", {"\xCE\xB1\xCE\xB2\xCE\xB3", "\xCE\xB1\xCE\xB2\xCE\xB3"}},
    {"Cyrillic, whose capitals change their lead byte", "\xD0\x9C\xD0\xBE\xD0\xA1\xD0\x9A\xD0\x92\xD0\x90\xD0\xA0",
     {"\xD0\xBC\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0\xD1\x80"}},
    {"lower cases of another length", "\xC4\xB0stanbul \xC8\xBA \xE2\x84\xAA \xE1\xBA\x9E",
     {"istanbul", "\xE2\xB1\xA5", "k", "\xC3\x9F"}},
    {"title case", "\xC7\x85" "em", {"\xC7\x86" "em"}},
    {"ASCII capitals are the index's case rule's", "Lighthouse KEEPER", {"Lighthouse", "KEEPER"}},
    {"em and en dashes", "word\xE2\x80\x94" "dash 1\xE2\x80\x93" "2", {"word", "dash", "1", "2"}},
    {"curly quotes", "\xE2\x80\x9Cquoted\xE2\x80\x9D it\xE2\x80\x99s", {"quoted", "it", "s"}},
    {"the replacement character", "bad\xEF\xBF\xBD" "char", {"bad", "char"}},
    {"blanks, line ends, no-break and ideographic spaces", "a\tb\rc\nd\xC2\xA0" "e\xE3\x80\x80" "f",
     {"a", "b", "c", "d", "e", "f"}},
    {"ASCII punctuation and symbols", "a.b,c;d(e)f'g\"h_i/j+k=l$m",
     {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m"}},
    {"other symbols", "5\xE2\x82\xAC \xC2\xA9x \xE2\x86\x92y", {"5", "x", "y"}},
    {"Boolean terms and hyphenated words stay whole", "xybt-Topic-x72x104 well-known a--b",
     {"xybt-Topic-x72x104", "well-known", "a--b"}},
    {"hyphens at a word's ends are not the word's", "-flag end- -- x-\xE2\x80\x94",
     {"flag", "end", "x"}},
    {"digits of every script", "\xD9\xA3\xD9\xA4 42", {"\xD9\xA3\xD9\xA4", "42"}},
    {"combining marks join their letter", "e\xCC\x81t\xC3\xA9", {"e\xCC\x81t\xC3\xA9"}},
    {"ideographs and syllables of the ranges", "\xE4\xB8\xAD\xE6\x96\x87 \xED\x95\x9C",
     {"\xE4\xB8\xAD\xE6\x96\x87", "\xED\x95\x9C"}},
    {"ideographic full stop", "\xE4\xB8\xAD\xE3\x80\x82\xE6\x96\x87", {"\xE4\xB8\xAD", "\xE6\x96\x87"}},
    {"a soft hyphen and a byte order mark", "\xEF\xBB\xBFsoft\xC2\xAD" "ware", {"soft", "ware"}},
    {"characters beyond the database are words as written", "a\xF0\x90\x90\x80 \xF0\x90\x90\x80",
     {"a\xF0\x90\x90\x80", "\xF0\x90\x90\x80"}},
    {"bytes that begin no character", "caf\xE9 na\xEFve", {"caf", "na", "ve"}},
    {"sequences cut short, surrogates and overlong forms", "ab\xE2\x80 \xED\xA0\x80x \xC0\xAFy \xE0\x80\x80z",
     {"ab", "x", "y", "z"}},
};

class UnicodeAutTokenizer : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(register_qvltk_kinds(), 1);
        ASSERT_NE(get_category_unicode_db('a', installed_unicode_db())[0], '\0') << "no " << kInstalledUnicodeData;
        tk_ = build_unicode_tokenizer_o(installed_unicode_db());
        ASSERT_NE(tk_, nullptr);
        at_ = static_cast<aut_tokenizer *>(tk_->object);
    }
    static void TearDownTestSuite() { rm_tokenizer_o(tk_, 0); }

    static void expect_every_text(tokenizer_o *tk)
    {
        for (const unicode_case &c : kTexts) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(cut(tk, c.text), c.want);
        }
    }

    // The bytes the normaliser copies are derived when a tokenizer is built or loaded, not
    // kept in its file or image: one read back has them as the built one does (ASCII all).
    static void expect_the_copied_bytes(const aut_tokenizer *back)
    {
        EXPECT_EQ(back->copied_of, back->normaliser);
        EXPECT_EQ(back->copies_ascii, 1);
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(back->copied), sizeof back->copied),
                  std::string(reinterpret_cast<const char *>(at_->copied), sizeof at_->copied));
        // So are the token automaton's loop tables, where there is one.
        if (back->automaton == nullptr)
            return;
        EXPECT_EQ(back->loops_of, back->automaton);
        EXPECT_EQ(back->loop_states[0], at_->loop_states[0]);
        EXPECT_EQ(back->loop_states[1], at_->loop_states[1]);
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(back->loops), sizeof back->loops),
                  std::string(reinterpret_cast<const char *>(at_->loops), sizeof at_->loops));
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(back->start_steps), sizeof back->start_steps),
                  std::string(reinterpret_cast<const char *>(at_->start_steps), sizeof at_->start_steps));
    }

    static aut_tokenizer *at_;
    static tokenizer_o *tk_;
};
aut_tokenizer *UnicodeAutTokenizer::at_ = nullptr;
tokenizer_o *UnicodeAutTokenizer::tk_ = nullptr;

TEST_F(UnicodeAutTokenizer, CutsAtUnicodePunctuationAndLowersEveryScript)
{
    expect_every_text(tk_);
    // Lowering changes a word's text, never its extent in the text.
    EXPECT_EQ(cut(tk_, "\xC3\x89" "COLE\xE2\x80\x94\xC4\xB0x", true), (words{"0-5:\xC3\xA9" "COLE", "9-11:ix"}));
    EXPECT_EQ(at_->automaton->type, FSO_AT_DIR_13);
    EXPECT_EQ(at_->lookahead, 0);
    EXPECT_EQ(at_->case_map, nullptr);
    EXPECT_EQ(at_->copied_of, at_->normaliser);
    EXPECT_EQ(at_->copies_ascii, 1);
}

// The walk over the normaliser's arrays gives what the generic sequential walk gives, and
// both give the database's lower case of every character of the BMP, or refuse (the token
// then stays as written) a text that does not end on a whole character.
TEST_F(UnicodeAutTokenizer, TheNormaliserLowersAsTheDatabaseAndTheGenericWalkSay)
{
    token *t = init_token_aut_tokenizer(at_);
    d_string *out = init_d_string(16);
    d_string *scratch = init_d_string(16);
    size_t checked = 0;
    for (uint32_t cp = 0x80; cp < 0x10000; cp++) {
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        char bytes[4];
        const std::string text = std::string(bytes, uni2utf8(bytes, static_cast<uint16_t>(cp))) + "Ab";
        const uint16_t lower = uni_tolower_char(static_cast<uint16_t>(cp), installed_unicode_db());
        const std::string want =
            (lower != 0 ? std::string(bytes, uni2utf8(bytes, lower)) : text.substr(0, text.size() - 2)) + "Ab";
        ASSERT_NE(sequ_transduce_ascii_fso(out, text.c_str(), at_->normaliser, 0, 1, scratch), QV_NONE) << cp;
        ASSERT_EQ(std::string(get_buff_d_string(out), last_c_d_string(out)), want) << cp;
        memcpy_d_string(t->text, text.data(), text.size());
        get_normalized_token_aut_tokenizer(t, at_);
        ASSERT_EQ(std::string(f_token_word(t)), want) << cp;
        checked++;
    }
    EXPECT_GT(checked, 60000u);
    for (const char *cut_short : {"\xC3", "\xD0" "A", "x\xE1\xBA"}) {
        SCOPED_TRACE(cut_short);
        EXPECT_EQ(sequ_transduce_ascii_fso(out, cut_short, at_->normaliser, 0, 1, scratch), QV_NONE);
        memcpy_d_string(t->text, cut_short, strlen(cut_short));
        get_normalized_token_aut_tokenizer(t, at_);
        EXPECT_STREQ(f_token_word(t), cut_short);
    }
    free_d_string(out);
    free_d_string(scratch);
    rm_token_aut_tokenizer(at_, t, 0);
}

// A word of ASCII alone is its own output and is passed over; one letter beyond ASCII
// anywhere in it, at every length and place the word-wide check reads, is still lowered.
TEST_F(UnicodeAutTokenizer, ALetterBeyondAsciiIsLoweredAtEveryPlaceOfAWord)
{
    token *t = init_token_aut_tokenizer(at_);
    for (size_t length = 1; length <= 20; length++) {
        const std::string ascii = std::string(length, 'K');
        memcpy_d_string(t->text, ascii.data(), ascii.size());
        get_normalized_token_aut_tokenizer(t, at_);
        ASSERT_EQ(std::string(f_token_word(t)), ascii) << length;
        for (size_t at = 0; at < length; at++) {
            SCOPED_TRACE(std::to_string(length) + " at " + std::to_string(at));
            std::string word = ascii, want = ascii;
            word.replace(at, 1, "\xC3\x89");
            want.replace(at, 1, "\xC3\xA9");
            memcpy_d_string(t->text, word.data(), word.size());
            get_normalized_token_aut_tokenizer(t, at_);
            ASSERT_EQ(std::string(f_token_word(t)), want);
        }
    }
    rm_token_aut_tokenizer(at_, t, 0);
}

// Every token of text under limit as "start-end:text", cut by the record itself.
words cut_limited(aut_tokenizer *at, const char *text, int32_t limit)
{
    words out;
    token *t = init_token_aut_tokenizer(at);
    for (token *k = first_token_length_aut_tokenizer(t, at, text, limit); k != nullptr;
         k = next_token_length_aut_tokenizer(t, at, text, limit))
        out.push_back(std::to_string(k->start) + "-" + std::to_string(k->end) + ":" + f_token_word(k));
    rm_token_aut_tokenizer(at, t, 0);
    return out;
}

// A word's letters are tested through the loop tables derived with the tokenizer; a record
// without them walks the automaton's rows. Both give the same tokens, extents and lowered
// texts at every limit, over words of every length the copy treats apart, with letters
// beyond ASCII at their ends and the loop cut by marks, digits and bytes that begin nothing.
TEST_F(UnicodeAutTokenizer, TheLoopTablesCutAsTheRowsDo)
{
    ASSERT_EQ(at_->loops_of, at_->automaton);
    ASSERT_NE(at_->loop_states[0], QV_NONE);
    EXPECT_EQ(at_->loops[0][0], 0);
    EXPECT_EQ(at_->loops[0][static_cast<uint8_t>('q')], 1);
    EXPECT_EQ(at_->loops[0][static_cast<uint8_t>(' ')], 0);
    aut_tokenizer rows = *at_;
    rows.loops_of = nullptr;
    std::vector<std::string> texts;
    for (const unicode_case &c : kTexts)
        texts.emplace_back(c.text);
    for (size_t length = 1; length <= 18; length++) {
        const std::string word(length, 'w');
        texts.push_back(word + " " + word + "9\xC3\x89 x" + word + "\xE2\x80\x94" + word + "-" + word + ".");
        texts.push_back("\xC3\x89" + word + "\xE9" + word + "\xCC\x81 \xF0\x90\x90\x80" + word);
    }
    for (const std::string &text : texts) {
        SCOPED_TRACE(text);
        const auto size = static_cast<int32_t>(text.size());
        for (int32_t limit = 0; limit <= size + 1; limit++) {
            const int32_t l = limit == size + 1 ? static_cast<int32_t>(QV_NONE) : limit;
            ASSERT_EQ(cut_limited(at_, text.c_str(), l), cut_limited(&rows, text.c_str(), l)) << limit;
        }
    }
}

// The cut tells ASCII words from others as it copies them: a capital beyond ASCII at any
// place of a word of any length is still lowered, between words that need no lowering.
TEST_F(UnicodeAutTokenizer, ACapitalBeyondAsciiIsLoweredAtEveryPlaceOfACutWord)
{
    for (size_t length = 1; length <= 20; length++)
        for (size_t at = 0; at < length; at++) {
            SCOPED_TRACE(std::to_string(length) + " at " + std::to_string(at));
            std::string word(length, 'k'), want(length, 'k');
            word.replace(at, 1, "\xC3\x89");
            want.replace(at, 1, "\xC3\xA9");
            ASSERT_EQ(cut(tk_, ("ab " + word + " " + std::string(length, 'k')).c_str()),
                      (words{"ab", want, std::string(length, 'k')}));
        }
}

// An automaton tokenizer of the existing layout: the kind tag twice, version 8, the token
// automaton and the normaliser; both loaders read it back to the same words.
TEST_F(UnicodeAutTokenizer, ItsFileIsAnAutomatonTokenizerFileThatReadsBack)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.at("words.tkzo");
    ASSERT_EQ(save_tokenizer_o(path.c_str(), tk_), 1);
    const std::string bytes = qv_test::bytes_of_file(path);
    EXPECT_EQ(bytes.substr(0, 20), le32(1) + le32(8872393) + le32(23987483) + le32(23987483) + le32(8));
    for (tokenizer_o *(*load)(const char *) : {load_tokenizer_o, universal_load_tokenizer_o}) {
        tokenizer_o *back = load(path.c_str());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->kind, static_cast<uint32_t>(TKZO_AUTOMATON));
        expect_every_text(back);
        expect_the_copied_bytes(static_cast<const aut_tokenizer *>(back->object));
        rm_tokenizer_o(back, 0);
    }
}

TEST_F(UnicodeAutTokenizer, MappedElsewhereItGivesTheSameWords)
{
    const moved_image image(at_, mem_aut_tokenizer, serialize_aut_tokenizer);
    ASSERT_NE(image.address(), nullptr);
    aut_tokenizer *own = offset_pointers_aut_tokenizer(image.address(), &image.extent);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->owner, -1);
    expect_the_copied_bytes(own);
    tokenizer_o *tk = aut_tokenizer_to_tokenizer_o(own);
    ASSERT_NE(tk, nullptr);
    expect_every_text(tk);
    tk->object = nullptr;   // the record over the image goes through its own release
    rm_tokenizer_o(tk, 0);
    rm_aut_tokenizer(own, 0);
}

// A normaliser added from its file brings its copied bytes along; when memory refuses them
// the tokenizer keeps the normaliser and the table it had, and nothing leaks.
TEST_F(UnicodeAutTokenizer, ANormaliserAddedFromAFileBringsItsCopiedBytes)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.at("lower.fso");
    ASSERT_EQ(save_fso(path.c_str(), at_->normaliser), 1);
    aut_tokenizer *at = init_aut_tokenizer();
    ASSERT_NE(at, nullptr);
    qv_test::ErrorRecorder errors;
    bool done = false;
    for (uint64_t nth = 1; !done && nth < 100000; nth++) {
        SCOPED_TRACE(nth);
        int answer;
        bool failed;
        {
            qv_test::FailNthAllocation failing(nth);
            answer = add_normalizer_fso_aut_tokenizer(at, path.c_str());
            failed = failing.failed();
        }
        EXPECT_EQ(at->copied_of, at->normaliser);
        if (failed) {   // a load error leaves none (1), a refused table the one before (0)
            EXPECT_EQ(at->normaliser, nullptr);
            EXPECT_EQ(at->copies_ascii, 0);
            continue;
        }
        EXPECT_EQ(answer, 1);
        done = true;
    }
    ASSERT_TRUE(done);
    expect_the_copied_bytes(at);
    token *t = init_token_aut_tokenizer(at);
    ASSERT_NE(t, nullptr);
    memcpy_d_string(t->text, "\xC3\x89" "COLE", 6);
    EXPECT_STREQ(f_token_word(get_normalized_token_aut_tokenizer(t, at)), "\xC3\xA9" "COLE");
    rm_token_aut_tokenizer(at, t, 0);
    rm_aut_tokenizer(at, 0);
}

// A sentence tokenizer in word mode carries it in its file and its image as it carries any
// word tokenizer.
TEST_F(UnicodeAutTokenizer, ASentenceTokenizerCarriesItInItsFileAndImage)
{
    add_count_tokenizer_o(tk_);   // the suite's own use: the sentence tokenizer takes another
    sentence_tkzo *st = build_sentence_tkzo(tk_);
    ASSERT_NE(st, nullptr);
    qv_test::ScratchDir dir;
    const std::string path = dir.at("words.stkzo");
    ASSERT_EQ(save_sentence_tkzo(path.c_str(), st), 1);
    sentence_tkzo *back = load_sentence_tkzo(path.c_str());
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->word_tokenizer, nullptr);
    EXPECT_EQ(back->word_tokenizer->kind, static_cast<uint32_t>(TKZO_AUTOMATON));
    expect_every_text(back->word_tokenizer);
    rm_sentence_tkzo(back, 0);

    const moved_image image(st, mem_sentence_tkzo, serialize_sentence_tkzo);
    ASSERT_NE(image.address(), nullptr);
    sentence_tkzo *mapped = offset_pointers_sentence_tkzo(image.address(), &image.extent);
    ASSERT_NE(mapped, nullptr);
    ASSERT_NE(mapped->word_tokenizer, nullptr);
    expect_every_text(mapped->word_tokenizer);
    expect_the_copied_bytes(static_cast<const aut_tokenizer *>(mapped->word_tokenizer->object));
    rm_client_shmem_sentence_tkzo(mapped);
    rm_sentence_tkzo(st, 0);
}

// The classes and the lower cases come from the database it is given: a character the
// file lists as punctuation parts words, one it does not list joins them.
TEST(UnicodeAutTokenizerBuild, FollowsTheDatabaseItIsGiven)
{
    ASSERT_EQ(register_qvltk_kinds(), 1);
    qv_test::ScratchDir dir;
    tokenizer_o *tk = aut_test::unicode_tokenizer_of(dir, "00B7;MIDDLE DOT;Po;0;ON;;;;;N;;;;;\n"
                                                          "00C9;LATIN CAPITAL LETTER E WITH ACUTE;Lu;0;L;;;;;N;;;;00E9;\n"
                                                          "2014;EM DASH;Pd;0;ON;;;;;N;;;;;\n");
    ASSERT_NE(tk, nullptr);
    EXPECT_EQ(cut(tk, "\xC3\x89t\xC3\x89\xC2\xB7x\xE2\x80\x94y\xE2\x80\x93z \xC3\x88"),
              (words{"\xC3\xA9t\xC3\xA9", "x", "y\xE2\x80\x93z", "\xC3\x88"}));
    rm_tokenizer_o(tk, 0);
}

TEST(UnicodeAutTokenizerBuild, AllocationFailuresLeakNothing)
{
    ASSERT_NE(get_category_unicode_db('a', installed_unicode_db())[0], '\0') << "no " << kInstalledUnicodeData;
    qv_test::ErrorRecorder errors;   // pooled regions also raise "Unable to allocate plmr memory."
    qv_test::run_sampled_fault_loop([] { return build_unicode_aut_tokenizer(installed_unicode_db()); },
                                    [](aut_tokenizer *at) { rm_aut_tokenizer(at, 0); });
}

}  // namespace
