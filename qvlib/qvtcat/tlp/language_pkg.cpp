// The text-file language package: words and their forms held as written, split on demand.
#include "qvtcat/tlp/language_pkg.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/hash_string.h"

static const char cannot_open_text[] = "%s: cannot open file\n";

language_pkg *load_language_pkg(const char *path)
{
    FILE *file = path != nullptr ? fopen(path, "rb") : nullptr;
    if (file == nullptr) {
        QV_RAISE(0, cannot_open_text, path != nullptr ? path : "(null)");
        return nullptr;
    }
    auto *pkg = static_cast<language_pkg *>(qv_alloc0(sizeof(language_pkg)));
    if (pkg != nullptr) {
        pkg->words = init_hash_string(1024, 1);
        pkg->forms = init_d_strings(1024);
    }
    if (pkg == nullptr || pkg->words == nullptr || pkg->forms == nullptr) {
        fclose(file);
        rm_language_pkg(pkg, 0);
        return nullptr;
    }
    d_string *key = init_d_string(64);
    bool ok = key != nullptr;
    line_reader lines(file);
    while (ok && lines.next()) {
        const char *text = lines.text();
        const char *colon = strchr(text, ':');
        if (colon == nullptr || colon == text)
            continue;
        ok = ncpy_d_string(key, text, static_cast<uint64_t>(colon - text)) != 0;
        // A word listed twice keeps its first forms.
        if (!ok || get_info_hash_string(get_buff_d_string(key), pkg->words) != QV_NONE)
            continue;
        const uint32_t index = get_nb_strings_d_strings(pkg->forms);
        ok = d_strings_add_str(pkg->forms, colon + 1) == 1 &&
             add_elt_hash_string(pkg->words, get_buff_d_string(key), index) != HASH_STRING_ADD_FAILED;
    }
    free_d_string(key);
    fclose(file);
    // A package missing words it was given would expand rules short without a word said.
    if (!ok) {
        rm_language_pkg(pkg, 0);
        return nullptr;
    }
    return pkg;
}

void rm_language_pkg(language_pkg *pkg, int32_t owner)
{
    if (pkg == nullptr || pkg->owner != owner)
        return;
    if (pkg->count > 1) {
        pkg->count--;
        return;
    }
    free_hash_string(pkg->words);
    rm_d_strings(pkg->forms, 0);
    qv_free(pkg);
}

language_pkg_context *load_txt_language_pkg_context(const char *path)
{
    auto *context = static_cast<language_pkg_context *>(qv_alloc0(sizeof(language_pkg_context)));
    if (context == nullptr)
        return nullptr;
    context->pos_letter = 'N';
    context->language_tags = init_d_strings(16);
    if (context->language_tags == nullptr) {
        qv_free(context);
        return nullptr;
    }
    FILE *file = path != nullptr ? fopen(path, "rb") : nullptr;
    if (file == nullptr)
        return context;
    line_reader lines(file);
    while (lines.next())
        if (strchr(lines.text(), ':') != nullptr)
            d_strings_add_str(context->language_tags, lines.text());
    fclose(file);
    return context;
}

void rm_language_pkg_context(language_pkg_context *context, int32_t owner)
{
    if (context == nullptr || context->owner != owner)
        return;
    rm_d_strings(context->language_tags, 0);
    qv_free(context);
}

language_pkg_mem_engine *init_language_pkg_mem_engine(const language_pkg *)
{
    auto *engine = static_cast<language_pkg_mem_engine *>(qv_alloc0(sizeof(language_pkg_mem_engine)));
    if (engine == nullptr)
        return nullptr;
    engine->strings = init_ds_engine();
    if (engine->strings == nullptr) {
        qv_free(engine);
        return nullptr;
    }
    return engine;
}

void rm_language_pkg_mem_engine(language_pkg_mem_engine *engine, int32_t owner)
{
    if (engine == nullptr || engine->owner != owner)
        return;
    rm_ds_engine(engine->strings, 0);
    qv_free(engine);
}

uint32_t generate_morpho_equivalent_language_pkg(d_string *out, const char *word, const language_pkg_context *context,
                                                 const language_pkg *pkg, language_pkg_mem_engine *)
{
    clear_d_string(out);
    if (pkg == nullptr || word == nullptr || *word == '\0')
        return 0;
    const uint32_t index = get_info_hash_string(word, pkg->words);
    if (index == QV_NONE)
        return 0;
    std::string_view forms = get_at_d_strings(nullptr, pkg->forms, index);
    uint32_t count = 0;
    while (!forms.empty()) {
        const size_t comma = forms.find(',');
        std::string_view form = forms.substr(0, comma);
        forms = comma == std::string_view::npos ? std::string_view() : forms.substr(comma + 1);
        std::string_view tag;
        if (const size_t slash = form.find('/'); slash != std::string_view::npos) {
            tag = form.substr(slash + 1);
            form = form.substr(0, slash);
        }
        if (form.empty())
            continue;
        if (context != nullptr && context->pos_restricted != 0 && (tag.empty() || tag[0] != context->pos_letter))
            continue;
        if (memcat_d_string(out, form.data(), form.size()) == 0 || memcat_d_string(out, "", 1) == 0)
            return 0;
        count++;
    }
    return count;
}
