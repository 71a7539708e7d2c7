// Test support of the QA build's tests, fuzz targets and benchmark: a collection kind that
// serves (text, info) pairs from memory, in order, through one document object. Releasing
// the collection only marks it released: the owner of the text_collection frees it.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "qvidx/collection_context/collection_o.h"
#include "qvidx/collection_context/document_o.h"

namespace qv_test {

struct text_collection {
    using Docs = std::vector<std::pair<std::string, std::string>>;

    explicit text_collection(Docs texts) : docs(std::move(texts))
    {
        collection.object = this;
        collection.slots = collection_slots();
        document.count = 1;
        document.object = this;
        document.slots = document_slots();
    }
    text_collection(const text_collection &) = delete;
    text_collection &operator=(const text_collection &) = delete;

    collection_o *get() { return &collection; }

    Docs docs;
    size_t next = 0;   // 1 + the document shown; 0 before the first
    document_o document{};
    collection_o collection{};
    bool released = false;

  private:
    static text_collection *of(collection_o *c) { return static_cast<text_collection *>(c->object); }
    static text_collection *of(document_o *d) { return static_cast<text_collection *>(d->object); }

    static const char *getText(document_o *d) { return of(d)->docs[of(d)->next - 1].first.c_str(); }
    static const char *getInfo(document_o *d) { return of(d)->docs[of(d)->next - 1].second.c_str(); }
    static document_o *nextDoc(collection_o *c, document_o *d)
    {
        text_collection *t = of(c);
        if (t->next >= t->docs.size())
            return nullptr;
        t->next++;
        return d;
    }
    static document_o *firstDoc(collection_o *c, document_o *d)
    {
        of(c)->next = 0;
        return nextDoc(c, d);
    }
    static document_o *initDocument_o(collection_o *c) { return &of(c)->document; }
    static void rmO(collection_o *c, int32_t) { of(c)->released = true; }

    static collection_o_slots collection_slots()
    {
        return {.rmO = rmO, .initDocument_o = initDocument_o, .firstDoc = firstDoc, .nextDoc = nextDoc};
    }
    static document_o_slots document_slots() { return {.getText = getText, .getInfo = getInfo}; }
};

}  // namespace qv_test
