// The small HTTP server's reading of a request from a client (the bytes go into one end of a
// socket pair whose output is then ended, and the server serves the other end), and the
// site archive's readers: the table of contents, a chunk file read at a page's offset, and
// a packed page in memory.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "qvhttp/binsite.h"
#include "qvhttp/cgi.h"
#include "qvhttp/httpd.h"
#include "qvskt/skt.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"

using qv_fuzz::selected;
using qv_fuzz::Selected;
using qv_fuzz::select_reader;
using qv_fuzz::SeedSink;

namespace {

constexpr size_t kMaxRequest = 1u << 16;   // what one socket pair takes without a reader
constexpr uint32_t kTinyTimeout = 1000;    // microseconds; the ended peer answers at once

void count_params(httpd *, const char *path, cgi_params *params, int32_t socket, void *, void *)
{
    d_string *reply = init_sprintf_d_string("%s %u\n", path, get_number_of_params_cgi_params(params));
    if (reply != nullptr)
        skt_write(socket, get_buff_d_string(reply));
    free_d_string(reply);
}

// The base name of a temporary file named base + suffix.
std::string base_of(const qv_fuzz::TempFile &file, const char *suffix)
{
    const std::string path = file.path();
    return path.substr(0, path.size() - strlen(suffix));
}

// A small archive in a fresh folder, made by the archive's own writers; gives the folder.
std::string written_archive(std::string *toc, std::string *chunk, std::string *page_body)
{
    char folder[] = "/tmp/qvfuzz.XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return std::string();
    const std::string base = std::string(folder) + "/site";
    binsite *site = init_binsite(base.c_str());
    binsite_page *page = init_binsite_page();
    if (site != nullptr && page != nullptr) {
        for (int i = 0; i < 3; i++) {
            clear_binsite_page(page);
            set_url_binsite_page(page, ("http://site.example/" + std::to_string(i)).c_str());
            set_last_modified_binsite_page(page, 1700000000 + i);
            add_data_binsite_page(page, "title", "A title", 7);
            add_data_binsite_page(page, "body", "ab\0cd", 5);
            add_page_binsite(site, page);
        }
        const uint32_t length = pack_binsite_page(nullptr, page, site);
        if (length > 12)
            *page_body = std::string(get_buff_d_string(page->packed) + 12, length - 12);
        write_binsite_toc(site);
    }
    free_binsite_page(page);
    free_binsite(site);
    auto bytes_of = [](const std::string &path) {
        std::string bytes;
        if (FILE *in = fopen(path.c_str(), "rb")) {
            char buffer[4096];
            for (size_t n; (n = fread(buffer, 1, sizeof buffer, in)) > 0;)
                bytes.append(buffer, n);
            fclose(in);
        }
        remove(path.c_str());
        return bytes;
    };
    *toc = bytes_of(base + ".binsite");
    *chunk = bytes_of(base + ".chunk0");
    rmdir(folder);
    return folder;
}

}  // namespace

QV_FUZZ_TARGET(httpd_request)
{
    qv_fuzz::quiet_errors();
    skt_init();
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0)
        return 0;
    const int room = static_cast<int>(kMaxRequest * 4);
    setsockopt(ends[0], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    setsockopt(ends[0], SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    size = std::min(size, kMaxRequest);
    if (size > 0)
        write_n_skt_size_t(ends[0], data, size);
    shutdown(ends[0], SHUT_WR);
    httpd *server = init_httpd();
    if (server != nullptr) {
        set_handle_request_callback_httpd(server, count_params);
        set_request_timeout_httpd(server, kTinyTimeout);
        set_max_body_httpd(server, 4096);
        serve_connection_httpd(server, ends[1]);
    } else {
        close(ends[1]);
    }
    free_httpd(server);
    char sink[4096];
    while (read(ends[0], sink, sizeof sink) > 0) {
    }
    close(ends[0]);
    return 0;
}

QV_FUZZ_SEEDS(httpd_request)
{
    const char *requests[] = {
        "GET /a/b?x=1&x=2&y=%41 HTTP/1.0\r\n\r\n",
        "POST /form?z=3 HTTP/1.0\r\nContent-Length: 3\r\n\r\nq=4",
        "POST /f HTTP/1.0\r\nContent-Length: 10\r\n\r\nq=4",
        "POST /f HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nq=4\r\n0\r\n\r\n",
        "HEAD /x HTTP/1.0\r\n\r\n",
        "GET ?x HTTP/1.0\nHost: h\n\n",
    };
    for (const char *request : requests)
        sink.add(request);
}

QV_FUZZ_TARGET(binsite_files)
{
    qv_fuzz::quiet_errors();
    Selected s;
    if (!select_reader(data, size, 3, &s))
        return 0;
    binsite_page *page = init_binsite_page();
    if (page == nullptr)
        return 0;
    if (s.which == 0) {
        qv_fuzz::TempFile file(s.data, s.size, ".binsite");
        if (binsite *site = read_binsite_toc(base_of(file, ".binsite").c_str())) {
            // No chunk lies beside it: each page read fails cleanly.
            get_page_from_id_binsite(page, 0, site);
            get_page_from_url_binsite(page, "http://site.example/0", site);
            free_binsite(site);
        }
    } else if (s.which == 1) {
        qv_fuzz::TempFile file(s.data, s.size, ".chunk0");
        binsite *site = init_binsite(base_of(file, ".chunk0").c_str());
        if (site != nullptr) {
            // One page at the chunk's start, as a table of contents would say.
            site->page_count = 1;
            site->chunk_count = 1;
            set_at_dl_tab(site->page_offsets, 0, 0);
            if (get_page_from_id_binsite(page, 0, site) != nullptr)
                pack_binsite_page(nullptr, page, site);
            free_binsite(site);
        }
    } else {
        qv_fuzz::AlignedCopy copy(s.data, s.size);
        if (unpack_binsite_page(page, copy.bytes(), copy.size()))
            pack_binsite_page(nullptr, page, nullptr);
    }
    free_binsite_page(page);
    return 0;
}

QV_FUZZ_SEEDS(binsite_files)
{
    std::string toc, chunk, page_body;
    written_archive(&toc, &chunk, &page_body);
    sink.add(selected(0, toc));
    sink.add(selected(1, chunk));
    sink.add(selected(2, page_body));
}
