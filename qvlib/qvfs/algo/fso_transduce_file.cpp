// Line and string applications of a transducer over the slots. Lines come from getline so
// that no line is cut; each application keeps its working objects for the whole file.
#include "qvfs/algo/fso_transduce_file.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/types.h>

#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_l44_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/algo/fso_union.h"
#include "qvfs/algo/fso_epsilon.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/algo/fso_paths.h"
#include "qvfs/repr/fso_string.h"
#include "qvfs/algo/fso_transduce.h"
#include "qvfs/core/props.h"
#include "qvfs/core/prune.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/algo/tr_l143_strings.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/line_reader.h"
#include "zade/alph_o.h"
#include "zade/slp.h"

namespace {

// Null when the type has no alphabet slot; callers here read a null alphabet as a band of plain
// bytes.
alph_o *alph_of(fso *f, uint32_t b)
{
    return f->slots.getAlph != nullptr ? f->slots.getAlph(f, b) : nullptr;
}

// A type without the slot counts as having 0 bands, so every check of the form input_band <
// bands_of(f) then refuses the call.
uint32_t bands_of(fso *f)
{
    return f->slots.spaceDim != nullptr ? f->slots.spaceDim(f) : 0;
}

bool subsequential_band(fso *f, uint32_t b)
{
    // Only the value 1 is a yes. Missing props, a missing table, a band at or past dim and any
    // other mark read as not subsequential, which sends callers the general way.
    props *p = f->slots.props != nullptr ? f->slots.props(f) : nullptr;
    return p != nullptr && p->subsequential != nullptr && b < p->dim && p->subsequential[b] == 1;
}

// Owns one automaton for the length of a scope, so that each early return frees it. Copying is
// deleted because two holders of one automaton would free it twice.
struct fso_holder {
    fso *f;
    explicit fso_holder(fso *made) : f(made) {}
    ~fso_holder() { rm_fsobject(f); }
    fso_holder(const fso_holder &) = delete;
    fso_holder &operator=(const fso_holder &) = delete;
};

// The map keeping every band but the input band, and the result of those bands over the
// transducer's alphabets with their epsilon letters.
fso *kept_bands_result(fso *f, uint32_t input_band, std::vector<inter_band> *keep)
{
    // With 3 bands and input band 1, keep becomes {0, 0}, {0, 2}: band 0 of the result comes from
    // band 0 of f, band 1 of the result from band 2. Position in keep is the band number in the
    // result, so alphabets has to be filled in the same order.
    const uint32_t dim = bands_of(f);
    std::vector<alph_o *> alphabets;
    keep->clear();
    for (uint32_t b = 0; b < dim; b++)
        if (b != input_band) {
            keep->push_back({0, b});
            alphabets.push_back(alph_of(f, b));
        }
    // A one-band transducer read on that band leaves nothing to keep, and the callers treat the
    // null as failure.
    if (alphabets.empty())
        return nullptr;
    fso *result = init_fso_from_model(static_cast<uint32_t>(alphabets.size()), alphabets.data(), 1);
    if (result != nullptr)
        for (uint32_t i = 0; i < keep->size(); i++)
            epsicpy_fso(result, i, f, (*keep)[i].band);
    return result;
}

// The linear automaton of text on a one-band string automaton over the input alphabet:
// bytes for a CHAR band, tokens otherwise. False when a token is not in the alphabet.
bool fill_line(fso *line, const char *text, char s1, char s2, alph_o *input)
{
    // The pointer is used as a success sign alone; the states and transitions land in line, which
    // the caller goes on holding.
    return string_to_fso_buff(line, text, s1, s2, 1, &input, nullptr) != nullptr;
}

fso *new_line_automaton(alph_o *input)
{
    // A string automaton is made first and then wrapped as an fso. Until the wrapping succeeds it
    // belongs to this function, hence the release below when f is null.
    str_fso *s = init_str_fso(nullptr, 1, &input);
    if (s == nullptr)
        return nullptr;
    fso *f = str_fso_to_fsobject(s);
    if (f == nullptr)
        free_str_fso(&s);
    return f;
}

}  // namespace

// Builds the automaton of text, intersects it with the input band, trims the result and prints its
// paths. The trimmed copy is a separate object, so a caller's result still holds the whole
// intersection afterwards.
uint32_t apply_trans_string_fso(d_string *out, const char *text, fso *f, uint32_t input_band, char s1, char s2,
                                slp *pairs, fso *result)
{
    if (QV_FAILED(out != nullptr) || QV_FAILED(text != nullptr) || QV_FAILED(f != nullptr) ||
        QV_FAILED(input_band < bands_of(f)))
        return QV_NONE;
    std::vector<inter_band> keep;
    // Holds an automaton only when one is made here. With a given result the holder stays on null
    // and the caller keeps ownership.
    fso_holder made(result == nullptr ? kept_bands_result(f, input_band, &keep) : nullptr);
    if (result == nullptr) {
        result = made.f;
        if (result == nullptr)
            return QV_NONE;
    } else {
        // For a given result just the band map is rebuilt. Its bands must already follow this
        // order, with f's input band left out, since neither its alphabets nor its epsilon letters
        // are set here.
        for (uint32_t b = 0; b < bands_of(f); b++)
            if (b != input_band)
                keep.push_back({0, b});
    }
    fso_holder line(new_line_automaton(alph_of(f, input_band)));
    // A token outside the input alphabet ends the call like a text without a match: QV_NONE, with
    // out untouched.
    if (line.f == nullptr || !fill_line(line.f, text, s1, s2, alph_of(f, input_band)))
        return QV_NONE;
    // The transducer is source 0 and the line source 1. Each entry of keep names source 0, so the
    // line restricts the paths but adds no band to the result.
    const uint32_t matched = inter_match_1_fso(result, f, line.f, input_band, 0, keep.data(), pairs);
    if (matched == QV_NONE)
        return QV_NONE;
    // The path iterator stops at a dead end: only the co-accessible part is walked.
    // The X-interface walk: results of two bytes bands (TR_L143) have no old handles, and
    // one-band results (AT_L13) no letter texts of their own for the other printers.
    fso_holder useful(init_fso_from_fso_model(result, 1));
    if (useful.f == nullptr || reduc_coacc_fso_buff(useful.f, result, nullptr, PRUNE_INTO_RESULT) != 1)
        return matched;
    // The path iterator is made for useful and not for result, because its iterator places are
    // sized by the type of the automaton it walks.
    npath *path = init_npath_fso(useful.f, 100);
    d_string *one = init_d_string(100);
    d_string *scratch = init_d_string(100);
    // Each path is printed into one and then appended with its newline. A failure stops the walk,
    // and the paths appended before it stay in out.
    if (path != nullptr && one != nullptr && scratch != nullptr)
        for (uint32_t r = first_npath_fso(path, useful.f, 0); r != QV_NONE; r = next_npath_fso(path, useful.f))
            if (!dsprint_npath_fso(one, scratch, path, useful.f, ":", "/") ||
                !fast_strcat_d_string(out, get_buff_d_string(one)) || !d_string_add_char(out, '\n'))
                break;
    rm_npath_fso(path);
    free_d_string(one);
    free_d_string(scratch);
    return matched;
}

// Sets up everything that apply_trans_file_fso_buff reuses from line to line. The struct is
// overwritten with empty members first, so a set still in use must go through free_trans_file_work
// before it comes here again.
int init_trans_file_work(trans_file_work *work, fso *f, uint32_t input_band)
{
    if (QV_FAILED(work != nullptr) || QV_FAILED(f != nullptr) || QV_FAILED(input_band < bands_of(f)))
        return 0;
    *work = trans_file_work{};
    // The order of the steps matters: useful is modelled on matched, and each path iterator is
    // made for one of these two, so matched has to come first.
    work->matched = kept_bands_result(f, input_band, &work->keep);
    if (work->matched != nullptr)
        work->useful = init_fso_from_fso_model(work->matched, 1);
    work->line = new_line_automaton(alph_of(f, input_band));
    if (work->matched != nullptr)
        work->matched_path = init_npath_fso(work->matched, 100);
    if (work->useful != nullptr)
        work->useful_path = init_npath_fso(work->useful, 100);
    // The pair set is sized by the transducer's states, with 1 as the least size for a transducer
    // that has none.
    work->pairs = init_slp(f->nb_states > 0 ? f->nb_states : 1);
    work->scratch = init_d_string(100);
    work->text = init_d_string(100);
    // One test covers all the steps above. Whatever was made before the failing step is released
    // together, and the struct is left empty.
    if (work->matched == nullptr || work->useful == nullptr || work->line == nullptr || work->matched_path == nullptr ||
        work->useful_path == nullptr ||
        work->pairs == nullptr || work->scratch == nullptr ||
        work->text == nullptr) {
        free_trans_file_work(work);
        return 0;
    }
    return 1;
}

// Also serves a set that was only partly made. The path iterators may go after the automata they
// walk, because rm_npath_fso frees its own arrays without following its fso pointer. Emptying the
// struct at the end leaves no pointer to a freed object in it.
void free_trans_file_work(trans_file_work *work)
{
    if (work == nullptr)
        return;
    rm_fsobject(work->line);
    rm_fsobject(work->matched);
    rm_fsobject(work->useful);
    rm_npath_fso(work->matched_path);
    rm_npath_fso(work->useful_path);
    free_slp(work->pairs);
    free_d_string(work->scratch);
    free_d_string(work->text);
    *work = trans_file_work{};
}

uint32_t apply_trans_file_fso_buff(FILE *out, FILE *in, fso *f, uint32_t input_band, int c, int flag,
                                   trans_file_work *work)
{
    // The set must come from init_trans_file_work for the same f and input_band: its map,
    // alphabets and line automaton were all made for that pair.
    if (QV_FAILED(out != nullptr) || QV_FAILED(in != nullptr) || QV_FAILED(f != nullptr) ||
        QV_FAILED(work != nullptr && work->line != nullptr))
        return 0;
    // The printer takes its separators as strings, so the one character c is given a terminator.
    const char between[2] = {static_cast<char>(c), '\0'};
    // Trimming takes away the states that lead to no final state, at which the path walk would
    // stop. It costs a second automaton per line and is left out for a band marked subsequential.
    const bool trim = !subsequential_band(f, input_band);
    alph_o *input = alph_of(f, input_band);
    uint32_t lines = 0;
    line_reader line(in);
    while (line.next()) {
        // Counts every line read, the empty ones and those without a match included.
        lines++;
        const char *text = line.text();
        // The && order matters: when the line cannot be built, the intersection is not run and
        // matched still holds an earlier line's result. any is then false, which keeps that old
        // result from being walked.
        bool any = fill_line(work->line, text, ':', static_cast<char>(c), input) &&
                   inter_match_1_fso(work->matched, f, work->line, input_band, 0, work->keep.data(), work->pairs) !=
                       QV_NONE;
        fso *walked = work->matched;
        npath *path = work->matched_path;
        // After trimming, the walk moves to useful and to the iterator made for it; automaton and
        // iterator have to change together. A trimming that does not answer 1 is handled as a line
        // without a match.
        if (any && trim) {
            any = reduc_coacc_fso_buff(work->useful, work->matched, nullptr, PRUNE_INTO_RESULT) == 1;
            walked = work->useful;
            path = work->useful_path;
        }
        if (!any) {
            if (flag)
                std::fprintf(out, "%s,OUT\n", text);
            continue;
        }
        // One output line per path. With flag set, c ',' and one kept band, the line ab whose path
        // gives x and then y comes out as ab:x,y; a line with three paths gives three such lines.
        for (uint32_t r = first_npath_fso(path, walked, 0); r != QV_NONE; r = next_npath_fso(path, walked)) {
            // A path that cannot be printed ends this line's output only; the outer loop goes on
            // to the next line.
            if (!dsprint_npath_fso(work->text, work->scratch, path, walked, ":", between))
                break;
            if (flag)
                std::fprintf(out, "%s:", text);
            std::fprintf(out, "%s\n", get_buff_d_string(work->text));
        }
    }
    return lines;
}

int apply_sequ_trans_file_fso(FILE *out, FILE *in, fso *f, uint32_t input_band, int, int flag)
{
    // The output band is computed as 1 - input_band, which names a band only for 0 and 1: input 0
    // writes band 1, input 1 writes band 0.
    if (QV_FAILED(out != nullptr) || QV_FAILED(in != nullptr) || QV_FAILED(f != nullptr) ||
        QV_FAILED(input_band < 2))
        return 0;
    alph_o *input = alph_of(f, input_band);
    // A null alphabet passes and is read as bytes; any alphabet that is not a CHAR one is refused
    // before a line is read.
    if (input != nullptr && input->type != ALPH_CHAR)
        return 0;
    d_string *output = init_d_string(100);
    d_string *scratch = init_d_string(100);
    // Tested ahead of line.next() in the loop, so without memory no line is taken from in and the
    // call answers 0.
    const bool ok = output != nullptr && scratch != nullptr;
    line_reader line(in);
    while (ok && line.next()) {
        const char *text = line.text();
        // Empty lines leave no trace in the output, not even OUT, so output lines can be fewer
        // than input lines.
        if (text[0] == '\0')
            continue;
        const bool result = sequ_transduce_ascii_fso(output, text, f, input_band, 1 - input_band, scratch) != QV_NONE;
        if (flag) {
            if (result)
                std::fprintf(out, "%s,%s\n", text, get_buff_d_string(output));
            else
                std::fprintf(out, "%s,OUT\n", text);
        } else {
            if (result)
                std::fprintf(out, "%s\n", get_buff_d_string(output));
            else
                std::fputs("OUT\n", out);
        }
    }
    free_d_string(output);
    free_d_string(scratch);
    return ok ? 1 : 0;
}

void apply_trans_n_to_string_file_fso(FILE *out, FILE *in, fso *f, uint32_t weight_band, uint32_t letter_band, int,
                                      int flag)
{
    if (QV_FAILED(out != nullptr) || QV_FAILED(in != nullptr) || QV_FAILED(f != nullptr))
        return;
    d_string *word = init_d_string(100);
    if (word == nullptr)
        return;
    line_reader line(in);
    while (line.next()) {
        // atol stops at the first character that is not a digit and gives 0 when there is no
        // number: 12abc is looked up as 12, and an empty line as 0.
        const long n = std::atol(line.text());
        // The range keeps n the same both as uint32_t for the lookup and as int for the %d output.
        // A line with -5 skips the lookup and is written as -5,OUT when flag is set.
        const char *found = n >= 0 && n <= 0x7FFFFFFF
                                ? nb_to_dstring_fso(word, static_cast<uint32_t>(n), f, weight_band, letter_band)
                                : nullptr;
        if (flag) {
            if (found != nullptr)
                std::fprintf(out, "%d,%s\n", static_cast<int>(n), found);
            else
                std::fprintf(out, "%d,OUT\n", static_cast<int>(n));
        } else {
            if (found != nullptr)
                std::fprintf(out, "%s\n", found);
            else
                std::fputs("OUT\n", out);
        }
    }
    free_d_string(word);
}

// The tests run from the most special way to the general one and the first that fits is taken, so
// their order decides for a transducer that fits several. A 1 says that the chosen way was run,
// not that any line matched.
int apply_trans_file_fso(FILE *out, FILE *in, fso *f, uint32_t input_band, int c, int flag)
{
    if (QV_FAILED(out != nullptr) || QV_FAILED(in != nullptr) || QV_FAILED(f != nullptr) ||
        QV_FAILED(input_band < bands_of(f)))
        return 0;
    if (subsequential_band(f, input_band))
        return apply_sequ_trans_file_fso(out, in, f, input_band, c, flag);
    alph_o *input = alph_of(f, input_band);
    // input_band < 2 is needed because the letter band is taken as 1 - input_band; an integer band
    // numbered 2 or more goes on to the tests below.
    if (input != nullptr && input->type == ALPH_INT && input_band < 2) {
        apply_trans_n_to_string_file_fso(out, in, f, input_band, 1 - input_band, '/', flag);
        return 1;
    }
    if (f->type == FSO_TR_L143) {
        apply_trans_file_tr_l143(out, in, static_cast<tr_l143 *>(f->surface), input_band, c, flag);
        return 1;
    }
    if (f->type == FSO_TR_D143) {
        d_string *output = init_d_string(100);
        d_string *scratch = init_d_string(100);
        const bool ok = output != nullptr && scratch != nullptr;
        line_reader line(in);
        // Lines without a result are passed over silently here, whatever flag says.
        while (ok && line.next())
            if (sequ_transduce_ascii_fso(output, line.text(), f, 0, 1, scratch) != QV_NONE)
                std::fprintf(out, "%s\n", get_buff_d_string(output));
        free_d_string(output);
        free_d_string(scratch);
        return ok ? 1 : 0;
    }
    trans_file_work work;
    if (init_trans_file_work(&work, f, input_band) != 1)
        return 0;
    // The line count is dropped: an empty input is a success as well.
    apply_trans_file_fso_buff(out, in, f, input_band, c, flag, &work);
    free_trans_file_work(&work);
    return 1;
}

// ---------------------------------------------------------------------------------------
// Bounded simulation of a nondeterministic transducer.

transducer_maxpath_engine *init_transducer_maxpath_engine(uint32_t N)
{
    // N is the engine's upper bound for good. A call may ask for fewer paths, but not for more.
    if (QV_FAILED(N > 0))
        return nullptr;
    auto *engine = new (std::nothrow) transducer_maxpath_engine{};
    if (engine == nullptr)
        return nullptr;
    engine->N = N;
    engine->text = init_d_string(100);
    if (engine->text == nullptr) {
        delete engine;
        return nullptr;
    }
    return engine;
}

void free_transducer_maxpath_engine(transducer_maxpath_engine *engine)
{
    if (engine == nullptr)
        return;
    free_d_string(engine->text);
    delete engine;
}

namespace {

// The paths of the engine extended by the input-epsilon transitions of each, a path being
// expanded once and new ones made while fewer than N exist.
void epsilon_closure(transducer_maxpath_engine *e, fso *f, void *t, uint32_t input_band, uint32_t output_band,
                     uint32_t eps_in, uint32_t eps_out)
{
    // Without an epsilon letter on the input band the closure is the set of paths itself.
    if (eps_in == QV_NONE)
        return;
    // The size is read anew on each round, so paths appended here are expanded in their turn and
    // chains of epsilon transitions are followed to their end. The bound N also stops epsilon
    // cycles: a self-loop on state 0 with N 4 grows the states from {0} to {0, 0, 0, 0} and ends
    // there.
    for (size_t i = 0; i < e->states.size(); i++)
        for (void *x = f->slots.firstTransLetX(f, t, e->states[i], eps_in, input_band);
             x != nullptr && e->states.size() < e->N; x = f->slots.nextTransLetX(f, t, eps_in, input_band)) {
            // A copy, not a reference: the push_back below may move the vector that holds the
            // outputs of path i.
            std::vector<uint32_t> outputs = e->outputs[i];
            const uint32_t letter = f->slots.labelX(f, x, output_band);
            if (letter != eps_out)
                outputs.push_back(letter);
            e->states.push_back(f->slots.arrStateX(f, x));
            e->outputs.push_back(std::move(outputs));
        }
}

}  // namespace

// Follows all paths side by side, one input byte at a time. states[i] and outputs[i] describe the
// same path, so the two vectors are always extended and swapped together.
uint32_t transduce_string_maxpath_fso(d_string *out, fso *f, uint32_t input_band, uint32_t output_band,
                                      const char *text, int separator, uint32_t N, transducer_maxpath_engine *e)
{
    if (QV_FAILED(out != nullptr) || QV_FAILED(f != nullptr) || QV_FAILED(text != nullptr) ||
        QV_FAILED(e != nullptr) || QV_FAILED(input_band < bands_of(f) && output_band < bands_of(f)))
        return 0;
    clear_d_string(out);
    // 0 stands for the engine's own bound, and a larger request is cut down to it.
    if (N == 0 || N > e->N)
        N = e->N;
    // epsilon_closure takes its bound from e->N, so the call's N is put there for the simulation
    // and the old value restored on both ways out. An engine made for 100 and called with 10 works
    // with 10 and is back at 100 afterwards.
    const uint32_t limit = e->N;
    e->N = N;
    fso_trans_iterator t(f);
    if (!t.ok() || f->nb_states == 0) {
        e->N = limit;
        return 0;
    }
    const uint32_t eps_in = get_epsilon_fso(f, input_band);
    const uint32_t eps_out = get_epsilon_fso(f, output_band);
    // One path to begin with: state 0, nothing written yet.
    e->states.assign(1, 0);
    e->outputs.assign(1, {});
    // Read as unsigned char so that bytes from 128 up become letters 128 to 255 and not negative
    // values. The loop ends early once no path is left.
    for (const unsigned char *c = reinterpret_cast<const unsigned char *>(text); *c != 0 && !e->states.empty(); c++) {
        if (eps_in != QV_NONE && *c == eps_in)
            continue;
        epsilon_closure(e, f, t.get(), input_band, output_band, eps_in, eps_out);
        // Cleared rather than remade, and swapped further down, so the outer vectors keep their
        // memory from byte to byte.
        e->next_states.clear();
        e->next_outputs.clear();
        // Paths are served in order, so when next_states reaches N it is the successors of the
        // later paths that are dropped.
        for (size_t i = 0; i < e->states.size(); i++)
            for (void *x = f->slots.firstTransLetX(f, t.get(), e->states[i], *c, input_band);
                 x != nullptr && e->next_states.size() < N; x = f->slots.nextTransLetX(f, t.get(), *c, input_band)) {
                std::vector<uint32_t> outputs = e->outputs[i];
                const uint32_t letter = f->slots.labelX(f, x, output_band);
                if (letter != eps_out)
                    outputs.push_back(letter);
                e->next_states.push_back(f->slots.arrStateX(f, x));
                e->next_outputs.push_back(std::move(outputs));
            }
        e->states.swap(e->next_states);
        e->outputs.swap(e->next_outputs);
    }
    // Without this last round, a path whose final state lies behind an epsilon transition after
    // the last byte would be missed.
    epsilon_closure(e, f, t.get(), input_band, output_band, eps_in, eps_out);
    e->N = limit;
    alph_o *output = alph_of(f, output_band);
    const bool bytes = output == nullptr || output->type == ALPH_CHAR;
    uint32_t found = 0;
    for (size_t i = 0; i < e->states.size(); i++) {
        // Type 0 marks a state that is not final, so this path read the whole text without being
        // accepted.
        if (f->slots.stateType(f, e->states[i]) == 0)
            continue;
        found++;
        for (uint32_t letter : e->outputs[i]) {
            // Bytes take one separator per path, tokens one per letter. With ',' and two paths
            // giving a b and c, byte output is ab,c and token output is a,b,c once the last
            // separator is gone.
            if (bytes) {
                d_string_add_char(out, static_cast<int>(letter & 0xFF));
            } else if (getDString_alph_o(output, e->text, letter) == 1) {
                fast_strcat_d_string(out, get_buff_d_string(e->text));
                d_string_add_char(out, separator);
            }
        }
        if (bytes)
            d_string_add_char(out, separator);
    }
    // The last separator gives way to the end of the text.
    if (found > 0 && out->length > 0 && get_buff_d_string(out)[out->length - 1] == static_cast<char>(separator)) {
        out->length--;
        get_buff_d_string(out)[out->length] = '\0';
    }
    // The count, not the text, tells a match from none: one accepted path with an empty byte
    // output gives 1 and an empty out.
    return found;
}

int apply_trans_maxpath_file_fso(FILE *out, FILE *in, fso *f, uint32_t input_band, uint32_t output_band, uint32_t N,
                                 int flag)
{
    if (QV_FAILED(out != nullptr) || QV_FAILED(in != nullptr) || QV_FAILED(f != nullptr))
        return 0;
    // N 0 gives no engine, so ok is false, no line is read and the answer is 0. The same N is
    // passed to each call below, which therefore works at the engine's full bound.
    transducer_maxpath_engine *engine = init_transducer_maxpath_engine(N);
    d_string *outputs = init_d_string(100);
    const bool ok = engine != nullptr && outputs != nullptr;
    line_reader line(in);
    while (ok && line.next()) {
        const char *text = line.text();
        if (text[0] == '\0')
            continue;
        const bool any = transduce_string_maxpath_fso(outputs, f, input_band, output_band, text, ',', N, engine) > 0;
        if (flag) {
            if (any)
                std::fprintf(out, "%s: %s\n", text, get_buff_d_string(outputs));
            else
                std::fprintf(out, "%s: OUT\n", text);
        } else {
            if (any)
                std::fprintf(out, "%s\n", get_buff_d_string(outputs));
            else
                std::fputs("OUT\n", out);
        }
    }
    free_transducer_maxpath_engine(engine);
    free_d_string(outputs);
    return ok ? 1 : 0;
}

// ---------------------------------------------------------------------------------------
// Files of automata.

namespace {

// Written ahead of an AT_L44 body by apply_trans_to_aut_fso; next_automaton reads a version but
// does not test it.
constexpr int32_t AUTOMATON_FILE_VERSION = 106;

// The next automaton of in, or null at the end of the input or at a damaged entry; other
// types are passed over by their headers.
fso *next_automaton(FILE *in)
{
    for (;;) {
        int32_t version = 0;
        const int32_t type = read_file_type(in, &version);
        // The end of a file shows only after a read has come up short, so the test follows the
        // header read and precedes any use of type.
        if (std::feof(in) || std::ferror(in))
            return nullptr;
        if (type == FSO_FILE_TYPE)
            return read_fsobject(in);
        if (type == static_cast<int32_t>(FSO_AT_L44)) {
            at_l44 *a = read_at_l44(in);
            if (a == nullptr)
                return nullptr;
            // The at_l44 read is this function's own until it is wrapped, so a failed wrapping has
            // to free it here.
            fso *f = at_l44_to_fsobject(a);
            if (f == nullptr)
                free_at_l44(a);
            return f;
        }
    }
}

}  // namespace

// One result automaton and one pair set serve the whole input. The result is made late, at the
// first usable automaton, because its bands depend on that automaton's bands too.
uint32_t apply_trans_to_aut_fso(FILE *out, FILE *in, fso *f, uint32_t input_band)
{
    if (QV_FAILED(out != nullptr) || QV_FAILED(in != nullptr) || QV_FAILED(f != nullptr) ||
        QV_FAILED(input_band < bands_of(f)))
        return 0;
    std::vector<inter_band> keep;
    std::vector<alph_o *> alphabets;
    fso_holder result(nullptr);
    uint32_t automaton_bands = 0, written = 0;
    slp *pairs = init_slp(f->nb_states > 0 ? f->nb_states : 1);
    if (pairs == nullptr)
        return 0;
    for (fso *read = next_automaton(in); read != nullptr; read = next_automaton(in)) {
        // Takes the automaton over at once, so each continue and break below frees it.
        fso_holder a(read);
        const uint32_t dim = bands_of(a.f);
        if (dim == 0 || (result.f != nullptr && dim != automaton_bands))
            continue;
        // Band 0 is brought to the transducer's input alphabet before the match; an automaton for
        // which this fails is passed over, and reading goes on.
        if (unify_alph_o_for_fso(a.f, alph_of(f, input_band), 0) != 1)
            continue;
        if (result.f == nullptr) {
            automaton_bands = dim;
            for (uint32_t b = 0; b < bands_of(f); b++)
                if (b != input_band) {
                    // Source 0 is the transducer and 1 the automaton, the order in which
                    // inter_match_1_fso gets them. A two-band transducer read on band 0 and a
                    // three-band automaton give {0, 1}, {1, 1}, {1, 2}.
                    keep.push_back({0, b});
                    alphabets.push_back(alph_of(f, b));
                }
            for (uint32_t b = 1; b < dim; b++) {
                keep.push_back({1, b});
                alphabets.push_back(alph_of(a.f, b));
            }
            // Reached when both sides have one band: with the matched bands left out, no band
            // remains for a result, so the loop ends with nothing written.
            if (alphabets.empty())
                break;
            result.f = init_fso_from_model(static_cast<uint32_t>(alphabets.size()), alphabets.data(), 1);
            if (result.f == nullptr)
                break;
            for (uint32_t i = 0; i < keep.size(); i++)
                epsicpy_fso(result.f, i, keep[i].source == 0 ? f : a.f, keep[i].band);
        }
        if (inter_match_1_fso(result.f, f, a.f, input_band, 0, keep.data(), pairs) == QV_NONE)
            continue;
        bool ok;
        if (result.f->type == FSO_AT_L44)
            ok = write_file_type(out, AUTOMATON_FILE_VERSION, static_cast<int32_t>(FSO_AT_L44)) == 1 &&
                 write_at_l44(out, static_cast<at_l44 *>(result.f->surface)) == 1;
        else
            ok = save_fso_std(out, result.f) == 1;
        // A failed write ends the loop, and the entry it broke off in is not counted.
        if (!ok)
            break;
        written++;
    }
    free_slp(pairs);
    return written;
}
