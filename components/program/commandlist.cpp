// The instruction list: a treap (a binary tree kept balanced by random
// priorities) ordered by position, each node counting the nodes below it,
// so that a position is found, inserted or erased in O(log n) expected
// steps. Nodes never move: an iterator is a node and stays valid until its
// node is erased, as in a linked list.
#include "program.h"

namespace {

using Node = CommandList::Node;

std::size_t sizeOf(const Node* n)
{
    return n ? n->size : 0;
}

void recount(Node* n)
{
    n->size = 1 + sizeOf(n->left) + sizeOf(n->right);
}

void setLeft(Node* n, Node* child)
{
    n->left = child;
    if (child)
        child->parent = n;
}

void setRight(Node* n, Node* child)
{
    n->right = child;
    if (child)
        child->parent = n;
}

// The tree of the nodes of `a` followed by those of `b`.
Node* merge(Node* a, Node* b)
{
    if (!a)
        return b;
    if (!b)
        return a;
    if (a->priority > b->priority) {
        setRight(a, merge(a->right, b));
        recount(a);
        return a;
    }
    setLeft(b, merge(a, b->left));
    recount(b);
    return b;
}

} // namespace

// The end node (the list's anchor) counts nothing: size 0 marks it.
Node* CommandList::next(Node* n)
{
    if (n->size == 0)
        return n;
    if (n->right) {
        n = n->right;
        while (n->left)
            n = n->left;
        return n;
    }
    // Up to the first ancestor this node lies left of; the root is the
    // anchor's left child, so past the last node the walk ends there.
    Node* up = n->parent;
    while (up->size != 0 && n == up->right) {
        n = up;
        up = up->parent;
    }
    return up;
}

Node* CommandList::previous(Node* n)
{
    // Before end() is the last node (end() itself in an empty list).
    if (n->size == 0 || n->left) {
        if (!n->left)
            return n;
        n = n->left;
        while (n->right)
            n = n->right;
        return n;
    }
    Node* up = n->parent;
    while (up->size != 0 && n == up->left) {
        n = up;
        up = up->parent;
    }
    return up;
}

CommandList::CommandList() = default;

CommandList::~CommandList()
{
    clear();
}

std::size_t CommandList::size() const
{
    return sizeOf(m_end.left);
}

CommandList::iterator CommandList::begin()
{
    Node* n = &m_end;
    while (n->left)
        n = n->left;
    return iterator(n);
}

CommandList::const_iterator CommandList::begin() const
{
    return const_cast<CommandList*>(this)->begin();
}

Command*& CommandList::front()
{
    return *begin();
}

Command* const& CommandList::front() const
{
    return *begin();
}

Command*& CommandList::back()
{
    return *std::prev(end());
}

Command* const& CommandList::back() const
{
    return *std::prev(end());
}

CommandList::iterator CommandList::iteratorAt(std::size_t index)
{
    Node* n = m_end.left;
    if (index >= sizeOf(n))
        return end();
    for (;;) {
        const std::size_t before = sizeOf(n->left);
        if (index == before)
            return iterator(n);
        if (index < before) {
            n = n->left;
        } else {
            index -= before + 1;
            n = n->right;
        }
    }
}

CommandList::const_iterator CommandList::iteratorAt(std::size_t index) const
{
    return const_cast<CommandList*>(this)->iteratorAt(index);
}

std::size_t CommandList::indexOf(const_iterator position) const
{
    const Node* n = position.m_node;
    if (n->size == 0)
        return size();
    std::size_t index = sizeOf(n->left);
    for (; n->parent->size != 0; n = n->parent) {
        if (n == n->parent->right)
            index += sizeOf(n->parent->left) + 1;
    }
    return index;
}

void CommandList::setRoot(Node* root)
{
    m_end.left = root;
    if (root)
        root->parent = &m_end;
}

Node* CommandList::newNode(Command* value)
{
    // xorshift32: priorities independent of the positions keep the tree's
    // depth logarithmic whatever order the instructions come in.
    m_seed ^= m_seed << 13;
    m_seed ^= m_seed >> 17;
    m_seed ^= m_seed << 5;
    Node* node = new Node;
    node->size = 1;
    node->priority = m_seed;
    node->value = value;
    return node;
}

void CommandList::freeNode(Node* node)
{
    delete node;
}

CommandList::iterator CommandList::insertAt(std::size_t index, Command* value)
{
    Node* node = newNode(value);
    if (index > size())
        index = size();
    // Down to the free place of the new node, counting it in every node on
    // the way; then up by rotations while its priority is the higher one
    // (a few, expected).
    Node* n = &m_end;
    if (!n->left) {
        setRoot(node);
        return iterator(node);
    }
    n = n->left;
    for (;;) {
        ++n->size;
        const std::size_t before = sizeOf(n->left);
        if (index <= before) {
            if (!n->left) {
                setLeft(n, node);
                break;
            }
            n = n->left;
        } else {
            index -= before + 1;
            if (!n->right) {
                setRight(n, node);
                break;
            }
            n = n->right;
        }
    }
    while (node->parent->size != 0 && node->priority > node->parent->priority) {
        Node* up = node->parent;
        Node* above = up->parent;
        if (up->left == node) {
            setLeft(up, node->right);
            setRight(node, up);
        } else {
            setRight(up, node->left);
            setLeft(node, up);
        }
        recount(up);
        recount(node);
        if (above->size == 0)
            setRoot(node);
        else if (above->left == up)
            setLeft(above, node);
        else
            setRight(above, node);
    }
    return iterator(node);
}

CommandList::iterator CommandList::insert(const_iterator position, Command* value)
{
    return insertAt(indexOf(position), value);
}

CommandList::iterator CommandList::eraseAt(std::size_t index)
{
    Node* erased = iteratorAt(index).m_node;
    if (erased->size == 0)
        return end();
    // Its two subtrees, joined, take its place; every node above counts
    // one less.
    Node* joined = merge(erased->left, erased->right);
    Node* up = erased->parent;
    if (up->size == 0)
        setRoot(joined);
    else if (up->left == erased)
        setLeft(up, joined);
    else
        setRight(up, joined);
    for (; up->size != 0; up = up->parent)
        --up->size;
    freeNode(erased);
    return iteratorAt(index);
}

CommandList::iterator CommandList::erase(const_iterator position)
{
    return eraseAt(indexOf(position));
}

CommandList::iterator CommandList::erase(const_iterator first, const_iterator last)
{
    const std::size_t from = indexOf(first);
    std::size_t count = indexOf(last) - from;
    while (count-- > 0)
        eraseAt(from);
    return iteratorAt(from);
}

void CommandList::push_back(Command* value)
{
    insertAt(size(), value);
}

void CommandList::push_front(Command* value)
{
    insertAt(0, value);
}

void CommandList::pop_back()
{
    eraseAt(size() - 1);
}

void CommandList::pop_front()
{
    eraseAt(0);
}

void CommandList::clear()
{
    // Without recursion: each node is freed once both its subtrees are.
    Node* n = m_end.left;
    while (n) {
        if (n->left) {
            n = n->left;
        } else if (n->right) {
            n = n->right;
        } else {
            Node* up = n->parent;
            if (up->size == 0)
                up = nullptr;
            else if (up->left == n)
                up->left = nullptr;
            else
                up->right = nullptr;
            delete n;
            n = up;
        }
    }
    m_end.left = nullptr;
}
