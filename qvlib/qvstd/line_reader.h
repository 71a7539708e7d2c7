// Lines of a text stream, of any length, without their CR and LF.
#pragma once

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// One line at a time: next() is false at the end of the input; text() stays valid until
// the next call. The buffer grows with the longest line and is freed with the reader.
// A line may hold NUL bytes: size() counts them. The reader takes no byte past the line's
// LF, so the stream can be read on by other means between lines.
class line_reader {
public:
    explicit line_reader(FILE *in) : in_(in) {}
    ~line_reader() { std::free(line_); }
    line_reader(const line_reader &) = delete;
    line_reader &operator=(const line_reader &) = delete;
    bool next()
    {
        // fgets, which every C library has (getline is POSIX only), into room filled with LF
        // beforehand: the first LF is the line's own when a NUL (fgets' terminator) follows
        // it, else a filler one just past the terminator.
        // The first piece is sized by the line before, so that lines of one width take one
        // call each; the room then doubles.
        const size_t first = last_ + 2 < 256 ? 256 : (last_ + 2 < INT_MAX / 2 ? last_ + 2 : INT_MAX / 2);
        len_ = 0;
        for (;;) {
            const size_t chunk = len_ == 0 ? first : (len_ < INT_MAX / 2 ? len_ : INT_MAX / 2);
            if (!reserve(len_ + chunk))
                return false;
            char *at = line_ + len_;
            std::memset(at, '\n', chunk);
            if (std::fgets(at, static_cast<int>(chunk), in_) == nullptr) {
                if (len_ == 0)
                    return false;
                break;   // the last line, without a line end, filled the room exactly
            }
            const char *lf = static_cast<const char *>(std::memchr(at, '\n', chunk));
            if (lf == nullptr) {
                len_ += chunk - 1;   // the room is full and the line goes on
                continue;
            }
            const size_t p = static_cast<size_t>(lf - at);
            len_ += p + 1 < chunk && at[p + 1] == '\0' ? p + 1 : p - 1;
            break;
        }
        last_ = len_;
        while (len_ > 0 && (line_[len_ - 1] == '\n' || line_[len_ - 1] == '\r'))
            len_--;
        line_[len_] = '\0';
        return true;
    }
    char *text() const { return line_; }
    size_t size() const { return len_; }

private:
    bool reserve(size_t room)
    {
        if (room <= room_)
            return true;
        const size_t grown = room > 2 * room_ ? room : 2 * room_;
        char *moved = static_cast<char *>(std::realloc(line_, grown));
        if (moved == nullptr)
            return false;
        line_ = moved;
        room_ = grown;
        return true;
    }

    FILE *in_;
    char *line_ = nullptr;
    size_t room_ = 0;
    size_t len_ = 0;
    size_t last_ = 0;   // the length of the line before, with its line end
};
