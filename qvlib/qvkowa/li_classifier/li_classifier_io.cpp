// The stored block of a rule-language classifier, in its nine layouts. There is no file of
// its own: rule-set writers call write_li_classifier on their open stream.
//
// Every layout (little-endian int32 unless said; 100000000 = absent):
//   9283749, layout, TOK, SENT, POS, FPAT(P), FSO(A1), [9: FSO(A2)]
// An optional object is its marker and the object in its own format, or 100000000:
//   TOK 8872393, SENT and PARA 9238743, POS 430240, FPAT 23984738, FSO 543, UHT 304543,
//   CASE_SEM 230983, PRIO 982738, CASE_MAP 442112.
// Then, per layout:
//   1    FPAT(X); if P|A1|X: NAMES, and if X|A1: ESETS-RAW, ENTRIES
//   2,3  FPAT(X); if P|A1|X: NAMES, [if X|A1: ESETS-RAW, ENTRIES, MAP-OPT(X)], MAP-OPT(P);
//        3: then UHT
//   4-9  FPAT(X), FPAT(LP), FPAT(LX), CIS; if any phrase matcher or automaton: NAMES;
//        if X|A1|LX|[9: A2]: ESETS, ENTRIES (5+: with its coreference block), map(X),
//        map(LX); then map(P), map(LP), UHT, PARA, CASE_SEM; 6+: PRIO; 7+: TEMPLATES;
//        8+: CASE_MAP. Maps are MAP-RAW at 4-6, MAP at 7-9; coreference COREF-RAW at 5-6,
//        COREF at 7-9.
// The data blocks are drawn above their writers below.
#include <cstring>
#include <vector>

#include "qvcjk/u_htagger/u_htagger.h"
#include "qvcjk/u_htagger/u_htagger_file.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvkowa/li_classifier/li_classifier.h"
#include "qvltk/fpat.h"
#include "qvltk/sentence_tkzo.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/common_options.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/static_d_strings.h"
#include "qvstd/static_dl2_tab.h"
#include "qvtag/htagger/htagger.h"
#include "qvtag/htagger/htagger_file.h"
#include "qvtkzo/case.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/case_mapping.h"
#include "zade/hash_long.h"

namespace {

constexpr const char *kModule = "VXQV.qvkowa.li_classifier.li_classifier";
const char kWhat[] = "rule-language classifier";

constexpr int32_t NONE = static_cast<int32_t>(QV_NONE);
constexpr int32_t MARK_TOK = 8872393;
constexpr int32_t MARK_SENT = 9238743;
constexpr int32_t MARK_POS = 430240;
constexpr int32_t MARK_FPAT = 23984738;
constexpr int32_t MARK_FSO = 543;
constexpr int32_t MARK_UHT = 304543;
constexpr int32_t MARK_PARA = 9238743;
constexpr int32_t MARK_CASE_SEM = 230983;
constexpr int32_t MARK_PRIO = 982738;
constexpr int32_t MARK_CASE_MAP = 442112;

// Compatibility dates at which each layout stopped being written (layout_for_date):
//   20090303: 2 adds the match-id maps        20090515: 3 adds the Unicode tagger
//   20100105: 4 adds the lower-cased matchers, case-insensitive concepts, the paragraph
//             tokenizer and the case semantic
//   20100325: 5 adds coreference flags        20100506: 6 adds priorities
//   20100511: 7 adds REGEX templates and absent-marked maps
//   20100616: 8 adds the case mapping         20110418: 9 adds the second automaton
struct dated_layout {
    uint32_t before;
    int32_t layout;
};
constexpr dated_layout kLayouts[] = {
    {20090303, 1}, {20090515, 2}, {20100105, 3}, {20100325, 4},
    {20100506, 5}, {20100511, 6}, {20100616, 7}, {20110418, 8},
};

// ---------------------------------------------------------------------------------------
// Writing

struct writer {
    FILE *file;
    int32_t layout;
    bool ok = true;

    void word(int32_t v) { ok = ok && qv_write_int32_t(file, v) == 1; }
    void words(const void *values, uint32_t n)
    {
        if (n == 0)
            return;
        if (values == nullptr) {
            for (uint32_t i = 0; i < n; i++)
                word(0);
            return;
        }
        ok = ok && qv_write_int32_array(file, static_cast<const int32_t *>(values), n) == n;
    }
    void bytes(const char *values, uint32_t n)
    {
        if (n == 0)
            return;
        ok = ok && values != nullptr && fwrite(values, 1, n, file) == n;
    }
    // A marked optional object: the marker and the object's own writer, or the absence.
    template <typename T, typename Write> void object(int32_t marker, T *o, Write write)
    {
        if (o == nullptr) {
            word(NONE);
            return;
        }
        word(marker);
        ok = ok && write(file, o) == 1;
    }
};

bool absent(uint32_t count) { return count == 0 || count == QV_NONE; }

// CIS: count, hash_long of ids, suffix (length + 1 bytes) when there are case-insensitive
// concepts; else 100000000.
void write_cis(writer &w, const li_classifier *c)
{
    if (c->nb_cis_concepts == 0) {
        w.word(NONE);
        return;
    }
    w.word(static_cast<int32_t>(c->nb_cis_concepts));
    hash_long *empty = c->cis_concepts == nullptr ? init_hash_long(1) : nullptr;
    d_string *no_suffix = c->cis_suffix == nullptr ? init_d_string(1) : nullptr;
    w.ok = w.ok && (empty != nullptr || c->cis_concepts != nullptr) &&
           write_hash_long(w.file, c->cis_concepts != nullptr ? c->cis_concepts : empty) == 1;
    w.ok = w.ok && (no_suffix != nullptr || c->cis_suffix != nullptr) &&
           write_d_string_2(w.file, c->cis_suffix != nullptr ? c->cis_suffix : no_suffix, 0) == 1;
    free_hash_long(empty);
    free_d_string(no_suffix);
}

// A frozen table that may be missing in memory is written as an empty one.
void write_table(writer &w, const static_d_strings *t)
{
    static_d_strings *empty = t == nullptr ? init_static_d_strings() : nullptr;
    w.ok = w.ok && (t != nullptr || empty != nullptr) && write_static_d_strings(w.file, t != nullptr ? t : empty) == 1;
    rm_static_d_strings(empty, 0);
}

void write_table(writer &w, const static_dl2_tab *t)
{
    static_dl2_tab *empty = t == nullptr ? init_static_dl2_tab() : nullptr;
    w.ok = w.ok && (t != nullptr || empty != nullptr) && write_static_dl2_tab(w.file, t != nullptr ? t : empty) == 1;
    rm_static_dl2_tab(empty, 0);
}

// NAMES: n, the names (static strings), the set count, [the sizes and the sets when not 0].
void write_names(writer &w, const li_classifier *c)
{
    w.word(static_cast<int32_t>(c->nb_concepts));
    write_table(w, c->concept_names);
    w.word(static_cast<int32_t>(c->nb_concept_sets));
    if (c->nb_concept_sets != 0) {
        w.words(c->concept_set_sizes, c->nb_concept_sets);
        write_table(w, c->concept_sets);
    }
}

// ESETS-RAW: count, sizes, sets, always. ESETS: the same, or 100000000 for no set.
void write_entry_sets(writer &w, const li_classifier *c, bool raw)
{
    if (!raw && c->nb_entry_sets == 0) {
        w.word(NONE);
        return;
    }
    w.word(static_cast<int32_t>(c->nb_entry_sets));
    w.words(c->entry_set_sizes, c->nb_entry_sets);
    write_table(w, c->entry_sets);
}

// ENTRIES: E; when E is not 0: E concepts, E export counts, E record positions, R and R
// records, S and S string bytes, then (5+) the coreference block.
//   COREF-RAW: E flag positions; the flag count and bytes, or 100000000.
//   COREF:     E and E positions, or 100000000; the flag count and bytes, or 100000000.
void write_entries(writer &w, const li_classifier *c)
{
    const uint32_t e = c->nb_export_entries;
    w.word(static_cast<int32_t>(e));
    if (e == 0)
        return;
    w.words(c->entry_concepts, e);
    w.words(c->entry_export_counts, e);
    w.words(c->entry_export_starts, e);
    w.word(static_cast<int32_t>(c->export_records_count));
    w.words(c->export_records, c->export_records_count);
    w.word(static_cast<int32_t>(c->export_strings_length));
    w.bytes(c->export_strings, c->export_strings_length);
    if (w.layout < 5)
        return;
    const bool flags = !absent(c->coref_flags_length) && c->coref_flags != nullptr;
    if (w.layout <= 6) {
        if (c->coref_starts != nullptr)
            w.words(c->coref_starts, e);
        else
            for (uint32_t i = 0; i < e; i++)
                w.word(NONE);
    } else if (c->coref_starts != nullptr) {
        w.word(static_cast<int32_t>(e));
        w.words(c->coref_starts, e);
    } else {
        w.word(NONE);
    }
    if (flags) {
        w.word(static_cast<int32_t>(c->coref_flags_length));
        w.bytes(c->coref_flags, c->coref_flags_length);
    } else {
        w.word(NONE);
    }
}

// A match-id map: MAP-OPT (2, 3) 100000000 or count and values; MAP-RAW (4-6) the count as
// it is and values when neither 0 nor 100000000; MAP (7-9) count and values, or 100000000.
void write_map(writer &w, uint32_t count, const int32_t *map)
{
    if (w.layout <= 3) {
        w.word(static_cast<int32_t>(count));
        if (count != QV_NONE)
            w.words(map, count);
    } else if (w.layout <= 6) {
        w.word(static_cast<int32_t>(count));
        if (!absent(count))
            w.words(map, count);
    } else if (!absent(count)) {
        w.word(static_cast<int32_t>(count));
        w.words(map, count);
    } else {
        w.word(NONE);
    }
}

// TEMPLATES: n, n positions, byte count and bytes; or 100000000.
void write_templates(writer &w, const li_classifier *c)
{
    if (absent(c->nb_templates)) {
        w.word(NONE);
        return;
    }
    w.word(static_cast<int32_t>(c->nb_templates));
    w.words(c->template_starts, c->nb_templates);
    w.word(static_cast<int32_t>(c->templates_length));
    w.bytes(c->templates, c->templates_length);
}

int write_fpat_const(FILE *f, fpat *m) { return write_fpat(f, m); }
int write_fso_const(FILE *f, fso *a) { return write_fso_stream(f, a); }
int write_tokenizer_const(FILE *f, tokenizer_o *t) { return write_tokenizer_o(t, f); }

}  // namespace

int32_t layout_for_date_li_classifier(uint32_t date)
{
    if (date == 0)
        return LI_CLASSIFIER_LAST_LAYOUT;
    for (const dated_layout &d : kLayouts)
        if (date < d.before)
            return d.layout;
    return LI_CLASSIFIER_LAST_LAYOUT;
}

int write_layout_li_classifier(FILE *file, const li_classifier *c, int32_t layout)
{
    if (file == nullptr || c == nullptr || layout < 1 || layout > LI_CLASSIFIER_LAST_LAYOUT)
        return 0;
    writer w{file, layout};
    w.word(LI_CLASSIFIER_TYPE);
    w.word(layout);
    w.object(MARK_TOK, c->tokenizer, write_tokenizer_const);
    w.object(MARK_SENT, c->sentence_tokenizer, write_sentence_tkzo);
    w.object(MARK_POS, c->tagger, write_htagger);
    w.object(MARK_FPAT, c->plain, write_fpat_const);
    w.object(MARK_FSO, c->regex, write_fso_const);
    const bool a2 = layout >= 9 && c->lower_regex != nullptr;
    if (layout >= 9)
        w.object(MARK_FSO, c->lower_regex, write_fso_const);
    w.object(MARK_FPAT, c->exports, write_fpat_const);
    if (layout <= 3) {
        if (c->plain != nullptr || c->regex != nullptr || c->exports != nullptr) {
            write_names(w, c);
            if (c->exports != nullptr || c->regex != nullptr) {
                write_entry_sets(w, c, true);
                write_entries(w, c);
                if (layout >= 2)
                    write_map(w, c->export_map_count, c->export_map);
            }
            if (layout >= 2)
                write_map(w, c->plain_map_count, c->plain_map);
        }
        if (layout == 3)
            w.object(MARK_UHT, c->u_tagger, write_u_htagger);
        return w.ok ? 1 : 0;
    }
    w.object(MARK_FPAT, c->lower_plain, write_fpat_const);
    w.object(MARK_FPAT, c->lower_exports, write_fpat_const);
    write_cis(w, c);
    if (c->plain != nullptr || c->regex != nullptr || c->exports != nullptr || c->lower_plain != nullptr ||
        c->lower_exports != nullptr || a2)
        write_names(w, c);
    if (c->exports != nullptr || c->regex != nullptr || c->lower_exports != nullptr || a2) {
        write_entry_sets(w, c, false);
        write_entries(w, c);
        write_map(w, c->export_map_count, c->export_map);
        write_map(w, c->lower_export_map_count, c->lower_export_map);
    }
    write_map(w, c->plain_map_count, c->plain_map);
    write_map(w, c->lower_plain_map_count, c->lower_plain_map);
    w.object(MARK_UHT, c->u_tagger, write_u_htagger);
    w.object(MARK_PARA, c->paragraph_tokenizer, write_sentence_tkzo);
    w.object(MARK_CASE_SEM, c->case_semantic, write_case_semantic);
    if (layout >= 6)
        w.object(MARK_PRIO, c->priorities, write_hash_long);
    if (layout >= 7)
        write_templates(w, c);
    if (layout >= 8)
        w.object(MARK_CASE_MAP, c->case_mapping, write_case_mapping);
    return w.ok ? 1 : 0;
}

int write_li_classifier(FILE *file, const li_classifier *c)
{
    return write_layout_li_classifier(file, c, layout_for_date_li_classifier(
                                                   static_cast<uint32_t>(get_qv_write_time_stamp())));
}

// ---------------------------------------------------------------------------------------
// Reading

namespace {

struct reader {
    FILE *file;
    int32_t layout = 0;
    bool ok = true;

    int32_t word()
    {
        int32_t v = 0;
        if (ok && qv_try_read_int32_t(file, &v) != 1) {
            ok = false;
            QV_RAISE_AT(kModule, __LINE__, "read_li_classifier", "Truncated %s\n", kWhat);
        }
        return ok ? v : 0;
    }
    // A count read from the stream, weighed against what the stream still holds.
    bool room(uint64_t count, uint64_t width)
    {
        ok = ok && qv_check_remaining_bytes(file, count * width, kWhat) == 1;
        return ok;
    }
    template <typename T> T *array(uint32_t n)
    {
        if (!ok || n == 0 || !room(n, sizeof(T)))
            return nullptr;
        auto *a = static_cast<T *>(qv_alloc(static_cast<uint64_t>(n) * sizeof(T)));
        if (a == nullptr) {
            ok = false;
            return nullptr;
        }
        if (fread(a, sizeof(T), n, file) != n) {
            qv_free(a);
            ok = false;
            QV_RAISE_AT(kModule, __LINE__, "read_li_classifier", "Truncated %s\n", kWhat);
            return nullptr;
        }
        return a;
    }
    // A marked optional object: the marker, the object from its reader (taking one use), or
    // 100000000. Any other word is a damaged block: the rest of the stream cannot be placed.
    template <typename T, typename Read, typename Use>
    T *object(int32_t marker, const char *block, Read read, Use use)
    {
        const int32_t m = word();
        if (!ok || m == NONE)
            return nullptr;
        if (m != marker) {
            ok = false;
            QV_RAISE_AT(kModule, __LINE__, "read_li_classifier", "Incorrect marker %d for the %s block\n", m, block);
            return nullptr;
        }
        T *o = read(file);
        if (o == nullptr) {
            ok = false;
            return nullptr;
        }
        use(o);
        return o;
    }
    void stop() { ok = false; }
    void fail(const char *reason)
    {
        if (ok)
            QV_RAISE_AT(kModule, __LINE__, "read_li_classifier", "Corrupt %s: %s\n", kWhat, reason);
        ok = false;
    }
};

// Counts on disk are int32; the arrays' own reads check them against the stream.
uint32_t count_of(int32_t v) { return static_cast<uint32_t>(v); }

// A set's stored size is what its callers iterate: it must not run past the set's row.
bool sizes_fit_rows(const int32_t *sizes, uint32_t n, const static_dl2_tab *rows)
{
    for (uint32_t i = 0; i < n; i++)
        if (static_cast<uint32_t>(sizes[i]) > get_row_size_static_dl2_tab(rows, i))
            return false;
    return true;
}

void read_names(reader &r, li_classifier *c)
{
    c->nb_concepts = count_of(r.word());
    if (!r.ok)
        return;
    c->concept_names = read_static_d_strings(r.file);
    if (c->concept_names == nullptr)
        return r.stop();   // its reader has raised
    c->concept_names->count++;
    if (c->concept_names->nb_strings != c->nb_concepts)
        return r.fail("concept count");
    c->nb_concept_sets = count_of(r.word());
    if (!r.ok || c->nb_concept_sets == 0)
        return;
    c->concept_set_sizes = r.array<int32_t>(c->nb_concept_sets);
    if (!r.ok)
        return;
    c->concept_sets = read_static_dl2_tab(r.file);
    if (c->concept_sets == nullptr)
        return r.stop();   // its reader has raised
    c->concept_sets->count++;
    if (c->concept_sets->nb_rows < c->nb_concept_sets)
        return r.fail("concept set count");
    if (!sizes_fit_rows(c->concept_set_sizes, c->nb_concept_sets, c->concept_sets))
        return r.fail("concept set size");
}

void read_entry_sets(reader &r, li_classifier *c, bool raw)
{
    const int32_t n = r.word();
    if (!r.ok || (!raw && n == NONE))
        return;
    c->nb_entry_sets = count_of(n);
    c->entry_set_sizes = r.array<int32_t>(c->nb_entry_sets);
    if (!r.ok)
        return;
    c->entry_sets = read_static_dl2_tab(r.file);
    if (c->entry_sets == nullptr)
        return r.stop();   // its reader has raised
    c->entry_sets->count++;
    if (c->entry_sets->nb_rows < c->nb_entry_sets)
        return r.fail("entry set count");
    if (!sizes_fit_rows(c->entry_set_sizes, c->nb_entry_sets, c->entry_sets))
        return r.fail("entry set size");
}

void read_entries(reader &r, li_classifier *c)
{
    const uint32_t e = count_of(r.word());
    if (!r.ok || e == 0)
        return;
    c->nb_export_entries = e;
    c->entry_concepts = r.array<int32_t>(e);
    c->entry_export_counts = r.array<int32_t>(e);
    c->entry_export_starts = r.array<int32_t>(e);
    c->export_records_count = count_of(r.word());
    c->export_records = r.array<uint32_t>(c->export_records_count);
    c->export_strings_length = count_of(r.word());
    c->export_strings = r.array<char>(c->export_strings_length);
    if (!r.ok)
        return;
    // An entry's exports are records of at least three numbers from its first one on, so a
    // count no record array can hold is damage, not a loop for the callers to run.
    for (uint32_t i = 0; i < e; i++) {
        const uint64_t n = static_cast<uint32_t>(c->entry_export_counts[i]);
        const uint64_t at = static_cast<uint32_t>(c->entry_export_starts[i]);
        if (n != 0 && (at >= c->export_records_count || 3 * n > c->export_records_count - at))
            return r.fail("export count");
    }
    if (r.layout < 5)
        return;
    if (r.layout <= 6) {
        c->coref_starts = r.array<uint32_t>(e);
    } else {
        const int32_t n = r.word();
        if (r.ok && n != NONE) {
            if (count_of(n) != e)
                return r.fail("coreference count");
            c->coref_starts = r.array<uint32_t>(e);
        }
    }
    const int32_t flags = r.word();
    if (!r.ok || flags == NONE)
        return;
    c->coref_flags_length = count_of(flags);
    c->coref_flags = r.array<char>(c->coref_flags_length);
}

void read_map(reader &r, uint32_t *count, int32_t **map)
{
    const uint32_t n = count_of(r.word());
    if (!r.ok)
        return;
    if (r.layout <= 3) {
        *count = n;
        if (n != QV_NONE)
            *map = r.array<int32_t>(n);
    } else if (r.layout <= 6) {
        *count = n;
        if (!absent(n))
            *map = r.array<int32_t>(n);
    } else if (n == QV_NONE) {
        *count = QV_NONE;
    } else if (n == 0) {
        r.fail("empty match-id map");
    } else {
        *count = n;
        *map = r.array<int32_t>(n);
    }
}

void read_cis(reader &r, li_classifier *c)
{
    const int32_t n = r.word();
    if (!r.ok || n == NONE)
        return;
    c->nb_cis_concepts = count_of(n);
    c->cis_concepts = read_hash_long(r.file);
    if (c->cis_concepts == nullptr)
        return r.stop();   // its reader has raised
    c->cis_concepts->count++;
    c->cis_suffix = read_d_string(r.file);
    if (c->cis_suffix == nullptr)
        return r.stop();   // its reader has raised
}

void read_templates(reader &r, li_classifier *c)
{
    const int32_t n = r.word();
    if (!r.ok || n == NONE)
        return;
    c->nb_templates = count_of(n);
    c->template_starts = r.array<uint32_t>(c->nb_templates);
    c->templates_length = count_of(r.word());
    c->templates = r.array<char>(c->templates_length);
}

template <typename T> void use_count(T *o) { o->count++; }
void use_fpat(fpat *m) { m->top.count++; }
void use_u_htagger(u_htagger *t) { t->use_count++; }
fso *read_fso_block(FILE *f) { return read_fsobject(f); }
tokenizer_o *read_tokenizer_block(FILE *f) { return read_tokenizer_o(f); }

void read_body(reader &r, li_classifier *c)
{
    c->tokenizer = r.object<tokenizer_o>(MARK_TOK, "tokenizer", read_tokenizer_block, use_count<tokenizer_o>);
    c->sentence_tokenizer =
        r.object<sentence_tkzo>(MARK_SENT, "sentence tokenizer", read_sentence_tkzo, use_count<sentence_tkzo>);
    c->tagger = r.object<htagger>(MARK_POS, "tagger", read_htagger, use_count<htagger>);
    c->plain = r.object<fpat>(MARK_FPAT, "phrase matcher", read_fpat, use_fpat);
    c->regex = r.object<fso>(MARK_FSO, "automaton", read_fso_block, use_count<fso>);
    if (r.layout >= 9)
        c->lower_regex = r.object<fso>(MARK_FSO, "automaton", read_fso_block, use_count<fso>);
    c->exports = r.object<fpat>(MARK_FPAT, "phrase matcher", read_fpat, use_fpat);
    if (!r.ok)
        return;
    if (r.layout <= 3) {
        if (c->plain != nullptr || c->regex != nullptr || c->exports != nullptr) {
            read_names(r, c);
            if (r.ok && (c->exports != nullptr || c->regex != nullptr)) {
                read_entry_sets(r, c, true);
                read_entries(r, c);
                if (r.layout >= 2)
                    read_map(r, &c->export_map_count, &c->export_map);
            }
            if (r.ok && r.layout >= 2)
                read_map(r, &c->plain_map_count, &c->plain_map);
        }
        if (r.ok && r.layout == 3)
            c->u_tagger = r.object<u_htagger>(MARK_UHT, "Unicode tagger", read_u_htagger, use_u_htagger);
        return;
    }
    c->lower_plain = r.object<fpat>(MARK_FPAT, "phrase matcher", read_fpat, use_fpat);
    c->lower_exports = r.object<fpat>(MARK_FPAT, "phrase matcher", read_fpat, use_fpat);
    read_cis(r, c);
    if (!r.ok)
        return;
    const bool a2 = c->lower_regex != nullptr;
    if (c->plain != nullptr || c->regex != nullptr || c->exports != nullptr || c->lower_plain != nullptr ||
        c->lower_exports != nullptr || a2)
        read_names(r, c);
    if (r.ok && (c->exports != nullptr || c->regex != nullptr || c->lower_exports != nullptr || a2)) {
        read_entry_sets(r, c, false);
        read_entries(r, c);
        read_map(r, &c->export_map_count, &c->export_map);
        read_map(r, &c->lower_export_map_count, &c->lower_export_map);
    }
    read_map(r, &c->plain_map_count, &c->plain_map);
    read_map(r, &c->lower_plain_map_count, &c->lower_plain_map);
    c->u_tagger = r.object<u_htagger>(MARK_UHT, "Unicode tagger", read_u_htagger, use_u_htagger);
    c->paragraph_tokenizer =
        r.object<sentence_tkzo>(MARK_PARA, "paragraph tokenizer", read_sentence_tkzo, use_count<sentence_tkzo>);
    c->case_semantic = r.object<case_semantic>(MARK_CASE_SEM, "case semantic", read_case_semantic,
                                               use_count<case_semantic>);
    if (r.layout >= 6)
        c->priorities = r.object<hash_long>(MARK_PRIO, "priority", read_hash_long, use_count<hash_long>);
    if (r.layout >= 7)
        read_templates(r, c);
    if (r.layout >= 8)
        c->case_mapping =
            r.object<case_mapping>(MARK_CASE_MAP, "case mapping", read_case_mapping, use_count<case_mapping>);
}

}  // namespace

li_classifier *read_li_classifier(FILE *file)
{
    if (file == nullptr)
        return nullptr;
    reader r{file};
    const int32_t type = r.word();
    if (!r.ok)
        return nullptr;
    if (type != LI_CLASSIFIER_TYPE) {
        QV_RAISE_AT(kModule, __LINE__, "read_li_classifier", "Incorrect file type\n");
        return nullptr;
    }
    r.layout = r.word();
    if (!r.ok)
        return nullptr;
    if (r.layout < 1 || r.layout > LI_CLASSIFIER_LAST_LAYOUT) {
        QV_RAISE_AT(kModule, __LINE__, "read_li_classifier", "Unknown version\n");
        return nullptr;
    }
    li_classifier *c = init_li_classifier();
    if (c == nullptr)
        return nullptr;
    read_body(r, c);
    if (!r.ok) {
        rm_li_classifier(c, 0);
        return nullptr;
    }
    return c;
}
