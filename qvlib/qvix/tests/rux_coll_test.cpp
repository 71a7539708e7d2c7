// Collection and document objects: a small list kind walked the way a build walks every
// kind (one reused document, first field document alone reporting the URL), and the
// sharing rules a kind's object follows when wrapped and released.
#include "qvix/build/rux_coll.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A collection of source documents, each a URL and the std types of its field documents.
struct ListSource {
    std::string url;
    std::vector<int32_t> types;
};
struct ListColl {
    std::vector<ListSource> sources;
    size_t source = 0;
    size_t field = 0;
    int32_t use_count = 0;
    int32_t owner = 0;
    bool released = false;
};

ListColl *list_of(doc_o *doc) { return static_cast<ListColl *>(doc->object); }

const char *getUrl_list_doc(doc_o *doc)
{
    ListColl *list = list_of(doc);
    return list->field == 0 ? list->sources[list->source].url.c_str() : "";
}
int32_t getType_list_doc(doc_o *doc)
{
    ListColl *list = list_of(doc);
    return list->sources[list->source].types[list->field];
}
void rmO_list_doc(doc_o *doc) { free_doc_o(doc); }

doc_o *initDoc_o_list_coll(coll_o *coll)
{
    doc_o *doc = init_doc_o();
    doc->kind = 1;
    doc->object = coll->object;
    doc->rmO = rmO_list_doc;
    doc->getUrl = getUrl_list_doc;
    doc->getType = getType_list_doc;
    return doc;
}
void rmDocO_list_coll(coll_o *, doc_o *doc) { doc->rmO(doc); }

// Skips source documents without field documents, as the kinds skip unreadable files.
doc_o *settle(ListColl *list, doc_o *doc)
{
    while (list->source < list->sources.size() && list->field >= list->sources[list->source].types.size()) {
        list->source++;
        list->field = 0;
    }
    return list->source < list->sources.size() ? doc : nullptr;
}
doc_o *firstDoc_list_coll(coll_o *coll, doc_o *doc)
{
    ListColl *list = static_cast<ListColl *>(coll->object);
    list->source = list->field = 0;
    return settle(list, doc);
}
doc_o *nextDoc_list_coll(coll_o *coll, doc_o *doc)
{
    ListColl *list = static_cast<ListColl *>(coll->object);
    list->field++;
    return settle(list, doc);
}
void rmO_list_coll(coll_o *coll, int32_t owner)
{
    ListColl *list = static_cast<ListColl *>(coll->object);
    if (release_coll_object(&list->use_count, list->owner, owner))
        list->released = true;
    free_coll_o(coll);
}
coll_o *list_coll_to_coll_o(ListColl *list)
{
    coll_o *coll = init_coll_o();
    coll->kind = 2;
    coll->object = list;
    coll->rmO = rmO_list_coll;
    coll->initDoc_o = initDoc_o_list_coll;
    coll->rmDocO = rmDocO_list_coll;
    coll->firstDoc = firstDoc_list_coll;
    coll->nextDoc = nextDoc_list_coll;
    take_coll_object(&list->use_count, list->owner);
    return coll;
}

TEST(CollObjects, WalkWithOneDocumentOpensEachSourceDocumentOnce)
{
    ListColl list;
    list.sources = {{"a", {0, 2, 1}}, {"empty", {}}, {"b", {1}}, {"c", {0, 0}}};
    coll_o *coll = list_coll_to_coll_o(&list);
    doc_o *doc = coll->initDoc_o(coll);
    // A kind fills only the slots it has data for.
    EXPECT_EQ(doc->getInfo, nullptr);
    EXPECT_EQ(doc->getAuth, nullptr);
    EXPECT_EQ(coll->getTokenizer, nullptr);

    std::vector<std::string> opened;
    std::vector<int32_t> types;
    for (doc_o *d = coll->firstDoc(coll, doc); d != nullptr; d = coll->nextDoc(coll, d)) {
        ASSERT_EQ(d, doc);
        if (starts_source_doc_o(d))
            opened.push_back(d->getUrl(d));
        types.push_back(d->getType(d));
    }
    EXPECT_EQ(opened, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(types, (std::vector<int32_t>{0, 2, 1, 1, 0, 0}));
    coll->rmDocO(coll, doc);
    coll->rmO(coll, 0);
    EXPECT_TRUE(list.released);
}

TEST(CollObjects, NoUrlSlotOrNullUrlOpensNothing)
{
    doc_o *doc = init_doc_o();
    EXPECT_EQ(starts_source_doc_o(doc), 0);
    EXPECT_EQ(starts_source_doc_o(nullptr), 0);
    doc->getUrl = [](doc_o *) -> const char * { return nullptr; };
    EXPECT_EQ(starts_source_doc_o(doc), 0);
    free_doc_o(doc);
}

TEST(CollObjects, SharedObjectsAreReleasedByTheirLastHolderUnderTheirOwnerTag)
{
    struct Case {
        const char *what;
        int32_t use_count, object_owner, owner;
        int released;
        int32_t use_count_after;
    };
    const Case cases[] = {
        {"last holder", 1, 0, 0, 1, 1},
        {"never taken", 0, 0, 0, 1, 0},
        {"shared", 3, 0, 0, 0, 2},
        {"other owner tag", 1, 7, 0, 0, 1},
        {"own owner tag", 1, 7, 7, 1, 1},
    };
    for (const Case &c : cases) {
        int32_t use_count = c.use_count;
        EXPECT_EQ(release_coll_object(&use_count, c.object_owner, c.owner), c.released) << c.what;
        EXPECT_EQ(use_count, c.use_count_after) << c.what;
    }
    // Wrapping counts a use only for an object that no owner holds.
    int32_t use_count = 0;
    take_coll_object(&use_count, 0);
    take_coll_object(&use_count, 5);
    EXPECT_EQ(use_count, 1);
}

}  // namespace
