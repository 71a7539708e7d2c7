// cont_result: the matches of one context, waiting for the question-answering result.
#include "qvqa/cont_result.h"

#include <cstdio>
#include <new>

cont_result *init_cont_result()
{
    return new (std::nothrow) cont_result{};
}

void rm_cont_result(cont_result *result)
{
    delete result;
}

// Makes one record reusable from context to context; the vector keeps its room while the matches'
// own id lists are freed.
void clear_cont_result(cont_result *result)
{
    result->doc = 0;
    result->cid = 0;
    result->matches.clear();
    result->doc_weight = 0;
    result->context_weight = 0;
}

int add_match_cont_result(cont_result *result, int32_t score, int32_t relevancy2, const uint32_t *output,
                          uint32_t start, uint32_t end)
{
    try {
        // The braces follow cont_match's field order, so relevancy2 goes last although it arrives
        // before output.
        cont_match match{score, {}, start, end, relevancy2};
        // The end mark stops the copy and is not stored: 7, 9, CONT_END_OF_IDS becomes {7, 9}.
        for (const uint32_t *id = output; *id != CONT_END_OF_IDS; id++)
            match.output.push_back(*id);
        // Added only once its ids are complete, so running out of memory leaves the earlier
        // matches untouched.
        result->matches.push_back(std::move(match));
    } catch (const std::bad_alloc &) {
        return 0;
    }
    return 1;
}

int display_cont_result(FILE *out, const cont_result *result)
{
    if (std::fprintf(out, "CONT_RESULT %d matches.\ndoc=%d\ncontext_offset=%d\ndoc_weight=%d\ncontext_weight=%d\n",
                     static_cast<int>(result->matches.size()), static_cast<int>(result->doc),
                     static_cast<int>(result->cid), result->doc_weight, result->context_weight) < 0)
        return 0;
    int i = 0;
    for (const cont_match &m : result->matches) {
        if (std::fprintf(out, "[%d(%d-%d)],w1=%d,w2=%d:", i++, static_cast<int>(m.start), static_cast<int>(m.end),
                         m.score, m.relevancy2) < 0)
            return 0;
        for (uint32_t id : m.output)
            if (std::fprintf(out, "%d/", static_cast<int>(id)) < 0)
                return 0;
        if (std::fputs("\n", out) < 0)
            return 0;
    }
    // Text may still sit in the stream's buffer; the flush lets a late write error count as
    // failure.
    return std::fflush(out) == 0 ? 1 : 0;
}
