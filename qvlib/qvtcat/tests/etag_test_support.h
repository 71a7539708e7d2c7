// A keyword tagger over a small hand-made dictionary: words of the class [A-Za-z0-9.],
// sentences ending at "!", and, when asked, a word-list concept extractor. Header only.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "qvltk/sentence_tkzo.h"
#include "qvltk/tokenizer_o_2.h"
#include "qvmrph/tests/mdic_test_support.h"
#include "qvtcat/etag/etag.h"
#include "qvtcat/etag/etag_compute.h"
#include "qvtcat/tests/concepts_test_support.h"

namespace etag_test {

// Code 1 a proper name, 2 a noun, 3 a plural noun losing its "s", 4 two readings.
inline mdic *make_dictionary()
{
    return mdic_test::make_mdic({{"Paris", 1},
                                 {"Cats", 1},
                                 {"X.", 1},
                                 {"J", 1},
                                 {"dog", 2},
                                 {"house", 2},
                                 {"tree", 2},
                                 {"new", 2},
                                 {"york", 2},
                                 {"dogs", 3},
                                 {"trees", 3},
                                 {"can", 4},
                                 {"empty", 5}},
                                mdic_test::code_file({"0:PN", "0:N", "1:Npl", "0:N,0:V", "5:N"}));
}

struct tagger_fixture {
    etag *tagger = init_etag();
    etag_engine *engine = init_etag_engine();
    etag_result *result = init_etag_result();

    explicit tagger_fixture(const std::vector<std::pair<std::string, std::string>> &concept_entries = {})
    {
        EXPECT_NE(tagger, nullptr);
        EXPECT_NE(engine, nullptr);
        EXPECT_NE(result, nullptr);
        // Each starts without uses: the tagger's are the only ones, released with it.
        set_tokenizer_etag(tagger, regset_to_tokenizer_o("[A-Za-z0-9.]"));
        set_sent_tkzo_etag(tagger, build_from_config_str_sentence_tkzo("!", nullptr));
        set_mdic_etag(tagger, make_dictionary());
        if (!concept_entries.empty()) {
            concepts *extractor = concepts_test::make_word_extractor(concept_entries);
            EXPECT_NE(extractor, nullptr);
            set_concepts_etag(tagger, extractor);
            rm_concepts(extractor, 0);   // made with one use of its own
        }
    }
    ~tagger_fixture()
    {
        free_etag_result(result);
        free_etag_engine(engine);
        free_etag(tagger);
    }
    tagger_fixture(const tagger_fixture &) = delete;
    tagger_fixture &operator=(const tagger_fixture &) = delete;

    using terms = std::vector<std::pair<std::string, int32_t>>;
    terms tags(const std::string &text, uint32_t maximum = 10)
    {
        const uint32_t n = compute_tags_etag(result, text.c_str(), maximum, tagger, engine);
        EXPECT_EQ(n, result->nb_terms);
        return tags_of_last_call();
    }
    terms tags_of_last_call() const
    {
        terms out;
        for (uint32_t i = 0; i < result->nb_terms; i++)
            out.emplace_back(get_term_etag_result(result, i), get_score_etag_result(result, i));
        return out;
    }
};

}  // namespace etag_test
