// Phrase matcher files: the record in its ten layouts, and the readable dump.
//
// Record layout, versions 7 to 10 (little-endian int32 unless said):
//   23984738, version
//   1 and the forward automaton (its tag and body), or 0
//   single_words
//   when single_words is 0: fail_count, fail_count values; 1 and the reversed automaton, or 0
//   grammar block: 0, or 1, gram_none, symbol alphabet, grammar automaton, sym_count,
//     sym_count bytes closes, sym_count bytes opens, sym_count nonterminals, out_first_count
//     and values, out_lists_count and values, gram_state_count and three tables of that
//     many values, gram_text_len and bytes
//   230983 and the case-semantics table, or 100000000
//   8872393 and the tokenizer (its tag and body), or 100000000
//   7763782 and the information table, or 100000000
//   case_insensitive
//   member_count; per member 23984738 and its whole record (100000000 for a missing one)
//   v8+: char_words_used and 256 bytes, or 0
//   v9+: separator (low byte kept)
//   v10: extra_rows and the 2-D table, or 100000000
// Versions 1 to 6 store both automata bare (no presence word) and fewer fields:
//   1: forward, one failure value per state of forward, reversed, case tag, tokenizer tag
//   2: forward, fail_count and values, reversed, case tag, tokenizer tag
//   3: as 2, then the information tag
//   4: forward, single_words, [failure part and reversed when 0], case, tokenizer, info tags
//   5: as 4 with the grammar block before the case tag
//   6: as 5, then case_insensitive
#include <cstring>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvfs/core/fso_display.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/alph/alph_dispatch.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_info.h"
#include "qvltk/fpat_reader.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/common_options.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "qvstd/static_dl2_tab.h"
#include "qvtkzo/case.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"

namespace {

constexpr int32_t PRESENT = 1;
constexpr uint32_t CHAR_WORDS = 256;
// Unions of unions are legal, but a file nesting them past this is damaged, and following
// it would only exhaust the stack.
constexpr uint32_t MAX_UNION_DEPTH = 64;

const char kIncorrectType[] = "Incorrect file type\n";
const char kUnknownVersion[] = "Unknown version\n";
const char kWhat[] = "phrase matcher";

// Dates at which each layout stopped being written (see version_for_date_fpat).
//   20021114: 2 stores the failure count      20021117: 3 adds the information table
//   20021119: 4 adds word-dictionary matchers 20021126: 5 adds the grammar block
//   20031021: 6 adds case_insensitive         20040321: 7 adds presence words and unions
//   20050302: 8 adds char_words               20070319: 9 adds the separator
//   20101410 (every 2010 date): 10 adds the extra table

// ---------------------------------------------------------------------------------------
// Writing.

// A matcher without a failure table (a word dictionary) falls back to the start state.
int32_t fail_at(const fpat *m, uint32_t state) { return m->fail != nullptr ? get_at_dl_tab(m->fail, state) : 0; }

struct writer {
    FILE *file;
    int32_t version;
    bool ok = true;

    void word(int32_t value) { ok = ok && qv_write_int32_t(file, value) == 1; }
    void words(const int32_t *values, uint32_t count)
    {
        if (count != 0 && values != nullptr)
            ok = ok && qv_write_int32_array(file, values, count) == count;
        else
            for (uint32_t i = 0; i < count; i++)
                word(0);
    }
    void bytes(const uint8_t *values, uint32_t count)
    {
        if (count == 0)
            return;
        if (values != nullptr) {
            ok = ok && fwrite(values, 1, count, file) == count;
        } else {
            for (uint32_t i = 0; i < count && ok; i++)
                ok = fputc(0, file) != EOF;
        }
    }
    void automaton(fso *f) { ok = ok && write_fso_stream(file, f) == 1; }
};

void write_gram_block(writer &w, const fpat *m)
{
    if (m->gram_machine == nullptr) {
        w.word(0);
        return;
    }
    w.word(PRESENT);
    w.word(m->gram_none);
    w.ok = w.ok && write_alph_o(w.file, m->gram_symbols) == 1;
    w.automaton(m->gram_machine);
    w.word(static_cast<int32_t>(m->sym_count));
    w.bytes(m->sym_closes, m->sym_count);
    w.bytes(m->sym_opens, m->sym_count);
    w.words(m->sym_nonterminal, m->sym_count);
    w.word(static_cast<int32_t>(m->out_first_count));
    w.words(m->out_first, m->out_first_count);
    w.word(static_cast<int32_t>(m->out_lists_count));
    w.words(m->out_lists, m->out_lists_count);
    w.word(static_cast<int32_t>(m->gram_state_count));
    w.words(m->gram_tab_a, m->gram_state_count);
    w.words(m->gram_tab_b, m->gram_state_count);
    w.words(m->gram_tab_c, m->gram_state_count);
    w.word(static_cast<int32_t>(m->gram_text_len));
    w.bytes(m->gram_text, m->gram_text_len);
}

void write_fail(writer &w, const fpat *m, bool counted)
{
    // Version 1 stores no count: its reader takes one value per state of forward.
    const uint32_t n = counted ? m->fail_count : m->forward->nb_states;
    if (counted)
        w.word(static_cast<int32_t>(n));
    for (uint32_t i = 0; i < n && w.ok; i++)
        w.word(fail_at(m, i));
}

void write_tagged_parts(writer &w, const fpat *m, bool with_tokenizer, bool with_info)
{
    if (m->case_semantic != nullptr) {
        w.word(FPAT_CASE_MARK);
        w.ok = w.ok && write_case_semantic(w.file, m->case_semantic) == 1;
    } else {
        w.word(FPAT_ABSENT);
    }
    if (m->tokenizer != nullptr && with_tokenizer) {
        w.word(FPAT_TOKENIZER_MARK);
        w.ok = w.ok && write_tokenizer_o(m->tokenizer, w.file) == 1;
    } else {
        w.word(FPAT_ABSENT);
    }
    if (!with_info)
        return;
    if (m->info != nullptr) {
        w.word(FPAT_INFO_MARK);
        w.ok = w.ok && write_fpat_info(w.file, m->info) == 1;
    } else {
        w.word(FPAT_ABSENT);
    }
}

bool write_record(writer &w, const fpat *m, bool with_tokenizer);

void write_old_record(writer &w, const fpat *m)
{
    const int32_t v = w.version;
    w.automaton(m->forward);
    if (v >= 4)
        w.word(m->single_words);
    if (v < 4 || m->single_words == 0) {
        write_fail(w, m, v >= 2);
        w.automaton(m->reversed);
    }
    if (v >= 5)
        write_gram_block(w, m);
    write_tagged_parts(w, m, true, v >= 3);
    if (v >= 6)
        w.word(m->case_insensitive);
}

void write_new_record(writer &w, const fpat *m, bool with_tokenizer)
{
    const int32_t v = w.version;
    if (m->forward != nullptr) {
        w.word(PRESENT);
        w.automaton(m->forward);
    } else {
        w.word(0);
    }
    w.word(m->single_words);
    if (m->single_words == 0) {
        write_fail(w, m, true);
        if (m->reversed != nullptr) {
            w.word(PRESENT);
            w.automaton(m->reversed);
        } else {
            w.word(0);
        }
    }
    write_gram_block(w, m);
    write_tagged_parts(w, m, with_tokenizer, true);
    w.word(m->case_insensitive);
    w.word(static_cast<int32_t>(m->member_count));
    for (uint32_t i = 0; i < m->member_count && w.ok; i++) {
        const fpat *member = m->members != nullptr ? m->members[i] : nullptr;
        if (member == nullptr) {
            w.word(FPAT_ABSENT);
            continue;
        }
        w.word(FPAT_TYPE);
        write_record(w, member, true);   // members keep their tokenizers
    }
    if (v >= 8) {
        if (m->char_words_used != 0 && m->char_words != nullptr) {
            w.word(m->char_words_used);
            w.bytes(m->char_words, CHAR_WORDS);
        } else {
            w.word(0);
        }
    }
    if (v >= 9)
        w.word(m->separator);
    if (v >= 10) {
        if (m->extra_rows != 0 && m->extra != nullptr) {
            w.word(m->extra_rows);
            w.ok = w.ok && write_static_dl2_tab(w.file, m->extra) == 1;
        } else {
            w.word(FPAT_ABSENT);
        }
    }
}

bool write_record(writer &w, const fpat *m, bool with_tokenizer)
{
    // The old layouts have no place for a union or a missing automaton: refuse rather
    // than write a file no reader can take back.
    if (w.version <= 6 &&
        (m->member_count != 0 || m->forward == nullptr || (m->single_words == 0 && m->reversed == nullptr))) {
        QV_RAISE(QV_ERR_ERROR, "A phrase matcher without both automata cannot be written in version %d\n",
                 static_cast<int>(w.version));
        w.ok = false;
        return false;
    }
    // Before version 10 the extra table has no place. A matcher with both automata only
    // carries it, but one without a reversed automaton (the expression kind) needs it: its
    // final types are set numbers and would read back as information numbers.
    if (w.version < 10 && m->extra_rows != 0 && m->extra != nullptr && m->single_words == 0 &&
        m->reversed == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "A phrase matcher with an extra table cannot be written in version %d\n",
                 static_cast<int>(w.version));
        w.ok = false;
        return false;
    }
    w.word(FPAT_TYPE);
    w.word(w.version);
    if (w.version <= 6)
        write_old_record(w, m);
    else
        write_new_record(w, m, with_tokenizer);
    return w.ok;
}

int write_top(FILE *file, fpat *matcher, bool with_tokenizer)
{
    writer w{file, version_for_date_fpat(static_cast<uint32_t>(get_qv_write_time_stamp()))};
    // Leaving the tokenizer out came with version 9; older layouts always hold it.
    return write_record(w, matcher, with_tokenizer || w.version < 9) ? 1 : 0;
}

// ---------------------------------------------------------------------------------------
// Reading. Every count is checked against the bytes left before anything is allocated; a
// record that ends early or names impossible sizes is refused whole.

using reader = fpat_reader;

void read_fail(reader &r, fpat *m, bool counted)
{
    const uint32_t n = counted ? r.count_of(4) : (m->forward != nullptr ? m->forward->nb_states : 0);
    // No count, no table, as the builders leave a matcher without one: callers tell the
    // matcher kinds apart by which tables exist.
    if (!r.ok || n == 0 || !r.room(n, 4))
        return;
    m->fail_count = n;
    m->fail = init_dl_tab(n);
    if (m->fail == nullptr) {
        r.ok = false;
        return;
    }
    for (uint32_t i = 0; i < n && r.ok; i++)
        set_at_dl_tab(m->fail, i, r.word());
}

// Every stored index of the grammar block lands inside its table: each output's list starts
// in out_lists, the last list is ended there, and each symbol is the end mark, the empty
// output or one of the sym_count symbols. Checked once here so matching trusts them.
bool gram_indices_hold(const fpat *m)
{
    for (uint32_t j = 0; j < m->out_first_count; j++)
        if (m->out_first[j] < 0 || static_cast<uint32_t>(m->out_first[j]) >= m->out_lists_count)
            return false;
    if (m->out_lists_count != 0 && m->out_lists[m->out_lists_count - 1] != FPAT_LIST_END)
        return false;
    for (uint32_t k = 0; k < m->out_lists_count; k++) {
        const int32_t symbol = m->out_lists[k];
        if (symbol != FPAT_LIST_END && symbol != m->gram_none &&
            (symbol < 0 || static_cast<uint32_t>(symbol) >= m->sym_count))
            return false;
    }
    return true;
}

void read_gram_block(reader &r, fpat *m)
{
    if (r.word() != PRESENT || !r.ok)
        return;
    m->gram_none = r.word();
    if (!r.ok)
        return;
    m->gram_symbols = fsz_read_alph_o(r.file);
    if (m->gram_symbols == nullptr) {
        r.ok = false;
        return;
    }
    add_count_alph_o(m->gram_symbols);
    m->gram_machine = r.automaton();
    m->sym_count = r.count_of(6);
    if (!r.ok)
        return;
    m->sym_closes = r.array<uint8_t>(m->sym_count);
    m->sym_opens = r.array<uint8_t>(m->sym_count);
    m->sym_nonterminal = r.array<int32_t>(m->sym_count);
    m->out_first_count = r.count_of(4);
    m->out_first = r.array<int32_t>(m->out_first_count);
    m->out_lists_count = r.count_of(4);
    m->out_lists = r.array<int32_t>(m->out_lists_count);
    m->gram_state_count = r.count_of(12);
    m->gram_tab_a = r.array<int32_t>(m->gram_state_count);
    m->gram_tab_b = r.array<int32_t>(m->gram_state_count);
    m->gram_tab_c = r.array<int32_t>(m->gram_state_count);
    m->gram_text_len = r.count_of(1);
    m->gram_text = r.array<uint8_t>(m->gram_text_len, 10);
    if (r.ok && !gram_indices_hold(m)) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt %s: grammar index out of range\n", kWhat);
        r.ok = false;
    }
}

// The case-semantics tag. Version 4 files of the first writers carry a stray word (the
// grammar symbol count, 0) before it; a word that is no tag is taken for it and skipped.
void read_case_part(reader &r, fpat *m, bool stray_allowed)
{
    int32_t tag = r.word();
    if (stray_allowed && r.ok && tag != FPAT_CASE_MARK && tag != FPAT_ABSENT)
        tag = r.word();
    if (!r.ok || tag != FPAT_CASE_MARK)
        return;
    m->case_semantic = read_case_semantic(r.file);
    if (m->case_semantic == nullptr)
        r.ok = false;
    else
        m->case_semantic->count++;
}

void read_tokenizer_part(reader &r, fpat *m)
{
    if (r.word() != FPAT_TOKENIZER_MARK || !r.ok)
        return;
    m->tokenizer = read_tokenizer_o(r.file);
    if (m->tokenizer == nullptr)
        r.ok = false;
    else
        add_count_tokenizer_o(m->tokenizer);
}

void read_info_part(reader &r, fpat *m)
{
    if (r.word() != FPAT_INFO_MARK || !r.ok)
        return;
    m->info = read_fpat_info(r.file);
    if (m->info == nullptr)
        r.ok = false;
    else
        m->info->count++;
}

fpat *read_record(reader &r, uint32_t depth);

void read_old_body(reader &r, fpat *m, int32_t v)
{
    m->forward = r.automaton();
    if (v >= 4)
        m->single_words = r.word();
    if (r.ok && (v < 4 || m->single_words == 0)) {
        read_fail(r, m, v >= 2);
        m->reversed = r.automaton();
    }
    if (v >= 5 && r.ok)
        read_gram_block(r, m);
    read_case_part(r, m, v == 4);
    read_tokenizer_part(r, m);
    if (v >= 3)
        read_info_part(r, m);
    if (v >= 6)
        m->case_insensitive = r.word();
}

void read_new_body(reader &r, fpat *m, int32_t v, uint32_t depth)
{
    if (r.word() == PRESENT && r.ok)
        m->forward = r.automaton();
    m->single_words = r.word();
    if (r.ok && m->single_words == 0) {
        read_fail(r, m, true);
        if (r.word() == PRESENT && r.ok)
            m->reversed = r.automaton();
    }
    if (r.ok)
        read_gram_block(r, m);
    read_case_part(r, m, false);
    read_tokenizer_part(r, m);
    read_info_part(r, m);
    m->case_insensitive = r.word();
    const uint32_t members = r.count_of(4);
    if (members != 0 && r.ok) {
        m->members = static_cast<fpat **>(qv_alloc0(sizeof(fpat *) * members));
        r.ok = m->members != nullptr;
        if (r.ok)
            m->member_count = members;
    }
    for (uint32_t i = 0; i < m->member_count && r.ok; i++) {
        if (r.word() != FPAT_TYPE || !r.ok)
            continue;   // a missing member stays null
        if (depth + 1 >= MAX_UNION_DEPTH) {
            QV_RAISE(QV_ERR_ERROR, "Corrupt %s: unions nested too deeply\n", kWhat);
            r.ok = false;
            break;
        }
        m->members[i] = read_record(r, depth + 1);
        if (m->members[i] == nullptr)
            r.ok = false;
        else
            m->members[i]->top.count = 1;
    }
    if (v >= 8 && r.ok) {
        m->char_words_used = r.word();
        if (m->char_words_used != 0 && r.ok)
            m->char_words = r.array<uint8_t>(CHAR_WORDS);
    }
    if (v >= 9)
        m->separator = static_cast<uint8_t>(r.word());
    if (v >= 10 && r.ok) {
        const int32_t rows = r.word();
        if (rows != FPAT_ABSENT && rows != 0 && r.ok) {
            m->extra = read_static_dl2_tab(r.file);
            if (m->extra == nullptr) {
                // The table's reader is silent about a bad or cut header.
                QV_RAISE(QV_ERR_ERROR, "Corrupt %s: unreadable extra table\n", kWhat);
                r.ok = false;
            } else {
                m->extra->count++;
                m->extra_rows = rows;
            }
        }
    }
}

fpat *read_record(reader &r, uint32_t depth)
{
    const int32_t type = r.word();
    if (!r.ok)
        return nullptr;
    if (type != FPAT_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "%s", kIncorrectType);
        return nullptr;
    }
    const int32_t v = r.word();
    if (!r.ok)
        return nullptr;
    if (v < 1 || v > FPAT_LAST_VERSION) {
        QV_RAISE(QV_ERR_ERROR, "%s", kUnknownVersion);
        return nullptr;
    }
    fpat *m = init_fpat();
    if (m == nullptr)
        return nullptr;
    if (v <= 6)
        read_old_body(r, m, v);
    else
        read_new_body(r, m, v, depth);
    if (!r.ok) {
        rm_fpat(m, 0);
        return nullptr;
    }
    return m;
}

// ---------------------------------------------------------------------------------------
// Dump.

void display_states(FILE *file, fpat *m)
{
    fso *f = m->forward;
    if (f == nullptr || f->slots.getTransX == nullptr || f->slots.firstTransX == nullptr ||
        f->slots.nextTransX == nullptr || f->slots.arrStateX == nullptr || f->slots.stateType == nullptr)
        return;
    const uint32_t dim = f->slots.spaceDim != nullptr && f->slots.spaceDim(f) != 0 ? f->slots.spaceDim(f) : 1;
    std::vector<uint32_t> labels(dim);
    fso_trans_iterator holder(f);
    if (!holder.ok())
        return;
    // Breadth first from the start state: direct-access automata name states by their
    // bases, so states are found by walking rather than counted.
    std::vector<bool> seen(1, true);
    std::vector<uint32_t> queue{0};
    for (size_t head = 0; head < queue.size(); head++) {
        const uint32_t s = queue[head];
        fprintf(file, "[%d,%d,%d] : ", static_cast<int>(s), static_cast<int>(f->slots.stateType(f, s)),
                static_cast<int>(fail_at(m, s)));
        for (void *x = holder.first(s); x != nullptr; x = holder.next()) {
            if (f->slots.labelsX != nullptr)
                f->slots.labelsX(f, labels.data(), x);
            else
                for (uint32_t b = 0; b < dim; b++)
                    labels[b] = f->slots.labelX != nullptr ? f->slots.labelX(f, x, b) : 0;
            fputs("- ", file);
            for (uint32_t b = 0; b < dim; b++)
                fprintf(file, b == 0 ? "%u" : ",%u", labels[b]);
            const uint32_t target = f->slots.arrStateX(f, x);
            fprintf(file, " ->%d,", static_cast<int>(target));
            if (target >= seen.size())
                seen.resize(static_cast<size_t>(target) + 1);
            if (!seen[target]) {
                seen[target] = true;
                queue.push_back(target);
            }
        }
        fputs("\n", file);
    }
}

}  // namespace

int32_t version_for_date_fpat(uint32_t d)
{
    if (d == 0 || d >= 20101410)
        return 10;
    if (d > 20070319)
        return 9;
    if (d > 20050302)
        return 8;
    if (d > 20040321)
        return 7;
    if (d > 20031021)
        return 6;
    if (d > 20021126)
        return 5;
    if (d > 20021119)
        return 4;
    if (d > 20021117)
        return 3;
    if (d >= 20021114)
        return 2;
    return 1;
}

int write_fpat(FILE *file, fpat *matcher) { return write_top(file, matcher, true); }

int write_fpat_without_tkzo(FILE *file, fpat *matcher) { return write_top(file, matcher, false); }

int savef_fpat(FILE *file, fpat *matcher)
{
    if (write_file_type(file, 1, FPAT_TYPE) != 1)
        return 0;
    return write_fpat(file, matcher);
}

int save_fpat(const char *path, fpat *matcher)
{
    FILE *file = fopen(path, "wb");
    if (file == nullptr)
        return 0;
    const int written = savef_fpat(file, matcher);
    // A failed write is reported too: a short file must not pass for a saved one.
    return p_fclose(file) == 0 && written == 1 ? 1 : 0;
}

fpat *read_fpat(FILE *file)
{
    reader r{file, kWhat};
    return read_record(r, 0);
}

fpat *load_fpat(const char *path)
{
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s.\n", path);
        return nullptr;
    }
    if (read_file_type(file, nullptr) != FPAT_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "Incorrect file type in %s.\n", path);
        p_fclose(file);
        return nullptr;
    }
    fpat *matcher = read_fpat(file);
    p_fclose(file);
    return matcher;
}

void display_fpat_internal(FILE *file, fpat *matcher)
{
    if (matcher == nullptr)
        return;
    display_states(file, matcher);
    fputs("Reverse of original fso:\n", file);
    if (matcher->reversed != nullptr)
        display_fso(file, matcher->reversed, 1);
}

void display_fpat(FILE *file, fpat *matcher)
{
    if (matcher == nullptr)
        return;
    if (matcher->member_count == 0) {
        display_fpat_internal(file, matcher);
        return;
    }
    for (uint32_t i = 0; i < matcher->member_count; i++) {
        fprintf(file, "FPAT %d:\n", static_cast<int>(i));
        if (matcher->members != nullptr)
            display_fpat(file, matcher->members[i]);
    }
}

void display_fpat_std(fpat *matcher) { display_fpat(qv_diag_stream(QV_DIAG_OUTPUT), matcher); }
