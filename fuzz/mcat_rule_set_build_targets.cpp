// Rule configurations from outside text, built into rule sets: a built set must pass the
// rule-set reader's own checks when written and read back, and a failed build must have
// said why. The same text also goes through the sort by macro use. Seeds are small
// configurations of plain, fielded, macro, weighted and broken rules.
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "mcat_build_fuzz_dir.h"
#include "qvstd/pup_exception.h"
#include "qvtcat/mcatrules/mcat_rule_file_sort.h"
#include "qvtcat/mcatrules/mcat_rule_set.h"
#include "qvtcat/mcatrules/mcat_rule_set_build.h"
#include "qvtcat/mcatrules/mcat_rule_set_file.h"

namespace {

const char *const kConfigurations[] = {
    "R0:(AND,\"apple\",\"pear\")\nR1:(OR,_title:\"kiwi\",\"plum\")\n",
    "R0:(OR,\"a\")\nR1:(AND,_tmac:\"@0\",\"b\")\n\n",
    "0:(OR[0.5],\"fig\",(AND[NW],(OR[0.5],\"a\"),(OR[0.5],\"b\")))\n1:(SENT,\"a\",\"b\")\r\n",
    "R0:(AND,\"a\"\nnot a rule\nR2:(AND,\"x_Q\",\"y\")\n",
    "R:top:(AND,_tmac:\"@mid\")\nR:mid:(OR,\"m\")\n",
};

}  // namespace

QV_FUZZ_TARGET(mcat_rule_set_build)
{
    qv_fuzz::quiet_errors();
    const std::string &dir = mcat_fuzz::build_work_dir();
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
