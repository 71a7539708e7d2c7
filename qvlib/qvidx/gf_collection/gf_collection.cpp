// gf_collection: the tagged-file collection and its document.
#include "qvidx/gf_collection/gf_collection.h"

#include <cstring>

#include "qvidx/collection_context/collection_o.h"
#include "qvidx/collection_context/document_o.h"
#include "qvidx/collection_context/index_token.h"
#include "qvidx/gf_collection/gf_markup.h"
#include "qvidx/gf_collection/gf_state.h"
#include "qvmemd/mem.h"
#include "qvstd/d2_strings.h"
#include "qvstd/d_string.h"
#include "qvstd/html_text.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// Walks the files below a directory and feeds them to an indexer as documents held in one record
// that is refilled on each read. The firstDoc slot takes a description line and both read slots
// end in get_doc_gf_collection, which either turns the loaded body into its title or asks the
// walker for a path and lets load_file read, parse and convert that file. The path, element
// values, raw bytes and plain text live in buffers of the collection, so a new file overwrites
// those of the one before. The token slots then cut whichever text the document's type selects. A
// pass has to begin with firstDoc, since nextDoc only goes on with the walk that it set up.
const char kModule[] = "gf_collection";

#define GF_RAISE(function, ...) QV_RAISE_AT(kModule, __LINE__, (function), __VA_ARGS__)

gf_collection *record_of(collection_o *collection)
{
    return static_cast<gf_collection *>(collection->object);
}

gf_document *record_of(document_o *document)
{
    return static_cast<gf_document *>(document->object);
}

// Resets both the recorded length and the first byte, because the buffer is also handed out as a
// plain C string, as getInfo does with info.
void empty_d_string(d_string *s)
{
    set_last_char_pos_d_string(s, 0);
    get_buff_d_string(s)[0] = '\0';
}

// Collection slots.
void rmO_gf_collection(collection_o *collection, int32_t owner)
{
    rm_gf_collection(record_of(collection), owner);
    qv_free(collection);
}

document_o *initDocument_o_gf_collection(collection_o *collection)
{
    gf_document *record = init_gf_document(record_of(collection)->tokenizer);
    if (record == nullptr)
        return nullptr;
    document_o *document = gf_document_to_document_o(record);
    // The document object never took the record when its own allocation failed, so the record is
    // released here, and with it the use of the tokenizer it holds.
    if (document == nullptr)
        rm_gf_document(record);
    return document;
}

// Returns the very object it was given, refilled, so null is purely the end signal. Text pointers
// obtained from the document before the call no longer describe the current document.
document_o *read_next(collection_o *collection, document_o *document)
{
    return get_doc_gf_collection(record_of(collection), record_of(document)) == nullptr ? nullptr : document;
}

// Does not rewind: the description stays open between passes, so a second call goes on to the next
// line and walks that line's directory.
document_o *firstDoc_gf_collection(collection_o *collection, document_o *document)
{
    record_of(document)->file_number = 0;
    // A pass begins on a file's body, never on the title of the file a pass left early.
    setType_gf_document(record_of(document), GF_DOCUMENT_TITLE);
    open_dir_gf_collection(record_of(collection));
    return read_next(collection, document);
}

document_o *nextDoc_gf_collection(collection_o *collection, document_o *document)
{
    return read_next(collection, document);
}

tokenizer_o *getTokenizer_gf_collection(collection_o *collection)
{
    return record_of(collection)->tokenizer;
}

const collection_o_slots gf_collection_slots = {
    .rmO = rmO_gf_collection,
    .initDocument_o = initDocument_o_gf_collection,
    .rmDocO = rmDocO_collection_o,
    .firstDoc = firstDoc_gf_collection,
    .nextDoc = nextDoc_gf_collection,
    .getTokenizer = getTokenizer_gf_collection,
    .getSimpleTokenizer = getTokenizer_gf_collection,   // the same tokenizer
    .usesExternalStringIDs = no_extern_string_ids_collection_o,
    .getNbTypes = one_type_collection_o,
    .getNbSetsPerType = one_set_per_type_collection_o,
};

// Document slots.
void rmO_gf_document(document_o *document)
{
    // This count belongs to the document object and is separate from the record's own. Only the
    // last use of the object gives back its use of the record.
    if (document->count >= 2) {
        document->count--;
        return;
    }
    rm_gf_document(record_of(document));
    qv_free(document);
}

const char *getText_gf_document(document_o *document)
{
    return text_gf_document(record_of(document));
}

// Gives the two documents of a file adjacent numbers: file 17 yields 34 for the body and 35 for
// the title. Halving the number leads back to the file, as long as the doubled number fits 32
// signed bits.
int32_t getExternDocId_gf_document(document_o *document)
{
    const gf_document *d = record_of(document);
    return static_cast<int32_t>(d->file_number * 2 + (d->type != 0 ? 1 : 0));
}

int32_t getDocType_gf_document(document_o *document)
{
    return record_of(document)->type;
}

int32_t getDate_gf_document(document_o *document)
{
    return record_of(document)->date;
}

// Empty for a title document, since get_doc_gf_collection clears info when it switches from body
// to title.
const char *getInfo_gf_document(document_o *document)
{
    return get_buff_d_string(record_of(document)->info);
}

int32_t getDocFID_gf_document(document_o *document)
{
    return static_cast<int32_t>(record_of(document)->file_number);
}

const document_o_slots gf_document_slots = {
    .rmO = rmO_gf_document,
    .first_chunk_token = first_token_gf_document,
    .next_chunk_token = next_token_gf_document,
    .getText = getText_gf_document,
    .getDate = getDate_gf_document,
    .getInfo = getInfo_gf_document,
    .getExternDocId = getExternDocId_gf_document,
    .getDocType = getDocType_gf_document,
    .getDocFID = getDocFID_gf_document,
};

// Fills document from the file at the collection's path; 1, or 0 when the file cannot be read
// (raised) or memory ran out.
int load_file(gf_collection *record, gf_document *document, int32_t kind)
{
    const char *path = get_buff_d_string(record->path);
    qv_diag(QV_DIAG_PROGRESS, "Opening file: %s\n", path);
    // The raise returns to this point, so the 0 below is what makes the caller move on to the next
    // file.
    if (read_file_gf_markup(path, record->raw) != GF_READ_DONE) {
        GF_RAISE("get_doc_gf_collection", "%s: cannot read file\n", path);
        return 0;
    }
    const char *text = get_buff_d_string(record->raw);
    if (kind == GF_FILE_TEXT) {
        // No markup to search: every configured field reads as a missing element would.
        for (uint32_t i = 0; i < record->nb_tags; ++i)
            if (set_at_dd_string(record->values, i, "NULL") == 0)
                return 0;
    } else {
        // Element values are taken from the raw markup, before the conversion to text removes the
        // tags they are found by.
        if (parser(record->values, record->tag_names, record->nb_tags, text) == 0)
            return 0;
        unsigned char *control = create_control_char();
        if (control == nullptr)
            return 0;
        const char *plain = fast_html_to_text(record->plain, text, 1, control, 1);
        // The control table is needed only during the conversion and is freed before the result is
        // tested, so the failure path releases it too.
        qv_free(control);
        if (plain == nullptr)
            return 0;
        text = plain;
    }
    // Fills info, date and title together. The title document is later served from this title
    // without the file being read again.
    if (putInfo_gf_document(document, record->nb_tags, record->field_names, record->values) == 0)
        return 0;
    // The record still carries the title type from the previous file or from firstDoc. Without
    // this, the new file's title would be served in place of its body and the body would be lost.
    setType_gf_document(document, GF_DOCUMENT_BODY);
    return add_content_gf_document(document, text);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The collection.

gf_collection *init_gf_collection()
{
    // Zeroed memory gives owner 0, count 0 and null pointers, so a half-built record can go to
    // rm_gf_collection, which frees at any count below 2.
    auto *record = static_cast<gf_collection *>(qv_alloc0(sizeof(gf_collection)));
    if (record == nullptr)
        return nullptr;
    record->description_path = init_d_string(1000);
    record->field_names = init_dd_string(100);
    record->tag_names = init_dd_string(100);
    record->directory = init_d_string(1000);
    record->types = init_dd_string(100);
    record->walker = init_gf_state();
    record->path = init_d_string(1000);
    record->values = init_dd_string(100);
    record->raw = init_d_string(1000);
    record->plain = init_d_string(1000);
    if (record->description_path == nullptr || record->field_names == nullptr || record->tag_names == nullptr ||
        record->directory == nullptr || record->types == nullptr || record->walker == nullptr ||
        record->path == nullptr || record->values == nullptr || record->raw == nullptr || record->plain == nullptr) {
        rm_gf_collection(record, record->owner);
        return nullptr;
    }
    return record;
}

// Does nothing when owner differs from the record's tag. With two collection objects over one
// record the count is 2: the first release lowers it to 1, the second frees the record.
void rm_gf_collection(gf_collection *record, int32_t owner)
{
    if (record == nullptr || owner != record->owner)
        return;
    if (record->count >= 2) {
        record->count--;
        return;
    }
    // Still null when creation failed before the description was opened; the tokenizer below is
    // tested for the same reason.
    if (record->description != nullptr)
        fclose(record->description);
    rm_dd_string(record->field_names, 0);
    rm_dd_string(record->tag_names, 0);
    free_d_string(record->description_path);
    free_d_string(record->directory);
    rm_dd_string(record->types, 0);
    free_gf_state(record->walker);
    free_d_string(record->path);
    rm_dd_string(record->values, 0);
    free_d_string(record->raw);
    free_d_string(record->plain);
    if (record->tokenizer != nullptr)
        rm_tokenizer_o(record->tokenizer, owner);
    qv_free(record);
}

collection_o *gf_collection_to_collection_o(gf_collection *record)
{
    collection_o *collection = init_collection_o();
    if (collection == nullptr)
        return nullptr;
    collection->kind = COLLECTION_O_TAGGED_FILE;
    collection->object = record;
    collection->slots = gf_collection_slots;
    // Counted only after the object exists, so a failed call leaves the record's uses unchanged
    // and the caller can still release it.
    if (record->owner == 0)
        record->count++;
    return collection;
}

collection_o *index_description_to_collection_o(const char *description_path, const char *tag_config_path,
                                                tokenizer_o *tokenizer, int32_t option)
{
    if (description_path == nullptr)
        return nullptr;
    gf_collection *record = init_gf_collection();
    if (record == nullptr)
        return nullptr;
    record->option = option;
    // The caller's tokenizer is taken only once everything else stands, so that a failed
    // creation leaves it as it was.
    if (strcpy_d_string(record->description_path, description_path) == 0 ||
        load_tag_configs_gf_collection(record, tag_config_path) == 0 ||
        (record->description = fopen(description_path, "r")) == nullptr) {
        rm_gf_collection(record, record->owner);
        return nullptr;
    }
    record->tokenizer = take_tokenizer_gf_markup(tokenizer);
    if (record->tokenizer == nullptr) {
        rm_gf_collection(record, record->owner);
        return nullptr;
    }
    collection_o *collection = gf_collection_to_collection_o(record);
    // The count is still 0 here, so this frees the whole record, closes the description and gives
    // back the tokenizer use just taken.
    if (collection == nullptr)
        rm_gf_collection(record, record->owner);
    return collection;
}

int load_tag_configs_gf_collection(gf_collection *record, const char *path)
{
    if (path == nullptr)
        return 1;
    if (load_tag_config_gf_markup(path, &record->nb_tags, record->field_names, record->tag_names) != 0)
        return 1;
    return 0;   // raised by the reader
}

int open_dir_gf_collection(gf_collection *record)
{
    return take_description_line_gf_markup(record->description, record->walker, record->directory, &record->nb_types,
                                            record->types);
}

// Alternates on the document's own state: a loaded body becomes its title without touching the
// walker, anything else advances to the next file that loads. For files 3 and 4 the sequence is
// body 3, title 3, body 4, title 4, null.
gf_document *get_doc_gf_collection(gf_collection *record, gf_document *document)
{
    // Copied on each read, so a change of the collection's flag reaches a document that already
    // exists.
    document->stream.pair_flag = record->pair_flag;
    // A fresh record is zeroed and so already has the body type. The content flag keeps it from
    // being taken for a loaded body and served as the title of no file.
    if (document->content_flag != 0 && document->type == GF_DOCUMENT_BODY) {
        setType_gf_document(document, GF_DOCUMENT_TITLE);
        empty_d_string(document->info);
        return document;
    }
    int32_t kind = GF_FILE_SKIPPED;
    while (next_accepted_file_gf_markup(record->walker, record->nb_types, record->types, record->path, &kind) != 0) {
        document->file_number = file_number_gf_markup(get_buff_d_string(record->path));
        // Has to come before load_file, because add_content_gf_document appends: otherwise the new
        // body would follow the previous file's text.
        initialize_content_gf_document(document);
        // A file that cannot be read is left out once its error is raised: the pass goes on.
        if (load_file(record, document, kind) != 0)
            return document;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// The document.

gf_document *init_gf_document(tokenizer_o *tokenizer)
{
    if (tokenizer == nullptr)
        return nullptr;
    auto *record = static_cast<gf_document *>(qv_alloc0(sizeof(gf_document)));
    if (record == nullptr)
        return nullptr;
    record->count = 1;
    record->date = static_cast<int32_t>(QV_NONE);
    record->title = init_d_string(100);
    record->content = init_d_string(100000);
    record->info = init_d_string(1000);
    // The token stream is set up last, so when a string is missing it is still zeroed as
    // rm_gf_document hands it to rm_gf_token_stream.
    if (record->title == nullptr || record->content == nullptr || record->info == nullptr ||
        init_gf_token_stream(&record->stream, tokenizer) == 0) {
        record->count = 0;
        rm_gf_document(record);
        return nullptr;
    }
    return record;
}

void rm_gf_document(gf_document *record)
{
    if (record == nullptr)
        return;
    if (record->count >= 2) {
        record->count--;
        return;
    }
    rm_gf_token_stream(&record->stream);
    free_d_string(record->title);
    free_d_string(record->content);
    free_d_string(record->info);
    qv_free(record);
}

document_o *init_document_o_gf_document()
{
    document_o *document = init_document_o();
    if (document == nullptr)
        return nullptr;
    document->kind = DOCUMENT_O_TAGGED_FILE;
    document->slots = gf_document_slots;
    return document;
}

document_o *gf_document_to_document_o(gf_document *record)
{
    document_o *document = init_document_o_gf_document();
    if (document != nullptr)
        document->object = record;
    return document;
}

int putInfo_gf_document(gf_document *document, uint32_t count, const dd_string *field_names, dd_string *values)
{
    return put_info_gf_markup(document->info, &document->date, document->title, count, field_names, values);
}

// Appends at content_length, so repeated calls build one text with a newline after each part.
// Adding "abc" to empty content puts the newline at 3 and the NUL at 4, and the length becomes 4:
// the newline counts, the NUL does not.
int add_content_gf_document(gf_document *document, const char *text)
{
    const uint64_t n = strlen(text);
    const uint64_t length = document->content_length;
    if (d_string_adapt_size(document->content, length + n + 10) == 0)
        return 0;
    // Fetched only after the resize, which may move the buffer.
    char *buffer = get_buff_d_string(document->content);
    memmove(buffer + length, text, n);
    buffer[length + n] = '\n';
    buffer[length + n + 1] = '\0';
    set_last_char_pos_d_string(document->content, length + n + 1);
    document->content_length = static_cast<uint32_t>(length + n + 1);
    document->content_flag = 1;
    return 1;
}

void initialize_content_gf_document(gf_document *document)
{
    // Uses the old length to clear just the bytes in use, so it must run before content_length is
    // reset. The capacity is kept for the next file.
    memset(get_buff_d_string(document->content), 0, document->content_length);
    set_last_char_pos_d_string(document->content, 0);
    document->content_length = 0;
}

void setType_gf_document(gf_document *document, int32_t type)
{
    document->type = type;
}

// The single place where the type picks the text. getText and the token functions all go through
// it, so changing the type switches them together.
const char *text_gf_document(const gf_document *document)
{
    return get_buff_d_string(document->type != 0 ? document->title : document->content);
}

tokenizer_o *tokenizer_gf_document(const gf_document *document)
{
    return document->stream.tokenizer;
}

// Starts the stream over the current text, with its state kept in the document's record. The
// alphabet argument is ignored.
index_token *first_token_gf_document(document_o *document, index_token *token, alph_o *)
{
    gf_document *d = record_of(document);
    return first_token_gf_token_stream(&d->stream, text_gf_document(d), token, static_cast<int32_t>(d->file_number));
}

// Passes the text again on each call, so the type and content must stay the same between the first
// token and the last.
index_token *next_token_gf_document(document_o *document, index_token *token, alph_o *)
{
    gf_document *d = record_of(document);
    return next_token_gf_token_stream(&d->stream, text_gf_document(d), token, static_cast<int32_t>(d->file_number));
}

int compound_pseudo_compound()
{
    return 0;
}

void compute_all_bigrams() {}
