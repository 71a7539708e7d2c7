// The flat-file collection: records of one flat file between start and end lines, each
// parsed by the parser of its type into a general document.
#include "qvidx/flatsite_collection/flatsite_collection.h"

#include <cstring>

#include "qvidx/collection_context/collection_context.h"
#include "qvidx/collection_context/collection_o.h"
#include "qvidx/collection_context/document_o.h"
#include "qvidx/collection_context/latin1_words.h"
#include "qvidx/general_collection/general_collection.h"
#include "qvidx/general_collection/general_document.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// Passed with the line and function to open_source_general_collection, so a file that fails to
// open is reported as raised from this module and not from the shared helper.
const char kModule[] = "flatsite_collection";

// The cast is unchecked. As this kind sets no tag, nothing in the object can reveal a wrong one,
// so the slots must only be called on objects built by flatsite_collection_to_collection_o.
flatsite_collection *record_of(collection_o *collection)
{
    return static_cast<flatsite_collection *>(collection->object);
}

general_document *document_record_of(document_o *document)
{
    return static_cast<general_document *>(document->object);
}

// Turns a missing string into an empty one. The record's own tags are non-null after init; the
// null case matters for the date field names taken from the configuration.
const char *tag_of(const d_string *tag)
{
    return tag != nullptr ? get_buff_d_string(tag) : "";
}

const collection_o_slots flatsite_collection_slots = {
    .rmO = rmO_flatsite_collection,
    .initDocument_o = initDocument_o_flatsite_collection,
    .rmDocO = rmDocO_flatsite_collection,
    .firstDoc = firstDoc_flatsite_collection,
    .nextDoc = nextDoc_flatsite_collection,
    .getTokenizer = getTokenizer_flatsite_collection,
    .getSimpleTokenizer = getSimpleTokenizer_flatsite_collection,
};

}   // namespace

// The record comes zeroed, so its count and owner are 0 and unset pointers are null; that is what
// lets a half-made record go to rm_flatsite_collection with owner 0.
flatsite_collection *init_flatsite_collection(const char *path, const char *doc_start, const char *doc_end,
                                              const char *url_start, const char *url_end, const char *type_start,
                                              const char *type_end, const char *default_type)
{
    auto *collection = static_cast<flatsite_collection *>(qv_alloc0(sizeof(flatsite_collection)));
    if (collection == nullptr)
        return nullptr;
    collection->reader = get_next_doc_flatsite0;
    struct {
        d_string **field;
        const char *value;
    } const tags[] = {
        {&collection->doc_start, doc_start},       {&collection->doc_end, doc_end},
        {&collection->url_start, url_start},       {&collection->url_end, url_end},
        {&collection->default_type, default_type}, {&collection->type_start, type_start},
        {&collection->type_end, type_end},
    };
    bool made = true;
    for (const auto &tag : tags) {
        *tag.field = init_d_string(100);
        // Once made is false it stays false and the copying stops, but the remaining strings are
        // still allocated. A null value leaves its tag as an empty string, not a null pointer.
        made = made && *tag.field != nullptr && (tag.value == nullptr || strcpy_d_string(*tag.field, tag.value));
    }
    collection->url = init_d_string(100);
    collection->text = init_d_string(FLATSITE_COLLECTION_TEXT_SIZE);
    collection->type = init_d_string(100);
    if (!made || collection->url == nullptr || collection->text == nullptr || collection->type == nullptr) {
        rm_flatsite_collection(collection, 0);
        return nullptr;
    }
    // Opened last, so running out of memory above never leaves an open file or a raised message
    // behind. A failed open keeps the record: get_next_doc_flatsite0 returns 0 on a null file,
    // which reads as an empty collection.
    if (path != nullptr)
        collection->file = open_source_general_collection(path, kModule, __LINE__, __func__);
    return collection;
}

void rm_flatsite_collection(flatsite_collection *collection, int32_t owner)
{
    if (!release_owned_use_record(collection, owner))
        return;
    rm_tokenizer_o(collection->tokenizer, owner);
    if (collection->file != nullptr)
        fclose(collection->file);
    for (d_string *s : {collection->doc_start, collection->doc_end, collection->url_start, collection->url_end,
                        collection->default_type, collection->type_start, collection->type_end, collection->url,
                        collection->text, collection->type})
        free_d_string(s);
    qv_free(collection);
}

// With owner 0 the object takes a use, so a fresh record goes from count 0 to 1 and one rmO call
// ends it. On null the count is untouched and the record is still the caller's to release.
collection_o *flatsite_collection_to_collection_o(flatsite_collection *collection)
{
    collection_o *object = init_collection_o();
    if (object == nullptr)
        return nullptr;
    object->object = collection;   // this kind sets no tag
    object->slots = flatsite_collection_slots;
    if (collection->owner == 0)
        collection->count++;
    return object;
}

collection_o *create_collection_o_flatsite_collection(collection_context *context, tokenizer_o *tokenizer,
                                                      const char *path, const char *doc_start, const char *doc_end,
                                                      const char *url_start, const char *url_end,
                                                      const char *type_start, const char *type_end,
                                                      const char *default_type)
{
    if (context == nullptr)
        return nullptr;
    tokenizer_o *made = nullptr;
    if (tokenizer == nullptr) {
        // made stays null when the caller brought a tokenizer, so the failure branch below gives
        // back only one created here.
        made = tokenizer = init_latin1_word_tokenizer_o(1);
        if (tokenizer == nullptr)
            return nullptr;
    }
    flatsite_collection *collection =
        init_flatsite_collection(path, doc_start, doc_end, url_start, url_end, type_start, type_end, default_type);
    if (collection == nullptr) {
        rm_tokenizer_o(made, 0);
        return nullptr;
    }
    collection->context = context;
    collection->tokenizer = tokenizer;
    // From here the record holds the tokenizer's use, so a later failure needs only
    // rm_flatsite_collection, which also releases a tokenizer made above.
    add_count_tokenizer_o(tokenizer);
    set_user_defined_parser_flatsite_collection(collection);
    collection_o *object = flatsite_collection_to_collection_o(collection);
    if (object == nullptr)
        rm_flatsite_collection(collection, 0);
    return object;
}

// A null reader is accepted: get_doc_flatsite_collection then still presents the pending types of
// the current record, but reads no further ones.
void set_parser_flatsite_collection(flatsite_collection *collection, flatsite_record_reader reader)
{
    collection->reader = reader;
}

void set_user_defined_parser_flatsite_collection(flatsite_collection *collection)
{
    collection->reader = get_next_doc_flatsite0;
}

document_o *init_document_o_flatsite_collection(flatsite_collection *collection)
{
    return new_document_o_general_collection(collection->tokenizer, collection->context);
}

document_o *get_doc_flatsite_collection(flatsite_collection *collection, document_o *document)
{
    general_document *doc = document_record_of(document);
    // Pending types come before any reading, so a record seen under three types is read and parsed
    // once and returned by three successive calls.
    if (present_next_type_general_collection(doc))
        return document;
    if (collection->reader == nullptr)
        return nullptr;
    collection_context *context = collection->context;
    for (;;) {
        // A replacement reader may append to these strings or leave one unset; without the
        // clearing, a record could inherit the URL, text or type of the one before.
        clear_d_string(collection->url);
        clear_d_string(collection->text);
        clear_d_string(collection->type);
        if (collection->reader(collection->url, collection->text, collection->type, collection->file,
                               tag_of(collection->doc_start), tag_of(collection->doc_end),
                               tag_of(collection->url_start), tag_of(collection->url_end),
                               tag_of(collection->type_start), tag_of(collection->type_end),
                               tag_of(collection->default_type)) == 0)
            return nullptr;
        // This points into the scratch string, which the next round clears and refills, so the
        // text holds only until the next record is read.
        const char *text = get_buff_d_string(collection->text);
        if (text[0] == '\0')
            continue;
        // The type string is looked up as a file name would be. A default type "txt" arrives as
        // ".txt", while a type line is taken as written with no dot added, so it must carry its
        // own. The path is null because a record has no file of its own, and the URL takes the
        // place of the path as the document's info.
        if (!parse_source_general_collection(doc, context, get_buff_d_string(collection->type), nullptr, text,
                                             get_buff_d_string(collection->url), &collection->documents_read))
            continue;
        // Runs after the parse has finished the document, so the callbacks find its configuration,
        // date and file number already set. Later types of the same record return earlier and keep
        // these dates.
        if (context->start_date != nullptr)
            doc->start_date = context->start_date(doc, tag_of(context->start_date_field));
        if (context->end_date != nullptr)
            doc->end_date = context->end_date(doc, tag_of(context->end_date_field));
        return document;
    }
}

// The object is freed on each call, whereas the record goes only at its last use with a matching
// owner. The record must be fetched before the object is freed.
void rmO_flatsite_collection(collection_o *collection, int32_t owner)
{
    rm_flatsite_collection(record_of(collection), owner);
    qv_free(collection);
}

document_o *initDocument_o_flatsite_collection(collection_o *collection)
{
    return init_document_o_flatsite_collection(record_of(collection));
}

void rmDocO_flatsite_collection(collection_o *collection, document_o *document)
{
    rmDocO_collection_o(collection, document);
}

// The file is not rewound: reading goes on from where it stands. The number set here remains
// unless the configuration has a document_id callback.
document_o *firstDoc_flatsite_collection(collection_o *collection, document_o *document)
{
    document_record_of(document)->file_number = 0;
    return get_doc_flatsite_collection(record_of(collection), document);
}

document_o *nextDoc_flatsite_collection(collection_o *collection, document_o *document)
{
    return get_doc_flatsite_collection(record_of(collection), document);
}

tokenizer_o *getTokenizer_flatsite_collection(collection_o *collection)
{
    return record_of(collection)->tokenizer;
}

tokenizer_o *getSimpleTokenizer_flatsite_collection(collection_o *collection)
{
    return record_of(collection)->tokenizer;
}
