#!/usr/bin/python3
"""Walks the index files of DBF tables from their headers and checks their trees.

Usage: index_walk.py FILE [TYPE [TAG]]
  TYPE: C, N or D, the key type of the tag (the files tell only "number or text");
  TAG: the tag to list in a file of several tags (CDX, MDX).

For every tag it prints "TAG <name>" and then one line per key in stored order:
"<key>\t<record>", keys as hex bytes of the text (trailing blanks removed) or as numbers
(%.10g). It checks node counts against the maximum, the key order, that every separator is the
last key below it, that all leaves stand at one depth, and the format's own links. A fault ends
the walk with "BAD: <what>" on stderr and exit status 1.
"""
import struct
import sys


class Bad(Exception):
    pass


def check(cond, what):
    if not cond:
        raise Bad(what)


def text_key(raw):
    return raw.rstrip(b' ')


def show(key):
    if isinstance(key, bytes):
        return key.hex()
    return '%.10g' % key


# ---- NDX: 512-byte pages, page 0 the header, entries (child, record, key) ----

def walk_ndx(data, key_type):
    check(len(data) % 512 == 0 and len(data) >= 1024, 'file size %d' % len(data))
    root, next_free = struct.unpack_from('<II', data, 0)
    key_len, max_keys, numeric, entry_len = struct.unpack_from('<HHHH', data, 12)
    check(next_free * 512 <= len(data) + 512, 'next free page %d' % next_free)
    check(entry_len >= key_len + 8 and entry_len % 4 == 0, 'entry length %d' % entry_len)
    check(4 + max_keys * entry_len <= 512, 'maximum keys %d' % max_keys)
    if numeric:
        check(key_type in ('N', 'D'), 'numeric header for a %s key' % key_type)
    pages = len(data) // 512

    def key_at(off):
        if numeric:
            return struct.unpack_from('<d', data, off)[0]
        return text_key(data[off:off + key_len])

    keys = []
    leaf_depths = set()

    def walk(page, depth, seen):
        check(0 < page < min(pages, next_free), 'page %d outside the file' % page)
        check(page not in seen, 'page %d twice' % page)
        seen.add(page)
        check(depth < 32, 'tree too deep')
        base = page * 512
        count = struct.unpack_from('<H', data, base)[0]
        interior = struct.unpack_from('<I', data, base + 4)[0] != 0
        check(count <= max_keys, 'page %d holds %d keys' % (page, count))
        if not interior:
            leaf_depths.add(depth)
            for i in range(count):
                off = base + 4 + i * entry_len
                child, record = struct.unpack_from('<II', data, off)
                check(child == 0, 'leaf entry with a child on page %d' % page)
                keys.append((key_at(off + 8), record))
            return keys[-1][0] if count else None
        last = None
        for i in range(count + 1):
            off = base + 4 + i * entry_len
            child = struct.unpack_from('<I', data, off)[0]
            check(child != 0, 'interior entry without child on page %d' % page)
            below = walk(child, depth + 1, seen)
            if i < count:
                check(below is not None and below == key_at(off + 8),
                      'separator %d of page %d is not the last key below it' % (i, page))
            last = below if below is not None else last
        return last

    walk(root, 0, set())
    check(len(leaf_depths) <= 1, 'leaves at depths %s' % sorted(leaf_depths))
    order(keys, False, 'NDX')
    return [('NDX', keys)]


# ---- NTX: 1,024-byte pages at byte offsets, a plain B-tree with slot tables ----

def ntx_number(raw):
    """Digits of negative keys are mirrored (code 92 - digit)."""
    text = raw.decode('latin-1').strip()
    negative = any(35 <= ord(c) <= 44 for c in text)
    if negative:
        text = ''.join(chr(92 - ord(c)) if 35 <= ord(c) <= 44 else c for c in text)
    return -float(text) if negative else float(text)


def ntx_date(raw):
    import datetime
    text = raw.decode('latin-1').strip()
    if text in ('', '00000000'):
        return 0.0
    day = datetime.date(int(text[:4]), int(text[4:6]), int(text[6:8]))
    return float(day.toordinal() + 1721425)


def walk_ntx(data, key_type):
    check(len(data) % 1024 == 0 and len(data) >= 2048, 'file size %d' % len(data))
    signature, counter, root = struct.unpack_from('<HHI', data, 0)
    entry_len, key_len, decimals, max_keys, half = struct.unpack_from('<HHHHH', data, 12)
    unique, descending = data[278] & 1, data[279] & 1
    check(signature in (6, 7), 'signature %d' % signature)
    check(entry_len == key_len + 8 and 1 <= key_len <= 250, 'entry length %d' % entry_len)
    check(4 + 2 * max_keys + (max_keys + 1) * entry_len <= 1024, 'maximum keys %d' % max_keys)
    check(decimals < key_len, 'decimals %d' % decimals)
    first_entry = 2 * (max_keys + 1) + 2
    keys = []
    leaf_depths = set()

    def walk(address, depth, seen):
        check(address % 1024 == 0 and 1024 <= address < len(data),
              'page %d outside the file' % address)
        check(address not in seen, 'page %d twice' % address)
        check(depth < 32, 'tree too deep')
        seen.add(address)
        count = struct.unpack_from('<H', data, address)[0]
        check(count <= max_keys, 'page %d holds %d keys' % (address, count))
        slots = struct.unpack_from('<%dH' % (max_keys + 1), data, address + 2)
        check(len(set(slots)) == len(slots), 'page %d uses a slot twice' % address)
        for s in slots:
            check(first_entry <= s and s + entry_len <= 1024,
                  'slot offset %d on page %d' % (s, address))
        children = [struct.unpack_from('<I', data, address + s)[0] for s in slots[:count + 1]]
        interior = children[0] != 0
        if interior:
            check(all(children), 'interior page %d with a slot without child' % address)
        else:
            check(not any(children[:count]), 'leaf page %d with a child' % address)
            leaf_depths.add(depth)
        for i in range(count + 1):
            if interior:
                walk(children[i], depth + 1, seen)
            if i < count:
                off = address + slots[i]
                record = struct.unpack_from('<I', data, off + 4)[0]
                keys.append((data[off + 8:off + 8 + key_len], record))

    walk(root, 0, set())
    check(len(leaf_depths) <= 1, 'leaves at depths %s' % sorted(leaf_depths))
    for (a, _), (b, _) in zip(keys, keys[1:]):
        check((a >= b) if descending else (a <= b), 'keys out of order')
        check(not unique or a != b, 'repeated keys in a unique tag')
    if key_type == 'N':
        keys = [(ntx_number(k), r) for k, r in keys]
    elif key_type == 'D':
        keys = [(ntx_date(k), r) for k, r in keys]
    else:
        keys = [(text_key(k), r) for k, r in keys]
    return [('NTX', keys)]


# ---- MDX: 512-byte pages, 1,024-byte blocks, a tag table in the header area ----

def bcd_number(raw):
    exponent = raw[0] - 52
    used = (raw[1] >> 3) & 15
    digits = ''.join('%d%d' % (b >> 4, b & 15) for b in raw[2:2 + used])
    if not digits:
        return 0.0
    value = float('0.%se%d' % (digits, exponent))
    return -value if raw[1] & 0x80 else value


def mdx_tree(data, header, block, name):
    root, = struct.unpack_from('<I', data, header)
    key_format, key_type = data[header + 8], chr(data[header + 9])
    key_len, max_keys, entry_len = struct.unpack_from('<HHxxH', data, header + 12)
    first_node, last_node = struct.unpack_from('<II', data, header + 248)
    descending = bool(key_format & 0x08)
    check(key_type in 'CND', 'key type %r of %s' % (key_type, name))
    check(entry_len >= key_len + 4 and entry_len % 4 == 0, 'entry length of %s' % name)
    check(8 + (max_keys + 1) * entry_len <= block, 'maximum keys of %s' % name)
    if key_type == 'N':
        check(key_len == 12, 'number key length %d' % key_len)
    pages = len(data) // 512

    def key_at(off):
        raw = data[off:off + key_len]
        if key_type == 'N':
            return bcd_number(raw)
        if key_type == 'D':
            return struct.unpack('<d', raw[:8])[0]
        return text_key(raw)

    keys = []
    leaf_depths = set()
    nodes = set()

    def walk(page, depth, seen):
        check(0 < page and page * 512 + block <= len(data), 'node %d outside the file' % page)
        check(page not in seen, 'node %d twice' % page)
        check(depth < 32, 'tree too deep')
        seen.add(page)
        nodes.add(page)
        base = page * 512
        count, = struct.unpack_from('<I', data, base)
        check(count <= max_keys, 'node %d holds %d keys' % (page, count))
        after, = struct.unpack_from('<I', data, base + 8 + count * entry_len)
        if after == 0:
            leaf_depths.add(depth)
            for i in range(count):
                off = base + 8 + i * entry_len
                keys.append((key_at(off + 4), struct.unpack_from('<I', data, off)[0]))
            return keys[-1][0] if count else None
        last = None
        for i in range(count + 1):
            off = base + 8 + i * entry_len
            child, = struct.unpack_from('<I', data, off)
            check(child != 0, 'interior entry without child in node %d' % page)
            below = walk(child, depth + 1, seen)
            if i < count:
                check(below is not None and below == key_at(off + 4),
                      'separator %d of node %d is not the last key below it' % (i, page))
            last = below if below is not None else last
        return last

    walk(root, 0, set())
    check(len(leaf_depths) <= 1, 'leaves at depths %s' % sorted(leaf_depths))
    # Every node of the tree is on the chain of nodes written for the tag.
    chain = set()
    page = last_node
    while page:
        check(page not in chain and page < pages, 'node chain of %s loops' % name)
        chain.add(page)
        page, = struct.unpack_from('<I', data, page * 512 + 4)
    check(first_node in chain, 'first node of %s not on its chain' % name)
    check(nodes <= chain, 'nodes of %s off the chain: %s' % (name, sorted(nodes - chain)))
    order(keys, descending, name)
    if key_format & 0x40:
        check(all(a[0] != b[0] for a, b in zip(keys, keys[1:])), 'repeated keys in %s' % name)
    return keys


def walk_mdx(data, wanted):
    check(len(data) % 512 == 0 and len(data) >= 2048, 'file size %d' % len(data))
    check(data[0] == 2, 'version %d' % data[0])
    per_block, block = struct.unpack_from('<HH', data, 20)
    capacity, entry_size, tag_count = data[25], *struct.unpack_from('<HH', data, 26)
    next_free, = struct.unpack_from('<I', data, 32)
    area = per_block * block
    check(block % 512 == 0 and entry_size == 32, 'block %d, entry %d' % (block, entry_size))
    check(544 + 32 * tag_count <= area, '%d tags do not fit the header area' % tag_count)
    check(next_free * 512 <= len(data), 'next free page %d' % next_free)
    check(data[512 + 17] == (1 if tag_count else 0), 'first tag number')
    tags = []
    names = []
    for i in range(tag_count):
        entry = 544 + 32 * i
        header, = struct.unpack_from('<I', data, entry)
        name = data[entry + 4:entry + 15].split(b'\0')[0].decode('latin-1')
        check(data[entry + 17] == (i + 2 if i + 1 < tag_count else 0), 'tag chain at %s' % name)
        check(chr(data[entry + 20]) == chr(data[header * 512 + 9]), 'key type of %s' % name)
        names.append(name)
        if wanted and name.upper() != wanted.upper():
            continue
        tags.append((name, mdx_tree(data, header * 512, block, name)))
    check(names == sorted(names), 'tags not in name order: %s' % names)
    return tags


# ---- CDX: 512-byte nodes at byte offsets, 1,024-byte tag headers, a tag directory at 0 ----

def cdx_tree(data, header, key_type, name):
    """Walks the tag whose header is at `header`; returns [(key bytes, record)]."""
    check(header % 512 == 0 and header + 1024 <= len(data), 'tag header at %d' % header)
    root = struct.unpack_from('<I', data, header)[0]
    key_len = struct.unpack_from('<H', data, header + 12)[0]
    options = data[header + 14]
    check(1 <= key_len <= 240, 'key length %d of %s' % (key_len, name))
    check(root % 512 == 0 and 1024 <= root < len(data), 'root %d of %s' % (root, name))
    filler = b' ' if key_type == 'C' else b'\0'
    # "GENERAL" tags (signature 2) hold weight strings: compared as raw bytes (a shorter key
    # first), their trailing codes possibly stored as low nibbles.
    general = (data[header + 15] == 2
               and data[header + 494:header + 502].rstrip(b'\0') == b'GENERAL')
    max_interior = 500 // (key_len + 8)
    keys = []
    levels = {}   # depth -> node addresses in tree order
    leaf_depths = set()

    def walk(address, depth, seen):
        check(address % 512 == 0 and 1024 <= address < len(data),
              'node %d outside the file' % address)
        check(address not in seen, 'node %d twice' % address)
        check(depth < 32, 'tree too deep')
        seen.add(address)
        attributes, count, left, right = struct.unpack_from('<HHII', data, address)
        check(attributes <= 3, 'attributes %d at %d' % (attributes, address))
        check(bool(attributes & 1) == (depth == 0), 'root bit at %d' % address)
        levels.setdefault(depth, []).append((address, left, right))
        if attributes & 2:
            leaf_depths.add(depth)
            free, rec_mask, dup_mask, trail_mask, rec_bits, dup_bits, trail_bits, width = \
                struct.unpack_from('<HIBBBBBB', data, address + 12)
            check(1 <= width <= 8 and rec_bits + dup_bits + trail_bits <= 8 * width,
                  'leaf layout at %d' % address)
            check(rec_mask == (1 << rec_bits) - 1 and dup_mask == (1 << dup_bits) - 1
                  and trail_mask == (1 << trail_bits) - 1, 'leaf masks at %d' % address)
            previous = filler * key_len
            end = address + 512
            stored_total = 0
            for i in range(count):
                v = int.from_bytes(data[address + 24 + i * width:address + 24 + (i + 1) * width],
                                   'little')
                record = v & rec_mask
                dup = (v >> rec_bits) & dup_mask
                trail = (v >> (8 * width - trail_bits)) & trail_mask
                check(i > 0 or dup == 0, 'first key of %d shares bytes' % address)
                stored = key_len - dup - trail
                check(stored >= 0, 'key of %d longer than the key length' % address)
                end -= stored
                check(end >= address + 24 + count * width, 'keys overlap entries at %d' % address)
                key = previous[:dup] + data[end:end + stored] + filler * trail
                stored_total += stored
                keys.append((key, record))
                previous = key
            check(free == 488 - count * width - stored_total, 'free space of %d' % address)
            return (keys[-1] if count else None)
        check(count <= max_interior, 'interior %d holds %d keys' % (address, count))
        last = None
        for i in range(count):
            off = address + 12 + i * (key_len + 8)
            key = data[off:off + key_len]
            record, child = struct.unpack_from('>II', data, off + key_len)
            below = walk(child, depth + 1, seen)
            same = (lambda k: general_key(k)) if general else (lambda k: k)
            check(below is not None and same(below[0]) == same(key) and below[1] == record,
                  'separator %d of %d is not the last key below it' % (i, address))
            last = below
        return last

    walk(root, 0, set())
    check(len(leaf_depths) <= 1, 'leaves at depths %s' % sorted(leaf_depths))
    for depth, nodes in levels.items():
        for i, (address, left, right) in enumerate(nodes):
            want_left = nodes[i - 1][0] if i > 0 else 0xFFFFFFFF
            want_right = nodes[i + 1][0] if i + 1 < len(nodes) else 0xFFFFFFFF
            check(left == want_left and right == want_right,
                  'neighbours of node %d (level %d) in %s' % (address, depth, name))
    if general:
        keys = [(general_key(k), r) for k, r in keys]
    for (a, ra), (b, rb) in zip(keys, keys[1:]):
        check(a < b or (a == b and ra < rb), 'keys out of order in %s' % name)
    return keys, options


def general_key(stored):
    key = bytearray(stored.rstrip(b' '))
    i = len(key) - 1
    while i >= 0 and key[i] <= 0x0F:
        key[i] |= 0xF0
        i -= 1
    return bytes(key)


def cdx_number(raw):
    bits = int.from_bytes(raw[:8].ljust(8, b'\0'), 'big')
    bits = bits & ~(1 << 63) if bits >> 63 else bits ^ ((1 << 64) - 1)
    return struct.unpack('>d', bits.to_bytes(8, 'big'))[0]


def walk_cdx(data, key_type, wanted):
    check(len(data) % 512 == 0 and len(data) >= 1536, 'file size %d' % len(data))
    directory, options = cdx_tree(data, 0, 'C', 'the tag directory')
    check(options & 0x80, 'directory options %x' % options)
    names = [k.rstrip(b' ').decode('latin-1') for k, _ in directory]
    check(len(set(names)) == len(names), 'tag names twice in the directory')
    tags = []
    for (key, header), name in zip(directory, names):
        if wanted and name.upper() != wanted.upper():
            continue
        keys, options = cdx_tree(data, header, key_type, name)
        if options & 0x01:
            check(all(a[0] != b[0] for a, b in zip(keys, keys[1:])), 'repeated keys in %s' % name)
        if key_type == 'C':
            keys = [(text_key(k), r) for k, r in keys]
        else:
            keys = [(cdx_number(k), r) for k, r in keys]
        tags.append((name, keys))
    return tags


def order(keys, descending, name):
    for (a, _), (b, _) in zip(keys, keys[1:]):
        if isinstance(a, bytes):
            width = max(len(a), len(b))
            a, b = a.ljust(width), b.ljust(width)
        check((a >= b) if descending else (a <= b), 'keys out of order in %s' % name)


def main():
    path = sys.argv[1]
    key_type = sys.argv[2] if len(sys.argv) > 2 else 'C'
    wanted = sys.argv[3] if len(sys.argv) > 3 else ''
    with open(path, 'rb') as f:
        data = f.read()
    kind = path.rsplit('.', 1)[-1].lower()
    try:
        if kind == 'ndx':
            tags = walk_ndx(data, key_type)
        elif kind == 'ntx':
            tags = walk_ntx(data, key_type)
        elif kind == 'mdx':
            tags = walk_mdx(data, wanted)
        elif kind == 'cdx':
            tags = walk_cdx(data, key_type, wanted)
        else:
            raise Bad('unknown index kind %s' % kind)
    except Bad as e:
        sys.stderr.write('BAD: %s\n' % e)
        return 1
    except struct.error as e:
        sys.stderr.write('BAD: truncated structure (%s)\n' % e)
        return 1
    out = []
    for name, keys in tags:
        out.append('TAG %s' % name)
        out.extend('%s\t%d' % (show(k), r) for k, r in keys)
    sys.stdout.write('\n'.join(out) + '\n')
    return 0


if __name__ == '__main__':
    sys.exit(main())
