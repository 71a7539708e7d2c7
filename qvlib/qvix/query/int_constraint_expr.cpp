// int_constraint_expr: compiling the INTCONSTR texts and the actions that build the tree.
// See int_constraint_expr.h.
#include "qvix/query/int_constraint_expr.h"

#include <iterator>
#include <new>

#include "qvix/index/field_mapping.h"
#include "qvix/qlang/query_syntax_compile.h"
#include "qvix/query/rux_int_constraint.h"
#include "qvltk/gramtext.h"
#include "qvltk/lexspec.h"
#include "qvltk/tlex.h"
#include "qvltk/treg.h"
#include "qvltk/ty.h"
#include "qvltk/ty_lri.h"
#include "qvstd/qv_defs.h"

namespace {

// These texts come in through the includes as array initializers and are compiled once for each
// parser object.
const char kLexerText[] =
#include "qvix/qlang/query_syntax/intconstr_lexer.inc"
    ;

const char kGrammarText[] =
#include "qvix/qlang/query_syntax/intconstr_grammar.inc"
    ;

// First reservation for the list of records handed out in one parse. It is not a limit, as take()
// reserves more when needed.
constexpr size_t kHandedOutRoom = 16;
const char kOutOfMemory[] = "out of memory";

// Records the failure in the state as well as in the parser, and returns the null value for the
// action to pass on. parse_int_constraints_expr_parser checks the flag even if the parser reports
// success.
void *fail(intconstr_parser_engine *state)
{
    state->failed = 1;
    set_parse_error_from_callback(kOutOfMemory);
    return nullptr;
}

// A cleared record from the pool, listed so that a failed parse can give it back.
rux_int_constraint *take(intconstr_parser_engine *state, int32_t kind)
{
    try {
        // Room is made before the record is drawn. If the list grew afterwards and threw, the
        // record would be on no list and could not be given back, and the exception would leave
        // through the parser's callbacks.
        state->handed_out.reserve(state->handed_out.size() + 1);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    rux_int_constraint *record = get_constraint_rux_int_constraint_engine(state->pool);
    if (record == nullptr)
        return nullptr;
    state->handed_out.push_back(record);   // room reserved above
    record->kind = kind;
    return record;
}

// Gives callers a string in every case, so number() and the field lookup need no null test of
// their own.
const char *token_text(void *value)
{
    const char *text = value != nullptr ? get_match_string_tlex_token(static_cast<tlex_token *>(value)) : nullptr;
    return text != nullptr ? text : "";
}

// The lexer admits digits only; a number past 32 bits keeps the largest value rather than
// wrapping into a small one.
uint32_t number(void *value)
{
    uint64_t n = 0;
    for (const char *p = token_text(value); *p >= '0' && *p <= '9'; ++p) {
        // n is at most 4294967295 before each step, so the 64-bit product cannot overflow. For
        // 4294967296 it goes from 429496729 to 4294967296 on the last digit, exceeds the limit and
        // yields 4294967295. Without any digit the result is 0.
        n = n * 10 + static_cast<uint64_t>(*p - '0');
        if (n > UINT32_MAX)
            return UINT32_MAX;
    }
    return static_cast<uint32_t>(n);
}

// Common start of the four term actions: a range record with its field set and neither bound
// marked. The caller switches on the bounds it has, and an unmarked one leaves that side open.
rux_int_constraint *leaf(intconstr_parser_engine *state, void *field)
{
    rux_int_constraint *record = take(state, RUX_INT_RANGE);
    if (record == nullptr)
        return nullptr;
    // The mapping is the one given to the current parse; without it the field stays QV_NONE and
    // the parse still goes on.
    record->field = state->mapping != nullptr ? get_int_field_id_field_mapping(token_text(field), state->mapping)
                                              : QV_NONE;
    return record;
}

void *new_equals_term_callback_int_constraints_expr_parser(void *user, void **values)
{
    auto *state = static_cast<intconstr_parser_engine *>(user);
    rux_int_constraint *record = leaf(state, values[1]);
    if (record == nullptr)
        return fail(state);
    // Equality is a range whose ends coincide: the value 7 gives lower 7 and upper 7, both marked
    // as present.
    record->has_lower = record->has_upper = 1;
    record->lower = record->upper = number(values[3]);
    return record;
}

void *new_min_term_callback_int_constraints_expr_parser(void *user, void **values)
{
    auto *state = static_cast<intconstr_parser_engine *>(user);
    rux_int_constraint *record = leaf(state, values[1]);
    if (record == nullptr)
        return fail(state);
    // Only the lower flag is set. The flag, not the value, tells a bound of 0 from no bound at
    // all.
    record->has_lower = 1;
    record->lower = number(values[4]);
    return record;
}

void *new_max_term_callback_int_constraints_expr_parser(void *user, void **values)
{
    auto *state = static_cast<intconstr_parser_engine *>(user);
    rux_int_constraint *record = leaf(state, values[1]);
    if (record == nullptr)
        return fail(state);
    record->has_upper = 1;
    // The number sits at position 5 here and at 4 in the minimum rule, so these indexes follow the
    // grammar text and must change with it.
    record->upper = number(values[5]);
    return record;
}

void *new_range_term_callback_int_constraints_expr_parser(void *user, void **values)
{
    auto *state = static_cast<intconstr_parser_engine *>(user);
    rux_int_constraint *record = leaf(state, values[1]);
    if (record == nullptr)
        return fail(state);
    record->has_lower = record->has_upper = 1;
    record->lower = number(values[4]);
    record->upper = number(values[6]);   // a minimum above the maximum stays as written
    return record;
}

// Makes a record of the given kind around one child. If linking fails, the new record is already
// on the handed-out list, as is the child, so both are given back when the parse ends.
void *with_child(intconstr_parser_engine *state, int32_t kind, void *child)
{
    rux_int_constraint *record = take(state, kind);
    if (record == nullptr || add_child_rux_int_constraint(record, static_cast<rux_int_constraint *>(child)) == 0)
        return fail(state);
    return record;
}

void *new_not_expr_callback_int_constraints_expr_parser(void *user, void **values)
{
    return with_child(static_cast<intconstr_parser_engine *>(user), RUX_INT_NOT, values[3]);
}

void *new_unknown_callback_int_constraints_expr_parser(void *user, void **values)
{
    // The range kind is a placeholder for a list whose operator is not yet applied. One of the two
    // set_unknown actions below overwrites it with AND or OR.
    return with_child(static_cast<intconstr_parser_engine *>(user), RUX_INT_RANGE, values[1]);
}

void *add_child_callback_int_constraints_expr_parser(void *user, void **values)
{
    // Returns the same list, so further operands are appended to one flat record instead of
    // nesting pairs: three operands of an AND become three children of one record.
    auto *list = static_cast<rux_int_constraint *>(values[0]);
    if (add_child_rux_int_constraint(list, static_cast<rux_int_constraint *>(values[2])) == 0)
        return fail(static_cast<intconstr_parser_engine *>(user));
    return list;
}

// Only the kind changes; the children gathered so far stay in place. Nothing is allocated, so this
// action and its OR twin cannot run out of memory.
void *set_unknown_to_and_expr_callback_int_constraints_expr_parser(void *, void **values)
{
    auto *list = static_cast<rux_int_constraint *>(values[2]);
    list->kind = RUX_INT_AND;
    return list;
}

void *set_unknown_to_or_expr_callback_int_constraints_expr_parser(void *, void **values)
{
    auto *list = static_cast<rux_int_constraint *>(values[2]);
    list->kind = RUX_INT_OR;
    return list;
}

void *accept_callback_int_constraints_expr_parser(void *user, void **values)
{
    // The root is kept in the state because the caller of the parse gets only a status from the
    // grammar engine.
    static_cast<intconstr_parser_engine *>(user)->root = static_cast<rux_int_constraint *>(values[0]);
    return nullptr;
}

// Names used by the grammar text, each paired with its function. The accept function is handed
// over separately when the syntax is compiled.
const query_syntax_action kActions[] = {
    {"set_unknown_to_and_expr_callback_int_constraints_expr_parser",
     set_unknown_to_and_expr_callback_int_constraints_expr_parser},
    {"set_unknown_to_or_expr_callback_int_constraints_expr_parser",
     set_unknown_to_or_expr_callback_int_constraints_expr_parser},
    {"new_not_expr_callback_int_constraints_expr_parser", new_not_expr_callback_int_constraints_expr_parser},
    {"new_unknown_callback_int_constraints_expr_parser", new_unknown_callback_int_constraints_expr_parser},
    {"add_child_callback_int_constraints_expr_parser", add_child_callback_int_constraints_expr_parser},
    {"new_equals_term_callback_int_constraints_expr_parser", new_equals_term_callback_int_constraints_expr_parser},
    {"new_min_term_callback_int_constraints_expr_parser", new_min_term_callback_int_constraints_expr_parser},
    {"new_max_term_callback_int_constraints_expr_parser", new_max_term_callback_int_constraints_expr_parser},
    {"new_range_term_callback_int_constraints_expr_parser", new_range_term_callback_int_constraints_expr_parser},
};

}   // namespace

int_constraints_expr_parser *init_int_constraints_expr_parser()
{
    // The braces set both pointers to null, so the cleanup after a failed compile does not read
    // indeterminate values.
    auto *parser = new (std::nothrow) int_constraints_expr_parser{};
    if (parser == nullptr)
        return nullptr;
    if (compile_query_syntax(&parser->lexer, &parser->grammar, kLexerText, kGrammarText, kActions,
                             std::size(kActions), accept_callback_int_constraints_expr_parser) == 0) {
        free_int_constraints_expr_parser(parser);
        return nullptr;
    }
    return parser;
}

void free_int_constraints_expr_parser(int_constraints_expr_parser *parser)
{
    if (parser == nullptr)
        return;
    free_query_syntax(parser->lexer, parser->grammar);
    delete parser;
}

// The pool is borrowed: it must outlive this state, and freeing the state leaves it alone. Several
// parses may use one state, but only one after another.
intconstr_parser_engine *init_int_constraints_expr_parser_engine(rux_int_constraint_engine *pool)
{
    if (pool == nullptr)
        return nullptr;
    intconstr_parser_engine *state = nullptr;
    try {
        state = new intconstr_parser_engine{};
        state->handed_out.reserve(kHandedOutRoom);
    } catch (const std::bad_alloc &) {
        // Reached when either allocation throws. state is still null if the first one did, and
        // deleting null does nothing.
        delete state;
        return nullptr;
    }
    state->pool = pool;
    if ((state->grammar = init_ty_engine()) == nullptr) {
        // Plain delete, because the free function hands the grammar engine on without testing it.
        delete state;
        return nullptr;
    }
    return state;
}

void free_int_constraints_expr_parser_engine(intconstr_parser_engine *state)
{
    if (state == nullptr)
        return;
    rm_ty_engine(state->grammar, 0);
    delete state;
}

rux_int_constraint *parse_int_constraints_expr_parser(int_constraints_expr_parser *parser,
                                                      intconstr_parser_engine *state, const char *text,
                                                      const field_mapping *mapping)
{
    if (parser == nullptr || parser->grammar == nullptr || state == nullptr || text == nullptr)
        return nullptr;
    // Everything a former parse left is reset first: leaf() reads the mapping during the parse,
    // and an old root or failure flag would distort the verdict below. Clearing the list keeps its
    // capacity for reuse.
    state->root = nullptr;
    state->mapping = mapping;
    state->failed = 0;
    state->handed_out.clear();
    const int parsed = parse_str_ty(state, text, parser->grammar, state->grammar);
    rux_int_constraint *root = state->root;
    // All three tests are needed: the text must be accepted, no action may have failed, and a root
    // must have been delivered.
    if (parsed != 1 || state->failed != 0 || root == nullptr) {
        // Each record is on the list itself, so none is given back through its parent.
        for (rux_int_constraint *record : state->handed_out)
            release_constraint_rux_int_constraint_engine(state->pool, record, 0);
        root = nullptr;
    }
    // On success the records now belong to the caller, who has to return them to the pool.
    // Forgetting them here keeps a later failed parse from releasing a tree still in use.
    state->handed_out.clear();
    state->root = nullptr;
    // The mapping belongs to the caller and may be gone before the next parse, so no pointer to it
    // is kept.
    state->mapping = nullptr;
    return root;
}
