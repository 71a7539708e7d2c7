// A fact engine whose only part is a semantic database (works_for(PERSON,COMP) and
// meets(PERSON,PLACE,DATE)), a tokenized lattice over a sentence, and the result and
// scratch around them.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "qvstd/d_string.h"
#include "qvtag/tests/case_tokenizer_sample.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtcat/lei/lei_result.h"
#include "qvtcat/ssem_db/ssem_db.h"
#include "qvtcat/tei/tei.h"
#include "qvtcat/tests/tei_test_support.h"
#include "qvtkzo/tokenizer_o.h"

namespace lei_result_test {

// These ids are the positions in which facts_database adds its predicates: works_for first, meets
// second. A predicate added ahead of them would shift both.
constexpr uint32_t kWorksFor = 0;
constexpr uint32_t kMeets = 1;

inline ssem_db *facts_database()
{
    ssem_db *db = init_ssem_db();
    const uint32_t person = add_concept_ssem_db(db, "PERSON");
    const uint32_t works[2] = {person, add_concept_ssem_db(db, "COMP")};
    add_predicate_ssem_db(db, "works_for", 2, works);
    const uint32_t meets[3] = {person, add_concept_ssem_db(db, "PLACE"), add_concept_ssem_db(db, "DATE")};
    add_predicate_ssem_db(db, "meets", 3, meets);
    make_static_ssem_db(db);
    // The database is handed over with one use already taken, on behalf of the engine that stores
    // it.
    db->count++;
    return db;
}

struct Tokenizer {
    tokenizer_o *tk = case_tokenizer_sample::lowering_tokenizer();
    ~Tokenizer() { rm_tokenizer_o(tk, 0); }
};

// Members are destroyed in reverse order of declaration and after the destructor body, so the
// result and the engine go first and the tokenizer last.
struct Facts {
    Tokenizer tokenizer;   // outlives the lattice, whose tokens it made
    lei *engine = init_lei();
    tei_test::Labelled x;
    lei_result *result = init_lei_result();
    d_string *a = init_d_string(16);
    d_string *b = init_d_string(16);

    // The default sentence has the words 0 to 5, and expected word and character positions in the
    // tests are counted in it. The text is tokenized only; rules and tags play no part here.
    explicit Facts(const char *text = "john works for acme in paris")
    {
        engine->ssem_db = facts_database();
        set_string_tei(x.l.t, text);
        EXPECT_EQ(tokenize_tei(x.l.t, tokenizer.tk), 1);
    }
    ~Facts()
    {
        free_d_string(a);
        free_d_string(b);
        rm_lei_result(result, 0);
        rm_lei(engine, 0);
    }
    Facts(const Facts &) = delete;
    Facts &operator=(const Facts &) = delete;
    // Borrowed from x, so callers must not release it.
    tei *lattice() const { return x.l.t; }
    lei_engine *scratch() { return &x.scratch.e; }
    std::string text(const d_string *s) const { return get_buff_d_string(s); }
};

}  // namespace lei_result_test
