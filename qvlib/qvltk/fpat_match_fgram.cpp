// Grammar matching: occurrences found by the forward automaton and the backward half of
// the bimachine, sub-matches read off the forward half's output lists.
#include "qvltk/fpat_match_fgram.h"

#include <vector>

#include "qvfs/core/fso.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_result.h"
#include "qvltk/fpat_scan.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"

namespace {

// Passed as the argument of a "%s" format, so the text is never itself read as a format.
const char NO_SUBMATCHING[] = "match_gram without submatching is not implemented; use match instead\n";

// Searches depth first through nested unions and stops at the first grammar machine found. A null
// matcher or null member counts as having none.
bool has_gram_machine(const fpat *m)
{
    if (m == nullptr)
        return false;
    if (m->gram_machine != nullptr)
        return true;
    for (uint32_t i = 0; m->members != nullptr && i < m->member_count; i++)
        if (has_gram_machine(m->members[i]))
            return true;
    return false;
}

// Steps over a two-band automaton on its band-0 letter, giving the band-1 output.
struct output_walker {
    // The automaton is borrowed; the iterator made from it is owned here and goes back to the same
    // automaton in the destructor. A failed init leaves the iterator null, so nothing is freed
    // then.
    fso *f = nullptr;
    void *it = nullptr;

    bool init(fso *a)
    {
        f = a;
        const fso_slots &s = a->slots;
        // Two bands: the letter read and the output written (matchers come from files).
        if (s.spaceDim == nullptr || s.spaceDim(a) != 2 || s.getTransX == nullptr || s.freeTransX == nullptr ||
            s.firstTransLetX == nullptr || s.labelX == nullptr || s.arrStateX == nullptr || s.stateType == nullptr)
            return false;
        it = s.getTransX(a);
        return it != nullptr;
    }
    ~output_walker()
    {
        if (it != nullptr)
            f->slots.freeTransX(f, it);
    }
    // Takes the first transition with this letter. Output and arrival state are read from the
    // shared iterator, so both are fetched before another step moves it. On failure state and
    // output keep their values.
    bool step(uint32_t &state, uint32_t letter, uint32_t &output) const
    {
        if (f->slots.firstTransLetX(f, it, state, letter, 0) == nullptr)
            return false;
        output = f->slots.labelX(f, it, 1);
        state = f->slots.arrStateX(f, it);
        return true;
    }
    bool accepting(uint32_t state) const { return f->slots.stateType(f, state) != 0; }
};

// Working state for one matcher over one text. The pointers are borrowed, and both vectors keep
// their storage from one occurrence to the next.
struct gram_match {
    fpat_result *result;
    const fpat *m;
    const output_walker *left;
    std::vector<uint32_t> numbers;   // per byte, the backward half's output read there
    std::vector<int32_t> starts;     // open sub-matches

    // Sub-matches nest: a closing symbol ends the one opened last, and the closing symbol alone
    // decides the number reported. The start is popped even when the span is empty; opened and
    // closed before byte 4 gives 4 to 3, which is not recorded.
    void close(uint32_t match, uint32_t symbol, int32_t end)
    {
        // A closing symbol with no open sub-match is ignored.
        if (starts.empty())
            return;
        const int32_t start = starts.back();
        starts.pop_back();
        if (start <= end)
            add_submatch_fpat_result(result, match, start, end, m->sym_nonterminal[symbol]);
    }

    // The occurrence (s, e) and its sub-matches; false when memory ran out.
    bool report(int32_t s, int32_t e)
    {
        const int32_t match = add_match_fpat_result(result, s, e, 0);
        if (match < 0)
            return false;
        // Sub-matches left open by the previous occurrence must not be closed by this one.
        starts.clear();
        uint32_t state = 0;
        for (int32_t p = s; p <= e; p++) {
            uint32_t output = 0;
            // The forward half reads the numbers left by the backward walk, not the text. If it
            // cannot go on, the occurrence stays recorded with the sub-matches closed so far.
            if (!left->step(state, numbers[static_cast<size_t>(p)], output) || output >= m->out_first_count)
                break;
            // A negative entry becomes a huge unsigned index, so the bound in the loop below ends
            // it at once.
            const auto first = static_cast<uint32_t>(m->out_first[output]);
            bool after = false;   // past the byte's own entry
            for (uint32_t k = first; k < m->out_lists_count && m->out_lists[k] != FPAT_LIST_END; k++) {
                const int32_t symbol = m->out_lists[k];
                // This entry stands for the byte itself and splits the list. With p = 4, a symbol
                // before it opens at 4 or closes at 3; one after it opens at 5 or closes at 4.
                if (symbol == m->gram_none) {
                    after = true;
                    continue;
                }
                if (symbol < 0 || static_cast<uint32_t>(symbol) >= m->sym_count)
                    continue;
                const auto sym = static_cast<uint32_t>(symbol);
                if (m->sym_closes[sym] != 0)
                    close(static_cast<uint32_t>(match), sym, after ? p : p - 1);
                else if (m->sym_opens[sym] != 0)
                    starts.push_back(after ? p + 1 : p);
            }
        }
        return true;
    }
};

}  // namespace

uint32_t match_string_without_submatching_fgram_fpat(fpat_result *, const char *, fpat *, int32_t, int32_t)
{
    QV_RAISE(QV_ERR_ERROR, "%s", NO_SUBMATCHING);
    return 0;
}

uint32_t match_string_fgram_fpat(fpat_result *result, const char *text, fpat *matcher, int32_t reserved1,
                                 int32_t reserved2)
{
    // A null matcher has no grammar machine, so it takes the raising branch.
    if (has_gram_machine(matcher))
        return match_string_with_submatching_fgram_fpat(result, text, matcher, reserved1, reserved2);
    return match_string_without_submatching_fgram_fpat(result, text, matcher, reserved1, reserved2);
}

uint32_t match_string_with_submatching_fgram_fpat(fpat_result *result, const char *text, fpat *matcher,
                                                  int32_t reserved1, int32_t reserved2)
{
    if (matcher == nullptr || matcher->member_count == 0 || matcher->members == nullptr)
        return match_string_with_sub_fgram_internal(result, text, matcher, reserved1, reserved2, 0);
    if (result == nullptr)
        return 0;
    // Emptied once here: a member that adds nothing must not empty the others' findings.
    clear_fpat_result(result);
    uint32_t count = 0;
    // Each member continues from the running total: members finding 2, 0 and 3 occurrences give 2,
    // 2 and 5. Null members are skipped.
    for (uint32_t i = 0; i < matcher->member_count; i++)
        if (matcher->members[i] != nullptr)
            count = match_string_with_sub_fgram_internal(result, text, matcher->members[i], reserved1, reserved2,
                                                         count);
    return count;
}

uint32_t match_string_with_sub_fgram_internal(fpat_result *result, const char *text, fpat *matcher, int32_t,
                                              int32_t, uint32_t so_far)
{
    if (result == nullptr)
        return so_far;
    // A nonzero count means earlier findings are already in the result and must be kept.
    if (so_far == 0)
        clear_fpat_result(result);
    if (text == nullptr || matcher == nullptr || matcher->forward == nullptr || matcher->reversed == nullptr ||
        matcher->gram_machine == nullptr || matcher->fail == nullptr || matcher->out_first == nullptr ||
        matcher->out_lists == nullptr || matcher->sym_closes == nullptr || matcher->sym_opens == nullptr ||
        matcher->sym_nonterminal == nullptr)
        return so_far;
    // Once init succeeds, this view has to be released by hand on each way out, unlike the two
    // walkers, which clean up after themselves.
    fpat_any_view forward;
    if (!forward.init(matcher->forward))
        return so_far;
    output_walker right, left;
    if (!right.init(matcher->reversed) || !left.init(matcher->gram_machine)) {
        forward.release();
        return so_far;
    }
    const uint32_t fwd_default = default_letter_fpat_scan(matcher->forward);
    const int32_t *fail = get_pointer_dl_tab(matcher->fail);
    gram_match job{result, matcher, &left, {}, {}};
    // Read as unsigned, so bytes above 127 become letters 128 to 255 rather than negative values.
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    uint32_t count = so_far;
    uint32_t f = 0, ignored = 0;
    bool ok = true;
    for (int64_t i = 0; ok; i++) {
        // Tested before byte i is read, so the candidate end is i - 1, and an end on the last byte
        // is still seen before the terminating NUL stops the scan.
        if (f != 0 && forward.type(f) != 0) {
            // Backwards from the byte before i: every accepting state of the walk is a start.
            if (job.numbers.size() < static_cast<size_t>(i))
                job.numbers.resize(static_cast<size_t>(i));
            uint32_t l = 0;
            // With "ab" as an entry and text "xab", i is 3: the walk reads b at 2 and a at 1, then
            // at j = 0 reports 1 to 2. It goes on leftwards, so shorter occurrences come first.
            // The index is signed because it runs down to -1.
            for (int64_t j = i - 1;; j--) {
                // The first condition rules out an empty occurrence before a byte has been read.
                // The test precedes the j < 0 check so that a start at 0 is reported.
                if (j + 1 <= i - 1 && right.accepting(l)) {
                    if (!job.report(static_cast<int32_t>(j + 1), static_cast<int32_t>(i - 1))) {
                        // Ends both loops; occurrences already stored stay in the result and in
                        // the count.
                        ok = false;
                        break;
                    }
                    count++;
                }
                uint32_t number = 0;
                if (j < 0 || !right.step(l, bytes[j], number))
                    break;
                // Stored before the next accepting test, so a report from j finds numbers for its
                // whole span. Values from an earlier end are overwritten here.
                job.numbers[static_cast<size_t>(j)] = number;
            }
        }
        if (bytes[i] == 0)
            break;
        const uint32_t c = bytes[i];
        // The byte's own transition is tried first, then the default letter if the automaton has
        // one, and last the failure table.
        if (!forward.step(f, c, ignored) && (fwd_default == QV_NONE || !forward.step(f, fwd_default, ignored)))
            f = fall_back_fpat_scan(forward, fail, matcher->fail_count, f, c);
    }
    forward.release();
    return count;
}

void get_symbol_from_id_fpat(d_string *out, fpat *matcher, uint32_t symbol)
{
    clear_d_string(out);
    const fpat *m = matcher;
    // Members are searched only if the matcher has no symbols of its own.
    if (m != nullptr && m->gram_symbols == nullptr)
        for (uint32_t i = 0; m->members != nullptr && i < m->member_count; i++)
            if (m->members[i] != nullptr && m->members[i]->gram_symbols != nullptr) {
                m = m->members[i];
                break;
            }
    if (m == nullptr || m->gram_symbols == nullptr)
        return;
    if (getDString_alph_o(m->gram_symbols, out, symbol) != 1) {
        clear_d_string(out);
        return;
    }
    // The last byte is cut by moving the end back and writing the terminator there: "NP)" has
    // length 3, so position 2 becomes 0 and "NP" remains. An empty name is left alone, as length -
    // 1 would wrap.
    const uint64_t length = last_c_d_string(out);
    if (length > 0) {
        set_last_char_pos_d_string(out, length - 1);
        set_at_d_string(out, length - 1, 0);
    }
}
