// The command interface: records, the command pool, the built-in example grammar and its
// actions, plans and the nli file.
#include "qvix/client/nli/nli.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "qvltk/gramtext.h"
#include "qvltk/lexspec.h"
#include "qvltk/tlex.h"
#include "qvltk/treg.h"
#include "qvltk/ty.h"
#include "qvltk/ty_lri.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"

namespace {

// Every rule stays in state 0; the phrases are matched as written.
const char kLexerText[] =
    "[0, \"UAV 1\", \"UAV\", 0]\n"
    "[0, \"this is Parent\", \"PARENT\", 0]\n"
    "[0, \"Go ahead\", \"GO_AHEAD\", 0]\n"
    "[0, \"Proceed with original mission task\", \"PROCEED_ORIG\", 0]\n"
    "[0, \"What is your current status\", \"STATUS\", 0]\n"
    "[0, \"RTB\", \"RETURN\", 0]\n"
    "[0, \"Mission Task\", \"TASK\", 0]\n"
    "[0, \"Add New\", \"ADD\", 0]\n"
    "[0, \"Proceed to location\", \"PROCEED\", 0]\n"
    "[0, \"Alpha\", \"ALPHA\", 0]\n"
    "[0, \"Bravo\", \"BRAVO\", 0]\n"
    "[0, \"Charlie\", \"CHARLIE\", 0]\n"
    "[0, \"in Minimum Fuel\", \"MIN_FUEL\", 0]\n"
    "[0, \"After task complete\", \"AFTER\", 0]\n"
    "[0, \"wait for further instructions\", \"WAIT\", 0]\n"
    "[0, \"Change\", \"CHANGE\", 0]\n"
    "[0, \"Parent, out.\", \"OUT\", 0]\n"
    "[0, /[1-3]+/, \"NUM\", 0]\n"
    "[0, /[ \t\r\n]+/, \"__ignore\", 0]\n"
    "[0, \",\", \"__ignore\", 0]\n"
    "[0, \".\", \"__ignore\", 0]\n"
    "[0, \"?\", \"__ignore\", 0]\n";

// Capitalised symbols are token names from kLexerText, and the name in braces is the action run
// when the rule is reduced. An action finds the value of the k-th right-hand symbol, counted from
// 0, in values[k], so moving symbols within a rule also means changing the indexes used in its
// action. An action name must also appear in kActions, which is what binds it to a function.
const char kGrammarText[] =
    "#ROOT ::= sp_cmd\n"
    "sp_cmd ::= GO_AHEAD UAV {conv_initiator_o}\n"
    "sp_cmd ::= PROCEED_ORIG {proceed_command_o}\n"
    "sp_cmd ::= UAV PARENT {conv_initiator_o}\n"
    "sp_cmd ::= ADD TASK PROCEED specifier MIN_FUEL AFTER WAIT {add_command_o}\n"
    "sp_cmd ::= STATUS UAV {status_command_o}\n"
    "sp_cmd ::= CHANGE TASK PROCEED specifier MIN_FUEL {change_command_o}\n"
    "sp_cmd ::= UAV RETURN {return_command_o}\n"
    "sp_cmd ::= OUT {conv_ender_o}\n"
    "specifier ::= location {location_o}\n"
    "specifier ::= location NUM {location_with_num_o}\n"
    "location ::= ALPHA {loc_alpha_o}\n"
    "location ::= BRAVO {loc_bravo_o}\n"
    "location ::= CHARLIE {loc_charlie_o}\n";

// Action values are small integers carried in the pointer; none is 0.
void *as_value(intptr_t v)
{
    return reinterpret_cast<void *>(v);
}

intptr_t value_of(void **values, int k)
{
    // Only for symbols whose value came from as_value. A token's slot holds a tlex_token pointer
    // and is read with token_text instead.
    return values != nullptr ? reinterpret_cast<intptr_t>(values[k]) : 0;
}

const char *token_text(void **values, int k)
{
    const auto *token = static_cast<const tlex_token *>(values != nullptr ? values[k] : nullptr);
    const char *text = token != nullptr ? get_match_string_tlex_token(token) : nullptr;
    // Never null, so callers can pass the result straight to strcmp.
    return text != nullptr ? text : "";
}

nli_parsing_data *data_of(void *user)
{
    return static_cast<nli_parsing_data *>(user);
}

void *loc_alpha_o(void *, void **) { return as_value(1); }
void *loc_bravo_o(void *, void **) { return as_value(2); }
void *loc_charlie_o(void *, void **) { return as_value(3); }

intptr_t location_code(intptr_t location)
{
    // Gives 100, 200 or 300 for codes 1 to 3 and 400 for anything else, which leaves the last
    // digits free for the number that location_with_num_o adds.
    return location >= 1 && location <= 3 ? location * 100 : 400;
}

void *location_o(void *, void **values)
{
    // A location without a number keeps the round code: "Bravo" is 2 and becomes 200.
    return as_value(location_code(value_of(values, 0)));
}

void *location_with_num_o(void *, void **values)
{
    // Values[1] is the NUM token. The lexer accepts runs of the digits 1 to 3, so texts such as
    // "12" get here too and keep the fallback of 4: "Bravo 2" gives 202 and "Bravo 12" gives 204.
    const char *num = token_text(values, 1);
    intptr_t add = 4;
    if (std::strcmp(num, "1") == 0)
        add = 1;
    else if (std::strcmp(num, "2") == 0)
        add = 2;
    else if (std::strcmp(num, "3") == 0)
        add = 3;
    return as_value(location_code(value_of(values, 0)) + add);
}

// Makes the parse's command from the engine's pool; a parse without an engine or memory stops.
void *make_command(void *user, const char *name, int32_t code, std::vector<std::string> args)
{
    nli_parsing_data *d = data_of(user);
    // The error has to be set as well as null returned, since the parser learns of the failure
    // through set_parse_error_from_callback.
    if (d == nullptr || d->engine == nullptr) {
        set_parse_error_from_callback("No engine for the command.");
        return nullptr;
    }
    // A command already in the parse data is used again, so one parse takes at most one command
    // from the pool. generate_simple_plan_nli starts with none, and so takes one only when a rule
    // needs it.
    if (d->command == nullptr)
        d->command = get_nli_command_nli_engine(d->engine);
    if (d->command == nullptr) {
        set_parse_error_from_callback("No memory for the command.");
        return nullptr;
    }
    // Needed for a command that was already in the parse data, which may still hold earlier
    // contents; one fresh from the pool is empty anyway.
    clear_nli_command(d->command);
    d->command->name = name;
    d->command->code = code;
    // The count must be read before args is moved from on the next line.
    d->command->nb_args = static_cast<int32_t>(args.size());
    d->command->args = std::move(args);
    return d->command;
}

void *task_command(void *user, void **values, const char *kind)
{
    // The specifier is the fourth symbol in both the ADD and the CHANGE rule, hence index 3. Its
    // code gets a leading zero, so "Alpha" gives "0100" and "Charlie 3" gives "0303".
    const std::string where = "0" + std::to_string(value_of(values, 3));
    return make_command(user, "ADD/CHANGE", 106, {kind, where, "1", "0", "0", "0", "0", "0"});
}

// Adding and changing share name and code; only the first argument, "10" or "11", tells them
// apart.
void *add_command_o(void *user, void **values) { return task_command(user, values, "10"); }
void *change_command_o(void *user, void **values) { return task_command(user, values, "11"); }

void *status_command_o(void *user, void **)
{
    return make_command(user, "STATUS", 110, {"1", "0", "0", "1", "1", "0", "0", "0"});
}

void *return_command_o(void *user, void **)
{
    // The parentheses matter: they select the constructor that takes a count and a value, giving
    // NLI_NB_ARGUMENTS copies of "0".
    return make_command(user, "RETURN", 105, std::vector<std::string>(NLI_NB_ARGUMENTS, "0"));
}

void *proceed_command_o(void *user, void **)
{
    // Shares code 106 with ADD/CHANGE, so a reader of the code alone must also look at the first
    // argument: "20" here, "10" or "11" there.
    return make_command(user, "PROCEED", 106, {"20", "0", "0", "0", "0", "0", "0", "0"});
}

void *conv_initiator_o(void *user, void **)
{
    // Counts the opening exchange and stops at 2: "UAV 1, this is Parent" takes conv from 0 to 1,
    // "Go ahead, UAV 1" from 1 to 2, and further ones leave it there. No command is made, so
    // generate_simple_plan_nli returns 0 for such a sentence although the state has moved on.
    nli_parsing_data *d = data_of(user);
    if (d != nullptr && d->state != nullptr && (d->state->conv == 0 || d->state->conv == 1))
        d->state->conv++;
    return as_value(1);
}

void *conv_ender_o(void *user, void **)
{
    // "Parent, out." resets the count from any value, so the next opening phrase starts again at
    // 1. Like the opening phrases it yields no command.
    nli_parsing_data *d = data_of(user);
    if (d != nullptr && d->state != nullptr)
        d->state->conv = 0;
    return as_value(1);
}

// Pairs an action name, spelled as in the grammar's braces, with its function.
struct named_action {
    const char *name;
    ty_action function;
};

// In the order the grammar file's readers bind them.
const named_action kActions[] = {
    {"add_command_o", add_command_o},         {"change_command_o", change_command_o},
    {"status_command_o", status_command_o},   {"return_command_o", return_command_o},
    {"location_o", location_o},               {"location_with_num_o", location_with_num_o},
    {"loc_alpha_o", loc_alpha_o},             {"loc_bravo_o", loc_bravo_o},
    {"loc_charlie_o", loc_charlie_o},         {"conv_initiator_o", conv_initiator_o},
    {"conv_ender_o", conv_ender_o},           {"proceed_command_o", proceed_command_o},
};

template <class T> T *make_record()
{
    // Returns null instead of throwing when memory runs out. The braces value-initialise the
    // record, so plain members without an initialiser start at zero.
    return new (std::nothrow) T{};
}

// The shared-object rule: the owner first, the last use frees.
template <class T> bool last_use(T *r, int32_t owner)
{
    // A call with the wrong owner changes nothing, not even the count.
    if (r == nullptr || r->owner != owner)
        return false;
    // With a count of 2 the first call lowers it to 1 and returns false, and the second returns
    // true. The count is not lowered on that last call, because the caller frees the record at
    // once.
    if (r->count > 1) {
        r->count--;
        return false;
    }
    return true;
}

}  // namespace

nli *init_nli()
{
    // Allocated as zeroed bytes and released with qv_free, unlike the records made with new, so
    // nli must stay free of members that need a constructor or destructor. Zero also means owner
    // 0, which is what rm_nli(n, 0) expects.
    return static_cast<nli *>(qv_alloc0(sizeof(nli)));
}

void rm_nli(nli *n, int32_t owner)
{
    if (!last_use(n, owner))
        return;
    rm_ty(n->grammar, 0);
    qv_free(n);
}

nli_command *init_nli_command()
{
    return make_record<nli_command>();
}

void rm_nli_command(nli_command *c, int32_t owner)
{
    // Meant for commands made directly by init_nli_command. Those handed out by an engine belong
    // to its pool and are deleted in rm_nli_engine; deleting one here would leave a dangling
    // pointer there.
    if (last_use(c, owner))
        delete c;
}

void clear_nli_command(nli_command *c)
{
    // Only the contents are emptied; owner and count stay as they are.
    if (c == nullptr)
        return;
    c->code = 0;
    c->name.clear();
    c->nb_args = 0;
    c->args.clear();
}

nli_engine *init_nli_engine()
{
    nli_engine *e = make_record<nli_engine>();
    if (e == nullptr)
        return nullptr;
    e->grammar_engine = init_ty_engine();
    e->regex_engine = init_treg_engine();
    if (e->grammar_engine == nullptr || e->regex_engine == nullptr) {
        // The cleanup goes through the normal release, so whichever of the two engines was made is
        // freed with the record.
        rm_nli_engine(e, 0);
        return nullptr;
    }
    return e;
}

void rm_nli_engine(nli_engine *e, int32_t owner)
{
    if (!last_use(e, owner))
        return;
    // Every pooled command goes, whether marked in use or not. Plans hold plain pointers to these
    // commands, so none may be read after its engine is freed.
    for (nli_command *c : e->pool)
        delete c;
    rm_ty_engine(e->grammar_engine, 0);
    rm_treg_engine(e->regex_engine, 0);
    delete e;
}

nli_plan *init_nli_plan()
{
    return make_record<nli_plan>();
}

void rm_nli_plan(nli_plan *p, int32_t owner)
{
    // The commands in the plan are borrowed and are not deleted with it.
    if (last_use(p, owner))
        delete p;
}

nli_user_state *init_nli_user_state()
{
    return make_record<nli_user_state>();
}

void rm_nli_user_state(nli_user_state *s, int32_t owner)
{
    if (last_use(s, owner))
        delete s;
}

int32_t get_conv_on_nli_user_state(const nli_user_state *s)
{
    // A null state reads as 0, the same value conv_ender_o sets when a conversation ends.
    return s != nullptr ? s->conv : 0;
}

void set_conv_on_nli_user_state(nli_user_state *s, int32_t conv)
{
    if (s != nullptr)
        s->conv = conv;
}

nli_parsing_data *init_nli_parsing_data(int flag)
{
    nli_parsing_data *d = make_record<nli_parsing_data>();
    // With any flag but 1 the data comes back without an engine of its own, for the caller to fill
    // in.
    if (d == nullptr || flag != 1)
        return d;
    d->own_engine = 1;
    d->engine = init_nli_engine();
    d->command = d->engine != nullptr ? get_nli_command_nli_engine(d->engine) : nullptr;
    if (d->command == nullptr) {
        // Works for both failures: without an engine only the record is deleted, and without a
        // command the release does nothing before the engine goes.
        free_nli_parsing_data(d, 1);
        return nullptr;
    }
    return d;
}

void free_nli_parsing_data(nli_parsing_data *d, int flag)
{
    if (d == nullptr)
        return;
    // The argument decides here, not own_engine, so pass the flag the data was made with. The user
    // state is left to the caller in either case.
    if (flag == 1 && d->engine != nullptr) {
        // Must come before the engine is released, since that may free the pool being marked.
        release_nli_command_nli_engine(d->engine, d->command);
        rm_nli_engine(d->engine, 0);
    }
    delete d;
}

mit_command *init_mit_command()
{
    auto *c = static_cast<mit_command *>(qv_alloc0(sizeof(mit_command)));
    if (c != nullptr)
        c->code = 100;
    return c;
}

void free_mit_command(mit_command *c)
{
    qv_free(c);
}

nli_command *get_nli_command_nli_engine(nli_engine *e)
{
    if (e == nullptr)
        return nullptr;
    // The vectors pool and in_use run in parallel: in_use[i] belongs to pool[i], and both must
    // keep the same length. The first free command is cleared and handed out, and a new one is
    // made only when all are taken.
    for (size_t i = 0; i < e->pool.size(); ++i)
        if (e->in_use[i] == 0) {
            clear_nli_command(e->pool[i]);
            e->in_use[i] = 1;
            return e->pool[i];
        }
    nli_command *c = init_nli_command();
    if (c == nullptr)
        return nullptr;
    try {
        e->pool.push_back(c);
        e->in_use.push_back(1);
    } catch (const std::bad_alloc &) {
        // If the second push_back throws, pool is one longer than in_use and the extra pointer has
        // to go before the command is deleted. If the first one throws, the lengths are equal and
        // nothing is popped.
        if (e->pool.size() > e->in_use.size())
            e->pool.pop_back();
        delete c;
        return nullptr;
    }
    return c;
}

void release_nli_command_nli_engine(nli_engine *e, const nli_command *c)
{
    if (e == nullptr || c == nullptr)
        return;
    // Only the mark changes. The contents stay readable until the command is handed out again, so
    // a plan still pointing at it would then show another sentence's command. A command from
    // elsewhere matches nothing and is ignored.
    for (size_t i = 0; i < e->pool.size(); ++i)
        if (e->pool[i] == c)
            e->in_use[i] = 0;
}

int32_t release_all_commands_nli_engine(nli_engine *e)
{
    if (e == nullptr)
        return 0;
    for (char &flag : e->in_use)
        flag = 0;
    // This is the size of the pool, not the number of commands that were in use: with three pooled
    // and one taken it returns 3.
    return static_cast<int32_t>(e->pool.size());
}

void add_command_nli_plan(nli_plan *p, nli_command *c)
{
    if (p == nullptr || c == nullptr)
        return;
    try {
        // When memory runs out the plan stays unchanged and no error is reported; a caller can
        // tell only by checking nb_commands_nli_plan.
        p->commands.push_back(c);
    } catch (const std::bad_alloc &) {
    }
}

void clear_nli_plan(nli_plan *p)
{
    // Drops the pointers without releasing the commands, which stay marked in use until
    // release_nli_command_nli_engine or release_all_commands_nli_engine is called.
    if (p != nullptr)
        p->commands.clear();
}

int32_t nb_commands_nli_plan(const nli_plan *p)
{
    return p != nullptr ? static_cast<int32_t>(p->commands.size()) : 0;
}

int get_command_nli_plan(int32_t *code, d_string *name, int32_t *nb_args, std::vector<std::string> *args,
                         int32_t index, const nli_plan *p)
{
    if (p == nullptr || index < 0 || static_cast<size_t>(index) >= p->commands.size())
        return 0;
    const nli_command *c = p->commands[index];
    // Each output is optional, and null skips it.
    if (code != nullptr)
        *code = c->code;
    if (name != nullptr)
        strcpy_d_string(name, c->name.c_str());
    if (nb_args != nullptr)
        *nb_args = c->nb_args;
    // Copied last, so a 0 for lack of memory can follow after code, name and nb_args have already
    // been written.
    if (args != nullptr) {
        try {
            *args = c->args;
        } catch (const std::bad_alloc &) {
            return 0;
        }
    }
    return 1;
}

tlex *build_tlex_nli_sample(treg_engine *engine)
{
    return engine != nullptr ? string_to_tlex_obj(kLexerText, engine) : nullptr;
}

ty *build_ty_nli_sample(treg_engine *engine)
{
    tlex *lexer = build_tlex_nli_sample(engine);
    if (lexer == nullptr)
        return nullptr;
    ty *grammar = string_to_ty_obj(kGrammarText, lexer, engine);   // the tables take their own lexer use
    // Drops this function's own use whether or not the grammar was built.
    rm_tlex(lexer, 0);
    // Accepts the null of a failed build, which is then returned as it is.
    set_callbacks_ty_nli_sample(grammar);
    return grammar;
}

void set_callbacks_ty_nli_sample(ty *grammar)
{
    if (grammar == nullptr || grammar->tables == nullptr)
        return;
    // Binding goes by name, so the order of kActions does not affect which function an action
    // gets.
    for (const named_action &action : kActions)
        map_callback_to_name_ty_lri(grammar->tables, action.name, action.function);
}

nli *create_simple_nli(nli_engine *e)
{
    if (e == nullptr)
        return nullptr;
    nli *n = init_nli();
    if (n == nullptr)
        return nullptr;
    // Only the engine's regex part is used to build the grammar; its grammar part is used later,
    // at parsing.
    n->grammar = build_ty_nli_sample(e->regex_engine);
    if (n->grammar == nullptr) {
        rm_nli(n, 0);
        return nullptr;
    }
    return n;
}

int generate_simple_plan_nli(nli_plan *p, const char *sentence, nli_user_state *s, nli_engine *e, const nli *n)
{
    // Done before the checks so that every failing call leaves an empty plan. The previous
    // sentence's command is not released here, so a caller that never releases makes the pool grow
    // by one with each successful sentence.
    clear_nli_plan(p);
    if (p == nullptr || sentence == nullptr || e == nullptr || n == nullptr || n->grammar == nullptr)
        return 0;
    // The command starts null and is filled by make_command during the parse, which receives this
    // record as its user pointer.
    nli_parsing_data data{e, nullptr, s, 0};
    const int parsed = parse_str_ty(&data, sentence, n->grammar, e->grammar_engine);
    trim_ty_engine(e->grammar_engine);
    // Both tests are needed, because a greeting parses but makes no command. "Change Mission Task,
    // Proceed to location Bravo 2 in Minimum Fuel" passes both and gives code 106 with the
    // arguments "11", "0202", "1" and five "0".
    if (parsed == 1 && data.command != nullptr) {
        add_command_nli_plan(p, data.command);
        // Catches an append that failed for lack of memory; control then falls through to the
        // release below.
        if (nb_commands_nli_plan(p) == 1)
            return 1;
    }
    // A parse that failed after taking a command must not keep it from the pool.
    release_nli_command_nli_engine(e, data.command);
    return 0;
}

int32_t predicate_to_command_nli(const char *)
{
    return NLI_NO_COMMAND;
}

int map_parse_tree_to_command_nli(nli_command *c, const void *)
{
    clear_nli_command(c);
    return 1;
}

int write_nli(FILE *file, const nli *n)
{
    if (file == nullptr || n == nullptr)
        return 0;
    const int32_t flag = n->grammar != nullptr ? 1 : 0;
    // The record is type, version, grammar flag and, for flag 1, the grammar, in the order
    // read_nli expects. The chain stops at the first failed write.
    int ok = qv_write_int32_t(file, NLI_TYPE) && qv_write_int32_t(file, NLI_VERSION) && qv_write_int32_t(file, flag);
    if (ok && flag == 1)
        ok = write_ty(file, n->grammar);
    return ok ? 1 : 0;
}

nli *read_nli(FILE *file)
{
    if (file == nullptr)
        return nullptr;
    if (qv_read_int32_t(file) != NLI_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "Incorrect file type.");
        return nullptr;
    }
    if (qv_read_int32_t(file) != NLI_VERSION)
        return nullptr;
    const int32_t flag = qv_read_int32_t(file);
    if (flag != 0 && flag != 1)
        return nullptr;   // a cut or damaged record
    nli *n = init_nli();
    // Returns either the null of a failed allocation or, for flag 0, a valid record without a
    // grammar, which generate_simple_plan_nli refuses with 0.
    if (n == nullptr || flag == 0)
        return n;
    n->grammar = read_ty(file);
    if (n->grammar == nullptr) {
        rm_nli(n, 0);
        return nullptr;
    }
    // Function addresses have no meaning outside the process that wrote the file, so the actions
    // are bound again by name. A grammar whose actions are not in kActions gets no functions from
    // here.
    set_callbacks_ty_nli_sample(n->grammar);
    return n;
}

nli *load_nli(const char *path)
{
    FILE *file = path != nullptr ? fopen(path, "rb") : nullptr;
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s.", path != nullptr ? path : "");
        return nullptr;
    }
    nli *n = nullptr;
    // The type stands twice in a saved file, once in the header read here and once at the start of
    // the record, where read_nli checks it again.
    if (read_file_type(file, nullptr) != NLI_TYPE)
        QV_RAISE(QV_ERR_ERROR, "Incorrect file type in %s.", path);
    else
        n = read_nli(file);
    p_fclose(file);
    return n;
}

int save_nli(const char *path, const nli *n)
{
    // Opening for writing empties an existing file at once, so when a later step fails the
    // previous contents are already gone.
    FILE *file = path != nullptr ? fopen(path, "wb") : nullptr;
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s.", path != nullptr ? path : "");
        return 0;
    }
    int ok = write_file_type(file, 1, NLI_TYPE) && write_nli(file, n);
    // Buffered data may be written only at the close, so a failure there also makes the save fail.
    if (p_fclose(file) != 0)
        ok = 0;
    return ok;
}
