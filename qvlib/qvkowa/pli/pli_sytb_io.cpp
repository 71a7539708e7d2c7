// pli_sytb_io: the stored symbol table (record type 70134701, version 1), field by field.
// The compiled code of each pattern is written after its text as the layout has it, but a
// reader skips those bytes and compiles the text afresh: code from a file never reaches the
// regular-expression engine.
#include <vector>

#include "qvkowa/pli/pli_sytb.h"
#include "qvkowa/pli/pli_sytb_data.h"
#include "qvstd/binio.h"
#include "qvstd/pcre_matcher.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/static_d_strings.h"
#include "qvstd/static_dl2_tab.h"
#include "zade/static_hash_string.h"
#include "zade/static_hash_string_io.h"

namespace {

// Writes fields in sequence with one sticky flag: after the first failed write, ok stays false and
// later calls write nothing. The callers can therefore chain fields without testing each one and
// look at ok once at the end.
struct writer {
    FILE *file;
    bool ok = true;

    void int32(int32_t v) { ok = ok && qv_write_int32_t(file, v); }
    // Writes exactly count values whatever the vector's length, because the reader works out the
    // field's size from the count alone. A vector of 2 with a count of 5 gives its two values and
    // then three zeros; entries past count are left out.
    void ints(const std::vector<int32_t> &v, uint32_t count)
    {
        for (uint32_t i = 0; i < count; i++)
            int32(i < v.size() ? v[i] : 0);
    }
    // Same padding rule as ints, at one byte per entry.
    void bytes(const std::vector<uint8_t> &v, uint32_t count)
    {
        for (uint32_t i = 0; i < count; i++)
            ok = ok && qv_write_int8_t(file, i < v.size() ? v[i] : 0);
    }
    void strings(const static_d_strings *s)
    {
        // The four integers form a complete header, so the fields that follow stay where the
        // reader looks for them. The comma operator keeps them in left-to-right order.
        if (s == nullptr) {   // an empty table where the layout wants one
            int32(STATIC_D_STRINGS_TYPE), int32(STATIC_D_STRINGS_VERSION), int32(0), int32(0);
            return;
        }
        ok = ok && write_static_d_strings(file, s);
    }
    void rows(const static_dl2_tab *r)
    {
        if (r == nullptr) {
            int32(STATIC_DL2_TAB_TYPE), int32(STATIC_DL2_TAB_VERSION), int32(0), int32(0);
            return;
        }
        ok = ok && write_static_dl2_tab(file, r);
    }
};

// Called only when there is at least one class. The order of the fields is the format itself:
// read_classes takes them back in the same sequence, so a change here needs the same change there.
void write_classes(writer &w, const pli_sytb *t)
{
    uint32_t c = t->nb_classes;
    // The reader takes exactly this many dimension tables, while the loop below writes whatever
    // dimension_tables holds, so the count and the vector's size must agree.
    w.int32(static_cast<int32_t>(t->nb_dimension_tables));
    // This vector also covers the built-in classes, so its own length is used when it is larger
    // than c. The reader expects c plus builtin_class_count_pli_sytb() entries, which is the
    // length the vector must have for the file to be read back.
    w.ints(t->type_of_class, static_cast<uint32_t>(t->type_of_class.size()) < c
                                 ? c
                                 : static_cast<uint32_t>(t->type_of_class.size()));
    w.bytes(t->class_external, c);
    w.strings(t->class_names);
    w.ints(t->class_sizes, c);
    w.ints(t->member_counts, c);
    // No marker is stored for a class without names. The reader repeats this same test on
    // class_external and member_counts, which is why both are written before the names. Both are
    // indexed directly here, so they need c entries.
    for (uint32_t i = 0; i < c; i++)
        if (t->class_external[i] != 1 && t->member_counts[i] > 0)
            w.strings(t->member_names[i]);
    w.rows(t->member_types);
    w.rows(t->member_sizes);
    w.rows(t->member_offsets);
    w.ints(t->member_array_counts, c);
    for (uint32_t i = 0; i < c; i++)
        if (t->member_array_counts[i] > 0)
            w.strings(t->member_array_names[i]);
    // No count precedes these tables; both sides walk member_arrays at the length it has in the
    // record.
    for (const static_dl2_tab *r : t->member_arrays)
        w.rows(r);
    w.rows(t->member_array_dimension_index);
    for (const static_dl2_tab *r : t->dimension_tables)
        w.rows(r);
    w.ints(t->method_counts, c);
    w.rows(t->methods);
}

}   // namespace

// Writes from the stream's current position and leaves the stream open. Returns 1 only when every
// field and the final flush succeeded; after a 0 the file may hold part of a table.
int write_pli_sytb(FILE *file, const pli_sytb *t)
{
    if (file == nullptr || t == nullptr || t->names == nullptr)
        return 0;
    writer w{file};
    uint32_t n = t->nb_names;
    w.int32(PLI_SYTB_TYPE);
    w.int32(PLI_SYTB_VERSION);
    w.int32(static_cast<int32_t>(n));
    w.ints(t->kinds, n);
    // The name table has no empty substitute as strings and rows have, hence the null test at the
    // top.
    w.ok = w.ok && write_static_hash_string(file, t->names);

    w.int32(static_cast<int32_t>(t->nb_modules));
    // The per-name arrays have one entry for each of the n names and are written even when the
    // section has no items. Only the per-item arrays after them depend on the section's count.
    w.ints(t->module_of_name, n);
    if (t->nb_modules > 0)
        w.strings(t->module_names);

    uint32_t v = t->nb_variables;
    w.int32(static_cast<int32_t>(v));
    w.ints(t->variable_of_name, n);
    if (v > 0) {
        w.ints(t->variable_types, v);
        w.ints(t->variable_sizes, v);
        w.ints(t->variable_addresses, v);
    }

    uint32_t a = t->nb_arrays;
    w.int32(static_cast<int32_t>(a));
    w.ints(t->array_of_name, n);
    if (a > 0) {
        w.bytes(t->array_flags, a);
        for (const auto &attribute : t->array_attributes)
            w.ints(attribute, a);
        w.ints(t->array_dimension_counts, a);
        w.rows(t->array_dimensions);
    }

    uint32_t f = t->nb_functions;
    w.int32(static_cast<int32_t>(f));
    w.ints(t->function_of_name, n);
    if (f > 0) {
        w.bytes(t->function_kinds, f);
        w.strings(t->function_names);
        w.ints(t->result_sizes, f);
        w.ints(t->result_types, f);
        w.ints(t->argument_counts, f);
        w.rows(t->argument_sizes);
        w.rows(t->argument_types);
        w.ints(t->starts, f);
        w.ints(t->frame_sizes, f);
    }

    w.int32(static_cast<int32_t>(t->nb_classes));
    w.int32(static_cast<int32_t>(t->nb_types));
    w.ints(t->class_of_name, n);
    w.ints(t->class_of_type, t->nb_types);
    if (t->nb_classes > 0)
        write_classes(w, t);

    uint32_t r = t->nb_predicates;
    w.int32(static_cast<int32_t>(r));
    if (r > 0) {
        w.strings(t->predicate_names);
        w.ints(t->predicate_argument_counts, r);
        for (uint32_t i = 0; i < r; i++)
            if (t->predicate_argument_counts[i] > 0)
                w.strings(t->predicate_arguments[i]);
        w.ints(t->triggers, r);
    }

    w.int32(static_cast<int32_t>(t->nb_facts));
    if (t->nb_facts > 0) {
        w.strings(t->fact_names);
        w.strings(t->fact_predicates);
    }

    uint32_t x = t->nb_patterns;
    w.int32(static_cast<int32_t>(x));
    if (x > 0) {
        w.strings(t->pattern_texts);
        for (uint32_t i = 0; i < x; i++) {
            const real_pcre *code = get_code_pcre_matcher(t->patterns[i]);
            uint64_t length = get_code_size_pcre_matcher(code);
            // The length goes first so that the reader can step over the code without knowing its
            // format. A length of 0 is followed by no bytes at all.
            w.int32(static_cast<int32_t>(length));
            w.ok = w.ok && (length == 0 || std::fwrite(code, 1, length, file) == length);
        }
        w.ints(t->ovecsizes, x);
        w.rows(t->ovectors);
    }
    // Buffered output can fail as late as the flush, so its result counts too. It is not attempted
    // once a write has failed.
    return w.ok && std::fflush(file) == 0 ? 1 : 0;
}

namespace {

// Mirrors writer, with the same sticky flag: after a failure the helpers return zero, an empty
// vector or null without touching the stream. Code may run on through several fields, but must
// test ok before it indexes a vector or uses a table.
struct reader {
    FILE *file;
    bool ok = true;

    // Raises only for the first failure, so one damaged field does not set off a series of
    // messages. The constant false lets a caller report and return in one statement.
    bool fail(const char *what)
    {
        if (ok)
            QV_RAISE(QV_ERR_ERROR, "Corrupt symbol table: %s", what);
        ok = false;
        return false;
    }
    int32_t int32()
    {
        int32_t v = 0;
        if (ok && !qv_try_read_int32_t(file, &v)) {
            QV_RAISE(QV_ERR_ERROR, "Truncated symbol table: a field is missing");
            ok = false;
        }
        return v;
    }
    // A count: not negative, and no more items than the stream can hold at width bytes each.
    uint32_t count(uint32_t width, const char *what)
    {
        int32_t v = int32();
        if (!ok)
            return 0;
        if (v < 0)
            return fail(what), 0;
        // The product is taken in 64 bits so that a large count cannot wrap. With a width of 12, a
        // count of 1000 needs 12000 bytes still in the stream. The width is the least an item
        // occupies, so this is a lower bound checked before anything is allocated.
        if (!qv_check_remaining_bytes(file, static_cast<uint64_t>(v) * width, "symbol table")) {
            ok = false;
            return 0;
        }
        return static_cast<uint32_t>(v);
    }
    std::vector<int32_t> ints(uint32_t n)
    {
        std::vector<int32_t> v;
        // The size is checked before the vector is resized, so a damaged count cannot ask for
        // memory that the file could never fill.
        if (!ok || !qv_check_remaining_bytes(file, 4ULL * n, "symbol table")) {
            ok = false;
            return v;
        }
        v.resize(n);
        if (n > 0 && qv_read_int32_array(file, v.data(), n) != n) {
            QV_RAISE(QV_ERR_ERROR, "Truncated symbol table: a field is missing");
            ok = false;
        }
        return v;
    }
    std::vector<uint8_t> bytes(uint32_t n)
    {
        std::vector<uint8_t> v;
        if (!ok || !qv_check_remaining_bytes(file, n, "symbol table")) {
            ok = false;
            return v;
        }
        v.resize(n);
        if (n > 0 && std::fread(v.data(), 1, n, file) != n) {
            QV_RAISE(QV_ERR_ERROR, "Truncated symbol table: a field is missing");
            ok = false;
        }
        return v;
    }
    // The stored table carries its own count, which must equal the one announced earlier, because
    // later code indexes the table by that earlier count. A table that differs is released here
    // and null is returned.
    static_d_strings *strings(uint32_t expected)
    {
        if (!ok)
            return nullptr;
        static_d_strings *s = read_static_d_strings(file);
        if (s == nullptr) {
            ok = false;
            return nullptr;
        }
        if (s->nb_strings != expected) {
            rm_static_d_strings(s, 0);
            fail("a string table has another count than announced");
            return nullptr;
        }
        return s;
    }
    // Same agreement as in strings, applied to the number of rows.
    static_dl2_tab *rows(uint32_t expected)
    {
        if (!ok)
            return nullptr;
        static_dl2_tab *r = read_static_dl2_tab(file);
        if (r == nullptr) {
            fail("a 2-D table is missing");
            return nullptr;
        }
        if (r->nb_rows != expected) {
            rm_static_dl2_tab(r, 0);
            fail("a 2-D table has another row count than announced");
            return nullptr;
        }
        return r;
    }
};

// On false the record is left partly filled; read_pli_sytb releases it as a whole, so nothing is
// undone here.
bool read_classes(reader &in, pli_sytb *t)
{
    uint32_t c = t->nb_classes;
    // Sixteen bytes is what writer::rows puts out for an empty table: four 4-byte integers.
    t->nb_dimension_tables = in.count(16, "dimension-table count");
    // With 3 stored classes and, say, 4 built-in ones, 7 entries are read.
    t->type_of_class = in.ints(c + builtin_class_count_pli_sytb());
    t->class_external = in.bytes(c);
    t->class_names = in.strings(c);
    t->class_sizes = in.ints(c);
    t->member_counts = in.ints(c);
    // The loop below indexes class_external and member_counts, which may be empty after a failed
    // read.
    if (!in.ok)
        return false;
    // Starting from nulls keeps one slot per class, so a class without stored names has null at
    // its own index.
    t->member_names.assign(c, nullptr);
    for (uint32_t i = 0; i < c && in.ok; i++)
        if (t->class_external[i] != 1 && t->member_counts[i] > 0)
            t->member_names[i] = in.strings(static_cast<uint32_t>(t->member_counts[i]));
    t->member_types = in.rows(c);
    t->member_sizes = in.rows(c);
    t->member_offsets = in.rows(c);
    t->member_array_counts = in.ints(c);
    if (!in.ok)
        return false;
    t->member_array_names.assign(c, nullptr);
    for (uint32_t i = 0; i < c && in.ok; i++)
        if (t->member_array_counts[i] > 0)
            t->member_array_names[i] = in.strings(static_cast<uint32_t>(t->member_array_counts[i]));
    for (static_dl2_tab *&r : t->member_arrays)
        r = in.rows(c);
    t->member_array_dimension_index = in.rows(c);
    // Each dimension table is stored as a 2-D table with exactly one row.
    for (uint32_t i = 0; i < t->nb_dimension_tables && in.ok; i++) {
        t->dimension_tables.push_back(in.rows(1));
    }
    t->method_counts = in.ints(c);
    t->methods = in.rows(c);
    return in.ok;
}

// Takes the sections in the order write_pli_sytb puts them out. Each count is read before the
// arrays it sizes, and a section's per-item fields are read only when its count is above zero.
bool read_body(reader &in, pli_sytb *t)
{
    uint32_t n = t->nb_names = in.count(4, "name count");
    t->kinds = in.ints(n);
    if (!in.ok)
        return false;
    t->names = read_static_hash_string(in.file);
    if (t->names == nullptr)
        return in.ok = false;

    t->nb_modules = in.count(4, "module count");
    t->module_of_name = in.ints(n);
    if (t->nb_modules > 0)
        t->module_names = in.strings(t->nb_modules);

    // Twelve bytes are the three 4-byte arrays that each variable has below.
    uint32_t v = t->nb_variables = in.count(12, "variable count");
    t->variable_of_name = in.ints(n);
    if (v > 0) {
        t->variable_types = in.ints(v);
        t->variable_sizes = in.ints(v);
        t->variable_addresses = in.ints(v);
    }

    uint32_t a = t->nb_arrays = in.count(21, "array count");
    t->array_of_name = in.ints(n);
    if (a > 0) {
        t->array_flags = in.bytes(a);
        for (auto &attribute : t->array_attributes)
            attribute = in.ints(a);
        t->array_dimension_counts = in.ints(a);
        t->array_dimensions = in.rows(a);
    }

    // Twenty-one bytes per function: one for its kind and five 4-byte values (result size, result
    // type, argument count, start and frame size).
    uint32_t f = t->nb_functions = in.count(21, "function count");
    t->function_of_name = in.ints(n);
    if (f > 0) {
        t->function_kinds = in.bytes(f);
        t->function_names = in.strings(f);
        t->result_sizes = in.ints(f);
        t->result_types = in.ints(f);
        t->argument_counts = in.ints(f);
        t->argument_sizes = in.rows(f);
        t->argument_types = in.rows(f);
        t->starts = in.ints(f);
        t->frame_sizes = in.ints(f);
    }

    // A class also needs at least 21 bytes: its external byte and one 4-byte entry in each of
    // type_of_class, class_sizes, member_counts, member_array_counts and method_counts.
    t->nb_classes = in.count(21, "class count");
    t->nb_types = in.count(4, "type count");
    t->class_of_name = in.ints(n);
    t->class_of_type = in.ints(t->nb_types);
    if (t->nb_classes > 0 && in.ok && !read_classes(in, t))
        return false;

    uint32_t r = t->nb_predicates = in.count(8, "predicate count");
    if (r > 0) {
        t->predicate_names = in.strings(r);
        t->predicate_argument_counts = in.ints(r);
        if (!in.ok)
            return false;
        t->predicate_arguments.assign(r, nullptr);
        for (uint32_t i = 0; i < r && in.ok; i++)
            if (t->predicate_argument_counts[i] > 0)
                t->predicate_arguments[i] = in.strings(static_cast<uint32_t>(t->predicate_argument_counts[i]));
        t->triggers = in.ints(r);
    }

    t->nb_facts = in.count(8, "fact count");
    if (t->nb_facts > 0) {
        t->fact_names = in.strings(t->nb_facts);
        t->fact_predicates = in.strings(t->nb_facts);
    }

    // Eight bytes per pattern are its code length and its capture-vector size.
    uint32_t x = t->nb_patterns = in.count(8, "pattern count");
    if (x > 0 && in.ok) {
        t->pattern_texts = in.strings(x);
        for (uint32_t i = 0; i < x && in.ok; i++) {
            uint32_t length = in.count(1, "pattern code length");
            in.bytes(length);   // the stored code is skipped, never run
        }
        t->ovecsizes = in.ints(x);
        t->ovectors = in.rows(x);
        // Compiling waits until all stored fields of the section are in. The test of ok guarantees
        // that pattern_texts is present and ovecsizes has x entries.
        for (uint32_t i = 0; i < x && in.ok; i++) {
            pcre_matcher *m = compile_pattern_pli_sytb(get_at_static_d_strings(i, t->pattern_texts));
            if (m == nullptr)
                return in.ok = false;
            // The matcher is stored before its size is compared, so on a mismatch the table
            // already holds it and no separate release is needed here.
            t->patterns.push_back(m);
            if (get_ovecsize_pcre_matcher(m) != t->ovecsizes[i])
                return in.fail("a capture-vector size does not fit its pattern");
        }
    }
    return in.ok;
}

}   // namespace

// Reads from the current position and leaves the stream open. The caller owns the returned table
// and releases it with free_pli_sytb; null means that nothing was kept.
pli_sytb *read_pli_sytb(FILE *file)
{
    if (file == nullptr)
        return nullptr;
    int32_t type = 0, version = 0;
    // A stream too short to hold the type is reported in the same way as a wrong type.
    if (!qv_try_read_int32_t(file, &type) || type != PLI_SYTB_TYPE) {
        pup_exeption(0, "Incorrect file type");
        return nullptr;
    }
    if (!qv_try_read_int32_t(file, &version) || version != PLI_SYTB_VERSION) {
        pup_exeption(0, "Unknown version");
        return nullptr;
    }
    auto *t = new pli_sytb;
    reader in{file};
    if (!read_body(in, t)) {
        free_pli_sytb(t);
        return nullptr;
    }
    return t;
}
