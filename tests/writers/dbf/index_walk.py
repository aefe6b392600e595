#!/usr/bin/python3
"""Walks the index files of DBF tables from their headers and checks their trees.

Usage: index_walk.py FILE [TYPE]
  TYPE: C, N or D, the key type of an NDX tag (the file itself tells only "number or text").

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


def order(keys, descending, name):
    for (a, _), (b, _) in zip(keys, keys[1:]):
        if isinstance(a, bytes):
            width = max(len(a), len(b))
            a, b = a.ljust(width), b.ljust(width)
        check((a >= b) if descending else (a <= b), 'keys out of order in %s' % name)


def main():
    path = sys.argv[1]
    key_type = sys.argv[2] if len(sys.argv) > 2 else 'C'
    with open(path, 'rb') as f:
        data = f.read()
    kind = path.rsplit('.', 1)[-1].lower()
    try:
        if kind == 'ndx':
            tags = walk_ndx(data, key_type)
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
