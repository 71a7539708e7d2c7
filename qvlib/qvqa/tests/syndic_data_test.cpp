// A synonym dictionary over installed lexical data: WordNet synonyms of one noun as keys and
// canonical forms, and the English stop-word list as the noise list.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "qvqa/syndic/syndic_result.h"
#include "qvqa/tests/syndic_test_support.h"

namespace {

const char *kIndex = "/usr/share/wordnet/index.noun";
const char *kData = "/usr/share/wordnet/data.noun";
const char *kStopWords = "/usr/share/perl5/Lingua/StopWords/EN.pm";

// The one-word lower-case members of the noun's first synset, the noun first.
std::vector<std::string> first_synset(const std::string &noun)
{
    std::ifstream index(kIndex);
    std::string line, offset;
    while (std::getline(index, line)) {
        std::istringstream fields(line);
        std::vector<std::string> t;
        for (std::string f; fields >> f;)
            t.push_back(f);
        if (t.size() < 4 || t[0] != noun)
            continue;
        const size_t at = 4 + std::stoul(t[3]) + 2;
        if (at < t.size())
            offset = t[at];
        break;
    }
    std::vector<std::string> words;
    if (offset.empty())
        return words;
    std::ifstream data(kData);
    data.seekg(static_cast<std::streamoff>(std::stoul(offset)));
    std::getline(data, line);
    std::istringstream fields(line);
    std::string skip, count;
    fields >> skip >> skip >> skip >> count;
    const unsigned n = std::stoul(count, nullptr, 16);
    for (unsigned k = 0; k < n; k++) {
        std::string word, lex_id;
        fields >> word >> lex_id;
        bool plain = !word.empty();
        for (char c : word)
            plain = plain && std::islower(static_cast<unsigned char>(c));
        if (plain)
            words.push_back(word);
    }
    return words;
}

// The words of the stop-word module's list.
std::vector<std::string> stop_words()
{
    std::ifstream in(kStopWords);
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    const size_t open = text.find("qw(", text.find("sub _stopwords"));
    const size_t close = open == std::string::npos ? open : text.find(')', open);
    std::vector<std::string> words;
    if (close == std::string::npos)
        return words;
    std::istringstream list(text.substr(open + 3, close - open - 3));
    for (std::string w; list >> w;)
        words.push_back(w);
    return words;
}

TEST(SyndicData, WordNetSynonymsWithEnglishStopWordsAsNoise)
{
    if (!std::ifstream(kIndex) || !std::ifstream(kData) || !std::ifstream(kStopWords))
        GTEST_SKIP() << "WordNet or the English stop-word list is not installed";
    const std::vector<std::string> synonyms = first_synset("car");
    const std::vector<std::string> noise = stop_words();
    const std::set<std::string> noise_set(noise.begin(), noise.end());
    ASSERT_GE(synonyms.size(), 2u);
    for (const char *w : {"what", "is", "the", "of"})
        ASSERT_TRUE(noise_set.count(w)) << w;

    // Two keys per synonym share its canonical form; the stop words in them are noise.
    std::vector<std::string> entries;
    for (const std::string &s : synonyms) {
        entries.push_back("what is the " + s + "1 of COUNTRY2;COUNTRY2 " + s + "1;Q;T;[T:AFF]");
        entries.push_back(s + "1 of COUNTRY2;COUNTRY2 " + s + "1;Q;T;[T:AFF]");
    }
    // "france" is found as a COUNTRY but is no dictionary word: the parses keep its text.
    syndic_test::dictionary fx({{"COUNTRY", "france"}}, entries, noise);
    ASSERT_NE(fx.dic, nullptr);
    EXPECT_EQ(fx.dic->nb_entries, static_cast<int32_t>(entries.size()));
    EXPECT_EQ(fx.dic->nb_forms, static_cast<int32_t>(synonyms.size()));

    syndic_test::worker w;
    const std::string &s = synonyms[1];
    const std::string h = "SYNDIC_PARSE: ";
    ASSERT_EQ(w.parse(("what is the " + s + " of france").c_str(), fx.dic), 1);
    EXPECT_EQ(w.result->entry_number, 2);
    EXPECT_EQ(w.key(fx.dic), h + "6 WORDS.\nwhat(what,0,0) is(is,0,0) the(the,0,0) " + s + "(" + s +
                                 ",0,1) of(of,0,0) COUNTRY(france,0,1) \n");
    EXPECT_EQ(w.can(fx.dic), h + "2 WORDS.\nCOUNTRY(france,0,1) " + s + "(" + s + ",0,1) \n");
    generate_equic_syndic(w.result, fx.dic, 1, w.engine);
    ASSERT_EQ(nb_equi_parses_syndic_result(w.result), 2);
    // A noise word the canonical form lacks comes back as noise, not to be supplied.
    EXPECT_EQ(syndic_test::shown(w.result->equivalents.parses[1].get(), fx.dic, w.engine),
              h + "3 WORDS.\n" + s + "(" + s + ",0,1) of(,0,0) COUNTRY(france,0,1) \n");
    // Another synonym is another key: it parses to its own entry, never to this one.
    ASSERT_EQ(w.parse((synonyms[0] + " of france").c_str(), fx.dic), 1);
    EXPECT_EQ(w.result->entry_number, 1);
    EXPECT_EQ(w.parse(("the " + s + " of france").c_str(), fx.dic), 0);
}

}  // namespace
