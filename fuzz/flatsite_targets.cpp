// Flatsite record reader over outside bytes, seeded with records from the writers. Every
// record read must have the shapes the collection relies on (a type starting with ".",
// content made of whole lines); without preserved tags, writing a record back and reading
// it again must give the same record.
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "qvix/build/flatsite_coll.h"
#include "qvstd/d_string.h"

namespace {

struct Record {
    std::string url, type, content;
};

bool read_record(FILE *file, d_string *url, d_string *content, d_string *type, Record *record)
{
    if (get_next_doc_flatsite(url, content, type, file, FLATSITE_START, FLATSITE_END, FLATSITE_URL, "", FLATSITE_TYPE,
                              "", "") != 1)
        return false;
    record->url.assign(get_buff_d_string(url), last_c_d_string(url));
    record->type.assign(get_buff_d_string(type), last_c_d_string(type));
    record->content.assign(get_buff_d_string(content), last_c_d_string(content));
    return true;
}

void round_trip(const Record &record, d_string *url, d_string *content, d_string *type)
{
    // C-string writers stop at a NUL: such records cannot be written back as they are.
    if (record.content.empty() || (record.url + record.type + record.content).find('\0') != std::string::npos)
        return;
    FILE *file = tmpfile();
    if (file == nullptr)
        return;
    Record again;
    if (write_doc_flatsite(file, record.url.c_str(), record.type.c_str() + 1, record.content.data(),
                           record.content.size() - 1) != 1 ||
        fseek(file, 0, SEEK_SET) != 0 || !read_record(file, url, content, type, &again) || again.url != record.url ||
        again.type != record.type || again.content != record.content)
        abort();
    fclose(file);
}

}  // namespace

QV_FUZZ_TARGET(flatsite_records)
{
    qv_fuzz::quiet_errors();
    const int preserve = size % 2;
    set_preserve_flatsite_tags(preserve);
    d_string *url = init_d_string(16), *content = init_d_string(16), *type = init_d_string(16);
    d_string *url2 = init_d_string(16), *content2 = init_d_string(16), *type2 = init_d_string(16);
    if (url != nullptr && content != nullptr && type != nullptr && url2 != nullptr && content2 != nullptr &&
        type2 != nullptr) {
        qv_fuzz::MemFile file(data, size);
        Record record;
        while (file.get() != nullptr && read_record(file.get(), url, content, type, &record)) {
            if (record.type.empty() || record.type[0] != '.' ||
                (!record.content.empty() && record.content.back() != '\n'))
                abort();
            if (!preserve)
                round_trip(record, url2, content2, type2);
        }
    }
    for (d_string *s : {url, content, type, url2, content2, type2})
        free_d_string(s);
    set_preserve_flatsite_tags(0);
    return 0;
}

QV_FUZZ_SEEDS(flatsite_records)
{
    sink.add(qv_fuzz::bytes_written([](FILE *file) {
        flatsite_record record;
        record.url = "http://h/p";
        record.type = "html";
        record.title = "Title";
        record.date = 86400 * 400;
        record.crawl_time = 42;
        record.content = "<html>a\r\nb</html>";
        record.length = 17;
        record.with_length = 1;
        return write_record_flatsite(file, &record) == 1 && write_doc_flatsite(file, "", "txt", "one\n\ntwo", 8) == 1 &&
               write_text_doc_flatsite(file, "xml", "u", "<?xml?><d>x</d>") == 1 &&
               fputs("outside\nFLATSITE_END\nFLATSITE_START\nDB_DOC_URL=cut\n", file) >= 0;
    }));
    sink.add("");
}
