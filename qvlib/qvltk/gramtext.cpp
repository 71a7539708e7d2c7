// gramtext: the grammar-text language and the compiler of grammar texts into grammars.
// See gramtext.h.
#include "qvltk/gramtext.h"

#include <algorithm>
#include <new>
#include <vector>

#include "qvltk/lang_support.h"
#include "qvltk/lexspec.h"
#include "qvltk/parse_repository.h"
#include "qvltk/tlex.h"
#include "qvltk/ty.h"
#include "qvltk/ty_lri_builder.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"

namespace {

// Each entry gives a state, a pattern, a token name and the next state; "__ignore" text is
// dropped. "rule ::= HEAD list { cb }" goes 1 to 2 on "rule", through 3 and 4 to 5 over the blanks
// and "::=", then alternates between 5 and 6 for the two TERMs. "{" leads to 7, "cb" becomes
// CALLBACK in 8, and "}" returns to 1. A rule without a callback gets back to state 1 by its line
// break, so the next word is a HEAD and not another TERM.
const char kGrammarTextLexer[] =
    "[0,\"#ROOT\",\"ROOT\",2]\n"
    "[0,/\\W+/,\"__ignore\",0]\n"
    "[1,/\\w+/,\"HEAD\",2]\n"
    "[1,/\\W+/,\"__ignore\",1]\n"
    "[2,/[ \\t]+/,\"__ignore\",3]\n"
    "[3,\"::=\",\"__ignore\",4]\n"
    "[4,/[ \\t]+/,\"__ignore\",5]\n"
    "[5,\"{\",\"__ignore\",7]\n"
    "[5,/\\w+/,\"TERM\",6]\n"
    "[6,/[ \\t]+/,\"__ignore\",5]\n"
    "[6,/[\\n\\r]+/,\"__ignore\",1]\n"
    "[7,/\\w+/,\"CALLBACK\",8]\n"
    "[7,/\\s+/,\"__ignore\",7]\n"
    "[8,\"}\",\"__ignore\",1]\n"
    "[8,/\\s+/,\"__ignore\",8]\n";

// The actions' user object. Lists live in the parser's values until a rule takes them; a
// parse that fails half way leaves some there, so every list made is also kept here and
// whatever no rule took is freed with the compilation.
struct grammar_text_build {
    // Null once the tables have been built, because building them releases the builder.
    ty_lri_builder *builder;
    std::vector<ty_parse_arg_list *> lists;
};

// Only for values at terminal positions (ROOT, HEAD, TERM, CALLBACK). The value of a term_list is
// a ty_parse_arg_list, which this cast would misread.
const char *token_text(void *value)
{
    return get_match_string_tlex_token(static_cast<tlex_token *>(value));
}

// Takes the list out of the build's record before freeing it; left there, it would be freed a
// second time by the cleanup at the end of string_to_ty_obj.
void forget_list(grammar_text_build *build, ty_parse_arg_list *list)
{
    auto it = std::find(build->lists.begin(), build->lists.end(), list);
    if (it != build->lists.end())
        build->lists.erase(it);
    free_ty_parse_arg_list(list);
}

void *add_root_to_ty_builder_o(void *user, void **values)
{
    auto *build = static_cast<grammar_text_build *>(user);
    if (build == nullptr)
        return nullptr;
    // values[1] is the TERM after "#ROOT". The root is set only while the builder has no rules,
    // which holds here because the grammar puts the root line ahead of rule_list.
    if (nb_rules_ty_lri_builder(build->builder) == 0 && set_root_ty_lri_builder(build->builder, token_text(values[1])) == 0)
        lang_stop_parse("Unable to set the root symbol %s\n", token_text(values[1]));
    return nullptr;
}

void *make_single_term_list_ty_builder_o(void *user, void **values)
{
    auto *build = static_cast<grammar_text_build *>(user);
    if (build == nullptr)
        return nullptr;
    ty_parse_arg_list *list = make_single_term_list_ty_builder(token_text(values[0]));
    if (list != nullptr) {
        try {
            // Recording the list can itself run out of memory. The list is then freed here, since
            // neither the parser nor the build knows of it yet.
            build->lists.push_back(list);
            return list;
        } catch (const std::bad_alloc &) {
            free_ty_parse_arg_list(list);
        }
    }
    // Without a list the rule's value would be the token itself: stop instead.
    lang_stop_parse("Out of memory\n");
    return nullptr;
}

// term_list is right-recursive, so the last term is reduced first: for "a b c" the list starts as
// c, then takes b and a at its front, ending in text order. The same list object is passed
// upwards, so its entry in the build's record stays valid, and after a failure the final cleanup
// still finds it.
void *prepend_to_term_list_ty_builder_o(void *user, void **values)
{
    auto *build = static_cast<grammar_text_build *>(user);
    if (build == nullptr)
        return nullptr;
    auto *list = static_cast<ty_parse_arg_list *>(values[1]);
    if (prepend_to_term_list_ty_builder(list, token_text(values[0])) == 0) {
        lang_stop_parse("Out of memory\n");
        return nullptr;
    }
    return list;
}

void *add_rule(grammar_text_build *build, void **values, const char *action)
{
    auto *list = static_cast<ty_parse_arg_list *>(values[1]);
    std::vector<const char *> symbols;
    try {
        // One place more than the terms, for the null that ends the array.
        symbols.reserve(list->length + 1);
        for (ty_parse_arg_list_item *item = list->first; item != nullptr; item = item->next)
            symbols.push_back(get_buff_d_string(item->name));
        symbols.push_back(nullptr);
    } catch (const std::bad_alloc &) {
        forget_list(build, list);
        lang_stop_parse("Out of memory\n");
        return nullptr;
    }
    // The symbols point into the list's own strings, so the list may be freed only after this
    // call.
    if (add_rule_to_ty_builder(build->builder, token_text(values[0]), symbols.data(), action) == QV_NONE)
        lang_stop_parse("Unable to add the rule of %s\n", token_text(values[0]));
    forget_list(build, list);
    return nullptr;
}

void *add_rule_to_ty_builder_o(void *user, void **values)
{
    auto *build = static_cast<grammar_text_build *>(user);
    return build != nullptr ? add_rule(build, values, nullptr) : nullptr;
}

void *add_rule_with_callback_to_ty_builder_o(void *user, void **values)
{
    auto *build = static_cast<grammar_text_build *>(user);
    // The lexer drops the braces, so the callback name is the third value, after HEAD and
    // term_list.
    return build != nullptr ? add_rule(build, values, token_text(values[2])) : nullptr;
}

// The names repeat the strings given with the rules in build_ty_ty; a renamed action has to change
// in both places.
const lang_action kActions[] = {
    {"add_root_to_ty_builder_o", add_root_to_ty_builder_o},
    {"add_rule_to_ty_builder_o", add_rule_to_ty_builder_o},
    {"add_rule_with_callback_to_ty_builder_o", add_rule_with_callback_to_ty_builder_o},
    {"make_single_term_list_ty_builder_o", make_single_term_list_ty_builder_o},
    {"prepend_to_term_list_ty_builder_o", prepend_to_term_list_ty_builder_o},
};

} // namespace

ty_parse_arg_list *init_ty_parse_arg_list()
{
    return static_cast<ty_parse_arg_list *>(qv_alloc0(sizeof(ty_parse_arg_list)));
}

ty_parse_arg_list_item *init_ty_parse_arg_list_item(const char *name)
{
    auto *item = static_cast<ty_parse_arg_list_item *>(qv_alloc0(sizeof(ty_parse_arg_list_item)));
    if (item == nullptr)
        return nullptr;
    item->name = init_d_string(100);
    // A null name is stored as an empty string.
    if (item->name == nullptr || strcpy_d_string(item->name, name != nullptr ? name : "") == 0) {
        free_ty_parse_arg_list_item(item);
        return nullptr;
    }
    return item;
}

ty_parse_arg_list *make_single_term_list_ty_builder(const char *name)
{
    ty_parse_arg_list *list = init_ty_parse_arg_list();
    if (list == nullptr)
        return nullptr;
    if (prepend_to_term_list_ty_builder(list, name) == 0) {
        free_ty_parse_arg_list(list);
        return nullptr;
    }
    return list;
}

int prepend_to_term_list_ty_builder(ty_parse_arg_list *list, const char *name)
{
    if (list == nullptr)
        return 0;
    // The item is complete before the list is touched, so a failure leaves the list as it was.
    ty_parse_arg_list_item *item = init_ty_parse_arg_list_item(name);
    if (item == nullptr)
        return 0;
    item->next = list->first;
    list->first = item;
    // Only the first item put into an empty list becomes its last; later ones go in front. Adding
    // c, b, a gives a, b, c with last at c and length 3.
    if (list->last == nullptr)
        list->last = item;
    list->length++;
    return 1;
}

void free_ty_parse_arg_list_item(ty_parse_arg_list_item *item)
{
    if (item == nullptr)
        return;
    free_d_string(item->name);
    qv_free(item);
}

void free_ty_parse_arg_list(ty_parse_arg_list *list)
{
    if (list == nullptr)
        return;
    for (ty_parse_arg_list_item *item = list->first; item != nullptr;) {
        // Read before the item that holds it is freed.
        ty_parse_arg_list_item *next = item->next;
        free_ty_parse_arg_list_item(item);
        item = next;
    }
    qv_free(list);
}

tlex *build_tlex_ty(treg_engine *engine)
{
    return string_to_tlex_obj(kGrammarTextLexer, engine);
}

void set_ty_ty_callbacks(ty *grammar)
{
    lang_bind_actions(grammar, kActions, sizeof kActions / sizeof kActions[0], nullptr);
}

ty *build_ty_ty(treg_engine *engine)
{
    // Neither rule_list nor term_list has an empty form, so a text needs a root line and at least
    // one rule, and each rule at least one term.
    const lang_rule rules[] = {
        {"grammar", {"root", "rule_list"}, nullptr, nullptr},
        {"root", {"ROOT", "TERM"}, "add_root_to_ty_builder_o", add_root_to_ty_builder_o},
        {"rule_list", {"rule"}, nullptr, nullptr},
        {"rule_list", {"rule", "rule_list"}, nullptr, nullptr},
        {"rule", {"HEAD", "term_list"}, "add_rule_to_ty_builder_o", add_rule_to_ty_builder_o},
        {"rule", {"HEAD", "term_list", "CALLBACK"}, "add_rule_with_callback_to_ty_builder_o",
         add_rule_with_callback_to_ty_builder_o},
        {"term_list", {"TERM"}, "make_single_term_list_ty_builder_o", make_single_term_list_ty_builder_o},
        {"term_list", {"TERM", "term_list"}, "prepend_to_term_list_ty_builder_o", prepend_to_term_list_ty_builder_o},
    };
    parse_repository *repository = get_parse_repository();
    tlex *lexer = repository != nullptr ? repository->tlex_ty : nullptr;
    if (lexer != nullptr) {
        lexer->count++;   // ours while the grammar is built
    } else {
        lexer = build_tlex_ty(engine);   // comes with our use
        if (lexer == nullptr)
            return nullptr;
        if (repository != nullptr) {
            repository->tlex_ty = lexer;   // takes the use the lexer came with
            lexer->count++;
        }
    }
    ty *grammar = lang_build_grammar(lexer, "grammar", rules, sizeof rules / sizeof rules[0], nullptr);
    // Gives back only the use held during the build; a lexer kept in the repository retains the
    // repository's own use.
    rm_tlex(lexer, 0);
    return grammar;
}

// The lexer passed in is the one the resulting grammar will work with; the grammar text itself is
// read by the lexer of the grammar-text language.
ty *string_to_ty_obj(const char *text, tlex *lexer, treg_engine *engine)
{
    if (text == nullptr || lexer == nullptr || engine == nullptr)
        return nullptr;
    parse_repository *repository = get_parse_repository();
    ty *grammar = repository != nullptr ? repository->ty_ty : nullptr;
    // Stays null when the repository's grammar is borrowed, so the release at the end drops only a
    // grammar built here.
    ty *own_grammar = nullptr;
    if (grammar == nullptr) {
        grammar = own_grammar = build_ty_ty(engine);
        if (grammar == nullptr)
            return nullptr;
    }
    ty *result = nullptr;
    grammar_text_build build{};
    build.builder = init_ty_lri_builder();
    if (build.builder != nullptr && clear_ty_lri_builder(build.builder) != 0 &&
        set_tlex_ty_lri_builder(build.builder, lexer) != 0) {
        if (parse_str_ty(&build, text, grammar, lang_ty_engine(engine)) == 1) {
            ty_lri *tables = build_from_num_rules_ty_lri(build.builder);   // releases the builder
            // Keeps the release below from touching a builder that is already gone, even when no
            // tables came back.
            build.builder = nullptr;
            if (tables != nullptr) {
                result = init_ty();
                if (result != nullptr) {
                    result->tables = tables;
                    tables->count++;   // the grammar's use
                } else
                    rm_ty_lri(tables, 0);
            }
        }
    }
    rm_ty_lri_builder(build.builder, 0);
    // After a complete parse the rules have already removed their lists; what remains comes from a
    // parse that stopped midway.
    for (ty_parse_arg_list *list : build.lists)
        free_ty_parse_arg_list(list);
    rm_ty(own_grammar, 0);
    return result;
}

ty *ty_file_to_ty_obj(const char *path, tlex *lexer, treg_engine *engine)
{
    d_string *text = lang_load_text_file(path);
    if (text == nullptr)
        return nullptr;
    ty *grammar = string_to_ty_obj(get_buff_d_string(text), lexer, engine);
    free_d_string(text);
    return grammar;
}
