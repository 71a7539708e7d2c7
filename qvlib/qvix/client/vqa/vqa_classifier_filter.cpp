// The classifier filter: its building from a phrase list, its rule and whole-answer
// judgements, and its file payload.
#include "qvix/client/vqa/vqa_classifier_filter.h"

#include <cctype>
#include <cstring>
#include <new>
#include <vector>

#include "qvix/index/rux.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_build.h"
#include "qvltk/fpat_build_tokenised.h"
#include "qvltk/fpat_info.h"
#include "qvltk/fpat_match.h"
#include "qvltk/fpat_result.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/temp_files.h"
#include "qvtkzo/case.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/hash_long.h"

namespace {

// The classifier's own part of a vqa_filter, kept behind filter->data. Judging only reads it, so
// engines of several threads can use one record at a time; the set_ functions write to it without
// a lock and must not run beside a judgement.
struct classifier_data {
    int32_t whole_answer;
    int32_t case_sensitive;
    fpat *matcher;   // one use held, or null
};

// One thread's scratch, kept from text to text so that judging seldom allocates. The matcher fills
// the tables by match number: match k has its bytes at 2k and 2k + 1 of char_occ and its entry at
// k of entries.
struct classifier_engine {
    fpat_engine *matching;
    dl_tab *word_occ;    // (first word, last word) per match
    dl_tab *char_occ;    // (first byte, last byte) per match
    dl_tab *entries;     // the matched entry per match
    d_string *text;      // the text, NUL-terminated, lower-cased unless case-sensitive
    d_string *info;      // the current entry's info
    hash_long *slots;    // group -> slot
    // Parsed items of every match: the groups and needs, match k's from item_start[k] to
    // item_start[k + 1]; a match whose info is malformed has none.
    std::vector<uint32_t> item_start;
    // item_group and item_need run in parallel: parse_items appends to both and cuts both back
    // together.
    std::vector<int32_t> item_group;
    std::vector<int32_t> item_need;
    std::vector<int32_t> slot_count;   // per slot, in order of the groups' first appearance
    // The highest need that the matched phrases gave for the slot's group.
    std::vector<int32_t> slot_need;
};

// Gives back one use of the matcher; null passes, as a filter may have none.
void release_matcher(fpat *matcher)
{
    if (matcher != nullptr)
        rm_fpat(matcher, 0);
}

classifier_data *data_of(const vqa_filter *filter) { return static_cast<classifier_data *>(filter->data); }

// The common constructor of build, read and the init_ functions. The filter takes over the
// caller's use of matcher only on success: on null the caller still holds it and has to release
// it.
vqa_filter *classifier_filter_over(fpat *matcher, int32_t whole_answer, int32_t case_sensitive)
{
    vqa_filter *filter = _init_vqa_filter(T_CLASSIFIER_VQA_FILTER, 1);
    auto *data = static_cast<classifier_data *>(qv_alloc0(sizeof(classifier_data)));
    // Either allocation may have failed alone, so both are given back. The slots are not set yet,
    // hence qv_free on the bare record.
    if (filter == nullptr || data == nullptr) {
        qv_free(filter);
        qv_free(data);
        return nullptr;
    }
    // Any non-zero flag becomes 1, including one read from a file, so the getters and the written
    // payload hold only 0 or 1.
    data->whole_answer = whole_answer != 0 ? 1 : 0;
    data->case_sensitive = case_sensitive != 0 ? 1 : 0;
    data->matcher = matcher;
    filter->data = data;
    filter->free = free_classifier_vqa_filter;
    filter->create_engine = create_engine_classifier_vqa_filter;
    filter->free_engine = free_engine_classifier_vqa_filter;
    filter->should_accept = should_accept_classifier_vqa_filter;
    filter->write = write_classifier_vqa_filter;
    return filter;
}

// ---------------------------------------------------------------- building

// The matcher's key of a phrase: "/" before each token and after the last ("//" without
// tokens). A "/" inside a token is written " s", as the matcher writes the words of a text.
bool phrase_key(d_string *key, const char *phrase, tokenizer_o *tokenizer, token *t)
{
    clear_d_string(key);
    if (d_string_add_char(key, '/') == 0)
        return false;
    // The opening slash already stands before the first token, so only later tokens add one:
    // tokens "new" and "york" give "/new/york/".
    bool any = false;
    for (token *got = first_token_tokenizer_o(tokenizer, t, phrase); got != nullptr;
         got = next_token_tokenizer_o(tokenizer, t, phrase)) {
        if (any && d_string_add_char(key, '/') == 0)
            return false;
        any = true;
        const char *word = get_buff_d_string(t->text);
        const uint64_t n = last_c_d_string(t->text);
        for (uint64_t k = 0; k < n; k++) {
            // A raw "/" would look like a token boundary in the key: a token "a/b" is written "a
            // sb".
            const bool ok = word[k] == '/' ? fast_strcat_d_string(key, " s") != 0 : d_string_add_char(key, word[k]) != 0;
            if (!ok)
                return false;
        }
    }
    return d_string_add_char(key, '/') != 0;
}

// Writes the key and info line of every list line with a comma into out; false on a write
// or memory failure.
bool write_keys(FILE *out, FILE *list, tokenizer_o *tokenizer)
{
    d_string *line = init_d_string(256);
    d_string *phrase = init_d_string(256);
    d_string *key = init_d_string(256);
    token *t = getToken_tokenizer_o(tokenizer);
    bool ok = line != nullptr && phrase != nullptr && key != nullptr && t != nullptr;
    while (ok && d_string_fgets(line, list) != 0) {
        const char *text = get_buff_d_string(line);
        // The first comma splits the line, so a phrase cannot hold one while the info can: "new
        // york,[1,2]" gives the phrase "new york" and the info "[1,2]".
        const char *comma = strchr(text, ',');
        if (comma == nullptr)
            continue;
        ok = strncpy_d_string(phrase, text, static_cast<uint64_t>(comma - text)) != 0 &&
             phrase_key(key, get_buff_d_string(phrase), tokenizer, t) &&
             fprintf(out, "%s,%s\n", get_buff_d_string(key), comma + 1) >= 0;
    }
    // The reading loop ends alike at the end of the list and on a read error. Without this test a
    // list cut short by an error would be built into a matcher that lacks phrases.
    if (ok && ferror(list) != 0)
        ok = false;
    // The token goes back to its tokenizer here, while the caller still holds the tokenizer.
    if (t != nullptr)
        rmToken_tokenizer_o(tokenizer, t, 0);
    free_d_string(line);
    free_d_string(phrase);
    free_d_string(key);
    return ok;
}

// ---------------------------------------------------------------- judging

// Parses an info "[G,N]" items, each optionally followed by ";" (blanks allowed around
// them), appending to the engine's items; false, nothing appended, when it does not follow
// that syntax or holds no item.
bool parse_items(classifier_engine *e, const char *info, int32_t *smallest_need)
{
    // Where this info's items begin: a failure further on cuts the arrays back to this size.
    const size_t first = e->item_group.size();
    const char *p = info;
    auto blanks = [&p] {
        while (*p == ' ' || *p == '\t')
            p++;
    };
    // Reads plain digits, without a sign. The limit is tested after each digit, so v is at most
    // INT32_MAX before it is multiplied and cannot overflow its 64 bits.
    auto number = [&p](int32_t *value) {
        if (*p < '0' || *p > '9')
            return false;
        int64_t v = 0;
        while (*p >= '0' && *p <= '9') {
            v = v * 10 + (*p - '0');
            if (v > INT32_MAX)
                return false;
            p++;
        }
        *value = static_cast<int32_t>(v);
        return true;
    };
    int32_t smallest = INT32_MAX;
    bool ok = true;
    blanks();
    while (ok && *p != '\0') {
        int32_t group = 0, need = 0;
        ok = *p++ == '[';
        if (ok) {
            blanks();
            ok = number(&group);
        }
        if (ok) {
            blanks();
            ok = *p++ == ',';
        }
        if (ok) {
            blanks();
            ok = number(&need);
        }
        if (ok) {
            blanks();
            ok = *p++ == ']';
        }
        // Leaves at once: a failed test may have moved p past the terminating NUL, so p must not
        // be read again.
        if (!ok)
            break;
        e->item_group.push_back(group);
        e->item_need.push_back(need);
        if (need < smallest)
            smallest = need;
        blanks();
        // One ";" at most is taken after an item: "[1,2][3,1]" and "[1,2];" pass, but in
        // "[1,2];;[3,1]" the second ";" stands where "[" is due and the whole info fails.
        if (*p == ';') {
            p++;
            blanks();
        }
    }
    // An info is taken whole or not at all: in "[1,2][x" the good first item is dropped too. An
    // info of blanks alone ends the loop without error but has no item, so it fails as well.
    if (!ok || e->item_group.size() == first) {
        e->item_group.resize(first);
        e->item_need.resize(first);
        return false;
    }
    *smallest_need = smallest;
    return true;
}

// Looks for one match that spans the text from its first to its last non-blank byte; the groups
// and needs play no part. For " new york " (length 10) first is 1 and last is 8, so only a match
// over bytes 1 to 8 accepts.
int whole_answer_accepts(const classifier_engine *e, const char *text, int32_t length, uint32_t matches)
{
    int32_t first = 0;
    while (first < length && isspace(static_cast<unsigned char>(text[first])) != 0)
        first++;
    // last is inclusive, like the last byte in char_occ. In a text of blanks alone it stops at 0
    // while first has reached length, a pair no match can have.
    int32_t last = length - 1;
    while (last > 0 && isspace(static_cast<unsigned char>(text[last])) != 0)
        last--;
    for (uint32_t k = 0; k < matches; k++)
        if (get_at_dl_tab(e->char_occ, 2 * k) == first && get_at_dl_tab(e->char_occ, 2 * k + 1) == last)
            return 1;
    return 0;
}

// Works in two passes: it parses the infos of all matches, then counts the items per group. Every
// match counts, so a phrase found twice in the text counts twice for its groups.
int rule_accepts(const classifier_data *data, classifier_engine *e, uint32_t matches)
{
    if (matches == 0)
        return 0;
    e->item_start.clear();
    e->item_group.clear();
    e->item_need.clear();
    int32_t smallest = INT32_MAX;
    for (uint32_t k = 0; k < matches; k++) {
        e->item_start.push_back(static_cast<uint32_t>(e->item_group.size()));
        const uint32_t entry = static_cast<uint32_t>(get_at_dl_tab(e->entries, k));
        clear_d_string(e->info);
        const char *info = get_info_fpat(e->info, entry, data->matcher) != 0 ? get_buff_d_string(e->info) : "";
        int32_t need = 0;
        // A malformed info adds no items, and its need of 0 pulls smallest down to 0, so the early
        // rejection below cannot fire and the other matches are still counted.
        if (!parse_items(e, info, &need)) {
            QV_RAISE(QV_ERR_ERROR, "Incorrect syntax in input line %s.", info);
            need = 0;
        }
        if (need < smallest)
            smallest = need;
    }
    e->item_start.push_back(static_cast<uint32_t>(e->item_group.size()));
    // No group can get more counts than there are matches, unless a phrase names it twice.
    if (static_cast<int64_t>(matches) < smallest)
        return 0;
    clear_hash_long(e->slots);
    e->slot_count.clear();
    e->slot_need.clear();
    for (size_t i = 0; i < e->item_group.size(); i++) {
        const int32_t group = e->item_group[i];
        const int32_t need = e->item_need[i];
        // Group numbers can be any non-negative int32, so the hash maps them to dense slots: a new
        // group gets the current size of slot_count as its slot, which is where its count and need
        // are then pushed.
        const uint32_t slot = get_info_hash_long(group, e->slots);
        if (slot == QV_NONE) {
            const auto next = static_cast<uint32_t>(e->slot_count.size());
            if (add_elt_hash_long(e->slots, group, next) == 0)
                return 0;
            e->slot_count.push_back(1);
            e->slot_need.push_back(need);
            continue;
        }
        e->slot_count[slot]++;
        // When phrases disagree on a group's need, the highest holds. Matches with "[1,2]" and
        // "[1,3]" give group 1 a count of 2 and a need of 3, so it is not satisfied; a third match
        // naming group 1 with a need of 3 or less would satisfy it.
        if (need > e->slot_need[slot])
            e->slot_need[slot] = need;
    }
    // One satisfied group is enough. A need of 0 or 1 is met by a single match that names the
    // group.
    for (size_t s = 0; s < e->slot_count.size(); s++)
        if (e->slot_count[s] >= e->slot_need[s])
            return 1;
    return 0;
}

}  // namespace

// Rewrites the list as matcher keys in a temporary file, then builds the matcher from that file by
// its name. Each early return gives back what was acquired up to there.
vqa_filter *build_classifier_vqa_filter(const char *list_path, const char *tokenizer_path, int whole_answer)
{
    if (QV_FAILED(list_path != NULL) || QV_FAILED(tokenizer_path != NULL))
        return nullptr;
    tokenizer_o *self = universal_load_tokenizer_o_rux(tokenizer_path);
    if (QV_FAILED(self != NULL))
        return nullptr;
    FILE *list = fopen(list_path, "rb");
    if (list == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s.", list_path);
        rm_tokenizer_o(self, 0);
        return nullptr;
    }
    d_string *temp_name = init_d_string(256);
    FILE *out = nullptr;
    if (temp_name == nullptr || qv_tempfile(temp_name, &out, nullptr) != 0) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open a temporary file.");
        fclose(list);
        free_d_string(temp_name);
        rm_tokenizer_o(self, 0);
        return nullptr;
    }
    bool written = write_keys(out, list, self);
    fclose(list);
    // Buffered output may fail only when it is flushed, so the result of fclose counts as part of
    // the writing. The file must also be closed before the matcher is built, or its last keys
    // could still be in the buffer.
    if (fclose(out) != 0)
        written = false;
    fpat *matcher = nullptr;
    if (!written)
        QV_RAISE(QV_ERR_ERROR, "Unable to open temporary file for writing: %s.", get_buff_d_string(temp_name));
    else
        matcher = build_cl_strings_fpat(get_buff_d_string(temp_name), 0, 1);
    // The temporary file goes whether or not the matcher was built; its name is freed only
    // afterwards.
    remove(get_buff_d_string(temp_name));
    free_d_string(temp_name);
    // The tokenizer is still ours until add_tkzo_fpat, so a failed build has to release it here.
    if (matcher == nullptr) {
        rm_tokenizer_o(self, 0);
        return nullptr;
    }
    add_tkzo_fpat(matcher, self, nullptr);   // takes over our use of the tokenizer
    // Counts the use that the filter will hold; release_matcher gives it back if the filter cannot
    // be made, or later when the filter is freed.
    matcher->top.count++;
    // Built not case-sensitive: texts will be lower-cased before matching, while phrase_key copies
    // the tokens' letters as the tokenizer gives them.
    vqa_filter *filter = classifier_filter_over(matcher, whole_answer, 0);
    if (filter == nullptr)
        release_matcher(matcher);
    return filter;
}

vqa_filter *init_classifier_vqa_filter() { return classifier_filter_over(nullptr, 0, 0); }

// When null comes back, the caller still holds its use of matcher.
vqa_filter *init_with_fpat_classifier_vqa_filter(fpat *matcher)
{
    return classifier_filter_over(matcher, 0, 0);
}

void set_fpat_classifier_vqa_filter(vqa_filter *me, fpat *matcher)
{
    if (QV_FAILED(me != NULL) || QV_FAILED(me->type == T_CLASSIFIER_VQA_FILTER))
        return;
    classifier_data *data = data_of(me);
    // Without this case the release below could drop the last use of the very matcher that is then
    // stored.
    if (data->matcher == matcher) {
        // The caller handed over a second use of the matcher the filter holds: one is enough.
        if (matcher != nullptr && matcher->top.count >= 2)
            release_matcher(matcher);
        return;
    }
    release_matcher(data->matcher);
    data->matcher = matcher;
}

// Concerns only the texts: it is read at each judgement and leaves the matcher's phrases as they
// are.
void set_case_sensitive_classifier_vqa_filter(vqa_filter *me, int flag)
{
    if (QV_FAILED(me != NULL) || QV_FAILED(me->type == T_CLASSIFIER_VQA_FILTER))
        return;
    data_of(me)->case_sensitive = flag != 0 ? 1 : 0;
}

int is_case_sensitive_classifier_vqa_filter(const vqa_filter *me)
{
    if (QV_FAILED(me != NULL) || QV_FAILED(me->type == T_CLASSIFIER_VQA_FILTER))
        return 0;
    return data_of(me)->case_sensitive;
}

// The flag is fixed when the filter is built or read; filters from the two init_ functions have 0,
// rule mode.
int is_whole_answer_classifier_vqa_filter(const vqa_filter *me)
{
    if (QV_FAILED(me != NULL) || QV_FAILED(me->type == T_CLASSIFIER_VQA_FILTER))
        return 0;
    return data_of(me)->whole_answer;
}

// Frees only the kind's data: free_vqa_filter calls this slot and then frees the record itself.
void free_classifier_vqa_filter(vqa_filter *filter)
{
    classifier_data *data = data_of(filter);
    if (data != nullptr)
        release_matcher(data->matcher);
    qv_free(data);
    filter->data = nullptr;
}

// Nothing in the engine is made from the filter's matcher; the two meet only in the match call.
void *create_engine_classifier_vqa_filter(const vqa_filter *filter)
{
    auto *e = new (std::nothrow) classifier_engine{};
    if (e == nullptr)
        return nullptr;
    e->matching = init_fpat_engine();
    e->word_occ = init_dl_tab(100);
    e->char_occ = init_dl_tab(100);
    e->entries = init_dl_tab(50);
    e->text = init_d_string(100);
    e->info = init_d_string(100);
    e->slots = init_hash_long(100);
    // Every part is tried before this one test, so a failure leaves a mix of made and null
    // members, which the free function has to cope with.
    if (e->matching == nullptr || e->word_occ == nullptr || e->char_occ == nullptr || e->entries == nullptr ||
        e->text == nullptr || e->info == nullptr || e->slots == nullptr) {
        free_engine_classifier_vqa_filter(filter, e);
        return nullptr;
    }
    return e;
}

// Ignores the filter, and takes engines that are only partly made, as creation hands them over on
// failure.
void free_engine_classifier_vqa_filter(const vqa_filter *, void *engine)
{
    auto *e = static_cast<classifier_engine *>(engine);
    if (e == nullptr)
        return;
    // The owner is read from the matching engine itself, so a null one needs the test before it is
    // dereferenced.
    rm_fpat_engine(e->matching, e->matching != nullptr ? e->matching->owner : 0);
    free_dl_tab(e->word_occ);
    free_dl_tab(e->char_occ);
    free_dl_tab(e->entries);
    free_d_string(e->text);
    free_d_string(e->info);
    free_hash_long(e->slots);
    delete e;
}

int should_accept_classifier_vqa_filter(const vqa_filter *filter, const char *text, int32_t length, void *engine)
{
    if (QV_FAILED(engine != NULL))
        return 0;
    const classifier_data *data = data_of(filter);
    auto *e = static_cast<classifier_engine *>(engine);
    // Without a matcher or without bytes there is nothing to match, so the text is rejected.
    if (data->matcher == nullptr || length <= 0)
        return 0;
    // The matcher reads a NUL-terminated text; lower-casing keeps every byte in its place.
    if (memcpy_d_string(e->text, text, static_cast<uint64_t>(length)) == 0)
        return 0;
    char *copy = get_buff_d_string(e->text);
    if (data->case_sensitive == 0) {
        const unsigned char *lower = get_std_tolower_tab();
        // The cast to unsigned char keeps bytes above 127 from becoming negative indexes into the
        // table.
        for (int32_t i = 0; i < length; i++)
            copy[i] = static_cast<char>(lower[static_cast<unsigned char>(copy[i])]);
    }
    // Whole-answer mode goes on with char_occ, rule mode with entries; both rely on matches for
    // the number of valid rows.
    const uint32_t matches = match_word_string_fpat(e->word_occ, e->char_occ, nullptr, e->entries, copy,
                                                    FPAT_MATCH_LONGEST, data->matcher, e->matching);
    if (data->whole_answer != 0)
        return whole_answer_accepts(e, copy, length, matches);
    // Rule mode grows vectors, which may throw. The exception is stopped at this slot and the text
    // rejected; the half-filled arrays do no harm, since rule_accepts clears them before it uses
    // them again.
    try {
        return rule_accepts(data, e, matches);
    } catch (const std::bad_alloc &) {
        return 0;
    }
}

// The order of the fields is the one _read_classifier_vqa_filter expects. The flags go out before
// the matcher is tested, so after a 0 the file may hold the start of a payload and cannot be read
// back.
int write_classifier_vqa_filter(const vqa_filter *filter, FILE *file)
{
    const classifier_data *data = data_of(filter);
    if (qv_write_int32_t(file, data->whole_answer) == 0 || qv_write_int32_t(file, data->case_sensitive) == 0)
        return 0;
    if (data->matcher == nullptr)
        return 0;
    return write_fpat(file, data->matcher) != 0 ? 1 : 0;
}

// read_vqa_filter has already consumed the version and type, so the file stands at the first flag.
vqa_filter *_read_classifier_vqa_filter(FILE *file, uint32_t version)
{
    if (version != 1) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version");
        return nullptr;
    }
    int32_t whole_answer = 0;
    int32_t case_sensitive = 0;
    if (qv_try_read_int32_t(file, &whole_answer) == 0 || qv_try_read_int32_t(file, &case_sensitive) == 0)
        return nullptr;
    fpat *matcher = read_fpat(file);
    if (matcher == nullptr)
        return nullptr;
    // As in building, the filter's own use is counted before the filter exists and released if it
    // cannot be made.
    matcher->top.count++;
    vqa_filter *filter = classifier_filter_over(matcher, whole_answer, case_sensitive);
    if (filter == nullptr)
        release_matcher(matcher);
    return filter;
}

// This kind is not in the filter shell's built-in table: until this has run, read_vqa_filter finds
// no reader for its tag and gives null.
int register_classifier_vqa_filter_kind()
{
    return register_vqa_filter_kind(T_CLASSIFIER_VQA_FILTER, "classifier", _read_classifier_vqa_filter);
}
