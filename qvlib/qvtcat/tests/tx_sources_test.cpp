// Match sources: classifier entries and their markers, phrase and regular-expression
// matchers, the level automata over the text automaton, grammar analyses, corrupt indexes.
#include "qvtcat/tx/tx_sources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvfs/algo/fso_match.h"
#include "qvstd/dl_tab.h"
#include "qvtcat/tests/tx_test_support.h"

namespace {

using tx_test::data_def;

TEST(TxFixture, BuildsMatchersWithTheirEntryTexts)
{
    data_def def;
    def.patterns = {{"a/ZERO", TX_PATTERN_REGEX}, {"a/ONE", TX_PATTERN_REGEX}, {"b/CITY", TX_PATTERN_CLASSIFIER}};
    def.regexes = {{"ab+", "0"}, {"cd", "1"}};
    def.classifier_lines = {"new/york,2"};
    tx_test::fixture f(def);
    ASSERT_NE(f.data->regex_fpat, nullptr);
    dl_tab *occ = init_dl_tab(8), *infos = init_dl_tab(8);
    const uint32_t n = match_string_fso_with_info(occ, infos, "xx abb cd", f.data->regex_fpat->forward, MATCH_LONGEST);
    ASSERT_EQ(n, 2u);
    EXPECT_EQ(get_at_dl_tab(infos, 0), 1);   // set 0 + 1
    EXPECT_EQ(get_at_dl_tab(infos, 1), 2);
    free_dl_tab(occ);
    free_dl_tab(infos);
    EXPECT_NE(f.data->matching_classifier, nullptr);
}

}  // namespace
