// vxboot: the boot loader of the host toolkit kernel. It finds the kernel image on disk
// (command line, host options variable, definition library, environment, built-in list),
// loads it with the dynamic loader, calls its entry "vxBoot6" and keeps the kernel handle
// process-wide. Before the kernel runs it turns "-set NAME VALUE" arguments into
// environment variables for it. It uses only the C library and the dynamic loader.
//
// Loading is confined: a directory is searched only when it is absolute, has no "." or
// ".." component and neither it nor any directory above it is writable by group or
// others; an image name holding '/' is refused; the environment is read with
// secure_getenv, so a set-user-id program ignores it. A relative or writable entry of a
// path list is passed over with a note, never loaded from.
//
// Every failure is a null handle with a message in the caller's buffer; nothing raises,
// nothing exits. Run it once from the main thread before workers start: it changes the
// environment without locks.
#pragma once

#include <cstdint>

#include "qvhost/vxkernel.h"

// 88 bytes, from the platform allocator, handed to the kernel.
struct vx_boot_options {
    char *program;            // argv[0]
    char *pre_vxpath;         // PRE_VXPATH
    char *install_path;       // install path list
    char *cmdline_vxpath;     // CMDLINE_VXPATH
    char *vxpath;             // VXPATH
    char *post_vxpath;        // POST_VXPATH
    char *default_options;
    char *definition_root;    // the definition library's root value
    char *root;               // the root directory (MOXROOT)
    int32_t install_flag;     // 1: the install path list came with a leading '0'
    int32_t options_flag;
    int32_t root_flag;
};
static_assert(sizeof(vx_boot_options) == 88);

constexpr int32_t VX_BOOT_MESSAGE_CAPACITY = 8192;

// 2368 bytes, zero-filled at every boot, passed to the kernel entry.
struct vx_boot_info {
    vx_boot_entry entry;
    void *library;            // dynamic-loader handle of the kernel image
    char *message;
    int32_t message_capacity; // 8192 when the caller gave a length slot, else 0
    int32_t message_length;
    vx_boot_options *options;
    uint8_t image_kind;       // 0 default name, 1 debug name, 2 from VXMKNAME
    char image_name[256];
    uint8_t reserved[2368 - 297];
};
static_assert(sizeof(vx_boot_info) == 2368);

struct vx_env_pair {
    const char *option;       // compared exactly, case included
    const char *variable;     // null ends a table
};
extern const vx_env_pair vx_startup_env_table[];
extern const vx_env_pair vx_startup_clear_env_table[];

extern "C" {
extern vx_kernel *Exported_VXHandle;   // the current kernel
extern const char *vxInstall;
}

// Boots with both option words 0. length: capacity of message on entry, the message's
// length on return (message and length are used only when both are given).
vx_kernel *vxBoot(int argc, char **argv, char *message, int32_t *length);
vx_kernel *vxBootOpt(int argc, char **argv, int32_t word_b, int32_t word_c, char *message, int32_t *length);
// Destroys the kernel and unloads its image; null does nothing. 0.
int vxDestroy(vx_kernel *kernel);
// Registers (non-null) or unregisters (null) a kernel: registering twice and
// unregistering once keeps the second. 0.
int vxboot_handle_manager(vx_kernel *kernel);

int bk_find_vx(int argc, char **argv, vx_boot_info *info);   // 1 found, 0 not (message set)
int sk_get_boot_info(const char *directory, vx_boot_options *options);   // 1 when read there
void bk_initialize_option_environment(int argc, char **argv, const vx_env_pair *table);
void bk_initialize_default_options(const char *text);
void bk_clear_option_environment(const vx_env_pair *table);
void bkset_env(const char *name, const char *value);
void bkunset_env(const char *name);
void bk_unload_vx(void *library);
void setinstallpath(const char *text);
// The patchable areas' texts behind their markers, flag character first.
const char *vx_get_install_vxpath();
const char *vx_get_default_options();

// 1 when the kernel may be loaded from the directory; otherwise 0 with the reason in why
// (a buffer of why_size bytes, may be null).
int vx_boot_dir_allowed(const char *directory, char *why, uint32_t why_size);
// 1 for a plain file name (not empty, no '/', not "." or ".."), else 0.
int vx_boot_name_allowed(const char *name);

// The definition library's two file names, tried in this order in a directory.
constexpr const char *VX_DEFINITION_DATA_NAME = "vxbootdef.dat";
constexpr const char *VX_DEFINITION_LIBRARY_NAME = "libvxbootdef.so";
// The verbose switch: notes of the search go to standard output when it is set.
constexpr const char *VX_BOOT_VERBOSE_VARIABLE = "VXBOOT_VERBOSE";
