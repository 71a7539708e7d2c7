// The option parser trusts the checker that ran before it: it counts values and records
// them, and looks at their form only where the count depends on it.
#include "qvrux/rux_options.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "qvix/build/flatsite_coll.h"
#include "qvix/build/ig_doc.h"
#include "qvqa/tis_router/tis_router.h"
#include "zade/at_val.h"

namespace {

// Options that stand alone: parse_rux_args records "-" under the name itself and reads the next
// word as a new option. Nothing reports a word that matches no list and no branch, and the word
// after it is then looked at as an option name too.
const char *const kFlags[] = {
    "-build", "-builder_server", "-virtual_builder_server", "-query", "-check", "-check_sorted", "-check_inclusive",
    "-union", "-create_router", "-create_mmap", "-sort", "-create_alph_mmap", "-list_urls", "-build_patch",
    "-apply_patch", "-delete_doc", "-update_bool", "-global_update", "-xu", "-build_wildcard_expander",
    "-list_words_in_alph", "-unindex", "-create_parse_repository", "-callback_coll", "-dynamic_vsvr", "-debug",
    "-return_all_result_in_fsearch", "-save_nb_doc_terms", "-alph_merge", "-append_alph", "-tqx", "-chunk_only",
    "-cleanup_index_dirs", "-schemaless", "-h",
};

// Each of these takes the next word whatever it looks like: "-port -debug" records "-debug" as the
// port and leaves the flag unset. The list is searched before the branches for options of other
// shapes, so a name added here would hide a branch of its own further down.
const char *const kOneValue[] = {
    "-prefix", "-vid_prefix", "-skt_queue_size", "-builder_prefix", "-builder", "-log_prefix", "-log_resume",
    "-log_flags", "-log_max_files", "-log_max_entries", "-log_file", "-speller_config", "-flatsite", "-doc_start",
    "-x_coord_field", "-y_coord_field", "-z_coord_field", "-concept_types", "-doc_end", "-url_start", "-url_end",
    "-type_start", "-type_end", "-default_type", "-date_field", "-to_date_field", "-query_mapping",
    "-max_wildcard_expansions", "-wildcard_expansion_dist", "-prefix2", "-new_prefix", "-bool", "-list",
    "-max_vdocs_in_builder", "-mmap", "-mmap2", "-log_level", "-max_info", "-chunk_size", "-max_qa_answer", "-port",
    "-tbs_port", "-max_index_size_byte_count", "-max_index_size_doc_count", "-cache_interval", "-server_policy",
    "-segment_policy", "-connect_timeout", "-reconnect_timeout", "-thread", "-close_socket", "-timeout", "-ctx",
    "-ccd", "-acc_size", "-load_ccd", "-use_ccd", "-tkzo", "-alph", "-salph", "-salph2", "-sent_tkzo", "-fields",
    "-protocol", "-router", "-tis_router", "-tqd", "-int_sorter", "-build_concept_types", "-admin-port", "-in",
    "-out", "-match_wildcard_expander", "-character_normalizer", "-vsvr_conf", "-parse_repository",
    "-authenticator", "-authenticator_mode", "-auth_proxy", "-mox_params",
    "-index_root", "-tbs_bind", "-tbs_allow", "-tbs_max_doc_len", "-tbs_max_nb_docs", "-tbs_max_command_bytes",
    "-tbs_command_deadline",
    "-get_doc_root", "-bind", "-allow", "-admin-bind", "-admin-allow", "-request_timeout", "-max_query_depth", "-max_query_terms",
    "-max_query_values", "-max_query_expansions",
};

// Compares whole names, case included, so "-mmap" does not match "-mmap2"; last points one past
// the final entry.
bool one_of(const char *name, const char *const *first, const char *const *last)
{
    for (; first != last; first++)
        if (std::strcmp(name, *first) == 0)
            return true;
    return false;
}

// Leading white space, an optional sign and digits; anything else reads as 0. Clamped so
// that a huge count cannot overflow the arithmetic on positions.
int64_t read_count(const char *text)
{
    // The range from tab to carriage return also takes in newline, vertical tab and form feed.
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        text++;
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+')
        text++;
    int64_t value = 0;
    // The limit is tested before a digit is added, so the result stays below 10 * 2^40 and can
    // still be doubled for -vsvr; digits after that point are ignored. "12x" reads as 12.
    for (; *text >= '0' && *text <= '9' && value < (int64_t{1} << 40); text++)
        value = value * 10 + (*text - '0');
    return negative ? -value : value;
}

// Reads back a counter that parse_rux_args itself keeps in the map. An absent counter is 0, which
// makes 0 the number of the first plugin or recognizer.
int64_t count_of(const at_val *options, const char *name)
{
    const char *value = get_info_value_at_val(name, options);
    return value == nullptr ? 0 : read_count(value);
}

}  // namespace

// Each branch leaves i on the last word it used, so the loop's own step lands on the next option.
// Values are checked against left before argv is read past the option.
int parse_rux_args(at_val *options, int argc, char **argv)
{
    // Number of the latest -bes. It is raised before use, so the first back end is 0 and the -bes_
    // options that follow belong to it.
    int64_t backend = -1;
    auto set = [&](const std::string &name, const std::string &value) {
        return set_info_at_val(options, name.c_str(), value.c_str()) != 0;
    };
    for (int i = 1; i < argc; i++) {
        const char *name = argv[i];
        const std::string_view option(name);
        const int left = argc - 1 - i;   // arguments after this one
        bool stored = true;
        if (one_of(name, std::begin(kFlags), std::end(kFlags))) {
            stored = set(name, "-");
        } else if (option == "--help") {
            stored = set("-h", "-");
        } else if (one_of(name, std::begin(kOneValue), std::end(kOneValue))) {
            if (left < 1)
                return 0;
            stored = set(name, argv[++i]);
        } else if (option == "-main_aux_prefix" || option == "-main_builder_prefix") {
            if (left < 2)
                return 0;
            // Every word gets a space before it, the first included: "-main_aux_prefix a b" stores
            // " a b".
            stored = set(name, std::string(" ") + argv[i + 1] + " " + argv[i + 2]);
            i += 2;
        } else if (option == "-multi_prefix" || option == "-vsvr") {
            if (left < 1)
                return 0;
            const int64_t k = read_count(argv[i + 1]);
            // A -vsvr entry is two words, a -multi_prefix entry one. "-vsvr 2 a b c d" gives k = 2
            // and words = 4, and stores "2 a b c d".
            const int64_t words = option == "-vsvr" ? 2 * k : k;
            // The count word is itself one of the left words, hence the 1 taken off: in the
            // example above left is 5, and 4 words just fit.
            if (words > left - 1)
                return 0;
            std::string value = argv[++i];
            for (int64_t w = 0; w < words; w++)
                value.append(" ").append(argv[++i]);
            stored = set(name, value);
        } else if (option == "-bes") {
            backend++;
            // Holds the highest back end number, not how many there are: after two -bes it is "1".
            stored = set("-bes_max_servers", std::to_string(backend));
        } else if (option == "-bes_host" || option == "-bes_qs_port" || option == "-bes_bs_port" ||
                   option == "-bes_prefix" || option == "-bes_max_segments") {
            if (left < 1)
                return 0;
            // Dropping the five characters of "-bes_" makes room for the number: -bes_host after
            // the second -bes is stored as "-bes_1_host".
            stored = set("-bes_" + std::to_string(backend) + "_" + std::string(option.substr(5)), argv[++i]);
        } else if (option == "-ext") {
            if (left < 1)
                return 0;
            std::string value;
            // Takes words up to the next one that starts with '-' or the end of the line. Each is
            // followed by a space, so "-ext html txt" stores "html txt ".
            for (; i + 1 < argc && argv[i + 1][0] != '-'; i++)
                value.append(argv[i + 1]).append(" ");
            stored = set(name, value);
        } else if (option == "-preprocessor_plugin") {
            int end = i + 1;
            while (end < argc && std::strcmp(argv[end], ";") != 0)
                end++;
            // The command line is the single word after ";", so one more word must exist. The test
            // also catches a missing ";", where end has reached argc.
            if (end + 1 >= argc)
                return 0;
            // For "-preprocessor_plugin pdf doc ; cmd" as the first plugin, ext_0 is "pdf", ext_1
            // is "doc", number_of_exts is 2 and command_line is "cmd", all under
            // "preprocessor_plugin_0_".
            const int64_t n = count_of(options, "number_of_preprocessor_plugins");
            const std::string head = "preprocessor_plugin_" + std::to_string(n) + "_";
            for (int j = i + 1; j < end && stored; j++)
                stored = set(head + "ext_" + std::to_string(j - i - 1), argv[j]);
            // The total is raised last, and only if all before it was stored, so a plugin that is
            // counted has all its entries.
            stored = stored && set(head + "number_of_exts", std::to_string(end - i - 1)) &&
                     set(head + "command_line", argv[end + 1]) &&
                     set("number_of_preprocessor_plugins", std::to_string(n + 1));
            i = end + 1;
        } else if (option == "-phrase_recognizer") {
            if (left < 2)
                return 0;
            // attach_phrase_recognizers_rux reads these numbered keys back, from 0 up to the
            // total; here too the total is written last.
            const std::string n = std::to_string(count_of(options, "number_of_phrase_recognizers"));
            stored = set("phrase_recognizer_language_" + n, argv[i + 1]) &&
                     set("phrase_recognizer_filename_" + n, argv[i + 2]) &&
                     set("number_of_phrase_recognizers", std::to_string(std::stoll(n) + 1));
            i += 2;
        } else if (option == "-union_wildcard_expander") {
            if (left < 2)
                return 0;
            // The two files go under names of their own, and the option itself is kept as a plain
            // flag.
            stored = set("-expo1", argv[i + 1]) && set("-expo2", argv[i + 2]) && set(name, "-");
            i += 2;
        } else if (option == "-tis_allow_inexact_matches") {
            // Process-wide switches take effect at once and hold no map entry.
            set_allow_inexact_matches_tis_router(1);
        } else if (option == "-preserve_flatsite_tags") {
            if (left < 1)
                return 0;
            set_preserve_flatsite_tags(static_cast<int>(read_count(argv[++i])));
        } else if (option == "-boolean_term_separator") {
            if (left < 1)
                return 0;
            // Only the first character of the word counts.
            set_boolean_term_separator_ig_doc(argv[++i][0]);
        }
        // One test serves all branches; those that store nothing leave stored true, so a skipped
        // word does not end the parse.
        if (!stored)
            return 0;
    }
    return 1;
}
