// light_concepts: the compiled object, its file, and extraction.
#include "qvtcat/light_concepts/light_concepts.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "qvfs/algo/fso_match.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_match.h"
#include "qvltk/sentence_token.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/mem_image.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/static_d_strings.h"
#include "qvstd/static_dl2_tab.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

constexpr const char *kModule = "qvtcat/light_concepts/light_concepts";

// Gives a bool so that writes chain with && and the first failed one stops the rest.
bool put(FILE *file, int32_t value) { return qv_write_int32_t(file, value) == 1; }

}  // namespace

// The pointer is lent: no use is added for the caller, so it is good only as long as lc holds its
// tokenizer.
tokenizer_o *get_tokenizer_light_concepts(const light_concepts *lc)
{
    return lc == nullptr ? nullptr : lc->tokenizer;
}

// Gives up one use. While count is above 1 only the count drops; at 1 or 0 the parts and the
// object go. An owner other than the stored one changes nothing. read_light_concepts also calls
// this on an object it could only partly fill.
void rm_light_concepts(light_concepts *lc, int32_t owner)
{
    if (lc == nullptr || lc->owner != owner)
        return;
    if (lc->count > 1) {
        lc->count--;
        return;
    }
    rm_tokenizer_o(lc->tokenizer, owner);
    rm_fpat(lc->phrases, owner);
    rm_fsobject(lc->expressions);
    rm_static_d_strings(lc->names, owner);
    rm_static_dl2_tab(lc->lists, owner);
    qv_free(lc->list_lengths);
    qv_free(lc);
}

// ---------------------------------------------------------------- files

int write_light_concepts(FILE *file, const light_concepts *lc)
{
    if (QV_FAILED(file != nullptr && lc != nullptr))
        return 0;
    // The order written here is the order read_parts takes things back in, so the two must change
    // together: type, version, three optional parts, concept count and names, list count, list
    // lengths, id table. Each optional part is preceded by its own mark, or replaced by
    // LIGHT_CONCEPTS_ABSENT.
    bool ok = put(file, LIGHT_CONCEPTS_TYPE) && put(file, LIGHT_CONCEPTS_VERSION);
    // The else branch is also reached when an earlier write failed; its own test of ok then keeps
    // the absent mark from being written.
    if (ok && lc->tokenizer != nullptr)
        ok = put(file, LIGHT_CONCEPTS_TOKENIZER_MARK) && write_tokenizer_o(lc->tokenizer, file) == 1;
    else
        ok = ok && put(file, LIGHT_CONCEPTS_ABSENT);
    if (ok && lc->phrases != nullptr)
        ok = put(file, LIGHT_CONCEPTS_FPAT_MARK) && write_fpat(file, lc->phrases) == 1;
    else
        ok = ok && put(file, LIGHT_CONCEPTS_ABSENT);
    if (ok && lc->expressions != nullptr)
        ok = put(file, LIGHT_CONCEPTS_FSO_MARK) && write_fso_stream(file, lc->expressions) == 1;
    else
        ok = ok && put(file, LIGHT_CONCEPTS_ABSENT);
    ok = ok && put(file, static_cast<int32_t>(lc->nb_concepts)) && write_static_d_strings(file, lc->names) == 1;
    ok = ok && put(file, static_cast<int32_t>(lc->nb_lists));
    for (uint32_t i = 0; ok && i < lc->nb_lists; i++)
        ok = put(file, lc->list_lengths[i]);
    return ok && write_static_dl2_tab(file, lc->lists) == 1 ? 1 : 0;
}

namespace {

// The stored counts must agree with the tables they describe, or a lookup by a stored
// list index or concept number would read past them.
bool consistent(const light_concepts *lc)
{
    // With as many names as concepts, checking ids against nb_concepts below is enough for
    // add_rows to look names up without a test of its own.
    if (lc->names->nb_strings != lc->nb_concepts || lc->lists->nb_rows != lc->nb_lists)
        return false;
    for (uint32_t i = 0; i < lc->nb_lists; i++) {
        // The sign is tested before the cast, since -1 would turn into 4294967295. Once the length
        // equals the row size, the loop over ids stays inside the row.
        if (lc->list_lengths[i] < 0 ||
            static_cast<uint32_t>(lc->list_lengths[i]) != get_row_size_static_dl2_tab(lc->lists, i))
            return false;
        const int32_t *ids = get_line_static_dl2_tab(lc->lists, i);
        // With 3 concepts the ids 0 to 2 pass, and 3 or a negative one refuses the whole object.
        for (int32_t k = 0; k < lc->list_lengths[i]; k++)
            if (ids[k] < 0 || static_cast<uint32_t>(ids[k]) >= lc->nb_concepts)
                return false;
    }
    return true;
}

// Fills lc part by part in the order write_light_concepts uses. On false the parts read so far
// stay in lc, and the caller has to release them. A mark that is not the part's own, such as
// LIGHT_CONCEPTS_ABSENT, leaves that part null and reading goes on.
bool read_parts(FILE *file, light_concepts *lc)
{
    const qv_file_items items{file, "light concepts"};
    int32_t mark = 0;
    if (!items.word(&mark))
        return false;
    if (mark == LIGHT_CONCEPTS_TOKENIZER_MARK) {
        if ((lc->tokenizer = universal_read_tokenizer_o(file)) == nullptr)
            return false;
        // This is the use lc holds on its tokenizer, given back by rm_light_concepts; the phrases
        // and the expressions are counted the same way below.
        add_count_tokenizer_o(lc->tokenizer);
    }
    if (!items.word(&mark))
        return false;
    if (mark == LIGHT_CONCEPTS_FPAT_MARK) {
        if ((lc->phrases = read_fpat(file)) == nullptr)
            return false;
        lc->phrases->top.count++;
    }
    if (!items.word(&mark))
        return false;
    if (mark == LIGHT_CONCEPTS_FSO_MARK) {
        if ((lc->expressions = read_fsobject(file)) == nullptr)
            return false;
        lc->expressions->count++;
    }
    int32_t n = 0;
    if (!items.word(&n) || n < 0)
        return false;
    lc->nb_concepts = static_cast<uint32_t>(n);
    if ((lc->names = read_static_d_strings(file)) == nullptr)
        return false;
    // The room for the lengths is checked before the allocation sized by n, so a damaged count
    // fails here first. The 64-bit factor keeps the product from wrapping: 2147483647 lists ask
    // for 8589934588 bytes.
    if (!items.word(&n) || n < 0 || !items.need(4ull * static_cast<uint32_t>(n)))
        return false;
    lc->nb_lists = static_cast<uint32_t>(n);
    // One cell more than needed, so that an object without lists still asks for a non-zero size
    // and null can only mean failure.
    lc->list_lengths = static_cast<int32_t *>(qv_alloc0(sizeof(int32_t) * (lc->nb_lists + 1)));
    if (lc->list_lengths == nullptr)
        return false;
    for (uint32_t i = 0; i < lc->nb_lists; i++)
        if (!items.word(&lc->list_lengths[i]))
            return false;
    // The table's reader is silent about a cut or foreign header.
    if ((lc->lists = read_static_dl2_tab(file)) == nullptr) {
        QV_RAISE_AT(kModule, __LINE__, __func__, "Corrupt light concepts: unreadable id lists.\n");
        return false;
    }
    // Has to come last, as it compares the counts with the names, lengths and table loaded above.
    if (!consistent(lc)) {
        QV_RAISE_AT(kModule, __LINE__, __func__, "Corrupt light concepts: counts disagree with their tables.\n");
        return false;
    }
    return true;
}

}  // namespace

light_concepts *read_light_concepts(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    const qv_file_items items{file, "light concepts"};
    int32_t type = 0, version = 0;
    if (!items.word(&type))
        return nullptr;
    if (type != LIGHT_CONCEPTS_TYPE) {
        QV_RAISE_AT(kModule, __LINE__, __func__, "Incorrect file type\n");
        return nullptr;
    }
    if (!items.word(&version))
        return nullptr;
    if (version != LIGHT_CONCEPTS_VERSION) {
        QV_RAISE_AT(kModule, __LINE__, __func__, "Unknown version\n");
        return nullptr;
    }
    // The object is returned with a count of 0: a holder that shares it adds its own use, and a
    // single release with owner 0 frees it otherwise.
    auto *lc = static_cast<light_concepts *>(qv_alloc0(sizeof(light_concepts)));
    if (lc == nullptr)
        return nullptr;
    if (!read_parts(file, lc)) {
        // The parts read hold one use each: the release takes them down to none.
        rm_light_concepts(lc, 0);
        return nullptr;
    }
    return lc;
}

// Reads what save_light_concepts writes: a file type header, then the stream form, which begins
// with a type word of its own. That is why the type is tested here and again in
// read_light_concepts.
light_concepts *load_light_concepts(const char *path)
{
    if (QV_FAILED(path != nullptr))
        return nullptr;
    FILE *file = std::fopen(path, "rb");
    if (file == nullptr) {
        QV_RAISE_AT(kModule, __LINE__, __func__, "Unable to open %s.\n", path);
        return nullptr;
    }
    const int32_t type = read_file_type(file, nullptr);
    if (type != LIGHT_CONCEPTS_TYPE) {
        p_fclose(file);
        QV_RAISE_AT(kModule, __LINE__, __func__, "Incorrect file type in %s.\n", path);
        return nullptr;
    }
    light_concepts *lc = read_light_concepts(file);
    p_fclose(file);
    return lc;
}

int save_light_concepts(const char *path, const light_concepts *lc)
{
    if (QV_FAILED(path != nullptr && lc != nullptr))
        return 0;
    // The callback gives 1 only when both the header and the object were written in full, and the
    // result of write_image_file is passed on as it is.
    return write_image_file(path, "wb", true, [lc](FILE *file) {
        return write_file_type(file, 1, LIGHT_CONCEPTS_TYPE) == 1 && write_light_concepts(file, lc) == 1 ? 1 : 0;
    });
}

// ---------------------------------------------------------------- results

light_concepts_results *init_light_concepts_results()
{
    auto *r = static_cast<light_concepts_results *>(qv_alloc0(sizeof(light_concepts_results)));
    if (r == nullptr)
        return nullptr;
    // The names and the four tables are parallel columns: match k is entry k of each, and
    // nb_matches tells how many rows count.
    r->sentence = init_sent_info();
    r->names = init_d_strings(16);
    r->first_token = init_dl_tab(16);
    r->last_token = init_dl_tab(16);
    r->start_offset = init_dl_tab(16);
    r->end_offset = init_dl_tab(16);
    if (r->sentence == nullptr || r->names == nullptr || r->first_token == nullptr || r->last_token == nullptr ||
        r->start_offset == nullptr || r->end_offset == nullptr) {
        // The count is still 0, so this frees the object at once with whichever parts were made.
        rm_light_concepts_results(r, 0);
        return nullptr;
    }
    return r;
}

void clear_light_concepts_results(light_concepts_results *results)
{
    if (results == nullptr)
        return;
    // The four number tables keep their old cells, which later rows overwrite from row 0. The
    // names must be emptied because they are appended, and would otherwise no longer line up with
    // the rows.
    results->nb_matches = 0;
    clear_d_strings(results->names);
}

void rm_light_concepts_results(light_concepts_results *results, int32_t owner)
{
    if (results == nullptr || results->owner != owner)
        return;
    if (results->count > 1) {
        results->count--;
        return;
    }
    // The tokenizer is the one the last extraction stored, without adding a use. Release the
    // results before the light concepts they came from, so that this pointer is still valid.
    rm_sent_info(results->sentence, results->tokenizer, owner);
    rm_d_strings(results->names, owner);
    for (dl_tab *t : {results->first_token, results->last_token, results->start_offset, results->end_offset})
        free_dl_tab(t);
    qv_free(results);
}

int add_match_light_concepts_results(light_concepts_results *results, const char *name, int32_t first_token,
                                     int32_t last_token, int32_t start, int32_t end)
{
    if (QV_FAILED(results != nullptr && name != nullptr))
        return 0;
    // The row is counted only after all five columns have taken their value, so a failure midway
    // leaves nb_matches as it was.
    const uint32_t row = results->nb_matches;
    if (d_strings_add_str(results->names, name) == 0 || set_at_dl_tab(results->first_token, row, first_token) == nullptr ||
        set_at_dl_tab(results->last_token, row, last_token) == nullptr ||
        set_at_dl_tab(results->start_offset, row, start) == nullptr ||
        set_at_dl_tab(results->end_offset, row, end) == nullptr)
        return 0;
    results->nb_matches = row + 1;
    return 1;
}

// ---------------------------------------------------------------- extraction

struct light_concepts_engine {
    int32_t owner = 0;
    uint32_t count = 0;
    // Scratch space kept from one extraction to the next, so an engine serves one extraction at a
    // time. Any of these initialisers may give null, which ready() finds out.
    d_string *flat = init_d_string(256);
    d_string *padded = init_d_string(256);
    // Maps a byte offset in the text to its word, for the expression matches; word_of_flat does
    // the same for a position in the flat string, for the phrase matches.
    dl_tab *word_of_byte = init_dl_tab(256);
    dl_tab *word_of_flat = init_dl_tab(256);
    // Hit k has its first position at 2k and its last at 2k + 1, both inclusive, and its
    // information at infos[k]. The phrase and expression passes fill both tables in turn, so each
    // must use up its hits before the next search.
    dl_tab *occurrences = init_dl_tab(64);
    dl_tab *infos = init_dl_tab(32);
    // One expression match: inclusive byte offsets, a list index from 0 (-1 when the matcher gave
    // 0), and whether a match of the same list covers it.
    struct triple {
        int32_t start, end, list;
        bool dropped;
    };
    std::vector<triple> triples;

    ~light_concepts_engine()
    {
        free_d_string(flat);
        free_d_string(padded);
        for (dl_tab *t : {word_of_byte, word_of_flat, occurrences, infos})
            free_dl_tab(t);
    }
    bool ready() const
    {
        return flat != nullptr && padded != nullptr && word_of_byte != nullptr && word_of_flat != nullptr &&
               occurrences != nullptr && infos != nullptr;
    }
};

light_concepts_engine *init_light_concepts_engine()
{
    // A failed member leaves a null pointer rather than an exception, hence the separate test; the
    // delete then frees the members that were made.
    auto *e = new (std::nothrow) light_concepts_engine;
    if (e != nullptr && !e->ready()) {
        delete e;
        return nullptr;
    }
    return e;
}

void rm_light_concepts_engine(light_concepts_engine *engine, int32_t owner)
{
    if (engine == nullptr || engine->owner != owner)
        return;
    if (engine->count > 1) {
        engine->count--;
        return;
    }
    delete engine;
}

namespace {

// Adds one row per concept of the list, all with the same span: a list holding ids 4 and 7 gives
// two rows. False only when a row could not be stored.
bool add_rows(light_concepts_results *results, const light_concepts *lc, uint32_t list, int32_t first, int32_t last,
              int32_t start, int32_t end)
{
    if (list >= lc->nb_lists)
        return true;   // the matcher's information names no list: nothing to report
    const int32_t *ids = get_line_static_dl2_tab(lc->lists, list);
    for (int32_t k = 0; k < lc->list_lengths[list]; k++)
        if (add_match_light_concepts_results(results, get_at_static_d_strings(static_cast<uint32_t>(ids[k]), lc->names),
                                             first, last, start, end) == 0)
            return false;
    return true;
}

bool extract_phrases(light_concepts_results *results, const light_concepts *lc, light_concepts_engine *e, int flag)
{
    const sent_info *si = results->sentence;
    const uint32_t flat_length = static_cast<uint32_t>(last_c_d_string(e->flat));
    if (renew_d_string(e->padded, flat_length + 2) == 0)
        return false;
    char *padded = get_buff_d_string(e->padded);
    // Puts a "/" at both ends so that the first and last words can match keys too. For the flat
    // string new/york the padded one is /new/york/, 10 characters long.
    padded[0] = '/';
    std::memcpy(padded + 1, get_buff_d_string(e->flat), flat_length);
    padded[flat_length + 1] = '/';
    padded[flat_length + 2] = '\0';
    set_last_char_pos_d_string(e->padded, flat_length + 2);
    const uint32_t found = match_string_fpat(e->occurrences, nullptr, e->infos, padded, lc->phrases,
                                             flag == 0 ? FPAT_MATCH_LONGEST : FPAT_MATCH_ALL);
    for (uint32_t k = 0; k < found; k++) {
        const int32_t start = get_at_dl_tab(e->occurrences, 2 * k);
        const int32_t end = get_at_dl_tab(e->occurrences, 2 * k + 1);
        // Keys open and close on "/": the first word begins just after the match's start and
        // the last one ends just before its end (flat positions are one less). A key of no
        // word ("/") covers none and reports nothing.
        if (end - start < 2 || start < 0 || static_cast<uint32_t>(end) > flat_length + 1)
            continue;
        const int32_t first = get_at_dl_tab(e->word_of_flat, static_cast<uint32_t>(start));
        const int32_t last = get_at_dl_tab(e->word_of_flat, static_cast<uint32_t>(end - 2));
        // Drops a hit whose ends do not map to words of the sentence in order; the offsets are
        // looked up by word next.
        if (first < 0 || last < first || static_cast<uint32_t>(last) >= si->nb_words)
            continue;
        const int32_t info = get_at_dl_tab(e->infos, k);
        // The information is the list index plus one. An information of 0 wraps to 4294967295,
        // which add_rows passes over. The offsets reported are bytes of the text, taken from the
        // sentence, not positions in the padded string.
        if (!add_rows(results, lc, static_cast<uint32_t>(info - 1), first, last, si_start(si, first),
                      si_end(si, last)))
            return false;
    }
    return true;
}

// Gives -1 when the sentence has no words, as with light concepts that have no tokenizer:
// expression matches are then still reported, with their byte offsets but no token.
int32_t token_at(const light_concepts_engine *e, const sent_info *si, int32_t offset)
{
    if (si->nb_words == 0)
        return -1;
    return get_at_dl_tab(e->word_of_byte, static_cast<uint32_t>(offset));
}

bool extract_expressions(light_concepts_results *results, const char *text, const light_concepts *lc,
                         light_concepts_engine *e)
{
    // Searches the text itself, not the flat string, so an expression may begin or end inside a
    // word.
    const uint32_t found = match_string_fso_with_info(e->occurrences, e->infos, text, lc->expressions, MATCH_ALL);
    auto &t = e->triples;
    t.clear();
    for (uint32_t k = 0; k < found; k++) {
        const int32_t start = get_at_dl_tab(e->occurrences, 2 * k);
        const int32_t end = get_at_dl_tab(e->occurrences, 2 * k + 1);
        if (end >= start)   // a match of anchors alone covers no character
            t.push_back({start, end, get_at_dl_tab(e->infos, k) - 1, false});
    }
    // Groups the matches by list, then by start, the longer first, so a match that covers another
    // of its list comes before it. The pass below relies on this order.
    std::sort(t.begin(), t.end(), [](const auto &a, const auto &b) {
        if (a.list != b.list)
            return a.list < b.list;
        if (a.start != b.start)
            return a.start < b.start;
        return a.end > b.end;
    });
    // ref is the match with the furthest end so far in the current list; as starts only grow, a
    // match ending no later lies within it. In one list, 0-9, 3-5 and 4-12 lose 3-5, while 4-12
    // reaches past 9, becomes ref and is reported along with 0-9. Equal spans of one list both
    // stay.
    size_t ref = 0;
    for (size_t c = 1; c < t.size(); c++) {
        auto &r = t[ref];
        auto &cur = t[c];
        if (cur.list != r.list) {
            ref = c;   // another list: nothing of this one can hold it
        } else if (cur.end > r.end) {
            if (cur.start <= r.start)
                r.dropped = true;
            ref = c;
        } else if (cur.end < r.end) {
            if (cur.start < r.start)
                ref = c;
            else
                cur.dropped = true;
        } else if (cur.start > r.start) {
            cur.dropped = true;
        } else if (cur.start < r.start) {
            r.dropped = true;
            ref = c;
        }
    }
    const sent_info *si = results->sentence;
    // Rows come out in the sorted order, by list and then by start, after any phrase rows.
    for (const auto &x : t)
        if (!x.dropped && !add_rows(results, lc, static_cast<uint32_t>(x.list), token_at(e, si, x.start),
                                    token_at(e, si, x.end), x.start, x.end))
            return false;
    return true;
}

}  // namespace

// Gives 1 even when nothing matched, and 0 after an error, when rows already added may remain in
// results. flag concerns the phrases alone: 0 keeps the longest matches, any other value asks for
// all of them.
int extract_light_concepts(light_concepts_results *results, const char *text, const light_concepts *lc,
                           light_concepts_engine *engine, int flag)
{
    if (QV_FAILED(results != nullptr && text != nullptr && lc != nullptr && engine != nullptr))
        return 0;
    clear_light_concepts_results(results);
    // Without a tokenizer the sentence is emptied, so that no words of an earlier text remain and
    // phrases find none to report.
    if (lc->tokenizer == nullptr)
        clear_sent_info(results->sentence);
    else
        tokenize_to_sent_info(results->sentence, text, lc->tokenizer);
    results->tokenizer = lc->tokenizer;
    // Must follow the tokenising and come before both passes: it builds the flat string the
    // phrases search and the two maps that turn positions into words.
    if (sent_info_to_flat_string_map(engine->flat, engine->word_of_byte, engine->word_of_flat, nullptr,
                                     results->sentence, 0, nullptr) == nullptr)
        return 0;
    if (lc->phrases != nullptr && !extract_phrases(results, lc, engine, flag))
        return 0;
    if (lc->expressions != nullptr && !extract_expressions(results, text, lc, engine))
        return 0;
    return 1;
}
