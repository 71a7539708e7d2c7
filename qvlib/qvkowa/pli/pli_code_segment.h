// pli_code_segment: the instruction format of the rule-script machine and the code segments
// the compiler builds statement code in. An instruction is seven int32 words, the opcode and
// the operand pairs (a1, a2), (a3, a4), (a5, a6); its source line is kept beside the code,
// one int32 per instruction. Code positions and jump distances count 32-bit words. A pool
// hands segments out during one parse and takes them all back at the start of the next
// statement, so a segment's contents are only valid during the parse that filled it.
#pragma once

#include <cstdint>
#include <cstdio>

struct dl_tab;
struct dp_tab;
struct d_string;

// Opcodes. The compiler emits the first group; the second group only has listing names.
enum pli_opcode : int32_t {
    PLI_OP_POP_TRIGGER = 1,
    PLI_OP_ADD_ITEM = 2,
    PLI_OP_SET_ITEM_LABEL = 3,
    PLI_OP_GET_START_POS_ITEM_ID = 4,
    PLI_OP_SET_ITEM_START_POS = 5,
    PLI_OP_GET_ITEM_END_POS = 7,
    PLI_OP_SET_ITEM_END_POS = 8,
    PLI_OP_RETURN = 9,
    PLI_OP_PLUS = 10,
    PLI_OP_SMALLER_THAN = 12,
    PLI_OP_LARGER_THAN = 13,
    PLI_OP_EQUAL = 14,
    PLI_OP_NOT_EQUAL = 15,
    PLI_OP_LARGER_EQUAL = 16,
    PLI_OP_SMALLER_EQUAL = 17,
    PLI_OP_LOGICAL_AND = 18,
    PLI_OP_LOGICAL_OR = 19,
    PLI_OP_LOGICAL_NOT = 20,
    PLI_OP_BITWISE_AND = 21,
    PLI_OP_BITWISE_OR = 22,
    PLI_OP_BITWISE_XOR = 23,
    PLI_OP_BITWISE_COMP = 24,
    PLI_OP_MINUS = 25,
    PLI_OP_MULTIPLY = 26,
    PLI_OP_DIVIDE = 27,
    PLI_OP_MOD = 28,
    PLI_OP_SHIFT_LEFT = 29,
    PLI_OP_SHIFT_RIGHT = 30,
    PLI_OP_INCREMENT_POSTFIX = 31,
    PLI_OP_DECREMENT_POSTFIX = 32,
    PLI_OP_INCREMENT_PREFIX = 33,
    PLI_OP_DECREMENT_PREFIX = 34,
    PLI_OP_POSITIVE = 35,
    PLI_OP_NEGATIVE = 36,
    PLI_OP_ASSIGN_CONST = 40,        // a3 is a constant-area address
    PLI_OP_ASSIGN = 41,
    PLI_OP_GOTO = 44,                // a1 distance, a3 0 forward / 1 backward
    PLI_OP_FIRST_PARAM = 45,
    PLI_OP_PARAM = 46,
    PLI_OP_CALL_PLI_FUNC = 50,
    PLI_OP_CALL_C_FUNC = 51,
    PLI_OP_INC_STACK_SIZE = 58,
    PLI_OP_ADDREG_MEMCPY = 70,
    PLI_OP_GET_CONST_ADDRESS = 78,   // a1 is a constant-area address
    PLI_OP_GET_CONST_LENGTH = 79,    // a1 is a constant-area address
    PLI_OP_CONDITION_GOTO = 80,      // jumps forward a3 words when the int at a1 is 0
    PLI_OP_NULL_OPERAND = 81,

    PLI_OP_INT_ASSIGN = 37,
    PLI_OP_FIRST_INT_PARAM = 47,
    PLI_OP_INT_PARAM = 48,
    PLI_OP_CALL = 49,
    PLI_OP_RETURN_WITH_ARG = 57,
    PLI_OP_DEC_STACK_SIZE = 59,
    PLI_OP_SET_ADDREG = 63,
    PLI_OP_GET_ADDREG = 65,
    PLI_OP_INC_ADDREG = 66,
    PLI_OP_INC_ADDREG_WITH_CLASS_OFFSET = 68,
    PLI_OP_ADDREG_MEMCPY_CONST = 69,
    PLI_OP_ADDREG_MEMCPY_FROM = 72,
    PLI_OP_MALLOC = 73,
    PLI_OP_GET_CLASS_SIZE = 76,
    PLI_OP_MALLOC_FROM_R1 = 77,
};

constexpr uint32_t PLI_WORDS_PER_OP = 7;
// a1 of a GOTO that is a break not yet given its distance; a1 of a RETURN without a value.
constexpr int32_t PLI_PENDING_BREAK = 100000000;
constexpr int32_t PLI_NO_RETURN_VALUE = 100000000;

struct pli_code_segment {
    int32_t owner;              // owner tag
    int32_t count;              // use count
    int32_t id;                 // index in the pool
    uint32_t nb_instructions;
    uint32_t nb_words;          // always 7 × nb_instructions
    dl_tab *code;               // nb_words words
    dl_tab *lines;              // one source line per instruction
    int32_t result_address;     // where the code leaves its value; 0 after clearing
    int32_t result_size;
    int32_t result_type;
};

struct pli_code_segments {
    int32_t owner;              // owner tag
    int32_t count;              // use count
    uint32_t next_id;           // slots ever used
    d_string *in_use;           // one byte per slot, 1 while handed out
    dp_tab *segments;           // pli_code_segment per slot, owned
};

// Life cycle. Constructors give null only when a memory handler returned.
pli_code_segments *init_pli_code_segments();
pli_code_segment *init_pli_code_segment();
void rm_pli_code_segments(pli_code_segments *pool, int32_t owner);  // nothing unless owner matches; null passes
void rm_pli_code_segment(pli_code_segment *segment, int32_t owner); // the same

// Pool. The lowest free slot below next_id is reused, else slot next_id is taken; the
// segment handed out is cleared. Null only when memory ran out.
pli_code_segment *get_new_segment_pli_code_segments(pli_code_segments *pool);
bool release_segment_pli_code_segments(pli_code_segments *pool, int32_t id);  // whether it was in use
void clear_pli_code_segments(pli_code_segments *pool);   // every slot free; segments kept for reuse
pli_code_segment *get_segment_at_pli_code_segments(const pli_code_segments *pool, int32_t id);  // null past the end

// Code. Appending keeps code and line numbers in step; 1, or 0 when memory ran out (the
// segment is then unchanged).
void clear_pli_code_segment(pli_code_segment *segment);  // no code, result triple 0
int add_op_pli_code_segment(pli_code_segment *segment, int32_t opcode, int32_t a1, int32_t a2, int32_t a3,
                            int32_t a4, int32_t a5, int32_t a6, int32_t line);
// All code and lines of from after those of to; to's result triple becomes from's.
int cat_pli_code_segment(pli_code_segment *to, const pli_code_segment *from);
// count instructions of from from instruction first (lines are not copied); the result
// triple as above. Instructions past the end of from are not copied.
int cat_pli_code_segment_n_instructions(pli_code_segment *to, const pli_code_segment *from, uint32_t first,
                                        uint32_t count);
const int32_t *get_code_pli_code_segment(const pli_code_segment *segment);   // nb_words words (borrowed)
int32_t get_line_pli_code_segment(const pli_code_segment *segment, uint32_t instruction);  // 0 past the end

// Listing. The name an instruction is listed under: "UNKNOWN OP" for opcodes without one.
const char *get_name_pli_opcode(int32_t opcode);
// "CODE_SEGMENT %u: %u instructions\n" then the listing of its code.
void display_pli_code_segment(FILE *out, const pli_code_segment *segment);
// One line per instruction: "%u [%s] (%u,%u) (%u,%u) (%u,%u)\n".
void display_pli_code(FILE *out, const int32_t *words, uint32_t nb_instructions);
