// tlog_repository: the logic language's lexer and grammars, the process-wide repository and
// its file. See tlog_repository.h.
#include "qvqa/tlog/tlog_repository.h"

#include <atomic>
#include <mutex>

#include "qvltk/gramtext.h"
#include "qvltk/lexspec.h"
#include "qvltk/parse_repository.h"
#include "qvltk/tlex.h"
#include "qvltk/treg.h"
#include "qvltk/ty.h"
#include "qvltk/ty_lexer_link.h"
#include "qvltk/ty_lri.h"
#include "qvmemd/mem.h"
#include "qvqa/tlog/tlog_parse.h"
#include "qvqa/tlog/tlog_release.h"
#include "qvstd/binio.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

namespace {

// Builds the lexer and two grammars of the logic language from their texts, or reads them back
// from a file, and keeps one such set as the process-wide current repository. Both grammars go
// over the same lexer, so the lexer comes first in building, writing and reading. Create, delete
// and set change the current pointer under a lock, while the getters and the grammar builders load
// it without one. The statement grammar becomes usable for parsing only once its named actions are
// bound to functions, which happens on the build path and on the read path alike.
const char kSource[] = "VXQV.qvqa.tlog.tlog_repository";

#define TLOG_REPOSITORY_RAISE(function, text) \
    pup_throw_exception_format(QV_ERR_ERROR, kSource, __LINE__, (function), "%s", (text))

// Each rule is: state it applies in, pattern, token, next state. Traced on `<isa("a b")>;`: `<`
// goes 0 to 1, `isa(` gives CONCEPT_NAME with its parenthesis and goes to 2, the quote goes to 5,
// `a b` gives QUOTED_STRING and goes to 6, the closing quote goes to 3, `)` returns to 1, `>` goes
// to 4, and `;` back to 1.
const char kLexerText[] =
    "[0, \"<\", \"OPEN_ANGLE\", 1]\n"
    "[0, /[A-Za-z][A-Za-z_0-9]*/, \"VARIABLE\", 0]\n"
    "[0, \":\", \"COLUMN\", 0]\n"
    "[0, /[ ]+/, \"__ignore\", 0]\n"
    "[1, /[ ]+/, \"__ignore\", 1]\n"
    "[1, /[A-Za-z_0-9]+\\(/, \"CONCEPT_NAME\", 2]\n"
    "[1, /[A-Za-z_0-9]+/, \"NAME\", 1]\n"
    "[2, /[ ]+/, \"__ignore\", 2]\n"
    "[2, /[A-Za-z][A-Za-z_0-9]*/, \"VARIABLE\", 3]\n"
    "[2, \"\\\"\", \"__ignore\", 5]\n"
    "[3, /[ ]+/, \"__ignore\", 3]\n"
    "[3, \")\", \"__ignore\", 1]\n"
    "[1, \">\", \"CLOSE_ANGLE\", 4]\n"
    "[4, /[ ]+/, \"__ignore\", 4]\n"
    "[4, \";\", \"SMCOLUMN\", 1]\n"
    "[5, /[^\"]+/, \"QUOTED_STRING\", 6]\n"
    "[6, \"\\\"\", \"__ignore\", 3]\n";

// Token names must match those of the lexer text, and the names in braces must match the entries
// of kActions, since binding goes by name. A label is optional: `r: <foo>;` takes the second
// statement rule, `<foo>;` the first.
const char kStatementGrammarText[] =
    "#ROOT ::= tlog_statement\n"
    "tlog_statement ::= pred SMCOLUMN {close_statement_tlog}\n"
    "tlog_statement ::= VARIABLE COLUMN pred SMCOLUMN {close_statement_tlog}\n"
    "pred ::= OPEN_ANGLE pred_arg_lst CLOSE_ANGLE {close_pred_tlog}\n"
    "pred_arg_lst ::= pred_arg\n"
    "pred_arg_lst ::= pred_arg pred_arg_lst\n"
    "pred_arg ::= CONCEPT_NAME entity {add_concept_in_pred_tlog}\n"
    "pred_arg ::= NAME {add_name_in_pred_tlog}\n"
    "entity ::= QUOTED_STRING {add_quoted_string}\n"
    "entity ::= INTEGER {add_integer}\n"
    "entity ::= VARIABLE {add_variable}\n";

// Its root and two symbols have no rule and three actions are never bound: it is built
// and stored as it stands, and never parses.
const char kProgramGrammarText[] =
    "#ROOT ::= tlog_prog\n"
    "prog_statement_lst ::= prog_statement {close_stat_lst_tlog}\n"
    "prog_statement_lst ::= prog_statement prog_state_lst\n"
    "prog_statement ::= pred SMCOLUMN {close_statement_tlog}\n"
    "pred ::= OPEN_ANGLE pred_arg_lst CLOSE_ANGLE {close_pred_tlog}\n"
    "pred_arg_lst ::= pred_arg\n"
    "pred_arg_lst ::= pred_arg tlog_pred_arg_lst {concat_args_in_pred_tlog}\n"
    "pred_arg ::= CONCEPT_NAME VARIABLE {add_concept_in_pred_tlog}\n"
    "pred_arg ::= NAME {add_word_in_pred_tlog}\n";

struct NamedAction {
    const char *name;
    ty_action function;
};
// Bound in this order, after building and after reading.
const NamedAction kActions[] = {
    {"add_quoted_string", add_quoted_string},
    {"add_integer", add_integer},
    {"add_variable", add_variable},
    {"add_name_in_pred_tlog", add_name_in_pred_tlog},
    {"add_concept_in_pred_tlog", add_concept_in_pred_tlog},
    {"close_pred_tlog", close_pred_tlog},
    {"close_statement_tlog", close_statement_tlog},
};

// Changes of the process-wide repository are made under the lock; parsing reads it
// without one, after it was set up.
std::mutex g_lock;
// Holds the repository's one use, so the pointers handed out by the getters are borrowed: they
// last until delete or set drops that use.
std::atomic<tlog_repository *> g_current{nullptr};

// Takes the repository's use on a grammar, which release gives back. Null passes through, so the
// callers can test the result in the same expression.
ty *held(ty *grammar)
{
    if (grammar != nullptr)
        grammar->count++;
    return grammar;
}

// Frees whatever the count and owner say, so it is for a last use or for a repository nobody else
// has seen. Failed builds and reads come here with some members still null; r itself must not be
// null.
void release(tlog_repository *r)
{
    rm_ty(r->statement, 0);
    rm_ty(r->program, 0);
    rm_tlex(r->lexer, 0);
    qv_free(r);
}

// A grammar text over lexer (one use taken for the grammar), or null.
ty *grammar_over(const char *text, tlex *lexer, treg_engine *engine)
{
    if (lexer == nullptr || engine == nullptr)
        return nullptr;
    ty *grammar = string_to_ty_obj(text, lexer, engine);
    return grammar;
}

// The lexer new grammars go over: the current repository's, else one of their own that
// the grammar alone holds.
ty *grammar_over_current(const char *text, treg_engine *engine)
{
    // One load into a local, so the test and the use below see the same repository. No use is
    // taken on it: it has to stay in place until the grammar is built.
    tlog_repository *r = g_current;
    if (r != nullptr && r->lexer != nullptr)
        return grammar_over(text, r->lexer, engine);
    tlex *own = build_tlex_tlog(engine);
    ty *grammar = grammar_over(text, own, engine);
    rm_tlex(own, 0);   // the grammar holds its own use
    return grammar;
}

// Compares lexer addresses, not contents: an equal lexer held in another object does not count.
bool over(const ty *grammar, const tlex *lexer)
{
    return grammar != nullptr && grammar->tables != nullptr && grammar->tables->lexer == lexer;
}

// Fills an empty repository. On failure it leaves the members made so far in r, and the caller
// releases them.
bool build_into(tlog_repository *r)
{
    treg_engine *engine = init_treg_engine();
    if (engine == nullptr)
        return false;
    // Has to come before the first text is compiled, because the lexer and both grammars are built
    // through this engine.
    if (parse_repository *languages = get_parse_repository(); languages != nullptr && languages->ty_regex != nullptr)
        set_ty_treg_engine(engine, languages->ty_regex);
    r->lexer = build_tlex_tlog(engine);
    bool ok = r->lexer != nullptr;
    ok = ok && (r->statement = held(grammar_over(kStatementGrammarText, r->lexer, engine))) != nullptr;
    if (ok) {
        set_ty_tlog_statement_callbacks(r->statement);
        // The result is left out of ok: a program grammar that gives null does not fail the build,
        // and the writer allows for it.
        r->program = held(grammar_over(kProgramGrammarText, r->lexer, engine));
    }
    rm_treg_engine(engine, 0);
    return ok;
}

}  // namespace

const char *get_lexer_text_tlog()
{
    return kLexerText;
}

const char *get_program_grammar_text_tlog()
{
    return kProgramGrammarText;
}

const char *get_statement_grammar_text_tlog()
{
    return kStatementGrammarText;
}

tlex *build_tlex_tlog(treg_engine *engine)
{
    if (engine == nullptr)
        return nullptr;
    return string_to_tlex_obj(kLexerText, engine);
}

// Unlike the repository's own grammars, the result has had no use added by held, and no actions
// are bound to it.
ty *build_ty_tlog(treg_engine *engine)
{
    return grammar_over_current(kProgramGrammarText, engine);
}

ty *build_ty_tlog_statement(treg_engine *engine)
{
    ty *grammar = grammar_over_current(kStatementGrammarText, engine);
    set_ty_tlog_statement_callbacks(grammar);
    return grammar;
}

void set_ty_tlog_statement_callbacks(ty *grammar)
{
    if (grammar == nullptr || grammar->tables == nullptr)
        return;
    for (const NamedAction &action : kActions)
        map_callback_to_name_ty_lri(grammar->tables, action.name, action.function);
}

tlog_repository *init_tlog_repository()
{
    // Members start as null, which release relies on when a build or read stops halfway.
    return static_cast<tlog_repository *>(qv_alloc0(sizeof(tlog_repository)));
}

void rm_tlog_repository(tlog_repository *repository, int32_t owner)
{
    // With a matching owner, a count of 3 becomes 2 and nothing is freed; a count of 1 or 0 frees
    // the repository.
    if (last_use_tlog(repository, owner))
        release(repository);
}

int create_tlog_repository()
{
    // Held through the whole build, so two threads creating at once build one repository: the
    // second finds it and returns 1.
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_current != nullptr)
        return 1;
    tlog_repository *r = init_tlog_repository();
    if (r == nullptr)
        return 0;
    if (!build_into(r)) {
        release(r);
        return 0;
    }
    // Published only when complete, so a reader without the lock sees either null or a fully built
    // repository.
    g_current = r;
    return 1;
}

int delete_tlog_repository()
{
    std::lock_guard<std::mutex> hold(g_lock);
    // The pointer is cleared before anything is freed, so later getters already return null.
    tlog_repository *r = g_current.exchange(nullptr);
    if (r == nullptr)
        return 0;
    // Passing the repository's own owner makes the owner test succeed. If others hold uses, only
    // the count drops and the object lives on, yet the result is still 1.
    rm_tlog_repository(r, r->owner);
    return 1;
}

tlog_repository *get_tlog_repository()
{
    return g_current;
}

ty *get_statement_ty_tlog_repository()
{
    tlog_repository *r = g_current;
    return r != nullptr ? r->statement : nullptr;
}

// A grammar that did not compile is written as a grammar without tables, which reads back
// the same way.
int write_tlog_repository(FILE *file, const tlog_repository *repository)
{
    // The program grammar is the one member allowed to be null here.
    if (file == nullptr || repository == nullptr || repository->lexer == nullptr || repository->statement == nullptr)
        return 0;
    ty empty{};
    const ty *program = repository->program != nullptr ? repository->program : &empty;
    // The order is type, version, lexer, program grammar, statement grammar, and the reader
    // expects the same. Writing stops at the first failure, so a result of 0 can leave a partial
    // record in the file.
    return qv_write_int32_t(file, TLOG_REPOSITORY_TYPE) != 0 && qv_write_int32_t(file, TLOG_REPOSITORY_VERSION) != 0 &&
                   write_tlex(file, repository->lexer) != 0 && write_ty(file, program) != 0 &&
                   write_ty(file, repository->statement) != 0
               ? 1
               : 0;
}

int write_rep_tlog_repository(FILE *file)
{
    tlog_repository *current = g_current;
    if (current == nullptr) {
        TLOG_REPOSITORY_RAISE("write_rep_ty_tlog_repository", "Non existant tlog repository");
        return 0;
    }
    if (file == nullptr)
        return 0;
    // The type goes out twice, in the file header and again at the start of the record. Loading
    // consumes them in two steps, so both are needed.
    return write_file_type(file, TLOG_REPOSITORY_VERSION, TLOG_REPOSITORY_TYPE) != 0 &&
                   write_tlog_repository(file, current) != 0
               ? 1
               : 0;
}

tlog_repository *read_tlog_repository(FILE *file)
{
    if (file == nullptr)
        return nullptr;
    int32_t type = 0;
    if (qv_try_read_int32_t(file, &type) == 0 || type != TLOG_REPOSITORY_TYPE) {
        TLOG_REPOSITORY_RAISE(__func__, "Incorrect file type");
        return nullptr;
    }
    int32_t version = 0;
    if (qv_try_read_int32_t(file, &version) == 0 || version != TLOG_REPOSITORY_VERSION) {
        TLOG_REPOSITORY_RAISE(__func__, "Unknown version");
        return nullptr;
    }
    tlog_repository *r = init_tlog_repository();
    if (r == nullptr)
        return nullptr;
    // Each step runs only if the one before succeeded, since a failed read leaves the file
    // position unusable for the next member.
    bool ok = (r->lexer = read_tlex(file)) != nullptr;
    ok = ok && (r->program = held(read_ty(file))) != nullptr;
    ok = ok && (r->statement = held(read_ty(file))) != nullptr;
    // Statements are lexed with the repository's lexer: a grammar over another lexer would
    // read the wrong tokens.
    if (ok && !over(r->statement, r->lexer)) {
        TLOG_REPOSITORY_RAISE(__func__, "Corrupt repository: the statement grammar is not over its lexer");
        ok = false;
    }
    if (!ok) {
        release(r);
        return nullptr;
    }
    // Reached only after the lexer check, which also proved that the grammar has tables to bind
    // to.
    set_ty_tlog_statement_callbacks(r->statement);
    return r;
}

tlog_repository *load_tlog_repository(const char *path)
{
    FILE *file = path != nullptr ? fopen(path, "rb") : nullptr;
    if (file == nullptr)
        return nullptr;
    // The header is read first, and a file of another type gives null without its record being
    // touched.
    tlog_repository *r = read_file_type(file, nullptr) == TLOG_REPOSITORY_TYPE ? read_tlog_repository(file) : nullptr;
    p_fclose(file);
    return r;
}

tlog_repository *set_tlog_repository(const char *path)
{
    std::lock_guard<std::mutex> hold(g_lock);
    // The old repository goes before the new one is read. A null path, a missing file or a bad
    // record therefore leaves no current repository, and getters return null while the load runs.
    tlog_repository *old = g_current.exchange(nullptr);
    if (old != nullptr)
        rm_tlog_repository(old, old->owner);
    tlog_repository *loaded = load_tlog_repository(path);
    g_current = loaded;
    // The caller borrows this pointer; the current slot keeps the use, so the caller must not
    // remove it through rm_tlog_repository.
    return loaded;
}
