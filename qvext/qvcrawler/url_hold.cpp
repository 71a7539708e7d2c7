// url_hold: the store shell and the null kind.
#include "qvcrawler/url_hold.h"

#include "qvcrawler/quota_counter.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/pup_exception.h"
#include "qvthread/qvrwlock.h"

// Wraps the different kinds of document store in one shell that holds the lock, the count and a
// table of function slots. A kind's constructor passes its record and its slots; each later call
// takes the lock, looks whether the slot is filled and hands over to it. Storing a document also
// checks the crawl quota first and counts afterwards, all under one hold of the lock. Freeing runs
// the kind's own free before the lock and the shell go, so no other call may be using the store by
// then.
url_hold *init_url_hold(int32_t obj_type, void *object, const url_hold_slots *slots)
{
    url_hold *store = static_cast<url_hold *>(qv_alloc0(sizeof(url_hold)));
    if (store == nullptr)
        return nullptr;
    store->lock = init_qvrwlock();
    if (store->lock == nullptr) {
        qv_free(store);
        return nullptr;
    }
    store->obj_type = obj_type;
    store->object = object;
    if (slots != nullptr)
        store->slots = *slots;
    return store;
}

// The null kind has no slots at all: nothing is stored and nothing counted.
url_hold *init_null_url_hold() { return init_url_hold(T_NULL_URL_HOLD_OBJ, nullptr, nullptr); }

void free_url_hold(url_hold *store)
{
    if (store == nullptr)
        return;
    {
        // The inner block ends this hold before free_qvrwlock below; otherwise the lock would be
        // destroyed while held. The kind's free still finds object set, as it is cleared only
        // afterwards.
        write_hold_qvrwlock hold(store->lock);
        if (store->slots.free != nullptr)
            store->slots.free(store);
        store->object = nullptr;
    }
    free_qvrwlock(store->lock);
    qv_free(store);
}

int store_document_url_hold(url_hold *store, const char *url, const char *type_name, const char *title, int64_t date,
                            const char *content, int32_t length, quota_counter *crawl_quota)
{
    if (QV_FAILED(store != nullptr))
        return 0;
    write_hold_qvrwlock hold(store->lock);
    // Tested under the store's lock, so two spiders using the same store cannot both pass on the
    // last free place. A reached quota refuses the document before the kind sees it.
    if (crawl_quota != nullptr && is_reached_quota_counter(crawl_quota))
        return 0;
    if (store->slots.store_document == nullptr)
        return 0;
    if (store->slots.store_document(store, url, type_name, title, date, content, length) != 1)
        return 0;
    // Reached only when the kind answered 1, so a failed store uses up no quota.
    store->stored++;
    if (crawl_quota != nullptr)
        count_quota_counter(crawl_quota, length);
    return 1;
}

int store_exchange_url_hold(url_hold *store, const request_http *request, const response_http *response)
{
    if (QV_FAILED(store != nullptr))
        return 0;
    write_hold_qvrwlock hold(store->lock);
    // Exchanges neither look at the crawl quota nor change the stored count.
    if (store->slots.store_exchange == nullptr)
        return 0;
    return store->slots.store_exchange(store, request, response);
}

int32_t get_stored_count_url_hold(url_hold *store)
{
    if (QV_FAILED(store != nullptr))
        return 0;
    read_hold_qvrwlock hold(store->lock);
    return store->stored;
}

int write_url_hold(url_hold *store, FILE *stream)
{
    if (QV_FAILED(store != nullptr && stream != nullptr))
        return 0;
    write_hold_qvrwlock hold(store->lock);
    // The tag comes first and is written for every kind; with an empty write slot it is the whole
    // dump and counts as success.
    if (qv_write_int32_t(stream, store->obj_type) != 1)
        return 0;
    return store->slots.write == nullptr ? 1 : store->slots.write(store, stream);
}

const char *type_name_of(int32_t type)
{
    static const char *const names[] = {"html", "sgml", "xml", "txt", "raw"};
    // The range test guards the table against negative numbers as well: 4 gives "raw", while 5 and
    // -1 give "".
    return type >= 0 && type < 5 ? names[type] : "";
}
