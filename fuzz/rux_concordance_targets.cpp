// Readers of the concordance: the record stored in P.idx followed by the P.ccd it describes;
// every document's text is decoded from the bytes that follow the record.
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "fuzz_support.h"
#include "qvix/index/rux_concordance.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;
using qv_fuzz::SeedSink;

QV_FUZZ_TARGET(rux_concordance)
{
    MemFile in(data, size);
    rux_concordance *ccd = read_rux_concordance(in.get());
    if (ccd == nullptr)
        return 0;
    // The rest stands for P.ccd, in a block of its exact size so that a read past it shows.
    const long at = ftell(in.get());
    const size_t used = at < 0 ? size : static_cast<size_t>(at);
    std::vector<unsigned char> body(data + used, data + size);
    ccd->map = body.empty() ? nullptr : body.data();
    ccd->size = body.size();
    d_string *text = init_d_string(100);
    for (uint32_t doc = 0; doc < ccd->count && doc < 64; doc++)
        get_text_rux_concordance(text, ccd, doc, nullptr);
    free_d_string(text);
    ccd->map = nullptr;   // the body is the target's
    rm_rux_concordance(ccd);
    return 0;
}

QV_FUZZ_SEEDS(rux_concordance)
{
    char name[] = "/tmp/qvfuzz.ccd.XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0)
        return;
    close(fd);
    rux_ccd_writer *writer = open_ccd_writer_rux_concordance(name);
    if (writer != nullptr) {
        for (const char *text : {"A first text.\nOf two lines.\n", "", "second\n", "Third; last."})
            add_text_ccd_writer_rux_concordance(writer, text);
        if (rux_concordance *ccd = close_ccd_writer_rux_concordance(writer)) {
            std::string body;
            if (FILE *f = fopen(name, "rb")) {
                char chunk[4096];
                size_t n;
                while ((n = fread(chunk, 1, sizeof chunk, f)) > 0)
                    body.append(chunk, n);
                fclose(f);
            }
            sink.add(bytes_written([&](FILE *f) { return write_rux_concordance(f, ccd) == 1; }) + body);
            rm_rux_concordance(ccd);
        }
    }
    unlink(name);
}
