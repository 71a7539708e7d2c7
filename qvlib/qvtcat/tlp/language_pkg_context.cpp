// Expansion options of the language packages: the tag-prefix lists shared with the package's
// own prefixes, the options file reader, the per-language tag test and the display. The
// scratch engine lives in language_pkg_engine.cpp.
#include "qvtcat/tlp/language_pkg_context.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "qvtkzo/lingp_language.h"
#include "zade/hash_long.h"

namespace {

// Initial table sizes: languages are few, their prefixes a handful each.
constexpr uint32_t LANGUAGE_SLOTS = 100;
// One figure sizes two things: entries in the offsets table, and bytes in the text that holds the
// prefixes.
constexpr uint32_t PREFIX_SLOTS = 1000;

constexpr char kCannotOpen[] = "%s: cannot open file\n";

// The short form of a long tag name, or null when the item stays as written.
const char *short_tag_prefix(std::string_view item, int with_det_pro)
{
    // These tests look only at how the item begins and respect case, and the short form replaces
    // the whole item: "NounPlural" is stored as "N" and its ending is lost, while "noun" stays as
    // written.
    if (item.starts_with("Noun"))
        return "N";
    if (item.starts_with("Verb"))
        return "V";
    if (with_det_pro && item.starts_with("Det"))
        return "D";
    if (with_det_pro && item.starts_with("Pro"))
        return "P";
    // The whole word is needed here, unlike the three-letter tests above: "Adj" is not shortened
    // and is stored as "Adj".
    if (item.starts_with("Adjectives"))
        return "A";
    return nullptr;
}

int append_prefix(d_string *prefixes, std::string_view item, int with_det_pro)
{
    const char *short_form = short_tag_prefix(item, with_det_pro);
    // The short form is a C string, so a length of strlen + 1 copies its NUL along with it.
    if (short_form != nullptr)
        return memcat_d_string(prefixes, short_form, std::strlen(short_form) + 1);
    // The item is a slice of the list, followed there by a comma or the list's end, so its NUL has
    // to be appended as a separate byte. Readers find a prefix by its offset alone and rely on
    // that NUL to end it.
    return memcat_d_string(prefixes, item.data(), item.size()) && memcat_d_string(prefixes, "", 1);
}

const char *skip_blanks(const char *p)
{
    return p + std::strspn(p, " \t");
}

// Releases everything whatever the use count or owner, so callers settle those first. It also runs
// on a context whose construction stopped partway, when some of these pointers are still null.
void free_parts_language_pkg_context(language_pkg_context *context)
{
    free_dl_tab(context->languages);
    rm_hash_long(context->language_index, 0);
    free_dl_tab(context->nb_prefixes);
    free_dl_tab(context->first_prefix);
    free_dl_tab(context->prefix_offsets);
    free_d_string(context->prefixes);
    qv_free(context);
}

// One "LANGUAGE: prefix, prefix" line into the next entry; 0 only when memory ran out.
// Lines without a colon or with an unknown language name are no entry.
int add_line_language_pkg_context(language_pkg_context *context, char *line, uint32_t *nb_stored)
{
    char *colon = std::strchr(line, ':');
    if (colon == nullptr)
        return 1;
    *colon = '\0';   // the name is everything before the colon, blanks included
    const uint32_t language = language_str_to_id(line);
    if (language == LINGP_UNKNOWN_LANGUAGE)
        return 1;
    // The new entry's index is the current count, and the same index is used in the hash and in
    // the three parallel tables.
    const uint32_t entry = static_cast<uint32_t>(context->nb_languages);
    // The list's leading blanks are skipped here because the splitter skips blanks only after a
    // comma. The new prefixes start at the running total: if earlier lines stored 2 prefixes and
    // this one has 3, the entry gets first 2 and count 3, and the total becomes 5.
    const uint32_t count = append_tag_prefixes_language_pkg(context->prefix_offsets, *nb_stored, context->prefixes,
                                                            skip_blanks(colon + 1), 1);
    // A count of 0 can only mean failure, since even an empty list yields one item.
    if (count == 0 || add_elt_hash_long(context->language_index, static_cast<int32_t>(language), entry) == 0 ||
        set_at_dl_tab(context->languages, entry, static_cast<int32_t>(language)) == nullptr ||
        set_at_dl_tab(context->first_prefix, entry, static_cast<int32_t>(*nb_stored)) == nullptr ||
        set_at_dl_tab(context->nb_prefixes, entry, static_cast<int32_t>(count)) == nullptr)
        return 0;
    *nb_stored += count;
    // Advanced only once the hash and all three tables hold the entry, because the display walks
    // the entries up to this count.
    context->nb_languages++;
    return 1;
}

}  // namespace

// ---------------------------------------------------------------- tag prefixes

uint32_t append_tag_prefixes_language_pkg(dl_tab *offsets, uint32_t first, d_string *prefixes, const char *list,
                                          int with_det_pro)
{
    if (offsets == nullptr || prefixes == nullptr || list == nullptr)
        return 0;
    uint32_t count = 0;
    const char *p = list;
    for (;;) {
        // The length runs to the next comma or to the end of the list. With an empty text, "Noun,
        // Verb" stores "N" at offset 0 and "V" at offset 2, its NUL included, and returns 2.
        const size_t length = std::strcspn(p, ",");
        // Offsets are 32-bit table values: a prefix text past 2 GiB cannot be addressed.
        const uint64_t offset = last_c_d_string(prefixes);
        if (offset > INT32_MAX)
            return 0;
        // The offset is taken before the append, when the end of the text is exactly where this
        // item will start.
        if (set_at_dl_tab(offsets, first + count, static_cast<int32_t>(offset)) == nullptr ||
            append_prefix(prefixes, std::string_view(p, length), with_det_pro) == 0)
            return 0;
        count++;
        // Only the end of the list stops the loop, so a trailing comma leads to one more round:
        // "Noun," gives "N" and an empty item, and the empty one matches every tag.
        if (p[length] == '\0')
            return count;
        // Blanks before a comma are not trimmed; they stay in an item that is stored as written.
        p = skip_blanks(p + length + 1);
    }
}

int tag_matches_prefix_language_pkg(const char *tag, const char *prefix)
{
    if (tag == nullptr || prefix == nullptr)
        return 0;
    const size_t length = std::strlen(prefix);
    if (std::strncmp(tag, prefix, length) == 0)
        return 1;
    // Reached only with a non-empty prefix, as an empty one has already matched above. The rest of
    // the prefix no longer counts: "Npl" accepts any tag that starts with "n".
    const char initial = prefix[0] >= 'A' && prefix[0] <= 'Z' ? static_cast<char>(prefix[0] - 'A' + 'a') : prefix[0];
    return tag[0] == initial ? 1 : 0;
}

// ---------------------------------------------------------------- options

language_pkg_context *init_language_pkg_context()
{
    auto *context = static_cast<language_pkg_context *>(qv_alloc0(sizeof(language_pkg_context)));
    if (context == nullptr)
        return nullptr;
    context->languages = init_dl_tab(LANGUAGE_SLOTS);
    context->language_index = init_hash_long(LANGUAGE_SLOTS);
    context->nb_prefixes = init_dl_tab(LANGUAGE_SLOTS);
    context->first_prefix = init_dl_tab(LANGUAGE_SLOTS);
    context->prefix_offsets = init_dl_tab(PREFIX_SLOTS);
    context->prefixes = init_d_string(PREFIX_SLOTS);
    if (context->languages == nullptr || context->language_index == nullptr || context->nb_prefixes == nullptr ||
        context->first_prefix == nullptr || context->prefix_offsets == nullptr || context->prefixes == nullptr) {
        free_parts_language_pkg_context(context);
        return nullptr;
    }
    return context;
}

language_pkg_context *read_txt_language_pkg_context(FILE *file)
{
    language_pkg_context *context = init_language_pkg_context();
    // A null stream gives the empty options, not a failure.
    if (context == nullptr || file == nullptr)
        return context;
    line_reader lines(file);
    uint32_t nb_stored = 0;
    while (lines.next()) {
        if (add_line_language_pkg_context(context, lines.text(), &nb_stored) == 0) {
            // One failed line discards the entries already read, so the caller gets all the
            // options or none.
            free_parts_language_pkg_context(context);
            return nullptr;
        }
    }
    return context;
}

language_pkg_context *load_txt_language_pkg_context(const char *path)
{
    FILE *file = path != nullptr ? std::fopen(path, "r") : nullptr;
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, kCannotOpen, path != nullptr ? path : "(null)");
        return init_language_pkg_context();
    }
    language_pkg_context *context = read_txt_language_pkg_context(file);
    std::fclose(file);
    return context;
}

void rm_language_pkg_context(language_pkg_context *context, int32_t owner)
{
    // A call with another owner tag does nothing: the count stays as it is.
    if (context == nullptr || context->owner != owner)
        return;
    // Counts of 0 and 1 both release, so a context whose count was never raised goes at the first
    // call. From 2, the first call leaves 1 and the second frees.
    if (context->ref_count >= 2) {
        context->ref_count--;
        return;
    }
    free_parts_language_pkg_context(context);
}

int should_expand_tag_language_pkg_context(const char *tag, int32_t language, const language_pkg_context *context)
{
    if (tag == nullptr || context == nullptr)
        return 0;
    // A language on no line expands nothing here, single-initial mode or not: the caller
    // then falls back on the package's own prefixes.
    const uint32_t entry = get_info_hash_long(language, context->language_index);
    if (entry == QV_NONE)
        return 0;
    // The single letter replaces the language's prefix list and is compared with case: "N" accepts
    // "Npl" but not "noun", which the list would accept.
    if (context->use_tag_initial)
        return tag[0] == context->tag_initial ? 1 : 0;
    // The entry's prefixes are consecutive in the offsets table: first 2 and count 3 cover indexes
    // 2, 3 and 4. The first match ends the search.
    const uint32_t first = static_cast<uint32_t>(get_at_dl_tab(context->first_prefix, entry));
    const uint32_t count = static_cast<uint32_t>(get_at_dl_tab(context->nb_prefixes, entry));
    const char *prefixes = get_buff_d_string(context->prefixes);
    for (uint32_t k = 0; k < count; k++)
        if (tag_matches_prefix_language_pkg(tag, prefixes + get_at_dl_tab(context->prefix_offsets, first + k)))
            return 1;
    return 0;
}

void display_language_pkg_context(FILE *out, const language_pkg_context *context)
{
    if (out == nullptr || context == nullptr)
        return;
    d_string *name = init_d_string(64);
    if (name == nullptr)
        return;
    const char *prefixes = get_buff_d_string(context->prefixes);
    std::fprintf(out, "LANGUAGE_PKG_CONTEXT\n");
    std::fprintf(out, "Nb languages: %d\n", context->nb_languages);
    for (int32_t i = 0; i < context->nb_languages; i++) {
        const auto entry = static_cast<uint32_t>(i);
        // The same string buffer is handed over for each language, so the name is printed before
        // the next round asks for another.
        const char *language =
            id_to_str_lingp_language(name, static_cast<uint32_t>(get_at_dl_tab(context->languages, entry)));
        const int32_t count = get_at_dl_tab(context->nb_prefixes, entry);
        const auto first = static_cast<uint32_t>(get_at_dl_tab(context->first_prefix, entry));
        std::fprintf(out, "[%d: %s] %d tag prefixes:", i, language != nullptr ? language : "", count);
        for (int32_t k = 0; k < count; k++)
            std::fprintf(out, " %s", prefixes + get_at_dl_tab(context->prefix_offsets, first + static_cast<uint32_t>(k)));
        std::fprintf(out, "\n");
    }
    free_d_string(name);
}

void display_language_pkg_context_std(const language_pkg_context *context)
{
    display_language_pkg_context(qv_diag_stream(QV_DIAG_OUTPUT), context);
}
