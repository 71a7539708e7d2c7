/*
 * Stores the matches found in a text and hands them out by index. Strings, analyses and infos lie
 * end to end in shared buffers, pattern ids in runs ended by TX_LIST_END, and per-match tables
 * hold the offset where each part begins. Adding a match reserves all its room, writes the parts
 * and raises the match count last; the setters append a new part and move the match's offset to
 * it. Clearing forgets the matches but keeps the buffers, so one result can serve many calls.
 * Getters copy a part into the caller's string, while the display function reads the buffers in
 * place.
 */
#include "qvtcat/tx/tx_result.h"

#include <cstring>

#include "qvcjk/u_htagger/u_htagger.h"
#include "qvltk/sentence_token.h"
#include "qvmemd/mem.h"
#include "qvmrph/mdic/mdic_lookup.h"
#include "qvmrph/sent_info_tags.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtag/hntagger/hntagger.h"
#include "qvtag/htagger/htagger.h"
#include "qvtag/wtagger/wtagger.h"
#include "qvtcat/tx/tx_context.h"
#include "qvtcat/tx/tx_data.h"

namespace {

// Everything a result holds, null fields passed over: shared by rm_ and a refused init_.
// Its parts go back with their own owner tags, which a holder's tag on the result leaves as
// they were.
void free_parts_tx_result(tx_result *result)
{
    free_d_string(result->text);
    // The null test is needed here because the owner tag is read from the sentence itself, which a
    // refused init_tx_result may have left null.
    if (result->sentence != nullptr)
        rm_sent_info(result->sentence, result->tokenizer, result->sentence->owner);
    release_own_part_tx(result->sentence_tags, rm_sent_info_tags);
    free_dl_tab(result->word_positions);
    free_dl_tab(result->char_positions);
    free_dl_tab(result->string_offsets);
    free_d_string(result->strings);
    free_dl_tab(result->pattern_lists);
    free_dl_tab(result->pattern_list_starts);
    free_dl_tab(result->analysis_offsets);
    free_d_string(result->analyses);
    free_dl_tab(result->info_offsets);
    free_d_string(result->infos);
    release_own_part_tx(result->pps, rm_d_strings);
    qv_free(result);
}

// Room for n more bytes after used, NUL included by the caller's count; doubling keeps a
// long call's appends linear. The string is unchanged when refused.
bool reserve_bytes_tx_result(d_string *buffer, uint64_t used, uint64_t n)
{
    return exp_adjust_size_d_string(buffer, used + n + 1, 2.0f) != 0;
}

bool reserve_slots_tx_result(dl_tab *table, uint32_t n)
{
    return n <= table->size || dl_tab_adapt_size(table, n) != 0;
}

// Appends bytes and a NUL at used (room already reserved); the new used.
uint64_t put_bytes_tx_result(d_string *buffer, uint64_t used, const char *bytes, uint64_t n)
{
    // A match without an analysis arrives here with a null pointer and length 0, and memcpy must
    // not be given a null pointer even for no bytes.
    if (n != 0)
        memcpy(buffer->buff + used, bytes, n);
    buffer->buff[used + n] = '\0';
    // The string's length stops at the last NUL, while the next part starts just after it. "abc"
    // at used 0 fills bytes 0 to 2, puts the NUL at 3 and returns 4.
    set_last_char_pos_d_string(buffer, used + n);
    return used + n + 1;
}

// The information string with every backslash-"c" read as a comma, then a NUL; the new used.
uint64_t put_info_tx_result(d_string *buffer, uint64_t used, const char *info, uint64_t n)
{
    // The output is never longer than the input, so room for n bytes and a NUL is enough. The four
    // characters a\cb become the three of "a,b", and the returned offset is used + 4. A backslash
    // that ends the input is copied as it is, because the test for k + 1 < n keeps the look-ahead
    // inside the span.
    char *out = buffer->buff + used;
    for (uint64_t k = 0; k < n; k++) {
        if (info[k] == '\\' && k + 1 < n && info[k + 1] == 'c') {
            *out++ = ',';
            k++;
        } else {
            *out++ = info[k];
        }
    }
    *out = '\0';
    const uint64_t end = static_cast<uint64_t>(out - buffer->buff);
    set_last_char_pos_d_string(buffer, end);
    return end + 1;
}

// Leaves a NUL at offset 0, so the zeroed offsets that clear_tx_result writes read as an empty
// string.
void empty_buffer_tx_result(d_string *buffer)
{
    buffer->buff[0] = '\0';
    set_last_char_pos_d_string(buffer, 0);
}

// The pointer leads into the buffer itself and may stop being valid when a later append makes the
// buffer grow. The index is not compared with nb_matches here.
const char *string_at_tx_result(const d_string *buffer, const dl_tab *offsets, uint32_t i)
{
    return buffer->buff + static_cast<uint32_t>(get_at_dl_tab(offsets, i));
}

}  // namespace

tx_result *init_tx_result()
{
    // The zeroed block makes every pointer null at first, so all parts can be requested in a row
    // and tested once: free_parts_tx_result copes with whichever are missing.
    auto *result = static_cast<tx_result *>(qv_alloc0(sizeof(tx_result)));
    if (result == nullptr)
        return nullptr;
    result->text = init_d_string(10000);
    result->sentence = init_sent_info();
    result->sentence_tags = init_sent_info_tags();
    result->word_positions = init_dl_tab(1000);
    result->char_positions = init_dl_tab(1000);
    result->string_offsets = init_dl_tab(1000);
    result->strings = init_d_string(1000);
    result->pattern_lists = init_dl_tab(1000);
    result->pattern_list_starts = init_dl_tab(100);
    result->analysis_offsets = init_dl_tab(1000);
    result->analyses = init_d_string(1000);
    result->info_offsets = init_dl_tab(1000);
    result->infos = init_d_string(1000);
    result->pps = init_d_strings(1000);
    if (result->text == nullptr || result->sentence == nullptr || result->sentence_tags == nullptr ||
        result->word_positions == nullptr || result->char_positions == nullptr || result->string_offsets == nullptr ||
        result->strings == nullptr || result->pattern_lists == nullptr || result->pattern_list_starts == nullptr ||
        result->analysis_offsets == nullptr || result->analyses == nullptr || result->info_offsets == nullptr ||
        result->infos == nullptr || result->pps == nullptr) {
        free_parts_tx_result(result);
        return nullptr;
    }
    return result;
}

void rm_tx_result(tx_result *result, int32_t owner)
{
    // A caller with another owner tag changes nothing, not even the count.
    if (result == nullptr || result->owner != owner)
        return;
    // With two or more holders only the count drops. A count of 1 or 0 goes on to free the parts
    // and the result.
    if (result->ref_count >= 2) {
        result->ref_count--;
        return;
    }
    free_parts_tx_result(result);
}

// The text, the sentence and the two position tables are left as they are, so only indexes below
// nb_matches have meaningful positions. The loop needs the old nb_matches and must therefore run
// before it is set to 0.
void clear_tx_result(tx_result *result)
{
    // A stale index then reads an empty string and no pattern, never an earlier call's
    // match; the cost is that of the matches being forgotten.
    for (uint32_t i = 0; i < result->nb_matches; i++) {
        result->string_offsets->values[i] = 0;
        result->analysis_offsets->values[i] = 0;
        result->info_offsets->values[i] = 0;
        result->pattern_list_starts->values[i] = static_cast<int32_t>(TX_NO_PATTERN);
    }
    result->nb_matches = 0;
    result->strings_size = 0;
    result->pattern_lists_size = 0;
    result->analyses_size = 0;
    result->infos_size = 0;
    result->pps_count = 0;
    result->tagged = 0;
    result->nb_words = 0;
    empty_buffer_tx_result(result->strings);
    empty_buffer_tx_result(result->analyses);
    empty_buffer_tx_result(result->infos);
    if (result->pps->nb_strings != 0)
        clear_d_strings(result->pps);
}

uint32_t get_nb_matches_tx_result(const tx_result *result) { return result->nb_matches; }

// Positions are stored in pairs, the start of match i at 2 * i and its end at 2 * i + 1: match 3
// uses slots 6 and 7. The character positions are laid out the same way.
int32_t get_word_start_tx_result(uint32_t i, const tx_result *result)
{
    return get_at_dl_tab(result->word_positions, 2 * i);
}

int32_t get_word_end_tx_result(uint32_t i, const tx_result *result)
{
    return get_at_dl_tab(result->word_positions, 2 * i + 1);
}

int32_t get_char_start_tx_result(uint32_t i, const tx_result *result)
{
    return get_at_dl_tab(result->char_positions, 2 * i);
}

int32_t get_char_end_tx_result(uint32_t i, const tx_result *result)
{
    return get_at_dl_tab(result->char_positions, 2 * i + 1);
}

// Gives 1 when the text was copied and 0 when out could not take it. An empty string still counts
// as success, which holds for the analysis and info getters too.
int get_match_string_tx_result(d_string *out, uint32_t i, const tx_result *result)
{
    return strcpy_d_string(out, string_at_tx_result(result->strings, result->string_offsets, i)) != 0 ? 1 : 0;
}

int get_string_analysis_tx_result(d_string *out, uint32_t i, const tx_result *result)
{
    return strcpy_d_string(out, string_at_tx_result(result->analyses, result->analysis_offsets, i)) != 0 ? 1 : 0;
}

int get_string_info_tx_result(d_string *out, uint32_t i, const tx_result *result)
{
    return strcpy_d_string(out, string_at_tx_result(result->infos, result->info_offsets, i)) != 0 ? 1 : 0;
}

namespace {

// Names are joined with their NULs kept: "ab" and "c" leave the five bytes "ab", NUL, "c", NUL in
// out and return 2. A caller must step through out by the count, since reading it as one C string
// shows only the first name.
template <typename NameOf>
uint32_t pattern_names_tx_result(d_string *out, uint32_t i, const tx_result *result, NameOf name_of)
{
    clear_d_string(out);
    const auto start = static_cast<uint32_t>(get_at_dl_tab(result->pattern_list_starts, i));
    if (start == TX_NO_PATTERN)
        return 0;
    uint32_t count = 0;
    // The run normally ends at TX_LIST_END; the used size bounds the walk as well, so slots that
    // hold no list are not read.
    for (uint32_t k = start; k < static_cast<uint32_t>(result->pattern_lists_size); k++) {
        const auto id = static_cast<uint32_t>(get_at_dl_tab(result->pattern_lists, k));
        if (id == TX_LIST_END)
            break;
        const char *name = name_of(id);
        // Refused growth: the count covers only the names out holds in full.
        if (memcat_d_string(out, name, strlen(name) + 1) == 0)
            break;
        count++;
    }
    return count;
}

}  // namespace

uint32_t get_pattern_names_tx_result(d_string *out, uint32_t i, const tx_result *result, const tx_data *data)
{
    return pattern_names_tx_result(out, i, result,
                                   [data](uint32_t id) { return get_pattern_name_from_id_tx_data(id, data); });
}

uint32_t get_full_pattern_names_tx_result(d_string *out, uint32_t i, const tx_result *result, const tx_data *data)
{
    // A pattern without a full name falls back to its plain name, so each id still yields one
    // entry and the count matches the plain version.
    return pattern_names_tx_result(out, i, result, [data](uint32_t id) {
        const char *full = get_full_pattern_name_from_id_tx_data(id, data);
        return full != nullptr ? full : get_pattern_name_from_id_tx_data(id, data);
    });
}

// Pair k keeps its root at 2 * k and its tag at 2 * k + 1, so k = 1 reads strings 2 and 3. A
// return of 0 covers both an index past the end and a failed copy; in the second case root may
// already have been overwritten.
int get_pps_info_tx_result(d_string *root, d_string *tag, const tx_result *result, uint32_t k)
{
    if (k >= result->pps_count)
        return 0;
    if (strcpy_d_string(root, get_at_d_strings(nullptr, result->pps, 2 * k)) == 0 ||
        strcpy_d_string(tag, get_at_d_strings(nullptr, result->pps, 2 * k + 1)) == 0)
        return 0;
    return 1;
}

// For NUL-terminated parts. The analysis and info may be null and are then stored as empty
// strings, but text is measured without a test and must not be null.
uint32_t add_match_tx_result(tx_result *result, int32_t first_word, int32_t last_word, int32_t first_byte,
                             int32_t last_byte, uint32_t pattern_id, const char *text, const char *analysis,
                             const char *info, const tx_data *data)
{
    return add_match_span_tx_result(result, first_word, last_word, first_byte, last_byte, pattern_id, text,
                                    strlen(text), analysis, analysis != nullptr ? strlen(analysis) : 0, info,
                                    info != nullptr ? strlen(info) : 0, data);
}

// The lengths let a caller pass pieces of a larger buffer that have no NUL of their own. Returns
// the new match's index, or QV_NONE when room was refused.
uint32_t add_match_span_tx_result(tx_result *result, int32_t first_word, int32_t last_word, int32_t first_byte,
                                  int32_t last_byte, uint32_t pattern_id, const char *text, uint64_t text_length,
                                  const char *analysis, uint64_t analysis_length, const char *info,
                                  uint64_t info_length, const tx_data *)
{
    const uint32_t n = result->nb_matches;
    const auto strings_used = static_cast<uint32_t>(result->strings_size);
    const auto lists_used = static_cast<uint32_t>(result->pattern_lists_size);
    const bool has_pattern = pattern_id != TX_NO_PATTERN;
    // A null part gets length 0 whatever the caller passed, so the copying below never reads
    // through it.
    if (analysis == nullptr)
        analysis_length = 0;
    if (info == nullptr)
        info_length = 0;
    // Every room first, so that a refusal leaves the result as it was: only capacities grew.
    if (!reserve_slots_tx_result(result->word_positions, 2 * n + 2) ||
        !reserve_slots_tx_result(result->char_positions, 2 * n + 2) ||
        !reserve_slots_tx_result(result->string_offsets, n + 1) ||
        !reserve_slots_tx_result(result->pattern_list_starts, n + 1) ||
        !reserve_slots_tx_result(result->analysis_offsets, n + 1) ||
        !reserve_slots_tx_result(result->info_offsets, n + 1) ||
        (has_pattern && !reserve_slots_tx_result(result->pattern_lists, lists_used + 2)) ||
        !reserve_bytes_tx_result(result->strings, strings_used, text_length) ||
        !reserve_bytes_tx_result(result->analyses, result->analyses_size, analysis_length) ||
        !reserve_bytes_tx_result(result->infos, result->infos_size, info_length))
        return QV_NONE;

    // From here on nothing can fail, so the writes need no undoing.
    int32_t *words = result->word_positions->values;
    words[2 * n] = first_word;
    words[2 * n + 1] = last_word;
    int32_t *bytes = result->char_positions->values;
    bytes[2 * n] = first_byte;
    bytes[2 * n + 1] = last_byte;

    // The offset is the used size before the append. If match 0 is "ab" it starts at 0 and the
    // size becomes 3; a match 1 of "c" then starts at 3 and the size becomes 5.
    result->string_offsets->values[n] = static_cast<int32_t>(strings_used);
    result->strings_size = static_cast<int32_t>(put_bytes_tx_result(result->strings, strings_used, text, text_length));

    // A pattern takes two slots, its id and the terminator, which is why lists_used + 2 were
    // reserved. Without a pattern no run is written, and the start itself says so with
    // TX_NO_PATTERN.
    if (has_pattern) {
        result->pattern_lists->values[lists_used] = static_cast<int32_t>(pattern_id);
        result->pattern_lists->values[lists_used + 1] = static_cast<int32_t>(TX_LIST_END);
        result->pattern_list_starts->values[n] = static_cast<int32_t>(lists_used);
        result->pattern_lists_size = static_cast<int32_t>(lists_used + 2);
    } else {
        result->pattern_list_starts->values[n] = static_cast<int32_t>(TX_NO_PATTERN);
    }

    result->analysis_offsets->values[n] = static_cast<int32_t>(result->analyses_size);
    result->analyses_size =
        static_cast<uint32_t>(put_bytes_tx_result(result->analyses, result->analyses_size, analysis, analysis_length));

    result->info_offsets->values[n] = static_cast<int32_t>(result->infos_size);
    result->infos_size = static_cast<uint32_t>(put_info_tx_result(result->infos, result->infos_size, info, info_length));

    // Raised last, once every table holds an entry for n.
    result->nb_matches = n + 1;
    return n;
}

// The new analysis is appended and the offset moved to it; the earlier text stays unreachable in
// the buffer until the result is cleared. This way the new text may be longer than the old one
// without disturbing other matches. text should not point into result->analyses, which may move
// when it grows. On refusal the match keeps its former analysis.
int set_string_analysis_tx_result(tx_result *result, uint32_t i, const char *text)
{
    const uint64_t length = strlen(text);
    if (!reserve_slots_tx_result(result->analysis_offsets, i + 1) ||
        !reserve_bytes_tx_result(result->analyses, result->analyses_size, length))
        return 0;
    result->analysis_offsets->values[i] = static_cast<int32_t>(result->analyses_size);
    result->analyses_size =
        static_cast<uint32_t>(put_bytes_tx_result(result->analyses, result->analyses_size, text, length));
    return 1;
}

// Gives match i a fresh run and leaves its former one in place, unread. The ids {4, 7,
// TX_LIST_END} make run 2, take three slots and raise the used size by 3. An empty list stores the
// terminator alone, which the name getters report as no names.
int set_pattern_types_tx_result(tx_result *result, uint32_t i, const uint32_t *ids)
{
    uint32_t run = 0;
    while (ids[run] != TX_LIST_END)
        run++;
    const auto used = static_cast<uint32_t>(result->pattern_lists_size);
    if (!reserve_slots_tx_result(result->pattern_list_starts, i + 1) ||
        !reserve_slots_tx_result(result->pattern_lists, used + run + 1))
        return 0;
    int32_t *lists = result->pattern_lists->values;
    // The loop includes k == run so that the terminator is copied with the ids.
    for (uint32_t k = 0; k <= run; k++)
        lists[used + k] = static_cast<int32_t>(ids[k]);
    result->pattern_list_starts->values[i] = static_cast<int32_t>(used);
    result->pattern_lists_size = static_cast<int32_t>(used + run + 1);
    return 1;
}

int add_pps_info_tx_result(tx_result *result, const char *root, const char *tag)
{
    if (d_strings_add_str(result->pps, root) == 0)
        return 0;
    if (d_strings_add_str(result->pps, tag) == 0) {
        // A root without its tag would shift every later pair by one, so the root is taken back
        // when the tag is refused.
        remove_string_d_strings(result->pps, result->pps->nb_strings - 1);
        return 0;
    }
    result->pps_count++;
    return 1;
}

// The dictionary root replaces the text only when stemming is on, a dictionary is loaded, the
// match starts and ends on the same word and a single root is found. If one of these fails, the
// matched text itself is copied.
int get_normalized_string_tx_result(d_string *out, uint32_t i, const tx_result *result, const tx_context *context,
                                    const tx_data *data)
{
    const char *text = string_at_tx_result(result->strings, result->string_offsets, i);
    const bool one_word = get_word_start_tx_result(i, result) == get_word_end_tx_result(i, result);
    if (!(context->stemming != 0 && data->mdic != nullptr && one_word && get_single_root_mdic(out, text, data->mdic) != 0) &&
        strcpy_d_string(out, text) == 0)
        return 0;
    // Only the ASCII letters A to Z are lowered. All other bytes, among them those of multi-byte
    // UTF-8 characters, stay unchanged.
    for (uint64_t k = 0; k < out->length; k++)
        if (out->buff[k] >= 'A' && out->buff[k] <= 'Z')
            out->buff[k] = static_cast<char>(out->buff[k] - 'A' + 'a');
    return 1;
}

// Takes the first tokenizer found, in a fixed order of preference. free_parts_tx_result later
// passes the stored pointer to rm_sent_info along with the sentence.
void set_tx_result_tkzo(tx_result *result, const tx_data *data)
{
    tokenizer_o *tokenizer = nullptr;
    // Text segmented by the Unicode tokenizer is tagged by the htagger, so its tokens are the
    // htagger's; without an htagger the other sources below still apply.
    if (data->utf8_tokenizer != nullptr && data->htagger != nullptr)
        tokenizer = data->htagger->tokenizer;
    // From here each source is tried only while none has been found: the data's own tokenizer,
    // then those of the wtagger, htagger, hntagger and u_htagger.
    if (tokenizer == nullptr)
        tokenizer = data->tokenizer;
    if (tokenizer == nullptr && data->wtagger != nullptr)
        tokenizer = get_tokenizer_o_wtagger(data->wtagger);
    if (tokenizer == nullptr && data->htagger != nullptr)
        tokenizer = data->htagger->tokenizer;
    if (tokenizer == nullptr && data->hntagger != nullptr)
        tokenizer = data->hntagger->tokenizer;
    if (tokenizer == nullptr && data->u_htagger != nullptr)
        tokenizer = get_tkzo_u_htagger(data->u_htagger);
    // When no source has a tokenizer, the result keeps the one it had.
    if (tokenizer != nullptr)
        result->tokenizer = tokenizer;
}

void display_graph_tx_result(const tx_result *) {}

namespace {

// The first name of the match's run, "" for a match without pattern.
const char *first_name_tx_result(const tx_result *result, uint32_t i, const tx_data *data)
{
    // Both ways of having no pattern are covered: a start of TX_NO_PATTERN, and a run that holds
    // only its terminator.
    const auto start = static_cast<uint32_t>(get_at_dl_tab(result->pattern_list_starts, i));
    if (start == TX_NO_PATTERN)
        return "";
    const auto id = static_cast<uint32_t>(get_at_dl_tab(result->pattern_lists, start));
    return id == TX_LIST_END ? "" : get_pattern_name_from_id_tx_data(id, data);
}

}  // namespace

// To the caller's stream only: the library never prints to standard output itself. The
// buffers are read in place, so printing needs no memory of its own.
void display_tx_result(FILE *out, const tx_result *result, const tx_context *context, const tx_data *data)
{
    // The text is printed whatever the switches in context say, and so is the INFO part of each
    // match; the count and the other parts each have their own switch.
    fprintf(out, "%s\n", result->text->buff);
    if (context->show_count != 0)
        fprintf(out, "RESULT: %d matches.\n", static_cast<int>(result->nb_matches));
    for (uint32_t i = 0; i < result->nb_matches; i++) {
        if (context->show_pattern_names != 0)
            fprintf(out, "<%s>", first_name_tx_result(result, i, data));
        // Each end is printed as the word position with the byte position in brackets: a match
        // from word 2, byte 10 to word 3, byte 17 gives [2(10)-3(17)].
        if (context->show_positions != 0)
            fprintf(out, "[%d(%d)-%d(%d)] ", get_word_start_tx_result(i, result), get_char_start_tx_result(i, result),
                    get_word_end_tx_result(i, result), get_char_end_tx_result(i, result));
        if (context->show_string != 0)
            fprintf(out, "/%s/ ", string_at_tx_result(result->strings, result->string_offsets, i));
        if (context->showanalysis != 0)
            fprintf(out, "ANALYSIS={%s}", string_at_tx_result(result->analyses, result->analysis_offsets, i));
        fprintf(out, " INFO={%s}\n", string_at_tx_result(result->infos, result->info_offsets, i));
    }
}
