// The flatsite record reader of the crawler's URL date map and checkpoint over arbitrary
// bytes, with and without the content: whatever the stream, the reader ends and every record
// it gives leaves the stream further on.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "qvcrawler/flatsite_store.h"
#include "qvcrawler/url_date_map.h"
#include "qvstd/d_string.h"

using qv_fuzz::SeedSink;

namespace {

std::string slurp(const std::string &path)
{
    std::string bytes;
    if (FILE *in = fopen(path.c_str(), "rb")) {
        char buffer[65536];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, in)) > 0;)
            bytes.append(buffer, n);
        fclose(in);
    }
    return bytes;
}

// The files a flatsite store writes for a few documents, with a per-file document limit.
void add_store_files(SeedSink &sink, int32_t files_limit)
{
    char pattern[] = "/tmp/qvfuzz-store.XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return;
    const std::string dir = pattern;
    url_hold *store = init_flatsite_url_hold(dir.c_str(), nullptr);
    if (store != nullptr) {
        set_files_quota_flatsite_url_hold(store, files_limit);
        const std::string trap = "a\nFLATSITE_END\nFLATSITE_START\nDB_DOC_URL=x\nQV_CRAWLER_DATE=1\nb";
        const char *contents[] = {"<html>one</html>", "two\nlines", trap.c_str()};
        int i = 0;
        for (const char *content : contents) {
            const std::string url = "http://127.0.0.1/" + std::to_string(i);
            store_document_url_hold(store, url.c_str(), "html", i == 1 ? "T" : nullptr, i == 2 ? 0 : 1700000000 + i,
                                    content, static_cast<int32_t>(std::string(content).size()), nullptr);
            i++;
        }
        free_url_hold(store);
    }
    for (int n = 1; n <= 3; n++) {
        const std::string path = dir + "/flatsite-" + std::to_string(n);
        const std::string bytes = slurp(path);
        if (!bytes.empty())
            sink.add(bytes);
        unlink(path.c_str());
    }
    rmdir(dir.c_str());
}

}  // namespace

QV_FUZZ_TARGET(crawler_url_date_records)
{
    qv_fuzz::quiet_errors();
    d_string *url = init_d_string(64), *date = init_d_string(16), *line = init_d_string(256);
    d_string *type = init_d_string(16), *content = init_d_string(256);
    if (url != nullptr && date != nullptr && line != nullptr && type != nullptr && content != nullptr) {
        // Both the date-only pass and the whole-record pass over the same bytes.
        for (int whole = 0; whole < 2; whole++) {
            qv_fuzz::MemFile in(data, size);
            if (in.get() == nullptr)
                break;
            long before = ftell(in.get());
            while ((whole ? read_flatsite_record(url, date, type, content, line, in.get())
                          : read_flatsite_record_url_date(url, date, line, in.get())) == 1) {
                const long after = ftell(in.get());
                if (after <= before || static_cast<size_t>(after) > size)
                    abort();
                // The content was taken from between the two positions.
                if (whole && last_c_d_string(content) > static_cast<uint64_t>(after - before))
                    abort();
                before = after;
            }
        }
    }
    free_d_string(url);
    free_d_string(date);
    free_d_string(line);
    free_d_string(type);
    free_d_string(content);
    return 0;
}

QV_FUZZ_SEEDS(crawler_url_date_records)
{
    add_store_files(sink, 10);
    add_store_files(sink, 2);
    sink.add(std::string("FLATSITE_START\nDB_DOC_URL=u\nQV_CRAWLER_DATE=5\nDB_DOC_LEN=99999999\nshort\n"));
}
