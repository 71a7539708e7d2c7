// Shared fixtures of the term-matching tests: a term matcher built from entry lines, an
// engine, and the hits of one call as plain values.
#pragma once

#include <cstring>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "mcat_test_matchers.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtcat/mcatrules/mcat_engine.h"
#include "qvtcat/mcatrules/mcat_matcher.h"
#include "qvtcat/mcatrules/mcat_matcher_build.h"
#include "qvtcat/mcatrules/mcat_term_match.h"
#include "qvtcat/tests/concepts_test_support.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvtest/qv_quiet_progress.h"
#include "qvtest/qv_test_support.h"

namespace mcat_test {

// Word bytes: letters, digits, '/' and every byte of 128 and above (so UTF-8 stays whole).
inline constexpr char TERM_WORD_BYTES[] = "[A-Za-z0-9/\x80-\xff]";
inline tokenizer_o *term_tokenizer(const char *word_bytes = TERM_WORD_BYTES)
{
    // Runs for each TermMatcher, so the registration has to answer 1 on repeated calls too.
    EXPECT_EQ(register_qvltk_kinds(), 1);
    return charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize(word_bytes));
}

// An engine made after the process-wide set-up, released at the end of the scope.
struct Engine {
    mcat_engine *e;
    Engine()
    {
        EXPECT_EQ(init_mcat(), 1);
        e = init_mcat_engine();
    }
    ~Engine() { rm_mcat_engine(e, 0); }
    // A copy would release the same engine a second time.
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;
};

struct TermMatcher {
    qv_test::ScratchDir dir;
    Counters counters;
    tokenizer_o *tokenizer;
    mcat_matcher *m = nullptr;
    explicit TermMatcher(const std::string &entries, bool with_concepts = false,
                         const char *word_bytes = TERM_WORD_BYTES)
        : tokenizer(term_tokenizer(word_bytes))
    {
        const qv_test::QuietProgress quiet;
        mcat_matcher_build_options o;
        o.tokenizer = tokenizer;
        // Declared outside the block below because o.concepts_path points into this string until
        // the build is done.
        std::string concepts_file;
        if (with_concepts) {
            concepts_file = concepts_test::save_word_extractor(dir.at("concepts"), {{"Person", "John"}});
            o.concepts_path = concepts_file.c_str();
        }
        uint32_t exists = 0, not_exists = 0, concept_entries = 0;
        // The build records its action sets through counters.view; counters.set(n) later turns the
        // set number of a hit back into its actions. Tests assert that m is not null before they
        // use it.
        m = build_mcat_matcher(dir.write("entries", entries).c_str(), &counters.view, &exists, &not_exists,
                               &concept_entries, o);
        // The fixture takes its own references to matcher and tokenizer, given back in the
        // destructor, so tests can lend tm.tokenizer to another matcher while tm lives.
        if (m != nullptr)
            m->use_count++;
        tokenizer->count++;
    }
    ~TermMatcher()
    {
        rm_mcat_matcher(m, 0);
        rm_tokenizer_o(tokenizer, 0);
    }
    TermMatcher(const TermMatcher &) = delete;
    TermMatcher &operator=(const TermMatcher &) = delete;
};

struct Hit {
    // Words count from 0 and offsets are bytes of the text, both ends inclusive: cd in "ab  cd e"
    // is word 1 to 1, offsets 4 to 5. The info is the number of an action set as decimal text.
    int32_t first_word, last_word, first_offset, last_offset;
    std::string info;
    // Ties references to the fields, so hits sort by words, then offsets, then set.
    auto key() const { return std::tie(first_word, last_word, first_offset, last_offset, info); }
    bool operator==(const Hit &o) const { return key() == o.key(); }
    bool operator<(const Hit &o) const { return key() < o.key(); }
};

inline void PrintTo(const Hit &h, std::ostream *os)
{
    *os << "(" << h.first_word << "," << h.last_word << " @" << h.first_offset << "-" << h.last_offset << " set "
        << h.info << ")";
}

// What one call gives; the hits read out of the engine's own hit tables.
struct Call {
    const mcat_matcher *matcher = nullptr;
    const mcat_concept_matcher *concept_matcher = nullptr;
    const char *raw_text = nullptr;
    // Units of 1 ask for the field markers at the start and end of the token string; 0 puts "!!"
    // there.
    int first_unit = 1, last_unit = 1, match_type = 0, skip_concepts = 0;
    const case_mapping *cases = nullptr;
    const uni_punc_mapping *punctuation = nullptr;
};

inline Call full_call(const mcat_matcher *matcher)
{
    Call c;
    c.matcher = matcher;
    return c;
}

struct Result {
    uint32_t count = 0, nb_tokens = 0;
    int32_t content = 0;
    std::vector<Hit> hits;
};

inline Result match(mcat_engine *engine, const char *text, const Call &c)
{
    Result r;
    // The engine's own tables take the output. The hits are then copied out, so a Result stays
    // good when the engine runs again.
    r.count = match_string_mcat_matcher(engine->hit_words, engine->hit_offsets, engine->hit_infos, &r.nb_tokens, text,
                                        c.raw_text, c.first_unit, c.last_unit, c.match_type, c.matcher, engine,
                                        c.cases, 0, nullptr, c.punctuation, &r.content, c.concept_matcher,
                                        c.skip_concepts);
    const char *info = get_buff_d_string(engine->hit_infos);
    // Hit k has its first and last at cells 2k and 2k+1 of both tables. The infos are NUL-ended
    // strings back to back, so the walk steps by length plus one.
    for (uint32_t k = 0; k < r.count; k++) {
        r.hits.push_back({get_at_dl_tab(engine->hit_words, 2 * k), get_at_dl_tab(engine->hit_words, 2 * k + 1),
                          get_at_dl_tab(engine->hit_offsets, 2 * k), get_at_dl_tab(engine->hit_offsets, 2 * k + 1),
                          info});
        info += strlen(info) + 1;
    }
    return r;
}

// Shows the engine's latest call, so read it before the next match().
inline std::string token_string(const mcat_engine *engine) { return get_buff_d_string(engine->token_string); }
inline std::string folded_token_string(const mcat_engine *engine)
{
    return get_buff_d_string(engine->folded_token_string);
}

}  // namespace mcat_test
