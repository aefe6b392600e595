"""Source values of the writer fixture (WriterFixture.sql) for the reader scripts of the
writer tests: what each table holds, and the text the writers' default value formats give
for it. The C++ helper (WriterFixture.h) puts this folder on PYTHONPATH and passes the
database file as the script's first argument."""

import decimal
import sqlite3


def kind_of(declared):
    """The kind of a column from its declared SQLite type: int, decimal, float, date, time,
    datetime, bool, blob, memo (long text) or text."""
    t = (declared or '').strip().lower()
    if t.startswith('decimal') or t.startswith('numeric'):
        return 'decimal'
    if 'int' in t:
        return 'int'
    if t in ('double', 'real', 'float'):
        return 'float'
    if t == 'date':
        return 'date'
    if t == 'time':
        return 'time'
    if t in ('timestamp', 'datetime'):
        return 'datetime'
    if t == 'boolean':
        return 'bool'
    if t.startswith('blob'):
        return 'blob'
    if t == 'text':
        return 'memo'
    return 'text'


def source(db, table):
    """([(column, kind)], rows) of a fixture table in id order; values as stored: int, float,
    str, bytes or None."""
    con = sqlite3.connect(db)
    info = con.execute('pragma table_info("%s")' % table.replace('"', '""')).fetchall()
    columns = [(c[1], kind_of(c[2])) for c in info]
    quoted = ', '.join('"%s"' % name.replace('"', '""') for name, _ in columns)
    rows = con.execute('select %s from "%s" order by id'
                       % (quoted, table.replace('"', '""'))).fetchall()
    con.close()
    return columns, [list(r) for r in rows]


def float_text(v):
    """General format with 15 significant digits and the exponent written as E-7 or E20."""
    if v == 0:
        return '0'
    s = '%.15g' % v
    if 'e' in s:
        mantissa, exponent = s.split('e')
        s = mantissa + 'E' + str(int(exponent))
    return s


def decimal_text(v):
    """An exact decimal as the writers write it: no exponent, no trailing fraction zeros,
    no minus zero. Doubles (SQLite keeps short decimals as doubles) count with 15 digits."""
    if isinstance(v, float):
        v = '%.15g' % v
    s = format(decimal.Decimal(str(v)), 'f')
    if '.' in s:
        s = s.rstrip('0').rstrip('.')
    if s in ('-0', ''):
        s = '0'
    return s


def default_text(value, kind, null='null'):
    """The text of a stored value in the default value formats (dates yyyy-mm-dd, times
    hh:nn:ss, date-times yyyy-mm-dd hh:nn:ss, "." decimals, true/false); bytes for a blob.
    A NULL of any kind, a long text's too, is the NULL text."""
    if value is None:
        return null
    if kind == 'int':
        return str(int(value))
    if kind == 'bool':
        return 'true' if value else 'false'
    if kind == 'float':
        return float_text(value)
    if kind == 'decimal':
        return decimal_text(value)
    if kind == 'datetime':
        return value.replace('T', ' ')[:19]
    if kind in ('date', 'time'):
        return value
    if kind == 'blob':
        return bytes(value)
    return value


def reported_name(name):
    """A column name as the SQLite3 ODBC driver reports it: it keeps only what follows the
    name's last "." ("../x" arrives as "/x")."""
    return name.rsplit('.', 1)[-1]


def default_texts(db, table, null='null'):
    """([column names as reported], rows of default texts) of a fixture table in id order."""
    columns, rows = source(db, table)
    return ([reported_name(name) for name, _ in columns],
            [[default_text(v, k, null) for v, (_, k) in zip(r, columns)] for r in rows])


def differences(got, want, limit=10):
    """Lines naming the first cells where two tables of rows differ (empty when equal)."""
    out = []
    if len(got) != len(want):
        out.append('row count: got %d, want %d' % (len(got), len(want)))
    for r, (g, w) in enumerate(zip(got, want)):
        if len(g) != len(w):
            out.append('row %d: got %d cells, want %d' % (r, len(g), len(w)))
            continue
        for c, (gv, wv) in enumerate(zip(g, w)):
            if gv != wv:
                out.append('row %d col %d: got %r, want %r' % (r, c, gv[:200] if
                           isinstance(gv, (str, bytes)) else gv, wv[:200] if
                           isinstance(wv, (str, bytes)) else wv))
        if len(out) >= limit:
            break
    return out[:limit]
