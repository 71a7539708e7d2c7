// The extractor record in its eight layouts. Each layout is the same walk over the blocks
// (names, hierarchy, relations and levels, categorisers, options, metadata, synonym
// matcher), the version deciding which blocks are there, so the writer and the reader
// follow one order and cannot drift apart.
#include "qvtcat/concepts/concepts_file.h"

#include "qvcl/clmatcher.h"
#include "qvstd/binio.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/common_options.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/date_versions.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/static_d_strings.h"
#include "qvstd/static_dl2_tab.h"
#include "qvtag/hntagger/hntagger.h"
#include "qvtag/hntagger/hntagger_file.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/concepts/concepts_context.h"
#include "qvtcat/mcatobj/mcatobj.h"
#include "qvtcat/mcatobj/mcatobj_file.h"
#include "qvtcat/mcatrules/mcat_concept_matcher.h"
#include "qvtcat/mcatrules/mcat_matcher.h"
#include "qvtcat/mcatrules/mcat_rule_set.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtcat/tx/tx_data_io.h"
#include "zade/hash_string.h"
#include "zade/hash_string_io.h"
#include "zade/static_hash_string.h"
#include "zade/static_hash_string_io.h"

namespace {

constexpr const char *kRecordName = "concepts record";

// Newest first, each date paired with a layout number. Layout 1 has no row, as
// version_for_date_concepts passes it separately as the last argument. A new layout needs a row
// here, a higher CONCEPTS_VERSION and the same version test in both write_body and read_body.
constexpr date_version_step kVersionSteps[] = {
    {20120329, 8}, {20090616, 7}, {20080813, 6}, {20080129, 5}, {20050308, 4}, {20031201, 3}, {20030609, 2},
};

// The metadata columns in their one order.
static_d_strings *concepts::*const kMetadataColumns[10] = {
    &concepts::meta_description, &concepts::meta_unique_concept_id, &concepts::meta_comments,
    &concepts::meta_related_links, &concepts::meta_author, &concepts::meta_creation_date,
    &concepts::meta_modification_date, &concepts::meta_rule_status, &concepts::meta_query,
    &concepts::meta_thesaurus,
};

// ------------------------------------------------------------------ writing

struct record_writer {
    // Borrowed: the writer leaves the stream open for its caller.
    FILE *file;
    // Sticky: once a write fails it stays false and later steps write nothing, so blocks can be
    // chained and tested once at the end. A step that bypasses word and item must test it first,
    // as the blocks below do.
    bool ok = true;

    void word(int32_t value) { ok = ok && qv_write_int32_t(file, value) == 1; }
    // The presence word, then the item when it is there.
    template <class T, class Write>
    void item(const T *object, Write write)
    {
        word(object != nullptr ? 1 : CONCEPTS_ABSENT);
        if (ok && object != nullptr)
            ok = write(file, object) == 1;
    }
};

// The text and its NUL, not the whole buffer: a string read back has one byte more room than
// its record gave, so whole buffers would grow by a byte each time a holder rewrote its file.
int write_text_d_string(FILE *file, const d_string *s)
{
    return write_d_string_2(file, s, 0);
}

// Stands in for missing relation arguments: read_relations_and_levels takes a string whenever
// relations are announced, so leaving it out would shift all that follows. No memory gives 0,
// which counts as a failed write.
int write_empty_d_string(FILE *file)
{
    d_string *empty = init_d_string(1);
    const int ok = empty != nullptr ? write_text_d_string(file, empty) : 0;
    free_d_string(empty);
    return ok;
}

// The count goes first and is written even when both items are absent. A count above zero needs
// both: read_names refuses the record otherwise.
void write_names(record_writer &w, const concepts *c)
{
    w.word(static_cast<int32_t>(c->nb_concepts));
    w.item(c->name_offsets, write_dl_tab);
    w.item(c->names, write_text_d_string);
}

// The three tables go together; a half-present set is written as absent rather than crash
// a reader expecting all three.
void write_hierarchy(record_writer &w, const concepts *c)
{
    const bool present = c->full_name_offsets != nullptr && c->concept_children != nullptr && c->concept_ids != nullptr;
    w.word(present ? 1 : CONCEPTS_ABSENT);
    if (!present)
        return;
    // One presence word covers all three tables, so their order is the only thing that tells them
    // apart; read_hierarchy takes them in this same order.
    w.ok = w.ok && write_dl_tab(w.file, c->full_name_offsets) == 1 &&
           write_static_dl2_tab(w.file, c->concept_children) == 1 &&
           write_static_hash_string(w.file, c->concept_ids) == 1;
}

// The relations' presence word announces two items, the table and its arguments, which is why it
// is written by hand and not through item().
void write_relations_and_levels(record_writer &w, const concepts *c)
{
    w.word(c->relations != nullptr ? 1 : CONCEPTS_ABSENT);
    if (c->relations != nullptr) {
        w.ok = w.ok && write_hash_string(w.file, c->relations) == 1 &&
               (c->relation_arguments != nullptr ? write_text_d_string(w.file, c->relation_arguments)
                                                 : write_empty_d_string(w.file)) == 1;
    }
    w.word(static_cast<int32_t>(c->max_level));
    w.item(c->levels, write_hash_string);
    w.item(c->tx, write_tx_data);
}

void write_categorisers(record_writer &w, const concepts *c)
{
    w.item(c->restricted_mcatobj, write_mcatobj);
    // Its concept matchers refer back to this extractor, which the reader re-attaches.
    w.item(c->relations_mcatobj, write_mcatobj_ignore_concepts);
}

// Columns are flagged 1 or 0, not with CONCEPTS_ABSENT. The two conventions must not be mixed:
// record_reader::present would take a 0 here for an announced item.
void write_metadata(record_writer &w, const concepts *c)
{
    for (static_d_strings *concepts::*column : kMetadataColumns) {
        const static_d_strings *values = c->*column;
        w.word(values != nullptr ? 1 : 0);
        if (values != nullptr)
            w.ok = w.ok && write_static_d_strings(w.file, values) == 1;
    }
}

// The tokenizer is left out of the stored matcher; read_synonyms sets it again from the extractor
// that was read.
void write_synonyms(record_writer &w, const concepts *c)
{
    w.word(c->synonym_list != nullptr ? 1 : 0);
    if (c->synonym_list != nullptr)
        w.ok = w.ok && write_clmatcher_without_tkzo(w.file, c->synonym_list) == 1;
}

// A block's place depends on the layout, not on when it came in: the hierarchy, new in version 6,
// sits between names and relations. An ordinary version 6 body is thus tag, names, hierarchy,
// relations and levels, categorisers, saved context. Version 1 has no tag and starts at the names.
bool write_body(record_writer &w, const concepts *c, int32_t version)
{
    // A tagger replaces the names, tables and categorisers. In version 1 it cannot get here, as
    // write_version_concepts refuses it first.
    if (version >= 2 && c->hntagger != nullptr) {
        w.word(CONCEPTS_TAGGER_TAG);
        w.ok = w.ok && write_hntagger(w.file, c->hntagger) == 1;
        // In versions 2 and 3 the tagger ends the record; from version 4 the saved context and
        // later blocks follow it, as they do an ordinary body.
        if (version <= 3)
            return w.ok;
    } else {
        if (version >= 2)
            w.word(CONCEPTS_ORDINARY_TAG);
        write_names(w, c);
        if (version >= 6)
            write_hierarchy(w, c);
        write_relations_and_levels(w, c);
        if (version >= 3)
            write_categorisers(w, c);
    }
    if (version >= 4)
        w.item(c->saved_context, write_concepts_context);
    if (version >= 7)
        write_metadata(w, c);
    if (version >= 8)
        write_synonyms(w, c);
    return w.ok;
}

// ------------------------------------------------------------------ reading

bool corrupt()
{
    // Raises and returns false, so that a check can end in "|| corrupt()".
    QV_RAISE(QV_ERR_ERROR, "Corrupt concepts record\n");
    return false;
}

// Unlike the writer it keeps no failure flag: each step returns false and the caller must stop
// there, since the stream is then no longer at a known place.
struct record_reader {
    FILE *file;
    // Built from file, so it must stay declared after it: members are initialised in declaration
    // order.
    qv_file_items items{file, kRecordName};

    bool word(int32_t *value) { return items.word(value); }
    // A presence word: anything but the absent value announces the item.
    bool present(bool *there)
    {
        int32_t value = 0;
        if (!word(&value))
            return false;
        *there = value != CONCEPTS_ABSENT;
        return true;
    }
    // An optional item, read into *slot when its word announces it; false when the word or
    // the item could not be read.
    template <class T, class Read>
    bool item(T **slot, Read read)
    {
        bool there = false;
        if (!present(&there))
            return false;
        if (!there)
            return true;
        *slot = read(file);
        // Items read before a failure stay in the extractor's fields; read_concepts releases them
        // with the extractor.
        return *slot != nullptr;
    }
};

// Offsets past the names are refused by the name getters; a count of concepts longer than
// its offset table is not, so it is checked here.
bool sound_offsets(const dl_tab *offsets, const concepts *c)
{
    // Five concepts need an offset table of at least five entries. A missing table passes here;
    // read_names tests for that itself.
    return offsets == nullptr || c->nb_concepts <= offsets->size;
}

bool read_names(record_reader &r, concepts *c)
{
    int32_t count = 0;
    if (!r.word(&count) || !r.item(&c->name_offsets, read_dl_tab) || !r.item(&c->names, read_d_string))
        return false;
    // A negative count turns into a huge one, -1 into 4294967295, and so fails the checks below
    // instead of passing as empty.
    c->nb_concepts = static_cast<uint32_t>(count);
    // Only an extractor with no concepts may lack its names or offsets.
    if (c->nb_concepts > 0 && (c->names == nullptr || c->name_offsets == nullptr))
        return corrupt();
    return sound_offsets(c->name_offsets, c) || corrupt();
}

// Must run after read_names, because the full name offsets are checked against nb_concepts.
bool read_hierarchy(record_reader &r, concepts *c)
{
    bool there = false;
    if (!r.present(&there))
        return false;
    if (!there)
        return true;
    // concept_ids goes only with concept_children in the release, so it is read after it.
    // The children's reader passes a short header over in silence; a cut record must say so.
    if ((c->full_name_offsets = read_dl_tab(r.file)) == nullptr || !r.items.need(8) ||
        (c->concept_children = read_static_dl2_tab(r.file)) == nullptr ||
        (c->concept_ids = read_static_hash_string(r.file)) == nullptr)
        return false;
    return sound_offsets(c->full_name_offsets, c) || corrupt();
}

bool read_relations_and_levels(record_reader &r, concepts *c)
{
    bool there = false;
    if (!r.present(&there))
        return false;
    if (there && ((c->relations = read_hash_string(r.file)) == nullptr ||
                  (c->relation_arguments = read_d_string(r.file)) == nullptr))
        return false;
    int32_t max_level = 0;
    if (!r.word(&max_level))
        return false;
    c->max_level = static_cast<uint32_t>(max_level);
    return r.item(&c->levels, read_hash_string) && r.item(&c->tx, read_tx_data);
}

// Both categorisers are read the same way, though the second was written without its extractor.
// The reattaching then points its concept matchers at the extractor being filled.
bool read_categorisers(record_reader &r, concepts *c)
{
    if (!r.item(&c->restricted_mcatobj, read_mcatobj) || !r.item(&c->relations_mcatobj, read_mcatobj))
        return false;
    reattach_relation_matchers_concepts(c);
    return true;
}

// Only a word of 1 announces a column or the synonym matcher.
template <class T, class Read>
bool read_flagged(record_reader &r, T **slot, Read read)
{
    int32_t flag = 0;
    if (!r.word(&flag))
        return false;
    // Any other value means absent and is not an error.
    if (flag != 1)
        return true;
    *slot = read(r.file);
    return *slot != nullptr;
}

bool read_metadata(record_reader &r, concepts *c)
{
    for (static_d_strings *concepts::*column : kMetadataColumns)
        if (!read_flagged(r, &(c->*column), read_static_d_strings))
            return false;
    return true;
}

// The matcher tokenizes as the extractor does; without pattern data it has no tokenizer.
bool read_synonyms(record_reader &r, concepts *c)
{
    if (!read_flagged(r, &c->synonym_list, read_clmatcher))
        return false;
    // Runs whether or not a matcher was stored, and only after read_relations_and_levels has
    // filled tx, from which the tokenizer comes.
    set_synonym_list_tokenizer_concepts(c);
    return true;
}

bool read_body(record_reader &r, concepts *c, int32_t version)
{
    // Version 1 stores no tag, so the default sends it down the ordinary path.
    int32_t mode = CONCEPTS_ORDINARY_TAG;
    if (version >= 2 && !r.word(&mode))
        return false;
    if (mode == CONCEPTS_TAGGER_TAG) {
        if ((c->hntagger = read_hntagger(r.file)) == nullptr)
            return false;
        // Counts this extractor as a user of the tagger, once it is known to have been read.
        c->hntagger->count++;
        if (version <= 3)
            return true;
    } else if (mode != CONCEPTS_ORDINARY_TAG) {
        // The ordinary tag has the same value as CONCEPTS_ABSENT, but this word is no presence
        // word: it must match one of the two tags exactly.
        return corrupt();
    } else {
        if (!read_names(r, c) || (version >= 6 && !read_hierarchy(r, c)) || !read_relations_and_levels(r, c) ||
            (version >= 3 && !read_categorisers(r, c)))
            return false;
    }
    // Evaluated left to right, which is the stream order; a block the version lacks counts as
    // read.
    return (version < 4 || r.item(&c->saved_context, read_concepts_context)) && (version < 7 || read_metadata(r, c)) &&
           (version < 8 || read_synonyms(r, c));
}

}  // namespace

int32_t version_for_date_concepts(int32_t date)
{
    return version_for_date(date, kVersionSteps, 1);
}

// Writes type, version, from version 5 the cookie words, then the body. A null argument or a
// version outside 1 to 8 gives 0 with no message.
int write_version_concepts(FILE *file, const concepts *extractor, int32_t version)
{
    if (file == nullptr || extractor == nullptr || version < 1 || version > CONCEPTS_VERSION)
        return 0;
    // Tested before the first word goes out, so a refusal leaves the stream as it was.
    if (version == 1 && extractor->hntagger != nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Tagger-mode extractor cannot be written in version 1\n");
        return 0;
    }
    record_writer w{file};
    w.word(CONCEPTS_TYPE);
    w.word(version);
    if (version >= 5) {
        int32_t cookie = 0;
        // This stream already holds the extractor: the reference ends the record and no body
        // follows.
        if (already_cooked_write_file_cookies(file, extractor, &cookie) == 1)
            return w.ok && write_cookie_file_cookies(file, cookie) == 1 && ferror(file) == 0 ? 1 : 0;
        // A negative cookie counts as failure; w.ok is then false, and write_body adds nothing and
        // returns false.
        cookie = get_new_write_cookie_file_cookies(file, extractor);
        w.ok = w.ok && cookie >= 0 && write_cookie_first_time_file_cookies(file, cookie) == 1;
    }
    return write_body(w, extractor, version) && ferror(file) == 0 ? 1 : 0;
}

int write_concepts(FILE *file, const concepts *extractor)
{
    return write_version_concepts(file, extractor, version_for_date_concepts(get_qv_write_time_stamp()));
}

int savef_concepts(FILE *file, const concepts *extractor)
{
    if (file == nullptr || write_file_type(file, CONCEPTS_FILE_VERSION, CONCEPTS_TYPE) != 1)
        return 0;
    return write_concepts(file, extractor);
}

int save_concepts(const char *path, const concepts *extractor)
{
    FILE *file = path != nullptr ? fopen(path, "wb") : nullptr;
    if (file == nullptr)
        return 0;
    const int written = savef_concepts(file, extractor);
    // Closed even after a failed write. The result counts because buffered data may reach the disk
    // only now.
    const bool closed = p_fclose(file) == 0;
    return written == 1 && closed ? 1 : 0;
}

concepts *read_concepts(FILE *file)
{
    if (file == nullptr)
        return nullptr;
    record_reader r{file};
    int32_t type = 0, version = 0;
    if (!r.word(&type))
        return nullptr;
    if (type != CONCEPTS_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "Incorrect file type (%u)\n", static_cast<uint32_t>(type));
        return nullptr;
    }
    if (!r.word(&version))
        return nullptr;
    if (version < 1 || version > CONCEPTS_VERSION) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version (%u)\n", static_cast<uint32_t>(version));
        return nullptr;
    }
    // Versions below 5 have no cookie words, so they are read as a first occurrence with a body.
    int32_t first_time = 1, cookie = 0;
    if (version >= 5) {
        if (!r.word(&first_time) || !r.word(&cookie))
            return nullptr;
        // A reference has no body to read: the extractor registered earlier under this cookie is
        // returned with one more use, or null when there is none.
        if (first_time == 0) {
            auto *shared = static_cast<concepts *>(get_typed_object_from_file_cookies(cookie, CONCEPTS_TYPE, file));
            if (shared != nullptr)
                shared->ref_count++;
            return shared;
        }
    }
    concepts *c = init_concepts();
    if (c == nullptr)
        return nullptr;
    // Registered only after its whole body was read, so a later reference cannot find a
    // half-filled extractor.
    if (!read_body(r, c, version) ||
        (version >= 5 && add_typed_object_file_cookies(cookie, c, CONCEPTS_TYPE, file) != 1)) {
        rm_concepts(c, 0);
        return nullptr;
    }
    // Versions 1 and 2 keep the count init_concepts gave.
    if (version >= 3)
        c->ref_count = 1;
    return c;
}

concepts *load_concepts(const char *path)
{
    FILE *file = path != nullptr ? fopen(path, "rb") : nullptr;
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file\n", path != nullptr ? path : "(null)");
        return nullptr;
    }
    // The type is checked twice: here in the file header, then by read_concepts in the record's
    // own first word.
    const int32_t type = read_file_type(file, nullptr);
    concepts *extractor = nullptr;
    if (type != CONCEPTS_TYPE)
        QV_RAISE(QV_ERR_ERROR, "%s: unknown file type (%u)\n", path, static_cast<uint32_t>(type));
    else
        extractor = read_concepts(file);
    // Reached on a wrong type too, with extractor still null.
    p_fclose(file);
    return extractor;
}
