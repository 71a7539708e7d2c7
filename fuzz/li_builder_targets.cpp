// Rule-project declarations from outside text, one per line, handed to the rule-set
// builder: the line's first byte picks the operation (concept with its options text, NOT
// rewrite, full path, template, activation, field lists, field classifier line, predicate),
// the rest is its text. Seeds: the declaration forms the builder reads, brackets without
// "]", NOT markers without a closing quote, paths with empty parts.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvkowa/li_build/li_builder.h"
#include "qvkowa/li_build/li_builder_engine.h"
#include "qvstd/d_string.h"

namespace {

constexpr size_t kMaxInput = 1 << 16;

void declare(li_builder *b, li_builder_engine *e, d_string *out, char op, const std::string &text)
{
    const char *t = text.c_str();
    switch (op) {
    case 'c': {
        // NAME:TEXT with the whole line as options, as a CONCEPT: line gives them.
        const size_t colon = text.find(':');
        const std::string name = text.substr(0, colon);
        const char *rest = colon == std::string::npos ? "" : t + colon + 1;
        add_concept_li_builder(b, name.c_str(), rest, t, static_cast<uint32_t>(text.size() % 4));
        break;
    }
    case 'o':
        add_concept_li_builder(b, "x", "a", t, LI_CONCEPT_CONTEXTUAL);
        break;
    case 'n':
        parse_for_not_op_line_li_builder(b, out, t, e);
        break;
    case 'f':
        add_fullpath_li_builder(b, t);
        break;
    case 't':
        add_concept_template_li_builder(b, t);
        break;
    case 'a':
        add_activate_template_li_builder(b, t, e);
        break;
    case 'd':
        add_field_name_default_fields_li_builder(b, t);
        get_default_field_name_li_builder(out, b);
        break;
    case 'l':
        add_field_based_classfiers_li_builder(b, "rules", t, t, e);
        break;
    case 'p': {
        std::vector<const char *> args = {t, t};
        add_predicate_sequence_li_builder(b, "p", static_cast<uint32_t>(text.size() % 3), args.data(), t, 1, 0);
        break;
    }
    case 's': {
        d_string *word = init_d_string(8);
        d_string *tag = init_d_string(8);
        if (is_stemming_word_li_builder(word, tag, t, b) == 1)
            update_stemming_entry_li_builder(out, get_buff_d_string(word), get_buff_d_string(tag), 0, b, e);
        free_d_string(word);
        free_d_string(tag);
        break;
    }
    default:
        add_no_break_li_builder(b, t);
        break;
    }
}

}  // namespace

QV_FUZZ_TARGET(li_builder)
{
    if (size > kMaxInput)
        return 0;
    register_qvfs_kinds();
    li_builder *b = init_li_builder();
    li_builder_engine *e = init_li_builder_engine();
    d_string *out = init_d_string(64);
    if (b != nullptr && e != nullptr && out != nullptr) {
        b->debug_level = 1;
        initialize_ruleids_builder(b);
        const std::string input(reinterpret_cast<const char *>(data), size);
        size_t at = 0;
        while (at < input.size()) {
            size_t end = input.find('\n', at);
            if (end == std::string::npos)
                end = input.size();
            const std::string line = input.substr(at, end - at);
            if (!line.empty() && line.find('\0') == std::string::npos)
                declare(b, e, out, line[0], line.substr(1));
            at = end + 1;
        }
        clear_li_builder(b);
    }
    free_d_string(out);
    rm_li_builder_engine(e, 0);
    rm_li_builder(b, 0);
    return 0;
}

QV_FUZZ_SEEDS(li_builder)
{
    sink.add("cx:PRIORITY=5:a b\nc[export=text]:y:t\ncz:_ref{x} y\no[export=text\no[export\no[a]:x:export=text\n");
    sink.add("nCONCEPT_RULE:x:(NOT, \"big  red\")\nnCONCEPT_RULE: a  b :(AND, ( NOT , \"u\" , \"v\"))\n"
             "nPREDICATE_RULE:p(a):(NOT,\"open\nnCONCEPT_RULE:x:(NOT,\n");
    sink.add("fx:A/B/C\nfx:D\nf:/\nfnone\nfy://\n");
    sink.add("tT:{A,B}\ntT:{C}\ntU:plain\ntV:{X,Y\nai1:T{X2,Y}\naj:S\nak:S{}\nao:R{open\nabad\naa;b:T{X,Y}\nac:T{X;Y}\n");
    sink.add("db,a,b\ndc,,d \nltitle\nlbody\npPRIORITY=4:z\np\nsbook@n\nsbook@X\nstext\n");
}
