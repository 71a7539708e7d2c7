// The per-term occurrences of one field document in chained runs of one store.
#include "qvix/build/rux_doc_list.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "qvix/index/rux_posting.h"
#include "qvstd/pup_exception.h"

namespace {

constexpr uint32_t kStorePage = 1u << RUX_DOC_LIST_STORE_BITS;
constexpr uint32_t kLink = 5;            // a zero byte and the next run's offset
constexpr uint32_t kFirstRun = 4;        // bytes: a rare term's one occurrence
constexpr uint32_t kLargestRun = 4096;   // bytes: a run is under 2% of a page
constexpr uint32_t kLongestOccurrence = 15;   // three numbers of up to 5 bytes

unsigned char *at(rux_doc_list *list, uint32_t offset)
{
    return &list->store[offset >> RUX_DOC_LIST_STORE_BITS][offset & (kStorePage - 1)];
}

// A run with room bytes for occurrences and its link: its offset, the page made when needed.
uint32_t new_run(rux_doc_list *list, uint32_t room)
{
    const uint32_t size = room + kLink;
    uint32_t offset = list->store_used;
    if ((offset & (kStorePage - 1)) + size > kStorePage)   // the rest of this page is too short
        offset = (offset | (kStorePage - 1)) + 1;
    const uint32_t page = offset >> RUX_DOC_LIST_STORE_BITS;
    if (page >= list->store.size()) {
        if (list->store.size() >= (size_t{1} << (32 - RUX_DOC_LIST_STORE_BITS)) - 1)
            throw std::bad_alloc();
        list->store.emplace_back(new unsigned char[kStorePage]);
    }
    list->store_used = offset + size;
    return offset;
}

// The slot of term in tables paged by term id, its page made when needed (bad_alloc when not).
uint32_t *paged_slot(std::vector<std::unique_ptr<uint32_t[]>> *pages, uint32_t term)
{
    const uint32_t page = term >> RUX_DOC_LIST_PAGE_BITS;
    if (page >= pages->size())
        pages->resize(size_t{page} + 1);
    std::unique_ptr<uint32_t[]> &slots = (*pages)[page];
    if (slots == nullptr)
        slots = std::make_unique<uint32_t[]>(size_t{1} << RUX_DOC_LIST_PAGE_BITS);
    return &slots[term & ((1u << RUX_DOC_LIST_PAGE_BITS) - 1)];
}

unsigned char *put_number(unsigned char *p, uint64_t v)
{
    for (; v >= 0x80; v >>= 7)
        *p++ = static_cast<unsigned char>(v | 0x80);
    *p++ = static_cast<unsigned char>(v);
    return p;
}

// Bytes put_number writes for v.
uint32_t number_length(uint64_t v)
{
    return (64 - static_cast<uint32_t>(__builtin_clzll(v | 1)) + 6) / 7;
}

const unsigned char *get_number(const unsigned char *p, uint64_t *v)
{
    uint64_t value = 0;
    for (uint32_t shift = 0;; shift += 7) {
        const unsigned char byte = *p++;
        value |= uint64_t{byte & 0x7fu} << shift;
        if (byte < 0x80)
            break;
    }
    *v = value;
    return p;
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
        term_of_rux_doc_list(list, entry_rux_doc_list(list, i).term) = 0;
    list->nb_entries = 0;
    if (list->entries.size() > 1)
        list->entries.resize(1);
    if (list->store.size() > 1)
        list->store.resize(1);
    list->store_used = 0;
    for (std::vector<uint32_t> *v : {&list->positions, &list->numbers, &list->values})
        if (v->capacity() * sizeof(uint32_t) > kStorePage)   // bytes, as the store's pages count them
            std::vector<uint32_t>().swap(*v);
}

int push_any_rux_doc_list(rux_doc_list *list, uint32_t term, uint32_t position, uint32_t context, uint32_t value)
{
    try {
        uint32_t &slot = *paged_slot(&list->of_term, term);
        const bool has_context = context != RUX_NO_CONTEXT || value != RUX_NO_CONTEXT;
        rux_doc_list::Entry *e = slot != 0 ? &entry_rux_doc_list(list, slot - 1) : nullptr;
        const uint32_t width = e != nullptr ? e->width : has_context ? 3 : 1;
        // Differences wrap, so that a position below the last (a document that places its
        // own tokens) comes back as it was.
        const uint64_t step = uint64_t{position - (e != nullptr ? e->last : 0)} + 1;
        // Sized first and written in place: a copy of a few bytes of unknown length is a call.
        uint32_t length = number_length(step);
        if (width == 3)
            length += number_length(uint64_t{context} + 1) + number_length(uint64_t{value} + 1);
        if (e == nullptr) {
            if ((list->nb_entries >> RUX_DOC_LIST_ENTRY_BITS) == list->entries.size())
                list->entries.emplace_back(new rux_doc_list::Entry[size_t{1} << RUX_DOC_LIST_ENTRY_BITS]);
            const uint32_t room = std::max(kFirstRun, length);
            const uint32_t offset = new_run(list, room);
            e = &entry_rux_doc_list(list, list->nb_entries);
            *e = {term, 0, offset, offset, 0, static_cast<uint16_t>(room), static_cast<uint8_t>(width), 0};
            slot = ++list->nb_entries;
        }
        if (has_context != (width == 3))
            e->mixed = 1;
        if (length > e->left) {   // full: the next run has about as many bytes as the term so far
            const uint32_t room = std::clamp(e->tf * e->width, kLongestOccurrence, kLargestRun);
            const uint32_t offset = new_run(list, room);
            unsigned char *link = at(list, e->at);
            link[0] = 0;
            std::memcpy(link + 1, &offset, 4);
            e->at = offset;
            e->left = static_cast<uint16_t>(room);
        }
        unsigned char *p = put_number(at(list, e->at), step);
        if (width == 3)
            put_number(put_number(p, uint64_t{context} + 1), uint64_t{value} + 1);
        e->at += length;
        e->left = static_cast<uint16_t>(e->left - length);
        e->last = position;
        e->tf++;
        list->nb_pushed++;
    } catch (const std::bad_alloc &) {
        QV_RAISE(QV_ERR_MEMORY, "no memory for the postings of a document");
        return 0;
    }
    return 1;
}

uint32_t *local_of_rux_doc_list(rux_doc_list *list, uint32_t term)
{
    try {
        return paged_slot(&list->local_of_term, term);
    } catch (const std::bad_alloc &) {
        QV_RAISE(QV_ERR_MEMORY, "no memory for the postings of a document");
        return nullptr;
    }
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
    const unsigned char *p = at(list, e.head);
    uint32_t position = 0;
    if (e.width == 1) {   // positions alone, most steps one byte
        uint32_t *positions = list->positions.data();
        for (uint32_t k = 0; k < e.tf; k++) {
            if (*p == 0) {   // the link to the next run
                uint32_t offset;
                std::memcpy(&offset, p + 1, 4);
                p = at(list, offset);
            }
            if (*p < 0x80) {
                position += static_cast<uint32_t>(*p++) - 1;
            } else {
                uint64_t v;
                p = get_number(p, &v);
                position += static_cast<uint32_t>(v - 1);
            }
            positions[k] = position;
        }
        return 1;
    }
    for (uint32_t k = 0; k < e.tf; k++) {
        if (*p == 0) {   // the link to the next run
            uint32_t offset;
            std::memcpy(&offset, p + 1, 4);
            p = at(list, offset);
        }
        uint64_t v;
        p = get_number(p, &v);
        position += static_cast<uint32_t>(v - 1);
        list->positions[k] = position;
        if (e.width == 3) {
            p = get_number(p, &v);
            if (with_contexts)
                list->numbers[k] = static_cast<uint32_t>(v - 1);
            p = get_number(p, &v);
            if (with_contexts)
                list->values[k] = static_cast<uint32_t>(v - 1);
        }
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
