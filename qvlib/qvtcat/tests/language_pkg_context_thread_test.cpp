// One set of options and one tagger shared by four threads, each with its own scratch engine:
// every thread gets the tag answers and the tagging one thread alone gets.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvltk/sentence_token.h"
#include "qvtag/tests/wtagger_test_support.h"
#include "qvtag/wtagger/wtagger.h"
#include "qvtag/wtagger/wtagger_tag.h"
#include "qvtcat/tlp/language_pkg.h"
#include "qvtcat/tlp/language_pkg_context.h"
#include "qvtest/qv_test_support.h"

namespace {

// The empty tag and "x" match none of the English or German prefixes, but French takes them
// through the empty prefix after its comma.
const char *const kTags[] = {"N", "Npl", "noun", "V", "Vpast", "A", "Adj", "D", "P", "", "x"};

// Each call makes its own engine, since tagging writes into it; the options and the package are
// only read. The text is rebuilt in each of the 50 rounds and the last one is returned: 4
// languages by 11 tags give 44 digits, then "/" with the tagger's answer and ":" with the word
// count.
std::string answers_of(const language_pkg_context *options, const language_pkg *pkg)
{
    language_pkg_mem_engine *engine = init_language_pkg_mem_engine(pkg);
    std::string out;
    for (int round = 0; round < 50; round++) {
        out.clear();
        for (int32_t language : {0, 2, 3, 5})
            for (const char *tag : kTags)
                out += static_cast<char>('0' + should_expand_tag_language_pkg_context(tag, language, options));
        out += "/" + std::to_string(tag_str_wtagger(engine->sentence, engine->sentence_tags, "dogs walk", pkg->tagger,
                                                    engine->tag_engine, 0));
        out += ":" + std::to_string(engine->sentence->nb_words);
    }
    rm_language_pkg_mem_engine(engine, pkg);
    return out;
}

TEST(LanguagePkgContextThreads, FourThreadsAgreeWithOne)
{
    qv_test::ScratchDir dir;
    language_pkg_context *options =
        load_txt_language_pkg_context(dir.write("options.txt", "ENGLISH: Nouns, Verbs\nfr: Adj,\nde: Det, Pro\n").c_str());
    ASSERT_NE(options, nullptr);
    ASSERT_EQ(options->nb_languages, 3);
    language_pkg pkg{};
    pkg.tagger = wtagger_test::make_tagger();
    ASSERT_NE(pkg.tagger, nullptr);

    // Taken before the threads start, as the answer to compare with.
    const std::string alone = answers_of(options, &pkg);
    // Sized before the threads start, so the elements do not move while each thread writes its
    // own.
    std::vector<std::string> got(4);
    std::vector<std::thread> threads;
    for (std::string &answers : got)
        threads.emplace_back([&] { answers = answers_of(options, &pkg); });
    for (std::thread &t : threads)
        t.join();
    for (const std::string &answers : got)
        EXPECT_EQ(answers, alone);

    // Freed only after the joins, when no thread can still be reading them.
    rm_wtagger(pkg.tagger, 0);
    rm_language_pkg_context(options, 0);
}

}  // namespace
