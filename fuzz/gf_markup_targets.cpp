// The tagged-file collection's readers of outside text: element values, fields and markup
// blanking over any markup; the tag configuration and index description lines from any
// file. Seeded by the files of the generated test collection
// (qvlib/qvidx/tests/testdata/gf_collection/generate.py).
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "qvidx/gf_collection/gf_markup.h"
#include "qvidx/gf_collection/gf_state.h"
#include "qvstd/d2_strings.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"

using qv_fuzz::MemFile;
using qv_fuzz::TempFile;
using qv_fuzz::text_of;

namespace {

const char *const kSeeds[] = {
    "<DOC>\n<TITLE>  Big news\nagain<B>bold</B></TITLE>\n<PDATE>20050317 10:45</PDATE>\n<AUTHOR>Bob Caf\xe9</AUTHOR>\n"
    "<TEXT>The caf\xe9 opened. xybt-author-x66x111x98 big red dog.</TEXT>\n</DOC>\n",
    "<html><head><TITLE>Na&iuml;ve page</TITLE></head>\n"
    "<body><AUTHOR class=\"x\">Nobody</AUTHOR><p>xybt7 first word &eacute;t&eacute; here</p></body></html>\n",
    "<?xml version=\"1.0\"?>\n<doc><TITLE>Xml title</TITLE><PDATE>19991231</PDATE><AUTHOR></AUTHOR>"
    "<body>alpha beta-gamma</body></doc>\n",
    "TITLE:TITLE\nPDATE:PDATE\nAUTHOR:AUTHOR\n\nIGNORED:AFTER_EMPTY_LINE\n",
    "/no/such/dir:.sgm,.htm,.txt,.xml\n:\nno colon\n\n",
};

}  // namespace

// Values of a few tags and of the data's first line as a tag, the fields made from them,
// and the blanking of a copy: values never hold "<" or a newline, information values are
// cut at 170 bytes, and blanking keeps the length.
QV_FUZZ_TARGET(gf_markup_values)
{
    qv_fuzz::quiet_errors();
    const std::string markup = text_of(data, size);
    const std::string first_line = markup.substr(0, markup.find('\n')).substr(0, 64);
    dd_string *tags = init_dd_string(4);
    dd_string *names = init_dd_string(4);
    dd_string *values = init_dd_string(4);
    d_string *info = init_d_string(100);
    d_string *title = init_d_string(100);
    const char *const tag_list[] = {"TITLE", "PDATE", "AUTHOR", first_line.c_str()};
    const char *const name_list[] = {"TITLE", "PDATE", "AUTHOR", "LINE"};
    for (uint32_t i = 0; i < 4; ++i) {
        set_at_dd_string(tags, i, tag_list[i]);
        set_at_dd_string(names, i, name_list[i]);
    }
    if (parser(values, tags, 4, markup.c_str()) == 1) {
        for (uint32_t i = 0; i < 4; ++i) {
            const char *value = get_at_dd_string(values, i);
            if (strchr(value, '<') != nullptr || strchr(value, '\n') != nullptr)
                abort();
        }
        int32_t date = static_cast<int32_t>(QV_NONE);
        if (put_info_gf_markup(info, &date, title, 4, names, values) == 1 &&
            last_c_d_string(info) > 3 * (3 + 7 + GF_INFO_VALUE_MAX))
            abort();
    }
    std::string copy = markup;
    const size_t length = strlen(copy.c_str());
    cleanup_unused_field(copy.data());
    if (strlen(copy.c_str()) != length)
        abort();
    (void)check_file_type_gf_collection(markup.c_str(), 4, tags);
    (void)file_number_gf_markup(markup.c_str());
    rm_dd_string(tags, 0);
    rm_dd_string(names, 0);
    rm_dd_string(values, 0);
    free_d_string(info);
    free_d_string(title);
    return 0;
}

QV_FUZZ_SEEDS(gf_markup_values)
{
    for (const char *seed : kSeeds)
        sink.add(seed);
    sink.add("TITLE>\n<TITLE>x<TITLE>y");
    sink.add("");
}

// Any file as a tag configuration and as an index description: loaded tags have a field name
// without ":", and each description line taken (at most a few, over directories that do
// not exist) gives at least one type.
QV_FUZZ_TARGET(gf_tag_config)
{
    qv_fuzz::quiet_errors();
    TempFile file(data, size);
    if (!file.ok())
        return 0;
    dd_string *fields = init_dd_string(4);
    dd_string *tags = init_dd_string(4);
    uint32_t count = 0;
    if (load_tag_config_gf_markup(file.path(), &count, fields, tags) == 1)
        for (uint32_t i = 0; i < count; ++i)
            if (get_at_dd_string(fields, i) == nullptr || strchr(get_at_dd_string(fields, i), ':') != nullptr)
                abort();
    rm_dd_string(fields, 0);
    rm_dd_string(tags, 0);

    // The walk of a description line must not reach the file system: each directory is made
    // to lie under one that does not exist.
    const std::string text = text_of(data, size);
    std::string lines;
    for (size_t start = 0; start < size;) {
        const size_t end = text.find('\n', start);
        const std::string line = text.substr(start, (end == std::string::npos ? size : end) - start);
        lines += "/nonexistent-gf-fuzz/" + line + "\n";
        start = end == std::string::npos ? size : end + 1;
    }
    MemFile description(reinterpret_cast<const uint8_t *>(lines.data()), lines.size());
    if (description.get() == nullptr)
        return 0;
    gf_state *walker = init_gf_state();
    d_string *directory = init_d_string(100);
    dd_string *types = init_dd_string(4);
    for (int i = 0; i < 8 && !feof(description.get()); ++i) {
        uint32_t nb_types = 0;
        if (take_description_line_gf_markup(description.get(), walker, directory, &nb_types, types) == 1 &&
            nb_types == 0)
            abort();
        if (next_gf_state(walker) != 0)
            abort();   // nothing exists under the made-up root
    }
    free_gf_state(walker);
    free_d_string(directory);
    rm_dd_string(types, 0);
    return 0;
}

QV_FUZZ_SEEDS(gf_tag_config)
{
    for (const char *seed : kSeeds)
        sink.add(seed);
    sink.add("A:B\r\nC:\n:D\n");
}
