// Rule configurations from outside text, built into rule sets: a built set must pass the
// rule-set reader's own checks when written and read back, and a failed build must have
// said why. The same text also goes through the sort by macro use. Seeds are small
// configurations of plain, fielded, macro, weighted and broken rules.
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/temp_files.h"
#include "qvtcat/mcatrules/mcat_rule_file_sort.h"
#include "qvtcat/mcatrules/mcat_rule_set.h"
#include "qvtcat/mcatrules/mcat_rule_set_build.h"
#include "qvtcat/mcatrules/mcat_rule_set_file.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

const char *const kConfigurations[] = {
    "R0:(AND,\"apple\",\"pear\")\nR1:(OR,_title:\"kiwi\",\"plum\")\n",
    "R0:(OR,\"a\")\nR1:(AND,_tmac:\"@0\",\"b\")\n\n",
    "0:(OR[0.5],\"fig\",(AND[NW],(OR[0.5],\"a\"),(OR[0.5],\"b\")))\n1:(SENT,\"a\",\"b\")\r\n",
    "R0:(AND,\"a\"\nnot a rule\nR2:(AND,\"x_Q\",\"y\")\n",
    "R:top:(AND,_tmac:\"@mid\")\nR:mid:(OR,\"m\")\n",
};

// The working directory of the process: the tokenizer file and the parse log.
const std::string &work_dir()
{
    static const std::string dir = [] {
        d_string *name = init_d_string(256);
        std::string made = name != nullptr && qv_tempdir(name) != nullptr ? get_buff_d_string(name) : "";
        free_d_string(name);
        if (!made.empty() && register_qvltk_kinds() == 1) {
            tokenizer_o *tk = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]"));
            if (tk == nullptr || save_tokenizer_o((made + "/words.tkzo").c_str(), tk) != 1)
                made.clear();
            rm_tokenizer_o(tk, 0);
        }
        return made;
    }();
    return dir;
}

}  // namespace

QV_FUZZ_TARGET(mcat_rule_set_build)
{
    qv_fuzz::quiet_errors();
    const std::string &dir = work_dir();
    if (dir.empty())
        return 0;
    qv_fuzz::TempFile config(data, size, ".cfg");
    if (!config.ok())
        return 0;
    const std::string tokenizer = dir + "/words.tkzo";
    mcat_rule_set_build_options options;
    options.config_path = config.path();
    options.tokenizer_path = tokenizer.c_str();
    options.log_directory = dir.c_str();
    mcat_rule_set_build_report report;
    qv_error_trap trap{};
    set_qv_error_trap(&trap);
    mcatrules *rules = build_from_config_mcatrules(options, &report);
    unset_qv_error_trap(&trap);
    if (rules == nullptr && trap.nb_errors == 0)
        abort();   // a build that gives nothing says why
    if (rules != nullptr) {
        if (rules->nb_rules != report.nb_rules)
            abort();
        FILE *file = tmpfile();
        if (file != nullptr && write_mcatrules(file, rules) == 1) {
            rewind(file);
            mcatrules *back = read_mcatrules(file);
            if (back == nullptr)
                abort();   // the build made what its own reader refuses
            rm_mcatrules(back, 0);
        }
        if (file != nullptr)
            fclose(file);
        rm_mcatrules(rules, 0);
    }
    const std::string sorted = std::string(config.path()) + ".sorted";
    sort_rule_file_with_macro_mcatrules(sorted.c_str(), config.path());
    remove(sorted.c_str());
    return 0;
}

QV_FUZZ_SEEDS(mcat_rule_set_build)
{
    for (const char *configuration : kConfigurations)
        sink.add(configuration);
}
