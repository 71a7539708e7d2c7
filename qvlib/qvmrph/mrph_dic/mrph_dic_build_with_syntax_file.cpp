// mrph_dic_build_with_syntax_file: the process-wide syntax table and the grammar reading it.
#include "qvmrph/mrph_dic/mrph_dic_build_with_syntax_file.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "qvstd/pup_exception.h"

namespace {

// Keyed by the tag's text rather than its letter, so the table does not depend on the
// alphabet it was first loaded against.
struct syntax_table {
    // Needed after loading too, since the unknown tag message quotes it.
    std::string file_name;
    // Separates a null name from an empty one, as both leave file_name empty.
    bool named = false;
    // Set only once the whole file has been read; after a failed fopen it stays false and the next
    // call tries again.
    bool loaded = false;
    std::unordered_map<std::string, std::vector<std::string>> labels;
};

// Guards every access to syntax. It is not recursive, so load_syntax_table relies on its caller's
// lock instead of taking it.
std::mutex syntax_mutex;
syntax_table syntax;

// The caller holds syntax_mutex.
int load_syntax_table()
{
    if (syntax.loaded)
        return 1;
    if (!syntax.named) {
        QV_RAISE(0, "No syntax file was given.\n");
        return 0;
    }
    FILE *file = fopen(syntax.file_name.c_str(), "r");
    if (file == nullptr) {
        QV_RAISE(0, "I cannot open %s.\n", syntax.file_name.c_str());
        return 0;
    }
    std::string line;
    while (read_line_mrph_dic(file, line)) {
        if (line.empty())
            continue;
        // The first space ends the tag. A line without one is reported and skipped, and the lines
        // after it are still loaded.
        size_t space = line.find(' ');
        if (space == std::string::npos) {
            QV_RAISE(0, "The line %s has an incorrect syntax.", line.c_str());
            continue;
        }
        std::vector<std::string> items;
        // Each item runs from one '/' to the next or to the end of the line: "N /N/CAN/WORD" gives
        // the tag N with the items N, CAN and WORD. Text between the space and the first '/' is
        // dropped, and two adjacent slashes give an empty item.
        size_t slash = line.find('/', space + 1);
        while (slash != std::string::npos) {
            size_t next = line.find('/', slash + 1);
            size_t end = next == std::string::npos ? line.size() : next;
            items.push_back(line.substr(slash + 1, end - slash - 1));
            slash = next;
        }
        // When a tag occurs on several lines, the last one wins.
        syntax.labels[line.substr(0, space)] = std::move(items);
    }
    fclose(file);
    syntax.loaded = true;
    return 1;
}

// The tag and weight of spec: "tag_N" with N only digits gives a weight; 0 for no weight,
// -1 for digits that do not fit.
int split_weight_syntax(const char *spec, std::string &tag, uint32_t &weight)
{
    tag = spec;
    // The last underscore counts, so "A_B_12" gives the tag A_B and the weight 12, while "A_B" has
    // no weight and stays whole. "N_" gives N with the weight 0.
    size_t underscore = tag.rfind('_');
    if (underscore == std::string::npos)
        return 0;
    uint64_t value = 0;
    for (size_t i = underscore + 1; i < tag.size(); i++) {
        if (tag[i] < '0' || tag[i] > '9')
            return 0;
        value = value * 10 + static_cast<uint64_t>(tag[i] - '0');
        // Tested after each digit, so a long run of digits cannot overflow the 64-bit value.
        if (value > INT32_MAX)
            return -1;
    }
    tag.resize(underscore);
    weight = static_cast<uint32_t>(value);
    return 1;
}

}   // namespace

int set_build_mrph_dic_syntax_file(const char *file_name)
{
    std::lock_guard<std::mutex> lock(syntax_mutex);
    // The fresh table also resets loaded, so the next grammar call reads the newly named file.
    syntax = syntax_table();
    syntax.file_name = file_name == nullptr ? "" : file_name;
    syntax.named = file_name != nullptr;
    return 1;
}

int update_wdic_compiler(alph_o *alph)
{
    (void)alph;   // labels are kept as texts and become letters at each call
    std::lock_guard<std::mutex> lock(syntax_mutex);
    return load_syntax_table();
}

int gram_with_syntax_file(mrph_dic_path *path, const char *spec, uint32_t can, uint32_t word, alph_o *alph)
{
    clear_mrph_dic_path(path);
    std::string tag;
    uint32_t weight = 0;
    int weighted = split_weight_syntax(spec, tag, weight);
    if (weighted < 0) {
        QV_RAISE(0, "The weight of %s is too large.\n", spec);
        return 0;
    }
    // The labels are copied so that the lock can be released before the alphabet is used, and so
    // that another thread replacing the table cannot free them during the loop below.
    std::vector<std::string> items;
    {
        std::lock_guard<std::mutex> lock(syntax_mutex);
        if (load_syntax_table() == 0)
            return 0;
        auto found = syntax.labels.find(tag);
        if (found == syntax.labels.end()) {
            QV_RAISE(0, "The tag %s has no specification in the syntax file %s.", tag.c_str(),
                     syntax.file_name.c_str());
            return 0;
        }
        items = found->second;
    }
    for (size_t i = 0; i < items.size(); i++) {
        int ok;
        if (items[i] == "CAN") {
            ok = push_mrph_dic_path(path, can);
        } else if (items[i] == "WORD") {
            ok = push_mrph_dic_path(path, word);
        } else {
            std::string text = items[i];
            // The number is written again from its value: "N_007" gives the label "N_7" and "N_"
            // gives "N_0".
            if (i == 0 && weighted > 0)
                text += "_" + std::to_string(weight);
            ok = push_string_mrph_dic_path(path, alph, text.c_str());
        }
        if (ok == 0) {
            clear_mrph_dic_path(path);
            return -1;
        }
    }
    return 1;
}

int gram_default_with_syntax_file(mrph_dic_path *path, uint32_t word, alph_o *alph)
{
    return gram_default_brown_v1(path, word, alph);
}

void end_wdic_compile()
{
    std::lock_guard<std::mutex> lock(syntax_mutex);
    // The name goes with the labels, so a later grammar call fails until
    // set_build_mrph_dic_syntax_file is called again.
    syntax = syntax_table();
}
