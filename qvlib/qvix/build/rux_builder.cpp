// The index builder: its construction from the option map, its settings, the collection it
// reads, the per-field-document bookkeeping and the delete marks.
#include "qvix/build/rux_builder.h"
#include "qvix/build/rux_builder_state.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "qvix/build/coll_context.h"
#include "qvix/build/ig_doc.h"
#include "qvix/build/ig_doc_parsers.h"
#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvix/build/rux_build.h"
#include "qvix/index/rux_build_token.h"
#include "qvix/build/rux_builder_server_command.h"
#include "qvix/build/rux_coll.h"
#include "qvix/build/rux_coll_socket.h"
#include "qvix/build/rux_coll_sources.h"
#include "qvix/build/flatsite_coll.h"
#include "qvix/index/rux_error_log.h"
#include "qvix/index/rux_image.h"
#include "qvix/index/rux_list_file.h"
#include "qvltk/gram_tokenizer.h"
#include "qvltk/sentence_tkzo.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_stat.h"
#include "qvstd/list_set.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/temp_files.h"
#include "qvtkzo/character_normalizer.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvzp/hf_ascii.h"
#include "qvzp/xml_doc.h"
#include "zade/at_val.h"
#include "zade/dt_engine.h"
#include "qvix/build/rux_doc_list.h"
#include "qvstd/spaced_primes.h"
#include "zade/hash_long.h"

namespace {

// The option's value as a decimal number from its leading digits; 0 for any other text.
int64_t number_of(const char *text)
{
    // A null text reads as 0, and so does "-", which has no digits. That is why make_rux_builder's
    // flag helper compares with "-" before it comes here.
    return text != nullptr ? strtoll(text, nullptr, 10) : 0;
}

// Callers take a null result to mean that the option was not given and leave their setting as it
// stands.
const char *option(const at_val *options, const char *key)
{
    return get_info_value_at_val(key, options);
}

// Keeps words joined by dashes together: a grammar tokenizer would otherwise cut them.
void glue_dashes(tokenizer_o *tokenizer)
{
    // The tokenizer's object is an untyped pointer, so its kind must be tested before the cast. A
    // tokenizer of another kind is left as it is.
    if (tokenizer != nullptr && tokenizer->kind == TKZO_GRAMMAR && tokenizer->object != nullptr)
        set_glue_dashes_gram_tokenizer(static_cast<gram_tokenizer *>(tokenizer->object));
}

// Appends text and its zero byte at *length, doubling the buffer when it would overflow.
template <class Length>
bool append_text(d_string *buffer, Length *length, const char *text)
{
    // A null text counts as empty: its zero byte is still stored, so the entry exists and *length
    // moves on by one.
    const uint64_t n = text != nullptr ? strlen(text) : 0;
    // The end counts the zero byte. With *length at 10 and the text "abc", n is 3 and end is 14,
    // which is where the next text will start.
    const uint64_t end = static_cast<uint64_t>(*length) + n + 1;
    // The test is <=, so the capacity ends up above end: for an end of 14 the buffer needs at
    // least 15 bytes.
    while (buffer->capacity <= end)
        if (d_string_double_size_buff(buffer) == 0)
            return false;
    if (n != 0)
        memcpy(buffer->buff + *length, text, n);
    buffer->buff[*length + n] = '\0';
    *length = static_cast<Length>(end);
    // Keeps the string's own end in step with *length. The buffer holds many texts with zero bytes
    // between them, so the end cannot be found by looking for a zero byte.
    set_last_char_pos_d_string(buffer, end);
    return true;
}

// Releases what the builder alone holds, but not the builder itself. The configuration, both
// tokenizers and the mapped concordance are left out, which is the whole difference between the
// two rm_ functions. It also runs after an incomplete init_rux_builder or while tables are put
// away, so fields may be null here.
void free_owned(rux_builder *b)
{
    release_incremental_rux_builder(b);
    free_d_string(b->prefix);
    free_d_string(b->log_prefix);
    if (b->xml_options != nullptr) {
        // The table holds plain pointers, so each options object is freed through its own type
        // before the table that lists them goes.
        for (int32_t i = 0; i < b->nb_xml_options; i++)
            free_options_xml(static_cast<options_xml *>(get_at_dp_tab(b->xml_options, static_cast<uint32_t>(i))));
        free_dp_tab(b->xml_options);
    }
    free_hf_ascii(b->ccd_code);
    qv_free(b->packed_term_tables);
    // fclose must not be given null, hence the tests here and for the per-document file. A file
    // from unnamed_temp_file has no name left, so closing it also gives back its disk space.
    if (b->spilled_term_tables != nullptr)
        fclose(b->spilled_term_tables);
    if (b->spilled_doc_tables != nullptr)
        fclose(b->spilled_doc_tables);
    qv_free(b->rising_terms);
    qv_free(b->rising_ranks);
    rm_rux_alph(b->alph, 0);
    rm_rux_col_list(b->columns);
    rm_dt_engine(b->pool, 0);
    free_rux_builder_server_command(b->command);
    for (dl_tab *t : {b->url_offsets, b->first_field_docs, b->dates, b->to_dates, b->int_sorters, b->bool_starts,
                      b->int_fields, b->term_counts, b->auth_types, b->vdoc_of_field_doc, b->std_type_of_field_doc,
                      b->term_of_local, b->last_field_doc, b->nb_flushed, b->bool_terms})
        free_dl_tab(t);
    for (dsz_tab *t : {b->info_offsets, b->auth_offsets, b->first_contexts, b->ccd_offsets, b->context_offsets})
        free_dsz_tab(t);
    for (df_tab *t : {b->x_coords, b->y_coords, b->z_coords})
        free_df_tab(t);
    for (d_string *s : {b->urls, b->infos, b->auths, b->delete_marks})
        free_d_string(s);
    free_hash_long(b->local_of_term);
    rm_long_list_set(b->chunk_records);
}

// The configuration a key writes into; the option validation makes -fields come first, so
// a missing one is a caller's fault reported once per key.
coll_context *configuration_for(rux_builder *b, const char *key)
{
    if (b->configuration == nullptr)
        QV_RAISE(QV_ERR_WARNING, "%s needs -fields", key);
    // Callers test for null and then pass over the setting.
    return b->configuration;
}

// "-ext": alternately an extension and its type, each ended by one blank or the end.
bool set_ext_pairs(rux_builder *b, const char *text)
{
    // The text "xml xml htm html" gives the pairs xml/xml and htm/html. An empty text sets nothing
    // and succeeds.
    std::string extension, type;
    const char *p = text;
    while (*p != '\0') {
        extension.clear();
        type.clear();
        while (*p != '\0' && *p != ' ')
            extension += *p++;
        // The text ended inside an extension, so it has no type. Pairs before it have already been
        // set by then; make_rux_builder drops the whole builder on this result.
        if (*p != ' ')
            return false;
        // One blank is skipped, no more: a second one in a row would end the type at once and
        // leave it empty.
        p++;
        while (*p != '\0' && *p != ' ')
            type += *p++;
        set_ext_type_rux_builder(b, extension.c_str(), type.c_str());
        if (*p == ' ')
            p++;
    }
    return true;
}

// The builder kept in a state file; null when there is none, and a fresh builder is made.
rux_builder *restore_rux_builder(const char *path)
{
    return load_rux_builder(path);
}

// Called before -salph, which needs a table to hang its parent on, and again near the end of
// make_rux_builder, so that a builder without -alph or -salph still gets an empty word table. A
// table already there is kept.
bool ensure_alph(rux_builder *b)
{
    if (b->alph == nullptr)
        b->alph = init_rux_alph();
    return b->alph != nullptr;
}

}  // namespace

// ---------------------------------------------------------------- construction

namespace {

// Enters term to local id for each local term. The visitor has no way to stop the walk, so the
// flag remembers the first failure and later visits add nothing. After a failure the map is partly
// filled, and the caller must clear or free it.
bool enter_local_terms(hash_long *map, const rux_builder *b)
{
    bool entered = true;
    for_each_local_term_rux_builder(b, [&](uint32_t l, uint32_t t) {
        entered = entered && add_elt_hash_long(map, static_cast<int32_t>(t), l) != 0;
    });
    return entered;
}

constexpr uint32_t kFirstRisingWords = 1024;   // term ids of a new rising form: 65,536

// The term map's size: its bucket count, which the saved state holds, is the spaced prime above.
constexpr uint32_t kTermMapSize = 100000;

// Until its first entry the builder holds an empty map of the fewest buckets in the term map's
// place: a fresh build leaves its terms out and may never be asked for them, and a map of
// the full size has its buckets (1.2 MB) written as it is made.
bool term_map_unmade(const hash_long *map)
{
    // Both tests are needed. A map of full size may still be empty and needs no replacing, and a
    // map with entries must not be replaced whatever its size.
    return nb_elt_hash_long(map) == 0 && get_size_tab_hash_long(map) < qv_spaced_primes_closest(kTermMapSize);
}

// Does nothing when the full-size map is already there, so it can be called before each pass.
bool make_term_map(rux_builder *b)
{
    if (!term_map_unmade(b->local_of_term))
        return true;
    hash_long *map = init_hash_long(kTermMapSize);
    if (map == nullptr)
        return false;
    // The new map exists before the old one is freed, so a failed allocation leaves the builder
    // with a usable map. No entries are lost: term_map_unmade holds only for an empty one.
    free_hash_long(std::exchange(b->local_of_term, map));
    return true;
}

// A walk that finds its terms in the map rather than by their rank adds to the map as it
// goes: a walk under way that maps its terms later does not, nor a pass about to start on a
// fresh builder (it maps later); any other, an incremental build's first document included, does.
bool walk_adds_to_map(const rux_builder *b)
{
    return b->doc_list != nullptr ? !b->doc_list->map_locals_later : b->nb_local_terms > 0;
}

}  // namespace

// Readies local_of_term for whoever looks terms up in it. When no entries are owed, it only sees
// that a map about to be added to has its full size; when they are owed, it enters all the local
// terms gathered so far. Returns 1 when the map is ready, 0 when memory ran out.
int map_terms_rux_builder(rux_builder *b)
{
    // The whole "or" is the condition of the ?:. A walk that adds nothing to the map gets 1 at
    // once and the small placeholder stays, which saves making the full one.
    if (b->term_map_owed == 0)
        return !walk_adds_to_map(b) || make_term_map(b) ? 1 : 0;
    if (!make_term_map(b) || !enter_local_terms(b->local_of_term, b)) {
        clear_hash_long(b->local_of_term);   // a later call starts again
        return 0;
    }
    // The debt is struck off only once all pairs are in, so a failure above leaves it standing.
    b->term_map_owed = 0;
    return 1;
}

namespace {

// A file of this process alone, gone with its last descriptor whatever ends the process
// (qv_tempfile keeps it from the children the build starts). Null when it cannot be made.
FILE *unnamed_temp_file()
{
    d_string *name = init_d_string(64);
    int descriptor = -1;
    // If the name could not be made, the first test keeps qv_tempfile from being called.
    if (name == nullptr || qv_tempfile(name, nullptr, &descriptor) != 0) {
        free_d_string(name);
        return nullptr;
    }
    // The name goes while the descriptor is open: the data stays reachable through the descriptor,
    // and the system drops it at the last close, even after a crash.
    unlink(get_buff_d_string(name));
    free_d_string(name);
    // The mode allows reading as well as writing, since the tables are later read back through
    // this same stream.
    FILE *file = fdopen(descriptor, "w+b");
    // When fdopen fails the descriptor still belongs to this function and would stay open. When it
    // succeeds the stream owns it, and fclose closes both.
    if (file == nullptr)
        close(descriptor);
    return file;
}

// The two tables into a file nothing else reads, so the values go as they are in memory.
// Null when it cannot be opened or written.
FILE *spill_term_tables(const rux_builder *b, uint32_t L)
{
    // open_term_tables_file, when set, supplies the file in place of the unnamed one.
    // put_away_doc_tables_rux_builder makes the same choice.
    FILE *file = b->open_term_tables_file != nullptr ? b->open_term_tables_file() : unnamed_temp_file();
    if (file == nullptr)
        return nullptr;
    // The layout is L last documents, then L flushed counts, with no header:
    // copy_term_table_rux_builder finds the second table by L alone. The flush makes a full disk
    // show up here, while the caller still has both tables in memory.
    if (fwrite(b->last_field_doc->values, sizeof(int32_t), L, file) != L ||
        fwrite(b->nb_flushed->values, sizeof(int32_t), L, file) != L || fflush(file) != 0) {
        fclose(file);
        return nullptr;
    }
    return file;
}

// Visits every per-document table that an index copies, always in this order (the order of
// the file they wait in); false as soon as a visit is.
template <class Visit>
bool each_doc_table(rux_builder *b, Visit &&visit)
{
    // The visitor gets the address of each field rather than the table, because putting away sets
    // the fields to null and bringing back stores new tables in them. auth_types and delete_marks
    // are not visited and stay in memory throughout.
    for (dl_tab **t : {&b->url_offsets, &b->first_field_docs, &b->dates, &b->to_dates, &b->int_sorters,
                       &b->bool_starts, &b->int_fields, &b->term_counts, &b->vdoc_of_field_doc,
                       &b->std_type_of_field_doc, &b->bool_terms})
        if (!visit(t))
            return false;
    for (dsz_tab **t : {&b->info_offsets, &b->auth_offsets, &b->first_contexts, &b->ccd_offsets, &b->context_offsets})
        if (!visit(t))
            return false;
    for (df_tab **t : {&b->x_coords, &b->y_coords, &b->z_coords})
        if (!visit(t))
            return false;
    for (d_string **t : {&b->urls, &b->infos, &b->auths})
        if (!visit(t))
            return false;
    return true;
}

// One name for the four table kinds, so that a generic visitor of each_doc_table can free
// whichever kind it is handed.
void free_table(dl_tab *t) { free_dl_tab(t); }
void free_table(dsz_tab *t) { free_dsz_tab(t); }
void free_table(df_tab *t) { free_df_tab(t); }
void free_table(d_string *t) { free_d_string(t); }

// A table's values go as they are in memory: the file is this process's alone.
bool spill_table(FILE *file, const dl_tab *t)
{
    const uint64_t n = t->size;
    // Each table is written as an eight-byte count and then its values, so three values take 8 +
    // 12 = 20 bytes. Neither the pool nor the growable mark is recorded, and read_table makes its
    // table from the count alone, so a table in a pool or one that cannot grow is refused.
    return t->pool == nullptr && t->growable != 0 && fwrite(&n, sizeof n, 1, file) == 1 &&
           fwrite(t->values, sizeof(int32_t), n, file) == n;
}
bool spill_table(FILE *file, const dsz_tab *t)
{
    const uint64_t n = t->size;
    // An empty table writes just its count: fwrite of no items returns 0, which equals n and
    // counts as success.
    return fwrite(&n, sizeof n, 1, file) == 1 && fwrite(t->values, sizeof(uint64_t), n, file) == n;
}
bool spill_table(FILE *file, const df_tab *t)
{
    const uint64_t n = t->size;
    return t->growable != 0 && fwrite(&n, sizeof n, 1, file) == 1 && fwrite(t->values, sizeof(float), n, file) == n;
}
bool spill_table(FILE *file, const d_string *t)
{
    const uint64_t n = t->length;
    // The length is written rather than a zero-ended text, as the string holds many texts with
    // zero bytes between them. A string in a pool, or one whose count is not 1, is refused.
    return t->pool == nullptr && t->count == 1 && fwrite(&n, sizeof n, 1, file) == 1 &&
           fwrite(t->buff, 1, n, file) == n;
}

// A count of values of width bytes each: refused beyond bound, or beyond the bytes left in
// the file (a damaged count asks for no room the file cannot fill).
bool read_count(FILE *file, uint64_t *n, uint64_t bound, uint64_t width)
{
    // The size can be taken from fstat because the writer flushed the stream before handing the
    // file over.
    struct stat st;
    if (fread(n, sizeof *n, 1, file) != 1 || *n > bound || fstat(fileno(file), &st) != 0)
        return false;
    const off_t at = ftello(file);
    // The position is that of the first value, just after the count. With 20 bytes left and values
    // of 4 bytes, a count of up to 5 passes. Dividing the bytes left, rather than multiplying the
    // count, keeps a huge count from overflowing the test.
    return at >= 0 && at <= st.st_size && *n <= static_cast<uint64_t>(st.st_size - at) / width;
}
// A table of count values as spill_table wrote it, made by init at its size.
template <class Table, class Value, class Count>
bool read_values(FILE *file, Table **t, Table *(*init)(Count), uint64_t bound)
{
    uint64_t n;
    // The bound is what init's parameter can hold, so the cast to Count does not cut the value. If
    // the values then come up short, *t already holds a table; bring_back_doc_tables_rux_builder
    // frees it along with the others.
    if (!read_count(file, &n, bound, sizeof(Value)) || (*t = init(static_cast<Count>(n))) == nullptr)
        return false;
    return fread((*t)->values, sizeof(Value), n, file) == n;
}
bool read_table(FILE *file, dl_tab **t)
{
    return read_values<dl_tab, int32_t>(file, t, init_dl_tab, UINT32_MAX);
}
bool read_table(FILE *file, dsz_tab **t)
{
    return read_values<dsz_tab, uint64_t>(file, t, init_dsz_tab, UINT64_MAX);
}
bool read_table(FILE *file, df_tab **t)
{
    return read_values<df_tab, float>(file, t, init_df_tab, UINT32_MAX);
}
bool read_table(FILE *file, d_string **t)
{
    uint64_t n;
    if (!read_count(file, &n, UINT64_MAX - 1, 1) || (*t = init_d_string(n)) == nullptr ||
        fread((*t)->buff, 1, n, file) != n)
        return false;
    // The end is set from the count, since the bytes hold zeros of their own and the string was
    // only given room so far.
    set_last_char_pos_d_string(*t, n);
    return true;
}

}  // namespace

// Moves the per-document tables from memory to a file and gives 1, or gives 0 with all of them
// still in memory. Afterwards their fields are null, so code that touches them must call
// bring_back_doc_tables_rux_builder first, as the functions further down do.
int put_away_doc_tables_rux_builder(rux_builder *b)
{
    if (b->spilled_doc_tables != nullptr)
        return 1;
    // A view lends the tables' arrays out: they stay where it points.
    if (b->view_owned != 0 || b->docs != nullptr)
        return 0;
    FILE *file = b->open_term_tables_file != nullptr ? b->open_term_tables_file() : unnamed_temp_file();
    if (file == nullptr)
        return 0;
    // A missing table counts as a failure: reading back expects one record per table in the fixed
    // order, and a gap would shift all that follow.
    const bool written = each_doc_table(b, [file](auto **t) { return *t != nullptr && spill_table(file, *t); });
    if (!written || fflush(file) != 0) {
        fclose(file);
        return 0;
    }
    // Nothing is freed until the whole file is written and flushed. The visitor returns true each
    // time so that the walk reaches all the tables.
    each_doc_table(b, [](auto **t) {
        free_table(std::exchange(*t, nullptr));
        return true;
    });
    // This field is also the mark that the tables are away, so it is set last.
    b->spilled_doc_tables = file;
    return 1;
}

// The way back from put_away_doc_tables_rux_builder. It gives 1 at once when nothing is away, so
// it is cheap to call at the head of any function that reads these tables. On 0 the tables are
// still null and the caller must not go on.
int bring_back_doc_tables_rux_builder(const rux_builder *builder)
{
    if (builder->spilled_doc_tables == nullptr)
        return 1;
    // Logically const: the reader sees the same tables either way.
    auto *b = const_cast<rux_builder *>(builder);
    FILE *file = b->spilled_doc_tables;
    // The stream stands at its end after the writing. Going back to the start is needed to find
    // the first record, and C also asks for a seek between writing and reading one stream.
    const bool read = fseeko(file, 0, SEEK_SET) == 0 &&
                      each_doc_table(b, [file](auto **t) { return read_table(file, t); });
    if (!read) {
        // Some tables may have been read and others not. Freeing them all returns to the put-away
        // state; the file stays open, so a later call reads from the start again.
        each_doc_table(b, [](auto **t) {
            free_table(std::exchange(*t, nullptr));
            return true;
        });
        QV_RAISE(QV_ERR_ERROR, "cannot read back the per-document tables of the builder");
        return 0;
    }
    // The file goes only after all the tables are back; from here on the ones in memory count.
    fclose(std::exchange(b->spilled_doc_tables, nullptr));
    return 1;
}

// Shrinks last_field_doc and nb_flushed between passes. It tries a file first, which takes the
// values out of memory, then 16-bit values in memory, which halve them. It gives 1 when either
// form holds them and 0 when the plain tables stay; a 0 costs memory but loses nothing.
int pack_term_tables_rux_builder(rux_builder *b)
{
    const auto L = static_cast<uint32_t>(b->nb_local_terms);
    if (term_tables_packed_rux_builder(b) == 1)
        return 1;
    // The first L values of both tables are read below, so shorter tables are refused, as are
    // tables that live in a pool.
    if (b->last_field_doc == nullptr || b->nb_flushed == nullptr || b->last_field_doc->size < L ||
        b->nb_flushed->size < L || b->last_field_doc->pool != nullptr || b->nb_flushed->pool != nullptr)
        return 0;
    if (FILE *file = spill_term_tables(b, L)) {
        // The tables are freed only now that the file holds both. term_tables_packed_rux_builder
        // is what tells later readers which form is in use.
        free_dl_tab(b->last_field_doc);
        free_dl_tab(b->nb_flushed);
        b->last_field_doc = b->nb_flushed = nullptr;
        b->spilled_term_tables = file;
        return 1;
    }
    // With at most 65,535 field documents each value fits in 16 bits; with more, the casts below
    // would cut them.
    if (b->nb_field_docs > UINT16_MAX)
        return 0;
    // The last documents take places 0 to L - 1 and the flushed counts L to 2L - 1. The extra
    // place keeps the request above zero bytes when there are no terms, and L is widened first so
    // that doubling it cannot wrap at 32 bits.
    auto *packed = static_cast<uint16_t *>(qv_alloc(sizeof(uint16_t) * (2 * uint64_t{L} + 1)));
    if (packed == nullptr)
        return 0;
    // Each value is under the field document count: a last document, or a posting count of
    // at most one per document.
    for (uint32_t l = 0; l < L; l++) {
        packed[l] = static_cast<uint16_t>(b->last_field_doc->values[l]);
        packed[L + l] = static_cast<uint16_t>(b->nb_flushed->values[l]);
    }
    free_dl_tab(b->last_field_doc);
    free_dl_tab(b->nb_flushed);
    b->last_field_doc = b->nb_flushed = nullptr;
    b->packed_term_tables = packed;
    return 1;
}

// Gives a new table that the caller frees, whatever form the builder holds the values in: plain,
// in the file or packed. flushed picks nb_flushed when it is not 0 and last_field_doc otherwise.
// The builder keeps its own form.
dl_tab *copy_term_table_rux_builder(const rux_builder *b, int flushed)
{
    const auto L = static_cast<uint32_t>(b->nb_local_terms);
    const dl_tab *held = flushed != 0 ? b->nb_flushed : b->last_field_doc;
    // In a packed form the held table is null, so an empty one of L values is made and filled
    // below. In the plain form the clone is already the answer.
    dl_tab *table = term_tables_packed_rux_builder(b) == 1 ? init_dl_tab(L) : clone_dl_tab(held);
    if (table == nullptr) {
        QV_RAISE(QV_ERR_MEMORY, "no memory for the per-term tables of the builder");
        return nullptr;
    }
    if (FILE *file = b->spilled_term_tables) {
        // The first table starts at byte 0 and the second at L times 4: for 1,000 terms, byte
        // 4,000. Each call seeks, because the write or an earlier read left the position
        // elsewhere. The cast comes before the product so that it is worked out in off_t.
        if (fseeko(file, static_cast<off_t>(flushed != 0 ? L : 0) * static_cast<off_t>(sizeof(int32_t)), SEEK_SET) !=
                0 ||
            fread(table->values, sizeof(int32_t), L, file) != L) {
            free_dl_tab(table);
            QV_RAISE(QV_ERR_ERROR, "cannot read back the per-term tables of the builder");
            return nullptr;
        }
        return table;
    }
    // Neither a file nor a packed block: the table cloned above goes out as it is.
    if (b->packed_term_tables == nullptr)
        return table;
    const uint16_t *packed = b->packed_term_tables + (flushed != 0 ? L : 0);
    for (uint32_t l = 0; l < L; l++)
        table->values[l] = packed[l];
    return table;
}

int unpack_term_tables_rux_builder(rux_builder *b)
{
    // Whatever reads the per-term tables next also reads the per-document ones.
    if (bring_back_doc_tables_rux_builder(b) == 0)
        return 0;
    if (term_tables_packed_rux_builder(b) == 0)
        return 1;
    dl_tab *last = copy_term_table_rux_builder(b, 0);
    dl_tab *flushed = last != nullptr ? copy_term_table_rux_builder(b, 1) : nullptr;
    // One test serves both copies, since flushed is left null when last could not be made. Both
    // must exist before the packed form is dropped; on failure that form is untouched and the call
    // can be made again.
    if (flushed == nullptr) {
        free_dl_tab(last);
        return 0;
    }
    b->last_field_doc = last;
    b->nb_flushed = flushed;
    // Just one of the two forms was in use. Both fields end up null, which is what makes the
    // tables count as plain again.
    qv_free(std::exchange(b->packed_term_tables, nullptr));
    if (b->spilled_term_tables != nullptr)
        fclose(std::exchange(b->spilled_term_tables, nullptr));
    return 1;
}

// Gives a map of term to local id that the caller frees. The builder's own map is not completed on
// the way: an owed map stays owed. Null means that memory ran out.
hash_long *full_term_map_rux_builder(const rux_builder *b)
{
    if (b->term_map_owed == 0 && nb_elt_hash_long(b->local_of_term) != 0)
        return copy_hash_long(b->local_of_term);
    // An empty or owed map, entered into a table of its bucket count (the spaced prime above
    // one less; the full size while unmade), is the map the builder would hold, pair for pair
    // and in walk order.
    const uint32_t buckets = b->local_of_term->nb_buckets;
    hash_long *map = init_hash_long(term_map_unmade(b->local_of_term) ? kTermMapSize : buckets > 0 ? buckets - 1 : 0);
    // When nothing is owed the map was found empty above, and the new map is returned empty as
    // well.
    if (map != nullptr && b->term_map_owed != 0 && !enter_local_terms(map, b)) {
        free_hash_long(map);
        return nullptr;
    }
    return map;
}

// Switches the local terms from a table to a bitmap with ranks, for a pass whose terms arrive in
// rising order. This can be done only while there are no local terms, as existing ones are not
// carried over. It gives 1 if the form is in use, else 0 with the table kept.
int hold_rising_terms_rux_builder(rux_builder *b)
{
    if (b->rising_terms != nullptr)
        return 1;
    if (b->nb_local_terms != 0)
        return 0;
    // The bits must start at zero because terms are or'ed into them. The ranks need no clearing:
    // add_local_term_rux_builder writes each one before rising_ranked moves past it.
    auto *bits = static_cast<uint64_t *>(qv_alloc0(sizeof(uint64_t) * kFirstRisingWords));
    auto *ranks = static_cast<uint32_t *>(qv_alloc(sizeof(uint32_t) * kFirstRisingWords));
    if (bits == nullptr || ranks == nullptr) {
        // Either of the two may have been made, so both are released before giving up.
        qv_free(bits);
        qv_free(ranks);
        return 0;
    }
    free_dl_tab(b->term_of_local);
    b->term_of_local = nullptr;
    b->rising_terms = bits;
    b->rising_ranks = ranks;
    b->rising_words = kFirstRisingWords;
    b->rising_ranked = b->rising_next = 0;
    return 1;
}

// Records term under the next local id, which is nb_local_terms as it stands; the count is read
// here and not raised. In the rising form no id is stored: it is the number of recorded terms
// below this one, so each term must be above the last.
int add_local_term_rux_builder(rux_builder *b, uint32_t term)
{
    const auto local = static_cast<uint32_t>(b->nb_local_terms);
    // rising_next is one above the last term, so a term equal to the last one or below it fails
    // this test and takes the table form.
    if (b->rising_terms != nullptr && term >= b->rising_next) {
        const uint32_t word = term / 64;
        if (word >= b->rising_words) {
            // Doubled, so that a pass of T terms grows it about log T times.
            const uint32_t words = std::max(word + 1, 2 * b->rising_words);
            auto *grown = static_cast<uint64_t *>(qv_realloc(b->rising_terms, sizeof(uint64_t) * uint64_t{words}));
            if (grown == nullptr)
                return 0;
            // Memory gained by growing holds arbitrary bits, which would read as terms that were
            // never added.
            std::memset(grown + b->rising_words, 0, sizeof(uint64_t) * (words - b->rising_words));
            // Stored before the ranks are grown: the old block may have moved, so the builder must
            // hold the new address even if the next step fails.
            b->rising_terms = grown;
            auto *ranks = static_cast<uint32_t *>(qv_realloc(b->rising_ranks, sizeof(uint32_t) * uint64_t{words}));
            if (ranks == nullptr)
                return 0;   // the bits past rising_words stay unused
            b->rising_ranks = ranks;
            b->rising_words = words;
        }
        // Terms rise: the words up to this one hold every local term before it.
        for (; b->rising_ranked <= word; b->rising_ranked++)
            b->rising_ranks[b->rising_ranked] = local;
        b->rising_terms[word] |= uint64_t{1} << (term % 64);
        b->rising_next = term + 1;
        return 1;
    }
    // Out of order: the table form from here on.
    if (whole_local_terms_rux_builder(b) == 0)
        return 0;
    return set_at_dl_tab(b->term_of_local, local, static_cast<int32_t>(term)) != nullptr ? 1 : 0;
}

// Gives the local terms as a plain table, indexed by local id, that the caller frees. The rising
// form is written out term by term, and the table form is cloned.
dl_tab *copy_local_terms_rux_builder(const rux_builder *b)
{
    const auto L = static_cast<uint32_t>(b->nb_local_terms);
    // One place more than the terms, so that the size asked for is not zero when there are none.
    dl_tab *table = b->rising_terms != nullptr ? init_dl_tab(L + 1) : clone_dl_tab(b->term_of_local);
    if (table == nullptr) {
        QV_RAISE(QV_ERR_MEMORY, "no memory for the local terms of the builder");
        return nullptr;
    }
    if (b->rising_terms != nullptr)
        for_each_local_term_rux_builder(b, [table](uint32_t l, uint32_t t) {
            table->values[l] = static_cast<int32_t>(t);
        });
    return table;
}

// Leaves the rising form for good: with rising_terms null, add_local_term_rux_builder puts further
// terms into the table. Gives 1 if the table form is in use, or 0 with the rising form unchanged.
int whole_local_terms_rux_builder(rux_builder *b)
{
    if (b->rising_terms == nullptr)
        return 1;
    dl_tab *table = copy_local_terms_rux_builder(b);
    if (table == nullptr)
        return 0;
    b->term_of_local = table;
    qv_free(std::exchange(b->rising_terms, nullptr));
    qv_free(std::exchange(b->rising_ranks, nullptr));
    b->rising_words = b->rising_ranked = b->rising_next = 0;
    return 1;
}

// Makes an empty builder with its tables ready but no configuration, tokenizer or word table;
// those come from the setters. A chunk_size of 0 stands for the default size. Null means that
// memory ran out.
rux_builder *init_rux_builder(uint32_t chunk_size)
{
    // The memory must be zeroed: the fields not set below are read as null or 0, and a builder
    // dropped half made is freed through those same fields.
    auto *b = static_cast<rux_builder *>(qv_alloc0(sizeof(rux_builder)));
    if (b == nullptr)
        return nullptr;
    b->merge = RUX_BUILDER_MERGE;
    b->prefix = init_d_string(100);
    b->log_prefix = init_d_string(100);
    b->columns = init_rux_col_list(chunk_size == 0 ? RUX_BUILDER_CHUNK_SIZE : chunk_size, "");
    b->xml_options = init_dp_tab(10);
    b->pool = init_dt_engine();
    b->command = init_rux_builder_server_command();
    b->url_offsets = init_dl_tab(10000);
    b->urls = init_d_string(100000);
    b->info_offsets = init_dsz_tab(10000);
    b->infos = init_d_string(100000);
    b->first_field_docs = init_dl_tab(10000);
    b->dates = init_dl_tab(10000);
    b->to_dates = init_dl_tab(10000);
    b->int_sorters = init_dl_tab(10000);
    b->bool_starts = init_dl_tab(10000);
    b->int_fields = init_dl_tab(100);
    b->term_counts = init_dl_tab(10000);
    b->x_coords = init_df_tab(10000);
    b->y_coords = init_df_tab(10000);
    b->z_coords = init_df_tab(10000);
    b->auth_types = init_dl_tab(100);
    b->auth_offsets = init_dsz_tab(100);
    b->auths = init_d_string(100);
    b->delete_marks = init_d_string(1000);
    b->vdoc_of_field_doc = init_dl_tab(10000);
    b->std_type_of_field_doc = init_dl_tab(10000);
    b->first_contexts = init_dsz_tab(1000);
    b->ccd_offsets = init_dsz_tab(10000);
    b->context_offsets = init_dsz_tab(1000);
    b->local_of_term = init_hash_long(0);   // made at its size when first entered
    b->term_of_local = init_dl_tab(1000);
    b->last_field_doc = init_dl_tab(1000);
    b->nb_flushed = init_dl_tab(1000);
    b->bool_terms = init_dl_tab(10000);
    b->chunk_records = init_long_list_set(1000, 1);
    const bool complete =
        b->prefix && b->log_prefix && b->columns && b->xml_options && b->pool && b->command && b->url_offsets &&
        b->urls && b->info_offsets && b->infos && b->first_field_docs && b->dates && b->to_dates && b->int_sorters &&
        b->bool_starts && b->int_fields && b->term_counts && b->x_coords && b->y_coords && b->z_coords &&
        b->auth_types && b->auth_offsets && b->auths && b->delete_marks && b->vdoc_of_field_doc &&
        b->std_type_of_field_doc && b->first_contexts && b->ccd_offsets && b->context_offsets && b->local_of_term &&
        b->term_of_local && b->last_field_doc && b->nb_flushed && b->bool_terms && b->chunk_records;
    // One check after all the allocations replaces one after each, as none of them needs another's
    // result.
    if (!complete) {
        rm_rux_builder(b, 0);
        return nullptr;
    }
    return b;
}

void rm_rux_builder(rux_builder *b, int32_t owner)
{
    (void)owner;
    if (b == nullptr)
        return;
    // The configuration goes before free_owned, because its parsers were registered with the
    // options objects that free_owned releases.
    rm_coll_context(b->configuration, 0);
    rm_tokenizer_o(b->tokenizer, 0);
    rm_sentence_tkzo(b->sent_tokenizer, 0);
    // Only a concordance that was mapped has an address here; munmap needs the exact length kept
    // with it.
    if (b->mapped_ccd != nullptr)
        munmap(const_cast<unsigned char *>(b->mapped_ccd), b->mapped_ccd_length);
    free_owned(b);
    qv_free(b);
}

// For a builder whose configuration, tokenizers and mapped concordance are still held elsewhere:
// it frees the rest and leaves those four alone. Used on a builder that is their last holder, it
// would leak them.
void rm_rux_builder_without_shared_data(rux_builder *b, int32_t owner)
{
    (void)owner;
    if (b == nullptr)
        return;
    free_owned(b);
    qv_free(b);
}

// Builds a ready builder from the option map, or gives null after releasing what was made. The
// order of the steps matters: -fields comes before the keys that write into the configuration,
// -alph before -salph, and the word table and no_source are settled at the end.
rux_builder *make_rux_builder(void *ignored, const at_val *options)
{
    (void)ignored;
    if (QV_FAILED(options != nullptr))
        return nullptr;
    rux_builder *b = nullptr;
    // A builder restored from its state still goes through the options below, so an option given
    // now replaces the restored setting.
    if (const char *state = option(options, "-builder"))
        b = restore_rux_builder(state);
    if (b == nullptr) {
        const char *chunk = option(options, "-chunk_size");
        b = init_rux_builder(static_cast<uint32_t>(chunk != nullptr ? number_of(chunk) : 0));
        if (b == nullptr)
            return nullptr;
    }
    auto value = [&](const char *key) { return option(options, key); };
    auto number = [&](const char *key, auto *slot) {
        // The value is cast to the type of the slot it goes into. A key that is absent leaves the
        // slot alone, so a default or a restored value stands.
        if (const char *text = value(key))
            *slot = static_cast<std::remove_pointer_t<decltype(slot)>>(number_of(text));
    };
    // A flag on the command line holds "-": present means set. A number given by a caller
    // that fills the map itself is read as one.
    auto flag = [&](const char *key, int32_t *slot) {
        // "-" gives 1, "0" switches the flag off and "2" is stored as 2.
        if (const char *text = value(key))
            *slot = std::strcmp(text, "-") == 0 ? 1 : static_cast<int32_t>(number_of(text));
    };
    // Each failure from here on must release the builder, and this helper does so. The cast gives
    // the lambda a pointer result, so that "return fail()" fits the function.
    auto fail = [&] {
        rm_rux_builder(b, 0);
        return static_cast<rux_builder *>(nullptr);
    };
    flag("-tqx", &b->tqx);
    flag("-chunk_only", &b->chunk_only);
    if (const char *path = value("-fields")) {
        if (set_fields_rux_builder(b, path) == 0)
            return fail();
    }
    const struct {
        const char *key;
        void (*set)(coll_context *, const char *);
    } coordinates[] = {{"-x_coord_field", set_x_coord_field_coll_context},
                       {"-y_coord_field", set_y_coord_field_coll_context},
                       {"-z_coord_field", set_z_coord_field_coll_context}};
    for (const auto &c : coordinates)
        if (const char *name = value(c.key)) {
            b->has_coords = 1;
            if (coll_context *conf = configuration_for(b, c.key))
                c.set(conf, name);
        }
    if (const char *text = value("-log_prefix"))
        strcpy_d_string(b->log_prefix, text);
    number("-log_level", &b->log_level);
    number("-max_vdocs_in_builder", &b->max_vdocs);
    number("-max_index_size_byte_count", &b->max_index_size_bytes);
    number("-max_index_size_doc_count", &b->max_index_size_docs);
    if (const char *text = value("-max_info"))
        if (coll_context *conf = configuration_for(b, "-max_info"))
            conf->max_info_size = static_cast<int32_t>(number_of(text));
    if (const char *text = value("-prefix")) {
        set_prefix_rux_builder(b, text);
        check_idx_directory_rux_builder(b);
    }
    number("-ctx", &b->context_level);
    number("-ccd", &b->concordance_level);
    number("-mmap", &b->mmap);
    if (const char *text = value("-list"))
        set_file_list_rux_builder(b, text);
    if (const char *text = value("-port"))
        if (coll_context *conf = configuration_for(b, "-port")) {
            conf->port = static_cast<int32_t>(number_of(text));
            set_ext_type_rux_builder(b, "xml", "xml");
        }
    number("-tbs_port", &b->tbs_port);
    if (const char *text = value("-connect_timeout"))
        if (coll_context *conf = configuration_for(b, "-connect_timeout"))
            conf->connect_timeout = static_cast<int32_t>(number_of(text));
    if (const char *text = value("-reconnect_timeout"))
        if (coll_context *conf = configuration_for(b, "-reconnect_timeout"))
            conf->reconnect_timeout = static_cast<int32_t>(number_of(text));
    if (const char *text = value("-int_sorter"))
        if (coll_context *conf = configuration_for(b, "-int_sorter")) {
            conf->int_sorter = int_sorter_ig_doc;
            // The field name is stored with an equals sign behind it: "size" becomes "size=".
            conf->sort_field = std::string(text) + "=";
        }
    flag("-save_nb_doc_terms", &b->save_nb_doc_terms);
    if (const char *text = value("-flatsite"))
        if (coll_context *conf = configuration_for(b, "-flatsite")) {
            conf->flatsite_file = text;
            // A key that was not given becomes an empty string: a std::string must not be made
            // from a null pointer, and an empty to_date_field is what leaves to_date unset below.
            auto text_of = [&](const char *key) {
                const char *v = value(key);
                return std::string(v != nullptr ? v : "");
            };
            conf->doc_start = text_of("-doc_start");
            conf->doc_end = text_of("-doc_end");
            conf->url_start = text_of("-url_start");
            conf->url_end = text_of("-url_end");
            conf->type_start = text_of("-type_start");
            conf->type_end = text_of("-type_end");
            conf->default_type = text_of("-default_type");
            conf->date_field = text_of("-date_field");
            conf->to_date_field = text_of("-to_date_field");
            if (!conf->to_date_field.empty())
                conf->to_date = 1;
        }
    if (const char *path = value("-tkzo"))
        if (set_tokenizer_rux_builder(b, path) == 0)
            return fail();
    if (const char *path = value("-alph"))
        if (set_alph_rux_builder(b, path) == 0)
            return fail();
    // Comes after -alph because set_alph_rux_builder replaces the whole table, and a parent set on
    // the earlier one would go with it. Once a parent is set, the word cache is passed over, since
    // it serves only tables without one.
    if (const char *path = value("-salph")) {
        if (!ensure_alph(b))
            return fail();
        rux_alph *parent = get_mmap_rux_alph(path);
        if (parent == nullptr) {
            QV_RAISE(0, "can't load the word table %s", path);
            return fail();
        }
        b->alph->parent = parent;
    }
    if (const char *path = value("-sent_tkzo"))
        if (set_sent_tokenizer_rux_builder(b, path) == 0)
            return fail();
    // Read before -ext, because set_ext_type_rux_builder looks at schemaless to decide whether to
    // restrict the tags.
    if (const char *text = value("-schemaless"))
        if (coll_context *conf = configuration_for(b, "-schemaless"))
            conf->schemaless = static_cast<int32_t>(number_of(text));
    if (const char *text = value("-ext"))
        if (!set_ext_pairs(b, text)) {
            write_to_error_log_rux("can't parse the extension/type\n");
            QV_RAISE(0, "can't parse the extension/type\n");
            return fail();
        }
    if (const char *text = value("number_of_preprocessor_plugins")) {
        const auto count = static_cast<uint32_t>(number_of(text));
        // The longest key, with two ten-digit numbers in it, has 45 characters, so 96 bytes hold
        // any of them with the zero byte.
        char key[96];
        for (uint32_t i = 0; i < count; i++) {
            // Plugin 0 with two extensions is read from preprocessor_plugin_0_number_of_exts,
            // preprocessor_plugin_0_ext_0, preprocessor_plugin_0_ext_1 and
            // preprocessor_plugin_0_command_line. A plugin without extensions is passed over.
            snprintf(key, sizeof key, "preprocessor_plugin_%u_number_of_exts", i);
            const auto nb_exts = static_cast<uint32_t>(number_of(value(key)));
            if (nb_exts == 0)
                continue;
            std::vector<std::string> extensions;
            for (uint32_t j = 0; j < nb_exts; j++) {
                snprintf(key, sizeof key, "preprocessor_plugin_%u_ext_%u", i, j);
                if (const char *ext = value(key))
                    extensions.emplace_back(ext);
            }
            snprintf(key, sizeof key, "preprocessor_plugin_%u_command_line", i);
            // A plugin without a command line is dropped along with the extensions gathered for
            // it.
            if (const char *command = value(key))
                if (coll_context *conf = configuration_for(b, key))
                    add_preprocessor_plugin_coll_context(conf, extensions, command);
        }
    }
    flag("-cleanup_index_dirs", &b->cleanup_index_dirs);
    if (const char *path = value("-character_normalizer"))
        if (get_global_character_normalizer() == nullptr) {
            character_normalizer *normalizer = init_character_normalizer();
            if (normalizer == nullptr || load_character_normalizer(normalizer, path) < 0) {
                free_character_normalizer(normalizer);
                QV_RAISE(0, "Error:  Cannot load character normalizer \"%s\".\n", path);
                return fail();
            }
            set_global_character_normalizer(normalizer);
        }
    if (!ensure_alph(b))
        return fail();
    glue_dashes(b->tokenizer);
    // 1 when there is a configuration that names no list, no flat file and no port. Without a
    // configuration it is 0. Setting a document callback later puts it back to 0.
    b->no_source = b->configuration != nullptr && b->configuration->file_list.empty() &&
                           b->configuration->flatsite_file.empty() && b->configuration->port == 0
                       ? 1
                       : 0;
    return b;
}

// ---------------------------------------------------------------- settings

void set_prefix_rux_builder(rux_builder *b, const char *prefix)
{
    // The builder and its column list each keep the prefix, so both must be changed together;
    // writing to one alone would leave them with different paths.
    strcpy_d_string(b->prefix, prefix);
    strcpy_d_string(b->columns->prefix, prefix);
}

void check_idx_directory_rux_builder(rux_builder *b)
{
    if (last_c_d_string(b->prefix) != 0)
        qv_mkdir_for_file(get_buff_d_string(b->prefix));
}

const char *get_prefix_rux_builder(const rux_builder *b)
{
    return get_buff_d_string(b->prefix);
}

int set_fields_rux_builder(rux_builder *b, const char *path)
{
    // Loaded before anything is replaced: a path that cannot be read leaves the earlier
    // configuration in place.
    coll_context *conf = load_config_coll_context(path);
    if (conf == nullptr)
        return 0;
    set_coll_context_rux_builder(b, conf);
    return 1;
}

// Takes conf over: the earlier configuration is released here, and rm_rux_builder releases this
// one. nb_int_fields and has_auth are worked out from it once, so the configuration must be
// changed through this function. nb_int_fields is also the row width of int_fields, so it must not
// change once documents are in.
void set_coll_context_rux_builder(rux_builder *b, coll_context *conf)
{
    rm_coll_context(b->configuration, 0);
    b->configuration = conf;
    b->nb_int_fields = conf != nullptr ? static_cast<int32_t>(conf->int_fields.size()) : 0;
    b->has_auth = conf != nullptr && has_auth_coll_context(conf) ? 1 : 0;
}

coll_context *get_coll_context_rux_builder(const rux_builder *b)
{
    return b->configuration;
}

void set_file_list_rux_builder(rux_builder *b, const char *path)
{
    if (coll_context *conf = configuration_for(b, "-list"))
        set_file_list_coll_context(conf, path);
}

// Loads a tokenizer and leaves the builder as its one holder. A fresh one with count 0 is raised
// to 1 for the loader and to 2 for the builder, and releasing the loader's use brings it back to
// 1. On failure the earlier tokenizer stays.
int set_tokenizer_rux_builder(rux_builder *b, const char *path)
{
    tokenizer_o *loaded = universal_load_tokenizer_o_rux(path);
    const int set = set_tokenizer_o_rux_builder(b, loaded);
    // The builder holds its own use now: the loader's goes.
    if (set)
        rm_tokenizer_o(loaded, 0);
    return set;
}

int set_tokenizer_o_rux_builder(rux_builder *b, tokenizer_o *tokenizer)
{
    if (tokenizer == nullptr)
        return 0;
    // A new tokenizer counts 0 for its one holder: that use is made explicit first.
    if (tokenizer->count == 0)
        add_count_tokenizer_o(tokenizer);
    // The new use is counted before the old one is released, so giving the builder the tokenizer
    // it already holds does not free it in between.
    add_count_tokenizer_o(tokenizer);
    rm_tokenizer_o(b->tokenizer, 0);
    b->tokenizer = tokenizer;
    glue_dashes(tokenizer);
    return 1;
}

tokenizer_o *get_tokenizer_o_rux_builder(const rux_builder *b)
{
    return b->tokenizer;
}

int set_sent_tokenizer_rux_builder(rux_builder *b, const char *path)
{
    return set_sent_tokenizer_o_rux_builder(b, load_sentence_tkzo(path));
}

int set_sent_tokenizer_o_rux_builder(rux_builder *b, sentence_tkzo *tokenizer)
{
    if (tokenizer == nullptr)
        return 0;
    // As with the word tokenizer, the use is counted before the old one is released, in case both
    // are the same.
    add_count_sentence_tkzo(tokenizer);
    rm_sentence_tkzo(b->sent_tokenizer, 0);
    b->sent_tokenizer = tokenizer;
    set_glue_dashes_sentence_tkzo(tokenizer);
    return 1;
}

sentence_tkzo *get_sent_tokenizer_o_rux_builder(const rux_builder *b)
{
    return b->sent_tokenizer;
}

int set_alph_rux_builder(rux_builder *b, const char *path)
{
    // The old table is released only after the new one has loaded, so a failed load changes
    // nothing.
    rux_alph *alph = load_rux_alph(path);
    if (alph == nullptr) {
        QV_RAISE(0, "can't load the word table %s", path);
        return 0;
    }
    rm_rux_alph(b->alph, 0);
    b->alph = alph;
    return 1;
}

void set_context_level_rux_builder(rux_builder *b, int32_t level)
{
    b->context_level = level;
}

void set_concordance_level_rux_builder(rux_builder *b, int32_t level)
{
    b->concordance_level = level;
}

int set_ext_type_rux_builder(rux_builder *b, const char *extension, const char *type)
{
    coll_context *conf = configuration_for(b, "-ext");
    if (conf == nullptr)
        return 1;
    options_xml *options = init_options_xml();
    if (options == nullptr)
        return 1;
    // The builder keeps the options object so that free_owned can release it; the configuration is
    // only given its address. Each call makes an object of its own, even for a type seen before.
    call_set_at_dp_tab(b->xml_options, static_cast<uint32_t>(b->nb_xml_options++), options);
    set_require_header_options_xml(options, 0);
    set_extension_coll_context(conf, extension, type);
    // With a schema, the parser is limited to the tags that some configured field uses. Without
    // one any tag may matter, so no limit is set.
    if (conf->schemaless == 0) {
        for (const coll_std_type &t : conf->std_types)
            for (const std::string &field : t.fields)
                add_restrict_tags_options_xml(options, field.c_str());
        for (const coll_named_field &f : conf->boolean_fields)
            add_restrict_tags_options_xml(options, f.name.c_str());
        for (const coll_named_field &f : conf->info_fields)
            add_restrict_tags_options_xml(options, f.name.c_str());
        for (const std::string &f : conf->int_fields)
            add_restrict_tags_options_xml(options, f.c_str());
        for (const std::string *f : {&conf->url_field, &conf->auth_field, &conf->authtype_field})
            if (!f->empty())
                add_restrict_tags_options_xml(options, f->c_str());
    }
    const char *name = nullptr;
    // A type with no known parser still has its extension recorded above, but gets no parser.
    if (ig_doc_parser parser = find_parser_ig_doc(type, &name))
        set_parser_coll_context(conf, type, reinterpret_cast<void *>(parser), options);
    return 1;
}

void set_preprocessor_rux_builder(rux_builder *b, const char *extension, coll_preprocessor_function function,
                                  void *argument)
{
    if (coll_context *conf = configuration_for(b, "preprocessor"))
        set_preprocessor_coll_context(conf, extension, function, argument);
}

void set_callback_coll_callback_rux_builder(rux_builder *b, rux_builder_doc_callback callback, void *user)
{
    b->doc_callback = callback;
    b->doc_callback_user = user;
    // A callback is a source: with one set, a configuration naming no other source still builds.
    if (callback != nullptr)
        b->no_source = 0;
}

int32_t get_std_field_id_rux_builder(const rux_builder *b, const char *name)
{
    if (b->configuration != nullptr)
        for (size_t t = 0; t < b->configuration->std_types.size(); t++)
            if (b->configuration->std_types[t].name == name)
                return static_cast<int32_t>(t);
    return RUX_BUILDER_NO_STD_FIELD;
}

int32_t get_nb_std_fields_rux_builder(const rux_builder *b)
{
    return b->configuration != nullptr ? get_nb_index_field_coll_context(b->configuration) : 0;
}

// ---------------------------------------------------------------- collection

coll_o *get_coll_o_rux_builder(rux_builder *b)
{
    // The sources are tried in a fixed order: callback, file list, flat file, and then memory or
    // socket according to the port. A builder given both a list and a port therefore reads the
    // list.
    if (b->doc_callback != nullptr)
        return create_coll_o_callback_coll(b);
    coll_context *conf = b->configuration;
    if (conf == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "the builder has no collection configuration");
        return nullptr;
    }
    if (!conf->file_list.empty())
        return create_coll_o_ig_coll(conf, b->tokenizer, b->sent_tokenizer, b->alph, b->tqx);
    if (!conf->flatsite_file.empty())
        return create_coll_o_flatsite_coll(conf, b->tokenizer, b->sent_tokenizer, b->alph, b->tqx);
    // No port and no other source: the documents come from memory. A port above 0 goes on to the
    // socket.
    if (conf->port <= 0)
        return create_coll_o_mem_coll(b);
    return create_coll_o_skt_coll(conf, b->tokenizer, b->sent_tokenizer, b->alph, b->tqx);
}

// ---------------------------------------------------------------- per field document

void update_docs_info_rux_builder(rux_builder *b, int32_t f, doc_o *doc)
{
    // A document given after pass 2 put the tables away joins them as they were.
    if (bring_back_doc_tables_rux_builder(b) == 0)
        return;
    // A URL marks the first field document of a new document and fills that document's row in the
    // tables. A field document without one is only linked to the document already open.
    const char *url = doc->getUrl != nullptr ? doc->getUrl(doc) : nullptr;
    int32_t d;
    if (url != nullptr && *url != '\0') {
        d = b->nb_vdocs++;
        const auto v = static_cast<uint32_t>(d);
        if (b->save_nb_doc_terms)
            set_at_dl_tab(b->term_counts, v, 0);
        // The offset is taken before the text is added, so it points at the text's first byte.
        // After "a.xml", five letters and a zero byte, the next URL starts at 6.
        set_at_dl_tab(b->url_offsets, v, b->urls_length);
        append_text(b->urls, &b->urls_length, url);
        set_at_dsz_tab(b->info_offsets, v, static_cast<uint64_t>(b->infos_length));
        append_text(b->infos, &b->infos_length, doc->getInfo != nullptr ? doc->getInfo(doc) : "");
        set_at_dl_tab(b->dates, v, doc->getDate != nullptr ? doc->getDate(doc) : 0);
        const coll_context *conf = b->configuration;
        if (conf != nullptr && !conf->to_date_field.empty() && doc->getToDate != nullptr)
            set_at_dl_tab(b->to_dates, v, doc->getToDate(doc));
        if (conf != nullptr && conf->int_sorter != nullptr && doc->getIntSorter != nullptr)
            set_at_dl_tab(b->int_sorters, v, doc->getIntSorter(doc));
        // The integer fields form one table, row after row. With 3 fields a document, field 1 of
        // document 2 is at 2 * 3 + 1 = 7. Missing values are stored as 0 so that the rows keep
        // their width.
        for (int32_t i = 0; i < b->nb_int_fields; i++)
            set_at_dl_tab(b->int_fields, static_cast<uint32_t>(d * b->nb_int_fields + i),
                          doc->getIntField != nullptr ? doc->getIntField(doc, i) : 0);
        if (b->has_auth) {
            set_at_dl_tab(b->auth_types, v, doc->getAuthType != nullptr ? doc->getAuthType(doc) : 0);
            set_at_dsz_tab(b->auth_offsets, v, static_cast<uint64_t>(b->auths_length));
            append_text(b->auths, &b->auths_length, doc->getAuth != nullptr ? doc->getAuth(doc) : "");
        }
        if (conf != nullptr) {
            if (!conf->x_coord_field.empty() && doc->getXCoord != nullptr)
                set_at_df_tab(b->x_coords, v, doc->getXCoord(doc));
            if (!conf->y_coord_field.empty() && doc->getYCoord != nullptr)
                set_at_df_tab(b->y_coords, v, doc->getYCoord(doc));
            if (!conf->z_coord_field.empty() && doc->getZCoord != nullptr)
                set_at_df_tab(b->z_coords, v, doc->getZCoord(doc));
        }
        set_at_dl_tab(b->first_field_docs, v, f);
        // The document's Boolean terms will be added from here on. No end is stored: it is the
        // start of the next document, or the current length for the last one.
        set_at_dl_tab(b->bool_starts, v, b->bool_terms_length);
    } else {
        // A first field document without a URL has no document of its own: it joins the
        // first one, which every later document's URL still opens.
        d = b->nb_vdocs > 0 ? b->nb_vdocs - 1 : 0;
    }
    // Done for each field document, with or without a URL, as both tables are indexed by f.
    set_at_dl_tab(b->vdoc_of_field_doc, static_cast<uint32_t>(f), d);
    set_at_dl_tab(b->std_type_of_field_doc, static_cast<uint32_t>(f), doc->getType != nullptr ? doc->getType(doc) : 0);
}

int long_comp_rux_builder(const void *a, const void *b)
{
    // Compared rather than subtracted: the difference of two far-apart values would overflow.
    const int32_t x = *static_cast<const int32_t *>(a), y = *static_cast<const int32_t *>(b);
    return x > y ? 1 : x < y ? -1 : 0;
}

void sort_bool_terms_rux_builder(rux_builder *b, int32_t f, doc_o *doc)
{
    if (bring_back_doc_tables_rux_builder(b) == 0)
        return;
    // Only a field document with a URL opened a run in bool_terms, so the others have nothing to
    // sort.
    const char *url = doc->getUrl != nullptr ? doc->getUrl(doc) : nullptr;
    if (url == nullptr || *url == '\0' || b->nb_vdocs == 0)
        return;
    const auto d = static_cast<uint32_t>(get_at_dl_tab(b->vdoc_of_field_doc, static_cast<uint32_t>(f)));
    const int32_t s = get_at_dl_tab(b->bool_starts, d);
    // A run ends where the next document's begins; the last document has no next one and ends at
    // the current length.
    const int32_t end = d + 1 < static_cast<uint32_t>(b->nb_vdocs) ? get_at_dl_tab(b->bool_starts, d + 1)
                                                                    : b->bool_terms_length;
    if (end <= s)
        return;
    int32_t *run = get_pointer_dl_tab(b->bool_terms) + s;
    // Sorting puts equal terms side by side, which std::unique needs. With s at 10, the run 7 3 7
    // 9 3 becomes 3 7 9, kept is 3 and the length drops to 13.
    std::sort(run, run + (end - s), [](int32_t x, int32_t y) { return long_comp_rux_builder(&x, &y) < 0; });
    const int32_t kept = static_cast<int32_t>(std::unique(run, run + (end - s)) - run);
    // This cuts the table just after the run, which suits the run at its end. It must therefore be
    // called before a later document adds terms.
    b->bool_terms_length = s + kept;
}

// ---------------------------------------------------------------- deletion

void delete_document_from_url_lists_rux_builder(rux_builder *b, const char *const *urls, uint32_t n,
                                                rux_engine *engine)
{
    (void)engine;
    if (bring_back_doc_tables_rux_builder(b) == 0)
        return;
    // A set lets one pass over the documents serve the whole list. All documents with a listed URL
    // are marked, even when several share it, and a URL that no document has is ignored.
    std::unordered_set<std::string> marked;
    for (uint32_t i = 0; i < n; i++)
        if (urls[i] != nullptr)
            marked.emplace(urls[i]);
    for (int32_t d = 0; d < b->nb_vdocs; d++) {
        // Each URL ends in its own zero byte, so the address of its first byte is enough to
        // compare it.
        const char *url = get_buff_d_string(b->urls) + get_at_dl_tab(b->url_offsets, static_cast<uint32_t>(d));
        if (marked.count(url) == 0)
            continue;
        while (b->delete_marks->capacity <= static_cast<uint64_t>(d) + 1)
            if (d_string_double_size_buff(b->delete_marks) == 0)
                return;
        // Bytes between marks read as not deleted.
        for (int32_t i = b->delete_marks_length; i < d; i++)
            b->delete_marks->buff[i] = '0';
        // With two marks held, deleting document 5 fills bytes 2 to 4 with '0', writes '1' at byte
        // 5 and makes the length 6. Deleting document 1 later sets only its byte, and the length
        // stays 6.
        b->delete_marks->buff[d] = '1';
        if (d >= b->delete_marks_length) {
            b->delete_marks_length = d + 1;
            set_last_char_pos_d_string(b->delete_marks, static_cast<uint64_t>(d) + 1);
        }
    }
}

void delete_document_from_file_list_rux_builder(rux_builder *b, const char *path)
{
    bool opened = false;
    const std::vector<std::string> lines = read_list_rux(path, &opened);
    if (!opened)
        return;
    std::vector<const char *> urls;
    // The pointers refer to the strings in lines, which must stay alive and unchanged until the
    // call below returns.
    for (const std::string &l : lines)
        urls.push_back(l.c_str());
    delete_document_from_url_lists_rux_builder(b, urls.data(), static_cast<uint32_t>(urls.size()), nullptr);
}

int create_delete_document_file_list_rux_builder(const rux_builder *b, const char *path)
{
    if (bring_back_doc_tables_rux_builder(b) == 0)
        return 0;
    FILE *file = fopen(path, "w");
    if (file == nullptr)
        return 0;
    // The marks reach only as far as the last deleted document, so documents beyond them count as
    // kept. The URLs go out one a line, in the order of the documents.
    for (int32_t d = 0; d < b->delete_marks_length && d < b->nb_vdocs; d++)
        if (b->delete_marks->buff[d] == '1')
            fprintf(file, "%s\n",
                    get_buff_d_string(b->urls) + get_at_dl_tab(b->url_offsets, static_cast<uint32_t>(d)));
    fclose(file);
    return 0;
}
