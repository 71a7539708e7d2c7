// nxml_xpath: the XPath-subset lexer and grammar texts, their repository, and the step
// actions that evaluate an expression over a document. See nxml_xpath.h.
#include "qvltk/nxml_xpath.h"

#include <strings.h>

#include <cstring>
#include <vector>

#include "qvltk/gramtext.h"
#include "qvltk/lang_support.h"
#include "qvltk/nxml.h"
#include "qvltk/nxml_fields.h"
#include "qvltk/nxml_parse.h"
#include "qvltk/nxml_xpath_syntax.h"
#include "qvltk/lexspec.h"
#include "qvltk/parse_repository.h"
#include "qvltk/tlex.h"
#include "qvltk/treg.h"
#include "qvltk/ty.h"
#include "qvltk/ty_lri.h"
#include "qvmemd/mem.h"
#include "qvstd/c_numbers.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/dt_ntree.h"
#include "zade/hash_string.h"

namespace {

// No state skips blanks: an expression holds none. "//" is known only at the start and
// after "]"; a sign reaches the grammar only inside the number after an operator.
const char kLexerText[] =
    "[0,\"/\",\"ONESLASH\",1]\n"
    "[0,\"//\",\"TWOSLASH\",1]\n"
    "[0,\"[\",\"OPENB\",3]\n"
    "[1,/[a-zA-Z0-9\\-_]+(?:\\:[a-zA-Z0-9.\\-_]+)?/,\"QNAME\",2]\n"
    "[1,\"*\",\"STAR\",1]\n"
    "[2,\"/\",\"ONESLASH\",1]\n"
    "[2,\"[\",\"OPENB\",3]\n"
    "[3,/[a-zA-Z0-9\\-_]+(?:\\:[a-zA-Z0-9.\\-_:]+)?/,\"QNAME\",5]\n"
    "[3,\"@\",\"AT\",4]\n"
    "[4,\"*\",\"STAR\",8]\n"
    "[4,/[a-zA-Z0-9\\-_]+(?:\\:[a-zA-Z0-9.\\-_:]+)?/,\"QNAME\",8]\n"
    "[8,\"]\",\"CLOSEB\",0]\n"
    "[8,\"=\",\"EQUAL\",9]\n"
    "[9,\"'\",\"__ignore\",10]\n"
    "[9,\"\\\"\",\"__ignore\",12]\n"
    "[10,/[a-zA-Z0-9.\\-_:]+(?:\\:[a-zA-Z0-9.\\-_:]+)?/,\"ATTRVAL\",11]\n"
    "[11,\"'\",\"__ignore\",7]\n"
    "[12,/[a-zA-Z0-9.\\-_:]+(?:\\:[a-zA-Z0-9.\\-_:]+)?/,\"ATTRVAL\",13]\n"
    "[13,\"\\\"\",\"__ignore\",7]\n"
    "[5,\"()\",\"PAREN\",5]\n"
    "[5,\"]\",\"CLOSEB\",0]\n"
    "[5,/(?:>|<|<=|>=|=)/,\"COMPOP\",6]\n"
    "[5,/(?:\\+|\\-)/,\"PLUSORMINUS\",6]\n"
    "[6, /(?:\\+|\\-)?(?:[0-9]+|\\.[0-9]+(?:[eE]?[+-]?[0-9]+)|[0-9]+\\.[0-9]+(?:[eE]?[+-]?[0-9]+)?)/,"
    "\"NUMERICLITERAL\",7]\n"
    "[7,\"]\",\"CLOSEB\",0]\n";

// Each step rule ends in an action that replaces the query's current set, so the steps have to run
// in reading order. "/a/b[2]" runs add_simple_elem for a, add_simple_elem for b, then
// combine_elem_and_index for 2, and uses three sets. The actions read their operands by place in
// the rule, counted from 0, so adding or removing a symbol here shifts the values[] indexes in the
// matching function.
const char kGrammarText[] =
    "#ROOT ::= xpath_expr\n"
    "xpath_expr ::= elem_seq {xpath_expr_rule_xpty}\n"
    "elem_seq ::= elem_seq elem\n"
    "elem_seq ::= elem\n"
    "elem ::= elem OPENB QNAME CLOSEB {combine_elem_and_index_xpty}\n"
    "elem ::= elem OPENB QNAME PAREN CLOSEB {combine_elem_and_paren_xpty}\n"
    "elem ::= elem OPENB QNAME PAREN COMPOP NUMERICLITERAL CLOSEB {combine_elem_paren_cmpop_xpty}\n"
    "elem ::= elem OPENB QNAME PAREN PLUSORMINUS NUMERICLITERAL CLOSEB {combine_elem_paren_plusorminus_xpty}\n"
    "elem ::= elem OPENB AT QNAME CLOSEB {combine_simple_elem_and_at_op_xpty}\n"
    "elem ::= elem OPENB AT QNAME EQUAL ATTRVAL CLOSEB {combine_simple_elem_at_op_and_attrval_xpty}\n"
    "elem ::= elem OPENB AT STAR CLOSEB {combine_elem_at_star_xpty}\n"
    "elem ::= elem OPENB QNAME COMPOP NUMERICLITERAL CLOSEB {combine_simple_elem_and_cmp_op_xpty}\n"
    "elem ::= elem OPENB QNAME COMPOP PLUSORMINUS NUMERICLITERAL CLOSEB "
    "{combine_simple_elem_cmp_plusminus_op_xpty}\n"
    "elem ::= simple_elem\n"
    "elem ::= ONESLASH STAR {add_star_elem_xpty}\n"
    "elem ::= TWOSLASH STAR {add_star_elem_xpty}\n"
    "simple_elem ::= ONESLASH QNAME {add_simple_elem_xpty}\n"
    "simple_elem ::= TWOSLASH QNAME {add_all_elem_xpty}\n";

// The checker's grammar: the same rules without the signed comparison, which the lexer
// never lets apply.
const char kCheckGrammarText[] =
    "#ROOT ::= xpath_expr\n"
    "xpath_expr ::= elem_seq {xpath_expr_rule_syntax_xpty}\n"
    "elem_seq ::= elem_seq elem\n"
    "elem_seq ::= elem\n"
    "elem ::= elem OPENB QNAME CLOSEB {combine_elem_and_index_syntax_xpty}\n"
    "elem ::= elem OPENB QNAME PAREN CLOSEB {combine_elem_and_paren_syntax_xpty}\n"
    "elem ::= elem OPENB QNAME PAREN COMPOP NUMERICLITERAL CLOSEB {combine_elem_paren_cmpop_syntax_xpty}\n"
    "elem ::= elem OPENB QNAME PAREN PLUSORMINUS NUMERICLITERAL CLOSEB "
    "{combine_elem_paren_plusorminus_syntax_xpty}\n"
    "elem ::= elem OPENB AT QNAME CLOSEB {combine_simple_elem_and_at_op_syntax_xpty}\n"
    "elem ::= elem OPENB AT QNAME EQUAL ATTRVAL CLOSEB {combine_simple_elem_at_op_and_attrval_syntax_xpty}\n"
    "elem ::= elem OPENB AT STAR CLOSEB {combine_elem_at_star_syntax_xpty}\n"
    "elem ::= elem OPENB QNAME COMPOP NUMERICLITERAL CLOSEB {combine_simple_elem_and_cmp_op_syntax_xpty}\n"
    "elem ::= simple_elem\n"
    "elem ::= ONESLASH STAR {add_star_elem_syntax_xpty}\n"
    "elem ::= TWOSLASH STAR {add_star_elem_syntax_xpty}\n"
    "simple_elem ::= ONESLASH QNAME {add_simple_elem_syntax_xpty}\n"
    "simple_elem ::= TWOSLASH QNAME {add_all_elem_syntax_xpty}\n";

// Process-wide and unlocked: creation and deletion belong to start-up and shut-down.
nxml_xpath_repository *g_repository = nullptr;
// Counts successful creations not yet undone by a deletion. Outside create_ and delete_,
// g_repository is non-null exactly while this is above 0.
uint32_t g_creations = 0;

// Declared ahead because build_ty_nxml_xpath needs it, while the action table it reads has to
// follow the step functions.
void bind_step_actions(ty *grammar);

} // namespace

// The two texts name different actions (the checker's end in _syntax_xpty), so a grammar compiled
// from one cannot be bound with the table of the other.
const char *get_grammar_text_nxml_xpath(bool check) { return check ? kCheckGrammarText : kGrammarText; }

// Compiles a new lexer on each call and stores it nowhere; get_tlex_nxml_xpath is the one that
// shares it through the repository.
tlex *build_tlex_nxml_xpath(treg_engine *engine)
{
    if (engine == nullptr)
        return nullptr;
    return string_to_tlex_obj(kLexerText, engine);
}

// Whichever way the lexer is obtained, the caller gets one use of it to hand on or release. With a
// repository the first successful call compiles and stores the lexer and later calls add a use to
// it; without one, each call compiles a private lexer. The engine matters only when something has
// to be compiled.
tlex *get_tlex_nxml_xpath(treg_engine *engine)
{
    nxml_xpath_repository *repository = g_repository;
    if (repository != nullptr && repository->lexer != nullptr) {
        repository->lexer->count++;   // the caller's use
        return repository->lexer;
    }
    tlex *lexer = build_tlex_nxml_xpath(engine);   // comes with the caller's use
    if (lexer != nullptr && repository != nullptr) {
        repository->lexer = lexer;
        lexer->count++;   // the repository's use
    }
    return lexer;
}

// The caller gets one use of the new grammar and releases it with rm_ty, whether or not the
// repository kept it too. This compiles a grammar on each call, even when one is stored already,
// so parse_str_nxml_xpath looks in the repository first.
ty *build_ty_nxml_xpath(treg_engine *engine)
{
    if (engine == nullptr)
        return nullptr;
    // The lexer's use goes to lang_compile_grammar with the call; nothing here keeps the pointer
    // or releases it afterwards.
    ty *grammar = lang_compile_grammar(kGrammarText, get_tlex_nxml_xpath(engine), engine);
    if (grammar == nullptr)
        return nullptr;
    // Bound before the grammar is stored below, so that nobody borrowing it from the repository
    // finds one without its actions.
    bind_step_actions(grammar);
    nxml_xpath_repository *repository = g_repository;
    // A grammar already stored stays in place, since parses may be borrowing it; the new one then
    // belongs to the caller alone.
    if (repository != nullptr && repository->grammar == nullptr) {
        repository->grammar = grammar;
        // The repository's use beside the caller's: a new grammar's count 0 is one holder.
        grammar->count = grammar->count == 0 ? 2 : grammar->count + 1;
    }
    return grammar;
}

// The zeroed record is a valid start: count 0 stands for one holder, owner 0 is what the release
// calls here pass, and the null members are what the builders test before they store a lexer or a
// grammar.
nxml_xpath_repository *init_nxml_xpath_repository()
{
    return static_cast<nxml_xpath_repository *>(qv_alloc0(sizeof(nxml_xpath_repository)));
}

// Gives back one use. A record with a different owner value is left untouched, so a caller passing
// the wrong owner releases nothing.
void rm_nxml_xpath_repository(nxml_xpath_repository *repository, int32_t owner)
{
    if (repository == nullptr || repository->owner != owner)
        return;
    // Counts 0 and 1 both mean a single holder, so only from 2 upwards does another holder remain
    // and the record survive.
    if (repository->count >= 2) {
        repository->count--;
        return;
    }
    rm_ty(repository->check_grammar, 0);
    rm_ty(repository->grammar, 0);
    rm_tlex(repository->lexer, 0);
    qv_free(repository);
}

// Only the first successful call builds; later ones just count. It ends with both grammars in
// place or with nothing: on failure the half-built record is released, the pointer is null again
// and 0 is returned.
int create_nxml_xpath_repository()
{
    if (g_creations == 0) {
        g_repository = init_nxml_xpath_repository();
        if (g_repository == nullptr)
            return 0;
        // Needed for compiling only, and released below once both grammars exist; parses bring the
        // engine of their own nxml_xpath_engine.
        treg_engine *engine = init_treg_engine();
        // The built-in languages' expression grammar is lent so that none is built again.
        parse_repository *languages = get_parse_repository();
        if (engine != nullptr && languages != nullptr && languages->ty_regex != nullptr)
            set_ty_treg_engine(engine, languages->ty_regex);
        // Published first: the grammar builder finds the lexer it stores there.
        ty *grammar = engine != nullptr ? build_ty_nxml_xpath(engine) : nullptr;
        // The pointer is only compared with null after this, which works because the grammar lives
        // on through the use stored in the repository.
        rm_ty(grammar, 0);   // the repository keeps its own use
        // The checkers' grammar, built once here: checkers borrow it instead of building theirs.
        if (grammar != nullptr)
            g_repository->check_grammar = build_ty_nxml_xpath_syntax(engine);
        rm_treg_engine(engine, 0);
        // A missing engine ends up here too, because grammar is then null.
        if (grammar == nullptr || g_repository->check_grammar == nullptr) {
            rm_nxml_xpath_repository(g_repository, 0);
            g_repository = nullptr;
            return 0;
        }
    }
    // Reached on success only, so a failed call needs no matching delete_ and the next call tries
    // to build again.
    g_creations++;
    return 1;
}

// Pairs with create_: after two creations the first deletion lowers the count to 1 and keeps
// everything, and the second releases the repository. No parse may still be running at that point,
// because parses borrow the grammar without a use of their own.
int delete_nxml_xpath_repository()
{
    if (g_creations == 0)
        return 0;
    if (--g_creations == 0) {
        rm_nxml_xpath_repository(g_repository, 0);
        g_repository = nullptr;
    }
    return 1;
}

nxml_xpath_repository *get_nxml_xpath_repository() { return g_repository; }

// Predicate numbers.

bool read_decimal_nxml_xpath(const char *text, int64_t *value)
{
    // The result tells whether a digit was read, but *value is written in both cases, so value
    // must not be null and a caller that ignores the result still gets a defined number.
    bool digits = false;
    *value = c_atol_saturated(text, &digits);
    return digits;
}

// Sets.

nxml_xpath_node *init_nxml_xpath_node()
{
    // A set owns its table but not the nodes in it, which belong to the document. Its length is
    // nb, not the table's size.
    auto *set = static_cast<nxml_xpath_node *>(qv_alloc0(sizeof(nxml_xpath_node)));
    if (set == nullptr)
        return nullptr;
    set->elements = init_dp_tab(10);
    if (set->elements == nullptr) {
        qv_free(set);
        return nullptr;
    }
    return set;
}

void rm_nxml_xpath_node(nxml_xpath_node *set, int32_t owner)
{
    if (set == nullptr || set->owner != owner)
        return;
    // As with the other counted records here, 0 and 1 both mean one holder.
    if (set->count >= 2) {
        set->count--;
        return;
    }
    free_dp_tab(set->elements);
    qv_free(set);
}

void clear_nxml_xpath_node(nxml_xpath_node *set)
{
    // Only the length is reset. The old pointers stay in the table past nb, so a reader has to
    // check nb before it looks at an entry, even at entry 0.
    if (set != nullptr)
        set->nb = 0;
}

// Hands out the query's sets in order and makes a new one only when all made so far are in use,
// keeping nb_used <= nb_made. After "/a/b[2]" three sets exist; a following "/a" takes the first
// again and leaves two waiting. The query owns the set, so callers must not release it, and its
// contents last only until the next parse.
nxml_xpath_node *new_nxml_xpath_node(nxml_xpath *query)
{
    if (query == nullptr)
        return nullptr;
    if (query->nb_used < query->nb_made) {
        auto *set = static_cast<nxml_xpath_node *>(get_at_dp_tab(query->sets, query->nb_used));
        query->nb_used++;
        clear_nxml_xpath_node(set);
        return set;
    }
    nxml_xpath_node *set = init_nxml_xpath_node();
    if (set == nullptr)
        return nullptr;
    // A set that could not be entered in the table would be out of reach of rm_nxml_xpath, so it
    // is released at once and the counters stay as they were.
    if (call_set_at_dp_tab(query->sets, query->nb_made, set) == nullptr) {
        rm_nxml_xpath_node(set, 0);
        return nullptr;
    }
    query->nb_made++;
    query->nb_used++;
    return set;
}

// Engines.

nxml_xpath_engine *init_nxml_xpath_engine()
{
    auto *engine = static_cast<nxml_xpath_engine *>(qv_alloc0(sizeof(nxml_xpath_engine)));
    if (engine == nullptr)
        return nullptr;
    // An engine is handed out only with its regex engine, so parse_str_nxml_xpath can use that
    // member without testing it.
    engine->regex = init_treg_engine();
    if (engine->regex == nullptr) {
        qv_free(engine);
        return nullptr;
    }
    return engine;
}

void clear_nxml_xpath_engine(nxml_xpath_engine *engine) { (void)engine; }

// Queries keep a plain pointer to the engine of their last parse and count no use for it, so they
// do not keep the engine alive.
void rm_nxml_xpath_engine(nxml_xpath_engine *engine, int32_t owner)
{
    if (engine == nullptr || engine->owner != owner)
        return;
    if (engine->count >= 2) {
        engine->count--;
        return;
    }
    rm_treg_engine(engine->regex, 0);
    qv_free(engine);
}

// Queries.

nxml_xpath *init_nxml_xpath()
{
    auto *query = static_cast<nxml_xpath *>(qv_alloc0(sizeof(nxml_xpath)));
    if (query == nullptr)
        return nullptr;
    // The scratch string is shared by the predicate steps, each of which overwrites it, so its
    // text is good only until the next attribute or child value is read.
    query->scratch = init_d_string(100);
    query->sets = init_dp_tab(100);
    if (query->scratch == nullptr || query->sets == nullptr) {
        free_d_string(query->scratch);
        free_dp_tab(query->sets);
        qv_free(query);
        return nullptr;
    }
    return query;
}

// The sets stay made: the next parse takes them again before making any.
void clear_nxml_xpath(nxml_xpath *query)
{
    if (query == nullptr)
        return;
    // The document stays set, so several expressions can be run over it one after the other.
    // Results of the previous parse have to be read before this, because the next steps refill the
    // same sets.
    query->nb_used = 0;
    query->current = nullptr;
    query->failed = false;
}

void rm_nxml_xpath(nxml_xpath *query, int32_t owner)
{
    if (query == nullptr || query->owner != owner)
        return;
    if (query->count >= 2) {
        query->count--;
        return;
    }
    // Runs to nb_made and not nb_used: a short last parse may have used fewer sets than an earlier
    // one made.
    for (uint32_t i = 0; i < query->nb_made; i++)
        rm_nxml_xpath_node(static_cast<nxml_xpath_node *>(get_at_dp_tab(query->sets, i)), 0);
    // Gives back the query's use only. Element pointers taken from the query stay valid afterwards
    // only if somebody else still holds the document.
    rm_nxml_doc(query->doc, 0);
    free_dp_tab(query->sets);
    free_d_string(query->scratch);
    qv_free(query);
}

namespace {

// A document's use count: 0 and 1 both mean one holder.
void hold_doc(nxml_doc *doc) { doc->count = doc->count == 0 ? 2 : doc->count + 1; }

} // namespace

// The query takes a use of its own, so the caller keeps its use and releases it separately. A null
// document raises an error and leaves the present one in place.
void set_nxml_doc_nxml_xpath(nxml_xpath *query, nxml_doc *doc)
{
    if (query == nullptr)
        return;
    if (doc == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "NXML_DOC is invalid");
        return;
    }
    // Taken before the old document is released, because both may be the same one. With a count of
    // 1 the order here gives 2 and then 1; the reverse would free the document and then store the
    // dead pointer.
    hold_doc(doc);
    rm_nxml_doc(query->doc, 0);
    query->doc = doc;
}

// Parses into a new document and swaps it in only on success, so an unreadable file leaves the
// query with the document it had. The parse engine lives only for this call.
void set_xml_file_nxml_xpath(nxml_xpath *query, const char *path)
{
    if (query == nullptr || path == nullptr)
        return;
    nxml_engine *engine = init_nxml_engine();
    nxml_doc *doc = init_nxml_doc();
    if (engine != nullptr && doc != nullptr) {
        if (parse_doc_from_file_nxml(doc, path, engine) == 1) {
            rm_nxml_doc(query->doc, 0);
            query->doc = doc;   // the new document's one use is the query's
            doc = nullptr;
        } else {
            // The engine's own message is preferred; the path alone is reported when there is no
            // memory for the message or the engine has none to give.
            d_string *message = init_d_string(100);
            if (message != nullptr && get_parse_error_message_nxml(message, engine) == 1)
                QV_RAISE(QV_ERR_ERROR, "%s", get_buff_d_string(message));
            else
                QV_RAISE(QV_ERR_ERROR, "Unable to parse the document %s", path);
            free_d_string(message);
        }
    }
    // After a success doc is null here, since the query took it over; after a failure this
    // releases the partly built document.
    rm_nxml_doc(doc, 0);
    rm_nxml_engine(engine, 0);
}

// Evaluation happens during the parse itself: the grammar's actions receive the query as their
// user pointer and leave the selection in query->current. Threads may share the grammar but not a
// query, since its sets, scratch string and flags are rewritten by each parse.
int parse_str_nxml_xpath(nxml_xpath *query, const char *expression, nxml_xpath_engine *engine)
{
    if (query == nullptr || expression == nullptr || engine == nullptr)
        return 0;
    // The repository's grammar is borrowed without touching its use count: threads parse
    // with it at once, and the repository outlives their parses.
    nxml_xpath_repository *repository = g_repository;
    ty *shared = repository != nullptr ? repository->grammar : nullptr;
    // Without a repository this builds a private grammar that lasts for one parse, which is costly
    // when many expressions are run. If a repository exists but holds no grammar, the builder
    // stores the new one there, and the release below drops only the caller's use.
    ty *own = shared == nullptr ? build_ty_nxml_xpath(engine->regex) : nullptr;
    ty *grammar = shared != nullptr ? shared : own;
    clear_nxml_xpath(query);   // no selection of an earlier parse survives a failed one
    if (grammar == nullptr)
        return 0;
    // Borrowed: no use is counted and rm_nxml_xpath does not release it.
    query->engine = engine;
    int result = parse_str_ty(query, expression, grammar, get_ty_engine_treg_engine(engine->regex));
    rm_ty(own, 0);
    if (query->failed) {
        query->current = nullptr;   // a step lost elements: its selection would be wrong
        result = 0;
    }
    return result;
}

uint32_t get_nxml_xpath_nb_elems(const nxml_xpath *query)
{
    if (query == nullptr || query->current == nullptr)
        return 0;
    const nxml_xpath_node *set = query->current;
    // nb is tested before entry 0 because a reused set that stayed empty still holds a pointer
    // from an earlier parse there.
    if (set->nb > 0 && query->doc != nullptr && get_at_dp_tab(set->elements, 0) != nullptr &&
        get_at_dp_tab(set->elements, 0) == get_top_element_nxml_doc(query->doc))
        return 1;
    return set->nb;
}

// Null has two meanings: i is past the end, or the entry is an empty one standing for a data node.
// A loop must therefore run to the count and not stop at the first null.
dt_ntree_node *get_ith_elem_xpath(const nxml_xpath *query, uint32_t i)
{
    if (query == nullptr || query->current == nullptr || i >= query->current->nb)
        return nullptr;
    return static_cast<dt_ntree_node *>(get_at_dp_tab(query->current->elements, i));
}

void get_data_nxml_xpath(d_string *out, nxml_xpath *query)
{
    (void)out;
    (void)query;
}

int get_xpath_element_data_with_char_pos_nxml(d_string *out, nxml_doc *doc, dt_ntree_node *element,
                                              uint32_t *nb_anchors, dl_tab *anchors, uint32_t *nb_positions,
                                              dl_tab *positions, tokenizer_o *tokenizer, hash_string *tags,
                                              const char *name, d_strings *list, uint32_t *nb_list,
                                              const char *marker, const char *separator)
{
    (void)name;   // no caller selects by it
    // Empty entries of a selection arrive here as null and give no text.
    if (element == nullptr)
        return 0;
    // A name found in tags excludes the element as a whole. The same table goes on to the subtree
    // walk, and a null table excludes nothing.
    if (tags != nullptr && element->name != nullptr && last_c_d_string(element->name) > 0 &&
        get_info_hash_string(get_buff_d_string(element->name), tags) != QV_NONE)
        return 0;
    return get_subtree_data_with_char_pos_nxml(out, doc, element, nb_anchors, anchors, nb_positions, positions,
                                               tokenizer, tags, list, nb_list, marker, separator);
}

// Joins the texts of the selected elements with the separator, keeping positions and anchors in
// step. Positions start afresh, but anchors are appended after the *nb_anchors pairs already
// present, so the caller has to set that count before the call. Returns 1 only when some element
// gave text.
int get_nxml_xpath_data_with_char_pos_and_separtor(d_string *out, nxml_xpath *query, uint32_t *nb_anchors,
                                                   dl_tab *anchors, uint32_t *nb_positions, dl_tab *positions,
                                                   tokenizer_o *tokenizer, hash_string *tags,
                                                   const char *separator)
{
    if (out == nullptr || query == nullptr || query->current == nullptr)
        return 0;
    if (nb_positions != nullptr)
        *nb_positions = 0;
    clear_d_string(out);
    const bool with_positions = positions != nullptr && nb_positions != nullptr;
    // Anchors also need a tokenizer; without one they are left out even if the caller passed a
    // table.
    const bool with_anchors = anchors != nullptr && nb_anchors != nullptr && tokenizer != nullptr;
    const uint32_t n = get_nxml_xpath_nb_elems(query);
    uint32_t m = 0;   // tokens of the separator
    // Counted once up front, since the same separator is inserted each time and adds the same
    // number of anchors.
    if (with_anchors && separator != nullptr) {
        token *t = getToken_tokenizer_o(tokenizer);
        for (token *at = t != nullptr ? first_token_tokenizer_o(tokenizer, t, separator) : nullptr; at != nullptr;
             at = next_token_tokenizer_o(tokenizer, t, separator))
            m++;
        if (t != nullptr)
            rmToken_tokenizer_o(tokenizer, t, 0);
    }
    // Each element's positions and anchors are gathered only when the caller asked for them:
    // the element walk zeroes the tables it is given.
    d_string *text = init_d_string(1000);
    dl_tab *own_positions = with_positions ? init_dl_tab(1000) : nullptr;
    dl_tab *own_anchors = with_anchors ? init_dl_tab(100) : nullptr;
    bool ok = text != nullptr && (!with_positions || own_positions != nullptr) &&
              (!with_anchors || own_anchors != nullptr);
    uint32_t written_positions = 0;
    bool written = false;
    for (uint32_t i = 0; ok && i < n; i++) {
        uint32_t np = 0;
        uint32_t na = 0;
        if (get_xpath_element_data_with_char_pos_nxml(
                text, query->doc, get_ith_elem_xpath(query, i), with_anchors ? &na : nullptr, own_anchors,
                with_positions ? &np : nullptr, own_positions, with_anchors ? tokenizer : nullptr, tags, nullptr,
                nullptr, nullptr, nullptr, separator) != 1 ||
            last_c_d_string(text) == 0)
            continue;
        // Tests what was written and not the index, so elements without text leave no stray
        // separators: "a", "" and "c" joined with "|" give "a|c".
        if (written) {
            // Separator bytes come from no place in the document, so each repeats the position of
            // the last byte before it. "ab" and "cd" joined by one blank give the positions of a,
            // b, b, c, d: five entries for five bytes.
            const int32_t last = written_positions > 0 ? get_at_dl_tab(positions, written_positions - 1) : 0;
            strcat_d_string(out, separator != nullptr ? separator : "");
            for (const char *p = separator; with_positions && p != nullptr && *p != '\0'; p++)
                set_at_dl_tab(positions, written_positions++, last);
            if (with_anchors && *nb_anchors > 0) {
                // An anchor is a pair of numbers, so entry 2 * n - 1 is the second number of the
                // last pair. Each separator token gets an empty pair there: after (10, 14) it is
                // (14, 14).
                const int32_t e = get_at_dl_tab(anchors, 2 * *nb_anchors - 1);
                for (uint32_t j = 0; j < m; j++) {
                    set_at_dl_tab(anchors, 2 * *nb_anchors, e);
                    set_at_dl_tab(anchors, 2 * *nb_anchors + 1, e);
                    (*nb_anchors)++;
                }
            }
        }
        strcat_d_string(out, get_buff_d_string(text));
        if (with_positions) {
            ok = lcpy_from_to_dl_tab(positions, written_positions, np, own_positions->values) == 1;
            written_positions += np;
        }
        if (with_anchors && ok) {
            // Offsets and lengths are doubled because the counts are in pairs while the table
            // holds single numbers.
            ok = lcpy_from_to_dl_tab(anchors, 2 * *nb_anchors, 2 * na, own_anchors->values) == 1;
            if (ok)
                *nb_anchors += na;
        }
        written = true;
    }
    // Published only here, so the caller never sees a position count for text that is cleared
    // below.
    if (with_positions)
        *nb_positions = ok ? written_positions : 0;
    free_d_string(text);
    free_dl_tab(own_positions);
    free_dl_tab(own_anchors);
    if (!ok) {
        clear_d_string(out);   // a table that could not grow: no text without its positions
        return 0;
    }
    return written ? 1 : 0;
}

// Steps. Each takes a fresh set and makes it current, also when it stays empty.
namespace {

// Valid only for places in a rule that hold a token. The place of an elem holds an action's result
// instead, so the index passed in has to match the rule's text.
const char *text_of(void *value) { return get_match_string_tlex_token(static_cast<tlex_token *>(value)); }
nxml_xpath *query_of(void *user) { return static_cast<nxml_xpath *>(user); }

// Entries may be null, so callers test for that before asking.
bool is_element(const dt_ntree_node *node) { return get_tp_nxml_element(node) == NXML_TP_ELEMENT; }

// A table that could not grow fails the parse: an entry left out would change the selection.
void add_to_set(nxml_xpath *query, nxml_xpath_node *set, dt_ntree_node *element)
{
    // A null element is a legal entry standing for a data node, so success is judged by the
    // table's size instead of by the value stored. nb grows only after the entry is known to be
    // there.
    call_set_at_dp_tab(set->elements, set->nb, element);
    if (get_size_buff_dp_tab(set->elements) <= set->nb) {
        query->failed = true;
        return;
    }
    set->nb++;
}

// i has to be below nb; past it the table may hold leftovers of an earlier parse. The result may
// be null.
dt_ntree_node *at(const nxml_xpath_node *set, uint32_t i)
{
    return static_cast<dt_ntree_node *>(get_at_dp_tab(set->elements, i));
}

// The fresh set of a step and the set it reads (null on the first step or without memory).
struct step {
    nxml_xpath *query;
    // Null only before any step has made a set. An empty set is different: it means that the steps
    // so far matched nothing.
    nxml_xpath_node *from;
    nxml_xpath_node *to;
};

step begin_step(void *user)
{
    nxml_xpath *query = query_of(user);
    // The current set is read before it is replaced. The new set is a different one, so a step can
    // read from while it fills to.
    step s{query, query->current, new_nxml_xpath_node(query)};
    if (s.to != nullptr)
        query->current = s.to;
    else
        query->failed = true;
    return s;
}

// Used for the function names first, last and position, so "LAST()" works as well; the name steps
// compare element names with strcmp, where case matters.
bool equal_ignoring_case(const char *a, const char *b) { return strcasecmp(a, b) == 0; }

// An operator outside the five gives false, so nothing is selected. For double operands the
// numbers are compared and not their texts: "10.0" equals "10", and 9 is less than 10 although "9"
// sorts after "10".
template <class T>
bool compare(const char *op, T left, T right)
{
    if (strcmp(op, ">") == 0)
        return left > right;
    if (strcmp(op, ">=") == 0)
        return left >= right;
    if (strcmp(op, "<") == 0)
        return left < right;
    if (strcmp(op, "<=") == 0)
        return left <= right;
    if (strcmp(op, "=") == 0)
        return left == right;
    return false;
}

void *xpath_expr_rule_xpath_ty(void *user, void **values)
{
    (void)user;
    // Nothing is left to evaluate by now; the selection is already in query->current.
    return values[0];
}

// Searches e itself and everything below it, adding matches in document order.
void collect_by_name(nxml_xpath *query, nxml_doc *doc, dt_ntree_node *e, const char *name, nxml_xpath_node *to)
{
    // An explicit stack: a deep document must not exhaust the call stack.
    std::vector<dt_ntree_node *> pending{e};
    while (!pending.empty()) {
        dt_ntree_node *node = pending.back();
        pending.pop_back();
        if (strcmp(get_node_name_nxml_fields(node), name) == 0)
            add_to_set(query, to, node);
        const uint32_t n = get_nb_child_elts_nxml_element(doc, node);
        // Pushed last to first so that the first child is popped next: children 1, 2, 3 go on as
        // 3, 2, 1. Counting i from n down to 1 and using i - 1 keeps the unsigned index from
        // wrapping.
        for (uint32_t i = n; i > 0; i--)
            if (dt_ntree_node *child = get_child_elt_by_absolute_number_nxml_element(doc, node, i - 1))
                pending.push_back(child);
    }
}

// Below the element in pre-order, a data node as an empty entry (the field queries' order).
void add_all_children(nxml_xpath *query, nxml_doc *doc, dt_ntree_node *e, nxml_xpath_node *to)
{
    std::vector<dt_ntree_node *> pending;
    auto push_children = [&](dt_ntree_node *node) {
        for (uint32_t i = get_nb_child_elts_nxml_element(doc, node); i > 0; i--)
            if (dt_ntree_node *child = get_default_child_elt_by_absolute_number_nxml_element(doc, node, i - 1))
                pending.push_back(child);
    };
    push_children(e);
    while (!pending.empty()) {
        dt_ntree_node *node = pending.back();
        pending.pop_back();
        const bool data = get_tp_nxml_element(node) == NXML_TP_DATA;
        // The empty entry keeps the data node's place in the selection; it has nothing below it to
        // visit.
        add_to_set(query, to, data ? nullptr : node);
        if (!data)
            push_children(node);
    }
}

// The first step can match only the top element, by name; a later step takes the matching children
// of each selected element, parent by parent. For "/a/b" the sets are the top element a and then
// its b children.
void *add_simple_elem_xpath_ty(void *user, void **values)
{
    step s = begin_step(user);
    nxml_doc *doc = s.query->doc;
    const char *name = text_of(values[1]);
    if (s.to == nullptr || doc == nullptr)
        return user;
    // Tests for no set, not for an empty one. This is why begin_step makes even an empty set
    // current: otherwise "/x/a" on a document whose top element is a would fail at x, start again
    // from the top and select a.
    if (s.from == nullptr) {
        dt_ntree_node *root = get_top_element_nxml_doc(doc);
        if (root != nullptr && strcmp(get_node_name_nxml_fields(root), name) == 0)
            add_to_set(s.query, s.to, root);
        return user;
    }
    for (uint32_t i = 0; i < s.from->nb; i++) {
        dt_ntree_node *e = at(s.from, i);
        if (e == nullptr || !is_element(e))
            continue;
        const uint32_t n = get_nb_child_elts_nxml_element(doc, e);
        for (uint32_t j = 0; j < n; j++) {
            dt_ntree_node *child = get_child_elt_by_absolute_number_nxml_element(doc, e, j);
            if (child != nullptr && strcmp(get_node_name_nxml_fields(child), name) == 0)
                add_to_set(s.query, s.to, child);
        }
    }
    return user;
}

void *add_all_elem_xpath_ty(void *user, void **values)
{
    // Checked before begin_step, so a refused step leaves the current set as it was and uses up no
    // new one.
    if (strcmp(text_of(values[0]), "//") != 0) {
        QV_RAISE(QV_ERR_ERROR, "invalid relative element %s", text_of(values[0]));
        return user;
    }
    step s = begin_step(user);
    nxml_doc *doc = s.query->doc;
    if (s.to == nullptr || doc == nullptr)
        return user;
    const char *name = text_of(values[1]);
    if (s.from == nullptr) {
        if (dt_ntree_node *root = get_top_element_nxml_doc(doc))
            collect_by_name(s.query, doc, root, name, s.to);
        return user;
    }
    // Each selected element is searched separately and nothing removes duplicates: when one
    // selected element lies inside another, a match below the inner one is added once for each.
    for (uint32_t i = 0; i < s.from->nb; i++) {
        dt_ntree_node *e = at(s.from, i);
        if (e != nullptr && is_element(e))
            collect_by_name(s.query, doc, e, name, s.to);
    }
    return user;
}

void *add_star_elem_xpath_ty(void *user, void **values)
{
    (void)values;
    step s = begin_step(user);
    nxml_doc *doc = s.query->doc;
    if (s.to == nullptr || doc == nullptr)
        return user;
    if (s.from == nullptr) {
        dt_ntree_node *root = get_top_element_nxml_doc(doc);
        if (root == nullptr)
            return user;
        add_to_set(s.query, s.to, root);
        add_all_children(s.query, doc, root, s.to);
        return user;
    }
    for (uint32_t i = 0; i < s.from->nb; i++) {
        dt_ntree_node *e = at(s.from, i);
        if (e == nullptr || !is_element(e))
            continue;
        const uint32_t n = get_nb_child_elts_nxml_element(doc, e);
        for (uint32_t j = 0; j < n; j++)
            if (dt_ntree_node *child = get_default_child_elt_by_absolute_number_nxml_element(doc, e, j))
                add_to_set(s.query, s.to, child);
    }
    return user;
}

// The lexer has no number token in this place, so the index arrives as a QNAME: "[2]" gives the
// text "2", and "[b]" has no digit and selects nothing. Positions start at 1 and run over the
// whole set, not per parent, so "/a/b/c[1]" selects one c in all.
void *combine_elem_and_index_xpath_ty(void *user, void **values)
{
    step s = begin_step(user);
    int64_t n = 0;
    if (s.to == nullptr || s.from == nullptr)
        return user;
    read_decimal_nxml_xpath(text_of(values[2]), &n);   // 0 without a digit: nothing selected
    // Compared as 64-bit before the cast; narrowing first could turn a huge index into a valid
    // one.
    if (n >= 1 && n <= static_cast<int64_t>(s.from->nb))
        add_to_set(s.query, s.to, at(s.from, static_cast<uint32_t>(n - 1)));
    return user;
}

void *combine_elem_and_paren_xpath_ty(void *user, void **values)
{
    step s = begin_step(user);
    // The empty set is ruled out here because last would otherwise read entry nb - 1, which as a
    // uint32_t is 4294967295.
    if (s.to == nullptr || s.from == nullptr || s.from->nb == 0)
        return user;
    // A name other than first or last matches neither branch and leaves the new set empty.
    const char *name = text_of(values[2]);
    if (equal_ignoring_case(name, "first"))
        add_to_set(s.query, s.to, at(s.from, 0));
    else if (equal_ignoring_case(name, "last"))
        add_to_set(s.query, s.to, at(s.from, s.from->nb - 1));
    return user;
}

void *combine_elem_paren_cmpop_xpath_ty(void *user, void **values)
{
    step s = begin_step(user);
    if (s.to == nullptr || s.from == nullptr)
        return user;
    // Only position() filters; with another function name the whole set is passed on unchanged.
    // Positions start at 1, so "[position()<3]" on four entries keeps those at indexes 0 and 1.
    const bool position = equal_ignoring_case(text_of(values[2]), "position");
    int64_t n = 0;
    read_decimal_nxml_xpath(text_of(values[5]), &n);   // 0 without a digit, as an integer read
    for (uint32_t i = 0; i < s.from->nb; i++)
        if (!position || compare<int64_t>(text_of(values[4]), static_cast<int64_t>(i) + 1, n))
            add_to_set(s.query, s.to, at(s.from, i));
    return user;
}

void *combine_elem_paren_plusorminus_xpath_ty(void *user, void **values)
{
    step s = begin_step(user);
    int64_t n = 0;
    if (s.to == nullptr || s.from == nullptr)
        return user;
    read_decimal_nxml_xpath(text_of(values[5]), &n);   // 0 without a digit
    const char *name = text_of(values[2]);
    const bool plus = strcmp(text_of(values[4]), "+") == 0;
    // Signed 64-bit, so the differences below can go negative and be refused by the range test
    // instead of wrapping to a large index.
    const auto size = static_cast<int64_t>(s.from->nb);
    // An index from 0. In a set of five, first()+1 gives 1 and last()-1 gives 3. The ends join up:
    // first()-1 gives 4, the last entry, and last()+1 gives 0, the first.
    int64_t i = 0;
    if (equal_ignoring_case(name, "first"))
        i = plus ? n : size - n;
    else if (equal_ignoring_case(name, "last"))
        i = plus ? (n == 0 ? 0 : n - 1) : size - 1 - n;
    // An offset outside the set selects nothing, which also covers an empty set.
    if (i >= 0 && i < size)
        add_to_set(s.query, s.to, at(s.from, static_cast<uint32_t>(i)));
    return user;
}

// Attribute predicates: value null means any value; name null means any attribute.
void filter_by_attribute(void *user, const char *name, const char *value)
{
    // All three attribute predicates end up here. Entries that are empty or not elements cannot
    // have attributes and are dropped, and the order of those kept is unchanged.
    step s = begin_step(user);
    if (s.to == nullptr || s.from == nullptr)
        return;
    d_string *scratch = s.query->scratch;
    for (uint32_t i = 0; i < s.from->nb; i++) {
        dt_ntree_node *e = at(s.from, i);
        if (e == nullptr || !is_element(e))
            continue;
        bool keep = false;
        if (name == nullptr)
            keep = get_nb_attributes_nxml_element(e) > 0;
        else if (get_attribute_value_by_name_nxml_element(scratch, e, name) == 1)
            keep = value == nullptr || strcmp(get_buff_d_string(scratch), value) == 0;
        if (keep)
            add_to_set(s.query, s.to, e);
    }
}

void *combine_simple_elem_and_at_op_xpath_ty(void *user, void **values)
{
    filter_by_attribute(user, text_of(values[3]), nullptr);
    return user;
}

void *combine_simple_elem_at_op_and_attrval_xpath_ty(void *user, void **values)
{
    // Index 5 is the bare value: the quotes around it are lexed as __ignore and have no place in
    // the rule.
    filter_by_attribute(user, text_of(values[3]), text_of(values[5]));
    return user;
}

void *combine_elem_at_star_xpath_ty(void *user, void **values)
{
    (void)values;
    filter_by_attribute(user, nullptr, nullptr);
    return user;
}

// The elements whose last child of the name starts with a text that compares with the number.
void filter_by_child_value(void *user, const char *name, const char *op, double number)
{
    // Keeps the parents and not the children: "[price>10]" on an item selects the item.
    step s = begin_step(user);
    nxml_doc *doc = s.query->doc;
    if (s.to == nullptr || s.from == nullptr || doc == nullptr)
        return;
    d_string *scratch = s.query->scratch;
    for (uint32_t i = 0; i < s.from->nb; i++) {
        dt_ntree_node *e = at(s.from, i);
        if (e == nullptr || !is_element(e))
            continue;
        dt_ntree_node *child = get_child_elt_by_name_nxml_element(doc, e, name);
        // An element without such a child, or whose child gives no data, is dropped whatever the
        // operator is.
        if (child == nullptr || get_data_absolute_nxml_element(scratch, doc, child, 0) != 1)
            continue;
        const double value = c_strtod(get_buff_d_string(scratch), nullptr);
        if (compare<double>(op, value, number))
            add_to_set(s.query, s.to, e);
    }
}

void *combine_simple_elem_and_cmp_op_xpath_ty(void *user, void **values)
{
    // A signed number needs nothing special here: in "[t>-5]" the lexer takes the sign into the
    // NUMERICLITERAL, and the text converted is "-5".
    filter_by_child_value(user, text_of(values[2]), text_of(values[3]), c_strtod(text_of(values[4]), nullptr));
    return user;
}

void *combine_simple_elem_cmp_plusminus_op_xpath_ty(void *user, void **values)
{
    const double number = c_strtod(text_of(values[5]), nullptr);
    filter_by_child_value(user, text_of(values[2]), text_of(values[3]),
                          strcmp(text_of(values[4]), "-") == 0 ? -number : number);
    return user;
}

struct step_action {
    // The name as it stands between the braces in the grammar text; it differs from the function's
    // own name, which ends in _xpath_ty.
    const char *name;
    ty_action function;
};

// Each action named in kGrammarText has its entry here. A rule with a new action needs both,
// because the grammar text and the functions are joined by these strings alone and the C++
// compiler cannot notice a mismatch.
const step_action kStepActions[] = {
    {"xpath_expr_rule_xpty", xpath_expr_rule_xpath_ty},
    {"combine_elem_and_index_xpty", combine_elem_and_index_xpath_ty},
    {"combine_elem_and_paren_xpty", combine_elem_and_paren_xpath_ty},
    {"combine_elem_paren_cmpop_xpty", combine_elem_paren_cmpop_xpath_ty},
    {"combine_elem_paren_plusorminus_xpty", combine_elem_paren_plusorminus_xpath_ty},
    {"combine_simple_elem_and_at_op_xpty", combine_simple_elem_and_at_op_xpath_ty},
    {"combine_simple_elem_at_op_and_attrval_xpty", combine_simple_elem_at_op_and_attrval_xpath_ty},
    {"combine_elem_at_star_xpty", combine_elem_at_star_xpath_ty},
    {"combine_simple_elem_and_cmp_op_xpty", combine_simple_elem_and_cmp_op_xpath_ty},
    {"combine_simple_elem_cmp_plusminus_op_xpty", combine_simple_elem_cmp_plusminus_op_xpath_ty},
    {"add_star_elem_xpty", add_star_elem_xpath_ty},
    {"add_simple_elem_xpty", add_simple_elem_xpath_ty},
    {"add_all_elem_xpty", add_all_elem_xpath_ty},
};

void bind_step_actions(ty *grammar)
{
    if (grammar->tables == nullptr)
        return;
    // Binding goes by name, so the order of the entries does not matter.
    for (const step_action &a : kStepActions)
        map_callback_to_name_ty_lri(grammar->tables, a.name, a.function);
}

} // namespace
