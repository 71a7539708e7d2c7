// The rule section of a rule project from outside text: the reader fills a builder, then
// every line also goes through the comment stripping and each line parser on its own.
// Seeds: the repository's small rule projects and the malformed lines the reader skips.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "rule_projects.h"
#include "qvkowa/li_build/li_builder.h"
#include "qvkowa/li_build/li_builder_engine.h"
#include "qvkowa/li_build/li_rule_file.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"

namespace {

// Gives the same text two independent passes. The first hands it whole to read_rules_li_builder,
// which fills a fresh builder; the second splits it at newlines and calls the line parsers
// directly, whatever prefix a line carries. The passes share no state, and the parsers' results
// are not checked.
constexpr size_t kMaxInput = 1 << 16;

// Installed as the builder's message callback before the read, so reports about the text are
// dropped.
void no_message(const char *) {}

void parse_each_line(const std::string &input)
{
    // One set of buffers serves all lines of the input; if one of them is missing, the lines are
    // skipped but the releases below still run.
    d_string *out = init_d_string(64), *name = init_d_string(16), *options = init_d_string(16);
    d_strings *args = init_d_strings(16);
    if (out != nullptr && name != nullptr && options != nullptr && args != nullptr) {
        std::istringstream lines(input);
        for (std::string line; std::getline(lines, line);) {
            update_rule_comments_li_builder(out, line.c_str());
            // Taken anew for each line, after the update, because out's buffer may have moved when
            // it grew.
            const char *cursor = get_buff_d_string(out);
            parse_concept_li(name, &cursor, options);
            // The predicate parser starts after the line's prefix.
            if (const size_t colon = line.find(':'); colon != std::string::npos) {
                uint32_t nb_args = 0;
                // In "SEQUENCE:P(a, b):T" the first colon is at 8, so rest is "P(a, b):T". With
                // the colon last on the line, rest is the empty string at the terminator.
                const char *rest = line.c_str() + colon + 1;
                parse_predicate_sequence_li(name, &nb_args, args, &rest);
            }
            parse_fieldname_line_li_builder(name, options, line.c_str());
        }
    }
    free_d_string(out);
    free_d_string(name);
    free_d_string(options);
    rm_d_strings(args, 0);
}

}  // namespace

QV_FUZZ_TARGET(li_rule_file)
{
    if (size > kMaxInput)
        return 0;
    qv_fuzz::quiet_errors();
    li_builder *b = init_li_builder();
    li_builder_engine *e = init_li_builder_engine();
    if (b != nullptr && e != nullptr) {
        b->message = no_message;
        qv_fuzz::MemFile file(data, size);
        if (file.get() != nullptr)
            read_rules_li_builder(file.get(), "fuzz.rules", b, e);
    }
    rm_li_builder(b, 0);
    rm_li_builder_engine(e, 0);
    // Needs neither the builder nor the engine, so it runs even when they could not be made.
    parse_each_line(qv_fuzz::text_of(data, size));
    return 0;
}

QV_FUZZ_SEEDS(li_rule_file)
{
#ifdef QV_RULE_PROJECTS_DIR
    // Without the macro only the hand-written seeds below are added.
    for (const std::string &text : qv_fuzz::rule_project_texts(QV_RULE_PROJECTS_DIR))
        sink.add(text);
#endif
    // Puts # inside quotes, after a backslash and in front of trailing text.
    sink.add("CONCEPT_RULE:X:\"a#b\" (NOT,  \"c  d\") # rest\nCONCEPT:X:\"a#b\"\nCONCEPT:Y:a\\#b\n"
             "C_CONCEPT[export=text]:Z:t\nCONCEPT[export=text]:W:t\nRULE:anything\n");
    sink.add("SEQUENCE:P(a, b):T\nSEQUENCE:P(a,b)T\nPREDICATE_RULE_UNIQ:Q(,):PRIORITY=2:( NOT , \"x\n"
             "NO_BREAK:a b\nPLIO_EXEC:p\nPRIORITY:X\nEXPORT_TOKEN_TYPE:9\nC_CONCEPT[export=text\n");
    // The \r stays on its line in parse_each_line, since getline drops only the newline.
    sink.add("CLASSIFIER:C:[export=text]:_f:w\nREGEX:C:_a b:x\nCLASSIFIER:C:_:w\nFULLPATH:X:a//b\n"
             "CONCEPT_TEMPLATE:T:{A,B\nACTIVATE:I:T{x\r\nACTIVATE:J\n");
}
