// The per-term occurrences of one field document in chained runs of one store.
#include "qvix/build/rux_doc_list.h"

#include <algorithm>
#include <new>

#include "qvix/index/rux_posting.h"
#include "qvstd/pup_exception.h"

namespace {

constexpr uint32_t kStorePage = 1u << RUX_DOC_LIST_STORE_BITS;
constexpr uint32_t kRunHeader = 1;      // the next run
constexpr uint32_t kLargestRun = 1024;  // occurrences: a run of them at width 3 is under 5% of a page

uint32_t *at(rux_doc_list *list, uint32_t offset)
{
    return &list->store[offset >> RUX_DOC_LIST_STORE_BITS][offset & (kStorePage - 1)];
}

// A run of room occurrences of the given width: its offset, the page made when needed.
uint32_t new_run(rux_doc_list *list, uint32_t room, uint32_t width)
{
    const uint32_t size = kRunHeader + room * width;
    uint32_t offset = list->store_used;
    if ((offset & (kStorePage - 1)) + size > kStorePage)   // the rest of this page is too short
        offset = (offset | (kStorePage - 1)) + 1;
    if (offset == 0)
        offset = 1;   // 0 is "no run"
    const uint32_t page = offset >> RUX_DOC_LIST_STORE_BITS;
    if (page >= list->store.size()) {
        if (list->store.size() >= (size_t{1} << (32 - RUX_DOC_LIST_STORE_BITS)) - 1)
            throw std::bad_alloc();
        list->store.emplace_back(new uint32_t[kStorePage]);
    }
    list->store_used = offset + size;
    *at(list, offset) = 0;
    return offset;
}

}  // namespace

rux_doc_list *init_rux_doc_list()
{
    return new (std::nothrow) rux_doc_list{};
}

void rm_rux_doc_list(rux_doc_list *list)
{
    delete list;
}

void clear_rux_doc_list(rux_doc_list *list)
{
    for (uint32_t i = 0; i < list->nb_entries; i++)
        term_of_rux_doc_list(list, entry_rux_doc_list(list, i).term).entry = 0;
    list->nb_entries = 0;
    if (list->entries.size() > 1)
        list->entries.resize(1);
    if (list->store.size() > 1)
        list->store.resize(1);
    list->store_used = 0;
    for (std::vector<uint32_t> *v : {&list->positions, &list->numbers, &list->values})
        if (v->capacity() > kStorePage)
            std::vector<uint32_t>().swap(*v);
}

int push_rux_doc_list(rux_doc_list *list, uint32_t term, uint32_t position, uint32_t context, uint32_t value)
{
    try {
        const uint32_t page = term >> RUX_DOC_LIST_PAGE_BITS;
        if (page >= list->of_term.size())
            list->of_term.resize(size_t{page} + 1);
        if (list->of_term[page] == nullptr)
            list->of_term[page] = std::make_unique<rux_doc_list::Term[]>(size_t{1} << RUX_DOC_LIST_PAGE_BITS);
        const bool has_context = context != RUX_NO_CONTEXT || value != RUX_NO_CONTEXT;
        uint32_t &slot = term_of_rux_doc_list(list, term).entry;
        rux_doc_list::Entry *e;
        if (slot == 0) {
            if ((list->nb_entries >> RUX_DOC_LIST_ENTRY_BITS) == list->entries.size())
                list->entries.emplace_back(new rux_doc_list::Entry[size_t{1} << RUX_DOC_LIST_ENTRY_BITS]);
            const uint8_t width = has_context ? 3 : 1;
            e = &entry_rux_doc_list(list, list->nb_entries);
            const uint32_t offset = new_run(list, 1, width);
            *e = {term, 0, offset, offset, 1, width, 0};
            slot = ++list->nb_entries;
        } else {
            e = &entry_rux_doc_list(list, slot - 1);
            if (e->left == 0) {   // full: the next run holds as many as the term has
                const uint32_t room = std::min(e->tf, kLargestRun);
                const uint32_t offset = new_run(list, room, e->width);
                *at(list, e->run) = offset;
                e->run = offset;
                e->left = static_cast<uint16_t>(room);
            }
        }
        if (has_context != (e->width == 3))
            e->mixed = 1;
        // The free room is counted down: the occurrence goes at the run's last free place.
        uint32_t *v = at(list, e->run) + kRunHeader + (e->left - 1u) * e->width;
        e->left--;
        *v = position;
        if (e->width == 3) {
            v[1] = context;
            v[2] = value;
        }
        e->tf++;
        list->nb_pushed++;
    } catch (const std::bad_alloc &) {
        QV_RAISE(QV_ERR_MEMORY, "no memory for the postings of a document");
        return 0;
    }
    return 1;
}

int gather_rux_doc_list(rux_doc_list *list, uint32_t i, int with_contexts)
{
    const rux_doc_list::Entry &e = entry_rux_doc_list(list, i);
    if (with_contexts && (e.width != 3 || e.mixed != 0))
        return 0;
    list->positions.resize(e.tf);
    if (with_contexts) {
        list->numbers.resize(e.tf);
        list->values.resize(e.tf);
    }
    // Runs fill from their end: a run of room r holding n reads its last n places backwards;
    // only the last run is not full.
    uint32_t done = 0, room = 1;
    for (uint32_t offset = e.head; offset != 0 && done < e.tf;) {
        const uint32_t *run = at(list, offset);
        const uint32_t held = offset == e.run ? room - e.left : room;
        for (uint32_t k = 0; k < held; k++, done++) {
            const uint32_t *v = run + kRunHeader + (room - 1 - k) * e.width;
            list->positions[done] = v[0];
            if (with_contexts) {
                list->numbers[done] = v[1];
                list->values[done] = v[2];
            }
        }
        offset = run[0];
        room = std::min(done, kLargestRun);
    }
    return 1;
}

uint64_t flush_rux_doc_list(d_string *out, rux_doc_list *list, uint32_t i, uint32_t gap, int with_contexts,
                            d_string *scratch)
{
    if (gather_rux_doc_list(list, i, with_contexts) == 0) {
        QV_RAISE(QV_ERR_ERROR, "para and hoc does not match\n");
        return 0;
    }
    return compress_one_doc_toc_rux(out, list->positions.data(), with_contexts ? list->numbers.data() : nullptr,
                                    with_contexts ? list->values.data() : nullptr, gap, entry_rux_doc_list(list, i).tf,
                                    with_contexts, scratch);
}
