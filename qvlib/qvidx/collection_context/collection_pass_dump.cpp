/*
 * Walks a collection through its slots and prints each document as lines of text. One document
 * object and at most one index token are made before the loop; firstDoc and nextDoc refill the
 * document and the token slots refill the token, so values are written out before the next step
 * overwrites them. The line writers report failure upward, and a started pass has one exit, where
 * both objects are released and the count is handed over.
 */
#include "qvidx/collection_context/collection_pass_dump.h"

#include <cinttypes>
#include <cstring>

#include "qvidx/collection_context/collection_o.h"
#include "qvidx/collection_context/document_o.h"
#include "qvidx/collection_context/index_token.h"
#include "qvstd/d_string.h"

int write_escaped_collection_pass_dump(FILE *out, const char *text)
{
    if (text == nullptr)
        return fputs("(null)", out) >= 0 ? 1 : 0;
    // Runs without an escape go out in one write.
    for (const char *p = text; *p != '\0';) {
        // For "a", a real tab and "b", the first run is 1 byte, then the tab goes out as a
        // backslash and "t", and a second run writes "b" and ends the text.
        const size_t run = strcspn(p, "\n\r\t\\");
        if (run > 0 && fwrite(p, 1, run, out) != run)
            return 0;
        p += run;
        if (*p == '\0')
            break;
        // The last case stands for the backslash, the one byte left of the four in the strcspn
        // set. A byte added to that set needs its own case here, or it would print as a backslash.
        const char *escape = *p == '\n' ? "\\n" : *p == '\r' ? "\\r" : *p == '\t' ? "\\t" : "\\\\";
        if (fputs(escape, out) < 0)
            return 0;
        p++;
    }
    return 1;
}

namespace {

bool write_number(FILE *out, const char *name, int32_t (*slot)(document_o *), document_o *d)
{
    return (slot == nullptr ? fprintf(out, "%s -\n", name) : fprintf(out, "%s %" PRId32 "\n", name, slot(d))) >= 0;
}

bool write_text(FILE *out, const char *name, const char *(*slot)(document_o *), document_o *d)
{
    if (fprintf(out, "%s ", name) < 0)
        return false;
    if (slot == nullptr ? fputs("-", out) < 0 : write_escaped_collection_pass_dump(out, slot(d)) != 1)
        return false;
    return fputc('\n', out) != EOF;
}

collection_pass_dump_status write_tokens(FILE *out, document_o *d, index_token *token,
                                         const collection_pass_dump_options &options)
{
    const document_o_slots &s = d->slots;
    // A pair counts only when both its slots are set, so a half-filled chunk pair gives way to the
    // plain one. With neither pair complete the document simply has no tok lines, which is a
    // success.
    const bool chunk = s.first_chunk_token != nullptr && s.next_chunk_token != nullptr;
    const bool plain = s.first_token != nullptr && s.next_token != nullptr;
    if (!chunk && !plain)
        return COLLECTION_PASS_DUMP_OK;
    uint32_t count = 0;
    for (index_token *t = chunk ? s.first_chunk_token(d, token, options.alph) : s.first_token(d, token); t != nullptr;
         t = chunk ? s.next_chunk_token(d, token, options.alph) : s.next_token(d, token)) {
        // Tested before the token is written: with max_tokens 2, two tokens go out and a third
        // ends the pass, while a document of exactly two is fine.
        if (count++ == options.max_tokens)
            return COLLECTION_PASS_DUMP_TOO_MANY_TOKENS;
        // Tabs inside the text are escaped, so the raw tabs written after it can only be
        // separators.
        if (fputs("tok ", out) < 0 || write_escaped_collection_pass_dump(out, get_buff_d_string(t->text)) != 1 ||
            fprintf(out, "\t%" PRId32 "\t%" PRId32 "\n", static_cast<int32_t>(t->field),
                    static_cast<int32_t>(t->is_boolean)) < 0)
            return COLLECTION_PASS_DUMP_WRITE_FAILED;
    }
    return COLLECTION_PASS_DUMP_OK;
}

}  // namespace

collection_pass_dump_status write_collection_pass_dump(FILE *out, collection_o *collection,
                                                       const collection_pass_dump_options &options,
                                                       uint32_t *documents)
{
    // Cleared before the first return, so a caller reads 0 when no pass could start.
    if (documents != nullptr)
        *documents = 0;
    if (out == nullptr || collection == nullptr || collection->slots.initDocument_o == nullptr ||
        collection->slots.firstDoc == nullptr || collection->slots.nextDoc == nullptr)
        return COLLECTION_PASS_DUMP_NO_PASS;
    document_o *document = collection->slots.initDocument_o(collection);
    if (document == nullptr)
        return COLLECTION_PASS_DUMP_NO_DOCUMENT;
    index_token *token = options.tokens ? init_index_token() : nullptr;
    // A missing token is recorded as a status instead of returned at once: the loop is then
    // skipped, but the document object made above still reaches its release.
    collection_pass_dump_status status = options.tokens && token == nullptr ? COLLECTION_PASS_DUMP_WRITE_FAILED
                                                                            : COLLECTION_PASS_DUMP_OK;
    uint32_t n = 0;
    for (document_o *d = status == COLLECTION_PASS_DUMP_OK ? collection->slots.firstDoc(collection, document) : nullptr;
         d != nullptr; d = collection->slots.nextDoc(collection, document)) {
        if (n == options.max_documents) {
            status = COLLECTION_PASS_DUMP_TOO_MANY_DOCUMENTS;
            break;
        }
        const document_o_slots &s = d->slots;
        if (fprintf(out, "DOC %" PRIu32 "\n", n++) < 0 || !write_number(out, "type", s.getDocType, d) ||
            !write_number(out, "extern", s.getExternDocId, d) || !write_number(out, "fid", s.getDocFID, d) ||
            !write_number(out, "date", s.getDate, d) || !write_text(out, "text", s.getText, d) ||
            !write_text(out, "info", s.getInfo, d)) {
            status = COLLECTION_PASS_DUMP_WRITE_FAILED;
            break;
        }
        if (options.tokens && (status = write_tokens(out, d, token, options)) != COLLECTION_PASS_DUMP_OK)
            break;
    }
    // The release takes document and not d, which is null once the pass has run to its end. A
    // collection without rmDocO falls back to the document's own rmO.
    if (collection->slots.rmDocO != nullptr)
        collection->slots.rmDocO(collection, document);
    else if (document->slots.rmO != nullptr)
        document->slots.rmO(document);
    // The token is null when options.tokens is off; rm_index_token accepts that.
    rm_index_token(token);
    if (documents != nullptr)
        *documents = n;
    return status;
}

const char *text_of_collection_pass_dump_status(collection_pass_dump_status status)
{
    switch (status) {
    case COLLECTION_PASS_DUMP_OK: return "";
    case COLLECTION_PASS_DUMP_NO_PASS: return "collection without the slots of a pass";
    case COLLECTION_PASS_DUMP_NO_DOCUMENT: return "initDocument_o gave no document object";
    case COLLECTION_PASS_DUMP_TOO_MANY_DOCUMENTS: return "more documents than the limit";
    case COLLECTION_PASS_DUMP_TOO_MANY_TOKENS: return "more tokens in a document than the limit";
    case COLLECTION_PASS_DUMP_WRITE_FAILED: return "the dump could not be written";
    }
    // Reached only by a value outside the enum. With no default case, a compiler can warn about an
    // enumerator that is added but not listed.
    return "unknown failure";
}
