// String and file applications of a TR_L143, and its path enumeration.
#include "qvfs/algo/tr_l143_strings.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "qvfs/repr/at_l13.h"
#include "qvfs/algo/at_l13_paths.h"
#include "qvfs/algo/at_l13_prune.h"
#include "qvfs/core/props.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/algo/tr_l143_apply.h"
#include "qvfs/algo/tr_l143_dict.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/line_reader.h"
#include "qvstd/qv_diag.h"
#include "zade/slp.h"

namespace {

// Runs transducers over strings and text lines, and walks a transducer's paths depth first. A
// string becomes an automaton that is intersected with the transducer, and the paths of the
// resulting image are written as outputs, with the scratch held in an engine a thread can keep
// between calls. Numbering transducers take a shorter way and look each line up as a word or a
// number. The path walk keeps its position in a path_tr_l143, which the first-path call must set
// up before the next-path call moves it on.
constexpr uint32_t ENGINE_PAIRS = 1000, ENGINE_STATES = 1000, ENGINE_DEPTH = 200, ENGINE_TABLE = 1000;
constexpr uint32_t ENGINE_TEXT = 200;
// Bounds each path of a listing, so a descent round a cycle without final states ends too.
constexpr uint32_t LISTING_DEPTH = 10000;

// The calling thread's engine of transduce_string_tr_l143.
thread_local trans_string_engine *thread_engine = nullptr;

// A decimal number filling the whole text (blanks around allowed), else false.
bool parse_number(const char *text, uint32_t *n)
{
    // strtoull sets errno on overflow but does not reset it on success, so an older value would
    // turn a good number down.
    errno = 0;
    char *end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, 10);
    while (end != nullptr && (*end == ' ' || *end == '\t'))
        end++;
    // The range test is separate from errno: 4294967296 fits unsigned long long but not *n. "12x"
    // fails because end stays on the x. *n is written only after this test passes.
    if (end == text || *end != '\0' || errno != 0 || v > 0xFFFFFFFFull || text[0] == '-')
        return false;
    *n = static_cast<uint32_t>(v);
    return true;
}

}  // namespace

trans_string_engine *init_trans_string_tr_l143_eng()
{
    auto *e = static_cast<trans_string_engine *>(std::calloc(1, sizeof(trans_string_engine)));
    if (e == nullptr)
        return nullptr;
    e->pairs = init_slp(ENGINE_PAIRS);
    e->word = init_at_l13(ENGINE_STATES);
    e->image = init_at_l13(ENGINE_STATES);
    e->path = init_path_at_l13(ENGINE_DEPTH);
    e->table = init_dl_tab(ENGINE_TABLE);
    e->text = init_d_string(ENGINE_TEXT);
    // The members are tested together once all have been tried, so a partly built engine goes back
    // through the same free function as a complete one.
    if (e->pairs == nullptr || e->word == nullptr || e->image == nullptr || e->path == nullptr ||
        e->table == nullptr || e->text == nullptr) {
        free_trans_string_tr_l143_eng(e);
        return nullptr;
    }
    return e;
}

void free_trans_string_tr_l143_eng(trans_string_engine *e)
{
    if (e == nullptr)
        return;
    free_slp(e->pairs);
    free_at_l13(e->word);
    free_at_l13(e->image);
    free_path_at_l13(e->path);
    free_dl_tab(e->table);
    free_d_string(e->text);
    std::free(e);
}

uint32_t transduce_string_tr_l143_buff(d_string *ds, tr_l143 *tr, uint32_t band, const char *s,
                                       trans_string_engine *e)
{
    // Emptied before the band check, so the early returns below hand back an empty ds with their
    // 0.
    clear_d_string(ds);
    if (band > 1) {
        QV_RAISE(QV_ERR_ERROR, "A TR_L143 has bands 0 and 1 only (band %u).\n", band);
        return 0;
    }
    string_to_at_l13_buff(e->word, s);
    // The image speaks the other band: its epsilon letter is left out of the outputs.
    if (inter_tr_l143_at_l13_buff(e->image, tr, e->word, band, 1 - band, e->pairs) == QV_NONE)
        return 0;
    reduc_coacc_at_l13_buff(nullptr, e->image, e->table);
    uint32_t outputs = 0;
    // t tells whether the path just found counts as an output, e->path->stop whether more may
    // follow. A path with t equal to QV_NONE is skipped without ending the loop.
    for (uint32_t t = first_path_at_l13(e->path, e->image, 0);; t = next_path_at_l13(e->path, e->image)) {
        if (t != QV_NONE) {
            if (dsprint_path_at_l13(e->text, e->path, e->image) == 0 ||
                fast_strcat_d_string(ds, get_buff_d_string(e->text)) == 0 || d_string_add_char(ds, '\n') == 0)
                break;
            outputs++;
        }
        // Tested after the write, so that the last path is still put out.
        if (e->path->stop == QV_NONE)
            break;
    }
    return outputs;
}

uint32_t transduce_string_tr_l143(d_string *ds, tr_l143 *tr, uint32_t band, const char *s, int mode)
{
    // Mode 2 is settled before ds, tr or s is used, which lets apply_trans_file_tr_l143 pass null
    // for ds and s.
    if (mode == 2) {
        free_trans_string_tr_l143_eng(thread_engine);
        thread_engine = nullptr;
        return 0;
    }
    if (tr->output_kind != TR_L143_OUT_BYTES) {
        QV_RAISE(QV_ERR_ERROR, "String transduction needs byte outputs.\n");
        clear_d_string(ds);
        return 0;
    }
    // The engine is a raw thread_local pointer that nothing releases when the thread ends: after
    // mode 1 calls the same thread has to make a mode 0 or mode 2 call.
    if (thread_engine == nullptr)
        thread_engine = init_trans_string_tr_l143_eng();
    if (thread_engine == nullptr)
        return 0;
    const uint32_t n = transduce_string_tr_l143_buff(ds, tr, band, s, thread_engine);
    if (mode == 0) {
        free_trans_string_tr_l143_eng(thread_engine);
        thread_engine = nullptr;
    }
    return n;
}

void apply_trans_nadd_to_file(FILE *out, FILE *in, const tr_l143 *tr, int flag)
{
    line_reader line(in);
    while (line.next()) {
        // An empty line is looked up like any other, so output line k answers input line k. A word
        // "cat" numbered 7 gives "cat,7" or "7"; a failed lookup gives a bare OUT even when flag
        // is set.
        const uint32_t n = apply_trans_nadd(line.text(), tr);
        if (n == QV_NONE)
            std::fputs("OUT\n", out);
        else if (flag != 0)
            std::fprintf(out, "%s,%d\n", line.text(), static_cast<int>(n));
        else
            std::fprintf(out, "%d\n", static_cast<int>(n));
    }
}

void apply_trans_to_file(FILE *out, FILE *in, const tr_l143 *tr, int flag)
{
    // Both refusals come before in is read, so nothing is consumed or written.
    if (tr->props->output_space != 1) {
        qv_diag_text(QV_DIAG_PROGRESS, "I don't knwon the type of the output space in apply_trans_to_file.\n");
        return;
    }
    if (tr->props->global_p != 0) {
        qv_diag_text(QV_DIAG_PROGRESS, "The transducer should be subsequential.\n");
        return;
    }
    apply_trans_nadd_to_file(out, in, tr, flag);
}

void apply_trans_n_to_string_file_tr_l143(FILE *out, FILE *in, const tr_l143 *tr, int flag)
{
    if (tr->output_kind != TR_L143_OUT_INTEGERS) {
        QV_RAISE(QV_ERR_ERROR, "error 0\n");
        return;
    }
    d_string *word = init_d_string(ENGINE_TEXT);
    if (word == nullptr)
        return;
    line_reader line(in);
    while (line.next()) {
        uint32_t n = 0;
        const bool number = parse_number(line.text(), &n);
        const char *w = number ? nb_to_dstring_tr_l143(word, n, tr) : nullptr;
        // atoi takes the leading digits of a refused line, so "12x" is shown as "12,OUT" and "abc"
        // as "0,OUT".
        const int shown = number ? static_cast<int>(n) : std::atoi(line.text());
        if (flag != 0)
            std::fprintf(out, "%d,%s\n", shown, w != nullptr ? w : "OUT");
        else
            std::fprintf(out, "%s\n", w != nullptr ? w : "OUT");
    }
    free_d_string(word);
}

int mkdic_app_trans_info(FILE *out, FILE *in, const tr_l143 *tr, int sep)
{
    line_reader line(in);
    while (line.next()) {
        // The first sep splits the line: with ';' the line "a;b;c" has the key "a" and the info
        // "b;c".
        char *at = static_cast<char *>(std::memchr(line.text(), sep, line.size()));
        if (at == nullptr) {
            QV_RAISE(QV_ERR_ERROR, "The input lines must have the format <KEY><SEP><INFO>.\n");
            return 0;
        }
        // The lookup has to come before the cut, since at[1] is the first letter of INFO. With
        // "cat;N" it reads "N"; the cut then leaves "cat;" in line.text(), and the number is
        // printed right behind it.
        const uint32_t n = apply_trans_nadd(at + 1, tr);
        const char saved = at[1];
        at[1] = '\0';   // the key with its separator
        if (n == QV_NONE)
            std::fprintf(out, "%sOUT\n", line.text());
        else
            std::fprintf(out, "%s%d\n", line.text(), static_cast<int>(n));
        at[1] = saved;
    }
    return 1;
}

void apply_trans_file_tr_l143(FILE *out, FILE *in, tr_l143 *tr, uint32_t band, int /*c*/, int mode)
{
    // On this route mode serves as the flag of the line functions: any nonzero value prints the
    // input in front of its answer.
    if (tr->output_kind == TR_L143_OUT_INTEGERS && tr->props->subsequential[0] == 1) {
        if (band == 0)
            apply_trans_nadd_to_file(out, in, tr, mode);
        else
            apply_trans_n_to_string_file_tr_l143(out, in, tr, mode);
        return;
    }
    d_string *outputs = init_d_string(ENGINE_TEXT);
    if (outputs == nullptr)
        return;
    line_reader line(in);
    while (line.next()) {
        if (line.size() == 0)
            continue;
        // Mode 1 keeps the engine from line to line. The mode 2 call after the loop frees it, even
        // if the thread already had it before this function began.
        transduce_string_tr_l143(outputs, tr, band, line.text(), 1);
        char *text = get_buff_d_string(outputs);
        // Two outputs x and y arrive as "x\ny\n". For the line ab, mode 1 writes "ab:x\ny\n\n" and
        // mode 2 "ab:x,y,\n", with a comma after the last output too. Other modes write nothing.
        if (mode == 0)
            std::fputs(text, out);
        else if (mode == 1)
            std::fprintf(out, "%s:%s\n", line.text(), text);
        else if (mode == 2) {
            for (char *p = text; *p != '\0'; p++)
                if (*p == '\n')
                    *p = ',';
            std::fprintf(out, "%s:%s\n", line.text(), text);
        }
    }
    free_d_string(outputs);
    transduce_string_tr_l143(nullptr, tr, band, nullptr, 2);
}

namespace {

bool final_state(const tr_l143 *tr, uint32_t s) { return get_type_tr_l143(tr, s) != 0; }

uint32_t stop_value(const path_tr_l143 *it, const tr_l143 *tr)
{
    const uint32_t s = it->states.back();
    return final_state(tr, s) ? get_type_tr_l143(tr, s) : QV_NONE;
}

// Together with pop_cell this keeps the four sequences in step: cells, input and output have equal
// lengths, and states has one entry more, the last being the current state.
void push_cell(path_tr_l143 *it, const tr_l143_cell *c)
{
    it->cells.push_back(c);
    it->states.push_back(cel_d_l143(c));
    it->input.push_back(static_cast<char>(cel_g1_l143(c)));
    // A wider output letter loses its upper bits here: 300 is stored as 44.
    it->output.push_back(static_cast<char>(c->output & 0xFFu));
}

void pop_cell(path_tr_l143 *it)
{
    it->cells.pop_back();
    it->states.pop_back();
    it->input.pop_back();
    it->output.pop_back();
}

// Down by first cells to a final state, a state without cells or the depth limit.
uint32_t descend(path_tr_l143 *it, const tr_l143 *tr, uint32_t depth)
{
    // A final state ends the descent even when it has cells; next_path_tr_l143 goes on from there
    // later.
    for (;;) {
        const uint32_t s = it->states.back();
        if (final_state(tr, s) || it->cells.size() >= depth || s >= tr->nb_states)
            break;
        const tr_l143_cell *c = first_cell_tr_l143(tr, s);
        if (c == nullptr || cel_d_l143(c) >= tr->nb_states)
            break;
        push_cell(it, c);
    }
    return stop_value(it, tr);
}

uint32_t end_of_paths(path_tr_l143 *it)
{
    it->over = true;
    it->states.clear();
    it->cells.clear();
    it->input.clear();
    it->output.clear();
    return QV_NONE;
}

}  // namespace

uint32_t first_path_tr_l143(path_tr_l143 *it, const tr_l143 *tr, uint32_t q, uint32_t depth)
{
    // Drops what an earlier walk left and sets over, so a q out of range is already reported as a
    // finished walk.
    end_of_paths(it);
    if (q >= tr->nb_states)
        return QV_NONE;
    it->over = false;
    it->states.push_back(q);
    return descend(it, tr, depth);
}

// Take cells a to 1 and b to 2 from state 0, a cell c from 1 to 3, and 1, 2, 3 final. The walk
// gives "a", then extends it to "ac", then pops c and a and takes the sibling b, giving "b"; the
// next call sets over.
uint32_t next_path_tr_l143(path_tr_l143 *it, const tr_l143 *tr, uint32_t depth)
{
    if (it->over)
        return end_of_paths(it);
    const uint32_t s = it->states.back();
    if (s < tr->nb_states && it->cells.size() < depth) {
        const tr_l143_cell *c = first_cell_tr_l143(tr, s);
        if (c != nullptr && cel_d_l143(c) < tr->nb_states) {
            push_cell(it, c);
            return descend(it, tr, depth);
        }
    }
    while (!it->cells.empty()) {
        // The link is read before pop_cell takes the cell off the path. Replacing a cell by its
        // sibling keeps the length, so depth needs no new test here.
        const tr_l143_cell *c = it->cells.back()->next;
        pop_cell(it);
        if (c != nullptr && cel_d_l143(c) < tr->nb_states) {
            push_cell(it, c);
            return descend(it, tr, depth);
        }
    }
    return end_of_paths(it);
}

uint32_t lst_path_tr_l143(FILE *out, const tr_l143 *tr)
{
    path_tr_l143 it;
    uint32_t paths = 0;
    // The loop ends on over, not on t: a path cut at a dead end or at the depth limit gives
    // QV_NONE while others may still follow.
    for (uint32_t t = first_path_tr_l143(&it, tr, 0, LISTING_DEPTH); !it.over;
         t = next_path_tr_l143(&it, tr, LISTING_DEPTH))
        if (t != QV_NONE) {
            std::fprintf(out, "%s\n", it.input.c_str());
            paths++;
        }
    return paths;
}

uint32_t lst_matching_tr_l143(d_string *buf, void * /*unused*/, const tr_l143 *tr, path_tr_l143 *it)
{
    clear_d_string(buf);
    const uint32_t e0 = tr->props->epsilon[0], e1 = tr->props->epsilon[1];
    uint32_t paths = 0;
    std::string line;
    for (uint32_t t = first_path_tr_l143(it, tr, 0, LISTING_DEPTH); !it->over;
         t = next_path_tr_l143(it, tr, LISTING_DEPTH)) {
        if (t == QV_NONE)
            continue;
        line.clear();
        // Epsilons are recognised on the cells, because it->output holds low bytes only. Cells a:x
        // and e0:y give the line "a xy".
        for (size_t k = 0; k < it->cells.size(); k++)
            if (cel_g1_l143(it->cells[k]) != e0)
                line.push_back(it->input[k]);
        // Written even when a side is empty: if state 0 is final, its empty path gives a line of
        // one blank.
        line.push_back(' ');
        for (size_t k = 0; k < it->cells.size(); k++)
            if (it->cells[k]->output != e1)
                line.push_back(it->output[k]);
        line.push_back('\n');
        if (memcat_d_string(buf, line.data(), line.size()) == 0)
            break;
        paths++;
    }
    return paths;
}
