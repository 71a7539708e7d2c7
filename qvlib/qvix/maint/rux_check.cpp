// Checks read the posting file in place and never trust it: every number is decoded
// against the end of its term, so a damaged file gives findings, not a crash.
#include "qvix/maint/rux_check.h"

#include <algorithm>
#include <cinttypes>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvix/index/rux_docs.h"
#include "qvix/index/rux_error_log.h"
#include "qvix/index/rux_posting.h"
#include "qvix/index/rux_source.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "qvstd/qv_fatal.h"

namespace {

rux_docs *table_of(const rux *index)
{
    return docs_of_rux(index);
}

// The end of a term's postings: the next term's start, or the file's end for the last term.
uint64_t term_end(const rux *index, uint32_t term)
{
    // The postings of all terms lie one after another in term order, so no length is stored. With
    // offsets 0, 40, 90 and a file of 120 bytes, term 1 ends at 90 and term 2 at 120.
    return term + 1 < index->nb_terms ? index->term_toc_offset[term + 1] : index->toc_length;
}

// A forward number at p that must end at or before end; bytes read, 0 when it does not fit.
uint32_t decode_bounded(uint32_t *out, const unsigned char *p, const unsigned char *end)
{
    // The first byte alone gives the length of the code, so it can be compared with the bytes left
    // before the rest is read. With 2 bytes left, a 3-byte code gives 0 and out is not written.
    // The test of p against end must come first, since *p is read next.
    if (p >= end || code_length_alpha_byte_32(*p) > static_cast<uint64_t>(end - p))
        return 0;
    return decode_number_rux(out, p);
}

// Matches the %lu of the messages on every platform, whatever the width of uint64_t's underlying
// type. Values pass through it for printing, not for comparing.
unsigned long ul(uint64_t v)
{
    return static_cast<unsigned long>(v);
}

// Walks one term's postings against its skip pairs and its last document.
void check_term_walk(FILE *out, const rux *index, uint32_t t)
{
    const uint64_t start = index->term_toc_offset[t];
    const uint64_t stop = term_end(index, t);
    // An empty range has nothing to walk. A range that ends past the file returns too, because the
    // loop below reads up to stop.
    if (start >= stop || stop > index->toc_length)
        return;
    const unsigned char *toc = index->toc;
    const unsigned char *const end = toc + stop;
    // Decides how many numbers follow tf in a posting: one per occurrence at level 0, three per
    // occurrence from level 1 on.
    const int contexts = index->context_level >= 1;
    const uint32_t interval = index->skip_interval == 0 ? RUX_SKIP_INTERVAL : index->skip_interval;
    uint64_t skip_word = index->term_first_skip[t];
    uint32_t doc = 0;
    uint32_t prev = 0;
    uint64_t number = 0;
    for (const unsigned char *p = toc + start; p < end; number++) {
        const uint64_t offset = static_cast<uint64_t>(p - toc);
        // Postings 0, interval, 2 * interval and so on each have a skip pair: the document before
        // the posting and the posting's offset. The first pair of a term therefore holds 0 and the
        // term's own start.
        if (number % interval == 0) {
            // A pair that lies outside the skip table reads as QV_NONE twice, so it comes out as a
            // mismatch instead of being read.
            const bool have = skip_word + 1 < index->nb_skip;
            const uint64_t base = have ? index->skip[skip_word] : QV_NONE;
            const uint64_t at = have ? index->skip[skip_word + 1] : QV_NONE;
            if (base != prev)
                fprintf(out, "skip mismatch with toc for prev_doc of term %d, skip=%d real=%d\n", static_cast<int>(t),
                        static_cast<int>(base), static_cast<int>(prev));
            if (at != offset)
                fprintf(out, "skip mismatch with toc for tocpos of term %d skip=%lu real=%lu\n", static_cast<int>(t),
                        ul(at), ul(offset));
            skip_word += 2;
        }
        uint32_t delta, rest, tf, n;
        const unsigned char *q = p;
        // A posting opens with the document difference and the count of bytes that follow these
        // two numbers. The second decode relies on q having moved past the first, so the order
        // inside the condition matters. Without a usable byte count the next posting cannot be
        // found, so the walk of this term ends, its last document unchecked.
        if ((n = decode_bounded(&delta, q, end)) == 0 || (q += n, (n = decode_bounded(&rest, q, end)) == 0) ||
            (q += n, rest > static_cast<uint64_t>(end - q))) {
            fprintf(out, "posting of term %d runs past its end at %lu\n", static_cast<int>(t), ul(offset));
            return;
        }
        const unsigned char *const posting_end = q + rest;
        doc += delta;
        // Kept for the next skip pair, which names the document before the posting it points to.
        prev = doc;
        // Fields may claim more than the posting holds: decode up to its end and stop there.
        tf = 0;
        if ((n = decode_bounded(&tf, q, posting_end)) != 0) {
            q += n;
            // Widened before multiplying: a damaged tf of 2,000,000,000 gives 6,000,000,000, which
            // does not fit in 32 bits.
            const uint64_t count = contexts ? uint64_t{tf} * 3 : tf;
            uint32_t value;
            for (uint64_t i = 0; i < count && (n = decode_bounded(&value, q, posting_end)) != 0; i++)
                q += n;
        }
        uint64_t back = 0;
        // The posting closes with a number that is read backwards from its end, no further than
        // the posting's own start.
        const uint32_t back_size = reverse_decompress_one_long_alpha_byte_64_bounded(&back, posting_end, toc + offset);
        const uint64_t computed = static_cast<uint64_t>(q - toc) + back_size;
        // The forward fields must stop exactly where the backward number begins. When tf is too
        // large, the loop above eats into that number and the sum overshoots the end; when it is
        // too small, the sum falls short.
        if (back_size == 0 || computed != static_cast<uint64_t>(posting_end - toc))
            fprintf(out, "hoc, cid, pid wrong %lu!=%lu\n", ul(computed), ul(static_cast<uint64_t>(posting_end - toc)));
        // The backward number holds the bytes of the posting before itself. A posting from 100 to
        // 110 whose backward number takes 1 byte must hold 9, as 100 + 1 + 9 = 110.
        if (offset + back_size + back != static_cast<uint64_t>(posting_end - toc))
            fprintf(out, "back pointer is wrong %lu!=%lu\n", ul(offset + back_size + back),
                    ul(static_cast<uint64_t>(posting_end - toc)));
        // The difference, the byte count, tf and one position are four numbers of at least one
        // byte each.
        if (back < 4)
            fprintf(out, "back pointer is too small, %lu\n", ul(back));
        // Moves on by the stored byte count, not by what was decoded, so wrong fields in one
        // posting do not hide the postings after it. The two numbers at the front take at least 2
        // bytes, so the loop advances even when rest is 0.
        p = posting_end;
    }
    // The differences start from 0, so their sum after the last posting is that posting's
    // document.
    if (doc != index->term_last_doc[t])
        fprintf(out, "ld mismatch for term %d, ld = %d, doc=%d\n", static_cast<int>(t),
                static_cast<int>(index->term_last_doc[t]), static_cast<int>(doc));
}

}  // namespace


// Checks the document tables, the term tables and the skip table first, then walks the postings of
// the terms whose offsets proved usable. Findings go to out as text; the result is 1 with or
// without them. An index without document tables counts as having 0 documents.
int check_without_context_to_rux(FILE *out, rux *index)
{
    rux_docs *docs = table_of(index);
    if (docs != nullptr) {
        // The break is computed in the index itself, so the old value has to be saved first. It is
        // not put back: after a finding, docs holds the computed one.
        const int32_t old = docs->sorted_until;
        compute_doc_garbage_break_rux(index);
        if (old != docs->sorted_until)
            fprintf(out, "doc garbage break is not consistent %d != %d\n", old, docs->sorted_until);
    }
    const uint32_t nb_docs = docs != nullptr ? docs->nb_docs : 0;
    const uint32_t nb_vdocs = docs != nullptr ? docs->nb_vdocs : 0;
    const uint32_t nb_terms = nb_terms_of_rux(index);
    const bool copied = copies_postings_rux(index) != 0;   // no P.toc tables to check them against

    for (uint32_t v = 0; v < nb_vdocs; v++) {
        const uint32_t first = docs->first_doc[v];
        // Capped at nb_docs because first_doc may be damaged and the loop below indexes
        // vdoc_of_doc with it. A first beyond last gives no round at all.
        const uint32_t last = std::min(v + 1 < nb_vdocs ? docs->first_doc[v + 1] : nb_docs, nb_docs);
        for (uint32_t d = first; d < last; d++)
            if (docs->vdoc_of_doc[d] != v)
                fprintf(out, "first_doc_id is not compatible with info_id, vdoc=%d doc=%d first=%d last=%d\n",
                        static_cast<int>(v), static_cast<int>(d), static_cast<int>(first), static_cast<int>(last));
        const uint32_t *ids = nullptr;
        const uint32_t n = general_get_bool_terms_rux(&ids, index, v);
        for (uint32_t i = 0; i < n; i++) {
            const char *word = index->alph != nullptr ? get_string_rux_alph(index->alph, ids[i]) : nullptr;
            // A word shorter than five letters is compared whole and so fails as well. One message
            // per vdoc is enough, hence the break.
            if (word == nullptr || std::string_view(word).substr(0, 5) != "xybt-") {
                fprintf(out, "boolean term is wrong for vdoc %d\n", static_cast<int>(v));
                break;
            }
        }
    }

    // Terms whose tables point outside the files are reported and not walked.
    std::vector<bool> walkable(copied ? 0 : nb_terms, true);
    for (uint32_t t = 0; t < nb_terms; t++) {
        const uint32_t ld = get_last_doc_for_term_rux(index, t);
        const uint32_t ft = get_ft_rux(index, t);
        // A last document of 0 with a count of 0 marks a term without documents. The exception
        // matters when nb_docs is 0, where even 0 would be out of range.
        if (ld >= nb_docs && !(ld == 0 && ft == 0))
            fprintf(out, "ld[%d] for %d wrong\n", static_cast<int>(ld), static_cast<int>(t));
        if (ft > nb_docs)
            fprintf(out, "ft[%d] for %d wrong\n", static_cast<int>(ft), static_cast<int>(t));
        if (copied)
            continue;
        // An offset equal to the length is accepted: a term without postings at the end of the
        // table starts there.
        if (index->term_toc_offset[t] > index->toc_length) {
            fprintf(out, "tocpos[%lu] for %d greater than size_toc %lu\n", ul(index->term_toc_offset[t]),
                    static_cast<int>(t), ul(index->toc_length));
            walkable[t] = false;
        }
        if (index->term_first_skip[t] > index->nb_skip) {
            fprintf(out, "toc_skip_pos[%d]=%d bigger than size_toc_skip %d\n", static_cast<int>(t),
                    static_cast<int>(index->term_first_skip[t]), static_cast<int>(index->nb_skip));
            walkable[t] = false;
        }
    }
    // The table is a run of pairs: the even word is a document, the odd word after it an offset in
    // the postings. A single word left at the end is not read.
    for (uint64_t k = 0; k + 1 < index->nb_skip; k += 2) {
        if (index->skip[k] >= nb_docs)
            fprintf(out, "skip[doc=%lu] for term %d greater than nb_docs %d\n", ul(index->skip[k]), static_cast<int>(k),
                    static_cast<int>(nb_docs));
        if (index->skip[k + 1] >= index->toc_length)
            fprintf(out, "skip[%lu] for %d wrong\n", ul(index->skip[k + 1]), static_cast<int>(k + 1));
    }
    // Without postings in place there is nothing to walk, and walkable is empty when they are
    // copied, so the loop below must not run then.
    if (copied || index->toc == nullptr)
        return 1;
    for (uint32_t t = 0; t < nb_terms; t++)
        if (walkable[t] && index->term_df[t] != 0)
            check_term_walk(out, index, t);
    fflush(out);
    return 1;
}

int check_without_context_rux(rux *index)
{
    return check_without_context_to_rux(qv_diag_stream(QV_DIAG_OUTPUT), index);
}

// Gives 1 when no vdoc has an earlier date than the one before it; equal dates are in order.
// Otherwise gives 0, with url and date set from the first vdoc that breaks the order: dates 5, 7,
// 6 give vdoc 2 and date 6. With the result 1 both outputs are left as they were.
int is_date_sorted_rux(d_string *url, uint32_t *date, const rux *index)
{
    const rux_docs *docs = table_of(index);
    const uint32_t v_count = docs != nullptr ? docs->nb_vdocs : 0;
    for (uint32_t i = 1; i < v_count; i++) {
        if (docs->dates[i] < docs->dates[i - 1]) {
            strcpy_d_string(url, general_get_url_rux(index, i));
            *date = docs->dates[i];
            // sorted_until counts documents, not vdocs, so it must equal the first document of the
            // vdoc that breaks the order. Any other value is fatal.
            if (docs->sorted_until == static_cast<int32_t>(docs->first_doc[i]))
                return 0;
            qv_fatal("wrong garbage break\n");
        }
    }
    // With no break in the dates, the sorted part has to cover all documents.
    if (docs != nullptr && docs->sorted_until != static_cast<int32_t>(docs->nb_docs)) {
        qv_fatal("wrong garbage break\n");
    }
    return 1;
}

namespace {

// One place where a term stands. The order, by document and then position, is what lets two lists
// be compared in a single pass.
struct occurrence {
    uint32_t doc;
    uint32_t position;
    bool operator<(const occurrence &o) const { return doc != o.doc ? doc < o.doc : position < o.position; }
    bool operator==(const occurrence &o) const = default;
};

// Ends the run, which callers rely on: they go on to use the posting with no further test.
[[noreturn]] void data_corrupt()
{
    qv_fatal("data corrupt\n");
}

// Every occurrence of the term, documents passed through doc_map when it is given.
std::vector<occurrence> occurrences_of(const rux *index, uint32_t t, const std::vector<uint32_t> *doc_map)
{
    std::vector<occurrence> list;
    const uint64_t start = index->term_toc_offset[t];
    const uint64_t stop = term_end(index, t);
    if (index->toc == nullptr || start >= stop)
        return list;
    // Unlike the text findings of the checks above, a range past the file is fatal here, since a
    // comparison of two indexes means nothing on damaged postings.
    if (stop > index->toc_length)
        data_corrupt();
    const unsigned char *p = index->toc + start;
    const unsigned char *const end = index->toc + stop;
    std::vector<uint32_t> positions;
    uint32_t doc = 0;
    for (bool first = true; p < end; first = false) {
        rux_posting posting;
        const char *reason = nullptr;
        // A difference of 0 is valid in the first posting, where it means document 0. Later it
        // would repeat a document, and the list would no longer rise by document.
        if (read_posting_rux(&posting, p, end, index->context_level >= 1, &reason) == 0 ||
            (!first && posting.delta == 0))
            data_corrupt();
        doc += posting.delta;
        positions.resize(posting.tf);
        // Positions are stored as differences within the posting and become absolute here.
        read_differences_rux(posting.positions, posting.tf, positions.data());
        uint32_t mapped = doc;
        // A document outside the map gets QV_NONE, the same mark the map holds for documents that
        // have no counterpart yet.
        if (doc_map != nullptr)
            mapped = doc < doc_map->size() ? (*doc_map)[doc] : QV_NONE;
        for (uint32_t pos : positions)
            list.push_back({mapped, pos});
        p = posting.end;
    }
    return list;
}

// The id of term in the other word table, QV_NONE when it has no word there.
uint32_t same_word(const rux *from, uint32_t term, const rux *to, rux_engine *engine)
{
    const char *word = from->alph != nullptr ? get_string_rux_alph(from->alph, term) : nullptr;
    if (word == nullptr || to->alph == nullptr)
        return QV_NONE;
    // The look-up takes a writable buffer, so it gets a copy and the table's own text stays out of
    // its reach.
    std::string copy(word);
    return get_id_rux_alph(to->alph, copy.data(), 0, 0, 0, engine);
}

}  // namespace

// Gives 1 when first holds everything second does: its documents with their fields and dates,
// their Boolean terms, and each occurrence of each word. First may hold more. Both must be of the
// kind RUX_LOCAL, because the tables and postings are read directly; any other kind is fatal.
int inclusive_check_rux(const rux *first, const rux *second, rux_engine *engine)
{
    if (first->kind != RUX_LOCAL || second->kind != RUX_LOCAL) {
        qv_diag(QV_DIAG_OUTPUT, "can't do this operation on non-local index\n");
        qv_diag_flush();
        qv_fatal_text(nullptr);
    }
    const rux_docs *a = table_of(first);
    const rux_docs *b = table_of(second);
    // Without documents in second the answer is 1, whatever first has; with documents in second
    // and none in first it is 0.
    if (a == nullptr || b == nullptr)
        return a != nullptr || b == nullptr ? 1 : 0;
    if (inclusive_check_rux_docs(a, b) == 0)
        return 0;

    // The two indexes number their words independently, so ids are translated both ways: a_to_b
    // serves the Boolean terms, b_to_a the postings.
    std::vector<uint32_t> a_to_b(first->nb_terms), b_to_a(second->nb_terms);
    for (uint32_t t = 0; t < first->nb_terms; t++)
        a_to_b[t] = same_word(first, t, second, engine);
    for (uint32_t t = 0; t < second->nb_terms; t++)
        b_to_a[t] = same_word(second, t, first, engine);

    std::unordered_map<std::string_view, uint32_t> a_vdocs;
    a_vdocs.reserve(a->nb_vdocs);
    // The keys are views of the URL text, not copies, so the text must outlive the map. When a URL
    // occurs twice in first, the later vdoc wins.
    for (uint32_t v = 0; v < a->nb_vdocs; v++)
        a_vdocs[get_url_rux_docs(a, v)] = v;

    // The end dates are compared when both sides have them; an index without them does not fail
    // for that.
    const bool both_to_dates = a->has_to_dates != 0 && b->has_to_dates != 0 && a->to_dates != nullptr &&
                               b->to_dates != nullptr;
    std::vector<uint32_t> doc_map(b->nb_docs, QV_NONE);
    std::vector<uint32_t> mapped_bools;
    for (uint32_t d = 0; d < b->nb_docs; d++) {
        const uint32_t u = b->vdoc_of_doc[d];
        if (u >= b->nb_vdocs || d < b->first_doc[u])
            return 0;
        const auto found = a_vdocs.find(get_url_rux_docs(b, u));
        if (found == a_vdocs.end())
            return 0;
        const uint32_t au = found->second;
        const uint32_t a_end = au + 1 < a->nb_vdocs ? a->first_doc[au + 1] : a->nb_docs;
        // A document keeps its place inside its vdoc. If the vdoc starts at 10 in second and at 40
        // in first, document 12 maps to 42. The 64-bit sum cannot wrap, and a result past the
        // vdoc's end in first means a document is lacking there.
        const uint64_t ad = uint64_t{a->first_doc[au]} + (d - b->first_doc[u]);
        if (ad >= a_end || ad >= a->nb_docs)
            return 0;
        doc_map[d] = static_cast<uint32_t>(ad);
        if (b->field_of_doc[d] != a->field_of_doc[ad] || b->dates[u] != a->dates[au])
            return 0;
        if (both_to_dates && b->to_dates[u] != a->to_dates[au])
            return 0;
        // The Boolean terms belong to the vdoc, so they are compared once, at its first document.
        if (d != b->first_doc[u])
            continue;
        const uint32_t *b_ids = nullptr;
        const uint32_t *a_ids = nullptr;
        const uint32_t nb = general_get_bool_terms_rux(&b_ids, second, u);
        const uint32_t na = general_get_bool_terms_rux(&a_ids, first, au);
        if (na < nb)
            return 0;
        mapped_bools.clear();
        // The terms of first are turned into the ids of second and sorted, as the binary search
        // needs. Words unknown to second become QV_NONE.
        for (uint32_t i = 0; i < na; i++)
            mapped_bools.push_back(a_ids[i] < a_to_b.size() ? a_to_b[a_ids[i]] : QV_NONE);
        std::sort(mapped_bools.begin(), mapped_bools.end());
        for (uint32_t i = 0; i < nb; i++)
            if (!std::binary_search(mapped_bools.begin(), mapped_bools.end(), b_ids[i]))
                return 0;
    }

    for (uint32_t t = 0; t < second->nb_terms; t++) {
        // A word that has neither a document count nor postings in second asks nothing of first.
        if (second->term_df[t] == 0 && term_end(second, t) <= second->term_toc_offset[t])
            continue;
        const uint32_t at = b_to_a[t];
        if (at == QV_NONE || at >= first->nb_terms || first->term_df[at] < second->term_df[t])
            return 0;
        // The list of second is renumbered to the documents of first through doc_map, which the
        // loop above has filled completely by now. Without that, equal documents would carry
        // different numbers.
        std::vector<occurrence> in_b = occurrences_of(second, t, &doc_map);
        const std::vector<occurrence> in_a = occurrences_of(first, at, nullptr);
        if (in_b.size() > in_a.size())
            return 0;
        // Documents mapped through URLs need not keep their order.
        std::sort(in_b.begin(), in_b.end());
        // Both lists rise, so one pass is enough. For (42,3), (42,9) against (40,1), (42,3),
        // (42,5), (42,9) the extra entries are stepped over and both are found. Stepping past a
        // match makes a repeated occurrence in second need its own partner in first.
        size_t i = 0;
        for (const occurrence &o : in_b) {
            while (i < in_a.size() && in_a[i] < o)
                i++;
            if (i == in_a.size() || !(in_a[i] == o))
                return 0;
            i++;
        }
    }
    return 1;
}

namespace {

// Where the walk of one term stands.
struct term_cursor {
    uint64_t next;                      // offset of its next posting
    uint64_t end;                       // end of its postings
    // QV_NONE rather than 0, because 0 is a real document and the first posting may belong to it.
    uint32_t doc = QV_NONE;             // document of the posting entered, none before the first
    uint32_t prev = 0;                  // document of the posting before it
    // The next undecoded position difference of the posting, advanced as tokens are matched.
    const unsigned char *positions = nullptr;
    uint32_t positions_left = 0;
    uint32_t position = 0;              // running position inside the posting
    uint64_t skip;                      // next skip word of the term
    // Where the next term's skip words begin, held within the table.
    uint64_t skip_end;
};

// Enters the term's next posting, checking the skip pairs that lead to it.
void advance_term(FILE *out, const rux *index, term_cursor *c, uint64_t h)
{
    // Differences count from 0 before the first posting, and the first skip pair names 0 as well.
    const uint32_t prev = c->doc == QV_NONE ? 0 : c->doc;
    // A pair that names the document just left must point to the posting about to be entered. One
    // that names an earlier document was passed without fitting any posting. Both are reported and
    // stepped over; pairs for later documents wait.
    while (c->skip + 1 < c->skip_end && index->skip[c->skip] <= prev) {
        if (index->skip[c->skip] < prev || index->skip[c->skip + 1] != c->next)
            fprintf(out, "term %lu in doc %d wrong for skip\n", ul(h), static_cast<int>(prev));
        c->skip += 2;
    }
    rux_posting posting;
    const char *reason = nullptr;
    const uint64_t length = read_posting_rux(&posting, index->toc + c->next, index->toc + c->end,
                                             index->context_level >= 1, &reason);
    if (length == 0) {
        fprintf(out, "ERROR: term %lu posting at %lu corrupt: %s\n", ul(h), ul(c->next), reason);
        // A corrupt posting hides where the next one starts, so the term is closed. Its tokens in
        // later documents are then reported as not found.
        c->next = c->end;
        c->positions_left = 0;
        return;
    }
    c->prev = prev;
    c->doc = prev + posting.delta;
    c->positions = posting.positions;
    c->positions_left = posting.tf;
    c->position = 0;
    c->next += length;
}

}  // namespace

// Replays the stored contexts of each document token by token and expects the postings to name the
// same document and position. As documents come in rising order, one cursor per term reads its
// postings once, front to back. The result is 1 whatever is found, also when the index lacks the
// data for the check.
int check_to_rux(FILE *out, const rux *index)
{
    const rux_docs *docs = table_of(index);
    if (index->context_level != 2 || index->ctx == nullptr || index->toc == nullptr || docs == nullptr ||
        index->context_offsets == nullptr) {
        fprintf(out, "no context file to check the postings against\n");
        fflush(out);
        return 1;
    }
    std::vector<term_cursor> cursors(index->nb_terms);
    for (uint32_t t = 0; t < index->nb_terms; t++) {
        term_cursor &c = cursors[t];
        // Both ends are held within the file and in order, so damaged offsets give an empty or
        // shortened range, not a read outside it.
        c.next = std::min(index->term_toc_offset[t], index->toc_length);
        c.end = std::max(c.next, std::min(term_end(index, t), index->toc_length));
        c.skip = index->term_first_skip[t];
        c.skip_end = std::min<uint64_t>(t + 1 < index->nb_terms ? index->term_first_skip[t + 1] : index->nb_skip,
                                        index->nb_skip);
    }
    const uint64_t nb_contexts = index->context_table != nullptr ? index->nb_context_table : 0;
    const uint32_t nb_docs = docs->nb_docs;
    for (uint32_t i = 0; i < nb_docs; i++) {
        qv_diag(QV_DIAG_PROGRESS, "%d/%d\n", static_cast<int>(i), static_cast<int>(nb_docs));
        const uint64_t first = std::min(index->context_offsets[i], nb_contexts);
        // Raised to first when the next document's offset is lower, which leaves this document
        // with no contexts.
        const uint64_t last = std::max(first, i + 1 < nb_docs ? std::min(index->context_offsets[i + 1], nb_contexts)
                                                              : nb_contexts);
        // Positions as the build gives them: each token one past the one before, but the
        // first token of a context shares the position of the previous context's last.
        // Boolean terms take their position and have no posting.
        const uint32_t *bools = nullptr;
        const uint32_t vdoc = docs->vdoc_of_doc != nullptr ? docs->vdoc_of_doc[i] : QV_NONE;
        const uint32_t nb_bools = vdoc < docs->nb_vdocs ? general_get_bool_terms_rux(&bools, index, vdoc) : 0;
        // Starts again for each document. Contexts of 3 and 2 tokens get the positions 0, 1, 2 and
        // 2, 3.
        uint32_t j = 0;
        for (uint64_t k = first; k < last; k++) {
            const uint64_t start = index->context_table[k];
            const uint64_t stop = k + 1 < nb_contexts ? index->context_table[k + 1] : index->ctx_length;
            // A context is a 4-byte length and then that many bytes of term numbers. The order of
            // start and stop is tested first, since their unsigned difference would otherwise wrap
            // to a huge room.
            if (start > stop || stop > index->ctx_length || stop - start < 4) {
                fprintf(out, "ERROR: context %lu of doc %d out of the context file\n", ul(k), static_cast<int>(i));
                continue;
            }
            const unsigned char *p = index->ctx + start + 4;
            const uint32_t length = qv_decode_le(index->ctx + start, 4);
            if (length > stop - start - 4) {
                fprintf(out, "ERROR: context %lu of doc %d out of the context file\n", ul(k), static_cast<int>(i));
                continue;
            }
            for (const unsigned char *token_end = p + length, *context_start = p; p < token_end;) {
                uint64_t h;
                const uint32_t n = decompress_one_long_alpha_byte_64_bounded(&h, p, token_end);
                if (n == 0) {
                    fprintf(out, "ERROR: context %lu of doc %d corrupt\n", ul(k), static_cast<int>(i));
                    break;
                }
                // Must precede each continue below: tokens that are skipped or reported still take
                // up a position.
                if (p != context_start)
                    j++;
                p += n;
                // The test against QV_NONE guards the cast, as a larger 64-bit number cut to 32
                // bits could equal a Boolean term by chance.
                if (h < QV_NONE && std::find(bools, bools + nb_bools, static_cast<uint32_t>(h)) != bools + nb_bools)
                    continue;
                if (h >= index->nb_terms) {
                    fprintf(out, "ERROR: term %lu in doc %d not found\n", ul(h), static_cast<int>(i));
                    continue;
                }
                term_cursor &c = cursors[h];
                // At most one step per token. With the cursor at document 3, the next posting at 7
                // and a token in document 5, the cursor moves to 7, the token is reported as not
                // found, and the cursor then waits until document 7 is reached.
                if ((c.doc == QV_NONE || c.doc < i) && c.next < c.end)
                    advance_term(out, index, &c, h);
                if (c.doc != i) {
                    fprintf(out, "ERROR: term %lu in doc %d not found\n", ul(h), static_cast<int>(i));
                    continue;
                }
                uint32_t step = 0;
                // The document holds the word more often than the posting's tf says.
                if (c.positions_left == 0) {
                    fprintf(out, "ERROR: term %lu in doc %d with wrong pos\n", ul(h), static_cast<int>(i));
                    continue;
                }
                // Each token uses up one difference, also when the position proves wrong, so the
                // tokens that follow are still compared with their own entries.
                c.positions += decode_number_rux(&step, c.positions);
                c.positions_left--;
                c.position += step;
                if (c.position != j)
                    fprintf(out, "ERROR: term %lu in doc %d with wrong pos\n", ul(h), static_cast<int>(i));
            }
        }
    }
    fflush(out);
    return 1;
}

int check_rux(const rux *index)
{
    return check_to_rux(qv_diag_stream(QV_DIAG_OUTPUT), index);
}
