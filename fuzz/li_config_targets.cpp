// Configuration sections of rule projects from outside text, read into a fresh builder (its
// reports to a callback that keeps nothing), then the rest of the stream as the rule reader
// would see it. Resource paths are kept inside one scratch folder, so a value never opens a
// device or a file elsewhere: "tok.tkzo" names a word tokenizer and "tags.txt" a context of
// tags to expand there; any other name is a file that does not exist. Seeds: every key,
// repeated lists, the separators that end a section, rules right after the settings,
// unknown lines and trailing blanks.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "rule_projects.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvkowa/li_build/li_builder.h"
#include "qvkowa/li_build/li_config.h"
#include "qvltk/qvltk_kinds.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

constexpr size_t kMaxInput = 8192;

constexpr std::string_view kPathKeys[] = {"tokenizer:", "concept:",       "sentence_tokenizer:", "tagger:",
                                          "uhtagger:",  "CASE_SEMANTIC:", "CASE_MAPPING:",       "tags_to_expand:",
                                          "tlp:",       "synonym_list:"};

// The scratch folder with the two resources, made once and removed at exit.
// The scratch folder, with a tag context next to the tokenizer.
struct Resources : qv_fuzz::rule_project_dir {
    Resources() : rule_project_dir("li_config")
    {
        if (dir.empty())
            return;
        if (FILE *f = fopen((dir + "/tags.txt").c_str(), "wb"); f != nullptr) {
            fputs("EN: N, V\n", f);
            fclose(f);
        }
    }
};

// The value of a path key becomes a name inside the folder: every "/" turns into "_".
std::string confined(const std::string &input, const std::string &dir)
{
    std::string out;
    size_t at = 0;
    while (at < input.size()) {
        size_t end = input.find('\n', at);
        end = end == std::string::npos ? input.size() : end + 1;
        std::string line = input.substr(at, end - at);
        for (std::string_view key : kPathKeys)
            if (std::string_view(line).starts_with(key)) {
                std::string value = line.substr(key.size());
                for (char &c : value)
                    if (c == '/')
                        c = '_';
                line = std::string(key) + dir + "/" + value;
                break;
            }
        out += line;
        at = end;
    }
    return out;
}

void ignore(const char *) {}

}  // namespace

QV_FUZZ_TARGET(li_config)
{
    if (size > kMaxInput)
        return 0;
    qv_fuzz::start_rule_target();
    static Resources resources;
    if (resources.dir.empty())
        return 0;
    const std::string text = confined(qv_fuzz::text_of(data, size), resources.dir);
    qv_fuzz::MemFile file(reinterpret_cast<const uint8_t *>(text.data()), text.size());
    if (file.get() == nullptr)
        return 0;
    li_builder *b = init_li_builder();
    if (b == nullptr)
        return 0;
    b->message = ignore;
    read_config_li_builder(file.get(), b, nullptr);
    for (int c = fgetc(file.get()); c != EOF; c = fgetc(file.get())) {
    }
    rm_li_builder(b, 0);
    return 0;
}

QV_FUZZ_SEEDS(li_config)
{
    sink.add("tokenizer:tok.tkzo\nbuild-mode:debug\n\nCONCEPT:X:a b\n");
    sink.add("tokenizer:tok.tkzo \ntags_to_expand:tags.txt\ntags_to_expand:tags.txt\n#end\nRULE:x\n");
    sink.add("default_fields:a,b,a\ndefault_fields:c\nignore_fields:x,y,x\nignore_fields:\ndefault_fields:\n\n");
    sink.add("build-mode:debug=deep\nbuild-mode:deep\nbuild-mode:debug=shallow\nCONCEPT:X:a\nC_CONCEPT:Y:_c{ b }\n");
    sink.add("concept:missing\nsentence_tokenizer:missing\ntagger:missing\nuhtagger:missing\nPARA:x\n"
             "CASE_SEMANTIC:missing\nCASE_MAPPING:missing\ntlp:missing\nsynonym_list:missing\n \nPRIORITY:X:3\n");
    sink.add("nonsense\nBuild-mode:debug\r\nREMOVE_ITEM[x]:X:_c{ a }\n");
    sink.add("\ntokenizer:tok.tkzo\n");
}
