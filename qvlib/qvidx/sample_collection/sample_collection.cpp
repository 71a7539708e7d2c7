// The sample collection: one document per sample file of the list, read line by line.
#include "qvidx/sample_collection/sample_collection.h"

#include <cstring>

#include "qvidx/collection_context/collection_o.h"
#include "qvidx/collection_context/document_o.h"
#include "qvidx/collection_context/index_token.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// The cast is unchecked: it holds because sample_slots is attached only in
// sample_collection_to_collection_o, which stores a sample_collection in the same step.
sample_collection *record_of(collection_o *collection)
{
    return static_cast<sample_collection *>(collection->object);
}

sample_document *document_record_of(document_o *document)
{
    return static_cast<sample_document *>(document->object);
}

// Wrapper and record are two allocations. The record goes first because its pointer is read from
// the wrapper. The integer argument is ignored.
void rmO_sample(collection_o *collection, int32_t)
{
    rm_sample_collection(record_of(collection));
    qv_free(collection);
}
document_o *initDocument_o_sample(collection_o *collection)
{
    return init_document_o_sample_collection(record_of(collection));
}
// A pass starts at the list's beginning, so that a collection serves more than one pass.
document_o *firstDoc_sample(collection_o *collection, document_o *document)
{
    sample_collection *record = record_of(collection);
    // Needs an open list file, which create_collection_o_sample_collection sets and
    // init_sample_collection alone leaves null. The seek also clears the end-of-file state that a
    // finished pass left on the stream.
    if (fseek(record->list, 0, SEEK_SET) != 0)
        return nullptr;
    record->documents_read = 0;
    return get_doc_sample_collection(record, document);
}
document_o *nextDoc_sample(collection_o *collection, document_o *document)
{
    return get_doc_sample_collection(record_of(collection), document);
}
tokenizer_o *getTokenizer_sample(collection_o *collection)
{
    return record_of(collection)->tokenizer;
}

const collection_o_slots sample_slots = {
    .rmO = rmO_sample,
    .initDocument_o = initDocument_o_sample,
    .rmDocO = rmDocO_collection_o,
    .firstDoc = firstDoc_sample,
    .nextDoc = nextDoc_sample,
    .getTokenizer = getTokenizer_sample,
};

const document_o_slots sample_document_slots = {
    .rmO = rmO_sample_document,
    .first_chunk_token = first_token_sample_document,
    .next_chunk_token = next_token_sample_document,
    .getText = getText_sample_document,
    .getDate = getDate_sample_document,
    .getInfo = getInfo_sample_document,
    .getExternDocId = getExternDocId_sample_document,
    .getDocType = getDocType_sample_document,
};

// The first two lines of the file into info and text; both empty when it cannot be opened.
bool read_sample(sample_document *doc, const char *path)
{
    // The record is reused from document to document, so both strings are emptied before anything
    // can fail. Otherwise a sample file that cannot be opened would show the previous document's
    // lines.
    clear_d_string(doc->info);
    clear_d_string(doc->text);
    if (!strcpy_d_string(doc->path, path != nullptr ? path : ""))
        return false;
    FILE *file = path != nullptr ? fopen(path, "rb") : nullptr;
    // A missing sample file still counts as success: the pass goes on with an empty document
    // instead of ending early. False is kept for a path that could not be stored.
    if (file == nullptr)
        return true;
    // The second line is tried only after the first was read. An empty file leaves both strings
    // empty, and a file of one line gives information with empty text.
    if (d_string_fgets(doc->info, file))
        d_string_fgets(doc->text, file);
    fclose(file);
    return true;
}

// Copies the tokenizer's token into the caller's index token and returns that same pointer. A null
// token, the end of the text, passes through as null and leaves the caller's token untouched.
index_token *hand_out(sample_document *doc, index_token *it, const token *t)
{
    if (t == nullptr)
        return nullptr;
    cp_token_to_index_token(it, t);
    it->field = doc->id;
    // Tests the copied text, so it must follow the copy. Only the first four characters count:
    // "xybt12" gives 1, while "xyb" gives 0 because its terminator differs from the "t".
    it->is_boolean = strncmp(get_buff_d_string(it->text), "xybt", 4) == 0 ? 1 : 0;
    return it;
}

}   // namespace

sample_collection *init_sample_collection(tokenizer_o *tokenizer)
{
    auto *collection = static_cast<sample_collection *>(qv_alloc0(sizeof(sample_collection)));
    if (collection == nullptr)
        return nullptr;
    collection->tokenizer = tokenizer;
    if (tokenizer != nullptr)
        add_count_tokenizer_o(tokenizer);
    return collection;
}

// The list is opened before anything is allocated, so a bad path costs nothing. Until the list is
// stored in the record it has to be closed by hand; afterwards rm_sample_collection closes it
// along with the rest.
collection_o *create_collection_o_sample_collection(const char *path, tokenizer_o *tokenizer)
{
    FILE *list = path != nullptr ? fopen(path, "rb") : nullptr;
    if (list == nullptr)
        return nullptr;
    sample_collection *collection = init_sample_collection(tokenizer);
    if (collection == nullptr) {
        fclose(list);
        return nullptr;
    }
    collection->list = list;
    collection_o *object = sample_collection_to_collection_o(collection);
    if (object == nullptr)
        rm_sample_collection(collection);
    return object;
}

void rm_sample_collection(sample_collection *collection)
{
    if (collection == nullptr)
        return;
    rm_tokenizer_o(collection->tokenizer, 0);
    if (collection->list != nullptr)
        fclose(collection->list);
    qv_free(collection);
}

// On success the wrapper owns the record, and its rmO slot frees both. On null the record still
// belongs to the caller, who must release it.
collection_o *sample_collection_to_collection_o(sample_collection *collection)
{
    collection_o *object = init_collection_o();
    if (object == nullptr)
        return nullptr;
    object->object = collection;   // this kind sets no tag
    object->slots = sample_slots;
    return object;
}

document_o *init_document_o_sample_collection(sample_collection *collection)
{
    sample_document *record = init_sample_document(collection->tokenizer);
    if (record == nullptr)
        return nullptr;
    document_o *object = sample_document_to_document_o(record);
    if (object == nullptr)
        rm_sample_document(record);
    return object;
}

sample_document *init_sample_document(tokenizer_o *tokenizer)
{
    auto *document = static_cast<sample_document *>(qv_alloc0(sizeof(sample_document)));
    if (document == nullptr)
        return nullptr;
    document->date = SAMPLE_DOCUMENT_DATE;
    document->text = init_d_string(1000);
    document->info = init_d_string(200);
    document->path = init_d_string(200);
    if (tokenizer != nullptr) {
        document->tokenizer = tokenizer;
        // The use is counted before the token record is requested, so rm_sample_document gives
        // back exactly one use even when that request fails.
        add_count_tokenizer_o(tokenizer);
        document->tok = getToken_tokenizer_o(tokenizer);
    }
    // One check covers all the allocations, and the partly built record goes through the normal
    // release, which skips a token that was never obtained.
    if (document->text == nullptr || document->info == nullptr || document->path == nullptr ||
        (tokenizer != nullptr && document->tok == nullptr)) {
        rm_sample_document(document);
        return nullptr;
    }
    return document;
}

document_o *sample_document_to_document_o(sample_document *document)
{
    document_o *object = init_document_o();
    if (object == nullptr)
        return nullptr;
    object->kind = DOCUMENT_O_SAMPLE;
    object->object = document;
    object->slots = sample_document_slots;
    return object;
}

sample_document *create_sample_document(const char *path, int32_t, tokenizer_o *tokenizer)
{
    sample_document *document = init_sample_document(tokenizer);
    if (document != nullptr && !read_sample(document, path)) {
        rm_sample_document(document);
        return nullptr;
    }
    return document;
}

// The record is refilled in place rather than made anew: the same fields result, and the
// tokenizer's token record is kept for the whole pass.
document_o *get_doc_sample_collection(sample_collection *collection, document_o *document)
{
    // Null means the list has ended, no list is open, or memory ran out; the caller cannot tell
    // these apart. On success the caller's own document comes back refilled, so text or
    // information fetched from it earlier no longer describes it.
    d_string *line = init_d_string(256);
    if (line == nullptr)
        return nullptr;
    document_o *result = nullptr;
    if (collection->list != nullptr && d_string_fgets(line, collection->list)) {
        // Counts list lines taken, before the sample file is tried, so files that cannot be opened
        // are included.
        collection->documents_read++;
        if (read_sample(document_record_of(document), get_buff_d_string(line)))
            result = document;
    }
    free_d_string(line);
    return result;
}

void rm_sample_document(sample_document *document)
{
    if (document == nullptr)
        return;
    if (document->tokenizer != nullptr) {
        // The token record goes back while the document still holds its use of the tokenizer,
        // since the tokenizer is needed to release it.
        if (document->tok != nullptr)
            rmToken_tokenizer_o(document->tokenizer, document->tok, 0);
        rm_tokenizer_o(document->tokenizer, 0);
    }
    free_d_string(document->text);
    free_d_string(document->info);
    free_d_string(document->path);
    qv_free(document);
}

void rmO_sample_document(document_o *document)
{
    rm_sample_document(document_record_of(document));
    qv_free(document);
}

// The pointer leads into the document's own string, so it must not be freed or kept past the next
// refill.
const char *getText_sample_document(document_o *document)
{
    return get_buff_d_string(document_record_of(document)->text);
}

const char *getInfo_sample_document(document_o *document)
{
    return get_buff_d_string(document_record_of(document)->info);
}

int32_t getDate_sample_document(document_o *document)
{
    return document_record_of(document)->date;
}

int32_t getExternDocId_sample_document(document_o *)
{
    return 0;
}

int32_t getDocType_sample_document(document_o *)
{
    return 0;
}

// Starts the document's token sequence. A document without a tokenizer yields no tokens, and the
// alphabet argument is ignored.
index_token *first_token_sample_document(document_o *document, index_token *it, alph_o *)
{
    sample_document *doc = document_record_of(document);
    if (doc->tokenizer == nullptr)
        return nullptr;
    return hand_out(doc, it, first_token_tokenizer_o(doc->tokenizer, doc->tok, get_buff_d_string(doc->text)));
}

// Continues with the same token record and text that first_token_sample_document used. After a
// refill the text is another document's while the token record stays, so each document has to
// begin with the first-token call.
index_token *next_token_sample_document(document_o *document, index_token *it, alph_o *)
{
    sample_document *doc = document_record_of(document);
    if (doc->tokenizer == nullptr)
        return nullptr;
    return hand_out(doc, it, next_token_tokenizer_o(doc->tokenizer, doc->tok, get_buff_d_string(doc->text)));
}
