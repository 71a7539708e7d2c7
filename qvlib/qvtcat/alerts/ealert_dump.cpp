// Dump split: key each line by its user, sort, cut into parts of whole users.
#include "qvtcat/alerts/ealert_dump.h"

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "qvstd/d_string.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "qvstd/temp_files.h"
#include "zade/tsort.h"

namespace {

// Turns the dump into keyed lines, sorts them so that one user's lines are adjacent, and copies
// them into numbered parts that change only where the key changes. split_dbdump runs these steps
// in order, each one reading a file the step before has finished and closed. The keyed and the
// sorted file live in a private directory, which goes when split_dbdump returns, after success or
// failure. The first failing step ends the run.
constexpr uint64_t SORT_CHUNK = 10000000;

// The key ends at a double quote, which no key holds: the lines of one user then stay
// together after the sort and the key splits off exactly, whatever the id contains.
constexpr char KEY_END = '"';

// Owns one d_string for a scope; its s is handed to calls that fill in a path. Not to be copied: a
// copy would hold the same pointer and free it twice.
struct d_string_holder {
    d_string *s = init_d_string(256);
    ~d_string_holder() { free_d_string(s); }
};

// The private work directory goes whatever happens.
struct work_dir {
    // A member is destroyed after the destructor's body has run, so the directory's name is still
    // readable when the directory is removed.
    d_string_holder name;
    // Stays false until qv_tempdir has succeeded, so that an early return does not try to remove a
    // directory that was never made.
    bool made = false;
    ~work_dir()
    {
        if (made)
            qv_remove_tempdir(name.s->buff);
    }
};

bool close_checked(FILE *f, const char *path)
{
    // The error flag has to be read before fclose, which ends the stream. In the next line fclose
    // stands left of && so that it runs even when ok is already false.
    bool ok = std::ferror(f) == 0;
    ok = std::fclose(f) == 0 && ok;
    if (!ok)
        QV_RAISE(0, "Write error on %s", path);
    return ok;
}

// Step 1: "key\"line" for every line naming a user.
bool write_keyed(FILE *in, FILE *keyed, const char *keyed_path)
{
    line_reader lines(in);
    while (lines.next()) {
        const char *text = lines.text();
        // A line with a NUL byte inside would be cut short by the string calls below, so it is
        // left out, as an empty one is.
        if (lines.size() == 0 || std::strlen(text) != lines.size())
            continue;
        const char *id = std::strstr(text, "STRINGID=");
        if (id == nullptr)
            continue;
        // Steps over the 9 characters of "STRINGID=" and an opening quote. The id then runs to the
        // next quote, or to the line's end when there is none: STRINGID="u7" gives the key u7, and
        // the keyed line starts with u7" followed by the whole original line.
        id += 9;
        if (*id == '"')
            id++;
        const char *end = std::strchr(id, '"');
        size_t n = end == nullptr ? std::strlen(id) : static_cast<size_t>(end - id);
        std::fwrite(id, 1, n, keyed);
        std::fputc(KEY_END, keyed);
        std::fputs(text, keyed);
        std::fputc('\n', keyed);
    }
    // The writes above are not tested one by one: a stream keeps its error flag, so a failure in
    // any of them shows here.
    return close_checked(keyed, keyed_path);
}

// Holds the one part being written. The list stream and the directory string are borrowed and must
// outlive the writer. A part still open at destruction is closed but not listed, so after a
// failure the list names finished parts only.
class part_writer {
  public:
    part_writer(FILE *list, const char *dir) : list_(list), dir_(dir != nullptr && *dir != '\0' ? dir : ".") {}
    ~part_writer()
    {
        if (file_ != nullptr)
            std::fclose(file_);
    }
    bool open_next()
    {
        if (file_ != nullptr && !close_current())
            return false;
        // The number advances at each attempt to open, giving db.part0, db.part1 and so on.
        std::string base = "db.part" + std::to_string(number_++);
        d_string_holder path;
        file_ = qv_fopen_in(dir_, base.c_str(), path.s, "wb");
        if (file_ == nullptr) {
            QV_RAISE(0, "Unable to open %s for writing.", path.s->buff);
            return false;
        }
        // An old part of another mode is truncated, not recreated: make it owner-only too.
        fchmod(fileno(file_), S_IRUSR | S_IWUSR);
        // A copy, since the holder frees its string on return while close_current still needs the
        // path.
        path_ = path.s->buff;
        return true;
    }
    bool write(const char *line)
    {
        std::fputs(line, file_);
        std::fputc('\n', file_);
        return std::ferror(file_) == 0;
    }
    bool close_current()
    {
        FILE *f = file_;
        // Cleared before the close, whose outcome does not matter here: after fclose the
        // destructor must not close the same stream again.
        file_ = nullptr;
        if (!close_checked(f, path_.c_str()))
            return false;
        std::fprintf(list_, "%s\n", path_.c_str());
        return std::ferror(list_) == 0;
    }

  private:
    FILE *list_;
    const char *dir_;
    FILE *file_ = nullptr;
    int number_ = 0;
    std::string path_;
};

// Step 3: every part takes users_per_part whole users, the first one too.
bool write_parts(FILE *sorted, FILE *output_list, int32_t users_per_part, const char *parts_dir)
{
    part_writer parts(output_list, parts_dir);
    // Opened before any line is read, so a dump without usable lines still gives one empty, listed
    // part.
    if (!parts.open_next())
        return false;
    std::string previous;
    int32_t users = 0;
    // An empty key equals the initial empty previous; without this flag a first user with an empty
    // id would not be counted.
    bool first_key = true;
    line_reader lines(sorted);
    while (lines.next()) {
        const char *text = lines.text();
        if (lines.size() == 0)
            continue;
        const char *end = std::strchr(text, KEY_END);
        // The search begins after the key, so an "EA_" in the leading key does not count. The part
        // receives the line from "EA_" on; whatever stood before it is dropped.
        const char *line = end == nullptr ? nullptr : std::strstr(end + 1, "EA_");
        // Skipped before the key is compared, so that a user with no usable line takes no place in
        // a part.
        if (line == nullptr)
            continue;
        size_t n = static_cast<size_t>(end - text);
        if (first_key || previous.size() != n || previous.compare(0, n, text, n) != 0) {
            first_key = false;
            previous.assign(text, n);
            // Tested only when the key changes and before the new user's first line is written,
            // which keeps users whole. With 2 users per part and the keys c, b, b, a, the first
            // part gets c, b, b; at a users is 2, so a opens the next part and users becomes 1.
            if (users == users_per_part) {
                if (!parts.open_next())
                    return false;
                users = 0;
            }
            users++;
        }
        if (!parts.write(line)) {
            QV_RAISE(0, "Write error on a dump part");
            return false;
        }
    }
    return parts.close_current();
}

}   // namespace

int split_dbdump(FILE *output_list, const char *dump_file, int32_t users_per_part, const char *parts_dir)
{
    if (QV_FAILED(output_list != nullptr) || QV_FAILED(dump_file != nullptr))
        return 0;
    if (users_per_part < 1) {
        QV_RAISE(0, "Incorrect number of users per part: %d", users_per_part);
        return 0;
    }
    FILE *in = std::fopen(dump_file, "rb");
    if (in == nullptr) {
        QV_RAISE(0, "Unable to open %s", dump_file);
        return 0;
    }
    work_dir dir;
    if (qv_tempdir(dir.name.s) == nullptr || dir.name.s->length == 0) {
        std::fclose(in);
        QV_RAISE(0, "Unable to open %s", "a private work directory");
        return 0;
    }
    dir.made = true;
    d_string_holder keyed_path, sorted_path;
    FILE *keyed = qv_fopen_new_in(dir.name.s->buff, "db_temp", keyed_path.s);
    if (keyed == nullptr) {
        std::fclose(in);
        QV_RAISE(0, "Unable to open %s for writing.", "db_temp");
        return 0;
    }
    bool ok = write_keyed(in, keyed, keyed_path.s->buff);
    std::fclose(in);
    if (!ok)
        return 0;
    // The sorted file is made owner-only before the sort fills it.
    FILE *made = qv_fopen_new_in(dir.name.s->buff, "db_temp_sorted", sorted_path.s);
    // Only the file's creation matters here; the stream is closed at once because the sort is
    // given the path.
    if (made == nullptr || std::fclose(made) != 0) {
        QV_RAISE(0, "Unable to open %s for writing.", "db_temp_sorted");
        return 0;
    }
    if (t_sort_in(dir.name.s->buff, keyed_path.s->buff, sorted_path.s->buff, TSORT_MODE_BYTES, 1, 0, SORT_CHUNK) ==
        TSORT_FAILED) {
        QV_RAISE(0, "Unable to sort %s", dump_file);
        return 0;
    }
    FILE *sorted = qv_fopen_in(dir.name.s->buff, "db_temp_sorted", nullptr, "rb");
    if (sorted == nullptr) {
        QV_RAISE(0, "Unable to open %s", "db_temp_sorted");
        return 0;
    }
    // A failure in this step leaves the parts already closed on disk and in the list.
    ok = write_parts(sorted, output_list, users_per_part, parts_dir);
    std::fclose(sorted);
    return ok ? 1 : 0;
}
