// rux_doc_list: the postings of one field document per term, in the order the terms were
// first met, as the index build gathers them before coding each term's posting. Every
// occurrence goes into one store of the document, in runs a term chains as it grows: no
// allocation per term or per occurrence, and the store keeps its first page from one
// document to the next. A term finds its entry by its id (word-table ids are dense).
// One list serves one build on one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct d_string;

constexpr uint32_t RUX_NO_CONTEXT = 100000000;   // context number and value at context level 0

constexpr uint32_t RUX_DOC_LIST_PAGE_BITS = 12;    // term ids per page of rux_doc_list::of_term: 4096
constexpr uint32_t RUX_DOC_LIST_STORE_BITS = 18;   // bytes per page of the store: 256 KiB

constexpr uint32_t RUX_DOC_LIST_ENTRY_BITS = 12;   // entries per page: 4096

struct rux_doc_list {
    // A term of the document. Its occurrences are in runs of the store, one after another,
    // each a variable-byte number per value, one more than the value so that no occurrence
    // starts with a zero byte: its position less the one before (the first: the position),
    // and at width 3 its context number and value. A zero byte and 4 bytes of offset lead to
    // the term's next run; each run keeps room for that link.
    struct Entry {
        uint32_t term;
        uint32_t tf;      // occurrences
        uint32_t head;    // first run
        uint32_t at;      // where its next occurrence goes
        uint32_t last;    // position of its last occurrence
        uint16_t left;    // bytes its last run still has for occurrences
        uint8_t width;    // 1, or 3 when its first occurrence had a context
        uint8_t mixed;    // some occurrence had a context and another none
    };
    // In pages of 2^RUX_DOC_LIST_ENTRY_BITS, so that a long document's entries are neither
    // copied nor held at twice their number while they grow; the first nb_entries are this
    // document's terms.
    std::vector<std::unique_ptr<Entry[]>> entries;
    uint32_t nb_entries = 0;
    // By term id, in pages of 2^RUX_DOC_LIST_PAGE_BITS made as ids first come (the tables
    // never move or double): a term's entry + 1 in this document, 0 when absent; and, where
    // the builder asks for them, its local index + 1 once looked up, 0 before. The build
    // keeps a list only while its builder's local indexes stay as they are (one pass).
    std::vector<std::unique_ptr<uint32_t[]>> of_term;
    std::vector<std::unique_ptr<uint32_t[]>> local_of_term;
    // The runs, in pages of 2^RUX_DOC_LIST_STORE_BITS bytes; a run never crosses a page.
    std::vector<std::unique_ptr<unsigned char[]>> store;
    uint32_t store_used = 0;   // the next free store offset
    // One term's occurrences laid out for its coding, kept for the next term.
    std::vector<uint32_t> positions, numbers, values;
    uint64_t nb_pushed = 0;    // occurrences pushed since the list was made
    // Set by a pass that starts with no local terms: every term it posts is new, so the
    // builder's term map (term id -> local index) is not asked during the pass and is filled
    // at its end, when the largest document's text and lists are gone.
    bool map_locals_later = false;
    // Set too when such a pass holds its local terms rising: the builder then gives a term's
    // local index by its rank, and local_of_term stays unmade.
    bool locals_by_rank = false;
};

rux_doc_list *init_rux_doc_list();              // null when no memory
void rm_rux_doc_list(rux_doc_list *list);      // null passes through
// Costs the terms of the last document; store and entry pages past the first go.
void clear_rux_doc_list(rux_doc_list *list);
// One occurrence of term, whatever its case: push_rux_doc_list below is the one to call.
int push_any_rux_doc_list(rux_doc_list *list, uint32_t term, uint32_t position, uint32_t context, uint32_t value);
// The occurrences of entry i into the list's positions (and, with contexts, numbers and
// values), in push order. 1, or 0 with contexts for an entry some of whose occurrences had
// none.
int gather_rux_doc_list(rux_doc_list *list, uint32_t i, int with_contexts);
// The posting of entry i with the document gap into out; its length, or 0 when it cannot be
// coded (with contexts, an entry some of whose occurrences had none raises "para and hoc
// does not match\n").
uint64_t flush_rux_doc_list(d_string *out, rux_doc_list *list, uint32_t i, uint32_t gap, int with_contexts,
                            d_string *scratch);

// Entry i of the document, below nb_entries.
inline rux_doc_list::Entry &entry_rux_doc_list(rux_doc_list *list, uint32_t i)
{
    return list->entries[i >> RUX_DOC_LIST_ENTRY_BITS][i & ((1u << RUX_DOC_LIST_ENTRY_BITS) - 1)];
}
// A term's entry slot, whose page a push has made.
inline uint32_t &term_of_rux_doc_list(rux_doc_list *list, uint32_t term)
{
    return list->of_term[term >> RUX_DOC_LIST_PAGE_BITS][term & ((1u << RUX_DOC_LIST_PAGE_BITS) - 1)];
}
// One occurrence of term; the context number and value are kept unless both are
// RUX_NO_CONTEXT. 1, or 0 when no memory (raised). Most tokens are a term already in the
// document, without a context, a short step after its last one, with room in its run: that
// is done here, in the token loop, and the rest out of line.
inline int push_rux_doc_list(rux_doc_list *list, uint32_t term, uint32_t position, uint32_t context, uint32_t value)
{
    const uint32_t page = term >> RUX_DOC_LIST_PAGE_BITS;
    if (page < list->of_term.size() && ((context ^ RUX_NO_CONTEXT) | (value ^ RUX_NO_CONTEXT)) == 0) {
        const uint32_t *slots = list->of_term[page].get();
        const uint32_t slot = slots != nullptr ? slots[term & ((1u << RUX_DOC_LIST_PAGE_BITS) - 1)] : 0;
        if (slot != 0) {
            rux_doc_list::Entry &e = entry_rux_doc_list(list, slot - 1);
            // The step plus one, as one or two variable-byte digits (the general push's code).
            const uint32_t v = position - e.last + 1;
            const uint32_t length = v < 0x80 ? 1 : 2;
            if (e.width == 1 && v != 0 && v < 0x4000 && e.left >= length) {
                unsigned char *p = &list->store[e.at >> RUX_DOC_LIST_STORE_BITS][e.at & ((1u << RUX_DOC_LIST_STORE_BITS) - 1)];
                if (length == 1) {
                    p[0] = static_cast<unsigned char>(v);
                } else {
                    p[0] = static_cast<unsigned char>(v | 0x80);
                    p[1] = static_cast<unsigned char>(v >> 7);
                }
                e.at += length;
                e.left = static_cast<uint16_t>(e.left - length);
                e.last = position;
                e.tf++;
                list->nb_pushed++;
                return 1;
            }
        }
    }
    return push_any_rux_doc_list(list, term, position, context, value);
}
// A term's remembered local index + 1 (0 before it is looked up), its page made when needed;
// null, raised, when no memory.
uint32_t *local_of_rux_doc_list(rux_doc_list *list, uint32_t term);
