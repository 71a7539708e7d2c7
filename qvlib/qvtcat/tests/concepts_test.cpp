// The fixed-list concept extractor: the list file, what counts as finding a concept, the
// order and texts of a result, and the settings it knows.
#include "qvtcat/concepts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"

namespace {

// Reads a list into an extractor, runs texts against it and compares the strings, names and spans
// that come back. This holder makes the extractor first, since the result is built from it, and
// keeps one context, engine and result for its whole life, so successive extractions in a test
// reuse them. The tests go on from matching rules to getters, options, the stored record and
// shared use. Those on records write an extractor to a stream and read it back through the same
// reader that takes plain lists.
struct Extraction {
    lst_concepts *extractor = nullptr;
    lst_concepts_context *context = lst_init_concepts_context();
    lst_concepts_engine *engine = lst_init_concepts_engine();
    lst_concepts_result *result = nullptr;
    explicit Extraction(const std::string &list)
    {
        FILE *in = qv_test::stream_of(list);
        extractor = lst_read_concepts(in);
        fclose(in);
        result = lst_init_concepts_result(extractor);
    }
    ~Extraction()
    {
        lst_rm_concepts_result(result, 0);
        lst_rm_concepts_engine(engine, 0);
        lst_rm_concepts_context(context, 0);
        lst_rm_concepts(extractor, 0);
    }
    // Gives the found strings in result order. A negative return is the failure checked for; zero
    // concepts is a normal answer and gives an empty vector.
    std::vector<std::string> found(const std::string &text)
    {
        EXPECT_GE(lst_extract_concepts(result, text.c_str(), extractor, context, engine), 0);
        std::vector<std::string> out;
        d_string *s = init_d_string(10);
        for (uint32_t i = 0; i < lst_nb_concepts_result(result); i++) {
            EXPECT_EQ(lst_get_string_concepts_result(s, i, result), 1);
            out.emplace_back(get_buff_d_string(s), last_c_d_string(s));
        }
        free_d_string(s);
        return out;
    }
};

using Found = std::vector<std::string>;

TEST(Concepts, ListLinesAreTrimmedAndEmptyOnesSkipped)
{
    // Four entries remain: the blanks and the carriage return around New York go, the lines
    // holding nothing or only blanks are dropped, and the last line counts without a line end.
    Extraction x(" New York \r\n\n\t\nparis\nC++\n  \nlast without line end");
    ASSERT_NE(x.extractor, nullptr);
    EXPECT_EQ(lst_nb_concepts(x.extractor), 4u);
    // The strings come back as the list spells them, not as the text does: c++ in the text gives
    // C++. Their order is the list's too, so New York precedes paris.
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
    // One extractor and one result serve all the cases, so a concept left over from an earlier
    // text would show up in a later one.
    Extraction x("cat\ndog\nhot dog\nc++\nnew york\n");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(x.found(c.text), c.want);
    }
}

TEST(Concepts, NulBytesOfTheListReadAsSpaces)
{
    // The length is given because a string built from the bare literal would stop at the NUL and
    // hold just "a".
    Extraction x(std::string("a\0b\n", 4));
    EXPECT_EQ(x.found("x a b y"), (Found{"a b"}));
}

TEST(Concepts, ResultGettersRefuseWhatIsNotThere)
{
    Extraction x("cat\n");
    d_string *s = init_d_string(10);
    strcpy_d_string(s, "kept");
    EXPECT_EQ(x.found("cat"), (Found{"cat"}));
    // With one concept found, index 1 is the first one out of range. The getter returns 0 and
    // leaves the caller's string as it was, which the text put there beforehand shows.
    EXPECT_EQ(lst_get_string_concepts_result(s, 1, x.result), 0);
    EXPECT_STREQ(get_buff_d_string(s), "kept");
    EXPECT_EQ(lst_extract_concepts(x.result, "dog", x.extractor, x.context, x.engine), 0);
    EXPECT_EQ(lst_nb_concepts_result(x.result), 0u);   // the earlier extraction is gone
    EXPECT_EQ(lst_get_string_concepts_result(s, 0, x.result), 0);
    free_d_string(s);
}

TEST(Concepts, OnlyTheTextFormatAndMatchTypeZeroAreKnown)
{
    lst_concepts_context *context = lst_init_concepts_context();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(lst_set_format_concepts_context(context, "text"), 1);
    EXPECT_EQ(lst_set_format_concepts_context(context, "xml"), 0);
    EXPECT_EQ(lst_set_format_concepts_context(context, nullptr), 0);
    EXPECT_EQ(lst_set_match_type_concepts_context(context, 0), 1);
    EXPECT_EQ(lst_set_match_type_concepts_context(context, 1), 0);
    lst_rm_concepts_context(context, 0);
}

TEST(Concepts, MissingListFileIsRaisedAndGivesNone)
{
    qv_test::ErrorRecorder errors;
    qv_test::ScratchDir dir;
    EXPECT_EQ(lst_load_concepts(dir.at("missing").c_str()), nullptr);
    EXPECT_EQ(errors.last(), dir.at("missing") + ": cannot open file");
    // A null path also gives no extractor. The error text is compared before this call, so it
    // belongs to the missing file alone.
    EXPECT_EQ(lst_load_concepts(nullptr), nullptr);
    lst_concepts *loaded = lst_load_concepts(dir.write("list", "a\nb\n").c_str());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(lst_nb_concepts(loaded), 2u);
    lst_rm_concepts(loaded, 0);
}

// What the concept term matcher reads of a result: each concept's name and the span of its
// first occurrence.
TEST(Concepts, NamesAndSpansOfWhatWasFound)
{
    // A bracketed word followed by text names the concept: the first line finds John Smith under
    // the name PERSON, and the blanks after the bracket are dropped. With empty brackets, or
    // nothing after them, the whole line is both text and name, as for "[]  odd" and "[TAG]".
    Extraction x("[PERSON] John Smith\n[CITY]   Paris\n[]  odd\n[TAG]\nplain\n");
    ASSERT_EQ(lst_nb_concepts(x.extractor), 5u);
    const std::string text = "plain: Paris, John Smith and Paris; []  odd [TAG]";
    EXPECT_EQ(x.found(text), (Found{"John Smith", "Paris", "[]  odd", "[TAG]", "plain"}));
    d_string *s = init_d_string(10);
    const char *names[] = {"PERSON", "CITY", "[]  odd", "[TAG]", "plain"};
    const char *first[] = {"John Smith", "Paris", "[]  odd", "[TAG]", "plain"};
    for (uint32_t i = 0; i < 5; i++) {
        SCOPED_TRACE(i);
        ASSERT_EQ(lst_get_type_concepts_result(s, i, x.extractor, x.result), 1);
        EXPECT_STREQ(get_buff_d_string(s), names[i]);
        int32_t start = 0, end = 0;
        ASSERT_EQ(lst_get_pos_concepts_result(&start, &end, i, x.result), 1);
        EXPECT_EQ(start, static_cast<int32_t>(text.find(first[i])));
        // Ends are inclusive. Paris stands twice in the text, and its span is that of the first:
        // start 7, length 5, end 11.
        EXPECT_EQ(end, start + static_cast<int32_t>(strlen(first[i])) - 1);
    }
    int32_t start = 0, end = 0;
    EXPECT_EQ(lst_get_pos_concepts_result(&start, &end, 5, x.result), 0);
    EXPECT_EQ(lst_get_type_concepts_result(s, 5, x.extractor, x.result), 0);
    // The type name is looked up with the extractor's help, so a null extractor is refused even
    // for an index that exists.
    EXPECT_EQ(lst_get_type_concepts_result(s, 0, nullptr, x.result), 0);
    free_d_string(s);
}

TEST(Concepts, CaseIsKeptWhenTheOptionsSaySo)
{
    Extraction x("Paris\n");
    ASSERT_EQ(lst_set_case_insensitive_concepts_context(x.context, 0), 1);
    // With case kept, paris does not match the listed Paris. The option is read at extraction
    // time, so switching it back below changes the answer without rebuilding the extractor.
    EXPECT_EQ(lst_extract_concepts(x.result, "paris", x.extractor, x.context, x.engine), 0);
    EXPECT_EQ(lst_extract_concepts_ignore_mcat(x.result, "in Paris", x.extractor, x.context, x.engine), 1);
    ASSERT_EQ(lst_set_case_insensitive_concepts_context(x.context, 1), 1);
    EXPECT_EQ(lst_extract_concepts(x.result, "PARIS", x.extractor, x.context, x.engine), 1);
    EXPECT_EQ(lst_set_sort_by_relevancy_concepts_context(x.context, 1), 1);
    EXPECT_EQ(lst_set_case_insensitive_concepts_context(nullptr, 1), 0);
}

// Reads an extractor from bytes, either a plain list or a stored record. Null means the bytes were
// refused; otherwise the caller must remove what it gets.
lst_concepts *read_bytes(const std::string &bytes)
{
    FILE *in = qv_test::stream_of(bytes);
    lst_concepts *c = lst_read_concepts(in);
    fclose(in);
    return c;
}

std::string record_of(const lst_concepts *c)
{
    FILE *out = tmpfile();
    EXPECT_EQ(lst_write_concepts(out, c), 1);
    // Writing leaves the stream at its end, so it must be rewound before the bytes can be read
    // back.
    rewind(out);
    std::string bytes = qv_test::rest_of_stream(out);
    fclose(out);
    return bytes;
}

TEST(Concepts, StoredRecordRoundTripsAndRefusesCuts)
{
    Extraction x("[PERSON] John Smith\nParis\n");
    lst_concepts_context *options = lst_init_concepts_context();
    lst_set_case_insensitive_concepts_context(options, 0);
    ASSERT_EQ(lst_set_saved_concepts_context(x.extractor, options), 1);
    // The caller's options are given up before the record is written, so the extractor must no
    // longer depend on this handle.
    lst_rm_concepts_context(options, 0);
    const std::string bytes = record_of(x.extractor);
    // A record is read to its end and no further.
    FILE *in = qv_test::stream_of(bytes + "rest");
    lst_concepts *back = lst_read_concepts(in);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(qv_test::rest_of_stream(in), "rest");
    fclose(in);
    EXPECT_EQ(record_of(back), bytes);
    ASSERT_NE(lst_get_saved_concepts_context(back), nullptr);
    lst_concepts_result *result = lst_init_concepts_result(back);
    // The options restored from the record keep case, so paris finds nothing. The next call passes
    // null options and matches case-blind, finding both john smith and Paris.
    EXPECT_EQ(lst_extract_concepts(result, "paris", back, lst_get_saved_concepts_context(back), x.engine), 0);
    EXPECT_EQ(lst_extract_concepts(result, "john smith, Paris", back, nullptr, x.engine), 2);
    d_string *s = init_d_string(10);
    EXPECT_EQ(lst_get_type_concepts_result(s, 0, back, result), 1);
    EXPECT_STREQ(get_buff_d_string(s), "PERSON");
    free_d_string(s);
    lst_rm_concepts_result(result, 0);
    lst_rm_concepts(back, 0);
    ASSERT_EQ(lst_set_saved_concepts_context(x.extractor, nullptr), 1);
    EXPECT_EQ(lst_get_saved_concepts_context(x.extractor), nullptr);

    qv_test::ErrorRecorder errors;
    // Every cut from 4 bytes up to one byte short of the whole must give null. Byte 4 is also
    // where the version changed further down begins.
    for (size_t cut = 4; cut < bytes.size(); cut++) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(read_bytes(bytes.substr(0, cut)), nullptr);
    }
    EXPECT_TRUE(errors.any_starts_with("Truncated concepts record"));
    std::string bad = bytes;
    bad[4] = 2;   // version
    EXPECT_EQ(read_bytes(bad), nullptr);
    EXPECT_EQ(errors.last(), "Corrupt concepts record\n");
    bad = bytes;
    bad[8] = 2;   // saved-options flag
    EXPECT_EQ(read_bytes(bad), nullptr);
    EXPECT_EQ(errors.last(), "Corrupt concepts record\n");
    FILE *full = fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    // Without buffering, the device's refusal reaches the write call itself; a buffered stream
    // could hold the bytes and fail only at fclose, after the return value had been checked.
    setvbuf(full, nullptr, _IONBF, 0);
    EXPECT_EQ(lst_write_concepts(full, x.extractor), 0);
    fclose(full);
}

TEST(Concepts, UsesKeepASharedExtractor)
{
    lst_concepts *c = read_bytes("a\n");
    // Two uses are taken and two removals follow. The extractor must still be readable after the
    // first removal, and must not be touched after the second.
    lst_use_concepts(c);
    lst_use_concepts(c);
    lst_rm_concepts(c, 0);
    EXPECT_EQ(lst_nb_concepts(c), 1u);   // one holder left
    lst_rm_concepts(c, 0);
    lst_use_concepts(nullptr);
}

}  // namespace
