// Pieces shared by the stream readers and writers of the automaton bodies, so that every
// body words its errors and lays out its words the same way.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qvstd/byte_cursor.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

// Raises "Corrupt <body_name>: <detail>", the detail formatted from format and args.
template <typename... Args> void raise_corrupt_body(const char *body_name, const char *format, Args... args)
{
    d_string *detail = init_sprintf_d_string(format, args...);
    QV_RAISE(QV_ERR_ERROR, "Corrupt %s: %s", body_name, detail != nullptr ? get_buff_d_string(detail) : "");
    if (detail != nullptr)
        free_d_string(detail);
}

// The object header and type word that open a body; false after the error when the
// stream ends first or the type is not the one expected (the header word is not checked).
inline bool read_body_head(qv_file_source &head, const char *body_name, int32_t expected_type)
{
    int32_t header = 0, type = 0;
    if (!head.need(8, body_name))
        return false;
    head.i32(&header);
    head.i32(&type);
    if (type != expected_type) {
        QV_RAISE(QV_ERR_ERROR, "Incorrect object type\n");
        return false;
    }
    return true;
}

// The header and type words of an object file that stands alone; false after the error when
// the stream ends first or either word is not the one expected.
inline bool read_object_head(FILE *file, const char *body_name, int32_t expected_header, int32_t expected_type)
{
    qv_file_source head(file);
    int32_t header = 0, type = 0;
    if (!head.need(8, body_name))
        return false;
    head.i32(&header);
    head.i32(&type);
    if (header != expected_header || type != expected_type) {
        QV_RAISE(QV_ERR_ERROR, "The file is of incorrect type.");
        return false;
    }
    return true;
}

// Body words sent to a sink in chunks: one write call per value would make large files slow.
// flush() before reading the sink's state.
class body_word_writer {
public:
    explicit body_word_writer(qv_file_sink &sink) : sink_(sink) {}
    body_word_writer(const body_word_writer &) = delete;
    body_word_writer &operator=(const body_word_writer &) = delete;
    void put(uint32_t word)
    {
        if (used_ == CHUNK) {
            sink_.words(chunk_, used_);
            used_ = 0;
        }
        chunk_[used_++] = word;
    }
    void flush()
    {
        if (used_ > 0)
            sink_.words(chunk_, used_);
        used_ = 0;
    }

private:
    static constexpr size_t CHUNK = 2048;
    qv_file_sink &sink_;
    uint32_t chunk_[CHUNK];
    size_t used_ = 0;
};
