// Stand-in segmenters by kind tag and their segmenter files.
#include "qvcjk/u_segmenter_standins.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "qvcjk/u_segmenter_kinds.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_ustring.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_encoding.h"
#include "qvuni/u_tokenizer.h"

namespace {

// Cuts text of 16-bit units into words by character class and offers that cutter as a
// u_tokenizer_o that can be registered, written to a file and read back. The slot functions keep
// no state in the segmenter: the position lives in the caller's token, so next_token goes on from
// the end that the previous call stored. A segmenter file starts with the kind tag, by which
// load_u_tokenizer_o finds the reader in the table of kinds, so the kinds have to be registered
// before a file is loaded.
enum class unit_class { blank, letter, digit, single };

unit_class class_of(uint16_t unit)
{
    if (unit == ' ' || unit == '\t' || unit == '\n' || unit == '\r')
        return unit_class::blank;
    if (unit >= '0' && unit <= '9')
        return unit_class::digit;
    // U+00D7 and U+00F7, the multiplication and division signs, sit among the accented Latin
    // letters and are taken out, so they become words of their own.
    if ((unit >= 'A' && unit <= 'Z') || (unit >= 'a' && unit <= 'z') ||
        (unit >= 0xC0 && unit < 0x2000 && unit != 0xD7 && unit != 0xF7))
        return unit_class::letter;
    return unit_class::single;   // CJK characters, punctuation, symbols: a word each
}

bool ideograph(uint16_t unit)
{
    // U+3000 lies below the first range and is not a blank in class_of either, so an ideographic
    // space comes out as a one-unit word tagged PUC.
    return (unit >= 0x3040 && unit <= 0x9FFF) || (unit >= 0xAC00 && unit <= 0xD7AF) || (unit >= 0xF900 && unit <= 0xFAFF);
}

// The information the stand-in gives a word: N for letters and ideographs, NUM for digits,
// PUC for anything else.
const char *tag_of_word(const uint16_t *text, int32_t start)
{
    const unit_class c = class_of(text[start]);
    if (c == unit_class::letter || (c == unit_class::single && ideograph(text[start])))
        return "N";
    return c == unit_class::digit ? "NUM" : "PUC";
}

// The word starting at or after from: start and end (inclusive) in units; false at the end.
bool word_at(const uint16_t *text, int32_t from, int32_t *start, int32_t *end)
{
    int32_t i = from;
    while (text[i] != 0 && class_of(text[i]) == unit_class::blank)
        i++;
    if (text[i] == 0)
        return false;
    // The first unit's class decides how far the word runs. In "AB12 中文" the words are 0-1 (N),
    // 2-3 (NUM), 5-5 and 6-6 (N each); the blank at 4 belongs to none.
    const unit_class c = class_of(text[i]);
    int32_t j = i;
    if (c != unit_class::single)
        while (text[j + 1] != 0 && class_of(text[j + 1]) == c)
            j++;
    *start = i;
    *end = j;
    return true;
}

utoken *fill_token(utoken *token, const uint16_t *text, int32_t from)
{
    int32_t start = 0;
    int32_t end = 0;
    // At the end of the text the token is left untouched, so it still holds the last word and its
    // position.
    if (!word_at(text, from, &start, &end))
        return nullptr;
    // Unit by unit: a copy bounded by the text's end would walk the rest of the text each word.
    clear_d_ustring(token->text);
    for (int32_t k = start; k <= end; k++)
        if (d_ustring_add_char(token->text, text[k]) == 0)
            return nullptr;
    if (strcpy_ascii_d_ustring(token->info, tag_of_word(text, start)) == 0)
        return nullptr;
    token->start = start;
    token->end = end;
    return token;
}

utoken *first_token_standin(u_tokenizer_o *, utoken *token, const uint16_t *text)
{
    if (token == nullptr || text == nullptr)
        return nullptr;
    return fill_token(token, text, 0);
}

utoken *next_token_standin(u_tokenizer_o *, utoken *token, const uint16_t *text, int32_t, int32_t, int32_t)
{
    // A negative end gives no position to continue from. The text must be the one the token was
    // last filled from, since only offsets are kept.
    if (token == nullptr || text == nullptr || token->end < 0)
        return nullptr;
    return fill_token(token, text, token->end + 1);
}

int write_standin(FILE *file, u_tokenizer_o *)
{
    // Writes the body alone; the kind tag before it is the caller's job, as in save_u_tokenizer_o.
    return qv_write_int32_t(file, U_SEGMENTER_STANDIN_VERSION);
}

void rm_standin(u_tokenizer_o *segmenter, int32_t owner)
{
    // With two or more uses only the count drops, and only for the matching owner. Otherwise the
    // shell is freed, and it has no body to free first because init_u_segmenter_standin sets none.
    if (segmenter->count >= 2) {
        if (segmenter->owner == owner)
            segmenter->count--;
        return;
    }
    free_u_tokenizer_o(segmenter);
}

utoken *get_token_standin(u_tokenizer_o *)
{
    return init_utoken();
}

void rm_token_standin(u_tokenizer_o *, utoken *token, int32_t owner)
{
    rm_utoken(token, owner);
}

// The reader signature has no room for the tag, which was consumed from the stream before the
// call, so the template argument carries it to the new segmenter.
template <uint32_t Tag> u_tokenizer_o *read_standin(FILE *file)
{
    int32_t version = 0;
    if (qv_try_read_int32_t(file, &version) == 0 || version != U_SEGMENTER_STANDIN_VERSION) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version");
        return nullptr;
    }
    return init_u_segmenter_standin(Tag);
}

// In a row the tag and the template argument must be the same, or a file would read back as
// another kind.
const u_segmenter_kind kStandins[] = {
    {U_SEGMENTER_CHINESE, "stand-in Chinese segmenter", read_standin<U_SEGMENTER_CHINESE>, nullptr},
};

}   // namespace

int register_u_segmenter_standins()
{
    int ok = 1;
    // Tags already taken are skipped, so kinds with a real segmenter must register before this
    // call; a later row for the same tag would be refused. A second call finds its own rows and
    // gives 1.
    for (const u_segmenter_kind &kind : kStandins)
        if (find_u_segmenter_kind(kind.tag) == nullptr)
            ok &= register_u_segmenter_kind(kind);
    return ok;
}

u_tokenizer_o *init_u_segmenter_standin(uint32_t tag)
{
    // A tag whose real segmenter is built never gets a stand-in: its files would not read back.
    if (std::none_of(std::begin(kStandins), std::end(kStandins),
                     [tag](const u_segmenter_kind &k) { return k.tag == tag; }))
        return nullptr;
    u_tokenizer_o *segmenter = init_u_tokenizer_o();
    if (segmenter == nullptr)
        return nullptr;
    segmenter->type = static_cast<int32_t>(tag);
    // The read slot stays null because reading goes through the table of kinds, not through an
    // existing segmenter.
    segmenter->slots = u_tokenizer_o_slots{
        .first_token = first_token_standin,
        .next_token = next_token_standin,
        .write = write_standin,
        .read = nullptr,
        .rm = rm_standin,
        .getToken = get_token_standin,
        .rmToken = rm_token_standin,
        .cpToken = nullptr,
    };
    return segmenter;
}

u_tokenizer_o *load_u_tokenizer_o(const char *path)
{
    FILE *file = path != nullptr ? fopen(path, "rb") : nullptr;
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s.", path != nullptr ? path : "(null)");
        return nullptr;
    }
    int32_t tag = 0;
    u_tokenizer_o *segmenter = nullptr;
    if (qv_try_read_int32_t(file, &tag) == 0)
        QV_RAISE(QV_ERR_ERROR, "Unknown file type in %s.", path);
    else
        segmenter = read_body_u_segmenter(file, static_cast<uint32_t>(tag));
    p_fclose(file);
    return segmenter;
}

int save_u_tokenizer_o(const char *path, u_tokenizer_o *segmenter)
{
    FILE *file = path != nullptr ? fopen(path, "wb") : nullptr;
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file for writing\n", path != nullptr ? path : "(null)");
        return 0;
    }
    int ok = segmenter != nullptr && segmenter->slots.write != nullptr && qv_write_int32_t(file, segmenter->type) == 1 &&
             segmenter->slots.write(file, segmenter) == 1;
    // Buffered bytes may fail to reach the disk only at closing, so the close result counts as
    // part of the write.
    if (p_fclose(file) != 0)
        ok = 0;
    if (!ok) {
        QV_RAISE(QV_ERR_ERROR, "%s: write error\n", path);
        remove(path);
    }
    return ok;
}
