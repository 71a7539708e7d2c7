// CLASSIFIER and REGEX lines from outside text: each line is split and its entry added to
// a builder with a plain word tokenizer, then the builder is compiled (regex errors
// trapped) and the classifier written to nowhere. Seeds: the entry forms the builder
// reads, export and coreference blocks, info parts, unclosed blocks and a bad regex.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvkowa/li_classifier/li_classifier.h"
#include "qvkowa/li_classifier/li_classifier_builder.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"

namespace {

constexpr size_t kMaxInput = 4096;   // regex compilation grows with the text; keep runs short

}  // namespace

QV_FUZZ_TARGET(li_classifier_builder)
{
    if (size > kMaxInput)
        return 0;
    register_qvfs_kinds();
    register_qvtkzo_kinds();
    register_qvltk_kinds();
    li_classifier_builder *b = init_li_classifier_builder();
    li_classifier_builder_engine *e = init_li_classifier_builder_engine();
    tokenizer_o *tk = charset_tkize_to_tokenizer_o(create_utf8_charset_tkize());
    set_tkzo_li_classifier_builder(b, tk);
    // The builder holds the tokenizer's only use and releases it.
    alph_o *labels = hash_string_to_alph_o(init_hash_string(64, 1));
    b->labels = labels;
    set_cis_match_concept_li_classifier_builder(b, "Low");
    d_string *name = init_d_string(16), *text = init_d_string(64);
    const std::string input(reinterpret_cast<const char *>(data), size);
    size_t at = 0;
    while (at <= input.size()) {
        size_t end = input.find('\n', at);
        if (end == std::string::npos)
            end = input.size();
        const std::string line = input.substr(at, end - at);
        int32_t kind = 0;
        if (line.find('\0') == std::string::npos &&
            parse_conf_file_line_li_classifier(&kind, name, text, line.c_str()) == 1) {
            if (kind == 1)
                add_classifier_entry_li_classifier_builder(b, get_buff_d_string(name), get_buff_d_string(text));
            else
                add_regex_entry_li_classifier_builder(b, get_buff_d_string(name), get_buff_d_string(text));
        }
        at = end + 1;
    }
    qv_error_trap trap{};
    set_qv_error_trap(&trap);
    li_classifier *c = build_from_builder_li_classifier(b, e);
    unset_qv_error_trap(&trap);
    if (c != nullptr) {
        FILE *nowhere = fopen("/dev/null", "wb");
        if (nowhere != nullptr) {
            write_li_classifier(nowhere, c);
            fclose(nowhere);
        }
        rm_li_classifier(c, 0);
    }
    free_d_string(name);
    free_d_string(text);
    rm_li_classifier_builder(b, 0);
    rm_li_classifier_builder_engine(e, 0);
    return 0;
}

QV_FUZZ_SEEDS(li_classifier_builder)
{
    sink.add("CLASSIFIER:Person:John Smith,info\nCLASSIFIER:Person:john smith\nCLASSIFIER::abc\n");
    sink.add("CLASSIFIER:Num:a\\cb,extra,more\nCLASSIFIER:Person:\n");
    sink.add("CLASSIFIER:Place:[export=City:Paris,Lyon;Country:France] Paris\n"
             "CLASSIFIER:Place:[coref=X:a;export=Y:b] t\nCLASSIFIER:Place:[export=own] u\n");
    sink.add("CLASSIFIER:Low:New York\nCLASSIFIER:Low:[export=Low:a,b] new york\n");
    sink.add("REGEX:Date:[export=Year:2000] [0-9]+,INFO,year\nREGEX:Num:[0-9]+\nREGEX:Low:ab+c\n");
    sink.add("CLASSIFIER:P:[export=Z:q,r\nREGEX:R:[export=Z\nCLASSIFIER:P:[export=Z:q]\nREGEX:Bad:(ab\n");
}
