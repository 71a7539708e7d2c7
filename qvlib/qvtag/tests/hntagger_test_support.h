// Shared fixtures of the rule-based tagger tests: small dictionaries built from text written
// into a scratch directory, a tokenizer whose token types a test chooses by the word's shape,
// and a recorder of the diagnostics the library reports.
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "qvfs/algo/qvfs_kinds.h"
#include "qvmemd/mem.h"
#include "qvstd/common_options.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "qvtag/hntagger/hntagger.h"
#include "qvtag/hntagger/hntagger_dic.h"
#include "qvtag/hntagger/hntagger_result.h"
#include "qvtest/qv_test_support.h"
#include "qvtest/qv_test_tokenizer.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"
#include "zade/at_val.h"

namespace hntagger_test {

// A small English lexicon in whole-word form: "word,analysis" with entries
// "<cut><ending>:<TAG>".
inline const char kWholeWordLines[] =
    "walked,2:VBD\n"
    "talked,2:VBD\n"
    "went,4go:VBD\n"
    "walk,:VB,:NN\n"
    "walks,1:VBZ,1:NNS\n"
    "a,2long:DT\n"
    "the,:DT\n"
    "dog,:NN\n"
    "Apple,:NNP\n"
    "apple,:NN\n"
    "ibm,:NN\n"
    "3rd,:JJ\n"
    "broken,xyz\n"
    "shattered,xyz\n"
    "nothing,\n"
    "no comma here\n"
    "\n";

// Word endings (reversed in the automaton); ";1" lets an ending stand for a longer word.
inline const char kSuffixLines[] =
    "ing,:VBG;1\n"
    "ness,3:NN;1\n"
    "able,:JJ;0\n"
    "Paris,:NNP;0\n";

inline std::vector<std::string> &diagnostics()
{
    static std::vector<std::string> texts;
    return texts;
}

// Collects what the library reports while it lives.
class DiagRecorder {
  public:
    DiagRecorder() : previous_(get_qv_diag_sink())
    {
        diagnostics().clear();
        set_qv_diag_sink([](uint32_t, const char *text, size_t length) { diagnostics().emplace_back(text, length); });
    }
    ~DiagRecorder() { set_qv_diag_sink(previous_); }
    DiagRecorder(const DiagRecorder &) = delete;
    DiagRecorder &operator=(const DiagRecorder &) = delete;
    size_t count_starting(const std::string &prefix) const
    {
        size_t n = 0;
        for (const std::string &t : diagnostics())
            n += t.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
    std::string all() const
    {
        std::string s;
        for (const std::string &t : diagnostics())
            s += t;
        return s;
    }

  private:
    qv_diag_sink previous_;
};

// A dictionary built from lines (suffix mode when asked, an optional tag mapping).
inline hntagger_dic *build_dic(const qv_test::ScratchDir &dir, const std::string &lines, bool suffix,
                               const std::string &mapping = "")
{
    at_val *options = init_at_val();
    if (options == nullptr)
        return nullptr;
    set_info_at_val(options, "dic", dir.write("dic.txt", lines).c_str());
    if (suffix)
        set_info_at_val(options, "suffix_dic", "1");
    if (!mapping.empty())
        set_info_at_val(options, "tag_mapping", dir.write("map.txt", mapping).c_str());
    hntagger_dic *dic = build_hntagger_dic(options, dir.path().c_str());
    rm_at_val(options, 0);
    return dic;
}

// The name of a tag code, with its ":".
inline std::string tag_name(const hntagger_dic *dic, uint32_t code)
{
    d_string *s = init_d_string(20);
    std::string name;
    if (getDString_alph_o(dic->tag_alphabet, s, code) == 1)
        name = get_buff_d_string(s);
    free_d_string(s);
    return name;
}

struct lookup_answer {
    std::string tags;   // tag names joined by " "
    uint32_t set = QV_NONE;
};

// The lookup with the lower and first-lower forms made byte by byte.
inline lookup_answer lookup(const hntagger_dic *dic, const std::string &word, int initial, int case_insensitive)
{
    std::string lower = word;
    for (char &c : lower)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    std::string first_lower = word;
    if (!first_lower.empty())
        first_lower[0] = lower[0];
    dl_tab *tags = init_dl_tab(10);
    lookup_answer a;
    const uint32_t n = lookup_g_word_hntagger_dic(tags, &a.set, word.c_str(), initial, lower.c_str(),
                                                  first_lower.c_str(), case_insensitive, dic);
    for (uint32_t i = 0; i < n; i++)
        a.tags += (i > 0 ? " " : "") + tag_name(dic, static_cast<uint32_t>(get_at_dl_tab(tags, i)));
    EXPECT_EQ(static_cast<uint32_t>(get_at_dl_tab(tags, n)), n > 0 ? HNTAGGER_END_OF_SET : 0u) << word;
    free_dl_tab(tags);
    return a;
}

// A tokenizer of words between blanks whose type comes from the word's shape: "." is a
// sentence-closing separator (13), ";" a punctuation mark (5), a word starting with a digit
// has type 0, "http://..." is a URL, anything else a simple word (2).
inline int32_t type_of_test_word(const char *word, size_t n)
{
    if (n == 1 && word[0] == '.')
        return HNTAGGER_TOKEN_SEPARATOR;
    if (n == 1 && word[0] == ';')
        return TOKEN_PUNCT;
    if (isdigit(static_cast<unsigned char>(word[0])))
        return TOKEN_UNKNOWN;
    if (n > 7 && strncmp(word, "http://", 7) == 0)
        return TOKEN_URL;
    return TOKEN_SIMPLE_WORD;
}

inline token *next_shaped(tokenizer_o *, token *t, const char *text)
{
    int32_t pos = 0, end = 0;
    if (!qv_test::blank_word_test_words(text, t->progress, "", &pos, &end))
        return nullptr;
    t->type = type_of_test_word(text + pos, static_cast<size_t>(end - pos));
    qv_test::take_word_test_words(t, text, pos, end);
    // Two words bring tag names of their own, as compound tokenizers do; a third claims one
    // and brings none.
    static const std::string kite(":VB\0:XX\0:NN", 11), walks(":NNS", 4), hollow;
    const std::string word = get_buff_d_string(t->text);
    const std::string *names = word == "kite" ? &kite : word == "walks" ? &walks : word == "hollow" ? &hollow : nullptr;
    t->nb_categories = 0;
    if (names != nullptr && (t->categories != nullptr || (t->categories = init_d_string(20)) != nullptr)) {
        memcpy_d_string(t->categories, names->data(), names->size());
        t->nb_categories = word == "kite" ? 3 : 1;
    }
    return t;
}

// The entries of a directory but "." and ".."; 0 when it cannot be read. Builders' private
// work directories must be gone when they return.
inline size_t entries_in(const std::string &path)
{
    size_t n = 0;
    if (DIR *d = opendir(path.c_str()); d != nullptr) {
        while (dirent *e = readdir(d))
            n += std::string(e->d_name) != "." && std::string(e->d_name) != ".." ? 1 : 0;
        closedir(d);
    }
    return n;
}

// A new tokenizer object of the test kind (count 0: its holder takes the use).
inline tokenizer_o *make_shaped_tokenizer()
{
    tokenizer_o_slots slots = qv_test::plain_tokenizer_slots<next_shaped>();
    slots.rmToken = [](tokenizer_o *, token *t, int32_t owner) {
        if (t != nullptr && t->count <= 1) {
            free_d_string(t->categories);
            t->categories = nullptr;
        }
        rm_token(t, owner);
    };
    slots.cpToken = [](tokenizer_o *, token *dst, const token *src) {
        cp_token(dst, src);
        dst->nb_categories = 0;
        if (src->nb_categories > 0 && src->categories != nullptr &&
            (dst->categories != nullptr || (dst->categories = init_d_string(20)) != nullptr)) {
            memcpy_d_string(dst->categories, get_buff_d_string(src->categories), last_c_d_string(src->categories));
            dst->nb_categories = src->nb_categories;
        }
    };
    return init_tokenizer_o_of_kind(0x7e58, slots);
}

// A tagger over a dictionary and the shaped tokenizer; null when the dictionary failed.
inline hntagger *make_tagger(hntagger_dic *dic)
{
    if (dic == nullptr)
        return nullptr;
    hntagger *t = init_hntagger();
    t->dictionary = dic;
    set_tkzo_hntagger(t, make_shaped_tokenizer());
    return t;
}

// "word/TAG/root" per word, joined by " ".
inline std::string tagged(const hntagger_result *r)
{
    std::string s;
    for (uint32_t i = 0; i < get_word_count_hntagger_result(r); i++) {
        s += i > 0 ? " " : "";
        s += std::string(get_word_hntagger_result(r, i)) + "/" + get_tagname_hntagger_result(r, i) + "/" +
             get_root_hntagger_result(r, i);
    }
    return s;
}

class HntaggerTest : public testing::Test {
  protected:
    static void SetUpTestSuite() { register_qvfs_kinds(); }
    void TearDown() override
    {
        set_qv_write_time_stamp(0);
        set_reverse_compound_only(0);
    }
    qv_test::ScratchDir dir_;
};

// A tagger over the lexicon a test suite names, with an engine and a result of its own per
// test.
class TaggingTest : public HntaggerTest {
  protected:
    virtual std::string lexicon() const = 0;
    void SetUp() override
    {
        tagger_ = make_tagger(build_dic(dir_, lexicon(), false));
        ASSERT_NE(tagger_, nullptr);
        engine_ = init_hntagger_engine();
        result_ = init_hntagger_result(tagger_);
        ASSERT_NE(engine_, nullptr);
        ASSERT_NE(result_, nullptr);
    }
    void TearDown() override
    {
        rm_hntagger_result(result_, 0);
        rm_hntagger_engine(engine_, 0);
        rm_hntagger(tagger_, 0);
        set_trace_hntagger(0);
        HntaggerTest::TearDown();
    }
    // "word/TAG/root ..." of the text.
    std::string tag(const char *text)
    {
        tag_string_hntagger(result_, text, tagger_, engine_, nullptr, nullptr);
        return tagged(result_);
    }
    // What tagging the text with tracing on reports.
    std::string traced(const char *text)
    {
        DiagRecorder diag;
        set_trace_hntagger(1);
        tag(text);
        set_trace_hntagger(0);
        return diag.all();
    }

    hntagger *tagger_ = nullptr;
    hntagger_engine *engine_ = nullptr;
    hntagger_result *result_ = nullptr;
};

}   // namespace hntagger_test
