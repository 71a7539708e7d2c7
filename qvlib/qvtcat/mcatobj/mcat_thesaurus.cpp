// The categoriser's thesaurus: life cycle, record, file and the builds from text files.
#include "qvtcat/mcatobj/mcat_thesaurus.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "qvltk/fpat.h"
#include "qvltk/fpat_build.h"
#include "qvltk/fpat_build_support.h"
#include "qvltk/fpat_build_tokenised.h"
#include "qvltk/fpat_dicnum.h"
#include "qvltk/fpat_temp_file.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/static_dl2_tab.h"
#include "qvtcat/mcatobj/mcatobj.h"
#include "qvtcat/mcatobj/mcatobj_build_line.h"
#include "zade/static_hash_string.h"
#include "zade/tsort.h"

namespace {

// Turns lines of category names and phrases into a phrase matcher plus a table of category sets,
// and stores, loads and releases that pair. The build is a chain of text files: lines are split
// into phrase and category pairs, sorted so that equal phrases meet, gathered into numbered sets,
// and made into the matcher. The set number ties both halves together, as it is also the row in
// the table. Custom expansions use the same name lookup but go straight into the categoriser.
constexpr uint64_t kSortChunk = 16u << 20;

// The category index of the name before the line's first ':', and where the rest begins;
// QV_NONE for a line without ':' or an unknown name.
uint32_t category_of_line(const char *line, const static_hash_string *names, const char **rest)
{
    // The first ':' splits, so later colons stay in the rest, and one inside a name must be
    // spelled out. With "a__QV_COLON__b:x:y" the name looked up is "a:b" and the rest is "x:y".
    const char *colon = strchr(line, ':');
    if (colon == nullptr)
        return QV_NONE;
    *rest = colon + 1;
    return get_info_static_hash_string(decode_name_mcatobj(std::string_view(line, static_cast<size_t>(colon - line))).c_str(), names);
}

// Phrase lines "phrase,category" of every known line; the number written.
bool write_phrase_lines(FILE *in, FILE *out, const static_hash_string *names, uint64_t *written)
{
    line_reader lines(in);
    bool ok = true;
    while (ok && lines.next()) {
        const char *rest = nullptr;
        const uint32_t category = category_of_line(lines.text(), names, &rest);
        // For a line without ':' rest is still null, so the category has to be tested first.
        if (category == QV_NONE || *rest == '\0')
            continue;
        // Each turn writes one phrase with the line's category: if pets has index 4, "pets:dog,
        // cat" gives "dog,4" and "cat,4". Blanks before a phrase are dropped, those after it stay.
        // A turn ends with piece on the comma, which piece++ steps over.
        for (const char *piece = rest;; piece++) {
            while (*piece != '\0' && *piece != ',' && isspace(static_cast<unsigned char>(*piece)))
                piece++;
            const char *end = strchr(piece, ',');
            const int length = static_cast<int>(end != nullptr ? end - piece : strlen(piece));
            ok = fprintf(out, "%.*s,%d\n", length, piece, static_cast<int>(category)) > 0;
            ++*written;
            if (end == nullptr || !ok)
                break;
            piece = end;
        }
    }
    return ok && !ferror(in);
}

// Reads the sorted phrase lines, interns each phrase's category list and writes
// "phrase,set" lines; the rows of the distinct sets in set order.
bool write_set_lines(FILE *in, FILE *out, std::vector<std::vector<int32_t>> *rows)
{
    // Maps each distinct category list to its row. From the sorted lines "ant,2", "ant,4",
    // "cat,4", "dog,4" the rows become {2,4} and {4}, and the output is "ant,0", "cat,1", "dog,1".
    std::map<std::vector<int32_t>, int32_t> sets;
    std::string phrase;
    std::vector<int32_t> categories;
    bool ok = true;
    auto finish = [&]() {
        if (categories.empty())
            return;
        auto [at, added] = sets.emplace(categories, static_cast<int32_t>(rows->size()));
        if (added)
            rows->push_back(categories);
        ok = ok && fprintf(out, "%s,%d\n", phrase.c_str(), at->second) > 0;
        categories.clear();
    };
    line_reader lines(in);
    while (ok && lines.next()) {
        const char *comma = strchr(lines.text(), ',');
        if (comma == nullptr)
            continue;
        const size_t length = static_cast<size_t>(comma - lines.text());
        // A phrase is complete when a different one follows, which holds only if equal phrases
        // stand on neighbouring lines. finish prints the old phrase, so it must run before phrase
        // is overwritten.
        if (!categories.empty() && phrase.compare(0, std::string::npos, lines.text(), length) != 0)
            finish();
        phrase.assign(lines.text(), length);
        categories.push_back(static_cast<int32_t>(atol(comma + 1)));
    }
    // The last phrase has no following line to complete it.
    finish();
    return ok && !ferror(in);
}

// Runs step from one file to another. Closing the output counts towards the result, as buffered
// text may fail to be written only at that point.
bool run_lines(const std::string &in_path, const std::string &out_path,
               const std::function<bool(FILE *, FILE *)> &step)
{
    FILE *in = fopen(in_path.c_str(), "r");
    if (in == nullptr)
        return false;
    FILE *out = fopen(out_path.c_str(), "w");
    bool ok = out != nullptr && step(in, out);
    fclose(in);
    if (out != nullptr && fclose(out) != 0)
        ok = false;
    return ok;
}

// The phrase matcher of the "phrase,set" lines. Only the phrase goes through the tokenizer:
// the class-list build looks for a "," word, which a word tokenizer never yields, and would
// glue the set number onto the phrase so that nothing ever matches.
fpat *build_phrase_matcher(const std::string &numbered, tokenizer_o *tokenizer, case_semantic *semantic)
{
    FILE *in = tokenizer != nullptr ? fopen(numbered.c_str(), "r") : nullptr;
    if (in == nullptr)
        return nullptr;
    fpat_temp_file normal("build_thesaurus_mcatobj");
    d_string *entry = init_d_string(256);
    bool ok = entry != nullptr && normal.make();
    line_reader lines(in);
    std::string phrase;
    uint64_t entries = 0;
    while (ok && lines.next()) {
        const char *comma = strrchr(lines.text(), ',');
        if (comma == nullptr)
            continue;
        phrase.assign(lines.text(), static_cast<size_t>(comma - lines.text()));
        // A phrase without a word gives no entry: it would match between any two words.
        if (normalize_cl_line_fpat(entry, phrase.c_str(), tokenizer) != 1)
            continue;
        ok = fprintf(normal.stream(), "%s%s\n", get_buff_d_string(entry), comma + 1) > 0;
        entries++;
    }
    ok = ok && !ferror(in);
    fclose(in);
    free_d_string(entry);
    // close stands first in the test so that it runs even after a failure; the matcher build then
    // reads the file by its path and needs all of the text in it.
    if (!normal.close() || !ok || entries == 0)
        return nullptr;
    fpat *matcher = build_dicnum_fpat(normal.path(), 0, 1, 0);
    if (matcher == nullptr)
        return nullptr;
    qvltk_build::share_tokenizer(tokenizer);
    qvltk_build::share_semantic(semantic);
    add_tkzo_fpat(matcher, tokenizer, semantic);
    return matcher;
}

// Row i must be set number i, so the rows are added in the order given. A table is handed out only
// once it is frozen; a row that cannot be added ends in null.
static_dl2_tab *table_of_rows(const std::vector<std::vector<int32_t>> &rows)
{
    static_dl2_tab *table = init_semi_static_dl2_tab(static_cast<uint32_t>(rows.size()));
    bool ok = table != nullptr;
    for (size_t i = 0; ok && i < rows.size(); i++)
        ok = add_row_static_dl2_tab(table, rows[i].data(), static_cast<uint32_t>(rows[i].size())) != 0;
    if (ok && freeze_static_dl2_tab(table) != 0)
        return table;
    rm_static_dl2_tab(table, 0);
    return nullptr;
}

}  // namespace

mcatobj_thsrs *init_mcatobj_thsrs()
{
    return static_cast<mcatobj_thsrs *>(qv_alloc0(sizeof(mcatobj_thsrs)));
}

void rm_mcatobj_thsrs(mcatobj_thsrs *thesaurus, int32_t owner)
{
    // A record over an image points into a mapping: its parts are not ours to free.
    if (thesaurus == nullptr || thesaurus->owner != owner || owner == -1)
        return;
    // Counts 0 and 1 both mean the last user, since a new record starts at 0.
    if (thesaurus->count >= 2) {
        thesaurus->count--;
        return;
    }
    rm_fpat(thesaurus->phrase_matcher, owner);
    rm_static_dl2_tab(thesaurus->category_sets, owner);
    qv_free(thesaurus);
}

int write_mcatobj_thsrs(FILE *file, const mcatobj_thsrs *thesaurus)
{
    // Tested before the first write, so that an incomplete thesaurus puts no bytes into a file it
    // is nested in.
    if (thesaurus == nullptr || thesaurus->phrase_matcher == nullptr || thesaurus->category_sets == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Incomplete thesaurus cannot be written\n");
        return 0;
    }
    return qv_write_int32_t(file, MCATOBJ_THSRS_TYPE) && qv_write_int32_t(file, MCATOBJ_THSRS_VERSION) &&
                   write_fpat(file, thesaurus->phrase_matcher) &&
                   write_static_dl2_tab(file, thesaurus->category_sets)
               ? 1
               : 0;
}

mcatobj_thsrs *read_mcatobj_thsrs(FILE *file)
{
    int32_t type = 0, version = 0;
    // Nothing here rewinds the file: after another type it stands behind the type, after another
    // version behind both numbers.
    if (file == nullptr || !qv_try_read_int32_t(file, &type) || type != MCATOBJ_THSRS_TYPE ||
        !qv_try_read_int32_t(file, &version) || version != MCATOBJ_THSRS_VERSION)
        return nullptr;
    mcatobj_thsrs *thesaurus = init_mcatobj_thsrs();
    if (thesaurus == nullptr)
        return nullptr;
    thesaurus->phrase_matcher = read_fpat(file);
    if (thesaurus->phrase_matcher != nullptr) {
        thesaurus->phrase_matcher->top.count++;
        thesaurus->category_sets = read_static_dl2_tab(file);
    }
    // Covers both failures: without a matcher the table was not read and is still null from the
    // zeroed record.
    if (thesaurus->category_sets == nullptr) {
        rm_mcatobj_thsrs(thesaurus, 0);
        return nullptr;
    }
    thesaurus->category_sets->count++;
    return thesaurus;
}

mcatobj_thsrs *load_mcatobj_thsrs(const char *path)
{
    FILE *file = path != nullptr ? fopen(path, "rb") : nullptr;
    if (file == nullptr)
        return nullptr;
    mcatobj_thsrs *thesaurus = nullptr;
    if (read_file_type(file, nullptr) == MCATOBJ_THSRS_TYPE)
        thesaurus = read_mcatobj_thsrs(file);
    fclose(file);
    return thesaurus;
}

int save_mcatobj_thsrs(const char *path, const mcatobj_thsrs *thesaurus)
{
    FILE *file = path != nullptr ? fopen(path, "wb") : nullptr;
    if (file == nullptr)
        return 0;
    int ok = write_file_type(file, 1, MCATOBJ_THSRS_TYPE) && write_mcatobj_thsrs(file, thesaurus);
    if (fclose(file) != 0)
        ok = 0;
    return ok;
}

mcatobj_thsrs *build_thesaurus_mcatobj(const char *path, const static_hash_string *category_names,
                                       tokenizer_o *tokenizer, case_semantic *semantic)
{
    FILE *in = path != nullptr ? fopen(path, "r") : nullptr;
    if (in == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s.", path != nullptr ? path : "");
        return nullptr;
    }
    const std::string phrases = std::string(path) + ".th2", sorted = std::string(path) + ".th3",
                      numbered = std::string(path) + ".th4";
    FILE *out = fopen(phrases.c_str(), "w");
    uint64_t written = 0;
    bool ok = out != nullptr && write_phrase_lines(in, out, category_names, &written);
    fclose(in);
    if (out != nullptr && fclose(out) != 0)
        ok = false;
    if (!ok || written == 0)
        return nullptr;
    std::vector<std::vector<int32_t>> rows;
    // Byte order brings equal phrases together and also lists the categories of a phrase in one
    // fixed way, so that equal sets give equal lists. It is text order, not number order: category
    // 12 comes before 3.
    if (t_sort(phrases.c_str(), sorted.c_str(), TSORT_MODE_BYTES, 0, 1, kSortChunk) != 0 ||
        !run_lines(sorted, numbered, [&](FILE *from, FILE *to) { return write_set_lines(from, to, &rows); }))
        return nullptr;
    fpat *matcher = build_phrase_matcher(numbered, tokenizer, semantic);
    if (matcher == nullptr)
        return nullptr;
    mcatobj_thsrs *thesaurus = init_mcatobj_thsrs();
    static_dl2_tab *table = thesaurus != nullptr ? table_of_rows(rows) : nullptr;
    // The table is null as well when the record could not be made. The record holds neither part
    // yet, so the matcher is released on its own and a plain qv_free does for the record.
    if (table == nullptr) {
        rm_fpat(matcher, 0);
        qv_free(thesaurus);
        return nullptr;
    }
    matcher->top.count++;
    table->count++;
    thesaurus->phrase_matcher = matcher;
    thesaurus->category_sets = table;
    return thesaurus;
}

int build_custom_expansion_mcatobj(mcatobj *obj, const char *path, const static_hash_string *category_names)
{
    FILE *in = obj != nullptr && path != nullptr ? fopen(path, "r") : nullptr;
    if (in == nullptr)
        return 1;
    // The extra byte keeps the size above zero for a categoriser without rules.
    auto *flags = static_cast<uint8_t *>(qv_alloc0(uint64_t{obj->nb_rules} + 1));
    d_strings *texts = init_d_strings(obj->nb_rules + 1);
    bool ok = flags != nullptr && texts != nullptr;
    uint64_t lines_seen = 0;
    line_reader lines(in);
    while (ok && lines.next()) {
        if (lines.text()[0] == '\0')
            continue;
        // Counted before the name is looked up: a file with nothing but unknown names still
        // replaces the old tables, with all flags 0, while a file without text clears them.
        lines_seen++;
        const char *rest = nullptr;
        const uint32_t category = category_of_line(lines.text(), category_names, &rest);
        if (category == QV_NONE || category >= obj->nb_rules)
            continue;
        // The flag, not the text, marks a category as custom, so "pets:" with nothing after it
        // replaces the rule's expansion by an empty one.
        flags[category] = 1;
        ok = set_at_d_strings(texts, category, rest) != 0;
    }
    fclose(in);
    // obj has not been touched so far, so its old expansions stay in force when memory runs out.
    if (!ok) {
        qv_free(flags);
        rm_d_strings(texts, 0);
        return 0;
    }
    // The new tables replace the old ones, and a file without a line leaves none.
    qv_free(obj->custom_expansion_flags);
    rm_d_strings(obj->custom_expansions, 0);
    obj->custom_expansion_flags = nullptr;
    obj->custom_expansions = nullptr;
    if (lines_seen == 0) {
        qv_free(flags);
        rm_d_strings(texts, 0);
        return 1;
    }
    texts->count++;
    obj->custom_expansion_flags = flags;
    obj->custom_expansions = texts;
    return 1;
}
