// pli_repository: compiling the rule-script lexer and grammars, the process-wide repository
// and its file. See pli_repository.h.
#include "qvkowa/pli/pli_repository.h"

#include <atomic>
#include <cstring>
#include <iterator>
#include <mutex>

#include "qvkowa/pli/pli_statement_actions.h"
#include "qvltk/gramtext.h"
#include "qvltk/lang_support.h"
#include "qvltk/lexspec.h"
#include "qvltk/parse_repository.h"
#include "qvltk/tlex.h"
#include "qvltk/treg.h"
#include "qvltk/ty.h"
#include "qvltk/ty_lexer_link.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

namespace {

// Every action name of the statement grammar. Each is bound, so that a parse never meets
// an unbound name whatever part of the code generator exists.
const char *const kActionNames[] = {
    "pli_statement_tty", "f_statement_lst_tty", "f_statement_tty", "f_statement_2_tty",
    "statement_block_tty", "empty_statement_block_tty", "if_else_statement_tty", "if_statement_tty",
    "if_statement_suffix_1_tty", "if_statement_suffix_2_tty", "if_statement_suffix_3_tty",
    "if_statement_header_tty", "while_statement_tty", "while_statement_header_tty", "for_statement_1_tty",
    "for_statement_2_tty", "for_statement_3_tty", "for_statement_4_tty", "for_statement_5_tty",
    "for_statement_6_tty", "for_statement_7_tty", "for_statement_8_tty", "for_statement_header_tty",
    "expression_lst_tty", "break_statement_tty", "assign_expression_tty", "assign_operator_equal_assign_tty",
    "assign_operator_plus_assign_tty", "assign_operator_minus_assign_tty", "assign_operator_multiply_assign_tty",
    "assign_operator_divide_assign_tty", "assign_operator_mod_assign_tty", "assign_operator_and_assign_tty",
    "assign_operator_or_assign_tty", "conditional_expression_tty", "binary_expression_tty",
    "logical_operator_or_tty", "logical_operator_and_tty", "bitwise_or_tty", "bitwise_xor_tty", "bitwise_and_tty",
    "equality_operator_equal_tty", "equality_operator_not_equal_tty", "relational_operator_larger_than_tty",
    "relational_operator_smaller_than_tty", "relational_operator_larger_equal_tty",
    "relational_operator_smaller_equal_tty", "shift_operator_left_tty", "shift_operator_right_tty",
    "additive_operator_plus_tty", "additive_operator_minus_tty", "multiplicative_operator_multiply_tty",
    "multiplicative_operator_divide_tty", "multiplicative_operator_mod_tty", "prefix_expression_tty",
    "unary_operator_increment_tty", "unary_operator_decrement_tty", "unary_operator_positive_tty",
    "unary_operator_negative_tty", "unary_operator_bitwise_comp_tty", "unary_operator_logical_not_tty",
    "postfix_expression_tty", "postfix_operator_increment_tty", "postfix_operator_decrement_tty",
    "primary_expression_int_tty", "primary_expression_id_tty", "primary_expression_quoted_string_tty",
    "primary_expression_parenthed_expression_tty", "simple_variable_declaration_tty", "variable_declaration_tty",
    "single_variable_declaration_tty", "single_variable_initialization_tty",
    "variable_declaration_suffix_simple_tty", "variable_declaration_suffix2_simple_tty",
    "variable_declaration_suffix_tty", "variable_declaration_suffix2_tty", "function_call_tty",
    "function_call2_tty", "function_call_suffix2_tty", "function_single_arg_tty", "function_args_tty",
    "function_definition_tty", "function_definition_header_tty", "single_arg_declaration_tty",
    "func_statement_lst_tty", "return_statement_tty", "return_statement2_tty",
};
// Fails the build when the list changes without this number. It also catches a lost comma: two
// neighbouring literals would join into one name and the count would drop to 86.
static_assert(std::size(kActionNames) == 87);

// A name the code generator gives no function for builds nothing.
void *placeholder_action(void *, void **)
{
    return nullptr;
}

// Finds the code generator's function for a name by a linear search in which the first match wins.
// Entries without a name or a function are skipped, and the fallback means the result is never
// null.
ty_action action_for(const char *name, const lang_action *actions, size_t nb_actions)
{
    for (size_t k = 0; k < nb_actions; k++)
        if (actions[k].name != nullptr && actions[k].function != nullptr && std::strcmp(actions[k].name, name) == 0)
            return actions[k].function;
    return placeholder_action;
}

// Process-wide. Changes of the installed repository are made under the lock; reading it
// takes none, for the interpreters that read it.
std::mutex g_lock;
// Atomic because readers load it without g_lock. The lock puts the create, delete and set calls in
// order; it does not guard the fields of the repository.
std::atomic<pli_repository *> g_current{nullptr};

// Takes one use of a grammar for the repository, which release gives back through rm_ty. Null
// passes through, so a failed build or read can be wrapped directly and tested afterwards.
ty *held(ty *grammar)
{
    if (grammar != nullptr)
        grammar->count++;
    return grammar;
}

// The grammars go before the lexer they were built over. After a failed build or read some of
// these pointers are still null from qv_alloc0 and are passed on as they are.
void release(pli_repository *r)
{
    rm_ty(r->statement, 0);
    rm_ty(r->parsable, 0);
    rm_tlex(r->lexer, 0);
    qv_free(r);
}

// The lexer a grammar is compiled over, with one use for the grammar to take: the
// repository's, stored there first when it has none, or one of the grammar's own.
tlex *lexer_for_grammar(treg_engine *engine)
{
    // Takes no lock: create_pli_repository already holds g_lock when the build gets here, and
    // std::mutex cannot be locked twice by one thread.
    pli_repository *r = g_current;
    if (r == nullptr)
        return build_tlex_pli(engine);
    // A new lexer is stored in the repository first, so that a second grammar finds the same one
    // and both agree on token codes.
    if (r->lexer == nullptr && (r->lexer = build_tlex_pli(engine)) == nullptr)
        return nullptr;
    // The repository keeps its own use, so the grammar needs another; without it, removing one of
    // them would take the lexer away from the other.
    hold_lexer_ty(r->lexer);
    return r->lexer;
}

// Compares addresses, not contents: an equal but separate lexer does not count.
bool over(const ty *grammar, const tlex *lexer)
{
    return grammar != nullptr && grammar->tables != nullptr && grammar->tables->lexer == lexer;
}

// Builds into the repository, installed already so that the grammars find its lexer.
bool build_into(pli_repository *r)
{
    treg_engine *engine = init_treg_engine();
    if (engine == nullptr)
        return false;
    // The regex grammar is lent to the engine when the process-wide languages have one; otherwise
    // the build goes on with the engine as it was made.
    if (parse_repository *languages = get_parse_repository(); languages != nullptr && languages->ty_regex != nullptr)
        set_ty_treg_engine(engine, languages->ty_regex);
    if (r->lexer == nullptr)
        r->lexer = build_tlex_pli(engine);
    // From here the first failure skips the later steps but still reaches the removal of the
    // engine. What was built stays in r for the caller to release.
    bool ok = r->lexer != nullptr;
    ok = ok && (r->statement = held(build_ty_pli_statement(engine))) != nullptr;
    ok = ok && (r->parsable = held(build_parsable_ty_pli_statement(engine))) != nullptr;
    rm_treg_engine(engine, 0);
    return ok;
}

}   // namespace

tlex *build_tlex_pli(treg_engine *engine)
{
    if (engine == nullptr)
        return nullptr;
    return string_to_tlex_obj(get_lexer_text_pli(), engine);
}

ty *build_ty_pli_statement(treg_engine *engine)
{
    // A failed compile gives null here, which the callback setter accepts and ignores, so no test
    // is needed in between.
    ty *grammar = build_parsable_ty_pli_statement(engine);
    set_ty_pli_statement_callbacks(grammar);
    return grammar;
}

ty *build_parsable_ty_pli_statement(treg_engine *engine)
{
    if (engine == nullptr)
        return nullptr;
    // This has a side effect: with a repository installed that has no lexer yet, compiling a
    // grammar also gives the repository its lexer.
    return lang_compile_grammar(get_grammar_text_pli(), lexer_for_grammar(engine), engine);
}

void set_ty_pli_statement_callbacks(ty *grammar)
{
    if (grammar == nullptr || grammar->tables == nullptr)
        return;
    const lang_action *actions = nullptr;
    const size_t nb_actions = get_pli_statement_actions(&actions);
    // Binds each listed name, to the generator's function or else to the placeholder, so a grammar
    // just read from a file is set up the same way as one just compiled.
    for (const char *name : kActionNames)
        map_callback_to_name_ty_lri(grammar->tables, name, action_for(name, actions, nb_actions));
}

// Binds nothing, so the parsable grammar keeps no statement actions from here; that is what sets
// it apart from the statement grammar, compiled from the same text.
void set_parsable_ty_pli_statement_callbacks(ty *)
{
}

pli_repository *init_pli_repository()
{
    // Zeroed memory gives null pointers, owner 0 and count 0, which is the state that
    // rm_pli_repository with owner 0 expects.
    return static_cast<pli_repository *>(qv_alloc0(sizeof(pli_repository)));
}

// A call with another owner than the repository's does nothing. Otherwise it drops one use: with a
// count of 2 the first call leaves 1 and the second frees. A count of 0 frees at once, like 1.
void rm_pli_repository(pli_repository *repository, int32_t owner)
{
    if (repository == nullptr || repository->owner != owner)
        return;
    if (repository->count >= 2) {
        repository->count--;
        return;
    }
    release(repository);
}

int create_pli_repository()
{
    std::lock_guard<std::mutex> hold(g_lock);
    // An installed repository is kept and reported as success, so repeated calls do not rebuild
    // it.
    if (g_current != nullptr)
        return 1;
    pli_repository *r = init_pli_repository();
    if (r == nullptr)
        return 0;
    // Installed before it is built, because lexer_for_grammar finds the shared lexer through
    // g_current. Built first, each grammar would get a lexer of its own.
    g_current = r;
    if (!build_into(r)) {
        // Taken out of g_current before it is freed, so that a later reader cannot pick up the
        // dead pointer.
        g_current = nullptr;
        rm_pli_repository(r, 0);
        return 0;
    }
    return 1;
}

int delete_pli_repository()
{
    std::lock_guard<std::mutex> hold(g_lock);
    // The exchange uninstalls the repository and hands it over in one step. If other uses are
    // counted, it lives on after this call but is no longer the current one.
    pli_repository *r = g_current.exchange(nullptr);
    if (r == nullptr)
        return 0;
    rm_pli_repository(r, 0);
    return 1;
}

pli_repository *get_pli_repository()
{
    // Raises no count, so the pointer is good only while the repository stays alive by other
    // means.
    return g_current;
}

ty *get_statement_ty_pli_repository()
{
    // Loaded once into a local, so the null test and the use see the same repository even if
    // g_current changes in between.
    pli_repository *r = g_current;
    return r != nullptr ? r->statement : nullptr;
}

ty *get_parsable_ty_pli_repository()
{
    pli_repository *r = g_current;
    return r != nullptr ? r->parsable : nullptr;
}

// Both grammars hold the lexer written just before them, which the stream's file cookies
// turn into references.
int write_pli_repository(FILE *file, const pli_repository *repository)
{
    if (file == nullptr || repository == nullptr)
        return 0;
    // The order is type, version, lexer, statement, parsable, and read_pli_repository reads in
    // exactly this order. The && chain stops at the first write that fails, which may leave part
    // of the data in the file.
    return qv_write_int32_t(file, PLI_REPOSITORY_TYPE) != 0 && qv_write_int32_t(file, PLI_REPOSITORY_VERSION) != 0 &&
                   write_tlex(file, repository->lexer) != 0 && write_ty(file, repository->statement) != 0 &&
                   write_ty(file, repository->parsable) != 0
               ? 1
               : 0;
}

int write_rep_pli_repository(FILE *file)
{
    if (file == nullptr)
        return 0;
    pli_repository *current = g_current;
    if (current == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Non existant pli repository");
        return 0;
    }
    // The file begins with its own type and version header, and write_pli_repository then writes
    // the pair again. load_pli_repository uses up the first and read_pli_repository the second, so
    // dropping either would shift what is read. Version comes before type in this call.
    return write_file_type(file, PLI_REPOSITORY_VERSION, PLI_REPOSITORY_TYPE) != 0 &&
                   write_pli_repository(file, current) != 0
               ? 1
               : 0;
}

pli_repository *read_pli_repository(FILE *file)
{
    if (file == nullptr)
        return nullptr;
    int32_t type = 0;
    int32_t version = 0;
    // A short read and a wrong number end the same way, and short-circuiting keeps a value that
    // was not read from being compared.
    if (qv_try_read_int32_t(file, &type) == 0 || type != PLI_REPOSITORY_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "Incorrect file type");
        return nullptr;
    }
    if (qv_try_read_int32_t(file, &version) == 0 || version != PLI_REPOSITORY_VERSION) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version");
        return nullptr;
    }
    pli_repository *r = init_pli_repository();
    if (r == nullptr)
        return nullptr;
    bool ok = (r->lexer = read_tlex(file)) != nullptr;   // the readers say why they fail
    ok = ok && (r->statement = held(read_ty(file))) != nullptr;
    ok = ok && (r->parsable = held(read_ty(file))) != nullptr;
    // Interpreters lex with the repository's lexer and parse with its grammars: a grammar
    // over any other lexer would read the wrong token codes.
    if (ok && (!over(r->statement, r->lexer) || !over(r->parsable, r->lexer))) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt repository: a grammar is not over the lexer stored beside it");
        ok = false;
    }
    if (!ok) {
        // Frees directly, since nobody else has seen this repository yet.
        release(r);
        return nullptr;
    }
    // Actions are bound after reading, as build_ty_pli_statement does after compiling.
    set_ty_pli_statement_callbacks(r->statement);
    set_parsable_ty_pli_statement_callbacks(r->parsable);
    return r;
}

pli_repository *load_pli_repository(const char *path)
{
    // A null path skips fopen and takes the same error branch, where an empty string stands in for
    // it in the message.
    FILE *file = path != nullptr ? fopen(path, "rb") : nullptr;
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s.", path != nullptr ? path : "");
        return nullptr;
    }
    int32_t version = 0;
    // This reads the outer header. Its version is not compared here; read_pli_repository compares
    // the inner one.
    if (read_file_type(file, &version) != PLI_REPOSITORY_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "Incorrect file type in %s.", path);
        p_fclose(file);
        return nullptr;
    }
    pli_repository *r = read_pli_repository(file);
    // Closed whether or not the read succeeded, since r may be null here.
    p_fclose(file);
    return r;
}

pli_repository *set_pli_repository(const char *path)
{
    std::lock_guard<std::mutex> hold(g_lock);
    // The old repository goes before the new file is opened, so a failed load leaves none
    // installed and returns null.
    rm_pli_repository(g_current.exchange(nullptr), 0);
    pli_repository *loaded = load_pli_repository(path);
    g_current = loaded;
    return loaded;
}
