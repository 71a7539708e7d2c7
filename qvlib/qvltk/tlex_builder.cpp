// Building a lexer in code: token names and codes, rule automata per lexer state, the
// interned final types, the output texts, and the compilation into a tlex.
#include "qvltk/tlex_builder.h"

#include <algorithm>
#include <cstring>

#include "qvfs/algo/alp_dic_d143.h"
#include "qvfs/repr/at_dir_13.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/algo/at_l13_minimise.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvltk/tlex.h"
#include "qvmemd/mem.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/regset.h"
#include "zade/alph_o.h"
#include "zade/hash_string.h"
#include "zade/lset.h"

namespace {

// Collects lexer rules in an editable tree automaton per lexer state and compiles them into a tlex
// that stands on its own apart from the shared alphabet. A rule's next state, token letter and
// output index are interned as one triple in the builder, and the resulting type number marks the
// automaton state where the rule ends. Lexer states share that numbering, so a compiled lexer
// needs just one set of type columns. A lexer state must be created before rules can be added to
// it. Compiling works on copies and leaves the rules in place for further additions.
constexpr uint32_t kAlphabetRoom = 100;
constexpr uint32_t kTripleRoom = 100;

void free_builder_state(tlex_builder_state *s)
{
    if (s == nullptr)
        return;
    free_at_l13(s->automaton);
    qv_free(s);
}

tlex_builder_state *new_builder_state()
{
    auto *s = static_cast<tlex_builder_state *>(qv_alloc0(sizeof(tlex_builder_state)));
    if (s == nullptr)
        return nullptr;
    // The automaton's first state is created here because rule paths start from state 0. A result
    // of 0 from adding it counts as failure.
    s->automaton = init_at_l13(TLEX_BUILDER_STATE_ROOM);
    if (s->automaton == nullptr || add_state_atl13(s->automaton) == 0) {
        free_builder_state(s);
        return nullptr;
    }
    // Declared while the automaton has just its start state and no transitions. end_of_path relies
    // on the same property: it follows the first transition carrying a byte and never tries a
    // second one.
    s->automaton->props->subsequential[0] = PROP_YES;
    return s;
}

// Also serves init_tlex_builder when creation stops halfway. The record comes zeroed, so members
// that were not reached are null, hence the guards.
void free_builder(tlex_builder *b)
{
    if (b->states != nullptr)
        for (uint32_t i = 0; i < b->nb_states; i++)
            free_builder_state(b->states[i]);
    qv_free(b->states);
    if (b->alphabet != nullptr)
        rm_alph_o(b->alphabet, 0);
    free_dl_tab(b->codes);
    if (b->triples != nullptr)
        free_lset(b->triples);
    free_dl_tab(b->next_states);
    free_dl_tab(b->token_letters);
    free_dl_tab(b->output_indices);
    free_hash_string(b->output_index);
    if (b->outputs != nullptr)
        rm_d_strings(b->outputs, 0);
    qv_free(b);
}

bool known_state(const tlex_builder *b, uint32_t state)
{
    if (state < b->nb_states)
        return true;
    QV_RAISE(QV_ERR_ERROR, "Unknown lexer state (%u)\n", state);
    return false;
}

// A copy of the column's first n values as a new array; null when memory ran out.
uint32_t *copy_column(const dl_tab *column, uint32_t n)
{
    // Asks for at least one entry, so that an empty column still gives a real array and null keeps
    // meaning a failed allocation.
    auto *values = static_cast<uint32_t *>(qv_alloc0(sizeof(uint32_t) * std::max<uint32_t>(n, 1)));
    if (values == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < n; i++)
        values[i] = static_cast<uint32_t>(get_at_dl_tab(column, i));
    return values;
}

// A builder state's rules as a minimal direct-access automaton wrapped in an fso. The
// builder's own automaton stays as it is, so rules may still be added after a compile.
fso *compile_state(const at_l13 *rules, bool wide)
{
    // Merging must stay out of the builder's tree. If "ab" and "cb" end in the same type,
    // reduction can join their paths, and adding "abd" there afterwards would make "cbd" match
    // too.
    at_l13 *copy = duplicate_at_l13(rules);
    if (copy == nullptr)
        return nullptr;
    gmnm_atl13(copy, GMNM_ATL13_REDUCE, nullptr, nullptr);
    at_dir_13 *compiled = at_l13_to_at_dir_13(copy, nullptr, wide ? 1 : 0);
    free_at_l13(copy);
    if (compiled == nullptr)
        return nullptr;
    // Until the wrapping succeeds, the compiled automaton belongs to this function, which is why
    // the failure branch below releases it.
    fso *f = at_dir_13_to_fsobject(compiled);
    if (f == nullptr)
        rm_at_dir_13(compiled, 0);
    return f;
}

// The state the literal's bytes lead to from the start along existing transitions, or
// QV_NONE when the path stops short.
uint32_t end_of_path(const at_l13 *a, const char *literal)
{
    uint32_t current = 0;
    // Reading bytes as unsigned keeps the comparison with labels in 1 to 255: byte 0xE9 is
    // compared as 233, not as a negative char.
    for (const auto *p = reinterpret_cast<const unsigned char *>(literal); *p != 0; p++) {
        const at_l13_cell *c = first_cell_at_l13(a, current);
        while (c != nullptr && cel_g_13(c) != *p)
            c = c->next;
        if (c == nullptr)
            return QV_NONE;
        current = cel_d_13(c);
    }
    // The state reached need not be final. After a rule "abc", the literal "ab" leads to a state
    // whose type is still 0, so callers check the type as well.
    return current;
}

// The final type of (next state, name, output) when all three are known already; QV_NONE
// otherwise. Enters nothing.
uint32_t known_state_type(const tlex_builder *b, uint32_t next_state, const char *name, const char *output)
{
    // A pure lookup, unlike get_token_type_tlex_builder, which enters a missing name. A name or
    // output not yet entered cannot be part of a known triple, so either one missing settles the
    // answer.
    const uint32_t letter = inString_alph_o(b->alphabet, name, nullptr);
    const uint32_t index = output != nullptr ? get_info_hash_string(output, b->output_index) : 0;
    if (letter == QV_NONE || index == QV_NONE)
        return QV_NONE;
    const int32_t triple[4] = {static_cast<int32_t>(next_state), static_cast<int32_t>(letter),
                               static_cast<int32_t>(index), static_cast<int32_t>(QV_END_OF_LIST)};
    const uint32_t id = in_lset(b->triples, triple);
    // Types are set ids shifted by one, because type 0 marks an automaton state where no rule
    // ends.
    return id == QV_NONE ? QV_NONE : id + 1;
}

}  // namespace

tlex_builder *init_tlex_builder()
{
    auto *b = static_cast<tlex_builder *>(qv_alloc0(sizeof(tlex_builder)));
    if (b == nullptr)
        return nullptr;
    b->alphabet = new_alp_dic_d143_alph_o(kAlphabetRoom);
    b->codes = init_dl_tab(kAlphabetRoom);
    b->triples = init_lset(kTripleRoom, 4 * kTripleRoom);
    b->next_states = init_dl_tab(kTripleRoom);
    b->token_letters = init_dl_tab(kTripleRoom);
    b->output_indices = init_dl_tab(kTripleRoom);
    b->output_index = init_hash_string(TLEX_BUILDER_OUTPUT_BUCKETS, 0);
    b->outputs = init_d_strings(kAlphabetRoom);
    if (b->alphabet == nullptr || b->codes == nullptr || b->triples == nullptr || b->next_states == nullptr ||
        b->token_letters == nullptr || b->output_indices == nullptr || b->output_index == nullptr ||
        b->outputs == nullptr) {
        free_builder(b);
        return nullptr;
    }
    add_count_alph_o(b->alphabet);   // the builder's own use; each compiled lexer takes another
    // The first entries fix the numbering: the empty text takes position 0 in outputs, matching
    // index 0 in output_index, and next_output then starts at 1. The two tables must grow in step,
    // since a text's index is also its position in outputs.
    if (inAddString_alph_o(b->alphabet, TLEX_DEFAULT_NAME) == QV_NONE ||
        (b->text_letter = inAddString_alph_o(b->alphabet, TLEX_TEXT_NAME)) == QV_NONE ||
        add_elt_hash_string(b->output_index, TLEX_BUILDER_NO_OUTPUT, 0) == HASH_STRING_ADD_FAILED ||
        !d_strings_add_str(b->outputs, "")) {
        free_builder(b);
        return nullptr;
    }
    b->next_output = 1;
    return b;
}

void rm_tlex_builder(tlex_builder *b, int32_t owner)
{
    if (b == nullptr)
        return;
    // A new builder has count 0, so without added uses the first call frees it whatever the owner.
    // At count 2, a call with the matching owner lowers it to 1 and the next call frees.
    if (b->count >= 2) {
        if (owner == b->owner)
            b->count--;
        return;
    }
    free_builder(b);
}

uint32_t get_token_type_tlex_builder(tlex_builder *b, const char *name)
{
    return inAddString_alph_o(b->alphabet, name);
}

int set_symbol_id_tlex_builder(tlex_builder *b, const char *name, int32_t code)
{
    const uint32_t letter = get_token_type_tlex_builder(b, name);
    if (letter == QV_NONE || set_at_dl_tab(b->codes, letter, code) == nullptr)
        return 0;
    // Makes compilation produce a code table. While it is 0, the compiled lexer keeps null codes
    // and nb_letters 0.
    b->has_codes = 1;
    // ignore_letter is set nowhere else: entering "__ignore" merely as a rule's token name leaves
    // it at 0.
    if (strcmp(name, TLEX_TEXT_NAME) == 0)
        b->text_letter = letter;
    else if (strcmp(name, TLEX_IGNORE_NAME) == 0)
        b->ignore_letter = letter;
    return 1;
}

int set_state_tlex_builder(tlex_builder *b, uint32_t id, uint32_t kind)
{
    // Together the three checks let through just id == nb_states, so a state's id is its index in
    // the array. With three states, id 2 already exists, 3 is created and 4 is refused.
    if (id < b->nb_states) {
        QV_RAISE(QV_ERR_ERROR, "TLEX_BUILDER_STATE already exists (id = %u)\n", id);
        return 0;
    }
    if (kind != 0) {
        QV_RAISE(QV_ERR_ERROR, "Unknown state type (%u)\n", kind);
        return 0;
    }
    if (id > b->nb_states) {
        QV_RAISE(QV_ERR_ERROR, "Unknown state id (%u)\n", id);
        return 0;
    }
    if (b->nb_states == b->states_capacity) {
        // Capacity runs 0, 8, 16, 32 and so on. The builder's pointer and capacity change only
        // after the reallocation succeeded.
        const uint32_t capacity = std::max<uint32_t>(8, 2 * b->states_capacity);
        auto *grown = static_cast<tlex_builder_state **>(qv_realloc(b->states, sizeof(tlex_builder_state *) * capacity));
        if (grown == nullptr)
            return 0;
        b->states = grown;
        b->states_capacity = capacity;
    }
    tlex_builder_state *s = new_builder_state();
    if (s == nullptr)
        return 0;
    // The count rises last, so entries below nb_states always point to complete states; a failed
    // creation leaves at most spare capacity.
    b->states[b->nb_states++] = s;
    return 1;
}

at_l13 *get_automaton_tlex_builder(tlex_builder *b, uint32_t state)
{
    // Raises no error for an unknown state, unlike the rule functions. Edits made through the
    // returned pointer go into the next compile.
    return state < b->nb_states ? b->states[state]->automaton : nullptr;
}

// Interns the output text first, then the triple, so equal arguments give the same type each time.
// That equality is what lets add_str_tlex_builder recognise a repeated rule.
uint32_t get_state_type_tlex_builder(tlex_builder *b, uint32_t next_state, uint32_t letter, const char *output)
{
    uint32_t index = 0;
    if (output != nullptr) {
        index = get_info_hash_string(output, b->output_index);
        if (index == QV_NONE) {
            index = b->next_output;
            if (add_elt_hash_string(b->output_index, output, index) == HASH_STRING_ADD_FAILED ||
                !d_strings_add_str(b->outputs, output))
                return QV_NONE;
            b->next_output++;
        }
    }
    const int32_t triple[4] = {static_cast<int32_t>(next_state), static_cast<int32_t>(letter),
                               static_cast<int32_t>(index), static_cast<int32_t>(QV_END_OF_LIST)};
    // The size before insertion tells a new triple from a known one. With 5 triples stored, a new
    // one gets id 5, which equals the old size, and becomes type 6; a known one returns an id
    // below 5 and its columns are left alone.
    const uint32_t before = nb_elts_lset(b->triples);
    const uint32_t id = in_add_lset(b->triples, triple);
    if (id == QV_NONE)
        return QV_NONE;
    if (id == before) {
        const uint32_t type = id + 1;
        // The columns are indexed by type, not by set id, so entry 0 is never written here.
        if (set_at_dl_tab(b->next_states, type, triple[0]) == nullptr ||
            set_at_dl_tab(b->token_letters, type, triple[1]) == nullptr ||
            set_at_dl_tab(b->output_indices, type, triple[2]) == nullptr)
            return QV_NONE;
    }
    return id + 1;
}

int add_str_tlex_builder(tlex_builder *b, uint32_t state, const char *literal, uint32_t next_state, const char *name,
                         const char *output)
{
    if (!known_state(b, state))
        return 0;
    // An empty literal would end on state 0 and make the start itself final, so it is dropped
    // before the walk.
    if (literal[0] == '\0')
        return 1;
    at_l13 *a = b->states[state]->automaton;
    // A literal ending where a rule already ends is checked before anything is entered, so
    // that a refused rule leaves no final type, name or output text behind.
    const uint32_t end = end_of_path(a, literal);
    // A path that exists but ends on type 0 is merely a prefix of longer rules and can still take
    // a type. Only an end that already has one needs comparing.
    if (end != QV_NONE && get_type_at_l13(a, end) != 0) {
        const uint32_t type = known_state_type(b, next_state, name, output);
        // Repeating a rule with the same next state, name and output counts as success and changes
        // nothing.
        if (type == get_type_at_l13(a, end))
            return 1;
        // For a triple not yet known, the message gives the type it would have received: with 5
        // triples stored it reports 6, without interning anything.
        QV_RAISE(QV_ERR_ERROR,
                 "The automaton contains a path labeled \"%s\", associated with a terminal state of type %d, which "
                 "is incompatible with the new one (%d).\n",
                 literal, static_cast<int>(get_type_at_l13(a, end)),
                 static_cast<int>(type != QV_NONE ? type : nb_elts_lset(b->triples) + 1));
        return 0;
    }
    const uint32_t letter = get_token_type_tlex_builder(b, name);
    if (letter == QV_NONE)
        return 0;
    const uint32_t type = get_state_type_tlex_builder(b, next_state, letter, output);
    if (type == QV_NONE)
        return 0;
    // The path's end tells whether the literal took: the walk leaves the branch unfinished
    // when memory ran out.
    add_path_tree_atl13(a, 0, literal, type);
    const uint32_t reached = end_of_path(a, literal);
    return reached != QV_NONE && get_type_at_l13(a, reached) == type ? 1 : 0;
}

int add_regset_tlex_builder(tlex_builder *b, uint32_t state, const char *class_text, uint32_t next_state,
                            const char *name, unsigned char *work)
{
    // Checked once up front; otherwise an unknown state would raise an error for each member of
    // the class.
    if (!known_state(b, state))
        return 0;
    set_tab_regset(work, class_text);
    int ok = 1;
    // Byte 0 is left out because it ends the literal and would form an empty one.
    for (unsigned byte = 1; byte < 256; byte++) {
        if (work[byte] == 0)
            continue;
        const char literal[2] = {static_cast<char>(byte), '\0'};
        // A refused byte does not stop the loop. If "b" already ends in another type, a class of
        // a, b and c still adds a and c, and the result is 0, so a failed call may have added part
        // of the class.
        if (!add_str_tlex_builder(b, state, literal, next_state, name, nullptr))
            ok = 0;
    }
    return ok;
}

tlex *compile_tlex_tlex_builder(tlex_builder *b)
{
    auto *t = static_cast<tlex *>(qv_alloc0(sizeof(tlex)));
    if (t == nullptr)
        return nullptr;
    t->count = 1;   // the caller's use
    // Counts the unused type 0 as well, so types run from 1 to nb_types - 1 and index the columns
    // directly.
    const uint32_t nb_types = nb_elts_lset(b->triples) + 1;
    // Chosen once for the whole lexer because types are shared between states. 65534 triples give
    // nb_types 65535 and leave it off; one more triple turns it on.
    const bool wide = nb_types > 65535;
    t->nb_states = b->nb_states;
    t->states = static_cast<tlex_state **>(qv_alloc0(sizeof(tlex_state *) * std::max<uint32_t>(b->nb_states, 1)));
    if (t->states == nullptr) {
        free_tlex(t);
        return nullptr;
    }
    for (uint32_t i = 0; i < b->nb_states; i++) {
        fso *f = compile_state(b->states[i]->automaton, wide);
        if (f == nullptr || (t->states[i] = init_tlex_state(f)) == nullptr) {
            // The automaton is not yet held by a state in t->states, so it is released separately
            // from the lexer.
            rm_fsobject(f);
            free_tlex(t);
            return nullptr;
        }
    }
    if (b->has_codes) {
        const uint32_t letters = nbStrings_alph_o(b->alphabet);
        t->nb_letters = letters;
        t->codes = static_cast<int32_t *>(qv_alloc0(sizeof(int32_t) * std::max<uint32_t>(letters, 1)));
        if (t->codes == nullptr) {
            free_tlex(t);
            return nullptr;
        }
        for (uint32_t i = 0; i < letters; i++)
            t->codes[i] = get_at_dl_tab(b->codes, i);
    }
    // Output texts back to back, in index order.
    const uint32_t nb_outputs = get_nb_strings_d_strings(b->outputs);
    uint64_t size = 0;
    // Each text counts its terminator. Texts "", "ab" and "c" need 1 + 3 + 2 = 6 bytes, and the
    // copy loop below places them at offsets 0, 1 and 4.
    for (uint32_t i = 0; i < nb_outputs; i++)
        size += strlen(get_at_d_strings(nullptr, b->outputs, i)) + 1;
    t->nb_outputs = nb_outputs;
    t->text_size = static_cast<uint32_t>(size);
    t->output_offsets = static_cast<uint32_t *>(qv_alloc0(sizeof(uint32_t) * std::max<uint32_t>(nb_outputs, 1)));
    t->texts = static_cast<char *>(qv_alloc0(std::max<uint64_t>(size, 1)));
    t->nb_types = nb_types;
    t->next_states = copy_column(b->next_states, nb_types);
    t->token_letters = copy_column(b->token_letters, nb_types);
    t->output_indices = copy_column(b->output_indices, nb_types);
    if (t->output_offsets == nullptr || t->texts == nullptr || t->next_states == nullptr ||
        t->token_letters == nullptr || t->output_indices == nullptr) {
        free_tlex(t);
        return nullptr;
    }
    uint32_t offset = 0;
    for (uint32_t i = 0; i < nb_outputs; i++) {
        const char *text = get_at_d_strings(nullptr, b->outputs, i);
        const size_t n = strlen(text) + 1;
        t->output_offsets[i] = offset;
        memcpy(t->texts + offset, text, n);
        offset += static_cast<uint32_t>(n);
    }
    // Shared rather than copied, and set after the last failure exit, so a half-built lexer passed
    // to free_tlex never holds the alphabet without a use counted for it. Names entered in the
    // builder later go into this same alphabet, while nb_letters and codes keep their size from
    // this compile.
    t->alphabet = b->alphabet;
    add_count_alph_o(b->alphabet);
    t->text_letter = b->text_letter;
    t->ignore_letter = b->ignore_letter;
    return t;
}
