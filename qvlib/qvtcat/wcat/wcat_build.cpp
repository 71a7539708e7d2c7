// The weighted category matcher's build from a weights file.
#include "qvtcat/wcat/wcat_build.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "qvltk/fpat.h"
#include "qvltk/fpat_build_tokenised.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/line_reader.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "qvstd/tables_2d.h"
#include "qvstd/temp_files.h"
#include "qvtcat/wcat/wcat.h"
#include "qvtcat/wcat/wcat_file.h"
#include "qvtkzo/case.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/case_mapping.h"
#include "zade/hash_string.h"
#include "zade/static_hash_string.h"

namespace {

// Builds a weighted category matcher from a text file of weights in three stages. Lines are read
// one by one into growing tables held by one build_state: thresholds by category number, terms by
// tokenized key, weights by both. The collected terms are then written as list files in a private
// directory, and the phrase matchers are built from those. Last, the finished parts move into a
// new wcat. A category's number is the position of its threshold, so a threshold line must come
// before the terms it governs. Once the state exists, its destructor cleans up after a failure.
struct weights_line {
    std::string term;
    std::string name;
    float value = 0;
};

// The term before the first ',', the name from there to the first ':', the number after.
weights_line split_line(const char *line)
{
    weights_line out;
    const char *comma = strchr(line, ',');
    // Without a comma the whole line is the term; the name stays empty and the value 0.
    if (comma == nullptr) {
        out.term = line;
        return out;
    }
    out.term.assign(line, static_cast<size_t>(comma - line));
    // The search starts after the comma, so a colon inside the term stays part of it:
    // "a:b,food:1.5" gives the term "a:b", the name "food" and the value 1.5.
    const char *colon = strchr(comma + 1, ':');
    if (colon == nullptr) {
        out.name = comma + 1;
        return out;
    }
    out.name.assign(comma + 1, static_cast<size_t>(colon - comma - 1));
    // strtod yields 0 when no number follows the colon, and ignores whatever comes after the
    // number.
    out.value = static_cast<float>(strtod(colon + 1, nullptr));
    return out;
}

// Everything the build holds, released on every way out.
struct build_state {
    tokenizer_o *tokenizer = nullptr;
    case_semantic *semantic = nullptr;
    case_mapping *mapping = nullptr;
    hash_string *categories = nullptr;
    hash_string *terms = nullptr;
    df2_tab *weights = nullptr;
    std::vector<float> thresholds;
    std::vector<std::string> insensitive;
    std::vector<std::string> sensitive;
    // Tokenized keys already represented in the list of the same kind; the lists themselves hold
    // the terms as text.
    std::set<std::string> insensitive_keys;
    std::set<std::string> sensitive_keys;
    fpat *matcher = nullptr;
    fpat *case_matcher = nullptr;
    d_string *scratch = init_d_string(256);
    d_string *dir = init_d_string(256);

    // Releases what is still held here. A part handed over to the wcat must have been set to null
    // before this runs, or it would be freed twice.
    ~build_state()
    {
        rm_tokenizer_o(tokenizer, 0);
        rm_case_semantic(semantic, 0);
        rm_case_mapping(mapping, 0);
        free_hash_string(categories);
        free_hash_string(terms);
        free_df2_tab(weights);
        rm_fpat(matcher, 0);
        rm_fpat(case_matcher, 0);
        free_d_string(scratch);
        // A non-empty path means qv_tempdir has filled it in; a build that stops earlier has no
        // directory to remove.
        if (dir != nullptr && last_c_d_string(dir) > 0)
            qv_remove_tempdir(get_buff_d_string(dir));
        free_d_string(dir);
    }
};

tokenizer_o *open_tokenizer(const char *path)
{
    int failure = 0;
    FILE *file = open_with_header_wcat(path, TOKENIZER_FILE_TYPE, &failure);
    if (file == nullptr) {
        qv_diag(QV_DIAG_ERROR, failure == 1 ? "Unable to open %s.\n" : "Unknown file type in %s.\n", path);
        return nullptr;
    }
    tokenizer_o *tokenizer = read_tokenizer_o(file);
    fclose(file);
    return tokenizer;
}

// 1 for a line taken, 0 for a refused one (reported).
int add_line(build_state &b, const char *line, int line_number, const char *path)
{
    weights_line parts = split_line(line);
    clear_d_string(b.scratch);
    // Kept in a string of its own, because scratch is cleared again below for the tokenized key.
    // This form serves both to recognise a threshold line and as the text of a case-insensitive
    // term.
    const std::string lowered = normalize_text_for_wcat(parts.term.c_str(), b.mapping, b.scratch);
    if (lowered == "__threshold") {
        // Taken before the push, so the first category gets 0 and the number indexes its
        // threshold.
        const auto number = static_cast<uint32_t>(b.thresholds.size());
        b.thresholds.push_back(parts.value);
        add_elt_hash_string(b.categories, parts.name.c_str(), number);
        return 1;
    }
    if (b.thresholds.empty()) {
        // A weight without a category would be lost, so the file is refused.
        qv_diag(QV_DIAG_ERROR, "Term line %d of %s comes before the first __threshold line.\n", line_number, path);
        return 0;
    }
    // The mark is looked for in the raw line, since the normalized copy need not keep the capital
    // C. A sensitive term keeps its own spelling without the mark: "Paris_C,city:2" is stored as
    // "Paris".
    const bool case_sensitive = strstr(line, "_C,") != nullptr;
    std::string term = lowered;
    if (case_sensitive) {
        term = parts.term;
        if (term.size() >= 2 && term.compare(term.size() - 2, 2, "_C") == 0)
            term.resize(term.size() - 2);
    }
    clear_d_string(b.scratch);
    const char *key = tokenize_wcat_term(term.c_str(), b.tokenizer, b.scratch);
    // A term the tokenizer gives no key for is passed over, yet the line counts as taken, so the
    // build goes on.
    if (key == nullptr)
        return 1;
    // Terms are identified by key, not by spelling: two spellings with one key share an id and
    // therefore a row of weights, even when one is case-sensitive and the other is not. New ids
    // are consecutive from 0.
    uint32_t id = get_info_hash_string(key, b.terms);
    if (id == QV_NONE) {
        id = nb_elt_hash_string(b.terms);
        add_elt_hash_string(b.terms, key, id);
    }
    // The phrase matcher refuses one entry with two informations: each key enters a list
    // once, whatever spelling brought it.
    std::set<std::string> &keys = case_sensitive ? b.sensitive_keys : b.insensitive_keys;
    if (keys.insert(key).second)
        (case_sensitive ? b.sensitive : b.insensitive).push_back(term);
    // The row is the term and the column the category opened last: after two threshold lines the
    // size is 2 and the weight goes to column 1.
    set_at_df2_tab(b.weights, id, static_cast<uint32_t>(b.thresholds.size() - 1), parts.value);
    return 1;
}

// The list written as "term,position" lines into the private directory and built into a
// phrase matcher carrying the tokenizer; null after a message.
fpat *build_list(build_state &b, const std::vector<std::string> &list, const char *name, const char *failure)
{
    d_string *path = init_d_string(256);
    FILE *out = path != nullptr ? qv_fopen_new_in(get_buff_d_string(b.dir), name, path) : nullptr;
    if (out == nullptr) {
        qv_diag(QV_DIAG_ERROR, "Could not create file %s\n", path != nullptr ? get_buff_d_string(path) : name);
        free_d_string(path);
        return nullptr;
    }
    bool ok = true;
    // The number written is the position in this list, not the term's id. If the first term is
    // insensitive and the second sensitive, the second has id 1 but position 0 in its own list.
    for (size_t i = 0; i < list.size() && ok; i++)
        ok = fprintf(out, "%s,%zu\n", list[i].c_str(), i) > 0;
    // fclose stands first so that the stream is closed even after a failed write; it also reports
    // errors that show only when the buffer is flushed. The file must be closed before the matcher
    // build reads it by path.
    ok = fclose(out) == 0 && ok;
    fpat *matcher = ok ? build_ecl_fpat(get_buff_d_string(path), b.tokenizer, b.semantic, 0) : nullptr;
    if (!ok)
        qv_diag(QV_DIAG_ERROR, "Could not create file %s\n", get_buff_d_string(path));
    else if (matcher == nullptr)
        qv_diag(QV_DIAG_ERROR, "%s", failure);
    remove(get_buff_d_string(path));
    free_d_string(path);
    return matcher;
}

}  // namespace

wcat *build_from_file_wcat(const char *weights_path, const char *tokenizer_path, const char *case_semantic_path,
                           const char *case_mapping_path)
{
    if (weights_path == nullptr || *weights_path == '\0') {
        qv_diag(QV_DIAG_ERROR, "No weight file specified.\n");
        return nullptr;
    }
    if (tokenizer_path == nullptr || *tokenizer_path == '\0') {
        qv_diag(QV_DIAG_ERROR, "No tokenizer file specified.\n");
        return nullptr;
    }
    if (case_semantic_path == nullptr || *case_semantic_path == '\0') {
        qv_diag(QV_DIAG_ERROR, "No case semantic file specified.\n");
        return nullptr;
    }
    build_state b;
    if (b.scratch == nullptr || b.dir == nullptr)
        return nullptr;
    b.tokenizer = open_tokenizer(tokenizer_path);
    if (b.tokenizer == nullptr)
        return nullptr;
    b.semantic = load_from_txt_file_case_semantic(case_semantic_path);
    if (b.semantic == nullptr)
        return nullptr;
    if (case_mapping_path != nullptr && *case_mapping_path != '\0') {
        b.mapping = load_case_mapping(case_mapping_path);
        if (b.mapping == nullptr)
            return nullptr;
    }
    FILE *in = fopen(weights_path, "rb");
    if (in == nullptr) {
        qv_diag(QV_DIAG_ERROR, "Could not open file %s\n", weights_path);
        return nullptr;
    }
    b.categories = init_hash_string(101, 0);
    b.terms = init_hash_string(1001, 0);
    b.weights = init_df2_tab(1000);
    if (b.categories == nullptr || b.terms == nullptr || b.weights == nullptr) {
        fclose(in);
        return nullptr;
    }
    bool any = false;
    bool refused = false;
    {
        // The inner block ends the reader's life before the stream it reads from is closed.
        line_reader lines(in);
        int number = 0;
        while (!refused && lines.next()) {
            // Empty lines are counted too, though not passed on, so that the number in a message
            // matches the line in the file.
            number++;
            any = true;
            if (lines.size() > 0 && add_line(b, lines.text(), number, weights_path) == 0)
                refused = true;
        }
    }
    fclose(in);
    if (!any || refused)
        return nullptr;

    if (qv_tempdir(b.dir) == nullptr || last_c_d_string(b.dir) == 0) {
        qv_diag(QV_DIAG_ERROR, "Could not create file %s.fpat\n", weights_path);
        return nullptr;
    }
    // Built even when no insensitive term was found, because a wcat without this matcher is
    // refused by its writers. The case-sensitive one is optional and stays null when its list is
    // empty.
    b.matcher = build_list(b, b.insensitive, "terms.fpat", "Error building FPAT.\n");
    if (b.matcher == nullptr)
        return nullptr;
    if (!b.sensitive.empty()) {
        b.case_matcher = build_list(b, b.sensitive, "terms.fpat.cs", "Error building case-sensitive FPAT.\n");
        if (b.case_matcher == nullptr)
            return nullptr;
    }

    wcat *w = init_wcat();
    if (w == nullptr)
        return nullptr;
    w->nb_categories = static_cast<int32_t>(b.thresholds.size());
    w->thresholds = new (std::nothrow) float[b.thresholds.size() + 1]();
    // The static tables are made from the growing ones, which stay with the build state and are
    // freed by it.
    w->categories = hash_string_to_static_hash_string(b.categories);
    w->nb_terms = static_cast<int32_t>(nb_elt_hash_string(b.terms));
    w->terms = hash_string_to_static_hash_string(b.terms);
    // From here the wcat owns the weights and the matchers. Each pointer is cleared in the state
    // as it moves, so the failure branch below releases them once, through rm_wcat.
    w->weights = b.weights;
    b.weights = nullptr;
    w->matcher = b.matcher;
    b.matcher = nullptr;
    w->case_matcher = b.case_matcher;
    b.case_matcher = nullptr;
    if (w->thresholds == nullptr || w->categories == nullptr || w->terms == nullptr) {
        rm_wcat(w, 0);
        return nullptr;
    }
    for (size_t c = 0; c < b.thresholds.size(); c++)
        w->thresholds[c] = b.thresholds[c];
    return w;
}
