// The dictionary builder: list blocks read as trees, minimised at once and merged like a
// binary counter through union and minimisation.
#include <cstdio>

#include "qvfs/core/props.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/algo/tr_l143_dict.h"
#include "qvfs/algo/tr_l143_transform.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "zade/alph_o.h"
#include "zade/lset.h"
#include "zade/slp.h"

namespace {

// Builds one minimal transducer from a list too long to hold as a single tree. build_dictrans
// reads a block into the top slot, minimises it and gives it rank 1; red_stack_tr_l143 then merges
// neighbours of equal rank, as carries run through a binary counter. At the end of the input
// red_stack_final_tr_l143 merges what is left into slot 0, which becomes the result. The slots own
// every transducer, and the failed flag stops reading and merging so that all exits share one
// cleanup.
constexpr uint32_t BLOCK_TR_ROOM = 10000;
constexpr uint32_t POOL_BLOCK = 10000;
constexpr uint32_t PAIR_ROOM = 200000;
constexpr uint32_t TUPLE_SETS = 10000, TUPLE_ROOM = 20000;

}  // namespace

namespace {

// A new empty transducer of the stack's output kind and alphabet; null without memory.
tr_l143 *new_slot(dictrans_stack *stack)
{
    // Each transducer takes its own use of the shared alphabet.
    tr_l143 *tr = init_tr_l143(BLOCK_TR_ROOM);
    if (tr == nullptr)
        return nullptr;
    tr->output_kind = stack->output_kind;
    if (stack->out_alph != nullptr) {
        tr->out_alph = stack->out_alph;
        add_count_alph_o(stack->out_alph);
    }
    return tr;
}

// The two top transducers merged into the slot above the top, which takes the lower
// position; the two merged ones are emptied and the lower one's kept above for reuse.
bool merge_top(dictrans_stack *stack)
{
    // The union needs a target distinct from both sources, so a merge requires one slot above the
    // top.
    const uint32_t a = stack->top - 1, b = stack->top, spare = stack->top + 1;
    if (spare >= stack->slots.size()) {
        QV_RAISE(QV_ERR_ERROR, "The block stack of the dictionary builder is full.\n");
        return false;
    }
    if (stack->slots[spare] == nullptr)
        stack->slots[spare] = new_slot(stack);
    tr_l143 *merged = stack->slots[spare];
    if (merged == nullptr)
        return false;
    union_tr_l143_buff(merged, stack->slots[a], stack->slots[b], stack->pairs);
    gmnm_tr_l143(merged, 0, stack->work, stack->scratch, stack->tuples);
    tr_l143 *lower = stack->slots[a];
    // The sources are emptied only after the union has read them. The swap below then keeps each
    // transducer in exactly one slot, so the final cleanup frees it once.
    clear_tr_l143(lower);
    clear_tr_l143(stack->slots[b]);
    stack->slots[a] = merged;
    stack->slots[spare] = lower;
    // slot b keeps its emptied transducer; the new top is a
    stack->ranks[a] = stack->ranks[a] + 1;
    stack->top = a;
    return true;
}

}  // namespace

// Four blocks in turn give the ranks 1; then 1 1, merged to 2; then 2 1; then 2 1 1, merged to 2 2
// and on to 3. The stack therefore grows with the logarithm of the number of blocks.
void red_stack_tr_l143(dictrans_stack *stack)
{
    while (!stack->failed && stack->top > 0 && stack->ranks[stack->top] == stack->ranks[stack->top - 1])
        if (!merge_top(stack))
            stack->failed = true;
}

// Ranks no longer matter once the input has ended: leftovers of ranks 3 and 1 are merged as they
// are, from the top down to slot 0.
void red_stack_final_tr_l143(dictrans_stack *stack)
{
    while (!stack->failed && stack->top > 0)
        if (!merge_top(stack))
            stack->failed = true;
}

namespace {

// The builder over any block reader: read(tr, lines pool) fills one block.
template <class ReadBlock>
tr_l143 *build_dictrans(FILE *in, uint32_t block, uint32_t kind, alph_o *alphabet, ReadBlock read_block)
{
    dictrans_stack stack;
    stack.slots.assign(DICTRANS_STACK_SLOTS, nullptr);
    stack.ranks.assign(DICTRANS_STACK_SLOTS, 0);
    stack.output_kind = kind;
    stack.out_alph = alphabet;
    stack.work = init_plmr(POOL_BLOCK);
    stack.scratch = init_plmr(POOL_BLOCK);
    stack.pairs = init_slp(PAIR_ROOM);
    stack.tuples = init_lset(TUPLE_SETS, TUPLE_ROOM);
    plmr *lines = init_plmr(POOL_BLOCK);
    // new_slot reads the kind and alphabet from the stack, so both are set above.
    stack.slots[0] = new_slot(&stack);
    stack.failed = stack.work == nullptr || stack.scratch == nullptr || stack.pairs == nullptr ||
        stack.tuples == nullptr || lines == nullptr || stack.slots[0] == nullptr;
    qv_diag_text(QV_DIAG_PROGRESS, "0...");
    uint32_t read = 0;
    bool first = true;
    while (!stack.failed && block > 0) {
        // Peeks one byte so that no block is pushed at the end of the input; the byte goes back
        // for the reader.
        const int c = std::fgetc(in);
        if (c == EOF)
            break;
        std::ungetc(c, in);
        // The first block goes into slot 0, already made above; each later one opens a new top.
        if (!first) {
            if (stack.top + 1 >= stack.slots.size()) {
                QV_RAISE(QV_ERR_ERROR, "The block stack of the dictionary builder is full.\n");
                stack.failed = true;
                break;
            }
            stack.top++;
        }
        first = false;
        if (stack.slots[stack.top] == nullptr)
            stack.slots[stack.top] = new_slot(&stack);
        tr_l143 *tr = stack.slots[stack.top];
        if (tr == nullptr) {
            stack.failed = true;
            break;
        }
        read_block(tr, lines);
        // Counts whole blocks, so a short last block shows as a full one: 250 lines in blocks of
        // 100 end at 300.
        read += block;
        qv_diag(QV_DIAG_PROGRESS, "%u...", read);
        gmnm_tr_l143(tr, 0, stack.work, stack.scratch, stack.tuples);
        // The rank must be set before the reduction, because the slot may still hold the rank of
        // an earlier, merged block.
        stack.ranks[stack.top] = 1;
        red_stack_tr_l143(&stack);
    }
    red_stack_final_tr_l143(&stack);
    tr_l143 *result = stack.failed ? nullptr : stack.slots[0];
    if (result != nullptr) {
        // Reached for an input without a byte, or with a block size of 0, since no reader has then
        // put a state into slot 0.
        if (result->nb_states == 0)
            add_state_tr_l143(result);   // an empty list: the transducer of no word
        gmnm_tr_l143(result, 0, stack.work, stack.scratch, stack.tuples);
        result->props->acyclic = PROP_YES;
        result->props->minimal = PROP_YES;
    }
    qv_diag_text(QV_DIAG_PROGRESS, "done.\n");
    // On success slot 0 passes to the caller and is left out; on failure it is freed with the
    // others.
    for (uint32_t i = result != nullptr ? 1 : 0; i < stack.slots.size(); i++)
        free_tr_l143(stack.slots[i]);   // one use of the shared alphabet each
    free_plmr(stack.work);
    free_plmr(stack.scratch);
    free_plmr(lines);
    free_slp(stack.pairs);
    free_lset(stack.tuples);
    return result;
}

}  // namespace

tr_l143 *dictrans_tr_l143(FILE *in, uint32_t block, int sep, int pad)
{
    return build_dictrans(in, block, TR_L143_OUT_BYTES, nullptr, [&](tr_l143 *tr, plmr *lines) {
        lst_tr_l143_buff(tr, in, sep, pad, lines, block);
    });
}

tr_l143 *dictrans_aligned_tr_l143(FILE *in, uint32_t block, int sep, int term, uint32_t kind, alph_o *alphabet,
                                  alp_dic_d143 *dictionary)
{
    if (kind == TR_L143_OUT_DICTIONARY || dictionary != nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Dictionary output alphabets are not available to the dictionary builder.\n");
        return nullptr;
    }
    if (kind == TR_L143_OUT_ALPH_O && alphabet == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "An output alphabet is needed for the output kind %u.\n", kind);
        return nullptr;
    }
    // The alphabet is passed on for TR_L143_OUT_ALPH_O alone; for other kinds a given one is
    // ignored and no use of it is taken.
    return build_dictrans(in, block, kind, kind == TR_L143_OUT_ALPH_O ? alphabet : nullptr,
                          [&](tr_l143 *tr, plmr *lines) {
                              lst_aligned_tr_l143_buff(tr, in, sep, term, kind, lines, block);
                          });
}
