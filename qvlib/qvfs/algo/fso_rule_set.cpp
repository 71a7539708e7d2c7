// Combination of compiled local rules and the rule-set file reader.
#include "qvfs/algo/fso_rule_set.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <string>
#include <utility>
#include <vector>

#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_det.h"
#include "qvfs/core/fso_display.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/algo/fso_loc_rule.h"
#include "qvfs/algo/fso_minimise.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/algo/fso_rule_file.h"
#include "qvfs/core/props.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/repr/tr_l143_fso.h"
#include "qvmemd/mem.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "zade/alph_o.h"
#include "zade/hash_long.h"
#include "zade/slp.h"

namespace {

// Each level is read once at the start of the function it belongs to, so a change takes effect at
// the next call and a run keeps one level throughout. Above 0 the steps are named. The linear
// combination also dumps whole automata above 1, and the rule-set one prints its line for each
// compiled rule there.
std::atomic<int> trace_extloc{0};
std::atomic<int> trace_linear{0};
std::atomic<int> trace_two{0};
std::atomic<int> trace_rule_set{0};

// Written on the mark band of a combined transition. On the rules being read, any non-zero label
// there counts as a mark, so the result holds just this value or 0.
constexpr uint32_t MARKED = 49;
// Serves twice: as the number of rules per block of a rule set, and as the interval between
// minimisations in combine_local_rule_linear_fso.
constexpr uint32_t BLOCK = 10;
constexpr size_t LINE_BYTES = 1024;

struct fso_releaser {
    void operator()(fso *f) const { rm_fsobject(f); }
};

// A transition copied out of an automaton, one label per band, so that it stays usable while other
// iterators run.
struct arc {
    std::vector<uint32_t> labels;
    uint32_t target;
};

// Copies the transitions of state s, which lets the composition scan the same list many times in
// nested loops. An iterator that cannot start gives an empty list, the same answer as for a state
// without transitions.
std::vector<arc> arcs_of(fso *f, uint32_t s)
{
    std::vector<arc> list;
    const uint32_t dim = f->slots.spaceDim(f);
    std::vector<uint32_t> L(dim);
    fso_trans_iterator it(f);
    if (!it.ok())
        return list;
    for (void *t = it.first(s); t != nullptr; t = it.next()) {
        f->slots.labelsX(f, L.data(), it.get());
        list.push_back({L, f->slots.arrStateX(f, it.get())});
    }
    return list;
}

// The pair numbering of the composition: the compile record's table when it has one.
class pair_table {
public:
    // A table passed in is borrowed and emptied at once, so numbers from an earlier composition
    // are lost. Without one the object makes its own; own_ stays null for a borrowed table, so the
    // destructor leaves that one to its owner.
    explicit pair_table(slp *given) : own_(given == nullptr ? init_slp(1000) : nullptr), set_(given ? given : own_)
    {
        clear_slp(set_);
    }
    ~pair_table() { free_slp(own_); }
    pair_table(const pair_table &) = delete;
    pair_table &operator=(const pair_table &) = delete;
    // Gives the pair's number, entering the pair when it is new. The composition uses this number
    // as a state number, so it depends on numbers running from 0 without gaps.
    uint32_t number(uint32_t p, uint32_t q) { return in_add_slp(set_, static_cast<int32_t>(p), static_cast<int32_t>(q)); }
    uint32_t size() const { return nb_elts_slp(set_); }
    std::pair<uint32_t, uint32_t> pair(uint32_t id) const
    {
        int32_t a = 0, b = 0;
        get_pair_slp(&a, &b, id, set_);
        return {static_cast<uint32_t>(a), static_cast<uint32_t>(b)};
    }

private:
    slp *own_;
    slp *set_;
};

// Prints the letter's name when band b has an alphabet that knows it, and otherwise the bare
// number. The text buffer is the caller's and is reused from letter to letter.
void print_letter(fso *f, uint32_t b, uint32_t letter, d_string *text)
{
    alph_o *a = f->slots.getAlph != nullptr ? f->slots.getAlph(f, b) : nullptr;
    if (a != nullptr && getDString_alph_o(a, text, letter) == 1)
        qv_diag(QV_DIAG_PROGRESS, "%s,", text->buff);
    else
        qv_diag(QV_DIAG_PROGRESS, "%u,", letter);
}

void print_arcs(fso *f, uint32_t s)
{
    d_string *text = init_d_string(16);
    for (const arc &a : arcs_of(f, s)) {
        qv_diag(QV_DIAG_PROGRESS, "- ");
        for (uint32_t b = 0; b < a.labels.size(); b++)
            print_letter(f, b, a.labels[b], text);
        qv_diag(QV_DIAG_PROGRESS, " ->%u,", a.target);
    }
    free_d_string(text);
}

void display_traced(fso *f)
{
    display_fso(qv_diag_stream(QV_DIAG_PROGRESS), f, 1);
}

// Working objects of one combination run besides the caller's compile record.
fso *determinise(fso *out, fso *in) { return det_fsobject(out, in, 0); }
void minimise(fso *f) { gmnm_fso(f, 0, nullptr, nullptr, nullptr); }

// Compiles one rule into result through its own compile record (each transducer gets one).
bool compile_rule(fso *result, fso *T, fso *L, fso *R)
{
    struct op_rule_compile *context = init_op_rule_compile(T, 0);
    if (context == nullptr)
        return false;
    op_rule_compile_buff(result, T, L, R, context);
    free_op_rule_compile(context);
    return true;
}

}   // namespace

void set_trace_combine_2_extloc_fsobject(int level) { trace_extloc = level; }
void set_trace_combine_local_rule_fso(int level) { trace_linear = level; }
void set_trace_combine_two_loc_rules_buff(int level) { trace_two = level; }
void set_trace_combine_rule_set_RS_fso(int level) { trace_rule_set = level; }

void display_fso_with_hash(fso *f, hash_long *hash, int)
{
    d_string *text = init_d_string(16);
    std::vector<uint32_t> L(f->slots.spaceDim(f));
    fso_trans_iterator it(f);
    for (uint32_t s = 0; s < f->nb_states && it.ok(); s++) {
        qv_diag(QV_DIAG_PROGRESS, "[%u,%d]:", s, f->slots.stateType(f, s));
        // The iterator gives the labels but the hash is keyed by transition handles, so a handle
        // is advanced beside it. The two walks must visit the transitions in the same order for
        // "[1]" to stand at the right one. Handle 0 means there is none and switches the lookup
        // off.
        uint32_t handle = f->slots.firstTrans != nullptr ? f->slots.firstTrans(f, s) : 0;
        for (void *t = it.first(s); t != nullptr; t = it.next()) {
            f->slots.labelsX(f, L.data(), it.get());
            qv_diag(QV_DIAG_PROGRESS, "- ");
            for (uint32_t b = 0; b < L.size(); b++)
                print_letter(f, b, L[b], text);
            if (hash != nullptr && handle != 0 && get_info_hash_long(static_cast<int32_t>(handle), hash) != QV_NONE)
                qv_diag(QV_DIAG_PROGRESS, "[1]");
            qv_diag(QV_DIAG_PROGRESS, " ->%u,", f->slots.arrStateX(f, it.get()));
            if (handle != 0 && f->slots.nextTrans != nullptr)
                handle = f->slots.nextTrans(f, handle);
        }
        qv_diag(QV_DIAG_PROGRESS, "\n");
    }
    free_d_string(text);
}

// Builds the product state by state: the pair table doubles as the work list, and each pair (p, q)
// becomes the state with the pair's number. The letters where R1's output meets R2's input are
// handled by case: equal letters, R1's default, R2's default, then the epsilon moves of either
// side, in which the other rule stands still.
fso *combine_two_loc_rules_buff(fso *out, fso *r1, fso *r2, struct op_rule_compile *compile)
{
    if (out == nullptr || r1 == nullptr || r2 == nullptr)
        return nullptr;
    const props *p1 = r1->slots.props(r1);
    const props *p2 = r2->slots.props(r2);
    const uint32_t dim = r1->slots.spaceDim(r1);
    // Bands 0, 1 and a separate mark band are needed, hence at least three. The test comes before
    // the clearing, so a refused call leaves out as it was.
    if (dim < 3 || r2->slots.spaceDim(r2) != dim || out->slots.spaceDim(out) != dim) {
        QV_RAISE(QV_ERR_ERROR, "combine_two_loc_rules_buff: the rules must have the same bands, three or more\n");
        return nullptr;
    }
    const uint32_t mark = dim - 1;
    // w and C are epsilon and default on R1's output, B and D the same on R2's input. These are
    // the two bands that meet and vanish, so each side is tested with its own letters. e1_0 and
    // e2_1 are the epsilons written on the outer bands when one rule moves alone.
    const uint32_t w = p1->epsilon[1], C = p1->defaults[1];
    const uint32_t B = p2->epsilon[0], D = p2->defaults[0];
    const uint32_t e1_0 = p1->epsilon[0], e2_1 = p2->epsilon[1];
    // Emptied before either rule is read, so out must be neither r1 nor r2. This is why the
    // callers compose into a separate scratch automaton and determinise back from it.
    out->slots.clear(out);
    props *po = out->slots.props(out);
    cp_props(po, p1);
    // Band 0 is read as R1 reads it, band 1 written as R2 writes it.
    cp_props_band(po, 1, p2, 1);
    po->default_band = p1->default_band;
    // The copied properties describe R1, not the product, which can have several transitions for
    // one letter. Left as they were, they could make later steps skip work that is needed.
    po->deterministic = PROP_UNKNOWN;
    po->minimal = PROP_UNKNOWN;
    po->pruned = PROP_UNKNOWN;
    const int trace = trace_two.load();
    if (trace > 0)
        qv_diag(QV_DIAG_PROGRESS, "** FUNCTION combine_two_loc_rules_buff **\n[q,n](x1,x2)\n");

    pair_table pairs(compile != nullptr ? compile->pairs : nullptr);
    // The pair of initial states goes in first and so gets number 0, the initial state of the
    // result.
    pairs.number(0, 0);
    std::vector<uint32_t> L(dim);
    auto marked = [&](const arc &a) { return a.labels[mark] != 0; };
    // The size is read anew on each turn because add may enter new pairs. One state is added per
    // turn, so state n is pair n. The loop ends since there are at most as many pairs as states of
    // R1 times states of R2.
    for (uint32_t n = 0; n < pairs.size(); n++) {
        const auto [p, q] = pairs.pair(n);
        out->slots.addState(out);
        // Input may end here only if both rules accept; any non-zero state type counts as
        // accepting.
        if (r1->slots.stateType(r1, p) != 0 && r2->slots.stateType(r2, q) != 0)
            out->slots.setStateType(out, n, FSO_FINAL);
        const std::vector<arc> t1s = arcs_of(r1, p);
        const std::vector<arc> t2s = arcs_of(r2, q);
        // Writes one transition from state n. The bands between the output and the mark band are
        // set to 0. Numbering the target pair may extend the outer loop, so a transition can point
        // to a state that is added on a later turn.
        auto add = [&](uint32_t b0, uint32_t b1, bool m, uint32_t tp, uint32_t tq) {
            std::fill(L.begin(), L.end(), 0);
            L[0] = b0;
            L[1] = b1;
            for (uint32_t b = 2; b < mark; b++)
                L[b] = 0;
            L[mark] = m ? MARKED : 0;
            out->slots.addTrans(out, n, L.data(), pairs.number(tp, tq));
        };
        auto combine = [&](const arc &a1, const arc &a2, uint32_t b1) {
            if (marked(a1) && marked(a2))
                return;
            // When R1 reads its default letter, the real input is whatever R2 names, so R2's
            // letter narrows the default. With R1 at C:C and R2 at c:z the result reads c and
            // writes z. The test sets a band 0 label against C, which is taken from band 1, and so
            // relies on R1 having one default letter for both bands.
            const uint32_t b0 = a1.labels[0] == C ? a2.labels[0] : a1.labels[0];
            add(b0, b1, marked(a1) || marked(a2), a1.target, a2.target);
        };
        if (trace > 0)
            qv_diag(QV_DIAG_PROGRESS, "[%u,%u](%u,%u):", n, pairs.size(), p, q);
        if (t1s.empty()) {
            if (trace > 0)
                qv_diag(QV_DIAG_PROGRESS, "\n");
            continue;
        }
        // R2's moves of its own and its default are looked for over all of q's transitions:
        // a state of R1 that only copies through its default still lets them through.
        bool has_B = false, has_D = false, has_C = false;
        for (const arc &a2 : t2s) {
            has_B = has_B || a2.labels[0] == B;
            has_D = has_D || a2.labels[0] == D;
        }
        for (const arc &a1 : t1s) {
            const uint32_t x = a1.labels[1];
            // R1 writes nothing here, so R2 has nothing to read and stays in q; the mark is R1's
            // alone.
            if (x == w)
                add(a1.labels[0], e2_1, marked(a1), a1.target, q);
            else if (x == C)
                has_C = true;
            else
                for (const arc &a2 : t2s)
                    if (x == a2.labels[0])
                        combine(a1, a2, a2.labels[1]);
        }
        // R1's default stands for the letters it does not list at p, so it may meet only those of
        // R2's letters that R1 does not read explicitly. Take R1 with a:b and C:C, and R2 with
        // b:x, a:y, c:z and D:D. The loop above gives a:x; here b:x and c:z are added, while a:y
        // is passed over because R1 turns a into b. The two defaults then give D:D.
        if (has_C) {
            for (const arc &a2 : t2s) {
                const uint32_t y = a2.labels[0];
                if (y == B || y == D)
                    continue;
                bool listed = false;
                for (const arc &a1 : t1s)
                    listed = listed || a1.labels[0] == y;
                if (listed)
                    continue;
                for (const arc &a1 : t1s)
                    if (a1.labels[1] == C)
                        combine(a1, a2, a2.labels[1]);
            }
            // Default meets default: the letters that neither rule names at this pair. With C on
            // R1's input the result reads D, so it remains a default transition.
            if (has_D)
                for (const arc &a2 : t2s)
                    if (a2.labels[0] == D)
                        for (const arc &a1 : t1s)
                            if (a1.labels[1] == C)
                                combine(a1, a2, a2.labels[1]);
        }
        // R1 writes a definite letter that R2 does not list at q, so R2's default takes it. The
        // epsilon and default outputs were dealt with above and are left out.
        if (has_D)
            for (const arc &a1 : t1s) {
                const uint32_t x = a1.labels[1];
                if (x == w || x == C)
                    continue;
                bool explicit_x = false;
                for (const arc &a2 : t2s)
                    explicit_x = explicit_x || a2.labels[0] == x;
                if (explicit_x)
                    continue;
                for (const arc &a2 : t2s)
                    if (a2.labels[0] == D)
                        combine(a1, a2, a2.labels[1] == D ? x : a2.labels[1]);
            }
        // R2 writes without reading, so R1 stays in p and the input band gets R1's epsilon.
        if (has_B)
            for (const arc &a2 : t2s)
                if (a2.labels[0] == B)
                    add(e1_0, a2.labels[1], marked(a2), p, a2.target);
        if (trace > 0) {
            print_arcs(out, n);
            qv_diag(QV_DIAG_PROGRESS, "\n");
        }
    }
    if (trace > 0)
        qv_diag(QV_DIAG_PROGRESS, "** END OF FUNCTION **\n");
    return out;
}

fso *combine_two_loc_rules(fso *r1, fso *r2)
{
    if (r1 == nullptr || r2 == nullptr)
        return nullptr;
    fso *out = init_fso_from_fso_model(r1, 1);
    if (out == nullptr)
        return nullptr;
    if (combine_two_loc_rules_buff(out, r1, r2, nullptr) == nullptr) {
        rm_fsobject(out);
        return nullptr;
    }
    return out;
}

// scratch takes the raw product and out the finished one, so out, scratch and the two rules must
// all be distinct automata. After a null return, out and scratch hold nothing to rely on but still
// belong to the caller.
fso *combine_2_extloc_fsobject_buff(fso *out, fso *r1, fso *r2, fso *scratch, struct op_rule_compile *compile)
{
    const int trace = trace_extloc.load();
    if (trace > 0)
        qv_diag(QV_DIAG_PROGRESS, "*** FUNCTION combine_2_extloc_fsobject_buff ***\nCombine\n");
    if (combine_two_loc_rules_buff(scratch, r1, r2, compile) == nullptr)
        return nullptr;
    if (trace > 0)
        qv_diag(QV_DIAG_PROGRESS, "Determinizes\n");
    if (determinise(out, scratch) == nullptr)
        return nullptr;
    // The record's pool is emptied once determinisation is over, before minimisation begins.
    // Callers that pass no record skip this.
    if (compile != nullptr && compile->pool1 != nullptr)
        clear_plmr(compile->pool1);
    if (trace > 0)
        qv_diag(QV_DIAG_PROGRESS, "Minimizes\n");
    minimise(out);
    if (trace > 0)
        qv_diag(QV_DIAG_PROGRESS, "*** END OF FUNCTION combine_2_extloc_fsobject_buff ***\n");
    return out;
}

fso *combine_2_extloc_fsobject(fso *r1, fso *r2)
{
    if (r1 == nullptr || r2 == nullptr)
        return nullptr;
    // The two automata release themselves on each way out; out is let go to the caller only after
    // success. The compile record has no such holder and is freed by hand.
    std::unique_ptr<fso, fso_releaser> out(init_fso_from_fso_model(r1, 1));
    std::unique_ptr<fso, fso_releaser> scratch(init_fso_from_fso_model(r1, 1));
    struct op_rule_compile *compile = init_op_rule_compile(r1, 1);
    fso *done = out && scratch && compile != nullptr
                    ? combine_2_extloc_fsobject_buff(out.get(), r1, r2, scratch.get(), compile)
                    : nullptr;
    free_op_rule_compile(compile);
    return done != nullptr ? out.release() : nullptr;
}

namespace {

// The working automata of a combination, all of the first rule's shape.
class rule_work {
public:
    explicit rule_work(fso *T) : T_(T) {}
    ~rule_work()
    {
        for (fso *f : spares_)
            rm_fsobject(f);
    }
    rule_work(const rule_work &) = delete;
    rule_work &operator=(const rule_work &) = delete;
    fso *take()
    {
        // A reused automaton still holds its old contents, so it suits just those calls that
        // refill their target. A new one is modelled on T_, which must therefore stay valid as
        // long as the store is in use. The result may be null, and give accepts that.
        if (!spares_.empty()) {
            fso *f = spares_.back();
            spares_.pop_back();
            return f;
        }
        return add_band_for_loc_rule_fso(T_);
    }
    void give(fso *f)
    {
        if (f != nullptr)
            spares_.push_back(f);
    }

private:
    fso *T_;
    std::vector<fso *> spares_;
};

// Takes over result: either it goes straight back to the caller, or a copy without the mark band
// replaces it and the marked one is removed. Null passes through.
fso *finish(fso *result, int keep_marks)
{
    if (result == nullptr || keep_marks)
        return result;
    fso *plain = loc_rule_rm_mark_band_fso(result);
    rm_fsobject(result);
    return plain;
}

}   // namespace

fso *combine_local_rule_linear_fso(fso **rules, uint32_t count, int keep_marks)
{
    if (count == 0 || rules == nullptr || rules[0] == nullptr)
        return nullptr;
    const int trace = trace_linear.load();
    rule_work work(rules[0]);
    // acc holds the cascade so far, rule the newly compiled rule, det its deterministic form and
    // raw the product of acc and det. The last two are kept apart because the composition clears
    // its target before it reads its operands.
    fso *acc = work.take(), *rule = work.take(), *det = work.take(), *raw = work.take();
    auto give_all = [&] {
        work.give(rule);
        work.give(det);
        work.give(raw);
    };
    if (acc == nullptr || rule == nullptr || det == nullptr || raw == nullptr) {
        work.give(acc);
        give_all();
        return nullptr;
    }
    if (trace > 0)
        qv_diag(QV_DIAG_PROGRESS, "** FUNCTION combine_local_rule_fso **\n");
    if (!compile_rule(rule, rules[0], rules[1], rules[2])) {
        work.give(acc);
        give_all();
        return nullptr;
    }
    if (trace > 1) {
        qv_diag(QV_DIAG_PROGRESS, "FIRST RULE\n");
        display_traced(rule);
    }
    determinise(acc, rule);
    if (trace > 1) {
        qv_diag(QV_DIAG_PROGRESS, "DET FIRST RULE\n");
        display_traced(acc);
    }
    if (trace > 0)
        qv_diag(QV_DIAG_PROGRESS, "RULE 0 (%u states)\n", acc->nb_states);
    for (uint32_t i = 1; i < count; i++) {
        // The triples lie end to end: rule 2 has its transducer at index 6 and its contexts at 7
        // and 8.
        fso **r = rules + 3 * i;
        if (r[0] == nullptr || !compile_rule(rule, r[0], r[1], r[2])) {
            work.give(acc);
            give_all();
            return nullptr;
        }
        if (trace > 1) {
            qv_diag(QV_DIAG_PROGRESS, "NEW RULE\n");
            display_traced(rule);
        }
        determinise(det, rule);
        if (trace > 1) {
            qv_diag(QV_DIAG_PROGRESS, "DET NEW RULE\n");
            display_traced(det);
        }
        if (trace > 0)
            qv_diag(QV_DIAG_PROGRESS, "RULE %u (%u states)\n", i, det->nb_states);
        combine_two_loc_rules_buff(raw, acc, det, nullptr);
        if (trace > 1) {
            qv_diag(QV_DIAG_PROGRESS, "COMBINE NEW RULE\n");
            display_traced(raw);
        }
        determinise(acc, raw);
        if (trace > 1) {
            qv_diag(QV_DIAG_PROGRESS, "DET COMBINE RULE\n");
            display_traced(acc);
        }
        if (trace > 0)
            qv_diag(QV_DIAG_PROGRESS, "RULE %u (%u states) AFTER DETERMINIZATION\n", i, acc->nb_states);
        // Runs after the rules with index 10, 20 and so on. With 25 rules the last four are added
        // after the final minimisation, so the result is deterministic but not necessarily
        // minimal.
        if (i % BLOCK == 0) {
            minimise(acc);
            if (trace > 0)
                qv_diag(QV_DIAG_PROGRESS, "AFTER MINIMISATION: %u states.\n", acc->nb_states);
        }
    }
    if (trace > 0)
        qv_diag(QV_DIAG_PROGRESS, "** END OF FUNCTION **\n");
    // acc is held back from the store, whose destructor would otherwise remove the result.
    give_all();
    return finish(acc, keep_marks);
}

uint32_t combine_rule_linear_RS_fso(fso *acc, LOC_RS *source, struct op_rule_compile *compile, fso *spare1, fso *spare2,
                                    fso *T, fso *L, fso *R, uint32_t block)
{
    (void)compile;
    const int trace = trace_rule_set.load();
    if (trace > 1)
        qv_diag(QV_DIAG_PROGRESS, "NEW RULE\n");
    // The rule is compiled before the source is asked for another, because a simple rule file
    // refills the same automata for each rule. Zero can serve as the error value since a
    // successful call counts at least this first rule.
    if (!compile_rule(spare1, T, L, R))
        return 0;
    determinise(acc, spare1);
    uint32_t taken = 1, since_minimised = 0;
    while (taken < block) {
        fso *t = nullptr, *l = nullptr, *r = nullptr;
        const int got = source->next_rule(source, &t, &l, &r);
        if (got < 0)
            return 0;
        if (got == 0 || t == nullptr)
            break;
        if (trace > 1)
            qv_diag(QV_DIAG_PROGRESS, "NEW RULE\n");
        if (!compile_rule(spare1, t, l, r))
            return 0;
        determinise(spare2, spare1);
        // spare1 changes its role here: the compiled rule in it has already been determinised into
        // spare2, so it can take the raw product. acc is then rebuilt from it.
        combine_two_loc_rules_buff(spare1, acc, spare2, nullptr);
        determinise(acc, spare1);
        taken++;
        since_minimised++;
    }
    // Short blocks are left as they are. A full block of ten has added nine rules to the first and
    // is minimised; a last block of five has added four and is not.
    if (since_minimised >= 5)
        minimise(acc);
    return taken;
}

namespace {

// Two stacks kept in step, the earliest rules at the bottom. A result of level k from the regular
// merging covers 2^k blocks.
struct rule_stacks {
    std::vector<fso *> results;
    std::vector<uint32_t> levels;
};

// The two top results merged into one of the next level. The earlier block is applied
// first, as within a block, so that the whole set is one cascade in file order.
bool merge_top(rule_stacks &st, rule_work &work)
{
    fso *later = st.results.back();
    st.results.pop_back();
    const uint32_t level = st.levels.back();
    st.levels.pop_back();
    fso *earlier = st.results.back();
    st.results.pop_back();
    st.levels.pop_back();
    // Both are taken before the operands go back to the store; in the other order take could hand
    // out an operand as its own target. On failure the operands have already left both stacks,
    // which therefore still match.
    fso *out = work.take(), *scratch = work.take();
    const bool ok = out != nullptr && scratch != nullptr &&
                    combine_2_extloc_fsobject_buff(out, earlier, later, scratch, nullptr) != nullptr;
    work.give(scratch);
    work.give(later);
    work.give(earlier);
    if (!ok) {
        work.give(out);
        return false;
    }
    st.results.push_back(out);
    st.levels.push_back(level + 1);
    return true;
}

bool reduce_stack_combine_RS_fso(rule_stacks &st, rule_work &work)
{
    // Works like a binary carry. After one block the levels are 0; the second makes 0,0, which
    // becomes 1; the third gives 1,0; the fourth gives 1,0,0, then 1,1, then 2. Apart from the
    // newest results, neighbouring levels thus differ, and few automata wait at a time.
    while (st.levels.size() >= 2 && st.levels[st.levels.size() - 1] == st.levels[st.levels.size() - 2])
        if (!merge_top(st, work))
            return false;
    return true;
}

bool reduce_stack_final_combine_RS_fso(rule_stacks &st, rule_work &work)
{
    // Merges what is left whatever the levels, from the top down. Seven blocks leave 2,1,0: the
    // last two are joined first, then that result with the first. Only neighbours are merged, so
    // file order is kept.
    while (st.results.size() >= 2)
        if (!merge_top(st, work))
            return false;
    return true;
}

}   // namespace

fso *combine_rule_set_RS_fso(LOC_RS *source, int keep_marks)
{
    if (source == nullptr)
        return nullptr;
    const int trace = trace_rule_set.load();
    if (trace > 0)
        qv_diag(QV_DIAG_PROGRESS, "*** FUNCTION combine_rule_set_RS_fso ***\n");
    fso *T = nullptr, *L = nullptr, *R = nullptr;
    int got = source->next_rule(source, &T, &L, &R);
    if (got <= 0 || T == nullptr)
        return nullptr;
    // The store keeps the first rule's transducer as its model, so the source must not be freed
    // before this function returns.
    rule_work work(T);
    rule_stacks st;
    bool ok = true;
    uint32_t rules = 0;
    while (ok && got > 0 && T != nullptr) {
        fso *acc = work.take(), *spare1 = work.take(), *spare2 = work.take();
        const uint32_t taken = acc != nullptr && spare1 != nullptr && spare2 != nullptr
                                   ? combine_rule_linear_RS_fso(acc, source, nullptr, spare1, spare2, T, L, R, BLOCK)
                                   : 0;
        work.give(spare1);
        work.give(spare2);
        if (taken == 0) {
            work.give(acc);
            ok = false;
            break;
        }
        rules += taken;
        if (trace > 0)
            qv_diag(QV_DIAG_PROGRESS, "%u rules\n", rules);
        st.results.push_back(acc);
        st.levels.push_back(0);
        ok = reduce_stack_combine_RS_fso(st, work);
        // A short block means that the source has already reported its end, so it is not asked
        // again.
        if (taken < BLOCK)
            break;
        // A simple rule file leaves the outputs unchanged at its end, so they are cleared first
        // lest the previous rule be seen again.
        T = L = R = nullptr;
        got = source->next_rule(source, &T, &L, &R);
        ok = ok && got >= 0;
    }
    ok = ok && reduce_stack_final_combine_RS_fso(st, work);
    fso *result = nullptr;
    if (ok && st.results.size() == 1) {
        result = st.results.back();
        // Emptied so that the clean-up below, which removes the results of a failed run, does not
        // remove the one being returned.
        st.results.clear();
    }
    for (fso *f : st.results)
        rm_fsobject(f);
    if (trace > 0)
        qv_diag(QV_DIAG_PROGRESS, "*** END OF FUNCTION combine_rule_set_RS_fso ***\n");
    return finish(result, keep_marks);
}

// ---- the rule-set file

namespace {

// Standard layout, the rule source first: the source's address is the record's.
struct Sfile {
    // Must stay the first member: sfile_of turns the address of this field back into the address
    // of the whole record, which the language permits for a standard-layout type. The assertion
    // below stops the build if a new member breaks that.
    LOC_RS source;
    FILE *file;
    char line[LINE_BYTES + 1];
    std::vector<fso *> *loaded;    // every automaton handed out, released with the source
    bool ended;
};
static_assert(std::is_standard_layout_v<Sfile>);

Sfile *sfile_of(LOC_RS *source) { return reinterpret_cast<Sfile *>(source); }

// The automaton of a file whose header is one of the two types given; null after the error.
fso *load_typed(const std::string &path, uint32_t bare_type, const char *unknown, const char *unopenable)
{
    FILE *in = fopen(path.c_str(), "rb");
    if (in == nullptr) {
        QV_RAISE(QV_ERR_ERROR, unopenable, path.c_str());
        return nullptr;
    }
    uint32_t magic = 0, type = 0;
    fso *f = nullptr;
    qv_file_source head(in);
    // The second word of the header decides the type; the first is read but not compared. A file
    // too short for both words gets the same error as an unknown type. A bare transducer named as
    // a context is refused too, since bare_type admits one bare kind per call.
    if (head.u32(&magic) && head.u32(&type)) {
        if (type == static_cast<uint32_t>(FSO_FILE_TYPE))
            f = read_fsobject(in);
        else if (type == bare_type && bare_type == FSO_TR_L143) {
            // The transducer's own body begins with that header.
            if (fseek(in, 0, SEEK_SET) == 0)
                if (tr_l143 *tr = read_tr_l143(in))
                    f = tr_l143_to_fsobject(tr);
        } else if (type == bare_type && bare_type == FSO_AT_L13) {
            // This loader opens the file again by its path; the stream opened here served just to
            // read the type and is closed below.
            if (at_l13 *a = load_at_l13(path.c_str()))
                f = at_l13_to_fsobject(a);
        } else
            QV_RAISE(QV_ERR_ERROR, unknown, path.c_str());
    } else
        QV_RAISE(QV_ERR_ERROR, unknown, path.c_str());
    p_fclose(in);
    return f;
}

// The next line without its end; false at the end of the file.
bool read_line(Sfile *sf)
{
    // Takes at most 1023 characters. When they do not end in a line end, the rest is read away so
    // that the next call starts on a fresh line. A last line without a line end is accepted as it
    // is.
    if (fgets(sf->line, LINE_BYTES, sf->file) == nullptr)
        return false;
    size_t n = strlen(sf->line);
    // The rest of a longer line is dropped, as the line buffer holds no more.
    if (n > 0 && sf->line[n - 1] != '\n') {
        int c;
        while ((c = fgetc(sf->file)) != EOF && c != '\n') {
        }
    }
    // Removes "\r\n" as well as "\n", so a blank line in a file with either kind of line end
    // becomes empty and ends the rule set.
    while (n > 0 && (sf->line[n - 1] == '\n' || sf->line[n - 1] == '\r'))
        sf->line[--n] = 0;
    return true;
}

}   // namespace

LOC_RS *Sfile_to_LOC_RS(FILE *file)
{
    if (file == nullptr)
        return nullptr;
    auto *sf = new (std::nothrow) Sfile{};
    if (sf == nullptr)
        return nullptr;
    sf->loaded = new (std::nothrow) std::vector<fso *>();
    if (sf->loaded == nullptr) {
        delete sf;
        return nullptr;
    }
    // The file belongs to the source from here on. When this function returns null instead, the
    // file has not been closed and is still the caller's.
    sf->source.next_rule = new_rule_Sfile;
    sf->source.free_rules = free_Sfile;
    sf->source.file = file;
    sf->file = file;
    return &sf->source;
}

int new_rule_Sfile(LOC_RS *source, fso **T, fso **L, fso **R)
{
    Sfile *sf = sfile_of(source);
    *T = *L = *R = nullptr;
    for (;;) {
        // ended is lasting: after an empty line each later call gives 0, even if the file has more
        // lines.
        if (sf->ended || !read_line(sf)) {
            sf->ended = true;
            return 0;
        }
        if (sf->line[0] == 0) {
            sf->ended = true;
            return 0;
        }
        // A comment line does not end the rule set: the rules after it count too.
        if (sf->line[0] != '#')
            break;
    }
    const std::string line = sf->line;
    std::vector<std::string> fields;
    size_t start = 0;
    // Two spaces in a row make an empty field, which counts as no context. "t  r" thus gives t, no
    // first context, and r as the second. A space after three names makes a fourth field, and the
    // line is refused.
    for (size_t at; (at = line.find(' ', start)) != std::string::npos; start = at + 1)
        fields.push_back(line.substr(start, at - start));
    fields.push_back(line.substr(start));
    if (fields.size() > 3) {
        QV_RAISE(QV_ERR_ERROR, "new_rule_Sfile incorrect line format");
        return -1;
    }
    fso *loaded[3] = {nullptr, nullptr, nullptr};
    for (size_t i = 0; i < fields.size(); i++) {
        // The first field is exempt, so a transducer's file name may begin with '0' while a
        // context's may not.
        if (i > 0 && (fields[i].empty() || fields[i][0] == '0'))
            continue;
        loaded[i] = i == 0 ? load_typed(fields[i], FSO_TR_L143, "Unknown transducer type inf %s.\n",
                                        "I can't open the transducer file %s\n")
                           : load_typed(fields[i], FSO_AT_L13, "Unknown automaton file in %s.\n",
                                        "I can't open the automaton file %s\n");
        if (loaded[i] == nullptr)
            return -1;   // those loaded already go with the source
        // Entered as soon as it is loaded, so a failure on a later field of the line leaves
        // nothing without an owner. The outputs are set after all fields have succeeded and stay
        // null on an error.
        sf->loaded->push_back(loaded[i]);
    }
    *T = loaded[0];
    *L = loaded[1];
    *R = loaded[2];
    return 1;
}

void free_Sfile(LOC_RS *source)
{
    if (source == nullptr)
        return;
    Sfile *sf = sfile_of(source);
    // These are the automata of all rules read, not just the last, so memory grows with the rule
    // set until this point.
    for (fso *f : *sf->loaded)
        if (f->slots.rmO != nullptr)
            f->slots.rmO(f, 0);
    delete sf->loaded;
    if (sf->file != nullptr)
        fclose(sf->file);
    delete sf;
}

fso *combine_Sfile(FILE *file, int keep_marks)
{
    LOC_RS *source = Sfile_to_LOC_RS(file);
    if (source == nullptr)
        return nullptr;
    fso *result = combine_rule_set_RS_fso(source, keep_marks);
    // Comes after the combination, which uses the source's automata to the end. It also closes the
    // file, so the caller must not close it again.
    source->free_rules(source);
    return result;
}

fso *combine_simple_file(FILE *file, int keep_marks)
{
    LOC_RS *source = simple_file_to_LOC_RS(file);
    if (source == nullptr)
        return nullptr;
    fso *result = combine_rule_set_RS_fso(source, keep_marks);
    // Unlike the source of combine_Sfile, this one releases neither its own record nor the file.
    // The contents go first, since they are reached through the record, then the record, then the
    // file.
    free_simple_file(source);
    qv_free(source);
    if (file != nullptr)
        fclose(file);
    return result;
}
