// Seed-writing pieces shared by the targets of stored objects: seeds written in each layout
// the write time stamp gives, the seed pair of a body reader and a file reader, and a
// private folder of sample files in which readers of lines and configurations resolve the
// names they are given.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>

#include "fuzz_support.h"
#include "qvstd/binio.h"
#include "qvstd/common_options.h"
#include "qvstd/d_string.h"
#include "qvstd/temp_files.h"

namespace qv_fuzz {

// Adds what write(file) puts on a stream once under each time stamp, then gives the process
// its stamp back.
template <class Write> void add_in_layouts(SeedSink &sink, std::initializer_list<int32_t> stamps, Write write)
{
    const int32_t previous = get_qv_write_time_stamp();
    for (int32_t stamp : stamps) {
        set_qv_write_time_stamp(stamp);
        sink.add(bytes_written(write));
    }
    set_qv_write_time_stamp(previous);
}

// The seeds of a target whose reader 0 takes the body from a stream and reader 1 the file
// (see read_stream_or_file): what write(file) puts, alone and behind the file header of
// version and type.
template <class Write> void add_stream_and_file_seeds(SeedSink &sink, int32_t version, int32_t type, Write write)
{
    sink.add(selected(0, bytes_written(write)));
    sink.add(selected(1, bytes_written([&](FILE *f) { return write_file_type(f, version, type) == 1 && write(f); })));
}

// The seeds of a stored record: the record whole, its first half, and the record with the
// version byte after its four-byte header set to one no reader knows.
inline void add_record_seeds(SeedSink &sink, const std::string &record)
{
    sink.add(record);
    sink.add(record.substr(0, record.size() / 2));
    std::string wrong_version = record;
    if (wrong_version.size() > 4)
        wrong_version[4] = 2;
    sink.add(wrong_version);
}

// A fresh private directory of the process, removed with what it holds when the holder
// goes; dir() is empty when it could not be made.
class SampleFolder {
  public:
    SampleFolder()
    {
        d_string *name = init_d_string(64);
        const char *made = name != nullptr ? qv_tempdir(name) : nullptr;
        dir_ = made != nullptr ? made : "";
        free_d_string(name);
    }
    ~SampleFolder()
    {
        if (!dir_.empty())
            qv_remove_tempdir(dir_.c_str());
    }
    SampleFolder(const SampleFolder &) = delete;
    SampleFolder &operator=(const SampleFolder &) = delete;

    bool ok() const { return !dir_.empty(); }
    const std::string &dir() const { return dir_; }
    std::string at(const char *file) const { return dir_ + "/" + file; }

    // The file of the folder holding text; false when it could not be written whole.
    bool write_text(const char *file, const std::string &text) const
    {
        FILE *f = fopen(at(file).c_str(), "wb");
        if (f == nullptr)
            return false;
        const bool written = fwrite(text.data(), 1, text.size(), f) == text.size();
        return fclose(f) == 0 && written;
    }

  private:
    std::string dir_;
};

}  // namespace qv_fuzz
