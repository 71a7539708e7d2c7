// li_repository_load: building the grammar repository from its texts, reading it from a
// file, and replacing the current one. See li_repository_load.h.
#include "qvkowa/li_build/li_repository_load.h"

#include "qvkowa/li_build/li_parse_rule.h"
#include "qvkowa/li_build/li_repository.h"
#include "qvkowa/li_build/li_rule_check.h"
#include "qvltk/parse_repository.h"
#include "qvltk/tlex.h"
#include "qvltk/treg.h"
#include "qvltk/ty.h"
#include "qvstd/binio.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"

namespace {

constexpr const char *kModule = "VXQV.qvkowa.li_build.li_repository";

ty *held(ty *grammar)
{
    if (grammar != nullptr)
        grammar->count++;
    return grammar;
}

bool over(const ty *grammar, const tlex *lexer)
{
    return grammar != nullptr && grammar->tables != nullptr && grammar->tables->lexer == lexer;
}

// The grammar builders find the repository current and store their lexers into it, so
// each grammar is over the lexer kept beside it.
bool build_into(li_repository *r)
{
    treg_engine *engine = init_treg_engine();
    if (engine == nullptr)
        return false;
    if (parse_repository *languages = get_parse_repository(); languages != nullptr && languages->ty_regex != nullptr)
        set_ty_treg_engine(engine, languages->ty_regex);
    bool ok = (r->lexer = build_tlex_li(engine)) != nullptr;
    ok = ok && (r->grammar = held(build_ty_li_rules(engine))) != nullptr;
    ok = ok && (r->check_lexer = build_parsable_tlex_li(engine)) != nullptr;
    ok = ok && (r->check_grammar = held(build_parsable_ty_li_rules(engine))) != nullptr;
    rm_treg_engine(engine, 0);
    return ok && over(r->grammar, r->lexer) && over(r->check_grammar, r->check_lexer);
}

}   // namespace

int create_li_repository()
{
    if (get_li_repository() != nullptr)
        return 1;
    li_repository *r = init_li_repository();
    if (r == nullptr)
        return 0;
    install_li_repository(r);
    if (!build_into(r)) {
        // A half-built repository would let compilations run without a grammar.
        delete_li_repository();
        QV_RAISE_AT(kModule, __LINE__, "create_li_repository", "Unable to build the li repository grammars");
        return 0;
    }
    return 1;
}

li_repository *read_li_repository(FILE *file)
{
    if (file == nullptr)
        return nullptr;
    int32_t type = 0;
    int32_t version = 0;
    if (qv_try_read_int32_t(file, &type) == 0 || type != LI_REPOSITORY_TYPE) {
        QV_RAISE_AT(kModule, __LINE__, "read_li_repository", "Incorrect file type");
        return nullptr;
    }
    if (qv_try_read_int32_t(file, &version) == 0 || version != LI_REPOSITORY_VERSION) {
        QV_RAISE_AT(kModule, __LINE__, "read_li_repository", "Unknown version");
        return nullptr;
    }
    li_repository *r = init_li_repository();
    if (r == nullptr)
        return nullptr;
    bool ok = (r->lexer = read_tlex(file)) != nullptr;   // the readers say why they fail
    ok = ok && (r->check_lexer = read_tlex(file)) != nullptr;
    ok = ok && (r->grammar = held(read_ty(file))) != nullptr;
    ok = ok && (r->check_grammar = held(read_ty(file))) != nullptr;
    // Compilations lex with the repository's lexers: a grammar over any other lexer would
    // read the wrong token codes.
    if (ok && (!over(r->grammar, r->lexer) || !over(r->check_grammar, r->check_lexer))) {
        QV_RAISE_AT(kModule, __LINE__, "read_li_repository",
                    "Corrupt repository: a grammar is not over the lexer stored beside it");
        ok = false;
    }
    if (!ok) {
        rm_li_repository(r, 0);
        return nullptr;
    }
    set_ty_li_rules_callbacks(r->grammar);
    set_parsable_ty_li_rules_callbacks(r->check_grammar);
    return r;
}

li_repository *load_li_repository(const char *path)
{
    FILE *file = path != nullptr ? fopen(path, "rb") : nullptr;
    if (file == nullptr) {
        QV_RAISE_AT(kModule, __LINE__, "load_li_repository", "Unable to open %s.", path != nullptr ? path : "");
        return nullptr;
    }
    int32_t version = 0;
    if (read_file_type(file, &version) != LI_REPOSITORY_TYPE) {
        QV_RAISE_AT(kModule, __LINE__, "load_li_repository", "Incorrect file type in %s.", path);
        p_fclose(file);
        return nullptr;
    }
    li_repository *r = read_li_repository(file);
    p_fclose(file);
    return r;
}

li_repository *set_li_repository(const char *path)
{
    li_repository *loaded = load_li_repository(path);
    if (loaded == nullptr)
        return nullptr;   // the current repository stays, and with it every compilation's grammar
    rm_li_repository(install_li_repository(loaded), 0);
    return loaded;
}
