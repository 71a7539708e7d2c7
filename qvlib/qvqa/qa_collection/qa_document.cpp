// QA documents: text tokens through the collection's tokenizer, TX passages one line at a
// time into the QA index token.
#include "qvqa/qa_collection/qa_document.h"

#include <cstring>
#include <new>
#include <string>

#include "qvidx/collection_context/document_o.h"
#include "qvidx/collection_context/index_token.h"
#include "qvmemd/mem.h"
#include "qvqa/hterm_info/hterm_info.h"
#include "qvqa/htext.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"

namespace {

// Serves two streams from one document: the text as tokens cut by the tokenizer, and the TX text
// as passages held in a qa_index_token. first_token_qa_document starts both, loading the first TX
// line and returning the first text token. After that they advance separately, through
// next_token_qa_document and load_next_tx_line_qadoc. The index token is reached with
// get_qa_index_token_qa_document and is overwritten by each load. The document_o is a thin wrapper
// with its own use count over the qa_document record, which holds the buffers and shared objects.
qa_document *record_of(document_o *document)
{
    return static_cast<qa_document *>(document->object);
}

// The callback-with-id slot stays empty: the document has nothing to do with the number.
const document_o_slots qa_document_slots = {
    .rmO = rmO_qa_document,
    .first_token = first_token_qa_document,
    .next_token = next_token_qa_document,
    .getText = getText_qa_document,
    .getTitle = getTitle_qa_document,
    .getExternDocId = getExternDocId_qa_document,
    .getExternDocStringId = getExternDocStringId_qa_document,
    .getDocTypes = getDocTypes_qa_document,
    .getDocType = getDocType_qa_document,
};

// A null token means the text is used up, and that null is passed on as the end of the stream. The
// document's id travels in the field member of every token handed out.
index_token *hand_out(const qa_document *d, index_token *it, const token *t)
{
    if (t == nullptr || it == nullptr)
        return nullptr;
    cp_token_to_index_token(it, t);
    it->field = d->id;
    // Only the first four bytes count: "xybt12" gives 1 and "xyb" gives 0.
    it->is_boolean = std::strncmp(get_buff_d_string(it->text), "xybt", 4) == 0 ? 1 : 0;
    return it;
}

// The segments of a TX line between "/" with their ids from the alphabet (added when absent).
void ids_of_tx_line(const char *line, uint64_t length, alph_o *alphabet, std::vector<uint32_t> *ids)
{
    ids->clear();
    std::string segment;
    uint64_t start = 0;
    // k runs up to length itself so that the end of the line closes the last segment; the bound is
    // tested before line[k] is read. "a/b" is cut at k = 1 and k = 3 and gives two ids. A line
    // with n slashes gives n + 1 ids, because empty segments count as well.
    for (uint64_t k = 0; k <= length; ++k) {
        if (k < length && line[k] != '/')
            continue;
        segment.assign(line + start, k - start);
        ids->push_back(inAddString_alph_o(alphabet, segment.c_str()));
        start = k + 1;
    }
}

}  // namespace

qa_document *init_qa_document(tokenizer_o *tokenizer)
{
    auto *d = static_cast<qa_document *>(qv_alloc0(sizeof(qa_document)));
    if (d == nullptr)
        return nullptr;
    d->title = init_d_string(QA_DOCUMENT_TITLE_SIZE);
    d->text = init_d_string(QA_DOCUMENT_TEXT_SIZE);
    d->tx_text = init_d_string(QA_DOCUMENT_TEXT_SIZE);
    // Without a tokenizer the document is still valid: it yields no text tokens, but its TX lines
    // can be loaded.
    if (tokenizer != nullptr) {
        d->tokenizer = tokenizer;
        add_count_tokenizer_o(tokenizer);
        d->tok = getToken_tokenizer_o(tokenizer);
    }
    if (d->title == nullptr || d->text == nullptr || d->tx_text == nullptr ||
        (tokenizer != nullptr && d->tok == nullptr)) {
        rm_qa_document(d, 0);
        return nullptr;
    }
    return d;
}

void rm_qa_document(qa_document *d, int32_t owner)
{
    if (d == nullptr || (d->owner != 0 && d->owner != owner))
        return;
    if (d->count > 1) {
        --d->count;
        return;
    }
    // The token goes back first, because returning it needs the tokenizer, which may disappear
    // with the use dropped next.
    if (d->tokenizer != nullptr) {
        if (d->tok != nullptr)
            rmToken_tokenizer_o(d->tokenizer, d->tok, 0);
        rm_tokenizer_o(d->tokenizer, 0);
    }
    free_d_string(d->title);
    free_d_string(d->text);
    free_d_string(d->tx_text);
    rm_hterm_info(d->terms);
    if (d->alphabet != nullptr && d->alphabet->owner == 0)
        rm_alph_o(d->alphabet, 0);
    rm_qa_index_token(d->index, 0);
    qv_free(d);
}

document_o *qa_document_to_document_o(qa_document *d)
{
    if (d == nullptr)
        return nullptr;
    document_o *object = init_document_o();
    if (object == nullptr)
        return nullptr;
    object->kind = QA_DOCUMENT_KIND;
    object->object = d;
    object->slots = qa_document_slots;
    return object;
}

document_o *init_document_o_qa_document(tokenizer_o *tokenizer)
{
    qa_document *d = init_qa_document(tokenizer);
    // A null d passes through both calls, so the single test below covers a failed record as well
    // as a failed wrapper.
    document_o *object = qa_document_to_document_o(d);
    if (object == nullptr)
        rm_qa_document(d, 0);
    return object;
}

qa_document *qa_document_of(document_o *document)
{
    // Both the kind tag and the rmO slot must match before the cast. The slot functions use
    // record_of without this test and so must be given a QA document.
    if (document == nullptr || document->kind != QA_DOCUMENT_KIND || document->slots.rmO != rmO_qa_document)
        return nullptr;
    return record_of(document);
}

void set_hterm_info_qa_document(qa_document *d, hterm_info *h)
{
    // Setting the table already held changes nothing. A null h drops the table, and
    // load_next_tx_line_qadoc builds the default one again when it next needs it.
    if (d == nullptr || d->terms == h)
        return;
    if (h != nullptr)
        h->count++;
    rm_hterm_info(d->terms);
    d->terms = h;
}

int add_content_qa_document(qa_document *d, const char *line)
{
    if (d == nullptr || line == nullptr)
        return 0;
    return memcat_d_string(d->text, line, std::strlen(line)) != 0 ? 1 : 0;
}

int add_tx_content_qa_document(qa_document *d, const char *line)
{
    if (d == nullptr || line == nullptr)
        return 0;
    // Lines stay apart: each is one passage.
    return memcat_d_string(d->tx_text, line, std::strlen(line)) != 0 && d_string_add_char(d->tx_text, '\n') != 0 ? 1
                                                                                                                  : 0;
}

void initialize_content_qa_document(qa_document *d)
{
    if (d != nullptr)
        clear_d_string(d->text);   // a buffer of 1,000,000 bytes or more goes back to the heap
}

void initialize_tx_content_qa_document(qa_document *d)
{
    if (d != nullptr)
        clear_d_string(d->tx_text);
}

qa_index_token *init_qa_index_token()
{
    // Made with new rather than qv_alloc0 because the record contains a vector that has to be
    // constructed; it must therefore be released with delete.
    auto *t = new (std::nothrow) qa_index_token{};
    if (t == nullptr)
        return nullptr;
    t->line = init_d_string(1000);
    t->passage = init_htext();
    try {
        t->ids.reserve(1000);
    } catch (const std::bad_alloc &) {
        // The value -1 is just a local mark that the reservation failed, so that all three
        // failures share one cleanup.
        t->line_loaded = -1;
    }
    if (t->line == nullptr || t->passage == nullptr || t->line_loaded < 0) {
        free_d_string(t->line);
        rm_htext(t->passage, 0);
        delete t;
        return nullptr;
    }
    // The number is raised before it is used, so the first passage gets 0.
    t->line_number = -1;
    return t;
}

void rm_qa_index_token(qa_index_token *t, int32_t owner)
{
    if (t == nullptr || (t->owner != 0 && t->owner != owner))
        return;
    if (t->count > 1) {
        --t->count;
        return;
    }
    free_d_string(t->line);
    rm_htext(t->passage, 0);
    delete t;
}

int load_next_tx_line_qadoc(qa_index_token *t, qa_document *d)
{
    if (t == nullptr || d == nullptr)
        return 0;
    // Cleared before anything can fail, so line_loaded is 1 only after a complete load.
    t->line_loaded = 0;
    if (d->alphabet == nullptr)
        return 0;   // no term ids to give
    if (d->terms == nullptr) {
        // Nothing else gives a QA document its table: the default skip markers and symbol.
        hterm_info *h = init_default_hterm_info(d->alphabet);
        if (h == nullptr)
            return 0;
        set_hterm_info_qa_document(d, h);
    }
    const char *text = get_buff_d_string(d->tx_text);
    const uint64_t length = last_c_d_string(d->tx_text);
    while (t->next < length) {
        const void *found = std::memchr(text + t->next, '\n', length - t->next);
        const uint64_t end = found != nullptr ? static_cast<uint64_t>(static_cast<const char *>(found) - text) : length;
        const uint64_t start = t->next;
        // Moved on before the line is processed, so a line that fails is not tried again. For
        // "a/b\nc\n" (6 bytes) the first call takes bytes 0 to 2 and sets next to 4, the second
        // takes byte 4 and sets next to 6, and the third finds nothing. A last line without a
        // newline leaves next at length + 1, which also ends the loop.
        t->next = end + 1;
        // Empty lines get no number, so passages are numbered without gaps.
        if (end == start)
            continue;
        t->line_number++;
        try {
            if (ncpy_d_string(t->line, text + start, end - start) == 0)
                return 0;
            ids_of_tx_line(text + start, end - start, d->alphabet, &t->ids);
        } catch (const std::bad_alloc &) {
            return 0;
        }
        if (flat_text_to_htext(t->passage, t->ids.data(), static_cast<uint32_t>(t->ids.size()), d->terms) != 1)
            return 0;
        // The ids mean something only in the alphabet that issued them, so the passage is given
        // that alphabet along with its document id and line number.
        t->passage->alphabet = d->alphabet;
        t->passage->doc = d->id;
        t->passage->context = t->line_number;
        t->line_loaded = 1;
        return 1;
    }
    return 0;
}

qa_index_token *get_qa_index_token_qa_document(document_o *document)
{
    // Null until first_token_qa_document has run, since the index token is made there. The
    // document keeps ownership.
    qa_document *d = qa_document_of(document);
    return d != nullptr ? d->index : nullptr;
}

void rmO_qa_document(document_o *document)
{
    if (document == nullptr)
        return;
    // This counts uses of the wrapper; the record has a count of its own, checked in
    // rm_qa_document.
    if (document->count > 1) {
        --document->count;
        return;
    }
    rm_qa_document(record_of(document), 0);
    qv_free(document);
}

index_token *first_token_qa_document(document_o *document, index_token *it, ...)
{
    qa_document *d = record_of(document);
    if (d->index == nullptr && (d->index = init_qa_index_token()) == nullptr)
        return nullptr;
    // The index token is kept from one document to the next, so its position and numbering must
    // restart here.
    d->index->next = 0;
    d->index->line_number = -1;
    // The result is not tested because a document without TX passages still has text tokens;
    // line_loaded tells whether a passage is there.
    load_next_tx_line_qadoc(d->index, d);
    // The tokenizer is started here, so that the text's first token is delivered too.
    if (d->tokenizer == nullptr || d->tok == nullptr)
        return nullptr;
    return hand_out(d, it, first_token_tokenizer_o(d->tokenizer, d->tok, get_buff_d_string(d->text)));
}

index_token *next_token_qa_document(document_o *document, index_token *it, ...)
{
    qa_document *d = record_of(document);
    // Needs first_token_qa_document to have started the tokenizer on the same text. It leaves the
    // TX side untouched.
    if (d->tokenizer == nullptr || d->tok == nullptr)
        return nullptr;
    return hand_out(d, it, next_token_tokenizer_o(d->tokenizer, d->tok, get_buff_d_string(d->text)));
}

const char *getText_qa_document(document_o *document)
{
    // The pointer leads into the document's own buffer, which is emptied and refilled when the
    // next document is read.
    return get_buff_d_string(record_of(document)->text);
}

const char *getTitle_qa_document(document_o *document)
{
    return get_buff_d_string(record_of(document)->title);
}

int32_t getExternDocId_qa_document(document_o *document)
{
    return record_of(document)->id;
}

int32_t getExternDocStringId_qa_document(document_o *, char *out)
{
    // There is no string id, so out becomes an empty string; 1 is returned even when out is null.
    if (out != nullptr)
        out[0] = '\0';
    return 1;
}

void getDocTypes_qa_document(document_o *, unsigned char *types, uint32_t length)
{
    if (types != nullptr)
        std::memset(types, 0, length);
}

int32_t getDocType_qa_document(document_o *document)
{
    // read_one_document does not set the type, so it keeps the 0 of the zeroed record unless a
    // caller stores another value.
    return record_of(document)->type;
}

void callBackWithId_qa_document(document_o *, uint32_t) {}
