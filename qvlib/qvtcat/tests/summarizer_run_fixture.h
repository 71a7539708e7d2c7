// A small English summariser for whole summary runs: the grammar word tokenizer, a concept
// matcher over a handful of concept words and, when asked, a special-concept matcher whose
// infos are codes. Also a 30-sentence document in three paragraphs about one topic.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvcl/clmatcher.h"
#include "qvcl/qvcl_kinds.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvltk/gram_tokenizer.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvtcat/summarizer/summarizer.h"
#include "qvtcat/summarizer/summarizer_context.h"
#include "qvtcat/summarizer/summarizer_engine.h"
#include "qvtcat/summarizer/summarizer_input.h"
#include "qvtcat/summarizer/summarizer_result.h"
#include "qvtcat/summarizer/summarizer_run.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_o.h"

namespace summarizer_run_test {

// Concept words of the document (lower case: the matcher sees lower-cased sentences).
inline const char kConcepts[] = "river,RIVER\nflood,FLOOD\nbridge,BRIDGE\ncouncil,COUNCIL\n"
                                "farmers,FARMERS\nrain,RAIN\nharvest,HARVEST\n";

// Ten sentences a paragraph; the concepts cluster in a few of them.
inline std::string thirty_sentences()
{
    // Order and wording carry the weights. Index 4 has five concept hits (river, flood, council
    // and bridge twice) and index 13 has four (farmers, council, harvest, river), while 1, 3 and 5
    // have none. Changing a concept word here can change which sentences a run picks.
    const char *const lines[30] = {
        "The river rose for three days after the rain began in the hills.",
        "People in the town watched the water climb the stone walls.",
        "The council met on the second evening to discuss the flood.",
        "Shops along the main street closed their doors early.",
        "The river flood reached the bridge and the council closed the bridge.",
        "Children were sent home from school before noon.",
        "Volunteers filled sand bags near the old mill.",
        "The rain did not stop until the fourth morning.",
        "Radio stations gave updates every hour through the night.",
        "By the weekend the water had started to fall.",
        "Farmers counted the cost of the flood in their fields.",
        "Much of the harvest was lost under the muddy water.",
        "Some families had to leave their homes for a week.",
        "The farmers asked the council for help with the harvest and the river banks.",
        "Insurance agents visited the valley in the following days.",
        "Machines cleared the mud from the roads near the farms.",
        "A few cows were found safe on a small hill.",
        "The local paper printed pictures of the damage.",
        "Neighbours shared food and dry clothes with each other.",
        "Rain returned briefly but the river stayed within its banks.",
        "The council later voted to repair the bridge before winter.",
        "Engineers studied the stone piers for cracks and damage.",
        "Work on the bridge began at the start of the next month.",
        "Traffic was sent along a longer road through the woods.",
        "Drivers complained about the extra half hour of travel.",
        "The repairs took longer than the engineers had planned.",
        "The bridge opened again just before the first snow fell.",
        "A small ceremony marked the end of the work on the river crossing.",
        "The mayor thanked the workers and the volunteers in a short speech.",
        "Everyone hoped the river would stay calm the next spring.",
    };
    std::string text;
    for (int i = 0; i < 30; i++) {
        text += lines[i];
        // A blank line after indexes 9 and 19 makes the paragraphs 0-9, 10-19 and 20-29. Every
        // other sentence, the last included, is followed by one space.
        text += (i == 9 || i == 19) ? "\n\n" : " ";
    }
    return text;
}

struct english_summarizer {
    // Declared first and so destroyed last: the directory with the word lists outlives the
    // summarizer.
    qv_test::ScratchDir dir;
    // The braces clear the members, so special_matcher stays null when no specials are given.
    summarizer sum{};

    // specials has the same form as kConcepts, a word, a comma and its info on each line, because
    // both lists go through the same builder. An empty string means a run without special codes.
    explicit english_summarizer(const std::string &specials = "")
    {
        // Done before the tokenizer and matchers are made, and repeated for every
        // english_summarizer in the same process.
        register_qvfs_kinds();
        register_qvtkzo_kinds();
        register_qvltk_kinds();
        register_qvcl_kinds();
        sum.tokenizer = ascii_gram_tokenizer_o();
        // Paired with rm_tokenizer_o in the destructor. Without this extra count, that call would
        // give up a use that belongs to a matcher.
        sum.tokenizer->count++;  // ours, beside the matchers' uses
        d_string *message = init_d_string(64);
        // The path returned by write is a temporary that lives until the whole call ends, which is
        // long enough for its c_str().
        sum.concept_matcher = build_synonym_list(dir.write("concepts.txt", kConcepts).c_str(), 1, sum.tokenizer,
                                                 message);
        // EXPECT and not ASSERT, since a fatal gtest assertion returns from the function and
        // cannot be used in a constructor. After a failure, construction goes on with a null
        // matcher, so the tests that follow may fail too.
        EXPECT_NE(sum.concept_matcher, nullptr) << get_buff_d_string(message);
        if (!specials.empty()) {
            sum.special_matcher = build_synonym_list(dir.write("specials.txt", specials).c_str(), 1, sum.tokenizer,
                                                     message);
            EXPECT_NE(sum.special_matcher, nullptr) << get_buff_d_string(message);
        }
        // Released only here, because both expectations print it when a build fails.
        free_d_string(message);
    }
    ~english_summarizer()
    {
        // The matchers go before the tokenizer they use. The special matcher may be null here.
        rm_clmatcher(sum.special_matcher, 0);
        rm_clmatcher(sum.concept_matcher, 0);
        rm_tokenizer_o(sum.tokenizer, 0);
    }
    // The struct owns raw pointers, so a copy would release the same matchers and tokenizer a
    // second time.
    english_summarizer(const english_summarizer &) = delete;
    english_summarizer &operator=(const english_summarizer &) = delete;
};

// One run's rendered summary of an id, sentence by sentence.
inline std::vector<std::string> rendered(uint32_t id, const summarizer *sum, const summarizer_context *context,
                                         summarizer_engine *engine, summarizer_result *result)
{
    d_strings *out = init_d_strings(10);
    // Only the first n entries of out belong to this summary. The id must be one the context
    // knows; an unknown id reports an error and gives 0, hence an empty vector.
    uint32_t n = get_summary_at_summarizer_result(out, id, sum, context, engine, result);
    std::vector<std::string> got;
    for (uint32_t k = 0; k < n; k++)
        got.emplace_back(get_at_d_strings(nullptr, out, k));
    // got holds its own copies, so the caller has nothing to release.
    rm_d_strings(out, 0);
    return got;
}

}  // namespace summarizer_run_test
