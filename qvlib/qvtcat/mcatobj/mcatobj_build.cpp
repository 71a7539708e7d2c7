// The categoriser build: configuration lines to categories and rule lines, the rule-set
// build, and the parts attached around the rule set.
#include "qvtcat/mcatobj/mcatobj_build.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_build.h"
#include "qvltk/fpat_dicnum.h"
#include "qvltk/sentence_tkzo.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "qvstd/temp_files.h"
#include "qvtcat/mcatobj/mcat_thesaurus.h"
#include "qvtcat/mcatobj/mcatobj.h"
#include "qvtcat/mcatobj/mcatobj_build_files.h"
#include "qvtcat/mcatobj/mcatobj_build_line.h"
#include "qvtcat/mcatrules/mcat_rule_set.h"
#include "qvtcat/mcatrules/mcat_rule_set_build.h"
#include "qvtcat/tlp/language_pkg.h"
#include "qvtcat/tlp/language_pkg_context.h"
#include "qvtcat/wcat/wcat.h"
#include "qvtcat/wcat/wcat_build.h"
#include "qvtkzo/case.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/case_mapping.h"
#include "zade/dt_engine.h"
#include "zade/hash_string.h"
#include "zade/static_hash_string.h"

namespace {

// Sizes both string tables of a build: the category names and, when a macro file is configured,
// the macros.
constexpr uint32_t kNameHashSlots = 106721;
// The opening quote and the '@' belong to the pattern, so the referenced name starts right behind
// it and runs to the next '"'. Substitution keeps this prefix in the output and replaces only the
// name.
constexpr char kMacroReference[] = "_tmac:\"@";
constexpr char kCannotOpen[] = "%s: cannot open file\n";
constexpr char kCannotWrite[] = "%s: cannot open file for writing\n";

// Everything one build holds until it returns; the working directory goes with it.
struct build_state {
    // Only a reference: the options, and the strings they point to, have to outlive the state.
    const mcatobj_build_options &options;
    d_string *work_dir = init_d_string(256);
    std::string base;                        // the configuration's file name
    dt_engine *pool = init_dt_engine();
    parse_mcatobj_result *parsed = init_parse_mcatobj_result();
    lineset_mcatobj *lineset = init_lineset_mcatobj();
    // Category name to rule number, filled as categories close. It serves macro substitution, the
    // weights and the metadata, and is turned into the categoriser's name index.
    hash_string *names = init_hash_string(kNameHashSlots, 0);
    hash_string *macros = nullptr;
    d_strings *rule_names = init_d_strings(64);
    // This table and the next stay null unless rule texts are kept; set_text_at takes a null table
    // as nothing to do.
    d_strings *rule_texts = nullptr;
    d_strings *rule_expansions = nullptr;
    d_string *line = init_d_string(1024);
    d_string *expanded = init_d_string(1024);
    d_string *id_scratch = init_d_string(32);
    d_string *name_scratch = init_d_string(64);
    d_string *rule = init_d_string(1024);
    d_string *expansion = init_d_string(256);
    language_pkg *pkg = nullptr;
    language_pkg_context *pkg_context = nullptr;
    language_pkg_mem_engine *pkg_engine = nullptr;
    case_mapping *cases = nullptr;
    uni_punc_mapping *punctuation = nullptr;
    // Owned here only until the categoriser exists. build then moves the pointer into obj and
    // clears this one, so that the destructor does not release the rule set twice.
    mcatrules *rules = nullptr;
    mcatobj *obj = nullptr;

    // The build tables, by rule number.
    std::vector<int32_t> category_ids;
    // name_offsets and threshold_flags have one entry per rule; threshold_rules is the shorter
    // list of just those rule numbers whose flag is 1, in ascending order. Flags 0,1,0,0,1 go with
    // the list 1,4.
    std::vector<uint32_t> name_offsets, threshold_flags, threshold_rules;
    // Names back to back, each with its NUL: "tax" and "law" take 8 bytes and have offsets 0 and
    // 4.
    std::string name_buffer;
    std::unordered_map<int32_t, bool> id_threshold;   // the last parsed line of an id decides
    bool uses_macros = false;

    // The running category.
    bool has_current = false;
    int32_t current_id = 0;
    // These belong to the category still open, not to the line just parsed. They are overwritten
    // only after close_category has stored the previous category's values.
    std::string current_name, current_text, current_expansion;

    explicit build_state(const mcatobj_build_options &o) : options(o) {}
    // Runs on every way out of build, success included. Whatever has been handed to the
    // categoriser must therefore have been set to null here first, and so must obj itself before
    // it is returned.
    ~build_state()
    {
        free_parse_mcatobj_result(parsed);
        free_lineset_mcatobj(lineset);
        rm_hash_string(names, 0);
        rm_hash_string(macros, 0);
        rm_d_strings(rule_names, 0);
        rm_d_strings(rule_texts, 0);
        rm_d_strings(rule_expansions, 0);
        for (d_string *s : {line, expanded, id_scratch, name_scratch, rule, expansion})
            free_d_string(s);
        rm_language_pkg_mem_engine(pkg_engine, 0);
        rm_language_pkg_context(pkg_context, 0);
        rm_language_pkg(pkg, 0);
        rm_case_mapping(cases, 0);
        rm_uni_punc_mapping(punctuation, 0);
        rm_mcatrules(rules, 0);
        rm_mcatobj(obj, 0);
        rm_dt_engine(pool, 0);
        // An empty string means that no directory was created, so there is nothing to remove. The
        // path is needed for the removal, hence the string is freed after it.
        if (work_dir != nullptr && last_c_d_string(work_dir) != 0)
            qv_remove_tempdir(get_buff_d_string(work_dir));
        free_d_string(work_dir);
    }
    // A copy would hold the same raw pointers and release them, and the directory, a second time.
    build_state(const build_state &) = delete;
    build_state &operator=(const build_state &) = delete;

    // The member initialisers cannot report a failed allocation, so build asks here before using
    // any of them. Members for which null is a normal state, such as macros, rule_texts or pkg,
    // are not part of the test.
    bool ready() const
    {
        return work_dir != nullptr && pool != nullptr && parsed != nullptr && lineset != nullptr && names != nullptr &&
               rule_names != nullptr && line != nullptr && expanded != nullptr && id_scratch != nullptr &&
               name_scratch != nullptr && rule != nullptr && expansion != nullptr;
    }
    // With base "cats.txt" and suffix ".3.tmp" this gives "cats.txt.3.tmp" in the working
    // directory. Usable only once build has set both base and work_dir.
    std::string temp_path(const char *suffix) const { return std::string(get_buff_d_string(work_dir)) + "/" + base + suffix; }
};

bool set_text_at(d_strings *table, uint32_t index, const std::string &text)
{
    return table == nullptr || set_at_d_strings(table, index, text.c_str()) != 0;
}

// The current category gets the next rule number unless its lines yield no rule.
bool close_category(build_state &s, FILE *rules_out)
{
    // The first line of a configuration arrives with nothing open, and an empty configuration ends
    // that way.
    if (!s.has_current)
        return true;
    int macro_flag = 0;
    // A category dropped here has not yet taken a number or entered any table, so the numbering
    // stays without gaps.
    if (combine_lineset_mcatobj(s.rule, s.lineset, &macro_flag) == 0)
        return true;   // dropped without a message
    // The tables below grow together, one entry per closed category, so the present size is the
    // next free number: 0 for the first category, 1 for the second. Adding to one table and not to
    // another would shift every later category.
    const auto r = static_cast<uint32_t>(s.category_ids.size());
    // Without an output file the rule is not written but the bookkeeping goes on; write_rule_lines
    // reports the failure at its end.
    if (rules_out != nullptr && fprintf(rules_out, "R%u:%s\n", r, get_buff_d_string(s.rule)) < 0)
        return false;
    // One rule with a macro is enough to make build run the substitution over the whole rule file.
    s.uses_macros = s.uses_macros || macro_flag != 0;
    s.category_ids.push_back(s.current_id);
    // The offset must be taken before the name is appended, while the buffer's size is still the
    // name's start.
    s.name_offsets.push_back(static_cast<uint32_t>(s.name_buffer.size()));
    s.name_buffer.append(s.current_name).push_back('\0');
    if (add_elt_hash_string(s.names, s.current_name.c_str(), r) == HASH_STRING_ADD_FAILED)
        return false;
    // Read at closing time, when the category's run of lines has been parsed and the last of them
    // has set the mark.
    const auto marked = s.id_threshold.find(s.current_id);
    const bool threshold = marked != s.id_threshold.end() && marked->second;
    s.threshold_flags.push_back(threshold ? 1 : 0);
    if (threshold)
        s.threshold_rules.push_back(r);
    return d_strings_add_str(s.rule_names, s.current_name.c_str()) != 0 &&
           set_text_at(s.rule_texts, r, s.current_text) && set_text_at(s.rule_expansions, r, s.current_expansion);
}

// One configuration line into the running category.
bool add_line(build_state &s, FILE *rules_out)
{
    // Language package macros are expanded before parsing, and the result is copied back into
    // line, because the parser, the term extraction and the kept rule text all read it from there.
    if (s.pkg_engine != nullptr) {
        if (expand_macros_mcatobj(s.expanded, get_buff_d_string(s.line), s.pkg, s.pkg_context, s.pkg_engine, s.pool) ==
                0 ||
            strcpy_d_string(s.line, get_buff_d_string(s.expanded)) == 0)
            return false;
    }
    // A line that yields nothing is skipped and does not end the build; false from this function
    // is kept for failures that do.
    if (parse_mcatobj_line(s.parsed, s.line, s.id_scratch, s.cases, s.options.concept_registry, s.name_scratch,
                           s.punctuation) == 0)
        return true;
    const int32_t id = s.parsed->category_id;
    // Recorded before the line set accepts or refuses the line, so a refused line also counts for
    // the mark.
    s.id_threshold[id] = s.parsed->has_threshold != 0;
    // The terms go to a scratch string first. They become current_expansion only at the end, when
    // the line is accepted and any previous category is closed.
    if (s.options.keep_rule_texts != 0 && get_expansions_from_rule_mcatobj(s.expansion, get_buff_d_string(s.line)) == 0)
        return false;
    const char *name = get_buff_d_string(s.parsed->category_name);
    // Only neighbouring lines are joined. With ids 10, 10, 20, 10 the first two share a line set,
    // while the last line opens a category of its own and does not return to the first.
    if (s.has_current && id == s.current_id) {
        // current_name is not touched here: the first line of a category settles its name.
        if (s.current_name != name)
            QV_RAISE(QV_ERR_ERROR, "inconsistent names: \"%s\" vs. \"%s\"\n", name, s.current_name.c_str());
        if (add_lineset_mcatobj(s.lineset, s.parsed) == 0)
            return true;   // a refused line has had its message
    } else {
        // The previous category must be closed before the line set is cleared and the current
        // fields change, since close_category reads them all.
        if (!close_category(s, rules_out))
            return false;
        clear_lineset_mcatobj(s.lineset);
        add_lineset_mcatobj(s.lineset, s.parsed);
        s.has_current = true;
        s.current_id = id;
        s.current_name = name;
    }
    // Each accepted line replaces the text and terms of the one before, so a category written over
    // several lines keeps those of its last accepted line.
    if (s.options.keep_rule_texts != 0) {
        s.current_text = get_buff_d_string(s.line);
        s.current_expansion = get_buff_d_string(s.expansion);
    }
    return true;
}

// Copies byte for byte into a new file in dir. The path of the copy is the one qv_fopen_new_in
// reports, and *copy is set only on full success, so a caller can keep a fallback in it.
bool copy_file(const char *from, const std::string &dir, const std::string &name, std::string *copy)
{
    FILE *in = fopen(from, "rb");
    if (in == nullptr)
        return false;
    d_string *path = init_d_string(256);
    FILE *out = path != nullptr ? qv_fopen_new_in(dir.c_str(), name.c_str(), path) : nullptr;
    bool ok = out != nullptr;
    char buffer[1 << 14];
    // Works in blocks of 16384 bytes: a file of 40000 bytes is written as 16384, 16384 and 7232. A
    // short write ends the loop with ok false.
    for (size_t n; ok && (n = fread(buffer, 1, sizeof buffer, in)) > 0;)
        ok = fwrite(buffer, 1, n, out) == n;
    // fread gives 0 both at the end of the file and on an error; only ferror tells a complete copy
    // from a truncated one.
    ok = ok && !ferror(in);
    fclose(in);
    // Buffered bytes may reach the disk only at fclose, so its result counts as part of the copy.
    if (out != nullptr && fclose(out) != 0)
        ok = false;
    if (ok)
        *copy = get_buff_d_string(path);
    free_d_string(path);
    return ok;
}

// Steps up to the rule lines: the configuration's copy read line by line into "%s.3.tmp".
bool write_rule_lines(build_state &s, std::string *rule_file)
{
    std::string copy;
    if (!copy_file(s.options.config_path, get_buff_d_string(s.work_dir), s.base + ".2.tmp", &copy)) {
        // The copy sits in a private directory that is gone once the build returns: the
        // configuration is what the reader can act on.
        QV_RAISE(QV_ERR_ERROR, kCannotOpen, s.options.config_path);
        return false;
    }
    FILE *in = fopen(copy.c_str(), "r");
    if (in == nullptr) {
        QV_RAISE(QV_ERR_ERROR, kCannotOpen, copy.c_str());
        return false;
    }
    *rule_file = s.temp_path(".3.tmp");
    FILE *out = fopen(rule_file->c_str(), "w");
    // There is no return here: close_category accepts a null file, so the lines can still be
    // parsed, and the last line of this function turns the missing file into a failure.
    if (out == nullptr)
        QV_RAISE(QV_ERR_ERROR, kCannotWrite, rule_file->c_str());
    bool ok = true;
    line_reader lines(in);
    while (ok && lines.next())
        ok = memcpy_d_string(s.line, lines.text(), lines.size()) != 0 && add_line(s, out);
    // A category is closed by the first line of the next one. The last has no successor and would
    // be lost without this call.
    ok = ok && close_category(s, out);
    fclose(in);
    if (out != nullptr && fclose(out) != 0)
        ok = false;
    return ok && out != nullptr;
}

// Macro names into rule numbers, "%s.3.tmp" into "%s.4.tmp"; the file the rules are in.
bool substitute_macros(build_state &s, std::string *rule_file)
{
    // The macro file is optional twice over: without a path macros stays null, and with a path
    // that cannot be opened the table stays empty. Only a file that opens but cannot be read in
    // ends the build.
    if (const char *path = s.options.macro_path; path != nullptr) {
        s.macros = init_hash_string(kNameHashSlots, 0);
        if (s.macros == nullptr)
            return false;
        if (FILE *file = fopen(path, "r"); file != nullptr) {
            const int ok = read_macro_file_mcatobj(file, s.macros);
            fclose(file);
            if (ok == 0)
                return false;
        }
    }
    // The rules are read from one file and written to another; rule_file is pointed at the new one
    // only at the end, so that the rule-set build picks up the substituted lines.
    const std::string substituted = s.temp_path(".4.tmp");
    FILE *in = fopen(rule_file->c_str(), "r");
    FILE *out = in != nullptr ? fopen(substituted.c_str(), "w") : nullptr;
    if (out == nullptr) {
        QV_RAISE(QV_ERR_ERROR, kCannotWrite, substituted.c_str());
        if (in != nullptr)
            fclose(in);
        return false;
    }
    bool ok = true;
    line_reader lines(in);
    while (ok && lines.next()) {
        // An unknown name has had its message; the line is still written, cut after it.
        substitute_macros_mcatobj(s.rule, lines.text(), s.names, s.macros, s.name_scratch);
        // s.rule is written whatever the substitution returned, which keeps one output line for
        // each input line.
        ok = fprintf(out, "%s\n", get_buff_d_string(s.rule)) >= 0;
    }
    fclose(in);
    if (fclose(out) != 0)
        ok = false;
    *rule_file = substituted;
    return ok;
}

// Allocates one element more than needed, so an empty vector still asks for a non-zero size and
// null can be read as out of memory. Three uint32_t values take 16 bytes, 12 of them copied.
template <typename T>
T *copy_array(const std::vector<T> &values)
{
    auto *array = static_cast<T *>(qv_alloc((values.size() + 1) * sizeof(T)));
    if (array != nullptr && !values.empty())
        memcpy(array, values.data(), values.size() * sizeof(T));
    return array;
}

// Needs the finished build tables and obj. On failure the arrays made so far stay in obj, which
// the state's destructor releases.
bool fill_category_tables(build_state &s)
{
    mcatobj *obj = s.obj;
    const auto n = static_cast<uint32_t>(s.category_ids.size());
    // Each closed category produced exactly one rule, so both counts are equal and the map from
    // rule to category is the identity.
    obj->nb_rules = obj->nb_categories = n;
    std::vector<uint32_t> identity(n);
    for (uint32_t r = 0; r < n; r++)
        identity[r] = r;
    obj->category_ids = copy_array(s.category_ids);
    obj->name_offsets = copy_array(s.name_offsets);
    obj->rule_to_category = copy_array(identity);
    obj->threshold_flags = copy_array(s.threshold_flags);
    // The length includes the NUL of each name; the allocation has one zeroed byte beyond it, so
    // it is never of size 0.
    obj->names_length = static_cast<uint32_t>(s.name_buffer.size());
    obj->names = static_cast<char *>(qv_alloc0(s.name_buffer.size() + 1));
    if (obj->names != nullptr)
        memcpy(obj->names, s.name_buffer.data(), s.name_buffer.size());
    // Must be in place before the thesaurus and the custom expansions are built, as both look
    // categories up through it. The raised count is the categoriser's own reference.
    obj->name_index = hash_string_to_static_hash_string(s.names);
    if (obj->name_index != nullptr)
        obj->name_index->count++;
    return obj->category_ids != nullptr && obj->name_offsets != nullptr && obj->rule_to_category != nullptr &&
           obj->threshold_flags != nullptr && obj->names != nullptr && obj->name_index != nullptr;
}

// The thesaurus is built over a copy in the working directory, so that its own working
// files go there too. Without a tokenizer there is no thesaurus, said once.
bool attach_thesaurus(build_state &s)
{
    const char *path = s.options.thesaurus_path;
    tokenizer_o *tokenizer =
        s.options.tokenizer_path != nullptr ? universal_load_tokenizer_o(s.options.tokenizer_path) : nullptr;
    if (tokenizer == nullptr) {
        qv_diag(QV_DIAG_WARNING, "%s: no tokenizer for the thesaurus, none built\n", path);
        return true;
    }
    // This reference covers the build of the thesaurus and is given back at the end of the
    // function.
    tokenizer->count++;
    case_semantic *semantic = nullptr;
    // The case semantic is optional: without a path, or when loading yields null, the thesaurus is
    // built with a null one.
    if (s.options.case_semantic_path != nullptr &&
        (semantic = load_from_txt_file_case_semantic(s.options.case_semantic_path)) != nullptr)
        semantic->count++;
    const char *slash = strrchr(path, '/');
    std::string copy;
    if (!copy_file(path, get_buff_d_string(s.work_dir), std::string(slash != nullptr ? slash + 1 : path) + ".th",
                   &copy))
        copy = path;   // the build names what it cannot open
    mcatobj_thsrs *thesaurus = build_thesaurus_mcatobj(copy.c_str(), s.obj->name_index, tokenizer, semantic);
    // A thesaurus that could not be built does not fail the categoriser; category_thesaurus just
    // stays null.
    if (thesaurus != nullptr) {
        thesaurus->count++;
        s.obj->category_thesaurus = thesaurus;
    }
    rm_tokenizer_o(tokenizer, 0);
    rm_case_semantic(semantic, 0);
    return true;
}

// The paragraph breaks: a numbered dictionary, else the pattern string.
bool attach_paragraph_tokenizer(build_state &s)
{
    // When both a dictionary and a pattern string are given, the dictionary wins and the patterns
    // are not read.
    fpat *matcher = nullptr;
    if (s.options.paragraph_dictionary_path != nullptr) {
        matcher = build_dicnum_fpat(s.options.paragraph_dictionary_path, 0, 0, 0);
    } else {
        d_strings *patterns = init_d_strings(8);
        if (patterns == nullptr || split_config_str_sentence_tkzo(patterns, s.options.paragraph_patterns, ",") == 0) {
            rm_d_strings(patterns, 0);
            return false;
        }
        matcher = build_from_multiple_str_fpat(get_nb_strings_d_strings(patterns), patterns);
        rm_d_strings(patterns, 0);
    }
    // The build goes on, and the rule set keeps whatever paragraph tokenizer it already had.
    if (matcher == nullptr)
        return true;   // the builder has said why
    if (matcher->reversed == nullptr || matcher->reversed->type != FSO_AT_L13)
        QV_RAISE(QV_ERR_ERROR, "FSO in paragraph FPAT must be of type AT_L13\n");
    sentence_tkzo *paragraphs = build_fpat_sentence_tkzo(matcher);
    if (paragraphs == nullptr) {
        // No tokenizer was made, so the matcher is still this function's to release. It is passed
        // its own owner tag, since a release with another tag may do nothing.
        rm_fpat(matcher, matcher->top.owner);
        return false;
    }
    paragraphs->count++;
    // The previous tokenizer is released before its pointer is overwritten, and only now that the
    // replacement exists.
    rm_sentence_tkzo(s.obj->rules->paragraph_tokenizer, 0);
    s.obj->rules->paragraph_tokenizer = paragraphs;
    return true;
}

bool attach_wcat(build_state &s)
{
    wcat *matcher = build_from_file_wcat(s.options.wcat_path, s.options.tokenizer_path, s.options.case_semantic_path,
                                         s.options.case_mapping_path);
    if (matcher == nullptr)
        return true;   // the builder has said why
    matcher->use_count++;
    // id_map lists the rule numbers that carry the threshold mark, in rule order: if rules 1 and 4
    // are marked, id_map[0] is 1 and id_map[1] is 4. With no marked rule the matcher's map is left
    // as the builder made it.
    if (!s.threshold_rules.empty()) {
        matcher->id_map = new (std::nothrow) int32_t[s.threshold_rules.size()];
        if (matcher->id_map == nullptr) {
            rm_wcat(matcher, 0);
            return false;
        }
        matcher->id_map_length = static_cast<int32_t>(s.threshold_rules.size());
        for (size_t i = 0; i < s.threshold_rules.size(); i++)
            matcher->id_map[i] = static_cast<int32_t>(s.threshold_rules[i]);
    }
    // The new matcher is complete at this point, so a failure above leaves the rule set's present
    // one in place.
    rm_wcat(s.obj->rules->wcat, 0);
    s.obj->rules->wcat = matcher;
    s.obj->rules->has_wcat = 1;
    return true;
}

bool load_tools(build_state &s)
{
    const mcatobj_build_options &o = s.options;
    // The package is used only when both paths are given; one alone is ignored. Each step depends
    // on the one before, so a null engine stands for a failure of any of the three, and it ends
    // the build.
    if (o.language_pkg_path != nullptr && o.language_pkg_context_path != nullptr) {
        s.pkg = load_language_pkg(o.language_pkg_path);
        s.pkg_context = s.pkg != nullptr ? load_txt_language_pkg_context(o.language_pkg_context_path) : nullptr;
        s.pkg_engine = s.pkg_context != nullptr ? init_language_pkg_mem_engine(s.pkg) : nullptr;
        if (s.pkg_engine == nullptr)
            return false;
    }
    // Unlike the language package, a case mapping or punctuation mapping that does not load is
    // left null and the build continues.
    if (o.case_mapping_path != nullptr && (s.cases = load_case_mapping(o.case_mapping_path)) != nullptr)
        s.cases->count++;
    if (o.punctuation_mapping_path != nullptr)
        s.punctuation = load_uni_punc_mapping(o.punctuation_mapping_path);
    return true;
}

// The options take plain pointers into rule_file and the state, both of which outlive the call.
// rule_names is indexed by the same numbers as the "R<number>:" lines in the file.
mcatrules *build_rule_set(build_state &s, const std::string &rule_file)
{
    const mcatobj_build_options &o = s.options;
    mcat_rule_set_build_options r;
    r.config_path = rule_file.c_str();
    r.tokenizer_path = o.tokenizer_path;
    r.case_semantic_path = o.case_semantic_path;
    r.check_only = 0;
    r.default_fields = o.default_fields;
    r.ignore_fields = o.ignore_fields;
    r.anchor_individual_field_instances = o.anchor_individual_field_instances;
    r.match_mode = o.match_mode;
    r.concepts_path = o.concepts_path;
    r.unused = o.paragraph_dictionary_path;
    r.alternate_spellings = o.alternate_spellings;
    r.concept_object = o.concept_object;
    r.wildcard = o.wildcard;
    r.case_sensitive_concepts = o.case_sensitive_concepts;
    r.rule_names = s.rule_names;
    r.synonym_matcher = o.classifier_matcher;
    r.log_directory = o.log_directory;
    return build_from_config_mcatrules(r);
}

// Null on failure at any step; what was made until then is left in the state for its destructor.
// The steps depend on each other's results, so their order matters.
mcatobj *build(build_state &s)
{
    const mcatobj_build_options &o = s.options;
    if (!s.ready())
        return nullptr;
    if (o.keep_rule_texts != 0) {
        s.rule_texts = init_d_strings(64);
        s.rule_expansions = init_d_strings(64);
        if (s.rule_texts == nullptr || s.rule_expansions == nullptr)
            return nullptr;
    }
    if (o.config_path == nullptr) {
        QV_RAISE(QV_ERR_ERROR, kCannotOpen, "(null)");
        return nullptr;
    }
    // Only the last path component is used for temporary names: "conf/cats.txt" gives "cats.txt".
    // A path ending in '/' leaves nothing, and the fixed name takes its place.
    const char *slash = strrchr(o.config_path, '/');
    s.base = slash != nullptr ? slash + 1 : o.config_path;
    if (s.base.empty())
        s.base = "categories";
    const char *dir = qv_tempdir(s.work_dir);
    if (dir == nullptr || *dir == '\0') {
        QV_RAISE(QV_ERR_ERROR, kCannotWrite, "temporary directory");
        return nullptr;
    }
    std::string rule_file;
    // The tools come first because add_line uses them. uses_macros is known only after all lines
    // are read, and a rule may refer to a category defined further down, so the names are
    // substituted in a second pass. Without macros rule_file stays the ".3.tmp" file.
    if (!load_tools(s) || !write_rule_lines(s, &rule_file) || (s.uses_macros && !substitute_macros(s, &rule_file)))
        return nullptr;
    s.rules = build_rule_set(s, rule_file);
    if (s.rules == nullptr)
        return nullptr;
    s.rules->use_count++;
    s.obj = init_mcatobj();
    if (s.obj == nullptr)
        return nullptr;
    mcatobj *obj = s.obj;
    // From here on the rule set belongs to the categoriser, and a later failure releases it
    // through obj.
    obj->rules = s.rules;
    s.rules = nullptr;
    if (!fill_category_tables(s))
        return nullptr;
    if (o.thesaurus_path != nullptr && !attach_thesaurus(s))
        return nullptr;
    if (o.custom_expansion_path != nullptr &&
        build_custom_expansion_mcatobj(obj, o.custom_expansion_path, obj->name_index) == 0)
        return nullptr;
    // has_rule_texts is set together with both tables, which move from the state to the
    // categoriser with a reference raised for it.
    if (o.keep_rule_texts != 0) {
        obj->has_rule_texts = 1;
        obj->rule_texts = s.rule_texts;
        obj->rule_expansions = s.rule_expansions;
        obj->rule_texts->count++;
        obj->rule_expansions->count++;
        s.rule_texts = s.rule_expansions = nullptr;
    }
    // The mappings were needed while parsing lines; now they pass to the categoriser, and the
    // state lets go of them.
    obj->case_mapping = s.cases;
    obj->punctuation_mapping = s.punctuation;
    s.cases = nullptr;
    s.punctuation = nullptr;
    // Looked for beside the original configuration, not in the working directory: "conf/cats.txt"
    // gives "conf/cats.txt.wt".
    const std::string weights = std::string(o.config_path) + ".wt";
    if (load_weights_mcatobj(weights.c_str(), obj, s.names) == 0)
        return nullptr;
    // Optional: if the tokenizer does not load, the rule set's field is left as it is.
    if (o.sentence_tokenizer_path != nullptr) {
        if (sentence_tkzo *sentences = load_sentence_tkzo(o.sentence_tokenizer_path); sentences != nullptr) {
            sentences->count++;
            obj->rules->sentence_tokenizer = sentences;
        }
    }
    if ((o.paragraph_dictionary_path != nullptr || o.paragraph_patterns != nullptr) && !attach_paragraph_tokenizer(s))
        return nullptr;
    if (o.wcat_path != nullptr && !attach_wcat(s))
        return nullptr;
    if (load_metadata_mcatobj(obj, o.metadata_paths, o.metadata_names, o.nb_metadata, s.names) == 0)
        return nullptr;
    // Clearing the pointer keeps the destructor from freeing the result. The count goes out as 0,
    // so a holder raises it for its own reference; rm_mcatobj frees the object at a count of 0 or
    // 1.
    s.obj = nullptr;
    obj->count = 0;
    return obj;
}

}  // namespace

mcatobj *build_from_config_mcatobj(const mcatobj_build_options &options)
{
    // The state ends with this function, and the working directory with it, after the result has
    // been taken out.
    build_state s(options);
    return build(s);
}

// Fills the options structure and calls the other overload. log_directory has no parameter here
// and keeps the structure's default.
mcatobj *build_from_config_mcatobj(const char *config_path, const char *tokenizer_path,
                                   const char *sentence_tokenizer_path, const char *case_semantic_path,
                                   const char *concepts_path, const char *paragraph_dictionary_path,
                                   const char *paragraph_patterns, const char *default_fields,
                                   const char *ignore_fields, uint32_t anchor_individual_field_instances,
                                   uint32_t match_mode, int alternate_spellings, const char *language_pkg_path,
                                   const char *language_pkg_context_path, const char *thesaurus_path,
                                   const char *custom_expansion_path, int keep_rule_texts,
                                   const char *case_mapping_path, mcat_concept_info *concept_registry,
                                   concepts *concept_object, const char *wildcard, int case_sensitive_concepts,
                                   const char *punctuation_mapping_path, const d_strings *metadata_paths,
                                   const d_strings *metadata_names, int nb_metadata, const char *wcat_path,
                                   clmatcher *classifier_matcher, const char *macro_path)
{
    mcatobj_build_options o;
    o.config_path = config_path;
    o.tokenizer_path = tokenizer_path;
    o.sentence_tokenizer_path = sentence_tokenizer_path;
    o.case_semantic_path = case_semantic_path;
    o.concepts_path = concepts_path;
    o.paragraph_dictionary_path = paragraph_dictionary_path;
    o.paragraph_patterns = paragraph_patterns;
    o.default_fields = default_fields;
    o.ignore_fields = ignore_fields;
    o.anchor_individual_field_instances = anchor_individual_field_instances;
    o.match_mode = match_mode;
    o.alternate_spellings = alternate_spellings;
    o.language_pkg_path = language_pkg_path;
    o.language_pkg_context_path = language_pkg_context_path;
    o.thesaurus_path = thesaurus_path;
    o.custom_expansion_path = custom_expansion_path;
    o.keep_rule_texts = keep_rule_texts;
    o.case_mapping_path = case_mapping_path;
    o.concept_registry = concept_registry;
    o.concept_object = concept_object;
    o.wildcard = wildcard;
    o.case_sensitive_concepts = case_sensitive_concepts;
    o.punctuation_mapping_path = punctuation_mapping_path;
    o.metadata_paths = metadata_paths;
    o.metadata_names = metadata_names;
    o.nb_metadata = nb_metadata;
    o.wcat_path = wcat_path;
    o.classifier_matcher = classifier_matcher;
    o.macro_path = macro_path;
    return build_from_config_mcatobj(o);
}

// With "news" as number 12, R3:(_tmac:"@news") becomes R3:(_tmac:"@12"). Text without a reference
// is copied as it is. out is emptied first, so line must not point into it. On 0 it holds what was
// written up to the failure.
int substitute_macros_mcatobj(d_string *out, const char *line, const hash_string *category_names,
                              const hash_string *macros, d_string *scratch)
{
    // sizeof counts the terminating NUL, which is not part of the pattern; the length is 8.
    constexpr size_t reference_length = sizeof kMacroReference - 1;
    clear_d_string(out);
    const char *at = line;
    for (const char *ref; (ref = strstr(at, kMacroReference)) != nullptr;) {
        const char *name = ref + reference_length;
        // Copies everything since the last reference together with the prefix, so that only the
        // number and the closing quote remain to be added.
        if (memcat_d_string(out, at, static_cast<uint64_t>(name - at)) == 0)
            return 0;
        const char *quote = strchr(name, '"');
        if (quote == nullptr)
            return 1;   // a reference without its end: the copy stops here
        if (memcpy_d_string(scratch, name, static_cast<uint64_t>(quote - name)) == 0)
            return 0;
        // Category names are tried before macros, so a name found in both stands for the category.
        uint32_t number = get_info_hash_string(get_buff_d_string(scratch), category_names);
        if (number == QV_NONE && macros != nullptr)
            number = get_info_hash_string(get_buff_d_string(scratch), macros);
        if (number == QV_NONE) {
            QV_RAISE(QV_ERR_ERROR, "Unknown macro name: %s.", get_buff_d_string(scratch));
            return 0;
        }
        if (fast_append_ulong_d_string(out, number) == 0 || d_string_add_char(out, '"') == 0)
            return 0;
        // Goes on behind the closing quote, which has already been written along with the number.
        at = quote + 1;
    }
    return fast_strcat_d_string(out, at) != 0 ? 1 : 0;
}

// Collects the quoted parts of a rule: (OR,"tax","law") gives tax,law. A quote after a backslash
// does not end a term, and the backslash is kept in the output. Text without quotes gives an empty
// result, which is still a success.
int get_expansions_from_rule_mcatobj(d_string *out, const char *text)
{
    clear_d_string(out);
    bool first = true;
    for (const char *at = text; (at = strchr(at, '"')) != nullptr;) {
        const char *start = ++at;
        // at[-1] is in bounds even on the first pass, where it is the opening quote. An empty pair
        // of quotes therefore ends at once and adds an empty term.
        while (*at != '\0' && !(*at == '"' && at[-1] != '\\'))
            at++;
        // The separator depends on a flag and not on out being empty, so an empty first term still
        // counts: "","a" gives ,a.
        if ((!first && d_string_add_char(out, ',') == 0) ||
            memcat_d_string(out, start, static_cast<uint64_t>(at - start)) == 0)
            return 0;
        first = false;
        // An unclosed quote takes the rest of the text as its term; stepping on from here would
        // pass the terminating NUL.
        if (*at == '\0')
            break;
        at++;
    }
    return 1;
}
