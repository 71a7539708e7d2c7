// The older passage-query path: pattern spans cut out of the question, the concept name put
// in their place, and the text of a passage query with the concepts file's values.
#include <gtest/gtest.h>

#include <string>

#include "qvfs/algo/qvfs_kinds.h"
#include "qvqa/hquery.h"
#include "qvqa/qsy/qsy.h"
#include "qvqa/tests/qsy_test_support.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"
#include "zade/alph_o.h"

namespace qsy_passage_unit {

using qsy_test::resources;
using qsy_test::worker;

// Takes questions through the qsy stages and checks what each gives: the remaining terms, the
// pattern spans, the passage-query text and finally a compiled hquery. Terms lie in one buffer,
// each closed by a zero byte; this helper turns those into bars and puts the count in front, as in
// "2:ada|lovelace|". Both tests keep one engine across several questions, so anything left from an
// earlier question would show up in a later answer.
std::string terms_of(const qsy_result *r)
{
    std::string out;
    for (char c : r->terms)
        out.push_back(c == '\0' ? '|' : c);
    return std::to_string(r->nb_terms) + ":" + out;
}

TEST(QsyPassage, PatternsCutOutOfTheQuestion)
{
    resources res;
    ASSERT_EQ(res.build(), 1);
    qsy *q = res.load();
    ASSERT_NE(q, nullptr);
    worker w;
    struct row {
        const char *question;
        const char *keywords;   // keyword_analyze_qsy
        const char *analysed;   // analyze_qsy
    };
    // The keyword column loses the pattern's words; the analysed one also gets the concept name
    // where the pattern stood, as in tell, PERSON, ada. With two patterns in the question, only
    // the first one's name is put in.
    const row rows[] = {
        {"Who is Ada Lovelace", "2:ada|lovelace|", "3:PERSON|ada|lovelace|"},
        {"tell me who is Ada", "2:tell|ada|", "3:tell|PERSON|ada|"},
        {"who is bob and where is alice", "2:bob|alice|", "3:PERSON|bob|alice|"},
        {"tell me about cats", "2:tell|cats|", "2:tell|cats|"},
        {"", "0:", "0:"},
    };
    for (const row &r : rows) {
        EXPECT_EQ(keyword_analyze_qsy(w.result, r.question, q, w.engine), 1);
        EXPECT_EQ(terms_of(w.result), r.keywords) << r.question;
        EXPECT_EQ(analyze_qsy(w.result, r.question, q, w.engine), 1);
        EXPECT_EQ(terms_of(w.result), r.analysed) << r.question;
    }
    // Analysed again because the table's last row, the empty question, has overwritten the result.
    EXPECT_EQ(keyword_analyze_qsy(w.result, "who is bob and where is alice", q, w.engine), 1);
    EXPECT_EQ(w.result->nb_patterns, 2);
    // Pairs of first and last character, both inclusive: "who is" covers 0 to 5 and "where is" 15
    // to 22.
    EXPECT_EQ(w.result->pattern_positions, (std::vector<int32_t>{0, 5, 15, 22}));
    // The length is given because the text contains zero bytes: 9 for the first info and 11 for
    // the second, terminators included.
    EXPECT_EQ(w.result->pattern_infos, std::string("PERSON,1\0LOCATION,1\0", 20));
    rm_qsy(q, 0);
}

TEST(QsyPassage, PassageQueryText)
{
    resources res;
    ASSERT_EQ(res.build(), 1);
    qsy *q = res.load();
    ASSERT_NE(q, nullptr);
    // Two lines match PERSON, and their values are joined by a space in the PAT line. PERSONS must
    // not match, so names are compared whole.
    res.dir.write("c.concepts", "PERSON,PERSON_NAME\nDATE,DATE_EXPR\nPERSON, \"born in\"\nPERSONS,X\n");
    qsy_engine *engine = init_qsy_engine();
    std::string text;
    EXPECT_EQ(to_tcx_txt_qsy(text, "Who is Ada Lovelace?", q, engine, res.path(), "c", 0), 2);
    EXPECT_EQ(text, "PLUS_TERMS:ada,lovelace\nWEIGHT_TERMS:\nPAT: PERSON_NAME \"born in\"");
    EXPECT_EQ(to_tcx_txt_qsy(text, "tell me about cats", q, engine, res.path(), "c", 0), 2);
    EXPECT_EQ(text, "PLUS_TERMS:tell,cats\nWEIGHT_TERMS:\nPAT: ");
    // No concepts file: nothing after the pattern line.
    EXPECT_EQ(to_tcx_txt_qsy(text, "who is ada", q, engine, res.path(), "missing", 0), 1);
    EXPECT_EQ(text, "PLUS_TERMS:ada\nWEIGHT_TERMS:\nPAT: ");
    // With the last argument 1 the text is the analysed terms joined by spaces, and the count
    // returned includes the concept name.
    EXPECT_EQ(to_tcx_txt_qsy(text, "Who is Ada Lovelace?", q, engine, res.path(), "c", 1), 3);
    EXPECT_EQ(text, "PERSON ada lovelace");

    // Compiled into a passage query over an alphabet that knows the terms.
    ASSERT_EQ(register_qvfs_kinds(), 1);
    hash_string *table = init_hash_string(64, 1);
    set_id_mapping_hash_string(table);
    alph_o *alphabet = hash_string_to_alph_o(table);
    // The test still calls rm_alph_o itself after the query is removed, hence the additional use
    // taken before the query receives the alphabet.
    add_count_alph_o(alphabet);
    // Both terms must be in the alphabet for missing_term to stay 0 below.
    for (const char *word : {"ada", "lovelace"})
        inAddString_alph_o(alphabet, word);
    hquery *query = init_hquery();
    ASSERT_NE(query, nullptr);
    set_alphabet_hquery(query, alphabet);
    qv_test::ErrorRecorder errors;
    // No concepts value: the query is compiled without a pattern, not refused.
    EXPECT_EQ(to_tcx_qsy(query, "Who is Ada Lovelace?", q, engine, res.path(), "missing"), 2);
    EXPECT_EQ(query->plus_terms.size(), 2u);
    EXPECT_EQ(query->missing_term, 0);
    EXPECT_EQ(errors.count(), 0u) << errors.last();
    rm_hquery(query, 0);
    rm_alph_o(alphabet, 0);
    rm_qsy_engine(engine, 0);
    rm_qsy(q, 0);
}

}  // namespace qsy_passage_unit
