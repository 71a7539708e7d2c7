// The Vietnamese segmenter: record and files, the fewest-token segmentation of each chunk,
// the Unicode tokenizer shell of kind 329084798 and the tagging of a UTF-8 string.
#include "qvcjk/vietnamese/vietnamese_tkzo.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "qvcjk/chinese/chinese_utf8_lattice.h"
#include "qvcjk/u_htagger/u_htagger_result.h"
#include "qvcjk/u_segmenter_shell.h"
#include "qvfs/algo/fso_match.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_ustring.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/u_tokenizer.h"
#include "qvuni/utf_convert.h"
#include "zade/hash_string.h"
#include "zade/hash_string_io.h"

namespace {

const char kTruncated[] = "Truncated Vietnamese tokenizer file.";
// The tag that tag_string_o_vietnamese_tkzo gives to a word for which info_text finds no string,
// such as a run of bytes that no match covers.
const char kDefaultTag[] = "DEFAULT";
const char kUnknownVersion[] = "Unknown version";

// One automaton match inside a chunk: first and last are inclusive byte positions counted from the
// chunk's start, and value is the final state's type, which is the info number plus 1. A value of
// 5 therefore stands for info string 4, and 0 is not a valid type.
struct match {
    int32_t first;
    int32_t last;
    int32_t value;
};

// Lattice tables of one chunk, kept by the token data so that a long text allocates once.
struct lattice_scratch {
    std::string chunk;                // the chunk, NUL-terminated for the matcher
    dl_tab *positions = nullptr;
    dl_tab *values = nullptr;
    std::vector<match> matches;       // by first byte, matcher order kept within one
    // Holds 1 for each byte that lies inside at least one match of the chunk, whether or not that
    // match ends up on the chosen path. The merging of unmatched bytes looks at it.
    std::vector<uint8_t> covered;
    std::vector<int32_t> one_byte;    // info value of the one-byte edge at each position
    // The nodes of the lattice are the n + 1 byte boundaries of the chunk: dist[q] is the fewest
    // tokens that cover the first q bytes, pred[q] the boundary where the last of them starts, and
    // pred_info[q] the value of that edge.
    std::vector<int32_t> dist;
    std::vector<int32_t> pred;
    std::vector<int32_t> pred_info;
    // Boundaries of the chosen path from the chunk's end back to its start, without boundary 0.
    std::vector<int32_t> path;
    // Filled by parse_decomposition_chinese_utf8: lengths has the byte length of each part, and
    // parts has two entries for each part, the offset and the length of its tag within the info
    // string.
    std::vector<uint32_t> lengths;
    std::vector<uint32_t> parts;
    std::string tag;

    ~lattice_scratch()
    {
        free_dl_tab(positions);
        free_dl_tab(values);
    }
};

// A leading digit marks an info string as a compound description (part lengths with their tags)
// and not a plain tag. prepare_vietnamese_tkzo and segment_chunk must both decide by this same
// test, so that a description used for cutting has been parsed once before.
bool starts_with_digit(const char *info)
{
    return info != nullptr && info[0] >= '0' && info[0] <= '9';
}

// Turns the writer's result into a bool so that writes can be chained with && and stop at the
// first failure.
int write_int(FILE *file, int32_t value)
{
    return qv_write_int32_t(file, value) == 1;
}

// Bounds the number by nb_infos before the strings are touched. The QV_NONE mark of a word without
// info falls outside that range too, so callers get null for it and need no test of their own.
const char *info_text(const vietnamese_tkzo *t, int32_t number)
{
    if (t == nullptr || number < 0 || number >= t->nb_infos)
        return nullptr;
    return get_at_d_strings(nullptr, t->infos, static_cast<uint32_t>(number));
}

// Words of one compound match s..e (chunk bytes): false when the description does not fit
// the match, and the caller then gives the match whole.
bool add_compound(const vietnamese_tkzo *t, vietnamese_token_data *data, lattice_scratch &l, const char *info,
                  int32_t s, int32_t e, int32_t offset)
{
    const char *fault = parse_decomposition_chinese_utf8(info, l.lengths, l.parts);
    // Summed in 64 bits so that several large 32-bit lengths cannot wrap round to a small total
    // and pass the test below.
    uint64_t total = 0;
    for (uint32_t n : l.lengths)
        total += n;
    // The parts may cover less than the match, and the bytes left over then give no word, but they
    // may not run past it. For a match 4..9 the limit is 6 bytes: lengths 2 and 4 give the words
    // 4..5 and 6..9, while 2 and 5 are refused. A zero length would put a word's last byte before
    // its first.
    if (fault == nullptr && (total > static_cast<uint64_t>(e - s + 1) || l.lengths.empty() ||
                             std::find(l.lengths.begin(), l.lengths.end(), 0u) != l.lengths.end()))
        fault = "bad decomposition";
    if (fault != nullptr) {
        // Only a warning, since nothing has been added yet: the caller can still give out the
        // whole match under the number of its description string.
        QV_RAISE(QV_ERR_WARNING, "%s", fault);
        return false;
    }
    int32_t at = s;
    for (size_t k = 0; k < l.lengths.size(); k++) {
        l.tag.assign(info + l.parts[2 * k], l.parts[2 * k + 1]);
        // The part's tag text is turned back into an info number through the table that
        // prepare_vietnamese_tkzo builds, so a record has to be prepared before it segments. A tag
        // that is no info string by itself gives QV_NONE, and the word goes out without info.
        const uint32_t tag = get_info_hash_string(l.tag.c_str(), t->info_table);
        const int32_t len = static_cast<int32_t>(l.lengths[k]);
        if (add_word_vietnamese_token_data(data, offset + at, offset + at + len - 1, static_cast<int32_t>(tag)) == 0)
            return true;
        at += len;
    }
    return true;
}

// Steps of one chunk: matches, lattice, fewest-token path, words.
bool segment_chunk(const vietnamese_tkzo *t, vietnamese_token_data *data, lattice_scratch &l, const char *bytes,
                   int32_t n, int32_t offset)
{
    l.chunk.assign(bytes, static_cast<size_t>(n));
    l.matches.clear();
    l.covered.assign(static_cast<size_t>(n), 0);
    if (t->automaton != nullptr) {
        // The matcher leaves two entries in positions for match k, at 2k and 2k + 1, and one in
        // values at k.
        const uint32_t found = match_string_fso_with_info(l.positions, l.values, l.chunk.c_str(), t->automaton, MATCH_ALL);
        for (uint32_t k = 0; k < found; k++) {
            const int32_t first = get_at_dl_tab(l.positions, 2 * k);
            const int32_t last = get_at_dl_tab(l.positions, 2 * k + 1);
            // The test also keeps first and last usable as indexes into covered and the tables
            // below, which are sized by n.
            if (first < 0 || last < first || last >= n)   // anchor-only matches read no byte
                continue;
            l.matches.push_back({first, last, get_at_dl_tab(l.values, k)});
            std::fill(l.covered.begin() + first, l.covered.begin() + last + 1, 1);
        }
    }
    // The relaxation below walks the matches once with a single index, so they must be grouped by
    // first byte. The sort has to be stable because of two edges with the same ends the first one
    // met is kept.
    std::stable_sort(l.matches.begin(), l.matches.end(),
                     [](const match &a, const match &b) { return a.first < b.first; });
    const auto size = static_cast<size_t>(n) + 1;
    l.one_byte.assign(size, static_cast<int32_t>(QV_NONE));
    // One-byte matches are kept apart so that each position has exactly one one-byte edge, with
    // QV_NONE as its value when nothing matched there. These edges link each boundary to the next,
    // so the end of the chunk can be reached even without a single match.
    for (const match &m : l.matches)
        if (m.first == m.last)
            l.one_byte[static_cast<size_t>(m.first)] = m.value;   // a later one replaces an earlier
    // QV_NONE stands for "not reached yet" here, which works only while its int32_t value is
    // greater than any token count.
    l.dist.assign(size, static_cast<int32_t>(QV_NONE));
    l.pred.assign(size, -1);
    l.pred_info.assign(size, static_cast<int32_t>(QV_NONE));
    l.dist[0] = 0;
    // Every edge runs forward and costs 1: relaxing the positions in order settles each
    // before its targets and keeps, on equal counts, the lowest predecessor and the first
    // edge, as a search by distance with the lowest position first would.
    size_t next_match = 0;
    // Example with n = 3 and matches 0..1 and 1..2: boundary 1 costs 1, boundary 2 costs 1 through
    // the first match, and boundary 3 costs 2 from boundary 1. Position 2 offers boundary 3 at
    // cost 2 again, which is not lower, so the path is 0..0 and 1..2.
    for (int32_t p = 0; p < n; p++) {
        const int32_t d = l.dist[static_cast<size_t>(p)] + 1;
        auto relax = [&](int32_t q, int32_t info) {
            // The comparison must stay strict: with <= a later edge of equal cost would replace
            // the earlier one and change which segmentation wins.
            if (d < l.dist[static_cast<size_t>(q)]) {
                l.dist[static_cast<size_t>(q)] = d;
                l.pred[static_cast<size_t>(q)] = p;
                l.pred_info[static_cast<size_t>(q)] = info;
            }
        };
        relax(p + 1, l.one_byte[static_cast<size_t>(p)]);
        // Matches of one byte are stepped over here, since one_byte has already taken them.
        // next_match only moves forward, so each match is visited once in the whole chunk.
        for (; next_match < l.matches.size() && l.matches[next_match].first == p; next_match++)
            if (l.matches[next_match].last > p)
                relax(l.matches[next_match].last + 1, l.matches[next_match].value);
    }
    l.path.clear();
    // A predecessor is smaller than its boundary, so the walk reaches 0. It gathers the boundaries
    // from right to left, and the next loop reads them backwards to add the words in text order.
    for (int32_t q = n; q > 0; q = l.pred[static_cast<size_t>(q)])
        l.path.push_back(q);
    for (size_t k = l.path.size(); k-- > 0;) {
        const int32_t q = l.path[k];
        const int32_t s = l.pred[static_cast<size_t>(q)];
        const int32_t e = q - 1;
        int32_t value = l.pred_info[static_cast<size_t>(q)];
        // Valid types run from 1 to nb_infos, because the final states carry the info number plus
        // 1.
        if (value != static_cast<int32_t>(QV_NONE) && (value <= 0 || value > t->nb_infos)) {
            // The automaton and the info strings disagree: the span goes out unsegmented.
            // It stays a word of its own, never merged into the uncovered bytes before it.
            QV_RAISE(QV_ERR_WARNING, "%s", value == 0 ? "final_type must be non-zero" : "Error in type");
            if (add_word_vietnamese_token_data(data, offset + s, offset + e, static_cast<int32_t>(QV_NONE)) == 0)
                return false;
            continue;
        }
        if (value == static_cast<int32_t>(QV_NONE)) {
            // Unmatched bytes are joined into one word, which also keeps the bytes of an unlisted
            // UTF-8 character together. With bytes 3, 4 and 5 uncovered, byte 3 opens a word and
            // bytes 4 and 5 move its last byte to 5. An uncovered byte before s must itself have
            // been such an edge, so the last word added ends at s - 1. The test on s stops a join
            // across chunks.
            if (data->nb_words > 0 && s > 0 && l.covered[static_cast<size_t>(s - 1)] == 0) {
                set_at_dl_tab(data->lasts, static_cast<uint32_t>(data->nb_words - 1), offset + e);
                continue;
            }
            if (add_word_vietnamese_token_data(data, offset + s, offset + e, static_cast<int32_t>(QV_NONE)) == 0)
                return false;
            continue;
        }
        const char *info = info_text(t, value - 1);
        // When the description does not fit, control falls through and the match is added as one
        // plain word.
        if (starts_with_digit(info) && add_compound(t, data, l, info, s, e, offset))
            continue;
        // A space matched as a token of its own takes its place in the path, where it counts as
        // one token, but gives no word.
        if (s == e && bytes[s] == ' ')
            continue;
        // Back from the final type to the info number: type 1 is info string 0.
        if (add_word_vietnamese_token_data(data, offset + s, offset + e, value - 1) == 0)
            return false;
    }
    return true;
}

// The lattice tables hang on the token data and not on the tokenizer, which stays const while it
// segments. They are made at the first segmentation, and data->scratch is set only when both
// tables exist, so a later call cannot find a half-made one.
lattice_scratch *scratch_of(vietnamese_token_data *data)
{
    if (data->scratch == nullptr) {
        auto *l = new (std::nothrow) lattice_scratch();
        if (l == nullptr)
            return nullptr;
        l->positions = init_dl_tab(64);
        l->values = init_dl_tab(32);
        if (l->positions == nullptr || l->values == nullptr) {
            delete l;
            return nullptr;
        }
        data->scratch = l;
    }
    return static_cast<lattice_scratch *>(data->scratch);
}

// Such a byte ends a chunk only when a space follows it, which segment_vietnamese_tkzo checks.
bool chunk_end(char c)
{
    return c == '!' || c == '.' || c == '?';
}

}  // namespace

// The three parts are made first and tested together, so one failure path releases whatever was
// obtained.
vietnamese_utoken_data *init_vietnamese_utoken_data()
{
    auto *d = static_cast<vietnamese_utoken_data *>(qv_alloc0(sizeof(vietnamese_utoken_data)));
    if (d == nullptr)
        return nullptr;
    d->utf8 = init_d_string(100);
    d->map = init_dl_tab(100);
    d->words = init_vietnamese_token_data();
    if (d->utf8 == nullptr || d->map == nullptr || d->words == nullptr) {
        free_d_string(d->utf8);
        free_dl_tab(d->map);
        free_vietnamese_token_data(d->words);
        qv_free(d);
        return nullptr;
    }
    return d;
}

// The map is left as it is: first_token_u_tokenizer_o_vietnamese_tkzo hands it to the conversion
// right after this call, and its entries are read only at the positions of the words.
void clear_vietnamese_utoken_data(vietnamese_utoken_data *d)
{
    if (d == nullptr)
        return;
    clear_d_string(d->utf8);
    clear_vietnamese_token_data(d->words);
}

void free_vietnamese_utoken_data(vietnamese_utoken_data *d)
{
    if (d == nullptr)
        return;
    free_d_string(d->utf8);
    free_dl_tab(d->map);
    free_vietnamese_token_data(d->words);
    qv_free(d);
}

namespace {

// Shared by the first and the next token: takes the word under the cursor, turns its byte ends
// into UTF-16 unit positions through the map, and copies those units from the caller's text. If
// the word's end bytes map to units 2 and 4, the token is units 2..4. Null means no word is left
// or a copy failed.
utoken *fill_utoken(const vietnamese_tkzo *t, utoken *token, const uint16_t *text)
{
    auto *d = static_cast<vietnamese_utoken_data *>(token->data);
    vietnamese_token_data *w = d->words;
    if (w->cursor >= static_cast<uint32_t>(w->nb_words))
        return nullptr;
    const int32_t first = get_at_dl_tab(w->firsts, w->cursor);
    const int32_t last = get_at_dl_tab(w->lasts, w->cursor);
    const int32_t info = get_at_dl_tab(w->infos, w->cursor);
    const int32_t start = get_at_dl_tab(d->map, static_cast<uint32_t>(first));
    int32_t end = get_at_dl_tab(d->map, static_cast<uint32_t>(last));
    // A character outside the BMP is two units for one UTF-8 sequence: keep the pair whole.
    if (text[end] >= 0xD800 && text[end] < 0xDC00 && text[end + 1] >= 0xDC00 && text[end + 1] < 0xE000)
        end++;
    clear_d_ustring(token->text);
    for (int32_t k = start; k <= end; k++)
        if (d_ustring_add_char(token->text, text[k]) == 0)
            return nullptr;
    // A word without info gets an empty info text, while its type below still carries the QV_NONE
    // mark.
    const char *info_string = info_text(t, info);
    if (utf8_to_ucs2_d_ustring(token->info, info_string != nullptr ? info_string : "") == nullptr)
        return nullptr;
    token->start = start;
    token->end = end;
    token->type = info;
    // The cursor moves only after all copies have succeeded, so a failed call does not skip the
    // word.
    w->cursor++;
    return token;
}

}  // namespace

// ---------------------------------------------------------------- life cycle
vietnamese_tkzo *init_vietnamese_tkzo()
{
    // Zeroed memory gives use count 0, owner 0, no automaton and in_region 0. The small table made
    // here is only a placeholder that prepare_vietnamese_tkzo replaces.
    auto *t = static_cast<vietnamese_tkzo *>(qv_alloc0(sizeof(vietnamese_tkzo)));
    if (t == nullptr)
        return nullptr;
    t->infos = init_d_strings(100);
    t->info_table = init_hash_string(16, 0);
    if (t->infos == nullptr || t->info_table == nullptr) {
        rm_d_strings(t->infos, 0);
        free_hash_string(t->info_table);
        qv_free(t);
        return nullptr;
    }
    return t;
}

// A call with another owner does nothing. Counts 0 and 1 both mean the last use: a record with
// count 2 survives one call and is released by the second.
void rm_vietnamese_tkzo(vietnamese_tkzo *t, int32_t owner)
{
    if (t == nullptr || t->owner != owner)
        return;
    if (t->count >= 2) {
        t->count--;
        return;
    }
    // The info table goes first because it is released for a record in a region as well, whose
    // strings, automaton and own memory are left to the region.
    free_hash_string(t->info_table);
    if (t->in_region != 0)
        return;
    rm_fsobject(t->automaton);
    // Strings rebuilt over a memory image (owner -1) have a release function of their own; those
    // built or read normally go through rm_d_strings.
    if (owner == -1)
        free_offset_pointers_d_strings(t->infos);
    else
        rm_d_strings(t->infos, owner);
    qv_free(t);
}

// Checks the record and builds the table from tag text to info number. Call it once infos,
// nb_infos and automaton are set and before anything is segmented. The new table replaces the old
// one only at the end, so a failure leaves the record as it was.
int prepare_vietnamese_tkzo(vietnamese_tkzo *t)
{
    if (t == nullptr || t->infos == nullptr)
        return 0;
    // An automaton needs at least one info string, since its types start at 1. No infos and no
    // automaton together are accepted: the segmenter then joins all bytes of a chunk into one
    // word.
    if (t->nb_infos <= 0 && t->automaton != nullptr) {
        QV_RAISE(QV_ERR_ERROR, "num must be non-zero");
        return 0;
    }
    // In a record read from a file the count is stored separately from the strings, so it is
    // compared with the number really held. The test for a negative count has to come before the
    // cast to unsigned.
    if (t->nb_infos < 0 || static_cast<uint32_t>(t->nb_infos) > get_nb_strings_d_strings(t->infos)) {
        QV_RAISE(QV_ERR_ERROR, "Error in type");
        return 0;
    }
    std::vector<uint32_t> lengths;
    std::vector<uint32_t> parts;
    // Twice the number of infos plus 16, so 100 infos ask for a size of 216.
    hash_string *table = init_hash_string(2 * static_cast<uint32_t>(t->nb_infos) + 16, 0);
    if (table == nullptr)
        return 0;
    // The vectors may throw while they grow, and the table is a plain pointer that nothing would
    // release on the way out, so the exception is caught here.
    try {
        for (int32_t i = 0; i < t->nb_infos; i++) {
            const char *info = get_at_d_strings(nullptr, t->infos, static_cast<uint32_t>(i));
            if (starts_with_digit(info)) {
                // Parsing each description now refuses a malformed one when the tokenizer is built
                // or read. Whether the lengths fit a match can be checked only in add_compound,
                // where the match is known.
                const char *fault = parse_decomposition_chinese_utf8(info, lengths, parts);
                if (fault == nullptr && std::find(lengths.begin(), lengths.end(), 0u) != lengths.end())
                    fault = "num must be non-zero";   // an empty part
                if (fault != nullptr) {
                    QV_RAISE(QV_ERR_ERROR, "%s", fault);
                    free_hash_string(table);
                    return 0;
                }
            }
            // The first string of a tag names it.
            if (info != nullptr && *info != '\0' && get_info_hash_string(info, table) == QV_NONE &&
                add_elt_hash_string(table, info, static_cast<uint32_t>(i)) == HASH_STRING_ADD_FAILED) {
                free_hash_string(table);
                return 0;
            }
        }
    } catch (const std::bad_alloc &) {
        free_hash_string(table);
        return 0;
    }
    free_hash_string(t->info_table);
    t->info_table = table;
    return 1;
}

// Numbers above INT32_MAX are turned away before the cast to the signed parameter.
const char *get_info_vietnamese_tkzo(const vietnamese_tkzo *t, uint32_t info)
{
    return info > INT32_MAX ? nullptr : info_text(t, static_cast<int32_t>(info));
}

const char *get_info_o_vietnamese_tkzo(const u_tokenizer_o *tokenizer, uint32_t info)
{
    return get_info_vietnamese_tkzo(get_vietnamese_tkzo(tokenizer), info);
}

// ---------------------------------------------------------------- files
int write_vietnamese_tkzo(FILE *file, const vietnamese_tkzo *t)
{
    // A tokenizer without an automaton can be built but not written, because read_vietnamese_tkzo
    // demands one.
    if (file == nullptr || t == nullptr || t->automaton == nullptr || t->infos == nullptr)
        return 0;
    // The order is the file format: version, number of infos, strings, automaton, tag table.
    // read_vietnamese_tkzo takes them in the same order, so a change here needs the same change
    // there and a new version.
    return write_int(file, VIETNAMESE_TKZO_VERSION) && write_int(file, t->nb_infos) &&
           write_d_strings(file, t->infos) == 1 && write_fsobject(t->automaton, file) == 1 &&
           write_hash_string(file, t->info_table) == 1;
}

vietnamese_tkzo *read_vietnamese_tkzo(FILE *file)
{
    if (file == nullptr)
        return nullptr;
    int32_t version = 0;
    if (qv_try_read_int32_t(file, &version) == 0) {
        QV_RAISE(QV_ERR_ERROR, "%s", kTruncated);
        return nullptr;
    }
    if (version != VIETNAMESE_TKZO_VERSION) {
        QV_RAISE(QV_ERR_ERROR, "%s", kUnknownVersion);
        return nullptr;
    }
    int32_t count = 0;
    if (qv_try_read_int32_t(file, &count) == 0) {
        QV_RAISE(QV_ERR_ERROR, "%s", kTruncated);
        return nullptr;
    }
    vietnamese_tkzo *t = init_vietnamese_tkzo();
    if (t == nullptr)
        return nullptr;
    // Stored unchecked; prepare_vietnamese_tkzo below compares it with the strings that were read.
    t->nb_infos = count;
    if (read_d_strings(t->infos, file) == nullptr || (t->automaton = read_fsobject(file)) == nullptr) {
        rm_vietnamese_tkzo(t, 0);
        return nullptr;
    }
    // The stored table is read past and built again from the strings: a damaged file's table
    // could disagree with them, and one built here is sized from the infos and checks every
    // compound description.
    hash_string *stored = read_hash_string(file);
    // The stored table is not used, but it must still be readable: a file that breaks off inside
    // it is refused.
    if (stored == nullptr || prepare_vietnamese_tkzo(t) == 0) {
        free_hash_string(stored);
        rm_vietnamese_tkzo(t, 0);
        return nullptr;
    }
    free_hash_string(stored);
    return t;
}

// A path that cannot be opened gives null without raising anything, unlike save_file, which
// reports it.
vietnamese_tkzo *load_vietnamese_tkzo(const char *path)
{
    FILE *file = path != nullptr ? fopen(path, "rb") : nullptr;
    if (file == nullptr)
        return nullptr;
    vietnamese_tkzo *t = read_vietnamese_tkzo(file);
    p_fclose(file);
    return t;
}

namespace {

// Opens the path, lets write fill the file and closes it. Opening with "wb" empties an existing
// file at once, so a failed save does not keep the earlier content.
template <typename Write> int save_file(const char *path, Write write)
{
    FILE *file = path != nullptr ? fopen(path, "wb") : nullptr;
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file for writing\n", path != nullptr ? path : "(null)");
        return 0;
    }
    int ok = write(file);
    // Buffered bytes may reach the disk only at the close, so a failing close counts as a write
    // error.
    if (p_fclose(file) != 0)
        ok = 0;
    if (!ok) {
        QV_RAISE(QV_ERR_ERROR, "%s: write error\n", path);
        // Removed after the close, so that no partial file stays behind to be loaded later.
        remove(path);
    }
    return ok;
}

}  // namespace

int save_vietnamese_tkzo(const char *path, const vietnamese_tkzo *t)
{
    return save_file(path, [t](FILE *f) { return write_vietnamese_tkzo(f, t); });
}

// The kind tag is written here and once more by the write function, so the file begins with it
// twice. read_u_tokenizer_o_vietnamese_tkzo takes only one of them: the first has to be consumed
// before it is called.
int save_u_tokenizer_o_vietnamese_tkzo(const char *path, const u_tokenizer_o *tokenizer)
{
    return save_file(path, [tokenizer](FILE *f) {
        return static_cast<int>(get_vietnamese_tkzo(tokenizer) != nullptr &&
                                write_int(f, static_cast<int32_t>(VIETNAMESE_TKZO_UTAG)) &&
                                write_u_tokenizer_o_vietnamese_tkzo(f, const_cast<u_tokenizer_o *>(tokenizer)) == 1);
    });
}

// ---------------------------------------------------------------- segmentation
vietnamese_token_data *init_vietnamese_token_data()
{
    auto *d = static_cast<vietnamese_token_data *>(qv_alloc0(sizeof(vietnamese_token_data)));
    if (d == nullptr)
        return nullptr;
    d->firsts = init_dl_tab(100);
    d->lasts = init_dl_tab(100);
    d->infos = init_dl_tab(100);
    if (d->firsts == nullptr || d->lasts == nullptr || d->infos == nullptr) {
        free_vietnamese_token_data(d);
        return nullptr;
    }
    return d;
}

// Only the counters are reset. The tables keep their room and old entries, which nb_words hides,
// and the lattice scratch stays for the next text.
void clear_vietnamese_token_data(vietnamese_token_data *data)
{
    if (data == nullptr)
        return;
    data->nb_words = 0;
    data->cursor = 0;
}

// Appends one word with inclusive text positions. nb_words is raised last, so a word whose three
// entries could not all be stored does not count.
int add_word_vietnamese_token_data(vietnamese_token_data *data, int32_t first, int32_t last, int32_t info)
{
    const auto n = static_cast<uint32_t>(data->nb_words);
    if (set_at_dl_tab(data->firsts, n, first) == nullptr || set_at_dl_tab(data->lasts, n, last) == nullptr ||
        set_at_dl_tab(data->infos, n, info) == nullptr)
        return 0;
    data->nb_words++;
    return 1;
}

void free_vietnamese_token_data(vietnamese_token_data *data)
{
    if (data == nullptr)
        return;
    free_dl_tab(data->firsts);
    free_dl_tab(data->lasts);
    free_dl_tab(data->infos);
    // The field is untyped in the record, so the cast is what makes the destructor run and release
    // the lattice tables.
    delete static_cast<lattice_scratch *>(data->scratch);
    qv_free(data);
}

// Copies the words and the cursor but not the scratch, so the copy goes on from the same token and
// makes lattice tables of its own if it segments. After a failure the destination holds the words
// copied so far, with its cursor at 0.
int cp_vietnamese_token_data(vietnamese_token_data *destination, const vietnamese_token_data *source)
{
    if (destination == nullptr || source == nullptr)
        return 0;
    clear_vietnamese_token_data(destination);
    for (uint32_t k = 0; k < static_cast<uint32_t>(source->nb_words); k++)
        if (add_word_vietnamese_token_data(destination, get_at_dl_tab(source->firsts, k),
                                           get_at_dl_tab(source->lasts, k), get_at_dl_tab(source->infos, k)) == 0)
            return 0;
    destination->cursor = source->cursor;
    return 1;
}

// Cuts the whole text into words held by data and returns their number. The text is handled in
// chunks that end at '!', '.' or '?' before a space, so no match crosses such a place. "Hi. Yes"
// gives the chunks 0..2 and 3..6, the space going to the second, while "3.5" stays whole.
uint32_t segment_vietnamese_tkzo(const vietnamese_tkzo *t, vietnamese_token_data *data, const char *text,
                                 uint64_t length)
{
    if (data == nullptr)
        return 0;
    clear_vietnamese_token_data(data);
    // Word positions are kept as int32_t, which limits the length.
    if (t == nullptr || text == nullptr || length == 0 || length > INT32_MAX)
        return 0;
    lattice_scratch *l = scratch_of(data);
    if (l == nullptr)
        return 0;
    const auto n = static_cast<int32_t>(length);
    try {
        int32_t from = 0;
        while (from < n) {
            int32_t last = from;
            // Stopping at n - 1 keeps text[last + 1] inside the text and lets the final chunk take
            // everything that remains.
            while (last < n - 1 && !(chunk_end(text[last]) && text[last + 1] == ' '))
                last++;
            // The start of the chunk is passed as the offset, which turns chunk positions into
            // text positions.
            if (!segment_chunk(t, data, *l, text + from, last - from + 1, from))
                break;
            from = last + 1;
        }
    } catch (const std::bad_alloc &) {
        // Running out of memory ends the segmentation early; the words already added stay and are
        // counted.
        return static_cast<uint32_t>(data->nb_words);
    }
    return static_cast<uint32_t>(data->nb_words);
}

// ---------------------------------------------------------------- Unicode tokenizer shell
vietnamese_tkzo *get_vietnamese_tkzo(const u_tokenizer_o *tokenizer)
{
    return body_of_u_tokenizer_o<vietnamese_tkzo>(tokenizer, static_cast<int32_t>(VIETNAMESE_TKZO_UTAG));
}

// All the work is done here: the text is converted to UTF-8 with a map from bytes to units, and
// segmented in full. The later calls only step through the stored words, so this must come first
// for each text.
utoken *first_token_u_tokenizer_o_vietnamese_tkzo(u_tokenizer_o *tokenizer, utoken *token, const uint16_t *text)
{
    const vietnamese_tkzo *t = get_vietnamese_tkzo(tokenizer);
    if (t == nullptr || token == nullptr || token->data == nullptr || text == nullptr)
        return nullptr;
    auto *d = static_cast<vietnamese_utoken_data *>(token->data);
    clear_vietnamese_utoken_data(d);
    if (ucs2_to_utf8_map_d_string(d->map, d->utf8, text) == nullptr)
        return nullptr;
    const char *bytes = get_buff_d_string(d->utf8);
    if (segment_vietnamese_tkzo(t, d->words, bytes, strlen(bytes)) == 0)
        return nullptr;
    return fill_utoken(t, token, text);
}

// The text must be the one given to the first call, since the stored positions are used to copy
// units from it. The three unnamed numbers belong to the slot's signature and are not used.
utoken *next_token_u_tokenizer_o_vietnamese_tkzo(u_tokenizer_o *tokenizer, utoken *token, const uint16_t *text,
                                                 int32_t, int32_t, int32_t)
{
    const vietnamese_tkzo *t = get_vietnamese_tkzo(tokenizer);
    if (t == nullptr || token == nullptr || token->data == nullptr || text == nullptr)
        return nullptr;
    return fill_utoken(t, token, text);
}

// Three numbers precede the body: the Unicode kind tag, the byte tokenizer's tag and the number 1.
// The reader checks all three before it reads the body.
int write_u_tokenizer_o_vietnamese_tkzo(FILE *file, u_tokenizer_o *tokenizer)
{
    const vietnamese_tkzo *t = get_vietnamese_tkzo(tokenizer);
    return t != nullptr && write_int(file, static_cast<int32_t>(VIETNAMESE_TKZO_UTAG)) &&
           write_int(file, static_cast<int32_t>(VIETNAMESE_TKZO_TAG)) && write_int(file, 1) &&
           write_vietnamese_tkzo(file, t) == 1;
}

u_tokenizer_o *read_u_tokenizer_o_vietnamese_tkzo(FILE *file)
{
    int32_t utag = 0;
    int32_t tag = 0;
    int32_t one = 0;
    if (qv_try_read_int32_t(file, &utag) == 0 || qv_try_read_int32_t(file, &tag) == 0 ||
        qv_try_read_int32_t(file, &one) == 0) {
        QV_RAISE(QV_ERR_ERROR, "%s", kTruncated);
        return nullptr;
    }
    if (utag != static_cast<int32_t>(VIETNAMESE_TKZO_UTAG) || tag != static_cast<int32_t>(VIETNAMESE_TKZO_TAG)) {
        QV_RAISE(QV_ERR_ERROR, "tkzo type not supported.\n");
        return nullptr;
    }
    if (one != 1) {
        QV_RAISE(QV_ERR_ERROR, "%s", kUnknownVersion);
        return nullptr;
    }
    // The body reader has reported why it gave none.
    return shell_of_read_body(read_vietnamese_tkzo(file), init_u_tokenizer_o_vietnamese_tkzo,
                              [](vietnamese_tkzo *t) { rm_vietnamese_tkzo(t, 0); });
}

void rm_u_tokenizer_o_vietnamese_tkzo(u_tokenizer_o *tokenizer, int32_t owner)
{
    // The body is released with its own owner value, because rm_vietnamese_tkzo ignores a call
    // whose owner does not match the record's.
    rm_u_tokenizer_o_body<vietnamese_tkzo>(tokenizer, owner, [](vietnamese_tkzo *t) {
        if (t != nullptr)
            rm_vietnamese_tkzo(t, t->owner);
    });
}

utoken *get_token_u_tokenizer_o_vietnamese_tkzo(u_tokenizer_o *)
{
    return init_utoken_with_data(init_vietnamese_utoken_data);
}

void rm_token_u_tokenizer_o_vietnamese_tkzo(u_tokenizer_o *, utoken *token, int32_t owner)
{
    rm_utoken_with_data<vietnamese_utoken_data>(token, owner, free_vietnamese_utoken_data);
}

// Copies the token together with its segmentation, so that the copy can go on with the next token
// apart from the source. Data the destination already has is reused.
void cp_token_u_tokenizer_o_vietnamese_tkzo(utoken *destination, const utoken *source)
{
    if (destination == nullptr || source == nullptr || cp_utoken(destination, source) == 0)
        return;
    destination->type = source->type;
    if (source->data == nullptr)
        return;
    if (destination->data == nullptr && (destination->data = init_vietnamese_utoken_data()) == nullptr)
        return;
    const auto *from = static_cast<const vietnamese_utoken_data *>(source->data);
    auto *to = static_cast<vietnamese_utoken_data *>(destination->data);
    const char *bytes = get_buff_d_string(from->utf8);
    const auto length = static_cast<uint32_t>(strlen(bytes));
    if (memcpy_d_string(to->utf8, bytes, length) == 0)
        return;
    // The map has one entry for each UTF-8 byte, so the length of the converted text is also the
    // number of entries to copy.
    for (uint32_t k = 0; k < length; k++)
        if (set_at_dl_tab(to->map, k, get_at_dl_tab(from->map, k)) == nullptr)
            return;
    cp_vietnamese_token_data(to->words, from->words);
}

u_tokenizer_o *init_u_tokenizer_o_vietnamese_tkzo(vietnamese_tkzo *t)
{
    // The read slot stays empty: reading goes through the row returned by
    // vietnamese_tkzo_segmenter_kind, whose reader makes the shell itself.
    return init_u_tokenizer_o_of(static_cast<int32_t>(VIETNAMESE_TKZO_UTAG), t,
                                 u_tokenizer_o_slots{
                                     .first_token = first_token_u_tokenizer_o_vietnamese_tkzo,
                                     .next_token = next_token_u_tokenizer_o_vietnamese_tkzo,
                                     .write = write_u_tokenizer_o_vietnamese_tkzo,
                                     .read = nullptr,
                                     .rm = rm_u_tokenizer_o_vietnamese_tkzo,
                                     .getToken = get_token_u_tokenizer_o_vietnamese_tkzo,
                                     .rmToken = rm_token_u_tokenizer_o_vietnamese_tkzo,
                                     .cpToken = cp_token_u_tokenizer_o_vietnamese_tkzo,
                                 });
}

// Segments the UTF-8 text directly, without the UTF-16 detour of the token slots, so starts and
// ends are byte positions, ends inclusive. The earlier content of the result is dropped first.
uint32_t tag_string_o_vietnamese_tkzo(u_htagger_result *result, const char *text, u_tokenizer_o *tokenizer)
{
    const vietnamese_tkzo *t = get_vietnamese_tkzo(tokenizer);
    if (result == nullptr || text == nullptr || t == nullptr)
        return 0;
    result->direct = 1;
    result->nb_words = 0;
    clear_d_strings(result->direct_words);
    clear_d_strings(result->direct_tags);
    vietnamese_token_data *data = init_vietnamese_token_data();
    if (data == nullptr)
        return 0;
    const uint32_t n = segment_vietnamese_tkzo(t, data, text, strlen(text));
    uint32_t done = 0;
    std::string tag;
    for (; done < n; done++) {
        const int32_t first = get_at_dl_tab(data->firsts, done);
        const int32_t last = get_at_dl_tab(data->lasts, done);
        const char *info = info_text(t, get_at_dl_tab(data->infos, done));
        // A word with several tags has them joined by ',', and only the first is given out: "N,V"
        // yields "N".
        if (info == nullptr)
            tag.assign(kDefaultTag);
        else
            tag.assign(info, strcspn(info, ","));
        // A failure leaves the loop before done is raised, so nb_words counts only words whose
        // text, tag and both positions were stored.
        if (d_strings_add_str_with_length(result->direct_words, text + first,
                                          static_cast<uint32_t>(last - first + 1)) == 0 ||
            d_strings_add_str(result->direct_tags, tag.c_str()) == 0 ||
            set_at_dl_tab(result->starts, done, first) == nullptr || set_at_dl_tab(result->ends, done, last) == nullptr)
            break;
    }
    free_vietnamese_token_data(data);
    result->nb_words = static_cast<int32_t>(done);
    return done;
}

const u_segmenter_kind &vietnamese_tkzo_segmenter_kind()
{
    static const u_segmenter_kind kind{VIETNAMESE_TKZO_UTAG, "vietnamese_tkzo", read_u_tokenizer_o_vietnamese_tkzo,
                                       nullptr};
    return kind;
}

// ---------------------------------------------------------------- byte tokenizer kind

token *next_token_vietnamese_tkzo(const vietnamese_tkzo *, token *t, const char *text)
{
    // The tokenizer is not needed here, as first_token_vietnamese_tkzo has already left all the
    // words in the token's data. A null result is the end of the words or a failed copy.
    if (t == nullptr || t->kind_data == nullptr || text == nullptr)
        return nullptr;
    auto *d = static_cast<vietnamese_token_data *>(t->kind_data);
    if (d->cursor >= static_cast<uint32_t>(d->nb_words))
        return nullptr;
    const int32_t first = get_at_dl_tab(d->firsts, d->cursor);
    const int32_t last = get_at_dl_tab(d->lasts, d->cursor);
    if (memcpy_d_string(t->text, text + first, static_cast<uint64_t>(last - first + 1)) == 0)
        return nullptr;
    t->start = first;
    t->end = last;
    // The info number, or QV_NONE for a word without info; get_info_tkzo_o_vietnamese_tkzo turns
    // it into its string.
    t->type = get_at_dl_tab(d->infos, d->cursor);
    d->cursor++;
    return t;
}

token *first_token_vietnamese_tkzo(const vietnamese_tkzo *v, token *t, const char *text)
{
    if (v == nullptr || t == nullptr || t->kind_data == nullptr || text == nullptr)
        return nullptr;
    auto *d = static_cast<vietnamese_token_data *>(t->kind_data);
    // Segmenting clears the data and puts the cursor back to 0, so the same token can be used for
    // one text after another.
    if (segment_vietnamese_tkzo(v, d, text, strlen(text)) == 0)
        return nullptr;
    return next_token_vietnamese_tkzo(v, t, text);
}

token *first_token_tokenizer_o_vietnamese_tkzo(tokenizer_o *tk, token *t, const char *text)
{
    return first_token_vietnamese_tkzo(get_vietnamese_tkzo_o(tk), t, text);
}

token *next_token_tokenizer_o_vietnamese_tkzo(tokenizer_o *tk, token *t, const char *text)
{
    return next_token_vietnamese_tkzo(get_vietnamese_tkzo_o(tk), t, text);
}

int write_tokenizer_o_vietnamese_tkzo(tokenizer_o *tk, FILE *file)
{
    const vietnamese_tkzo *v = get_vietnamese_tkzo_o(tk);
    // The tag comes first, then the number 1 and the body. The read slot starts at the number 1,
    // so the tag must be consumed before it is called.
    return v != nullptr && write_int(file, static_cast<int32_t>(VIETNAMESE_TKZO_TAG)) && write_int(file, 1) &&
           write_vietnamese_tkzo(file, v) == 1;
}

void *read_tokenizer_o_vietnamese_tkzo(tokenizer_o *tk, FILE *file)
{
    tk->kind = VIETNAMESE_TKZO_TAG;
    int32_t one = 0;
    if (qv_try_read_int32_t(file, &one) == 0) {
        QV_RAISE(QV_ERR_ERROR, "%s", kTruncated);
        return nullptr;
    }
    if (one != 1) {
        QV_RAISE(QV_ERR_ERROR, "%s", kUnknownVersion);
        return nullptr;
    }
    vietnamese_tkzo *v = read_vietnamese_tkzo(file);   // has reported why it gave none
    if (v == nullptr)
        return nullptr;
    // The old record is released only after the new one has been read, so a failed read leaves the
    // shell with the object it had.
    rm_vietnamese_tkzo(static_cast<vietnamese_tkzo *>(tk->object), 0);
    tk->object = v;
    return v;
}

int assert_tokenizer_o_vietnamese_tkzo(tokenizer_o *)
{
    return 0;
}

// Vietnamese words keep their case: neither a case semantic nor a case mapping.
case_semantic *case_semantic_tokenizer_o_vietnamese_tkzo(tokenizer_o *)
{
    return nullptr;
}

case_mapping *case_mapping_tokenizer_o_vietnamese_tkzo(tokenizer_o *)
{
    return nullptr;
}

void rm_tokenizer_o_vietnamese_tkzo(tokenizer_o *tk, int32_t owner)
{
    if (tk == nullptr || tk->owner != owner)
        return;
    // This counts the uses of the shell. The record has a count of its own and loses one use only
    // when the shell goes.
    if (tk->count > 1) {
        tk->count--;
        return;
    }
    auto *v = static_cast<vietnamese_tkzo *>(tk->object);
    if (v != nullptr)
        rm_vietnamese_tkzo(v, v->owner);
    qv_free(tk);
}

token *get_token_tokenizer_o_vietnamese_tkzo(tokenizer_o *)
{
    return init_token_with_kind_data(init_vietnamese_token_data);
}

void rm_token_tokenizer_o_vietnamese_tkzo(tokenizer_o *, token *t, int32_t owner)
{
    rm_token_with_kind_data(t, owner, free_vietnamese_token_data);
}

// The words and the cursor are copied along with the token, so both tokens can go on through the
// same text independently.
void cp_token_tokenizer_o_vietnamese_tkzo(tokenizer_o *, token *destination, const token *source)
{
    if (destination == nullptr || source == nullptr || cp_token(destination, source) == 0)
        return;
    destination->type = source->type;
    if (source->kind_data == nullptr)
        return;
    if (destination->kind_data == nullptr && (destination->kind_data = init_vietnamese_token_data()) == nullptr)
        return;
    cp_vietnamese_token_data(static_cast<vietnamese_token_data *>(destination->kind_data),
                             static_cast<const vietnamese_token_data *>(source->kind_data));
}

// The shell takes over one use of v without raising its count, and gives it up when the shell is
// released: a record with count 2 is then lowered to 1, one with count 0 or 1 is freed. v may be
// null for an empty shell that the read slot fills later. When no shell can be made, v stays with
// the caller.
tokenizer_o *init_tokenizer_o_vietnamese_tkzo_with(vietnamese_tkzo *v)
{
    tokenizer_o_slots slots{};
    slots.first_token = first_token_tokenizer_o_vietnamese_tkzo;
    slots.next_token = next_token_tokenizer_o_vietnamese_tkzo;
    slots.write = write_tokenizer_o_vietnamese_tkzo;
    slots.read = read_tokenizer_o_vietnamese_tkzo;
    slots.assertO = assert_tokenizer_o_vietnamese_tkzo;
    slots.rm = rm_tokenizer_o_vietnamese_tkzo;
    slots.getToken = get_token_tokenizer_o_vietnamese_tkzo;
    slots.rmToken = rm_token_tokenizer_o_vietnamese_tkzo;
    slots.cpToken = cp_token_tokenizer_o_vietnamese_tkzo;
    slots.caseSemantic = case_semantic_tokenizer_o_vietnamese_tkzo;
    slots.casemapping = case_mapping_tokenizer_o_vietnamese_tkzo;
    tokenizer_o *tk = init_tokenizer_o_of_kind(VIETNAMESE_TKZO_TAG, slots);
    if (tk != nullptr)
        tk->object = v;
    return tk;
}

tokenizer_o *init_tokenizer_o_vietnamese_tkzo()
{
    return init_tokenizer_o_vietnamese_tkzo_with(nullptr);
}

// The object pointer is untyped, so the kind is compared before the cast; a tokenizer of another
// kind gives null.
vietnamese_tkzo *get_vietnamese_tkzo_o(const tokenizer_o *tokenizer)
{
    if (tokenizer == nullptr || tokenizer->kind != VIETNAMESE_TKZO_TAG)
        return nullptr;
    return static_cast<vietnamese_tkzo *>(tokenizer->object);
}

const char *get_info_tkzo_o_vietnamese_tkzo(const tokenizer_o *tokenizer, uint32_t info)
{
    return get_info_vietnamese_tkzo(get_vietnamese_tkzo_o(tokenizer), info);
}

int save_tokenizer_o_vietnamese_tkzo(const char *path, tokenizer_o *tokenizer)
{
    return save_file(path, [tokenizer](FILE *f) {
        // Another kind of tokenizer fails inside the writer, after the file has been opened, so
        // save_file reports a write error and removes the file.
        return static_cast<int>(get_vietnamese_tkzo_o(tokenizer) != nullptr && savef_tokenizer_o(f, tokenizer) == 1);
    });
}

int register_vietnamese_tkzo_kind()
{
    // No sample: the kind is made from a dictionary the shell's tests over every kind cannot build.
    return register_tokenizer_o_kind({VIETNAMESE_TKZO_TAG, "vietnamese_tkzo", init_tokenizer_o_vietnamese_tkzo,
                                      nullptr, {}});
}
