// li_parse_rule: the operator lexer and grammar texts, the grammar's actions, the parse state
// and its trigger pool, and the flattening of trigger trees. See li_parse_rule.h.
#include "qvkowa/li_build/li_parse_rule.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "qvkowa/li_build/li_builder.h"
#include "qvkowa/li_build/li_builder_engine.h"
#include "qvkowa/li_build/li_repository.h"
#include "qvkowa/li_build/li_rule.h"
#include "qvkowa/li_build/li_term_compile.h"
#include "qvltk/gramtext.h"
#include "qvltk/lang_support.h"
#include "qvltk/lexspec.h"
#include "qvltk/tlex.h"
#include "qvltk/ty.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "zade/stacks.h"

namespace {

// A quoted string is read as one token, whatever it holds: \" and "" stand for a double
// quote inside it, so that a string holding quotes reaches the grammar as one argument. The
// token keeps the text as written; the actions unescape it (unescape_quoted_li_rules).
// Between rules of one match length the earlier wins, so the keywords come first.
const char kLexerText[] =
    "[0,\"AND\",\"AND\",0]\n"
    "[0,\"OR\",\"OR\",0]\n"
    "[0,\"ALIGNED\",\"ALIGNED\",0]\n"
    "[0,\"SENT\",\"SENT\",0]\n"
    "[0,/SENT_[0-9]+/,\"SENT\",0]\n"
    "[0,/SENTSTART_[0-9]+/,\"SENTSTART\",0]\n"
    "[0,/SENTEND_[0-9]+/,\"SENTEND\",0]\n"
    "[0,\"PARA\",\"PARA\",0]\n"
    "[0,\"ORD\",\"ORD\",0]\n"
    "[0,\"REMOVE_ITEM\",\"REMOVE_ITEM\",0]\n"
    "[0,/DIST_[0-9]+/,\"DIST\",0]\n"
    "[0,/ORDDIST_[0-9]+/,\"ORDDIST\",0]\n"
    "[0,\"MATCH\",\"MATCH\",0]\n"
    "[0,\"BEFORE\",\"BEFORE\",0]\n"
    "[0,\"AFTER\",\"AFTER\",0]\n"
    "[0,\"NOT\",\"NOT\",0]\n"
    "[0,\"UNLESS\",\"UNLESS\",0]\n"
    "[0,\"(\",\"OPEN_PARENTH\",0]\n"
    "[0,\")\",\"CLOSE_PARENTH\",0]\n"
    "[0,/[ \t\n]+/,\"__ignore\",0]\n"
    "[0,\",\",\"COMMA\",0]\n"
    "[0,\"_\",\"__ignore\",4]\n"
    "[4,/[^\\\\=:<> \\t\\n\\/\\r]+(?:\\\\[^=:<> \\t\\n\\r]+(?:=\"[^\"]+\")?)?/,\"FIELD\",5]\n"
    "[4,/\\/[^\\\\: \\t\\n\\r]+/,\"FIELD\",5]\n"
    "[5,\":\\\"\",\"__ignore\",1]\n"
    "[0,\"\\\"\",\"__ignore\",1]\n"
    "[1,/(?:[^\\\\\"]|\\\\[^\"]|\\\\\"|\"\")*/,\"QUOTED_STRING_ELEM\",2]\n"
    "[2,\"\\\"\",\"__ignore\",0]\n";

// The position of a symbol in its production is its index in the action's values: in "( AND
// arg_lst )" the operator is values[1] and the list values[2]. Reordering a production therefore
// means changing its action too. ALIGNED takes a list of its own, quoted_arg_lst, so no operator
// can be nested in it. REMOVE_ITEM stands only in front of a whole rule.
const char kGrammarText[] =
    "#ROOT ::= rule\n"
    "rule ::= op_rule {op_rule_tty}\n"
    "rule ::= REMOVE_ITEM QUOTED_STRING_ELEM op_rule {remove_item_tty}\n"
    "op_rule ::= and_rule\n"
    "op_rule ::= dist_rule\n"
    "op_rule ::= or_rule\n"
    "op_rule ::= aligned_rule\n"
    "op_rule ::= sent_rule\n"
    "op_rule ::= sentstart_rule\n"
    "op_rule ::= sentend_rule\n"
    "op_rule ::= para_rule\n"
    "op_rule ::= ord_rule\n"
    "op_rule ::= orddist_rule\n"
    "op_rule ::= before_rule\n"
    "op_rule ::= after_rule\n"
    "op_rule ::= not_rule\n"
    "op_rule ::= unless_rule\n"
    "and_rule ::= OPEN_PARENTH AND arg_lst CLOSE_PARENTH {and_rule_tty}\n"
    "or_rule ::= OPEN_PARENTH OR arg_lst CLOSE_PARENTH {or_rule_tty}\n"
    "dist_rule ::= OPEN_PARENTH DIST arg_lst CLOSE_PARENTH {dist_rule_tty}\n"
    "orddist_rule ::= OPEN_PARENTH ORDDIST arg_lst CLOSE_PARENTH {orddist_rule_tty}\n"
    "aligned_rule ::= OPEN_PARENTH ALIGNED quoted_arg_lst CLOSE_PARENTH {aligned_rule_tty}\n"
    "sent_rule ::= OPEN_PARENTH SENT arg_lst CLOSE_PARENTH {sent_rule_tty}\n"
    "sentstart_rule ::= OPEN_PARENTH SENTSTART arg_lst CLOSE_PARENTH {sentstart_rule_tty}\n"
    "sentend_rule ::= OPEN_PARENTH SENTEND arg_lst CLOSE_PARENTH {sentend_rule_tty}\n"
    "para_rule ::= OPEN_PARENTH PARA arg_lst CLOSE_PARENTH {para_rule_tty}\n"
    "ord_rule ::= OPEN_PARENTH ORD arg_lst CLOSE_PARENTH {ord_rule_tty}\n"
    "before_rule ::= OPEN_PARENTH BEFORE arg_lst CLOSE_PARENTH {before_rule_tty}\n"
    "after_rule ::= OPEN_PARENTH AFTER arg_lst CLOSE_PARENTH {after_rule_tty}\n"
    "not_rule ::= OPEN_PARENTH NOT arg_lst CLOSE_PARENTH {not_rule_tty}\n"
    "unless_rule ::= OPEN_PARENTH UNLESS arg_lst CLOSE_PARENTH {unless_rule_tty}\n"
    "arg_lst ::= arg arg_lst {combine_args_tty}\n"
    "arg_lst ::= arg\n"
    "arg ::= COMMA QUOTED_STRING_ELEM {string_arg_tty}\n"
    "arg ::= COMMA FIELD QUOTED_STRING_ELEM {field_string_arg_tty}\n"
    "arg ::= COMMA op_rule {comma_arg_tty}\n"
    "quoted_arg_lst ::= quoted_arg quoted_arg_lst {combine_args_tty}\n"
    "quoted_arg_lst ::= quoted_arg\n"
    "quoted_arg ::= COMMA QUOTED_STRING_ELEM {string_arg_tty}\n"
    "quoted_arg ::= COMMA FIELD QUOTED_STRING_ELEM {field_string_arg_tty}\n";

// Each name must be spelled as between the braces of kGrammarText, since the functions are
// attached to the grammar by name.
const lang_action kActions[LI_PARSE_NB_ACTIONS] = {
    {"and_rule_tty", and_rule_tty},
    {"aligned_rule_tty", aligned_rule_tty},
    {"sent_rule_tty", sent_rule_tty},
    {"sentstart_rule_tty", sentstart_rule_tty},
    {"sentend_rule_tty", sentend_rule_tty},
    {"para_rule_tty", para_rule_tty},
    {"ord_rule_tty", ord_rule_tty},
    {"or_rule_tty", or_rule_tty},
    {"dist_rule_tty", dist_rule_tty},
    {"orddist_rule_tty", orddist_rule_tty},
    {"before_rule_tty", before_rule_tty},
    {"after_rule_tty", after_rule_tty},
    {"not_rule_tty", not_rule_tty},
    {"unless_rule_tty", unless_rule_tty},
    {"op_rule_tty", op_rule_tty},
    {"remove_item_tty", remove_item_tty},
    {"string_arg_tty", string_arg_tty},
    {"field_string_arg_tty", field_string_arg_tty},
    {"comma_arg_tty", comma_arg_tty},
    {"combine_args_tty", combine_args_tty},
};

// The indexes are written out by hand, 0 to 19. If LI_PARSE_NB_ACTIONS grows and this list does
// not, the last names are null pointers.
const char *const kActionNames[LI_PARSE_NB_ACTIONS] = {
    kActions[0].name,  kActions[1].name,  kActions[2].name,  kActions[3].name,  kActions[4].name,
    kActions[5].name,  kActions[6].name,  kActions[7].name,  kActions[8].name,  kActions[9].name,
    kActions[10].name, kActions[11].name, kActions[12].name, kActions[13].name, kActions[14].name,
    kActions[15].name, kActions[16].name, kActions[17].name, kActions[18].name, kActions[19].name,
};

const char kOutOfMemory[] = "Not enough memory for the rule's triggers";

li_parse_rule_idata *state_of(void *user) { return static_cast<li_parse_rule_idata *>(user); }

// The text of a token value, borrowed from the token. A missing token or text reads as "", so
// callers can compare and scan the result without testing it.
const char *text_of(void *value)
{
    const char *text = value != nullptr ? get_match_string_tlex_token(static_cast<tlex_token *>(value)) : nullptr;
    return text != nullptr ? text : "";
}

// A trigger from the pool, emptied; null (and the parse stopped) without memory.
li_trigger *fresh(li_parse_rule_idata *state)
{
    li_trigger *t = state != nullptr ? new_trigger_li_parse_trigger_set(state->pool) : nullptr;
    if (t == nullptr) {
        set_parse_error_from_callback(kOutOfMemory);
        return nullptr;
    }
    // The pool may hand back a trigger that was used before, and it does not empty it; without
    // this the new operations would follow the old ones.
    clear_li_trigger(t);
    return t;
}

// Pushes open, the operand when there is one, the nested place of inner and close; null
// (and the parse stopped) when a value is missing or memory ran out.
void *bracket(void *user, void *inner, uint32_t open, bool has_operand, uint32_t operand, uint32_t close)
{
    li_parse_rule_idata *state = state_of(user);
    if (inner == nullptr) {
        set_parse_error_from_callback(kOutOfMemory);
        return nullptr;
    }
    li_trigger *t = fresh(state);
    if (t == nullptr)
        return nullptr;
    // For (DIST_5, ...) the trigger becomes LI_TOP_START_DIST, 5, LI_TRIGGER_LONG_END,
    // LI_TOP_END_DIST, with inner as its nested trigger 0. Once a push fails, ok stays false and
    // the later pushes are skipped.
    bool ok = push_op_li_trigger(t, open) != 0;
    if (has_operand)
        ok = ok && push_op_li_trigger(t, operand) != 0;
    ok = ok && push_trigger_li_trigger(t, static_cast<li_trigger *>(inner)) != 0;
    ok = ok && push_op_li_trigger(t, close) != 0;
    if (!ok) {
        set_parse_error_from_callback(kOutOfMemory);
        return nullptr;
    }
    return t;
}

// N of a numbered operator: the number after "NAME_", else the operator's default.
uint32_t number_of(void *token, const char *name, uint32_t fallback)
{
    const char *text = text_of(token);
    const size_t n = std::strlen(name);
    // With name "SENT", the text "SENT_3" has '_' at index 4 and gives 3, while a plain "SENT"
    // ends there and gives the fallback.
    if (std::strncmp(text, name, n) != 0 || text[n] != '_')
        return fallback;
    return static_cast<uint32_t>(std::strtoul(text + n + 1, nullptr, 10));
}

void *string_argument(void *user, const char *raw, const char *fields)
{
    li_parse_rule_idata *state = state_of(user);
    li_trigger *t = fresh(state);
    if (t == nullptr)
        return nullptr;
    std::string text;
    // The token still holds the string as written, so it is unescaped before either matcher sees
    // it. fields is null for an argument written without a field.
    unescape_quoted_li_rules(&text, raw);
    if (state->coref != 0)
        match_coref_string_to_li_trigger(t, text.c_str(), fields, state->builder, state->engine, state);
    else
        match_string_to_li_trigger(t, text.c_str(), fields, state->builder, state->engine, state);
    return t;
}

// Recognises the pair made by combine_args_tty by its shape alone: two nested places and no other
// operation. A trigger made by bracket starts with its opening code and has at least three
// operations, so it is never taken for a list.
bool is_list_trigger(const li_trigger *t)
{
    if (t == nullptr || t->nb_ops != 2 || t->nb_nested != 2)
        return false;
    const int32_t *ops = get_pointer_dl_tab(t->ops);
    return static_cast<uint32_t>(ops[0]) == LI_TRIGGER_LONG_END && static_cast<uint32_t>(ops[1]) == LI_TRIGGER_LONG_END;
}

li_trigger *nested_at(const li_trigger *t, uint32_t k)
{
    return static_cast<li_trigger *>(get_at_dp_tab(t->nested, k));
}


// Appends the operations of the tree at root to segment, depth first, each nested place
// replaced by its trigger's operations. Before the program part an operand is never read
// as a code, and every OR set number gets the offset; from the program's 7 on, letters are
// copied as they stand. 1, or 0 without memory.
int copy_tree(li_trigger *segment, li_trigger *root, li_parse_rule_idata *state, int32_t offset, bool *program)
{
    // Three stacks move in step, one entry per open trigger: the trigger, its next operation and
    // its next nested place. They belong to the parse state and are shared by all walks, so one
    // walk must end before another starts. They are cleared here because a walk that ran out of
    // memory leaves its entries behind.
    pstack *triggers = state->walk_triggers;
    lstack *op_positions = state->walk_ops;
    lstack *nested_positions = state->walk_nested;
    clear_pstack(triggers);
    clear_lstack(op_positions);
    clear_lstack(nested_positions);
    if (root == nullptr)
        return 1;
    if (!push_pstack(triggers, root) || !push_lstack(op_positions, 0) || !push_lstack(nested_positions, 0))
        return 0;
    while (!eopstack(triggers)) {
        const li_trigger *t = static_cast<const li_trigger *>(top_pstack(triggers));
        uint32_t op = static_cast<uint32_t>(top_lstack(op_positions));
        // This trigger is finished. Its parent's positions were moved past the nested place before
        // the descent, so after the pops the parent goes on with its next operation.
        if (op >= t->nb_ops) {
            pop_pstack(triggers);
            pop_lstack(op_positions);
            pop_lstack(nested_positions);
            continue;
        }
        const int32_t *ops = get_pointer_dl_tab(t->ops);
        const uint32_t letter = static_cast<uint32_t>(ops[op]);
        if (*program) {
            if (!push_op_li_trigger(segment, letter))
                return 0;
            set_top_lstack(op_positions, static_cast<int32_t>(op + 1));
            continue;
        }
        if (letter == LI_TRIGGER_LONG_END) {
            // The k-th LI_TRIGGER_LONG_END of a trigger stands for its nested trigger k. Both
            // positions are advanced before inner is pushed, because afterwards the tops of the
            // stacks belong to inner. A place without a trigger adds nothing to the segment.
            const uint32_t k = static_cast<uint32_t>(top_lstack(nested_positions));
            set_top_lstack(op_positions, static_cast<int32_t>(op + 1));
            set_top_lstack(nested_positions, static_cast<int32_t>(k + 1));
            li_trigger *inner = k < t->nb_nested ? nested_at(t, k) : nullptr;
            if (inner != nullptr &&
                (!push_pstack(triggers, inner) || !push_lstack(op_positions, 0) || !push_lstack(nested_positions, 0)))
                return 0;
            continue;
        }
        if (!push_op_li_trigger(segment, letter))
            return 0;
        if (letter == LI_TOP_SET_PROG_POINTER) {
            *program = true;
        } else if (li_top_takes_operand(letter) && op + 1 < t->nb_ops) {
            // The operand is copied together with its code, so a distance or set number that
            // happens to equal LI_TRIGGER_LONG_END is not mistaken for a nested place. With offset
            // 10, LI_TOP_START_RTN 2 is written as LI_TOP_START_RTN 12; other operands keep their
            // value.
            uint32_t operand = static_cast<uint32_t>(ops[op + 1]);
            if (letter == LI_TOP_START_RTN)
                operand = static_cast<uint32_t>(static_cast<int64_t>(operand) + offset);
            if (!push_op_li_trigger(segment, operand))
                return 0;
            op++;
        }
        // op was already raised by one if an operand was copied, so this steps over one or two
        // operations.
        set_top_lstack(op_positions, static_cast<int32_t>(op + 1));
    }
    return 1;
}

// Copies the operations only, not the nested triggers, which suits a source that copy_tree has
// already flattened.
int append_ops(li_trigger *target, const li_trigger *source)
{
    const int32_t *ops = get_pointer_dl_tab(source->ops);
    for (uint32_t k = 0; k < source->nb_ops; k++)
        if (!push_op_li_trigger(target, static_cast<uint32_t>(ops[k])))
            return 0;
    return 1;
}

// One alternative as its own segment 18 n ... 19 n, nested into target.
int add_alternative(li_trigger *target, li_trigger *alternative, li_parse_rule_idata *state, int32_t offset,
                    uint32_t set)
{
    // set comes with the offset already added, while copy_tree adds it to the OR sets referred to
    // inside the alternative. The program flag starts false for each alternative, so a program in
    // one does not change how the next is read. target gains one nested place per alternative.
    li_trigger *segment = new_trigger_li_parse_trigger_set(state->pool);
    if (segment == nullptr)
        return 0;
    clear_li_trigger(segment);
    bool program = false;
    return push_op_li_trigger(segment, LI_TOP_CF_RTN_HEAD) && push_op_li_trigger(segment, set) &&
           copy_tree(segment, alternative, state, offset, &program) &&
           push_op_li_trigger(segment, LI_TOP_CF_RTN_TAIL) && push_op_li_trigger(segment, set) &&
           push_trigger_li_trigger(target, segment);
}

void release_pool_triggers(li_parse_trigger_set *pool)
{
    // The loop runs over every trigger made, not only those in use, as the pool owns them all.
    // Afterwards each pointer to a pool trigger is dead, including the parse state's top and the
    // entries of alternative_sets.
    for (uint32_t k = 0; k < pool->nb_made; k++) {
        rm_li_trigger(static_cast<li_trigger *>(get_at_dp_tab(pool->triggers, k)), pool->owner);
        call_set_at_dp_tab(pool->triggers, k, nullptr);
    }
    pool->nb_made = 0;
    pool->nb_used = 0;
}

}   // namespace

// Texts.

const char *get_lexer_text_li_rules() { return kLexerText; }
const char *get_grammar_text_li_rules() { return kGrammarText; }
const char *const *get_action_names_li_rules() { return kActionNames; }

// Turns a\"b""c\d into a"b"c\d. An escape that is kept is copied as a pair, so in \\"" the second
// backslash does not escape the quote after it: the result is \\". A lone backslash at the end of
// the text is copied as it is. Null raw gives an empty string and 1.
int unescape_quoted_li_rules(std::string *out, const char *raw)
{
    if (out == nullptr)
        return 0;
    out->clear();
    if (raw == nullptr)
        return 1;
    for (const char *p = raw; *p != '\0'; p++) {
        if (p[0] == '\\' && p[1] == '"') {
            out->push_back('"');
            p++;
        } else if (p[0] == '\\' && p[1] != '\0') {
            // Any other escape stays as written, for the term compilers that read it.
            out->push_back(p[0]);
            out->push_back(p[1]);
            p++;
        } else if (p[0] == '"' && p[1] == '"') {
            out->push_back('"');
            p++;
        } else {
            out->push_back(*p);
        }
    }
    return 1;
}

// Building.

tlex *build_tlex_li(treg_engine *engine)
{
    if (engine == nullptr)
        return nullptr;
    return string_to_tlex_obj(kLexerText, engine);
}

ty *build_ty_li_rules(treg_engine *engine)
{
    if (engine == nullptr)
        return nullptr;
    // The lexer is shared through the repository: the first call builds and stores it, later calls
    // only add a use. Every path reaches lang_compile_grammar with exactly one use to give away,
    // so the lexer must not be released here afterwards.
    li_repository *repository = get_li_repository();
    tlex *lexer = nullptr;
    if (repository != nullptr && repository->lexer != nullptr) {
        lexer = repository->lexer;
        lexer->count++;   // ours while the grammar is built
    } else {
        lexer = build_tlex_li(engine);   // comes with our use
        if (lexer == nullptr)
            return nullptr;
        if (repository != nullptr) {
            repository->lexer = lexer;
            lexer->count++;   // the repository's use
        }
    }
    ty *grammar = lang_compile_grammar(kGrammarText, lexer, engine);   // takes our use
    // A grammar without tables has nothing to attach actions to and is handed back as it is, so a
    // result that is not null does not yet mean a grammar with its actions in place.
    if (grammar == nullptr || grammar->tables == nullptr)
        return grammar;
    for (const lang_action &action : kActions)
        map_callback_to_name_ty_lri(grammar->tables, action.name, action.function);
    return grammar;
}

void set_ty_li_rules_callbacks(ty *grammar)
{
    if (grammar == nullptr)
        return;
    lang_bind_actions(grammar, kActions, LI_PARSE_NB_ACTIONS, nullptr);
}

// Pool.

li_parse_trigger_set *init_li_parse_trigger_set()
{
    // The zeroed block gives owner 0, count 0 and an empty pool; triggers are made one by one on
    // demand.
    auto *pool = static_cast<li_parse_trigger_set *>(qv_alloc0(sizeof(li_parse_trigger_set)));
    if (pool == nullptr)
        return nullptr;
    pool->triggers = init_dp_tab(LI_PARSE_FIRST_CAPACITY);
    if (pool->triggers == nullptr) {
        qv_free(pool);
        return nullptr;
    }
    return pool;
}

li_trigger *new_trigger_li_parse_trigger_set(li_parse_trigger_set *pool)
{
    if (pool == nullptr)
        return nullptr;
    // nb_used never exceeds nb_made: slots below nb_used are handed out, slots from there up to
    // nb_made hold triggers ready for reuse. The contents are left as they were, so callers clear
    // what they get.
    if (pool->nb_used < pool->nb_made)
        return static_cast<li_trigger *>(get_at_dp_tab(pool->triggers, pool->nb_used++));
    li_trigger *t = init_li_trigger();
    if (t == nullptr)
        return nullptr;
    // The trigger takes the pool's owner tag because release_pool_triggers passes that tag to
    // rm_li_trigger. Changing the pool's owner later would leave its existing triggers with the
    // old tag.
    t->owner = pool->owner;
    if (call_set_at_dp_tab(pool->triggers, pool->nb_made, t) == nullptr) {
        // The pool has no record of a trigger it could not store, so it is released here or it
        // would leak.
        rm_li_trigger(t, t->owner);
        return nullptr;
    }
    pool->nb_made++;
    pool->nb_used++;
    return t;
}

void rm_li_parse_trigger_set(li_parse_trigger_set *pool, uint32_t owner)
{
    if (pool == nullptr || pool->owner != owner)
        return;
    // Another holder remains, so only the count drops and the triggers stay valid. On the last use
    // they go with the pool, whoever still points to them.
    if (pool->count >= 2) {
        pool->count--;
        return;
    }
    release_pool_triggers(pool);
    free_dp_tab(pool->triggers);
    qv_free(pool);
}

// Parse state.

li_parse_rule_idata *init_li_parse_rule_idata()
{
    auto *state = static_cast<li_parse_rule_idata *>(qv_alloc0(sizeof(li_parse_rule_idata)));
    if (state == nullptr)
        return nullptr;
    // The grammar is borrowed from the repository, which is why rm_li_parse_rule_idata does not
    // release it. It is also not among the members tested below, so a state can be made without a
    // grammar.
    state->grammar = get_ty_rule_li_repository();
    state->parser = init_ty_engine();
    state->concept_name = init_d_string(LI_PARSE_FIRST_CAPACITY);
    state->pool = init_li_parse_trigger_set();
    state->alternative_sets = init_dp_tab(LI_PARSE_FIRST_CAPACITY);
    state->walk_triggers = init_pstack(LI_PARSE_FIRST_CAPACITY);
    state->walk_ops = init_lstack(LI_PARSE_FIRST_CAPACITY);
    state->walk_nested = init_lstack(LI_PARSE_FIRST_CAPACITY);
    if (state->parser == nullptr || state->concept_name == nullptr || state->pool == nullptr ||
        state->alternative_sets == nullptr || state->walk_triggers == nullptr || state->walk_ops == nullptr ||
        state->walk_nested == nullptr) {
        // The block was zeroed, so members that could not be made are null and owner is 0; passing
        // the state's own tag lets the ordinary release take back whatever was made.
        rm_li_parse_rule_idata(state, state->owner);
        return nullptr;
    }
    return state;
}

int clear_li_parse_rule_idata(li_parse_rule_idata *state)
{
    if (QV_FAILED(state != nullptr))
        return 0;
    // Triggers are released rather than kept for reuse. top and alternative_sets point into the
    // pool, so they have to be reset along with it. The walk stacks need nothing here, as
    // copy_tree clears them at its start.
    release_pool_triggers(state->pool);
    state->grammar = get_ty_rule_li_repository();
    state->top = nullptr;
    clear_dp_tab(state->alternative_sets);
    state->nb_alternative_sets = 0;
    state->named = 0;
    state->kind = 0;
    return 1;
}

void rm_li_parse_rule_idata(li_parse_rule_idata *state, uint32_t owner)
{
    if (state == nullptr || state->owner != owner)
        return;
    if (state->count >= 2) {
        state->count--;
        return;
    }
    // The parser and the pool are released under their own owner tags, since the tag given here
    // need not match theirs. The entries of alternative_sets are pool triggers, so only the table
    // itself is freed.
    free_d_string(state->concept_name);
    if (state->parser != nullptr)
        rm_ty_engine(state->parser, state->parser->owner);
    if (state->pool != nullptr)
        rm_li_parse_trigger_set(state->pool, state->pool->owner);
    free_pstack(state->walk_triggers);
    free_lstack(state->walk_ops);
    free_lstack(state->walk_nested);
    free_dp_tab(state->alternative_sets);
    qv_free(state);
}

// The result belongs to the pool and is valid until the state is cleared or released.
li_trigger *get_top_trigger_li_parse_rule_idata(const li_parse_rule_idata *state)
{
    return state != nullptr ? state->top : nullptr;
}

// Flattening.

int flatten_trigger_li_trigger(li_trigger *target, li_trigger *root, li_parse_rule_idata *state, int32_t offset,
                               int32_t alternative)
{
    if (QV_FAILED(target != nullptr && state != nullptr))
        return 0;
    // target is emptied before root is read, so it must not be part of root's tree. When memory
    // runs out later, it may be left partly filled.
    clear_li_trigger(target);
    if (alternative == LI_PARSE_NO_ALTERNATIVE) {
        // The tree is first written to a pool trigger and then appended, so target receives flat
        // operations without nested places, and nothing at all if the walk fails.
        li_trigger *segment = new_trigger_li_parse_trigger_set(state->pool);
        if (segment == nullptr)
            return 0;
        clear_li_trigger(segment);
        bool program = false;
        return copy_tree(segment, root, state, offset, &program) && append_ops(target, segment) ? 1 : 0;
    }
    // alternative counts from 0 but sets from 1. With offset 10, entry 0 of alternative_sets
    // becomes set 11, the same number copy_tree writes for a reference made as LI_TOP_START_RTN 1.
    const uint32_t set = static_cast<uint32_t>(static_cast<int64_t>(alternative) + 1 + offset);
    li_trigger *rest = root;
    // The arguments of (OR,"a","b","c") arrive as the pair (a, (b, c)). The loop takes a, then b,
    // and leaves c for the call after it. An OR with one argument has no pair, so it skips the
    // loop and gives one segment.
    while (is_list_trigger(rest)) {
        if (!add_alternative(target, nested_at(rest, 0), state, offset, set))
            return 0;
        rest = nested_at(rest, 1);
    }
    return add_alternative(target, rest, state, offset, set);
}

// Actions.

void *and_rule_tty(void *user, void **values)
{
    return bracket(user, values[2], LI_TOP_START_AND, false, 0, LI_TOP_END_AND);
}

void *aligned_rule_tty(void *user, void **values)
{
    return bracket(user, values[2], LI_TOP_START_ALIGNED, false, 0, LI_TOP_END_ALIGNED);
}

void *sent_rule_tty(void *user, void **values)
{
    const uint32_t n = number_of(values[1], "SENT", 1);
    // SENT, SENT_0 and SENT_1 all take the form without a number; SENT_3 gives LI_TOP_START_SENTN
    // 3 ... LI_TOP_END_SENTN.
    if (n < 2)
        return bracket(user, values[2], LI_TOP_START_SENT, false, 0, LI_TOP_END_SENT);
    return bracket(user, values[2], LI_TOP_START_SENTN, true, n, LI_TOP_END_SENTN);
}

void *sentstart_rule_tty(void *user, void **values)
{
    return bracket(user, values[2], LI_TOP_START_SENTSTART, true, number_of(values[1], "SENTSTART", 0),
                   LI_TOP_END_SENTSTART);
}

void *sentend_rule_tty(void *user, void **values)
{
    return bracket(user, values[2], LI_TOP_START_SENTEND, true, number_of(values[1], "SENTEND", 0), LI_TOP_END_SENTEND);
}

void *para_rule_tty(void *user, void **values)
{
    li_parse_rule_idata *state = state_of(user);
    // The flag is set on the builder while parsing, as soon as a PARA is reduced, and stays set
    // even if the rest of the rule fails.
    if (state->builder != nullptr)
        set_para_flag_li_builder(state->builder, 1);
    return bracket(user, values[2], LI_TOP_START_PARA, false, 0, LI_TOP_END_PARA);
}

void *ord_rule_tty(void *user, void **values)
{
    return bracket(user, values[2], LI_TOP_START_ORD, false, 0, LI_TOP_END_ORD);
}

// The arguments are not nested in the result: they are put aside in alternative_sets, and the
// trigger only refers to them by number. Inner operators are reduced first, so in
// (OR,"a",(OR,"b","c")) the inner OR is set 1 at index 0 and the outer one set 2 at index 1. Each
// set is flattened by its own call of flatten_trigger_li_trigger.
void *or_rule_tty(void *user, void **values)
{
    li_parse_rule_idata *state = state_of(user);
    if (values[2] == nullptr) {
        set_parse_error_from_callback(kOutOfMemory);
        return nullptr;
    }
    li_trigger *t = fresh(state);
    if (t == nullptr)
        return nullptr;
    if (call_set_at_dp_tab(state->alternative_sets, state->nb_alternative_sets, values[2]) == nullptr ||
        !push_op_li_trigger(t, LI_TOP_START_RTN) || !push_op_li_trigger(t, state->nb_alternative_sets + 1)) {
        set_parse_error_from_callback(kOutOfMemory);
        return nullptr;
    }
    // The count rises only after the table entry and both operations are in place, so a failed OR
    // uses up no number.
    state->nb_alternative_sets++;
    state->or_unless = 1;
    return t;
}

void *dist_rule_tty(void *user, void **values)
{
    return bracket(user, values[2], LI_TOP_START_DIST, true, number_of(values[1], "DIST", 0), LI_TOP_END_DIST);
}

void *orddist_rule_tty(void *user, void **values)
{
    return bracket(user, values[2], LI_TOP_START_ORDDIST, true, number_of(values[1], "ORDDIST", 0), LI_TOP_END_ORDDIST);
}

void *before_rule_tty(void *user, void **values)
{
    return bracket(user, values[2], LI_START_BEFORE, false, 0, LI_END_BEFORE);
}

void *after_rule_tty(void *user, void **values)
{
    return bracket(user, values[2], LI_START_AFTER, false, 0, LI_END_AFTER);
}

void *not_rule_tty(void *user, void **values)
{
    return bracket(user, values[2], LI_START_NOT, false, 0, LI_END_NOT);
}

void *unless_rule_tty(void *user, void **values)
{
    // Raises the same flag as an OR, but the arguments stay nested between the brackets and no
    // alternative set is made.
    state_of(user)->or_unless = 1;
    return bracket(user, values[2], LI_START_UNLESS, false, 0, LI_END_UNLESS);
}

void *op_rule_tty(void *user, void **values)
{
    // This action belongs to "rule ::= op_rule" only, so nested operators do not pass here and top
    // is the trigger of the whole rule.
    state_of(user)->top = static_cast<li_trigger *>(values[0]);
    return values[0];
}

void *remove_item_tty(void *user, void **values)
{
    li_parse_rule_idata *state = state_of(user);
    if (values[2] == nullptr) {
        set_parse_error_from_callback(kOutOfMemory);
        return nullptr;
    }
    li_trigger *t = fresh(state);
    if (t == nullptr)
        return nullptr;
    std::string item;
    unescape_quoted_li_rules(&item, text_of(values[1]));
    // Without a builder the item's letter is 0. The result reads LI_TOP_REMOVE_ITEM, letter, then
    // the nested rule.
    const uint32_t letter = state->builder != nullptr ? get_letter_li_builder(state->builder, item.c_str()) : 0;
    if (!push_op_li_trigger(t, LI_TOP_REMOVE_ITEM) || !push_op_li_trigger(t, letter) ||
        !push_trigger_li_trigger(t, static_cast<li_trigger *>(values[2]))) {
        set_parse_error_from_callback(kOutOfMemory);
        return nullptr;
    }
    // The production with REMOVE_ITEM does not run op_rule_tty, so top has to be set here.
    state->top = t;
    return t;
}

void *string_arg_tty(void *user, void **values) { return string_argument(user, text_of(values[1]), nullptr); }

void *field_string_arg_tty(void *user, void **values)
{
    // For _title:"cat" the lexer drops the underscore, the colon and the quotes, so values[1] is
    // title and values[2] is cat.
    return string_argument(user, text_of(values[2]), text_of(values[1]));
}

// values[0] is the comma. The nested operator's trigger passes up unchanged; a null one is caught
// by combine_args_tty or by the enclosing operator.
void *comma_arg_tty(void *, void **values) { return values[1]; }

void *combine_args_tty(void *user, void **values)
{
    li_parse_rule_idata *state = state_of(user);
    if (values[0] == nullptr || values[1] == nullptr) {
        set_parse_error_from_callback(kOutOfMemory);
        return nullptr;
    }
    li_trigger *t = fresh(state);
    if (t == nullptr)
        return nullptr;
    // The first argument goes in as nested trigger 0 and the rest of the list as 1.
    // is_list_trigger and the loop in flatten_trigger_li_trigger depend on this order and on there
    // being no other operation here.
    if (!push_trigger_li_trigger(t, static_cast<li_trigger *>(values[0])) ||
        !push_trigger_li_trigger(t, static_cast<li_trigger *>(values[1]))) {
        set_parse_error_from_callback(kOutOfMemory);
        return nullptr;
    }
    return t;
}

li_parse_rule_idata *get_li_parse_rule_idata(li_builder_engine *engine)
{
    if (engine == nullptr)
        return nullptr;
    // The state is made on first use and kept by the engine, so the result is borrowed. rm_parse
    // is set only once there is a state to release; after a failure parse stays null and the next
    // call tries again.
    if (engine->parse == nullptr) {
        engine->parse = init_li_parse_rule_idata();
        if (engine->parse != nullptr)
            engine->rm_parse = [](li_parse_rule_idata *state) { rm_li_parse_rule_idata(state, state->owner); };
    }
    return engine->parse;
}
