// parse_repository: building the three built-in languages in bootstrap order, and their
// file. See parse_repository.h.
#include "qvltk/parse_repository.h"

#include <atomic>
#include <mutex>

#include "qvltk/gramtext.h"
#include "qvltk/lexspec.h"
#include "qvltk/tlex.h"
#include "qvltk/treg.h"
#include "qvltk/treg_lang.h"
#include "qvltk/ty.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

namespace {

constexpr int32_t kVersion = 1;

// Process-wide. The count and every change of the current repository are taken under the
// lock, so libraries that hold the repository around a compilation may do so from any
// thread; a read of the current one takes no lock, for the parsers that read it.
std::mutex g_lock;
std::atomic<parse_repository *> g_current{nullptr};
uint32_t g_creations = 0;

// The repository's own use of an object it stores. A new or newly read lexer comes with
// its caller's use, which the repository takes over; a grammar is counted from 0.
tlex *held(tlex *lexer)
{
    return lexer;
}
ty *held(ty *grammar)
{
    if (grammar != nullptr)
        grammar->count++;
    return grammar;
}

// Stores what a language builder made, unless the builder stored it already (the
// builders of the grammars store the lexer they had to make).
template <class T>
bool keep(T **slot, T *made)
{
    if (made == nullptr)
        return false;
    if (*slot == nullptr)
        *slot = held(made);
    return true;
}

void release(parse_repository *r)
{
    rm_ty(r->ty_regex, 0);
    rm_ty(r->ty_tlex, 0);
    rm_ty(r->ty_ty, 0);
    rm_tlex(r->tlex_regex, 0);
    rm_tlex(r->tlex_tlex, 0);
    rm_tlex(r->tlex_ty, 0);
    free_d_string(r->message);
    qv_free(r);
}

// Builds into the repository, which is current already: each step finds there what the
// earlier ones made.
bool build_languages(parse_repository *r)
{
    treg_engine *engine = init_treg_engine();
    if (engine == nullptr)
        return false;
    bool ok = keep(&r->tlex_regex, build_tlex_regex());
    ok = ok && keep(&r->ty_regex, build_tyacc_regex_with_tlex(r->tlex_regex));
    // The engine then compiles the next steps' expressions with the grammar just made.
    if (ok)
        set_ty_treg_engine(engine, r->ty_regex);
    ok = ok && keep(&r->tlex_tlex, build_tlex_tlex(engine));
    ok = ok && keep(&r->ty_tlex, build_ty_tlex(engine));
    ok = ok && keep(&r->tlex_ty, build_tlex_ty(engine));
    ok = ok && keep(&r->ty_ty, build_ty_ty(engine));
    rm_treg_engine(engine, 0);
    return ok;
}

// A grammar whose tables are not over the lexer stored beside it breaks what every
// compiler of the languages assumes.
bool over(const ty *grammar, const tlex *lexer)
{
    return grammar != nullptr && grammar->tables != nullptr && grammar->tables->lexer == lexer;
}

} // namespace

parse_repository *init_parse_repository()
{
    auto *r = static_cast<parse_repository *>(qv_alloc0(sizeof(parse_repository)));
    if (r == nullptr)
        return nullptr;
    r->message = init_d_string(100);
    if (r->message == nullptr) {
        qv_free(r);
        return nullptr;
    }
    return r;
}

void rm_parse_repository(parse_repository *repository, int32_t owner)
{
    if (repository == nullptr || repository->owner != owner)
        return;
    if (repository->count >= 2) {
        repository->count--;
        return;
    }
    release(repository);
}

int create_parse_repository()
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_creations == 0) {
        parse_repository *r = init_parse_repository();
        if (r == nullptr)
            return 0;
        g_current = r;   // current while it is built: each language finds the earlier ones
        if (!build_languages(r)) {
            g_current = nullptr;
            rm_parse_repository(r, 0);
            return 0;
        }
    }
    g_creations++;
    return 1;
}

int delete_parse_repository()
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_creations == 0)
        return 0;
    if (--g_creations == 0) {
        parse_repository *r = g_current.exchange(nullptr);
        rm_parse_repository(r, 0);
    }
    return 1;
}

parse_repository *get_parse_repository()
{
    return g_current;
}

// Record layout (little-endian int32):
//   238093, 1
//   expression lexer (write_tlex), expression grammar (write_ty)
//   lexer-specification lexer and grammar
//   grammar-text lexer and grammar
// Each grammar holds the lexer written just before it, which the file cookies turn into a
// reference.
int write_parse_repository(FILE *file, parse_repository *r)
{
    if (file == nullptr || r == nullptr)
        return 0;
    return qv_write_int32_t(file, PARSE_REPOSITORY_TYPE) != 0 && qv_write_int32_t(file, kVersion) != 0 &&
                   write_tlex(file, r->tlex_regex) != 0 && write_ty(file, r->ty_regex) != 0 &&
                   write_tlex(file, r->tlex_tlex) != 0 && write_ty(file, r->ty_tlex) != 0 &&
                   write_tlex(file, r->tlex_ty) != 0 && write_ty(file, r->ty_ty) != 0
               ? 1
               : 0;
}

int write_rep_parse_repository(FILE *file)
{
    if (file == nullptr)
        return 0;
    parse_repository *current = g_current;
    if (current == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Nonexistent tlog repository\n");
        return 0;
    }
    return write_file_type(file, kVersion, PARSE_REPOSITORY_TYPE) != 0 && write_parse_repository(file, current) != 0
               ? 1
               : 0;
}

parse_repository *read_parse_repository(FILE *file)
{
    if (file == nullptr)
        return nullptr;
    int32_t type = 0;
    int32_t version = 0;
    if (qv_try_read_int32_t(file, &type) == 0 || type != PARSE_REPOSITORY_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "Incorrect file type (%u)\n", static_cast<uint32_t>(type));
        return nullptr;
    }
    if (qv_try_read_int32_t(file, &version) == 0 || version != kVersion) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version (%u)\n", static_cast<uint32_t>(version));
        return nullptr;
    }
    parse_repository *r = init_parse_repository();
    if (r == nullptr)
        return nullptr;
    auto read_language = [file](tlex **lexer, ty **grammar) {
        *lexer = held(read_tlex(file));
        if (*lexer == nullptr || (*grammar = held(read_ty(file))) == nullptr)
            return false;   // the readers said why
        if (!over(*grammar, *lexer)) {
            QV_RAISE(QV_ERR_ERROR, "Corrupt repository: a grammar is not over the lexer stored beside it\n");
            return false;
        }
        return true;
    };
    bool ok = read_language(&r->tlex_regex, &r->ty_regex);
    if (ok)
        set_ty_regex_callbacks(r->ty_regex);
    ok = ok && read_language(&r->tlex_tlex, &r->ty_tlex);
    if (ok)
        set_ty_tlex_callbacks(r->ty_tlex);
    ok = ok && read_language(&r->tlex_ty, &r->ty_ty);
    if (ok)
        set_ty_ty_callbacks(r->ty_ty);
    if (!ok) {
        release(r);
        return nullptr;
    }
    return r;
}

parse_repository *load_parse_repository(const char *path)
{
    FILE *file = path != nullptr ? fopen(path, "rb") : nullptr;
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file\n", path != nullptr ? path : "");
        return nullptr;
    }
    int32_t version = 0;
    int32_t type = read_file_type(file, &version);
    if (type != PARSE_REPOSITORY_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "%s: incorrect file type (%u)\n", path, static_cast<uint32_t>(type));
        p_fclose(file);
        return nullptr;
    }
    parse_repository *r = read_parse_repository(file);
    p_fclose(file);
    return r;
}

parse_repository *set_parse_repository(const char *path)
{
    std::lock_guard<std::mutex> hold(g_lock);
    rm_parse_repository(g_current.exchange(nullptr), 0);
    g_creations = 0;
    parse_repository *loaded = load_parse_repository(path);
    g_current = loaded;
    if (loaded != nullptr)
        g_creations = 1;
    return loaded;
}
