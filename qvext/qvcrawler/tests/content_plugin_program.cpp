// A content plug-in for the tests, speaking the crawler's pipe protocol on its standard
// input and output. argv[1] picks its behaviour:
//   greet   greeting 1; MIME answers 200, URL 100, content its length & 255; convert gives
//           the content upper-cased as type 2, or with first text "fds" the descriptors
//           above 2 it had open when it started ("3 7 ").
//   zero    greeting 0, then serves as greet.
//   silent  never writes; waits for end of input.
//   long    greeting 1; convert claims a text of 2^30 bytes and sends none.
// argv[2], when given, is a file that receives every byte read, for the exchange's check.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

std::string descriptors_at_start;
FILE *record = nullptr;

bool read_bytes(void *buffer, size_t n)
{
    size_t done = 0;
    while (done < n) {
        const ssize_t got = read(0, static_cast<char *>(buffer) + done, n - done);
        if (got <= 0)
            return false;
        done += static_cast<size_t>(got);
    }
    if (record != nullptr) {
        fwrite(buffer, 1, n, record);
        fflush(record);
    }
    return true;
}

void write_bytes(const void *buffer, size_t n)
{
    size_t done = 0;
    while (done < n) {
        const ssize_t put = write(1, static_cast<const char *>(buffer) + done, n - done);
        if (put <= 0)
            exit(3);
        done += static_cast<size_t>(put);
    }
}

bool read_int(int32_t *value)
{
    unsigned char b[4];
    if (!read_bytes(b, 4))
        return false;
    *value = static_cast<int32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24);
    return true;
}

void write_int(int32_t value)
{
    const uint32_t v = static_cast<uint32_t>(value);
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    write_bytes(b, 4);
}

bool read_text(std::string *text)
{
    int32_t n = 0;
    if (!read_int(&n) || n < 0 || n > (1 << 24))
        return false;
    text->assign(static_cast<size_t>(n), '\0');
    return n == 0 || read_bytes(text->data(), static_cast<size_t>(n));
}

}  // namespace

int main(int argc, char **argv)
{
    // Looked at before this program opens anything of its own.
    for (int fd = 3; fd < 1024; fd++)
        if (fcntl(fd, F_GETFD) != -1)
            descriptors_at_start += std::to_string(fd) + " ";
    const std::string mode = argc > 1 ? argv[1] : "greet";
    if (argc > 2)
        record = fopen(argv[2], "wb");
    if (mode == "silent") {
        char c;
        while (read(0, &c, 1) > 0) {
        }
        return 0;
    }
    write_int(mode == "zero" ? 0 : 1);
    for (;;) {
        int32_t message = 0;
        if (!read_int(&message) || message == 1)
            return 0;
        std::string text;
        if (message >= 2 && message <= 4) {
            if (!read_text(&text))
                return 2;
            const unsigned char certainty =
                message == 2 ? 200 : message == 3 ? 100 : static_cast<unsigned char>(text.size() & 255);
            write_bytes(&certainty, 1);
        } else if (message == 5) {
            std::string first;
            std::string second;
            if (!read_text(&first) || !read_text(&second) || !read_text(&text))
                return 2;
            if (mode == "long") {
                write_int(1);
                write_int(1 << 30);
                continue;
            }
            std::string out = first == "fds" ? descriptors_at_start : text;
            if (first != "fds")
                for (char &c : out)
                    c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
            write_int(1);
            write_int(static_cast<int32_t>(out.size()));
            write_bytes(out.data(), out.size());
            write_int(2);
        } else {
            return 2;
        }
    }
}
