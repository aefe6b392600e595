/*
 * Holds the part of a table's indexes that their formats share: walking, searching and changing
 * the key trees, and paging, locking and enciphering the files they lie in. A tag keeps one path
 * in memory, from Root through each node's Child to a leaf, with Position marking the entry taken
 * in each node. Searches and steps end by copying the leaf entry into CurrentKey, whose Pointer is
 * the record number. A change needs a search first to set the path; it then alters loaded nodes
 * alone, and ReleaseNodes writes them back and drops the path. Node layout, page allocation and
 * notice of other processes are left to the formats, as the defaults here do next to nothing.
 */
#include "writers/dbf/gs6_indx.h"

#include "writers/dbf/DiskFile.h"
#include "writers/dbf/ExpUserLink.h"
#include "writers/dbf/expr/ExpHandler.h"
#include "writers/dbf/gs6_dbsy.h"
#include "writers/dbf/gs6_sort.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

namespace Dbf {

void IndexCorrupted(const QString &name)
{
    throw EHalcyonError(QStringLiteral("Index file %1 is corrupted").arg(name));
}

// ---- GSobjIndexKey ----

GSobjIndexKey::GSobjIndexKey(GSobjIndexTag *tag, GSobjIndexKey *parent, quint32 address)
    : Address(address), Parent(parent), Tag(tag)
{
}

// The root is at depth 0. LoadChild holds this against MaxDepth before it goes a level down.
int GSobjIndexKey::Depth() const
{
    int depth = 0;
    for (const GSobjIndexKey *p = Parent; p; p = p->Parent)
        ++depth;
    return depth;
}

// True when each node above stands on its last entry, so that this node ends the whole tree; a
// root alone gives true.
bool GSobjIndexKey::LastAlongPath() const
{
    for (const GSobjIndexKey *n = this; n->Parent; n = n->Parent)
        if (n->Parent->Position != n->Parent->Count() - 1)
            return false;
    return true;
}

// ---- GSobjIndexTag: format defaults ----

GSobjIndexTag::GSobjIndexTag(GSobjIndexFile *file, const QString &name, quint32 headerAddress)
    : Name(name), HeaderAddress(headerAddress), m_file(file)
{
}

GSobjIndexTag::~GSobjIndexTag() = default;

GSO_dBHandler *GSobjIndexTag::Owner() const { return m_file->Owner(); }

// Does not return: LoadRoot, for one, ends on this call with no value after it. The message names
// the tag as file->tag.
void GSobjIndexTag::Corrupted() const
{
    IndexCorrupted(m_file->FileName() + QStringLiteral("->") + Name);
}

void GSobjIndexTag::OutOfDate(int keys, int records) const
{
    throw EHalcyonError(QStringLiteral("Index file %1 is out of date: it holds %2 keys for the "
                                       "%3 records of its table")
                            .arg(m_file->FileName() + QStringLiteral("->") + Name)
                            .arg(keys)
                            .arg(records));
}

qint64 GSobjIndexTag::NewNodeAddress() { return m_file->NewPage(); }

// Defaults for a format that supplies none of these: keys stay as evaluated, and no node or header
// is read or written.
void GSobjIndexTag::NormalizeKey(GSobjIndexKeyData &, bool) {}
quint32 GSobjIndexTag::ReadRootAddress() { return 0; }
void GSobjIndexTag::ReadNode(quint32, GSobjIndexKey &) {}
void GSobjIndexTag::WriteNode(GSobjIndexKey &) {}
bool GSobjIndexTag::ReadHeader()
{
    HeaderChanged = false;
    return true;
}
void GSobjIndexTag::WriteHeader() { HeaderChanged = false; }

// A node with exactly MaxKeys entries still fits. WriteBack asks this of the root, which needs a
// parent before it can be split.
bool GSobjIndexTag::Overflows(const GSobjIndexKey &node) const { return node.Count() > MaxKeys; }

int GSobjIndexTag::DefineTag(const QString &name, const QString &keyExpression, bool unique,
                             bool ascending, const QString &forExpression)
{
    Name = name;
    KeyExpression = keyExpression;
    ForExpression = forExpression;
    Unique = unique;
    Ascending = ascending;
    // Has to be set before CompileForExpression, which tests it. An expression of blanks counts as
    // none.
    HasFor = !forExpression.trimmed().isEmpty();
    CompileKeyExpression();
    CompileForExpression();
    return 1;
}

// ---- Expressions ----

void GSobjIndexTag::EvaluateWidth(bool begin)
{
    // Number-to-text functions without a width take the tag's width while its expressions
    // are compiled and evaluated.
    GSO_dBHandler *owner = Owner();
    // Calls come in pairs, and the pairs must not nest: there is one saved width, so a second
    // begin would save the tag's own width as the one to put back.
    if (!owner)
        return;
    TgsExpUserLink *link = owner->UserLink();
    if (begin) {
        m_savedWidth = link->DefaultNumberWidth;
        link->DefaultNumberWidth = TextWidth;
    } else {
        link->DefaultNumberWidth = m_savedWidth;
    }
}

// The old handler goes first, so after a failed compile the tag has none and EvaluateKey answers
// false.
void GSobjIndexTag::CompileKeyExpression()
{
    KeyHandler.reset();
    GSO_dBHandler *owner = Owner();
    if (!owner)
        return;
    EvaluateWidth(true);
    try {
        KeyHandler = std::make_unique<TgsExpHandler>(owner->UserLink(), KeyExpression,
                                                     owner->Alias());
    } catch (...) {
        // The link belongs to the table and serves its other expressions too, so the width is put
        // back on the failing path as well.
        EvaluateWidth(false);
        throw;
    }
    EvaluateWidth(false);
}

void GSobjIndexTag::CompileForExpression()
{
    // Without a FOR expression the handler stays null, which EvaluateFor takes to mean that every
    // record belongs in the tag.
    ForHandler.reset();
    GSO_dBHandler *owner = Owner();
    if (!owner || !HasFor)
        return;
    ForHandler = std::make_unique<TgsExpHandler>(owner->UserLink(), ForExpression,
                                                 owner->Alias());
}

// Works on the record now in the owner's buffer, so the caller must have read it. With no compiled
// expression it answers false and leaves the key as it was.
bool GSobjIndexTag::EvaluateKey(GSobjIndexKeyData &key)
{
    if (!KeyHandler)
        return false;
    EvaluateWidth(true);
    try {
        KeyHandler->EvaluateTo(key);
    } catch (...) {
        EvaluateWidth(false);
        throw;
    }
    EvaluateWidth(false);
    return true;
}

bool GSobjIndexTag::EvaluateFor()
{
    if (!ForHandler)
        return true;
    QVariant value;
    EvaluateWidth(true);
    try {
        ForHandler->Evaluate(value);
    } catch (...) {
        EvaluateWidth(false);
        throw;
    }
    EvaluateWidth(false);
    // A FOR expression whose result is not logical leaves the record out.
    return ForHandler->ResultType() == etBoolean && value.toBool();
}

// ---- Node paths ----

int GSobjIndexTag::Compare(const TgsVariant &a, const TgsVariant &b, int prefix) const
{
    // The result is in stored order: negative when a comes before b in the tree. A
    // StoredDescending tag has its sign turned, so that searches and walks run from left to right
    // in both kinds. A prefix of -1 compares whole keys, while 0 is what prefix searches pass.
    int position = 0;
    int c = 0;
    if (prefix == -1 && a.Type() == TgsVariant::gsvText && b.Type() == TgsVariant::gsvText
        && a.Length() < b.Length()) {
        // Not a prefix search: the shorter text counts as blank-padded, as the tree orders
        // keys (a key going on with bytes below the blank sorts before the shorter one).
        TgsVariant padded;
        padded.SetString(a.Data().leftJustified(b.Length(), ' '));
        c = padded.Compare(&b, position, nullptr, prefix);
    } else {
        c = a.Compare(&b, position, nullptr, prefix);
    }
    return StoredDescending ? -c : c;
}

bool GSobjIndexTag::LoadRoot()
{
    // A loaded root is kept as it is. To see what is on disk now, the nodes must be released
    // first, as SyncToRecord does.
    if (Root)
        return true;
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The address is read again on the second try, so a root that moved between the two reads
        // is still found; only a second node without the root mark counts as corruption.
        RootAddress = ReadRootAddress();
        auto root = std::make_unique<GSobjIndexKey>(this, nullptr, RootAddress);
        ReadNode(RootAddress, *root);
        // A node that names itself as its neighbour would hold a walk in place. Address 0 is left
        // out, since a link of 0 would match it.
        if (LinksSiblings() && root->Address != 0
            && (root->Left == root->Address || root->Right == root->Address))
            Corrupted();
        if (root->IsRoot) {
            CheckOrder(*root);
            // Root is set before CheckNotEmpty, which looks at it and may drop it and load it
            // again.
            Root = std::move(root);
            CheckNotEmpty();
            return true;
        }
    }
    Corrupted();
}

void GSobjIndexTag::CheckNotEmpty()
{
    // A zeroed root reads as an empty tree, and so does an index another program left
    // behind when it added the first records: every walk and search would find nothing.
    GSO_dBHandler *owner = Owner();
    // A tree without keys is in order during a build, for a FOR condition that no record meets,
    // and for a table without records. Any other empty tree goes on to the tests below.
    if (Building || m_rechecking || HasFor || !owner || KeyExpression.trimmed().isEmpty()
        || !Root->IsLeaf() || Root->Count() > 0 || owner->HeaderRecordCount() == 0)
        return;
    if (m_file->Disk() && m_file->Disk()->Shared()) {
        // Another process may be between its first record and its key: once its write is
        // done, the tree and the count as they stand.
        m_rechecking = true;
        m_file->Lock();
        try {
            // The count and the tree are both read under the lock, so that they belong to the same
            // moment.
            owner->RefreshHeader();
            Root.reset();
            // This comes back into CheckNotEmpty, where m_rechecking ends the nested call at its
            // first test; without it the calls would go on for ever.
            LoadRoot();
        } catch (...) {
            m_rechecking = false;
            m_file->Unlock();
            throw;
        }
        m_rechecking = false;
        m_file->Unlock();
        if (Root->Count() > 0 || !Root->IsLeaf() || owner->HeaderRecordCount() == 0)
            return;
    }
    OutOfDate(0, owner->HeaderRecordCount());
}

// Gives the child under the node's Position, reading it only when the loaded one has another
// address. Replacing a child frees the whole path below it along with any change not yet written,
// so changes have to be written back before the path moves.
GSobjIndexKey *GSobjIndexTag::LoadChild(GSobjIndexKey &node)
{
    const quint32 address = node.Current().Pointer;
    if (node.Child && node.Child->Address == address)
        return node.Child.get();
    // A page cycle would descend for ever.
    if (node.Depth() + 1 >= MaxDepth)
        Corrupted();
    auto child = std::make_unique<GSobjIndexKey>(this, &node, address);
    node.Child.reset();
    ReadNode(address, *child);
    // The child is attached only after it has passed, so a failed read or check leaves the node
    // without a child instead of with a bad one.
    CheckChild(node, *child);
    node.Child = std::move(child);
    return node.Child.get();
}

void GSobjIndexTag::CheckChild(const GSobjIndexKey &parent, const GSobjIndexKey &child) const
{
    // A walk trusts the tree to hold every key once: a node that breaks it would make the
    // walk skip keys or repeat them without a word.
    if (child.IsRoot || child.Address == RootAddress)
        Corrupted();
    if (LinksSiblings() && (child.Left == child.Address || child.Right == child.Address))
        Corrupted();
    // An empty child is corruption only where the format drops emptied nodes; elsewhere it is
    // accepted, and walks step over it.
    if (child.Count() == 0) {
        if (DropsEmptyNode(child))
            Corrupted();
        return;
    }
    CheckOrder(child);
    const int p = parent.Position;
    if (p < 0 || p >= parent.Count())
        return;
    // Every separator is the last key below it, and a node's keys follow the separator
    // before its own.
    const int last = child.Count() - 1;
    // With separators F, M, T and position 1, the child's last key must equal M, and its first
    // must not come before F. The first may equal F, since equal keys can run on from one node
    // into the next.
    if (!IsOpen(parent, p) && !IsOpen(child, last)
        && Compare(child.Items[size_t(last)], parent.Items[size_t(p)], -1) != 0)
        Corrupted();
    if (p > 0 && !IsOpen(child, 0)
        && Compare(child.Items.front(), parent.Items[size_t(p - 1)], -1) < 0)
        Corrupted();
}

// Leaf entries are never open. For an interior entry the format decides, and an open one is left
// out where its key would be compared.
bool GSobjIndexTag::IsOpen(const GSobjIndexKey &node, int position) const
{
    return !node.IsLeaf() && OpenSeparator(node, position);
}

// Neighbouring entries may be equal as long as they belong to different records: A for record 3
// followed by A for record 5 passes, while A for record 3 twice in a leaf does not.
void GSobjIndexTag::CheckOrder(const GSobjIndexKey &node) const
{
    for (int i = 1; i < node.Count(); ++i) {
        if (IsOpen(node, i))
            continue;
        const GSobjIndexKeyData &a = node.Items[size_t(i - 1)], &b = node.Items[size_t(i)];
        const int c = Compare(a, b, -1);
        // A record has one key: the same key twice for it would show the record twice and
        // leave out the one whose entry it took.
        if (c > 0 || (c == 0 && node.IsLeaf() && a.Pointer == b.Pointer))
            Corrupted();
    }
}

// Checks a step from one leaf to another, made through the parents, against the links the leaves
// hold themselves. Going forward from leaf 8 with Right 12, the new leaf must have address 12 and
// Left 8.
void GSobjIndexTag::CheckNeighbours(quint32 from, quint32 link, const GSobjIndexKey &to,
                                    bool forward) const
{
    if (!LinksSiblings())
        return;
    const quint32 back = forward ? to.Left : to.Right;
    if (link != to.Address || back != from)
        Corrupted();
}

// Null before the root is loaded. Before any descent the result can be an interior node, which is
// why the step methods test IsLeaf.
GSobjIndexKey *GSobjIndexTag::Deepest() const
{
    GSobjIndexKey *node = Root.get();
    while (node && node->Child)
        node = node->Child.get();
    return node;
}

void GSobjIndexTag::TakeCurrent(GSobjIndexKey &leaf)
{
    // A leaf entry leads to a record: 0 (or a number no table can have) would read as the
    // end of the walk.
    if (leaf.Current().Pointer == 0 || leaf.Current().Pointer > 0x7fffffffU)
        Corrupted();
    // This is a copy, so the current key outlives the nodes when the path is released.
    CurrentKey = leaf.Current();
    CurrentNode = leaf.Address;
}

// Goes to the first key below the node, trying one entry after another so that empty subtrees are
// passed over. False means there is no key below it at all, and the position is then behind the
// last entry.
bool GSobjIndexTag::DescendFirst(GSobjIndexKey *node)
{
    for (int i = 0; i < node->Count(); ++i) {
        node->Position = i;
        if (node->IsLeaf()) {
            node->Child.reset();
            TakeCurrent(*node);
            return true;
        }
        if (DescendFirst(LoadChild(*node)))
            return true;
    }
    node->Position = node->Count();
    node->Child.reset();
    return false;
}

// The mirror of DescendFirst. When nothing is found the position is -1, which StepNext reads as a
// call to begin at the first key.
bool GSobjIndexTag::DescendLast(GSobjIndexKey *node)
{
    for (int i = node->Count() - 1; i >= 0; --i) {
        node->Position = i;
        if (node->IsLeaf()) {
            node->Child.reset();
            TakeCurrent(*node);
            return true;
        }
        if (DescendLast(LoadChild(*node)))
            return true;
    }
    node->Position = -1;
    node->Child.reset();
    return false;
}

// Moves one key on in stored order, paying no heed to a range; MoveTag applies that afterwards.
// Needs no loaded root to be called, but then answers false.
bool GSobjIndexTag::StepNext()
{
    GSobjIndexKey *leaf = Deepest();
    if (!leaf)
        return false;
    if (!leaf->IsLeaf() || leaf->Position < 0) {
        StopWalk();   // starts again from the first key
        return DescendFirst(Root.get());
    }
    if (leaf->Position + 1 < leaf->Count()) {
        ++leaf->Position;
        TakeCurrent(*leaf);
        return true;
    }
    // Both values are taken before the climb, because LoadChild frees this leaf as soon as a
    // parent moves to its next entry.
    const quint32 from = leaf->Address, link = leaf->Right;
    for (GSobjIndexKey *node = leaf->Parent; node; node = node->Parent) {
        // The loop goes on past children that hold no key, and the climb goes a level up only when
        // the parent has no entry left.
        while (node->Position + 1 < node->Count()) {
            ++node->Position;
            if (DescendFirst(LoadChild(*node))) {
                CheckNeighbours(from, link, *Deepest(), true);
                return true;
            }
        }
    }
    return false;
}

bool GSobjIndexTag::StepPrevious()
{
    GSobjIndexKey *leaf = Deepest();
    if (!leaf)
        return false;
    // A position beyond the count, or -9, stands for no place in the leaf, so the walk begins at
    // the last key.
    if (!leaf->IsLeaf() || leaf->Position > leaf->Count() || leaf->Position == -9) {
        StopWalk();   // starts again from the last key
        return DescendLast(Root.get());
    }
    if (leaf->Position - 1 >= 0 && leaf->Count() > 0) {
        // A search that ran off the end leaves the position equal to the count. With 5 entries and
        // position 5 this gives 4, the last key, so none is skipped on the way back.
        leaf->Position = std::min(leaf->Position, leaf->Count()) - 1;
        TakeCurrent(*leaf);
        return true;
    }
    // As in StepNext, the leaf is freed during the climb, so its address and link are kept here.
    const quint32 from = leaf->Address, link = leaf->Left;
    for (GSobjIndexKey *node = leaf->Parent; node; node = node->Parent) {
        while (node->Position > 0) {
            --node->Position;
            if (DescendLast(LoadChild(*node))) {
                CheckNeighbours(from, link, *Deepest(), false);
                return true;
            }
        }
    }
    return false;
}

// Orders a search key against an entry, settling equal keys by what the search is after.
// FirstEqualKey leaves them equal, so the search stops at the first. PastEqualKeys ranks the
// search key behind all of them. A real record number decides only where the format sorts equal
// keys by record: A for record 7 goes past A for record 5 and stops before A for record 9.
int GSobjIndexTag::CompareEntry(const TgsVariant &key, int recordNumber,
                                const GSobjIndexKey &node, const GSobjIndexKeyData &entry,
                                int prefix) const
{
    int c = Compare(key, entry, prefix);
    if (c == 0) {
        if (recordNumber == PastEqualKeys) {
            c = 1;
        } else if (recordNumber != FirstEqualKey && m_file->EqualKeysByRecord) {
            // In an interior entry Pointer is the address of a child, so the record has to come
            // from RecordNumber there.
            const int other = node.IsLeaf() ? int(entry.Pointer) : entry.RecordNumber;
            c = recordNumber < other ? -1 : (recordNumber > other ? 1 : 0);
        }
    }
    return c;
}

// Sets the path to a key and tells how it fits: 0 on a match, -1 when standing on the first
// greater entry, 1 when every key is smaller. The root must be loaded. On 1 the path is behind the
// last key and CurrentKey is not to be relied on.
int GSobjIndexTag::Search(const TgsVariant &key, int recordNumber, int prefix)
{
    GSobjIndexKey *node = Root.get();
    while (!node->IsLeaf()) {
        if (node->Count() == 0)
            Corrupted();
        int i = 0;
        // Takes the first separator that is not below the key; the last one is taken without a
        // comparison. With F, M, T, a key H goes below M, and a key Z goes below T, where the leaf
        // scan finds it past the end.
        while (i < node->Count() - 1
               && CompareEntry(key, recordNumber, *node, node->Items[size_t(i)], prefix) > 0)
            ++i;
        node->Position = i;
        node = LoadChild(*node);
    }
    node->Child.reset();
    if (node->Count() == 0) {
        node->Position = 0;
        // An empty leaf that is not the last: go on in the next one.
        if (!StepNext())
            return 1;
    } else {
        node->Position = 0;
    }
    // Scan the leaf, and the following ones while the key is greater (equal keys of another
    // record may go on in the next leaf).
    while (true) {
        GSobjIndexKey *leaf = Deepest();
        const GSobjIndexKeyData &entry = leaf->Current();
        int c = CompareEntry(key, recordNumber, *leaf, entry, prefix);
        // Where equal keys are not sorted by record, one of another record counts as smaller, so
        // the scan goes through all of them. Looking for A of record 4 among A/9 and A/4, it
        // passes the first and stops on the second.
        if (c == 0 && recordNumber != FirstEqualKey && recordNumber != PastEqualKeys
            && !m_file->EqualKeysByRecord && int(entry.Pointer) != recordNumber)
            c = 1;
        if (c <= 0) {
            TakeCurrent(*leaf);
            return c < 0 ? -1 : 0;
        }
        if (!StepNext()) {
            GSobjIndexKey *last = Deepest();
            // Standing behind the last entry lets InsertAtCurrent append here and StepPrevious
            // come back to the last key.
            last->Position = last->Count();
            return 1;
        }
    }
}

// ---- Changes ----

void GSobjIndexTag::PropagateLast(GSobjIndexKey *node)
{
    // Carries a node's last key up into the separators above. It climbs only while the parent
    // stands on its own last entry, as no higher separator changes otherwise. When a leaf ending
    // in M gets N, the separator M becomes N, and so does the one above if M ended the parent.
    while (node->Parent && node->Count() > 0) {
        GSobjIndexKey *parent = node->Parent;
        GSobjIndexKeyData &entry = parent->Current();
        // The separator must go on leading to its child, so the address is kept across the copy.
        const quint32 pointer = entry.Pointer;
        entry.Assign(&node->Items.back());
        entry.RecordNumber = node->Items.back().RecordNumber;
        entry.Pointer = pointer;
        parent->Changed = true;
        if (parent->Position != parent->Count() - 1)
            break;
        node = parent;
    }
}

// The position must come from a Search just made. The leaf may grow beyond what a page holds,
// which is dealt with when it is written.
void GSobjIndexTag::InsertAtCurrent(const GSobjIndexKeyData &key, bool after)
{
    StopWalk();
    GSobjIndexKey *leaf = Deepest();
    // After a search past the end of 4 entries the position is 4, and one further is 5; the clamp
    // brings it back to 4, an append. In an empty leaf it gives 0.
    int position = std::clamp(after ? leaf->Position + 1 : leaf->Position, 0, leaf->Count());
    leaf->Items.insert(leaf->Items.begin() + position, key);
    leaf->Position = position;
    leaf->Changed = true;
    if (position == leaf->Count() - 1)
        PropagateLast(leaf);
}

// Removes the entry the path stands on and mends the separators above it. Without a valid place in
// a leaf it does nothing.
void GSobjIndexTag::DeleteCurrent()
{
    StopWalk();
    GSobjIndexKey *node = Deepest();
    if (!node || !node->IsLeaf() || node->Position < 0 || node->Position >= node->Count())
        return;
    bool lastChanged = node->Position == node->Count() - 1;
    node->Items.erase(node->Items.begin() + node->Position);
    node->Changed = true;
    while (node->Parent) {
        GSobjIndexKey *parent = node->Parent;
        // A dropped node takes its separator with it, which may empty the parent in turn, so the
        // loop goes up until a node stays.
        if (node->Count() == 0 && DropsEmptyNode(*node)) {
            // The format has to hear of the node before the reset two lines on frees it.
            NodeDropped(*node);
            lastChanged = parent->Position == parent->Count() - 1;
            parent->Child.reset();
            parent->Items.erase(parent->Items.begin() + parent->Position);
            // Removing the last of 3 entries, at position 2, moves the parent to position 1; a
            // parent left empty gets 0.
            parent->Position = std::max(0, std::min(parent->Position, parent->Count() - 1));
            parent->Changed = true;
            node = parent;
            continue;
        }
        // Removing a key other than the last leaves the separators right, and an empty node that
        // stays has no last key to carry up.
        if (!lastChanged || node->Count() == 0)
            break;
        PropagateLast(node);
        break;
    }
    // Search treats an interior node without entries as corruption, so a root that lost its last
    // child changes its kind along with its count.
    if (Root->Count() == 0 && !Root->IsLeaf()) {
        Root->Kind = 3;
        Root->Child.reset();
        Root->Changed = true;
    }
    if (node->Position >= node->Count())
        node->Position = node->Count() - 1;
}

// Adds an entry for a page lying just before the given node, then moves the position on so that it
// still means that node. A parent with F, T at position 1 that takes in M becomes F, M, T at
// position 2. The root has no parent until WriteBack gives it one.
void GSobjIndexTag::InsertSeparator(GSobjIndexKey &node, const GSobjIndexKeyData &key,
                                    quint32 address)
{
    GSobjIndexKey *parent = node.Parent;
    if (!parent)
        Corrupted();
    GSobjIndexKeyData entry = key;
    entry.Pointer = address;
    parent->Items.insert(parent->Items.begin() + parent->Position, entry);
    ++parent->Position;
    parent->Changed = true;
}

void GSobjIndexTag::WriteBack()
{
    // Each round writes the deepest changed node and looks again from the root, since writing a
    // node can add a separator to its parent and so change that too.
    while (Root) {
        GSobjIndexKey *changed = nullptr;
        for (GSobjIndexKey *n = Root.get(); n; n = n->Child.get())
            if (n->Changed)
                changed = n;
        if (!changed)
            return;
        if (!changed->Parent && Overflows(*changed)) {
            // The root splits: a new root takes its address, so the header keeps pointing
            // at the root; the old root moves to a new page below it.
            auto root = std::make_unique<GSobjIndexKey>(this, nullptr, changed->Address);
            root->Kind = 2;
            root->IsRoot = true;
            changed->IsRoot = false;
            // From here the old root is an ordinary node with a page of its own, while its former
            // address belongs to the new root.
            changed->Address = quint32(m_file->NewPage());
            GSobjIndexKeyData separator;
            if (changed->Count() > 0) {
                separator = changed->Items.back();
                separator.RecordNumber = changed->Items.back().RecordNumber;
            }
            separator.Pointer = changed->Address;
            root->Items.push_back(separator);
            root->Position = 0;
            root->Changed = true;
            changed->Parent = root.get();
            // Ownership moves but the node itself does not, so the pointer held in changed stays
            // good for the write below, as do the parent pointers of its children.
            root->Child = std::move(Root);
            Root = std::move(root);
            HeaderChanged = true;
        }
        WriteNode(*changed);
        changed->Changed = false;
    }
}

// The order matters: dropping the root first would lose unwritten changes, and the header comes
// last because a root split in WriteBack marks it as changed.
void GSobjIndexTag::ReleaseNodes()
{
    StopWalk();   // the path a walk stood on is gone
    WriteBack();
    Root.reset();
    if (HeaderChanged)
        WriteHeader();
}

// ---- Movement and search ----

bool GSobjIndexTag::CurrentKeyMatchesRecord()
{
    // Holds the stored key against the one the record in the owner's buffer would give. With no
    // key expression or no current key there is nothing to compare, and the answer is true.
    if (!KeyHandler || CurrentKey.Pointer == 0)
        return true;
    if (HasFor && !EvaluateFor())
        return false;
    GSobjIndexKeyData key;
    EvaluateKey(key);
    NormalizeKey(key, true);
    if (key.Type() == TgsVariant::gsvText && KeyLength > 0 && key.Length() > KeyLength) {
        // A stored text key holds as many bytes as the tag's key length.
        key.SetString(key.Data().left(KeyLength));
        // The cut can end on a blank: with a key length of 10, ABCDEFGHI JKL is cut to nine
        // letters and a blank, and the blank goes as well.
        key.TrimTrailingBlanks();
    }
    return Compare(key, CurrentKey, -1) == 0;
}

// Drops the path and reads the tree anew. Mode 2 stops at the root, mode 0 goes to the first key,
// and another mode goes to the key of the owner's current record, or to the first key when that
// record has none in the tag or lies outside the range.
void GSobjIndexTag::SyncToRecord(int mode)
{
    // Taken before ReleaseNodes, which stops the walk.
    const TWalk walk = m_walk;
    const GSobjIndexKeyData walkKey = CurrentKey;
    ReleaseNodes();
    LoadRoot();
    if (mode == 2)
        return;
    if (mode == 0) {
        DescendFirst(Root.get());
        return;
    }
    GSO_dBHandler *owner = Owner();
    const int record = owner ? owner->RecNumber() : 0;
    if (KeyExpression.trimmed().isEmpty() || !owner || record < 1
        || record > owner->HeaderRecordCount() || Root->Count() == 0) {
        DescendFirst(Root.get());
        return;
    }
    GSobjIndexKeyData key;
    EvaluateKey(key);
    NormalizeKey(key, true);
    if (Search(key, record, -1) == 0) {
        Bof = Eof = false;
        // The range is applied for its flags alone: they tell here whether the record is in view
        // and are cleared again if it is not.
        RangeStep();
        if (Bof || Eof) {
            Bof = Eof = false;
            ReleaseNodes();
            LoadRoot();
            DescendFirst(Root.get());
        } else if (walk.Direction != 0 && !walk.Ended && walkKey.Pointer == CurrentKey.Pointer
                   && Compare(walkKey, CurrentKey, -1) == 0) {
            // Back on the key the walk stood on (a record rewritten without a change of the
            // tree): the walk goes on from there.
            m_walk = walk;
        }
        return;
    }
    ReleaseNodes();
    LoadRoot();
    DescendFirst(Root.get());
}

// Turns a current key outside the range into an end of the walk: past the high bound is Eof,
// before the low bound is Bof. With high bound M, a key N ends the walk, and a key M does so only
// when the bound is exclusive. During a build the range is ignored, as keys outside it must be
// kept up too.
void GSobjIndexTag::RangeStep()
{
    if (Building || !HasRange() || Bof || Eof)
        return;
    if (RangeHigh.Type() != TgsVariant::gsvEmpty) {
        const int c = Compare(RangeHigh, CurrentKey, RangePrefix);
        if (c < 0 || (c == 0 && !HighInclusive))
            Eof = true;
    }
    if (RangeLow.Type() != TgsVariant::gsvEmpty) {
        const int c = Compare(RangeLow, CurrentKey, RangePrefix);
        if (c > 0 || (c == 0 && !LowInclusive))
            Bof = true;
    }
}

// Moves by code: -3 first, -4 last, -1 next, -2 previous, -5 the current place read again. Gives
// the record number, or 0 with Bof or Eof set.
int GSobjIndexTag::MoveTag(int code)
{
    CurrentKey.Pointer = 0;
    // A reversed tag walks the same tree the other way, so the codes are swapped here and the end
    // flags are swapped back before returning.
    if (Reversed) {
        switch (code) {
        case -4: code = -3; break;
        case -3: code = -4; break;
        case -2: code = -1; break;
        case -1: code = -2; break;
        default: break;
        }
    }
    Bof = Eof = false;
    switch (code) {
    case -5: {
        if (m_file->ChangedByOthers())
            ResyncWithOthers();
        LoadRoot();
        GSobjIndexKey *leaf = Deepest();
        if (leaf->IsLeaf() && leaf->Position >= 0 && leaf->Position < leaf->Count())
            TakeCurrent(*leaf);
        else
            Bof = Eof = true;
        break;
    }
    case -4: {
        SyncToRecord(2);
        const bool high = !Building && RangeHigh.Type() != TgsVariant::gsvEmpty;
        if (high) {
            // PastEqualKeys never gives 0. With keys K, M, M, P and high bound M, the search stops
            // on P and one step back reaches the second M; when no key lies beyond the bound, the
            // last key of the tree is the one.
            const int r = Search(RangeHigh, PastEqualKeys, RangePrefix);
            if (r < 0) {
                if (!StepPrevious())
                    Bof = true;
            } else if (r > 0) {
                if (!DescendLast(Root.get()))
                    Eof = true;
            }
            // An exclusive bound is passed over key by key: in the same example both M are left
            // behind and K is taken.
            while (!Bof && !Eof && !HighInclusive
                   && Compare(RangeHigh, CurrentKey, RangePrefix) == 0)
                if (!StepPrevious())
                    Bof = true;
        } else if (!DescendLast(Root.get())) {
            Eof = true;
        }
        // Nothing below the bound means an empty range, which is shown as both ends at once.
        if (Bof)
            Eof = true;
        StartWalk(-1);
        break;
    }
    case -3: {
        SyncToRecord(2);
        const bool low = !Building && RangeLow.Type() != TgsVariant::gsvEmpty;
        if (low) {
            // FirstEqualKey lands on the first key at or after the bound. With K, M, M, P and low
            // bound M that is the first M, and for an exclusive bound the loop below goes on to P.
            if (Search(RangeLow, FirstEqualKey, RangePrefix) > 0)
                Eof = true;
            while (!Eof && !LowInclusive && Compare(RangeLow, CurrentKey, RangePrefix) == 0)
                if (!StepNext())
                    Eof = true;
        } else if (!DescendFirst(Root.get())) {
            Bof = true;
        }
        if (Eof)
            Bof = true;
        StartWalk(1);
        break;
    }
    case -2:
    case -1: {
        // The loaded path may no longer match the tree on disk, so the tag is put back on the
        // owner's record before the step is taken from there.
        if (m_file->ChangedByOthers())
            ResyncWithOthers();
        LoadRoot();
        const int direction = code == -1 ? 1 : -1;
        // The key count only means something for a walk going one way from its end, so a turn or a
        // step after the end gives it up.
        if (m_walk.Direction != direction || m_walk.Ended)
            StopWalk();
        if (code == -1 ? !StepNext() : !StepPrevious()) {
            if (code == -1)
                Eof = true;
            else
                Bof = true;
            m_walk.Ended = true;
        } else if (m_walk.Direction != 0) {
            ++m_walk.Keys;
        }
        break;
    }
    default:
        break;
    }
    // Applied after the step, so a key just outside the range is read and then reported as the
    // end.
    RangeStep();
    if (Bof || Eof)
        CurrentKey.Pointer = 0;
    if (Reversed)
        std::swap(Bof, Eof);
    return int(CurrentKey.Pointer);
}

void GSobjIndexTag::StartWalk(int direction)
{
    // Only a walk over the whole tree can be held against the table's record count.
    m_walk.Direction = Building || HasRange() ? 0 : direction;
    m_walk.Ended = Bof || Eof;
    // The key the walk begins on is counted here and each later one in MoveTag: five keys make 1
    // and four steps.
    m_walk.Keys = m_walk.Ended ? 0 : 1;
}

void GSobjIndexTag::ResyncWithOthers()
{
    // Stopped first, so that SyncToRecord finds no walk to resume: a count begun on the earlier
    // tree would not fit the new one.
    StopWalk();
    SyncToRecord(1);
}

// Runs work on a freshly loaded tree while the present path is set aside, then puts path, key and
// end flags back. Settle runs while the borrowed tree is still in place. CurrentNode and the walk
// count are not covered; CountKeys keeps those itself.
template <typename Work, typename Settle>
auto GSobjIndexTag::WithPositionAside(Work work, Settle settle)
{
    // Changes in the path are written first, since work reads the tree from the file and would
    // miss them.
    WriteBack();
    std::unique_ptr<GSobjIndexKey> root = std::move(Root);
    const GSobjIndexKeyData current = CurrentKey;
    const bool bof = Bof, eof = Eof;
    decltype(work()) result{};
    try {
        result = work();
    } catch (...) {
        Root = std::move(root);
        CurrentKey = current;
        throw;
    }
    settle();
    Root = std::move(root);
    CurrentKey = current;
    Bof = bof;
    Eof = eof;
    return result;
}

// Counts every key of the tree, whatever the range, as it steps through the nodes without MoveTag.
int GSobjIndexTag::CountKeys()
{
    const quint32 node = CurrentNode;
    const TWalk walk = m_walk;
    const int count = WithPositionAside(
        [this] {
            int keys = 0;
            LoadRoot();
            for (bool more = DescendFirst(Root.get()); more; more = StepNext())
                ++keys;
            return keys;
        },
        [] {});
    CurrentNode = node;
    m_walk = walk;
    return count;
}

// The test of RangeStep without touching the flags. Zero means inside the range; -1 is past the
// high bound, 1 on an excluded low bound and 2 below it, with flags already set answered first.
int GSobjIndexTag::RangeCheck()
{
    if (Building || !HasRange())
        return 0;
    if (Eof)
        return 1;
    if (Bof)
        return -1;
    if (RangeHigh.Type() != TgsVariant::gsvEmpty) {
        const int c = Compare(RangeHigh, CurrentKey, RangePrefix);
        if (c < 0 || (c == 0 && !HighInclusive))
            return -1;
    }
    if (RangeLow.Type() != TgsVariant::gsvEmpty) {
        const int c = Compare(RangeLow, CurrentKey, RangePrefix);
        if (c == 0 && !LowInclusive)
            return 1;
        if (c > 0)
            return 2;
    }
    return 0;
}

// Gives the record of a matching key, or 0. A miss that stopped on a greater key leaves Eof unset
// and CurrentKey on that key; a miss past the end, or a match outside the range, sets Eof.
int GSobjIndexTag::FindKey(GSobjIndexKeyData &key)
{
    GSO_dBHandler *owner = Owner();
    m_file->Exact = owner && owner->ExactMatch;
    CurrentKey.Pointer = 0;
    SyncToRecord(2);
    GSobjIndexKeyData search = key;
    NormalizeKey(search, false);
    Bof = Eof = false;
    // Unless an exact match is wanted, the search key need only be the leading part of a stored
    // one, so AB finds ABC.
    const int prefix = (m_file->Exact || Building) ? -1 : 0;
    const int r = Search(search, key.RecordNumber, prefix);
    if (r == 0) {
        if (RangeCheck() != 0) {
            Eof = true;
            return 0;
        }
        return int(CurrentKey.Pointer);
    }
    if (r > 0)
        Eof = true;
    return 0;
}

// FindKey without moving the tag. The resync comes first, so that the path set aside is one that
// fits the present tree.
int GSobjIndexTag::LookupKey(GSobjIndexKeyData &key)
{
    if (m_file->ChangedByOthers())
        ResyncWithOthers();
    return WithPositionAside([this, &key] { return FindKey(key); },
                             [this] { ReleaseNodes(); });
}

// Sets the bounds and goes to the first key inside them. The low flag comes before the high one
// here, the other way round from SetRange of the table.
void GSobjIndexTag::SetTagRange(const TgsVariant *low, const TgsVariant *high, bool prefix,
                                bool lowInclusive, bool highInclusive)
{
    RangeLow.Clear();
    RangeHigh.Clear();
    RangePrefix = prefix ? 0 : -1;
    LowInclusive = lowInclusive;
    HighInclusive = highInclusive;
    auto take = [this](const TgsVariant *bound, TgsVariant &into) {
        // A null, empty or zero-length bound leaves that side open.
        if (!bound || bound->Type() == TgsVariant::gsvEmpty
            || (bound->Type() == TgsVariant::gsvText && bound->Length() == 0))
            return;
        GSobjIndexKeyData key;
        key.Assign(bound);
        NormalizeKey(key, false);
        into.Assign(&key);
    };
    take(low, RangeLow);
    take(high, RangeHigh);
    MoveTag(-3);
}

// Only the bounds go; the tag stays on its key.
void GSobjIndexTag::ClearRange()
{
    RangeLow.Clear();
    RangeHigh.Clear();
}

// ---- Keeping the keys current ----

bool GSobjIndexTag::FindRecord(int recordNumber)
{
    // Looks through the whole tree for a record whose stored key is not the one its old contents
    // give. The cost grows with the tag, so UpdateRecordKeys turns to it only after a search has
    // failed.
    for (bool more = DescendFirst(Root.get()); more; more = StepNext())
        if (int(CurrentKey.Pointer) == recordNumber)
            return true;
    return false;
}

// Adds an entry and leaves the tag standing on it. Gives 0 when a unique tag already holds an
// equal key, otherwise 1. While Building is set, the key must come normalized, as neither that nor
// the sync is done here.
int GSobjIndexTag::AddKey(GSobjIndexKeyData &key)
{
    if (!Building)
        SyncToRecord(0);
    LoadRoot();
    GSobjIndexKeyData entry = key;
    if (!Building)
        NormalizeKey(entry, true);
    const int record = int(entry.Pointer);
    entry.RecordNumber = m_file->InteriorRecordNumbers ? record : 0;
    Bof = Eof = false;
    if (Unique && Search(entry, FirstEqualKey, -1) == 0)
        return 0;
    // Where equal keys go by record, M for record 5 stops on M/9 and is put before it, behind M/2.
    // In other formats a new key goes behind all its equals.
    const int r = Search(entry, m_file->EqualKeysByRecord ? record : PastEqualKeys, -1);
    if (r == 0 && m_file->EqualKeysByRecord)
        return 1;   // already there
    InsertAtCurrent(entry, r > 0);
    ReleaseNodes();
    // Writing may have split the leaf and moved the entry to another page, so the tree is loaded
    // and searched again.
    LoadRoot();
    Search(entry, record, -1);
    return 1;
}

// Brings the tag up to date after a record write: works out the new key from the buffer and the
// old one from the record as read, and changes the tree only where they differ. An unmodified
// record is passed over unless the tag has a FOR condition.
bool GSobjIndexTag::UpdateRecordKeys(int recordNumber, bool append)
{
    KeyChanged = false;
    GSO_dBHandler *owner = Owner();
    if (!owner || (!owner->RecordModified() && !HasFor))
        return false;
    struct BuildingGuard
    {
        bool &flag;
        // Resets the flag on every way out, a throw included; left set, it would switch the range
        // off for later movement.
        ~BuildingGuard() { flag = false; }
    } guard{Building};
    Building = true;
    const bool rootLoaded = Root != nullptr;
    // A write that leaves the tree as it was keeps a walk going (the handler puts the tag
    // back on the record afterwards).
    const TWalk walk = m_walk;
    const GSobjIndexKeyData walkKey = CurrentKey;
    const bool included = !HasFor || EvaluateFor();
    GSobjIndexKeyData key;
    const bool evaluated = EvaluateKey(key);
    NormalizeKey(key, true);
    key.Pointer = quint32(recordNumber);
    if (append) {
        if (included && evaluated) {
            SyncToRecord(2);
            AddKey(key);
            KeyChanged = true;
        }
    } else if (HasFor || evaluated) {
        GSobjIndexKeyData old;
        bool wasIncluded = true;
        // The old key has to come from the record as it was read, since the buffer already holds
        // the new contents.
        owner->WithRecordAsRead([&] {
            EvaluateKey(old);
            wasIncluded = !HasFor || EvaluateFor();
        });
        NormalizeKey(old, true);
        SyncToRecord(2);
        bool found = false;
        if (wasIncluded || !HasFor) {
            found = Search(old, recordNumber, -1) == 0;
            if (!found)
                found = FindRecord(recordNumber);
        }
        const bool same = old.Type() == key.Type() && Compare(key, old, -1) == 0;
        bool insert = included;
        // A record 7 going from A to B loses A/7 and gains B/7. With the key unchanged the entry
        // is left alone, and added only if it was missing. When the FOR condition no longer holds,
        // the entry is removed and none is added.
        if (!same || !included) {
            if (found) {
                DeleteCurrent();
                ReleaseNodes();
                KeyChanged = true;
            }
        } else {
            insert = !found;
        }
        if (insert && evaluated) {
            SyncToRecord(2);
            AddKey(key);
            KeyChanged = true;
        }
    }
    // Leaves the tag as it was met: with its root loaded, or with no nodes in memory.
    if (rootLoaded)
        SyncToRecord(2);
    else
        ReleaseNodes();
    if (!KeyChanged && walk.Direction != 0) {
        m_walk = walk;
        CurrentKey = walkKey;
    }
    return KeyChanged;
}

// Removes the entry for exactly this key and record. The key must already be in its stored form,
// as it is not normalized here; false means there was no such entry.
bool GSobjIndexTag::DeleteKey(const GSobjIndexKeyData &key)
{
    SyncToRecord(2);
    const bool found = Search(key, int(key.Pointer), -1) == 0;
    if (found)
        DeleteCurrent();
    ReleaseNodes();
    return found;
}

// Gives the keys in stored order, whatever the range. The path is released at the end, so the tag
// has no position afterwards.
std::vector<GSobjIndexKeyData> GSobjIndexTag::AllKeys()
{
    std::vector<GSobjIndexKeyData> keys;
    SyncToRecord(2);
    for (bool more = DescendFirst(Root.get()); more; more = StepNext())
        keys.push_back(CurrentKey);
    ReleaseNodes();
    return keys;
}

// Sets the bit of each record whose key stands in the given relation to key: 129 equal, 131
// greater, 133 greater or equal, 132 less, 134 less or equal. Another code sets nothing.
void GSobjIndexTag::CollectMatches(int op, const GSobjIndexKeyData &key, TgsHugeSet &set)
{
    GSobjIndexKeyData search = key;
    NormalizeKey(search, true);
    SyncToRecord(2);
    // Keys stored in value order are searched for their start and left at their end;
    // otherwise every key is looked at.
    const bool ordered = !StoredDescending;
    bool more = false;
    if (ordered && (op == 129 || op == 131 || op == 133))
        more = Search(search, FirstEqualKey, -1) <= 0;
    else
        more = DescendFirst(Root.get());
    for (; more; more = StepNext()) {
        // Compare turns the sign for a descending tag, and the factor turns it back, so the cases
        // below speak of values and not of tree order.
        const int c = Compare(CurrentKey, search, -1) * (StoredDescending ? -1 : 1);
        bool take = false, past = false;
        switch (op) {
        case 129: take = c == 0; past = c > 0; break;
        case 131: take = c > 0; break;
        case 133: take = c >= 0; break;
        case 132: take = c < 0; past = c >= 0; break;
        case 134: take = c <= 0; past = c > 0; break;
        default: break;
        }
        if (take)
            set.SetBit(int(CurrentKey.Pointer), 1);
        else if (ordered && past)
            break;
    }
    ReleaseNodes();
}

// ---- Builds ----

int GSobjIndexTag::FeedSort(TgsSort &sort)
{
    // Evaluates the key of every record in physical order and gives the number of keys the sort
    // took. The tag must have an owner.
    GSO_dBHandler *owner = Owner();
    const int count = owner->HeaderRecordCount();
    const int current = owner->RecNumber();
    const bool cacheWas = owner->ReadCacheOn();
    owner->SetReadCache(true);
    owner->StatusUpdate(-1, 1, count);
    try {
        for (int n = 1; n <= count; ++n) {
            // A plain read ignores order, filter and deleted flags, so a deleted record gets a key
            // too unless the FOR condition leaves it out.
            owner->ReadRecordPlain(n);
            if (!HasFor || EvaluateFor()) {
                GSobjIndexKeyData key;
                EvaluateKey(key);
                NormalizeKey(key, true);
                sort.AddSortKey(key, n);
            }
            owner->StatusUpdate(1, n, count);
        }
    } catch (...) {
        owner->SetReadCache(cacheWas);
        throw;
    }
    owner->StatusUpdate(0, 1, count);
    owner->SetReadCache(cacheWas);
    // Puts the record from before the build back in the buffer; with no valid record there is
    // nothing to read.
    if (current >= 1 && current <= count)
        owner->ReadRecordPlain(current);
    return sort.KeysAdded();
}

void GSobjIndexTag::WriteSortedKeys(TgsSort &sort,
                                    const std::function<void(const TgsVariant &, int)> &write)
{
    GSO_dBHandler *owner = Owner();
    const int total = owner ? owner->HeaderRecordCount() : 0;
    auto status = [&](int code, int value) {
        if (owner)
            owner->StatusUpdate(code, value, total);
    };
    status(-1, 2);
    TgsVariant key;
    int record = 0;
    int written = 0;
    // Keys are handed on in the order the sort gives them. Progress is measured against the record
    // count, so a FOR tag can finish short of the total.
    while (sort.NextUniqueSortKey(key, record)) {
        write(key, record);
        status(2, ++written);
    }
    status(0, 2);
}

// ---- GSobjIndexFile ----

GSobjIndexFile::GSobjIndexFile(GSO_dBHandler *owner, bool, bool, bool, bool,
                               const QString &name, const QString &defaultExtension)
    : m_owner(owner)
{
    // A name without a slash is placed in the directory of the table: for a table in /data, an
    // index named orders ends up in /data as well. Nothing is opened here; CreateDisk does that.
    QString path = ForceExtension(name.trimmed(), defaultExtension);
    if (!path.contains(QLatin1Char('/')) && owner)
        path = QFileInfo(owner->FileName()).absolutePath() + QLatin1Char('/') + path;
    m_path = GSO_DiskFile::FullPath(path);
    m_fileName = QFileInfo(m_path).fileName();
}

GSobjIndexFile::~GSobjIndexFile()
{
    // The body runs before the members are destroyed, so the tags still have a file to write their
    // changed nodes to.
    try {
        for (auto &tag : Tags)
            tag->ReleaseNodes();
    } catch (...) {
        // Closing never throws; a failed write was reported when it happened.
    }
}

void GSobjIndexFile::CreateDisk(bool overwrite, bool create, bool shared, bool readWrite)
{
    const bool exists = QFileInfo::exists(m_path);
    // An existing file is replaced only with overwrite; create alone opens it like any other. A
    // new file is opened for writing and unshared.
    if (create && (!exists || overwrite)) {
        m_disk = std::make_unique<GSO_DiskFile>(m_path, true, false);
        m_disk->Create();
        return;
    }
    // Without a file there is no m_disk, which OpenSingleTag and ReadPage take as nothing to work
    // on.
    if (!exists)
        return;
    m_disk = std::make_unique<GSO_DiskFile>(m_path, readWrite, shared);
    m_disk->Open();
}

void GSobjIndexFile::OpenSingleTag(bool create,
                                   const std::function<std::unique_ptr<GSobjIndexTag>()> &makeTag)
{
    if (!m_disk)
        return;
    // A new file gets no tag here; page numbering starts at 0.
    if (create) {
        NextFree = 0;
        Valid = true;
        return;
    }
    std::unique_ptr<GSobjIndexTag> tag = makeTag();
    // A tag whose header fails is dropped and the file marked, with no exception, so the caller
    // has to look at Corrupt.
    if (!tag->ReadHeader()) {
        Corrupt = true;
        return;
    }
    Tags.push_back(std::move(tag));
    ResetFreePage();
    Valid = true;
}

// Compares the two paths with the index's suffix replaced by the table's, ignoring case:
// /data/cust.cdx turns into /data/cust.dbf and so belongs to that table. Tables that have the
// flag, or cannot be written, are left alone.
void GSobjIndexFile::MarkProductionWhenNamedLikeTable()
{
    if (!m_owner || (m_owner->TableFlags() & 0x01) || !m_owner->ReadWrite())
        return;
    const QFileInfo table(m_owner->FileName());
    const QString mine = QFileInfo(m_path).absolutePath() + QLatin1Char('/')
                         + QFileInfo(m_path).completeBaseName() + QLatin1Char('.')
                         + table.suffix();
    if (mine.toLower() == table.absoluteFilePath().toLower())
        m_owner->MarkProductionIndex();
}

// Takes the lock of the disk file directly, apart from the count Lock keeps, and gives it back on
// failure too. A disk file must be open.
void GSobjIndexFile::WithFileLocked(const std::function<void()> &change)
{
    m_disk->LockFile();
    try {
        change();
    } catch (...) {
        m_disk->Unlock();
        throw;
    }
    m_disk->Unlock();
}

QString GSobjIndexFile::FullName() const { return m_path; }

// Defaults for a format that supplies none of these. With ChangedByOthers answering false, MoveTag
// never resyncs.
int GSobjIndexFile::AddTag(const QString &, const QString &, bool, bool, const QString &)
{
    return 0;
}

bool GSobjIndexFile::DeleteTag(const QString &) { return false; }
qint64 GSobjIndexFile::NewPage() { return -1; }
void GSobjIndexFile::ResetFreePage() { NextFree = -1; }
void GSobjIndexFile::Reindex() {}
bool GSobjIndexFile::ChangedByOthers() { return false; }

void GSobjIndexFile::Scramble(char *bytes, int count, bool encode) const
{
    if (!m_owner || !m_owner->Encrypted())
        return;
    // The two keys differ while a password is being changed: what is read is still under the old
    // one, and what is written goes under the new.
    const QByteArray &key = encode ? m_owner->WriteKey() : m_owner->ReadKey();
    // Each 512 bytes are enciphered on their own, so 1200 bytes go as 512, 512 and 176. Reencrypt
    // works in the same blocks, and the two sizes must stay equal.
    for (int at = 0; at < count; at += 512)
        ScrambleBytes(key, bytes + at, bytes + at, std::min(512, count - at), encode);
}

// Fills the buffer with the deciphered page. False means no file, a negative address, a page
// reaching past the end of the file, or a short read.
bool GSobjIndexFile::ReadPage(qint64 address, void *buffer, int count)
{
    // Addresses count in units of the format: with a unit of 512, address 3 is byte 1536.
    const qint64 position = address * AddressUnit;
    if (!m_disk || address < 0 || position + count > m_disk->FileSize())
        return false;
    if (m_disk->ReadAt(buffer, count, position) != count)
        return false;
    Scramble(static_cast<char *>(buffer), count, false);
    return true;
}

void GSobjIndexFile::WritePage(qint64 address, const void *buffer, int count)
{
    // Enciphered in a copy, so the caller's buffer stays readable.
    QByteArray bytes(static_cast<const char *>(buffer), count);
    Scramble(bytes.data(), count, true);
    m_disk->WriteAt(bytes.constData(), count, address * AddressUnit);
}

bool GSobjIndexFile::UpdateKeys(int recordNumber, bool append)
{
    NextFree = -1;
    bool changed = false;
    for (auto &tag : Tags) {
        // In a shared file another process may have changed the tag's header since it was last
        // read.
        if (m_disk && m_disk->Shared())
            tag->RefreshHeader();
        // The update stands before the ||, so each tag is brought up to date even after an earlier
        // one has reported a change.
        changed = tag->UpdateRecordKeys(recordNumber, append) || changed;
    }
    return changed;
}

// Lock works out its region from Protocol and does not read LockValues, so the two have to be kept
// in step by hand.
void GSobjIndexFile::SetLockProtocol(TgsLokProtocol protocol)
{
    Protocol = protocol;
    switch (protocol) {
    case TgsLokProtocol::DB4Lock:
        LockValues[0] = 0x40000000;
        LockValues[1] = 0xefffffff;
        LockValues[2] = 0xb0000000;
        break;
    case TgsLokProtocol::ClipLock:
        LockValues[0] = LockValues[1] = LockValues[2] = 1000000000;
        break;
    default:
        LockValues[0] = 0x40000000;
        LockValues[1] = 0x7ffffffe;
        LockValues[2] = 0x3fffffff;
        break;
    }
}

// Calls are counted, and only the first takes the region; each needs its own Unlock. An unshared
// file is only counted. A wait that runs out throws with the count still at 0.
void GSobjIndexFile::Lock()
{
    if (m_locks > 0 || !m_disk || !m_disk->Shared()) {
        ++m_locks;
        return;
    }
    qint64 offset = 0x7ffffffe, length = 1;
    if (Protocol == TgsLokProtocol::DB4Lock) {
        // Two bytes from 0xeffffffe, so the region covers 0xefffffff as well.
        offset = 0xefffffffLL - 1;
        length = 2;
    } else if (Protocol == TgsLokProtocol::ClipLock) {
        offset = 1000000000;
    }
    QElapsedTimer timer;
    timer.start();
    while (!m_disk->LockRegion(offset, length)) {
        if (timer.elapsed() >= GSO_DiskFile::LockWait)
            throw EHalcyonError(QStringLiteral("Can not Lock file %1").arg(m_fileName));
        QThread::msleep(GSO_DiskFile::WaitStep);
    }
    ++m_locks;
}

void GSobjIndexFile::Unlock()
{
    // A call without a matching Lock is ignored; the region is given up with the last one.
    if (m_locks == 0)
        return;
    if (--m_locks == 0 && m_disk && m_disk->Shared())
        m_disk->Unlock();
}

// Takes over the table's new base name but keeps directory and suffix: /data/cust.cdx becomes
// /data/orders.cdx when the table is renamed to orders.dbf.
bool GSobjIndexFile::Rename(const QString &newTableName)
{
    if (!m_disk)
        return false;
    const QString target = QFileInfo(m_path).absolutePath() + QLatin1Char('/')
                           + QFileInfo(newTableName).completeBaseName() + QLatin1Char('.')
                           + QFileInfo(m_path).suffix();
    if (!m_disk->Rename(target))
        return false;
    // The stored path changes only once the file on disk has its new name, so a failed rename
    // leaves the object as it was.
    m_path = GSO_DiskFile::FullPath(target);
    m_fileName = QFileInfo(m_path).fileName();
    return true;
}

void GSobjIndexFile::Reencrypt()
{
    if (!m_owner || !m_disk)
        return;
    for (auto &tag : Tags)
        tag->ReleaseNodes();
    const qint64 size = m_disk->FileSize();
    QByteArray block(512, '\0');
    for (qint64 at = 0; at + 512 <= size; at += 512) {
        if (m_disk->ReadAt(block.data(), 512, at) != 512)
            break;
        // Deciphered under the read key and enciphered again under the write key in the same
        // buffer, so the table must hold both keys during the call.
        ScrambleBytes(m_owner->ReadKey(), block.constData(), block.data(), 512, false);
        ScrambleBytes(m_owner->WriteKey(), block.constData(), block.data(), 512, true);
        m_disk->WriteAt(block.constData(), 512, at);
    }
}

GSobjIndexTag *GSobjIndexFile::TagAt(int index) const
{
    // An index out of range gives null, so callers can try one without asking for the count first.
    return index >= 0 && index < TagCount() ? Tags[size_t(index)].get() : nullptr;
}

GSobjIndexTag *GSobjIndexFile::TagByName(const QString &name) const
{
    // Case is ignored, and blanks around the name asked for are dropped, though not those around a
    // tag's own name.
    for (const auto &tag : Tags)
        if (tag->Name.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return tag.get();
    return nullptr;
}

} // namespace Dbf
