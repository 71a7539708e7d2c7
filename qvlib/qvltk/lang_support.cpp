// lang_support: helpers shared by the built-in languages. See lang_support.h.
#include "qvltk/lang_support.h"

#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>

#include "qvltk/gramtext.h"
#include "qvltk/tlex.h"
#include "qvltk/treg.h"
#include "qvltk/ty.h"
#include "qvltk/ty_lri_builder.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

// Gives the built-in languages two ways to a grammar: rules fed one by one into a table builder,
// each function bound as soon as its rule has a number, or a text compiled first and bound by name
// later through lang_bind_actions. The in-code way stops at the first rule or binding that fails
// and gives the builder back. While a parse runs, an action can end it with a message, and its
// outcome can be copied from one parser to another. The functions here keep no state of their own
// between calls.
ty *lang_build_grammar(tlex *lexer, const char *root, const lang_rule *rules, size_t nb_rules, ty_action accept)
{
    if (lexer == nullptr)
        return nullptr;
    ty_lri_builder *builder = init_ty_lri_builder();
    if (builder == nullptr)
        return nullptr;
    bool ok = set_tlex_ty_lri_builder(builder, lexer) != 0 && set_root_ty_lri_builder(builder, root) != 0;
    for (size_t i = 0; ok && i < nb_rules; i++) {
        const lang_rule &r = rules[i];
        // One slot more than the longest right side, all zeroed, so the list still ends with a
        // null when a rule uses all 7 symbols.
        const char *symbols[LANG_MAX_RULE_SYMBOLS + 1] = {};
        for (size_t k = 0; k < LANG_MAX_RULE_SYMBOLS && r.symbols[k] != nullptr; k++)
            symbols[k] = r.symbols[k];
        uint32_t number = add_rule_to_ty_builder(builder, r.head, symbols, nullptr);
        // A refused rule has no number to bind to, so ok must be settled before the callback is
        // set; the loop condition then skips the remaining rules.
        ok = number != QV_NONE;
        if (ok && r.action != nullptr)
            ok = set_callback_ty_lri_builder(builder, number, r.function, r.action, "A=f(B)") != 0;
    }
    if (!ok) {
        rm_ty_lri_builder(builder, 0);
        return nullptr;
    }
    if (accept != nullptr)
        set_accept_callback_ty_lri_builder(builder, accept);
    ty_lri *tables = build_from_num_rules_ty_lri(builder);
    if (tables == nullptr)
        return nullptr;
    ty *grammar = init_ty();
    if (grammar == nullptr) {
        rm_ty_lri(tables, 0);
        return nullptr;
    }
    grammar->tables = tables;
    tables->count++;   // the grammar's use
    return grammar;
}

int lang_bind_actions(ty *grammar, const lang_action *actions, size_t nb_actions, ty_action accept)
{
    if (grammar == nullptr)
        return 1;
    // One entry more than asked for, so an empty action table still requests arrays of size 1
    // rather than 0.
    d_strings *names = init_d_strings(static_cast<uint32_t>(nb_actions) + 1);
    ty_action *functions = new (std::nothrow) ty_action[nb_actions + 1]();
    if (names != nullptr && functions != nullptr) {
        for (size_t i = 0; i < nb_actions; i++)
            bb_loc_clbk(names, functions, static_cast<uint32_t>(i), actions[i].name, actions[i].function);
        bind_callbacks_ty(grammar, static_cast<uint32_t>(nb_actions), names, functions);
        if (accept != nullptr)
            set_accept_callback_ty(grammar, accept);
    }
    const int bound = names != nullptr && functions != nullptr ? 1 : 0;
    delete[] functions;
    rm_d_strings(names, 0);
    return bound;
}

ty *lang_compile_grammar(const char *text, tlex *lexer, treg_engine *engine)
{
    if (lexer == nullptr)
        return nullptr;
    ty *grammar = string_to_ty_obj(text, lexer, engine);
    // Runs whether or not the text compiled: after a null result the caller's use is gone as well,
    // so the caller must not release it again.
    rm_tlex(lexer, 0);   // the tables hold their own use
    return grammar;
}

void lang_stop_parse(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    d_string *message = init_vsprintf_d_string(format, args);
    va_end(args);
    // When the message cannot be formatted, the raw format is passed on with its % marks
    // unexpanded, so the parse stops in either case.
    set_parse_error_from_callback(message != nullptr ? get_buff_d_string(message) : format);
    free_d_string(message);
}

ty_engine *lang_ty_engine(treg_engine *engine)
{
    // The engine keeps its own expression grammar: handing it the repository's would count
    // uses of one shared grammar from every thread.
    return engine != nullptr ? get_ty_engine_treg_engine(engine) : nullptr;
}

void lang_copy_parse_outcome(ty_engine *destination, const ty_engine *source)
{
    destination->status = source->status;
    // The text is copied, not the pointer, so each parser keeps its own error string. Both strings
    // must already exist.
    strcpy_d_string(destination->error_text, get_buff_d_string(source->error_text));
}

d_string *lang_load_text_file(const char *path)
{
    if (path == nullptr)
        return nullptr;
    FILE *file = fopen(path, "rb");
    if (file == nullptr)
        return nullptr;
    struct stat status {};
    d_string *text = nullptr;
    // Opening a directory for reading can succeed, and a pipe has no useful size, hence the
    // regular-file test before the size is relied on.
    if (fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
        auto size = static_cast<uint64_t>(status.st_size);
        // A 10-byte file asks for 12 bytes: the text and room for the two NULs after it.
        text = init_d_string(size + 2);
        if (text != nullptr) {
            // A file that shrank under us, or a read error, is refused rather than half read.
            if (fread(get_buff_d_string(text), 1, size, file) != size) {
                free_d_string(text);
                text = nullptr;
            } else {
                set_last_char_pos_d_string(text, size);
            }
        }
    }
    fclose(file);
    return text;
}
