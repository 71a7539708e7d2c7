// Whole rule projects from outside text: the bytes are the rule section of a project whose
// configuration names a rule-language tokenizer in a scratch folder; the project is compiled
// and assembled into a rule set and into an extended rule set, and the rule set matches a
// short text. A second target reads external classifier files onto a small rule set.
// Seeds: the repository's small rule projects (their rule sections) and classifier lines.
#include <cstdio>
#include <string>
#include <unistd.h>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvcl/qvcl_kinds.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvkowa/tests/rule_tokenizer_patterns.h"
#include "qvkowa/li/eli.h"
#include "qvkowa/li/li.h"
#include "qvkowa/li/li_context.h"
#include "qvkowa/li/li_engine.h"
#include "qvkowa/li/li_match.h"
#include "qvkowa/li/li_result.h"
#include "qvkowa/li_build/li_build.h"
#include "qvkowa/li_build/li_repository.h"
#include "qvkowa/li_build/li_repository_load.h"
#include "qvltk/aut_tokenizer.h"
#include "qvltk/qvltk_kinds.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "rule_projects.h"

namespace {

constexpr size_t kMaxInput = 4096;

using li_test::kRulePatterns;

// The scratch folder with the tokenizer, and the grammars, made once.
struct Setting {
    std::string dir, tokenizer;
    bool ready = false;
    Setting()
    {
        register_qvfs_kinds();
        register_qvtkzo_kinds();
        register_qvltk_kinds();
        register_qvcl_kinds();
        char pattern[] = "/tmp/qvfuzz_li_build.XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            return;
        dir = pattern;
        if (FILE *f = fopen((dir + "/tokens.txt").c_str(), "wb")) {
            fputs(kRulePatterns, f);
            fclose(f);
        }
        aut_tokenizer *at = build_aut_tokenizer(nullptr, (dir + "/tokens.txt").c_str());
        tokenizer_o *tk = at != nullptr ? aut_tokenizer_to_tokenizer_o(at) : nullptr;
        if (tk == nullptr)
            return;
        tokenizer = dir + "/rules.tkzo";
        save_tokenizer_o(tokenizer.c_str(), tk);
        rm_tokenizer_o(tk, 0);
        ready = get_li_repository() != nullptr || create_li_repository() == 1;
    }
    ~Setting()
    {
        for (const char *name : {"/tokens.txt", "/rules.tkzo", "/project.rules", "/classifier.conf"})
            remove((dir + name).c_str());
        rmdir(dir.c_str());
    }
    std::string write(const char *name, const std::string &text) const
    {
        const std::string path = dir + name;
        if (FILE *f = fopen(path.c_str(), "wb")) {
            fwrite(text.data(), 1, text.size(), f);
            fclose(f);
        }
        return path;
    }
};

Setting &setting()
{
    static Setting s;
    return s;
}

void ignore(const char *) {}

void match_once(li *set)
{
    li_context *options = init_li_context();
    li_engine *engine = init_li_engine();
    li_result *result = init_li_result();
    match_li(result, "John has a big dog and my cat. <title>a b</title> 12 pear apple", set, options, engine);
    rm_li_result(result, 0);
    rm_li_engine(engine, set, 0);
    rm_li_context(options, 0);
}

// The rule section of a seed project: everything after its first empty line.
std::string rule_section(const std::string &project)
{
    const size_t blank = project.find("\n\n");
    return blank == std::string::npos ? project : project.substr(blank + 2);
}

// The setting an input of size bytes runs in, errors kept quiet; nullptr when the input is
// too long or the setting could not be made.
const Setting *setting_for(size_t size)
{
    if (size > kMaxInput)
        return nullptr;
    qv_fuzz::quiet_errors();
    const Setting &s = setting();
    return s.ready ? &s : nullptr;
}

}  // namespace

QV_FUZZ_TARGET(li_build)
{
    const Setting *ready = setting_for(size);
    if (ready == nullptr)
        return 0;
    const Setting &s = *ready;
    const std::string path =
        s.write("/project.rules", "tokenizer:" + s.tokenizer + "\n\n" + qv_fuzz::text_of(data, size));
    if (li *set = build_from_config_li_with_callback(path.c_str(), ignore)) {
        match_once(set);
        rm_li(set, 0);
    }
    rm_eli(build_eli(0, nullptr, path.c_str(), ignore), 0);
    return 0;
}

QV_FUZZ_SEEDS(li_build)
{
    for (const std::string &text : qv_fuzz::rule_project_texts(QV_RULE_PROJECTS_DIR))
        sink.add(rule_section(text));
    sink.add("CONCEPT_RULE:X:(AND, \"_c{a \\\" b}\", \"c\"\"d\")\nREMOVE_ITEM:X:(ALIGNED, \"_c{X}\", \"e\")\n");
    sink.add("CONCEPT_TEMPLATE:T:{P}\nCONCEPT:T:x P\nACTIVATE:I:T{Q}\nACTIVATE:J:T{}\nCLASSIFIER:Q:q\n");
    sink.add("CONCEPT_RULE:A:(AND, \"_c{B}\", \"x\")\nCONCEPT_RULE:B:(AND, \"_c{A}\", \"y\")\n");
    sink.add("PLIO_EXEC:p:missing.plc\nCONCEPT:X:a\n");
}

QV_FUZZ_TARGET(li_external_classifier)
{
    const Setting *ready = setting_for(size);
    if (ready == nullptr)
        return 0;
    const Setting &s = *ready;
    const std::string project = s.write("/project.rules", "tokenizer:" + s.tokenizer + "\n\nCLASSIFIER:A:cat\n");
    li *set = build_from_config_li_with_callback(project.c_str(), ignore);
    if (set == nullptr)
        return 0;
    const std::string path = s.write("/classifier.conf", qv_fuzz::text_of(data, size));
    if (add_external_li_classifier_li(set, path.c_str()) == 1 && add_external_li_classifier_li(set, path.c_str()) == 1)
        match_once(set);
    rm_li(set, 0);
    return 0;
}

QV_FUZZ_SEEDS(li_external_classifier)
{
    sink.add("# entries\nCLASSIFIER:ANIMAL:cat\nCLASSIFIER:ANIMAL:big dog\nREGEX:NUMBER:[0-9]+\n"
             "CASE_INSENSITIVE_MATCH:ANIMAL\n");
    sink.add("CLASSIFIER:_title:T:x\nREGEX:BAD:([\nCLASSIFIER:\nCLASSIFIER:X:\nother\r\n");
    sink.add("CASE_INSENSITIVE_MATCH:\nREGEX:R:a|b\nCLASSIFIER:A:a,b,c\n");
}
