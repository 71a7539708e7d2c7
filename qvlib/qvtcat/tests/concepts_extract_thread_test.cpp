// One extractor shared by four threads, each with its own options, engine and result: every
// thread finds what one thread alone finds, in each format.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvstd/d_string.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/concepts/concepts_context.h"
#include "qvtcat/concepts/concepts_engine.h"
#include "qvtcat/concepts/concepts_extract.h"
#include "qvtcat/concepts/concepts_result.h"
#include "qvtcat/tests/concepts_test_support.h"

namespace {

// Builds its own options, engine and result, so calls running at the same time share the const
// extractor and the input text but no working object. Returns each find as string@start, so two
// runs are equal when strings, start positions and order all match.
std::vector<std::string> found_in(const concepts *extractor, const char *format, const std::string &text)
{
    concepts_context *options = init_concepts_context();
    concepts_engine *engine = init_concepts_engine();
    concepts_result *result = init_concepts_result(extractor);
    set_format_concepts_context(options, format);
    set_compute_frequency_concepts_context(options, 1);
    std::vector<std::string> out;
    // The same result and engine serve all twenty rounds. Since out is cleared at the top of a
    // round, the caller gets the finds of the last one, and anything left over from earlier rounds
    // would show up there.
    for (int round = 0; round < 20; round++) {
        out.clear();
        extract_concepts(result, text.c_str(), extractor, options, engine);
        d_string *string = init_d_string(16);
        for (uint32_t i = 0; i < nb_concepts_result(result); i++) {
            uint32_t start = 0, end = 0;
            get_string_concepts_result(string, i, result);
            get_pos_concepts_result(&start, &end, i, result);
            out.push_back(std::string(get_buff_d_string(string)) + "@" + std::to_string(start));
        }
        free_d_string(string);
    }
    rm_concepts_result(result, 0);
    rm_concepts_engine(engine, 0);
    rm_concepts_context(options, 0);
    return out;
}

TEST(ConceptsExtractThreads, FourThreadsAgreeWithOne)
{
    tx_test::data_def def;
    def.patterns = {{"place/CITY", TX_PATTERN_CLASSIFIER}, {"org/COMPANY", TX_PATTERN_CLASSIFIER}};
    def.classifier_lines = {"new/york,0", "paris,0", "acme,1"};
    concepts_test::fixture fx(def);
    const std::vector<std::pair<const char *, std::string>> docs = {
        {"text", "acme in new york and paris, acme"},
        {"html", "<p>acme</p><b>paris</b> new york"},
        {"xml", "<d><t>acme in paris</t></d>"},
    };
    for (const auto &[format, text] : docs) {
        const std::vector<std::string> alone = found_in(fx.extractor, format, text);
        // Without this check, an extractor that finds nothing would pass, as empty lists compare
        // equal.
        ASSERT_FALSE(alone.empty()) << text;
        std::vector<std::vector<std::string>> got(4);
        std::vector<std::thread> threads;
        // got has its four elements before the first thread starts, so the references stay valid
        // and no two threads write the same element.
        for (auto &g : got)
            threads.emplace_back([&g, &fx, format = format, &text] { g = found_in(fx.extractor, format, text); });
        // Joining comes before got is read; destroying a thread that is still joinable would end
        // the program.
        for (std::thread &t : threads)
            t.join();
        for (const auto &g : got)
            EXPECT_EQ(g, alone) << text;
    }
}

}  // namespace
