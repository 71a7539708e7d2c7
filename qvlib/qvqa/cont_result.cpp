// cont_result: the matches of one context, waiting for the question-answering result.
#include "qvqa/cont_result.h"

#include <new>

cont_result *init_cont_result()
{
    return new (std::nothrow) cont_result{0, 0, {}};
}

void rm_cont_result(cont_result *result)
{
    delete result;
}

void clear_cont_result(cont_result *result)
{
    result->doc = 0;
    result->cid = 0;
    result->matches.clear();
}

int add_match_cont_result(cont_result *result, int32_t score, int32_t, const uint32_t *output, uint32_t start,
                          uint32_t end)
{
    try {
        cont_match match{score, {}, start, end};
        for (const uint32_t *id = output; *id != CONT_END_OF_IDS; id++)
            match.output.push_back(*id);
        result->matches.push_back(std::move(match));
    } catch (const std::bad_alloc &) {
        return 0;
    }
    return 1;
}
