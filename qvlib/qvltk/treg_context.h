// treg_context: the options of one regular-expression compilation, shareable read-only
// between threads once set. Besides the anchor and control-character options it holds
// the directory that automaton files named inside an expression ("(?$path)") are taken
// from: without one, inclusion is refused, so expressions from untrusted sources (request
// texts) never read files.
#pragma once

#include <cstdint>
#include <string>

struct treg_context {
    uint32_t count;                 // references
    int32_t owner;
    int32_t ignore_anchors;         // "^" and "$" parsed but not compiled
    int32_t ignore_control_chars;
    unsigned char *allowed;         // 256 entries, owned; null until the control option is first set
    char *include_dir;              // owned; null: file inclusion off
};

treg_context *init_treg_context();   // every option off; null without memory
void rm_treg_context(treg_context *c, int32_t owner);   // null passes

void set_ignore_anchors_treg_context(treg_context *c, int32_t flag);   // nothing for null
int32_t get_ignore_anchors_treg_context(const treg_context *c);        // 0 for null
// Negated classes then leave out the control bytes 0-31 and 127 except 9 to 13.
void set_ignore_control_chars_treg_context(treg_context *c, int32_t flag);

// Turns file inclusion on, with names resolved under dir (copied); null or "" turns it off.
// 1, or 0 without memory (inclusion then off).
int set_include_dir_treg_context(treg_context *c, const char *dir);
const char *get_include_dir_treg_context(const treg_context *c);   // null when off

// The real path of an included automaton file, or "" after a warning (code 1) when
// inclusion is off or the name is refused: empty, absolute, holding a ".." component or
// a NUL byte, not resolving to a regular file, or resolving outside the directory
// (through a link).
std::string resolve_include_treg_context(const treg_context *c, const std::string &name);
