// The library's pass dump over a counting collection: the limits on documents and tokens
// end a runaway pass with their failure and what came before, a collection without the
// slots of a pass or without a document object is refused, -no-tokens drops the token
// lines, and a full device is a write failure; the document object is released each time
// (the sanitizer build sees a leak otherwise).
#include "qvidx/collection_context/collection_pass_dump.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "qvidx/collection_context/collection_o.h"
#include "qvidx/collection_context/document_o.h"
#include "qvidx/collection_context/index_token.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"

namespace {

// documents documents of tokens tokens each ("w0", "w1", ...); -1 for no end.
struct counting {
    int32_t documents;
    int32_t tokens;
    int32_t current = -1;
    int32_t next_token = 0;
};

counting *state_of(document_o *d) { return static_cast<counting *>(d->object); }

index_token *cut(document_o *d, index_token *t)
{
    counting *c = state_of(d);
    if (c->tokens >= 0 && c->next_token >= c->tokens)
        return nullptr;
    const std::string text = "w" + std::to_string(c->next_token++);
    memcpy_d_string(t->text, text.data(), text.size());
    t->field = c->current;
    t->is_boolean = 0;
    return t;
}

index_token *first_chunk(document_o *d, index_token *t, alph_o *)
{
    state_of(d)->next_token = 0;
    return cut(d, t);
}
index_token *next_chunk(document_o *d, index_token *t, alph_o *) { return cut(d, t); }
int32_t doc_type(document_o *d) { return state_of(d)->current; }
const char *doc_text(document_o *) { return "a\tb"; }
void rm_document(document_o *d) { qv_free(d); }   // the state belongs to the test

const document_o_slots counting_document_slots = {
    .rmO = rm_document,
    .first_chunk_token = first_chunk,
    .next_chunk_token = next_chunk,
    .getText = doc_text,
    .getDocType = doc_type,
};

document_o *init_document(collection_o *c)
{
    document_o *d = init_document_o();
    d->object = c->object;
    d->slots = counting_document_slots;
    return d;
}
document_o *no_document(collection_o *) { return nullptr; }
document_o *load(document_o *d, int32_t n)
{
    counting *c = state_of(d);
    if (c->documents >= 0 && n >= c->documents)
        return nullptr;
    c->current = n;
    return d;
}
document_o *first_doc(collection_o *, document_o *d) { return load(d, 0); }
document_o *next_doc(collection_o *, document_o *d) { return load(d, state_of(d)->current + 1); }

const collection_o_slots counting_collection_slots = {
    .initDocument_o = init_document,
    .firstDoc = first_doc,
    .nextDoc = next_doc,
};

struct dumped {
    collection_pass_dump_status status;
    uint32_t documents;
    std::string text;
};

dumped dump(counting state, const collection_pass_dump_options &options,
            const collection_o_slots &slots = counting_collection_slots)
{
    collection_o collection{};
    collection.object = &state;
    collection.slots = slots;
    char *buffer = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&buffer, &size);
    dumped d{};
    d.status = write_collection_pass_dump(out, &collection, options, &d.documents);
    fclose(out);
    d.text.assign(buffer, size);
    free(buffer);
    return d;
}

const char kDoc0[] = "DOC 0\ntype 0\nextern -\nfid -\ndate -\ntext a\\tb\ninfo -\n";

TEST(CollectionPassDump, LimitsEndARunawayPass)
{
    collection_pass_dump_options options;
    options.max_documents = 2;
    options.max_tokens = 2;
    dumped d = dump({3, 0}, options);
    EXPECT_EQ(d.status, COLLECTION_PASS_DUMP_TOO_MANY_DOCUMENTS);
    EXPECT_EQ(d.documents, 2u);
    EXPECT_EQ(d.text, std::string(kDoc0) + "DOC 1\ntype 1\nextern -\nfid -\ndate -\ntext a\\tb\ninfo -\n");
    d = dump({2, 2}, options);   // exactly at both limits: no runaway
    EXPECT_EQ(d.status, COLLECTION_PASS_DUMP_OK);
    EXPECT_EQ(d.documents, 2u);
    d = dump({-1, -1}, options);
    EXPECT_EQ(d.status, COLLECTION_PASS_DUMP_TOO_MANY_TOKENS);
    EXPECT_EQ(d.documents, 1u);
    EXPECT_EQ(d.text, std::string(kDoc0) + "tok w0\t0\t0\ntok w1\t0\t0\n");
    EXPECT_STREQ(text_of_collection_pass_dump_status(d.status), "more tokens in a document than the limit");
    options.tokens = false;   // endless tokens are never read
    d = dump({1, -1}, options);
    EXPECT_EQ(d.status, COLLECTION_PASS_DUMP_OK);
    EXPECT_EQ(d.text, kDoc0);
}

TEST(CollectionPassDump, PassThatCannotBeMadeOrWritten)
{
    collection_o_slots without_next = counting_collection_slots;
    without_next.nextDoc = nullptr;
    EXPECT_EQ(dump({1, 1}, {}, without_next).status, COLLECTION_PASS_DUMP_NO_PASS);
    collection_o_slots without_document = counting_collection_slots;
    without_document.initDocument_o = no_document;
    EXPECT_EQ(dump({1, 1}, {}, without_document).status, COLLECTION_PASS_DUMP_NO_DOCUMENT);
    EXPECT_EQ(write_collection_pass_dump(nullptr, nullptr, {}), COLLECTION_PASS_DUMP_NO_PASS);
    if (!qv_test::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    FILE *full = fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    setvbuf(full, nullptr, _IONBF, 0);   // each write meets the full device at once
    counting state{3, 3};
    collection_o collection{};
    collection.object = &state;
    collection.slots = counting_collection_slots;
    EXPECT_EQ(write_collection_pass_dump(full, &collection, {}), COLLECTION_PASS_DUMP_WRITE_FAILED);
    EXPECT_EQ(write_escaped_collection_pass_dump(full, "x\ny"), 0);
    fclose(full);
}

}  // namespace
