// Lines of a text stream, of any length, without their CR and LF.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <sys/types.h>

// One line at a time: next() is false at the end of the input; text() stays valid until
// the next call. The buffer grows with the longest line and is freed with the reader.
class line_reader {
public:
    explicit line_reader(FILE *in) : in_(in) {}
    ~line_reader() { std::free(line_); }
    line_reader(const line_reader &) = delete;
    line_reader &operator=(const line_reader &) = delete;
    bool next()
    {
        const ssize_t got = getline(&line_, &room_, in_);
        if (got < 0)
            return false;
        len_ = static_cast<size_t>(got);
        while (len_ > 0 && (line_[len_ - 1] == '\n' || line_[len_ - 1] == '\r'))
            len_--;
        line_[len_] = '\0';
        return true;
    }
    char *text() const { return line_; }
    size_t size() const { return len_; }

private:
    FILE *in_;
    char *line_ = nullptr;
    size_t room_ = 0;
    size_t len_ = 0;
};
