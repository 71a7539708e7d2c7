// Routing documents to the users of an alert set.
#include "qvtcat/alerts/ealert_route.h"

#include <cstring>
#include <string>

#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_closer.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/alerts/ealert.h"
#include "qvtcat/alerts/ealert_checks.h"
#include "qvtcat/alerts/ealert_input.h"
#include "qvtcat/alerts/ealert_mail.h"
#include "qvtcat/mcatobj/mcatobj_result.h"
#include "qvzp/xml_doc.h"
#include "zade/hash_string.h"
#include "zade/static_hash_string.h"

namespace {

// The tests a routed hit passes before it is written; null members test nothing.
struct hit_filter {
    const static_hash_string *already_sent;
    // A hit is dropped when its user id is found in this set's user_index.
    const ealert *newer_set;
};

// Scratch reused for every hit of a run.
struct hit_scratch {
    // The four strings and fields are overwritten by the lookups in write_hit_ealert, so nothing
    // taken from them for one hit may be held until the next. The destructor frees the strings by
    // hand; key and fields clean up after themselves.
    d_string *user_id = init_d_string(64);
    d_string *email = init_d_string(64);
    d_string *rule_name = init_d_string(64);
    d_string *rule_data = init_d_string(256);
    std::string key;
    ealert_send_fields fields;
    ~hit_scratch()
    {
        free_d_string(user_id);
        free_d_string(email);
        free_d_string(rule_name);
        free_d_string(rule_data);
    }
};

// Writes the send record of a hit of rule on path; a rule or user the set does not know,
// a filtered hit and an undecodable rule data string write nothing. EALERT_MAIL_FAILED only
// when the write was refused.
int write_hit_ealert(FILE *out, const ealert *set, int32_t rule, const char *path, const hit_filter &filter,
                     hit_scratch &s)
{
    // The rule count and the size of rule_user are tested separately, so the index below stays
    // inside the array even when the two differ: with nb_rules 10 and an array of 8, rule 9 ends
    // here.
    if (rule < 0 || static_cast<uint32_t>(rule) >= set->nb_rules || set->rule_user == nullptr ||
        static_cast<uint32_t>(rule) >= set->rule_user->size)
        return EALERT_MAIL_OK;
    // A negative entry means the rule has no user. It is tested before the cast to unsigned, which
    // would turn -1 into 4294967295.
    const int32_t user = set->rule_user->values[rule];
    if (user < 0 || get_user_data_ealert(s.user_id, s.email, nullptr, nullptr, static_cast<uint32_t>(user), set,
                                         nullptr) == 0 ||
        get_user_rule_data_ealert(s.rule_name, s.rule_data, static_cast<uint32_t>(rule), set, nullptr) == 0)
        return EALERT_MAIL_OK;
    const char *user_id = get_buff_d_string(s.user_id);
    if (filter.newer_set != nullptr && get_info_hash_string(user_id, filter.newer_set->user_index) != QV_NONE)
        return EALERT_MAIL_OK;
    if (filter.already_sent != nullptr) {
        // The lookup compares whole keys, so this form must match the one the table was filled
        // with: user "u7" and rule "news" give "u7:news".
        s.key.assign(user_id);
        s.key.push_back(':');
        s.key.append(get_buff_d_string(s.rule_name));
        if (get_info_static_hash_string(s.key.c_str(), filter.already_sent) != QV_NONE)
            return EALERT_MAIL_OK;
    }
    if (make_send_fields_ealert(user_id, get_buff_d_string(s.email), get_buff_d_string(s.rule_name),
                                get_buff_d_string(s.rule_data), path, &s.fields) == 0)
        return EALERT_MAIL_OK;
    return write_send_record_ealert(out, s.fields);
}

// Matches the input's document with set and writes a record for each row.
int route_rows_ealert(FILE *out, ealert_result *result, ealert_input *input, const ealert *set,
                      ealert_engine *engine, const char *path, const hit_filter &filter, hit_scratch &s)
{
    // The rows stay in result until the next route_ealert call on it, so they are written out
    // before this function returns.
    const int rows = route_ealert(result, input, set, engine);
    for (int i = 0; i < rows; i++) {
        const char *string_id = get_external_stringid_mcatobj_result(i, result->categoriser_result);
        // The row's external string id carries the rule number as text. It is read against the
        // same set that was matched, and a null id becomes "" so that write_hit_ealert decides on
        // the outcome.
        const int32_t rule = rule_number_from_category_ealert(string_id != nullptr ? string_id : "", set->nb_rules);
        if (write_hit_ealert(out, set, rule, path, filter, s) != EALERT_MAIL_OK)
            return EALERT_MAIL_FAILED;
    }
    return EALERT_MAIL_OK;
}

// The format a path's extension selects: the last equal entry's, or null.
const char *format_of_path_ealert(const char *path, const char *const *extensions, int nb_extensions,
                                  const char *const *formats)
{
    // The last dot counts, so "a.tar.xml" gives "xml". The comparison below is case-sensitive, and
    // a path without a dot selects nothing.
    const char *dot = std::strrchr(path, '.');
    const char *format = nullptr;
    if (dot == nullptr || extensions == nullptr || formats == nullptr)
        return nullptr;
    // The loop runs on after a match, which is what lets a later entry override: "htm" listed at 0
    // and 2 gives formats[2].
    for (int i = 0; i < nb_extensions; i++)
        if (extensions[i] != nullptr && std::strcmp(dot + 1, extensions[i]) == 0)
            format = formats[i];
    return format;
}

// Adds the tags to the options of the input that all documents of the run share, so it is called
// once, before the first parse. If the file cannot be opened, the input is left unchanged.
bool add_restrict_tags_ealert(ealert_input *input, const char *path)
{
    file_ptr in(std::fopen(path, "rb"));
    if (!in) {
        QV_RAISE(0, "Unable to open %s.", path);
        return false;
    }
    line_reader lines(in.get());
    while (lines.next())
        if (lines.size() > 0)
            add_restrict_tags_options_xml(input->options, lines.text());
    input->use_doc_xml = 1;
    return true;
}

// Owns the objects that are reused from document to document. An allocation may fail and leave a
// null member, so ready() has to be asked before use, and the destructor copes with a partly built
// run.
struct route_run {
    ealert_input *input = init_ealert_input();
    ealert_engine *engine = init_ealert_engine();
    ealert_result *result = init_ealert_result();
    d_string *text = init_d_string(4096);
    ~route_run()
    {
        rm_ealert_input(input, 0);
        // The null test is needed because the owner is read through the pointer before the call.
        if (engine != nullptr)
            rm_ealert_engine(engine, engine->owner);
        if (result != nullptr)
            rm_ealert_result(result, result->owner);
        free_d_string(text);
    }
    bool ready() const { return input != nullptr && engine != nullptr && result != nullptr && text != nullptr; }
};

}  // namespace

// Loads, parses and routes one listed document after another. A document that cannot be loaded or
// parsed is skipped and the run goes on; a refused write ends the run, and records written before
// it are not taken back.
int route_inxml_ealert(const char *send_list_path, const char *document_list_path, const ealert *set,
                       const static_hash_string *already_sent, const ealert *newer_set, const char *const *extensions,
                       int nb_extensions, const char *const *formats, const char *restrict_tags_path, int truncate,
                       int route_newer)
{
    // Opened ahead of the send list, since "wb" would otherwise empty that file even when there is
    // no list to work from.
    file_ptr documents(std::fopen(document_list_path, "rb"));
    if (!documents) {
        QV_RAISE(0, "Unable to open %s.", document_list_path);
        return EALERT_MAIL_NO_INPUT;
    }
    route_run run;
    if (!run.ready())
        return EALERT_MAIL_FAILED;
    // Read before the send list is opened, so that a missing file leaves it as it was.
    if (restrict_tags_path != nullptr && !add_restrict_tags_ealert(run.input, restrict_tags_path))
        return EALERT_MAIL_NO_INPUT;
    file_ptr out(std::fopen(send_list_path, truncate != 0 ? "wb" : "ab"));
    if (!out) {
        QV_RAISE(0, "Unable to open writable file %s.", send_list_path);
        return EALERT_MAIL_NO_INPUT;
    }
    hit_scratch scratch;
    const hit_filter filter{already_sent, newer_set}, none{nullptr, nullptr};
    line_reader lines(documents.get());
    while (lines.next()) {
        const char *path = lines.text();
        if (lines.size() == 0 || load_filename_d_string_2(run.text, path) == 0)
            continue;
        if (set_string_ealert_input(run.input, get_buff_d_string(run.text)) == 0)
            return EALERT_MAIL_FAILED;
        // The input is reused, so the format is reset first; otherwise a document with an unlisted
        // extension would inherit the format of the one before.
        set_format_ealert_input(run.input, "xml");
        if (const char *format = format_of_path_ealert(path, extensions, nb_extensions, formats))
            set_format_ealert_input(run.input, format);
        // One parse serves both routing calls below.
        if (format_in_xml_ealert_input(run.input, run.engine) == 0)
            continue;
        if (route_rows_ealert(out.get(), run.result, run.input, set, run.engine, path, filter, scratch) !=
            EALERT_MAIL_OK)
            return EALERT_MAIL_FAILED;
        // This pass reuses run.result, so it has to follow the writing of the first set's rows. It
        // takes the empty filter because the newer_set test would drop the hits of users that set
        // itself indexes.
        if (newer_set != nullptr && route_newer != 0 &&
            route_rows_ealert(out.get(), run.result, run.input, newer_set, run.engine, path, none, scratch) !=
                EALERT_MAIL_OK)
            return EALERT_MAIL_FAILED;
    }
    // The loop ends the same way at the end of the list and on a read error; ferror tells them
    // apart.
    if (std::ferror(documents.get()) != 0)
        return EALERT_MAIL_FAILED;
    // Buffered records may reach the disk only at the close, so its result decides the return
    // value. release() hands the file over, which keeps file_ptr from closing it again.
    return std::fclose(out.release()) == 0 ? EALERT_MAIL_OK : EALERT_MAIL_FAILED;
}

// Takes a line such as "12<FILENAME>/d/a.xml</FILENAME>" apart into rule 12 and path "/d/a.xml".
// No filter applies, so a repeated line gives a repeated record.
int make_send_xml(FILE *send_list, FILE *hit_file, const ealert *set)
{
    static constexpr char open_tag[] = "<FILENAME>", close_tag[] = "</FILENAME>";
    hit_scratch scratch;
    const hit_filter none{nullptr, nullptr};
    line_reader lines(hit_file);
    std::string number, path;
    while (lines.next()) {
        const char *line = lines.text();
        size_t digits = 0;
        while (line[digits] >= '0' && line[digits] <= '9')
            digits++;
        // The first '<' of the line must open the tag; other text between the digits and it is
        // passed over.
        const char *open = std::strchr(line, '<');
        if (digits == 0 || open == nullptr || std::strncmp(open, open_tag, sizeof open_tag - 1) != 0)
            continue;
        // sizeof counts the terminating zero, hence the - 1: 11 - 1 = 10 characters.
        const char *start = open + sizeof open_tag - 1;
        const char *end = std::strstr(start, close_tag);
        if (end == nullptr)
            continue;
        number.assign(line, digits);
        path.assign(start, static_cast<size_t>(end - start));
        const int32_t rule = rule_number_from_category_ealert(number.c_str(), set->nb_rules);
        if (write_hit_ealert(send_list, set, rule, path.c_str(), none, scratch) != EALERT_MAIL_OK)
            return EALERT_MAIL_FAILED;
    }
    return std::ferror(hit_file) != 0 ? EALERT_MAIL_FAILED : EALERT_MAIL_OK;
}

int make_send_xml2(const char *send_list_path, FILE *hit_file, const ealert *set)
{
    file_ptr out(std::fopen(send_list_path, "ab"));
    if (!out) {
        QV_RAISE(0, "Unable to open writable file %s.", send_list_path);
        return EALERT_MAIL_NO_INPUT;
    }
    const int rc = make_send_xml(out.get(), hit_file, set);
    // The file is closed whatever rc says, and a failed close outranks it, as buffered records may
    // be lost there.
    if (std::fclose(out.release()) != 0)
        return EALERT_MAIL_FAILED;
    return rc;
}
