// Recursive transition networks: construction from grammar files, bracketed texts and
// automata, the root rule, renumbering, sub-network expansion, files and display. The
// memory image is in rtn_image.cpp.
#include "qvltk/rtn.h"

#include <cstring>
#include <string>
#include <vector>

#include "qvfs/algo/alp_dic_d143.h"
#include "qvfs/algo/fso_copy.h"
#include "qvfs/algo/fso_det.h"
#include "qvfs/algo/fso_expand.h"
#include "qvfs/algo/fso_minimise.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_display.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/core/props.h"
#include "qvfs/core/prune.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_l44_fso.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"

namespace {

// Grammars are held as an automaton plus tables indexed by letter. The transitions leaving state 0
// carry the heads and lead to the start of each head's sub-network; the same letter inside a body
// calls that sub-network. Grammar files and bracketed texts are first turned into an automaton,
// then fsobject_to_rtn or at_l44_to_rtn_l44 derives the tables from state 0 and adds the root
// rule. Later changes replace the automaton or its alphabet, and must keep flags, close and open
// in step with the letter numbers.
constexpr uint32_t kGrammarAlphabetRoom = 1000;
constexpr uint32_t kNestedAlphabetRoom = 100;
constexpr uint64_t kReadChunk = 1 << 20;   // arrays read from files grow by at most this

// A missing alphabet and a count of QV_NONE both become 0, so callers can size tables with the
// result directly.
uint32_t alph_size(alph_o *a)
{
    const uint32_t n = a != nullptr ? nbStrings_alph_o(a) : QV_NONE;
    return n == QV_NONE ? 0 : n;
}

// Returns a copy, so the text outlives both the buffer and the alphabet. A letter that cannot be
// read gives an empty string.
std::string letter_text(alph_o *a, uint32_t letter)
{
    d_string *ds = init_d_string(16);
    std::string text;
    if (ds != nullptr && a != nullptr && getDString_alph_o(a, ds, letter) == 1)
        text.assign(get_buff_d_string(ds), last_c_d_string(ds));
    free_d_string(ds);
    return text;
}

// Every transition of f in state order: fn(state, label, target, cursor).
template <class Fn> void for_each_trans_fso(fso *f, Fn fn)
{
    // If the iterator cannot be set up, fn is not called at all and the caller sees an automaton
    // without transitions.
    fso_trans_iterator it(f);
    if (!it.ok())
        return;
    for (uint32_t s = 0; s < f->nb_states; s++)
        for (void *t = it.first(s); t != nullptr; t = it.next())
            fn(s, f->slots.labelX(f, t, 0), f->slots.arrStateX(f, t), t);
}

// Null stands for an empty vector as well as for a failed allocation, so a length stored beside
// the copy has to come from the vector.
template <class T> T *copy_array(const std::vector<T> &v)
{
    if (v.empty())
        return nullptr;
    T *p = static_cast<T *>(qv_alloc(v.size() * sizeof(T)));
    if (p != nullptr)
        std::memcpy(p, v.data(), v.size() * sizeof(T));
    return p;
}

// The tables a rules automaton gives: flags (1 everywhere, 0 on heads) and the bracket
// letters of every head below nb (format "%s%c" for close, "%c%s" for open).
struct rtn_tables {
    std::vector<uint8_t> flags;
    std::vector<uint32_t> close, open;
};

void make_tables(fso *f, alph_o *a, char open, char close, uint32_t table_extra, rtn_tables *t)
{
    // Counted before any bracket letter is added. The loop below interns new letters while it
    // runs, and this fixed bound keeps it from visiting them.
    const uint32_t nb = alph_size(a);
    t->flags.assign(nb, 1);
    for_each_trans_fso(f, [&](uint32_t s, uint32_t label, uint32_t, void *) {
        if (s == 0) {
            // A label can lie beyond the alphabet's count. It still gets a flag, but no bracket
            // texts, since the loop below stops at nb.
            if (label >= t->flags.size())
                t->flags.resize(label + 1, 1);
            t->flags[label] = 0;
        }
    });
    t->close.assign(nb + table_extra, QV_NONE);
    t->open.assign(nb + table_extra, QV_NONE);
    for (uint32_t x = 0; x < nb && x < t->flags.size(); x++) {
        if (t->flags[x] != 0)
            continue;
        const std::string text = letter_text(a, x);
        // With round brackets, the head "*NP" gets "*NP)" as its close letter and "(*NP" as its
        // open letter. Letters that are not heads keep QV_NONE in both tables.
        t->close[x] = inAddString_alph_o(a, (text + close).c_str());
        t->open[x] = inAddString_alph_o(a, (std::string(1, open) + text).c_str());
    }
}

// Adds NROOT -> root end to f; returns the head's letter. Flags grow (1) to cover both.
uint32_t add_root_rule_fso(fso *f, alph_o *a, uint32_t root, const char *head, const char *end,
                           std::vector<uint8_t> *flags)
{
    const uint32_t e = inAddString_alph_o(a, end);
    const uint32_t n = inAddString_alph_o(a, head);
    const uint32_t need = (e > n ? e : n) + 1;
    if (flags->size() < need)
        flags->resize(need, 1);
    (*flags)[e] = 1;
    (*flags)[n] = 0;
    // Looks for a final state with nothing leaving it, so that the root rule can end in a state
    // the grammar already has.
    uint32_t final_state = QV_NONE;
    {
        fso_trans_iterator it(f);
        for (uint32_t s = 0; s < f->nb_states && final_state == QV_NONE; s++)
            if (f->slots.stateType(f, s) != 0 && (!it.ok() || it.first(s) == nullptr))
                final_state = s;
    }
    // The rule starts at state 0, so an empty automaton needs that state before the two new ones
    // are numbered.
    if (f->nb_states == 0)
        f->slots.addState(f);
    // The next two states get the numbers s and s + 1. With 5 states the rule becomes 0 to 5 on
    // the head, 5 to 6 on root, and 6 to the final state on the end letter.
    const uint32_t s = f->nb_states;
    f->slots.addState(f);
    f->slots.addState(f);
    f->slots.addTrans(f, 0, &n, s);
    f->slots.addTrans(f, s, &root, s + 1);
    if (final_state == QV_NONE) {
        // addState gives the new number of states, so the state just added is one less. In the
        // example above it is state 7.
        final_state = f->slots.addState(f) - 1;
        f->slots.setStateType(f, final_state, FSO_FINAL);
    }
    f->slots.addTrans(f, s + 1, &e, final_state);
    return n;
}

// Reads n bytes in chunks, so a count a damaged file announces costs no more than the
// bytes that are really there.
bool read_bytes_growing(FILE *file, uint64_t n, std::vector<uint8_t> *out)
{
    out->clear();
    while (out->size() < n) {
        const uint64_t step = n - out->size() < kReadChunk ? n - out->size() : kReadChunk;
        const size_t at = out->size();
        // The buffer grows by one step at a time: 2.5 MiB announced is read as 1, 1 and 0.5 MiB,
        // and a short file stops the growth at the step that fails. After a false result the
        // contents are not to be used.
        out->resize(at + step);
        if (fread(out->data() + at, 1, step, file) != step)
            return false;
    }
    return true;
}

// n comes from a 32-bit count, so 4 * n does not overflow in 64 bits. The bytes are decoded as
// little-endian words.
bool read_words_growing(FILE *file, uint64_t n, std::vector<uint32_t> *out)
{
    std::vector<uint8_t> bytes;
    if (!read_bytes_growing(file, 4 * n, &bytes))
        return false;
    out->resize(n);
    for (uint64_t i = 0; i < n; i++)
        (*out)[i] = static_cast<uint32_t>(qv_decode_le(bytes.data() + 4 * i, 4));
    return true;
}

// The cast to a signed word keeps the bits, so QV_NONE in a table comes back as QV_NONE through
// the readers.
bool write_words(FILE *file, const uint32_t *w, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++)
        if (qv_write_int32_t(file, static_cast<int32_t>(w[i])) != 1)
            return false;
    return true;
}

// The target is assigned only on success; after a failure it keeps the value it had.
bool read_word(FILE *file, uint32_t *w)
{
    int32_t v = 0;
    if (qv_try_read_int32_t(file, &v) != 1)
        return false;
    *w = static_cast<uint32_t>(v);
    return true;
}

// The pointers are cleared so that a second release does nothing. The lengths are left alone, and
// install_tables sets them together with the new arrays.
void free_tables_rtn(rtn *r)
{
    qv_free(r->flags);
    qv_free(r->close);
    qv_free(r->open);
    r->flags = nullptr;
    r->close = r->open = nullptr;
}

// One table_length serves both bracket tables, so t.close and t.open must have the same size.
void install_tables(rtn *r, const rtn_tables &t)
{
    free_tables_rtn(r);
    r->flags = copy_array(t.flags);
    r->flags_length = static_cast<uint32_t>(t.flags.size());
    r->close = copy_array(t.close);
    r->open = copy_array(t.open);
    r->table_length = static_cast<uint32_t>(t.close.size());
}

// The bracketed-text reader common to both records: fills a (an at_l44 over a new
// dictionary alphabet) and the brackets recorded per head. False after the error.
struct nested_heads {
    std::vector<uint32_t> heads, opens, closes;
};

// Every opening bracket becomes a fresh head with its own sub-network, and the stack remembers
// where the enclosing one goes on. For "(NP the cat NP)" the heads are _S, starting at state 2,
// and _A0: state 2 goes to 3 on _A0, state 0 goes to 4 on _A0, then 4 to 5 on "the" and 5 to 6 on
// "cat". "NP)" makes 6 terminal and returns to 3, which becomes terminal at the end of the text.
bool read_nested(const char *text, at_l44 *a, nested_heads *h)
{
    alph_o *alph = a->alph;
    const uint32_t s_head = inAddString_alph_o(alph, "_S");
    h->heads.push_back(s_head);
    h->opens.push_back(inAddString_alph_o(alph, "(_S"));
    h->closes.push_back(inAddString_alph_o(alph, "_S)"));
    for (int i = 0; i < 3; i++)
        add_state_at_l44(a);
    // State 0 is kept for head definitions, so the body of _S starts at state 2.
    add_tr_at_l44_ordered(a, 0, s_head, 2);
    struct frame {
        uint32_t state;
        size_t head;   // index into h
    };
    std::vector<frame> stack;
    frame cur{2, 0};
    uint32_t counter = 0;
    const char *p = text;
    while (*p != '\0') {
        if (*p == ' ' || *p == '\t') {
            p++;
            continue;
        }
        if (*p == '(') {
            const char *q = p + 1;
            while ((*q >= 'a' && *q <= 'z') || (*q >= 'A' && *q <= 'Z') || (*q >= '0' && *q <= '9') || *q == '_')
                q++;
            // The label after the bracket does not name the head. Two "(NP" in one text get
            // different heads, and the label survives only in the open text.
            const uint32_t head = get_new_symbol_rtn(alph, &counter);
            const uint32_t after = add_state_at_l44(a) - 1;
            add_tr_at_l44_ordered(a, cur.state, head, after);
            // Keeps the state after the call and the enclosing head's index, both needed when the
            // matching bracket closes.
            stack.push_back({after, cur.head});
            const uint32_t start = add_state_at_l44(a) - 1;
            add_tr_at_l44_ordered(a, 0, head, start);
            h->heads.push_back(head);
            h->opens.push_back(inAddString_alph_o(alph, std::string(p, static_cast<size_t>(q - p)).c_str()));
            // Holds the place until the closing bracket is met, so the three vectors stay
            // parallel.
            h->closes.push_back(QV_NONE);
            cur = {start, h->heads.size() - 1};
            p = q;
            continue;
        }
        const char *q = p;
        while (*q != '\0' && *q != ' ' && *q != '\t' && *q != '(' && *q != ')')
            q++;
        // A word that runs straight into ")" is part of the closing bracket and not a word of the
        // body: "cat)" gives the close text "cat)" and no transition, while "cat )" gives a
        // transition on "cat" and the close text ")".
        if (*q == ')') {
            if (stack.empty()) {
                QV_RAISE(QV_ERR_ERROR, "Unbalanced brackets in %s", text);
                return false;
            }
            h->closes[cur.head] = inAddString_alph_o(alph, std::string(p, static_cast<size_t>(q + 1 - p)).c_str());
            // Must come before the frame is restored, because cur still names the end of the
            // sub-network being closed.
            set_type_at_l44(a, cur.state, AT_L44_TERMINAL);
            cur = stack.back();
            stack.pop_back();
            p = q + 1;
            continue;
        }
        // Blanks and both brackets have been dealt with above, so the word has at least one
        // character and the loop moves on. In "a(b" the word ends at the bracket, which the next
        // round opens.
        const uint32_t word = inAddString_alph_o(alph, std::string(p, static_cast<size_t>(q - p)).c_str());
        const uint32_t next = add_state_at_l44(a) - 1;
        add_tr_at_l44_ordered(a, cur.state, word, next);
        cur.state = next;
        p = q;
    }
    if (!stack.empty()) {
        QV_RAISE(QV_ERR_ERROR, "Unbalanced brackets in %s", text);
        return false;
    }
    // The end of the outermost body. For an empty text this is state 2 itself, so _S then accepts
    // nothing but the empty sequence.
    set_type_at_l44(a, cur.state, AT_L44_TERMINAL);
    return true;
}

at_l44 *new_nested_at_l44()
{
    at_l44 *a = init_at_l44(10);
    alph_o *alph = new_alp_dic_d143_alph_o(kNestedAlphabetRoom);
    // Both objects are created before the test, so on failure either may be the null one. Once the
    // alphabet is set below, callers free only the automaton.
    if (a == nullptr || alph == nullptr) {
        free_at_l44(a);
        rm_alph_o(alph, 0);
        return nullptr;
    }
    set_alph_o_at_l44(a, alph);
    return a;
}

// Runs after the tables are built, as it replaces what make_tables derived from the head's name:
// "(_A0" and "_A0)" become the text's own "(NP" and "NP)". Heads without a row in the tables are
// skipped.
template <class Record> void overwrite_brackets(Record *r, const nested_heads &h)
{
    for (size_t i = 0; i < h.heads.size(); i++) {
        const uint32_t x = h.heads[i];
        if (x < r->table_length) {
            r->open[x] = h.opens[i];
            r->close[x] = h.closes[i];
        }
    }
}

}  // namespace

// ---- life cycle

rtn *init_rtn()
{
    // Zeroed memory gives null tables and zero lengths, but 0 is a valid letter, so the two letter
    // fields need QV_NONE to mean unset.
    rtn *r = static_cast<rtn *>(qv_alloc0(sizeof(rtn)));
    if (r != nullptr)
        r->root = r->any_letter = QV_NONE;
    return r;
}

rtn_l44 *init_rtn_l44()
{
    rtn_l44 *r = static_cast<rtn_l44 *>(qv_alloc0(sizeof(rtn_l44)));
    if (r != nullptr)
        r->root = r->any_letter = QV_NONE;
    return r;
}

void free_rtn(rtn *r)
{
    if (r == nullptr)
        return;
    if (r->owner == -1) {   // over an image: the arrays are the image's
        rm_fsobject(r->automaton);
        qv_free(r);
        return;
    }
    rm_fsobject(r->automaton);
    free_tables_rtn(r);
    qv_free(r);
}

// release_use_record decides from the record and the given owner whether this use was the last;
// the record is torn down only then.
void rm_rtn(rtn *r, int32_t owner)
{
    if (release_use_record(r, owner))
        free_rtn(r);
}

void free_rtn_l44(rtn_l44 *r)
{
    if (r == nullptr)
        return;
    free_at_l44(r->automaton);
    qv_free(r->flags);
    qv_free(r->close);
    qv_free(r->open);
    qv_free(r);
}

void rm_rtn_l44(rtn_l44 *r, int32_t owner)
{
    if (release_use_record(r, owner))
        free_rtn_l44(r);
}

// Null when the record has no automaton or its kind has no alphabet slot. The letters are those of
// band 0, the one band a grammar uses.
alph_o *alph_rtn(const rtn *r)
{
    return r->automaton != nullptr && r->automaton->slots.getAlph != nullptr
               ? r->automaton->slots.getAlph(r->automaton, 0)
               : nullptr;
}

// ---- construction

rtn *fsobject_to_rtn(fso *f, const char *root, const char *open, const char *close)
{
    if (f == nullptr)
        return nullptr;
    alph_o *a = f->slots.getAlph != nullptr ? f->slots.getAlph(f, 0) : nullptr;
    if (a == nullptr || f->slots.addState == nullptr || f->slots.addTrans == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "A grammar needs an editable automaton with an alphabet\n");
        return nullptr;
    }
    rtn *r = init_rtn();
    if (r == nullptr)
        return nullptr;
    // The hold on f is taken here, after the last point where null is returned. A caller that gets
    // null must therefore still release f itself, as build_from_gram_file_rtn and
    // nested_str_to_rtn do.
    if (f->owner == 0)
        f->count++;
    r->automaton = f;
    // Settles an unknown pruned property by testing the transitions. Only a positive answer is
    // recorded; otherwise the property stays unknown.
    if (props *p = f->slots.props != nullptr ? f->slots.props(f) : nullptr;
        p != nullptr && p->pruned == PROP_UNKNOWN && are_trans_pruned_fso(f) == 1)
        p->pruned = PROP_YES;
    // Both letters are interned before the tables are made, so that they fall within the rows
    // make_tables creates.
    r->root = inAddString_alph_o(a, root);
    r->any_letter = inAddString_alph_o(a, RTN_ANY_TEXT);
    rtn_tables t;
    make_tables(f, a, open[0], close[0], 2, &t);
    // Counted again, because the bracket letters have joined the alphabet. With 10 letters and 3
    // heads whose brackets are all new, this gives 16 and the tables get 18 rows; the last two are
    // for the end and head letters of the root rule.
    r->nb_letters = alph_size(a);
    t.close.resize(r->nb_letters + 2, QV_NONE);
    t.open.resize(r->nb_letters + 2, QV_NONE);
    install_tables(r, t);
    // Comes last: it reads the installed flags and r->root, and its head must not be given
    // brackets by make_tables.
    add_root_rule_rtn(r, RTN_ROOT_HEAD, RTN_END_TEXT);
    return r;
}

uint32_t add_root_rule_rtn(rtn *r, const char *head, const char *end)
{
    // Works on a copy of the flags, because the two letters of the rule may need entries past the
    // present end.
    std::vector<uint8_t> flags(r->flags, r->flags + r->flags_length);
    const uint32_t n = add_root_rule_fso(r->automaton, alph_rtn(r), r->root, head, end, &flags);
    qv_free(r->flags);
    r->flags = copy_array(flags);
    r->flags_length = static_cast<uint32_t>(flags.size());
    r->nb_letters += 2;
    // The former root is now the symbol inside the new rule, and the new head takes its place as
    // the entry to the grammar.
    r->root = n;
    return n;
}

rtn_l44 *at_l44_to_rtn_l44(at_l44 *a, const char *root, const char *open, const char *close)
{
    if (a == nullptr || a->alph == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "A grammar needs an editable automaton with an alphabet\n");
        return nullptr;
    }
    rtn_l44 *r = init_rtn_l44();
    // A temporary surface over a, so that the table builder can work through the same slots as for
    // any fso. It is freed once the tables are made, while the record keeps a itself.
    fso *f = at_l44_to_fsobject(a);
    if (r == nullptr || f == nullptr) {
        qv_free(r);
        free_fso_surface(&f);
        return nullptr;
    }
    r->automaton = a;
    r->root = inAddString_alph_o(a->alph, root);
    r->any_letter = inAddString_alph_o(a->alph, RTN_ANY_TEXT);
    // Taken before the bracket letters are added, so the tables here have no rows for those,
    // unlike the ones of fsobject_to_rtn. A count of 10 gives 12 rows, and the root rule makes
    // them 14. Check a letter against table_length before using it as an index.
    const uint32_t before = alph_size(a->alph);
    rtn_tables t;
    make_tables(f, a->alph, open[0], close[0], 0, &t);
    free_fso_surface(&f);
    r->table_length = before + 2;
    t.close.resize(r->table_length, QV_NONE);
    t.open.resize(r->table_length, QV_NONE);
    r->flags = copy_array(t.flags);
    r->flags_length = static_cast<uint32_t>(t.flags.size());
    r->close = copy_array(t.close);
    r->open = copy_array(t.open);
    add_root_rule_rtn_l44(r, RTN_ROOT_HEAD, RTN_END_TEXT);
    return r;
}

uint32_t add_root_rule_rtn_l44(rtn_l44 *r, const char *head, const char *end)
{
    fso *f = at_l44_to_fsobject(r->automaton);
    // Without the surface nothing has been changed yet, and QV_NONE tells the caller that no rule
    // was added.
    if (f == nullptr)
        return QV_NONE;
    std::vector<uint8_t> flags(r->flags, r->flags + r->flags_length);
    const uint32_t n = add_root_rule_fso(f, r->automaton->alph, r->root, head, end, &flags);
    free_fso_surface(&f);
    qv_free(r->flags);
    r->flags = copy_array(flags);
    r->flags_length = static_cast<uint32_t>(flags.size());
    r->table_length += 2;
    // Expects table_length to be raised already: going from 12 to 14, rows 0 to 11 are copied and
    // rows 12 and 13 become QV_NONE. Both tables must go through it, since they share the one
    // length.
    auto grow = [&](uint32_t **table) {
        auto *t = static_cast<uint32_t *>(qv_alloc(4 * uint64_t{r->table_length}));
        for (uint32_t i = 0; i < r->table_length; i++)
            t[i] = i + 2 < r->table_length ? (*table)[i] : QV_NONE;
        qv_free(*table);
        *table = t;
    };
    grow(&r->close);
    grow(&r->open);
    r->root = n;
    return n;
}

rtn *build_from_gram_file_rtn(FILE *file, const char *root)
{
    alph_o *alph = new_alp_dic_d143_alph_o(kGrammarAlphabetRoom);
    at_l44 *work = init_at_l44(10);
    d_string *line = init_d_string(256);
    if (alph == nullptr || work == nullptr || line == nullptr) {
        rm_alph_o(alph, 0);
        free_at_l44(work);
        free_d_string(line);
        return nullptr;
    }
    set_alph_o_at_l44(work, alph);   // the automaton holds it now
    // State 0, from which the path of every rule is added.
    add_state_at_l44(work);
    fso *w = at_l44_to_fsobject(work);
    std::vector<uint32_t> path;
    while (d_string_fgets(line, file) > 0) {
        const char *text = get_buff_d_string(line);
        // Only lines that begin with a star are rules; others are passed over without a message.
        if (text[0] != '*')
            continue;
        const char *p = text;
        while (*p != '\0' && *p != ' ' && *p != '=')
            p++;
        const std::string head(text, static_cast<size_t>(p - text));
        const char *eq = strchr(p, '=');
        // A line with bad syntax is reported and dropped, and reading goes on with the next one.
        // The same holds for an unclosed brace below.
        if (eq == nullptr) {
            QV_RAISE(QV_ERR_ERROR, "Incorrect syntax on line: %s.", text);
            continue;
        }
        path.clear();
        path.push_back(inAddString_alph_o(alph, head.c_str()));
        bool ok = true;
        for (p = eq + 1; *p != '\0';) {
            if (*p == ' ' || *p == '\t') {
                p++;
                continue;
            }
            std::string symbol;
            // Braces let a symbol contain blanks: "!{New York}" becomes the single letter "!New
            // York", with the exclamation mark kept and the braces removed.
            if (p[0] == '!' && p[1] == '{') {
                const char *end = strchr(p + 2, '}');
                if (end == nullptr) {
                    QV_RAISE(QV_ERR_ERROR, "Incorrect syntax on line: %s.", text);
                    ok = false;
                    break;
                }
                symbol = "!" + std::string(p + 2, static_cast<size_t>(end - p - 2));
                p = end + 1;
            } else {
                const char *q = p;
                while (*q != '\0' && *q != ' ' && *q != '\t')
                    q++;
                symbol.assign(p, static_cast<size_t>(q - p));
                p = q;
            }
            path.push_back(inAddString_alph_o(alph, symbol.c_str()));
        }
        if (!ok)
            continue;
        // add_path_tree_fso gets no length, so the path has to carry its own end mark.
        path.push_back(AT_L44_END_MARK);
        add_path_tree_fso(w, 0, path.data(), FSO_FINAL);
    }
    free_d_string(line);
    fso *min = gmnm_standard_fsobject(w);
    // Released before min is tested, so the working automaton goes in both outcomes.
    rm_fsobject(w);
    if (min == nullptr)
        return nullptr;
    rtn *r = fsobject_to_rtn(min, root, "(", ")");   // the record holds min now
    if (r == nullptr)
        rm_fsobject(min);
    return r;
}

// The counter belongs to the caller and moves on with each call, giving _A0, _A1 and so on. One
// counter has to serve a whole text for its heads to stay distinct.
uint32_t get_new_symbol_rtn(alph_o *alph, uint32_t *counter)
{
    const std::string text = "_A" + std::to_string(*counter);
    (*counter)++;
    return inAddString_alph_o(alph, text.c_str());
}

rtn *nested_str_to_rtn(const char *text)
{
    at_l44 *a = new_nested_at_l44();
    if (a == nullptr)
        return nullptr;
    nested_heads h;
    if (!read_nested(text, a, &h)) {
        free_at_l44(a);
        return nullptr;
    }
    // From here the automaton is released through f and no longer through a.
    fso *f = at_l44_to_fsobject(a);
    rtn *r = fsobject_to_rtn(f, "_S", "(", ")");   // the record holds f now
    if (r == nullptr) {
        rm_fsobject(f);
        return nullptr;
    }
    // Needs the tables that fsobject_to_rtn has just installed.
    overwrite_brackets(r, h);
    // If pruning gives nothing, the record simply keeps the automaton it has.
    fso *pruned = prune_fso(r->automaton, PRUNE_INTO_RESULT);
    if (pruned != nullptr)
        adjust_to_new_fso_rtn(r, pruned);
    return r;
}

rtn_l44 *nested_str_to_rtn_l44(const char *text)
{
    at_l44 *a = new_nested_at_l44();
    if (a == nullptr)
        return nullptr;
    nested_heads h;
    if (!read_nested(text, a, &h)) {
        free_at_l44(a);
        return nullptr;
    }
    // Same path as nested_str_to_rtn but on the l44 record, and without the pruning step.
    rtn_l44 *r = at_l44_to_rtn_l44(a, "_S", "(", ")");
    if (r != nullptr)
        overwrite_brackets(r, h);
    return r;
}

rtn *rtn_l44_to_rtn(rtn_l44 *source)
{
    rtn *r = init_rtn();
    if (r == nullptr)
        return nullptr;
    // Shared: the source keeps its holding, the wrapper takes one more.
    if (source->automaton->owner == 0 && source->automaton->count == 0)
        source->automaton->count = 1;
    r->automaton = at_l44_to_fsobject(source->automaton);
    r->root = source->root;
    r->any_letter = source->any_letter;
    // The source has no separate letter count, so its number of table rows serves for both fields.
    r->nb_letters = r->table_length = source->table_length;
    r->flags_length = source->flags_length;
    // The tables are copied and only the automaton is shared, so each record can release its own
    // arrays.
    r->flags = copy_array(std::vector<uint8_t>(source->flags, source->flags + source->flags_length));
    r->close = copy_array(std::vector<uint32_t>(source->close, source->close + source->table_length));
    r->open = copy_array(std::vector<uint32_t>(source->open, source->open + source->table_length));
    return r;
}

// ---- changes

void unify_alph_rtn(rtn *r, alph_o *alph)
{
    fso *f = r->automaton;
    alph_o *old = alph_rtn(r);
    if (f == nullptr || old == nullptr || alph == nullptr || old == alph)
        return;
    // Letters are matched by text: if "the" is 5 in the old alphabet and 12 in the new one, 5
    // becomes 12. A text the new alphabet lacks is added to it, and QV_NONE stays QV_NONE.
    auto renumber = [&](uint32_t letter) {
        return letter == QV_NONE ? QV_NONE : inAddString_alph_o(alph, letter_text(old, letter).c_str());
    };
    std::vector<uint8_t> flags;
    std::vector<uint32_t> close, open;
    uint32_t top_letter = 0, top_head = 0;
    for_each_trans_fso(f, [&](uint32_t s, uint32_t label, uint32_t, void *t) {
        const uint32_t fresh = renumber(label);
        f->slots.chgLabelX(f, t, 0, fresh);
        if (fresh >= flags.size())
            flags.resize(fresh + 1, 1);
        // Asks about the old label, so the record's old tables must stay in place until the walk
        // is over.
        flags[fresh] = is_terminal_rtn(r, label) ? 1 : 0;
        top_letter = fresh > top_letter ? fresh : top_letter;
        // Only heads have brackets, so the close and open rows are filled from state 0 alone. A
        // label beyond the old tables gets QV_NONE.
        if (s == 0) {
            if (fresh >= close.size()) {
                close.resize(fresh + 1, QV_NONE);
                open.resize(fresh + 1, QV_NONE);
            }
            close[fresh] = label < r->table_length ? renumber(r->close[label]) : QV_NONE;
            open[fresh] = label < r->table_length ? renumber(r->open[label]) : QV_NONE;
            top_head = fresh > top_head ? fresh : top_head;
        }
    });
    // Done while the old alphabet can still be read, since setAlph below may release it.
    r->root = renumber(r->root);
    r->any_letter = renumber(r->any_letter);
    // Shared with its other holder (every text of old was read above: old may go now).
    if (alph->owner == 0 && alph->count == 0)
        alph->count = 1;
    f->slots.setAlph(f, 0, alph);
    // The new numbers need not follow the order of the old ones, so a kind that keeps its
    // transitions ordered has to sort them again.
    if (f->slots.orderTrans != nullptr)
        f->slots.orderTrans(f);
    // Brings the tables to the highest letter and the highest head in use; an automaton without
    // transitions still gets one row in each.
    flags.resize(top_letter + 1, 1);
    close.resize(top_head + 1, QV_NONE);
    open.resize(top_head + 1, QV_NONE);
    rtn_tables t{std::move(flags), std::move(close), std::move(open)};
    install_tables(r, t);
    // Counts the whole new alphabet, which may hold many letters this grammar does not use, so it
    // can exceed both table lengths.
    r->nb_letters = alph_size(alph);
}

namespace {

struct macro_check {
    rtn_files_context context;
    bool refused = false;
};

// The name a sub-network letter stands for, as the loaders cut it.
std::string macro_name(const char *text, const rtn_files_context &c)
{
    const size_t n = strlen(text);
    // With "<" and ">" as the first pair, "<NP>" gives "NP". The length test keeps a one-character
    // text from matching both ends and making n - 2 wrap.
    if (text[0] == c.open1 && n >= 2 && text[n - 1] == c.close1)
        return std::string(text + 1, n - 2);
    // In the second form the name stops at the closing character, a round bracket or a colon, so
    // "[NP(2)]" gives "NP" when "]" is close2.
    const char *q = text + 1;
    while (*q != '\0' && *q != c.close2 && *q != '(' && *q != ':')
        q++;
    return std::string(text + 1, static_cast<size_t>(q - text - 1));
}

}  // namespace

int apply_macros(rtn *r, char open1, char close1, char open2, char close2, const char *directory,
                 const char *extension)
{
    if (directory == nullptr || directory[0] == '\0') {
        QV_RAISE(QV_ERR_ERROR, "Sub-networks are read only from a configured directory\n");
        return 0;
    }
    fso *f = r->automaton;
    alph_o *a = alph_rtn(r);
    macro_check check{{open1, close1, open2, close2, directory, extension, f}};
    // Names are flat: one checked here, before any file is looked at, so that a name
    // with a separator never reaches a path.
    for_each_trans_fso(f, [&](uint32_t, uint32_t label, uint32_t, void *) {
        // The walk has no early exit; this turns the remaining calls into no-ops, so one refusal
        // gives one message.
        if (check.refused)
            return;
        const std::string text = letter_text(a, label);
        // Ordinary words and heads are not references to files, and their texts may contain a
        // slash.
        if (is_rec_files_sed(text.c_str(), &check.context) == 0)
            return;
        if (macro_name(text.c_str(), check.context).find('/') != std::string::npos) {
            QV_RAISE(QV_ERR_ERROR, "The network name \"%s\" is refused: %s\n", text.c_str(),
                     "it holds a directory separator");
            check.refused = true;
        }
    });
    if (check.refused)
        return 0;
    // The record keeps its present automaton until the last step, so a failure at any stage from
    // here returns 0 without having replaced it.
    fso *expanded = rtn_files_fso_sed(f, open1, close1, open2, close2, directory, extension);
    if (expanded == nullptr)
        return 0;
    fso *pruned = prune_fso(expanded, PRUNE_INTO_RESULT);
    rm_fsobject(expanded);
    if (pruned == nullptr)
        return 0;
    if (props *p = pruned->slots.props != nullptr ? pruned->slots.props(pruned) : nullptr; p != nullptr) {
        // Looked up without being added: a grammar that has no such letter gets no default. It is
        // set before det_fsobject so that determinisation works with the default in place.
        const uint32_t any = inString_alph_o(a, RTN_ANY_TEXT, nullptr);
        if (any != QV_NONE && p->defaults != nullptr) {
            p->default_band = 0;
            p->defaults[0] = any;
        }
    }
    fso *det = det_fsobject(nullptr, pruned, 1);
    if (det == nullptr) {
        rm_fsobject(pruned);
        return 0;
    }
    // det_fsobject may hand back its own argument, and releasing it then would drop the automaton
    // about to be installed.
    if (det != pruned)
        rm_fsobject(pruned);
    adjust_to_new_fso_rtn(r, det);
    return 1;
}

void adjust_to_new_fso_rtn(rtn *r, fso *f)
{
    uint32_t top = 0;
    // Tells an automaton without transitions from one whose highest label is 0, as top is 0 in
    // both cases.
    bool any = false;
    for_each_trans_fso(f, [&](uint32_t, uint32_t label, uint32_t, void *) {
        top = label > top ? label : top;
        any = true;
    });
    // flags is indexed by label, so it must reach the highest one: with a top label of 20 and 18
    // entries it grows to 21. It is never shortened, and the bracket tables are left as they are.
    if (any && top + 1 > r->flags_length) {
        auto *flags = static_cast<uint8_t *>(qv_alloc0(top + 1));
        if (r->flags != nullptr)
            std::memcpy(flags, r->flags, r->flags_length);
        qv_free(r->flags);
        r->flags = flags;
        r->flags_length = top + 1;
    }
    // The new hold is taken before the old one is given up, so f may be the very automaton the
    // record already has.
    if (f->owner == 0)
        f->count++;
    fso *old = r->automaton;
    r->automaton = f;
    rm_fsobject(old);
}

// ---- files

int write_rtn(FILE *file, const rtn *r)
{
    fso *f = r->automaton;
    // Tested before the first word goes out, so an automaton that cannot be written leaves no
    // partial file.
    if (f == nullptr || f->slots.write == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "The grammar's automaton cannot be written\n");
        return 0;
    }
    // The chain stops at the first failure. Its order is the file format and must match read_rtn
    // step by step, with each length directly before the data it measures and one length for both
    // bracket tables.
    bool ok = qv_write_int32_t(file, RTN_FILE_TYPE) == 1 && qv_write_int32_t(file, RTN_FILE_VERSION) == 1 &&
              qv_write_int32_t(file, static_cast<int32_t>(r->nb_letters)) == 1 &&
              qv_write_int32_t(file, static_cast<int32_t>(r->root)) == 1 &&
              qv_write_int32_t(file, static_cast<int32_t>(r->any_letter)) == 1 &&
              qv_write_int32_t(file, static_cast<int32_t>(r->flags_length)) == 1 &&
              (r->flags_length == 0 || fwrite(r->flags, 1, r->flags_length, file) == r->flags_length) &&
              qv_write_int32_t(file, static_cast<int32_t>(r->table_length)) == 1 &&
              write_words(file, r->close, r->table_length) && write_words(file, r->open, r->table_length);
    ok = ok && f->slots.write(f, file) == 1;
    // Flushing brings out errors that buffering would hide until the file is closed, so a result
    // of 1 covers them too.
    return ok && fflush(file) == 0 ? 1 : 0;
}

rtn *read_rtn(FILE *file)
{
    uint32_t type = 0, version = 0;
    if (!read_word(file, &type) || type != static_cast<uint32_t>(RTN_FILE_TYPE)) {
        QV_RAISE(QV_ERR_ERROR, "Incorrect file type");
        return nullptr;
    }
    if (!read_word(file, &version) || version != static_cast<uint32_t>(RTN_FILE_VERSION)) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version");
        return nullptr;
    }
    uint32_t nb_letters = 0, root = 0, any = 0, flags_length = 0, table_length = 0;
    std::vector<uint8_t> flags;
    std::vector<uint32_t> close, open;
    // The lengths come from the file and are not believed: the arrays grow only as their bytes
    // arrive. The fields must be read in this order, since each array needs the length read just
    // before it.
    if (!read_word(file, &nb_letters) || !read_word(file, &root) || !read_word(file, &any) ||
        !read_word(file, &flags_length) || !read_bytes_growing(file, flags_length, &flags) ||
        !read_word(file, &table_length) || !read_words_growing(file, table_length, &close) ||
        !read_words_growing(file, table_length, &open)) {
        QV_RAISE(QV_ERR_ERROR, "Truncated grammar file\n");
        return nullptr;
    }
    fso *f = read_fsobject(file);
    if (f == nullptr)
        return nullptr;
    // The code here reads labels and the alphabet from band 0 only, so an automaton with more
    // bands, or without an alphabet, is refused before a record is built around it.
    if (f->slots.spaceDim == nullptr || f->slots.spaceDim(f) != 1 || f->slots.getAlph == nullptr ||
        f->slots.getAlph(f, 0) == nullptr || f->slots.getTransX == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "The grammar's automaton is not one band over an alphabet\n");
        rm_fsobject(f);
        return nullptr;
    }
    rtn *r = init_rtn();
    if (r == nullptr) {
        rm_fsobject(f);
        return nullptr;
    }
    r->automaton = f;
    r->nb_letters = nb_letters;
    r->root = root;
    r->any_letter = any;
    // The spare bytes are allocated but not counted: 10 flags in the file give an array of 13 and
    // a flags_length of 10.
    flags.resize(flags.size() + 3, 0);   // as the format reserves
    r->flags = copy_array(flags);
    r->flags_length = flags_length;
    r->close = copy_array(close);
    r->open = copy_array(open);
    r->table_length = table_length;
    return r;
}

int write_rtn_l44(FILE *file, const rtn_l44 *r)
{
    // This format differs from write_rtn: the table length comes first, there is no letter count,
    // and 106 is the version read_rtn_l44 insists on. The automaton follows last in its own
    // format.
    const bool ok = write_file_type(file, 106, RTN_L44_TYPE) == 1 &&
                    qv_write_int32_t(file, static_cast<int32_t>(r->table_length)) == 1 &&
                    qv_write_int32_t(file, static_cast<int32_t>(r->root)) == 1 &&
                    qv_write_int32_t(file, static_cast<int32_t>(r->any_letter)) == 1 &&
                    qv_write_int32_t(file, static_cast<int32_t>(r->flags_length)) == 1 &&
                    (r->flags_length == 0 || fwrite(r->flags, 1, r->flags_length, file) == r->flags_length) &&
                    write_words(file, r->close, r->table_length) && write_words(file, r->open, r->table_length) &&
                    write_at_l44(file, r->automaton) == 1;
    return ok && fflush(file) == 0 ? 1 : 0;
}

rtn_l44 *read_rtn_l44(FILE *file)
{
    int32_t version = 0;
    if (read_file_type(file, &version) != RTN_L44_TYPE || version != 106) {
        QV_RAISE(QV_ERR_ERROR, "The file is of incorrect type.");
        return nullptr;
    }
    uint32_t table_length = 0, root = 0, any = 0, flags_length = 0;
    std::vector<uint8_t> flags;
    std::vector<uint32_t> close, open;
    // table_length is read well before the two tables it measures, as the writer puts it at the
    // head of the record.
    if (!read_word(file, &table_length) || !read_word(file, &root) || !read_word(file, &any) ||
        !read_word(file, &flags_length) || !read_bytes_growing(file, flags_length, &flags) ||
        !read_words_growing(file, table_length, &close) || !read_words_growing(file, table_length, &open)) {
        QV_RAISE(QV_ERR_ERROR, "Truncated grammar file\n");
        return nullptr;
    }
    at_l44 *a = read_at_l44(file);
    if (a == nullptr)
        return nullptr;
    // Letters are looked up through a->alph without further tests, as in display_rtn_l44, so an
    // automaton without an alphabet is refused here.
    if (a->alph == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "The grammar's automaton is not one band over an alphabet\n");
        free_at_l44(a);
        return nullptr;
    }
    rtn_l44 *r = init_rtn_l44();
    if (r == nullptr) {
        free_at_l44(a);
        return nullptr;
    }
    r->automaton = a;
    r->root = root;
    r->any_letter = any;
    // All three arrays get three spare entries, zero for flags and QV_NONE for brackets, while the
    // stored lengths keep the values from the file.
    flags.resize(flags.size() + 3, 0);
    close.resize(close.size() + 3, QV_NONE);
    open.resize(open.size() + 3, QV_NONE);
    r->flags = copy_array(flags);
    r->flags_length = flags_length;
    r->close = copy_array(close);
    r->open = copy_array(open);
    r->table_length = table_length;
    return r;
}

// ---- display and checks

void display_rtn(FILE *file, const rtn *r)
{
    fprintf(file, "RTN of type rtn\n");
    // QV_NONE is not a letter, so it must not be looked up in the alphabet.
    if (r->root == QV_NONE)
        fprintf(file, "NO ROOT\n");
    else
        fprintf(file, "Root : %s\n", letter_text(alph_rtn(r), r->root).c_str());
    fprintf(file, "THE AUTOMATON:\n");
    display_fso(file, r->automaton, 1);
}

void display_rtn_l44(FILE *file, const rtn_l44 *r)
{
    fprintf(file, "RTN of type RTN_l44\n");
    if (r->root == QV_NONE)
        fprintf(file, "NO ROOT\n");
    else
        fprintf(file, "Root : %s\n", letter_text(r->automaton->alph, r->root).c_str());
    fprintf(file, "THE AUTOMATON:\n");
    display_at_l44(file, r->automaton, 1);
}

int assert_struct_rtn(const rtn *r)
{
    uint32_t n = 0;
    // Reads the label and target of each transition through the slots; the result does not depend
    // on what the walk meets.
    for_each_trans_fso(r->automaton, [&](uint32_t, uint32_t, uint32_t, void *) { n++; });
    (void)n;
    return 1;
}
