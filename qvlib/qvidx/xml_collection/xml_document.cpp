// The XML document: one field of the current file at a time, its slots and its token stream.
#include <cstring>

#include "qvidx/collection_context/document_o.h"
#include "qvidx/gf_collection/gf_markup.h"
#include "qvidx/xml_collection/xml_collection.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/qv_defs.h"

static xml_document *record_of(document_o *document)
{
    return static_cast<xml_document *>(document->object);
}

// The zero fill leaves the count at 0 and unset pointers null, so the failure path can hand a
// half-built record to rm_xml_document, which frees at a count below 2.
xml_document *init_xml_document(tokenizer_o *tokenizer)
{
    if (tokenizer == nullptr)
        return nullptr;   // the token stream cannot do without one
    auto *d = static_cast<xml_document *>(qv_alloc(sizeof(xml_document)));
    if (d == nullptr)
        return nullptr;   // memory error already reported
    std::memset(d, 0, sizeof *d);
    d->date = static_cast<int32_t>(QV_NONE);
    d->field_texts = init_d_strings(16);
    d->current = init_d_string(100);
    d->info = init_d_string(1000);
    if (d->field_texts == nullptr || d->current == nullptr || d->info == nullptr ||
        init_gf_token_stream(&d->stream, tokenizer) == 0) {
        rm_xml_document(d, 0);
        return nullptr;
    }
    return d;
}

// A count of 2 drops to 1 and the record stays; a count of 1 or 0 releases the stream, the texts
// and the record itself.
void rm_xml_document(xml_document *record, int32_t owner)
{
    if (record == nullptr || owner != 0)
        return;
    if (record->count > 1) {
        record->count--;
        return;
    }
    rm_gf_token_stream(&record->stream);
    rm_d_strings(record->field_texts, 0);
    free_d_string(record->current);
    free_d_string(record->info);
    qv_free(record);
}

void initialize_content_xml_document(xml_document *document)
{
    clear_d_string(document->current);
    clear_d_strings(document->field_texts);
}

void setType_xml_document(xml_document *document, int32_t type)
{
    document->type = type;
}

// The type must be the number of a stored field text. The result is a copy, so the later
// lower-casing in first_token_xml_document leaves the field texts as they were.
int update_current_text_xml_document(xml_document *document)
{
    const uint32_t type = static_cast<uint32_t>(document->type);
    return strcpy_d_string(document->current, get_at_d_strings(nullptr, document->field_texts, type));
}

int putInfo_xml_document(xml_document *document, uint32_t tag_count, const dd_string *field_names,
                         dd_string *values)
{
    return put_info_gf_markup(document->info, &document->date, nullptr, tag_count, field_names, values);
}

// Stops at the first text that cannot be stored; those before it are already replaced. The current
// text does not change until update_current_text_xml_document runs.
int putText_xml_document(xml_document *document, uint32_t field_count, const d_strings_vector *element_lists,
                         const d_strings *texts)
{
    (void)element_lists;   // the texts were already cut by these lists
    for (uint32_t i = 0; i < field_count; i++)
        if (set_at_d_strings(document->field_texts, i, get_at_d_strings(nullptr, texts, i)) == 0)
            return 0;
    return 1;
}

// ---------------------------------------------------------------------------------------
// Slots.

const char *getText_xml_document(document_o *document)
{
    return get_buff_d_string(record_of(document)->current);
}

int32_t getDocType_xml_document(document_o *document)
{
    return record_of(document)->type;
}

// With the type below type_count, ids of neighbouring files do not collide: with 3 fields, file 7
// type 2 gives 7 * 3 + 2 = 23 and file 8 type 0 gives 24.
int32_t getExternDocId_xml_document(document_o *document)
{
    const xml_document *d = record_of(document);
    return static_cast<int32_t>(d->file_number * d->type_count + static_cast<uint32_t>(d->type));
}

int32_t getDate_xml_document(document_o *document)
{
    return record_of(document)->date;
}

const char *getInfo_xml_document(document_o *document)
{
    return get_buff_d_string(record_of(document)->info);
}

// The fields of one file share this number; getExternDocId_xml_document is what tells them apart.
int32_t getDocFID_xml_document(document_o *document)
{
    return static_cast<int32_t>(record_of(document)->file_number);
}

// Field texts keep the case of the markup; the index sees them lower-cased (C locale: ASCII
// letters only), pairs included.
static void lower_case_ascii(d_string *text)
{
    char *p = get_buff_d_string(text);
    // One byte replaces one byte, so the length holds and the buffer can be changed in place.
    // Bytes of multi-byte characters lie outside A to Z and stay.
    for (uint64_t i = 0, n = last_c_d_string(text); i < n; i++)
        if (p[i] >= 'A' && p[i] <= 'Z')
            p[i] = static_cast<char>(p[i] - 'A' + 'a');
}

// Must run before next_token_xml_document, because the lower-casing happens here. From then on
// getText_xml_document shows the lower-cased text too.
index_token *first_token_xml_document(document_o *document, index_token *token, alph_o *)
{
    xml_document *d = record_of(document);
    lower_case_ascii(d->current);
    return first_token_gf_token_stream(&d->stream, get_buff_d_string(d->current), token,
                                       static_cast<int32_t>(d->file_number));
}

// Continues over the text that first_token_xml_document prepared; the current text must not be
// replaced between the two calls.
index_token *next_token_xml_document(document_o *document, index_token *token, alph_o *)
{
    xml_document *d = record_of(document);
    return next_token_gf_token_stream(&d->stream, get_buff_d_string(d->current), token,
                                      static_cast<int32_t>(d->file_number));
}

void rmO_xml_document(document_o *document)
{
    if (document == nullptr)
        return;
    if (document->count >= 2) {
        document->count--;
        return;
    }
    // The object's count and the record's count are separate: the last use of the object gives
    // back one use of the record, which lives on if others hold it.
    rm_xml_document(record_of(document), 0);
    qv_free(document);
}

static const document_o_slots xml_document_slots = {
    .rmO = rmO_xml_document,
    .first_chunk_token = first_token_xml_document,
    .next_chunk_token = next_token_xml_document,
    .getText = getText_xml_document,
    .getDate = getDate_xml_document,
    .getInfo = getInfo_xml_document,
    .getExternDocId = getExternDocId_xml_document,
    .getDocType = getDocType_xml_document,
    .getDocFID = getDocFID_xml_document,   // the first-pair token slots stay empty
};

// The object pointer is still unset here, and the slots read through it, so a record must be
// attached before a slot is called.
document_o *init_document_o_xml_document()
{
    document_o *d = init_document_o();
    if (d == nullptr)
        return nullptr;   // memory error already reported
    d->kind = DOCUMENT_O_TAGGED_FILE;
    d->slots = xml_document_slots;
    return d;
}

// Takes over the caller's use of record without raising its count. On null the record has not been
// released and stays with the caller.
document_o *xml_document_to_document_o(xml_document *record)
{
    document_o *d = init_document_o_xml_document();
    if (d == nullptr)
        return nullptr;
    d->object = record;
    return d;
}
