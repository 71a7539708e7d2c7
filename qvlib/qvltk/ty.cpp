// ty: the grammar record, the LR parser over its tables, action binding and grammar files.
// The stop request an action raises is thread_local: actions get no engine, and parses on
// other threads must never see it.
#include "qvltk/ty.h"

#include <cstring>
#include <string>

#include "qvfs/core/fso.h"
#include "qvltk/tlex.h"
#include "qvltk/ty_stack.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

namespace {

constexpr uint32_t TY_ENGINE_VALUES_ROOM = 100;
constexpr uint32_t TY_ENGINE_ERROR_ROOM = 100;
constexpr char MISSING_TRANSITION[] = "Missing LRI state transition\n";

thread_local bool stop_requested = false;
thread_local std::string stop_message;

void clear_stop_request()
{
    stop_requested = false;
    stop_message.clear();
}

bool grow_values(ty_engine *e, uint32_t n)
{
    if (n <= e->values_room)
        return true;
    uint64_t next = static_cast<uint64_t>(e->values_room) * 2;
    if (next < n)
        next = n;
    auto *bigger = static_cast<void **>(qv_realloc(e->values, next * sizeof(void *)));
    if (bigger == nullptr)
        return false;
    e->values = bigger;
    e->values_room = static_cast<uint32_t>(next);
    return true;
}

// The first action of state s on symbol x: its kind (band 1) and target, or false. Read
// from the tables' index, a binary search in one contiguous row; tables without an index
// (their table changed since) are walked through the table's slots.
struct table_walk {
    fso *table;
    const uint32_t *rows;
    const uint32_t *actions;
    void *cursor;

    explicit table_walk(const ty_lri *t)
        : table(t->table),
          rows(t->action_rows != nullptr && t->indexed_states == t->table->nb_states ? t->action_rows : nullptr),
          actions(t->actions), cursor(rows == nullptr && table->slots.getTransX != nullptr
                                          ? table->slots.getTransX(table)
                                          : nullptr)
    {
    }
    ~table_walk()
    {
        if (cursor != nullptr)
            table->slots.freeTransX(table, cursor);
    }
    table_walk(const table_walk &) = delete;
    table_walk &operator=(const table_walk &) = delete;

    bool ok() const
    {
        return rows != nullptr || (cursor != nullptr && table->slots.firstTransLetX != nullptr &&
                                   table->slots.labelX != nullptr && table->slots.arrStateX != nullptr);
    }
    uint32_t nb_states() const { return table->nb_states; }

    bool find(uint32_t s, uint32_t x, uint32_t *kind, uint32_t *target) const
    {
        if (s >= table->nb_states)
            return false;
        if (rows != nullptr) {
            uint32_t low = rows[s];
            uint32_t high = rows[s + 1];
            while (low < high) {
                const uint32_t middle = low + (high - low) / 2;
                const uint32_t symbol = actions[3 * middle];
                if (symbol == x) {
                    *kind = actions[3 * middle + 1];
                    *target = actions[3 * middle + 2];
                    return true;
                }
                if (symbol < x)
                    low = middle + 1;
                else
                    high = middle;
            }
            return false;
        }
        void *c = table->slots.firstTransLetX(table, cursor, s, x, 0);
        if (c == nullptr)
            return false;
        *kind = table->slots.labelX(table, c, 1);
        *target = table->slots.arrStateX(table, c);
        return true;
    }
    int32_t type(uint32_t s) const { return s < table->nb_states ? table->slots.stateType(table, s) : 0; }
};

// The parse loop's most frequent stack steps, kept here so they inline: reading the top
// state and pushing a state entry (which keeps the references its slot had).
uint32_t top_state(const ty_stack *s) { return s->depth == 0 ? QV_NONE : s->words[s->depth - 1]; }

bool push_state(ty_stack *s, uint32_t state)
{
    if (s->depth >= s->capacity)
        return push_ty_stack(s, state, nullptr, nullptr) != 0;
    s->words[s->depth++] = state;
    return true;
}

int fail(ty_engine *e, uint32_t status, const char *text)
{
    e->status = status;
    strcpy_d_string(e->error_text, text);
    return 0;
}

int fail_with_rest(ty_engine *e, uint32_t status, const char *message, const char *rest)
{
    e->status = status;
    strcpy_d_string(e->error_text, message);
    strcat_d_string(e->error_text, rest);
    return 0;
}

int fail_stopped(ty_engine *e)
{
    const std::string message = stop_message;
    clear_stop_request();
    return fail(e, TY_PARSE_GRAMMAR, message.c_str());
}

}   // namespace

// --- Life cycle ------------------------------------------------------------------------

ty *init_ty() { return static_cast<ty *>(qv_alloc0(sizeof(ty))); }

void rm_ty(ty *g, int32_t owner)
{
    if (g == nullptr || g->owner != owner)
        return;
    if (g->count > 1) {
        g->count--;
        return;
    }
    rm_ty_lri(g->tables, 0);
    qv_free(g);
}

ty_engine *init_ty_engine()
{
    auto *e = static_cast<ty_engine *>(qv_alloc0(sizeof(ty_engine)));
    if (e == nullptr)
        return nullptr;
    e->lexer_engine = init_tlex_engine();
    e->stack = init_ty_stack();
    e->values = static_cast<void **>(qv_alloc0(TY_ENGINE_VALUES_ROOM * sizeof(void *)));
    e->values_room = TY_ENGINE_VALUES_ROOM;
    e->error_text = init_d_string(TY_ENGINE_ERROR_ROOM);
    e->token = init_tlex_token();
    if (e->lexer_engine == nullptr || e->stack == nullptr || e->values == nullptr || e->error_text == nullptr ||
        e->token == nullptr) {
        rm_ty_engine(e, 0);
        return nullptr;
    }
    return e;
}

void rm_ty_engine(ty_engine *e, int32_t owner)
{
    if (e == nullptr || e->owner != owner)
        return;
    if (e->count > 1) {
        e->count--;
        return;
    }
    rm_tlex_engine(e->lexer_engine, 0);
    rm_ty_stack(e->stack, 0);
    qv_free(e->values);
    free_d_string(e->error_text);
    rm_tlex_token(e->token, 0);
    qv_free(e);
}

int trim_ty_engine(ty_engine *e)
{
    if (e == nullptr)
        return 0;
    int given = trim_ty_stack(e->stack);
    given |= trim_tlex_token(e->token, TY_STACK_KEEP_TEXT);
    given |= shrink_d_string(e->error_text, TY_STACK_KEEP_TEXT, TY_ENGINE_ERROR_ROOM);
    if (e->values_room > TY_STACK_KEEP) {
        auto *values = static_cast<void **>(qv_alloc0(TY_ENGINE_VALUES_ROOM * sizeof(void *)));
        if (values != nullptr) {
            qv_free(e->values);
            e->values = values;
            e->values_room = TY_ENGINE_VALUES_ROOM;
            given = 1;
        }
    }
    return given;
}

// --- Parsing ---------------------------------------------------------------------------

int parse_str_ty(void *user, const char *text, ty *g, ty_engine *e)
{
    if (g == nullptr || g->tables == nullptr)
        return 0;
    return parse_str_ty_lri(user, text, g->tables, e);
}

int parse_str_ty_lri(void *user, const char *text, ty_lri *t, ty_engine *e)
{
    clear_ty_stack(e->stack);
    clear_d_string(e->error_text);
    e->status = TY_PARSE_OK;
    clear_stop_request();
    if (t == nullptr || t->table == nullptr || t->lexer == nullptr || text == nullptr)
        return fail(e, TY_PARSE_GRAMMAR, "");
    const table_walk walk(t);
    if (!walk.ok())
        return fail(e, TY_PARSE_GRAMMAR, "");
    const tlex *lexer = t->lexer;
    tlex_token *token = e->token;

    if (!first_token_tlex(token, text, lexer, e->lexer_engine))
        return fail(e, TY_PARSE_LEXICAL, text);
    if (!push_ty_stack(e->stack, 0, nullptr, nullptr))
        return fail(e, TY_PARSE_GRAMMAR, "");
    const char *rest = text;   // the text after the last shifted token
    uint32_t x = token->letter;
    // Reductions between two shifts are bounded for any grammar without cyclic rules
    // (a -> b, b -> a): each pops the stack as it was at the last shift, or climbs a chain
    // of at most every rule in every state. Damaged or cyclic tables would otherwise turn
    // forever, or push empty rules until memory runs out.
    uint64_t reductions = 0;
    const uint64_t reduction_unit = static_cast<uint64_t>(t->nb_rules + 1) * (walk.nb_states() + 1);
    uint64_t reduction_bound = reduction_unit;
    // Empty tokens do not move the reader: a run of them longer than the lexer has states
    // would never end.
    uint32_t empty_tokens = token->length == 0 ? 1 : 0;

    while (x != QV_NONE) {
        const uint32_t s = top_state(e->stack);
        uint32_t kind = 0;
        uint32_t target = 0;
        if (!walk.find(s, x, &kind, &target)) {
            if (x == t->end_letter && walk.type(s) == TY_LRI_ACCEPTING) {
                if (t->accept != nullptr) {
                    pop_n_ty_stack(e->values, 1, e->stack);
                    t->accept(user, e->values);
                    if (stop_requested)
                        return fail_stopped(e);
                }
                return 1;
            }
            return fail_with_rest(e, TY_PARSE_GRAMMAR,
                                  x == t->end_letter
                                      ? "Cannot find a terminal grammar rule to apply.  Current string:\n"
                                      : "Cannot find a grammar rule to apply.  Current string:\n",
                                  rest);
        }
        if (kind == TY_LRI_SHIFT) {
            if (!push_ty_stack(e->stack, x, token, nullptr) || !push_state(e->stack, target))
                return fail(e, TY_PARSE_GRAMMAR, "");
            reductions = 0;
            reduction_bound = reduction_unit * (e->stack->depth + 1);
            rest = token->read;
            if (next_token_tlex(token, lexer, e->lexer_engine)) {
                empty_tokens = token->length == 0 ? empty_tokens + 1 : 0;
                if (empty_tokens > lexer->nb_states + 1)
                    return fail(e, TY_PARSE_LEXICAL, rest);
                x = token->letter;
            } else if (*token->read != '\0') {
                return fail(e, TY_PARSE_LEXICAL, rest);
            } else {
                x = t->end_letter;
            }
            continue;
        }
        if (kind == TY_LRI_GOTO || kind - TY_LRI_REDUCE_BASE >= t->nb_rules) {
            QV_RAISE(QV_ERR_ERROR, "%s", MISSING_TRANSITION);   // a goto on a terminal: a damaged table
            return fail(e, TY_PARSE_GRAMMAR, MISSING_TRANSITION);
        }
        const uint32_t rule = kind - TY_LRI_REDUCE_BASE;
        const uint32_t n = t->lengths[rule];
        if (++reductions > reduction_bound)
            return fail_with_rest(e, TY_PARSE_GRAMMAR, "Cannot find a grammar rule to apply.  Current string:\n",
                                  rest);
        // A rule longer than the stack holds comes only from damaged tables: refuse it before
        // making room for its values.
        if (2ULL * n >= e->stack->depth || !grow_values(e, n + 1) || !pop_n_ty_stack(e->values, n, e->stack))
            return fail(e, TY_PARSE_GRAMMAR, MISSING_TRANSITION);
        void *value = nullptr;
        if (t->no_action[rule] == 0) {
            if (t->functions[rule] != nullptr) {
                value = t->functions[rule](user, e->values);
                if (stop_requested)
                    return fail_stopped(e);
            }
        } else if (n > 0) {
            value = e->values[0];
        }
        const uint32_t below = top_state(e->stack);
        uint32_t goto_kind = 0;
        uint32_t goto_target = 0;
        if (!walk.find(below, t->heads[rule], &goto_kind, &goto_target) || goto_kind != TY_LRI_GOTO) {
            // Going on with the same lookahead could only turn in place: the parse ends here.
            QV_RAISE(QV_ERR_ERROR, "%s", MISSING_TRANSITION);
            return fail(e, TY_PARSE_GRAMMAR, MISSING_TRANSITION);
        }
        // The popped tokens no entry keeps go back for reuse, so a long text needs no more
        // token records than its deepest stack; a head whose value is one keeps it as its token.
        tlex_token *kept = release_popped_ty_stack(e->stack, n, value);
        // An empty rule's head has no first symbol whose references it could keep.
        if (n == 0 && value == nullptr) {
            if (!push_ty_stack(e->stack, t->heads[rule], nullptr, nullptr))
                return fail(e, TY_PARSE_GRAMMAR, "");
            e->stack->tokens[e->stack->depth - 1] = nullptr;
            e->stack->values[e->stack->depth - 1] = nullptr;
        } else if (!push_ty_stack(e->stack, t->heads[rule], nullptr, value)) {
            return fail(e, TY_PARSE_GRAMMAR, "");
        } else if (kept != nullptr) {
            e->stack->tokens[e->stack->depth - 1] = kept;
        }
        if (!push_state(e->stack, goto_target))
            return fail(e, TY_PARSE_GRAMMAR, "");
    }
    return fail(e, TY_PARSE_LEXICAL, rest);
}

uint32_t get_parse_error_tp_ty(const ty_engine *e) { return e->status; }
const char *get_str_at_parse_error_point_ty(const ty_engine *e) { return get_buff_d_string(e->error_text); }

int get_parse_error_message_ty(d_string *message, const ty_engine *e)
{
    if (e->status == TY_PARSE_LEXICAL) {
        sprintf_d_string(message, "Lexer parse error.  Showing string from parse error point:\n\n%s",
                         get_buff_d_string(e->error_text));
        return 1;
    }
    if (e->status == TY_PARSE_GRAMMAR) {
        sprintf_d_string(message, "Grammar parse error:\n\n%s", get_buff_d_string(e->error_text));
        return 1;
    }
    return 0;
}

void set_parse_error_from_callback(const char *text)
{
    stop_message = text != nullptr ? text : "";
    stop_requested = true;
}

void *get_idata_ty_engine(ty_engine *e, ty_lri *t)
{
    if (e->idata == nullptr) {
        if (t->start != nullptr)
            e->idata = t->start(t);
    } else if (t->reset != nullptr) {
        t->reset(e->idata);
    }
    return e->idata;
}

// --- Binding ---------------------------------------------------------------------------

void bind_callbacks_ty(ty *g, uint32_t count, d_strings *names, ty_action *functions)
{
    if (g == nullptr || g->tables == nullptr)
        return;
    ty_lri *t = g->tables;
    std::string used(count, '\0');
    for (uint32_t r = 0; r < t->nb_rules; r++) {
        const char *action = get_at_d_strings(nullptr, t->action_names, r);
        if (action[0] == '\0')
            continue;
        uint32_t k = 0;
        while (k < count && strcmp(get_at_d_strings(nullptr, names, k), action) != 0)
            k++;
        if (k == count) {
            QV_RAISE(QV_ERR_ERROR, "Unable to bind function: \"%s\"\n", action);
            continue;
        }
        t->functions[r] = functions[k];
        used[k] = 1;
    }
    for (uint32_t k = 0; k < count; k++) {
        if (!used[k])
            QV_RAISE(QV_ERR_ERROR, "Could not bind function: \"%s\"\n", get_at_d_strings(nullptr, names, k));
    }
}

void bb_loc_clbk(d_strings *names, ty_action *functions, uint32_t index, const char *name, ty_action function)
{
    set_at_d_strings(names, index, name);
    functions[index] = function;
}

int set_accept_callback_ty(ty *g, ty_action function)
{
    if (g == nullptr || g->tables == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to assign the acceptance callback to ty.");
        return 0;
    }
    g->tables->accept = function;
    return 1;
}
