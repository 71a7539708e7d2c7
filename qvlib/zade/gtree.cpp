// Small trees: one set of templates over the shared node shape does linking, freeing and
// walking for all three kinds, without recursion so deep chains cannot exhaust the stack.
#include "zade/gtree.h"

#include <cstring>
#include <string>
#include <vector>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

namespace {

const char NULL_NODE[] = "pass in NULL pointer";

template <class Node> Node *link(Node *parent, Node *node)
{
    // The node goes to the front of the child list, so children stand in reverse order of adding:
    // a, b, c are walked as c, b, a. No former parent is consulted and next_sibling is
    // overwritten, so the node must not be on another child list. A null parent makes it a root.
    if (node == nullptr) {
        qv_exception(QV_ERR_ERROR, NULL_NODE);
        return nullptr;
    }
    node->parent = parent;
    if (parent != nullptr) {
        node->next_sibling = parent->first_child;
        parent->first_child = node;
    }
    return node;
}

template <class Node> void unlink_from_parent(Node *node)
{
    Node *parent = node->parent;
    if (parent == nullptr)
        return;
    // Walks the addresses of the links rather than the nodes, so removing the first child rewrites
    // parent->first_child by the same assignment that serves a later sibling.
    for (Node **p = &parent->first_child; *p != nullptr; p = &(*p)->next_sibling)
        if (*p == node) {
            *p = node->next_sibling;
            break;
        }
    node->parent = nullptr;
    node->next_sibling = nullptr;
}

// Frees node and every descendant with release; links into the subtree are not followed
// back out of it.
template <class Node, class Release> void free_subtree(Node *node, Release release)
{
    std::vector<Node *> work{node};
    while (!work.empty()) {
        Node *n = work.back();
        work.pop_back();
        // The children are noted before n is released, as their links are reached through n. A
        // parent is thus released before its children, so release must not look at them.
        for (Node *c = n->first_child; c != nullptr; c = c->next_sibling)
            work.push_back(c);
        release(n);
    }
}

template <class Node> Node *deepest_first(Node *n)
{
    // Follows first children only: the result is the leaf where a children-first walk of this
    // subtree begins, not necessarily its deepest node.
    while (n->first_child != nullptr)
        n = n->first_child;
    return n;
}

// Visits the subtree in outline order: open(node, depth) before a node's children and
// close(node, depth) after them.
template <class Node, class Open, class Close> void outline(const Node *root, uint32_t depth, Open open, Close close)
{
    struct frame {
        const Node *node;
        const Node *next_child;
        uint32_t depth;
    };
    std::vector<frame> work;
    open(root, depth);
    work.push_back({root, root->first_child, depth});
    while (!work.empty()) {
        // f points into the vector, and push_back may move the vector's storage. So the next
        // sibling is saved in the frame and the child and depth are copied to locals before the
        // push; f is not used after it.
        frame &f = work.back();
        if (f.next_child != nullptr) {
            const Node *c = f.next_child;
            f.next_child = c->next_sibling;
            uint32_t d = f.depth + 1;
            open(c, d);
            work.push_back({c, c->first_child, d});
        } else {
            close(f.node, f.depth);
            work.pop_back();
        }
    }
}

void release_gtree_node(gtree *n)
{
    free_d_string(n->name);
    qv_free(n);
}

void append_escaped(std::string &out, const char *name)
{
    // The inverse of what split_path undoes: a/b\c becomes a\/b\\c and comes back as one
    // component.
    for (const char *p = name; *p != 0; p++) {
        if (*p == '/' || *p == '\\')
            out += '\\';
        out += *p;
    }
}

// Splits a path at every "/" that is not escaped, resolving "\/" and "\\" to their second
// character (any other backslash stays). A final empty component is dropped.
std::vector<std::string> split_path(const char *path)
{
    // Starts with one empty component, which the characters fill: "a/b" and "a/b/" both give a and
    // b, "a//b" gives a, an empty name and b, and an empty path gives no component.
    std::vector<std::string> parts(1);
    for (const char *p = path; *p != 0; p++) {
        if (*p == '\\' && (p[1] == '/' || p[1] == '\\')) {
            parts.back() += *++p;
        } else if (*p == '/') {
            parts.emplace_back();
        } else {
            parts.back() += *p;
        }
    }
    if (parts.back().empty())
        parts.pop_back();
    return parts;
}

const char *put(d_string *out, const std::string &text)
{
    // The text is copied into out and the pointer returned is out's own buffer, so the local
    // string may go away.
    memcpy_d_string(out, text.data(), text.size());
    return get_buff_d_string(out);
}

void append(d_string *out, const std::string &text)
{
    memcat_d_string(out, text.data(), text.size());
}

std::string full_path(const gtree *node)
{
    // Parent links lead upwards only, so the nodes are collected from node to the top and written
    // in reverse. Each name is escaped and preceded by a slash: the root a alone gives "/a".
    std::vector<const gtree *> chain;
    for (const gtree *n = node; n != nullptr; n = n->parent)
        chain.push_back(n);
    std::string out;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        out += '/';
        append_escaped(out, name_gtree(*it));
    }
    return out;
}

}  // namespace

gtree *init_gtree()
{
    auto *node = static_cast<gtree *>(qv_alloc0(sizeof(gtree)));
    if (node == nullptr)
        return nullptr;
    node->name = init_d_string(GTREE_NAME_SIZE);
    if (node->name == nullptr) {
        qv_free(node);
        return nullptr;
    }
    return node;
}

gtree *add_gtree(gtree *parent, gtree *node) { return link(parent, node); }

gtree *add_by_name_gtree(gtree *parent, const char *name)
{
    // A child of that name is reused, which lets add_by_full_path_gtree follow the part of a path
    // that exists and create the rest. Without a parent there is nothing to search and a new root
    // is made.
    if (parent != nullptr)
        if (gtree *existing = get_child_by_name_gtree(parent, name); existing != nullptr)
            return existing;
    gtree *node = init_gtree();
    if (node == nullptr)
        return nullptr;
    set_name_gtree(node, name);
    return link(parent, node);
}

gtree *add_by_full_path_gtree(gtree **root, const char *path)
{
    if (path == nullptr)
        return nullptr;
    // One leading slash is optional here, so "/a/b" and "a/b" are the same path.
    std::vector<std::string> parts = split_path(path[0] == '/' ? path + 1 : path);
    if (parts.empty())
        return nullptr;
    if (*root == nullptr && (*root = add_by_name_gtree(nullptr, parts[0].c_str())) == nullptr)
        return nullptr;
    // The first component stands for the root, so the walk begins at the second. With no tree yet,
    // "/a/b/c" makes the root a, then b, then c. If memory runs out midway the answer is null,
    // while the nodes already added stay in the tree.
    gtree *node = *root;
    for (size_t i = 1; i < parts.size() && node != nullptr; i++)
        node = add_by_name_gtree(node, parts[i].c_str());
    return node;
}

gtree *get_child_by_name_gtree(const gtree *node, const char *name)
{
    if (node == nullptr || name == nullptr)
        return nullptr;
    for (gtree *c = node->first_child; c != nullptr; c = c->next_sibling)
        if (strcmp(name_gtree(c), name) == 0)
            return c;
    return nullptr;
}

gtree *get_by_full_path_gtree(gtree *root, const char *path)
{
    if (root == nullptr || path == nullptr || *path == 0)
        return nullptr;
    // The path must open with the root itself, not merely contain its name somewhere or
    // begin with a longer name ("/news" is not "/newsroom").
    std::string head = "/";
    // The root's name is escaped before the comparison because path is escaped text; the
    // components after it are unescaped by split_path and compared with the plain names.
    append_escaped(head, name_gtree(root));
    if (strncmp(path, head.c_str(), head.size()) != 0)
        return nullptr;
    const char *rest = path + head.size();
    if (*rest == 0)
        return root;
    if (*rest != '/')
        return nullptr;
    // A path that ends in a slash right after the root, such as "/news/", yields no further
    // component and gives the root.
    gtree *node = root;
    for (const std::string &part : split_path(rest + 1))
        if ((node = get_child_by_name_gtree(node, part.c_str())) == nullptr)
            return nullptr;
    return node;
}

gtree *depth_first_next_gtree(gtree *root, gtree *current, int *state)
{
    // A walk starts with *state at 1, which this call lowers to 0; later calls pass the node last
    // returned. Children come before their parent: a root r whose child list is b, a gives b, a,
    // r, then null.
    if (*state == 1) {
        *state = 0;
        gtree *start = current != nullptr ? current : root;
        return start == nullptr ? nullptr : deepest_first(start);
    }
    // Tested before the siblings, so walking a subtree does not run on into the siblings of its
    // root.
    if (current == nullptr || current == root)
        return nullptr;
    if (current->next_sibling != nullptr)
        return deepest_first(current->next_sibling);
    return current->parent;
}

gtree *next_by_name_gtree(gtree *root, gtree *current, const char *name, int *state)
{
    for (gtree *n = depth_first_next_gtree(root, current, state); n != nullptr;
         n = depth_first_next_gtree(root, n, state))
        if (strcmp(name_gtree(n), name) == 0)
            return n;
    return nullptr;
}

gtree *delete_by_path_gtree(gtree *root, const char *parent_path, const char *name)
{
    // parent_path is taken as already escaped, name as plain text: "/a/b" with "c/d" looks up
    // "/a/b/c\/d". An empty parent path makes the name stand for the root.
    std::string path = parent_path != nullptr ? parent_path : "";
    path += '/';
    append_escaped(path, name != nullptr ? name : "");
    gtree *node = get_by_full_path_gtree(root, path.c_str());
    if (node == nullptr)
        return root;
    free_gtree(node);
    return node == root ? nullptr : root;
}

gtree *delete_by_name_gtree(gtree *root, const char *name)
{
    // The walk starts afresh after each deletion, since the node it stood on has been freed.
    // Matches below another match go first, and the root, visited last, goes last; the answer is
    // then null because no tree is left.
    for (;;) {
        int state = 1;
        gtree *node = next_by_name_gtree(root, nullptr, name, &state);
        if (node == nullptr)
            return root;
        free_gtree(node);
        if (node == root)
            return nullptr;
    }
}

void rename_by_path_gtree(gtree *root, const char *path, const char *new_name)
{
    if (gtree *node = get_by_full_path_gtree(root, path); node != nullptr)
        set_name_gtree(node, new_name);
}

void rename_by_name_gtree(gtree *root, const char *name, const char *new_name)
{
    // Collected first: a renamed node must not be found again when the names overlap.
    std::vector<gtree *> found;
    int state = 1;
    for (gtree *n = next_by_name_gtree(root, nullptr, name, &state); n != nullptr;
         n = next_by_name_gtree(root, n, name, &state))
        found.push_back(n);
    // The search is over before the first rename, so name may point at the text of one of the
    // nodes found.
    for (gtree *n : found)
        set_name_gtree(n, new_name);
}

void set_name_gtree(gtree *node, const char *name) { strcpy_d_string(node->name, name != nullptr ? name : ""); }
const char *name_gtree(const gtree *node) { return get_buff_d_string(node->name); }
gtree *first_child_gtree(const gtree *node) { return node->first_child; }
gtree *next_sibling_gtree(const gtree *node) { return node->next_sibling; }
gtree *parent_gtree(const gtree *node) { return node->parent; }

void free_gtree(gtree *node)
{
    if (node == nullptr)
        return;
    // Taken off the parent's child list first, or the list would keep a pointer to freed memory.
    unlink_from_parent(node);
    free_subtree(node, release_gtree_node);
}

void delete_gtree(gtree *node) { free_gtree(node); }

const char *full_path_gtree(d_string *out, const gtree *node) { return put(out, full_path(node)); }

const char *escape_name_gtree(d_string *out, const char *name)
{
    std::string escaped;
    append_escaped(escaped, name);
    return put(out, escaped);
}

const char *print_gtree(d_string *out, const gtree *root)
{
    clear_d_string(out);
    // Lines are written on closing a node, so children precede parents: a with child b prints
    // "/a/b", then "/a". Paths run from the top of the tree even when root is a node inside it.
    if (root != nullptr)
        outline(root, 0, [](const gtree *, uint32_t) {},
                [&](const gtree *n, uint32_t) { append(out, full_path(n) + "\n"); });
    return get_buff_d_string(out);
}

void to_xml_gtree_node(d_string *out, const gtree *node, uint32_t depth)
{
    // Appends without clearing, so a caller can place a subtree in a larger text at a given depth.
    // Each tag has its own line, indented by one space per level, and a leaf still gets an opening
    // and a closing line.
    outline(
        node, depth, [&](const gtree *n, uint32_t d) { append(out, std::string(d, ' ') + "<" + name_gtree(n) + ">\n"); },
        [&](const gtree *n, uint32_t d) { append(out, std::string(d, ' ') + "</" + name_gtree(n) + ">\n"); });
}

const char *to_xml_gtree(d_string *out, const gtree *root)
{
    clear_d_string(out);
    if (root != nullptr)
        to_xml_gtree_node(out, root, 0);
    return get_buff_d_string(out);
}

gtree *read_gtree_path_list(FILE *stream)
{
    gtree *root = nullptr;
    d_string *line = init_d_string(1024);
    if (line == nullptr)
        return nullptr;
    std::vector<std::string> paths;   // the path last seen at each depth
    while (d_string_fgets(line, stream)) {
        const char *text = get_buff_d_string(line);
        size_t depth = strspn(text, " ");
        const char *p = text + depth;
        // Only opening tags build the tree; the indentation carries the nesting, so closing tags
        // and other lines can be passed over.
        if (*p != '<' || p[1] == '/' || p[1] == 0)
            continue;
        if (depth > paths.size())
            continue;   // deeper than any open parent: no path to hang it on
        const char *name = p + 1;
        const char *close = strchr(name, '>');
        std::string raw(name, close != nullptr ? static_cast<size_t>(close - name) : strlen(name));
        // Escaped, so a name holding "/" or "\" comes back as one component.
        std::string path = depth == 0 ? "" : paths[depth - 1];
        path += '/';
        append_escaped(path, raw.c_str());
        // Deeper paths belong to a branch that has ended. After a, b, c at depths 0, 1, 2, a line
        // " <d>" cuts the list back to "/a" and adds "/a/d". As new children go to the front, the
        // tree read back has its siblings in reverse order.
        paths.resize(depth);
        paths.push_back(path);
        if (add_by_full_path_gtree(&root, path.c_str()) == nullptr && root == nullptr)
            break;   // out of memory before any node
    }
    free_d_string(line);
    return root;
}

gtree *init_gtree_from_path_list(const char *file_name)
{
    FILE *stream = fopen(file_name, "rb");
    if (stream == nullptr)
        return nullptr;
    gtree *root = read_gtree_path_list(stream);
    fclose(stream);
    return root;
}

// Zero-filled, so a new node has label 0 and no parent, child or sibling.
ltree *init_ltree() { return static_cast<ltree *>(qv_alloc0(sizeof(ltree))); }
ltree *add_ltree(ltree *parent, ltree *node) { return link(parent, node); }
void set_ltree(ltree *node, int32_t label) { node->label = label; }
int32_t get_ltree(const ltree *node) { return node->label; }
ltree *first_child_ltree(const ltree *node) { return node->first_child; }
ltree *next_sibling_ltree(const ltree *node) { return node->next_sibling; }
ltree *parent_ltree(const ltree *node) { return node->parent; }

void free_ltree(ltree *node)
{
    if (node == nullptr)
        return;
    unlink_from_parent(node);
    free_subtree(node, [](ltree *n) { qv_free(n); });
}

void to_xml_ltree_node(d_string *out, const ltree *node, uint32_t depth)
{
    // The label serves as the tag name in decimal, so label -3 opens with <-3>.
    outline(
        node, depth,
        [&](const ltree *n, uint32_t d) { append(out, std::string(d, ' ') + "<" + std::to_string(n->label) + ">\n"); },
        [&](const ltree *n, uint32_t d) { append(out, std::string(d, ' ') + "</" + std::to_string(n->label) + ">\n"); });
}

const char *to_xml_ltree(d_string *out, const ltree *root)
{
    clear_d_string(out);
    if (root != nullptr)
        to_xml_ltree_node(out, root, 0);
    return get_buff_d_string(out);
}

otree *init_otree() { return static_cast<otree *>(qv_alloc0(sizeof(otree))); }
otree *add_otree(otree *parent, otree *node) { return link(parent, node); }

int set_otree(otree *node, const void *bytes, uint64_t size)
{
    void *copy = nullptr;
    // Null bytes or size 0 clear the node's block and count as success. Otherwise the copy is made
    // before the old block is freed, so bytes may even point into that old block. The size is not
    // recorded here; the caller has to remember it.
    if (bytes != nullptr && size > 0) {
        copy = qv_alloc(size);
        if (copy == nullptr)
            return 0;   // the old block stays
        memcpy(copy, bytes, size);
    }
    qv_free(node->block);
    node->block = copy;
    return 1;
}

// Hands out the node's own copy, which lasts until the next successful set_otree or until the node
// is freed.
void *get_otree(const otree *node) { return node->block; }
otree *first_child_otree(const otree *node) { return node->first_child; }
otree *next_sibling_otree(const otree *node) { return node->next_sibling; }
otree *parent_otree(const otree *node) { return node->parent; }

void free_otree(otree *node)
{
    if (node == nullptr)
        return;
    // The block is a private copy made by set_otree, so it is freed together with its node.
    free_subtree(node, [](otree *n) {
        qv_free(n->block);
        qv_free(n);
    });
}
