// vxboot: the search reads the places in a fixed order and builds VX_PATHLIST for the
// kernel; only the C library and the dynamic loader are used, never the system's
// allocator (the kernel is not there yet to route it).
#include "qvhost/vxboot.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qvhost/skprim.h"
#include "qvstd/qv_diag.h"

extern "C" {
// Finds the kernel image on disk, loads it and hands control to its entry. vxBoot calls vxBootOpt,
// which lets bk_find_vx turn arguments, variables and an optional definition library into an image
// name and a directory list; search_list then checks the directories in order and load_candidate
// opens the first image that passes. The entry gets vxboot_handle_manager to register the kernel
// in Exported_VXHandle, and vxDestroy passes it again for the release before it unloads the
// library. The environment, the boot info and boot_message are shared by all boots, so what one
// leaves there lasts only until the next.
__attribute__((visibility("default"))) vx_kernel *Exported_VXHandle = nullptr;
__attribute__((visibility("default"))) const char *vxInstall = nullptr;
}

namespace {

// What stood in Exported_VXHandle before the first registration; one handle is kept, however many
// kernels register.
vx_kernel *previous_handle = nullptr;
int32_t handle_uses = 0;
char boot_message[VX_BOOT_MESSAGE_CAPACITY];

// Patchable areas: an installer rewrites the bytes behind the markers in the program file.
// The character after the marker is the flag ('0': nothing patched).
constexpr char kInstallMarker[] = "Install_VXPATH=";
constexpr char kOptionsMarker[] = "VX_Default_Options=";
// The array is much longer than its text, so a longer path list fits in place. The used attribute
// makes the compiler keep it in the program file.
__attribute__((used)) char install_area[1001] = "Install_VXPATH=0/usr/lib/qvlib/vx:/usr/local/lib/qvlib/vx";
__attribute__((used)) char options_area[512] = "VX_Default_Options=0";

// secure_getenv answers null in a program running with raised rights, such as a setuid one.
// Variables then count as unset, including those a -set argument has just written.
const char *env(const char *name)
{
    return secure_getenv(name);
}

bool verbose()
{
    return env(VX_BOOT_VERBOSE_VARIABLE) != nullptr;
}

// format has to hold one %s, which takes text.
void note(const char *format, const char *text)
{
    if (verbose()) {
        qv_diag(QV_DIAG_OUTPUT, format, text);
        qv_diag_flush();
    }
}

void set_message(vx_boot_info *info, const char *format, ...)
{
    if (info->message == nullptr)
        return;
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(info->message, VX_BOOT_MESSAGE_CAPACITY, format, args);
    va_end(args);
    // vsnprintf answers the length the whole text would have had, so the stored length is held to
    // what fits before the closing zero.
    info->message_length = n < 0 ? 0 : std::min(n, VX_BOOT_MESSAGE_CAPACITY - 1);
}

char *copy(const char *text)
{
    return strdup(text == nullptr ? "" : text);
}

// Frees the old text before it copies the new one, so text must not point into *slot. Null is
// stored as an empty text.
void replace(char **slot, const char *text)
{
    free(*slot);
    *slot = copy(text);
}

// A new string slot in vx_boot_options has to be added here and to the loop at the start of
// bk_find_vx. Slots still null from calloc do no harm, since free ignores null.
void free_options(vx_boot_options *o)
{
    if (o == nullptr)
        return;
    for (char *s : {o->program, o->pre_vxpath, o->install_path, o->cmdline_vxpath, o->vxpath, o->post_vxpath,
                    o->default_options, o->definition_root, o->root})
        free(s);
    free(o);
}

bool empty(const char *text)
{
    return text == nullptr || text[0] == '\0';
}

bool is_directory(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Root from MOXV9_OPTIONS: "-set"/"-SET", blanks, "moxroot"/"MOXROOT", blanks, the value.
std::string root_from_options(const char *options)
{
    // The last complete setting wins. In "-x 1 -set\t moxroot /r1 -y" the match at index 5 moves i
    // to 10, the blank to 11, the name with its blank to 19, and the value ends before index 22:
    // "/r1".
    std::string root;
    if (empty(options))
        return root;
    const size_t n = strlen(options);
    size_t i = 0;
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (i < n) {
        if (n - i >= 5 && (strncmp(options + i, "-set", 4) == 0 || strncmp(options + i, "-SET", 4) == 0) &&
            blank(options[i + 4])) {
            i += 5;
            while (i < n && blank(options[i]))
                i++;
            if (n - i >= 8 && (strncmp(options + i, "moxroot", 7) == 0 || strncmp(options + i, "MOXROOT", 7) == 0) &&
                blank(options[i + 7])) {
                i += 8;
                while (i < n && blank(options[i]))
                    i++;
                const size_t start = i;
                while (i < n && !blank(options[i]))
                    i++;
                root.assign(options + start, i - start);
            }
            // i stands on the word after -set, which is looked at afresh, so in "-set -set moxroot
            // /r" the second -set still counts.
            continue;
        }
        i++;
    }
    return root;
}

// Loads the candidate: 1 found (entry and library stored), 0 with the message set.
int load_candidate(vx_boot_info *info, const std::string &path)
{
    void *library = dlopen(path.c_str(), RTLD_LAZY);
    if (library == nullptr) {
        // Read before another loader call can replace the text.
        const char *error = dlerror();
        set_message(info, " Cannot dlopen [%s] : [%s]\n", info->image_name, error == nullptr ? "" : error);
        return 0;
    }
    auto entry = reinterpret_cast<vx_boot_entry>(dlsym(library, "vxBoot6"));
    if (entry == nullptr) {
        dlclose(library);
        set_message(info, " 'vxBoot'  Entry point missing : [%s]\n", info->image_name);
        return 0;
    }
    if (env("WHICHVX") != nullptr) {
        qv_diag(QV_DIAG_OUTPUT, "VX: [%s]\n", path.c_str());
        qv_diag_flush();
    }
    // Stored only when both steps worked. From here the library stays open until vxBootOpt unloads
    // it after a failed entry or vxDestroy does.
    info->entry = entry;
    info->library = library;
    return 1;
}

// Tries each allowed directory of a ':' list: 1 found, 0 loading failed (message set),
// -1 when no directory holds the image.
int search_list(vx_boot_info *info, const char *list)
{
    std::string rest = list == nullptr ? "" : list;
    size_t start = 0;
    // Running while start <= size covers the text after the last ':' and lets an empty list end
    // after one empty part. "/a::/b" gives "/a", "" and "/b"; the empty part is skipped and not
    // taken as the current directory.
    while (start <= rest.size()) {
        size_t end = rest.find(':', start);
        if (end == std::string::npos)
            end = rest.size();
        const std::string dir = rest.substr(start, end - start);
        start = end + 1;
        if (dir.empty())
            continue;
        char why[256];
        if (vx_boot_dir_allowed(dir.c_str(), why, sizeof why) == 0) {
            note("NOTE: SKIPPED [%s]\n", why);
            continue;
        }
        const std::string candidate = dir + "/" + info->image_name;
        struct stat st;
        // stat follows links, so the owner and mode tested below are those of the file a link
        // leads to.
        if (stat(candidate.c_str(), &st) != 0)
            continue;
        // The image has to be a regular file of root or the effective user that neither group nor
        // others may write. One that is not is passed over, and the search goes on.
        if (!S_ISREG(st.st_mode) || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0 ||
            (st.st_uid != 0 && st.st_uid != geteuid())) {
            note("NOTE: SKIPPED [%s] writable by others\n", candidate.c_str());
            continue;
        }
        // The first image that passes decides: when it fails to load, the answer is 0 and no later
        // directory is tried.
        return load_candidate(info, candidate);
    }
    return -1;
}

}   // namespace

// Names match exactly, case included: -set vxpath fills CMDLINE_VXPATH and adds a part to the
// list, while -set VXPATH overwrites the variable VXPATH. vxopt and vxphat share one variable, so
// the later argument wins. moxroot is not listed because bk_find_vx reads it itself. The null pair
// ends the table.
const vx_env_pair vx_startup_env_table[] = {
    {"vxopt", "VX_CMDLINE_OPTIONS"}, {"VXPHAT", "VXPHAT"},    {"vxphat", "VX_CMDLINE_OPTIONS"},
    {"VX_OPTIONS", "VX_OPTIONS"},    {"vx_options", "VX_OPTIONS"}, {"VXPATH", "VXPATH"},
    {"vxpath", "CMDLINE_VXPATH"},    {"vxconfig", "VXCONFIG"}, {"elslog", "ELSLOG"},
    {"ELSLOG", "ELSLOG"},            {"ELSDEBUG", "ELSDEBUG"}, {"elsopt", "ELSOPT"},
    {"ELSOPT", "ELSOPT"},            {"elsdebug", "ELSDEBUG"}, {"WHICHVX", "WHICHVX"},
    {"whichvx", "WHICHVX"},          {"VXDEBUG", "VXDEBUG"},   {"vxdebug", "VXDEBUG"},
    {"VXMKNAME", "VXMKNAME"},        {"vxmkname", "VXMKNAME"}, {nullptr, nullptr},
};

// Values that belong to one boot. bk_find_vx clears them first, so the arguments of an earlier
// boot do not reach this one; other variables set by -set stay for the life of the process.
const vx_env_pair vx_startup_clear_env_table[] = {
    {"VX_CMDLINE_OPTIONS", "VX_CMDLINE_OPTIONS"},
    {"CMDLINE_VXPATH", "CMDLINE_VXPATH"},
    {"VX_Default_Options", "VX_Default_Options"},
    {nullptr, nullptr},
};

// sizeof counts the marker's closing zero, so 16 - 1 = 15 skips the marker, and the text answered
// starts with the flag character. The caller has to drop that flag.
const char *vx_get_install_vxpath()
{
    return install_area + sizeof kInstallMarker - 1;
}

const char *vx_get_default_options()
{
    return options_area + sizeof kOptionsMarker - 1;
}

// Keeps the pointer and makes no copy, so text has to live as long as vxInstall is read.
void setinstallpath(const char *text)
{
    vxInstall = text;
}

// A null value leaves the variable present but empty; bkunset_env is the way to remove one.
void bkset_env(const char *name, const char *value)
{
    // setenv keeps its own copy: the environment owns it, as the kernel expects.
    setenv(name, value == nullptr ? "" : value, 1);
}

void bkunset_env(const char *name)
{
    unsetenv(name);
}

void bk_unload_vx(void *library)
{
    if (library != nullptr)
        dlclose(library);
}

// Null leaves the variable as it is, where bkset_env would store an empty text.
void bk_initialize_default_options(const char *text)
{
    if (text != nullptr)
        bkset_env("VX_Default_Options", text);
}

void bk_clear_option_environment(const vx_env_pair *table)
{
    for (; table->variable != nullptr; table++)
        bkunset_env(table->variable);
}

// Copies known "-set name value" arguments and "-rtrace value" into the environment. argv itself
// is not changed, so the kernel's entry still gets every word.
void bk_initialize_option_environment(int argc, char **argv, const vx_env_pair *table)
{
    if (argv == nullptr)
        return;
    for (int i = 0; i < argc; i++) {
        if (argv[i] == nullptr)
            continue;
        if (strcmp(argv[i], "-set") == 0 && i + 1 < argc) {
            const char *name = argv[i + 1];
            const vx_env_pair *pair = table;
            while (pair->option != nullptr && strcmp(pair->option, name) != 0)
                pair++;
            if (pair->option == nullptr) {
                i++;   // an unknown name is passed over alone
                continue;
            }
            // A known name at the very end has no value and sets nothing.
            if (i + 2 < argc)
                bkset_env(pair->variable, argv[i + 2]);
            // Steps over the name and the value, so a value spelled "-set" is not read as an
            // option.
            i += 2;
        } else if (strcmp(argv[i], "-rtrace") == 0 && i + 1 < argc) {
            bkset_env("VX_RTRACE_ON", argv[i + 1]);
            i++;
        }
    }
}

// The name is joined to a directory that has been checked, and a slash, "." or ".." could lead out
// of it.
int vx_boot_name_allowed(const char *name)
{
    return !empty(name) && strchr(name, '/') == nullptr && strcmp(name, ".") != 0 && strcmp(name, "..") != 0 ? 1
                                                                                                           : 0;
}

// Answers 1 or 0 and, when why has room, writes "path: reason" cut to why_size. The checks on the
// text come first; then walk climbs from the directory up to "/", with stat on each level.
int vx_boot_dir_allowed(const char *directory, char *why, uint32_t why_size)
{
    auto refuse = [&](const char *reason) {
        if (why != nullptr && why_size != 0)
            snprintf(why, why_size, "%s: %s", directory == nullptr ? "(null)" : directory, reason);
        return 0;
    };
    if (empty(directory))
        return refuse("empty directory");
    if (directory[0] != '/')
        return refuse("not an absolute path");
    const std::string path = directory;
    // The loop ends at start == size, so one closing slash passes: "/usr/" gives just "usr".
    // "/usr//lib" gives an empty part at index 5 and is refused.
    for (size_t start = 1; start < path.size();) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part.empty() && end != path.size())
            return refuse("empty path component");
        if (part == "." || part == "..")
            return refuse("dot path component");
        start = end + 1;
    }
    // The directory and every one above it: none may let another user put a file in its
    // place. A sticky directory (such as /tmp) lets only an entry's owner replace it.
    std::string walk = path;
    while (walk.size() > 1 && walk.back() == '/')
        walk.pop_back();
    bool first = true;
    for (;;) {
        struct stat st;
        if (stat(walk.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return refuse(first ? "not a directory" : "a parent is not a directory");
        // An owner can change the mode at will, so a directory of another user is refused whatever
        // its mode says.
        if (st.st_uid != 0 && st.st_uid != geteuid())
            return refuse("owned by another user");
        const bool writable = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
        // With the usual mode 1777, "/tmp" itself is refused, while "/tmp/d" with mode 0755 gets
        // past /tmp as a parent.
        if (writable && (first || (st.st_mode & S_ISVTX) == 0))
            return refuse("writable by group or others");
        if (walk == "/")
            break;
        const size_t slash = walk.rfind('/');
        // "/usr/lib" has its last slash at 4 and becomes "/usr"; that one has it at 0 and becomes
        // "/", the last level checked.
        walk = slash == 0 ? "/" : walk.substr(0, slash);
        first = false;
    }
    return 1;
}

// Registers a kernel, or releases one registration when kernel is null. This is a count and not a
// stack: after registering a and then b, the first release leaves b in place and the second puts
// back the handle from before a. A release at count 0 changes nothing.
int vxboot_handle_manager(vx_kernel *kernel)
{
    if (kernel != nullptr) {
        if (handle_uses == 0)
            previous_handle = Exported_VXHandle;
        handle_uses++;
        Exported_VXHandle = kernel;
    } else if (handle_uses > 0) {
        handle_uses--;
        if (handle_uses == 0)
            Exported_VXHandle = previous_handle;
    }
    return 0;
}

// Answers 1 when a definition library was read and its three texts stored, or 0 with options
// untouched. The data name is tried before the library name.
int sk_get_boot_info(const char *directory, vx_boot_options *options)
{
    if (empty(directory) || options == nullptr)
        return 0;
    if (vx_boot_dir_allowed(directory, nullptr, 0) == 0)
        return 0;   // a definition library is code: same rule as the kernel image
    std::string path = std::string(directory) + "/" + VX_DEFINITION_DATA_NAME;
    if (access(path.c_str(), F_OK) != 0) {
        path = std::string(directory) + "/" + VX_DEFINITION_LIBRARY_NAME;
        if (access(path.c_str(), F_OK) != 0)
            return 0;
    }
    void *library = dlopen(path.c_str(), RTLD_LAZY);
    if (library == nullptr)
        return 0;
    using text_entry = const char *(*)();
    // The text lives in the library, so it is copied into a string before dlclose. A symbol that
    // is absent or answers null gives an empty text.
    auto text_of = [&](const char *symbol) {
        auto entry = reinterpret_cast<text_entry>(dlsym(library, symbol));
        const char *text = entry == nullptr ? nullptr : entry();
        return std::string(text == nullptr ? "" : text);
    };
    std::string install = text_of("vx_get_install_vxpath");
    std::string defaults = text_of("vx_get_default_options");
    std::string root = text_of("vx_hamoxrt");
    dlclose(library);
    // A leading '0' is the flag and not part of the text, so it is dropped and noted in *flag. The
    // slot is overwritten in either case, so an install path taken from a root folder gives way to
    // the library's.
    auto take = [](std::string &text, char **slot, int32_t *flag) {
        if (!text.empty() && text[0] == '0') {
            text.erase(0, 1);
            *flag = 1;
        }
        replace(slot, text.c_str());
    };
    take(install, &options->install_path, &options->install_flag);
    take(defaults, &options->default_options, &options->options_flag);
    take(root, &options->definition_root, &options->root_flag);
    if (verbose()) {
        qv_diag(QV_DIAG_OUTPUT, "%s\n", path.c_str());
        qv_diag(QV_DIAG_OUTPUT, "NOTE:       Install       [%s] \n", options->install_path);
        qv_diag(QV_DIAG_OUTPUT, "NOTE:       Options       [%s] \n", options->default_options);
        qv_diag(QV_DIAG_OUTPUT, "NOTE:       MOXTROOT      [%s] \n", options->definition_root);
        qv_diag_flush();
    }
    return 1;
}

// Answers 1 with entry and library stored in info, or 0 with a message set. The order counts:
// clear the variables, settle the defaults, let the arguments write variables, and only then read
// them. Changes to the environment stay even when the search fails.
int bk_find_vx(int argc, char **argv, vx_boot_info *info)
{
    set_message(info, "%s", "");
    bk_clear_option_environment(vx_startup_clear_env_table);
    // No client-image service on this platform: images are found on disk only.
    vx_boot_options *o = info->options;
    for (char **slot : {&o->program, &o->pre_vxpath, &o->install_path, &o->cmdline_vxpath, &o->vxpath,
                        &o->post_vxpath, &o->default_options, &o->definition_root, &o->root})
        replace(slot, "");
    o->install_flag = o->options_flag = o->root_flag = 0;

    const char *defaults = vx_get_default_options();
    // Without arguments neither MOXV9_OPTIONS nor a definition library is looked at.
    if (argv != nullptr && argc > 0) {
        replace(&o->program, argv[0]);
        std::string root = root_from_options(env("MOXV9_OPTIONS"));
        // i + 2 < argc makes sure that a value follows. The last setting wins, and it beats the
        // root from MOXV9_OPTIONS.
        for (int i = 0; i + 2 < argc; i++)
            if (argv[i] != nullptr && strcmp(argv[i], "-set") == 0 && argv[i + 1] != nullptr &&
                (strcmp(argv[i + 1], "moxroot") == 0 || strcmp(argv[i + 1], "MOXROOT") == 0) && argv[i + 2] != nullptr)
                root = argv[i + 2];
        if (!root.empty()) {
            replace(&o->root, root.c_str());
            // A root without moxexe leaves the install path alone but still becomes MOXROOT
            // further down.
            if (is_directory(root + "/moxexe")) {
                replace(&o->install_path, (root + "/moxexe:" + root + "/utilities/bin").c_str());
                note("NOTE: ALT MOXROOT [%s]\n", root.c_str());
            } else {
                note("NOTE: ALT MOXROOT [%s] Not Valid\n", root.c_str());
            }
        }
        const std::string program = argv[0] == nullptr ? "" : argv[0];
        const size_t slash = program.rfind('/');
        // A program named without a slash gives ".", which sk_get_boot_info refuses as not
        // absolute; the root, if there is one, is tried next.
        const std::string program_dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : program.substr(0, slash));
        if (sk_get_boot_info(program_dir.c_str(), o) == 0 && !root.empty())
            sk_get_boot_info(root.c_str(), o);
        if (!empty(o->default_options))
            defaults = o->default_options;
    }
    if (defaults[0] == '0' || defaults[0] == '1')
        defaults++;
    bk_initialize_default_options(defaults);
    // Has to run before the variables are read below: -set vxmkname, vxdebug and vxpath take
    // effect only through what is written here.
    bk_initialize_option_environment(argc, argv, vx_startup_env_table);

    // The built-in list is the last resort, used when neither a root nor a definition library gave
    // a path.
    if (empty(o->install_path)) {
        const char *builtin = vx_get_install_vxpath();
        if (builtin[0] == '0')
            builtin++;
        replace(&o->install_path, builtin);
        note("NOTE: VX Paths accessed from image [ %s]\n", builtin);
    }

    auto value = [](const char *name) { const char *v = env(name); return v == nullptr ? "" : v; };
    const char *vxmk = env("VXMK");
    const char *vxmkname = env("VXMKNAME");
    replace(&o->pre_vxpath, value("PRE_VXPATH"));
    replace(&o->vxpath, value("VXPATH"));
    replace(&o->cmdline_vxpath, value("CMDLINE_VXPATH"));
    replace(&o->post_vxpath, value("POST_VXPATH"));

    const char *name = "vxmk.so";
    info->image_kind = 0;
    // A VXMKNAME that is set keeps VXDEBUG from being looked at, even when it is too long: 255
    // characters give vxmk.so. An empty one is taken as the name and then refused.
    if (vxmkname != nullptr) {
        if (strlen(vxmkname) < 255) {
            name = vxmkname;
            info->image_kind = 2;
        }
    } else if (env("VXDEBUG") != nullptr) {
        name = "vxmkd.so";
        info->image_kind = 1;
    }
    if (vx_boot_name_allowed(name) == 0) {
        set_message(info, " Refused image name [%s]: a file name without '/' is needed\n", name);
        return 0;
    }
    snprintf(info->image_name, sizeof info->image_name, "%s", name);

    // A root from the arguments or MOXV9_OPTIONS comes before the one a definition library names.
    const char *root = !empty(o->root) ? o->root : o->definition_root;
    if (!empty(root)) {
        bkset_env("MOXROOT", root);
        note("NOTE: PUTENV [%s]\n", (std::string("MOXROOT=") + root).c_str());
    }
    std::string list;
    // With PRE_VXPATH=/a, -set vxpath /x and VXPATH=/b:/c the list starts "/a:/x:/b:/c:" and goes
    // on with the install path. Empty parts are left out, so no stray ':' appears.
    for (const char *part : {o->pre_vxpath, o->cmdline_vxpath, o->vxpath, o->install_path, o->post_vxpath}) {
        if (empty(part))
            continue;
        if (!list.empty())
            list += ':';
        list += part;
    }
    bkset_env("VX_PATHLIST", list.c_str());
    note("NOTE: PUTENV [%s]\n", ("VX_PATHLIST=" + list).c_str());

    // VXMK is not part of the list and is searched before it. -1 means that no usable image was
    // there and the search goes on; 0 and 1 are final, with the message or the entry already
    // stored.
    if (!empty(vxmk)) {
        const int r = search_list(info, vxmk);
        if (r >= 0)
            return r;
    }
    if (info->message == nullptr || info->message[0] == '\0') {
        const int r = search_list(info, list.c_str());
        if (r >= 0)
            return r;
    }
    set_message(info, " Cannot Locate [%s] in [%s]", info->image_name, list.c_str());
    return 0;
}

vx_kernel *vxBootOpt(int argc, char **argv, int32_t word_b, int32_t word_c, char *message, int32_t *length)
{
    static vx_boot_info info;
    memset(&info, 0, sizeof info);
    boot_message[0] = '\0';
    info.message = boot_message;
    info.message_capacity = length != nullptr ? VX_BOOT_MESSAGE_CAPACITY : 0;

    // *length goes in as the capacity and comes back as the length without the closing zero:
    // capacity 10 takes at most 9 characters. Without a buffer, a length or room, nothing is
    // written.
    auto report = [&](const char *text) {
        if (message == nullptr || length == nullptr)
            return;
        const int32_t capacity = *length;
        if (capacity <= 0)
            return;
        const size_t n = std::min(skStrLen(text), static_cast<size_t>(capacity - 1));
        memcpy(message, text, n);
        message[n] = '\0';
        *length = static_cast<int32_t>(n);
    };

    info.options = static_cast<vx_boot_options *>(calloc(1, sizeof(vx_boot_options)));
    if (info.options == nullptr) {
        report("vxBoot Failure: Malloc Failure boot options");
        return nullptr;
    }
    if (bk_find_vx(argc, argv, &info) == 0) {
        report(boot_message);
        free_options(info.options);
        return nullptr;
    }
    // The entry gets the caller's own message and length, so report() is not used after it,
    // whatever it answers.
    vx_kernel *kernel = info.entry(argc, argv, message, length, &info, vxboot_handle_manager, word_c,
                                   static_cast<int64_t>(word_b));
    if (kernel == nullptr) {
        // A failed boot gives the caller no kernel to pass to vxDestroy, so the library has to be
        // unloaded here.
        bk_unload_vx(info.library);
        free_options(info.options);
        return nullptr;
    }
    // Our kernel reads the boot options only inside its entry.
    free_options(info.options);
    return kernel;
}

vx_kernel *vxBoot(int argc, char **argv, char *message, int32_t *length)
{
    return vxBootOpt(argc, argv, 0, 0, message, length);
}

// The kernel's code lives in the library, so destroy only hands the library back, and it is closed
// once destroy has returned. A null kernel is accepted, and a null library is left alone by
// bk_unload_vx.
int vxDestroy(vx_kernel *kernel)
{
    if (kernel == nullptr)
        return 0;
    void *library = nullptr;
    kernel->destroy(kernel, vxboot_handle_manager, &library);
    bk_unload_vx(library);
    return 0;
}
