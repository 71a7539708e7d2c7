#include "qvtcat/tdir/tdir_tree.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/file_closer.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "qvtcat/linguistic_rules/lgcat_convert.h"
#include "qvtcat/mcatobj/mcatobj.h"
#include "qvtcat/mcatobj/mcatobj_build.h"
#include "qvtcat/mcatobj/mcatobj_build_line.h"
#include "qvtcat/mcatobj/mcatobj_file.h"
#include "zade/hash_string.h"

namespace {

constexpr int32_t kTreeFileVersion = 1;

bool starts_with(const char *line, const char *prefix)
{
    return std::strncmp(line, prefix, std::strlen(prefix)) == 0;
}

// The text at offset (clamped to the line) up to end_tag, or to the end of the line
// when the tag is missing.
std::string value_at(const char *line, size_t length, size_t offset, const char *end_tag)
{
    if (offset >= length)
        return {};
    const char *start = line + offset;
    const char *end = end_tag != nullptr ? std::strstr(start, end_tag) : nullptr;
    return end != nullptr ? std::string(start, end) : std::string(start);
}

bool set_escaped(d_string *target, const std::string &id)
{
    std::string escaped;
    escaped.reserve(id.size());
    for (const char c : id) {
        if (c == ':')
            escaped += MCATOBJ_COLON_CODE;
        else
            escaped += c;
    }
    return strcpy_d_string(target, escaped.c_str()) != 0;
}

// Reading state of one multi-line element.
struct open_element {
    d_string *content = nullptr;
    const char *closing_prefix = nullptr;
    bool after_start_line = false;   // the next line is the first one after the start tag
};

// Starts an element whose content begins at offset; open when its end tag is not there.
bool start_element(open_element *element, d_string *content, const char *line, size_t length, size_t offset,
                   const char *end_tag, const char *closing_prefix)
{
    const char *start = offset < length ? line + offset : line + length;
    const char *end = std::strstr(start, end_tag);
    const size_t n = end != nullptr ? static_cast<size_t>(end - start) : std::strlen(start);
    if (ncpy_d_string(content, start, n) == 0)
        return false;
    if (end != nullptr) {
        *element = open_element{};
    } else {
        *element = open_element{content, closing_prefix, true};
    }
    return true;
}

bool continue_element(open_element *element, const char *line)
{
    const char *close = std::strstr(line, element->closing_prefix);
    d_string *content = element->content;
    bool ok = true;
    if (close != nullptr) {
        if (close != line)
            ok = fast_strcat_d_string(content, "\n") != 0 &&
                 memcat_d_string(content, line, static_cast<uint64_t>(close - line)) != 0;
        *element = open_element{};
        return ok;
    }
    if (!element->after_start_line)
        ok = fast_strcat_d_string(content, "\n") != 0;
    element->after_start_line = false;
    return ok && fast_strcat_d_string(content, line) != 0;
}

// Takes cat over: once in the table it is the tree's, whether its identifier could be
// entered or not.
bool store_cat(tdir_tree *tree, tdir_cat *cat)
{
    const uint32_t index = tree->nb_cats;
    if (call_set_at_dp_tab(tree->cats, index, cat) == nullptr) {
        rm_tdir_cat(cat);
        return false;
    }
    tree->nb_cats = index + 1;
    const char *id = get_buff_d_string(cat->id);
    return id[0] == '\0' || add_elt_hash_string(tree->ids, id, index) != HASH_STRING_ADD_FAILED;
}

// The tree-wide elements and the topic's numbers; every line is tested.
bool read_tree_line(tdir_tree *tree, tdir_cat *cat, const char *line, size_t length, bool *second_generation)
{
    if (starts_with(line, "<CorvaneDirectoryStructureV2>"))
        *second_generation = true;
    struct text_element {
        const char *tag, *end_tag;
        d_string *target;
    };
    const text_element texts[] = {
        {"<ParagraphFPAT>", "</ParagraphFPAT>", tree->paragraph_patterns},
        {"<DefaultField>", "</DefaultField>", tree->default_field},
        {"<ConceptsFile>", "</ConceptsFile>", tree->concepts_file},
    };
    for (const text_element &element : texts) {
        if (starts_with(line, element.tag) &&
            strcpy_d_string(element.target, value_at(line, length, std::strlen(element.tag), element.end_tag).c_str()) == 0)
            return false;
    }
    if (starts_with(line, "<DefaultCategoryBias>"))
        tree->default_category_bias = static_cast<int32_t>(std::atol(line + std::strlen("<DefaultCategoryBias>")));
    if (starts_with(line, "<CaseSensitiveConcepts/>"))
        tree->case_sensitive_concepts = 1;
    if (starts_with(line, "<UseClassifier/>"))
        tree->use_classifier = 1;
    // A number outside a topic has nothing to apply to and is ignored.
    if (cat == nullptr)
        return true;
    if (std::strstr(line, "<Ratio p=\"") != nullptr || std::strstr(line, "<ratio p=\"") != nullptr)
        cat->ratio = static_cast<int32_t>(std::atol(value_at(line, length, 10, "\"").c_str()));
    if (starts_with(line, "<CategoryBias>"))
        cat->category_bias = static_cast<float>(std::atof(line + std::strlen("<CategoryBias>")));
    if (starts_with(line, "<RelevancyBias>"))
        cat->relevancy_bias = static_cast<float>(std::atof(line + std::strlen("<RelevancyBias>")));
    return true;
}

// The first r:id attribute's value, up to its closing quote or the end of the line.
std::string first_rid(const char *line)
{
    const char *attribute = std::strstr(line, "r:id");
    if (attribute == nullptr)
        return {};
    const char *quote = std::strchr(attribute + 4, '"');
    if (quote == nullptr)
        return {};
    const char *end = std::strchr(quote + 1, '"');
    return end != nullptr ? std::string(quote + 1, end) : std::string(quote + 1);
}

bool read_lines(tdir_tree *tree, FILE *file)
{
    line_reader reader(file);
    bool second_generation = false;
    tdir_cat *cat = nullptr;
    open_element rules, thesaurus, query;
    bool ok = true;
    while (ok && reader.next()) {
        const char *line = reader.text();
        const size_t length = std::strlen(line);
        if (length == 0)
            continue;
        ok = read_tree_line(tree, cat, line, length, &second_generation);
        if (!ok)
            break;
        if (cat != nullptr) {
            if (second_generation && starts_with(line, "<StringID>"))
                ok = set_escaped(cat->id, value_at(line, length, std::strlen("<StringID>"), "</StringID>"));
            if (!ok)
                break;
            if (std::strstr(line, "</Topic>") != nullptr) {
                ok = store_cat(tree, cat);
                cat = nullptr;
                rules = thesaurus = query = open_element{};
            } else if (std::strstr(line, "<Rules") != nullptr) {
                const char *gt = length > 6 ? std::strchr(line + 6, '>') : nullptr;
                const size_t offset = gt != nullptr ? static_cast<size_t>(gt - line) + 1 : length;
                ok = start_element(&rules, cat->rule, line, length, offset, "</Rules>", "</Rules");
            } else if (std::strstr(line, "<Thesaurus>") != nullptr) {
                ok = start_element(&thesaurus, cat->thesaurus, line, length, std::strlen("<Thesaurus>"),
                                   "</Thesaurus>", "</Thesaurus");
            } else if (std::strstr(line, "<Query>") != nullptr) {
                ok = start_element(&query, cat->query, line, length, std::strlen("<Query>"), "</Query>",
                                   "</Query");
            } else if (rules.content != nullptr) {
                ok = continue_element(&rules, line);
            } else if (thesaurus.content != nullptr) {
                ok = continue_element(&thesaurus, line);
            } else if (query.content != nullptr) {
                ok = continue_element(&query, line);
            }
        } else if (std::strstr(line, "<Topic") != nullptr) {
            cat = init_tdir_cat();
            ok = cat != nullptr && (second_generation || set_escaped(cat->id, first_rid(line)));
        }
    }
    // A topic without its end line is not part of the tree.
    rm_tdir_cat(cat);
    return ok;
}

file_ptr open_for_writing(const std::string &path)
{
    file_ptr file(fopen(path.c_str(), "w"));
    if (file == nullptr)
        QV_RAISE(0, "Unable to open %s for writing.\n", path.c_str());
    return file;
}

// The blocks, weights, thesaurus and query files of the tree; false when one cannot be
// made or written (the others are left as they are).
bool write_tree_files(const tdir_tree *tree, const std::string &blocks_path, const std::string &weights_path,
                      const std::string &thesaurus_path, const std::string &query_path)
{
    file_ptr blocks = open_for_writing(blocks_path);
    file_ptr thesaurus = blocks ? open_for_writing(thesaurus_path) : nullptr;
    file_ptr query = thesaurus ? open_for_writing(query_path) : nullptr;
    file_ptr weights = query ? open_for_writing(weights_path) : nullptr;
    if (weights == nullptr)
        return false;
    bool ok = fprintf(weights.get(), "%d\n", tree->default_category_bias) > 0;
    for (uint32_t i = 0; i < tree->nb_cats && ok; i++) {
        const tdir_cat *cat = static_cast<const tdir_cat *>(get_at_dp_tab(tree->cats, i));
        const char *id = get_buff_d_string(cat->id);
        const char *rule = get_buff_d_string(cat->rule);
        if (rule[0] != '\0')
            ok = fprintf(blocks.get(), "CATEGORY:%s\nRatio:%d\n%s\nENDCATEGORY\n", id, cat->ratio, rule) > 0 &&
                 fprintf(weights.get(), "%s:%f:%f\n", id, static_cast<double>(cat->category_bias),
                         static_cast<double>(cat->relevancy_bias)) > 0;
        if (ok && get_buff_d_string(cat->thesaurus)[0] != '\0')
            ok = fprintf(thesaurus.get(), "%s:%s\n", id, get_buff_d_string(cat->thesaurus)) > 0;
        if (ok && get_buff_d_string(cat->query)[0] != '\0')
            ok = fprintf(query.get(), "%s:%s\n", id, get_buff_d_string(cat->query)) > 0;
    }
    bool closed = true;
    for (file_ptr *file : {&blocks, &thesaurus, &query, &weights})
        closed = fclose(file->release()) == 0 && closed;
    return ok && closed;
}

std::string copy_or_empty(const d_string *s) { return get_buff_d_string(s); }

}  // namespace

tdir_cat *init_tdir_cat()
{
    tdir_cat *cat = static_cast<tdir_cat *>(std::calloc(1, sizeof(tdir_cat)));
    if (cat == nullptr)
        return nullptr;
    cat->ratio = 10;
    cat->relevancy_bias = 1.0f;
    cat->category_bias = 0.0f;
    cat->id = init_d_string(0);
    cat->rule = init_d_string(0);
    cat->thesaurus = init_d_string(0);
    cat->query = init_d_string(0);
    if (cat->id == nullptr || cat->rule == nullptr || cat->thesaurus == nullptr || cat->query == nullptr) {
        rm_tdir_cat(cat);
        return nullptr;
    }
    return cat;
}

void rm_tdir_cat(tdir_cat *cat)
{
    if (cat == nullptr)
        return;
    free_d_string(cat->id);
    free_d_string(cat->rule);
    free_d_string(cat->thesaurus);
    free_d_string(cat->query);
    std::free(cat);
}

tdir_tree *init_tdir_tree()
{
    tdir_tree *tree = static_cast<tdir_tree *>(std::calloc(1, sizeof(tdir_tree)));
    if (tree == nullptr)
        return nullptr;
    tree->cats = init_dp_tab(1000);
    tree->ids = init_hash_string(1237, 0);
    tree->paragraph_patterns = init_d_string(0);
    tree->default_field = init_d_string(0);
    tree->concepts_file = init_d_string(0);
    if (tree->cats == nullptr || tree->ids == nullptr || tree->paragraph_patterns == nullptr ||
        tree->default_field == nullptr || tree->concepts_file == nullptr) {
        rm_tdir_tree(tree);
        return nullptr;
    }
    return tree;
}

void rm_tdir_tree(tdir_tree *tree)
{
    if (tree == nullptr)
        return;
    for (uint32_t i = 0; i < tree->nb_cats; i++)
        rm_tdir_cat(static_cast<tdir_cat *>(get_at_dp_tab(tree->cats, i)));
    free_dp_tab(tree->cats);
    free_hash_string(tree->ids);
    free_d_string(tree->paragraph_patterns);
    free_d_string(tree->default_field);
    free_d_string(tree->concepts_file);
    std::free(tree);
}

int parse_xml_tdir_tree(tdir_tree *tree, const char *path)
{
    if (QV_FAILED(tree != nullptr))
        return 0;
    FILE *file = path != nullptr ? fopen(path, "r") : nullptr;
    bool ok = file != nullptr && read_lines(tree, file);
    // A read that stops on an error (a directory, a failing disk) is no shorter tree.
    const bool unreadable = file == nullptr || ferror(file) != 0;
    if (file != nullptr)
        fclose(file);
    if (unreadable) {
        pup_throw_exception_format(0, "qvtcat/tdir/tdir", __LINE__, "parse_xml_tdir_tree", "%s: cannot open file\n",
                                   path != nullptr ? path : "(null)");
        ok = false;
    }
    return ok ? 1 : 0;
}

void write_to_rule_file(const char *output_path, const char *block_path)
{
    file_ptr in(block_path != nullptr ? fopen(block_path, "r") : nullptr);
    if (in == nullptr)
        return;
    file_ptr out(output_path != nullptr ? fopen(output_path, "w") : nullptr);
    if (out == nullptr)
        return;
    static const char *const kSkipped[] = {"Category", "CATEGORY", "category", "Ratio", "RATIO",
                                           "ratio", "Endcategory", "ENDCATEGORY", "endcategory"};
    line_reader reader(in.get());
    std::string name;
    bool wants_rule = false;
    int sequence = 0;
    while (reader.next()) {
        const char *line = reader.text();
        if (starts_with(line, "Category:") || starts_with(line, "CATEGORY:") || starts_with(line, "category:")) {
            name = line + 9;
            wants_rule = true;
            continue;
        }
        bool skipped = false;
        for (const char *word : kSkipped)
            skipped = skipped || starts_with(line, word);
        if (skipped || !wants_rule)
            continue;
        fprintf(out.get(), "%d:%s:%s\n", sequence++, name.c_str(), line);
        wants_rule = false;
    }
}

mcatobj *make_mcatobj_from_xml(const char *tree_path, const char *language_pkg_path,
                               const char *language_pkg_context_path, const char *thesaurus_path,
                               const char *tokenizer_path, const char *case_semantic_path,
                               const char *case_mapping_path, const char *sentence_tokenizer_path, int /*unused*/,
                               int default_expansion, mcat_concept_info *concept_registry,
                               concepts *concept_object)
{
    if (tree_path == nullptr)
        return nullptr;
    const std::string base = tree_path;
    const std::string blocks_path = base + ".tmpdir1", config_path = base + ".tmpdir2",
                      thesaurus_out = base + ".thsrs", query_path = base + ".query",
                      weights_path = config_path + ".wt";
    tdir_tree *tree = init_tdir_tree();
    if (tree == nullptr)
        return nullptr;
    if (parse_xml_tdir_tree(tree, tree_path) == 0 ||
        !write_tree_files(tree, blocks_path, weights_path, thesaurus_out, query_path)) {
        rm_tdir_tree(tree);
        return nullptr;
    }
    const std::string concepts_file = copy_or_empty(tree->concepts_file),
                      patterns = copy_or_empty(tree->paragraph_patterns),
                      default_field = copy_or_empty(tree->default_field);
    const int use_classifier = tree->use_classifier, case_sensitive = tree->case_sensitive_concepts;
    rm_tdir_tree(tree);

    if (language_pkg_path != nullptr && language_pkg_context_path != nullptr && thesaurus_path != nullptr) {
        if (converts_linguistics_mcat(config_path.c_str(), blocks_path.c_str(), language_pkg_path,
                                      language_pkg_context_path, thesaurus_path, default_expansion) == 0)
            return nullptr;
    } else {
        write_to_rule_file(config_path.c_str(), blocks_path.c_str());
    }

    mcatobj_build_options options;
    options.config_path = config_path.c_str();
    options.tokenizer_path = tokenizer_path;
    options.sentence_tokenizer_path = sentence_tokenizer_path;
    options.case_semantic_path = case_semantic_path;
    options.concepts_path = concepts_file.empty() ? nullptr : concepts_file.c_str();
    options.paragraph_patterns = patterns.empty() ? nullptr : patterns.c_str();
    options.default_fields = default_field.empty() ? nullptr : default_field.c_str();
    options.anchor_individual_field_instances = 0;
    options.match_mode = 2;
    options.alternate_spellings = use_classifier != 0 ? 0 : 1;
    options.thesaurus_path = thesaurus_out.c_str();
    options.custom_expansion_path = query_path.c_str();
    options.keep_rule_texts = 1;
    options.case_mapping_path = case_mapping_path;
    options.concept_registry = concept_registry;
    options.concept_object = concept_object;
    options.case_sensitive_concepts = case_sensitive;
    return build_from_config_mcatobj(options);
}

int make_rule_from_xml(FILE *file, const char *tree_path, const char *language_pkg_path,
                       const char *language_pkg_context_path, const char *thesaurus_path, const char *tokenizer_path,
                       const char *case_semantic_path, const char *case_mapping_path,
                       const char *sentence_tokenizer_path, int unused, int default_expansion,
                       mcat_concept_info *concept_registry, concepts *concept_object)
{
    mcatobj *obj = make_mcatobj_from_xml(tree_path, language_pkg_path, language_pkg_context_path, thesaurus_path,
                                         tokenizer_path, case_semantic_path, case_mapping_path,
                                         sentence_tokenizer_path, unused, default_expansion, concept_registry,
                                         concept_object);
    if (obj == nullptr)
        return 0;
    const bool written = write_file_type(file, kTreeFileVersion, MCATOBJ_TYPE) != 0 && write_mcatobj(file, obj) == 1;
    rm_mcatobj(obj, 0);
    return written ? 1 : 0;
}
