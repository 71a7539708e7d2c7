// The lexer's life cycle, its token records and the reading of tokens: the longest match
// in the current lexer state, walked over the direct-access arrays when the state's
// automaton has them and through the fso slots otherwise.
#include "qvltk/tlex.h"

#include <cstring>

#include "qvfs/repr/at_dir_13.h"
#include "qvfs/core/fso.h"
#include "qvltk/fpat.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "zade/alph_o.h"

void free_relocated_tlex(tlex *t);   // tlex_image.cpp: the region of a lexer over an image
void forget_read_tlex(const tlex *t);   // tlex_io.cpp: a lexer a reader handed out is gone

namespace {

constexpr uint64_t kTokenTextCapacity = 100;

// The longest match of one lexer state from a position: its final type (0: none) and the
// number of bytes it spans.
struct match_result {
    uint32_t type = 0;
    uint32_t length = 0;
};

// Direct walk. A byte equal to the filler or to the final mark is never a label: their
// cells would match themselves, so the walk stops there. The width of the targets is
// chosen once per match, not at every byte.
template <typename Target>
match_result longest_match_dir_walk(const at_dir_13 *a, const Target *targets, const unsigned char *bytes,
                                    bool at_text_start)
{
    match_result best;
    const uint8_t filler = a->filler;
    const uint8_t mark = a->final_mark;
    const uint8_t *check = a->check;
    uint32_t base = 0;
    for (uint32_t i = 0;; i++) {
        // Type 0 is no final type: when every byte but NUL is a label, the mark is the filler
        // and free cells look final with type 0.
        if (check[base + mark] == mark && (i > 0 || !at_text_start)) {
            const uint32_t type = targets[base + mark];
            if (type != 0) {
                best.type = type;
                best.length = i;
            }
        }
        const uint8_t c = bytes[i];
        if (c == 0 || c == filler || c == mark || check[base + c] != c)
            break;
        base = targets[base + c];
    }
    return best;
}

match_result longest_match_dir(const at_dir_13 *a, const unsigned char *bytes, bool at_text_start)
{
    if (a->len == 0)
        return {};   // no state at all (an empty automaton compiles to nothing)
    return a->targets32 != nullptr ? longest_match_dir_walk(a, a->targets32, bytes, at_text_start)
                                   : longest_match_dir_walk(a, a->targets16, bytes, at_text_start);
}

// The same walk through the slots, for automata read in another representation.
match_result longest_match_slots(fso *f, const unsigned char *bytes, bool at_text_start)
{
    match_result best;
    if (f->nb_states == 0 || f->slots.stateType == nullptr || f->slots.getTransX == nullptr ||
        f->slots.firstTransLetX == nullptr || f->slots.arrStateX == nullptr || f->slots.freeTransX == nullptr)
        return best;
    fso_trans_iterator cursor(f);
    if (!cursor.ok())
        return best;
    uint32_t state = 0;
    for (uint32_t i = 0;; i++) {
        const int32_t type = f->slots.stateType(f, state);
        if (type != 0 && (i > 0 || !at_text_start)) {
            best.type = static_cast<uint32_t>(type);
            best.length = i;
        }
        if (bytes[i] == 0 || f->slots.firstTransLetX(f, cursor.get(), state, bytes[i], 0) == nullptr)
            break;
        state = f->slots.arrStateX(f, cursor.get());
    }
    return best;
}

match_result longest_match(const tlex_state *s, const unsigned char *bytes, bool at_text_start)
{
    if (s == nullptr || s->automaton == nullptr)
        return {};
    fso *f = s->automaton;
    if (f->type == FSO_AT_DIR_13 && f->surface != nullptr)
        return longest_match_dir(static_cast<const at_dir_13 *>(f->surface), bytes, at_text_start);
    return longest_match_slots(f, bytes, at_text_start);
}

// A token's texts hold no NUL before their length (matches stop at the text's NUL, outputs
// are NUL-terminated texts), so their length is their C length: no scan is needed, and a
// copy that fits is one memcpy.
bool copy_token_text(d_string *destination, const d_string *source)
{
    const uint64_t n = source->length;
    if (n < destination->capacity && source->buff[n] == '\0') {
        memcpy(destination->buff, source->buff, n + 1);
        destination->length = n;
        return true;
    }
    return strcpy_d_string(destination, get_buff_d_string(source)) != 0;
}

// The output text of a token; most rules have none, and then nothing is copied.
bool set_output_text(d_string *output, const char *text)
{
    if (text[0] == '\0') {
        output->buff[0] = '\0';
        output->length = 0;
        return true;
    }
    return strcpy_d_string(output, text) != 0;
}

void free_tlex_states(tlex *t)
{
    if (t->states == nullptr)
        return;
    for (uint32_t i = 0; i < t->nb_states; i++)
        rm_tlex_state(t->states[i], t->owner == -1 ? -1 : 0);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Life cycle.

tlex_state *init_tlex_state(fso *automaton)
{
    auto *s = static_cast<tlex_state *>(qv_alloc0(sizeof(tlex_state)));
    if (s == nullptr)
        return nullptr;
    s->automaton = automaton;
    return s;
}

void rm_tlex_state(tlex_state *s, int32_t owner)
{
    if (s == nullptr)
        return;
    if (s->count >= 2) {
        if (owner == s->owner)
            s->count--;
        return;
    }
    // Owner -1: the record and its automaton were rebuilt over an image; relocation made
    // them on the heap unless a region was given, and then the region frees them.
    if (s->owner == -1)
        return;
    rm_fsobject(s->automaton);
    qv_free(s);
}

void free_tlex(tlex *t)
{
    if (t == nullptr)
        return;
    if (t->owner == -1) {
        free_relocated_tlex(t);   // its records live in one region; its arrays in the image
        return;
    }
    forget_read_tlex(t);
    free_tlex_states(t);
    qv_free(t->states);
    if (t->alphabet != nullptr)
        rm_alph_o(t->alphabet, 0);
    qv_free(t->codes);
    qv_free(t->next_states);
    qv_free(t->token_letters);
    qv_free(t->output_indices);
    qv_free(t->output_offsets);
    qv_free(t->texts);
    qv_free(t);
}

void rm_tlex(tlex *t, int32_t owner)
{
    if (t == nullptr)
        return;
    if (t->count >= 2) {
        if (owner == t->owner)
            t->count--;
        return;
    }
    free_tlex(t);
}

tlex_token *init_tlex_token()
{
    auto *token = static_cast<tlex_token *>(qv_alloc0(sizeof(tlex_token)));
    if (token == nullptr)
        return nullptr;
    token->match = init_d_string(kTokenTextCapacity);
    token->output = init_d_string(kTokenTextCapacity);
    if (token->match == nullptr || token->output == nullptr) {
        free_d_string(token->match);
        free_d_string(token->output);
        qv_free(token);
        return nullptr;
    }
    return token;
}

void rm_tlex_token(tlex_token *token, int32_t owner)
{
    if (token == nullptr)
        return;
    if (token->count >= 2) {
        if (owner == token->owner)
            token->count--;
        return;
    }
    free_d_string(token->match);
    free_d_string(token->output);
    qv_free(token);
}

void clear_tlex_token(tlex_token *token)
{
    token->letter = 0;
    token->code = 0;
    token->start = token->end = token->length = 0;
    token->cleared = 0;
    token->extra = 0;
    clear_d_string(token->match);
    clear_d_string(token->output);
    token->text = token->read = nullptr;
    token->position = token->state = 0;
}

int trim_tlex_token(tlex_token *token, uint64_t most)
{
    clear_tlex_token(token);
    const int match = shrink_d_string(token->match, most, kTokenTextCapacity);
    const int output = shrink_d_string(token->output, most, kTokenTextCapacity);
    return match | output;
}

int cp_tlex_token(tlex_token *destination, const tlex_token *source)
{
    if (!copy_token_text(destination->match, source->match) || !copy_token_text(destination->output, source->output))
        return 0;
    destination->letter = source->letter;
    destination->code = source->code;
    destination->start = source->start;
    destination->end = source->end;
    destination->length = source->length;
    destination->cleared = source->cleared;
    destination->extra = source->extra;
    return 1;
}

tlex_engine *init_tlex_engine()
{
    auto *engine = static_cast<tlex_engine *>(qv_alloc0(sizeof(tlex_engine)));
    if (engine == nullptr)
        return nullptr;
    engine->phrases = init_fpat_engine();
    if (engine->phrases == nullptr) {
        qv_free(engine);
        return nullptr;
    }
    return engine;
}

void rm_tlex_engine(tlex_engine *engine, int32_t owner)
{
    if (engine == nullptr)
        return;
    if (engine->count >= 2) {
        if (owner == engine->owner)
            engine->count--;
        return;
    }
    rm_fpat_engine(engine->phrases, 0);
    qv_free(engine);
}

// ---------------------------------------------------------------------------------------
// Reading.

int first_token_tlex(tlex_token *token, const char *text, const tlex *t, tlex_engine *engine)
{
    token->text = text;
    token->read = text;
    token->position = 0;
    token->state = 0;
    return next_token_tlex(token, t, engine);
}

int next_token_tlex(tlex_token *token, const tlex *t, tlex_engine *)
{
    token->cleared = 0;
    if (token->read == nullptr || t == nullptr)
        return 0;
    // Empty "__ignore" matches change the state without moving: a cycle of them through
    // the states would never end, so more of them in a row than there are states ends the
    // read as the same match in its own state does.
    uint32_t empty_skips = 0;
    for (;;) {
        const uint32_t q = token->state;
        const tlex_state *s = q < t->nb_states ? t->states[q] : nullptr;
        const auto *bytes = reinterpret_cast<const unsigned char *>(token->read);
        const match_result m = longest_match(s, bytes, token->position == 0);
        if (m.type == 0 || m.type >= t->nb_types)
            return 0;
        const uint32_t next_state = t->next_states[m.type];
        const uint32_t letter = t->token_letters[m.type];
        const uint32_t start = token->position;
        if (t->ignore_letter != 0 && letter == t->ignore_letter) {
            if (m.length == 0 && (next_state == q || ++empty_skips > t->nb_states))
                return 0;
            if (m.length != 0)
                empty_skips = 0;
            token->read += m.length;
            token->position += m.length;
            token->state = next_state;
            continue;
        }
        token->start = start;
        token->length = m.length;
        token->end = start + m.length - 1;
        if (!memcpy_d_string(token->match, token->read, m.length))
            return 0;
        const uint32_t output = t->output_indices[m.type];
        const char *out = output < t->nb_outputs ? t->texts + t->output_offsets[output] : "";
        if (!set_output_text(token->output, out))
            return 0;
        token->read += m.length;
        token->position += m.length;
        token->state = next_state;
        token->letter = letter;
        if (t->codes != nullptr && letter < t->nb_letters)
            token->code = t->codes[letter];
        return 1;
    }
}

// ---------------------------------------------------------------------------------------
// Access.

uint32_t get_start_tlex_token(const tlex_token *token) { return token->start; }
uint32_t get_end_tlex_token(const tlex_token *token) { return token->end; }
uint32_t get_token_type_tlex_token(const tlex_token *token) { return token->letter; }
const char *get_match_string_tlex_token(const tlex_token *token) { return get_buff_d_string(token->match); }
const char *get_output_string_tlex_token(const tlex_token *token) { return get_buff_d_string(token->output); }

uint32_t get_info_tlex_token(const tlex_token *token, uint32_t *start, uint32_t *end, uint32_t *letter,
                             const char **match, const char **output, uint32_t *state)
{
    if (start != nullptr)
        *start = token->start;
    if (end != nullptr)
        *end = token->end;
    if (letter != nullptr)
        *letter = token->letter;
    if (match != nullptr)
        *match = get_match_string_tlex_token(token);
    if (output != nullptr)
        *output = get_output_string_tlex_token(token);
    if (state != nullptr)
        *state = token->state;
    return token->state;
}

void display_tlex_token(FILE *file, const tlex_token *token, const tlex *t)
{
    d_string *name = init_d_string(32);
    const char *text = "";
    if (name != nullptr && t != nullptr && t->alphabet != nullptr &&
        getDString_alph_o(t->alphabet, name, token->letter) == 1)
        text = get_buff_d_string(name);
    fprintf(file, "[%d,%d] %s (id=%s) (out=%s) (state=%d)\n", static_cast<int>(token->start),
            static_cast<int>(token->end), get_match_string_tlex_token(token), text,
            get_output_string_tlex_token(token), static_cast<int>(token->state));
    free_d_string(name);
}

void display_tlex_token_std(const tlex_token *token, const tlex *t)
{
    display_tlex_token(qv_diag_stream(QV_DIAG_OUTPUT), token, t);
}

fso *get_matcher_tlex(const tlex *t, uint32_t state)
{
    if (state >= t->nb_states || t->states[state] == nullptr)
        return nullptr;
    return t->states[state]->automaton;
}

uint32_t get_token_type_tlex(const tlex *t, const char *name)
{
    if (t->alphabet == nullptr)
        return QV_NONE;
    return inString_alph_o(t->alphabet, name, nullptr);
}

tlex *build_from_gram_file_tlex(const char *) { return nullptr; }
