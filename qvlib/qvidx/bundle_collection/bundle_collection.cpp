// The bundle collection: the events of a document-event log, in event order, parsed by the
// parser of their type into general documents.
#include "qvidx/bundle_collection/bundle_collection.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "qvidx/bundle_collection/db_cmd_text.h"
#include "qvidx/bundle_collection/doc_bundle.h"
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

doc_bundle_collection *record_of(collection_o *collection)
{
    return static_cast<doc_bundle_collection *>(collection->object);
}

general_document *document_record_of(document_o *document)
{
    return static_cast<general_document *>(document->object);
}

const collection_o_slots doc_bundle_collection_slots = {
    .rmO = rmO_doc_bundle_collection,
    .initDocument_o = initDocument_o_doc_bundle_collection,
    .rmDocO = rmDocO_doc_bundle_collection,
    .firstDoc = firstDoc_doc_bundle_collection,
    .nextDoc = nextDoc_doc_bundle_collection,
    .getTokenizer = getTokenizer_doc_bundle_collection,
    .getSimpleTokenizer = getSimpleTokenizer_doc_bundle_collection,
};

constexpr std::string_view kUrl = "DB_DOC_URL=", kId = "DB_DOC_ID=", kType = "DB_DOC_TYPE=",
                           kText = "DB_DOC_TEXT", kEndText = "DB_END_DOC_TEXT";

bool is_line_end(char c)
{
    return c == '\r' || c == '\n';
}

// The end marker as a whole line: after a line feed, followed by a line end or the record's end.
size_t find_end_marker(std::string_view record, size_t from)
{
    for (size_t at = record.find(kEndText, from); at != std::string_view::npos; at = record.find(kEndText, at + 1)) {
        const size_t after = at + kEndText.size();
        if (at > 0 && record[at - 1] == '\n' && (after == record.size() || is_line_end(record[after])))
            return at - 1;
    }
    return std::string_view::npos;
}

int32_t decimal_of(std::string_view digits)
{
    int64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + (c - '0');
        if (value > INT32_MAX)
            return INT32_MAX;
    }
    return static_cast<int32_t>(value);
}

}   // namespace

int unescape_content_doc_bundle_collection(d_string *out, const char *content, size_t length)
{
    clear_d_string(out);
    const std::string_view text(content, length);
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t lf = text.find('\n', pos);
        const size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
        const std::string_view line = unescape_line_db_cmd_text(text.substr(pos, end - pos));
        if (!memcat_d_string(out, line.data(), line.size()))
            return 0;
        pos = end;
    }
    return 1;
}

doc_bundle_event scan_event_doc_bundle_collection(const char *record, size_t length)
{
    doc_bundle_event event;
    const std::string_view text(record, length);
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eol = pos;
        while (eol < text.size() && !is_line_end(text[eol]))
            eol++;
        const std::string_view line = text.substr(pos, eol - pos);
        if (line == kText) {
            // The text starts on the line after the marker, as the record reader reads it.
            size_t start = pos + kText.size();
            size_t end = find_end_marker(text, start);
            if (end == std::string_view::npos || end < start)
                end = text.size();
            if (start < end && text[start] == '\r')
                start++;
            if (start < end && text[start] == '\n')
                start++;
            event.content = record + start;
            event.content_length = end - start;
            break;   // nothing after the text is read
        }
        if (line.starts_with(kUrl)) {
            event.url = record + pos + kUrl.size();
            event.url_length = line.size() - kUrl.size();
        } else if (line.starts_with(kType)) {
            event.type = record + pos + kType.size();
            event.type_length = line.size() - kType.size();
        } else if (line.starts_with(kId)) {
            event.id = decimal_of(line.substr(kId.size()));
        }
        pos = eol;
        if (pos < text.size())
            pos += text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n' ? 2 : 1;
    }
    return event;
}

doc_bundle_collection *init_doc_bundle_collection(const char *prefix, int32_t max_size)
{
    auto *collection = static_cast<doc_bundle_collection *>(qv_alloc0(sizeof(doc_bundle_collection)));
    if (collection == nullptr)
        return nullptr;
    collection->record = init_d_string(1000);
    collection->type = init_d_string(100);
    collection->content = init_d_string(1000);
    collection->bundle = load_doc_bundle(prefix, max_size);
    if (collection->record == nullptr || collection->type == nullptr || collection->content == nullptr ||
        collection->bundle == nullptr) {
        rm_doc_bundle_collection(collection, 0);
        return nullptr;
    }
    return collection;
}

void rm_doc_bundle_collection(doc_bundle_collection *collection, int32_t owner)
{
    if (!release_owned_use_record(collection, owner))
        return;
    rm_tokenizer_o(collection->tokenizer, owner);
    free_doc_bundle(collection->bundle);
    for (d_string *s : {collection->record, collection->type, collection->content})
        free_d_string(s);
    qv_free(collection);
}

collection_o *doc_bundle_collection_to_collection_o(doc_bundle_collection *collection)
{
    collection_o *object = init_collection_o();
    if (object == nullptr)
        return nullptr;
    object->object = collection;   // this kind sets no tag
    object->slots = doc_bundle_collection_slots;
    if (collection->owner == 0)
        collection->count++;
    return object;
}

collection_o *create_collection_o_doc_bundle_collection(collection_context *context, tokenizer_o *tokenizer,
                                                        const char *prefix, int32_t max_size)
{
    if (context == nullptr || prefix == nullptr)
        return nullptr;
    tokenizer_o *made = nullptr;
    if (tokenizer == nullptr) {
        made = tokenizer = init_latin1_word_tokenizer_o(1);
        if (tokenizer == nullptr)
            return nullptr;
    }
    doc_bundle_collection *collection = init_doc_bundle_collection(prefix, max_size);
    if (collection == nullptr) {
        rm_tokenizer_o(made, 0);
        return nullptr;
    }
    collection->context = context;
    collection->tokenizer = tokenizer;
    add_count_tokenizer_o(tokenizer);
    collection_o *object = doc_bundle_collection_to_collection_o(collection);
    if (object == nullptr)
        rm_doc_bundle_collection(collection, 0);
    return object;
}

document_o *init_document_o_doc_bundle_collection(doc_bundle_collection *collection)
{
    return new_document_o_general_collection(collection->tokenizer, collection->context);
}

document_o *get_doc_doc_bundle_collection(doc_bundle_collection *collection, document_o *document)
{
    general_document *doc = document_record_of(document);
    if (present_next_type_general_collection(doc))
        return document;
    collection_context *context = collection->context;
    for (;;) {
        char key[16];
        snprintf(key, sizeof key, "%d", collection->next_event);
        const char *record = get_doc_doc_bundle(collection->record, collection->bundle, key);
        if (record == nullptr)
            return nullptr;
        if (collection->next_event < INT32_MAX)
            collection->next_event++;
        const size_t length = last_c_d_string(collection->record);
        if (length == 0)
            continue;
        const doc_bundle_event event = scan_event_doc_bundle_collection(record, length);
        // The type names an extension: looked up as the file name "." + type.
        if (!strcpy_d_string(collection->type, ".") ||
            !memcat_d_string(collection->type, event.type, event.type_length) ||
            !unescape_content_doc_bundle_collection(collection->content, event.content, event.content_length))
            return nullptr;
        const std::string url(event.url, event.url_length);
        int32_t id = event.id;
        if (!parse_source_general_collection(doc, context, get_buff_d_string(collection->type), nullptr,
                                             get_buff_d_string(collection->content), url.c_str(), &id))
            continue;
        return document;
    }
}

void rmO_doc_bundle_collection(collection_o *collection, int32_t owner)
{
    rm_doc_bundle_collection(record_of(collection), owner);
    qv_free(collection);
}

document_o *initDocument_o_doc_bundle_collection(collection_o *collection)
{
    return init_document_o_doc_bundle_collection(record_of(collection));
}

void rmDocO_doc_bundle_collection(collection_o *collection, document_o *document)
{
    rmDocO_collection_o(collection, document);
}

document_o *firstDoc_doc_bundle_collection(collection_o *collection, document_o *document)
{
    document_record_of(document)->file_number = 0;
    return get_doc_doc_bundle_collection(record_of(collection), document);
}

document_o *nextDoc_doc_bundle_collection(collection_o *collection, document_o *document)
{
    return get_doc_doc_bundle_collection(record_of(collection), document);
}

tokenizer_o *getTokenizer_doc_bundle_collection(collection_o *collection)
{
    return record_of(collection)->tokenizer;
}

tokenizer_o *getSimpleTokenizer_doc_bundle_collection(collection_o *collection)
{
    return record_of(collection)->tokenizer;
}
