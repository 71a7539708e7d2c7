// Expansion of recursive automata: insertion of networks in place of the transitions that
// name them, one level or all, and the loaders of networks stored one per file.
#include "qvfs/algo/fso_expand.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_copy.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/algo/fso_union.h"
#include "qvfs/core/props.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"

namespace {

// Replaces transitions whose band 0 text names a network by that network's own states and
// transitions. Each expansion first copies A's states, so that their numbers hold in the result,
// then walks A's transitions: ordinary ones are copied, the others load a network and wire it
// between source i and target e. The one-level functions wire through single_final_map, whereas
// rtn_weight_fso goes through expand_all, which can recurse, and insert_weighted. The file loaders
// turn a text into a checked path and unify the network's alphabets with A's before any letter is
// copied.
constexpr uint32_t CHAR_FILLER = '0';   // the filler of a byte band without epsilon letter
constexpr const char *FILLER_TEXT = "<E>";

uint32_t dim_of(fso *f) { return f->slots.spaceDim != nullptr ? f->slots.spaceDim(f) : 1; }
props *props_of(fso *f) { return f->slots.props != nullptr ? f->slots.props(f) : nullptr; }
alph_o *alph_of(fso *f, uint32_t b) { return f->slots.getAlph != nullptr ? f->slots.getAlph(f, b) : nullptr; }

// Owns the one scratch string that an expansion reuses for every letter text. s can be null, so
// the expansions test it before they start walking.
struct d_string_holder {
    d_string *s = init_d_string(64);
    ~d_string_holder() { free_d_string(s); }
};

// Owns one automaton, so that each early return of an expansion frees what was built. release()
// leaves null behind and passes ownership to the caller; copying is forbidden because two holders
// would remove the same object.
struct fso_holder {
    fso *f;
    explicit fso_holder(fso *g = nullptr) : f(g) {}
    ~fso_holder() { rm_fsobject(f); }
    fso *release() { return std::exchange(f, nullptr); }
    fso_holder(const fso_holder &) = delete;
    fso_holder &operator=(const fso_holder &) = delete;
};

// Gives an empty string when the band has no alphabet or the letter no text; string_is_rec and the
// file recognisers both refuse that, so such a transition is copied as an ordinary one.
std::string letter_text(fso *f, uint32_t b, uint32_t l, d_string *scratch)
{
    alph_o *a = alph_of(f, b);
    clear_d_string(scratch);
    if (a == nullptr || getDString_alph_o(a, scratch, l) != 1)
        return std::string();
    // The length is passed explicitly instead of searching for a terminator, so a NUL inside the
    // text is kept and the name check can still see it.
    return std::string(get_buff_d_string(scratch), last_c_d_string(scratch));
}

// The letter written where an inserted transition has no output of its own on band b.
uint32_t filler_letter(fso *A, uint32_t b)
{
    // The band's own epsilon comes first, so inserted transitions agree with the ones A already
    // has. Without one the alphabet type decides, and 0 on an INT band is neutral where
    // insert_weighted adds labels.
    const props *p = props_of(A);
    if (p != nullptr && b < p->dim && p->epsilon[b] != QV_NONE)
        return p->epsilon[b];
    alph_o *a = alph_of(A, b);
    if (a == nullptr)
        return 0;
    if (a->type == ALPH_CHAR)
        return CHAR_FILLER;
    if (a->type == ALPH_INT || a->type == ALPH_FLOAT)
        return 0;
    // This may add the text to A's own alphabet, so merely computing the fillers can change A's
    // letters.
    return inAddString_alph_o(a, FILLER_TEXT);
}

// Bands below from keep 0 as a placeholder. rtn_onelevel_fso_buff starts at 1 because band 0 of an
// inserted transition comes from the network itself; expand_all needs band 0 too, for the link
// transitions it adds.
std::vector<uint32_t> fillers_of(fso *A, uint32_t from)
{
    const uint32_t d = dim_of(A);
    std::vector<uint32_t> fillers(d, 0);
    for (uint32_t b = from; b < d; b++)
        fillers[b] = filler_letter(A, b);
    return fillers;
}

// R gets A's properties, with what an insertion can no longer vouch for marked unknown and
// the bands from `from` on without epsilon letter given their filler.
void set_expanded_props(fso *R, fso *A, const std::vector<uint32_t> &fillers, uint32_t from)
{
    props *r = props_of(R);
    const props *a = props_of(A);
    if (r == nullptr || a == nullptr)
        return;
    // The copy must come first, since the lines after it overwrite parts of what it brought over.
    cp_props(r, a);
    r->deterministic = PROP_UNKNOWN;
    r->minimal = a->minimal == PROP_NO ? PROP_NO : PROP_UNKNOWN;
    for (uint32_t b = 0; b < r->dim; b++) {
        r->subsequential[b] = PROP_UNKNOWN;
        // Recording the filler as the band's epsilon keeps the props in step with the transitions,
        // which carry that same letter. A letter A already had is kept.
        if (b >= from && b < fillers.size() && r->epsilon[b] == QV_NONE)
            r->epsilon[b] = fillers[b];
    }
}

// R must start without states: state s of A then gets number s in R, and the callers copy
// transitions with A's numbers unchanged.
bool copy_states(fso *R, fso *A)
{
    for (uint32_t s = 0; s < A->nb_states; s++) {
        const uint32_t before = R->nb_states;
        R->slots.addState(R);
        // Growth of nb_states by exactly one is the test that addState succeeded; without it later
        // transitions could name states that do not exist.
        if (R->nb_states != before + 1)
            return false;
        if (const int32_t type = A->slots.stateType(A, s); type != 0)
            R->slots.setStateType(R, s, type);
    }
    return true;
}

bool add_states(fso *R, uint32_t n)
{
    for (uint32_t k = 0; k < n; k++) {
        const uint32_t before = R->nb_states;
        R->slots.addState(R);
        if (R->nb_states != before + 1)
            return false;
    }
    return true;
}

// The one final state of S, QV_NONE when there is none, QV_END_OF_LIST when several.
uint32_t only_final_state(fso *S)
{
    uint32_t found = QV_NONE;
    for (uint32_t k = 0; k < S->nb_states; k++)
        if (S->slots.stateType(S, k) != 0) {
            if (found != QV_NONE)
                return QV_END_OF_LIST;
            found = k;
        }
    return found;
}

// A network with one final state f: its state 0 is the source i, f the target e, and every
// other state k a new state, base + k - 1 below f and base + k - 2 above.
struct single_final_map {
    uint32_t i, e, f, base;
    uint32_t operator()(uint32_t k) const
    {
        // With base 10, five states and f = 2, states 1, 3 and 4 become 10, 11 and 12: the
        // nb_states - 2 new states, without a gap. f must not be 0, or it would be mapped to i and
        // never to e; the callers skip that case beforehand.
        return k == 0 ? i : k == f ? e : k < f ? base + k - 1 : base + k - 2;
    }
};

// The first network that has a default band provides it; later ones change nothing, nor does any
// network when R already had one from A.
void take_default_band(fso *R, fso *S)
{
    props *r = props_of(R);
    const props *s = props_of(S);
    if (r == nullptr || s == nullptr || r->default_band != QV_NONE || s->default_band == QV_NONE)
        return;
    r->default_band = s->default_band;
    for (uint32_t b = 0; b < r->dim && b < s->dim; b++)
        r->defaults[b] = s->defaults[b];
}

// S's labels of the transition at x into L (R's width); bands S lacks get the fillers.
void network_labels(fso *S, void *x, std::vector<uint32_t> &L, std::vector<uint32_t> &buffer,
                    const std::vector<uint32_t> &fillers)
{
    // buffer must have S's width, because labelsX writes S's bands into it. If R has three bands
    // and S one, band 0 comes from S and bands 1 and 2 from the fillers; bands S has beyond R's
    // width are dropped.
    S->slots.labelsX(S, buffer.data(), x);
    for (uint32_t b = 0; b < L.size(); b++)
        L[b] = b < buffer.size() ? buffer[b] : fillers[b];
}

// Names of networks read from files: joined below the directory, never escaping it.
bool network_name_is_safe(const std::string &name)
{
    const char *why = nullptr;
    if (name.empty())
        why = "empty name";
    else if (name[0] == '/')
        why = "absolute name";
    else if (name.find('\0') != std::string::npos)
        why = "NUL byte in the name";
    else
        for (size_t at = 0; at <= name.size();) {
            // Whole components between slashes are compared, so "a/../b" is refused at its second
            // component while "a..b" passes. A last component without a slash ends at the name's
            // size, which also ends the loop.
            const size_t end = std::min(name.find('/', at), name.size());
            if (name.compare(at, end - at, "..") == 0) {
                why = "\"..\" component";
                break;
            }
            at = end + 1;
        }
    if (why != nullptr) {
        QV_RAISE(QV_ERR_ERROR, "The network name \"%s\" is refused: %s\n", name.c_str(), why);
        return false;
    }
    return true;
}

// Directory "nets", name "np" and extension "fso" give "nets/np.fso". A null or empty directory
// leaves the path relative to the working directory; a null extension adds no dot, but an empty
// one does.
std::string network_path(const char *directory, const std::string &name, const char *extension)
{
    std::string path;
    if (directory != nullptr && directory[0] != 0) {
        path = directory;
        if (path.back() != '/')
            path += '/';
    }
    path += name;
    if (extension != nullptr) {
        path += '.';
        path += extension;
    }
    return path;
}

// How the loaders word their errors: plain, or (the substitution form) as one text after
// a line naming where it was raised. format holds one %s, the path.
struct wording {
    bool located;
    void raise(const char *format, const std::string &path) const
    {
        std::string text(format);
        // The path is put in by hand and the finished text is passed as an argument of "%s", so a
        // percent sign in a file name is not read as a format.
        if (const size_t at = text.find("%s"); at != std::string::npos)
            text.replace(at, 2, path);
        if (located)
            QV_RAISE(QV_ERR_ERROR, "[%s,%d,%s] error 0.\n%s\n", "fso_expand.cpp", __LINE__, "get_fso_files",
                     text.c_str());
        else
            QV_RAISE(QV_ERR_ERROR, "%s", text.c_str());
    }
};

// Opens a regular file for reading. Opened without blocking, so that a FIFO or a device
// given as a network is refused rather than waited on.
FILE *open_network(const std::string &path, const wording &w, const char *cannot_open)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        w.raise(cannot_open, path);
        return nullptr;
    }
    struct stat st;
    // The test is made on the open descriptor and not on the path, so it concerns the very file
    // that will be read.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        QV_RAISE(QV_ERR_ERROR, "%s is not a regular file.\n", path.c_str());
        return nullptr;
    }
    // From here on the stream owns the descriptor and closing the stream closes it; if fdopen
    // fails, the descriptor is still ours to close.
    FILE *file = fdopen(fd, "rb");
    if (file == nullptr) {
        close(fd);
        w.raise(cannot_open, path);
    }
    return file;
}

// Unifies every band of S that A has with A's alphabet of that band.
bool unify_network(fso *S, fso *A, const std::string &path)
{
    // Transitions are later copied by letter number, so a number has to mean the same letter in S
    // and in A. Bands that only one of them has, or for which A has no alphabet, are not compared.
    const uint32_t d = std::min(dim_of(S), dim_of(A));
    for (uint32_t b = 0; b < d; b++) {
        alph_o *a = alph_of(A, b);
        if (a != nullptr && unify_alph_o_for_fso(S, a, b) == 0) {
            QV_RAISE(QV_ERR_ERROR, "The alphabets of %s and of the expanded automaton are incompatible\n",
                     path.c_str());
            return false;
        }
    }
    return true;
}

// A stored fso (106, 543, then the automaton) read from path and unified with A.
fso *load_network(const std::string &path, fso *A, const wording &w, const char *cannot_open,
                  const char *wrong_type)
{
    FILE *file = open_network(path, w, cannot_open);
    if (file == nullptr)
        return nullptr;
    fso *S = nullptr;
    // The type must be read before read_fsobject, which takes the stream up just after it.
    if (read_file_type(file, nullptr) != FSO_FILE_TYPE)
        w.raise(wrong_type, path);
    else
        S = read_fsobject(file);
    p_fclose(file);   // gives back the cookies the reading registered for this stream
    // A network that cannot be unified is freed here, so the caller receives either one ready for
    // insertion, which it then owns, or null.
    if (S != nullptr && !unify_network(S, A, path)) {
        rm_fsobject(S);
        return nullptr;
    }
    return S;
}

}   // namespace

int string_is_rec(const char *text, char open, char close)
{
    // The closing character may stand anywhere after the first, so "<a>b" counts with '<' and '>'.
    // The search starts at the second character so that the opening one is not taken for the
    // closing one when both are the same. A close of 0 makes the opening character enough.
    if (text == nullptr || text[0] == 0 || text[0] != open)
        return 0;
    if (close == 0)
        return 1;
    return strchr(text + 1, close) != nullptr ? 1 : 0;
}

fso *de_recursivize_fso(fso *A, char open, char close)
{
    if (QV_FAILED(A != nullptr))
        return nullptr;
    fso_holder R(init_fso_from_fso_model(A, 1));
    if (R.f == nullptr)
        return nullptr;
    if (!copy_states(R.f, A))
        return nullptr;
    const uint32_t d = dim_of(A);
    const std::vector<uint32_t> fillers = fillers_of(A, 0);
    std::vector<uint32_t> L(d), LS(d), buffer;
    d_string_holder scratch;
    fso_trans_iterator t(A);
    if (!t.ok() || scratch.s == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < A->nb_states; i++)
        for (void *x = t.first(i); x != nullptr; x = t.next()) {
            A->slots.labelsX(A, L.data(), x);
            const uint32_t e = A->slots.arrStateX(A, x);
            const std::string text = letter_text(A, 0, L[0], scratch.s);
            if (!string_is_rec(text.c_str(), open, close)) {
                R.f->slots.addTrans(R.f, i, L.data(), e);
                continue;
            }
            // The first and last characters are cut off, so "<NP>" gives "NP" and the file
            // "NP.fso", looked up from the working directory. A text of one character gives an
            // empty name, which the name check refuses.
            const std::string name = text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string();
            if (!network_name_is_safe(name))
                return nullptr;
            const std::string path = name + ".fso";
            fso_holder S(load_network(path, A, wording{false}, "cannot open the (recursive) file %s",
                                      "object in file %s of incorrect type."));
            if (S.f == nullptr)
                return nullptr;
            const uint32_t f = only_final_state(S.f);
            // The continue leaves this transition out of R altogether. It also ensures at least
            // two states in S, so the nb_states - 2 below cannot wrap around.
            if (f == QV_NONE || f == QV_END_OF_LIST || f == 0)
                continue;   // no single final state apart from the start: nothing to wire
            // The base has to be read before add_states, because the new states are numbered from
            // the old count.
            const single_final_map map{i, e, f, R.f->nb_states};
            if (!add_states(R.f, S.f->nb_states - 2))
                return nullptr;
            buffer.assign(dim_of(S.f), 0);
            fso_trans_iterator ts(S.f);
            if (!ts.ok())
                return nullptr;
            for (uint32_t k = 0; k < S.f->nb_states; k++)
                for (void *y = ts.first(k); y != nullptr; y = ts.next()) {
                    // Such a target would be mapped to a number past the states just added, so the
                    // transition is dropped.
                    const uint32_t to = S.f->slots.arrStateX(S.f, y);
                    if (to >= S.f->nb_states)
                        continue;
                    network_labels(S.f, y, LS, buffer, fillers);
                    R.f->slots.addTrans(R.f, map(k), LS.data(), map(to));
                }
        }
    // An inserted network can bring cycles, joining paths or a second transition with the same
    // label, so what was known of A no longer holds for R.
    if (props *r = props_of(R.f)) {
        r->deterministic = PROP_UNKNOWN;
        r->tree = PROP_UNKNOWN;
        r->acyclic = PROP_UNKNOWN;
        r->minimal = r->minimal == PROP_NO ? PROP_NO : PROP_UNKNOWN;
    }
    return R.release();
}

// Fills the caller's R instead of making a new automaton, so R must be a different object from A,
// which is read after R is cleared. On failure R is cleared again but not freed, and null is
// returned.
fso *rtn_onelevel_fso_buff(fso *R, fso *A, rtn_recogniser recognise, rtn_loader load, fso *S, void *user)
{
    if (QV_FAILED(R != nullptr && A != nullptr && recognise != nullptr && load != nullptr))
        return nullptr;
    if (R->slots.clear != nullptr)
        R->slots.clear(R);
    const uint32_t d = dim_of(A);
    const std::vector<uint32_t> fillers = fillers_of(A, 1);
    set_expanded_props(R, A, fillers, 1);
    auto fail = [&]() -> fso * {
        if (R->slots.clear != nullptr)
            R->slots.clear(R);
        return nullptr;
    };
    if (!copy_states(R, A))
        return fail();
    const props *pa = props_of(A);
    const uint32_t epsilon = pa != nullptr && pa->dim > 0 ? pa->epsilon[0] : QV_NONE;
    std::vector<uint32_t> L(d), LS(d), buffer;
    d_string_holder scratch;
    fso_trans_iterator t(A);
    if (!t.ok() || scratch.s == nullptr)
        return fail();
    for (uint32_t i = 0; i < A->nb_states; i++)
        for (void *x = t.first(i); x != nullptr; x = t.next()) {
            A->slots.labelsX(A, L.data(), x);
            const uint32_t e = A->slots.arrStateX(A, x);
            // An epsilon on band 0 is copied without asking the recogniser: its text may be "<E>",
            // which looks like a network name when the delimiters are '<' and '>'.
            const std::string text = L[0] == epsilon ? std::string() : letter_text(A, 0, L[0], scratch.s);
            if (L[0] == epsilon || !recognise(text.c_str(), user)) {
                R->slots.addTrans(R, i, L.data(), e);
                continue;
            }
            fso *G = load(S, text.c_str(), A, user);
            if (G == nullptr)
                return fail();
            // The loader may fill and return S, which belongs to the caller and can serve again
            // for the next transition; any other automaton it returns is freed at the end of this
            // step.
            fso_holder owned(G != S ? G : nullptr);
            take_default_band(R, G);
            const uint32_t f = only_final_state(G);
            if (f == QV_END_OF_LIST) {
                QV_RAISE(QV_ERR_ERROR, "TODO: insertion of an automatonwith multiple terminal states.");
                continue;
            }
            if (f == QV_NONE || f == 0)
                continue;
            const single_final_map map{i, e, f, R->nb_states};
            if (!add_states(R, G->nb_states - 2))
                return fail();
            buffer.assign(dim_of(G), 0);
            fso_trans_iterator tg(G);
            if (!tg.ok())
                return fail();
            for (uint32_t k = 0; k < G->nb_states; k++)
                for (void *y = tg.first(k); y != nullptr; y = tg.next()) {
                    const uint32_t to = G->slots.arrStateX(G, y);
                    if (to >= G->nb_states)
                        continue;
                    network_labels(G, y, LS, buffer, fillers);
                    // The outer labels are written only on transitions leaving state 0, the rest
                    // carry fillers, and the network's own labels on these bands are replaced.
                    // With outer labels (NP, x) and a network 0 -a-> 1 -b-> 2, R gets a:x out of i
                    // and b:filler into e.
                    for (uint32_t b = 1; b < d; b++)
                        LS[b] = k == 0 ? L[b] : fillers[b];
                    R->slots.addTrans(R, map(k), LS.data(), map(to));
                }
        }
    return R;
}

namespace {

// What stays the same through the whole recursion, plus the stack of names that expand_all pushes
// and pops to notice a network inside itself.
struct expansion {
    rtn_recogniser recognise;
    rtn_loader load;
    int one_level;
    void *user;
    std::vector<std::string> active;   // the networks being expanded, outermost first
};

fso *expand_all(fso *A, expansion &x);

// G inserted in place of the transition i -> e labelled L (step by step as the header says).
bool insert_weighted(fso *R, fso *A, fso *G, uint32_t i, uint32_t e, const std::vector<uint32_t> &L,
                     const std::vector<uint32_t> &fillers)
{
    const uint32_t d = dim_of(A), nG = G->nb_states;
    take_default_band(R, G);
    fso_trans_iterator tg(G);
    if (!tg.ok())
        return false;
    // Every state but 0 and the final states without transitions gets a new number; a
    // state with neither transitions nor finality gets one too (a dead state), so that the
    // numbers given always match the states added.
    std::vector<uint32_t> number(nG, QV_NONE);
    std::vector<bool> added(nG, false);
    uint32_t next = R->nb_states;
    if (nG > 0)
        number[0] = i;
    for (uint32_t k = 1; k < nG; k++) {
        const bool has_transitions = tg.first(k) != nullptr;
        if (G->slots.stateType(G, k) != 0 && !has_transitions) {
            number[k] = e;
        } else {
            // Numbers are given in advance because a transition may lead to a state that is added
            // later. If R has 10 states and state 1 is final without transitions, states 0 to 3
            // get i, e, 10 and 11.
            number[k] = next++;
            added[k] = true;
        }
    }
    std::vector<bool> integer(d, false);
    for (uint32_t b = 0; b < d; b++)
        if (alph_o *a = alph_of(A, b))
            integer[b] = a->type == ALPH_INT;
    std::vector<uint32_t> LG(d), buffer(dim_of(G));
    if (nG > 0)
        for (void *y = tg.first(0); y != nullptr; y = tg.next()) {
            const uint32_t to = G->slots.arrStateX(G, y);
            if (to >= nG)
                continue;
            network_labels(G, y, LG, buffer, fillers);
            // On an INT band the outer label is added to the network's, so 5 on the call and 3
            // inside give 8. Elsewhere the outer label wins unless it is the filler, in which case
            // the network's own is kept. Only transitions leaving state 0 do this, so a path that
            // does not return there takes the outer labels once.
            for (uint32_t b = 1; b < d; b++)
                LG[b] = integer[b] ? LG[b] + L[b] : L[b] != fillers[b] ? L[b] : LG[b];
            R->slots.addTrans(R, i, LG.data(), number[to]);
        }
    for (uint32_t k = 1; k < nG; k++) {
        if (!added[k])
            continue;
        // Checks that the state just added has the number promised above; otherwise the
        // transitions already written would lead to the wrong states.
        if (!add_states(R, 1) || R->nb_states - 1 != number[k])
            return false;
        if (G->slots.stateType(G, k) != 0) {
            if (props *r = props_of(R))
                r->epsilon_transitions = PROP_YES;
            // A final state with transitions can both end the network and continue, so its end
            // becomes a separate transition to e made of fillers.
            R->slots.addTrans(R, number[k], fillers.data(), e);
        }
        for (void *y = tg.first(k); y != nullptr; y = tg.next()) {
            const uint32_t to = G->slots.arrStateX(G, y);
            if (to >= nG)
                continue;
            network_labels(G, y, LG, buffer, fillers);
            R->slots.addTrans(R, number[k], LG.data(), number[to]);
        }
    }
    return true;
}

std::string chain_of(const std::vector<std::string> &active, const std::string &text)
{
    std::string chain;
    for (const std::string &name : active)
        chain += name + " -> ";
    return chain + text;
}

// Works depth first: each network is expanded completely before it is inserted, so R receives
// finished networks only and A keeps its states and transitions.
fso *expand_all(fso *A, expansion &x)
{
    fso_holder R(init_fso_from_fso_model(A, 1));
    if (R.f == nullptr)
        return nullptr;
    // Emptied where the slot allows it, because copy_states relies on numbering that starts at 0.
    if (R.f->slots.clear != nullptr)
        R.f->slots.clear(R.f);
    const uint32_t d = dim_of(A);
    const std::vector<uint32_t> fillers = fillers_of(A, 0);
    set_expanded_props(R.f, A, fillers, 0);
    if (!copy_states(R.f, A))
        return nullptr;
    std::vector<uint32_t> L(d);
    d_string_holder scratch;
    fso_trans_iterator t(A);
    if (!t.ok() || scratch.s == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < A->nb_states; i++)
        for (void *y = t.first(i); y != nullptr; y = t.next()) {
            A->slots.labelsX(A, L.data(), y);
            const uint32_t e = A->slots.arrStateX(A, y);
            const std::string text = letter_text(A, 0, L[0], scratch.s);
            if (!x.recognise(text.c_str(), x.user)) {
                R.f->slots.addTrans(R.f, i, L.data(), e);
                continue;
            }
            // A name already on the stack would be expanded without end. Names are popped once
            // done, so the same network may still occur twice side by side. If "<A>" uses "<B>"
            // and "<B>" uses "<A>", the error shows "<A> -> <B> -> <A>". With one_level nothing is
            // expanded further, so the test is not needed.
            if (!x.one_level && std::find(x.active.begin(), x.active.end(), text) != x.active.end()) {
                QV_RAISE(QV_ERR_ERROR, "The network %s refers to itself (%s)\n", text.c_str(),
                         chain_of(x.active, text).c_str());
                return nullptr;
            }
            // The null destination asks for a new automaton, since G is freed here and several
            // levels of the recursion hold one at the same time.
            fso_holder G(x.load(nullptr, text.c_str(), A, x.user));
            if (G.f == nullptr)
                return nullptr;
            if (!x.one_level) {
                x.active.push_back(text);
                fso *expanded = expand_all(G.f, x);
                // Popped before the result is tested, so the stack is balanced on failure too.
                x.active.pop_back();
                if (expanded == nullptr)
                    return nullptr;
                // The loaded form is freed only now, because expand_all was still reading from it;
                // the holder then takes over the expanded one.
                rm_fsobject(G.release());
                G.f = expanded;
            }
            if (!insert_weighted(R.f, A, G.f, i, e, L, fillers))
                return nullptr;
        }
    return R.release();
}

}   // namespace

fso *rtn_weight_fso(fso *A, rtn_recogniser recognise, rtn_loader load, int one_level, void *user)
{
    if (QV_FAILED(A != nullptr && recognise != nullptr && load != nullptr))
        return nullptr;
    expansion x{recognise, load, one_level, user, {}};
    return expand_all(A, x);
}

fso *rtn_files_fso(fso *A, char open, char close, const char *directory, const char *extension)
{
    // The context lives on this stack frame, which is enough because the expansion is finished
    // when rtn_weight_fso returns. The second pair of delimiters is unused by is_rec_files and
    // get_fso_files, hence the zeros.
    rtn_files_context context{open, close, 0, 0, directory, extension, A};
    return rtn_weight_fso(A, is_rec_files, get_fso_files, 0, &context);
}

fso *rtn_files_fso_sed(fso *A, char open1, char close1, char open2, char close2, const char *directory,
                       const char *extension)
{
    rtn_files_context context{open1, close1, open2, close2, directory, extension, A};
    return rtn_weight_fso(A, is_rec_files_sed, get_fso_files_sed, 0, &context);
}

namespace {

// Stricter than string_is_rec: the closing character must be the last one. The length test keeps a
// single character from counting as both delimiters when they are equal.
bool delimited(const char *text, char open, char close)
{
    const size_t n = strlen(text);
    return n >= 2 && text[0] == open && text[n - 1] == close;
}

// The loaded network into dst when one is given (then dst is the answer).
fso *deliver(fso *dst, fso *loaded)
{
    // Takes over loaded: it is either returned to the caller as its own, or copied into dst and
    // freed. A failed load gives null and leaves dst untouched.
    if (dst == nullptr || loaded == nullptr)
        return loaded;
    cp_fso(dst, loaded);
    rm_fsobject(loaded);
    return dst;
}

}   // namespace

int is_rec_files(const char *text, void *context)
{
    const auto *c = static_cast<const rtn_files_context *>(context);
    return text != nullptr && c != nullptr && delimited(text, c->open1, c->close1) ? 1 : 0;
}

int is_rec_files_sed(const char *text, void *context)
{
    const auto *c = static_cast<const rtn_files_context *>(context);
    if (text == nullptr || c == nullptr)
        return 0;
    return delimited(text, c->open1, c->close1) || delimited(text, c->open2, c->close2) ? 1 : 0;
}

fso *get_fso_files(fso *dst, const char *text, fso *A, void *context)
{
    const auto *c = static_cast<const rtn_files_context *>(context);
    if (QV_FAILED(text != nullptr && A != nullptr && c != nullptr))
        return nullptr;
    const size_t n = strlen(text);
    const std::string name = n >= 2 ? std::string(text + 1, n - 2) : std::string();
    if (!network_name_is_safe(name))
        return nullptr;
    const std::string path = network_path(c->directory, name, c->extension);
    return deliver(dst, load_network(path, A, wording{false}, "I can't open %s.", "Unknown file type in %s."));
}

fso *get_fso_files_sed(fso *dst, const char *text, fso *A, void *context)
{
    const auto *c = static_cast<const rtn_files_context *>(context);
    if (QV_FAILED(text != nullptr && A != nullptr && c != nullptr))
        return nullptr;
    // The first pair of delimiters has no substitutions, so its texts go to the plain loader; it
    // also wins when both pairs open with the same character.
    if (text[0] == c->open1)
        return get_fso_files(dst, text, A, context);
    const char *p = text[0] != 0 ? text + 1 : text;
    const char *name_end = p;
    // For "[NP(x=a)(y=b)]" with '[' and ']' the name is "NP"; the loop below then reads x with a
    // and y with b, and stops at the ']'.
    while (*name_end != 0 && *name_end != c->close2 && *name_end != '(' && *name_end != ':')
        name_end++;
    const std::string name(p, name_end);
    if (!network_name_is_safe(name))
        return nullptr;
    const std::string path = network_path(c->directory, name, c->extension);
    fso *G = load_network(path, A, wording{true}, "I can't open %s.", "Unknown file type in %s.");
    if (G == nullptr)
        return nullptr;
    alph_o *alphabet = alph_of(A, 0);
    p = name_end;
    while (*p == '(' || *p == ':') {
        p++;
        const char *key = p;
        while (*p != 0 && *p != '=' && *p != ')' && *p != ',' && *p != ']')
            p++;
        if (*p != '=')
            break;
        const std::string k(key, p);
        const char *value = ++p;
        while (*p != 0 && *p != ')' && *p != ',' && *p != ']')
            p++;
        const std::string v(value, p);
        if (*p == 0)
            break;   // a value the text's end cuts is no substitution
        if (*p == ')')
            p++;
        if (alphabet == nullptr)
            continue;
        // The key is only looked up, not added: a text the alphabet lacks has no letter to
        // replace. Letters of A's alphabet can be used on G because loading unified the two.
        const uint32_t from = inString_alph_o(alphabet, k.c_str(), nullptr);
        if (from == QV_NONE)
            continue;
        const uint32_t to = inAddString_alph_o(alphabet, v.c_str());
        // The pairs are applied to the same G in text order, so the order matters when the value
        // of one is the key of a later one.
        if (to != QV_NONE)
            replace_let_fso(G, from, to, 0);
    }
    // Delivered last, so that a given dst receives the network with its substitutions made.
    return deliver(dst, G);
}
