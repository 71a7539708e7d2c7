// ty_stack: the LR parser's stack. Entries alternate states (even positions, state 0 at
// the bottom) and symbols (odd positions); a symbol entry refers to a copy of its token or
// to the value its reduction produced. Token copies are recycled: a reduction gives back the
// records of the symbols it popped unless its value is one of them, so a parse holds about
// as many records as its deepest stack, whatever the length of the text. One per engine.
#pragma once

#include <cstdint>

struct tlex_token;

constexpr uint32_t TY_STACK_ROOM = 100;   // entries and token records made room for at first
// Between parses a stack keeps room for up to this many entries and token records, and token
// texts of up to TY_STACK_KEEP_TEXT bytes; trim_ty_stack gives back what a longer text made
// it take.
constexpr uint32_t TY_STACK_KEEP = 1024;
constexpr uint64_t TY_STACK_KEEP_TEXT = 4096;

struct ty_stack {
    uint32_t count;            // uses held
    int32_t owner;             // owner tag
    uint32_t depth;            // entries in use
    uint32_t capacity;         // room of the three columns
    uint32_t *words;           // per entry: a state or a symbol letter
    tlex_token **tokens;       // per entry: the token copy, or null
    void **values;             // per entry: the value, or null
    tlex_token **records;      // every token record this stack made, owned
    uint32_t nb_records, room_records;
    tlex_token **spare;        // the records free for reuse; room for all of them
    uint32_t nb_spare, room_spare;
};

// Life cycle: null without memory; rm frees the records it made (owner first).
ty_stack *init_ty_stack();
void rm_ty_stack(ty_stack *stack, int32_t owner);
// Depth 0; every token record of the parse becomes free for reuse.
void clear_ty_stack(ty_stack *stack);
// clear_ty_stack, then each part that grew past TY_STACK_KEEP goes back to TY_STACK_ROOM:
// the columns' room, the token records (the rest are freed) and the record lists; texts of
// the records kept past TY_STACK_KEEP_TEXT bytes go back to their first size. 1 when
// anything was given back.
int trim_ty_stack(ty_stack *stack);

// Pushes word. With token: a recycled record takes a copy of it and becomes the entry's
// token (the value is left as it was). Else with value: token null, that value. With
// neither the entry keeps the references it had. 1, or 0 without memory (nothing pushed).
int push_ty_stack(ty_stack *stack, uint32_t word, const tlex_token *token, void *value);
// Pops n symbols (2n entries) into values, left to right: the token when set, else the
// value (null when neither). values needs room for n. 0 (nothing popped) unless 2n is
// below the depth, else 1.
int pop_n_ty_stack(void **values, uint32_t n, ty_stack *stack);
// Right after pop_n_ty_stack(n) and the rule's action, before the head is pushed: the token
// records of the n popped symbols become free for reuse, except the one the head keeps
// (value itself, or with a null value the first symbol's, whose references the head then
// keeps). That record is given back, or null when the head keeps none. Actions copy what
// they keep of a token, so no other reference to a popped record remains.
tlex_token *release_popped_ty_stack(ty_stack *stack, uint32_t n, const void *value);
uint32_t top_ty_stack(const ty_stack *stack);   // the top word, or QV_NONE when empty
