// tlog_parse: the predicate being parsed, the grammar actions, the engine, and compiling and
// checking statement texts with the repository's statement grammar. See tlog_parse.h.
#include "qvqa/tlog/tlog_parse.h"

#include <cstring>
#include <new>

#include "qvltk/tlex.h"
#include "qvltk/ty.h"
#include "qvmemd/mem.h"
#include "qvqa/tlog/tlog_prog.h"
#include "qvqa/tlog/tlog_release.h"
#include "qvqa/tlog/tlog_repository.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

namespace {

const char kFactsSource[] = "VXQV.qvqa.tlog.tlog_facts";

// The records hold standard strings: made with new, freed with delete.
template <class T> T *make_record()
{
    // The empty braces zero the counts and pointers, so the rm functions can run on a record whose
    // making stopped half way.
    return new (std::nothrow) T{};
}

// A missing array, token or text all give the empty string, so the actions can copy the result
// without a test. The array must reach at least to entry k, as its length is not known here.
const char *token_text(void **values, uint32_t k)
{
    const auto *token = static_cast<const tlex_token *>(values != nullptr ? values[k] : nullptr);
    const char *text = token != nullptr ? get_match_string_tlex_token(token) : nullptr;
    return text != nullptr ? text : "";
}

tlog_parse_idata *data_of(void *user)
{
    return static_cast<tlog_parse_idata *>(user);
}

// One statement into the engine's parse data: 1 when it parsed.
int parse_statement(const char *text, tlog_prog *prog, tlog_engine *engine, ty *grammar)
{
    // Elements and the closed flag of the statement before would otherwise count for this one. The
    // clearing leaves prog alone, which is why it is set separately.
    clear_tlog_parse_idata(engine->data);
    engine->data->prog = prog;
    // The parse data handed over here is what the grammar actions receive as user.
    return parse_str_ty(engine->data, text, grammar, engine->parser);
}

}  // namespace

// ---------------------------------------------------------------- records

tlog_single_predicate *init_tlog_single_predicate()
{
    auto *p = make_record<tlog_single_predicate>();
    if (p == nullptr)
        return nullptr;
    p->argument_concepts = init_dl_tab(8);
    p->argument_values = init_dl_tab(8);
    p->key = init_dl_tab(8);
    if (p->argument_concepts == nullptr || p->argument_values == nullptr || p->key == nullptr) {
        // A new record has owner 0 and count 0, so this call passes the owner test and frees what
        // was made.
        rm_tlog_single_predicate(p, 0);
        return nullptr;
    }
    // Needed even on a new record: the fact flag must start at 1 and the predicate number at
    // QV_NONE, which zeroed memory does not give.
    clear_tlog_single_predicate(p);
    return p;
}

void rm_tlog_single_predicate(tlog_single_predicate *p, int32_t owner)
{
    if (!last_use_tlog(p, owner))
        return;
    free_dl_tab(p->argument_concepts);
    free_dl_tab(p->argument_values);
    free_dl_tab(p->key);
    delete p;
}

// The argument tables keep their old entries; with nb_arguments at 0 they are not looked at, and
// add_predicate_tlog_prog overwrites them from the first argument on.
void clear_tlog_single_predicate(tlog_single_predicate *p)
{
    if (p == nullptr)
        return;
    p->string_id_made = 0;
    p->string_id.clear();
    p->nb_elements = 0;
    p->kinds.clear();
    p->names.clear();
    p->concepts.clear();
    p->values.clear();
    p->nb_arguments = 0;
    p->fact = 1;
    p->predicate = QV_NONE;
}

// The four vectors grow together, with an empty string where a field does not apply, so one index
// j reads any of them for any element.
static void append_element(tlog_single_predicate *p, uint8_t kind, const char *name, const char *concept_name,
                           const char *value)
{
    p->kinds.push_back(kind);
    p->names.emplace_back(name);
    p->concepts.emplace_back(concept_name);
    p->values.emplace_back(value);
    p->nb_elements++;
    p->string_id_made = 0;
}

void add_name_tlog_single_predicate(tlog_single_predicate *p, const char *name)
{
    if (p != nullptr && name != nullptr)
        append_element(p, TLOG_ELEMENT_NAME, name, "", "");
}

// An empty value is accepted and stored; only a null one is refused.
void add_quoted_concept_tlog_single_predicate(tlog_single_predicate *p, const char *concept_name, const char *value)
{
    if (p != nullptr && concept_name != nullptr && value != nullptr)
        append_element(p, TLOG_ELEMENT_CONCEPT, "", concept_name, value);
}

// Values are left out, so statements that differ only in quoted text get the same id and thereby
// the same predicate number. Words born and concepts "PERSON(" and "LOC(" give "<born PERSON(()
// LOC(()>" whoever was born wherever. The pointer belongs to the predicate and holds until it is
// changed, cleared or freed.
const char *get_string_id_tlog_single_predicate(tlog_single_predicate *p)
{
    if (p == nullptr)
        return "";
    if (p->string_id_made == 0) {
        p->string_id = "<";
        for (uint32_t j = 0; j < p->nb_elements; j++) {
            if (j > 0)
                p->string_id += ' ';
            if (p->kinds[j] == TLOG_ELEMENT_NAME)
                p->string_id += p->names[j];
            else
                p->string_id += p->concepts[j] + "()";
        }
        p->string_id += '>';
        p->string_id_made = 1;
    }
    return p->string_id.c_str();
}

tlog_statement *init_tlog_statement()
{
    // Plain integers need no constructor, so this record comes from qv_alloc0 and must go back
    // through qv_free, unlike the records that hold strings.
    return static_cast<tlog_statement *>(qv_alloc0(sizeof(tlog_statement)));
}

void rm_tlog_statement(tlog_statement *s, int32_t owner)
{
    if (last_use_tlog(s, owner))
        qv_free(s);
}

void clear_tlog_statement(tlog_statement *)
{
}

tlog_parse_idata *init_tlog_parse_idata()
{
    auto *data = make_record<tlog_parse_idata>();
    if (data == nullptr)
        return nullptr;
    data->statement = init_tlog_statement();
    data->predicate = init_tlog_single_predicate();
    if (data->statement == nullptr || data->predicate == nullptr) {
        // Either part may be missing here; the pointers not filled are still null from the zeroed
        // record.
        rm_tlog_parse_idata(data, 0);
        return nullptr;
    }
    return data;
}

void rm_tlog_parse_idata(tlog_parse_idata *data, int32_t owner)
{
    if (!last_use_tlog(data, owner))
        return;
    rm_tlog_statement(data->statement, 0);
    rm_tlog_single_predicate(data->predicate, 0);
    delete data;
}

// Strings and vectors are emptied but the records stay, so one engine can parse statement after
// statement without building them again.
void clear_tlog_parse_idata(tlog_parse_idata *data)
{
    if (data == nullptr)
        return;
    data->predicate_closed = 0;
    clear_tlog_statement(data->statement);
    clear_tlog_single_predicate(data->predicate);
    data->entity.clear();
    data->entity_kind = 0;
}

// The engine holds only integers and pointers, hence zeroed memory and qv_free. Its parse data is
// made with new and is released by its own function.
tlog_engine *init_tlog_engine()
{
    auto *engine = static_cast<tlog_engine *>(qv_alloc0(sizeof(tlog_engine)));
    if (engine == nullptr)
        return nullptr;
    engine->data = init_tlog_parse_idata();
    engine->parser = init_ty_engine();
    if (engine->data == nullptr || engine->parser == nullptr) {
        rm_tlog_engine(engine, 0);
        return nullptr;
    }
    return engine;
}

void rm_tlog_engine(tlog_engine *engine, int32_t owner)
{
    if (!last_use_tlog(engine, owner))
        return;
    rm_tlog_parse_idata(engine->data, 0);
    rm_ty_engine(engine->parser, 0);
    qv_free(engine);
}

// ---------------------------------------------------------------- grammar actions

void *add_quoted_string(void *user, void **values)
{
    tlog_parse_idata *data = data_of(user);
    if (data != nullptr) {
        // The text is copied, so it stays usable after the token changes. It waits in entity until
        // add_concept_in_pred_tlog takes it, so this action has to run before the concept's.
        data->entity = token_text(values, 0);
        data->entity_kind = 1;
    }
    return values != nullptr ? values[0] : nullptr;
}

// A variable or an integer is no quoted value: the argument it stands in adds nothing.
void *add_integer(void *user, void **values)
{
    if (tlog_parse_idata *data = data_of(user)) {
        data->entity.clear();
        data->entity_kind = 0;
    }
    return values != nullptr ? values[0] : nullptr;
}

void *add_variable(void *user, void **values)
{
    // Variables and integers are treated alike: both just wipe the waiting entity.
    return add_integer(user, values);
}

// Words go into the predicate at once, in the order the grammar reduces them, and that order
// becomes part of the string id.
void *add_name_in_pred_tlog(void *user, void **values)
{
    if (tlog_parse_idata *data = data_of(user))
        add_name_tlog_single_predicate(data->predicate, token_text(values, 0));
    return values != nullptr ? values[0] : nullptr;
}

void *add_concept_in_pred_tlog(void *user, void **values)
{
    if (tlog_parse_idata *data = data_of(user)) {
        // Only a quoted string makes an argument. With a variable inside PERSON( and "Paris"
        // inside LOC(, the predicate keeps LOC( alone. The test is on the kind and not on the
        // text, so an empty quoted string still counts.
        if (data->entity_kind == 1)
            add_quoted_concept_tlog_single_predicate(data->predicate, token_text(values, 0), data->entity.c_str());
        // The next argument's entity speaks for itself.
        data->entity.clear();
        data->entity_kind = 0;
    }
    return values != nullptr ? values[0] : nullptr;
}

// Adds nothing to the program itself. The flag tells compile_facts_tlog_facts, after the parse,
// that the predicate is complete.
void *close_pred_tlog(void *user, void **values)
{
    if (tlog_parse_idata *data = data_of(user))
        data->predicate_closed = 1;
    return values != nullptr ? values[0] : nullptr;
}

// The predicate was already marked by close_pred_tlog, so there is nothing left to record; the
// first value is passed on as in the other actions.
void *close_statement_tlog(void *, void **values)
{
    return values != nullptr ? values[0] : nullptr;
}

// ---------------------------------------------------------------- compiling and checking

int compile_facts_tlog_facts(FILE *file, tlog_prog *prog, tlog_engine *engine)
{
    ty *grammar = get_statement_ty_tlog_repository();
    if (file == nullptr || prog == nullptr || engine == nullptr || grammar == nullptr)
        return 0;
    d_string *line = init_d_string(256);
    if (line == nullptr)
        return 0;
    int ok = 1;
    while (d_string_fgets(line, file) != 0) {
        // The order of the tests matters: the predicate is looked at only after a good parse, and
        // added only once closed. A line failing either of the first two tests is skipped without
        // spoiling the result; only a failed add does that.
        if (parse_statement(get_buff_d_string(line), prog, engine, grammar) == 1 &&
            engine->data->predicate_closed != 0 && add_predicate_tlog_prog(prog, engine->data->predicate) == 0) {
            ok = 0;   // out of memory: what was added stays
            break;
        }
    }
    free_d_string(line);
    return ok;
}

int compile_facts_from_file_tlog_facts(const char *path, tlog_prog *prog, tlog_engine *engine)
{
    FILE *file = path != nullptr ? fopen(path, "r") : nullptr;
    if (file == nullptr) {
        // A null path is reported as an empty name, because null must not reach the %s.
        pup_throw_exception_format(QV_ERR_ERROR, kFactsSource, __LINE__, __func__, "Unable to open %s.",
                                   path != nullptr ? path : "");
        return 0;
    }
    const int ok = compile_facts_tlog_facts(file, prog, engine);
    // The stream is closed here because it was opened here; compile_facts_tlog_facts leaves
    // closing to its caller.
    fclose(file);
    return ok;
}

int compile_facts_from_file_tlog(tlog_prog *prog, const char *path, tlog_engine *engine)
{
    // The fact store is checked up front because add_predicate_tlog_prog would accept a program
    // without one and just register concepts, values and predicates.
    if (prog == nullptr || prog->facts == nullptr)
        return 0;
    return compile_facts_from_file_tlog_facts(path, prog, engine);
}

uint32_t interp_tlog_prog(FILE *file, tlog_prog *prog, tlog_engine *engine)
{
    ty *grammar = get_statement_ty_tlog_repository();
    if (file == nullptr || engine == nullptr || grammar == nullptr)
        return 0;
    d_string *line = init_d_string(256);
    d_string *statement = init_d_string(256);
    uint32_t parsed = 0;
    bool started = false;
    while (line != nullptr && statement != nullptr && d_string_fgets(line, file) != 0) {
        // Lines are joined by a blank: words at either side of a line end stay apart.
        if (started)
            d_string_add_char(statement, ' ');
        strcat_d_string(statement, get_buff_d_string(line));
        started = true;
        // A statement runs on until a line with ";" arrives, so "<born PERSON("Ann")" followed by
        // "LOC("Paris")>;" is parsed as one text with a blank between the two.
        if (std::strchr(get_buff_d_string(line), ';') == nullptr)
            continue;
        if (parse_statement(get_buff_d_string(statement), prog, engine, grammar) == 1)
            parsed++;
        // Cleared whether or not the parse succeeded, so a bad statement does not run into the
        // next one.
        clear_d_string(statement);
        started = false;
    }
    // Lines gathered after the last ";" are dropped without being parsed or counted. When either
    // buffer could not be made the loop did not run and the result is 0.
    free_d_string(line);
    free_d_string(statement);
    return parsed;
}

// Makes a token and lexer engine of its own, so listing tokens does not disturb the parse data of
// the caller's engine.
int tkz_statement_tlog(FILE *file, const char *text, tlog_engine *)
{
    tlog_repository *repository = get_tlog_repository();
    if (file == nullptr || text == nullptr || repository == nullptr || repository->lexer == nullptr)
        return 0;
    tlex_token *token = init_tlex_token();
    tlex_engine *lexer_engine = init_tlex_engine();
    int ok = 0;
    if (token != nullptr && lexer_engine != nullptr) {
        for (int more = first_token_tlex(token, text, repository->lexer, lexer_engine); more != 0;
             more = next_token_tlex(token, repository->lexer, lexer_engine))
            display_tlex_token(file, token, repository->lexer);
        // The loop also ends when the lexer can go no further, so the position tells the two cases
        // apart: at or past the text's length means that all of it was read.
        ok = token->position >= std::strlen(text) ? 1 : 0;
    }
    rm_tlex_token(token, 0);
    rm_tlex_engine(lexer_engine, 0);
    return ok;
}
