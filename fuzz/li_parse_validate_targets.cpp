// Rule definitions from outside text through the validator, in both line forms, with a byte
// tokenizer. Seeds: the lines of the validator's tests, good and bad, and a rule project.
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "rule_projects.h"
#include "qvkowa/li_build/li_parse_validate.h"
#include "qvtkzo/bytetkzo.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// 16384 bytes; an input of exactly that size is still parsed, a longer one is dropped before
// anything is allocated.
constexpr size_t kMaxInput = 1 << 14;

}  // namespace

QV_FUZZ_TARGET(li_parse_validate)
{
    if (size > kMaxInput)
        return 0;
    qv_fuzz::quiet_errors();
    li_parse_data *d = init_li_parse_data();
    li_parse_engine *e = init_li_parse_engine();
    tokenizer_o *tk = init_tokenizer_o_bytetkzo();
    // Both parses need all three objects, while the releases below run whether or not this block
    // did.
    if (d != nullptr && e != nullptr && tk != nullptr) {
        set_tkzo_li_parse_data(d, tk);
        const std::string text = qv_fuzz::text_of(data, size);
        // Results are ignored, as a rejected definition is a normal outcome. The second parse
        // reuses d and e just as the first left them.
        parse_li_definition(d, text.c_str(), e);
        parse_li_definition_with_cptnames(d, text.c_str(), e);
    }
    // The target releases the tokenizer itself, and before d, which was handed it.
    rm_tokenizer_o(tk, 0);
    rm_li_parse_engine(e, 0);
    rm_li_parse_data(d, 0);
    return 0;
}

QV_FUZZ_SEEDS(li_parse_validate)
{
#ifdef QV_RULE_PROJECTS_DIR
    // Each project goes in whole as one seed; a text longer than kMaxInput would be returned
    // unparsed.
    for (const std::string &text : qv_fuzz::rule_project_texts(QV_RULE_PROJECTS_DIR))
        sink.add(text);
#endif
    // Mostly broken lines: stray or unclosed brackets, a priority that is no number, an empty
    // ACTIVATE, an unknown keyword.
    sink.add("CONCEPT:a }x b\nC_CONCEPT:a } b\nC_CONCEPT[x\nCONCEPT:_TITLE:a\nCONCEPT:_/doc/t[:a\nNO_BREAK:_c{ a }\n"
             "PRIORITY:12x\nEXPORT_TOKEN_TYPE:12:NAME\nACTIVATE:\nFOO:bar\n# c\n\r\n");
    sink.add("CLASSIFIER:a,b,c\nREGEX:(ab)\nREGEX:\\(ab\\)\nREGEX:(?:ab)\nREGEX:[(]\nREGEX:a(?=b),INFO,x\n"
             "SEQUENCE:(a,b):_a{ x } y\nSEQUENCE:(a):PRIORITY=1\nSEQUENCE:(a):_a{ { }\n");
    sink.add("PREDICATE_RULE:(a,b):(AND, \"_a{ x }\", \"y\")\nPREDICATE_RULE:(x):(DIST_3, \"_x{ a }\")\n"
             "PREDICATE_RULE:(x):(UNLESS, \"a\", (AND, \"_x{ b }\", \"c\"))\nPREDICATE_RULE:x\n"
             "CONCEPT_RULE:(AND, \"_c{ a }\", (NOT, \"b\"))\nCONCEPT_RULE:(OR, \"_c{ a \\\" }\", (NOT, \"b\"))\n"
             "REMOVE_ITEM:(ALIGNED, \"_c{ a }\", \"b\")\nREMOVE_ITEM \"x\" (ALIGNED, \"_c{ a }\", \"b\")\n");
    // Here a name stands between keyword and body, as in "CONCEPT:x:y", for the parse with concept
    // names; "a b" tries a name with a space.
    sink.add("CONCEPT:x:y\nCONCEPT:a b:y\nPREDICATE_RULE:p(a):(AND, \"_a{ x }\", \"y\")\nEXPORT_TOKEN_TYPE:1x:N\n");
}
