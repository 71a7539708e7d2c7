// The linguistic grep's search primitives over automata and lines of text.
#include "qvfs/algo/fso_grep.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "qvfs/algo/fso_failure.h"
#include "qvfs/algo/fso_union.h"
#include "qvfs/algo/p_engine.h"
#include "qvfs/alph/alph_kinds.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_local_iterator.h"
#include "qvfs/core/props.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"
#include "zade/lset.h"
#include "zade/slp.h"

namespace {

// Stands in the third place of a triple for "no match begun yet". Real values there are text state
// numbers, so the two are told apart by comparing with this constant.
constexpr int32_t NO_START = static_cast<int32_t>(QV_NONE);

// The letter the automaton's properties name as default for the band, or QV_NONE when it has no
// properties or no table of defaults. Callers take QV_NONE as "no second try".
uint32_t default_letter(fso *f, uint32_t band)
{
    props *p = f->slots.props != nullptr ? f->slots.props(f) : nullptr;
    if (p == nullptr || p->defaults == nullptr)
        return QV_NONE;
    return p->defaults[band];
}

// The first transition of s on letter (band 0), or null.
void *first_on(fso *f, void *t, uint32_t s, uint32_t letter)
{
    // The direct lookup slot is optional; without it the transitions of s are walked and band 0
    // compared. Either way the cursor t is left on the transition found, and callers read its
    // target with arrStateX from that same cursor.
    if (f->slots.firstTransLetX != nullptr)
        return f->slots.firstTransLetX(f, t, s, letter, 0);
    for (void *p = f->slots.firstTransX(f, t, s); p != nullptr; p = f->slots.nextTransX(f, t))
        if (f->slots.labelX(f, t, 0) == letter)
            return p;
    return nullptr;
}

// The next transition on the letter after the one the cursor sits on, or null. It goes on from a
// first_on made with the same cursor and letter, so the cursor must not be moved in between.
void *next_on(fso *f, void *t, uint32_t letter)
{
    if (f->slots.nextTransLetX != nullptr)
        return f->slots.nextTransLetX(f, t, letter, 0);
    for (void *p = f->slots.nextTransX(f, t); p != nullptr; p = f->slots.nextTransX(f, t))
        if (f->slots.labelX(f, t, 0) == letter)
            return p;
    return nullptr;
}

// Where pattern state p goes on x: its first transition on x, else on the default letter.
uint32_t follow(fso *pattern, void *t, uint32_t p, uint32_t x, uint32_t d)
{
    // Only the first transition on the letter is taken, so a pattern with several transitions on
    // one letter from one state has just one of them followed. The default letter is tried only
    // when x itself has none, and QV_NONE means the pattern cannot go on.
    if (first_on(pattern, t, p, x) != nullptr)
        return pattern->slots.arrStateX(pattern, t);
    if (d != QV_NONE && first_on(pattern, t, p, d) != nullptr)
        return pattern->slots.arrStateX(pattern, t);
    return QV_NONE;
}

// False when the set could not grow: the triple is not there.
bool add_triple(lset *set, uint32_t s, uint32_t p, int32_t b)
{
    // The key is the three numbers closed by the end-of-list mark. The state numbers are stored
    // signed and cast back when the triple is read.
    const int32_t key[4] = {static_cast<int32_t>(s), static_cast<int32_t>(p), b,
                            static_cast<int32_t>(QV_END_OF_LIST)};
    return in_add_lset(set, key) != QV_NONE;
}

// The left context of width w before offset start: blanks, then the line's beginning,
// when the start is nearer than w.
void append_left(std::string &out, const char *line, uint32_t start, uint32_t w)
{
    // The result has w bytes in both cases, which keeps the matches of successive output lines in
    // one column. With w = 5, a start of 2 gives three blanks and the line's first 2 bytes; a
    // start of 8 gives bytes 3 to 7.
    if (start < w) {
        out.append(w - start, ' ');
        out.append(line, start);
    } else {
        out.append(line + start - w, w);
    }
}

// Up to w bytes after the match, without padding: with length 10, end 8 and w 5, two bytes are
// added. The end must not be past the length, since the subtraction is unsigned.
void append_right(std::string &out, const char *line, uint32_t length, uint32_t end, uint32_t w)
{
    out.append(line + end, std::min<uint32_t>(w, length - end));
}

// Which matches survive the longest rule (tables sized by the largest offset seen).
std::vector<uint8_t> longest_survivors(const dl_tab *matches, uint32_t nb, uint32_t largest)
{
    // The given largest is only a first guess. It is raised to the highest offset present, so the
    // two tables below can be indexed by any start or end that is not negative.
    for (uint32_t i = 0; i < 2 * nb; i++)
        largest = std::max(largest, static_cast<uint32_t>(std::max(0, get_at_dl_tab(matches, i))));
    std::vector<int64_t> largest_end(size_t(largest) + 1, -1), smallest_start(size_t(largest) + 1, INT64_MAX);
    for (uint32_t i = 0; i < nb; i++) {
        const int32_t b = get_at_dl_tab(matches, 2 * i), e = get_at_dl_tab(matches, 2 * i + 1);
        if (b < 0 || e < 0)
            continue;
        // For each start the farthest end, and for each end the nearest start to the line's
        // beginning, gathered over all matches before any is judged.
        largest_end[b] = std::max<int64_t>(largest_end[b], e);
        smallest_start[e] = std::min<int64_t>(smallest_start[e], b);
    }
    std::vector<uint8_t> keep(nb, 0);
    for (uint32_t i = 0; i < nb; i++) {
        const int32_t b = get_at_dl_tab(matches, 2 * i), e = get_at_dl_tab(matches, 2 * i + 1);
        // A match stays when no other one with its start ends later and no other one with its end
        // starts earlier. From 0-2, 0-5 and 3-5 only 0-5 stays: 0-2 loses on its start, 3-5 on its
        // end. Matches sharing neither offset do not compete. The sign tests come first because
        // they guard the indexing.
        keep[i] = b >= 0 && e >= 0 && largest_end[b] == e && smallest_start[e] == b;
    }
    return keep;
}

// Tells whether the offsets can be used to cut the line: not negative, in order, and not past its
// length. An empty match (b equal to e) passes.
bool inside(const dl_tab *matches, uint32_t i, uint32_t length)
{
    const int32_t b = get_at_dl_tab(matches, 2 * i), e = get_at_dl_tab(matches, 2 * i + 1);
    return b >= 0 && e >= b && static_cast<uint32_t>(e) <= length;
}

// Mode 2: the line with the markers of the kept matches inserted.
void print_marked(FILE *out, const char *line, uint32_t length, uint32_t nb, dl_tab *matches,
                  const std::vector<uint8_t> &keep, display_context *c, p_engine *engine)
{
    // The working string and table are borrowed from the engine when there is one, else made here;
    // the end of the function gives them back the same way. If either cannot be had, nothing is
    // printed.
    d_string *s = engine != nullptr ? get_ds_p_engine(engine) : init_d_string(length + 1);
    dl_tab *map = engine != nullptr ? get_dl_p_engine(engine) : init_dl_tab(length + 1);
    if (s != nullptr && map != nullptr && strncpy_d_string(s, line, length) && dl_tab_adjust_size(map, length + 1)) {
        // The map starts as the identity and is handed to each insertion along with the string, so
        // matches keep naming offsets of the original line while the text grows. It has length + 1
        // entries because a match may end at the line's end.
        for (uint32_t i = 0; i <= length; i++)
            set_at_dl_tab(map, i, static_cast<int32_t>(i));
        for (uint32_t i = 0; i < nb; i++) {
            if (!keep[i] || !inside(matches, i, length))
                continue;
            insert_mark_d_string(s, map, static_cast<uint32_t>(get_at_dl_tab(matches, 2 * i)), c->start_marker);
            insert_mark_d_string(s, map, static_cast<uint32_t>(get_at_dl_tab(matches, 2 * i + 1)), c->end_marker);
        }
        fprintf(out, "%s\n", s->buff);
    }
    if (engine != nullptr) {
        release_ds_p_engine(engine, s);
        release_dl_p_engine(engine, map);
    } else {
        free_d_string(s);
        free_dl_tab(map);
    }
}

// Shared by the plain and the replacing display. Mode 1 prints one line per kept match with its
// contexts, mode 2 one line holding all the markers; with any other mode nothing is printed.
void display(FILE *out, const char *line, uint32_t nb, dl_tab *matches, const char *replacements,
             display_context *c, p_engine *engine)
{
    if (c == nullptr || line == nullptr || (c->mode != 1 && c->mode != 2))
        return;
    const uint32_t length = static_cast<uint32_t>(strlen(line));
    // Without the longest rule every match is marked as kept, so the later code needs one test
    // only.
    std::vector<uint8_t> keep =
        c->longest ? longest_survivors(matches, nb, length) : std::vector<uint8_t>(nb, 1);
    if (c->mode == 2) {
        print_marked(out, line, length, nb, matches, keep, c, engine);
        return;
    }
    std::string text;
    const char *replacement = replacements;
    for (uint32_t i = 0; i < nb; i++) {
        // The replacements lie one after the other, each closed by its zero byte, one for every
        // match. The pointer moves on before the match is tested, so a dropped match still uses up
        // its own text and the later ones stay paired: in "x\0yy\0" match 1 gets "yy" even if
        // match 0 is dropped.
        const char *own = replacement;
        if (replacement != nullptr)
            replacement += strlen(replacement) + 1;
        if (!keep[i] || !inside(matches, i, length))
            continue;
        const uint32_t b = static_cast<uint32_t>(get_at_dl_tab(matches, 2 * i));
        const uint32_t e = static_cast<uint32_t>(get_at_dl_tab(matches, 2 * i + 1));
        text.clear();
        append_left(text, line, b, c->left_width);
        text += c->start_marker;
        // The replacement, when given, is shown between the markers in place of the matched bytes;
        // the contexts still come from the original line.
        if (own != nullptr)
            text += own;
        else
            text.append(line + b, e - b);
        text += c->end_marker;
        append_right(text, line, length, e, c->right_width);
        fprintf(out, "%s\n", text.c_str());
    }
}

}   // namespace

// Finds the matches by growing a set of triples (text state, pattern state, start), which also
// serves as the work list: elements added during the loop are reached later by the same loop.
// Results are pairs of text state numbers in matches, with the pattern's final state type in types
// when given. A match takes at least one transition, since a triple without a start is never
// reported.
uint32_t match_aut_in_aut_fso_buff(dl_tab *matches, dl_tab *types, fso *text, fso *pattern, lset *set,
                                   p_engine *)
{
    if (matches == nullptr || text == nullptr || pattern == nullptr || set == nullptr || text->nb_states == 0 ||
        pattern->nb_states == 0)
        return 0;
    // Labels are compared below by letter number, so the pattern's bands are first put on the
    // alphabet of the text's band 0. This changes the pattern passed in, and the default letter is
    // read only afterwards.
    alph_o *alphabet = text->slots.getAlph(text, 0);
    for (uint32_t b = 0; b < pattern->slots.spaceDim(pattern); b++)
        unify_alph_o_for_fso(pattern, alphabet, b);
    const uint32_t d = default_letter(pattern, 0);
    // Text and pattern each need a cursor of their own: the pattern is searched while the walk
    // over the text state's transitions is still under way.
    fso_local_iterator tt(text), pt(pattern);
    if (tt.get() == nullptr || pt.get() == nullptr)
        return 0;
    clear_lset(set);
    // A triple left out would lose matches: a refused growth gives no match at all.
    if (!add_triple(set, 0, 0, NO_START))
        return 0;
    uint32_t count = 0;
    for (uint32_t i = 0; i < nb_elts_lset(set); i++) {
        const int32_t *triple = elt_lset(set, i);
        const uint32_t s = static_cast<uint32_t>(triple[0]), p = static_cast<uint32_t>(triple[1]);
        const int32_t b = triple[2];   // copied: adding may move the set's storage
        if (b != NO_START) {
            const int32_t type = pattern->slots.stateType(pattern, p);
            if (type != 0) {
                set_at_dl_tab(matches, 2 * count, b);
                set_at_dl_tab(matches, 2 * count + 1, static_cast<int32_t>(s));
                if (types != nullptr)
                    set_at_dl_tab(types, count, type);
                count++;
            }
        }
        const uint32_t from = b == NO_START ? 0 : p;
        for (void *t = text->slots.firstTransX(text, tt.get(), s); t != nullptr;
             t = text->slots.nextTransX(text, tt.get())) {
            const uint32_t x = text->slots.labelX(text, tt.get(), 0);
            const uint32_t target = text->slots.arrStateX(text, tt.get());
            const uint32_t next = follow(pattern, pt.get(), from, x, d);
            // The first pattern transition taken fixes the start at the text state it leaves. For
            // text states 0-1-2-3 spelling "xab" and pattern "ab", the triple (1, 0, none) gives
            // (2, 1, 1) on "a", then (3, 2, 1) on "b", reported as the match 1-3.
            if (next != QV_NONE && !add_triple(set, target, next, b == NO_START ? static_cast<int32_t>(s) : b))
                return 0;
            // Besides any match begun here, the search also moves on with no start, so that a
            // match may begin at every text state reachable from state 0.
            if (b == NO_START && !add_triple(set, target, 0, NO_START))
                return 0;
        }
    }
    return count;
}

// The same search with a set of its own, for callers that need no types. A return of 0 means no
// match or no memory for the set.
uint32_t match_aut_in_aut_fso(dl_tab *matches, fso *text, fso *pattern)
{
    lset *set = init_lset(1000, 1000);
    if (set == nullptr)
        return 0;
    const uint32_t n = match_aut_in_aut_fso_buff(matches, nullptr, text, pattern, set, nullptr);
    free_lset(set);
    return n;
}

// Tries the states of scanned in number order from first_start and stops after the first that
// begins a match, returning how many matches begin there. Pair number j of (scanned state, pattern
// state) is state j of result, so result spells the paths walked from that start. It is meaningful
// only when the count is not 0. A pattern whose state 0 is final gives an empty match at once.
uint32_t first_match_from_fso_fso_buff(dl_tab *matches, dl_tab *types, dl_tab *states, fso *result, fso *scanned,
                                       uint32_t first_start, fso *pattern, slp *pairs)
{
    if (matches == nullptr || types == nullptr || states == nullptr || result == nullptr || scanned == nullptr ||
        pattern == nullptr || pairs == nullptr || pattern->nb_states == 0)
        return 0;
    props *sp = scanned->slots.props != nullptr ? scanned->slots.props(scanned) : nullptr;
    const uint32_t d = sp != nullptr && sp->default_band == 0 ? default_letter(scanned, 0) : QV_NONE;
    fso_local_iterator st(scanned), pt(pattern);
    if (!st.ok() || !pt.ok())
        return 0;
    std::vector<uint32_t> labels(scanned->slots.spaceDim(scanned));
    uint32_t count = 0;
    for (uint32_t s = first_start; s < scanned->nb_states; s++) {
        // What the previous start left is dropped before each new try, pairs and result together,
        // because the states of result are numbered by the pairs.
        result->slots.clear(result);
        props *rp = result->slots.props != nullptr ? result->slots.props(result) : nullptr;
        if (rp != nullptr && sp != nullptr)
            cp_props(rp, sp);
        clear_slp(pairs);
        // A pair that cannot be stored would cut the path short: no match at all then.
        if (in_add_slp(pairs, static_cast<int32_t>(s), 0) == QV_NONE)
            return 0;
        for (uint32_t j = 0; j < nb_elts_slp(pairs); j++) {
            int32_t q = 0, p = 0;
            get_pair_slp(&q, &p, j, pairs);
            result->slots.addState(result);
            const int32_t type = pattern->slots.stateType(pattern, static_cast<uint32_t>(p));
            if (type != 0) {
                // A final pattern state makes this state of result final. The tables record the
                // start, the end, the pattern's type and the state j where the match ends; the
                // loop then goes on, so longer matches from the same start are found too.
                result->slots.setStateType(result, j, 5);
                set_at_dl_tab(matches, 2 * count, static_cast<int32_t>(s));
                set_at_dl_tab(matches, 2 * count + 1, q);
                set_at_dl_tab(types, count, type);
                set_at_dl_tab(states, count, static_cast<int32_t>(j));
                count++;
            }
            for (void *t = st.first(static_cast<uint32_t>(q)); t != nullptr; t = st.next()) {
                // All bands are read, since the whole label is copied to result, but only band 0
                // is compared with the pattern.
                scanned->slots.labelsX(scanned, labels.data(), st.get());
                const uint32_t x = labels[0];
                const uint32_t target = scanned->slots.arrStateX(scanned, st.get());
                uint32_t letter = x;
                // The call matters for its cursor as well as its answer: whichever lookup succeeds
                // last leaves pt on the first transition to follow, and the loop below starts from
                // there.
                if (first_on(pattern, pt.get(), static_cast<uint32_t>(p), x) == nullptr) {
                    if (d == QV_NONE || first_on(pattern, pt.get(), static_cast<uint32_t>(p), d) == nullptr)
                        continue;
                    letter = d;
                }
                // Every pattern transition on the letter; the cursor sits on the first.
                for (void *u = pt.get(); u != nullptr; u = next_on(pattern, pt.get(), letter)) {
                    const uint32_t next = pattern->slots.arrStateX(pattern, pt.get());
                    const uint32_t id = in_add_slp(pairs, static_cast<int32_t>(target), static_cast<int32_t>(next));
                    if (id == QV_NONE)
                        return 0;
                    result->slots.addTrans(result, j, labels.data(), id);
                }
            }
        }
        if (count > 0)
            break;
    }
    return count;
}

// Scans the line from offset from and stops at the first final pattern state, giving 1 with the
// match in start and end. The start is computed as end minus pattern_length, so it is right only
// when the pattern's matches all have that length.
int strstr_pos_fso(uint32_t *start, uint32_t *end, uint32_t from, const char *line, fso *pattern, dl_tab *fail,
                   uint32_t pattern_length, fso *reversed)
{
    (void)reversed;
    if (pattern_length == QV_NONE) {
        QV_RAISE(QV_ERR_ERROR, "strstr_pos_fso: the backward search (pattern length %u) is not supported\n", QV_NONE);
        return 0;
    }
    if (line == nullptr || pattern == nullptr || fail == nullptr || pattern->nb_states == 0)
        return 0;
    fso_local_iterator it(pattern);
    if (!it.ok())
        return 0;
    const size_t length = strlen(line);
    uint32_t q = 0;
    // The state is tested before a byte is read, so the loop runs once more at i equal to length
    // to see a match that ends with the line. A from past the length gives 0.
    for (size_t i = from; i <= length; i++) {
        if (pattern->slots.stateType(pattern, q) != 0) {
            *end = static_cast<uint32_t>(i);
            *start = *end - pattern_length;
            return 1;
        }
        if (i == length)
            break;
        // The unsigned cast keeps bytes from 128 up as letters 128 to 255 instead of negative
        // values; match_string_file builds its letters the same way.
        const uint32_t x = static_cast<unsigned char>(line[i]);
        for (;;) {
            if (first_on(pattern, it.get(), q, x) != nullptr) {
                q = pattern->slots.arrStateX(pattern, it.get());
                break;
            }
            if (q == 0)
                break;
            // On a mismatch the same byte is tried again from the failure state, and only state 0
            // gives the byte up. For "aab" with states counting matched letters and fail[2] = 1,
            // the line "aaab" falls from 2 to 1 on its third "a", returns to 2, then reaches 3:
            // end 4, start 1.
            q = static_cast<uint32_t>(get_at_dl_tab(fail, q));
        }
    }
    return 0;
}

// Searches a plain text in a stream and prints each match found on a line of its own, with width
// bytes of context on both sides. The text is made into a chain automaton, det_failure_fso turns
// that into a pattern with failure links, and strstr_pos_fso scans with it. Returns the number of
// lines printed; an empty text gives 0.
uint64_t match_string_file(FILE *out, const char *text, FILE *in, uint32_t width)
{
    if (out == nullptr || text == nullptr || in == nullptr || text[0] == '\0')
        return 0;
    const uint32_t n = static_cast<uint32_t>(strlen(text));
    at_l13 *chain_record = init_at_l13(n + 1);
    fso *chain = chain_record != nullptr ? at_l13_to_fsobject(chain_record) : nullptr;
    fso *pattern = at_l13_to_fsobject(init_at_l13(n + 1));
    dl_tab *fail = init_dl_tab(2 * (n + 1));
    uint64_t printed = 0;
    if (chain != nullptr && pattern != nullptr && fail != nullptr) {
        for (uint32_t i = 0; i <= n; i++)
            chain->slots.addState(chain);
        // One state per byte read so far: "ab" gives 0 -a-> 1 -b-> 2, where only state 2 is final.
        for (uint32_t i = 0; i < n; i++) {
            const uint32_t letter[1] = {static_cast<unsigned char>(text[i])};
            chain->slots.addTrans(chain, i, letter, i + 1);
        }
        chain->slots.setStateType(chain, n, 5);
        props *p = chain->slots.props(chain);
        // True by construction, as no state of the chain has more than one transition.
        if (p != nullptr && p->subsequential != nullptr)
            p->subsequential[0] = 1;
        if (det_failure_fso(pattern, fail, chain, 0) != nullptr) {
            std::vector<char> buffer(GREP_LINE_BUFFER);
            std::string shown;
            // A lone CR ends a line too: every piece between line ends is searched, so nothing
            // after a CR inside what fgets gave is lost.
            while (fgets(buffer.data(), GREP_LINE_BUFFER, in) != nullptr) {
                for (char *line = buffer.data(); *line != '\0';) {
                    const size_t cut = strcspn(line, "\r\n");
                    // Whether a line end was found must be noted before the zero byte overwrites
                    // it. That zero makes the piece a string of its own, which the search measures
                    // with strlen.
                    const bool more = line[cut] != '\0';
                    line[cut] = '\0';
                    const auto length = static_cast<uint32_t>(cut);
                    uint32_t from = 0, b = 0, e = 0;
                    while (from <= length && strstr_pos_fso(&b, &e, from, line, pattern, fail, n, nullptr)) {
                        shown.clear();
                        append_left(shown, line, b, width);
                        shown += " << ";
                        shown.append(line + b, e - b);
                        shown += " >> ";
                        append_right(shown, line, length, e, width);
                        fprintf(out, "%s\n", shown.c_str());
                        printed++;
                        from = e + 1;
                    }
                    // Past a line end the next piece begins one byte after the zero just written;
                    // without one, the pointer lands on the buffer's own terminator and the loop
                    // stops. "ab\r\n" gives the piece "ab" and then an empty one, which cannot
                    // match.
                    line += more ? cut + 1 : cut;
                }
            }
        }
    }
    if (chain != nullptr)
        rm_fsobject(chain);
    if (pattern != nullptr)
        rm_fsobject(pattern);
    free_dl_tab(fail);
    return printed;
}

// The context owns copies of both markers, so the caller's strings need not outlive the call;
// rm_display_grep_context frees them. A width of QV_NONE and a null marker ask for the defaults,
// while a width of 0 is kept and shows no context. The mode is stored unchecked.
display_context *init_display_context(uint32_t mode, uint32_t left_width, uint32_t right_width,
                                      const char *start_marker, const char *end_marker)
{
    auto *c = static_cast<display_context *>(qv_alloc0(sizeof(display_context)));
    if (c == nullptr)
        return nullptr;
    c->mode = mode;
    c->left_width = left_width == QV_NONE ? GREP_LEFT_WIDTH : left_width;
    c->right_width = right_width == QV_NONE ? GREP_RIGHT_WIDTH : right_width;
    c->start_marker = qv_strdup(start_marker != nullptr ? start_marker : "<<");
    c->end_marker = qv_strdup(end_marker != nullptr ? end_marker : ">>");
    // If only one copy succeeded, it is released together with the context.
    if (c->start_marker == nullptr || c->end_marker == nullptr) {
        rm_display_grep_context(c);
        return nullptr;
    }
    return c;
}

void rm_display_grep_context(display_context *context)
{
    if (context == nullptr)
        return;
    qv_free(context->start_marker);
    qv_free(context->end_marker);
    qv_free(context);
}

void display_grep_results(FILE *out, const char *line, uint32_t nb, dl_tab *matches, display_context *context,
                          p_engine *engine)
{
    display(out, line, nb, matches, nullptr, context, engine);
}

// Like display_grep_results, with one replacement text per match, dropped matches included. Only
// mode 1 shows them; mode 2 marks the original line.
void display_sed_grep_results(FILE *out, const char *line, uint32_t nb, dl_tab *matches, const char *replacements,
                              display_context *context, p_engine *engine)
{
    display(out, line, nb, matches, replacements, context, engine);
}

// Writes the matches that pass the longest rule to out, in their given order, and returns their
// number. Since written never runs ahead of i and the survivors are chosen beforehand, out may be
// the same table as matches.
uint32_t extract_longest_matches(dl_tab *out, dl_tab *matches, uint32_t nb, uint32_t largest, p_engine *engine)
{
    (void)engine;
    if (out == nullptr || matches == nullptr)
        return 0;
    const std::vector<uint8_t> keep = longest_survivors(matches, nb, largest);
    uint32_t written = 0;
    for (uint32_t i = 0; i < nb; i++) {
        if (!keep[i])
            continue;
        const int32_t b = get_at_dl_tab(matches, 2 * i), e = get_at_dl_tab(matches, 2 * i + 1);
        // Equal matches all survive the rule together. Each is compared with the last one written
        // only, so repeats are dropped when they follow one another among the survivors.
        if (written > 0 && get_at_dl_tab(out, 2 * written - 2) == b && get_at_dl_tab(out, 2 * written - 1) == e)
            continue;
        set_at_dl_tab(out, 2 * written, b);
        set_at_dl_tab(out, 2 * written + 1, e);
        written++;
    }
    return written;
}

// Replaces the bytes of s whose entries in offsets run from start_offset to end_offset, both
// included, and rebuilds offsets to fit the new length. With "abcd", entries 0 1 2 3, offsets 1 to
// 2 and "XYZ", s becomes "aXYZd" and the entries 0 1 2 2 3.
int replace_factor_d_string(d_string *s, dl_tab *offsets, uint32_t start_offset, uint32_t end_offset,
                            const char *replacement)
{
    if (s == nullptr || offsets == nullptr || replacement == nullptr)
        return 0;
    const uint64_t length = s->length;
    uint64_t last = length;
    for (uint64_t i = 0; i < length; i++)
        if (static_cast<uint32_t>(get_at_dl_tab(offsets, static_cast<uint32_t>(i))) == end_offset) {
            last = i;
            break;
        }
    // No byte carries the end offset: string and table are left as they were.
    if (last == length)
        return 0;
    uint64_t first = 0;
    // Searches backwards from the end found, so the nearest start before it is taken. The
    // decrement inside the test lets the unsigned counter visit 0 without wrapping.
    for (uint64_t i = last + 1; i-- > 0;)
        if (static_cast<uint32_t>(get_at_dl_tab(offsets, static_cast<uint32_t>(i))) == start_offset) {
            first = i;
            break;
        }
    const uint64_t old_part = last - first + 1, r = strlen(replacement);
    std::vector<int32_t> table(length);
    for (uint64_t i = 0; i < length; i++)
        table[i] = get_at_dl_tab(offsets, static_cast<uint32_t>(i));
    std::string bytes(s->buff, length);
    std::vector<int32_t> entries(table.begin(), table.begin() + static_cast<long>(first));
    // The replacement keeps the part's entries; bytes beyond the part's length take its
    // last byte's entry.
    for (uint64_t k = 0; k < r; k++)
        entries.push_back(table[first + std::min(k, old_part - 1)]);
    // The entries after the part keep their values and only change position. A replacement shorter
    // than the part drops the part's last entries: "X" in the example above leaves 0 1 3.
    entries.insert(entries.end(), table.begin() + static_cast<long>(last + 1), table.end());
    bytes.replace(first, old_part, replacement);
    if (!memcpy_d_string(s, bytes.data(), bytes.size()) || !dl_tab_adjust_size(offsets, static_cast<uint32_t>(entries.size())))
        return 0;
    for (size_t i = 0; i < entries.size(); i++)
        set_at_dl_tab(offsets, static_cast<uint32_t>(i), entries[i]);
    return 1;
}
