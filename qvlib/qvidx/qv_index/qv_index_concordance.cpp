/*
 * Turns the document ids of a ranked result into information strings and keyword-in-context
 * snippets, and answers stop-word lookups. A global id is first resolved to the main or the aux
 * index; the document's text is then read into a scratch buffer, searched for the query words, cut
 * into windows around the matches, and stored under the document's position in the result. The
 * scratch buffers and the word table belong to the caller and are reused from one document to the
 * next, so two threads must not share them. The stop-word table is separate, process-wide state.
 */
#include "qvidx/qv_index/qv_index_concordance.h"

#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_bool_query.h"
#include "qvidx/qv_index/qv_index_query_engine.h"
#include "qvidx/qv_index/qv_index_query_result.h"
#include "qvidx/qv_index/qv_index_pread.h"
#include "qvstd/qv_defs.h"
#include "qvstd/d_string.h"
#include "qvstd/d2_strings.h"
#include "qvstd/dl_tab.h"
#include "zade/hash_string.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Every match needs room for its marks and the dots around a snippet.
constexpr int64_t SNIPPET_FRAME = 7;

// The cast keeps bytes from 128 up from reaching isalpha as negative values where char is signed,
// which would be undefined behaviour. Whether such a byte counts as a letter depends on the
// locale.
bool is_letter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// A strict order, as std::sort requires: of two matches with equal bounds neither is less.
bool conc_less(const qv_conc_match &a, const qv_conc_match &b)
{
    return a.start != b.start ? a.start < b.start : a.end < b.end;
}

}  // namespace

int compare_pos(const void *a, const void *b)
{
    const auto *x = static_cast<const qv_conc_match *>(a);
    const auto *y = static_cast<const qv_conc_match *>(b);
    if (conc_less(*x, *y))
        return -1;
    return conc_less(*y, *x) ? 1 : 0;
}

// Scans the whole text once per word, so the output is grouped by word and ascends only within one
// word; a caller that needs text order must sort it. Only the text is lower-cased here, so a word
// holding a capital finds nothing. Once limit is reached, the remaining words are not searched.
uint32_t get_matching_pos(qv_conc_match *out, const char *const *words, uint32_t count,
                          const char *text, uint64_t length, uint32_t limit)
{
    uint32_t found = 0;
    if (out == nullptr || words == nullptr || text == nullptr)
        return 0;
    for (uint32_t w = 0; w < count && found < limit; w++) {
        const char *word = words[w];
        const uint64_t wlen = word != nullptr ? strlen(word) : 0;
        // A null or empty word has no first byte to look for.
        if (wlen == 0)
            continue;
        uint64_t p = 0;
        while (p < length && found < limit) {
            if (lower(text[p]) == word[0]) {
                uint64_t k = 1;
                while (k < wlen && p + k < length && lower(text[p + k]) == word[k])
                    k++;
                // The byte after the word must not be a letter: "cat" matches in "cat," and in
                // "cat2" but not in "cats". The length test comes first so that a word ending the
                // text does not read past it.
                if (k == wlen && (p + wlen >= length || !is_letter(text[p + wlen]))) {
                    out[found++] = {static_cast<uint32_t>(p), static_cast<uint32_t>(p + wlen)};
                    p += wlen;
                    continue;
                }
                uint64_t q = p + k;   // the first byte that differs (or the text's end)
                // A run of line feeds is stepped over but the byte after it is not, since it may
                // start a match. For "cat" in "ca\n\ncat", p goes from 0 to 4 and the match is [4,
                // 7).
                if (q < length && text[q] == '\n') {
                    while (q < length && text[q] == '\n')
                        q++;
                    p = q;
                } else {
                    p = q + 1;
                }
            } else if (text[p] == ' ' || text[p] == '\n') {
                p++;
            } else {
                // A token that does not begin with the word's first byte is passed over whole, so
                // "tomcat" gives no match for "cat".
                while (p < length && text[p] != ' ' && text[p] != '\n')
                    p++;
                p++;
            }
        }
    }
    return found;
}

// Collects the matches, sorts them into text order, then cuts one window after another from left
// to right. When an append fails, the snippets already written stay in out.
int extract_concordance(d_string *out, const char *const *words, uint32_t count,
                        const char *text, uint64_t length, uint32_t width,
                        uint32_t snippet_limit)
{
    if (out == nullptr)
        return 0;
    clear_d_string(out);
    // A zero width leaves no room for even the frame: no concordance rather than a window
    // built from a negative room.
    if (text == nullptr || length == 0 || width == 0 || snippet_limit == 0 || count == 0)
        return 1;
    if (length > UINT32_MAX)
        length = UINT32_MAX;   // match offsets are 32-bit

    // Ten matches are allowed per requested snippet, and the words share that allowance in order:
    // with snippet_limit 3, a first word found 30 times leaves nothing for the second. The 64-bit
    // product cannot wrap before it is clamped.
    const uint64_t limit64 = std::min<uint64_t>(10ull * snippet_limit, UINT32_MAX);
    // No more matches than word starts can exist, whatever the limit asks.
    const uint64_t room = std::min<uint64_t>(limit64, static_cast<uint64_t>(count) * length);
    std::vector<qv_conc_match> matches(room);
    const uint32_t n = get_matching_pos(matches.data(), words, count, text, length,
                                        static_cast<uint32_t>(room));
    // No match is a success with an empty out; 0 is kept for failures.
    if (n == 0)
        return 1;
    std::sort(matches.begin(), matches.begin() + n, conc_less);

    std::vector<uint32_t> closings;   // last bytes of the marked matches of one window
    uint32_t first = 0;
    uint32_t snippets = 0;
    while (first < n && snippets < snippet_limit) {
        const int64_t c = matches[first].start;
        int64_t g = matches[first].end;
        uint32_t next = first + 1;
        // The window takes in further matches while the distance from its first start to the
        // newest end, plus the frame, fits the width. With width 40 and matches [100, 105), [120,
        // 126) and [130, 134), the second gives 126 - 100 + 7 = 33 and fits; the third gives 41
        // and is left for the next snippet.
        while (next < n && static_cast<int64_t>(matches[next].end) - c + SNIPPET_FRAME <= width) {
            g = matches[next].end;
            next++;
        }
        // A match longer than the width leaves negative room: clamp it so the window still
        // holds the match instead of starting after it.
        const int64_t spare = std::max<int64_t>(0, width + c - g - SNIPPET_FRAME);
        // The spare bytes are shared between both sides as context. In the example above spare is
        // 40 + 100 - 126 - 7 = 7 and half is 3, so the window runs from byte 97 to byte 129.
        const int64_t half = spare / 2;
        int64_t begin = c - half;
        int64_t last = g + half;
        // Near the start of the text the left side cannot use its share, so the whole spare goes
        // to the right. With width 40 and a single match [5, 10), spare is 28 and begin would be
        // -9; it becomes 0 and last becomes 38 instead of 24.
        if (begin < 0) {
            begin = 0;
            last = g + spare;
        }
        // last is inclusive, hence the length less one.
        last = std::min<int64_t>(last, static_cast<int64_t>(length) - 1);

        closings.clear();
        uint32_t open = 0;
        // Searches from the first match again, because the left context may reach back over
        // matches that an earlier snippet already showed, and those are marked here too.
        while (open < n && matches[open].start < begin)
            open++;
        for (uint32_t k = open; k < n && matches[k].start <= last; k++)
            closings.push_back(matches[k].end - 1);
        // Matches are ordered by start, and their ends need not ascend when one match lies inside
        // another. The copy loop below consumes closings in position order.
        std::sort(closings.begin(), closings.end());
        size_t close = 0;

        if (!memcat_d_string(out, "...", 3))
            return 0;
        for (int64_t p = begin; p <= last; p++) {
            // A loop, because several matches can start at one byte: a query that repeats a word
            // yields each of its matches twice. The closing marks below loop for the same reason.
            while (open < n && matches[open].start == p) {
                if (!memcat_d_string(out, "@#", 2))
                    return 0;
                open++;
            }
            // Line feeds become blanks so that each snippet stays on one line; the only line feed
            // written is the one after the closing dots.
            const char byte = text[p] == '\n' ? ' ' : text[p];
            if (!memcat_d_string(out, &byte, 1))
                return 0;
            while (close < closings.size() && closings[close] == p) {
                if (!memcat_d_string(out, "#@", 2))
                    return 0;
                close++;
            }
        }
        if (!memcat_d_string(out, "...\n", 4))
            return 0;
        snippets++;
        // next is at least first + 1, so every round moves on.
        first = next;
    }
    return 1;
}

// Any byte that is not a letter ends a word, so "Don't stop" gives "don", "t" and "stop". Repeated
// words are kept as separate entries.
uint32_t split_conc_query_words(dd_string *out, const char *text)
{
    uint32_t added = 0;
    if (out == nullptr)
        return 0;
    clear_dd_string(out);
    if (text == nullptr)
        return 0;
    std::string word;
    // The loop has no end test because the terminator must pass through the body: it closes a word
    // that runs up to the end of the text before the function returns.
    for (const char *p = text;; p++) {
        if (*p != '\0' && is_letter(*p)) {
            word.push_back(lower(*p));
            continue;
        }
        if (!word.empty()) {
            // On a failed store the number of entries stored so far is returned, so the caller
            // works with a shorter list.
            if (!set_at_dd_string(out, added, word.c_str()))
                return added;
            added++;
            word.clear();
        }
        if (*p == '\0')
            return added;
    }
}

namespace {

// The index holding global document d and d's number there, or null past both.
// Zeroes what a document used of a scratch buffer: the whole capacity would cost the
// buffer's full size per returned document.
void zero_used(d_string *s)
{
    // The extra byte covers the terminator, and the minimum keeps the clearing inside the buffer.
    memset(s->buff, 0, std::min<uint64_t>(s->length + 1, s->capacity));
    s->length = 0;
}

// Rewrites *d to the number within the index it returns. With 100 documents in the main index,
// global 99 stays 99 there and global 120 becomes 20 in aux. aux itself is not checked for holding
// that many, which is left to the callers. A null main index counts as empty, so every number then
// goes to aux.
const qv_index *owner_of_doc(const qv_index *index, const qv_index *aux, uint32_t *d)
{
    const uint32_t n = index != nullptr && index->docs != nullptr ? index->docs->nb_docs : 0;
    if (*d < n)
        return index;
    if (aux == nullptr)
        return nullptr;
    *d -= n;
    return aux;
}

}  // namespace

// The text is cleared before anything can fail and its length is set only after a full read, so
// each failure after the null test leaves it empty.
int get_conc_text_qv_index(d_string *text, const qv_index *index, const qv_index *aux,
                           uint32_t d)
{
    if (text == nullptr)
        return 0;
    clear_d_string(text);
    const qv_index *from = owner_of_doc(index, aux, &d);
    // A document's end is the next document's start, so concpos needs an entry at d + 1 as well.
    // Ruling out UINT32_MAX first keeps d + 1 from wrapping to 0.
    if (from == nullptr || from->concpos == nullptr || from->conc_file == nullptr ||
        d >= UINT32_MAX || d + 1 >= from->concpos->size)
        return 0;
    const int64_t start = get_at_dl_tab(from->concpos, d);
    // With concpos holding 0, 40 and 95, document 1 is bytes 40 to 94, a length of 55. Document 2
    // was refused above, having no end entry.
    const int64_t end = get_at_dl_tab(from->concpos, d + 1);
    if (start < 0 || end <= start)
        return 0;   // a corrupt table gives no text rather than a wild read
    const uint64_t length = static_cast<uint64_t>(end - start);
    // Positioned reads: query threads share the file, never its position.
    const int fd = fileno(from->conc_file);
    struct stat st {};
    if (fstat(fd, &st) != 0 || static_cast<uint64_t>(end) > static_cast<uint64_t>(st.st_size))
        return 0;   // a span past the file would size the buffer from a corrupt table
    // One byte more than the text is needed for the terminator written below.
    if (text->capacity < length + 1 && !d_string_adjust_size(text, length + 100))
        return 0;
    // A short read may have filled part of the buffer, so the terminator goes back to the front.
    if (pread_qv_index_file(from->conc_file, static_cast<uint64_t>(start), text->buff, length) != length) {
        text->buff[0] = '\0';
        return 0;
    }
    text->buff[length] = '\0';
    text->length = length;
    return 1;
}

int get_info_text_qv_index(d_string *out, const qv_index *index, const qv_index *aux,
                           uint32_t d)
{
    if (out == nullptr)
        return 0;
    clear_d_string(out);
    const qv_index *from = owner_of_doc(index, aux, &d);
    if (from == nullptr)
        return 0;
    return get_string_info_qv_index_docs(out, from->docs, d);
}

int extract_info_docs_qv_index(dd_string *infos, const uint32_t *docs, uint32_t count,
                               const qv_index *index, const qv_index *aux, d_string *text)
{
    if (infos == nullptr || text == nullptr || (docs == nullptr && count > 0))
        return 0;
    for (uint32_t i = 0; i < count; i++) {
        // The result is ignored on purpose: a document without information still gets an empty
        // entry, which keeps entry i in step with docs[i].
        get_info_text_qv_index(text, index, aux, docs[i]);
        const int ok = set_at_dd_string_with_len(infos, i, text->buff, text->length);
        // Done before ok is tested, so the buffer goes back cleared on failure too.
        zero_used(text);
        if (!ok)
            return 0;
    }
    return 1;
}

int extract_concordance_docs_qv_index(dd_string *concs, const uint32_t *docs, uint32_t count,
                                      const char *query_text, const qv_index *index,
                                      const qv_index *aux, uint32_t width,
                                      uint32_t snippet_limit, d_string *text,
                                      d_string *conc, dd_string *words)
{
    if (concs == nullptr || text == nullptr || conc == nullptr || words == nullptr ||
        (docs == nullptr && count > 0))
        return 0;
    // The query is split once for all documents. word_list points into the entries of words, so
    // that table must stay unchanged until the loop ends.
    const uint32_t nb_words = split_conc_query_words(words, query_text);
    std::vector<const char *> word_list(nb_words);
    for (uint32_t w = 0; w < nb_words; w++) {
        const char *word = get_at_dd_string(words, w);
        // An empty string stands in for a missing entry; the match search skips it.
        word_list[w] = word != nullptr ? word : "";
    }
    for (uint32_t i = 0; i < count; i++) {
        // A document whose text cannot be read leaves length 0, which the extraction turns into an
        // empty concordance rather than a failure.
        get_conc_text_qv_index(text, index, aux, docs[i]);
        int ok = extract_concordance(conc, word_list.data(), nb_words, text->buff, text->length,
                                     width, snippet_limit);
        ok = ok && set_at_dd_string_with_len(concs, i, conc->buff, conc->length);
        zero_used(text);
        zero_used(conc);
        if (!ok)
            return 0;
    }
    return 1;
}

namespace {

// The result's returned internal ids as one array.
const uint32_t *result_docs(const query_result *result)
{
    // The callers read count entries through the raw pointer, so a table shorter than count is
    // refused here.
    if (result->docs == nullptr || result->docs->size < result->count)
        return nullptr;
    return reinterpret_cast<const uint32_t *>(get_pointer_dl_tab(result->docs));
}

}  // namespace

int extract_info_qv_index(query_result *result, const qv_index *index, const qv_index *aux,
                          int, const query_context *, query_engine *engine)
{
    if (result == nullptr || engine == nullptr)
        return 0;
    // Tested before the ids are fetched, because a result without documents may have no id table
    // and is still a success.
    if (result->count == 0)
        return 1;
    const uint32_t *docs = result_docs(result);
    if (docs == nullptr)
        return 0;
    return extract_info_docs_qv_index(result->infos, docs, result->count, index, aux,
                                      engine->text_buffer);
}

int extract_concordance_qv_index(query_result *result, const internal_bool_query *query,
                                 const qv_index *index, const qv_index *aux, int,
                                 const query_context *context, query_engine *engine)
{
    if (result == nullptr || engine == nullptr || context == nullptr)
        return 0;
    if (result->count == 0)
        return 1;
    const uint32_t *docs = result_docs(result);
    if (docs == nullptr)
        return 0;
    // Without a query text there are no words, and each returned document gets an empty
    // concordance.
    const char *text = query != nullptr && query->text != nullptr ? query->text->buff : "";
    return extract_concordance_docs_qv_index(result->concordances, docs, result->count, text,
                                             index, aux, context->concordance_width,
                                             context->concordance_limit, engine->text_buffer,
                                             engine->concordance_buffer,
                                             engine->concordance_words);
}

// ---------------------------------------------------------------- stop words

namespace {

// Lookups compare case exactly, which is why both "I" and "i" are listed; "The" is not found, so
// callers look words up in lower case.
const char *const STOP_WORDS[] = {
    "I", "a", "able", "about", "abroad", "across", "actually", "after", "again", "against",
    "ago", "ahead", "almost", "alone", "along", "already", "also", "although", "always", "am",
    "among", "an", "and", "another", "any", "apart", "are", "around", "as", "at", "available",
    "aware", "away", "badly", "barely", "be", "because", "before", "below", "between",
    "beyond", "big", "bigger", "biggest", "both", "but", "by", "can", "cannot", "certain",
    "certainly", "civil", "clearly", "closely", "completely", "could", "de", "deeply",
    "during", "each", "effectively", "either", "else", "elsewhere", "entirely", "especially",
    "eventually", "ever", "every", "everybody", "everyone", "everything", "exactly",
    "expensive", "extremely", "faster", "finally", "find", "for", "from", "fully",
    "generally", "had", "has", "have", "her", "herself", "him", "himself", "his", "however",
    "i", "in", "indeed", "instead", "into", "it", "itself", "largely", "likely", "mainly",
    "me", "merely", "more", "mostly", "much", "my", "myself", "nearly", "neither", "never",
    "newly", "non", "nor", "not", "obvious", "of", "often", "on", "only", "onto", "or",
    "other", "otherwise", "our", "overall", "overseas", "particularly", "partly", "per",
    "perhaps", "quite", "rather", "really", "roughly", "same", "should", "since", "slightly",
    "slowly", "some", "someone", "sometimes", "soon", "such", "sure", "than", "that", "the",
    "their", "there", "these", "them", "themselves", "therefore", "they", "this", "though",
    "through", "throughout", "thus", "to", "too", "toward", "under", "unless", "unlikely",
    "until", "up", "upon", "us", "usual", "usually", "various", "very", "was", "we", "weak",
    "were", "what", "whatever", "when", "where", "whether", "which", "who", "whom", "whose",
    "with", "would", "yet", "you", "younger", "your",
};
// Pins the size of the list: adding or removing a word stops the build until this number is
// changed too.
static_assert(sizeof(STOP_WORDS) / sizeof(STOP_WORDS[0]) == 194);

// Made once and never freed; published only when full, so a reader sees all or nothing.
std::atomic<hash_string *> hs_stop_words{nullptr};
// Spent even when the table could not be made, since the lambda then returns normally; a failed
// attempt is not repeated.
std::once_flag stop_words_once;

}  // namespace

// Callers arriving at the same time wait until the first has finished. A word looked up before
// that is simply not a stop word.
void create_stop_words_list()
{
    std::call_once(stop_words_once, [] {
        hash_string *table = init_hash_string(1000, 0);
        if (table == nullptr)
            return;   // already reported; no word is a stop word then
        for (const char *word : STOP_WORDS) {
            // A partly filled table is freed and never published, so the pointer stays null.
            if (add_elt_hash_string(table, word, 1) == HASH_STRING_ADD_FAILED) {
                free_hash_string(table);
                return;
            }
        }
        // Pairs with the acquire load in is_stop_word: a reader that sees the pointer also sees
        // the filled table.
        hs_stop_words.store(table, std::memory_order_release);
    });
}

int is_stop_word(const char *word)
{
    const hash_string *table = hs_stop_words.load(std::memory_order_acquire);
    if (table == nullptr || word == nullptr || *word == '\0')
        return 0;
    return get_info_hash_string(word, table) != QV_NONE ? 1 : 0;
}
