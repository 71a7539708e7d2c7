// The tagged-file collection's readers of outside text: element values, fields and markup
// blanking over any markup; the tag configuration and index description lines from any
// file; a whole collection pass, pair tokens included, over a file of any bytes. Seeded by the files of the generated test collection
// (qvlib/qvidx/tests/testdata/gf_collection/generate.py).
#include <ftw.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "qvidx/collection_context/collection_o.h"
#include "qvidx/collection_context/document_o.h"
#include "qvidx/collection_context/index_token.h"
#include "qvidx/gf_collection/gf_collection.h"
#include "qvidx/gf_collection/gf_markup.h"
#include "qvidx/gf_collection/gf_state.h"
#include "qvstd/d2_strings.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"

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

int remove_scratch_entry(const char *path, const struct stat *, int, struct FTW *)
{
    return remove(path);
}

bool write_bytes(const std::string &path, const char *bytes, size_t size)
{
    FILE *file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = fwrite(bytes, 1, size, file) == size;
    return fclose(file) == 0 && written;
}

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

// A whole pass over one file of any bytes, in a scratch folder of its own: the first byte
// picks the kind (text, HTML, SGML, XML), the rest is the file. The pass gives the body and
// the title, each a finite stream of tokens of the file's number, pair numbers below 1000000.
QV_FUZZ_TARGET(gf_document_pass)
{
    if (size == 0)
        return 0;
    qv_fuzz::quiet_errors();
    static const char *const kExtensions[] = {".txt", ".htm", ".sgm", ".xml"};
    char pattern[] = "/tmp/qvfuzz-gf.XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return 0;
    const std::string root = pattern;
    const std::string description = root + "/desc";
    const std::string tags = root + "/tags.cfg";
    const std::string lines = root + "/tree:.txt,.htm,.sgm,.xml\n";
    const char tag_lines[] = "TITLE:TITLE\nPDATE:PDATE\nAUTHOR:AUTHOR\n";
    if (mkdir((root + "/tree").c_str(), 0755) == 0 && write_bytes(description, lines.data(), lines.size()) &&
        write_bytes(tags, tag_lines, sizeof(tag_lines) - 1) &&
        write_bytes(root + "/tree/7" + kExtensions[data[0] % 4], reinterpret_cast<const char *>(data) + 1, size - 1)) {
        const qv_diag_sink previous = get_qv_diag_sink();
        set_qv_diag_sink([](uint32_t, const char *, size_t) {});
        collection_o *collection = index_description_to_collection_o(description.c_str(), tags.c_str(), nullptr, 0);
        if (collection != nullptr) {
            static_cast<gf_collection *>(collection->object)->pair_flag = 1;
            document_o *document = collection->slots.initDocument_o(collection);
            index_token *token = init_index_token();
            if (document != nullptr && token != nullptr) {
                uint32_t documents = 0;
                for (document_o *d = collection->slots.firstDoc(collection, document); d != nullptr;
                     d = collection->slots.nextDoc(collection, document)) {
                    if (++documents > 2)
                        abort();
                    size_t tokens = 0;
                    for (index_token *t = d->slots.first_chunk_token(d, token, nullptr); t != nullptr;
                         t = d->slots.next_chunk_token(d, token, nullptr)) {
                        const char *text = get_buff_d_string(t->text);
                        if (++tokens > 4 * size + 8 || t->field != 7 ||
                            (strncmp(text, "__c", 3) == 0 && strtoul(text + 3, nullptr, 10) >= 1000000))
                            abort();
                    }
                }
            }
            rm_index_token(token);
            if (document != nullptr)
                collection->slots.rmDocO(collection, document);
            collection->slots.rmO(collection, 0);
        }
        set_qv_diag_sink(previous);
    }
    nftw(pattern, remove_scratch_entry, 16, FTW_DEPTH | FTW_PHYS);
    return 0;
}

QV_FUZZ_SEEDS(gf_document_pass)
{
    const char kinds[] = {2, 1, 3};   // the SGML, HTML and XML seeds as such files
    for (int i = 0; i < 3; ++i)
        sink.add(std::string(1, kinds[i]) + kSeeds[i]);
    sink.add(std::string(1, 0) + "xybt7 big red dog xybt-author-x66x111x98 big");
    sink.add(std::string(1, 1) + "<TITLE>Na&iuml;ve</TITLE><p>a&amp;b &#233;t&#233;</p>");
}
