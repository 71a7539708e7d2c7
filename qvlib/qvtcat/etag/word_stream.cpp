// Word streams and the word automaton made from one.
#include "qvtcat/etag/word_stream.h"

#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/repr/at_l13.h"
#include "qvmemd/mem.h"
#include "qvstd/qv_diag.h"

at_l13 *wsp_o_to_at_l13(wsp_o *stream, int verbose, FILE *progress)
{
    if (stream == nullptr || stream->next_word == nullptr)
        return nullptr;
    // The stack gives no sign of a word it could not store: a refusal anywhere means the
    // automaton would miss words, so none is given.
    const uint64_t refused = qv_refused_allocations();
    at_l13_stack *stack = nullptr;
    uint32_t read = 0;
    for (const char *word = stream->next_word(stream); word != nullptr; word = stream->next_word(stream), read++) {
        if (stack == nullptr && (stack = init_at_l13_stack()) == nullptr)
            return nullptr;
        if (verbose != 0 && read % WSP_O_PROGRESS_STEP == 0) {
            if (progress != nullptr)
                std::fprintf(progress, "p1: %d\n", static_cast<int>(read));
            else
                qv_diag(QV_DIAG_PROGRESS, "p1: %d\n", static_cast<int>(read));
        }
        add_word_at_l13_stack(stack, word, WSP_O_WORD_INFO, 0);
    }
    if (stack == nullptr)
        return nullptr;   // no word
    at_l13 *a = qv_refused_allocations() == refused ? at_l13_stack_to_at_l13(stack) : nullptr;
    if (qv_refused_allocations() != refused)
        a = nullptr;   // still the stack's, freed with it
    if (a != nullptr)
        a->count++;   // kept past the stack
    rm_at_l13_stack(stack, 0);
    if (a != nullptr)
        a->count--;
    return a;
}

at_l13 *histo_wsp_o(void * /*ignored*/, wsp_o *stream, void * /*unused*/, int verbose, FILE *progress)
{
    return wsp_o_to_at_l13(stream, verbose, progress);
}
