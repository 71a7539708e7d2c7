// The weights, macro and metadata files of a categoriser build.
#include "qvtcat/mcatobj/mcatobj_build_files.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "qvmemd/mem.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/line_reader.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "qvstd/static_d_strings.h"
#include "qvtcat/mcatobj/mcatobj.h"
#include "qvtcat/mcatobj/mcatobj_build_line.h"
#include "zade/hash_string.h"

namespace {

// Tables get room past the rule count, as the categoriser's readers expect.
constexpr uint32_t kWeightsRoom = 10;

// The rule number of the name before the first ':' of line ("__QV_COLON__" standing for ':'
// when decode is set), and where the rest begins; QV_NONE without ':' or for an unknown name.
uint32_t rule_of_line(const char *line, const hash_string *names, bool decode, const char **rest)
{
    // rest is written only when a colon is found, so the caller looks at the returned number
    // before it reads the remainder.
    const char *colon = strchr(line, ':');
    if (colon == nullptr)
        return QV_NONE;
    *rest = colon + 1;
    // The cut is at the first ':', which a coded colon does not trigger: with decode set,
    // "a__QV_COLON__b:0.5:2" gives the name "a:b" and the rest "0.5:2".
    const std::string_view written(line, static_cast<size_t>(colon - line));
    const std::string name = decode ? decode_name_mcatobj(written) : std::string(written);
    return get_info_hash_string(name.c_str(), names);
}

// Pointers are nulled after release, so this can run before a read and again after a failed one
// without freeing a table twice. bias_factor and default_cutoff keep their values.
void clear_weights(mcatobj *obj)
{
    free_df_tab(obj->category_bias);
    free_df_tab(obj->relevancy_factor);
    free_df_tab(obj->category_cutoff);
    qv_free(obj->suppressed);
    obj->category_bias = obj->relevancy_factor = obj->category_cutoff = nullptr;
    obj->suppressed = nullptr;
    obj->has_weights = obj->has_cutoffs = 0;
}

// The first line: "bias:cutoff" switches cut-offs on, anything else is the bias alone.
bool read_first_weights_line(const char *line, mcatobj *obj, uint32_t room)
{
    float bias = 0, cutoff = 0;
    // Both numbers must convert for this branch: "0.5:0.2" sets bias 0.5 and default cut-off 0.2,
    // while "0.5" alone converts one number and falls through to the plain bias below.
    if (sscanf(line, "%f:%f", &bias, &cutoff) == 2) {
        obj->bias_factor = bias;
        obj->default_cutoff = cutoff;
        obj->has_cutoffs = 1;
        obj->category_cutoff = init_df_tab(room);
        return obj->category_cutoff != nullptr;
    }
    // atof gives 0 for text that does not start with a number, so such a line counts as bias 0,
    // not as a failure.
    obj->bias_factor = static_cast<float>(atof(line));
    return true;
}

}  // namespace

int read_weights_mcatobj(FILE *file, mcatobj *obj, const hash_string *category_names)
{
    clear_weights(obj);
    const uint32_t room = obj->nb_rules + kWeightsRoom;
    obj->has_weights = 1;
    obj->category_bias = init_df_tab(room);
    obj->relevancy_factor = init_df_tab(room);
    // Sized by the rule count, without the extra room of the tables; the range test on rule in the
    // loop is what keeps the write into this vector in bounds.
    std::vector<int32_t> suppressed(obj->nb_rules, 0);
    bool ok = obj->category_bias != nullptr && obj->relevancy_factor != nullptr;
    // Each slot starts at factor 1.0, so a category the file does not mention keeps a neutral
    // factor.
    for (uint32_t i = 0; ok && i < room; i++)
        ok = set_at_df_tab(obj->relevancy_factor, i, 1.0f) != nullptr;
    line_reader lines(file);
    // The first line is consumed as the global settings whatever it holds; category lines are
    // looked for from the second line on.
    if (ok && lines.next())
        ok = read_first_weights_line(lines.text(), obj, room);
    while (ok && lines.next()) {
        const char *rest = nullptr;
        const uint32_t rule = rule_of_line(lines.text(), category_names, true, &rest);
        if (rule == QV_NONE || rule >= obj->nb_rules)
            continue;
        float bias = 0, factor = 1.0f, cutoff = 0;
        unsigned suppress = 0;
        // sscanf stops at the first field that does not convert, and the later variables keep
        // their defaults: "0.5:2" gives 2 with cutoff 0 and suppress 0, "0.5:2:0.3" gives 3.
        const int given = sscanf(rest, "%f:%f:%f:%u", &bias, &factor, &cutoff, &suppress);
        if (given < 2) {
            // A lone number is most likely a bias written without its factor: say that it
            // was not taken rather than weigh the category silently by defaults.
            qv_diag(QV_DIAG_WARNING, "Weights line \"%s\": fewer than two numbers, defaults used\n", lines.text());
            // sscanf may already have stored the lone number in bias, so the defaults have to be
            // put back by hand.
            bias = 0, factor = 1.0f, cutoff = 0, suppress = 0;
        }
        // The cut-off table may exist since the first line; otherwise the first category line with
        // a third number creates it.
        if (given >= 3 && obj->category_cutoff == nullptr) {
            obj->category_cutoff = init_df_tab(room);
            ok = obj->category_cutoff != nullptr;
        }
        if (given >= 3)
            obj->has_cutoffs = 1;
        ok = ok && set_at_df_tab(obj->category_bias, rule, bias) != nullptr &&
             set_at_df_tab(obj->relevancy_factor, rule, factor) != nullptr &&
             (obj->category_cutoff == nullptr || set_at_df_tab(obj->category_cutoff, rule, cutoff) != nullptr);
        suppressed[rule] = static_cast<int32_t>(suppress);
    }
    // With no rules there is nothing to allocate: suppressed stays null and the read still
    // succeeds.
    if (ok && obj->nb_rules > 0) {
        obj->suppressed = static_cast<int32_t *>(qv_alloc(obj->nb_rules * sizeof(int32_t)));
        ok = obj->suppressed != nullptr;
        if (ok)
            memcpy(obj->suppressed, suppressed.data(), obj->nb_rules * sizeof(int32_t));
    }
    // A failure part way drops what was built, so obj is not left with tables that cover only some
    // of the categories.
    if (!ok)
        clear_weights(obj);
    return ok ? 1 : 0;
}

int load_weights_mcatobj(const char *path, mcatobj *obj, const hash_string *category_names)
{
    // A null path is treated like a file that does not open: earlier weights are released and the
    // call succeeds.
    FILE *file = path != nullptr ? fopen(path, "r") : nullptr;
    if (file == nullptr) {
        clear_weights(obj);
        return 1;
    }
    const int ok = read_weights_mcatobj(file, obj, category_names);
    fclose(file);
    return ok;
}

int read_macro_file_mcatobj(FILE *file, hash_string *macros)
{
    line_reader lines(file);
    while (lines.next()) {
        const char *tab = strchr(lines.text(), '\t');
        if (tab == nullptr)
            continue;
        // A number no rule can have is left out: its name then stays unknown to the rules.
        const unsigned long long number = strtoull(tab + 1, nullptr, 10);
        // The test is made on the wide value, before the cast to 32 bits could wrap it. strtoull
        // returns its maximum on overflow, so an overlong number is passed over here too.
        if (number >= QV_NONE)
            continue;
        const std::string name(lines.text(), static_cast<size_t>(tab - lines.text()));
        if (add_elt_hash_string(macros, name.c_str(), static_cast<uint32_t>(number)) == HASH_STRING_ADD_FAILED)
            return 0;
    }
    return 1;
}

static_d_strings **get_metadata_field_mcatobj(mcatobj *obj, const char *name)
{
    // Pairs a name with a pointer to member, so the caller gets the address of the field itself
    // and can replace the table it holds. Names are compared exactly, case included.
    struct field_of_name {
        const char *name;
        static_d_strings *mcatobj::*field;
    };
    static const field_of_name fields[] = {
        {"Description", &mcatobj::description},
        {"UniqueCategoryID", &mcatobj::unique_ids},
        {"Comments", &mcatobj::comments},
        {"RelatedLinks", &mcatobj::related_links},
        {"Author", &mcatobj::authors},
        {"CreationDate", &mcatobj::creation_dates},
        {"ModificationDate", &mcatobj::modification_dates},
        {"RuleStatus", &mcatobj::rule_statuses},
    };
    for (const field_of_name &f : fields)
        if (name != nullptr && strcmp(name, f.name) == 0)
            return &(obj->*f.field);
    return nullptr;
}

int read_metadata_mcatobj(FILE *file, const char *name, mcatobj *obj, const hash_string *category_names)
{
    d_strings *values = init_d_strings(obj->nb_rules + 1);
    if (values == nullptr)
        return 0;
    bool ok = true, matched = false;
    line_reader lines(file);
    while (ok && lines.next()) {
        if (lines.text()[0] == '\0')
            continue;
        const char *colon = strchr(lines.text(), ':');
        // The first ':' ends the category and later ones belong to the value: "Sports:see a:b"
        // stores "see a:b". A line without ':' is a category with an empty value.
        const std::string category = colon != nullptr ? std::string(lines.text(), colon - lines.text()) : lines.text();
        const uint32_t rule = get_info_hash_string(category.c_str(), category_names);
        if (rule == QV_NONE || rule >= obj->nb_rules)
            continue;
        ok = set_at_d_strings(values, rule, colon != nullptr ? colon + 1 : "") != 0;
        matched = true;
    }
    static_d_strings **field = get_metadata_field_mcatobj(obj, name);
    if (ok && matched && field != nullptr) {
        static_d_strings *table = d_strings_to_static_d_strings(obj->nb_rules, values);
        ok = table != nullptr;
        if (ok) {
            table->count++;
            // The old table is released only once the new one exists, so running out of memory
            // leaves the field as it was.
            rm_static_d_strings(*field, 0);
            *field = table;
        }
    }
    rm_d_strings(values, 0);
    return ok ? 1 : 0;
}

int load_metadata_mcatobj(mcatobj *obj, const d_strings *paths, const d_strings *names, int count,
                          const hash_string *category_names)
{
    if (paths == nullptr || names == nullptr)
        return 1;
    for (int i = 0; i < count; i++) {
        // count is not trusted beyond either list: the loop ends at the shorter one.
        if (static_cast<uint32_t>(i) >= get_nb_strings_d_strings(paths) ||
            static_cast<uint32_t>(i) >= get_nb_strings_d_strings(names))
            break;
        const char *name = get_at_d_strings(nullptr, names, static_cast<uint32_t>(i));
        if (name == nullptr || strcmp(name, "Thesaurus") == 0 || strcmp(name, "Query") == 0)
            continue;
        const char *path = get_at_d_strings(nullptr, paths, static_cast<uint32_t>(i));
        FILE *file = path != nullptr ? fopen(path, "r") : nullptr;
        if (file == nullptr)
            continue;
        const int ok = read_metadata_mcatobj(file, name, obj, category_names);
        fclose(file);
        if (ok == 0)
            return 0;
    }
    return 1;
}
