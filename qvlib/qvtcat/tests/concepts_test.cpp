// The fixed-list concept extractor: the list file, what counts as finding a concept, the
// order and texts of a result, and the settings it knows.
#include "qvtcat/concepts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"

namespace {

struct Extraction {
    concepts *extractor = nullptr;
    concepts_context *context = init_concepts_context();
    concepts_engine *engine = init_concepts_engine();
    concepts_result *result = nullptr;
    explicit Extraction(const std::string &list)
    {
        FILE *in = qv_test::stream_of(list);
        extractor = read_concepts(in);
        fclose(in);
        result = init_concepts_result(extractor);
    }
    ~Extraction()
    {
        rm_concepts_result(result, 0);
        rm_concepts_engine(engine, 0);
        rm_concepts_context(context, 0);
        rm_concepts(extractor, 0);
    }
    std::vector<std::string> found(const std::string &text)
    {
        EXPECT_GE(extract_concepts(result, text.c_str(), extractor, context, engine), 0);
        std::vector<std::string> out;
        d_string *s = init_d_string(10);
        for (uint32_t i = 0; i < nb_concepts_result(result); i++) {
            EXPECT_EQ(get_string_concepts_result(s, i, result), 1);
            out.emplace_back(get_buff_d_string(s), last_c_d_string(s));
        }
        free_d_string(s);
        return out;
    }
};

using Found = std::vector<std::string>;

TEST(Concepts, ListLinesAreTrimmedAndEmptyOnesSkipped)
{
    Extraction x(" New York \r\n\n\t\nparis\nC++\n  \nlast without line end");
    ASSERT_NE(x.extractor, nullptr);
    EXPECT_EQ(nb_concepts(x.extractor), 4u);
    EXPECT_EQ(x.found("paris, c++ and new york; LAST WITHOUT LINE END"),
              (Found{"New York", "paris", "C++", "last without line end"}));
}

TEST(Concepts, FoundOnlyAtWordEdgesOnceEachInListOrder)
{
    struct Case {
        const char *text;
        Found want;
    };
    const Case cases[] = {
        {"", {}},
        {"nothing here", {}},
        {"cat", {"cat"}},
        {"concatenate cats scat", {}},                  // inside words only
        {"the cat, the CAT, the Cat.", {"cat"}},        // once, whatever its case
        {"dogs? a dog! and a cat", {"cat", "dog"}},     // list order, not text order
        {"hot dog", {"dog", "hot dog"}},                // overlapping concepts are both found
        {"caf\xC3\xA9 cat\xC3\xA9", {}},                // a byte above 0x7F continues a word
        {"c++x c++", {"c++"}},                          // an edge of punctuation needs no break
        {"new\nyork new york", {"new york"}},           // bytes as listed: a line end is no space
    };
    Extraction x("cat\ndog\nhot dog\nc++\nnew york\n");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(x.found(c.text), c.want);
    }
}

TEST(Concepts, NulBytesOfTheListReadAsSpaces)
{
    Extraction x(std::string("a\0b\n", 4));
    EXPECT_EQ(x.found("x a b y"), (Found{"a b"}));
}

TEST(Concepts, ResultGettersRefuseWhatIsNotThere)
{
    Extraction x("cat\n");
    d_string *s = init_d_string(10);
    strcpy_d_string(s, "kept");
    EXPECT_EQ(x.found("cat"), (Found{"cat"}));
    EXPECT_EQ(get_string_concepts_result(s, 1, x.result), 0);
    EXPECT_STREQ(get_buff_d_string(s), "kept");
    EXPECT_EQ(extract_concepts(x.result, "dog", x.extractor, x.context, x.engine), 0);
    EXPECT_EQ(nb_concepts_result(x.result), 0u);   // the earlier extraction is gone
    EXPECT_EQ(get_string_concepts_result(s, 0, x.result), 0);
    free_d_string(s);
}

TEST(Concepts, OnlyTheTextFormatAndMatchTypeZeroAreKnown)
{
    concepts_context *context = init_concepts_context();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(set_format_concepts_context(context, "text"), 1);
    EXPECT_EQ(set_format_concepts_context(context, "xml"), 0);
    EXPECT_EQ(set_format_concepts_context(context, nullptr), 0);
    EXPECT_EQ(set_match_type_concepts_context(context, 0), 1);
    EXPECT_EQ(set_match_type_concepts_context(context, 1), 0);
    rm_concepts_context(context, 0);
}

TEST(Concepts, MissingListFileIsRaisedAndGivesNone)
{
    qv_test::ErrorRecorder errors;
    qv_test::ScratchDir dir;
    EXPECT_EQ(load_concepts(dir.at("missing").c_str()), nullptr);
    EXPECT_EQ(errors.last(), dir.at("missing") + ": cannot open file");
    EXPECT_EQ(load_concepts(nullptr), nullptr);
    concepts *loaded = load_concepts(dir.write("list", "a\nb\n").c_str());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(nb_concepts(loaded), 2u);
    rm_concepts(loaded, 0);
}

}  // namespace
