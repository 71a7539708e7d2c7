// The option checker: a first pass over the arguments in order (values and their forms),
// then the run mode's lists of required and accepted options. Messages are the program's
// fixed texts; scripts and users match on them.
#include "qvrux/rux_args.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include "qvix/index/rux_error_log.h"
#include "qvstd/c_numbers.h"
#include "qvstd/d_strings.h"
#include "qvstd/qv_defs.h"

namespace {

// Bounds for the rows of kValueRules that set no limit on a side. No int64_t lies outside them, so
// "-acc_size", which has both, is checked only for having digits.
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// kText takes one value that does not begin with a dash; kPresent one value of any form; kInteger
// one number for which digits were found and which lies in the range; kNumber one number tested by
// its range alone; kTwo two values, neither beginning with a dash. check_one holds the tests.
enum class Rule { kText, kPresent, kInteger, kNumber, kTwo };

// A row of kValueRules: the option, how its value is tested and the text for a failing one. The
// same text serves when the value is missing, has the wrong form or is out of range, so check_one
// need not tell these cases apart.
struct ValueRule {
    const char *name;
    Rule rule;
    // Both ends belong to the range. They are read for kInteger and kNumber alone; rows of the
    // other rules hold 0 and 0.
    int64_t low;
    int64_t high;
    const char *message;
};

// Joins string literals at compile time, so both arguments must be literals. For "-in" the text
// begins: Error:  You must specify a value for the option "-in", the name of the input file.
#define QV_VALUE(name, what) "Error:  You must specify a value for the option \"" name "\", " what "\n"
// The rule is kText, so a number given to "-log_max_files" or "-log_max_entries" is tested here
// just for its first character.
#define QV_LOG_PREFIX(name) {name, Rule::kText, 0, 0, QV_VALUE(name, "the filename prefix of the query log.")}
#define QV_FLATSITE_LINE(name, what)                                                                             \
    {name, Rule::kText, 0, 0,                                                                                     \
     QV_VALUE(name, "the string which indicates the " what " of a line in the flatsite file containing a " \
                    "document's unique identifier.")}
// The backslashes before the quotes around the types are part of the printed text, which reads
// \"txt\" with the backslashes shown. Changing them changes the message.
#define QV_TYPE_LINE(name, what)                                                                                 \
    {name, Rule::kText, 0, 0,                                                                                     \
     QV_VALUE(name, "the string which indicates the " what " of a line in the flatsite file containing a " \
                    "document's filetype (\\\"txt\\\", \\\"sgml\\\", \\\"xml\\\", or \\\"html\\\").")}
// The range 0 to 2 matches the three levels named in the text: "-mmap 2" passes and "-mmap 3" is
// refused. A new level needs both changed.
#define QV_MMAP(name)                                                                                            \
    {name, Rule::kInteger, 0, 2,                                                                                  \
     QV_VALUE(name, "the level of memory mapping which will be used when loading the index.  Supported levels " \
                    "are 0 (no memory mapping), 1 (most data but not the table of occurences), and 2 (include " \
                    "the table of occurences).")}
// Serves "-alph", "-salph" and "-salph2". The name is tested as text; whether such a file exists
// is not looked at by these checks.
#define QV_ALPH(name, what)                                                                                      \
    {name, Rule::kText, 0, 0,                                                                                     \
     QV_VALUE(name, "the name of the " what " to use with the index.  If multiple index segments are being " \
                    "loaded, you should specify the alphabet which is a superset of all the others.")}

// clang-format off
const ValueRule kValueRules[] = {
    QV_ALPH("-alph", "alphabet file"),
    {"-auth_proxy", Rule::kText, 0, 0, QV_VALUE("-auth_proxy", "the proxy used to access authentication server.")},
    {"-authenticator", Rule::kText, 0, 0, "Error:  You must specify a value for the option \"-authenticator\".\n"},
    {"-bes_prefix", Rule::kText, 0, 0, QV_VALUE("-bes_prefix", "the filename prefix of the backend index builder used for the requested operation.")},
    {"-bool", Rule::kText, 0, 0, QV_VALUE("-bool", "the name of the file which lists updates to boolean terms in the index.")},
    {"-build_concept_types", Rule::kText, 0, 0, "Error:  You must specify a value for the option \"-build_concept_types\", the name of the file is the concept type mapping file\n"},
    {"-builder_prefix", Rule::kText, 0, 0, QV_VALUE("-builder_prefix", "the filename prefix of the index builder used for the requested operation.")},
    {"-character_normalizer", Rule::kText, 0, 0, QV_VALUE("-character_normalizer", "the name of the file which controls character-level normalizations for the text of standard fields, such as case folding and accent mark stripping.")},
    {"-concept_types", Rule::kText, 0, 0, "Error:  You must specify a value for the option \"-concept_types\", the name of the file is the concept type mapping file\n"},
    {"-date_field", Rule::kText, 0, 0, QV_VALUE("-date_field", "the name of the field in the flatsite file which contains the date of each document (or if used in conjunction with the option \\\"-to_date_field\\\", the lower end of the date range associated with each document).")},
    {"-doc_end", Rule::kText, 0, 0, QV_VALUE("-doc_end", "the string which, on a line by itself in the flatsite file, indicates the end of a document.")},
    {"-doc_start", Rule::kText, 0, 0, QV_VALUE("-doc_start", "the string which, on a line by itself in the flatsite file, indicates the start of a document.")},
    {"-fields", Rule::kText, 0, 0, QV_VALUE("-fields", "the name of the file containing the field configuration or schema for the index.")},
    {"-flatsite", Rule::kText, 0, 0, QV_VALUE("-flatsite", "the name of the flatsite file from which to add documents to the index.")},
    {"-in", Rule::kText, 0, 0, QV_VALUE("-in", "the name of the input file for the requested operation.")},
    {"-int_sorter", Rule::kText, 0, 0, QV_VALUE("-int_sorter", "the field name for the sorter.")},
    {"-list", Rule::kText, 0, 0, QV_VALUE("-list", "the name of a file which lists filenames of documents to add to or remove from the index, depending upon the requested operation.")},
    {"-log_file", Rule::kText, 0, 0, QV_VALUE("-log_file", "the filename of log used for the requested operation.")},
    QV_LOG_PREFIX("-log_flags"),
    QV_LOG_PREFIX("-log_max_entries"),
    QV_LOG_PREFIX("-log_max_files"),
    QV_LOG_PREFIX("-log_prefix"),
    QV_LOG_PREFIX("-log_resume"),
    {"-max_index_size_byte_count", Rule::kText, 0, 0, "Error:  You must specify a value for \"-max_index_size_byte_count\" \n"},
    {"-max_index_size_doc_count", Rule::kText, 0, 0, "Error:  You must specify a value for \"-max_index_size_doc_count\" \n"},
    {"-mox_params", Rule::kText, 0, 0, "Error: You must specify a value for the option \"-mox_params\"\n"},
    {"-new_prefix", Rule::kText, 0, 0, QV_VALUE("-new_prefix", "the filename prefix of the output index which is the result of the requested operation.")},
    {"-out", Rule::kText, 0, 0, QV_VALUE("-out", "the name of the output file for the requested operation.")},
    {"-prefix", Rule::kText, 0, 0, QV_VALUE("-prefix", "the filename prefix of the index.")},
    {"-prefix2", Rule::kText, 0, 0, QV_VALUE("-prefix2", "the filename prefix of the second index used for the requested operation.")},
    {"-query_mapping", Rule::kText, 0, 0, QV_VALUE("-query_mapping", "the name of the file which maps query strings to text alerts.")},
    {"-router", Rule::kText, 0, 0, QV_VALUE("-router", "the filename of the query router.")},
    QV_ALPH("-salph", "memory mapped alphabet file"),
    QV_ALPH("-salph2", "memory mapped alphabet file"),
    {"-segment_policy", Rule::kText, 0, 0, "Error:  You must specify a value for \"-segment_policy\" \n"},
    {"-sent_tkzo", Rule::kText, 0, 0, QV_VALUE("-sent_tkzo", "the filename of the sentence tokenizer to use with the index.")},
    {"-server_policy", Rule::kText, 0, 0, "Error:  You must specify a value for \"-server_policy\" \n"},
    {"-speller_config", Rule::kText, 0, 0, QV_VALUE("-speller_config", "the name of the query spell checker's configuration file.")},
    {"-tis_router", Rule::kText, 0, 0, QV_VALUE("-tis_router", "the filename of the router used for the question answering service.")},
    {"-tkzo", Rule::kText, 0, 0, QV_VALUE("-tkzo", "the filename of the tokenizer to use with the index.  A copy of the tokenizer will be stored with the index to ensure that queries are tokenized in the same manner as source documents.")},
    {"-to_date_field", Rule::kText, 0, 0, QV_VALUE("-to_date_field", "the name of the field in the flatsite file which contains the upper end of the date range associated with each document.")},
    {"-tqd", Rule::kText, 0, 0, QV_VALUE("-tqd", "the filename of the tqd used for the question answering service.")},
    QV_TYPE_LINE("-type_end", "end"),
    QV_TYPE_LINE("-type_start", "start"),
    QV_FLATSITE_LINE("-url_end", "end"),
    QV_FLATSITE_LINE("-url_start", "start"),
    {"-vid_prefix", Rule::kText, 0, 0, QV_VALUE("-vid_prefix", "the vid filename prefix of the index.")},
    {"-index_root", Rule::kText, 0, 0, QV_VALUE("-index_root", "the directory under which the index prefixes named by network commands and requests are resolved.")},
    {"-get_doc_root", Rule::kText, 0, 0, QV_VALUE("-get_doc_root", "the directory under which GETDOC requests read the documents of the index.")},
    {"-tbs_allow", Rule::kText, 0, 0, QV_VALUE("-tbs_allow", "the comma-separated addresses or CIDR blocks of the peers allowed to send commands to the builder server.")},
    {"-tbs_bind", Rule::kText, 0, 0, QV_VALUE("-tbs_bind", "the address the builder server will listen on.")},
    {"-bind", Rule::kText, 0, 0, QV_VALUE("-bind", "the address the query server will listen on.")},
    {"-allow", Rule::kText, 0, 0, QV_VALUE("-allow", "the comma-separated addresses or CIDR blocks of the peers allowed to send requests to the query server.")},
    {"-admin-bind", Rule::kText, 0, 0, QV_VALUE("-admin-bind", "the address the HTTP administration interface of the query server will listen on.")},
    {"-admin-allow", Rule::kText, 0, 0, QV_VALUE("-admin-allow", "the comma-separated addresses or CIDR blocks of the peers allowed to use the HTTP administration interface of the query server.")},

    {"-bes_host", Rule::kPresent, 0, 0, QV_VALUE("-bes_host", "the TCP host number on which the backend index building server will listen.")},
    {"-builder", Rule::kPresent, 0, 0, QV_VALUE("-builder", "the previous builder to be used in the building process.")},
    {"-parse_repository", Rule::kPresent, 0, 0, "Error:  You must specify a value for the option \"-parse_repository\".\n"},
    {"-tbs_port", Rule::kPresent, 0, 0, QV_VALUE("-tbs_port", "the port rux builder server will listen to.")},
    {"-vsvr_conf", Rule::kPresent, 0, 0, QV_VALUE("-vsvr_conf", "the configuration file for virtual query server.")},
    {"-x_coord_field", Rule::kPresent, 0, 0, QV_VALUE("-x_coord_field", "the field for x coord.")},
    {"-y_coord_field", Rule::kPresent, 0, 0, QV_VALUE("-y_coord_field", "the field for y coord.")},
    {"-z_coord_field", Rule::kPresent, 0, 0, QV_VALUE("-z_coord_field", "the field for z coord.")},

    {"-acc_size", Rule::kInteger, kMin, kMax, QV_VALUE("-acc_size", "1000 or 0, which saysthe size of accumulator in the index, 0 means maxium size.")},
    {"-admin-port", Rule::kNumber, 1, kMax, QV_VALUE("-admin-port", "the TCP port number on which the HTTP administration interface of the query server will listen.")},
    {"-authenticator_mode", Rule::kNumber, 0, kMax, QV_VALUE("-authenticator_mode", "the mode for authenticator.")},
    {"-bes_bs_port", Rule::kNumber, 1, kMax, QV_VALUE("-bes_bs_port", "the TCP port number on which the backend index building server will listen.")},
    {"-bes_max_segments", Rule::kNumber, 1, kMax, "Error:  You must specify a value for \"-bes_max_segments\", on the backend.\n"},
    {"-bes_qs_port", Rule::kNumber, 1, kMax, QV_VALUE("-bes_qs_port", "the TCP port number on which the backend index query server will listen.")},
    {"-cache_interval", Rule::kNumber, 1, kMax, "Error:  You must specify a value for \"-cache_interval\", on the backend.\n"},
    {"-ccd", Rule::kInteger, 0, 1, QV_VALUE("-ccd", "1 or 0, which says whether the index should be built with concordance information to provide support for hit highlighting.")},
    {"-chunk_size", Rule::kNumber, 1, kMax, QV_VALUE("-chunk_size", "the size of the building chunk.")},
    {"-close_socket", Rule::kInteger, 0, 1, "Error:  You must specify a value for the option \"-close_socket\" which says whether the query server should close its connection to the client after each query (1), or reuse it for subsequent queries (0).\n"},
    {"-connect_timeout", Rule::kNumber, 1, kMax, QV_VALUE("-connect_timeout", "the amount of time in milliseconds that the index building server will wait for an initial client connection.")},
    {"-ctx", Rule::kInteger, 0, 4, QV_VALUE("-ctx", "4, 3, 2, 1 or 0, which says whether the index should be built with context information to provide support for sentence and paragraph related query operators.")},
    {"-load_ccd", Rule::kInteger, 0, 1, "Error:  You must specify a value for the option \"-load_ccd\" which says whether concordance data in the index should be loaded all at once (1) or read as needed (0).\n"},
    {"-log_level", Rule::kInteger, 0, 3, QV_VALUE("-log_level", "the amount of logging to use with the query server.  Supported values are 0 (no logging), 1 (queries), 2 (queries and results), and 3 (queries and number of results).")},
    {"-max_info", Rule::kInteger, 0, kMax, QV_VALUE("-max_info", "the maximum size of the info (arbitrary associated text) that is stored in the index for each document.  If you specify a value of 0, the size is unlimited.  The default size is 200 bytes.")},
    {"-max_qa_answer", Rule::kNumber, 1, kMax, QV_VALUE("-max_qa_answer", "the maximum number of results from the question answering service.")},
    {"-max_vdocs_in_builder", Rule::kNumber, 0, kMax, QV_VALUE("-max_vdocs_in_builder", "the max number of vdocs can be stored in the builder.")},
    {"-max_wildcard_expansions", Rule::kNumber, 1, kMax, QV_VALUE("-max_wildcard_expansions", "the maximum number of or'ed-together terms into which a wildcarded query term will be expanded.")},
    QV_MMAP("-mmap"),
    QV_MMAP("-mmap2"),
    {"-port", Rule::kNumber, 1, kMax, QV_VALUE("-port", "the TCP port number on which the index building or query server will listen.")},
    {"-preserve_flatsite_tags", Rule::kNumber, 0, kMax, QV_VALUE("-preserve_flatsite_tags", "whether keep the flatsite tag or not.")},
    {"-reconnect_timeout", Rule::kNumber, 1, kMax, QV_VALUE("-reconnect_timeout", "the amount of time in milliseconds that the index building server will wait for subsequent client connections after the initial one.")},
    {"-skt_queue_size", Rule::kNumber, 0, kMax, QV_VALUE("-skt_queue_size", "the size of socket queue.")},
    {"-thread", Rule::kNumber, 0, kMax, QV_VALUE("-thread", "the number of query handler threads.")},
    {"-timeout", Rule::kNumber, 1, kMax, QV_VALUE("-timeout", "the number of microseconds which the query server should wait before giving up on various TCP operations.")},
    {"-use_ccd", Rule::kInteger, 0, 1, QV_VALUE("-use_ccd", "1 or 0, which says whether to compute the concordance (hit highlighting) for query results.  The index must have been built with concordance support for this to have any effect.")},
    {"-tbs_command_deadline", Rule::kNumber, 1, kMax, QV_VALUE("-tbs_command_deadline", "the number of milliseconds within which a whole builder server command must arrive.")},
    {"-tbs_max_command_bytes", Rule::kNumber, 1, kMax, QV_VALUE("-tbs_max_command_bytes", "the largest number of bytes of URLs, types and documents one builder server command may carry.")},
    {"-tbs_max_doc_len", Rule::kNumber, 1, 2147483647, QV_VALUE("-tbs_max_doc_len", "the largest document length one builder server command may carry.")},
    {"-tbs_max_nb_docs", Rule::kNumber, 1, 2147483647, QV_VALUE("-tbs_max_nb_docs", "the largest number of documents one builder server command may carry.")},
    {"-request_timeout", Rule::kNumber, 1, 4294967295, QV_VALUE("-request_timeout", "the number of microseconds in which the rest of a request line must arrive once it has begun.")},
    {"-max_query_depth", Rule::kNumber, 1, 4294967295, QV_VALUE("-max_query_depth", "the deepest nesting of a query expression the query server accepts.")},
    {"-max_query_terms", Rule::kNumber, 1, 4294967295, QV_VALUE("-max_query_terms", "the largest number of query terms and operators one request may hold.")},
    {"-max_query_values", Rule::kNumber, 1, 4294967295, QV_VALUE("-max_query_values", "the largest number of values (fields, boolean terms, options) the lists of one request may hold.")},
    {"-max_query_expansions", Rule::kNumber, 1, 4294967295, QV_VALUE("-max_query_expansions", "the largest number of wildcard terms one request may expand.")},
    {"-wildcard_expansion_dist", Rule::kNumber, 0, kMax, QV_VALUE("-wildcard_expansion_dist", "the maximum number of tokens in a phrase which a wildcard will span.")},

    {"-main_aux_prefix", Rule::kTwo, 0, 0, "Error:  You must specify two values for the option \"-main_aux_prefix\", the filename prefixes of the main and auxiliary index segments, respectively.\n"},
    {"-main_builder_prefix", Rule::kTwo, 0, 0, "Error:  You must specify two values for the option \"-main_builder_prefix\", the filename prefixes of the main and auxiliary builder segments, respectively.\n"},
    {"-phrase_recognizer", Rule::kTwo, 0, 0, "Error:  You must specify two values for the option \"-phrase_recognizer\", the language name and the name of the phrase recognition object file, respectively.\n"},
    {"-union_wildcard_expander", Rule::kTwo, 0, 0, "Error:  You must specify two values for the option \"-union_wildcard_expander\", the respective names of the two wildcard expander object files to be merged.\n"},
};
// clang-format on

const char *const kFlags[] = {
    "-build", "-builder_server", "-virtual_builder_server", "-query", "-check", "-check_sorted", "-check_inclusive",
    "-union", "-create_router", "-create_mmap", "-sort", "-create_alph_mmap", "-list_urls", "-build_patch",
    "-apply_patch", "-delete_doc", "-update_bool", "-global_update", "-xu", "-build_wildcard_expander",
    "-list_words_in_alph", "-unindex", "-create_parse_repository", "-callback_coll", "-dynamic_vsvr", "-debug",
    "-return_all_result_in_fsearch", "-save_nb_doc_terms", "-alph_merge", "-append_alph", "-tqx", "-chunk_only",
    "-cleanup_index_dirs", "-schemaless", "-tis_allow_inexact_matches", "-bes", "-h",
};

// An option that is known by name but refused whatever follows it, with a text that says more than
// the general "Unrecognized option" it would get without a row.
struct Refusal {
    const char *name;
    const char *message;
};
// Searched after the value rules and the flags. "-admin_port" is caught here and points to
// "-admin-port", which has a row in kValueRules.
const Refusal kRefused[] = {
    {"-protocol", "Error:  The option \"-protocol\" is no longer supported.\n"},
    {"-date_start",
     "Error:  There is no option \"-date_start\".  The date field must always be in the form of an XML tag, and "
     "you only need to provide its name.  Use the \"-date_field\" option to do so.\n"},
    {"-from_date_field", "Error:  There is no option \"-from_date_field\".  You probably meant \"-date_field\".\n"},
    {"-admin_port", "Error:  There is no option \"-admin_port\".  You probably meant \"-admin-port\".\n"},
};

// Given when no pair follows "-ext" and when an extension has no filetype after it.
const char kExtList[] = "Error:  You must specify a list of filename extension and filetype pairs for the option \"-ext\".\n";
const char kExtDot[] = "Error:  Extensions specified for the option \"-ext\" should be in the form \"txt\", not \".txt\".\n";
const char kExtType[] =
    "Error:  You have specified an unrecognized filetype for the option \"-ext\".  Only \"txt\", \"sgml\", "
    "\"xml\", and \"html\" are recognized at this time.\n";
// Covers three cases: no extension before the semicolon, a word with a leading dash among the
// extensions, and no semicolon at all.
const char kPluginList[] =
    "Error:  When using the option \"-preprocessor_plugin\", you must specify a list of filename extensions "
    "terminated by a semicolon.\n";
const char kPluginDot[] =
    "Error:  Extensions specified for the option \"-preprocessor_plugin\" should be in the form \"txt\", not "
    "\".txt\".\n";
// Given when nothing follows the semicolon or the next word begins with a dash.
const char kPluginCommand[] =
    "Error:  When using the option \"-preprocessor_plugin\", you must specify a command line for the plugin "
    "program.\n";
const char kDefaultTypeMissing[] =
    "Error:  You must specify a value for the option \"-default_type\", the filetype (\"txt\", \"sgml\", \"xml\", "
    "or \"html\") used for any document in the filesite file which does not specify its own filetype according "
    "to the \"-start_type\" and \"-end_type\" options.\n";
const char kDefaultTypeBad[] =
    "Error:  You have specified an unrecognized value for the option \"-default_type\".  Only \"txt\", "
    "\"sgml\", \"xml\", and \"html\" are recognized at this time.\n";
const char kSeparator[] =
    "Error:  You must specify a value for the option \"-boolean_term_separator\", a single character used to "
    "separate multiple boolean terms in a single input field.\n";
const char kMultiCount[] =
    "Error:  You must specify a value for the option \"-multi_prefix\", the number of index segments which will "
    "be used for querying.\n";
// Given when too few words are left or one of them begins with a dash. kVsvrPairs covers the same
// cases for hosts, and ports that are not above 0.
const char kMultiPrefixes[] =
    "Error:  You must specify as many index filename prefixes as you said you would under the option "
    "\"-multi_prefix\".\n";
const char kVsvrCount[] =
    "Error:  You must specify a value for the option \"-vsvr\", the number of remote query servers which will be "
    "used as index segments for a virtual query server.\n";
const char kVsvrPairs[] =
    "Error:  You must specify as many hostname and port pairs as you said you would under the option \"-vsvr\".\n";
// Also the answer to a command line that holds nothing but the program name.
const char kNoRunMode[] = "Error:  You must specify a run mode.  Use the option \"-h\" for help.\n";
const char kNoMemory[] = "Error:  Can't allocate more memory.\n";

// The comparison is exact in case: "XML" is in the list and passes, "Html" is not. Through
// with_linetxt, "linetxt" passes for "-ext" and not for "-default_type".
bool is_file_type(const char *type, bool with_linetxt)
{
    static const char *const kTypes[] = {"txt", "text/plain", "sgml", "text/sgml", "xml",
                                         "text/xml", "XML", "html", "html/xml"};
    for (const char *known : kTypes)
        if (std::strcmp(type, known) == 0)
            return true;
    return with_linetxt && std::strcmp(type, "linetxt") == 0;
}

// An empty word gives false, as its first character is the ending zero, so an empty value passes
// the text rules. "-5" gives true.
bool dash(const char *word) { return word[0] == '-'; }

// Plain text replacement instead of printf: the first "%s" becomes the name, and any other percent
// sign, in the format or in the name, stays as it is. A format without "%s" comes back unchanged.
std::string with_name(const char *format, const char *name)
{
    std::string text(format);
    const size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, name);
    return text;
}

// Lets the list be freed on every return of find_fault_rux_args, whichever check fails.
struct StringsDeleter {
    void operator()(d_strings *v) const { rm_d_strings(v, 0); }
};
using Seen = std::unique_ptr<d_strings, StringsDeleter>;

// The names to ask for are those check_one recorded, so "--help" must be looked up as "-h".
bool seen_has(const d_strings *seen, const char *name) { return findstr_d_strings(seen, name) != QV_NONE; }

// The first pass: each argument in order, its values and their forms. i is left past the
// option's values; "" when the option is sound.
std::string check_one(int argc, const char *const *argv, int &i, d_strings *seen)
{
    // Tries, in this order, the value rules, the flags, the refused names and then the options
    // with a form of their own. The first match decides and returns, so a name placed in two of
    // them would follow the earlier one.
    const char *name = argv[i];
    // Records the option for the second pass. "" means recorded, so the result can be returned as
    // check_one's own; any result of d_strings_add_str but 1 becomes the memory fault.
    auto add = [&](const char *recorded) { return d_strings_add_str(seen, recorded) == 1 ? "" : kNoMemory; };
    for (const ValueRule &r : kValueRules) {
        if (std::strcmp(name, r.name) != 0)
            continue;
        const int values = r.rule == Rule::kTwo ? 2 : 1;
        // The last value would stand at argv[i + values]. With argc 4 and "-in" at 3, 3 + 1
        // reaches 4, so the value is missing and the text is returned before argv is read beyond
        // its arguments.
        if (i + values >= argc)
            return r.message;
        const char *value = argv[i + 1];
        bool digits = false;
        switch (r.rule) {
        case Rule::kText:
            // A leading dash is taken for the next option, so "-in -out f" is refused as an "-in"
            // without a value.
            if (dash(value))
                return r.message;
            break;
        // The value is consumed without a look at its form, even when it begins with a dash.
        case Rule::kPresent:
            break;
        case Rule::kInteger:
        case Rule::kNumber: {
            // The conversion saturates instead of overflowing, so a number too large for int64_t
            // ends at the limit. It is then refused by a row with a smaller high and accepted by a
            // row whose high is kMax.
            const int64_t n = c_atol_saturated(value, &digits);
            // "-ccd 2" fails because 2 is above 1, and "-tbs_max_doc_len 3000000000" because it is
            // above 2147483647. Missing digits are enough to refuse a kInteger; for kNumber the
            // converted number decides.
            if ((r.rule == Rule::kInteger && !digits) || n < r.low || n > r.high)
                return r.message;
            break;
        }
        case Rule::kTwo:
            // argv[i + 2] exists, as values is 2 for this rule and the test above counted both.
            if (dash(value) || dash(argv[i + 2]))
                return r.message;
            break;
        }
        // i now stands on the last value, not after it; the i++ of the loop in find_fault_rux_args
        // moves on to the next option. With "-in" at 3 and its value at 4, i becomes 4 and the
        // loop goes on at 5.
        i += values;
        return add(r.name);
    }
    // A flag takes no value, so i stays. A word after it is read as an option in its own right: in
    // "-build x" the x ends as unrecognized.
    for (const char *flag : kFlags)
        if (std::strcmp(name, flag) == 0)
            return add(flag);
    for (const Refusal &r : kRefused)
        if (std::strcmp(name, r.name) == 0)
            return r.message;
    // A string_view makes the == below compare characters; on the bare pointer it would compare
    // addresses.
    const std::string_view option(name);
    // Stored under "-h", so check_modes has one name to look for.
    if (option == "--help")
        return add("-h");
    // Accepted without being recorded, so no run mode can refuse it. It takes no value.
    if (option == "-op")
        return "";
    if (option == "-match_wildcard_expander") {
        // The value is a file name of any form, never read as an option.
        if (i + 1 < argc)
            i++;
        return add(name);
    }
    if (option == "-default_type") {
        if (i + 1 >= argc)
            return kDefaultTypeMissing;
        if (!is_file_type(argv[++i], false))
            return kDefaultTypeBad;
        return add(name);
    }
    if (option == "-boolean_term_separator") {
        // strlen counts bytes, so one character that takes two bytes in UTF-8 is refused. A dash
        // cannot be the separator, because it reads as the start of an option.
        if (i + 1 >= argc || dash(argv[i + 1]) || std::strlen(argv[i + 1]) != 1)
            return kSeparator;
        i++;
        return add(name);
    }
    // Both take a count and then that many items: "-multi_prefix 2 a b" names two prefixes, "-vsvr
    // 2 h1 80 h2 81" two pairs, which are four words.
    if (option == "-multi_prefix" || option == "-vsvr") {
        const bool multi = option == "-multi_prefix";
        bool digits = false;
        // With no word after the option the count is 0, and the next test refuses it just as it
        // does "0" or a negative number.
        const int64_t count = i + 1 < argc ? c_atol_saturated(argv[i + 1], &digits) : 0;
        if (count <= 0)
            return multi ? kMultiCount : kVsvrCount;
        i++;
        // The min keeps the doubling inside int64_t. A count saturated at kMax gives 2 * (kMax /
        // 2), which is kMax - 1, and is then refused for want of words instead of overflowing.
        const int64_t words = multi ? count : 2 * std::min<int64_t>(count, kMax / 2);
        // i stands on the count, so argc - 1 - i words are left. For "prog -multi_prefix 2 a b"
        // argc is 5 and i is 2: two are left, and a count of 2 passes. This test lets the loop
        // read argv without a bound of its own.
        if (words > argc - 1 - i)
            return multi ? kMultiPrefixes : kVsvrPairs;
        for (int64_t k = 0; k < words; k++) {
            const char *word = argv[++i];
            // In the pairs, words at even k are hosts and words at odd k are ports. For
            // "-multi_prefix" this stays false.
            const bool port = !multi && k % 2 == 1;
            // A port must convert to a number above 0; no upper limit is tested here. Hosts and
            // prefixes must not begin with a dash.
            if (port ? c_atol_saturated(word, &digits) <= 0 : dash(word))
                return multi ? kMultiPrefixes : kVsvrPairs;
        }
        return add(name);
    }
    if (option == "-ext") {
        if (i + 1 >= argc || dash(argv[i + 1]))
            return kExtList;
        // Pairs run on until a word with a dash or the end: "-ext txt txt htm html -in f" takes
        // two pairs and leaves i on "html". The test above has made sure of at least one round.
        while (i + 1 < argc && !dash(argv[i + 1])) {
            // The dot is tested before the type, so ".txt" without a type gets the message about
            // the dot.
            if (argv[i + 1][0] == '.')
                return kExtDot;
            if (i + 2 >= argc || dash(argv[i + 2]))
                return kExtList;
            if (!is_file_type(argv[i + 2], true))
                return kExtType;
            i += 2;
        }
        return add(name);
    }
    if (option == "-preprocessor_plugin") {
        // j runs ahead while i stays on the option until the whole form has been accepted.
        int j = i + 1;
        // A semicolon right away means an empty list and is refused.
        if (j >= argc || std::strcmp(argv[j], ";") == 0)
            return kPluginList;
        for (; j < argc && std::strcmp(argv[j], ";") != 0; j++) {
            if (dash(argv[j]))
                return kPluginList;
            if (argv[j][0] == '.')
                return kPluginDot;
        }
        if (j >= argc)
            return kPluginList;
        if (j + 1 >= argc || dash(argv[j + 1]))
            return kPluginCommand;
        // The command is the one word after the semicolon. In "-preprocessor_plugin pdf doc ;
        // conv" with the option at 1, j stops at 4 and i becomes 5. A command with arguments of
        // its own must therefore come as a single word.
        i = j + 1;
        return add(name);
    }
    // Bare words end here too, not just unknown options.
    return with_name("Error:  Unrecognized option \"%s\".\n", name);
}

// A null-terminated list of options.
using List = std::vector<const char *>;

// The closing null is what in_list and combination_fault stop at. The pointers are kept as given,
// so the names must outlive the list, as string literals do.
List list(std::initializer_list<const char *> names)
{
    List l(names);
    l.push_back(nullptr);
    return l;
}

// base without the given names, still null-terminated.
List without(const List &base, std::initializer_list<std::string_view> names)
{
    List l;
    // The closing null of base goes through as well. The null test must come first, because a
    // string_view cannot be built from a null pointer. Names that base lacks are ignored.
    for (const char *name : base)
        if (name == nullptr || std::find(names.begin(), names.end(), std::string_view(name)) == names.end())
            l.push_back(name);
    return l;
}

// l must end with a null pointer, as there is no count. An empty list is a single null and gives
// false.
bool in_list(const char *const *l, const char *name)
{
    for (; *l != nullptr; l++)
        if (std::strcmp(*l, name) == 0)
            return true;
    return false;
}

// Looks first for required options that are absent, in the order of the list, then for given
// options that are in neither list. The first fault is returned and the rest are not looked for,
// so a command line gets one message. Both formats take the option name at their first "%s".
std::string combination_fault(const d_strings *seen, const char *const *required, const char *const *accepted,
                              const char *missing_format, const char *refused_format)
{
    for (const char *const *r = required; *r != nullptr; r++)
        if (!seen_has(seen, *r))
            return with_name(missing_format, *r);
    const uint32_t n = get_nb_strings_d_strings(seen);
    for (uint32_t k = 0; k < n; k++) {
        const char *name = get_at_d_strings(nullptr, seen, k);
        // Required names count as accepted, so the accepted list need not repeat them.
        if (!in_list(required, name) && !in_list(accepted, name))
            return with_name(refused_format, name);
    }
    return "";
}

// Builds the two texts from the mode and leaves "%s" in them for combination_fault to fill. Just
// the missing-option text spells "-callback_coll" with a third l; the refused text takes the mode
// as it is.
std::string plain_mode(const d_strings *seen, const char *mode, const List &required, const List &accepted)
{
    const std::string m(mode);
    const std::string missing = "Error:  You must specify the option \"%s\" for the run mode \"" +
                                (m == "-callback_coll" ? std::string("-callback_colll") : m) + "\".\n";
    const std::string refused = "Error:  The option \"%s\" is not valid for the run mode \"" + m + "\".\n";
    return combination_fault(seen, required.data(), accepted.data(), missing.c_str(), refused.c_str());
}

// The "If you specify -x ..." pair of a variant chosen by the option x.
std::string if_variant(const d_strings *seen, const char *mode, const char *chooser, const List &required,
                       const List &accepted)
{
    // Both texts share this opening and differ in "also specify" and "not specify". For mode
    // "-check" and chooser "-list", a missing "-ext" ends the text with: you must also specify the
    // option "-ext".
    const std::string head = std::string("Error:  If you specify the option \"") + chooser +
                             "\" for the run mode \"" + mode + "\", you must ";
    const std::string tail = "the option \"%s\".\n";
    return combination_fault(seen, required.data(), accepted.data(), (head + "also specify " + tail).c_str(),
                             (head + "not specify " + tail).c_str());
}

// The "Unless you specify -x ..." pair of a variant chosen by the absence of x.
std::string unless_variant(const d_strings *seen, const char *mode, const char *chooser, const List &required,
                           const List &accepted)
{
    const std::string missing = std::string("Error:  Unless you specify the option \"") + chooser +
                                "\" for the run mode \"" + mode + "\", you must specify the option \"%s\".\n";
    // Tells the user that the option depends on the chooser. "-ext" with "-check" but no "-list"
    // gives: You can only specify the option "-ext" for the run mode "-check" if you also specify
    // "-list".
    const std::string refused = std::string("Error:  You can only specify the option \"%s\" for the run mode \"") +
                                mode + "\" if you also specify \"" + chooser + "\".\n";
    return combination_fault(seen, required.data(), accepted.data(), missing.c_str(), refused.c_str());
}

// Expands to a bare run of names with commas, for use inside a braced list; it also fits the
// string_view list that without takes.
#define QV_LOGS "-log_prefix", "-log_level", "-log_resume", "-log_flags", "-log_max_files", "-log_max_entries"
// The query server's exposure and its reading of requests; only with -port.
#define QV_SERVING "-bind", "-allow", "-request_timeout", "-admin-bind", "-admin-allow"
// What one request may ask for, served or read from standard input.
#define QV_QUERY_BOUNDS "-max_query_depth", "-max_query_terms", "-max_query_values", "-max_query_expansions"

// Works in two stages: the first list holds whatever some way of building accepts, the second is
// that of the way chosen. The ways are tested in the order "-flatsite", "-list", "-port",
// "-builder", so with both "-flatsite" and "-list" given the first decides and refuses "-list".
std::string check_build(const d_strings *seen)
{
    std::string fault = plain_mode(
        seen, "-build", list({"-build", "-prefix", "-tkzo", "-fields", "-sent_tkzo"}),
        list({"-list", "-flatsite", "-doc_start", "-doc_end", "-url_start", "-url_end", "-type_start", "-type_end",
              "-default_type", "-date_field", "-to_date_field", "-preserve_flatsite_tags", "-ctx", "-alph", "-ccd",
              "-max_info", "-boolean_term_separator", "-tqx", "-character_normalizer", "-int_sorter",
              "-save_nb_doc_terms", "-chunk_size", "-port", "-connect_timeout", "-reconnect_timeout",
              "-x_coord_field", "-y_coord_field", "-z_coord_field", QV_LOGS, "-parse_repository", "-mmap",
              "-chunk_only", "-builder", "-ext", "-salph", "-preprocessor_plugin"}));
    if (!fault.empty())
        return fault;
    // The line markers, "-default_type", "-date_field" and "-ext" are all required here.
    // "-chunk_only" and "-mmap" pass the first stage but are refused now, since this variant lacks
    // them.
    if (seen_has(seen, "-flatsite"))
        return if_variant(
            seen, "-build", "-flatsite",
            list({"-build", "-prefix", "-flatsite", "-doc_start", "-doc_end", "-url_start", "-url_end", "-type_start",
                  "-type_end", "-default_type", "-date_field", "-ext", "-tkzo", "-fields", "-sent_tkzo"}),
            list({"-to_date_field", "-preserve_flatsite_tags", "-ctx", "-alph", "-ccd", "-max_info",
                  "-boolean_term_separator", "-character_normalizer", "-log_prefix", "-log_level", "-log_resume",
                  "-log_flags", "-log_max_files", "-log_max_entries", "-int_sorter", "-parse_repository", "-tqx",
                  "-chunk_size"}));
    // "-builder" is accepted beside "-list", and the two together are judged by this variant.
    // "-port" is not in its lists, so it cannot be combined with "-list".
    if (seen_has(seen, "-list"))
        return if_variant(seen, "-build", "-list",
                          list({"-build", "-prefix", "-list", "-ext", "-tkzo", "-fields", "-sent_tkzo"}),
                          list({"-preprocessor_plugin", "-ctx", "-alph", "-ccd", "-max_info", "-boolean_term_separator",
                                "-tqx", "-character_normalizer", "-int_sorter", "-save_nb_doc_terms", "-chunk_size",
                                "-x_coord_field", "-y_coord_field", "-z_coord_field", QV_LOGS, "-parse_repository",
                                "-mmap", "-chunk_only", "-builder", "-salph"}));
    // The two connection timeouts belong to this variant alone: with "-list" they pass the first
    // stage and are refused by the second.
    if (seen_has(seen, "-port"))
        return if_variant(seen, "-build", "-port",
                          list({"-build", "-prefix", "-tkzo", "-fields", "-sent_tkzo", "-port", "-ext"}),
                          list({"-preprocessor_plugin", "-ctx", "-alph", "-ccd", "-max_info", "-boolean_term_separator",
                                "-tqx", "-character_normalizer", "-int_sorter", "-save_nb_doc_terms", "-chunk_size",
                                "-connect_timeout", "-reconnect_timeout", QV_LOGS, "-parse_repository"}));
    // Reached when "-flatsite", "-list" and "-port" are all absent. "-ext" is in neither list, so
    // it is refused here although the other three variants require it.
    if (seen_has(seen, "-builder"))
        return if_variant(seen, "-build", "-builder",
                          list({"-build", "-prefix", "-tkzo", "-fields", "-sent_tkzo", "-builder"}),
                          list({"-preprocessor_plugin", "-ctx", "-alph", "-ccd", "-max_info", "-boolean_term_separator",
                                "-tqx", "-character_normalizer", "-int_sorter", "-save_nb_doc_terms", "-chunk_size",
                                "-x_coord_field", "-y_coord_field", "-z_coord_field", QV_LOGS, "-parse_repository",
                                "-mmap", "-salph"}));
    return "Error:  You must specify the option \"-list\", \"-flatsite\", or \"-port\" for the run mode \"-build\".\n";
}

// With "-list" the check needs "-prefix", "-ext", "-tkzo", "-fields" and "-sent_tkzo", and refuses
// "-builder_prefix" and "-salph". Without it the last four of those needs are refused, with the
// text that ties them to "-list".
std::string check_check(const d_strings *seen)
{
    std::string fault = plain_mode(seen, "-check", list({"-check"}),
                                   list({"-prefix", "-builder_prefix", "-list", "-ext", "-tkzo", "-fields",
                                         "-sent_tkzo", "-load_ccd", "-salph"}));
    if (!fault.empty())
        return fault;
    if (seen_has(seen, "-list"))
        return if_variant(seen, "-check", "-list",
                          list({"-check", "-prefix", "-list", "-ext", "-tkzo", "-fields", "-sent_tkzo"}),
                          list({"-load_ccd"}));
    return unless_variant(seen, "-check", "-list", list({"-check"}),
                          list({"-prefix", "-builder_prefix", "-load_ccd", "-salph"}));
}

// "-sort" and "-new_prefix" must come together. The first without the second misses a required
// option; the second without the first is refused by unless_variant.
std::string check_create_mmap(const d_strings *seen)
{
    std::string fault =
        plain_mode(seen, "-create_mmap", list({"-create_mmap", "-prefix"}), list({"-sort", "-new_prefix"}));
    if (!fault.empty())
        return fault;
    if (seen_has(seen, "-sort"))
        return if_variant(seen, "-create_mmap", "-sort", list({"-create_mmap", "-prefix", "-sort", "-new_prefix"}),
                          list({}));
    return unless_variant(seen, "-create_mmap", "-sort", list({"-create_mmap", "-prefix"}), list({}));
}

// "-list" and "-bool" may be given together; at least one is needed. A fault found by plain_mode
// goes first, since the extra test runs only when there is none.
std::string check_build_patch(const d_strings *seen)
{
    std::string fault = plain_mode(seen, "-build_patch", list({"-build_patch", "-prefix"}), list({"-list", "-bool"}));
    if (fault.empty() && !seen_has(seen, "-list") && !seen_has(seen, "-bool"))
        return "Error:  You must specify the option \"-list\" or \"-bool\" for the run mode \"-build_patch\".\n";
    return fault;
}

// The options must pass several gates: the list of the mode, the list of the index source, the ban
// on "-alph" with "-salph", and the lists that depend on "-port" and then on "-log_level". An
// option that is to be accepted must therefore be in the lists of every gate on its way, not just
// in the first.
std::string check_query(const d_strings *seen)
{
    // The widest list. The lists for the port gates are cut from it with without, so an option
    // added here also enters them unless it is named there.
    const List general = list(
        {"-prefix", "-main_aux_prefix", "-multi_prefix", "-dynamic_vsvr", "-vid_prefix", "-vsvr", "-acc_size",
         "-load_ccd", "-use_ccd", "-alph", "-salph", "-mmap", "-router", "-port", "-thread", "-close_socket",
         "-timeout", "-admin-port", "-log_level", "-log_prefix", "-log_resume", "-log_flags", "-log_max_files",
         "-log_max_entries", "-query_mapping", "-tis_router", "-tis_allow_inexact_matches", "-tqd", "-speller_config",
         "-phrase_recognizer", "-debug", "-return_all_result_in_fsearch", "-max_qa_answer", "-concept_types",
         "-vsvr_conf", "-parse_repository", "-builder_prefix", "-tkzo", "-fields", "-main_builder_prefix",
         "-skt_queue_size", "-authenticator", "-authenticator_mode", "-auth_proxy", "-mox_params",
         "-max_wildcard_expansions", "-wildcard_expansion_dist", "-index_root", "-get_doc_root", QV_SERVING,
         QV_QUERY_BOUNDS});
    const List query = list({"-query"});
    std::string fault = combination_fault(
        seen, query.data(), general.data(), "Error:  You must specify the option \"%s\" for the run mode \"-query\".\n",
        "Error:  You must not specify the option \"%s\" for the run mode \"-query\".\n");
    if (!fault.empty())
        return fault;

    // Options for one index chosen by "-prefix". The other choosers, such as "-multi_prefix" and
    // "-vsvr", are not in it, so two sources together are refused.
    const List by_prefix = list(
        {"-acc_size", "-load_ccd", "-use_ccd", "-alph", "-salph", "-mmap", "-router", "-port", "-thread",
         "-close_socket", "-timeout", "-admin-port", "-log_level", "-log_prefix", "-query_mapping", "-tis_router",
         "-tis_allow_inexact_matches", "-tqd", "-speller_config", "-phrase_recognizer", "-debug",
         "-return_all_result_in_fsearch", "-max_qa_answer", "-concept_types", "-parse_repository", "-skt_queue_size",
         "-authenticator", "-authenticator_mode", "-auth_proxy", "-mox_params", "-max_wildcard_expansions",
         "-wildcard_expansion_dist", "-get_doc_root", QV_SERVING, QV_QUERY_BOUNDS});
    // Cut from by_prefix instead of written out, so a change to that list reaches
    // "-main_aux_prefix" and "-multi_prefix" as well.
    const List by_segments =
        without(by_prefix, {"-max_qa_answer", "-concept_types", "-max_wildcard_expansions", "-wildcard_expansion_dist"});
    // The first source present decides. With none of the five no branch runs, fault stays empty
    // and the later gates still apply. "-dynamic_vsvr" is the one source that also requires
    // "-port".
    if (seen_has(seen, "-prefix"))
        fault = if_variant(seen, "-query", "-prefix", list({"-query", "-prefix"}), by_prefix);
    else if (seen_has(seen, "-main_aux_prefix"))
        fault = if_variant(seen, "-query", "-main_aux_prefix", list({"-query", "-main_aux_prefix"}), by_segments);
    else if (seen_has(seen, "-multi_prefix"))
        fault = if_variant(seen, "-query", "-multi_prefix", list({"-query", "-multi_prefix"}), by_segments);
    else if (seen_has(seen, "-vsvr"))
        fault = if_variant(seen, "-query", "-vsvr", list({"-query", "-vsvr"}),
                           list({"-router", "-port", "-thread", "-close_socket", "-timeout", "-admin-port",
                                 "-log_level", "-log_prefix", "-vid_prefix", "-query_mapping", "-tis_router",
                                 "-tis_allow_inexact_matches", "-tqd", "-speller_config", "-phrase_recognizer",
                                 "-debug", "-return_all_result_in_fsearch", "-vsvr_conf", "-parse_repository",
                                 "-skt_queue_size", "-authenticator", "-authenticator_mode", "-auth_proxy",
                                 "-mox_params", QV_SERVING, QV_QUERY_BOUNDS}));
    else if (seen_has(seen, "-dynamic_vsvr"))
        fault = if_variant(seen, "-query", "-dynamic_vsvr", list({"-query", "-dynamic_vsvr", "-port"}),
                           list({"-thread", "-close_socket", "-timeout", "-admin-port", QV_LOGS, "-vid_prefix",
                                 "-debug", "-skt_queue_size", "-index_root", QV_SERVING, QV_QUERY_BOUNDS}));
    if (!fault.empty())
        return fault;

    // Tested apart because a list of accepted names cannot say that two of them exclude each
    // other.
    if (seen_has(seen, "-alph") && seen_has(seen, "-salph"))
        return "Error:  You must not specify the options \"-alph\" and \"-salph\" together.\n";

    // Without a port the serving, thread and log options are taken out, and giving one yields the
    // text that ties it to "-port". The query bounds such as "-max_query_depth" stay. The check
    // ends here; the rules below are for a query server.
    if (!seen_has(seen, "-port"))
        return unless_variant(seen, "-query", "-port", query,
                              without(general, {"-thread", "-close_socket", "-timeout", "-admin-port",
                                                "-skt_queue_size", "-vsvr_conf", QV_LOGS, QV_SERVING}));
    const List with_port = without(general, {"-builder_prefix", "-tkzo", "-fields"});
    fault = if_variant(seen, "-query", "-port", list({"-query", "-port"}), with_port);
    if (!fault.empty())
        return fault;
    const bool level = seen_has(seen, "-log_level");
    // The opposite case, "-log_prefix" without "-log_level", is caught by the last return, as
    // quiet holds no log options.
    if (level && !seen_has(seen, "-log_prefix"))
        return "Error:  You must specify the options \"-log_level\" and \"-log_prefix\" together.\n";
    // All six log options go. When "-log_level" is given, it and "-log_prefix" come back as
    // required names of the variant.
    const List quiet = without(with_port, {QV_LOGS});
    // With a log level, "-max_qa_answer", "-vsvr_conf" and "-main_builder_prefix" are refused
    // although quiet holds them.
    if (level)
        return if_variant(seen, "-query", "-log_level", list({"-query", "-port", "-log_level", "-log_prefix"}),
                          without(quiet, {"-max_qa_answer", "-vsvr_conf", "-main_builder_prefix"}));
    return unless_variant(seen, "-query", "-log_level", list({"-query", "-port"}), quiet);
}

// The run modes in the order they are tested; the first present one is checked.
std::string check_modes(const d_strings *seen)
{
    // Help wins over any run mode and whatever else is given; the forms of the options were still
    // checked in the first pass.
    if (seen_has(seen, "-h"))
        return "";
    // A mode whose combination depends on nothing but one pair of lists. Modes with variants have
    // functions of their own.
    struct Plain {
        const char *mode;
        // Names the mode itself as well, since the mode is in seen like any other option and would
        // be refused otherwise.
        List required;
        List accepted;
    };
    // The order of the rows does not matter; kOrder decides which mode is checked, and plain_check
    // finds its row by name.
    const Plain plain[] = {
        {"-union", list({"-union", "-prefix", "-prefix2", "-new_prefix"}),
         list({"-alph_merge", "-mmap", "-mmap2", "-salph", "-salph2", "-append_alph"})},
        {"-delete_doc", list({"-delete_doc", "-list"}), list({"-builder_prefix", "-prefix", "-new_prefix"})},
        {"-create_router", list({"-create_router", "-prefix", "-router"}), list({})},
        {"-create_alph_mmap", list({"-create_alph_mmap", "-prefix"}), list({})},
        {"-list_urls", list({"-list_urls"}), list({"-prefix", "-main_builder_prefix"})},
        {"-update_bool", list({"-update_bool", "-prefix", "-new_prefix", "-bool"}), list({})},
        {"-global_update", list({"-global_update", "-multi_prefix"}), list({})},
        {"-apply_patch", list({"-apply_patch", "-prefix", "-new_prefix"}), list({})},
        {"-sort", list({"-sort", "-prefix", "-new_prefix"}), list({})},
        {"-check_sorted", list({"-check_sorted", "-prefix"}), list({"-load_ccd"})},
        {"-check_inclusive", list({"-check_inclusive", "-prefix", "-prefix2"}), list({})},
        {"-virtual_builder_server", list({"-virtual_builder_server", "-tbs_port"}),
         list({"-timeout", "-thread", QV_LOGS, "-cache_interval", "-server_policy", "-segment_policy", "-bes",
               "-bes_host", "-bes_bs_port", "-bes_qs_port", "-bes_prefix", "-bes_max_segments", "-skt_queue_size",
               "-vid_prefix", "-tbs_bind", "-tbs_allow", "-index_root", "-tbs_max_doc_len", "-tbs_max_nb_docs",
               "-tbs_max_command_bytes", "-tbs_command_deadline"})},
        {"-builder_server", list({"-builder_server", "-tkzo", "-fields", "-sent_tkzo", "-ext"}),
         list({"-ctx", "-ccd", "-max_info", "-timeout", "-thread", "-tbs_port", QV_LOGS, "-max_vdocs_in_builder",
               "-max_index_size_byte_count", "-max_index_size_doc_count", "-cleanup_index_dirs", "-x_coord_field",
               "-y_coord_field", "-z_coord_field", "-log_file", "-skt_queue_size", "-schemaless", "-index_root",
               "-tbs_bind", "-tbs_allow", "-tbs_max_doc_len", "-tbs_max_nb_docs", "-tbs_max_command_bytes", "-tbs_command_deadline"})},
        {"-list_words_in_alph", list({"-list_words_in_alph", "-alph"}), list({})},
        {"-callback_coll", list({"-callback_coll", "-prefix", "-list", "-ext", "-tkzo", "-fields", "-sent_tkzo"}),
         list({"-ctx", "-ccd", "-max_info", "-chunk_size"})},
        {"-unindex", list({"-unindex", "-prefix"}), list({"-chunk_size"})},
    };
    // A mode without a row gives "", that is, no fault. A new mode added to kOrder therefore needs
    // a row above or a branch below, or its options go unchecked.
    auto plain_check = [&](const char *mode) {
        for (const Plain &p : plain)
            if (std::strcmp(p.mode, mode) == 0)
                return plain_mode(seen, mode, p.required, p.accepted);
        return std::string();
    };
    // The order matters where one mode is also an option of another: "-create_mmap -sort" must be
    // found as "-create_mmap", so "-sort" comes later. For "-build -query", two modes that do not
    // belong together, the lists of the earlier one refuse the other.
    static const char *const kOrder[] = {
        "-create_parse_repository", "-build", "-query", "-check", "-union", "-delete_doc", "-create_router",
        "-create_mmap", "-create_alph_mmap", "-list_urls", "-update_bool", "-global_update", "-build_patch",
        "-apply_patch", "-sort", "-check_sorted", "-check_inclusive", "-virtual_builder_server", "-builder_server",
        "-build_wildcard_expander", "-match_wildcard_expander", "-union_wildcard_expander", "-build_concept_types",
        "-xu", "-list_words_in_alph", "-callback_coll", "-unindex",
    };
    for (const char *mode : kOrder) {
        if (!seen_has(seen, mode))
            continue;
        const std::string_view m(mode);
        // Must stand alone: with an empty accepted list any other recorded option is refused.
        if (m == "-create_parse_repository")
            return plain_mode(seen, mode, list({mode}), list({}));
        if (m == "-build")
            return check_build(seen);
        if (m == "-query")
            return check_query(seen);
        if (m == "-check")
            return check_check(seen);
        if (m == "-create_mmap")
            return check_create_mmap(seen);
        if (m == "-build_patch")
            return check_build_patch(seen);
        // These modes are recognized, so the run-mode fault is not given, but the combination of
        // their options is not tested.
        if (m == "-build_wildcard_expander" || m == "-match_wildcard_expander" || m == "-union_wildcard_expander" ||
            m == "-build_concept_types" || m == "-xu")
            return "";
        return plain_check(mode);
    }
    // For "-in f" alone the form is right, yet no run mode is present, so this is the fault.
    return kNoRunMode;
}

// The one message of a refused command line; 0, the result the checkers give then.
int refuse(const std::string &message)
{
    // The message goes in as an argument, not as the format, because it may carry a word from the
    // command line in which a percent sign would be read as a directive.
    write_to_error_log_rux("%s", message.c_str());
    return 0;
}

}  // namespace

// Returns the text of the first fault, or "" when the command line is sound. It writes nothing to
// the error log; check_rux_args does that.
std::string find_fault_rux_args(int argc, const char *const *argv)
{
    Seen seen(init_d_strings(64));
    if (seen == nullptr)
        return kNoMemory;
    // Starts at 1 to pass over the program name. check_one takes i by reference and moves it over
    // the values, so the i++ leads from one option to the next. The first fault ends the pass, and
    // the run modes are looked at only when all forms are right.
    for (int i = 1; i < argc; i++) {
        std::string fault = check_one(argc, argv, i, seen.get());
        if (!fault.empty())
            return fault;
    }
    return check_modes(seen.get());
}

// Gives 1 for a sound command line and 0 after logging the one fault found.
int check_rux_args(int argc, char **argv)
{
    const std::string fault = find_fault_rux_args(argc, argv);
    return fault.empty() ? 1 : refuse(fault);
}

// Opens combination_fault to callers with lists of their own. required and accepted must end with
// a null pointer, and the formats hold "%s" where the option name goes.
int check_rux_args_combination(const d_strings *seen, const char *const *required, const char *const *accepted,
                               const char *missing_format, const char *refused_format)
{
    const std::string fault = combination_fault(seen, required, accepted, missing_format, refused_format);
    return fault.empty() ? 1 : refuse(fault);
}
