// Index prefixes named by a peer, made paths only under the configured index root.
#include "qvix/index/rux_index_prefix.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "qvmemd/mem.h"
#include "qvstd/dir_beneath.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

namespace {

// The reason the prefix is refused, or null when it is fine.
const char *prefix_fault(const char *prefix)
{
    // The empty prefix is sorted out first, so the component loop below always starts on at least
    // one character.
    if (*prefix == '\0')
        return "empty";
    if (*prefix == '/')
        return "absolute";
    if (std::strlen(prefix) > RUX_INDEX_PREFIX_MAX)
        return "too long";
    // Takes one component per turn, up to the next slash or the end. For "a/b" it checks "a", then
    // "b", and returns null after "b" because no slash follows.
    for (const char *p = prefix;;) {
        const char *end = std::strchr(p, '/');
        const size_t length = end == nullptr ? std::strlen(p) : static_cast<size_t>(end - p);
        // Catches a doubled slash and a trailing one: in "a/" the second turn starts at the
        // terminating null and finds length 0.
        if (length == 0)
            return "an empty component";
        // Only the whole components "." and ".." are refused; names such as ".a" or "..." pass.
        if ((length == 1 && p[0] == '.') || (length == 2 && p[0] == '.' && p[1] == '.'))
            return "a dot component";
        for (size_t i = 0; i < length; i++) {
            // Without the cast, bytes from 0x80 up would be negative where char is signed and fall
            // under the c < 0x20 test, refusing every UTF-8 name.
            const auto c = static_cast<unsigned char>(p[i]);
            if (c == '\\' || c < 0x20 || c == 0x7f)
                return "a forbidden character";
        }
        if (end == nullptr)
            return nullptr;
        p = end + 1;
    }
}

}  // namespace

// Works on the text alone and touches no file. out is emptied before the checks, so after a 0 it
// never holds a partly joined path. Returns 1 with root, one slash and prefix in out.
int resolve_index_prefix_rux_builder_server(d_string *out, const char *root, const char *prefix)
{
    if (out == nullptr)
        return 0;
    strcpy_d_string(out, "");
    if (root == nullptr || root[0] != '/') {
        QV_RAISE(QV_ERR_ERROR, "no absolute index root configured");
        return 0;
    }
    if (prefix == nullptr)
        prefix = "";
    if (const char *fault = prefix_fault(prefix)) {
        QV_RAISE(QV_ERR_ERROR, "index prefix refused (%s): %.100s", fault, prefix);
        return 0;
    }
    // Trailing slashes of the root are dropped so that exactly one separates it from the prefix:
    // "/data//" is cut from 7 to 5 characters and "a" gives "/data/a". The root "/" keeps its
    // single character and gets no further slash, giving "/a".
    size_t root_length = std::strlen(root);
    while (root_length > 1 && root[root_length - 1] == '/')
        root_length--;
    const bool ok = ncpy_d_string(out, root, root_length) && (root_length == 1 || fast_strcat_d_string(out, "/")) &&
                    fast_strcat_d_string(out, prefix);
    if (!ok) {
        strcpy_d_string(out, "");
        return 0;
    }
    return 1;
}

// ---------------------------------------------------------------- places
namespace {

// The directory part of prefix ("" when it has none) and its last component.
void split_prefix(const char *prefix, std::string *directory, std::string *base)
{
    // "a/b/news" splits into "a/b" and "news", and "news" into "" and "news". A prefix ending in a
    // slash leaves base empty, which open_rux_index_place refuses.
    const char *slash = std::strrchr(prefix, '/');
    *directory = slash == nullptr ? std::string() : std::string(prefix, static_cast<size_t>(slash - prefix));
    *base = slash == nullptr ? std::string(prefix) : std::string(slash + 1);
}

// The root directory ("" is the working directory), and the directory part of prefix.
int open_root(const char *root, const char *prefix, std::string *directory, std::string *base)
{
    split_prefix(prefix, directory, base);
    // Both parts are filled in before the open, whose descriptor the caller must close.
    // O_DIRECTORY makes the open fail when root is not a directory.
    return open(*root != '\0' ? root : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Whether a name of the index in dir ("<base>." and more) is a symbolic link.
bool has_linked_name(int dir, const std::string &base)
{
    // closedir also closes the descriptor given to fdopendir. Listing through a duplicate keeps
    // dir open for the caller.
    const int listing = dup(dir);
    DIR *d = listing >= 0 ? fdopendir(listing) : nullptr;
    if (d == nullptr) {
        if (listing >= 0)
            close(listing);
        return true;   // cannot be looked at: not trusted
    }
    rewinddir(d);   // the copy shares the position of every earlier reading of dir
    bool linked = false;
    while (const dirent *entry = readdir(d)) {
        // For the base "news" this looks at "news.idx" but not at "news2.idx". Equality over
        // base.size() characters proves the entry is at least that long, so reading the character
        // after them stays within the name. Any nonzero answer of is_link_at counts as a link.
        if (std::strncmp(entry->d_name, base.c_str(), base.size()) == 0 && entry->d_name[base.size()] == '.' &&
            is_link_at(dir, entry->d_name) != 0)
            linked = true;
    }
    closedir(d);
    return linked;
}

}  // namespace

rux_index_place *init_rux_index_place()
{
    auto *place = static_cast<rux_index_place *>(qv_alloc0(sizeof(rux_index_place)));
    if (place == nullptr)
        return nullptr;
    place->name = init_d_string(256);
    place->files = init_d_string(256);
    // The zeroed block would otherwise hold descriptor 0, a valid one. This must be set before the
    // check below, because free_rux_index_place closes every dir that is not negative.
    place->dir = -1;
    if (place->name == nullptr || place->files == nullptr) {
        free_rux_index_place(place);
        return nullptr;
    }
    return place;
}

// Leaves the place empty but reusable, with its two strings still allocated. It also forgets how
// many directories were made, so unmake_rux_index_place has to run before this, or it finds
// nothing to remove.
void close_rux_index_place(rux_index_place *place)
{
    if (place == nullptr)
        return;
    if (place->dir >= 0)
        close(place->dir);
    place->dir = -1;
    place->made = 0;
    if (place->name != nullptr)
        clear_d_string(place->name);
    if (place->files != nullptr)
        clear_d_string(place->files);
}

void free_rux_index_place(rux_index_place *place)
{
    if (place == nullptr)
        return;
    close_rux_index_place(place);
    free_d_string(place->name);
    free_d_string(place->files);
    qv_free(place);
}

// Any earlier use of the place is closed first. Returns 1 with the directory held open, or 0 with
// the place closed and errno telling why; open_checked_rux_index_place builds its answer from that
// errno.
int open_rux_index_place(rux_index_place *place, const char *root, const char *prefix, int create)
{
    close_rux_index_place(place);
    if (root == nullptr || prefix == nullptr || *prefix == '\0') {
        errno = EINVAL;
        return 0;
    }
    std::string directory, base;
    const int root_fd = open_root(root, prefix, &directory, &base);
    if (root_fd < 0)
        return 0;
    int32_t made = 0;
    const int dir = base.empty() ? -1 : open_dir_beneath(root_fd, directory.c_str(), create, 0700, &made);
    // Saved before close(root_fd), which may change errno. An empty base never reached
    // open_dir_beneath, so it gets EINVAL.
    const int error = base.empty() ? EINVAL : errno;
    close(root_fd);
    if (dir < 0) {
        errno = error;
        return 0;
    }
    // From here the place owns the descriptor, and the failure paths below release it through
    // close_rux_index_place.
    place->dir = dir;
    place->made = made;
    const size_t root_length = std::strlen(root);
    const bool slash = root_length > 0 && root[root_length - 1] != '/';
    char pinned[QV_PINNED_PATH_SIZE];
    // name is the readable path: root "/srv" and prefix "a/news" give "/srv/a/news", while an
    // empty root gives the prefix alone. files is built from the pinned path of the open directory
    // plus base, and falls back to name when there is no pinned path.
    bool ok = (root_length == 0 ? strcpy_d_string(place->name, prefix)
                                : strcpy_d_string(place->name, root) && (!slash || fast_strcat_d_string(place->name, "/")) &&
                                      fast_strcat_d_string(place->name, prefix)) != 0;
    if (ok && pinned_path_of_dir(dir, pinned) != 0)
        ok = strcpy_d_string(place->files, pinned) && fast_strcat_d_string(place->files, "/") &&
             fast_strcat_d_string(place->files, base.c_str());
    else if (ok)
        ok = strcpy_d_string(place->files, get_buff_d_string(place->name)) != 0;
    if (!ok) {
        // Closing comes before setting errno, since the close could overwrite it.
        close_rux_index_place(place);
        errno = ENOMEM;
        return 0;
    }
    if (has_linked_name(dir, base)) {
        close_rux_index_place(place);
        errno = ELOOP;
        return 0;
    }
    return 1;
}

// Returns 1 when open, 0 when refused or failed, and -1 when the directory does not exist and
// create is 0. The -1 raises nothing, so a caller can treat an absent index as an ordinary answer.
int open_checked_rux_index_place(rux_index_place *place, const char *root, const char *prefix, int create)
{
    // The joined path is thrown away; the call is made for its checks on root and prefix, which
    // raise their own errors.
    d_string *checked = init_d_string(256);
    const int lexical = checked != nullptr ? resolve_index_prefix_rux_builder_server(checked, root, prefix) : 0;
    free_d_string(checked);
    if (lexical == 0)
        return 0;
    if (open_rux_index_place(place, root, prefix, create) == 1)
        return 1;
    if (errno == ENOENT && create == 0)
        return -1;
    if (errno == ELOOP)
        QV_RAISE(QV_ERR_ERROR, "the index %.100s is reached through a symbolic link: refused", prefix);
    else
        QV_RAISE(QV_ERR_ERROR, "can't open the directory of the index %.100s: %s", prefix, std::strerror(errno));
    return 0;
}

// root and prefix must be those the place was opened with, because the directory part is worked
// out from them again. Returns 1 at once when the open made no directory.
int unmake_rux_index_place(rux_index_place *place, const char *root, const char *prefix)
{
    if (place == nullptr || place->made == 0 || root == nullptr || prefix == nullptr)
        return 1;
    std::string directory, base;
    const int root_fd = open_root(root, prefix, &directory, &base);
    if (root_fd < 0)
        return 0;
    const int removed = remove_made_dirs_beneath(root_fd, directory.c_str(), place->made);
    close(root_fd);
    // The count is cleared only after a full success, so a repeated call does nothing then, while
    // after any other result it is kept.
    if (removed == 1)
        place->made = 0;
    return removed;
}
