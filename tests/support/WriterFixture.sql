-- Source database of the writer tests (SQLite, reached through the SQLite3 ODBC driver).
-- Every writer test exports these tables and compares each value with what is stored here.
--
-- types: one column per common type, one row per kind of value:
--   1 ordinary values, 2 NULL in every column, 3 empty texts and zeros, 4 delimiters, quotes,
--   markup characters, line breaks, a TAB, a control character, blanks at both ends and the
--   smallest integers, 5 non-ASCII and 4-byte characters and the largest integers, 6 a text of
--   100,000 characters.
-- "order lines": a small table whose name is not a plain identifier (for several objects in
--   one file, sheet and table names).
-- big: 100,000 rows for split files and speed.
-- doubles: doubles that a text of 15 significant digits would change (shortest texts of 16 and
--   17 digits, the ends of the scale); SQLite keeps no negative zero in a REAL column.

CREATE TABLE types (
    id          integer PRIMARY KEY,
    i32         integer,
    i64         bigint,
    i16         smallint,
    -- TEXT storage keeps every digit: SQLite's numeric storage would round to 15 digits.
    dec         decimal text(38,12),
    money       decimal(10,2),
    f           double,
    d           date,
    t           time,
    ts          timestamp,
    b           boolean,
    s           varchar(200),
    memo        text,
    bin         blob,
    "1st value" varchar(40),
    "../x"      blob
);

INSERT INTO types VALUES (1, 42, 9007199254740993, -7,
    '12345678901234567890.123456789012', 1234.5, 3.14159,
    '2024-02-29', '13:45:10', '2024-02-29 13:45:10', 1,
    'Plain text', 'A memo line',
    -- a 2x2 PNG picture
    X'89504e470d0a1a0a0000000d4948445200000002000000020802000000fdd49a730000001249444154789c63f8cfc0c000c20cff8100001fee05fb0bd9688b0000000049454e44ae426082',
    'first', X'00ff');

INSERT INTO types (id) VALUES (2);

INSERT INTO types VALUES (3, 0, 0, 0, '0', 0, 0.0,
    '1970-01-01', '00:00:00', '1970-01-01 00:00:00', 0,
    '', '', X'', '', X'');

INSERT INTO types VALUES (4, -2147483648, -9223372036854775808, 32767,
    '-0.000000000001', -0.01, -1.5e-300,
    '1999-12-31', '23:59:59', '1999-12-31 23:59:59', 0,
    'A & B < C > D " E '' F; G,H' || char(13, 10) || 'next' || char(9) || 'tab',
    'line1' || char(13, 10) || 'line2' || char(9) || 'tab' || char(1) || 'ctl </table> <script>x</script>',
    X'fffe00010d0a', '  padded  ', X'2e2e2f');

INSERT INTO types VALUES (5, 2147483647, 9223372036854775807, -32768,
    '-99999999999999999999.999999999999', 99999999.99, 6.02214076e23,
    '2038-01-19', '03:14:07', '2038-01-19 03:14:07', 1,
    'Grüße, Ørsted, Çà — 日本語 😀', 'Ελληνικά 中文 🎉 emoji', X'80', 'ß', NULL);

INSERT INTO types VALUES (6, 1, 1, 1, '0.5', 0.1, 0.1,
    '2000-01-01', '12:00:00', '2000-01-01 12:00:00', 1,
    ' leading and trailing ',
    -- 100,000 characters
    replace(hex(zeroblob(10000)), '00', 'Lorem ß€😀 '),
    X'00', 'x', X'01');

CREATE TABLE "order lines" (
    id      integer PRIMARY KEY,
    item    varchar(40),
    qty     integer,
    price   decimal(10,2)
);

INSERT INTO "order lines" VALUES (1, 'Bolt', 100, 0.25), (2, 'Nut & washer', 250, 0.1),
    (3, 'Ñandú <small>', NULL, 12);

CREATE TABLE big (
    id      integer PRIMARY KEY,
    label   varchar(40),
    amount  decimal(12,2),
    created timestamp,
    flag    boolean
);

WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)
INSERT INTO big
SELECT i, 'row ' || i, i * 0.25, datetime('2024-01-01 00:00:00', '+' || i || ' minutes'), i % 2
FROM n;

CREATE TABLE doubles (
    id      integer PRIMARY KEY,
    v       double
);

INSERT INTO doubles VALUES (1, 0.1 + 0.2), (2, 3.141592653589793), (3, 2.0 / 3), (4, 1e22),
    (5, 5e-324), (6, 2.2250738585072014e-308), (7, 1.7976931348623157e308), (8, -0.1 - 0.2),
    (9, NULL);
