// thesaurus: life cycle, the look-up over the three stores and its filter, and the memory
// image. A look-up reads the thesaurus only; its scratch is the calling thread's.
#include "qvthsrs/thesaurus.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "qvcl/classifier.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/line_reader.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/shared_uses.h"
#include "qvthsrs/itext_o.h"
#include "qvthsrs/listed_words.h"
#include "qvtkzo/accent_char.h"
#include "qvtkzo/case.h"
#include "zade/hash_string.h"
#include "zade/hash_string_io.h"

namespace {

const char kModule[] = "qvthsrs/thesaurus/thesaurus";
const char kTextIndexModule[] = "qvthsrs/itext_o/itext_o";
const char kNotImplemented[] = "NOT IMPLEMENTED";
const char kNoTextInImage[] = "The image of a thesaurus holds no text and index.";

// Stored in the image's text-and-index field when the thesaurus had one: the image cannot
// carry it, and the relocation must not make a thesaurus that silently lacks it.
constexpr uint64_t kTextIndexFlag = 1;

// Number of words of a non-empty ","-separated list.
uint32_t count_words(std::string_view list)
{
    if (list.empty())
        return 0;
    uint32_t n = 1;
    for (char c : list)
        n += c == ',';
    return n;
}

// The first bytes decoded of a text entry, doubled until the entry's end is met: most
// entries end within a few dozen bytes, and none costs more than about four times its length.
constexpr uint32_t kFirstDecodeLength = 64;

// The list of a word's text entry: the bytes after the list-start marker up to the
// list-end marker, the head and the list bounded together by the entry length. Empty when
// the word has no position or its head does not end within the bound. The entry is decoded
// in growing chunks from its position, the answer being the one of a whole-bound decode.
std::string_view text_entry_list(d_string *scratch, dl_tab *positions, const char *word, const thesaurus *th)
{
    if (positions_itext_o(th->text_index, positions, word) == 0 || positions->size == 0)
        return {};
    const auto position = static_cast<uint32_t>(positions->values[0]);
    const auto start_marker = static_cast<char>(th->list_start_marker);
    const auto end_marker = static_cast<char>(th->list_end_marker & 0xFF);
    uint32_t length = std::min(th->max_entry_length, kFirstDecodeLength);
    for (;;) {
        const uint32_t got = get_ds_at_pos_itext_o(th->text_index, scratch, position, length);
        // Never past what was decoded, whatever the text kind says.
        const auto bound = static_cast<uint32_t>(
            std::min<uint64_t>({got, length, scratch->capacity > 0 ? scratch->capacity - 1 : 0}));
        // Only the whole bound is final: a kind may give fewer bytes than asked before the
        // text's end (a text read from its file decodes what the bytes it loaded hold).
        const bool whole = length == th->max_entry_length;
        const char *text = get_buff_d_string(scratch);
        if (const auto *head_end = static_cast<const char *>(memchr(text, start_marker, bound))) {
            const char *first = head_end + 1;
            const auto *list_end = static_cast<const char *>(memchr(first, end_marker, text + bound - first));
            if (list_end != nullptr || whole)
                return {first, static_cast<size_t>((list_end != nullptr ? list_end : text + bound) - first)};
        } else if (whole) {
            return {};
        }
        length = static_cast<uint32_t>(std::min<uint64_t>(th->max_entry_length, uint64_t{length} * 2));
    }
}

// Keeps the words that the remove list lacks and, with a restrict-output list, that it
// holds; joined by "," into out. The count kept. word is the caller's room for the
// NUL-terminated word the tables look up.
uint32_t filter_words(d_string *out, std::string_view list, const thesaurus *th, std::string &word)
{
    if (memcpy_d_string(out, "", 0) == 0)
        return 0;
    uint32_t n = 0;
    const bool out_of_memory = find_listed_word(list, ',', [&](std::string_view listed) {
        word.assign(listed);
        const bool removed = th->remove_list != nullptr && get_info_hash_string(word.c_str(), th->remove_list) != QV_NONE;
        const bool allowed =
            th->restrict_list == nullptr || get_info_hash_string(word.c_str(), th->restrict_list) != QV_NONE;
        if (removed || !allowed)
            return false;
        if ((n > 0 && memcat_d_string(out, ",", 1) == 0) || memcat_d_string(out, word.data(), word.size()) == 0)
            return true;
        n++;
        return false;
    });
    return out_of_memory ? 0 : n;
}

// The scratch of the look-ups of one thread, kept between its calls: a look-up allocates
// nothing once the scratch has grown to the entries it meets.
constexpr uint64_t kKeptScratchBytes = 1 << 16;

struct lookup_scratch {
    d_string *text = nullptr;     // decoded entry bytes, or a classifier's info text
    dl_tab *positions = nullptr;  // a word's positions
    std::string key;              // the word lower-cased through a case semantic
    std::string word;             // one listed word, as the filter looks it up
    ~lookup_scratch()
    {
        free_d_string(text);
        free_dl_tab(positions);
        text = nullptr;   // a look-up from a later destructor of the thread starts afresh
        positions = nullptr;
    }
    // A rare long entry's room is not kept for the thread's life.
    void trim()
    {
        if (text != nullptr && text->capacity > kKeptScratchBytes) {
            free_d_string(text);
            text = nullptr;
        }
    }
    bool ready()
    {
        if (text == nullptr)
            text = init_d_string(kFirstDecodeLength + 1);
        if (positions == nullptr)
            positions = init_dl_tab(4);
        return text != nullptr && positions != nullptr;
    }
};

thread_local lookup_scratch this_thread_scratch;

// ---------------------------------------------------------------- image
uint64_t mem_table(const hash_string *table)
{
    return mem_hash_string(table);
}

constexpr image_nested_ops kTableOps = nested_image_ops<hash_string, mem_table, serialize_hash_string,
                                                        serialize_to_file_hash_string, offset_pointers_hash_string_with_plmr>;
constexpr image_nested_ops kCaseOps =
    nested_image_ops<case_semantic, mem_case_semantic, serialize_case_semantic, serialize_to_file_case_semantic,
                     offset_pointers_case_semantic_with_plmr>;
constexpr image_nested_ops kClassifierOps =
    nested_image_ops<classifier, mem_classifier, serialize_classifier, serialize_to_file_classifier,
                     offset_pointers_classifier_with_plmr>;

// In image order.
const image_field<thesaurus> kImageFields[] = {
    image_nested<thesaurus>(offsetof(thesaurus, user_words), kTableOps),
    image_nested<thesaurus>(offsetof(thesaurus, remove_list), kTableOps),
    image_nested<thesaurus>(offsetof(thesaurus, restrict_list), kTableOps),
    image_nested<thesaurus>(offsetof(thesaurus, cs), kCaseOps),
    image_nested<thesaurus>(offsetof(thesaurus, cl), kClassifierOps),
};

void fill_image_record(thesaurus *record, const thesaurus *th)
{
    record->owner = th->owner;
    record->count = th->count;
    record->max_entry_length = th->max_entry_length;
    record->first_marker = th->first_marker;
    record->list_start_marker = th->list_start_marker;
    record->second_marker = th->second_marker;
    record->list_end_marker = th->list_end_marker;
    if (th->text_index != nullptr) {
        const uint64_t flag = kTextIndexFlag;
        std::memcpy(&record->text_index, &flag, sizeof flag);
    }
}

// The writers' refusal of a thesaurus whose text and index no image can hold.
bool refuse_text_index(const thesaurus *th)
{
    if (th->text_index == nullptr)
        return false;
    pup_throw_exception_format(QV_ERR_ERROR, kTextIndexModule, __LINE__, __func__, "%s", kNotImplemented);
    return true;
}

// What a relocation made: the parts' own releases know what they hold over an image.
void free_relocated_thesaurus(thesaurus *th)
{
    free_hash_string(th->user_words);
    free_hash_string(th->remove_list);
    free_hash_string(th->restrict_list);
    rm_case_semantic(th->cs, THESAURUS_MAPPED_OWNER);
    rm_classifier(th->cl, THESAURUS_MAPPED_OWNER);
    if (th->in_region == 0)
        qv_free(th);
}

}  // namespace

// ---------------------------------------------------------------- life cycle

thesaurus *init_thesaurus()
{
    return static_cast<thesaurus *>(qv_alloc0(sizeof(thesaurus)));
}

thesaurus *build_thesaurus(itext_o *text_index, int first_marker, int list_start_marker, int second_marker,
                           int list_end_marker, uint32_t max_entry_length, case_semantic *cs)
{
    thesaurus *th = init_thesaurus();
    if (th == nullptr)
        return nullptr;
    th->text_index = text_index;
    if (text_index != nullptr)
        take_shared_use(text_index->count);
    th->first_marker = static_cast<uint8_t>(first_marker);
    th->list_start_marker = static_cast<uint8_t>(list_start_marker);
    th->second_marker = static_cast<uint32_t>(second_marker) & 0xFF;
    th->list_end_marker = static_cast<uint32_t>(list_end_marker) & 0xFF;
    th->max_entry_length = max_entry_length;
    th->cs = cs;
    if (cs != nullptr)
        take_shared_use(cs->count);
    return th;
}

void rm_thesaurus(thesaurus *th)
{
    if (th == nullptr || !drop_shared_use(th->count, true))
        return;
    if (th->owner == THESAURUS_MAPPED_OWNER) {
        free_relocated_thesaurus(th);
        return;
    }
    rm_itext_o(th->text_index);
    free_hash_string(th->user_words);
    free_hash_string(th->remove_list);
    free_hash_string(th->restrict_list);
    rm_case_semantic(th->cs, 0);
    rm_classifier(th->cl, 0);
    qv_free(th);
}

// ---------------------------------------------------------------- look-ups

uint32_t lookup_word_thesaurus(d_string *out, const char *word, const thesaurus *th)
{
    if (out == nullptr || word == nullptr || th == nullptr)
        return 0;
    lookup_scratch &scratch = this_thread_scratch;
    if (!scratch.ready())
        return 0;
    const char *key = word;
    if (th->cs != nullptr && th->cs->table != nullptr) {
        scratch.key.assign(word);
        tolower_all_brute_str_acc_char(scratch.key.data(), scratch.key.c_str(), th->cs->table);
        key = scratch.key.c_str();
    }

    std::string_view list;
    uint32_t at = QV_NONE;
    if (th->user_words != nullptr && (at = get_info_hash_string(key, th->user_words)) != QV_NONE) {
        list = get_buff_d_string(th->user_words->values) + at;
    } else if (th->cl != nullptr) {
        if (lookup_string_entry_classifier(scratch.text, key, '/', th->cl, nullptr) == 1)
            list = std::string_view(get_buff_d_string(scratch.text), last_c_d_string(scratch.text));
    } else if (th->text_index != nullptr) {
        list = text_entry_list(scratch.text, scratch.positions, key, th);
    }

    uint32_t n = count_words(list);
    if (n > 0) {
        if (th->remove_list != nullptr || th->restrict_list != nullptr)
            n = filter_words(out, list, th, scratch.word);
        else if (memcpy_d_string(out, list.data(), list.size()) == 0)
            n = 0;
    }
    scratch.trim();
    return n;
}

void lookup_file_thesaurus(FILE *output, FILE *input, const thesaurus *th)
{
    if (output == nullptr || input == nullptr || th == nullptr)
        return;
    d_string *list = init_d_string(256);
    if (list == nullptr)
        return;
    line_reader lines(input);
    while (lines.next()) {
        clear_d_string(list);
        if (lookup_word_thesaurus(list, lines.text(), th) != 0)
            fprintf(output, "-> %s\n", get_buff_d_string(list));
        else
            fputs("OUT\n", output);
    }
    free_d_string(list);
}

// ---------------------------------------------------------------- memory image

uint64_t mem_thesaurus(const thesaurus *th)
{
    return th != nullptr ? mem_image_fields(th, kImageFields) : 0;
}

uint64_t serialize_thesaurus(void *buffer, const thesaurus *th)
{
    if (th == nullptr || buffer == nullptr)
        return 0;
    // The image is laid even when refused, flag included, so that a holder that lays it
    // regardless gives an image whose relocation refuses it as well.
    const uint64_t bytes = serialize_image_fields(buffer, th, kImageFields, {fill_image_record});
    return refuse_text_index(th) ? 0 : bytes;
}

uint64_t serialize_to_file_thesaurus(FILE *file, const thesaurus *th)
{
    if (th == nullptr || file == nullptr || refuse_text_index(th))
        return 0;
    return serialize_to_file_image_fields(file, th, kImageFields, {fill_image_record});
}

thesaurus *offset_pointers_thesaurus_with_plmr(const thesaurus *image, const image_extent *extent, plmr *region)
{
    if (image == nullptr || extent == nullptr || !image_holds(extent, image, sizeof(thesaurus), 8))
        return nullptr;
    if (image->text_index != nullptr) {
        pup_throw_exception_format(QV_ERR_ERROR, kModule, __LINE__, __func__, "%s", kNoTextInImage);
        return nullptr;
    }
    auto *th = static_cast<thesaurus *>(image_copy_alloc(region, 1, sizeof(thesaurus)));
    if (th == nullptr)
        return nullptr;
    const int ok = relocate_image_record(extent, image, th, region, kImageFields);
    th->owner = THESAURUS_MAPPED_OWNER;
    th->count = 0;
    th->text_index = nullptr;
    th->in_region = region != nullptr ? 1 : 0;
    if (!ok) {
        free_relocated_thesaurus(th);
        return nullptr;
    }
    return th;
}

thesaurus *offset_pointers_thesaurus(const thesaurus *image, const image_extent *extent)
{
    return offset_pointers_thesaurus_with_plmr(image, extent, nullptr);
}
