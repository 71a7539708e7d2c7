// The web and URL-list collections: one design over two record formats; each document is
// read by reopening its record file at the offset the previous one ended.
#include "qvidx/web_collection/web_collection.h"

#include <algorithm>
#include <cstring>

#include "qvidx/collection_context/collection_o.h"
#include "qvidx/collection_context/document_o.h"
#include "qvidx/collection_context/index_token.h"
#include "qvidx/web_collection/web_record.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/dl_tab.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// The cast is unchecked: it relies on wrap having stored a web_collection in object. Both kinds
// share that record type, so one helper serves the slots of both.
web_collection *record_of(collection_o *collection)
{
    return static_cast<web_collection *>(collection->object);
}

web_document *document_record_of(document_o *document)
{
    return static_cast<web_document *>(document->object);
}

// The document shares the collection's tokenizer but gets its own token and buffers. If wrapping
// fails, no document_o holds the record yet, so it is released here.
document_o *new_document_o(web_collection *collection, bool xurl)
{
    web_document *record = init_web_document(collection->tokenizer);
    if (record == nullptr)
        return nullptr;
    document_o *object = xurl ? xurl_document_to_document_o(record) : web_document_to_document_o(record);
    if (object == nullptr)
        rm_web_document(record, 0);
    return object;
}

document_o *initDocument_o_web(collection_o *collection)
{
    return new_document_o(record_of(collection), false);
}
document_o *initDocument_o_xurl(collection_o *collection)
{
    return new_document_o(record_of(collection), true);
}
// The slot functions from here on only unwrap the collection_o and forward to the public functions
// below. The two kinds differ in which record reader they end in.
document_o *firstDoc_web(collection_o *collection, document_o *document)
{
    return first_doc_web_collection(record_of(collection), document);
}
document_o *nextDoc_web(collection_o *collection, document_o *document)
{
    return next_doc_web_collection(record_of(collection), document);
}
document_o *firstDoc_xurl(collection_o *collection, document_o *document)
{
    return first_doc_xurl_collection(record_of(collection), document);
}
document_o *nextDoc_xurl(collection_o *collection, document_o *document)
{
    return next_doc_xurl_collection(record_of(collection), document);
}
tokenizer_o *getTokenizer_web(collection_o *collection)
{
    return record_of(collection)->tokenizer;
}
// The record is released first because it is reached through the wrapper, which is freed last.
// Both slot tables use this function, as both wrap the same record type.
void rmO_web(collection_o *collection, int32_t owner)
{
    rm_web_collection(record_of(collection), owner);
    qv_free(collection);
}

const collection_o_slots web_slots = {
    .rmO = rmO_web,
    .initDocument_o = initDocument_o_web,
    .rmDocO = rmDocO_collection_o,
    .firstDoc = firstDoc_web,
    .nextDoc = nextDoc_web,
    .getTokenizer = getTokenizer_web,
};

// Differs from web_slots in its document functions and in two more slots. The same tokenizer
// answers both tokenizer slots, and the string id slot goes with the getExternDocStringId that
// xurl_document_slots adds to each document.
const collection_o_slots xurl_slots = {
    .rmO = rmO_web,
    .initDocument_o = initDocument_o_xurl,
    .rmDocO = rmDocO_collection_o,
    .firstDoc = firstDoc_xurl,
    .nextDoc = nextDoc_xurl,
    .getTokenizer = getTokenizer_web,
    .getSimpleTokenizer = getTokenizer_web,
    .usesExternalStringIDs = usesExternalStringIDs_uf_collection,
};

// On failure the collection is left as it was and still belongs to the caller, which is why
// filespec_to releases it when null comes back.
collection_o *wrap(web_collection *collection, int32_t kind, const collection_o_slots &slots)
{
    collection_o *object = init_collection_o();
    if (object == nullptr)
        return nullptr;
    object->kind = kind;
    object->object = collection;
    object->slots = slots;
    // The wrapper counts as one use of the record, which rmO_web gives back. Only a record with
    // owner 0 is counted here.
    if (collection->owner == 0)
        collection->count++;
    return object;
}

// Builds the record, then wraps it as the kind asked for. The list is read to its end but not
// closed, so the caller still has to close it.
collection_o *filespec_to(FILE *file_list, tokenizer_o *tokenizer, bool xurl)
{
    web_collection *collection = build_web_collection_from_filespec(file_list, tokenizer);
    if (collection == nullptr)
        return nullptr;
    collection_o *object = xurl ? xurl_collection_to_collection_o(collection) : web_collection_to_collection_o(collection);
    if (object == nullptr)
        rm_web_collection(collection, 0);
    return object;
}

// Opens the document's file at its position; null when it cannot be opened.
FILE *open_at(web_document *doc, bool from_start)
{
    FILE *file = fopen(get_buff_d_string(doc->path), "rb");
    if (file == nullptr)
        return nullptr;
    // The offset is a byte offset, which is why the file is opened in binary mode. From the start
    // no seek is needed; a failed seek closes the file, so null never leaves one open.
    if (!from_start && fseek(file, static_cast<long>(doc->position), SEEK_SET) != 0) {
        fclose(file);
        return nullptr;
    }
    return file;
}

// Adds the bytes already passed to those left: at offset 40 with 60 left the size is 100.
// take_size runs before the record is read from the same FILE, so the position must still be in
// place afterwards. A failed ftell gives 0.
uint64_t size_of(FILE *file)
{
    const long at = ftell(file);
    if (at < 0)
        return 0;
    return static_cast<uint64_t>(at) + bytes_left_web_record(file);
}

// The file's size into the document; false (the file closed) when its offsets would not fit
// the document's 32-bit fields, which would wrap and read records again without end.
bool take_size(web_document *doc, FILE *file)
{
    const uint64_t size = size_of(file);
    // A size of 4294967295 still fits and is accepted; 4294967296 is refused. Since offsets within
    // a file do not pass its size, checking the size covers the position too.
    if (size > UINT32_MAX) {
        fclose(file);
        return false;
    }
    doc->file_size = static_cast<uint32_t>(size);
    return true;
}

// Moves the document to where its next record starts: the same file at the position, or
// the start of the next file. Null at the end or when the file cannot be opened.
FILE *advance(web_collection *collection, web_document *doc, bool *from_start)
{
    *from_start = doc->position >= doc->file_size;
    // With a file size of 300, position 120 reopens the same file at 120, while position 300 moves
    // on to the next file. A size of 0 also moves on, since 0 >= 0.
    if (*from_start) {
        // With three files and file_index 2, 3 >= 3 ends the pass. Nothing has been changed at
        // this point, so another call ends the same way.
        if (doc->file_index + 1 >= collection->file_count)
            return nullptr;
        doc->file_index++;
        doc->position = 0;
        if (!strcpy_d_string(doc->path, file_name_web_collection(collection, doc->file_index)))
            return nullptr;
    }
    // The number runs on across files and is not reset with file_index. It is raised before the
    // file is opened, so it has moved even when the open fails.
    doc->number++;
    FILE *file = open_at(doc, *from_start);
    // The size is taken only on entering a file; later records of that file use the stored one.
    // take_size has already closed the file when it returns false, so it must not be closed again
    // here.
    if (file != nullptr && *from_start && !take_size(doc, file))
        return nullptr;
    return file;
}

// Reads one record into the document's own buffers and notes where it ended for the next advance.
// It takes over the open file and closes it on both outcomes.
document_o *read_web(document_o *document, FILE *file)
{
    web_document *doc = document_record_of(document);
    const int whole = read_web_record(file, get_buff_d_string(doc->path), doc->title, doc->content);
    // An incomplete record leaves position and file_size as they were and gives null, which
    // callers see as no document.
    if (whole) {
        const long at = ftell(file);
        doc->position = at < 0 ? doc->file_size : static_cast<uint32_t>(at);
        // Rewinding makes size_of measure the whole file again, so advance compares the new
        // position with the file's present length. Here a size too large for the field is clamped
        // rather than refused, because the record just read is still handed out.
        fseek(file, 0, SEEK_SET);
        const uint64_t size = size_of(file);
        doc->file_size = size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
    }
    fclose(file);
    return whole ? document : nullptr;
}

// Closes the file in every case, like read_web. The flag first is true only for the first record
// of a pass, not for the first record of each later file.
document_o *read_xurl(document_o *document, FILE *file, bool first)
{
    web_document *doc = document_record_of(document);
    uint64_t position = doc->position;
    // The reader gets a 64-bit copy of the position and moves it on. The comparison below needs
    // both the old and the new value, so the document's field is not passed directly.
    const int read = read_xurl_record(file, first, doc->title, doc->content, &position);
    // Nothing read: the file holds less than its size said (cut short during the pass), so
    // the next document comes from the next file rather than from here again, forever.
    doc->position = position > doc->position ? static_cast<uint32_t>(position) : doc->file_size;
    fclose(file);
    return read ? document : nullptr;
}

// First document of a pass: file 0 from its start.
FILE *open_first(web_collection *collection, web_document *doc)
{
    // A collection built from an empty or null list has no file 0, so the pass ends before it
    // starts.
    if (collection->file_count == 0)
        return nullptr;
    // Resetting all three fields lets a document that has been through one pass begin another. The
    // number starts at 0, and advance gives the second document 1.
    doc->number = 0;
    doc->file_index = 0;
    doc->position = 0;
    if (!strcpy_d_string(doc->path, file_name_web_collection(collection, 0)))
        return nullptr;
    FILE *file = open_at(doc, true);
    if (file != nullptr && !take_size(doc, file))
        return nullptr;
    return file;
}

// Turns a tokenizer's token into an index token. Null marks the end of the text and is passed on,
// leaving the index token untouched.
index_token *hand_out(web_document *doc, index_token *it, const token *t)
{
    if (t == nullptr)
        return nullptr;
    cp_token_to_index_token(it, t);
    // Set after the copy, so nothing the copy writes can replace the document number.
    it->field = static_cast<int32_t>(doc->number);
    return it;
}

const document_o_slots web_document_slots = {
    .rmO = rmO_web_document,
    .first_token = first_token_web_document,
    .next_token = next_token_web_document,
    .getText = getText_web_document,
    .getTitle = getTitle_web_document,
};

// Starts from a copy of the web table and adds one slot, so a change to web_document_slots reaches
// both kinds.
document_o_slots xurl_document_slots()
{
    document_o_slots slots = web_document_slots;
    slots.getExternDocStringId = getExternDocStringId_xurl_document;
    return slots;
}

document_o *wrap_document(web_document *document, int32_t kind)
{
    document_o *object = init_document_o();
    if (object == nullptr)
        return nullptr;
    object->kind = kind;
    object->object = document;
    if (kind == DOCUMENT_O_XURL)
        init_document_o_xurl_document(object);
    else
        init_document_o_web_document(object);
    // The wrapper's use of the record, matched by rmO_web_document. On the failure path above no
    // use was taken, so the caller still holds the record.
    if (document->owner == 0)
        document->count++;
    return object;
}

}   // namespace

// Stores the names end to end in one buffer, with a table of offsets into it. Any failure drops
// the whole collection instead of returning a shortened list. A null list gives an empty
// collection.
web_collection *build_web_collection_from_filespec(FILE *file_list, tokenizer_o *tokenizer)
{
    auto *collection = static_cast<web_collection *>(qv_alloc0(sizeof(web_collection)));
    if (collection == nullptr)
        return nullptr;
    collection->name_offsets = init_dl_tab(100);
    collection->names = init_d_string(1000);
    d_string *line = init_d_string(1024);
    bool made = collection->name_offsets != nullptr && collection->names != nullptr && line != nullptr;
    while (made && file_list != nullptr && d_string_fgets(line, file_list)) {
        if (last_c_d_string(line) == 0)
            continue;
        // The current length of the buffer is where the new name will start. The table holds
        // signed 32-bit values, hence the limit checked next.
        const uint64_t offset = last_c_d_string(collection->names);
        made = offset <= INT32_MAX &&
               set_at_dl_tab(collection->name_offsets, collection->file_count, static_cast<int32_t>(offset)) &&
               memcat_d_string(collection->names, get_buff_d_string(line), last_c_d_string(line) + 1);
        collection->file_count++;
    }
    free_d_string(line);
    if (!made) {
        rm_web_collection(collection, 0);
        return nullptr;
    }
    // Set only once the list is complete, so the failure path above does not give back a use of
    // the tokenizer that was never taken.
    collection->tokenizer = tokenizer;
    if (tokenizer != nullptr)
        add_count_tokenizer_o(tokenizer);
    return collection;
}

xurl_collection *build_xurl_collection_from_filespec(FILE *file_list, tokenizer_o *tokenizer)
{
    return build_web_collection_from_filespec(file_list, tokenizer);
}

collection_o *filespec_to_web_collection_o(FILE *file_list, tokenizer_o *tokenizer)
{
    return filespec_to(file_list, tokenizer, false);
}

collection_o *filespec_to_xurl_collection_o(FILE *file_list, tokenizer_o *tokenizer)
{
    return filespec_to(file_list, tokenizer, true);
}

collection_o *web_collection_to_collection_o(web_collection *collection)
{
    return wrap(collection, COLLECTION_O_WEB, web_slots);
}

collection_o *xurl_collection_to_collection_o(xurl_collection *collection)
{
    return wrap(collection, COLLECTION_O_XURL, xurl_slots);
}

void rm_web_collection(web_collection *collection, int32_t owner)
{
    // False means the record is not to be freed by this call, so its members must stay untouched.
    if (!release_owned_use_record(collection, owner))
        return;
    free_dl_tab(collection->name_offsets);
    free_d_string(collection->names);
    rm_tokenizer_o(collection->tokenizer, owner);
    qv_free(collection);
}

void rm_xurl_collection(xurl_collection *collection, int32_t owner)
{
    rm_web_collection(collection, owner);
}

const char *file_name_web_collection(const web_collection *collection, uint32_t index)
{
    if (index >= collection->file_count)
        return nullptr;
    // The pointer leads into the shared name buffer and belongs to the collection; it must not be
    // freed or used after the collection is gone. Callers here copy it into the document's path.
    return get_buff_d_string(collection->names) + get_at_dl_tab(collection->name_offsets, index);
}

web_document *init_web_document(tokenizer_o *tokenizer)
{
    auto *document = static_cast<web_document *>(qv_alloc0(sizeof(web_document)));
    if (document == nullptr)
        return nullptr;
    document->path = init_d_string(200);
    document->title = init_d_string(200);
    document->content = init_d_string(1000);
    // The new record is zeroed, so its owner is 0 and only a tokenizer with owner 0 is taken.
    // Otherwise the document is still made, but it hands out no tokens.
    if (tokenizer != nullptr && tokenizer->owner == document->owner) {
        document->tokenizer = tokenizer;
        add_count_tokenizer_o(tokenizer);
        document->tok = getToken_tokenizer_o(tokenizer);
    }
    // Having no tokenizer is allowed, but having one without a token to work with counts as a
    // failed allocation.
    if (document->path == nullptr || document->title == nullptr || document->content == nullptr ||
        (document->tokenizer != nullptr && document->tok == nullptr)) {
        rm_web_document(document, 0);
        return nullptr;
    }
    return document;
}

xurl_document *init_xurl_document(tokenizer_o *tokenizer)
{
    return init_web_document(tokenizer);
}

void rm_web_document(web_document *document, int32_t owner)
{
    // Also reached from init_web_document with a partly built record, so the strings and the token
    // may still be null below.
    if (!release_owned_use_record(document, owner))
        return;
    free_d_string(document->title);
    free_d_string(document->content);
    free_d_string(document->path);
    if (document->tokenizer != nullptr) {
        // The token goes before the tokenizer's use is given back, because releasing it needs the
        // tokenizer.
        if (document->tok != nullptr)
            rmToken_tokenizer_o(document->tokenizer, document->tok, owner);
        rm_tokenizer_o(document->tokenizer, owner);
    }
    qv_free(document);
}

void rm_xurl_document(xurl_document *document, int32_t owner)
{
    rm_web_document(document, owner);
}

document_o *web_document_to_document_o(web_document *document)
{
    return wrap_document(document, DOCUMENT_O_WEB);
}

document_o *xurl_document_to_document_o(xurl_document *document)
{
    return wrap_document(document, DOCUMENT_O_XURL);
}

void init_document_o_web_document(document_o *document)
{
    document->slots = web_document_slots;
}

void init_document_o_xurl_document(document_o *document)
{
    document->slots = xurl_document_slots();
}

document_o *first_doc_web_collection(web_collection *collection, document_o *document)
{
    FILE *file = open_first(collection, document_record_of(document));
    return file != nullptr ? read_web(document, file) : nullptr;
}

document_o *next_doc_web_collection(web_collection *collection, document_o *document)
{
    bool from_start = false;
    FILE *file = advance(collection, document_record_of(document), &from_start);
    return file != nullptr ? read_web(document, file) : nullptr;
}

document_o *first_doc_xurl_collection(xurl_collection *collection, document_o *document)
{
    FILE *file = open_first(collection, document_record_of(document));
    return file != nullptr ? read_xurl(document, file, true) : nullptr;
}

document_o *next_doc_xurl_collection(xurl_collection *collection, document_o *document)
{
    // advance reports whether it entered a new file, but the flag is not used here: the reader is
    // told false for every record after the first of the pass.
    bool from_start = false;
    FILE *file = advance(collection, document_record_of(document), &from_start);
    return file != nullptr ? read_xurl(document, file, false) : nullptr;
}

void rmO_web_document(document_o *document)
{
    web_document *doc = document_record_of(document);
    // While the record has another use, only the count drops, and both the record and this
    // document_o stay. The last use frees the two together.
    if (doc != nullptr && doc->count >= 2) {
        doc->count--;
        return;
    }
    rm_web_document(doc, 0);
    qv_free(document);
}

const char *getText_web_document(document_o *document)
{
    // The text stays in the document's own buffer, which the next read fills again, so a caller
    // that needs it longer must copy it.
    return get_buff_d_string(document_record_of(document)->content);
}

const char *getTitle_web_document(document_o *document)
{
    return get_buff_d_string(document_record_of(document)->title);
}

index_token *first_token_web_document(document_o *document, index_token *it, ...)
{
    web_document *doc = document_record_of(document);
    if (doc->tokenizer == nullptr)
        return nullptr;
    // tok belongs to this document, so documents sharing one tokenizer each keep their own token.
    return hand_out(doc, it, first_token_tokenizer_o(doc->tokenizer, doc->tok, get_buff_d_string(doc->content)));
}

index_token *next_token_web_document(document_o *document, index_token *it, ...)
{
    web_document *doc = document_record_of(document);
    if (doc->tokenizer == nullptr)
        return nullptr;
    // Goes on with the tok that first_token_web_document was given and passes the same text again,
    // so the content must not change between the calls.
    return hand_out(doc, it, next_token_tokenizer_o(doc->tokenizer, doc->tok, get_buff_d_string(doc->content)));
}

// The id is what read_xurl_record put into the title. The caller's buffer must hold
// DOCUMENT_O_STRING_ID_SIZE bytes.
int32_t getExternDocStringId_xurl_document(document_o *document, char *out)
{
    const d_string *url = document_record_of(document)->title;
    // One byte is kept back for the closing zero, so a longer title is cut to fit. An empty title
    // gives an empty string, and the result is still 1.
    const uint64_t length = std::min<uint64_t>(last_c_d_string(url), DOCUMENT_O_STRING_ID_SIZE - 1);
    memcpy(out, get_buff_d_string(url), length);
    out[length] = '\0';
    return 1;
}
