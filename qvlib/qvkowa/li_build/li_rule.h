// li_rule: the trigger operation codes shared by the rule compiler and the run time, the
// trigger record in which the compiler assembles one rule's letter sequence, the small rule
// record of the builder's engine, and the diagnostic printer of a trigger. Letters 0 to 67
// of the builder's trigger alphabet are the codes; every other letter is a rule's string.
#pragma once

#include <cstdint>
#include <cstdio>

struct alph_o;
struct dl_tab;
struct dp_tab;

// Codes; the alphabet's string of each is li_top_to_string's name.
enum li_top_code : uint32_t {
    LI_TOP_EPSILON = 0,
    LI_TOP_UNKNOWN = 1,
    LI_TOP_START_MATCH = 2,
    LI_TOP_END_MATCH = 3,
    LI_TOP_START_PUSH = 4,
    LI_TOP_END_PUSH = 5,
    LI_TOP_SET_STACK = 6,
    LI_TOP_SET_PROG_POINTER = 7,
    LI_TOP_SET_WEIGHT = 8,
    LI_PUSH_SIGNATURE = 9,
    LI_TOP_PUSH_STACK = 10,
    LI_TOP_START_AND = 11,
    LI_TOP_END_AND = 12,
    LI_TOP_START_DIST = 13,
    LI_TOP_END_DIST = 14,
    LI_TOP_START_ORDDIST = 15,
    LI_TOP_END_ORDDIST = 16,
    LI_TOP_START_RTN = 17,
    LI_TOP_CF_RTN_HEAD = 18,
    LI_TOP_CF_RTN_TAIL = 19,
    LI_TOP_EXPORT = 20,
    LI_TOP_START_ALIGNED = 21,
    LI_TOP_END_ALIGNED = 22,
    LI_TOP_START_SENT = 23,
    LI_TOP_END_SENT = 24,
    LI_TOP_START_ORD = 25,
    LI_TOP_END_ORD = 26,
    LI_TOP_REMOVE_ITEM = 27,
    LIT_PROGT_PREDICATE_SEQUENCE = 28,
    LIT_PROGT_CONCEPT_SEQUENCE = 29,
    LIT_PROGT_REMOVE_ITEM = 30,
    LIT_PROGT_NO_BREAK = 31,
    LI_TOP_Q = 32,   // no symbolic name: "Q"
    LIT_PROGT_PREDICATE_SEQUENCE_UNIQ = 33,
    LIT_PROGT_COREF_SEQUENCE = 34,
    LIT_PROGT_COREF_RULE = 35,
    LI_TOP_C_MARKER = 36,
    LI_TOP_REF_MARKER = 37,
    LI_TOP_CANONICAL_ITEM = 38,
    LI_TOP_REF_FOLLOW_MARKER = 39,
    LI_TOP_REF_PRECEDE_MARKER = 40,
    LI_TOP_REF_EXPORT_MARKER = 41,
    LI_TOP_START_PARA = 42,
    LI_TOP_END_PARA = 43,
    LI_TOP_START_SENTN = 44,
    LI_TOP_END_SENTN = 45,
    LI_TOP_START_SENTSTART = 46,
    LI_TOP_END_SENTSTART = 47,
    LI_TOP_START_SENTEND = 48,
    LI_TOP_END_SENTEND = 49,
    LI_START_FIELD = 50,
    LI_START_BEFORE = 51,
    LI_END_BEFORE = 52,
    LI_START_AFTER = 53,
    LI_END_AFTER = 54,
    LI_START_NOT = 55,
    LI_END_NOT = 56,
    LIT_PROGT_INTERNAL_CONCEPT = 57,
    LI_TOP_RULEID = 58,
    LI_START_UNLESS = 59,
    LI_END_UNLESS = 60,
    LI_TOP_RULE_PARAMS = 61,
    LI_TOP_RULE_START_PARAMS = 62,
    LI_TOP_RULE_END_PARAMS = 63,
    LI_TOP_RULE_PARAM_POS = 64,
    LI_TOP_START_OR_UNLESS_TYPE = 65,
    LI_TOP_END_OR_UNLESS_TYPE = 66,
    LI_TOP_O = 67,   // no symbolic name: "O"
};
constexpr uint32_t LI_TOP_NB_CODES = 68;             // letters 0 .. 67 of the trigger alphabet
constexpr uint32_t LI_TRIGGER_LONG_END = 100000001;  // ends a trigger; a nested trigger's place while assembling
constexpr uint32_t LI_TRIGGER_FIRST_CAPACITY = 100;

// Reference count first, then the owner tag (both 0 at creation).
struct li_trigger {
    uint32_t count;
    uint32_t owner;
    uint32_t nb_ops;      // letters in ops
    dl_tab *ops;          // the letters; the k-th LONG_END stands for the k-th nested trigger
    uint32_t nb_nested;   // triggers in nested
    dp_tab *nested;       // li_trigger references, not owned (the operator grammar's sets own them)
};

struct li_rule {
    li_trigger *trigger;  // null at creation
};

// Life cycle. Constructors give null only when memory ran out.
li_trigger *init_li_trigger();
// Nothing unless owner is the trigger's tag; a count of 2 or more drops by one, otherwise
// the tables and the record are freed. Nested triggers are never freed here.
void rm_li_trigger(li_trigger *trigger, uint32_t owner);
int clear_li_trigger(li_trigger *trigger);   // both counts 0, tables kept; 1

// Assembly; each gives 1, or 0 when a table could not grow (the trigger unchanged).
int push_op_li_trigger(li_trigger *trigger, uint32_t letter);
int push_trigger_li_trigger(li_trigger *trigger, li_trigger *nested);   // LONG_END, then the reference
// Appends source's letters to target's, then makes target's nested list source's (an exact
// copy when target was just cleared).
int cp_trigger_li_trigger(li_trigger *target, const li_trigger *source);

li_rule *init_li_rule();                // a null trigger
int clear_li_rule(li_rule *rule);       // clears the trigger when there is one; 1
void rm_li_rule(li_rule *rule);         // the record only

// Codes.
// The code's constant name for 0 .. 67; above, "Incorrect LI_TOP type" is raised and null given.
const char *li_top_to_string(uint32_t code);
// 1 for the fourteen opening codes of bracketed operators (each closed by the code one
// above it), 0 for every other value, OR's 17 and every closing code included.
int is_li_operator(uint32_t code);
// 1 for the codes that take one operand in a trigger's match part (5, 10, 13, 15, 17, 18, 19,
// 27, 44, 46, 48, 50), so a reader steps over it and never takes it for a code; else 0.
int li_top_takes_operand(uint32_t code);

// Prints each letter as "%s/OP_%d " (its alphabet string, "LONG_END" for 100000001), the
// operand after 7 or 8 as a bare "%d ", then "\n", on out. 1, or 0 on a write error.
int display_li_trigger_std(FILE *out, const li_trigger *trigger, alph_o *alphabet);
