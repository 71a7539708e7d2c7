// pli_code_segment: instruction storage, the segment pool of one parse, and the listing.
#include "qvkowa/pli/pli_code_segment.h"

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"

namespace {

// Instructions are kept as seven words each in one growing table, with their source lines in a
// second table; both get their room before a write, so the counts never cover half an append. A
// pool files segments by slot number and marks each slot as handed out or free. A freed slot keeps
// its segment and tables, which the next taker clears and fills again. Segments grow by single
// instructions or by copies from other segments, and a copy brings its result triple along. The
// listing functions walk the same seven-word layout and print it as text.
constexpr uint32_t kInitialCode = 100;
constexpr uint32_t kInitialSegments = 20;

// Frees the segment and both tables whatever its owner and count say, so the pool and the failure
// paths can drop segments that rm_pli_code_segment would refuse or merely count down.
void free_segment(pli_code_segment *segment)
{
    free_dl_tab(segment->code);
    free_dl_tab(segment->lines);
    qv_free(segment);
}

bool is_in_use(const pli_code_segments *pool, uint32_t id)
{
    return get_at_d_string(pool->in_use, id) != 0;
}

// Room for extra more instructions after the current ones, so that an append either
// completes or leaves the segment as it was.
bool reserve(pli_code_segment *segment, uint32_t extra_instructions)
{
    // The sum is widened to 64 bits because the word count leaves the uint32 range long before the
    // instruction count does: 613566756 instructions make 4294967292 words, and one more no longer
    // fits.
    const uint64_t instructions = uint64_t(segment->nb_instructions) + extra_instructions;
    const uint64_t words = instructions * PLI_WORDS_PER_OP;
    if (words > UINT32_MAX)
        return false;
    // If the second resize fails, the first table may already have grown. That is only spare room,
    // because the counts have not moved.
    return dl_tab_adapt_size(segment->code, uint32_t(words)) && dl_tab_adapt_size(segment->lines, uint32_t(instructions));
}

}  // namespace

pli_code_segment *init_pli_code_segment()
{
    // Zeroed memory already gives owner, count, both counters and the result triple their starting
    // value 0, so only the tables remain to be set up.
    auto *segment = static_cast<pli_code_segment *>(qv_alloc0(sizeof(pli_code_segment)));
    if (segment == nullptr)
        return nullptr;
    segment->code = init_dl_tab(kInitialCode);
    segment->lines = init_dl_tab(kInitialCode);
    if (segment->code == nullptr || segment->lines == nullptr) {
        free_segment(segment);
        return nullptr;
    }
    return segment;
}

void rm_pli_code_segment(pli_code_segment *segment, int32_t owner)
{
    if (segment == nullptr || segment->owner != owner)
        return;
    // A count of 3 drops to 2 and then to 1; the call that finds 1, or the 0 a new segment starts
    // with, frees it.
    if (segment->count >= 2) {
        segment->count--;
        return;
    }
    free_segment(segment);
}

pli_code_segments *init_pli_code_segments()
{
    auto *pool = static_cast<pli_code_segments *>(qv_alloc0(sizeof(pli_code_segments)));
    if (pool == nullptr)
        return nullptr;
    pool->in_use = init_d_string(kInitialSegments);
    pool->segments = init_dp_tab(kInitialSegments);
    if (pool->in_use == nullptr || pool->segments == nullptr) {
        free_d_string(pool->in_use);
        free_dp_tab(pool->segments);
        qv_free(pool);
        return nullptr;
    }
    return pool;
}

void rm_pli_code_segments(pli_code_segments *pool, int32_t owner)
{
    if (pool == nullptr || pool->owner != owner)
        return;
    if (pool->count >= 2) {
        pool->count--;
        return;
    }
    // The loop goes by the stored pointer and not by in_use, since a free slot still owns its
    // segment. It has to run before the table holding those pointers is freed.
    for (uint32_t id = 0; id < pool->next_id; id++) {
        auto *segment = static_cast<pli_code_segment *>(get_at_dp_tab(pool->segments, id));
        if (segment != nullptr)
            free_segment(segment);
    }
    free_d_string(pool->in_use);
    free_dp_tab(pool->segments);
    qv_free(pool);
}

pli_code_segment *get_new_segment_pli_code_segments(pli_code_segments *pool)
{
    uint32_t id = 0;
    // With next_id 3 and only slot 1 free, the search stops at 1; with slots 0 to 2 all taken it
    // ends at 3, which is a new slot.
    while (id < pool->next_id && is_in_use(pool, id))
        id++;
    auto *segment = static_cast<pli_code_segment *>(get_at_dp_tab(pool->segments, id));
    if (segment == nullptr) {
        segment = init_pli_code_segment();
        if (segment == nullptr)
            return nullptr;
        // The id is set once, when the segment is made, and stays equal to its slot through every
        // later reuse.
        segment->id = int32_t(id);
        // The pool owns the segment only once the table holds it, so a failed store has to free it
        // here.
        if (call_set_at_dp_tab(pool->segments, id, segment) == nullptr) {
            free_segment(segment);
            return nullptr;
        }
    }
    if (set_at_d_string(pool->in_use, id, 1) == nullptr)
        return nullptr;
    // next_id moves only after the slot has both its segment and its mark, so the slots it counts
    // are complete.
    if (id == pool->next_id)
        pool->next_id++;
    // A reused slot still has the counts and result of its last user, which would otherwise show
    // up as code in front of the new instructions.
    clear_pli_code_segment(segment);
    return segment;
}

bool release_segment_pli_code_segments(pli_code_segments *pool, int32_t id)
{
    // The range is tested before the mark is read. A second release of the same id finds the mark
    // at 0 and returns false.
    if (id < 0 || uint32_t(id) >= pool->next_id || !is_in_use(pool, uint32_t(id)))
        return false;
    set_at_d_string(pool->in_use, uint32_t(id), 0);
    return true;
}

void clear_pli_code_segments(pli_code_segments *pool)
{
    for (uint32_t id = 0; id < pool->next_id; id++)
        set_at_d_string(pool->in_use, id, 0);
}

pli_code_segment *get_segment_at_pli_code_segments(const pli_code_segments *pool, int32_t id)
{
    // The sign is tested before the cast, which would turn -1 into 4294967295. in_use is not
    // consulted, so a released slot still yields its segment.
    if (id < 0)
        return nullptr;
    return static_cast<pli_code_segment *>(get_at_dp_tab(pool->segments, uint32_t(id)));
}

void clear_pli_code_segment(pli_code_segment *segment)
{
    // Only the counts and the triple are reset; the tables keep their size, and the old words are
    // overwritten by later appends.
    segment->nb_instructions = 0;
    segment->nb_words = 0;
    segment->result_address = 0;
    segment->result_size = 0;
    segment->result_type = 0;
}

int add_op_pli_code_segment(pli_code_segment *segment, int32_t opcode, int32_t a1, int32_t a2, int32_t a3,
                            int32_t a4, int32_t a5, int32_t a6, int32_t line)
{
    if (!reserve(segment, 1))
        return 0;
    // The order here is the one display_pli_code reads back: the opcode in word 0, then a1 to a6
    // in words 1 to 6.
    const int32_t words[PLI_WORDS_PER_OP] = {opcode, a1, a2, a3, a4, a5, a6};
    lcpy_from_to_dl_tab(segment->code, segment->nb_words, PLI_WORDS_PER_OP, words);
    set_at_dl_tab(segment->lines, segment->nb_instructions, line);
    // With 2 instructions present, the new one went to words 14 to 20 and its line to entry 2; the
    // counts now become 21 and 3.
    segment->nb_words += PLI_WORDS_PER_OP;
    segment->nb_instructions++;
    return 1;
}

int cat_pli_code_segment(pli_code_segment *to, const pli_code_segment *from)
{
    const uint32_t count = from->nb_instructions;
    // Room is made before the pointers of from are fetched, because growing the tables can move
    // them when both arguments are the same segment.
    if (!reserve(to, count))
        return 0;
    // from may be to itself: the words are read before the counts move.
    lcpy_from_to_dl_tab(to->code, to->nb_words, count * PLI_WORDS_PER_OP, get_pointer_dl_tab(from->code));
    lcpy_from_to_dl_tab(to->lines, to->nb_instructions, count, get_pointer_dl_tab(from->lines));
    to->nb_words += count * PLI_WORDS_PER_OP;
    to->nb_instructions += count;
    // The triple is taken over even when from is empty, so a caller that wants another result must
    // set it after this call.
    to->result_address = from->result_address;
    to->result_size = from->result_size;
    to->result_type = from->result_type;
    return 1;
}

int cat_pli_code_segment_n_instructions(pli_code_segment *to, const pli_code_segment *from, uint32_t first,
                                        uint32_t count)
{
    // first is clamped before count so that the subtraction below cannot wrap. With 5 instructions
    // in from, first 3 and count 9 copy 2 instructions, and first 8 copies none.
    if (first > from->nb_instructions)
        first = from->nb_instructions;
    if (count > from->nb_instructions - first)
        count = from->nb_instructions - first;
    if (!reserve(to, count))
        return 0;
    lcpy_from_to_dl_tab(to->code, to->nb_words, count * PLI_WORDS_PER_OP,
                        get_pointer_dl_tab(from->code) + uint64_t(first) * PLI_WORDS_PER_OP);
    to->nb_words += count * PLI_WORDS_PER_OP;
    to->nb_instructions += count;
    to->result_address = from->result_address;
    to->result_size = from->result_size;
    to->result_type = from->result_type;
    return 1;
}

const int32_t *get_code_pli_code_segment(const pli_code_segment *segment)
{
    return get_pointer_dl_tab(segment->code);
}

int32_t get_line_pli_code_segment(const pli_code_segment *segment, uint32_t instruction)
{
    // The bound is the instruction count and not the table size, so lines left from an earlier use
    // of the segment are not returned.
    if (instruction >= segment->nb_instructions)
        return 0;
    return get_at_dl_tab(segment->lines, instruction);
}

// The names are string literals, so the caller frees nothing. Some carry a PLI_VM_OP_ prefix that
// the enum names lack, which matters when searching a listing.
const char *get_name_pli_opcode(int32_t opcode)
{
    switch (opcode) {
    case PLI_OP_RETURN: return "RETURN";
    case PLI_OP_PLUS: return "PLUS";
    case PLI_OP_SMALLER_THAN: return "SMALLER_THAN";
    case PLI_OP_LARGER_THAN: return "LARGER_THAN";
    case PLI_OP_EQUAL: return "EQUAL";
    case PLI_OP_MINUS: return "MINUS";
    case PLI_OP_INCREMENT_POSTFIX: return "INCREMENT_POSTFIX";
    case PLI_OP_DECREMENT_POSTFIX: return "DECREMENT_POSTFIX";
    case PLI_OP_INCREMENT_PREFIX: return "INCREMENT_PREFIX";
    case PLI_OP_DECREMENT_PREFIX: return "DECREMENT_PREFIX";
    case PLI_OP_POSITIVE: return "POSITIVE";
    case PLI_OP_NEGATIVE: return "NEGATIVE";
    case PLI_OP_INT_ASSIGN: return "INT_ASSIGN";
    case PLI_OP_ASSIGN_CONST: return "ASSIGN_CONST";
    case PLI_OP_ASSIGN: return "ASSIGN";
    case PLI_OP_GOTO: return "GOTO";
    case PLI_OP_FIRST_PARAM: return "FIRST_PARAM";
    case PLI_OP_PARAM: return "PARAM";
    case PLI_OP_FIRST_INT_PARAM: return "FIRST_INT_PARAM";
    case PLI_OP_INT_PARAM: return "INT_PARAM";
    case PLI_OP_CALL: return "CALL";
    case PLI_OP_CALL_C_FUNC: return "CALL_C_FUNC";
    case PLI_OP_RETURN_WITH_ARG: return "RETURN_WITH_ARG";
    case PLI_OP_INC_STACK_SIZE: return "INC_STACK_SIZE";
    case PLI_OP_DEC_STACK_SIZE: return "DEC_STACK_SIZE";
    case PLI_OP_SET_ADDREG: return "PLI_VM_OP_SET_ADDREG";
    case PLI_OP_GET_ADDREG: return "PLI_VM_OP_GET_ADDREG";
    case PLI_OP_INC_ADDREG: return "PLI_VM_OP_INC_ADDREG";
    case PLI_OP_INC_ADDREG_WITH_CLASS_OFFSET: return "PLI_VM_OP_INC_ADDREG_WITH_CLASS_OFFSET";
    case PLI_OP_ADDREG_MEMCPY_CONST: return "PLI_VM_OP_ADDREG_MEMCPY_CONST";
    case PLI_OP_ADDREG_MEMCPY: return "PLI_VM_OP_ADDREG_MEMCPY";
    case PLI_OP_ADDREG_MEMCPY_FROM: return "PLI_VM_OP_ADDREG_MEMCPY_FROM";
    case PLI_OP_MALLOC: return "PLI_VM_OP_MALLOC";
    case PLI_OP_GET_CLASS_SIZE: return "PLI_VM_OP_GET_CLASS_SIZE";
    case PLI_OP_MALLOC_FROM_R1: return "PLI_VM_OP_MALLOC_FROM_R1";
    case PLI_OP_GET_CONST_ADDRESS: return "PLI_VM_OP_GET_CONST_ADDRESS";
    case PLI_OP_GET_CONST_LENGTH: return "PLI_VM_OP_GET_CONST_LENGTH";
    case PLI_OP_CONDITION_GOTO: return "PLI_VM_OP_CONDITION_GOTO";
    default: return "UNKNOWN OP";
    }
}

void display_pli_code(FILE *out, const int32_t *words, uint32_t nb_instructions)
{
    for (uint32_t i = 0; i < nb_instructions; i++) {
        // Instruction 2 starts at word 14. Operands are printed as unsigned, so a stored -1 is
        // listed as 4294967295.
        const int32_t *op = words + uint64_t(i) * PLI_WORDS_PER_OP;
        fprintf(out, "%u [%s] (%u,%u) (%u,%u) (%u,%u)\n", i, get_name_pli_opcode(op[0]), unsigned(op[1]),
                unsigned(op[2]), unsigned(op[3]), unsigned(op[4]), unsigned(op[5]), unsigned(op[6]));
    }
}

void display_pli_code_segment(FILE *out, const pli_code_segment *segment)
{
    fprintf(out, "CODE_SEGMENT %u: %u instructions\n", unsigned(segment->id), segment->nb_instructions);
    display_pli_code(out, get_code_pli_code_segment(segment), segment->nb_instructions);
}
