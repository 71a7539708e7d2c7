/*
 * Walks the postings of a passage index to answer a conjunction of disjunctions of words, first by
 * document and then by context inside the document found. A call on the conjunction goes down
 * through its disjunctions to the term states, which decode gaps from the shared occurrence bytes
 * and keep their own position. Each level answers with the smallest number at or after a target,
 * and the conjunction raises that target until its members agree. A document must be found before
 * its contexts can be asked for, and moving to another document starts the context walk afresh.
 */
#include "qvqa/tis_state.h"

#include <algorithm>
#include <new>

#include "qvidx/index_qa/index_qa.h"
#include "qvzp/vbyte.h"

namespace {

// One number at pos, bounded by end; false on malformed bytes.
bool decode(const index_qa *index, int32_t &pos, int32_t end, uint32_t &value)
{
    // The end of the list is held against the size of the occurrence bytes too, so a list that
    // runs past the table is refused before a byte of it is read.
    if (pos < 0 || pos >= end || static_cast<uint32_t>(end) > index->tocc_size)
        return false;
    const uint32_t used = decompress_one_long_alpha_byte_32_bounded(&value, index->tocc + pos, index->tocc + end);
    if (used == 0)
        return false;
    // The position moves only after a good read; a failed call leaves both pos and the walk where
    // they were.
    pos += static_cast<int32_t>(used);
    return true;
}

// Documents and contexts the index's own tables hold: postings naming any other are damaged,
// and a match there would report another document's passage.
uint64_t doc_limit(const index_qa *index)
{
    return index->docs != nullptr ? std::min<uint64_t>(index->docs->nb_docs, TIS_STATE_END) : TIS_STATE_END;
}

// Consecutive entries of doc_contexts delimit a document: entries 10 and 14 give 4, so local
// contexts 0 to 3 are valid. Without the tables the limit is 0, which makes next_cont_tis_tstate
// refuse every context.
uint64_t cont_limit(const index_qa *index, int32_t doc)
{
    if (index->docs == nullptr || index->doc_contexts == nullptr || doc < 0 ||
        static_cast<uint32_t>(doc) >= index->docs->nb_docs)
        return 0;
    return std::min<uint64_t>(index->doc_contexts[doc + 1] - index->doc_contexts[doc], TIS_STATE_END);
}

// Contexts end together with documents, so a later context call cannot go on reading the block of
// the last document.
void end_docs(tis_tstate *t)
{
    t->doc_state = 2;
    t->current_doc = TIS_STATE_END;
    t->cont_state = 2;
    t->current_cont = TIS_STATE_END;
}

// Leaves the document position alone: the term can still move on to its next document.
void end_conts(tis_tstate *t)
{
    t->cont_state = 2;
    t->current_cont = TIS_STATE_END;
}

// A use_count of 2 takes two calls to lower and a third to free. A call with another owner's tag
// changes nothing, not even the count.
template <typename T, typename Rm>
void release(T *record, int32_t owner, Rm rm_member)
{
    if (record == nullptr || record->owner != owner)
        return;
    if (record->use_count > 0) {
        record->use_count--;
        return;
    }
    for (auto *member : record->members)
        rm_member(member, member->owner);   // members handed over are the record's own
    delete record;
}

// When the vector cannot grow it is left as it was, so the caller still owns the member after a 0.
// The two counts follow the vector's size, and the conjunction's walk relies on nb_members being
// exact.
template <typename T, typename M>
int add_member(T *record, M *member)
{
    if (record == nullptr || member == nullptr)
        return 0;
    try {
        record->members.push_back(member);
    } catch (const std::bad_alloc &) {
        return 0;
    }
    record->nb_members = static_cast<int32_t>(record->members.size());
    record->max_members = record->nb_members;
    return 1;
}

// The cyclic agreement of the conjunction: each member in turn answers its smallest value at
// or after the target; a larger answer moves the target and restarts the count. 1 once all
// members agree, 0 as soon as one has nothing left.
template <typename Ask>
int agree(tis_state_nrmbool *n, int32_t &target, bool on, Ask ask)
{
    // Both callers turn away a conjunction without members, which the modulo and the first member
    // access below depend on.
    const int32_t count = n->nb_members;
    int32_t agreed = 0;
    for (int32_t i = 0;; i = (i + 1) % count) {
        int32_t found = 0;
        // Take members with documents 3, 7 and 5, 7, and target 0. The answers are 3, 5, 7 and 7:
        // the first three each move the target and set the count to 1, the fourth equals it and
        // makes the count 2, so the result is 7.
        const int32_t value = ask(n->members[static_cast<size_t>(i)], target, &found);
        if (!found)
            return 0;
        if (value == target && on) {
            agreed++;
        } else {
            // The member that moves the target is the first to agree with it, so a conjunction of
            // one member is settled by its first answer. The caller sees the moved target through
            // the reference.
            target = value;
            agreed = 1;
            on = true;
        }
        if (agreed == count)
            return 1;
    }
}

}  // namespace

// The state begins with contexts ended and documents not started. Walked before a word is set, the
// term of -1 finds no list and the state goes straight to exhausted.
tis_tstate *init_tis_tstate()
{
    tis_tstate *t = new (std::nothrow) tis_tstate{};
    if (t != nullptr) {
        t->term = -1;
        end_docs(t);
        t->doc_state = 0;
    }
    return t;
}

void rm_tis_tstate(tis_tstate *t, int32_t owner)
{
    if (t == nullptr || t->owner != owner)
        return;
    if (t->use_count > 0) {
        t->use_count--;
        return;
    }
    delete t;
}

// Resetting the document state is enough: the next document call looks up the new word's list and
// rebuilds the positions and counts from it.
void set_term_tis_tstate(tis_tstate *t, int32_t word)
{
    if (t == nullptr)
        return;
    t->term = word;
    t->doc_state = 0;
}

// An entry is a document gap, a byte length and a context block of that length. Gaps add up from
// 0, so gaps 3 and 4 give documents 3 and 7.
void next_doc_tis_tstate(tis_tstate *t, const index_qa *index)
{
    if (t == nullptr || t->doc_state == 2)
        return;
    if (t->doc_state == 0) {
        const unsigned char *begin = nullptr, *end = nullptr;
        if (index == nullptr || t->term < 0 ||
            get_occurrences_index_qa(index, static_cast<uint32_t>(t->term), &begin, &end) == 0 ||
            begin == nullptr) {
            end_docs(t);
            return;
        }
        t->postings_offset = static_cast<int32_t>(begin - index->tocc);
        t->postings_end = static_cast<int32_t>(end - index->tocc);
        // Without document counts the number is set too high to be reached, and postings_end alone
        // stops the walk.
        t->nb_docs = index->doc_freq != nullptr ? static_cast<int32_t>(index->doc_freq[t->term]) : TIS_STATE_END;
        t->docs_left = t->nb_docs;
        t->next_pos = t->postings_offset;
        t->current_doc = 0;
        t->doc_state = 1;
    }
    if (t->docs_left <= 0 || t->next_pos >= t->postings_end) {
        end_docs(t);
        return;
    }
    uint32_t gap = 0, length = 0;
    int32_t pos = t->next_pos;
    // The sum is made in 64 bits because a gap can fill 32 bits; once below the limit it fits the
    // signed field.
    if (!decode(index, pos, t->postings_end, gap) || !decode(index, pos, t->postings_end, length) ||
        length > static_cast<uint32_t>(t->postings_end - pos) ||
        static_cast<uint64_t>(t->current_doc) + gap >= doc_limit(index)) {
        end_docs(t);
        return;
    }
    t->current_doc += static_cast<int32_t>(gap);
    t->block_pos = pos;
    t->block_size = static_cast<int32_t>(length);
    // The block is stepped over by its length, so documents that are passed by cost no context
    // decoding.
    t->next_pos = pos + static_cast<int32_t>(length);
    t->docs_left--;
    t->cont_state = 0;
}

void next_doc_min_tis_tstate(tis_tstate *t, int32_t target, const index_qa *index)
{
    if (t == nullptr)
        return;
    // A term already at or past the target stays put, and the walk never goes back. Every pass
    // uses up an entry or ends the list, so the loop stops.
    while (t->doc_state == 0 || (t->doc_state == 1 && t->current_doc < target))
        next_doc_tis_tstate(t, index);
}

// The block holds a count and then that many gaps, added up from 0: count 3 with gaps 0, 2, 1
// gives contexts 0, 2 and 3.
void next_cont_tis_tstate(tis_tstate *t, const index_qa *index)
{
    if (t == nullptr || t->cont_state == 2)
        return;
    if (t->doc_state != 1) {
        end_conts(t);
        return;
    }
    const int32_t block_end = t->block_pos + t->block_size;
    if (t->cont_state == 0) {
        uint32_t count = 0;
        int32_t pos = t->block_pos;
        // Every gap takes at least one byte, so a count above the block's size cannot be true.
        if (!decode(index, pos, block_end, count) || count > static_cast<uint32_t>(t->block_size)) {
            end_conts(t);
            return;
        }
        t->nb_conts = static_cast<int32_t>(count);
        t->conts_left = t->nb_conts;
        t->cont_pos = pos;
        t->current_cont = 0;
        t->cont_state = 1;
    }
    uint32_t gap = 0;
    if (t->conts_left <= 0 || !decode(index, t->cont_pos, block_end, gap) ||
        static_cast<uint64_t>(t->current_cont) + gap >= cont_limit(index, t->current_doc)) {
        end_conts(t);
        return;
    }
    t->current_cont += static_cast<int32_t>(gap);
    t->conts_left--;
}

void next_cont_min_tis_tstate(tis_tstate *t, int32_t target, const index_qa *index)
{
    if (t == nullptr)
        return;
    while (t->cont_state == 0 || (t->cont_state == 1 && t->current_cont < target))
        next_cont_tis_tstate(t, index);
}

tis_dis_state *init_tis_dis_state()
{
    tis_dis_state *d = new (std::nothrow) tis_dis_state{};
    if (d != nullptr) {
        d->doc_min = TIS_STATE_END;
        d->cont_min = TIS_STATE_END;
    }
    return d;
}

void rm_tis_dis_state(tis_dis_state *d, int32_t owner)
{
    release(d, owner, rm_tis_tstate);
}

int add_term_tis_dis_state(tis_dis_state *d, tis_tstate *t)
{
    return add_member(d, t);
}

// Members behind the target are moved up, the others stay, and the smallest position wins. With
// members on 4 and 9 and target 5, the first moves, say to 6, and the answer is 6. Without members
// nothing is found, which makes the whole conjunction fail.
int32_t next_doc_min_tis_disstate(tis_dis_state *d, int32_t target, int32_t *found_out, const index_qa *index)
{
    int32_t best = TIS_STATE_END, found = 0;
    if (d != nullptr) {
        for (tis_tstate *t : d->members) {
            if (t->doc_state == 0 || (t->doc_state == 1 && t->current_doc < target))
                next_doc_min_tis_tstate(t, target, index);
            if (t->doc_state == 1 && t->current_doc < best) {
                best = t->current_doc;
                found = 1;
            }
        }
        d->doc_found = found;
        d->doc_min = best;
    }
    if (found_out != nullptr)
        *found_out = found;
    return best;
}

// Works as the document version does, but takes found_out before target; the two arguments change
// places.
int32_t next_cont_min_tis_disstate(tis_dis_state *d, int32_t *found_out, int32_t target, const index_qa *index)
{
    int32_t best = TIS_STATE_END, found = 0;
    if (d != nullptr) {
        for (tis_tstate *t : d->members) {
            if (t->cont_state == 0 || (t->cont_state == 1 && t->current_cont < target))
                next_cont_min_tis_tstate(t, target, index);
            if (t->cont_state == 1 && t->current_cont < best) {
                best = t->current_cont;
                found = 1;
            }
        }
        d->cont_found = found;
        d->cont_min = best;
    }
    if (found_out != nullptr)
        *found_out = found;
    return best;
}

tis_state_nrmbool *init_tis_state_nrmbool()
{
    return new (std::nothrow) tis_state_nrmbool{};
}

void rm_tis_state_nrmbool(tis_state_nrmbool *n, int32_t owner)
{
    release(n, owner, rm_tis_dis_state);
}

int add_member_tis_state_nrmbool(tis_state_nrmbool *n, tis_dis_state *d)
{
    return add_member(n, d);
}

int next_doc_tis_state_nrmbool(tis_state_nrmbool *n, const index_qa *index)
{
    if (n == nullptr || n->nb_members == 0)
        return 0;
    int32_t target = 0;
    if (n->doc_flag) {
        // After a match on document 7 the search goes on from 8. Without a current match every
        // term is put back to the start of its list.
        target = n->current_doc + 1;
    } else {
        for (tis_dis_state *d : n->members)
            for (tis_tstate *t : d->members)
                t->doc_state = 0;
    }
    n->cont_flag = 0;
    const int result = agree(n, target, n->doc_flag != 0, [index](tis_dis_state *d, int32_t at, int32_t *found) {
        return next_doc_min_tis_disstate(d, at, found, index);
    });
    n->current_doc = target;
    n->doc_flag = result;
    return result;
}

int next_cont_tis_state_nrmbool(tis_state_nrmbool *n, const index_qa *index)
{
    if (n == nullptr || n->nb_members == 0 || !n->doc_flag)
        return 0;
    int32_t target = 0;
    if (n->cont_flag) {
        target = n->current_cont + 1;
    } else {
        for (tis_dis_state *d : n->members)
            for (tis_tstate *t : d->members) {
                // A disjunction matches through any of its terms, so some may already stand on a
                // later document. With the match on 7, a term on 9 must not offer contexts of 9;
                // its context walk is ended here and set back to 0 once the conjunction reaches 9.
                if (t->doc_state == 1 && t->current_doc == n->current_doc)
                    t->cont_state = 0;
                else
                    end_conts(t);
            }
    }
    const int result = agree(n, target, n->cont_flag != 0, [index](tis_dis_state *d, int32_t at, int32_t *found) {
        return next_cont_min_tis_disstate(d, found, at, index);
    });
    n->current_cont = target;
    n->cont_flag = result;
    if (result && index != nullptr && n->current_doc >= 0 &&
        static_cast<uint32_t>(n->current_doc) < index->docs->nb_docs) {
        // Turns the local number into one for the whole index: with doc_contexts at 10 for this
        // document, local context 2 is entry 12 of context_offsets.
        const uint64_t global = static_cast<uint64_t>(n->current_cont) + index->doc_contexts[n->current_doc];
        if (global < index->nb_contexts)
            n->cont_value = static_cast<int32_t>(index->context_offsets[global]);
    }
    return result;
}

void set_tis_state_nrmbool(tis_state_nrmbool *n)
{
    (void)n;
}

void *get_tis_state_nrmbool_tcx_engine(const tis_state_nrmbool *n)
{
    (void)n;
    return nullptr;
}
