// Compiling mapping data from its text configuration: the fact engine, the two template
// maps, the automaton templates (binary automata or FSIF text) and the concept paths.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qvfs/algo/fso_fsif.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvqa/tqd/tqd.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "qvtcat/lei/lei_d.h"
#include "zade/hash_string.h"

namespace {

constexpr const char *kModule = "VXQV.qvqa.tqd.tqd_build";

// Values stay exactly as they follow the colon, so "LEI_QUESTION: a" gives a path that begins with
// a space. has_concepts tells a missing optional key from one with an empty value.
struct config {
    std::string lei, query_strings, constraints, templates, concepts;
    bool has_concepts = false;
};

// KEY ":" VALUE lines; false when the file does not open or a required key is missing.
bool read_config(config *out, const char *path)
{
    FILE *file = path != nullptr ? std::fopen(path, "rb") : nullptr;
    if (file == nullptr)
        return false;
    // One mark for each required key. BUILD_CONCEPTS_TREE has none, so a configuration without it
    // is still accepted.
    bool seen[4] = {false, false, false, false};
    line_reader lines(file);
    while (lines.next()) {
        const std::string line(lines.text());
        // The first colon splits the line, so a value may hold colons itself:
        // "LEI_QUESTION:C:/a.lei" gives "C:/a.lei".
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string key = line.substr(0, colon);
        const std::string value = line.substr(colon + 1);
        if (key == "LEI_QUESTION") {
            // A key that comes twice keeps its last value.
            out->lei = value;
            seen[0] = true;
        } else if (key == "QUESTION_TO_QUERY_STRING") {
            out->query_strings = value;
            seen[1] = true;
        } else if (key == "QUESTION_TO_QUERY_CONSTRAINT") {
            out->constraints = value;
            seen[2] = true;
        } else if (key == "QUESTION_TO_FSO_TEMPLATE") {
            out->templates = value;
            seen[3] = true;
        } else if (key == "BUILD_CONCEPTS_TREE") {
            out->concepts = value;
            out->has_concepts = true;
        }
    }
    std::fclose(file);
    // A required key with an empty value counts as seen; its path is not tried here.
    return seen[0] && seen[1] && seen[2] && seen[3];
}

// Lines PREDICATE "," REST split at the first ","; lines without "," or without REST
// are skipped. A file that does not open gives none.
std::vector<std::pair<std::string, std::string>> read_pairs(const std::string &path)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return pairs;
    line_reader lines(file);
    while (lines.next()) {
        const std::string line(lines.text());
        const size_t comma = line.find(',');
        if (comma == std::string::npos || comma + 1 == line.size())
            continue;
        // For "a,b,c" the pair is "a" and "b,c". A line such as ",x" passes with an empty
        // predicate, which the template loop of load_from_config_tqd skips.
        pairs.emplace_back(line.substr(0, comma), line.substr(comma + 1));
    }
    std::fclose(file);
    return pairs;
}

// A string map of the pairs; null when no memory.
hash_string *pairs_to_map(const std::vector<std::pair<std::string, std::string>> &pairs)
{
    // Twice the pair count plus one, so 3 pairs ask for 7 and an empty list still asks for 1, not
    // 0.
    hash_string *map = init_hash_string(static_cast<uint32_t>(pairs.size()) * 2 + 1, 1);
    if (map == nullptr)
        return nullptr;
    for (const auto &[predicate, text] : pairs)
        if (add_string_elt_hash_string(map, predicate.c_str(), text.c_str()) == HASH_STRING_ADD_FAILED) {
            free_hash_string(map);
            return nullptr;
        }
    return map;
}

// A binary automaton file, or FSIF text (it starts with "#!").
fso *load_template(const std::string &path)
{
    FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return nullptr;
    char start[2] = {0, 0};
    // A file shorter than two bytes fails the fread test and goes to the binary loader.
    const bool text = std::fread(start, 1, 2, file) == 2 && start[0] == '#' && start[1] == '!';
    if (!text) {
        std::fclose(file);
        return load_fsobject(path.c_str());
    }
    // Back to the start, so that read_fsif sees the "#!" as well.
    std::rewind(file);
    fso *f = read_fsif(file, nullptr);
    std::fclose(file);
    return f;
}

// Gives back one use of each automaton through its rmO slot, the counterpart of the f->count++ in
// load_from_config_tqd.
void release_automata(std::vector<fso *> &automata)
{
    for (fso *f : automata)
        if (f != nullptr && f->slots.rmO != nullptr)
            f->slots.rmO(f, f->owner);
}

}  // namespace

// Returns the number of paths stored. Blank lines are not counted, and a file that does not open
// also gives 0, so the result does not tell it from an empty file.
int32_t load_concept_paths(d_strings *out, const char *path)
{
    FILE *file = path != nullptr ? std::fopen(path, "rb") : nullptr;
    if (file == nullptr || out == nullptr) {
        if (file != nullptr)
            std::fclose(file);
        return 0;
    }
    int32_t n = 0;
    line_reader lines(file);
    while (lines.next())
        if (lines.text()[0] != 0 && d_strings_add_str(out, lines.text()) != 0)
            n++;
    std::fclose(file);
    return n;
}

// The result belongs to the caller, which releases it with rm_tqd. An unusable configuration or
// fact engine gives null at once; past that point every path runs through the releases at the end.
tqd *load_from_config_tqd(const char *config_path)
{
    config conf;
    if (!read_config(&conf, config_path))
        return nullptr;
    // Mapping data without its fact engine could never convert a question: refuse it.
    lei *engine = load_lei(conf.lei.c_str());
    if (engine == nullptr) {
        QV_RAISE_AT(kModule, __LINE__, "load_from_config_tqd", "%s: fact engine did not load\n", conf.lei.c_str());
        return nullptr;
    }
    engine->count++;   // ours until the record takes its own
    // read_pairs gives no pairs for a file that does not open, so a missing table becomes an empty
    // map; null here means lack of memory.
    hash_string *query_map = pairs_to_map(read_pairs(conf.query_strings));
    hash_string *constraint_map = pairs_to_map(read_pairs(conf.constraints));
    std::vector<std::string> names;
    std::vector<fso *> automata;
    for (const auto &[predicate, file] : read_pairs(conf.templates)) {
        if (predicate.empty())
            continue;
        fso *f = load_template(file);
        if (f == nullptr)
            continue;
        f->count++;   // ours until the record takes its own
        // Both lists grow together so that names[k] belongs to automata[k]: if the second of three
        // templates does not load, index 1 is the third line's in both.
        names.push_back(predicate);
        automata.push_back(f);
    }
    // Taken only when names is complete: a later push_back could move the strings and leave these
    // pointers dangling.
    std::vector<const char *> name_texts;
    for (const std::string &name : names)
        name_texts.push_back(name.c_str());
    d_strings *paths = init_d_strings(16);
    const int32_t n_paths = conf.has_concepts && paths != nullptr ? load_concept_paths(paths, conf.concepts.c_str()) : 0;
    // scratch is reused at each turn, so the text is copied before the next path is fetched.
    std::vector<std::string> path_list;
    d_string *scratch = init_d_string(64);
    for (int32_t k = 0; scratch != nullptr && k < n_paths; k++)
        if (const char *text = get_at_d_strings(scratch, paths, static_cast<uint32_t>(k)))
            path_list.emplace_back(text);
    free_d_string(scratch);
    std::vector<const char *> path_texts;
    for (const std::string &p : path_list)
        path_texts.push_back(p.c_str());
    tqd *data = nullptr;
    if (query_map != nullptr && constraint_map != nullptr)
        data = build_tqd_from_components(engine, query_map, constraint_map, name_texts.data(), automata.data(),
                                         static_cast<int32_t>(automata.size()),
                                         path_texts.data(), static_cast<int32_t>(path_texts.size()));
    // The record holds its own uses of what it keeps.
    release_automata(automata);
    rm_lei(engine, engine->owner);
    rm_d_strings(paths, 0);
    free_hash_string(query_map);
    free_hash_string(constraint_map);
    return data;
}

int build_from_config_tqd(const char *out_path, const char *config_path)
{
    tqd *data = load_from_config_tqd(config_path);
    if (data == nullptr)
        return 0;
    // The output file is opened only once the record is built, so a configuration that does not
    // load leaves an existing file as it was.
    const int saved = save_tqd(out_path, data);
    rm_tqd(data, 0);
    return saved;
}
