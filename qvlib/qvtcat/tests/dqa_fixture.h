// The fact engine of the question-analysis tests: the purchase engine of the extraction
// tests, its concepts renamed in capitals so that templates can name them, and a person
// expression that runs from "ann" to "bob" over whatever lies between.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "qvtcat/dqa/dqa.h"
#include "qvtcat/dqa/dqa_builder.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtcat/light_concepts/light_concepts.h"
#include "qvtcat/light_concepts/light_concepts_build.h"
#include "qvtcat/ssem_db/ssem_db.h"
#include "qvtcat/tests/lei_d_test_support.h"
#include "qvtcat/tests/lei_extract_text_fixture.h"
#include "zade/hash_string.h"
#include "zade/static_hash_string.h"

namespace dqa_fixture {

// Use count 0; the caller releases it.
inline lei *question_engine()
{
    lei *e = lei_extract_fixture::text_engine();
    rm_ssem_db(e->ssem_db, 0);
    e->ssem_db = init_ssem_db();
    const uint32_t ids[2] = {add_concept_ssem_db(e->ssem_db, "BUYER"), add_concept_ssem_db(e->ssem_db, "PRODUCT")};
    add_predicate_ssem_db(e->ssem_db, "purchase", 2, ids);
    add_predicate_ssem_db(e->ssem_db, "sell", 1, ids + 1);
    e->ssem_db->count++;
    rm_light_concepts(e->light_concepts, 0);
    light_concepts_builder *b = init_light_concepts_builder();
    set_tkzo_light_concepts_builder(b, lei_test::word_tokenizer());
    add_classifier_entry_light_concepts_builder(b, "PERSON", "ann");
    add_classifier_entry_light_concepts_builder(b, "PERSON", "bob");
    add_regex_entry_light_concepts_builder(b, "PERSON", "ann [^#]*bob");
    light_concepts_builder_engine *be = init_light_concepts_builder_engine();
    e->light_concepts = build_from_builder_light_concepts(b, be);
    rm_light_concepts_builder_engine(be, 0);
    rm_light_concepts_builder(b, 0);
    EXPECT_NE(e->light_concepts, nullptr);
    if (e->light_concepts != nullptr)
        e->light_concepts->count++;
    return e;
}

// The question engine with the pattern lines, built in memory; count 0.
inline dqa *question_dqa(const std::string &lines)
{
    dqa *object = init_dqa();
    object->engine = question_engine();
    object->engine->count++;
    hash_string *table = init_hash_string(DQA_PATTERN_BUCKETS, 1);
    for (size_t at = 0; at < lines.size();) {
        size_t end = lines.find('\n', at);
        if (end == std::string::npos)
            end = lines.size();
        EXPECT_EQ(add_pattern_line_dqa_builder(table, lines.substr(at, end - at).c_str()), 1);
        at = end + 1;
    }
    object->patterns = hash_string_to_static_hash_string(table);
    free_hash_string(table);
    object->patterns->count++;
    return object;
}

}  // namespace dqa_fixture
