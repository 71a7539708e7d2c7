// Threads matching one concept matcher (with its shared extractor and saved options) and one
// numeric matcher at once, each with its own scratch engine, agree with a lone thread.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "mcat_test_matchers.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/concepts/concepts_context.h"
#include "qvtcat/concepts/concepts_engine.h"
#include "qvtcat/tests/concepts_test_support.h"
#include "qvtcat/mcatrules/mcat_concept_matcher.h"
#include "qvtcat/mcatrules/mcat_engine.h"
#include "qvtcat/mcatrules/mcat_numeric_matcher.h"
#include "zade/hash_string.h"

namespace {

// The last text is empty, so both matchers also run over input with nothing to find. Some of the
// others hold a number and a name at once, which exercises both matchers on one engine.
const char *const kTexts[] = {"  42 John Smith", "0.1 ACME", "Paris 7", "-3 acme and PARIS", ""};

// Every report of the matchers over every text, as one string.
std::string run_all(const std::vector<const mcat_concept_matcher *> &concept_matchers,
                    const mcat_numeric_matcher *numeric)
{
    // Scratch state belongs to one call, hence to one thread; only the const matchers are shared.
    // The engine is a zeroed local object, so the four concept members set here must be released
    // by hand at the end.
    mcat_engine engine{};
    engine.concept_result = init_concepts_result(nullptr);
    engine.concept_options = init_concepts_context();
    engine.concept_defaults = init_concepts_context();
    engine.concept_engine = init_concepts_engine();
    dl_tab *a = init_dl_tab(2), *b = init_dl_tab(2);
    d_string *info = init_d_string(16);
    std::string out;
    // Repeating the texts keeps the threads overlapping for longer, and takes each engine back to
    // texts it has already seen.
    for (int round = 0; round < 50; round++) {
        for (const char *text : kTexts) {
            int32_t n = 0;
            for (const mcat_concept_matcher *concept_matcher : concept_matchers) {
                n = match_string_mcat_concept_matcher(a, info, text, concept_matcher, &engine, 0, nullptr);
                for (int32_t i = 0; i < 2 * n; i++)
                    out += std::to_string(get_at_dl_tab(a, static_cast<uint32_t>(i))) + ",";
                out.append(get_buff_d_string(info), last_c_d_string(info));
            }
            n = match_string_mcat_numeric_matcher(a, b, info, text, numeric, &engine);
            for (int32_t i = 0; i < 2 * n; i++)
                out += std::to_string(get_at_dl_tab(b, static_cast<uint32_t>(i))) + ",";
            out.append(get_buff_d_string(info), last_c_d_string(info));
            // The bar closes each text's reports, so a hit that moved to a neighbouring text would
            // still change the string.
            out += "|";
        }
    }
    free_dl_tab(a);
    free_dl_tab(b);
    free_d_string(info);
    rm_concepts_result(engine.concept_result, 0);
    rm_concepts_context(engine.concept_options, 0);
    rm_concepts_context(engine.concept_defaults, 0);
    rm_concepts_engine(engine.concept_engine, 0);
    return out;
}

TEST(McatMatcherMembersThreads, SharedMatchersGiveEveryThreadTheSameHits)
{
    concepts *extractor =
        concepts_test::make_word_extractor({{"PERSON", "John Smith"}, {"ORG", "ACME"}, {"PLACE", "Paris"}});
    ASSERT_NE(extractor, nullptr);
    concepts_context *saved = init_concepts_context();
    set_case_insensitive_concepts_context(saved, 1);
    set_saved_concepts_context(extractor, saved);
    // The test gives up its own hold at once; later matching relies only on what the extractor
    // kept.
    rm_concepts_context(saved, 0);

    // One matcher over the extractor with saved options, and a case-keeping one over an
    // extractor without, which sets the options of each thread's engine (an ICLASSIFIER
    // extractor stays case-blind all the same).
    concepts *plain = concepts_test::make_word_extractor({{"PERSON", "John Smith"}, {"ORG", "acme"}});
    ASSERT_NE(plain, nullptr);
    mcat_concept_matcher *matchers[2];
    for (int k = 0; k < 2; k++) {
        mcat_concept_matcher *concept_matcher = matchers[k] = init_mcat_concept_matcher();
        concept_matcher->name_sets = static_cast<int32_t *>(qv_alloc(8));
        add_elt_hash_string(concept_matcher->names, "PERSON", 0);
        add_elt_hash_string(concept_matcher->names, "ORG", 1);
        // The number stored with a name indexes this array: PERSON is 0 and gets 3, ORG is 1 and
        // gets 8.
        concept_matcher->name_sets[0] = 3;
        concept_matcher->name_sets[1] = 8;
        concept_matcher->nb_names = 2;
        concept_matcher->case_sensitive = static_cast<uint32_t>(k);
        concept_matcher->concept_extractor = k == 0 ? extractor : plain;   // the creation use
    }
    const std::vector<const mcat_concept_matcher *> concept_matchers = {matchers[0], matchers[1]};

    mcat_numeric_matcher *numeric = init_mcat_numeric_matcher();
    numeric->kinds = static_cast<int32_t *>(qv_alloc(8));
    numeric->thresholds = static_cast<float *>(qv_alloc(8));
    numeric->entry_sets = static_cast<int32_t *>(qv_alloc(8));
    numeric->kinds[0] = MCAT_NUMERIC_GREATER;
    numeric->thresholds[0] = 0.0f;
    numeric->entry_sets[0] = 5;
    numeric->kinds[1] = MCAT_NUMERIC_LESS;
    // The text "0.1 ACME" sits right on this threshold. The float 0.1f is slightly above decimal
    // 0.1, so the outcome depends on the precision compared in; the test asks only that every
    // thread decides alike.
    numeric->thresholds[1] = 0.1f;
    numeric->entry_sets[1] = 6;
    numeric->nb_entries = 2;

    const std::string alone = run_all(concept_matchers, numeric);
    // Guards against comparing runs that found nothing. Any 5 will do, such as the start of "John
    // Smith" at byte 5 of the first text.
    ASSERT_NE(alone.find("5"), std::string::npos);
    // Both matchers find "acme" in "-3 acme and PARIS", every round.
    size_t acme = 0;
    for (size_t at = alone.find("3,6,7"); at != std::string::npos; at = alone.find("3,6,7", at + 1))
        acme++;
    // 50 rounds times 2 matchers. In "-3 acme and PARIS" the name covers bytes 3 to 6, both ends
    // included, and the 7 is one less than the 8 stored for ORG.
    ASSERT_EQ(acme, 100u);
    constexpr int threads = 4;
    // Sized before any thread starts, so no element moves and each thread writes only its own
    // string without a lock.
    std::vector<std::string> got(threads);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; t++)
        pool.emplace_back([&, t] { got[t] = run_all(concept_matchers, numeric); });
    // The strings may be read only after every join.
    for (std::thread &thread : pool)
        thread.join();
    for (const std::string &g : got)
        EXPECT_EQ(g, alone);
    // Each matcher took over its extractor's creation use, so neither extractor is released
    // separately.
    rm_mcat_concept_matcher(matchers[0], 0);
    rm_mcat_concept_matcher(matchers[1], 0);
    rm_mcat_numeric_matcher(numeric, 0);
}

}  // namespace
