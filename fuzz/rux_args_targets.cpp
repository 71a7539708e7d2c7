// The command line of _rux_mox, one argument per line: the checker must give a message or
// accept without faulting, and what it accepts the option parser must read through (only a
// trailing -match_wildcard_expander, whose value the checker lets go missing, may stop it).
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "qvrux/rux_args.h"
#include "qvrux/rux_options.h"
#include "zade/at_val.h"

namespace {

const char *const kAccepted[] = {
    "-check_sorted\n-prefix\np\n-load_ccd\n1",
    "-build\n-prefix\np\n-tkzo\nt\n-fields\nf\n-sent_tkzo\ns\n-list\nl\n-ext\ntxt\ntxt\nhtm\nhtml\n-ctx\n3",
    "-build\n-prefix\np\n-tkzo\nt\n-fields\nf\n-sent_tkzo\ns\n-list\nl\n-ext\ntxt\ntxt\n-preprocessor_plugin\npdf\ndoc\n;\nP",
    "-query\n-multi_prefix\n2\na\nb\n-acc_size\n10",
    "-query\n-vsvr\n1\nh\n7\n-port\n5\n-log_level\n1\n-log_prefix\nq",
    "-query\n-port\n5\n-main_aux_prefix\nm\na\n-phrase_recognizer\nen\nen.cm",
    "-virtual_builder_server\n-tbs_port\n5\n-bes\n-bes_host\nh\n-bes_bs_port\n6",
    "-h\n-boolean_term_separator\n|\n-default_type\nxml\n-match_wildcard_expander",
};

}  // namespace

QV_FUZZ_TARGET(rux_args)
{
    std::vector<std::string> words;
    const char *at = reinterpret_cast<const char *>(data);
    const char *end = at + size;
    while (at < end && words.size() < 200) {
        const char *line = static_cast<const char *>(std::memchr(at, '\n', end - at));
        const char *stop = line == nullptr ? end : line;
        words.emplace_back(at, stop);
        at = stop + 1;
    }
    std::vector<const char *> argv{"_rux_mox"};
    for (const std::string &w : words)
        argv.push_back(w.c_str());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(argv.size()) - 1;
    const std::string fault = find_fault_rux_args(argc, argv.data());
    if (!fault.empty()) {
        if (fault.rfind("Error: ", 0) != 0)
            std::abort();
        return 0;
    }
    at_val *options = init_at_val();
    if (options == nullptr)
        return 0;
    const int read = parse_rux_args(options, argc, const_cast<char **>(argv.data()));
    rm_at_val(options, 0);
    if (read == 0 && std::strcmp(argv[argc - 1], "-match_wildcard_expander") != 0)
        std::abort();
    return 0;
}

QV_FUZZ_SEEDS(rux_args)
{
    for (const char *line : kAccepted)
        sink.add(line);
}
