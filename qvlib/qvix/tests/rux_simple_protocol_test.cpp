// The simple protocol's splitters of query texts into OR terms.
#include <gtest/gtest.h>

#include <string>

#include "qvix/qlang/rux_simple_protocol.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"

namespace {

using splitter = uint32_t (*)(d_strings *, dl_tab *, const char *);

struct split_case {
    const char *name;
    splitter split;
    const char *text;
    const char *expected;   // "term/kind" joined by ", "; "" for no terms
};

std::string run(const split_case &c)
{
    d_strings *terms = init_d_strings(10);
    dl_tab *kinds = init_dl_tab(10);
    const uint32_t n = c.split(terms, kinds, c.text);
    std::string out;
    for (uint32_t i = 0; i < n; ++i)
        out += (i == 0 ? "" : ", ") + std::string(get_at_d_strings(nullptr, terms, i)) + "/" +
               std::to_string(get_at_dl_tab(kinds, i));
    rm_d_strings(terms, 0);
    free_dl_tab(kinds);
    return out;
}

class SimpleProtocolSplit : public ::testing::TestWithParam<split_case> {};

TEST_P(SimpleProtocolSplit, GivesTheTermsAndKinds)
{
    EXPECT_EQ(run(GetParam()), GetParam().expected) << GetParam().text;
}

const split_case kCases[] = {
    {"OrWords", get_or_terms_rux_simple_protocol, "apple pie", "apple/0, pie/0"},
    {"OrMixed", get_or_terms_rux_simple_protocol, "apple ^big deal^ |x y|", "apple/0, big deal/1, |x y|/2"},
    {"OrAndGroupKeepsMarks", get_or_terms_rux_simple_protocol, "&a !b! &", "&a !b! &/2"},
    {"OrPunctuationSeparates", get_or_terms_rux_simple_protocol, "a,b;c-d", "a/0, b/0, c-d/0"},
    // Bytes of characters beyond ASCII belong to the word: the index's tokenizer parts and
    // lowers it when the term is parsed.
    {"OrWordsBeyondAscii", get_or_terms_rux_simple_protocol,
     "\xC3\x89" "cole \xCE\xB1\xCE\xB2\xCE\xB3,word\xE2\x80\x94" "dash",
     "\xC3\x89" "cole/0, \xCE\xB1\xCE\xB2\xCE\xB3/0, word\xE2\x80\x94" "dash/0"},
    {"OrUnclosedPhraseGivesNothing", get_or_terms_rux_simple_protocol, "apple ^big deal", ""},
    {"OrUnclosedGroupGivesNothing", get_or_terms_rux_simple_protocol, "|x y", ""},
    {"OrEmpty", get_or_terms_rux_simple_protocol, "", ""},
    {"WebMarked", get_simple_or_terms_rux_simple_protocol, "+apple -pie x \"big deal\"",
     "&apple !pie! |x ^big deal^ |&/2"},
    {"WebMarkedPhrases", get_simple_or_terms_rux_simple_protocol, "+\"a b\" -\"c d\"", "&^a b^ !^c d^! &/2"},
    {"WebPlain", get_simple_or_terms_rux_simple_protocol, "x \"big deal\" re-use", "x/0, big deal/1, re-use/0"},
    {"WebWordsBeyondAscii", get_simple_or_terms_rux_simple_protocol, "+\xC3\xA9t\xC3\xA9 -\xCE\xB1",
     "&\xC3\xA9t\xC3\xA9 !\xCE\xB1! &/2"},
    {"WebDashInsideWordIsNoMark", get_simple_or_terms_rux_simple_protocol, "co-op", "co-op/0"},
    {"SpacesPlain", get_or_terms_rux_simple_protocol_without_bool, "a  b&c", "a/0, b&c/0"},
    {"SpacesPhrase", get_or_terms_rux_simple_protocol_without_bool, "^new york^ x", "new york/1, x/0"},
};

INSTANTIATE_TEST_SUITE_P(Cases, SimpleProtocolSplit, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });


struct CountCase {
    const char *text;
    uint32_t iterators;   // what the splitter and the operator groups make of the text
};
const CountCase kCounts[] = {
    {"", 0},
    {"apple pie", 2},
    {"apple ^big deal^ |x y|", 5},   // apple, the phrase, the OR and its two words
    {"&a !b! &", 4},                 // AND, a, NOT, b
    {"(OR,(OR,lighthouse))", 3},     // no operators of this text: three words
    {"a,b;c-d", 3},
};

TEST(SimpleProtocolCount, WeighsATextAsTheIteratorsItWouldMake)
{
    for (const CountCase &c : kCounts) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(count_terms_rux_simple_protocol(c.text), c.iterators);
    }
}

}  // namespace
