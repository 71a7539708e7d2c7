// Words through a language package: their analyses, their morphological equivalents (user
// groups first, then the generation dictionary, then German compounds), and the two
// run-time settings that steer expansion: tag prefixes and user equivalents.
#include "qvtcat/tlp/language_pkg.h"

#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mdic/mdic_germanic.h"
#include "qvmrph/mdic/mdic_lookup.h"
#include "qvmrph/mrph_engine.h"
#include "qvmrph/wdic/wdic.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_closer.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "qvtag/bup_rtn/tag_engine.h"
#include "qvtag/wtagger/wtagger.h"
#include "qvtcat/tlp/language_pkg_context.h"
#include "qvtcat/tlp/language_pkg_scratch.h"
#include "qvtkzo/accent_char.h"
#include "qvtkzo/case.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/hash_string.h"
#include "zade/static_hash_string.h"

#include <cstring>
#include <string_view>

namespace {

constexpr uint32_t kUserBuckets = 1237;
constexpr uint32_t kTagTableRoom = 100;

using scratch_string = language_pkg_scratch;

// Both analysis and compound splitting use the dictionary picked here. The tagger's word
// dictionary goes before the package's own, and its mdic is returned as it is, even when null. The
// result may therefore be null, which morpho_analyze answers with 0. The package itself must not
// be null.
const mdic *analysis_dictionary(const language_pkg *pkg)
{
    if (pkg->tagger != nullptr && pkg->tagger->dictionary != nullptr)
        return pkg->tagger->dictionary->mdic;
    return pkg->analysis_dic;
}

// The package's own table wins, and otherwise the tagger's tokenizer is asked for one. Null means
// that no table could be found. generate_morpho_equivalent_language_pkg then answers from the user
// groups alone.
const case_semantic *case_table(const language_pkg *pkg)
{
    if (pkg->case_sem != nullptr)
        return pkg->case_sem;
    if (pkg->tagger == nullptr)
        return nullptr;
    tokenizer_o *tk = get_tokenizer_o_wtagger(pkg->tagger);
    return tk != nullptr && tk->slots.caseSemantic != nullptr ? tk->slots.caseSemantic(tk) : nullptr;
}

// The options first; a tag they do not take (or a language they do not name) may still be
// one of the package's own prefixes.
bool expandable(const char *tag, const language_pkg_context *context, const language_pkg *pkg)
{
    if (context != nullptr && should_expand_tag_language_pkg_context(tag, pkg->language, context) != 0)
        return true;
    return should_expand_tag_language_pkg(tag, pkg) != 0;
}

// The lemma and tag of "lemma:tag"; an analysis without a colon is a lemma with no tag.
struct analysis_parts {
    // A view into the analysis buffer, not ended by NUL where a colon follows. Copy it before
    // handing it to a call that takes a C string, and do not use it after the buffer has changed.
    std::string_view lemma;
    const char *tag;
};

analysis_parts split_analysis(const char *analysis)
{
    // The last colon separates, so a lemma may hold colons itself: "a:b:N" gives lemma "a:b" and
    // tag "N".
    const char *colon = strrchr(analysis, ':');
    if (colon == nullptr)
        return {analysis, ""};
    return {std::string_view(analysis, static_cast<size_t>(colon - analysis)), colon + 1};
}

// Walks n NUL-separated strings from the start of a buffer.
template <class Visit>
void for_each_string(const char *at, uint32_t n, Visit visit)
{
    // The count is the only bound, so n must be the true number of strings in the buffer. The step
    // is measured after the visit, so a visitor must not shorten the string it is given.
    for (uint32_t i = 0; i < n; i++) {
        visit(at);
        at += strlen(at) + 1;
    }
}

bool contains_string(const d_string *out, uint64_t length, std::string_view form)
{
    // Compares whole strings, so "cat" is not found in a list that only holds "cats". length is
    // the number of bytes in use, the NUL of each string included, as append_string keeps it.
    const char *at = get_buff_d_string(out);
    for (uint64_t position = 0; position < length;) {
        const size_t n = strlen(at + position);
        if (std::string_view(at + position, n) == form)
            return true;
        position += n + 1;
    }
    return false;
}

// head then text, ended by NUL, at *length.
bool append_string(d_string *out, uint64_t *length, std::string_view head, std::string_view text)
{
    // *length moves only once all three writes have succeeded, so a failed append is overwritten
    // by the next one. From *length 0, head "ab" and text "cde" go to 0 and 2, the NUL to 5, and
    // *length becomes 6, where the next string starts.
    if (memcpy_pos_d_string(out, *length, head.data(), head.size()) == 0 ||
        memcpy_pos_d_string(out, *length + head.size(), text.data(), text.size()) == 0 ||
        d_string_add_char_pos(out, 0, *length + head.size() + text.size()) == 0)
        return false;
    *length += head.size() + text.size() + 1;
    set_last_char_pos_d_string(out, *length);
    return true;
}

// The group of the working word: its members, NUL-separated from position 0; their count,
// or 0 when the word has no group.
uint32_t user_group(d_string *out, const char *working, const language_pkg *pkg)
{
    if (pkg->user_equivalents == nullptr ||
        get_string_static_hash_string(out, working, pkg->user_equivalents) == QV_NONE)
        return 0;
    // One more member than there are commas: "a,b,c" is cut at two commas and gives 3. An empty
    // member between two commas counts too, so that the count agrees with the strings a caller
    // walks.
    uint32_t members = 1;
    char *at = get_buff_d_string(out);
    for (uint64_t i = 0, n = last_c_d_string(out); i < n; i++) {
        if (at[i] == ',') {
            at[i] = '\0';
            members++;
        }
    }
    return members;
}

// Forms of each expandable analysis's lemma from the generation dictionary, each once.
uint32_t generated_forms(d_string *out, const char *analyses, uint32_t nb_analyses, const language_pkg_context *context,
                         const language_pkg *pkg, language_pkg_mem_engine *engine)
{
    // Two buffers apart from out, because out collects the forms of all analyses while these two
    // are filled again for each of them.
    scratch_string lemma(engine), forms(engine);
    if (!lemma || !forms)
        return 0;
    uint32_t count = 0;
    uint64_t length = 0;
    clear_d_string(out);
    for_each_string(analyses, nb_analyses, [&](const char *analysis) {
        const analysis_parts a = split_analysis(analysis);
        if (pkg->generation_dic == nullptr || !expandable(a.tag, context, pkg))
            return;
        // The lemma view stops at the colon and not at a NUL, so the dictionary lookup needs a
        // copy of its own.
        if (ncpy_d_string(lemma.get(), a.lemma.data(), a.lemma.size()) == 0)
            return;
        if (lookup_word_mdic(forms.get(), get_buff_d_string(lemma.get()), pkg->generation_dic) == 0)
            return;
        // Entries "form:tag" between commas; the buffer is cut in place as it is walked.
        char *entry = get_buff_d_string(forms.get());
        // The comma is cut before the entry is split, otherwise the search for the last colon
        // would run on into the following entries. "x:N,y:V" is thus read as form "x" with tag
        // "N", then form "y" with tag "V".
        while (entry != nullptr) {
            char *comma = strchr(entry, ',');
            if (comma != nullptr)
                *comma = '\0';
            const analysis_parts f = split_analysis(entry);
            // The tag of the form is checked as well as that of the analysis, so an expandable
            // lemma may still lose some of its forms. A form reached through several analyses or
            // tags is written and counted once.
            if (expandable(f.tag, context, pkg) && !contains_string(out, length, f.lemma) &&
                append_string(out, &length, {}, f.lemma))
                count++;
            entry = comma != nullptr ? comma + 1 : nullptr;
        }
    });
    return count;
}

// A German compound: every factor but the last kept as written, the last one's lemma
// generated. The count of forms when the last factor has an analysis, else -1.
int64_t compound_forms(d_string *out, const char *working, const mdic *md, const language_pkg_context *context,
                       const language_pkg *pkg, language_pkg_mem_engine *engine)
{
    // The splitter works with the engine's morphology pool, so without one no compound is tried
    // and the caller falls back to the word itself.
    mrph_engine *pool = engine != nullptr && engine->tag_engine != nullptr ? engine->tag_engine->mrph_engine : nullptr;
    if (pool == nullptr)
        return -1;
    scratch_string factors(engine), segments(engine), last(engine), cans(engine), scratch(engine);
    if (!factors || !segments || !last || !cans || !scratch)
        return -1;
    // Fewer than two factors is no compound.
    const uint32_t n = analyze_gcompound_mdic(factors.get(), segments.get(), working, md, pool, 1);
    if (n < 2)
        return -1;
    // The text of all segments before the last, joined without a separator, goes in front of each
    // generated form.
    std::string prefix;
    const char *last_factor = nullptr;
    const char *segment = get_buff_d_string(segments.get());
    const char *factor = get_buff_d_string(factors.get());
    for (uint32_t i = 0; i < n; i++) {
        if (i + 1 < n) {
            // A segment's written text ends at its first colon, unlike an analysis, which is split
            // at its last one.
            const char *colon = strchr(segment, ':');
            prefix.append(segment, colon != nullptr ? static_cast<size_t>(colon - segment) : strlen(segment));
        } else {
            last_factor = factor;
        }
        // Both lists hold one string per factor and must advance together, or last_factor would
        // not belong to the last segment.
        segment += strlen(segment) + 1;
        factor += strlen(factor) + 1;
    }
    const uint32_t nb_analyses = morpho_analyze(last.get(), last_factor, md);
    if (nb_analyses == 0)
        return -1;
    // Stays 0 when no analysis of the last factor is expandable. The caller takes that as the
    // answer, unlike -1, and does not fall back to the word. In that case out is not cleared here.
    uint32_t count = 0;
    for_each_string(get_buff_d_string(last.get()), nb_analyses, [&](const char *analysis) {
        const analysis_parts a = split_analysis(analysis);
        if (pkg->generation_dic == nullptr || !expandable(a.tag, context, pkg))
            return;
        const std::string lemma(a.lemma);
        // Each expandable analysis starts the output again: the last one's forms stand.
        clear_d_string(out);
        uint64_t length = 0;
        count = 0;
        const uint32_t roots = get_can_mdic(cans.get(), lemma.c_str(), pkg->generation_dic, '\0', scratch.get());
        for_each_string(get_buff_d_string(cans.get()), roots, [&](const char *form) {
            // With prefix "ab" and forms "c" and "d", out holds "abc" and "abd" and the count is
            // 2. Repeated forms are not filtered here, as they are in generated_forms.
            if (append_string(out, &length, prefix, form))
                count++;
        });
    });
    return count;
}

}  // namespace

uint32_t morpho_analyze(d_string *out, const char *word, const mdic *dictionary)
{
    if (out == nullptr || word == nullptr || dictionary == nullptr)
        return 0;
    const uint32_t n = lookup_word_mdic(out, word, dictionary);
    if (n == 0 || dictionary->codes == nullptr)
        return n;
    // Cutting at the separator turns the dictionary's single string into the NUL-separated list
    // that for_each_string walks. A dictionary without codes leaves the text uncut.
    const char separator = dictionary->codes->separator;
    char *at = get_buff_d_string(out);
    for (uint64_t i = 0, length = last_c_d_string(out); i < length; i++)
        if (at[i] == separator)
            at[i] = '\0';
    return n;
}

uint32_t morpho_analyze_tlp(char *out, uint32_t capacity, const char *word, const language_pkg *pkg,
                            language_pkg_mem_engine *engine)
{
    if (capacity == 0)
        return 0;
    out[0] = '\0';
    if (pkg == nullptr)
        return 0;
    scratch_string analyses(engine);
    if (!analyses)
        return 0;
    const uint32_t n = morpho_analyze(analyses.get(), word, analysis_dictionary(pkg));
    uint32_t copied = 0;
    uint64_t used = 0;
    bool full = false;
    // Whole analyses only, and none after the first that does not fit: the list stays a
    // prefix of the dictionary's.
    for_each_string(get_buff_d_string(analyses.get()), n, [&](const char *analysis) {
        // The size includes the NUL. With capacity 10, "abc:N" takes 6 bytes and a second analysis
        // of the same size would need 12, so one is copied.
        const size_t size = strlen(analysis) + 1;
        if (full || used + size > capacity) {
            full = true;
            return;
        }
        memcpy(out + used, analysis, size);
        used += size;
        copied++;
    });
    return copied;
}

uint32_t generate_morpho_equivalent_language_pkg(d_string *out, const char *word, const language_pkg_context *context,
                                                 const language_pkg *pkg, language_pkg_mem_engine *engine)
{
    if (pkg == nullptr || word == nullptr)
        return 0;
    const case_semantic *cs = case_table(pkg);
    scratch_string working(engine);
    // The copy gives the lower-casing below a buffer that already has room for the word, and it
    // stands as the working form when there is no case table.
    if (!working || strcpy_d_string(working.get(), word) == 0)
        return 0;
    if (cs != nullptr && cs->table != nullptr)
        tolower_all_brute_str_acc_char(get_buff_d_string(working.get()), word, cs->table);
    const char *w = get_buff_d_string(working.get());
    if (const uint32_t members = user_group(out, w, pkg); members != 0)
        return members;
    if (cs == nullptr)
        return 0;
    const mdic *md = analysis_dictionary(pkg);
    scratch_string analyses(engine);
    if (!analyses)
        return 0;
    // A word with analyses ends the search here, even when none of its forms passes the tags and
    // the result is 0.
    if (const uint32_t n = morpho_analyze(analyses.get(), w, md); n != 0)
        return generated_forms(out, get_buff_d_string(analyses.get()), n, context, pkg, engine);
    if (md != nullptr && md->germanic != 0) {
        if (const int64_t count = compound_forms(out, w, md, context, pkg, engine); count >= 0)
            return static_cast<uint32_t>(count);
    }
    // A word with neither analyses nor a compound reading is its own single equivalent, in lower
    // case.
    if (strcpy_d_string(out, w) == 0)
        return 0;
    return 1;
}

int should_expand_tag_language_pkg(const char *tag, const language_pkg *pkg)
{
    if (pkg == nullptr || tag == nullptr || pkg->expand_tags == nullptr || pkg->expand_tag_offsets == nullptr)
        return 0;
    // All prefixes lie in one buffer, each found by its offset, and the first that matches
    // decides. No prefixes means no expansion.
    const char *tags = get_buff_d_string(pkg->expand_tags);
    for (int32_t i = 0; i < pkg->nb_expand_tags; i++)
        if (tag_matches_prefix_language_pkg(tag, tags + get_at_dl_tab(pkg->expand_tag_offsets, static_cast<uint32_t>(i))))
            return 1;
    return 0;
}

int add_tags_language_pkg(language_pkg *pkg, const char *tags)
{
    if (pkg == nullptr || tags == nullptr)
        return 1;
    if (pkg->expand_tags == nullptr)
        pkg->expand_tags = init_d_string(kTagTableRoom);
    if (pkg->expand_tag_offsets == nullptr)
        pkg->expand_tag_offsets = init_dl_tab(kTagTableRoom);
    if (pkg->expand_tags == nullptr || pkg->expand_tag_offsets == nullptr)
        return 1;
    // The new list replaces the earlier prefixes: the text is emptied and the offsets are written
    // again from index 0.
    clear_d_string(pkg->expand_tags);
    // The package maps only the three word classes; the options map Det and Pro as well.
    pkg->nb_expand_tags =
        static_cast<int32_t>(append_tag_prefixes_language_pkg(pkg->expand_tag_offsets, 0, pkg->expand_tags, tags, 0));
    return 1;
}

int add_user_language_pkg(language_pkg *pkg, const char *path)
{
    if (QV_FAILED(pkg != nullptr && path != nullptr))
        return 0;
    file_ptr file(fopen(path, "r"));
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file\n", path);
        return 0;
    }
    hash_string *table = init_hash_string(kUserBuckets, 1);
    if (table == nullptr)
        return 0;
    line_reader lines(file.get());
    std::string group;
    while (lines.next()) {
        const char *line = lines.text();
        const char *colon = strchr(line, ':');
        if (colon == nullptr || colon[1] == '\0')
            continue;
        // The line "car:auto,automobile" gives the group "car,auto,automobile", stored under each
        // of its three members. user_group later cuts this same text at the commas.
        group.assign(line, static_cast<size_t>(colon - line));
        group += ',';
        group += colon + 1;
        // Every member, the head too, maps to the whole group; a later line wins.
        for (size_t start = 0; start <= group.size();) {
            size_t end = group.find(',', start);
            if (end == std::string::npos)
                end = group.size();
            const std::string member = group.substr(start, end - start);
            add_string_elt_hash_string(table, member.c_str(), group.c_str());
            start = end + 1;
        }
    }
    static_hash_string *frozen = hash_string_to_static_hash_string(table);
    free_hash_string(table);
    if (frozen == nullptr)
        return 0;
    // The old groups go only once the new table is complete, so a failure above leaves them in
    // use. A second file replaces the first and is not merged with it.
    rm_static_hash_string(pkg->user_equivalents, 0);
    // The package's own use of the table.
    frozen->count = 1;
    pkg->user_equivalents = frozen;
    return 1;
}
