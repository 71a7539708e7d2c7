// Files of the morphology library whose records hold an alphabet: saved and loaded by path,
// each must release its stream's file cookies on closing. A stream left registered hands its
// cookies to the next stream opened at the same address, whose writer then stores a
// reference where the alphabet itself belongs: a file no reader can use.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "qvcl/qvcl_kinds.h"
#include "qvfs/alph/alph_dispatch.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_l44_fso.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/stopwords/stopwords.h"
#include "qvmrph/tests/mdic_test_support.h"
#include "qvmrph/wdic/wdic_lingp_info.h"
#include "qvstd/lingp_info.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"

namespace {

class AlphabetFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(register_qvcl_kinds(), 1); }

    qv_test::ScratchDir dir_;
};

// An empty word automaton over a dictionary alphabet of two words, with a second reference,
// the test's own: its stream form holds the alphabet's record.
fso *automaton_with_alphabet()
{
    fso *f = at_l44_to_fsobject(init_at_l44(4));
    f->count = 1;
    alph_o *a = init_alph_o_from_type(ALPH_DICTIONARY);
    inAddString_alph_o(a, "walk");
    inAddString_alph_o(a, "dog");
    f->slots.setAlph(f, 0, a);   // the automaton holds the alphabet's only use
    return f;
}

std::string stream_form(fso *f)
{
    return qv_test::bytes_written_by([&](FILE *s) { EXPECT_EQ(write_fso_stream(s, f), 1); });
}

// After each save and load, a fresh stream (most likely at the address the file's stream
// had) gets the alphabet's own record again, as on a stream that never saw it.
TEST_F(AlphabetFiles, SavedAndLoadedFilesLeaveNoCookiesBehind)
{
    fso *f = automaton_with_alphabet();
    ASSERT_NE(f, nullptr);
    const std::string first = stream_form(f);
    ASSERT_FALSE(first.empty());

    struct Case {
        const char *name;
        std::function<bool(const std::string &path)> save_and_load;
    };
    const Case cases[] = {
        {"stop-word list",
         [&](const std::string &path) {
             stopwords *list = init_simple_stopwords();
             if (list == nullptr)
                 return false;
             list->normalizer = f;
             f->count++;   // the list's reference
             const bool saved = save_stopwords(path.c_str(), list) == 1;
             rm_stopwords(list, 0);
             stopwords *back = saved ? load_stopwords(path.c_str()) : nullptr;
             const bool loaded = back != nullptr && back->normalizer != nullptr &&
                                 stream_form(back->normalizer) == first;
             rm_stopwords(back, 0);
             return saved && loaded;
         }},
        {"morphological dictionary",
         [&](const std::string &path) {
             mdic *md = mdic_test::make_mdic({{"dog", 1}}, mdic_test::code_file({"N"}));
             if (md == nullptr)
                 return false;
             md->normalizer = f;
             f->count++;   // the dictionary's reference
             const bool saved = save_mdic(path.c_str(), md) == 1;
             rm_mdic(md, 0);
             mdic *back = saved ? load_mdic(path.c_str()) : nullptr;
             const bool loaded = back != nullptr && back->normalizer != nullptr &&
                                 stream_form(back->normalizer) == first;
             rm_mdic(back, 0);
             return saved && loaded;
         }},
        {"lexical syntax automaton",
         [&](const std::string &path) {
             if (save_fso(path.c_str(), f) != 1)
                 return false;
             lingp_info *settings = init_lingp_info();
             if (settings == nullptr)
                 return false;
             set_lex_syntax_lingp_info(settings, path.c_str());
             fso *back = read_lex_syntax_lingp_info(settings);
             const bool loaded = back != nullptr && stream_form(back) == first;
             rm_fsobject(back);
             rm_lingp_info(settings, 0);
             return loaded;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.save_and_load(dir_.at("file")));
        EXPECT_TRUE(stream_form(f) == first);   // no dump of two long byte strings
    }
    rm_fsobject(f);
}

}  // namespace
