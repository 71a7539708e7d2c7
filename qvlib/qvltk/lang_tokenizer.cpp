// The language tokenizer: records over lexers compiled from lexer specifications, the built-in
// specifications, reading tokens, the body and the tokenizer object's slots.
#include "qvltk/lang_tokenizer.h"

#include <cstring>
#include <string>

#include "qvltk/language_id/lang_tokenizer_image.h"
#include "qvltk/lexspec.h"
#include "qvltk/parse_repository.h"
#include "qvltk/tlex.h"
#include "qvltk/treg.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/case.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

// Builds word tokenizers by generating lexer specification text, compiling it and keeping the
// lexer in a counted record that a tokenizer object can hold. Reading is driven by the token: its
// kind data keeps the lexer's cursor, the first call sets the text and later calls move on with
// the same token, while the record itself is only read. The body is written and read in one fixed
// word order. The slots at the end route a tokenizer object's calls to these functions, and use
// counts together with owners decide when a record and its parts are released.
static const char lang_module[] = "qvltk/lang_tokenizer/lang_tokenizer";
constexpr int32_t LANGUAGE_ENGLISH = 2;
constexpr int32_t LANGUAGE_RUSSIAN = 15;

// The format is glued to other literals, so it must be a string literal itself, and at least one
// argument must follow it; that is why fixed messages go through "%s". The line reported is the
// one where the macro is used.
#define LANG_RAISE(function, format, ...)                                                                         \
    QV_RAISE(QV_ERR_ERROR, "[%s,%d,%s] error 0.\n" format "\n", lang_module, __LINE__, function, __VA_ARGS__)

// ---------------------------------------------------------------------------------------
// Built-in lexer specifications: the same rules in each of the states 0, 1 and 2; ignored bytes
// keep the state, words lead to 1 and separators to 2.

namespace {

// The pattern is pasted unescaped between slashes, and the name also chooses the next state, so
// renaming a rule can change the state it leads to.
struct rule {
    const char *pattern;
    const char *name;
};

std::string specification_of(const rule *rules, size_t n)
{
    std::string text;
    for (int state = 0; state < 3; state++)
        for (size_t i = 0; i < n; i++) {
            const std::string name = rules[i].name;
            // With the default rules, WORD in state 0 gives [0,/[a-zA-Z0-9]+/,"WORD",1] and SEP in
            // state 1 leads to 2, while __ignore in state 2 stays in 2. Three rules over three
            // states make nine lines.
            const int next = name == "WORD" ? 1 : name == "SEP" ? 2 : state;
            text += "[" + std::to_string(state) + ",/" + rules[i].pattern + "/,\"" + name + "\"," +
                    std::to_string(next) + "]\n";
        }
    return text;
}

const rule default_rules[] = {
    {"[\\s]+", "__ignore"},
    {"[a-zA-Z0-9]+", "WORD"},
    {"[,.;:]+", "SEP"},
};

// Escapes stay in the text: the expression compiler reads them.
const rule russian_rules[] = {
    {"[\\x01-\\x20\\x30-\\x39\\x7f\\x80-\\xc1\\xc4-\\xcf\\xd4-\\xff]", "__ignore"},
    {"[\\xc2\\xc3][^\\x80-\\xbf]", "__ignore"},
    {"[\\xd0-\\xd3][^\\x80-\\xbf]", "__ignore"},
    {"[0-9]+", "WORD"},
    {"(?:[\\xd0-\\xd3][\\x80-\\xbf])+", "WORD"},
    {"[\\x21-\\x2f\\x3a-\\x7e]", "SEP"},
    {"[\\xc2\\xc3][\\x80-\\xbf]", "SEP"},
};

}  // namespace

const char *lang_tokenizer_default_specification()
{
    // Built on the first call and kept until the program ends, so the returned pointer stays valid
    // and callers must not free it. Initialisation of a local static is thread-safe.
    static const std::string text = specification_of(default_rules, std::size(default_rules));
    return text.c_str();
}

const char *lang_tokenizer_russian_specification()
{
    // Lead bytes 0xD0 to 0xD3 with one continuation byte cover U+0400 to U+04FF, so "да" (d0 b4 d0
    // b0) is a single WORD of four bytes. The rules work on bytes, so token offsets count bytes,
    // not letters.
    static const std::string text = specification_of(russian_rules, std::size(russian_rules));
    return text.c_str();
}

// ---------------------------------------------------------------------------------------
// Construction.

static lang_tokenizer *new_record(int32_t language)
{
    // Zeroed memory means no owner, no lexer, no case table and a use count of 0; whoever takes
    // the record adds the first use.
    auto *lt = static_cast<lang_tokenizer *>(qv_alloc0(sizeof(lang_tokenizer)));
    if (lt != nullptr)
        lt->language = language;
    return lt;   // null: memory error already raised
}

// The lexer of a specification, compiled while the built-in languages are held.
static tlex *compile(const char *specification)
{
    // The repository is taken before the engine and given back after it, so the engine never
    // outlives it. Once this call has succeeded, every path reaches the matching delete, even when
    // no engine could be made.
    if (create_parse_repository() != 1)
        return nullptr;
    tlex *lexer = nullptr;
    if (treg_engine *engine = init_treg_engine(); engine != nullptr) {
        lexer = string_to_tlex_obj(specification, engine);
        rm_treg_engine(engine, 0);
    }
    delete_parse_repository();
    return lexer;
}

lang_tokenizer *init_lang_tokenizer(int32_t language, const char *specification)
{
    // Compiled before the record exists, so a failure here leaves nothing to release. A null lexer
    // for whatever reason, including a missing engine, ends in the same message.
    tlex *lexer = compile(specification != nullptr ? specification : lang_tokenizer_default_specification());
    if (lexer == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s", "The lexer specification of a language tokenizer does not compile.");
        return nullptr;
    }
    lang_tokenizer *lt = new_record(language != 0 ? language : LANGUAGE_ENGLISH);
    if (lt == nullptr) {
        rm_tlex(lexer, 0);
        return nullptr;
    }
    lt->lexer = lexer;   // the compiled lexer's one use is the record's
    return lt;
}

lang_tokenizer *create_russian_lang_tokenizer()
{
    return init_lang_tokenizer(LANGUAGE_RUSSIAN, lang_tokenizer_russian_specification());
}

tokenizer_o *create_russian_tokenizer_o()
{
    lang_tokenizer *lt = create_russian_lang_tokenizer();
    if (lt == nullptr)
        return nullptr;
    tokenizer_o *tk = lang_tokenizer_to_tokenizer_o(lt);
    if (tk == nullptr) {
        rm_lang_tokenizer(lt, 0);
        return nullptr;
    }
    return tk;   // the object's use is the record's only one
}

lang_tokenizer *create_lang_tokenizer(int32_t language)
{
    // The language is stored as given: unlike in init_lang_tokenizer, 0 is not replaced by 2.
    lang_tokenizer *lt = new_record(language);
    if (lt != nullptr)
        lt->lexer = compile("");   // an empty specification: no lexer, so no token
    return lt;
}

void rm_lang_tokenizer(lang_tokenizer *lt, int32_t owner)
{
    if (lt == nullptr || owner != lt->owner)
        return;
    // Counts 0 and 1 both fall through to the release, so a fresh record that nobody has counted
    // is freed by a single call. With count 2 the first call leaves 1 and the second one frees.
    if (lt->count > 1) {
        lt->count--;
        return;
    }
    // The parts are released under owner 0, whatever owner the record itself has.
    rm_case_semantic(lt->case_table, 0);
    rm_tlex(lt->lexer, 0);
    qv_free(lt);
}

void acquire_thread_lang_tokenizer(lang_tokenizer *lt, int32_t thread, int force)
{
    // Once a record has an owner, only a forced call can change it; releases must then name the
    // new owner.
    if (force != 0 || lt->owner == 0)
        lt->owner = thread;
}

int assert_struct_lang_tokenizer(const lang_tokenizer *)
{
    return 1;
}

// ---------------------------------------------------------------------------------------
// Reading tokens.

lang_tokenizer_token_data *init_lang_tokenizer_token_data()
{
    auto *data = static_cast<lang_tokenizer_token_data *>(qv_alloc0(sizeof(lang_tokenizer_token_data)));
    if (data == nullptr)
        return nullptr;
    data->cursor = init_tlex_token();
    data->engine = init_tlex_engine();
    // A half-built state goes through the same release as a complete one; the zeroed allocation
    // keeps the missing part null rather than random.
    if (data->cursor == nullptr || data->engine == nullptr) {
        free_lang_tokenizer_token_data(data);
        return nullptr;
    }
    return data;
}

void free_lang_tokenizer_token_data(lang_tokenizer_token_data *data)
{
    if (data == nullptr)
        return;
    rm_tlex_token(data->cursor, 0);
    rm_tlex_engine(data->engine, 0);
    qv_free(data);
}

static lang_tokenizer_token_data *data_of(const token *t)
{
    // Only a null is detected here. Kind data made by another tokenizer kind would be misread, so
    // tokens must come from this kind's getToken slot.
    auto *data = static_cast<lang_tokenizer_token_data *>(t->kind_data);
    if (data == nullptr)
        QV_RAISE(QV_ERR_ERROR, "%s", "This token holds no lexer state.");
    return data;
}

// The lexer's token into t; null when the text could not be copied.
static token *fill(token *t, const tlex_token *read, bool first)
{
    // Each token takes one word position, separators included, and the next position comes from
    // the last one, so the same token must be passed from call to call. With the default rules "Hi
    // there." gives "Hi" at word 0 (bytes 0 to 1), "there" at word 1 (3 to 7) and "." at word 2 (8
    // to 8).
    t->word_start = first ? 0 : t->word_start + 1;
    t->word_end = t->word_start;
    t->length_is_variable = 0;
    t->case_type = TOKEN_CASE_UNKNOWN;
    t->type = TOKEN_DEFAULT;
    t->start = static_cast<int32_t>(get_start_tlex_token(read));
    t->end = static_cast<int32_t>(get_end_tlex_token(read));
    const char *match = get_match_string_tlex_token(read);
    // The positions above are already overwritten when this copy fails, so after a null the token
    // must not be read as the previous one.
    if (!strcpy_d_string(t->text, match))
        return nullptr;   // memory error already raised
    // The test for an empty match comes first because strchr would find the terminating NUL of
    // "!.?". A run such as "..." read as one token is longer than one byte and so does not end a
    // sentence.
    t->sentence_end = match[0] != '\0' && match[1] == '\0' && strchr("!.?", match[0]) != nullptr ? 1 : 0;
    return t;
}

token *first_token_lang_tokenizer(token *t, const lang_tokenizer *lt, const char *text)
{
    lang_tokenizer_token_data *data = data_of(t);
    if (data == nullptr || lt->lexer == nullptr || text == nullptr)
        return nullptr;
    if (first_token_tlex(data->cursor, text, lt->lexer, data->engine) != 1)
        return nullptr;
    return fill(t, data->cursor, true);
}

token *next_token_lang_tokenizer(token *t, const lang_tokenizer *lt)
{
    lang_tokenizer_token_data *data = data_of(t);
    // A cursor without text means that no first token was asked for on this token, so the result
    // is null instead of a read from nowhere.
    if (data == nullptr || lt->lexer == nullptr || data->cursor->text == nullptr)
        return nullptr;
    if (next_token_tlex(data->cursor, lt->lexer, data->engine) != 1)
        return nullptr;
    return fill(t, data->cursor, false);
}

// ---------------------------------------------------------------------------------------
// Body.

int write_lang_tokenizer(FILE *file, const lang_tokenizer *lt)
{
    // read_lang_tokenizer takes the words back in exactly this order, so a change here needs the
    // same change there and a new version number.
    if (!qv_write_int32_t(file, LANG_TOKENIZER_TYPE) || !qv_write_int32_t(file, LANG_TOKENIZER_VERSION) ||
        !qv_write_int32_t(file, lt->language))
        return 0;
    // QV_NONE fills the place of an absent part, so the reader finds a word there either way.
    if (lt->lexer == nullptr) {
        if (!qv_write_int32_t(file, static_cast<int32_t>(QV_NONE)))
            return 0;
    } else if (!qv_write_int32_t(file, LANG_TOKENIZER_LEXER_MARKER) || !write_tlex(file, lt->lexer)) {
        return 0;
    }
    if (lt->case_table == nullptr)
        return qv_write_int32_t(file, static_cast<int32_t>(QV_NONE));
    return qv_write_int32_t(file, LANG_TOKENIZER_CASE_MARKER) && write_case_semantic(file, lt->case_table) ? 1 : 0;
}

static lang_tokenizer *truncated(lang_tokenizer *lt)
{
    LANG_RAISE("read_lang_tokenizer", "%s", "Truncated language tokenizer.");
    // Passing the record's own owner makes the owner test in rm_lang_tokenizer succeed, so parts
    // already read are released too.
    rm_lang_tokenizer(lt, lt->owner);
    return nullptr;
}

lang_tokenizer *read_lang_tokenizer(FILE *file)
{
    int32_t word = 0;
    int32_t version = 0;
    // The result is not checked: if the stream ends here, the version read below fails as well and
    // reports the error.
    qv_try_read_int32_t(file, &word);   // the type code, dropped
    if (!qv_try_read_int32_t(file, &version) || version != LANG_TOKENIZER_VERSION) {
        LANG_RAISE("read_lang_tokenizer", "%s", "Unknown input version.");
        return nullptr;
    }
    lang_tokenizer *lt = new_record(0);
    if (lt == nullptr)
        return nullptr;
    if (!qv_try_read_int32_t(file, &lt->language) || !qv_try_read_int32_t(file, &word))
        return truncated(lt);
    // Only this exact marker starts a lexer; the case table below is tested the other way round,
    // against QV_NONE.
    if (word == LANG_TOKENIZER_LEXER_MARKER) {
        lt->lexer = read_tlex(file);
        if (lt->lexer == nullptr) {
            rm_lang_tokenizer(lt, 0);
            return nullptr;   // its error already raised
        }
        // A lexer that arrives uncounted gets the record's use, so that the later rm_tlex gives
        // back a use that was really taken.
        if (lt->lexer->count == 0)
            lt->lexer->count = 1;
    }
    if (!qv_try_read_int32_t(file, &word))
        return truncated(lt);
    if (word != static_cast<int32_t>(QV_NONE)) {
        lt->case_table = read_case_semantic(file);
        if (lt->case_table == nullptr) {
            rm_lang_tokenizer(lt, 0);
            return nullptr;
        }
        lt->case_table->count++;
    }
    // The record leaves with count 0; read_slot sets the first use once it is attached to an
    // object.
    return lt;
}

// ---------------------------------------------------------------------------------------
// The tokenizer object's slots.

static lang_tokenizer *object_of(tokenizer_o *tk)
{
    return static_cast<lang_tokenizer *>(tk->object);
}

static void *read_slot(tokenizer_o *tk, FILE *file)
{
    // The new record is read in full before the old one is touched, so a failed read leaves the
    // object as it was.
    lang_tokenizer *lt = read_lang_tokenizer(file);
    if (lt == nullptr)
        return nullptr;
    if (lang_tokenizer *old = object_of(tk); old != nullptr)
        rm_lang_tokenizer(old, old->owner);
    lt->count = 1;   // the object's use
    tk->object = lt;
    tk->kind = TKZO_LANGUAGE;
    return lt;
}

static void rm_slot(tokenizer_o *tk, int32_t owner)
{
    // False means the object must stay, so neither the record nor the object's memory may be
    // touched.
    if (!release_use_tokenizer_o(tk, owner))
        return;
    // The record is released under its own owner, which may differ from the object's. A record
    // with other uses only loses one here.
    if (lang_tokenizer *lt = object_of(tk); lt != nullptr)
        rm_lang_tokenizer(lt, lt->owner);
    qv_free(tk);
}

static token *get_token_slot(tokenizer_o *)
{
    // The token gets its cursor and engine at birth; rm_token_slot must name the matching free
    // function, or these two would not be given back properly.
    return init_token_with_kind_data(init_lang_tokenizer_token_data);
}

static void rm_token_slot(tokenizer_o *, token *t, int32_t owner)
{
    rm_token_with_kind_data(t, owner, free_lang_tokenizer_token_data);
}

static void set_case_semantic_slot(tokenizer_o *tk, case_semantic *table)
{
    lang_tokenizer *lt = object_of(tk);
    // The new table's use is taken before the old table is released. A table that has an owner is
    // stored without adding a use, and null detaches the present table.
    if (table != nullptr && table->owner == 0)
        table->count++;
    if (lt->case_table != table)
        rm_case_semantic(lt->case_table, 0);
    lt->case_table = table;
}

static void acquire_thread_slot(tokenizer_o *tk, int32_t thread, int force)
{
    if (force == 0 && tk->owner != 0)
        return;
    tk->owner = thread;
    // The record follows its object to the new owner even if it had another one, which also
    // affects any other object sharing that record.
    if (object_of(tk) != nullptr)
        object_of(tk)->owner = thread;
}

static const tokenizer_o_slots lang_tokenizer_slots = {
    .first_token = [](tokenizer_o *tk, token *t, const char *text) {
        return first_token_lang_tokenizer(t, object_of(tk), text);
    },
    .next_token = [](tokenizer_o *tk, token *t, const char *) { return next_token_lang_tokenizer(t, object_of(tk)); },
    .write = [](tokenizer_o *tk, FILE *file) {
        // The kind tag goes out ahead of the body, which starts with the same number, so 8265028
        // stands twice in a row. read_slot starts at the body, so its caller must have consumed
        // the tag.
        return qv_write_int32_t(file, static_cast<int32_t>(TKZO_LANGUAGE)) && write_lang_tokenizer(file, object_of(tk))
                   ? 1
                   : 0;
    },
    .read = read_slot,
    .assertO = [](tokenizer_o *) { return 1; },
    .rm = rm_slot,
    .getToken = get_token_slot,
    .rmToken = rm_token_slot,
    .caseSemantic = [](tokenizer_o *tk) { return object_of(tk)->case_table; },
    .setCaseSemantic = set_case_semantic_slot,
    .acquireThread = acquire_thread_slot,
    .cpToken = [](tokenizer_o *, token *dst, const token *src) { cp_token(dst, src); },
    .mem = memO_lang_tokenizer,
    .serialize = serializeO_lang_tokenizer,
    .serialize_to_file = serialize_to_fileO_lang_tokenizer,
    .rm_client_shmem = rm_client_shmemO_lang_tokenizer,
};

tokenizer_o *init_tokenizer_o_lang_tokenizer()
{
    // The object starts without a record. Reading, releasing and acquiring check for that, but
    // cutting, writing and the case table slots use the record directly, so it must be filled
    // first.
    return init_tokenizer_o_of_kind(TKZO_LANGUAGE, lang_tokenizer_slots);
}

tokenizer_o *lang_tokenizer_to_tokenizer_o(lang_tokenizer *lt)
{
    // The constructor is handed over as a function, so the wrapper makes the empty object itself.
    // On null the caller still has lt to release, as create_russian_tokenizer_o does.
    return wrap_tokenizer_o(init_tokenizer_o_lang_tokenizer, lt);
}
