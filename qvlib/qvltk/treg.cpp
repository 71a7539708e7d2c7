// treg: the regular-expression compiler, from pattern text to byte automaton.
#include "qvltk/treg.h"

#include <cctype>
#include <cstring>
#include <new>

#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_minimise.h"
#include "qvfs/algo/fso_union.h"
#include "qvfs/core/props.h"
#include "qvfs/core/prune.h"
#include "qvltk/fpat.h"
#include "qvltk/tlex_builder.h"
#include "qvltk/treg_build_nfa.h"
#include "qvltk/treg_lang.h"
#include "qvltk/treg_tree.h"
#include "qvltk/ty.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

// ---- Placeholder store -------------------------------------------------------------------

treg_rep *init_treg_rep() { return static_cast<treg_rep *>(qv_alloc0(sizeof(treg_rep))); }
void set_read_only_treg_rep(treg_rep *) {}
fso *lookup_treg_rep(treg_rep *, const char *) { return nullptr; }
// Counts 0 and 1 both mean the last use, so a zero-filled record from init_treg_rep is freed by
// the first call whose owner is 0; a call with another owner leaves it alone.
void rm_treg_rep(treg_rep *rep, int32_t owner)
{
    if (rep == nullptr || rep->owner != owner)
        return;
    if (rep->count > 1)
        rep->count--;
    else
        qv_free(rep);
}

// ---- Records -----------------------------------------------------------------------------

treg *init_treg()
{
    // Zero-filled memory gives the starting state: no pattern set, not determinised, no automaton,
    // owner 0. The error path below and rm_treg both rely on those zeros.
    auto *r = static_cast<treg *>(qv_alloc0(sizeof(treg)));
    if (r == nullptr)
        return nullptr;
    r->pattern = init_d_string(100);
    r->tree = init_treg_tree();
    if (r->pattern == nullptr || r->tree == nullptr) {
        free_d_string(r->pattern);
        rm_treg_tree(r->tree, 0);
        qv_free(r);
        return nullptr;
    }
    return r;
}

void rm_treg(treg *r, int32_t owner)
{
    // A call whose owner number does not match does nothing, so code holding the record under
    // another number cannot release it. Records made here have owner 0, hence the 0 passed
    // throughout this code.
    if (r == nullptr || r->owner != owner)
        return;
    if (r->count > 1) {
        r->count--;
        return;
    }
    free_d_string(r->pattern);
    rm_treg_tree(r->tree, 0);
    rm_fsobject(r->automaton);
    rm_fpat(r->phrases, 0);
    qv_free(r);
}

void clear_treg(treg *r)
{
    // Readies a pooled record for its next pattern. The string and the tree are emptied but kept,
    // so their memory serves again, while the automaton is released and its pointer nulled,
    // because a later tree_to_nfa_treg or rm_treg would otherwise release it a second time.
    r->pattern_set = 0;
    r->determinised = 0;
    strcpy_d_string(r->pattern, "");
    clear_treg_tree(r->tree);
    rm_fsobject(r->automaton);
    r->automaton = nullptr;
}

int set_pattern_treg(treg *r, const char *text)
{
    if (r == nullptr || text == nullptr || !strcpy_d_string(r->pattern, text))
        return 0;
    // Set after the copy has succeeded: parse_pattern_treg tests this flag rather than the text,
    // so an empty pattern that was set still counts as set.
    r->pattern_set = 1;
    return 1;
}

int parse_pattern_treg(treg *r, treg_engine *e)
{
    if (r == nullptr || !r->pattern_set)
        return 0;
    ty *grammar = get_ty_treg_engine(e);
    if (grammar == nullptr)
        return 0;
    // The tree may hold nodes of an earlier parse of the same record; parsing again without
    // clearing would add to them.
    clear_treg_tree(r->tree);
    r->tree->text_letter = get_text_token_id_ty_lri(grammar->tables);
    return parse_str_ty(r->tree, get_buff_d_string(r->pattern), grammar, e->parser);
}

int tree_to_nfa_treg(treg *r, const treg_context *c)
{
    // The old automaton goes before the new one is built. When the build fails the field is left
    // null and the flag 0, so nfa_to_dfa_treg answers 0 instead of working on a stale result.
    rm_fsobject(r->automaton);
    r->determinised = 0;
    r->automaton = treg_build_nfa(r->tree, c);
    return r->automaton != nullptr;
}

int nfa_to_dfa_treg(treg *r)
{
    if (r->determinised)
        return 1;
    if (r->automaton == nullptr)
        return 0;
    // The result is a separate automaton, and the one in the record is released after it exists.
    // On failure the record still holds its nondeterministic automaton with the flag at 0, so the
    // step can be called again.
    fso *dfa = treg_determinise(r->automaton);
    if (dfa == nullptr)
        return 0;
    rm_fsobject(r->automaton);
    r->automaton = dfa;
    r->determinised = 1;
    return 1;
}

int compile_treg(treg *r, const treg_context *c, treg_engine *e)
{
    // The order is fixed, since each step reads what the one before left in the record: text,
    // tree, nondeterministic automaton. The first failure stops the chain.
    return parse_pattern_treg(r, e) && tree_to_nfa_treg(r, c) && nfa_to_dfa_treg(r);
}

int compile_nfa_treg(treg *) { return 1; }
int compile_fpat_treg(treg *) { return 1; }
int match_str_treg(treg *, const char *) { return 0; }

// ---- Engines -----------------------------------------------------------------------------

treg_engine *init_treg_engine()
{
    auto *e = static_cast<treg_engine *>(qv_alloc0(sizeof(treg_engine)));
    if (e == nullptr)
        return nullptr;
    // The record itself comes from qv_alloc0, which runs no constructors, so the two vectors are
    // separate objects made with new and must be given back with delete.
    e->pool = new (std::nothrow) std::vector<treg *>();
    e->in_use = new (std::nothrow) std::vector<uint8_t>();
    e->parser = init_ty_engine();
    if (e->pool == nullptr || e->in_use == nullptr || e->parser == nullptr) {
        // A half-built engine can be passed here because the zero fill left the missing parts null
        // and the count at 0, which takes the freeing path.
        rm_treg_engine(e, 0);
        return nullptr;
    }
    return e;
}

void rm_treg_engine(treg_engine *e, int32_t owner)
{
    if (e == nullptr || e->owner != owner)
        return;
    if (e->count > 1) {
        e->count--;
        return;
    }
    // Pooled records are freed even when still marked in use, so a record from get_reg_treg_engine
    // must not be used after its engine is gone.
    if (e->pool != nullptr)
        for (treg *r : *e->pool)
            rm_treg(r, 0);
    delete e->pool;
    delete e->in_use;
    rm_ty(e->grammar, 0);
    rm_ty_engine(e->parser, 0);
    qv_free(e);
}

treg *get_reg_treg_engine(treg_engine *e)
{
    // The two vectors run in parallel: in_use[k] tells whether pool[k] is taken. They must keep
    // the same length and order, as this search and the release rely on it.
    for (size_t k = 0; k < e->pool->size(); k++)
        if (!(*e->in_use)[k]) {
            (*e->in_use)[k] = 1;
            clear_treg((*e->pool)[k]);
            return (*e->pool)[k];
        }
    treg *r = init_treg();
    if (r == nullptr)
        return nullptr;
    // Both vectors must grow or neither. If the second push fails, the pool is one longer, say 4
    // records against 3 flags, and the pop brings it back to 3 before the record is freed;
    // otherwise the pool would keep a pointer to freed memory.
    try {
        e->pool->push_back(r);
        e->in_use->push_back(1);
    } catch (const std::bad_alloc &) {
        if (e->pool->size() > e->in_use->size())
            e->pool->pop_back();
        rm_treg(r, 0);
        QV_RAISE(QV_ERR_MEMORY, "Out of memory for a regular-expression record\n");
        return nullptr;
    }
    return r;
}

void release_reg_treg_engine(treg_engine *e, treg *r)
{
    // A record that is not in this pool is ignored. The pattern and tree stay until the record is
    // handed out again and cleared, but the automaton, which can be large, is released at once.
    for (size_t k = 0; k < e->pool->size(); k++)
        if ((*e->pool)[k] == r) {
            (*e->in_use)[k] = 0;
            rm_fsobject(r->automaton);
            r->automaton = nullptr;
            return;
        }
}

ty *get_ty_treg_engine(treg_engine *e)
{
    // A failed build leaves the field null, so the next call tries again. On success one use is
    // counted for the engine, which rm_treg_engine or set_ty_treg_engine gives back.
    if (e->grammar == nullptr) {
        e->grammar = build_tyacc_regex();
        if (e->grammar != nullptr)
            e->grammar->count++;
    }
    return e->grammar;
}

void set_ty_treg_engine(treg_engine *e, ty *grammar)
{
    if (grammar == e->grammar)
        return;
    // The new use is taken before the old grammar is released, and a null grammar simply drops the
    // current one, after which get_ty_treg_engine builds its own on demand.
    if (grammar != nullptr)
        grammar->count++;
    rm_ty(e->grammar, 0);
    e->grammar = grammar;
}

ty_engine *get_ty_engine_treg_engine(treg_engine *e) { return e->parser; }

// ---- Compiling ---------------------------------------------------------------------------

namespace {

// The engine to use: the caller's, or a fresh one given back when the holder goes.
class engine_holder {
  public:
    // own_ is non-null just when no engine was given, so the destructor frees the fresh engine and
    // leaves the caller's alone. If the fresh one cannot be made, get() answers null and the user
    // must test it.
    explicit engine_holder(treg_engine *given) : own_(given == nullptr ? init_treg_engine() : nullptr),
                                                  e_(given != nullptr ? given : own_) {}
    ~engine_holder() { rm_treg_engine(own_, 0); }
    engine_holder(const engine_holder &) = delete;
    engine_holder &operator=(const engine_holder &) = delete;
    treg_engine *get() const { return e_; }

  private:
    // Must stay declared before e_: members are initialised in declaration order, and e_ reads
    // own_.
    treg_engine *own_;
    treg_engine *e_;
};

// Shared path of the plain and the case-insensitive entry points. It borrows a pooled record, runs
// the steps on it, takes the automaton out and returns the record whether or not the steps
// succeeded.
fso *compile_pattern(const char *pattern, const treg_context *c, treg_engine *given)
{
    if (pattern == nullptr)
        return nullptr;
    // Measured on the raw text before an engine or a record is taken, so a refusal costs one scan
    // and leaves nothing to undo.
    if (nesting_depth_treg(pattern) > TREG_MAX_NESTING) {
        QV_RAISE(QV_ERR_WARNING, "Regular expression nested too deeply (more than %u groups)\n", TREG_MAX_NESTING);
        return nullptr;
    }
    engine_holder engine(given);
    treg_engine *e = engine.get();
    if (e == nullptr)
        return nullptr;
    treg *r = get_reg_treg_engine(e);
    if (r == nullptr)
        return nullptr;
    fso *result = nullptr;
    if (set_pattern_treg(r, pattern) && compile_treg(r, c, e)) {
        result = r->automaton;   // handed over: the record keeps none
        // Without this null, the release below would free the automaton about to be returned. The
        // result also outlives a fresh engine, which is destroyed on return.
        r->automaton = nullptr;
    }
    release_reg_treg_engine(e, r);
    return result;
}

} // namespace

uint32_t nesting_depth_treg(const char *pattern)
{
    // One pass over the text with a running depth and its maximum. "(a(b)c)(d)" goes 1, 2, 1, 0,
    // 1, 0 and gives 2; "[(]" and an escaped parenthesis give 0.
    uint32_t depth = 0, deepest = 0;
    for (const char *p = pattern; *p != '\0'; p++) {
        if (*p == '\\') {
            if (p[1] != '\0')
                p++;
        } else if (*p == '[') {   // a class ends at its first unescaped ']'
            for (p++; *p != '\0' && *p != ']'; p++)
                if (*p == '\\' && p[1] != '\0')
                    p++;
            if (*p == '\0')
                break;
        } else if (strncmp(p, "(?$", 3) == 0) {   // a path runs to the first ')'
            const char *close = strchr(p, ')');
            // An unclosed path, like an unclosed class above, takes the rest of the text, so
            // nothing after it can open a group and the scan ends.
            if (close == nullptr)
                break;
            p = close;
        } else if (*p == '(') {
            deepest = ++depth > deepest ? depth : deepest;
        } else if (*p == ')' && depth > 0) {
            depth--;
        }
    }
    return deepest;
}

void lowercase_pattern_treg(d_string *out, const char *pattern)
{
    // Class bodies are lowercased like other text, so "[A-Z]" becomes "[a-z]". An escaped byte is
    // copied as it stands, since its case may carry meaning: "AB\D(?$Dir/F)G" becomes
    // "ab\D(?$Dir/F)g".
    strcpy_d_string(out, "");
    for (const char *p = pattern; *p != '\0'; p++) {
        if (*p == '\\') {
            d_string_add_char(out, *p);
            if (p[1] != '\0')
                d_string_add_char(out, *++p);
            continue;
        }
        if (strncmp(p, "(?$", 3) == 0) {   // a file path keeps its case
            const char *close = strchr(p, ')');
            // Without a closing parenthesis the rest of the pattern counts as path and is copied
            // unchanged.
            const char *end = close != nullptr ? close + 1 : p + strlen(p);
            for (; p < end; p++)
                d_string_add_char(out, *p);
            // The copy loop stopped one past the path; stepping back lets the outer loop's
            // increment land on the next unread byte, or on the terminator.
            p--;
            continue;
        }
        // The cast to unsigned char is needed because tolower is undefined for negative values,
        // which bytes above 127 are where char is signed.
        d_string_add_char(out, static_cast<char>(tolower(static_cast<unsigned char>(*p))));
    }
}

fso *regex_to_fso_treg(const char *pattern, treg_rep *, const treg_context *c, treg_engine *e)
{
    return compile_pattern(pattern, c, e);
}

fso *regex_to_fso_treg_insensitive(const char *pattern, treg_rep *, const treg_context *c, treg_engine *e)
{
    if (pattern == nullptr)
        return nullptr;
    d_string *lower = init_d_string(strlen(pattern) + 1);
    if (lower == nullptr)
        return nullptr;
    // The nesting limit is then applied to the lowercased copy, which has the same length and the
    // same brackets as the pattern. The copy can be freed after compiling, as the automaton is a
    // separate object.
    lowercase_pattern_treg(lower, pattern);
    fso *f = compile_pattern(get_buff_d_string(lower), c, e);
    free_d_string(lower);
    return f;
}

at_l13 *regex_to_at_l13_treg(const char *pattern, treg_rep *rep, const treg_context *c, treg_engine *e)
{
    fso *f = regex_to_fso_treg(pattern, rep, c, e);
    if (f == nullptr)
        return nullptr;
    // Takes the representation out of its generic record. Another representation yields null, and
    // the record is released in either case, so nothing is left over for the caller to free.
    at_l13 *a = f->type == FSO_AT_L13 ? static_cast<at_l13 *>(f->surface) : nullptr;
    if (a != nullptr)
        a->count++;   // kept past the record
    rm_fsobject(f);
    if (a != nullptr)
        a->count = 0;   // the caller's alone, as a new automaton is
    return a;
}

namespace {

int to_stream(fso *f, FILE *stream)
{
    // Consumes the automaton on each path, which lets callers pass a compilation result straight
    // in, null included. The header is written after this test, so a pattern that did not compile
    // puts nothing in the stream.
    if (f == nullptr || stream == nullptr) {
        rm_fsobject(f);
        return 0;
    }
    const int ok = write_file_type(stream, TREG_FILE_HEADER, TREG_FILE_TYPE) && write_fsobject(f, stream);
    rm_fsobject(f);
    return ok ? 1 : 0;
}

int to_file(const char *pattern, const char *path, int (*to)(const char *, FILE *))
{
    FILE *out = path != nullptr ? fopen(path, "wb") : nullptr;
    if (out == nullptr)
        return 0;
    const int ok = to(pattern, out);
    // Buffered bytes may not reach the disk until the close, so a failing fclose turns a
    // successful write into 0.
    return fclose(out) == 0 ? ok : 0;
}

} // namespace

int regex_to_stream_treg(const char *pattern, FILE *stream)
{
    // The null engine means a fresh one per call, its grammar built again. For many patterns, one
    // engine passed to regex_to_fso_treg avoids that cost.
    return to_stream(regex_to_fso_treg(pattern, nullptr, nullptr, nullptr), stream);
}

int regex_to_stream_treg_insensitive(const char *pattern, FILE *stream)
{
    return to_stream(regex_to_fso_treg_insensitive(pattern, nullptr, nullptr, nullptr), stream);
}

int regex_to_file_treg(const char *pattern, const char *path) { return to_file(pattern, path, regex_to_stream_treg); }

int regex_to_file_treg_insensitive(const char *pattern, const char *path)
{
    return to_file(pattern, path, regex_to_stream_treg_insensitive);
}

int syntax_check_treg(const char *pattern, treg_engine *e)
{
    if (pattern == nullptr || e == nullptr)
        return 0;
    // Parses and no more: 1 does not promise that the pattern compiles, because the nesting and
    // size limits and the included automaton files are dealt with in compilation. Unlike the
    // compiling calls, this one needs an engine from the caller.
    ty *grammar = get_ty_treg_engine(e);
    return grammar != nullptr && parse_str_ty(nullptr, pattern, grammar, e->parser) ? 1 : 0;
}

// ---- Expression files --------------------------------------------------------------------

fso *build_regex_fso_treg(const char *path)
{
    FILE *in = path != nullptr ? fopen(path, "r") : nullptr;
    if (in == nullptr)
        return nullptr;
    d_string *line = init_d_string(100);
    // One engine serves the whole file, so the grammar is built once and the same pooled record is
    // used for line after line.
    treg_engine *e = init_treg_engine();
    fso *result = nullptr;
    uint32_t counter = 0;
    // A failed allocation skips the loop and falls through to the common clean-up at the end,
    // which every later failure uses too.
    bool failed = line == nullptr || e == nullptr;
    while (!failed && d_string_fgets(line, in)) {
        const char *text = get_buff_d_string(line);
        if (text[0] == '\0')
            continue;
        fso *f = regex_to_fso_treg(text, nullptr, nullptr, e);
        if (f == nullptr) {
            // One bad line refuses the file; the caller decides what that means.
            QV_RAISE(QV_ERR_ERROR, "regex error: %s", text);
            failed = true;
            break;
        }
        if (result == nullptr) {
            result = f;
        } else {
            // The union is a new automaton, so both operands are released whether it succeeded or
            // not. Assigning its result, null included, keeps the clean-up from freeing the old
            // one again.
            fso *united = union_fso(result, f);
            rm_fsobject(result);
            rm_fsobject(f);
            result = united;
            if (result == nullptr) {
                failed = true;
                break;
            }
        }
        // The counter rises on 100 lines and the next one minimises, which gives the period of
        // 101. The first expression counts, empty lines do not. This keeps the growing union small
        // without paying for a minimisation at each line.
        if (counter < TREG_MINIMISE_EVERY) {
            counter++;
        } else {
            gmnm_fso(result, 1, nullptr, nullptr, nullptr);
            // Pruning answers a separate automaton; if it fails, the unpruned one is kept and the
            // build goes on.
            fso *pruned = prune_fso(result, PRUNE_INTO_RESULT);
            if (pruned != nullptr) {
                rm_fsobject(result);
                result = pruned;
            }
            counter = 0;
        }
    }
    fclose(in);
    free_d_string(line);
    rm_treg_engine(e, 0);
    if (failed) {
        rm_fsobject(result);
        return nullptr;
    }
    return result;
}

// ---- Lexer rules -------------------------------------------------------------------------

int add_regex_tlex_builder(tlex_builder *b, uint32_t state, const char *pattern, uint32_t next_state,
                           const char *name, const char *output, treg_engine *e)
{
    if (b == nullptr || state >= b->nb_states || pattern == nullptr || name == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unknown lexer state (%u)\n", state);
        return 0;
    }
    // Compiled before the builder is touched, so a bad pattern adds no token name and no final
    // type to it.
    at_l13 *compiled = regex_to_at_l13_treg(pattern, nullptr, nullptr, e);
    if (compiled == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Regular expression rule \"%s\" does not compile\n", pattern);
        return 0;
    }
    const uint32_t letter = get_token_type_tlex_builder(b, name);
    // The final type combines the next state, the token and the output. QV_NONE from the first
    // lookup skips the second, and either failure releases the compiled automaton.
    const uint32_t type = letter == QV_NONE ? QV_NONE : get_state_type_tlex_builder(b, next_state, letter, output);
    if (type == QV_NONE) {
        free_at_l13(compiled);
        return 0;
    }
    // Compilation marks final states with a generic non-zero type; each is replaced by this rule's
    // own type, so that the lexer can tell which rule matched. Zero means not final and stays.
    for (uint32_t s = 0; s < compiled->nb_states; s++)
        if (get_type_at_l13(compiled, s) != 0)
            set_type_at_l13(compiled, s, type);
    tlex_builder_state *target = b->states[state];
    at_l13 *existing = target->automaton;
    // A lone non-final state without transitions means that the lexer state has no rule yet, so
    // the compiled automaton takes its place and no union is needed.
    if (existing->nb_states <= 1 && existing->nb_trans == 0 && get_type_at_l13(existing, 0) == 0) {
        compiled->props->subsequential[0] = PROP_YES;
        target->automaton = compiled;
        free_at_l13(existing);
        return 1;
    }
    // The existing rules first: where both end, their final type stays. The builder keeps
    // its automaton pinned while a record wraps it, so that a failure leaves it in place.
    existing->count++;
    fso *A = at_l13_to_fsobject(existing);
    fso *B = at_l13_to_fsobject(compiled);   // takes compiled: released with B
    if (B == nullptr)
        free_at_l13(compiled);
    fso *C = A != nullptr && B != nullptr ? union_fso(A, B) : nullptr;
    rm_fsobject(A);
    rm_fsobject(B);
    existing->count--;
    at_l13 *united = C != nullptr && C->type == FSO_AT_L13 ? static_cast<at_l13 *>(C->surface) : nullptr;
    if (united == nullptr) {
        rm_fsobject(C);
        return 0;
    }
    // The extra use lets the automaton outlive the record that wraps it; the count then goes back
    // to 0, as in regex_to_at_l13_treg.
    united->count++;
    rm_fsobject(C);
    united->count = 0;
    united->props->subsequential[0] = PROP_YES;
    // The old automaton is freed after the new one is in place. The failure returns above come
    // earlier, so they leave the lexer state with its former rules.
    target->automaton = united;
    free_at_l13(existing);
    return 1;
}
