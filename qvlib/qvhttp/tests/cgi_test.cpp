/*
 * Runs the query-string code through tables of input and expected result: cgi_params sets that
 * parse, look up and re-encode names with their values, the callback splitter with cgi_parse and
 * parse_cgi_args, and the byte escaper. The two decoders differ at the edges: parse_cgi_params
 * drops empty names and cut-off escapes, while parse_cgi_arguments keeps both and also splits at
 * ';'. Tests of sets compare through contents(), which flattens a set into texts, and the splitter
 * table gathers its pairs through collect(). Within a test the calls build on the state left by
 * earlier ones, so their order matters.
 */
#include "qvhttp/cgi.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"
#include "zade/at_val.h"
#include "zade/hash_string.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Every name with every value, in number order, as name=value texts.
std::vector<std::string> contents(const cgi_params *set)
{
    std::vector<std::string> all;
    for (uint32_t i = 0; i < get_number_of_params_cgi_params(set); i++) {
        // Names are fetched by number but values by name, so x=1&x=2 is one name with two values
        // and gives "x=1" and "x=2".
        const char *name = get_param_name_cgi_params(set, i);
        // CGI_EMPTY_TEXT makes a missing value come back as "" instead of nullptr, which must not
        // be appended to a std::string.
        for (uint32_t j = 0; j < get_param_number_of_values_cgi_params(set, name); j++)
            all.push_back(std::string(name) + "=" + get_param_value_cgi_params(set, name, j, CGI_EMPTY_TEXT));
    }
    return all;
}

// One query text and the flattened set it must produce; an empty list means that no name was
// stored.
struct DecodeCase {
    const char *text;
    std::vector<std::string> want;
};

// In the row "?q=a+b%26c%3d" the leading '?' is skipped, '+' becomes a space, and %26 and %3d
// become '&' and '=' only after the text was split, so they stay inside the value: "a b&c=". Hex
// digits count in both cases: %4a and %4A are both 'J'.
TEST(CgiParams, DecodesPairsValuesAndEscapes)
{
    static const DecodeCase kCases[] = {
        {"a=1&b=&=3&c", {"a=1", "b=", "c="}},   // the empty name is dropped
        {"x=1&x=2", {"x=1", "x=2"}},
        {"a=b=c", {"a=bc"}},                     // a second "=" is dropped
        {"a%2", {"a="}},                         // too short an escape is dropped
        {"a=1%", {"a=1"}},
        {"?q=a+b%26c%3d", {"q=a b&c="}},
        {"n=%zz&m=%4", {"n=%zz", "m="}},         // not an escape: kept
        {"&&", {}},
        {"", {}},
        {"k=%41%4a%4A", {"k=AJJ"}},
        {"%00=x&n=a%00b", {"n=a"}},              // a zero byte ends a name or value
    };
    cgi_params *set = init_cgi_params();
    for (const DecodeCase &c : kCases) {
        SCOPED_TRACE(c.text);
        // Flags of 0 empty the set first, which lets one set serve all rows without leftovers from
        // the row before.
        parse_cgi_params(set, c.text, 0);
        EXPECT_EQ(contents(set), c.want);
    }
    free_cgi_params(set);
}

TEST(CgiParams, FlagsChooseBetweenClearingAndAdding)
{
    cgi_params *set = init_cgi_params();
    parse_cgi_params(set, "x=1", 0);
    // With both flags the set keeps x=1, gives x a second value and appends y after it.
    parse_cgi_params(set, "x=2&y=3", CGI_ADD | CGI_ADD_ALSO);
    EXPECT_EQ(contents(set), (std::vector<std::string>{"x=1", "x=2", "y=3"}));
    // CGI_ADD_ALSO is enough by itself to keep the earlier contents, so y now holds 3 and 4.
    parse_cgi_params(set, "y=4", CGI_ADD_ALSO);
    EXPECT_EQ(get_param_number_of_values_cgi_params(set, "y"), 2u);
    parse_cgi_params(set, "z=5", 0);
    EXPECT_EQ(contents(set), (std::vector<std::string>{"z=5"}));
    // Numbering starts again at 0 after the clearing parse, and a number past the last name gives
    // nullptr.
    EXPECT_STREQ(get_param_name_cgi_params(set, 0), "z");
    EXPECT_EQ(get_param_name_cgi_params(set, 1), nullptr);
    free_cgi_params(set);
}

// Two cases are told apart here: a value that does not exist, which is nullptr unless
// CGI_EMPTY_TEXT asks for "", and a value that exists but is empty, which is "" unless
// CGI_EMPTY_NULL asks for nullptr.
TEST(CgiParams, ValueLookupFlagsForAbsentAndEmptyValues)
{
    cgi_params *set = init_cgi_params();
    parse_cgi_params(set, "e=&v=1", 0);
    EXPECT_STREQ(get_param_value_cgi_params(set, "absent", 0, CGI_EMPTY_TEXT), "");
    EXPECT_EQ(get_param_value_cgi_params(set, "absent", 0, 0), nullptr);
    // The name v has one value, number 0, so number 1 counts as absent although the name is known.
    EXPECT_EQ(get_param_value_cgi_params(set, "v", 1, 0), nullptr);
    EXPECT_STREQ(get_param_value_cgi_params(set, "e", 0, 0), "");
    EXPECT_EQ(get_param_value_cgi_params(set, "e", 0, CGI_EMPTY_NULL), nullptr);
    EXPECT_STREQ(get_param_value_cgi_params(set, "v", 0, CGI_EMPTY_NULL), "1");
    EXPECT_EQ(get_param_number_of_values_cgi_params(set, "absent"), 0u);
    free_cgi_params(set);
}

TEST(CgiParams, EncodesWithThePrefixTheFlagsAsk)
{
    cgi_params *set = init_cgi_params();
    add_param_value_cgi_params(set, "x", "a b");
    add_param_value_cgi_params(set, "x", "c&d");
    d_string *out = init_d_string(10);
    // After the '?' even the first pair gets its '&', hence "?&x=". With flags 0 the string is
    // overwritten and the first pair has no separator.
    EXPECT_STREQ(to_string_cgi_params(set, out, CGI_QUESTION), "?&x=a+b&x=c%26d");
    EXPECT_STREQ(to_string_cgi_params(set, out, 0), "x=a+b&x=c%26d");
    // CGI_ADD appends to what the string already holds, so it is first given a URL with a query;
    // the first pair is then joined to it by '&'.
    strcpy_d_string(out, "/p?k=v");
    EXPECT_STREQ(to_string_cgi_params(set, out, CGI_ADD), "/p?k=v&x=a+b&x=c%26d");
    clear_cgi_params(set);
    // The two-byte UTF-8 letter is escaped byte by byte. The marks !$'()*-._ pass unchanged, while
    // '~', '/', '=' and the line break bytes become escapes.
    add_param_value_cgi_params(set, "n\xC3\xA9!", "$'()*-._~/=\r\n");
    EXPECT_STREQ(to_string_cgi_params(set, out, 0), "n%C3%A9!=$'()*-._%7E%2F%3D%0D%0A");
    // What the encoder writes, the decoder reads back.
    cgi_params *back = init_cgi_params();
    parse_cgi_params(back, get_buff_d_string(out), 0);
    EXPECT_STREQ(get_param_value_cgi_params(back, "n\xC3\xA9!", 0, 0), "$'()*-._~/=\r\n");
    free_cgi_params(back);
    free_d_string(out);
    free_cgi_params(set);
}

// Callback for the splitter. The data pointer must be a Pairs, and name and value must not be
// null, since std::string is built from them; a name without '=' arrives with "" as its value.
void collect(const char *name, const char *value, void *data)
{
    static_cast<Pairs *>(data)->emplace_back(name, value);
}

struct SplitCase {
    const char *text;
    Pairs want;
};

// Only the first '?' starts the query, so "/p?q=1?r=2" has one pair with the value "1?r=2".
// Likewise only the first '=' splits a pair: x=1=2 gives "1=2". Empty pieces between separators
// are skipped, but "=v" is reported with an empty name.
TEST(CgiArguments, SplitsTheQueryAfterTheFirstQuestionMark)
{
    static const SplitCase kCases[] = {
        {"/p?a=1;b=%41+c", {{"a", "1"}, {"b", "A c"}}},
        {"/p", {}},
        {"?&&;flag&x=1=2", {{"flag", ""}, {"x", "1=2"}}},
        {"?a=%2B+%2b&%zz=%4", {{"a", "+ +"}, {"%zz", "%4"}}},
        {"?=v", {{"", "v"}}},
        {"/p?q=1?r=2", {{"q", "1?r=2"}}},
    };
    for (const SplitCase &c : kCases) {
        SCOPED_TRACE(c.text);
        // A new list for each row, because collect() only appends.
        Pairs got;
        EXPECT_EQ(parse_cgi_arguments(c.text, collect, &got), c.want.size());
        EXPECT_EQ(got, c.want);
    }
}

TEST(CgiArguments, ReadyCallbacksFillAMapAndATable)
{
    at_val *map = init_at_val();
    EXPECT_EQ(cgi_parse("/p?a=1;b=%41+c", map), 2u);
    EXPECT_STREQ(get_info_value_at_val("b", map), "A c");
    EXPECT_EQ(cgi_parse("no query", map), 0u);
    rm_at_val(map, 0);

    hash_string *table = init_hash_string(16, 1);
    d_string *value = init_d_string(10);
    {
        // The variable holds the bare query without a '?'. The name n has no '=' and still counts,
        // so the result is 2. The guard lives in its own block so that it has ended before the
        // next one sets the same variable.
        qv_test::EnvGuard env("QUERY_STRING", "k=v+w&n");
        EXPECT_EQ(parse_cgi_args(table), 2u);
        get_string_hash_string(value, "k", table);
        EXPECT_STREQ(get_buff_d_string(value), "v w");
    }
    // The cast gives both list elements the type const char *; a bare nullptr would leave the
    // list's element type undeducible.
    for (const char *unset : {"", static_cast<const char *>(nullptr)}) {
        qv_test::EnvGuard env("QUERY_STRING", unset);
        EXPECT_EQ(parse_cgi_args(table), 0u);
    }
    free_d_string(value);
    free_hash_string(table);
}

// Unlike the set's encoder this one escapes letters too: 'a' is byte 0x61 and becomes %61. A byte
// above 0x7F must also give just two digits, as %FF shows.
TEST(CgiEscape, EncodesEveryByteAndWarnsOnNull)
{
    d_string *out = init_d_string(10);
    EXPECT_STREQ(cgi_escape_param(out, "ab"), "%61%62");
    EXPECT_STREQ(cgi_escape_param(out, "\xFF "), "%FF%20");
    EXPECT_STREQ(cgi_escape_param(out, ""), "");
    // The old text makes the next check meaningful: a null input has to empty the string, not
    // leave it as it was.
    strcpy_d_string(out, "old");
    qv_test::ErrorRecorder errors;
    EXPECT_STREQ(cgi_escape_param(out, nullptr), "");
    // ASSERT stops the test here if nothing was recorded, before raised()[0] would read from an
    // empty list.
    ASSERT_EQ(errors.count(), 1u);
    EXPECT_EQ(errors.raised()[0].code, 1u);
    EXPECT_EQ(errors.last(), "Condition failed: cgi != NULL");
    free_d_string(out);
}

TEST(CgiParams, InitAndAddingSurviveAllocationFailures)
{
    qv_test::run_fault_loop([] { return init_cgi_params(); }, [](cgi_params *s) { free_cgi_params(s); });
    // A name whose numbering failed is not left half made.
    cgi_params *set = init_cgi_params();
    // Each round starts from an empty set and makes a later allocation fail. Once nth exceeds what
    // adding needs, the call succeeds and the other branch is checked.
    for (uint64_t nth = 1; nth < 20; nth++) {
        clear_cgi_params(set);
        int added;
        {
            // The inner block ends the failure injection before the checks, whose own allocations
            // must not be hit.
            qv_test::FailNthAllocation failing(nth);
            added = add_param_value_cgi_params(set, "name", "value");
        }
        if (!added) {
            // Number and name look-ups must agree that nothing was stored; a name found by one but
            // not by the other would be a half-made entry.
            EXPECT_EQ(get_number_of_params_cgi_params(set), 0u);
            EXPECT_EQ(get_param_value_cgi_params(set, "name", 0, 0), nullptr);
        } else {
            EXPECT_STREQ(get_param_value_cgi_params(set, "name", 0, 0), "value");
        }
    }
    free_cgi_params(set);
}

}  // namespace
