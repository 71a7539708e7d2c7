// Rule projects from outside text read by the dependency reader, every listing asked for;
// the forward and reverse lists must hold the same uses. "tokenizer:" values name files
// inside one scratch folder ("tok.tkzo" is a word tokenizer there, anything else a missing
// file). Seeds: the repository's rule projects, line kinds, comments, priorities, fields,
// a rule right after the settings, no tokenizer. Second target: dependency graphs from byte pairs,
// whose levels must put every user above what it uses unless a cycle was reported.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "rule_projects.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvkowa/li_build/li_builder.h"
#include "qvkowa/li_build/li_deps.h"
#include "qvkowa/li_build/li_trigger_store.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/d_string.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

constexpr size_t kMaxInput = 8192;

struct Resources : qv_fuzz::rule_project_dir {
    Resources() : rule_project_dir("li_deps") {}
};

// A "tokenizer:" value becomes a name inside the folder: every "/" turns into "_".
std::string confined(const std::string &input, const std::string &dir)
{
    constexpr std::string_view key = "tokenizer:";
    std::string out;
    size_t at = 0;
    while (at < input.size()) {
        size_t end = input.find('\n', at);
        end = end == std::string::npos ? input.size() : end + 1;
        std::string line = input.substr(at, end - at);
        if (std::string_view(line).starts_with(key)) {
            std::string value = line.substr(key.size());
            for (char &c : value)
                if (c == '/')
                    c = '_';
            line = std::string(key) + dir + "/" + value;
        }
        out += line;
        at = end;
    }
    return out;
}

void ignore(const char *) {}

// Cycle reports of the level target: how many, and the last text.
uint32_t g_reports = 0;
std::string g_report;
void keep_report(const char *text)
{
    g_reports++;
    g_report = text;
}

// Whether two different concepts of n (at most 32) reach each other through the uses.
bool has_long_cycle(uint32_t n, const std::vector<std::pair<uint32_t, uint32_t>> &uses)
{
    std::vector<uint32_t> reach(n, 0);
    for (const auto &[from, to] : uses)
        reach[from] |= 1u << to;
    for (uint32_t k = 0; k < n; k++)
        for (uint32_t i = 0; i < n; i++)
            if ((reach[i] >> k) & 1u)
                reach[i] |= reach[k];
    for (uint32_t i = 0; i < n; i++)
        for (uint32_t j = 0; j < n; j++)
            if (i != j && ((reach[i] >> j) & 1u) && ((reach[j] >> i) & 1u))
                return true;
    return false;
}

}  // namespace

QV_FUZZ_TARGET(li_deps)
{
    if (size > kMaxInput)
        return 0;
    qv_fuzz::start_rule_target();
    static Resources resources;
    if (resources.dir.empty())
        return 0;
    const std::string path = resources.dir + "/project.rules";
    if (!qv_fuzz::write_file_bytes(path, confined(qv_fuzz::text_of(data, size), resources.dir)))
        return 0;
    li_dependencies *deps = build_dependencies_from_li_config(path.c_str(), ignore);
    if (deps == nullptr)
        return 0;
    d_string *out = init_d_string(64);
    if (out != nullptr) {
        get_all_forward_li_dependencies(out, deps);
        get_all_reverse_li_dependencies(out, deps);
        uint64_t forward = 0, reverse = 0;
        for (uint32_t c = 0; c < deps->nb_concepts; c++) {
            const char *name = deps->names.c_str() + deps->name_offsets[c];
            forward += get_forward_li_dependencies(out, name, deps);
            reverse += get_reverse_li_dependencies(out, name, deps);
        }
        if (forward != reverse)
            __builtin_trap();
        free_d_string(out);
    }
    rm_li_dependencies(deps, 0);
    return 0;
}

QV_FUZZ_SEEDS(li_deps)
{
#ifdef QV_RULE_PROJECTS_DIR
    // The repository's small projects, each with the scratch tokenizer named first.
    for (const std::string &text : qv_fuzz::rule_project_texts(QV_RULE_PROJECTS_DIR))
        sink.add("tokenizer:tok.tkzo\n" + text);
#endif
    sink.add("tokenizer:tok.tkzo\n\nCONCEPT:a:_c{b}\nCONCEPT:b:hello\n");
    sink.add("tokenizer:tok.tkzo\ndefault_fields:body\n\n"
             "RULE:this line is never read\nCLASSIFIER:city:paris\nREGEX:number:[0-9]+\n"
             "SEQUENCE:near(a, b):_c{a} _c{b}\nPREDICATE_RULE:pair(x,y):_c{x} (NOT,  \"and   then\") _c{y}\n"
             "SEQUENCE_UNIQ:once(a):PRIORITY=4:_c{a}\nPREDICATE_RULE_UNIQ:first(a):\"#1\" _c{a}   # the quoted\n"
             "CONCEPT:greeting:hello # a comment\nC_CONCEPT[export=text]:place:_c{city}\n"
             "CONCEPT_RULE:title:\"Dr.#\" _c{greeting}\nREMOVE_ITEM:greeting:\"hi\"\nNO_BREAK:New York\n"
             "CONCEPT_TEMPLATE:twice:{A}\nACTIVATE:twice_city:twice{city}\n");
    sink.add("tokenizer:tok.tkzo\nCONCEPT:a:_c{a} a a\nCLASSIFIER:b:[export=x]:_title:b\nREGEX:c:_f:x\n");
    sink.add("tokenizer:tok.tkzo\n\nSEQUENCE:p(:x\nSEQUENCE:q():PRIORITY=\nC_CONCEPT[x:y\nCONCEPT_RULE\n");
    sink.add("default_fields:body\n\nCONCEPT:a:_c{b}\n");
    sink.add("tokenizer:missing\n#\nCONCEPT:a:b\n");
}

// Graph bytes: the first gives the number of concepts (1 to 32), then each byte pair a
// dependency between two of them.
QV_FUZZ_TARGET(li_deps_levels)
{
    if (size == 0 || size > 512)
        return 0;
    qv_fuzz::quiet_errors();
    li_builder *b = init_li_builder();
    if (b == nullptr)
        return 0;
    b->message = keep_report;
    g_reports = 0;
    g_report.clear();
    const uint32_t n = data[0] % 32 + 1;
    for (uint32_t i = 0; i < n; i++)
        register_symbol_li_builder(b, ("c" + std::to_string(i)).c_str(), LI_SYMBOL_CONCEPT);
    li_builder_dependancies *g = get_dependancies_li_builder(b);
    std::vector<std::pair<uint32_t, uint32_t>> uses;
    for (size_t i = 1; i + 1 < size; i += 2) {
        const uint32_t from = data[i] % n, to = data[i + 1] % n;
        add_dependancy_li_builder_dependancies_with_ids(g, b, from, to);
        uses.emplace_back(from, to);
        const uint32_t letter = 68 + from;
        add_letters_li_builder(b, &letter, 1, from, data[i] % 3);
    }
    const int computed = g != nullptr ? compute_levels_li_builder_dependancies(g, b) : -1;
    // A failure is a reported cycle through two or more concepts, and only that; a self use
    // is none.
    if (computed >= 0 && (computed == 0) != has_long_cycle(n, uses))
        __builtin_trap();
    if (computed == 0 && (g_reports != 1 || !std::string_view(g_report).starts_with("Cyclic dependency of concepts:c") ||
                          !std::string_view(g_report).ends_with(" ->  detected")))
        __builtin_trap();
    if (computed == 1) {
        if (g_reports != 0)
            __builtin_trap();
        for (const auto &[from, to] : uses)
            if (from != to && b->symbol_levels[from] <= b->symbol_levels[to])
                __builtin_trap();
        for (uint32_t level : b->symbol_levels)
            if (level >= b->nb_levels)
                __builtin_trap();
    }
    rm_li_builder(b, 0);
    return 0;
}

QV_FUZZ_SEEDS(li_deps_levels)
{
    sink.add(std::string("\x03\x00\x01\x01\x02", 5));
    sink.add(std::string("\x04\x00\x01\x00\x02\x02\x01\x03\x03", 9));
    sink.add(std::string("\x02\x00\x01\x01\x00", 5));
    sink.add(std::string("\x1f", 1));
    // Self uses beside a cycle, and a self use that is no cycle.
    sink.add(std::string("\x03\x00\x00\x00\x01\x01\x00\x02\x02", 9));
    sink.add(std::string("\x03\x01\x01\x00\x01\x02\x02", 7));
}
