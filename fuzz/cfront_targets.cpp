// Readers of the URL frontier's files over outside bytes: a queue's ring file, the two sorted
// URL files of a merge, and the known-URL filter file. Seeds come from the writers. A ring
// never holds more than its capacity or an empty URL, and what it holds writes back to the
// same lines; a merge of sorted unique inputs gives their sorted union.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "qvcrawler/url_disk_cache.h"
#include "qvcrawler/url_ring.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"

namespace {

// Splits at '\n', strips trailing '\r' and drops lines left empty, so inputs and merge output are
// compared in one normal form. "a\r\n\nb" gives "a" and "b".
std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a newline still counts: end becomes text.size(), and start then
        // moves one past it, which ends the loop.
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        if (!line.empty())
            lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

std::string bytes_of(FILE *file)
{
    std::string bytes;
    // The merge leaves the stream positioned after what it wrote, so reading must start with a
    // rewind. A failed seek gives an empty string, the same as an empty file.
    if (fseek(file, 0, SEEK_SET) != 0)
        return bytes;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, n);
    return bytes;
}

// The comparison is strict, so a repeated line fails just as a misplaced one does. Zero or one
// line passes.
bool sorted_unique(const std::vector<std::string> &lines)
{
    for (size_t k = 1; k < lines.size(); k++)
        if (!(lines[k - 1] < lines[k]))
            return false;
    return true;
}

}  // namespace

QV_FUZZ_TARGET(frontier_ring)
{
    qv_fuzz::quiet_errors();
    if (size == 0)
        return 0;
    // Gives a capacity from 1 to 8, never 0. Small rings let short inputs reach the full case.
    const uint32_t capacity = data[0] % 8 + 1;
    url_ring *ring = init_url_ring(capacity);
    if (ring == nullptr)
        return 0;
    qv_fuzz::MemFile file(data + 1, size - 1);
    if (file.get() != nullptr && read_lines_url_ring(ring, file.get()) == 1) {
        if (ring->count > capacity)
            abort();
        // Written back and read again, the ring gives the same URLs.
        FILE *out = tmpfile();
        url_ring *again = init_url_ring(capacity);
        if (out != nullptr && again != nullptr) {
            // The steps depend on their order: write, rewind, read back, then compare counts. The
            // second ring has the same capacity, so whatever the first held must fit.
            if (write_lines_url_ring(out, ring) != 1 || fseek(out, 0, SEEK_SET) != 0 ||
                read_lines_url_ring(again, out) != 1 || again->count != ring->count)
                abort();
        }
        d_string *url = init_d_string(16), *other = init_d_string(16);
        while (url != nullptr && other != nullptr && pop_url_ring(url, ring) == 1) {
            // Both rings are popped in step, so order is checked as well as content. Lengths are
            // compared before memcmp, which therefore reads no more bytes than both strings hold.
            if (url->length == 0 || (again != nullptr && (pop_url_ring(other, again) != 1 || other->length != url->length ||
                                                           memcmp(other->buff, url->buff, url->length) != 0)))
                abort();
        }
        free_d_string(url);
        free_d_string(other);
        free_url_ring(again);
        if (out != nullptr)
            fclose(out);
    }
    free_url_ring(ring);
    return 0;
}

QV_FUZZ_SEEDS(frontier_ring)
{
    url_ring *ring = init_url_ring(5);
    for (const char *u : {"http://a.test/1", "https://b.test:8443/x?y=1", "http://a.test/2"})
        push_url_ring(ring, u, strlen(u));
    const std::string lines = qv_fuzz::bytes_written([&](FILE *file) { return write_lines_url_ring(file, ring) == 1; });
    // The first byte sets the capacity: 4 % 8 + 1 = 5 has room for the three URLs, while 1 % 8 + 1
    // = 2 below offers three lines to a ring of two.
    sink.add(std::string(1, '\x04') + lines);
    sink.add(std::string(1, '\x01') + lines);
    free_url_ring(ring);
}

// The input is the list file, a NUL byte, then the disk file.
QV_FUZZ_TARGET(frontier_merge)
{
    qv_fuzz::quiet_errors();
    const std::string bytes = qv_fuzz::text_of(data, size);
    const size_t cut = bytes.find('\0');
    // Without a NUL, cut is npos: the whole input becomes the list and the disk file is empty.
    // Only the first NUL separates, so the disk part may hold more of them but the list cannot.
    const std::string list = bytes.substr(0, cut), disk = cut == std::string::npos ? "" : bytes.substr(cut + 1);
    qv_fuzz::MemFile list_file(reinterpret_cast<const uint8_t *>(list.data()), list.size());
    qv_fuzz::MemFile disk_file(reinterpret_cast<const uint8_t *>(disk.data()), disk.size());
    FILE *out = tmpfile();
    d_strings *taken = init_d_strings(16);
    if (list_file.get() != nullptr && disk_file.get() != nullptr && out != nullptr && taken != nullptr &&
        merge_url_files(list_file.get(), disk_file.get(), out, taken) == 1) {
        const std::vector<std::string> l = lines_of(list), d = lines_of(disk), merged = lines_of(bytes_of(out));
        // The union is only promised for sorted unique inputs, so other inputs just exercise the
        // merge. The NUL test covers the disk part alone because the list was cut at the first
        // NUL.
        if (disk.find('\0') == std::string::npos && sorted_unique(l) && sorted_unique(d)) {
            // std::set orders strings with the same operator< that sorted_unique uses, so walking
            // it gives the expected merge output directly.
            std::set<std::string> all(l.begin(), l.end());
            all.insert(d.begin(), d.end());
            if (merged != std::vector<std::string>(all.begin(), all.end()))
                abort();
            const std::set<std::string> known(d.begin(), d.end());
            // The merge must hand back in taken just the list URLs that the disk file lacked. With
            // list a/1, a/3, b/ and disk a/2, a/3, the union has four URLs and fresh is 2.
            size_t fresh = 0;
            for (const std::string &u : l)
                fresh += known.count(u) == 0 ? 1 : 0;
            if (get_nb_strings_d_strings(taken) != fresh)
                abort();
        }
    }
    if (taken != nullptr)
        rm_d_strings(taken, 0);
    if (out != nullptr)
        fclose(out);
    return 0;
}

QV_FUZZ_SEEDS(frontier_merge)
{
    const std::string list = "http://a/1\nhttp://a/3\nhttp://b/\n", disk = "http://a/2\nhttp://a/3\n";
    qv_fuzz::MemFile l(reinterpret_cast<const uint8_t *>(list.data()), list.size());
    qv_fuzz::MemFile d(reinterpret_cast<const uint8_t *>(disk.data()), disk.size());
    const std::string merged = qv_fuzz::bytes_written([&](FILE *file) { return merge_url_files(l.get(), d.get(), file, nullptr) == 1; });
    // Here the merged file serves as the disk side, so each list URL is already known and fresh is
    // 0. The next seed puts it on the list side, where two of its four URLs are new.
    sink.add(list + std::string(1, '\0') + merged);
    sink.add(merged + std::string(1, '\0') + disk);
}

QV_FUZZ_TARGET(frontier_filter)
{
    qv_fuzz::quiet_errors();
    disk_url_set set{};
    set.nb_bits = 1000;
    // Each word carries 16 bits, so 1000 bits take 1000 / 16 + 1 = 63 words. The vector owns them
    // and the set only borrows the pointer, so words must outlive its use.
    std::vector<uint32_t> words(set.nb_bits / 16 + 1, 0);
    set.words = words.data();
    qv_fuzz::MemFile file(data, size);
    if (file.get() != nullptr) {
        read_disk_url_set(&set, file.get());
        // The upper half of each 32-bit word must stay clear. The reader's return value is not
        // consulted, so this holds for a refused file too.
        for (uint32_t w : words)
            if (w > 0xFFFFu)
                abort();
    }
    return 0;
}

QV_FUZZ_SEEDS(frontier_filter)
{
    disk_url_set set{};
    // Must equal the size used in the target, so that the seed describes a filter of the shape the
    // reader is given.
    set.nb_bits = 1000;
    std::vector<uint32_t> words(set.nb_bits / 16 + 1, 0);
    set.words = words.data();
    for (const char *u : {"http://a/", "http://b/c"})
        add_bits_disk_url_set(&set, u);
    set.nb_urls = 2;
    sink.add(qv_fuzz::bytes_written([&](FILE *file) { return write_disk_url_set(file, &set) == 1; }));
}
