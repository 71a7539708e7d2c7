// The golden-dump support over a toy collection kind of two documents, made in this file:
// one whole pass through the chunk pair, one through the first pair, and the golden file it
// is compared with (QV_UPDATE_GOLDEN=1 rewrites that file from the pass).
#include "qvidx/tests/collection_dump.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qvidx/collection_context/collection_o.h"
#include "qvidx/collection_context/document_o.h"
#include "qvidx/collection_context/index_token.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"

namespace {

struct toy_source {
    const char *text;
    const char *info;
    int32_t date;
};
// The values are picked so that escaping shows in the dump: the newlines and the backslash in the
// first info, and the tab in the second text. The empty second info must print as "info " with
// nothing after it, which differs from the "info -" of a kind without that slot.
const toy_source kToyDocuments[] = {
    {"first text xybt-kind-x97", "title=One\nsection=a\\b\n", 20240101},
    {"second\tone", "", 20240202},
};

struct toy_document {
    int32_t current;   // the document loaded, -1 before firstDoc
    size_t next;       // offset of the next token in its text
};

// Cuts the next blank-separated token from the current text into t, or gives nullptr at the end of
// the text. For "second\tone" (10 bytes) the first call takes 0 to 6; the second skips the tab and
// takes 7 to 10; the third finds next at 10 and ends.
index_token *cut_toy(toy_document *d, index_token *t)
{
    const char *text = kToyDocuments[d->current].text;
    const size_t length = strlen(text);
    // The length test has to come first: strchr also finds the terminating zero of its string, so
    // without the bound the loop would run past the end of the text.
    while (d->next < length && strchr(" \t", text[d->next]) != nullptr)
        d->next++;
    if (d->next >= length)
        return nullptr;
    const size_t end = d->next + strcspn(text + d->next, " \t");
    memcpy_d_string(t->text, text + d->next, end - d->next);
    // One more than the document number, so document 0 gives the 1 in the second column of its tok
    // lines and document 1 gives 2.
    t->field = d->current + 1;
    // Just the prefix counts: "xybt-kind-x97" gives 1, the last column of its tok line. A token
    // shorter than four bytes is no problem, as strncmp stops at the terminator.
    t->is_boolean = strncmp(text + d->next, "xybt", 4) == 0 ? 1 : 0;
    // The offset stays on the blank after the token; the next call skips it.
    d->next = end;
    return t;
}

toy_document *toy_of(document_o *d) { return static_cast<toy_document *>(d->object); }
index_token *first_chunk_token_toy(document_o *d, index_token *t, alph_o *)
{
    // The same toy_document serves one document after another, so the offset must go back to 0.
    // The first text leaves it at 24, past the 10 bytes of the second, which would then give no
    // token.
    toy_of(d)->next = 0;
    return cut_toy(toy_of(d), t);
}
index_token *next_chunk_token_toy(document_o *d, index_token *t, alph_o *) { return cut_toy(toy_of(d), t); }
// The first pair has a variadic signature; the extra arguments are ignored, and the tokens are the
// same as those of the chunk pair.
index_token *first_token_toy(document_o *d, index_token *t, ...)
{
    toy_of(d)->next = 0;
    return cut_toy(toy_of(d), t);
}
index_token *next_token_toy(document_o *d, index_token *t, ...) { return cut_toy(toy_of(d), t); }
const char *getText_toy(document_o *d) { return kToyDocuments[toy_of(d)->current].text; }
const char *getInfo_toy(document_o *d) { return kToyDocuments[toy_of(d)->current].info; }
int32_t getDate_toy(document_o *d) { return kToyDocuments[toy_of(d)->current].date; }
int32_t getDocType_toy(document_o *d) { return toy_of(d)->current; }
void rmO_toy_document(document_o *d)
{
    // The state goes first, because its pointer is read out of the document that the next line
    // frees.
    qv_free(d->object);
    qv_free(d);
}

// Slots not named here are null. The pass prints "-" for the two fields that this row cannot give,
// extern and fid.
const document_o_slots toy_chunk_slots = {
    .rmO = rmO_toy_document,
    .first_chunk_token = first_chunk_token_toy,
    .next_chunk_token = next_chunk_token_toy,
    .getText = getText_toy,
    .getDate = getDate_toy,
    .getInfo = getInfo_toy,
    .getDocType = getDocType_toy,
};
// Date, info and type are left out as well, so the expected text has "-" in their place while the
// token lines stay the same.
const document_o_slots toy_first_pair_slots = {
    .rmO = rmO_toy_document,
    .first_token = first_token_toy,
    .next_token = next_token_toy,
    .getText = getText_toy,
};

// The collection's object holds the row of document slots, which is copied into the new document.
// One collection row can thus serve both document kinds.
document_o *initDocument_o_toy(collection_o *c)
{
    document_o *d = init_document_o();
    d->object = qv_alloc0(sizeof(toy_document));
    d->slots = *static_cast<const document_o_slots *>(c->object);
    return d;
}
void rmDocO_toy(collection_o *, document_o *d) { d->slots.rmO(d); }
// Moves the document to number n, or returns nullptr past the last one and leaves current as it
// was. The callers pass 0 or current + 1.
document_o *load_toy(document_o *d, int32_t n)
{
    if (n >= static_cast<int32_t>(std::size(kToyDocuments)))
        return nullptr;
    toy_of(d)->current = n;
    return d;
}
document_o *firstDoc_toy(collection_o *, document_o *d) { return load_toy(d, 0); }
document_o *nextDoc_toy(collection_o *, document_o *d) { return load_toy(d, toy_of(d)->current + 1); }

const collection_o_slots toy_collection_slots = {
    .initDocument_o = initDocument_o_toy,
    .rmDocO = rmDocO_toy,
    .firstDoc = firstDoc_toy,
    .nextDoc = nextDoc_toy,
};

// The toy keeps the document row its documents take as its record.
collection_o *toy_collection(const document_o_slots *document_slots)
{
    collection_o *c = init_collection_o();
    // The object pointer is not const, hence the cast; the toy only reads through it.
    c->object = const_cast<document_o_slots *>(document_slots);
    c->slots = toy_collection_slots;
    return c;
}

TEST(CollectionDump, WholePassMatchesTheGoldenText)
{
    collection_o *c = toy_collection(&toy_chunk_slots);
    const std::string pass = qv_test::dump_collection_pass(c);
    // The collection row has no rmO and the object points at a static row, so freeing the
    // collection itself is enough. The text is already a string of its own.
    qv_free(c);
    EXPECT_EQ(pass,
              "DOC 0\ntype 0\nextern -\nfid -\ndate 20240101\ntext first text xybt-kind-x97\n"
              "info title=One\\nsection=a\\\\b\\n\ntok first\t1\t0\ntok text\t1\t0\ntok xybt-kind-x97\t1\t1\n"
              "DOC 1\ntype 1\nextern -\nfid -\ndate 20240202\ntext second\\tone\ninfo \n"
              "tok second\t2\t0\ntok one\t2\t0\n");
    qv_test::expect_golden("qvlib/qvidx/tests/testdata/collection_context/toy_pass.golden", pass);
}

TEST(CollectionDump, KindWithOnlyTheFirstPair)
{
    collection_o *c = toy_collection(&toy_first_pair_slots);
    const std::string pass = qv_test::dump_collection_pass(c);
    qv_free(c);
    EXPECT_EQ(pass,
              "DOC 0\ntype -\nextern -\nfid -\ndate -\ntext first text xybt-kind-x97\ninfo -\n"
              "tok first\t1\t0\ntok text\t1\t0\ntok xybt-kind-x97\t1\t1\n"
              "DOC 1\ntype -\nextern -\nfid -\ndate -\ntext second\\tone\ninfo -\ntok second\t2\t0\ntok one\t2\t0\n");
}

}   // namespace
